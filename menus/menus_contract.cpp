#include "menus/menus_contract.h"

#include "menus/game_data_store.h"
#include "menus/messagebox.h"
#include "menus/quit_flows.h"
#include "menus/save_load_commands.h"
#include "menus/title_data.h"
#include "menus/title_screen.h"
#include "menus/toplevel.h"

namespace menus {

// The system menu itself is a later screen; until it lands the layer offers
// no menu of its own to toggle.
bool MenusServices::ToggleSystemMenu() { return contracts::MenusStandIn::ToggleSystemMenu(); }
bool MenusServices::CanOpenSystemMenu() { return contracts::MenusStandIn::CanOpenSystemMenu(); }
bool MenusServices::IsSystemMenuActive() { return menus::IsSystemMenuActive(); }
void MenusServices::OpenQuitConfirmation(win::HWND) { ConfirmQuit(); }
void MenusServices::AskReturnToTitle() { ConfirmReturnToTitle(); }
bool MenusServices::IsSystemMessageBoxOpen() { return IsMessageBoxOpen(); }
bool MenusServices::IsQuitConfirmationOpen() { return menus::IsQuitConfirmationOpen(); }
bool MenusServices::IsSaveLoadScreenOpen() { return false; }
void MenusServices::ResetTopLevelMenus() { CloseAllTopLevelMenus(1); }
void MenusServices::SaveLoadCommand(int command, int ask, int notify) { ExecuteSaveLoadCommand(command, ask, notify); }

bool MenusServices::WriteProgressData(std::vector<uint8_t>& out) { return game_data_store().WriteProgress(out); }
const uint8_t* MenusServices::ReadProgressData(const uint8_t* position, const uint8_t* end) {
    return game_data_store().ReadProgress(position, end);
}
const uint8_t* MenusServices::CheckProgressData(const uint8_t* position, const uint8_t* end) {
    return game_data_store().CheckProgress(position, end);
}

void MenusServices::ActivateTitleMouse() { ScriptActiveMouse(); }
void MenusServices::SetMeFlag(const char* name, bool save) { title_data().SetMeFlag(name, save); }

MenusServices& services() {
    static MenusServices s;
    return s;
}

}  // namespace menus
