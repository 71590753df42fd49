#include "scenario/script_process.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "contracts/effects.h"
#include "contracts/menus.h"
#include "foundation/system/clock.h"
#include "foundation/system/key_config.h"
#include "foundation/system/settings.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_texture.h"
#include "media/input/di_application.h"
#include "platform/win32/dik.h"
#include "platform/win32/windows.h"
#include "scenario/frame_input.h"
#include "scenario/later_hooks.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "scenario/script_stack.h"
#include "scenario/system_functions.h"
#include "shell/process_names.h"

using namespace win;

namespace scenario {

namespace {

// Ends the waiting page: the wait and the strict wait end, the window starts a
// new page and hides at once with its click-wait mark (a menu or a scene that
// the script opens next is not marked with the page's mark), the voices stop
// when "VoiceSkip" is on.
void EndPage(const FrameInput& input, bool keep_cursor_when_held) {
    // A page with rows the window could not hold goes on with them instead.
    if (later().ShowNextPartOfPage()) return;
    ScenarioState& s = scenario_state();
    s.waitingForClick = false;
    s.waitMs = 0;
    s.waitUntil = 0;
    cut_strict_wait();
    current_window().line_count = -1;
    later().HideMessageWindows(false);
    later().SetWaitMarkShown(false);
    if (read_option("VoiceSkip", 0)) later().StopVoices();
    if (!keep_cursor_when_held || !input.MouseDown(0)) neighbours().SetCursorShape(0);
}

// Step 9: while links can be chosen, the pad becomes window key messages with repeat.
void PadToLinkKeys(const FrameInput& input, double dt, HWND main) {
    ScenarioState& s = scenario_state();
    s.padKeyTimer = std::max(0.0, s.padKeyTimer - dt);
    const int t = input.StickThreshold();
    uint32_t key = 0;
    if (input.PadPressed(0) || input.PadPressed(3)) key = VK_RETURN;
    else if (input.ActionPadPressed(5)) key = VK_SPACE;
    else if (input.PadY() <= -t) key = VK_UP;
    else if (input.PadY() >= t) key = VK_DOWN;
    else if (input.PadX() <= -t) key = VK_LEFT;
    else if (input.PadX() >= t) key = VK_RIGHT;
    if (key != s.padKey) {
        s.padKeyTimer = 0;
        s.padKeyFirst = true;
    }
    if (s.padKeyTimer == 0 && key != 0) {
        SendMessageA(main, WM_KEYDOWN, key, s.padKeyFirst ? 0x4001 : 1);
        s.padKeyTimer = s.padKeyFirst ? input.RepeatDelay() : input.RepeatInterval();
    } else if (s.padKeyTimer > 0) {
        s.padKeyFirst = false;
    }
    s.padKey = key;
}

// Step 13: the return guard holds while any listed key or button is held or pressed.
bool GuardKeysQuiet(const FrameInput& input) {
    for (uint32_t k : {DIK_UP, DIK_DOWN, DIK_LEFT, DIK_RIGHT, DIK_NUMPAD4, DIK_NUMPAD6, DIK_NUMPAD8, DIK_NUMPAD2})
        if (input.KeyDown(k)) return false;
    for (uint32_t k : {DIK_RETURN, DIK_NUMPADENTER, DIK_ESCAPE, DIK_BACK})
        if (input.KeyPressed(k)) return false;
    if (input.ActionKeyPressed(4) || input.ActionKeyPressed(5)) return false;
    for (int b = 0; b <= 3; ++b)
        if (input.PadPressed(b)) return false;
    const int t = input.StickThreshold();
    return input.PadX() > -t && input.PadX() < t && input.PadY() > -t && input.PadY() < t;
}

bool AdvanceKeyPressed(const FrameInput& input, bool window_shown) {
    if (!window_shown &&
        (input.KeyPressed(DIK_ESCAPE) || input.KeyPressed(DIK_BACK) || input.ActionKeyPressed(5)))
        return true;
    for (uint32_t k : {DIK_RETURN, DIK_NUMPADENTER, DIK_DOWN, DIK_NUMPAD2})
        if (input.KeyPressed(k)) return true;
    return input.ActionKeyPressed(4) || input.ActionKeyPressed(1) || input.PadPressed(0) || input.PadPressed(3);
}

// Step 22: the gate and the script step. Returns when the step is held back.
void ScriptStep(const FrameInput& input, uint32_t frame_ms) {
    ScenarioState& s = scenario_state();
    Neighbours& n = neighbours();
    if (s.curtainTime != 0 || s.linkAnimationsRunning != 0 || n.ModalFrameWindowOpen() || contracts::menus().IsSystemMenuActive() ||
        later().BacklogViewOpen())
        return;
    if (s.hasWaitSound && (!n.SoundDeviceExists() || !n.IsSoundLoaded(s.waitSoundName.c_str()))) {
        s.hasWaitSound = false;
        s.waitSoundName.clear();
        s.waitMs = 0;
        s.waitUntil = 0;
        cut_strict_wait();
    }
    if (s.autoMode && s.waitMs != 0) {
        if (later().AnyVoicePlaying()) return;
        later().StopVoices();
    }
    if (!s.skipActive) {
        if (frame_ms < s.waitMs) {
            s.waitMs -= frame_ms;
            return;
        }
        if (s.waitMs != 0) {
            // A page that goes on by itself shows the rows the window could
            // not hold first.
            if (later().ShowNextPartOfPage()) return;
            // A page that closes by itself takes its click-wait mark along.
            if (s.waitingForClick) later().SetWaitMarkShown(false);
            s.waitingForClick = false;
            (s.bothWindows ? s.windows[s.currentWindow == 1 ? 0 : 1] : current_window()).line_count = -1;
            s.waitMs = 0;
        }
        if (s.waitUntil != 0 && get_time_seconds() < s.waitUntil) return;
        s.waitUntil = 0;
        s.strictWaitState = 0;
    } else {
        s.waitMs = 0;
        s.waitUntil = 0;
        cut_strict_wait();
    }
    if (s.waitingForClick) {
        if (s.autoMode) {
            s.waitingForClick = false;
            s.waitMs = read_option("MsgAutoInterval", 1000);
            later().BeginModeIndicator();
            return;
        }
        if (!s.skipActive) return;
        if (later().BacklogViewOpen()) {
            later().CloseBacklogView();
            return;
        }
        EndPage(input, false);
    }
    later().WriteReadMarksIfChanged();
    later().NotifyVariableDialog();
    // The script goes on: whatever rest a page had is no more its to show.
    later().DropRestOfPage();
    if (LuaScript* host = script_host()) host->RunScript();
}

}  // namespace

unsigned wheel_to_key(int delta, int* remainder) {
    *remainder += delta;
    if (*remainder <= -120) {
        *remainder = -((-*remainder) % 120);
        return VK_DOWN;
    }
    if (*remainder >= 120) {
        *remainder %= 120;
        return VK_UP;
    }
    return 0;
}

std::string variable_viewer_word() {
    char buf[64] = {};
    DWORD size = 0;
    if (!read_setting("main", kVariableViewerSetting, buf, sizeof buf - 1, &size)) return kVariableViewerDefaultWord;
    return std::string(buf, strnlen(buf, size));
}

CScriptProcess* top_script_process() {
    return static_cast<CScriptProcess*>(find_process(kScriptProcessName));
}

int32_t ScriptHostCallback(LuaScript*, int32_t code, int32_t, int32_t) {
    switch (code) {
    case 3:
        return is_top_process(kScriptProcessName) ? 1 : 0;
    case 4:
        new CScriptProcess();
        return 1;
    case 5:
        // The process of the popped entry: the topmost "Script", even when a
        // mode the script started lies above it.
        if (CProcess* p = find_process(kScriptProcessName)) p->Release();
        return 1;
    default:
        return 1;
    }
}

}  // namespace scenario

