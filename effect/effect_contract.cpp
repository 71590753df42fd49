#include "effect/effect_contract.h"

#include "effect/effect_table.h"

namespace effect {

namespace {
// The scenario's effects run in pause group 31 only.
constexpr uint32_t kScenarioPauseGroup = 0x80000000u;
// The effect kind the scenario draws.
constexpr int kScenarioEffectKind = 5;
}  // namespace

void EffectServices::StepScenarioEffects(double seconds) {
    BeginEffectFrame();
    const uint32_t previous = GetEffectPauseMask();
    SetEffectPauseMask(kScenarioPauseGroup);
    UpdateEffects(seconds);
    SetEffectPauseMask(previous);
    EndEffectFrame();
}

void EffectServices::DrawScenarioEffects() {
    BeginEffectFrame();
    DrawEffects(kScenarioEffectKind, kScenarioPauseGroup, true);
    EndEffectFrame();
}

void EffectServices::DeleteAllEffects() { ::DeleteAllEffects(); }

EffectServices& services() {
    static EffectServices s;
    return s;
}

}  // namespace effect
