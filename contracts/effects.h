// What the other subsystems ask of the effect framework: the scenario's own
// effects (pause group 31) stepped and drawn apart from the others, and
// deleting every effect with the game state.
#pragma once

#include "contracts/contract.h"

namespace contracts {

class Effects {
public:
    virtual ~Effects() = default;
    // One frame in which only the scenario's pause group advances; the pause mask stays as it was.
    virtual void StepScenarioEffects(double seconds) = 0;
    // Draws the scenario's effects (kind 5, pause group 31) inside an effect frame.
    virtual void DrawScenarioEffects() = 0;
    virtual void DeleteAllEffects() = 0;
};

class EffectsStandIn : public Effects {
public:
    void StepScenarioEffects(double seconds) override;
    void DrawScenarioEffects() override;
    void DeleteAllEffects() override;
};

Effects& effects();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_effects(Effects* implementation);

}  // namespace contracts
