/*
 * Keeps the engine's one shared state record, restores its start values on a reset, and gives
 * small readers for settings and input.
 */
#include "scenario/scenario_state.h"

#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "media/input/di_application.h"

namespace scenario {

ScenarioState& scenario_state() {
    static ScenarioState s;
    return s;
}

namespace {
// Assigning in place keeps references to the record valid across a reset.
void reset_scenario_state_record() { scenario_state() = ScenarioState{}; }
const foundation::StateReset kScenarioStateReset("scenario.state", foundation::kSubsystemLayer,
                                                 reset_scenario_state_record);
}  // namespace

MessageWindowRecord& current_window() {
    ScenarioState& s = scenario_state();
    // An index other than 1, even one out of range, gives window 0.
    return s.windows[s.currentWindow == 1 ? 1 : 0];
}

int wheel_rest_value() { return g_DIApplication ? g_DIApplication->wheelRestart : 0; }

uint32_t read_option(const char* name, uint32_t default_value) {
    return read_setting_dword_or("main", name, default_value);
}

bool skip_low_cancel() { return read_option("MsgSkipLowCancel", 0) != 0; }

void cut_strict_wait() {
    ScenarioState& s = scenario_state();
    // 1 becomes -1, 0 stays 0, and a repeated call changes nothing.
    if (s.strictWaitState != 0) s.strictWaitState = -1;
}

}  // namespace scenario
