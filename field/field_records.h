// The records that carry the look of a 3-D field: the scene settings of one
// field (SFieldMapInfo) and what a mesh extension text says about a material
// (SXFileMaterial while the text is read, SFieldMaterialExtend once it is
// attached to a material of the loaded mesh).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class D3DTexture;

// "Not given" in a mode field: the renderer leaves that device state alone.
inline constexpr int32_t kFieldModeUnset = 0x7FFFFFFF;

// Material flags (materialFlags, copied into the model's material records).
enum : uint32_t {
    MF_OPAQUE = 0x1,
    MF_POKET = 0x2,
    MF_CLIP = 0x4,
    MF_TRANS = 0x8,
    MF_WATER = 0x10,
    MF_REFLECT = 0x20,
    MF_MULTI = 0x40,
    MF_BUMP = 0x80,
    MF_NORMALMAP = 0x100,
    MF_REFLECT_ONLY = 0x200,
    MF_NO_REFLECT = 0x400,
    MF_CUBEMAP = 0x800,
    MF_CASTER = 0x1000,
    MF_RECEIVER = 0x2000,
    MF_EFFECT_ONLY = 0x4000,
    MF_NORMAL_LIGHT = 0x8000,
    MF_FOG_DISABLE = 0x10000,
    MF_TRACE_X = 0x20000,
    MF_TRACE_Y = 0x40000,
    MF_TRACE_Z = 0x80000,
    MF_LIGHT_DISABLE = 0x100000,
    MF_UNDER = 0x4000000,
};

// Draw layers (blend modes) by their keyword.
enum FieldBlend : int32_t {
    kBlendNone = 0, kBlendCopy = 1, kBlendCopyA = 2, kBlendCopyM = 3, kBlendMask = 4,
    kBlendStep = 5, kBlendMulti = 6, kBlendAnti = 7, kBlendAlpha0 = 8, kBlendAlpha = 9,
    kBlendAlpha2 = 10, kBlendAlpha3 = 11, kBlendAdd0 = 12, kBlendAdd = 13, kBlendSub = 14,
};

// A camera as target, yaw, pitch (radians) and distance. The eye starts at
// (0, 0, -distance), turns about x by pitch, then about y by yaw, and moves by
// the target.
struct SFieldCamera {
    float x = 0, y = 0, z = 0;
    float yaw = 0, pitch = 0, distance = 0;

    void GetEye(D3DXVECTOR3* eye) const;
};

struct SFieldMapInfo {
    SFieldMapInfo();

    std::string bgImage;
    float bgScaleU = 1.0f;
    float bgScaleV = 1.0f;
    uint32_t bgColor = 0;  // 0 = not given
    int32_t bgForm = 0;    // 0 flat, 1 pipe, 2 sphere, 3 landscape
    float bgFormParam = 0;
    std::string skyImage;
    float skyHalfWidth = 1000.0f;
    float skyHeight = 100.0f;
    float skyHalfDepth = 1000.0f;
    float skyRepeat = 9.0f;
    float skyScrollU = 0;
    float skyScrollV = 0;
    int32_t glareDirections = 0;
    int32_t glareSteps = 0;
    float glareSpread = 0;
    float glareIntensity = 0;
    float glareSceneAlpha = 0;
    float cameraShake = 0;
    SFieldCamera cameraMin;
    SFieldCamera cameraMax;
    SFieldCamera cameraSpeed;
    float cameraOffset[3] = {0, 0, 0};
    SFieldCamera camera;
    float fov = 0.19634955f;
    float aspect = 1024.0f / 576.0f;
    float nearZ = 1.0f;
    float farZ = 2000.0f;
    int32_t lightEnable[8] = {};
    D3DLIGHT9 lights[8];
    uint32_t ambient = 0xFF000000u;
    int32_t specularEnable = 0;
    int32_t fogEnable = 0;
    uint32_t fogColor = 0;
    float fogStart = 0;
    float fogEnd = 0;
    float fogBaseDistance = 0;
    float shadowParams[3] = {0, 0, 0.1f};
    float shadowMapDarkness = 0;
    float shadowMapBias = 0;
    float brightness = 1.0f;

