#include "scenario/script_stack.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "contracts/battle.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_frame.h"
#include "platform/win32/files.h"
#include "scenario/later_hooks.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "scenario/script_process.h"
#include "shell/game_settings.h"
#include "shell/process.h"

namespace {

std::unique_ptr<LuaScript> g_host;
bool g_init_done = false;
bool g_has_global = false;  // the game ships "_global"

// An event of the scripts (reload, init, initialized): each is optional. One
// the scripts do not define is not called; a game that has "_global" but
// leaves an event out is told so once in a run, as information (a game
// without "_global" was told when the host was made).
void CallGlobalEvent(const char* name, const ScriptValueList* args = nullptr) {
    lua_State* L = g_host->GetState();
    if (!L) return;
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const bool defined = lua_isfunction(L, -1);
    lua_pop(L, 1);
    if (!defined) {
        if (g_has_global)
            log_information_once("script", std::string("the scripts define no ") + name + "() (it is optional)");
        return;
    }
    g_host->CallFunction(name, nullptr, 0, args);
}

// The path of a bare script name (path key 12).
std::string ScriptPath(const char* name) {
    const char* p = make_path(12, name);
    return p ? p : "";
}

}  // namespace

LuaScript* script_host() { return g_host.get(); }

bool StartScriptHost() {
    if (g_host) return true;
    g_host = std::make_unique<LuaScript>();
    g_host->Init();
    g_host->SetInstructionLimit(shell::game_settings().ScriptInstructionLimit);
    g_host->SetMemoryLimit(uint64_t(shell::game_settings().ScriptMemoryLimit) << 20);
    LuaScript::SetQuitRequest([] { scenario::neighbours().RequestQuit(); });
    g_host->SetHostCallback(scenario::ScriptHostCallback, 0);
    // "_global" is optional: a game without it is told so once, as information.
    const std::string global = ScriptPath("_global");
    g_has_global = !global.empty() && locate_file(resource_path_t::program_built(global));
    if (g_has_global)
        g_host->LoadScript(global.c_str());
    else
        log_information_once("script", "the game has no _global.scb (it is optional); its events reload, init and "
                                       "initialized are not called");
    scenario::later().RegisterFindFunctions();
    contracts::battle().BindScenarioPort(g_host->GetState());
    // Script hook `reload()`: runs each time the script host is made, after
    // script/_global.scb is loaded: at start, and again after a load or a return
    // to the title (both start a new script host, so Lua variables start afresh).
    // Optional.
    CallGlobalEvent("reload");
    if (!g_init_done) {
        // Script hook `init()`: runs once a run of the program, after the first
        // reload(). Optional.
        CallGlobalEvent("init");
        g_init_done = true;
    }
    return true;
}

void ReleaseScriptHost() {
    g_host.reset();
    scenario::later().ClearScriptVariables();
}

void InitScriptVariables(bool full) {
    StartScriptHost();
    scenario::later().ClearScriptVariables();
    // The persistent variables of the system save ("SystemFlag", "CompleteFlag", "MovieFlag").
    foundation::trace_step("ReloadSystemSaveVariables");
    load_global_flags();
    lua_State* L = g_host->GetState();
    if (L) lua_gc(L, LUA_GCCOLLECT, 0);
    if (full) contracts::battle().ResetBattleData();
    ScriptValueList args;
    args.PushBool(full);
    // Script hook `initialized(full)`: runs after the script variables were
    // cleared: at a load or a return to the title (before the saved variables
    // come back), and by _InitVar. Optional.
    //   full: true when the battle data (the party) was dropped too
    CallGlobalEvent("initialized", &args);
    if (L) lua_gc(L, LUA_GCCOLLECT, 0);
}

