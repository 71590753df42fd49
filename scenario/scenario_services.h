// What the shell uses of the scenario engine: the game-state reset, the script
// host's start and end, the first script, and the end-of-frame update.
#pragma once

class ScriptValueList;

// Resets the whole game state (processes included, through pop_all_processes).
void ResetScenarioState();
void DestroyScriptHost();
// Creates the host when missing, clears the script variables and calls "initialized".
void InitScriptHost(int full_reset);
// Starts the script at the entry in place of the current one; true when it
// started. A null path means the script on top. With report, a failure is logged.
bool ExecScript(const char* script_path, const char* entry, int report);
// Calls the global script function; false without a host or on an error.
bool CallScriptFunction(const char* name, const ScriptValueList* args = nullptr, int result_count = 0,
                        ScriptValueList* results = nullptr);
// True when no script host exists or no script is running.
bool IsScriptIdle();
// Name and entry of the script depth places below the top (0 = top); null beyond the stack.
const char* GetScriptName(int depth);
const char* GetScriptLabel(int depth);
// After the frame is drawn: the message layout and the save thumbnail.
void ScenarioEndOfFrame();
// Reads section "voice" of the settings into the voice table.
void LoadVoiceSettings();
// Writes the state report (processes, scripts, screen) to the log.
void DumpStateToLog();

namespace scenario_seam {
// Tests of the shell: a script counts as running whatever the host says.
void SetScriptRunning(bool running);
}

// What the window menu asks of the scenario: the states of the fast-forward,
// automatic and backlog items and of the File items, and their commands.
bool CanSkip();
bool CanAuto();
bool CanOpenBacklog();
bool IsSkipModeOn();
bool IsAutoModeOn();
void ToggleSkipMode();
void ToggleAutoMode();
// Opens the backlog view.
void LogAction();
// Opens the backlog view when it may open now (a scenario script runs and no
// movie, system menu, save or load screen or input block is up); true when it opened.
bool OpenBacklog();
bool IsLoadAllowed();
bool IsSaveAllowed();
bool IsReturnToTitleAllowed();
// Scenario flag 13: the player may post screenshots.
bool IsPostingAllowed();
// Scenario flag 12 is off: the window's command may open the system menu.
bool IsSystemMenuAllowed();
