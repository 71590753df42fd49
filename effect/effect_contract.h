// The effect framework's answers to its contract (contracts/effects.h).
#pragma once

#include "contracts/effects.h"

namespace effect {

class EffectServices : public contracts::Effects {
public:
    void StepScenarioEffects(double seconds) override;
    void DrawScenarioEffects() override;
    void DeleteAllEffects() override;
};

// The one instance the application installs.
EffectServices& services();

}  // namespace effect
