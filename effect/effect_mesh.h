// The mesh holder of the loaded-mesh effects (ice blocks, tempests): a field
// mesh loaded by name, its bounding box, and an alpha that may fade along one
// axis of the box, written into the mesh's vertex colours by a visitor.
#pragma once
#include <cstdint>

#include "effect/field_services.h"
#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"

struct EffectMesh {
    EffectMesh() = default;
    EffectMesh(const EffectMesh&) = delete;
    EffectMesh& operator=(const EffectMesh&) = delete;
    ~EffectMesh() { Release(); }

    // Loads the mesh `name` through the path key (the mesh effects use key
    // 31, "mesh\effect\<name>.x") in place of the held one and measures its
    // bounding box. A map already loaded from that path is shared unless
    // `private_copy` asks for a map of its own.
    // True when a mesh is held.
    bool Load(const char* name, int key, bool private_copy);
    // Drops the held mesh (the map is deleted at its last reference).
    void Release();
    // One alpha for the whole mesh; walks the mesh only when something changes.
    void SetAlpha(float a);

    int32_t axis = 1;               // gradient axis: 0 = x, 2 = z, any other value = y
    CFieldMap* mesh = nullptr;      // one reference; null when none
    D3DXVECTOR3 box_min{0, 0, 0};
    D3DXVECTOR3 box_max{0, 0, 0};
    float alpha_max = 1;            // alpha factor at the maximum side (0..1)
    float alpha_min = 1;            // at the minimum side
    curve_t easing = nullptr;       // null: alpha_max for the whole mesh
};

// CModel::VisitMeshes visitor with the EffectMesh as user data: writes the
// holder's alpha into every mesh container. Always 1 (the walk goes on).
int EffectMeshAlphaVisitor(CModel* model, void* frame, void* mesh_container, void* material, void* holder);
