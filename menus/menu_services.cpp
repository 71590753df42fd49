/*
 * Answers the program's calls about the window disguise, the system menu, quitting and saving with
 * mostly fixed replies, several of them logged through seam_called. CanOpenSystemMenu alone
 * consults the running processes and the shell state. Save and load commands are recorded in one
 * process-wide list that grows until ClearSaveLoadCalls empties it, and SetDisguiseActive changes
 * the flag that IsDisguiseActive reports.
 */
#include "menus/menu_services.h"

#include "foundation/system/seam_log.h"
#include "platform/win32/window.h"
#include "shell/process.h"
#include "shell/shell_state.h"

namespace {
bool g_disguise_for_tests = false;
}

// No disguise exists until the menus land.
win::BOOL DisguiseWndProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return win::TRUE; }
bool IsDisguiseActive() { return g_disguise_for_tests; }
bool DisguisePresentFrame() { return true; }
int DisguiseAskQuit() { return 2; }
int DisguiseShowCommand(int default_command) { return default_command; }
bool CanToggleDisguise() {
    foundation::seam_called("CanToggleDisguise");
    return false;
}
void ToggleWindowDisguise() { foundation::seam_called("ToggleWindowDisguise"); }

bool ToggleSystemMenu() {
    foundation::seam_called("ToggleSystemMenu");
    return false;
}

bool CanOpenSystemMenu() {
    const auto& s = shell::shell_state();
    return !find_process("SystemMenu") && !s.quitting && !s.dialog_box_mode;
}

void OpenQuitConfirmation(win::HWND main_window) {
    // Until the in-game message box lands the request counts as confirmed.
    foundation::seam_called("in-game quit confirmation");
    // Posting only queues the message and returns at once, so the window handles it later from its
    // message loop.
    win::PostMessageA(main_window, 1034, 0, 0);
}

namespace menus_seam {
namespace {
std::vector<SaveLoadCall>& Calls() {
    static std::vector<SaveLoadCall> calls;
    return calls;
}
}  // namespace
// The reference is to the live list, so later commands and a clear show through it; copy it to
// keep a snapshot.
const std::vector<SaveLoadCall>& SaveLoadCalls() { return Calls(); }
void ClearSaveLoadCalls() { Calls().clear(); }
void SetDisguiseActive(bool active) { g_disguise_for_tests = active; }
}  // namespace menus_seam

void SaveLoadCommand(int command, int first, int second) {
    foundation::seam_called("save and load dispatcher");
    menus_seam::Calls().push_back({command, first, second});
}
void AskReturnToTitle() { foundation::seam_called("ask and return to the title"); }
bool IsSystemMessageBoxOpen() { return false; }
bool IsQuitConfirmationOpen() { return false; }
bool IsSaveLoadScreenOpen() { return false; }
