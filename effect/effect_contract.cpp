/*
 * Connects the effect contract to the global effect functions. Stepping and drawing are bracketed
 * by an effect frame and limited to the scenario's pause group, while most other methods pass
 * their arguments straight on. Naming an effect tries the dungeon markers first and then the
 * general dispatcher. The object has no state of its own here; what the calls change lies in the
 * effect table, the pause mask and the particle scene.
 */
#include "effect/effect_contract.h"

#include "effect/effect_table.h"
#include "effect/scene_particles.h"
#include "effect/spawners/dark_grand_marker_spawners.h"
#include "effect/spawners/effect_dispatcher.h"
#include "effect/spawners/popup_ball_spawners.h"

namespace effect {

namespace {
// The scenario's effects run in pause group 31 only.
constexpr uint32_t kScenarioPauseGroup = 0x80000000u;
// The effect kind the scenario draws.
constexpr int kScenarioEffectKind = 5;
}  // namespace

void EffectServices::StepScenarioEffects(double seconds) {
    BeginEffectFrame();
    // The pause mask is shared by all effect updates, so it is saved and put back after the step;
    // otherwise later updates would keep running under the scenario's mask.
    const uint32_t previous = GetEffectPauseMask();
    SetEffectPauseMask(kScenarioPauseGroup);
    UpdateEffects(seconds);
    SetEffectPauseMask(previous);
    EndEffectFrame();
}

void EffectServices::DrawScenarioEffects() {
    BeginEffectFrame();
    // Drawing takes the group as an argument, so the shared mask needs no saving here.
    DrawEffects(kScenarioEffectKind, kScenarioPauseGroup, true);
    EndEffectFrame();
}

// The leading :: is essential, here and in the forwards below: without it the method would call
// itself without end.
void EffectServices::DeleteAllEffects() { ::DeleteAllEffects(); }

void EffectServices::SpawnElementBalls(const float position[3], float spread, float size, uint32_t element) {
    // A null position spawns nothing; otherwise three floats are read from it.
    if (!position) return;
    ::SpawnElementBalls(D3DXVECTOR3(position[0], position[1], position[2]), spread, size, element);
}

std::vector<contracts::ScreenRect> EffectServices::ShownEffectRects() {
    std::vector<EffectRect> rects;
    for (int32_t i = 0; i < EffectTableSize(); ++i) {
        // Table slots can be null, and an effect with a negative time, such as -0.2 while still
        // waiting to begin, is left out. An effect adds its own rectangles to the list, so entries
        // do not match table indices.
        CEffect* e = EffectAt(i);
        if (e && e->started() && e->time >= 0) e->AddScreenRect(rects);
    }
    std::vector<contracts::ScreenRect> shown;
    shown.reserve(rects.size());
    for (const EffectRect& r : rects) shown.push_back({r.left, r.top, r.right, r.bottom});
    return shown;
}

CEffect* EffectServices::SpawnEffectByName(const char* name, const contracts::NamedEffectRecord& record) {
    // The three markers a dungeon unit asks for; the unit owns what it gets.
    if (std::unique_ptr<CEffect> marker = SpawnNamedMarker(name, record.position, record.scale))
        return marker.release();
    // Any other name goes to the effect-id dispatcher, which makes the grey
    // fallback marker (owned by the effect table) and gives nothing back.
    SpawnRequest request;
    // The record's fields go over under other names: zero becomes option, p1 becomes value_a and
    // p2 becomes value_b.
    request.effect_id = record.id;
    request.start_time = record.time;
    request.position = record.position;
    request.direction = record.direction;
    request.scale = record.scale;
    request.option = record.zero;
    request.value_a = record.p1;
    request.value_b = record.p2;
    // release() turns the owning pointer into the plain one that the contract returns, which is
    // null when the dispatcher gave nothing back.
    return ::SpawnEffectByName(name, request).release();
}

int32_t EffectServices::SceneExec(bool prewarm) { return ::SceneExec(prewarm); }
void EffectServices::SceneRelease() { ::SceneRelease(); }
void EffectServices::SceneSetInfo(int32_t type, double speed, double size, double density, const char* texture) {
    ::SceneSetInfo(type, speed, size, density, texture);
}
void EffectServices::SceneSetArea(double width, double top, double bottom) { ::SceneSetArea(width, top, bottom); }
void EffectServices::SceneSetCamera(double mode, double yaw, double pitch, double roll) {
    ::SceneSetCamera(mode, yaw, pitch, roll);
}
void EffectServices::SceneSetFov(double degrees) { ::SceneSetFov(degrees); }

// Built on the first call and the same object from then on, so the returned reference can be kept.
EffectServices& services() {
    static EffectServices s;
    return s;
}

}  // namespace effect
