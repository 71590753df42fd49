#include "contracts/effects.h"

#include "foundation/system/seam_log.h"

namespace contracts {

namespace {
Effects& effects_stand_in() {
    static EffectsStandIn s;
    return s;
}
ContractSwitch<Effects, effects_stand_in> g_effects;
}  // namespace

void EffectsStandIn::StepScenarioEffects(double) { foundation::seam_called("StepScenarioEffects"); }
void EffectsStandIn::DrawScenarioEffects() { foundation::seam_called("DrawScenarioEffects"); }
void EffectsStandIn::DeleteAllEffects() { foundation::seam_called("DeleteAllEffects"); }
// Without the effect dispatcher no named effect is made.
CEffect* EffectsStandIn::SpawnEffectByName(const char*, const NamedEffectRecord&) {
    foundation::seam_called("SpawnEffectByName");
    return nullptr;
}

void EffectsStandIn::SpawnElementBalls(const float*, float, float, uint32_t) {
    foundation::seam_called("SpawnElementBalls");
}

Effects& effects() { return g_effects.get(); }
void install_effects(Effects* implementation) { g_effects.set(implementation); }

}  // namespace contracts
