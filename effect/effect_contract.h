// The effect framework's answers to its contract (contracts/effects.h),
// the scene operations among them and the three markers the dungeon units
// ask for by name; other names keep their stand-in until the effect
// dispatcher is built.
#pragma once

#include "contracts/effects.h"

namespace effect {

class EffectServices : public contracts::EffectsStandIn {
public:
    void StepScenarioEffects(double seconds) override;
    void DrawScenarioEffects() override;
    void DeleteAllEffects() override;
    // The dungeon's element units: SpawnElementBalls (effect/spawners/popup_ball_spawners.h).
    void SpawnElementBalls(const float position[3], float spread, float size, uint32_t element) override;
    // Every registered effect that shows now: its CEffect::AddScreenRect.
    std::vector<contracts::ScreenRect> ShownEffectRects() override;
    // "Twinkle", "WarpPoint" and "MagicBarrier": the marker, held by the
    // caller (out of the effect table; the caller steps, draws and deletes
    // it), or null when it could not be made. Other names: the stand-in.
    CEffect* SpawnEffectByName(const char* name, const contracts::NamedEffectRecord& record) override;
    // The ambient particle scene (effect/scene_particles.h).
    int32_t SceneExec(bool prewarm) override;
    void SceneRelease() override;
    void SceneSetInfo(int32_t type, double speed, double size, double density, const char* texture) override;
    void SceneSetArea(double width, double top, double bottom) override;
    void SceneSetCamera(double mode, double yaw, double pitch, double roll) override;
    void SceneSetFov(double degrees) override;
};

// The one instance the application installs.
EffectServices& services();

}  // namespace effect
