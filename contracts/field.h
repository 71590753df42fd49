// What the other subsystems ask of the dungeon and the 3-D field: the field's
// loaded meshes and model instances (which the effect code animates and
// reads), the dungeon's reset with the game state and its progress block.
#pragma once
#include <cstdint>
#include <vector>

#include "contracts/contract.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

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

namespace contracts {

class Field {
public:
    virtual ~Field() = default;
    // Loads (or shares) the mesh and its extension text; false (and *out null) on failure.
    virtual bool CreateFieldMap(const char* path, CFieldMap** out) = 0;
    // A loaded map of that mesh path (case ignored), without a new reference; null when none.
    virtual CFieldMap* FindFieldMap(const char* path) = 0;
    // Advances the model's animation (the current field map's without one).
    virtual void UpdateModelAnimation(double dt, CModel* model) = 0;
    // Forgets the dungeon's state with a reset of the game state.
    virtual void ResetDungeonState() = 0;
    // The dungeon's global progress: reset with a new game or a carried-on
    // one (clear_all false keeps what a carried-on game keeps), and its block
    // in save files, which follows the game-data store's progress block.
    virtual void ResetDungeonGlobals(bool clear_all) = 0;
    virtual bool WriteDungeonProgress(std::vector<uint8_t>& out) = 0;
    // Reads the block at `position` (up to `end`); the position after it, or
    // null when it does not read.
    virtual const uint8_t* ReadDungeonProgress(const uint8_t* position, const uint8_t* end) = 0;
};

class FieldStandIn : public Field {
public:
    bool CreateFieldMap(const char* path, CFieldMap** out) override;
    CFieldMap* FindFieldMap(const char* path) override;
    void UpdateModelAnimation(double dt, CModel* model) override;
    void ResetDungeonState() override;
    void ResetDungeonGlobals(bool clear_all) override;
    bool WriteDungeonProgress(std::vector<uint8_t>& out) override;
    const uint8_t* ReadDungeonProgress(const uint8_t* position, const uint8_t* end) override;
};

Field& field();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_field(Field* implementation);

}  // namespace contracts