namespace scenario {
namespace {

int WheelRestValue() { return wheel_rest_value(); }

// After a failed start: with no script and no other mode left, the game has
// nothing to show; say so and end the program rather than stay on a black screen.
void QuitWhenNothingRuns() {
    if (!IsScriptStackEmpty() || process_count() != 0) return;
    log_printf("script: no script is running; the program ends.");
    neighbours().RequestQuit();
}

enum class Start { kReplace, kPush };

bool StartScript(Start how, const char* path, const char* label, bool report, const char* what) {
    StartScriptHost();
    scenario_state().wheelAccumulator = WheelRestValue();
    std::string p;
    if (path) {
        p = path;
    } else {
        const char* top = g_host->GetScriptName(0);
        if (!top) {
            if (report) log_printf("%s%s: %s", "script", what, "no script is running.");
            return false;
        }
        p = ScriptPath(top);
    }
    const bool ok = how == Start::kPush ? g_host->Push(p.c_str(), label) : g_host->Replace(p.c_str(), label);
    if (!ok && report) {
        // A script that failed to compile or run has logged its own error already.
        if (g_host->LastLoadOutcome() == LuaScript::LoadOutcome::kMissing)
            log_printf("%s%s: %s is not found.", "script", what, win::ForwardSlashes(p).c_str());
        QuitWhenNothingRuns();
    }
    return ok;
}

}  // namespace

void advance_for_skipped_time(double skipped, const std::function<void(double)>& advance) {
    if (!(skipped >= 0)) return;
    const double steps = std::trunc(skipped / 0.1) + 1;
    if (steps <= kMaxLayerSteps) {
        for (int i = 0; i < int(steps); ++i) advance(0.1);
        return;
    }
    for (int i = 0; i < kMaxLayerSteps - 1; ++i) advance(0.1);
    advance(skipped - (kMaxLayerSteps - 1) * 0.1);
}

namespace {
// Drops the script host, which holds the settings and the platform it was
// made under, and forgets that "init" ran.
void reset_script_stack() {
    g_host.reset();
    g_init_done = false;
    g_has_global = false;
}
const foundation::StateReset kScriptStackReset("scenario.script_stack", foundation::kSubsystemLayer,
                                               reset_script_stack);
}  // namespace

}  // namespace scenario

bool ExecScript(const char* script_path, const char* entry, int report) {
    foundation::trace_step("ExecScript");
    return scenario::StartScript(scenario::Start::kReplace, script_path, entry, report != 0, ":ExecScript:");
}

bool CallScript(const char* path, const char* label, bool report) {
    return scenario::StartScript(scenario::Start::kPush, path, label, report, ":CallScript:");
}

void RestartFromStartScript() {
    ResetScenarioState();
    const std::string path = ScriptPath("start");
    StartScriptHost();
    scenario::scenario_state().wheelAccumulator = scenario::WheelRestValue();
    const bool ok = g_host->GetDepth() > 0 ? g_host->Replace(path.c_str(), "restart")
                                           : g_host->Push(path.c_str(), "restart");
    if (!ok) {
        log_printf("%s%s: %s is not found.", "script", ":RestartFromStartScript:", win::ForwardSlashes(path).c_str());
        scenario::QuitWhenNothingRuns();
    }
}

bool RunScriptStep() {
    using namespace scenario;
    ScenarioState& s = scenario_state();
    if (s.waitingForClick && current_window().display_state == 2) {
        s.waitingForClick = false;
        s.waitMs = 0;
        s.waitUntil = 0;
        cut_strict_wait();
        if (s.bothWindows) {
            s.windows[s.currentWindow == 1 ? 0 : 1].line_count = -1;
        } else {
            current_window().line_count = -1;
            later().HideMessageWindows(false);
        }
        if (read_option("VoiceSkip", 0)) later().StopVoices();
    }
    s.skipMode = false;
    s.autoMode = false;
    s.wheelAccumulator = WheelRestValue();
    s.replaySkippedTime = 0;
    // A replayed page is not shown: the rows it could not hold go with it.
    later().DropRestOfPage();
    const bool ran = g_host && g_host->RunScript();
    advance_for_skipped_time(s.replaySkippedTime, [](double seconds) { later().AdvanceLayers(seconds); });
    return ran;
}

