// The scenario engine's answers to its contract (contracts/scenario.h): the
// script variables, the layer copy, the system flags and starting a script
// entry.
#pragma once

#include "contracts/scenario.h"

namespace scenario {

class ScenarioServices : public contracts::ScenarioStandIn {
public:
    int32_t GetScriptVariable(const char* name) override;
    void SetScriptVariable(const char* name, int32_t value) override;
    int32_t CaptureLayer(const char* name, const char* source, int32_t priority, float scale) override;
    void SetSystemFlag(int flag, bool on) override;
    bool CallScript(const char* path, const char* entry) override;
    bool CallScriptFunction(const char* name) override;
    // The longest play time among the voices that play now (seconds).
    double GetPlayingVoiceTime() override;
};

// The one instance the application installs.
ScenarioServices& services();

}  // namespace scenario
