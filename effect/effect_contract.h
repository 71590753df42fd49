// The effect framework's answers to its contract (contracts/effects.h); the
// named effects of the dungeon units keep their stand-in until the effect
// dispatcher is built.
#pragma once

#include "contracts/effects.h"

namespace effect {

class EffectServices : public contracts::EffectsStandIn {
public:
    void StepScenarioEffects(double seconds) override;
    void DrawScenarioEffects() override;
    void DeleteAllEffects() override;
};

// The one instance the application installs.
EffectServices& services();

}  // namespace effect
