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

// An empty list reads as no effect covering the screen, which agrees with DrawScenarioEffects
// drawing nothing.
std::vector<ScreenRect> EffectsStandIn::ShownEffectRects() {
    foundation::seam_called("ShownEffectRects");
    return {};
}

int32_t EffectsStandIn::SceneExec(bool) {
    foundation::seam_called("SceneExec");
    return 0;
}
void EffectsStandIn::SceneRelease() { foundation::seam_called("SceneRelease"); }
void EffectsStandIn::SceneSetInfo(int32_t, double, double, double, const char*) {
    foundation::seam_called("SceneSetInfo");
}
void EffectsStandIn::SceneSetArea(double, double, double) { foundation::seam_called("SceneSetArea"); }
void EffectsStandIn::SceneSetCamera(double, double, double, double) { foundation::seam_called("SceneSetCamera"); }
void EffectsStandIn::SceneSetFov(double) { foundation::seam_called("SceneSetFov"); }

Effects& effects() { return g_effects.get(); }
void install_effects(Effects* implementation) { g_effects.set(implementation); }

}  // namespace contracts
