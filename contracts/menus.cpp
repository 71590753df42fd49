#include "contracts/menus.h"

#include "foundation/system/seam_log.h"
#include "platform/win32/window.h"
#include "shell/process.h"
#include "shell/process_names.h"
#include "shell/shell_state.h"

namespace contracts {

namespace {
bool g_disguise_for_tests = false;

std::vector<menus_seam::SaveLoadCall>& save_load_calls() {
    static std::vector<menus_seam::SaveLoadCall> calls;
    return calls;
}

Menus& menus_stand_in() {
    static MenusStandIn s;
    return s;
}
ContractSwitch<Menus, menus_stand_in> g_menus;
}  // namespace

win::BOOL MenusStandIn::DisguiseWndProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return win::TRUE; }
bool MenusStandIn::IsDisguiseActive() { return g_disguise_for_tests; }
bool MenusStandIn::DisguisePresentFrame() { return true; }
// The answer 2 sends the caller to the in-game quit box, which in this class is
// OpenQuitConfirmation.
int MenusStandIn::DisguiseAskQuit() { return 2; }
int MenusStandIn::DisguiseShowCommand(int default_command) { return default_command; }
bool MenusStandIn::CanToggleDisguise() {
    foundation::seam_called("CanToggleDisguise");
    return false;
}
void MenusStandIn::ToggleWindowDisguise() { foundation::seam_called("ToggleWindowDisguise"); }

bool MenusStandIn::ToggleSystemMenu() {
    foundation::seam_called("ToggleSystemMenu");
    return false;
}

bool MenusStandIn::CanOpenSystemMenu() {
    const auto& s = shell::shell_state();
    return !IsSystemMenuActive() && !s.quitting && !s.dialog_box_mode;
}

bool MenusStandIn::IsSystemMenuActive() { return find_process(process_names::kSystemMenu) != nullptr; }

void MenusStandIn::OpenQuitConfirmation(win::HWND main_window) {
    // Until the in-game message box lands the request counts as confirmed.
    foundation::seam_called("in-game quit confirmation");
    // Posting queues the message and returns, so the caller goes on before the window procedure
    // sees 1034.
    win::PostMessageA(main_window, 1034, 0, 0);
}

void MenusStandIn::AskReturnToTitle() { foundation::seam_called("ask and return to the title"); }
void MenusStandIn::ActivateTitleMouse() { foundation::seam_called("ScriptActiveMouse"); }
bool MenusStandIn::IsSystemMessageBoxOpen() { return false; }
bool MenusStandIn::IsQuitConfirmationOpen() { return false; }
bool MenusStandIn::IsSaveLoadScreenOpen() { return false; }
bool MenusStandIn::OpenSaveScreen(bool, bool) {
    foundation::seam_called("OpenSaveScreen");
    return false;
}
bool MenusStandIn::OpenLoadScreen(bool) {
    foundation::seam_called("OpenLoadScreen");
    return false;
}
void MenusStandIn::ResetTopLevelMenus() { foundation::seam_called("ResetTopLevelMenus"); }

// The command is recorded before the refusal, so a test sees what was asked although nothing
// started. For slot 3, a load arrives as 40203 and is stored with both arguments unchanged.
bool MenusStandIn::SaveLoadCommand(int command, int first, int second) {
    foundation::seam_called("save and load dispatcher");
    save_load_calls().push_back({command, first, second});
    return false;
}


bool MenusStandIn::WriteProgressData(std::vector<uint8_t>&) {
    foundation::seam_called("progress data (write)");
    return false;
}
// Returning the position unmoved means zero bytes were consumed. Null would tell the caller that
// reading failed. CheckProgressData has to give the same answer, since it predicts this one.
const uint8_t* MenusStandIn::ReadProgressData(const uint8_t* position, const uint8_t*) {
    foundation::seam_called("progress data (read)");
    return position;
}
const uint8_t* MenusStandIn::CheckProgressData(const uint8_t* position, const uint8_t*) {
    foundation::seam_called("progress data (check)");
    return position;
}

void MenusStandIn::SetMeFlag(const char*, bool) { foundation::seam_called("SetMeFlag (picture gallery)"); }

Menus& menus() { return g_menus.get(); }
void install_menus(Menus* implementation) { g_menus.set(implementation); }

namespace menus_seam {
// This is the live list, not a copy: later commands append to it and ClearSaveLoadCalls empties it
// under the holder.
const std::vector<SaveLoadCall>& SaveLoadCalls() { return save_load_calls(); }
void ClearSaveLoadCalls() { save_load_calls().clear(); }
void SetDisguiseActive(bool active) { g_disguise_for_tests = active; }
}  // namespace menus_seam

}  // namespace contracts
