/*
 * Sets the starting values of a field's scene record and manages the counted texture references in
 * material records. Copying a SCommonMaterialExtend shares its textures and adds one reference for
 * each, which the copy's destructor gives back.
 */
#include "field/field_records.h"

#include "field/field_constants.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"

namespace {

using field::kFloatMax;
constexpr float kPitch20 = 0.34906584f;

}  // namespace

float FieldDisplayAspect() {
    D3DApplication* app = D3DApplication::Get();
    // A zero width or height counts as not set, which also keeps the division from hitting zero.
    if (app && app->params.BackBufferWidth && app->params.BackBufferHeight)
        return float(app->params.BackBufferWidth) / float(app->params.BackBufferHeight);
    return 1024.0f / 576.0f;
}

SFieldMapInfo::SFieldMapInfo() {
    // The target is in effect unlimited, yaw spans a full turn, pitch runs from 20 to 40 degrees
    // and distance from 80 to 240. The starting camera below sits on the lower pitch and distance
    // limits.
    cameraMin = {-kFloatMax, -kFloatMax, -kFloatMax, 0, kPitch20, 80.0f};
    cameraMax = {kFloatMax, kFloatMax, kFloatMax, 6.2831855f, 0.69813168f, 240.0f};
    cameraSpeed = {1, 1, 1, 1, 1, 1};
    camera = {0, 0, 0, 0, kPitch20, 80.0f};
    aspect = FieldDisplayAspect();
    for (D3DLIGHT9& light : lights) light = D3DLIGHT9{};
    D3DLIGHT9& first = lights[0];
    // Light 0 gets usable values but stays off, since lightEnable starts at zero.
    first.Type = D3DLIGHT_DIRECTIONAL;
    first.Diffuse = {0.7f, 0.7f, 0.7f, 1.0f};
    first.Direction = {1, 1, 1};
}

SCommonMaterialExtend::SCommonMaterialExtend(const SCommonMaterialExtend& other) { *this = other; }

SCommonMaterialExtend& SCommonMaterialExtend::operator=(const SCommonMaterialExtend& other) {
    // Without this test a self-assignment would release the textures and clear the frame list
    // before copying it.
    if (this == &other) return *this;
    ReleaseTextures();
    zEnable = other.zEnable;
    zWrite = other.zWrite;
    cullMode = other.cullMode;
    zBias = other.zBias;
    bumpTexture = other.bumpTexture;
    bumpValue = other.bumpValue;
    normalMapName = other.normalMapName;
    heightScale = other.heightScale;
    multiTexture = other.multiTexture;
    multiScaleU = other.multiScaleU;
    multiScaleV = other.multiScaleV;
    scrollStages = other.scrollStages;
    scrollU = other.scrollU;
    scrollV = other.scrollV;
    scrollPeriod = other.scrollPeriod;
    transKind = other.transKind;
    for (int i = 0; i < 3; ++i) {
        transBoxMin[i] = other.transBoxMin[i];
        transBoxMax[i] = other.transBoxMax[i];
    }
    transParam = other.transParam;
    transAlpha = other.transAlpha;
    transMinAlpha = other.transMinAlpha;
    transFade = other.transFade;
    animeFrames = other.animeFrames;
    animeCycle = other.animeCycle;
    waterWave = other.waterWave;
    underWave = other.underWave;
    cubeMapName = other.cubeMapName;
    cubeTexture = other.cubeTexture;
    // Must follow the copying of both animeFrames and cubeTexture: until then the pointers are
    // shared without a reference of their own.
    AddTextureReferences();
    return *this;
}

SCommonMaterialExtend::~SCommonMaterialExtend() { ReleaseTextures(); }

void SCommonMaterialExtend::AddTextureReferences() {
    for (D3DTexture* t : animeFrames)
        if (t) t->AddRef();
    if (cubeTexture) cubeTexture->AddRef();
}

void SCommonMaterialExtend::ReleaseTextures() {
    for (D3DTexture*& t : animeFrames)
        if (t) {
            t->Release();
            t = nullptr;
        }
    animeFrames.clear();
    if (cubeTexture) {
        cubeTexture->Release();
        cubeTexture = nullptr;
    }
}

SFieldMaterialExtend::~SFieldMaterialExtend() {
    // Only the normal map is released here; the SCommonMaterialExtend destructor runs afterwards
    // and releases the frames and the cube texture.
    if (normalMap) normalMap->Release();
    normalMap = nullptr;
}
