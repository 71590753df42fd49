// What the shell uses of the menus and screens: the window disguise, the
// system menu and the in-game quit confirmation.
#pragma once
#include "platform/win32/types.h"

// FALSE when the active disguise consumed the message; TRUE without a disguise.
win::BOOL DisguiseWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp);
bool IsDisguiseActive();
// Whether this frame may be presented; true without a disguise.
bool DisguisePresentFrame();
// 1 ignore the close request, 2 ask with the in-game quit box, other: quit at once.
int DisguiseAskQuit();
int DisguiseShowCommand(int default_command);
bool CanToggleDisguise();
void ToggleWindowDisguise();

// Opens (true) or closes (false) the system menu.
bool ToggleSystemMenu();
// No system menu open, not quitting, dialog-box mode off.
bool CanOpenSystemMenu();
// The in-game quit confirmation; confirmed, it posts 1034 to the main window.
void OpenQuitConfirmation(win::HWND main_window);
