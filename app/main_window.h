// The program's one top-level window and its window procedure.
#pragma once
#include "platform/win32/types.h"
#include "shell/game_settings.h"

namespace app {

// Messages other parts post to the main window.
inline constexpr win::UINT kMsgQuitNow = 1034;
inline constexpr win::UINT kMsgWait = 1036;
inline constexpr win::UINT kMsgRestoreSize = 1040;
inline constexpr win::UINT kMsgActivation = 1042;
inline constexpr win::UINT kMsgModeSwitchFailed = 1043;
inline constexpr win::UINT kMsgReacquireInput = 1044;
inline constexpr win::UINT kMsgCloseIme = 1045;
inline constexpr win::UINT kMsgSettingsClosed = 1046;
inline constexpr win::UINT kMsgMovieEvent = 1115;

inline constexpr const char* kMainWindowClass = "orven4";

using shell::kMaxWindowSide;

// True when another instance of the game holds its main window (the
// single-instance lock); this instance must then leave everything alone.
bool other_instance_running();
// Null when a window of the class and title already exists or creation failed.
win::HWND create_main_window();
win::LRESULT main_window_proc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);

// The window menu (resource 102), loaded with the window and kept for its life.
win::HMENU main_window_menu();
// Attaches the window menu to the main window (windowed mode) or takes it off.
void attach_window_menu(bool attach);

// The typed-word buffer: the last characters typed into the main window.
bool typed_word_entered(const char* word);
bool typed_word_matches(const char* word, int clear);

// The pointer's last position in the main window's client pixels; false
// until the pointer has moved over it.
bool main_window_pointer(int* x, int* y);


}  // namespace app
