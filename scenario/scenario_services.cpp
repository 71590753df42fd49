#include "scenario/scenario_services.h"

#include "foundation/system/seam_log.h"
#include "shell/process.h"

namespace {
bool g_script_running = false;
}

void ResetScenarioState() {
    foundation::seam_called("ResetScenarioState");
    // The processes are released in any case.
    pop_all_processes();
}

void DestroyScriptHost() { foundation::seam_called("DestroyScriptHost"); }
void InitScriptHost(int) { foundation::seam_called("InitScriptHost"); }

bool ExecScript(const char*, const char*, int) {
    foundation::seam_called("ExecScript");
    return false;
}

bool IsScriptIdle() { return !g_script_running; }
void ScenarioEndOfFrame() { foundation::seam_called("ScenarioEndOfFrame"); }
void LoadVoiceSettings() { foundation::seam_called("LoadVoiceSettings"); }
void DumpStateToLog() { foundation::seam_called("DumpStateToLog"); }

namespace scenario_seam {
void SetScriptRunning(bool running) { g_script_running = running; }
}  // namespace scenario_seam
