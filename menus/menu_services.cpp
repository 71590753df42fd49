#include "menus/menu_services.h"

#include "platform/win32/window.h"
#include "shell/process.h"
#include "shell/seam_log.h"
#include "shell/shell_state.h"

// No disguise exists until the menus land.
win::BOOL DisguiseWndProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return win::TRUE; }
bool IsDisguiseActive() { return false; }
bool DisguisePresentFrame() { return true; }
int DisguiseAskQuit() { return 2; }
int DisguiseShowCommand(int default_command) { return default_command; }
bool CanToggleDisguise() {
    shell::seam_called("CanToggleDisguise");
    return false;
}
void ToggleWindowDisguise() { shell::seam_called("ToggleWindowDisguise"); }

bool ToggleSystemMenu() {
    shell::seam_called("ToggleSystemMenu");
    return false;
}

bool CanOpenSystemMenu() {
    const auto& s = shell::shell_state();
    return !find_process("SystemMenu") && !s.quitting && !s.dialog_box_mode;
}

void OpenQuitConfirmation(win::HWND main_window) {
    // Until the in-game message box lands the request counts as confirmed.
    shell::seam_called("in-game quit confirmation");
    win::PostMessageA(main_window, 1034, 0, 0);
}
