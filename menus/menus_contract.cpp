/*
 * Answers the other subsystems' calls on the menus by passing each one to the free function or
 * store that does the work. The class has no data here: state is read at the moment of the call,
 * from the menu functions, the shell state, the game-data store or the title data. One shared
 * object, handed out by services(), receives the calls.
 */
#include "menus/menus_contract.h"

#include "menus/game_data_store.h"
#include "menus/messagebox.h"
#include "menus/quit_flows.h"
#include "menus/save_load_commands.h"
#include "menus/save_load_menu.h"
#include "menus/system_menu.h"
#include "menus/title_data.h"
#include "menus/title_screen.h"
#include "menus/toplevel.h"
#include "menus/window_disguise.h"
#include "shell/shell_state.h"

namespace menus {

// The menus:: qualifier is needed wherever the free function shares the method's name: without it
// the name would find the method itself and the call would recurse without end.
win::BOOL MenusServices::DisguiseWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    return menus::DisguiseWndProc(hwnd, msg, wp, lp) ? win::TRUE : win::FALSE;
}
bool MenusServices::IsDisguiseActive() { return menus::IsDisguiseActive(); }
bool MenusServices::DisguisePresentFrame() { return menus::DisguisePresentFrame(); }
int MenusServices::DisguiseAskQuit() { return menus::DisguiseAskQuit(); }
int MenusServices::DisguiseShowCommand(int default_command) { return menus::DisguiseShowCommand(default_command); }
bool MenusServices::CanToggleDisguise() { return menus::IsDisguiseAvailable(); }
void MenusServices::ToggleWindowDisguise() { menus::ToggleWindowDisguise(); }

bool MenusServices::ToggleSystemMenu() { return menus::ToggleSystemMenu(); }
// Not while a modal dialog of the window is up either.
bool MenusServices::CanOpenSystemMenu() {
    return menus::CanOpenSystemMenu() && !shell::shell_state().dialog_box_mode;
}
bool MenusServices::IsSystemMenuActive() { return menus::IsSystemMenuActive(); }
// The window argument goes unused, since ConfirmQuit takes none.
void MenusServices::OpenQuitConfirmation(win::HWND) { ConfirmQuit(); }
void MenusServices::AskReturnToTitle() { ConfirmReturnToTitle(); }
bool MenusServices::IsSystemMessageBoxOpen() { return IsMessageBoxOpen(); }
bool MenusServices::IsQuitConfirmationOpen() { return menus::IsQuitConfirmationOpen(); }
bool MenusServices::IsSaveLoadScreenOpen() { return IsSaveLoadMenuOpen(); }
bool MenusServices::OpenSaveScreen(bool from_script, bool force_switch) { return OpenSaveMenu(from_script, force_switch); }
bool MenusServices::OpenLoadScreen(bool from_script) { return OpenLoadMenu(from_script); }
void MenusServices::ResetTopLevelMenus() { CloseAllTopLevelMenus(1); }
bool MenusServices::SaveLoadCommand(int command, int ask, int notify) {
    return ExecuteSaveLoadCommand(command, ask, notify);
}

bool MenusServices::WriteProgressData(std::vector<uint8_t>& out) { return game_data_store().WriteProgress(out); }
// The store's returned pointer goes back unchanged, so the caller has to interpret it by the
// store's rules.
const uint8_t* MenusServices::ReadProgressData(const uint8_t* position, const uint8_t* end) {
    return game_data_store().ReadProgress(position, end);
}
const uint8_t* MenusServices::CheckProgressData(const uint8_t* position, const uint8_t* end) {
    return game_data_store().CheckProgress(position, end);
}

void MenusServices::ActivateTitleMouse() { ScriptActiveMouse(); }
void MenusServices::SetMeFlag(const char* name, bool save) { title_data().SetMeFlag(name, save); }

MenusServices& services() {
    // Built on the first call and kept until the program ends, so references to it may be held.
    static MenusServices s;
    return s;
}

}  // namespace menus
