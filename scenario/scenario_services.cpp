#include "scenario/scenario_services.h"

#include "contracts/battle.h"
#include "contracts/effects.h"
#include "contracts/field.h"
#include "contracts/menus.h"
#include "contracts/scenario.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "scenario/button_bar.h"
#include "scenario/character_voices.h"
#include "scenario/inspection.h"
#include "scenario/later_hooks.h"
#include "scenario/message_window.h"
#include "scenario/neighbours.h"
#include "scenario/save_snapshot.h"
#include "scenario/scenario_state.h"
#include "scenario/script_variables.h"
#include "scenario/script_process.h"
#include "scenario/script_stack.h"
#include "scenario/system_functions.h"
#include "shell/process.h"
#include "shell/shell_state.h"

namespace {
bool g_script_running = false;
}

void ResetScenarioState() {
    using namespace scenario;
    using namespace contracts::system_flags;
    foundation::trace_step("ResetScenarioState");
    Neighbours& n = neighbours();
    ScenarioState& s = scenario_state();
    // The mesh workers finish, the top-level menus close, the script host goes.
    if (n.MeshUpdatesPending()) n.WaitMeshUpdates();
    s.restartRequested = false;
    s.requestedLoadCommand = 0;
    contracts::menus().ResetTopLevelMenus();
    ReleaseScriptHost();
    // The scene, the command waits, the backlog, the text events, the wait mark.
    later().ReleaseScene(true);
    // The waits of the text commands: both captions, the snapshot and its pending slots.
    foundation::trace_step("ClearCommandWaitState");
    ResetSaveSnapshot();
    later().ResetBacklog();
    later().ResetTextEvents();
    later().ResetWaitMarkOptions();
    ResetMessageWindows(true);
    // Processes, effects, battle, dungeon, menus and windows.
    n.ReleaseAllProcesses();
    contracts::effects().DeleteAllEffects();
    contracts::battle().ResetBattleData();
    contracts::field().ResetDungeonState();
    n.CloseAllListMenus();
    n.DestroyAllFrameWindows();
    // Switches and waits.
    s.backgroundColour = 0xFF000000u;
    s.loadEnabled = s.saveEnabled = true;
    s.systemFlags[kReturnToTitleAllowed] = true;
    s.skipMode = s.skipDisabled = s.ctrlReleaseGuard = false;
    s.systemFlags[kTitleOrSaveScreen] = false;
    s.inputDisabled = s.waitingForClick = s.backlogDisabled = s.backlogRecordOff = false;
    s.systemFlags[11] = s.systemFlags[12] = false;
    s.linkActive = s.linkCancelable = s.autoMode = s.skipActive = false;
    s.systemFlags[kDrawSkip] = s.systemFlags[20] = s.systemFlags[kSceneRealClock] = false;
    ResetButtonBarShow();
    cut_strict_wait();
    s.waitMs = 0;
    s.waitUntil = 0;
    s.linkAnimationsRunning = 0;
    s.hasWaitSound = false;
    s.waitSoundName.clear();
    s.wheelAccumulator = wheel_rest_value();
    s.curtainTime = 0;
    s.curtainState = 0;
    s.systemFlags[kPostingAllowed] = false;
    // Movie, music, voices, looping sounds.
    if (n.IsMoviePlaying()) n.CloseMovie();
    n.StopMusic();
    later().StopVoices();
    later().StopLoopingSounds();
    // Script variables, read marks, the curtain, the image cache.
    InitScriptVariables(true);
    later().ClearReadMarks();
    s.curtainTime = 0;
    n.ClearImageCache();
    // The replay.
    s.choiceHistory.clear();
    s.pagesSinceSavePoint = 0;
    s.savePointReplayable = true;
    // A replay still running hands back the volume it held down.
    if (s.replayRunning) n.SetMasterVolume(s.replayVolume);
    s.replayRunning = false;
    s.replayStepsSincePage = 0;
    s.replayMode = s.replayInterrupt = false;
    s.replayTargetPages = s.replayChoiceIndex = 0;
    s.replaySkippedTime = 0;
    s.hasReplayMusic = false;
    s.replayMusic.clear();
    s.replayMusicArg1 = s.replayMusicArg2 = 0;
    // The reset is announced to whoever waits for it.
    n.SetScenarioResetFlag();
}

void DestroyScriptHost() {
    foundation::trace_step("DestroyScriptHost");
    ReleaseScriptHost();
    // The read marks not on file yet are written before the program ends.
    scenario::FlushReadMarks();
    // The last voice of each character is kept for the next run.
    scenario::SaveLastVoices();
}

void InitScriptHost(int full_reset) {
    foundation::trace_step("InitScriptHost");
    // The start-up reads the settings that scripts see as system flags.
    scenario::ReadSettingSwitches();
    InitScriptVariables(full_reset != 0);
}

bool CallScriptFunction(const char* name, const ScriptValueList* args, int result_count, ScriptValueList* results) {
    LuaScript* host = script_host();
    return host && host->CallFunction(name, results, result_count, args);
}

bool IsScriptIdle() { return !g_script_running && IsScriptStackEmpty(); }

const char* GetScriptName(int depth) {
    LuaScript* host = script_host();
    return host ? host->GetScriptName(depth) : nullptr;
}

const char* GetScriptLabel(int depth) {
    LuaScript* host = script_host();
    return host ? host->GetScriptLabel(depth) : nullptr;
}

// After the frame's scene is drawn: the message layout is rebuilt when it
// changed, and the picture a save keeps as its thumbnail is copied from the
// frame when the scene is settled (or a script asked for it).
void ScenarioEndOfFrame() {
    scenario::later().RebuildMessageLayoutIfDirty();
    scenario::later().TakeSaveSnapshotIfRequested();
}

void LoadVoiceSettings() { scenario::later().LoadVoiceSettings(); }

void DumpStateToLog() { scenario::DumpScenarioState(); }

namespace scenario_seam {
void SetScriptRunning(bool running) { g_script_running = running; }
}  // namespace scenario_seam

namespace {
void reset_script_running() { g_script_running = false; }
const foundation::StateReset kScriptRunningReset("scenario.services", foundation::kSubsystemLayer,
                                                 reset_script_running);
}  // namespace
