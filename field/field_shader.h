// The field shader: the "NormalMap" effect with its eight techniques (plain
// and two-stage textures, normal mapping, parallax, reflection, water and the
// under-water view) and the per-material parameters it reads. Also the
// material draws of field meshes and the final draw with a material's own
// device states.
#pragma once
#include <cstdint>

#include "field/model.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/windows.h"

class D3DEffect;
class D3DTexture;

namespace field {

// Pass-mask bits of the field passes.
enum : uint32_t {
    kPassReflect = 0x20,
    kPassUnder = 0x4000000,
    kPassShadowDepth = 0x10000000,
    kPassShadowReceive = 0x20000000,
};

inline constexpr int kFieldTechniques = 8;
// "DefaultMap", "DefaultMap2", "NormalMap", "ParallaxMap", "ReflectMap",
// "WaterMap", "UnderMap", "WaterUnderMap"; null outside 0..7.
const char* FieldTechniqueName(int index);
// The technique of a normal-mapped material: water 7 (under-water view with a
// mirror or cube map), 6 (under-water view), 5; others 4 (mirror or cube
// map), 3 (height scale), 2.
int NormalMapTechnique(bool water, bool under, bool reflection_or_cube, float height_scale);

class FieldShader {
public:
    FieldShader() = default;
    ~FieldShader();
    FieldShader(const FieldShader&) = delete;
    FieldShader& operator=(const FieldShader&) = delete;

    // The effect (path key 18 "NormalMap" when path is null), shared when
    // already loaded.
    HRESULT Load(const char* path);
    // Sets the technique, begins the effect and its pass 0. E_FAIL outside 0..7.
    HRESULT SelectTechnique(int index);
    HRESULT End();
    // "mP" := the device projection.
    HRESULT SetProjection();
    HRESULT SetMaterial(D3DTexture* texture, D3DTexture* normal_map, D3DTexture* reflection, D3DTexture* cube,
                        D3DTexture* under, float water_wave, float under_wave, float height_scale);
    // Whether the effect is the one currently begun.
    bool IsBegun() const;

    D3DEffect* effect = nullptr;
    int technique = 2;
};

// The material draws installed by the material preparation (non-zero = drawn).
int FieldMaterialDraw(CModel* model, D3DFrame* frame, D3DMesh* container, SModelMaterial* record, void* argument);
int FieldFadingDraw(CModel* model, D3DFrame* frame, D3DMesh* container, SModelMaterial* record, void* argument);
// The final draw of a material with its z, z-write and cull settings.
HRESULT ApplyMaterialStatesAndDraw(D3DMesh* container, SModelMaterial* record, bool pass_mirrored,
                                   bool model_mirrored);

// The texture-scroll matrices of a material at model clock t for stage 0 and 1.
void FieldScrollMatrices(D3DXMATRIX* stage0, D3DXMATRIX* stage1, float scroll_u, float scroll_v, float period,
                         double clock, bool animated);
// The animation frame shown at model clock t (count frames over `cycle` seconds).
int FieldAnimationFrame(size_t count, double clock, float cycle);

}  // namespace field