bool ResumeSavedPages() {
    using namespace scenario;
    if (!g_host) return false;
    ScenarioState& s = scenario_state();
    if (s.pagesSinceSavePoint == 0) return true;

    Neighbours& n = neighbours();
    s.replayVolume = n.MasterVolume();
    n.SetMasterVolume(-10000);

    const int target = s.pagesSinceSavePoint;
    s.replayMode = true;
    s.replayInterrupt = false;
    s.replayChoiceIndex = 0;
    s.replaySkippedTime = 0;
    s.hasReplayMusic = false;
    s.replayMusic.clear();
    s.replayMusicArg1 = s.replayMusicArg2 = 0;
    s.replayTargetPages = target;
    s.pagesSinceSavePoint = 0;
    s.replayRunning = true;
    s.replayStepsSincePage = 0;
    // The first share runs here, in the load's caller. A load chosen in a
    // menu comes before the frame's scene begins, and the replayed pages draw
    // at once into the message window (the speaker's name, the frame): the
    // device refuses draws outside a scene, so one is opened for the share
    // unless the caller is inside the frame's own.
    const bool own_scene = SUCCEEDED(D3D_BeginScene());
    ContinueSavedPages();
    if (own_scene) D3D_EndScene();
    return true;
}

bool ContinueSavedPages() {
    using namespace scenario;
    ScenarioState& s = scenario_state();
    if (!s.replayRunning) return false;
    const int target = s.replayTargetPages;
    // The frame's share: at least one step, then steps while its time lasts.
    const double frame_end = get_time_seconds() + kReplaySecondsPerFrame;
    for (bool first = true;; first = false) {
        if (s.pagesSinceSavePoint >= target) break;
        if (!first && get_time_seconds() >= frame_end) return true;  // the next frame goes on
        if (!g_host || IsScriptStackEmpty() || script_error_count != 0) {
            log_printf("script:ResumeSavedPages: the replay stopped at page %d of %d.", s.pagesSinceSavePoint,
                       target);
            break;
        }
        if (++s.replayStepsSincePage > kMaxReplayStepsPerPage) {
            log_printf("script:ResumeSavedPages: no page after %lld steps; the replay stopped at page %d of %d.",
                       (long long)kMaxReplayStepsPerPage, s.pagesSinceSavePoint, target);
            break;
        }
        const int pages_before = s.pagesSinceSavePoint;
        const bool ran = RunScriptStep();
        if (!s.replayRunning) return true;  // the step reset the game, which gave the volume back
        if (!ran) {
            log_printf("script:ResumeSavedPages: the replay stopped at page %d of %d.", s.pagesSinceSavePoint,
                       target);
            break;
        }
        if (s.pagesSinceSavePoint != pages_before) s.replayStepsSincePage = 0;
        // A step that asked for a load ends the replay: the load comes next.
        if (s.replayInterrupt || s.requestedLoadCommand != 0) break;
        // Every page played through goes into the backlog, as it did when
        // it was first shown: after a load the backlog holds the pages from
        // the save point to the saved one.
        if (current_window().line_count > 0) {
            later().HandPageToBacklog();
            if (s.pagesSinceSavePoint >= target) later().ShowMessageWindowNow();
        }
    }

    // Every way out of the replay comes here: the sound is heard again.
    s.replayRunning = false;
    s.replayMode = false;
    if (s.hasReplayMusic) later().PlayReplayMusic();
    else neighbours().StopMusic();
    neighbours().SetMasterVolume(s.replayVolume);
    later().RestartLoopingSounds();
    return true;
}

void InterruptSkip() { scenario::scenario_state().replayInterrupt = true; }

bool ScriptExists(const char* path, const char* label) { return g_host && g_host->LabelExists(path, label); }

lua_State* GetLuaState() { return g_host ? g_host->GetState() : nullptr; }

bool IsScriptStackEmpty() { return !g_host || g_host->GetDepth() == 0; }

bool CheckTypeName(const char* name) {
    const char* n = name ? name : "";
    const char* want = "release";
    for (; *n && *want; ++n, ++want) {
        char c = *n;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != *want) return false;
    }
    return *n == 0 && *want == 0;
}

void TakePendingSaveSnapshot() { scenario::later().TakeSaveSnapshotIfRequested(); }
