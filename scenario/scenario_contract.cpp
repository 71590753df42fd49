#include "scenario/scenario_contract.h"

#include "scenario/character_voices.h"
#include "scenario/scenario_state.h"
#include "scenario/scenario_services.h"
#include "scenario/scene_list.h"
#include "scenario/script_stack.h"
#include "scenario/script_variables.h"

namespace scenario {

int32_t ScenarioServices::GetScriptVariable(const char* name) { return GetScriptVar(name); }
void ScenarioServices::SetScriptVariable(const char* name, int32_t value) { SetScriptVar(name, value); }

int32_t ScenarioServices::CaptureLayer(const char* name, const char* source, int32_t priority, float scale) {
    const HRESULT hr = scenario::CaptureLayer(name, source, priority, scale);
    // 1: the source layer does not exist.
    return hr == 1 ? -1 : int32_t(hr);
}

void ScenarioServices::SetSystemFlag(int flag, bool on) {
    if (flag >= 0 && flag < contracts::system_flags::kCount) scenario_state().systemFlags[flag] = on;
}

// Every voice of the voice kind that the sound device plays, not only the
// message voices: a farewell voice started by a script counts too.
double ScenarioServices::GetPlayingVoiceTime() { return VoiceLength(nullptr, false); }
bool ScenarioServices::CallScript(const char* path, const char* entry) { return ::CallScript(path, entry, true); }
bool ScenarioServices::CallScriptFunction(const char* name) { return ::CallScriptFunction(name); }

ScenarioServices& services() {
    static ScenarioServices s;
    return s;
}

}  // namespace scenario
