// Field maps: one 3-D field mesh placed in the scene, a reference-counted
// holder of one model whose materials were dressed from the mesh's extension
// text. Every field map is on one list; the first map made resets the shared
// field render state and the last one destroyed releases its resources.
// Also the fading of materials that hide the camera target.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/field_services.h"
#include "field/extension_texts.h"
#include "field/field_records.h"
#include "field/model.h"

class D3DTexture;

namespace field {

// Scene feature bits of the field features word.
enum : uint32_t {
    kFeatureBackground = 0x1000000,
    kFeatureSky = 0x2000000,
    kFeatureGlare = 0x8000000,
    kFeatureShadowCast = 0x10000000,
    kFeatureShadowReceive = 0x20000000,
    kFeatureAllScene = 0x3B000000,
};

// The draw hook: (stage, pass mask, field map) -> 0 ends the pass.
class CFieldMap;
class FieldShader;
class ShadowMap;
using FieldDrawHook = int (*)(int stage, uint32_t pass_mask, CFieldMap* map);

// The render state shared by every field map (main thread only).
struct FieldRenderState {
    std::vector<CFieldMap*> maps;  // creation order
    D3DTexture* background = nullptr;
    D3DTexture* reflection = nullptr;  // "REFLECT"
    D3DTexture* under = nullptr;       // "UNDER"
    D3DTexture* sky = nullptr;
    D3DTexture* scene = nullptr;  // "SCENE"
    D3DTexture* glare = nullptr;  // "GLARE"
    uint32_t features = 0;
    uint32_t passMask = 0;
    FieldDrawHook drawHook = nullptr;
    void* drawHookContext = nullptr;
    // The shadow map and the field shader, owned here, made by the frame render.
    std::shared_ptr<ShadowMap> shadowMap;
    std::shared_ptr<FieldShader> fieldShader;
    uint32_t baseSize = 0;  // the frame render's base size of the targets
    D3DXVECTOR3 waterTop{0, 0, 0};
    D3DXVECTOR3 waterBottom{0, 0, 0};
    D3DXVECTOR3 waterNormal{0, 0, 0};  // all zero: no water plane yet
    D3DXPLANE waterPlane{0, 0, 0, 0};
    // x = 3.4028235e38: the fading materials keep the camera target in view.
    D3DXVECTOR3 fadeFocus{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
};
FieldRenderState& FieldState();

// What the material preparation collects over the materials of one load.
struct FieldLoadContext {
    CXFileExtend* extend = nullptr;
    int argument = 0;  // the caller's, carried
    uint32_t flags = 0;
    // x and z summed over the water-plane materials, y the highest box top /
    // the lowest box bottom of them.
    D3DXVECTOR3 top{0, -3.4028235e38f, 0};
    D3DXVECTOR3 bottom{0, 3.4028235e38f, 0};
    D3DXVECTOR3 normal{0, 0, 0};  // the highest-facing normal seen
    int waterCount = 0;
};

class CFieldMap final : public ::CFieldMap {
public:
    CFieldMap();  // one reference, on the map list
    ~CFieldMap() override;

    LONG AddRef() override { return ++refs; }
    LONG Release() override;  // deleted at zero
    ::CModel* model() override { return fieldModel; }

    // Loads the mesh with the extension's materials; the new model or null.
    CModel* Load(const char* mesh_path, CXFileExtend* extend, int argument, const D3DXMATRIX* load_matrix,
                 bool private_copy);
    // Opens the extension text (text_name "*" = beside the mesh) and loads.
    bool Create(const char* mesh_path, const char* text_name, int argument, const D3DXMATRIX* load_matrix,
                bool private_copy);
    bool Create(const char* mesh_path, const char* text_name, const D3DXMATRIX* load_matrix, bool private_copy) {
        return Create(mesh_path, text_name, 0, load_matrix, private_copy);
    }

    LONG refs = 1;
    CModel* fieldModel = nullptr;
    std::string name;
};

// The first map whose model's mesh is named `name` (ignoring case), or null.
CFieldMap* FindFieldMapByMesh(const char* name);
int GetFieldMapCount();
// The first map of the list, or null.
CFieldMap* FirstFieldMap();

// The scene settings shared by the dungeon field and the scene objects.
SFieldMapInfo& GlobalFieldMapInfo();

// The update callback of fading materials.
void FieldFadeUpdate(CModel* model, D3DFrame* frame, D3DMesh* container, SModelMaterial* record, void* argument,
                     double step);

}  // namespace field