CScriptProcess::CScriptProcess() : CProcess(scenario::kScriptProcessName) {}
CScriptProcess::~CScriptProcess() = default;

bool CScriptProcess::Update(double dt) {
    using namespace scenario;
    // A load a script asked for while a load replayed its pages, then a
    // replay after a load goes on: this frame runs its share and nothing
    // else but the load its steps may have asked for.
    if (RunRequestedLoad()) return true;
    if (ContinueSavedPages()) {
        RunRequestedLoad();
        return true;
    }
    ScenarioState& s = scenario_state();
    Neighbours& n = neighbours();
    const FrameInput input(g_DIApplication);
    const HWND main = n.MainWindow();
    const bool system_menu = contracts::menus().IsSystemMenuActive();

    // The input lock and the wheel.
    bool used = false;
    if (s.inputLockTime > 0) {
        s.inputLockTime -= dt;
        used = true;
    }
    if (s.wheelAdvanceLock > 0) s.wheelAdvanceLock -= dt;
    if (n.IsWheelAvailable()) {
        if (s.inputDisabled || used || system_menu) s.wheelAccumulator = wheel_rest_value();
        else s.wheelAccumulator += input.WheelDelta();
    }
    // The scenario's effects; the frame time in milliseconds for the waits.
    contracts::effects().StepScenarioEffects(dt);
    const uint32_t frame_ms = dt > 0 ? std::max<uint32_t>(1, uint32_t(std::min(dt * 1000, 4.0e9))) : 0;

    const HWND active = n.ActiveWindow();
    if (active == nullptr || active == main) {
        // The variable dialog, opened by a typed word.
        const std::string word = variable_viewer_word();
        if (!word.empty() && !n.IsFullscreen() && !later().VariableDialogOpen() && n.TypedWordEntered(word.c_str()))
            later().OpenVariableDialog();
        // The wait mark is loaded once.
        later().LoadWaitMarkIfMissing();
        // The mode under the scenario keeps running.
        for (unsigned i = 0; CProcess* p = process_from_top(i); ++i) {
            if (!p->update_enabled) break;
            if (p->name() == kScriptProcessName || p->name() == process_names::kSystemMenu) continue;
            p->Update(dt);
            break;
        }
        // The pad moves the link cursor while links are offered.
        if (later().LinkEntryCount() > 0) PadToLinkKeys(input, dt, main);
        // The pad's skip button toggles fast-forward.
        if (!used && !system_menu && input.ActionPadPressed(7)) {
            later().ToggleSkip();
            used = true;
        }
        // Fast-forward for this frame; it ends automatic mode.
        const bool skip = later().ComputeSkipActive();
        if (skip != s.skipActive) used = true;
        s.skipActive = skip;
        if (skip) {
            if (s.autoMode) used = true;
            s.autoMode = false;
            s.fadeTimer = 0;
        } else {
            s.fadeTimer = std::max(0.0, s.fadeTimer - dt);
        }
        // The cursor in the client area and this frame's clicks.
        const bool window_active = n.IsMainWindowActive();
        POINT cursor{INT_MIN, INT_MIN};
        bool in_client = false;
        if (window_active && n.CursorClientPosition(&cursor)) {
            RECT client{};
            GetClientRect(main, &client);
            in_client = PtInRect(&client, cursor) != 0;
        }
        const bool left_click = in_client && input.MousePressed(0);
        const bool right_click = in_client && input.MousePressed(1);
        // The return guard holds until the guarded keys are quiet.
        if (s.returnGuard && GuardKeysQuiet(input)) s.returnGuard = false;
        // The backlog view and the button bar take their input.
        later().UpdateButtonBarFade(dt);
        if (!s.returnGuard) {
            if (later().BacklogViewInput(dt)) used = true;
            if (later().ButtonBarInput(dt)) used = true;
        }
        // Cancel towards the cancel label.
        if (!s.inputDisabled && s.waitingForClick && !cancelLabel.empty() &&
            (right_click || input.KeyPressed(DIK_ESCAPE) || input.KeyPressed(DIK_BACK) ||
             input.KeyPressed(DIK_SPACE) || input.ActionKeyPressed(5) || input.PadPressed(1) || input.PadPressed(2))) {
            if (CScriptProcess* top = top_script_process()) top->cancelInput = true;
            n.PlayInterfaceSound("se002");
            s.wheelAccumulator = wheel_rest_value();
            s.waitingForClick = false;
            used = true;
            n.RefreshInput();
        }
        // The stick pushed down and let go counts as one advance.
        bool stick_down = false;
        if (input.PadY() < input.StickThreshold()) {
            s.stickDownArmed = true;
        } else if (s.stickDownArmed) {
            s.stickDownArmed = false;
            stick_down = true;
        }
        // Advance.
        const bool wheel_down = window_active && s.wheelAccumulator < -input.WheelThreshold() &&
                                s.wheelAdvanceLock <= 0;
        if (!s.inputDisabled && !used && !system_menu && !later().BacklogViewOpen()) {
            const bool shown = current_window().display_state == 2;
            const bool advance = wheel_down || stick_down || s.wheelAdvancePending || left_click ||
                                 AdvanceKeyPressed(input, shown);
            if (advance) {
                later().MoveCursorOffButtonBar();
                s.wheelAdvancePending = false;
                if (s.waitingForClick && shown) {
                    if (later().AllTextEventsFired()) {
                        EndPage(input, true);
                    } else {
                        later().FireAllTextEventsNow();
                        if (wheel_down) {
                            s.wheelAdvancePending = true;
                        } else if (s.pageClosingPause > 0) {
                            if (!(read_option("MsgAutoNoVoiceToSkip", 0) && s.autoMode))
                                s.waitMs = uint32_t(s.pageClosingPause * 1000);
                            s.pageClosingPause = 0;
                        }
                    }
                }
                if (s.waitingForClick && current_window().display_state != 2) {
                    later().ShowMessageWindow(false);
                    later().SetWaitMarkShown(true);
                }
                if (!skip_low_cancel() || (!s.choiceOpen && !n.IsMoviePlaying())) {
                    s.skipMode = false;
                    s.autoMode = false;
                }
                s.wheelAccumulator = wheel_rest_value();
                if (s.strictWaitState != 0 && s.waitUntil != 0) {
                    s.waitUntil = 0;
                    s.strictWaitState = -1;
                }
                used = true;
            }
        }
        // Timed text events of the page.
        later().AdvancePageClock(dt);
        if (later().TextEventsPending() && later().PrepareMessageTexture()) {
            later().FireDueTextEvents();
            if (!later().TextEventsPending()) later().SetWaitMarkShown(true);
        }
        // Hide the windows or close the backlog view.
        const bool has_lines = current_window().line_count > 0 || later().BacklogViewOpen();
        if (!s.inputDisabled && !used && !system_menu && !n.IsMoviePlaying() && has_lines &&
            (right_click || input.KeyPressed(DIK_SPACE) || input.KeyPressed(DIK_ESCAPE) ||
             input.ActionKeyPressed(5) || input.ActionPadPressed(5))) {
            if (later().BacklogViewOpen()) {
                later().CloseBacklogView();
                n.PlayInterfaceSound("se002");
            } else if (s.waitingForClick) {
                const int keep = s.currentWindow;
                const bool was_shown = current_window().display_state == 2;
                for (int w = 0; w < 2; ++w) {
                    s.currentWindow = w;
                    if (!was_shown) later().ShowMessageWindow(true);
                    else later().HideMessageWindows(true);
                }
                s.currentWindow = keep;
                later().SetWaitMarkShown(current_window().display_state == 2);
                if (read_option("VoiceSkip", 0)) later().StopVoices();
            }
            s.skipMode = false;
            s.autoMode = false;
        }
        // The curtain runs down; disabled input or skip ends fast-forward.
        s.curtainTime = s.skipActive ? 0 : std::max(0.0, s.curtainTime - dt);
        if (s.inputDisabled || s.skipDisabled) s.skipMode = false;
        // The script step. From here on this process may be gone (a script that returned
        // releases its process): only the engine's state is touched.
        ScriptStep(input, frame_ms);
    }

    // The layers, drawing to the back buffer again, and the scene's idle flags.
    later().AdvanceLayers(dt);
    if (D3DApplication* app = D3DApplication::Get(); app && app->device) D3D_SetRenderTarget(nullptr);
    later().UpdateSceneIdleFlags();
    // A script started another mode.
    CProcess* top = top_process();
    if (top && top->name() != kScriptProcessName && top->name() != process_names::kSystemMenu) {
        later().ReleaseScene(top->name() != process_names::kBattle && top->name() != process_names::kCamp);
        s.returnGuard = true;
    }
    // A restart or a load asked for during the frame (a restart drops the load).
    if (s.restartRequested) RestartFromStartScript();
    RunRequestedLoad();
    return true;
}

