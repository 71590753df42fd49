// Window mode and dialog-box mode.
//
// The game runs in a window, full screen, or in a borderless window covering
// the desktop while the device stays windowed. A switch resets the device
// with new presentation parameters and restyles the main window. While a
// dialog or message box is shown over the game, the device is in dialog-box
// mode and the game is paused; the bracket is counted, so dialogs nest.
// Main thread only.
#pragma once
#include "platform/win32/types.h"

namespace shell {

// Mode arguments of switch_window_mode and apply_window_mode.
inline constexpr int kModeWindowed = 0;
inline constexpr int kModeFullScreen = 1;
inline constexpr int kModeDesktop = 2;  // borderless, desktop-sized, device windowed

// Styles of the main window.
inline constexpr win::DWORD kWindowedStyle = 0x00CA0000u;    // caption, system menu, minimise box
inline constexpr win::DWORD kFullScreenStyle = 0x91000000u;  // popup, visible, maximised
struct WindowStyles {
    win::DWORD style = 0;
    win::DWORD ex_style = 0;
    bool menu = false;  // the window menu is attached
};
WindowStyles window_styles(bool windowed);

// What the window mode needs of the layers above the shell; the application
// installs these at start-up. An unset hook does nothing (and answers false).
struct WindowModeHooks {
    bool (*disguise_active)() = nullptr;        // the window disguise keeps the game paused
    bool (*movie_playing)() = nullptr;
    void (*close_movie)() = nullptr;
    bool (*window_has_menu)(win::HWND) = nullptr;
    void (*set_window_menu)(win::HWND, bool attach) = nullptr;  // attaches or detaches the window menu, redraws the bar
    win::HMENU (*window_menu)() = nullptr;  // the window menu, attached or not
};
void install_window_mode_hooks(const WindowModeHooks& hooks);
const WindowModeHooks& window_mode_hooks();

// Non-zero enters, zero leaves dialog-box mode. The first enter remembers the
// pause flag, pauses the game and switches the device's dialog-box mode on;
// the last leave switches it off and puts the pause flag back as it was
// (still paused while the disguise is up). A leave without an enter is ignored.
void EnableDialogBox(int enable);
// How many enters are open.
int dialog_box_depth();

// Resets the device in `mode` and restyles the main window. True when the
// device was reset in the new mode. On a failed reset the old windowed flag
// is put back and pending_mode_switch() is left at -1 (switch to windowed
// failed) or +1 (switch to full screen or desktop mode failed). size_changed,
// when given, tells whether the back-buffer size changed.
bool switch_window_mode(int mode, bool* size_changed);
// Full screen when windowed, windowed otherwise.
bool toggle_window_mode();
// Restyles, sizes and shows the main window for `mode` without touching the
// device, then fills the rest of the presentation parameters from the settings.
void apply_window_mode(int mode);

// The switch the frame step still has to undo: -1, +1 or 0.
int& pending_mode_switch();

// The position of a window of size w x h on a screen of size screen_w x
// screen_h: the stored left and top when given, else centred; each
// coordinate at most the screen size minus the window size, and then at least 0.
win::POINT place_window(int64_t w, int64_t h, int64_t screen_w, int64_t screen_h, const win::POINT* stored);


}  // namespace shell
