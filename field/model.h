// Model instances of the field: one placed instance of a loaded mesh
// hierarchy (D3DObject) with a world placement, an animation clock of its
// own, per-material records that decide the draw layer and order of each
// material, a bounding box and sphere, and a visibility test. Every live
// instance is on one model list; the layer draws go across all models.
//
// A mesh's material records and bounds are made once, on the first load of
// the mesh, and hang on the D3DObject and its mesh containers (their user
// blocks): instances sharing the D3DObject, and private copies of it, use the
// same records, which live until the last of those objects is gone.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "effect/field_services.h"
#include "field/field_records.h"
#include "media/mesh/d3d_object.h"

namespace field {

class CModel;
struct SModelMaterial;

// (model, frame, container, record, argument): the load callback's result is
// a result code (negative stops the load), the draw callback's non-zero
// result means the material was drawn.
using ModelMaterialCallback = int (*)(CModel* model, D3DFrame* frame, D3DMesh* container, SModelMaterial* record,
                                      void* argument);
using ModelUpdateCallback = void (*)(CModel* model, D3DFrame* frame, D3DMesh* container, SModelMaterial* record,
                                     void* argument, double step);
// Enumeration: container and record are null for a frame, record for a container.
using ModelEnumCallback = ModelMaterialCallback;

inline constexpr int kModelLayers = 32;
// An order meaning "every order of the layer, 0 up to its maximum".
inline constexpr int32_t kAllOrders = 0x7FFFFFFF;

struct SModelMaterial {
    int32_t index = 0;  // subset of the mesh; indexes its materials and textures
    int32_t layer = kBlendCopy;
    int32_t order = 0;
    uint32_t flags = 0;
    std::vector<uint32_t> vertices;  // distinct vertices of the subset's faces, ascending
    D3DXVECTOR3 center{0, 0, 0};     // centre of their box
    ModelUpdateCallback update = nullptr;
    ModelMaterialCallback draw = nullptr;
    std::unique_ptr<_SMaterialExtend> extension;
};

// The records of one mesh container (one per material).
struct SModelMaterialArray {
    std::vector<SModelMaterial> records;
};

struct SModelBounds {
    D3DXVECTOR3 minimum{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    D3DXVECTOR3 maximum{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    D3DXVECTOR3 center{0, 0, 0};
    float radius = 0;
    int32_t layerMax[kModelLayers];
    SModelBounds();
};

// An element of the depth-sorted draw queue.
struct SModelDrawEntry {
    float x, y, depth;  // view space
    CModel* model;
    D3DFrame* frame;
    D3DMesh* container;
    SModelMaterial* record;
};

// The records of a container, or null when it has none.
SModelMaterialArray* ModelMaterials(D3DMesh* container);
// The bounds of a mesh loaded through a model, or null.
SModelBounds* ModelBounds(D3DObject* object);

class CModel final : public ::CModel {
public:
    static constexpr uint8_t kDrawn = 1;
    static constexpr uint8_t kAnimated = 2;
    static constexpr uint8_t kGlobalClock = 4;
    static constexpr uint8_t kMirrored = 8;

    CModel();  // one reference, on the model list
    LONG AddRef() { return ++refs; }
    LONG Release();  // deleted at zero

    HRESULT Load(const char* path, ModelMaterialCallback load_callback, void* argument, const D3DXMATRIX* load_matrix,
                 bool private_copy);
    void SetWorldMatrix(const D3DXMATRIX& world) override;
    void SetAnimation(int set_index, double transition) override;
    HRESULT GetBoundingBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) override;
    int VisitMeshes(MeshVisitor visitor, void* user) override;

    HRESULT Advance(double step, uint32_t mask, void* argument);
    int EnumMaterials(ModelEnumCallback callback, void* argument);
    bool IsVisible() const;
    HRESULT DrawLayer(int32_t layer, int32_t order, uint32_t mask, void* argument);

    LONG refs = 1;
    D3DObject* mesh = nullptr;
    D3DXMATRIX world;
    D3DXMATRIX base;
    double clock = 0;
    double speed = 1.0;

private:
    ~CModel() override;
    friend struct ModelWalk;
    void PlaceMesh();
};

// Every model in creation order.
const std::vector<CModel*>& ModelList();

// Advances every model with kAnimated (the argument handed to material
// callbacks is `field_map`, the first field map when null), then rebuilds
// the layer table. Returns 0.
int UpdateModelAnimation(double step, void* field_map);
void SetModelTimeScale(double scale);
double GetModelTimeScale();
double GetModelClock();
// The highest order of a layer over all live models, -1 when unused.
int32_t GetModelLayerMax(int32_t layer);
void UpdateModelLayerTable();
// Draws a layer of every model with kDrawn, in list order.
int DrawModelLayer(int32_t layer, int32_t order, uint32_t mask, void* argument);
// The same, materials sorted by view depth (stable; nearest first unless far_first).
int DrawModelLayerSorted(bool far_first, int32_t layer, int32_t order, uint32_t mask, void* argument);

}  // namespace field