bool CScriptProcess::Draw() {
    scenario::later().DrawScene();
    return true;
}

win::BOOL CScriptProcess::WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    using namespace scenario;
    Neighbours& n = neighbours();
    if (n.IsPaused()) return TRUE;
    ScenarioState& s = scenario_state();
    auto close_movie = [&n] {
        if (!n.IsMoviePlaying()) return;
        n.CloseMovie();
        n.EnableDialogBox(true);
        n.EnableDialogBox(false);
        n.RefreshInput();
    };
    switch (msg) {
    case WM_KEYDOWN:
        if (wp == VK_RETURN || wp == VK_ESCAPE || wp == VK_SPACE) close_movie();
        if (s.inputDisabled) return FALSE;
        switch (wp) {
        case VK_RETURN:
            if (s.linkActive && !later().BacklogViewOpen()) later().DecideHoveredLink();
            return FALSE;
        case VK_ESCAPE:
        case VK_SPACE:
            if (s.linkActive && s.linkCancelable && !later().BacklogViewOpen()) later().CancelLinkSelection();
            return FALSE;
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
            later().MoveLinkCursor(unsigned(wp));
            return FALSE;
        default:
            return TRUE;
        }
    case WM_MOUSEMOVE:
        later().HoverLink(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
        return FALSE;
    case WM_LBUTTONDOWN:
        if (!s.inputDisabled && s.linkActive && !later().BacklogViewOpen()) later().DecideHoveredLink();
        close_movie();
        return FALSE;
    case WM_RBUTTONDOWN:
        close_movie();
        if (!s.inputDisabled && s.linkActive && s.linkCancelable && !later().BacklogViewOpen())
            later().CancelLinkSelection();
        return FALSE;
    case WM_MOUSEWHEEL:
        if (unsigned key = wheel_to_key(SHORT(HIWORD(wp)), &s.wheelRemainder)) PostMessageA(hwnd, WM_KEYDOWN, key, 0);
        return FALSE;
    default:
        return TRUE;
    }
}
