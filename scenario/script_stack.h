// The one script host of the program and the script stack seen from the
// scenario: starting scripts in place of the current one or on top of it, the
// restart from the start script, single steps outside the frame and the
// replay of the pages shown since the last save point.
#pragma once
#include <cstdint>
#include <functional>

extern "C" {
#include <lua.h>
}

#include "script/lua_script.h"

// Creates the host when none exists (loads "_global", binds the battle port,
// calls "reload" and, once per program run, "init"). Always true.
bool StartScriptHost();
// Starts a script on top of the current one (a call that returns to it).
bool CallScript(const char* path, const char* label, bool report);
// Starts "start" again at its label "restart", after a full reset.
void RestartFromStartScript();
// Clears the script variables and lets the scripts set them up ("initialized").
void InitScriptVariables(bool full);
// Destroys the host and clears the script variables.
void ReleaseScriptHost();
// One script step outside the frame; the host's answer (false: nothing ran).
bool RunScriptStep();
// The replay after a load; false without a host. It runs for at most
// scenario::kReplaySecondsPerFrame here; what is left goes on in the next
// frames (ContinueSavedPages).
bool ResumeSavedPages();
// One frame's share of a replay that is still running: true when one runs
// (the frame does nothing else of the scenario), false when none does.
bool ContinueSavedPages();
// Ends the replay (script function).
void InterruptSkip();
bool ScriptExists(const char* path, const char* label);
lua_State* GetLuaState();
bool IsScriptStackEmpty();
// True when the name (empty when null) is "release", ignoring case.
bool CheckTypeName(const char* name);
void TakePendingSaveSnapshot();
// The host, null when none.
LuaScript* script_host();

namespace scenario {

// Steps of 0.1 s that advance the layers for the time the waits of one
// replayed step skipped; past this count the rest goes in one step.
inline constexpr int kMaxLayerSteps = 100;
// Script steps the replay runs without reaching a new page before it stops.
inline constexpr int kMaxReplayStepsPerPage = 10000;
// The most pages a save replays: the pages shown since the last save point
// that a save writes (more are saved as none) and that a load accepts.
inline constexpr uint32_t kMaxReplayPages = 10000;
// The time a replay runs within one frame before it goes on in the next.
inline constexpr double kReplaySecondsPerFrame = 0.05;

// Advances by the skipped time: trunc(t / 0.1) + 1 steps of 0.1 s, at most
// kMaxLayerSteps calls (the last one takes the rest); nothing for a negative
// or not-a-number time.
void advance_for_skipped_time(double skipped, const std::function<void(double)>& advance);


}  // namespace scenario
