// What the effect code uses of the dungeon and 3-D field: periodic ticks,
// rotations between directions, relative paths, and the field's loaded
// meshes and model instances. The field is built above the effect code, so
// the mesh and model parts are interfaces here that the field implements
// and installs (InstallFieldServices); until it does, CreateFieldMap fails
// and UpdateModelAnimation does nothing, each logging once.
#pragma once
#include <cstdint>

#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// Boundaries of the grid of period p crossed in (t - dt, t]:
// trunc(t / p) - trunc((t - dt) / p); 0 when p is 0.
int32_t CountPeriodicTicks(double p, double t, double dt);

// The rotation turning `from` onto `to` about their cross product; the
// identity when they are parallel.
D3DXMATRIX* MakeRotationBetween(D3DXMATRIX* out, const D3DXVECTOR3* from, const D3DXVECTOR3* to);
// R1 x R2: R1 turns a onto c, R2 turns R1 b onto d (either left out when parallel).
D3DXMATRIX* MakeRotationBetweenEx(D3DXMATRIX* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b,
                                  const D3DXVECTOR3* c, const D3DXVECTOR3* d);
// The quaternion turning `from` onto `to` (angle from the cross product's
// length, pi - angle when they point apart).
D3DXQUATERNION* RotationBetween(D3DXQUATERNION* out, const D3DXVECTOR3* from, const D3DXVECTOR3* to);
// `v` without its component along the unit `axis`, normalised; a fallback
// perpendicular when that is shorter than 1e-6.
D3DXVECTOR3* MakePerpendicular(D3DXVECTOR3* out, const D3DXVECTOR3* axis, const D3DXVECTOR3* v);
// make_path(key, name). Names here come from data, so an absolute name is
// not used as it stands: the path builder refuses it ("" and a log line).
const char* MakePathIfRelative(int key, const char* name);

// A model instance of the field's model list.
class CModel {
public:
    // Called for every frame, mesh container and material of the hierarchy
    // (the last two null for a frame); 0 stops, > 0 goes into the element,
    // < 0 goes on without it.
    using MeshVisitor = int (*)(CModel* model, void* frame, void* mesh_container, void* material, void* user);
    static constexpr uint8_t kAnimate = 2;  // the model list advances the animation each frame

    virtual ~CModel() = default;
    virtual void SetWorldMatrix(const D3DXMATRIX& world) = 0;
    virtual void SetAnimation(int set_index, double transition) = 0;
    virtual HRESULT GetBoundingBox(D3DXVECTOR3* minimum, D3DXVECTOR3* maximum) = 0;
    virtual int VisitMeshes(MeshVisitor visitor, void* user) = 0;
    uint8_t flags = 0;
};

// A loaded field mesh, shared by path.
class CFieldMap {
public:
    virtual ~CFieldMap() = default;
    virtual LONG AddRef() = 0;
    virtual LONG Release() = 0;  // deleted at the last reference
    virtual CModel* model() = 0;
};

struct FieldServices {
    // Loads the mesh and its extension text into a new map; false on failure.
    bool (*create_field_map)(const char* path, CFieldMap** out) = nullptr;
    // A loaded map of that mesh path (case ignored), without a new reference; null when none.
    CFieldMap* (*find_field_map)(const char* path) = nullptr;
    // Advances the model's animation (the current field map's without one).
    void (*update_model_animation)(double dt, CModel* model) = nullptr;
};
void InstallFieldServices(const FieldServices& services);

bool CreateFieldMap(const char* path, CFieldMap** out);
// The loaded map of that path, or null (also while the field has installed no lookup).
CFieldMap* FindFieldMap(const char* path);
void UpdateModelAnimation(double dt, CModel* model);
