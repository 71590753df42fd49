// What the shell uses of the scenario engine: the game-state reset, the script
// host's start and end, the first script, and the end-of-frame update.
#pragma once

// Resets the whole game state (processes included, through pop_all_processes).
void ResetScenarioState();
void DestroyScriptHost();
void InitScriptHost(int full_reset);
// Starts the script at the entry in place of the current one; true when it started.
bool ExecScript(const char* script_path, const char* entry, int new_scene);
// True when no script host exists or no script is running.
bool IsScriptIdle();
void ScenarioEndOfFrame();
// Reads section "voice" of the settings into the voice table.
void LoadVoiceSettings();
// Writes the state report (processes, scripts, screen) to the log.
void DumpStateToLog();

namespace scenario_seam {
// Until the script host lands: whether a script counts as running.
void SetScriptRunning(bool running);
}
