#include "scenario/scenario_services.h"

#include "shell/process.h"
#include "shell/seam_log.h"

namespace {
bool g_script_running = false;
}

void ResetScenarioState() {
    shell::seam_called("ResetScenarioState");
    // The processes are released in any case.
    pop_all_processes();
}

void DestroyScriptHost() { shell::seam_called("DestroyScriptHost"); }
void InitScriptHost(int) { shell::seam_called("InitScriptHost"); }

bool ExecScript(const char*, const char*, int) {
    shell::seam_called("ExecScript");
    return false;
}

bool IsScriptIdle() { return !g_script_running; }
void ScenarioEndOfFrame() { shell::seam_called("ScenarioEndOfFrame"); }
void LoadVoiceSettings() { shell::seam_called("LoadVoiceSettings"); }
void DumpStateToLog() { shell::seam_called("DumpStateToLog"); }

namespace scenario_seam {
void SetScriptRunning(bool running) { g_script_running = running; }
}  // namespace scenario_seam
