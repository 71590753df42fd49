// What the shell uses of the menus and screens: the window disguise, the
// system menu and the in-game quit confirmation.
#pragma once
#include <vector>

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

// The save and load dispatcher: a slot's load (40200 + slot) or save
// (40400 + slot) command, or any other identifier, which it answers with the
// sound "se003" when it has no slot.
void SaveLoadCommand(int command, int first, int second);
// Asks, then returns to the title.
void AskReturnToTitle();
// A message box of the system-menu layer, the quit confirmation, the save or load screen is open.
bool IsSystemMessageBoxOpen();
bool IsQuitConfirmationOpen();
bool IsSaveLoadScreenOpen();

namespace menus_seam {
// Tests: the calls the save and load dispatcher received, oldest first.
struct SaveLoadCall {
    int command, first, second;
};
const std::vector<SaveLoadCall>& SaveLoadCalls();
void ClearSaveLoadCalls();
// Tests: the disguise counts as up (it consumes no message and asks nothing).
void SetDisguiseActive(bool active);
}  // namespace menus_seam
