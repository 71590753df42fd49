// What the other subsystems ask of the dungeon and the 3-D field: the field's
// loaded meshes and model instances (which the effect code animates and
// reads), the scene settings, maps, frame and animation of the scene
// framework's field container, the dungeon's reset with the game state and
// its progress block.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "contracts/contract.h"
#include "foundation/files/resource_path.h"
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

struct SFieldMapInfo;

namespace contracts {

// A camera as at x, at y, at z, yaw, pitch, distance.
using FieldCamera = std::array<float, 6>;

// The parts of a field's scene settings that the field container reads and
// writes.
struct FieldView {
    float offset[3] = {0, 0, 0};  // added to the camera's at
    FieldCamera camera{};
    float fov = 0;        // vertical perspective angle, radians
    FieldCamera speed{};  // per component; 1 or less jumps to the target
};

// One scene settings record of the field (an SFieldMapInfo).
class FieldSceneSettings {
public:
    virtual ~FieldSceneSettings() = default;
    virtual std::unique_ptr<FieldSceneSettings> clone() const = 0;
    // Copy assignment from settings made by the same field.
    virtual void assign(const FieldSceneSettings& from) = 0;
    // Back to the defaults of a new record.
    virtual void reset() = 0;
    virtual FieldView view() const = 0;
    virtual void set_view(const FieldView& view) = 0;
    // Reads a field environment text into the settings; false when the file
    // cannot be read.
    virtual bool read_environment(const resource_path_t& path) = 0;
    // The device camera, projection, lights, fog and the other scene states.
    virtual void apply() = 0;
    // What environment modifiers receive (null from the stand-in).
    virtual SFieldMapInfo* info() = 0;
};

// (phase, flag, user) -> 1. The frame render calls it at its phases.
using FieldRenderCallback = int (*)(int phase, int flag, void* user);

class Field {
public:
    virtual ~Field() = default;
    // Loads (or shares) the mesh and its extension text; false (and *out null) on failure.
    virtual bool CreateFieldMap(const char* path, CFieldMap** out) = 0;
    // A loaded map of that mesh path (case ignored), without a new reference; null when none.
    virtual CFieldMap* FindFieldMap(const char* path) = 0;
    // Advances the model's animation (the current field map's without one).
    virtual void UpdateModelAnimation(double dt, CModel* model) = 0;

    // The field container of the scene framework. A new scene settings
    // record with the defaults of a new record.
    virtual std::unique_ptr<FieldSceneSettings> MakeSceneSettings() = 0;
    // A new empty field map holding one reference, or null.
    virtual CFieldMap* MakeFieldMap() = 0;
    // Loads the mesh and its extension text ("*": named after the mesh) into
    // the map with the settings; false on failure.
    virtual bool LoadFieldMap(CFieldMap* map, const resource_path_t& mesh, const char* text_name,
                              FieldSceneSettings& settings) = 0;
    virtual bool FieldMapHasAnimations(CFieldMap* map) = 0;
    virtual void SelectFieldMapAnimation(CFieldMap* map, int set) = 0;
    // Draws the field's frame; the callback and its user value are in force
    // for this render only (the previous ones are put back afterwards).
    virtual void RenderFieldFrame(FieldSceneSettings& settings, CFieldMap* map, FieldRenderCallback callback,
                                  void* user) = 0;
    virtual void AdvanceFieldMapAnimation(double seconds, CFieldMap* map) = 0;
    // Moves the camera's target point of scene settings that an environment
    // modifier received (a shake of the camera); nothing for null settings.
    virtual void MoveCameraTarget(SFieldMapInfo* settings, float dx, float dy, float dz) = 0;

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
    // The same reading without changing anything: the position after the
    // block, or null when ReadDungeonProgress would refuse it.
    virtual const uint8_t* CheckDungeonProgress(const uint8_t* position, const uint8_t* end) = 0;
    // The current dungeon's full name (what DUN_GetFullName answers); empty
    // when no dungeon is loaded. The in-game menus show it as their title.
    virtual std::string DungeonFullName() = 0;
    // Whether a dungeon is loaded (what DUN_IsValid answers).
    virtual bool DungeonRunning() = 0;
    // The dungeon's result and its parameters 0..7 (DUN_SetResult,
    // DUN_SetParam, DUN_GetParam): the party menus hand an item or skill
    // use to the script through them. Without a dungeon, or with an index
    // outside 0..7, a change is ignored and a parameter reads 0.
    virtual void SetDungeonResult(int32_t value) = 0;
    virtual void SetDungeonParam(int index, int32_t value) = 0;
    virtual int32_t DungeonParam(int index) = 0;
};

class FieldStandIn : public Field {
public:
    bool CreateFieldMap(const char* path, CFieldMap** out) override;
    CFieldMap* FindFieldMap(const char* path) override;
    void UpdateModelAnimation(double dt, CModel* model) override;
    // Settings keep their defaults (the environment is not read, nothing is
    // applied); no map can be made, loaded, drawn or animated.
    std::unique_ptr<FieldSceneSettings> MakeSceneSettings() override;
    CFieldMap* MakeFieldMap() override;
    bool LoadFieldMap(CFieldMap* map, const resource_path_t& mesh, const char* text_name,
                      FieldSceneSettings& settings) override;
    bool FieldMapHasAnimations(CFieldMap* map) override;
    void SelectFieldMapAnimation(CFieldMap* map, int set) override;
    void RenderFieldFrame(FieldSceneSettings& settings, CFieldMap* map, FieldRenderCallback callback,
                          void* user) override;
    void AdvanceFieldMapAnimation(double seconds, CFieldMap* map) override;
    // The stand-in's settings are no SFieldMapInfo: there is nothing to move.
    void MoveCameraTarget(SFieldMapInfo* settings, float dx, float dy, float dz) override;
    void ResetDungeonState() override;
    void ResetDungeonGlobals(bool clear_all) override;
    bool WriteDungeonProgress(std::vector<uint8_t>& out) override;
    const uint8_t* ReadDungeonProgress(const uint8_t* position, const uint8_t* end) override;
    const uint8_t* CheckDungeonProgress(const uint8_t* position, const uint8_t* end) override;
    // No dungeon is loaded: the name is empty.
    std::string DungeonFullName() override;
    // No dungeon: nothing is running, its result and parameters stay 0.
    bool DungeonRunning() override;
    void SetDungeonResult(int32_t value) override;
    void SetDungeonParam(int index, int32_t value) override;
    int32_t DungeonParam(int index) override;
};

Field& field();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_field(Field* implementation);

}  // namespace contracts
