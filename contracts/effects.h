// What the other subsystems ask of the effect framework: the scenario's own
// effects (pause group 31) stepped and drawn apart from the others, deleting
// every effect with the game state, and the named effects of the dungeon units.
#pragma once
#include <cstdint>
#include <vector>

#include "contracts/contract.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

class CEffect;

namespace contracts {

// What a named effect is spawned with.
struct NamedEffectRecord {
    int32_t id = 0;
    double time = 0;
    D3DXVECTOR3 position{0, 0, 0};
    float direction = 1;  // -1 or +1
    float scale = 1;
    int32_t zero = 0;
    float p1 = 0, p2 = 0;
};

// A rectangle of the screen in pixels (left, top, right, bottom).
struct ScreenRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class Effects {
public:
    virtual ~Effects() = default;
    // One frame in which only the scenario's pause group advances; the pause mask stays as it was.
    virtual void StepScenarioEffects(double seconds) = 0;
    // Draws the scenario's effects (kind 5, pause group 31) inside an effect frame.
    virtual void DrawScenarioEffects() = 0;
    virtual void DeleteAllEffects() = 0;
    // "Twinkle", "WarpPoint", "MagicBarrier": the marker made for the caller,
    // outside the global effect table (its caller steps and deletes it), or null.
    virtual CEffect* SpawnEffectByName(const char* name, const NamedEffectRecord& record) = 0;
    // Scatters the element's sparkles about a point (spread and size in
    // world units; element 1..6); the dungeon's element units call it.
    virtual void SpawnElementBalls(const float position[3], float spread, float size, uint32_t element) = 0;
    // The screen rectangles of the effects in the effect table that show
    // now (started, past their start delay), as each effect reports them
    // (what its billboards cover; many effects report none).
    virtual std::vector<ScreenRect> ShownEffectRects() = 0;

    // The scene operations behind the scene script functions: the ambient
    // particle scene of the scenario (its manager runs in pause group and
    // draw mask 0x80000000). Every argument is range-checked by the effect
    // framework; texture names are bare effect names.
    // Runs the scene manager (made when there is none), pre-warmed with the flag; the result is ignored.
    virtual int32_t SceneExec(bool prewarm) = 0;
    // Deletes the scene manager.
    virtual void SceneRelease() = 0;
    // Particle type (0-3, others emit nothing), speed, size, density and
    // texture name (null, empty or "*": the type's default).
    virtual void SceneSetInfo(int32_t type, double speed, double size, double density, const char* texture) = 0;
    // The particle area as (width, top, width, bottom).
    virtual void SceneSetArea(double width, double top, double bottom) = 0;
    // Camera angles in degrees: mode 0 sets the current angles and the
    // target at once; any other mode is the duration in seconds of the turn
    // from the previous target.
    virtual void SceneSetCamera(double mode, double yaw, double pitch, double roll) = 0;
    // Field of view in degrees (0: pi / 3).
    virtual void SceneSetFov(double degrees) = 0;
};

class EffectsStandIn : public Effects {
public:
    void StepScenarioEffects(double seconds) override;
    void DrawScenarioEffects() override;
    void DeleteAllEffects() override;
    CEffect* SpawnEffectByName(const char* name, const NamedEffectRecord& record) override;
    void SpawnElementBalls(const float position[3], float spread, float size, uint32_t element) override;
    std::vector<ScreenRect> ShownEffectRects() override;
    int32_t SceneExec(bool prewarm) override;
    void SceneRelease() override;
    void SceneSetInfo(int32_t type, double speed, double size, double density, const char* texture) override;
    void SceneSetArea(double width, double top, double bottom) override;
    void SceneSetCamera(double mode, double yaw, double pitch, double roll) override;
    void SceneSetFov(double degrees) override;
};

Effects& effects();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_effects(Effects* implementation);

}  // namespace contracts