    // Scene settings into the device (field_map.cpp).
    void ApplyView();
    void ApplyProjection();
    void ApplyLights();
    void ApplyAmbient();
    void ApplySpecular();
    void ApplyFog();
    void Apply();  // all of the above in this order
    // Limits a camera record (or only its target) to cameraMin..cameraMax.
    void ClampCamera(SFieldCamera* record) const;
    void ClampTarget(D3DXVECTOR3* point) const;
    // Eases `camera` toward `wanted` by the cameraSpeed rule; true while it still moves.
    bool FollowCamera(const SFieldCamera& wanted, double elapsed, double frame);
    const char* GetSkyImage() const { return skyImage.empty() ? nullptr : skyImage.c_str(); }
};

// Each channel c becomes c/255 x factor, 255 at >= 1, 0 at <= 0, else the
// integer part of value x 255 + 0.5.
uint32_t ScaleFieldColor(uint32_t color, float factor);

// The screen's width / height from the display-size setting (1024 / 576 when none).
float FieldDisplayAspect();

struct SCommonMaterialExtend {
    SCommonMaterialExtend() = default;
    SCommonMaterialExtend(const SCommonMaterialExtend& other);
    SCommonMaterialExtend& operator=(const SCommonMaterialExtend& other);
    ~SCommonMaterialExtend();  // releases animeFrames and cubeTexture

    int32_t zEnable = kFieldModeUnset;   // 0 off, 1 on, 2 w-buffer
    int32_t zWrite = kFieldModeUnset;    // 0 off, 1 on, 2 depth only
    int32_t cullMode = kFieldModeUnset;  // 1 none, 2 cw, 3 ccw, 12 cw then ccw, 13 ccw then cw
    float zBias = 0;                     // 0..16
    std::string bumpTexture;
    int32_t bumpValue = 255;
    std::string normalMapName;
    float heightScale = 0;
    std::string multiTexture;
    float multiScaleU = 1.0f;
    float multiScaleV = 1.0f;
    int32_t scrollStages = 0;
    float scrollU = 0;
    float scrollV = 0;
    float scrollPeriod = 0;
    int32_t transKind = 0;
    float transBoxMin[3] = {0, 0, 0};
    float transBoxMax[3] = {0, 0, 0};
    float transParam = 4.0f;
    float transAlpha = 1.0f;
    float transMinAlpha = 0.4f;
    float transFade = 1.0f;
    std::vector<D3DTexture*> animeFrames;  // counted references (null = empty slot)
    float animeCycle = 0;
    float waterWave = 0.06f;
    float underWave = 0.02f;
    std::string cubeMapName;
    D3DTexture* cubeTexture = nullptr;  // counted reference

private:
    void AddTextureReferences();
    void ReleaseTextures();
};

// The polymorphic base of a material record's extension (deleted through it).
struct _SMaterialExtend {
    virtual ~_SMaterialExtend() = default;
};

struct SFieldMaterialExtend : _SMaterialExtend, SCommonMaterialExtend {
    SFieldMaterialExtend() = default;
    SFieldMaterialExtend(const SFieldMaterialExtend&) = delete;
    SFieldMaterialExtend& operator=(const SFieldMaterialExtend&) = delete;
    ~SFieldMaterialExtend() override;  // releases normalMap

    int32_t baseBlend = kBlendCopy;
    std::vector<uint32_t> savedColors;  // vertex colours of bump materials
    // The normal map, loaded at the first draw that needs it (counted
    // reference). A slot of its own: the second texture of a multi-texture
    // material stays in the container's extra slot.
    D3DTexture* normalMap = nullptr;
    // The light direction last written into the vertex normals (MF_NORMAL_LIGHT).
    D3DXVECTOR3 normalLight{0, 0, 0};
    bool normalLightSet = false;
};

// One entry of a mesh extension text.
struct SXFileMaterial : SCommonMaterialExtend {
    explicit SXFileMaterial(int32_t kind) : materialKind(kind) {}

    int32_t materialKind;  // 1 keyed by texture file name, 2 by material name
    std::string materialName;
    int32_t blendMode = kBlendCopy;
    int32_t drawOrder = 0;  // 0..15
    uint32_t materialFlags = MF_OPAQUE | MF_CASTER | MF_RECEIVER;
};
