/*
 * Moves the main window between windowed, full-screen and borderless desktop display, and keeps
 * the counted dialog-box bracket that pauses the game. A switch first settles the mode and turns
 * away cases that cannot be reset, then writes the shared presentation parameters, restyles the
 * window from them and resets the device last. That order matters because apply_window_mode reads
 * pp.Windowed as well as its argument. A failed reset is recorded in the pending switch; a good
 * one is followed by an enter and leave of the bracket.
 */
#include "shell/window_mode.h"

#include <algorithm>

#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "media/input/di_application.h"
#include "platform/win32/windows.h"
#include "shell/cursor.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"

namespace shell {

namespace {

inline constexpr UINT kMsgReacquireInput = 1044;

WindowModeHooks g_hooks;
// Only the steps from 0 to 1 and from 1 to 0 touch the device and the pause flag.
int g_depth = 0;
int g_paused_before = 0;
int g_pending = 0;
HRESULT g_last_dialog_error = S_OK;  // repeats of one failure are logged once

bool DisguiseActive() { return g_hooks.disguise_active && g_hooks.disguise_active(); }
// The cursor is built again at once (the device or the pause changed).
void RefreshCursor() { set_cursor_shape(kCursorShapeRebuild); }

void SetDeviceDialogBoxMode(bool on) {
    IDirect3DDevice9* dev = D3D_CurrentDevice();
    if (!dev) return;
    HRESULT hr = dev->SetDialogBoxMode(on ? TRUE : FALSE);
    if (FAILED(hr) && hr != g_last_dialog_error) log_printf("EnableDialogBox(%s): %s", on ? "true" : "false", ResultName(hr));
    // Success is stored too, so a failure that returns after a success is logged again.
    g_last_dialog_error = hr;
}

// The screen-sized client area of the windowed styles, as an outer size.
SIZE WindowedOuterSize() {
    int32_t w = game_settings().ScreenWidth, h = game_settings().ScreenHeight;
    clamp_screen_size(&w, &h, kMaxWindowSide, kMaxWindowSide);
    WindowStyles st = window_styles(true);
    RECT rc{0, 0, w, h};
    AdjustWindowRectEx(&rc, st.style, st.menu ? TRUE : FALSE, st.ex_style);
    // The rectangle grows outwards from a client area at 0,0, so left and top can be negative and
    // the size must be taken as a difference.
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

}  // namespace

WindowStyles window_styles(bool windowed) {
    if (windowed) return WindowStyles{kWindowedStyle, WS_EX_APPWINDOW, true};
    return WindowStyles{kFullScreenStyle, WS_EX_APPWINDOW | WS_EX_TOPMOST, false};
}

void install_window_mode_hooks(const WindowModeHooks& hooks) { g_hooks = hooks; }
const WindowModeHooks& window_mode_hooks() { return g_hooks; }

int& pending_mode_switch() { return g_pending; }
int dialog_box_depth() { return g_depth; }

void EnableDialogBox(int enable) {
    foundation::trace_step("EnableDialogBox");
    ShellState& s = shell_state();
    if (enable) {
        if (g_depth++ > 0) return;
        // Whatever paused the game before keeps it paused afterwards.
        g_paused_before = s.paused;
        s.dialog_box_mode = 1;
        s.paused = 1;
        SetDeviceDialogBoxMode(true);
    } else {
        if (g_depth == 0) return;
        if (--g_depth > 0) return;
        s.dialog_box_mode = 0;
        // Changes made to the pause flag while the bracket was open are overwritten here. With 0
        // remembered and the disguise up, the result is 1.
        s.paused = (g_paused_before || DisguiseActive()) ? 1 : 0;
        SetDeviceDialogBoxMode(false);
    }
    RefreshCursor();
}

win::POINT place_window(int64_t w, int64_t h, int64_t screen_w, int64_t screen_h, const win::POINT* stored) {
    int64_t x = stored ? stored->x : (screen_w - w) / 2;
    int64_t y = stored ? stored->y : (screen_h - h) / 2;
    // On a 1920-wide screen a 1030-wide window stored at 1800 lands at min(1800, 890) = 890. The
    // lower bound comes last, so a window wider than the screen starts at 0 and keeps its left
    // edge in view.
    x = std::max<int64_t>(std::min(x, screen_w - w), 0);
    y = std::max<int64_t>(std::min(y, screen_h - h), 0);
    return win::POINT{LONG(x), LONG(y)};
}

void apply_window_mode(int mode) {
    ShellState& s = shell_state();
    HWND main = s.main_window;
    D3DPRESENT_PARAMETERS& pp = presentation_parameters();
    // The choice between windowed and full screen comes from pp.Windowed, so the caller must set
    // it first. Desktop mode counts as not windowed here although its device is.
    const bool windowed = mode != kModeDesktop && pp.Windowed;
    s.windowed = windowed ? 1 : 0;
    if (!main) return;
    const WindowStyles st = window_styles(windowed);
    SetWindowLongA(main, GWL_STYLE, LONG(st.style));
    SetWindowLongA(main, GWL_EXSTYLE, LONG(st.ex_style));
    if (g_hooks.set_window_menu) g_hooks.set_window_menu(main, st.menu);

    RECT r;
    if (windowed) {
        SIZE outer = WindowedOuterSize();
        win::POINT stored;
        const bool have = read_window_rect_setting();
        if (have) stored = win::POINT{game_settings().WindowRect.left, game_settings().WindowRect.top};
        win::POINT at = place_window(outer.cx, outer.cy, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                     have ? &stored : nullptr);
        r = RECT{at.x, at.y, at.x + outer.cx, at.y + outer.cy};
    } else if (mode == kModeDesktop) {
        r = RECT{0, 0, s.screen_width, s.screen_height};
    } else {
        r = RECT{0, 0, game_settings().ScreenWidth, game_settings().ScreenHeight};
    }
    // Windows caches the frame, so the styles set above take full effect only with
    // SWP_FRAMECHANGED.
    SetWindowPos(main, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
    ShowWindow(main, SW_SHOWNORMAL);
    SetForegroundWindow(main);
    derive_presentation_parameters();
    // SW_SHOWNORMAL restores a maximised window to its earlier size, and the full-screen style has
    // the maximised bit, so the desktop rectangle is set once more.
    if (mode == kModeDesktop)
        SetWindowPos(main, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
}

bool switch_window_mode(int mode, bool* size_changed) {
    ShellState& s = shell_state();
    D3DApplication* app = D3DApplication::Get();
    IDirect3DDevice9* dev = app ? app->device : nullptr;
    D3DPRESENT_PARAMETERS& pp = presentation_parameters();
    HWND main = s.main_window;

    // The desktop mode is reached from full screen only.
    if (mode == kModeDesktop && (!dev || pp.Windowed)) mode = kModeWindowed;

    // A menu shown at the top edge in full screen goes away first.
    if (dev && !pp.Windowed && main && g_hooks.window_has_menu && g_hooks.window_has_menu(main)) {
        show_hardware_cursor(true, false);
        if (g_hooks.set_window_menu) g_hooks.set_window_menu(main, false);
        // Gives back one enter; with none open the call is ignored.
        EnableDialogBox(0);
    }
    if (mode != kModeDesktop && g_hooks.movie_playing && g_hooks.movie_playing()) {
        if (g_hooks.close_movie) g_hooks.close_movie();
        EnableDialogBox(1);
        EnableDialogBox(0);
    }
    // An adapter that cannot render windowed stays in full screen.
    if (dev && !pp.Windowed && !(app->ModeSupport & 2)) return false;
    // A lost device cannot be reset yet. Up to this point a refusal leaves the presentation
    // parameters, the window style and the pending switch unchanged.
    if (dev && dev->TestCooperativeLevel() == D3DERR_DEVICELOST) return false;

    if (g_DIApplication) DIApplication::SetAcquire(kInputAll, false);

    const BOOL was_windowed = pp.Windowed;
    // Desktop mode keeps the device windowed too. This must be written before apply_window_mode,
    // which reads it.
    pp.Windowed = mode == kModeFullScreen ? FALSE : TRUE;
    UINT w, h;
    if (mode == kModeDesktop) {
        // At least 1, because Direct3D 9 takes a zero size on a windowed device to mean the client
        // area of the window.
        w = UINT(std::max(s.screen_width, 1));
        h = UINT(std::max(s.screen_height, 1));
    } else {
        int32_t sw = game_settings().ScreenWidth, sh = game_settings().ScreenHeight;
        clamp_screen_size(&sw, &sh, kMaxWindowSide, kMaxWindowSide);
        w = UINT(sw);
        h = UINT(sh);
    }
    // Compared before the new size overwrites the old one.
    if (size_changed) *size_changed = w != pp.BackBufferWidth || h != pp.BackBufferHeight;
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;

    apply_window_mode(mode);

    // Without a device the window is still restyled, but the switch then takes the same path as a
    // failed reset.
    HRESULT hr = app && dev ? app->Reset(&pp) : E_FAIL;
    if (FAILED(hr)) {
        g_pending = mode == kModeWindowed ? -1 : +1;
        // The flag goes back in both the shared parameters and the application's copy, so the two
        // agree.
        pp.Windowed = was_windowed;
        if (app) app->params.Windowed = was_windowed;
        return false;
    }
    pp = app->params;
    restore_window_position();
    // With no bracket open, this pair switches the device's dialog-box mode on and off once,
    // recomputes the pause flag and rebuilds the cursor. Inside an open bracket it only moves the
    // count.
    EnableDialogBox(1);
    EnableDialogBox(0);
    InvalidateRect(nullptr, nullptr, TRUE);
    // Posted, not sent, so it waits in the queue until messages are next fetched.
    if (g_DIApplication && main) PostMessageA(main, kMsgReacquireInput, 0, 0);
    return true;
}

bool toggle_window_mode() {
    foundation::trace_step("toggle window mode");
    // The shell's flag is 0 in desktop mode as well, so a toggle from there goes to windowed.
    return switch_window_mode(shell_state().windowed ? kModeFullScreen : kModeWindowed, nullptr);
}

namespace {
void reset_window_mode() {
    g_hooks = WindowModeHooks{};
    g_depth = 0;
    g_paused_before = 0;
    g_pending = 0;
    g_last_dialog_error = S_OK;
}
const foundation::StateReset kWindowModeReset("shell.window_mode", foundation::kShellLayer, reset_window_mode);
}  // namespace

}  // namespace shell
