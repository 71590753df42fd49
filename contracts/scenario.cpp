#include "contracts/scenario.h"

#include "foundation/system/state_reset.h"

#include <map>
#include <mutex>
#include <string>

#include "foundation/system/seam_log.h"

namespace contracts {

namespace {

struct stand_in_variables_t {
    std::mutex lock;
    std::map<std::string, int32_t> values;
};

stand_in_variables_t& variables() {
    static stand_in_variables_t v;
    return v;
}

Scenario& scenario_stand_in() {
    static ScenarioStandIn s;
    return s;
}
ContractSwitch<Scenario, scenario_stand_in> g_scenario;

}  // namespace

// Uses find, so asking for an unknown name yields 0 without creating an entry. A null name is
// looked up as the empty name, the same key the setter uses.
int32_t ScenarioStandIn::GetScriptVariable(const char* name) {
    foundation::seam_called("script variables of the scenario engine");
    std::lock_guard<std::mutex> g(variables().lock);
    auto it = variables().values.find(name ? name : "");
    return it == variables().values.end() ? 0 : it->second;
}

void ScenarioStandIn::SetScriptVariable(const char* name, int32_t value) {
    foundation::seam_called("script variables of the scenario engine");
    std::lock_guard<std::mutex> g(variables().lock);
    // Creates the variable or overwrites its value.
    variables().values[name ? name : ""] = value;
}

// Nothing is copied; the contract reads a negative result as failure.
int32_t ScenarioStandIn::CaptureLayer(const char*, const char*, int32_t, float) {
    foundation::seam_called("CaptureLayer");
    return -1;
}

void ScenarioStandIn::SetSystemFlag(int, bool) { foundation::seam_called("scenario system flag"); }

double ScenarioStandIn::GetPlayingVoiceTime() {
    foundation::seam_called("GetPlayingVoiceTime");
    return 0.0;
}

bool ScenarioStandIn::CallScript(const char*, const char*) {
    foundation::seam_called("script request start");
    return false;
}

bool ScenarioStandIn::CallScriptFunction(const char*) {
    foundation::seam_called("script function call");
    return false;
}

Scenario& scenario() { return g_scenario.get(); }
void install_scenario(Scenario* implementation) { g_scenario.set(implementation); }

void reset_scenario_stand_in() {
    std::lock_guard<std::mutex> g(variables().lock);
    variables().values.clear();
}

namespace {
// Tests start with the stand-in answering and holding no variables.
void reset_scenario_contract() {
    install_scenario(nullptr);
    reset_scenario_stand_in();
}
// A namespace-scope object, so it is constructed without any call from this code and hands over
// the reset function.
const foundation::StateReset kScenarioContractReset("contracts.scenario", foundation::kContractsLayer,
                                                    reset_scenario_contract);
}  // namespace

}  // namespace contracts
