#include "menus/menus_contract.h"

#include "menus/game_data_store.h"
#include "menus/messagebox.h"
#include "menus/quit_flows.h"
#include "menus/save_load_commands.h"
#include "menus/toplevel.h"

namespace menus {

// The system menu itself is a later screen; until it lands the layer offers
// no menu of its own to toggle (ToggleSystemMenu keeps its stand-in).
bool MenusServices::ToggleSystemMenu() { return contracts::MenusStandIn::ToggleSystemMenu(); }
bool MenusServices::CanOpenSystemMenu() { return menus::CanOpenSystemMenu(); }
bool MenusServices::IsSystemMenuActive() { return menus::IsSystemMenuActive(); }
void MenusServices::OpenQuitConfirmation(win::HWND) { ConfirmQuit(); }
void MenusServices::AskReturnToTitle() { ConfirmReturnToTitle(); }
bool MenusServices::IsSystemMessageBoxOpen() { return IsMessageBoxOpen(); }
bool MenusServices::IsQuitConfirmationOpen() { return menus::IsQuitConfirmationOpen(); }
bool MenusServices::IsSaveLoadScreenOpen() { return IsSaveLoadMenuOpen(); }
void MenusServices::ResetTopLevelMenus() { CloseAllTopLevelMenus(1); }
bool MenusServices::SaveLoadCommand(int command, int ask, int notify) {
    return ExecuteSaveLoadCommand(command, ask, notify);
}

bool MenusServices::WriteProgressData(std::vector<uint8_t>& out) { return game_data_store().WriteProgress(out); }
const uint8_t* MenusServices::ReadProgressData(const uint8_t* position, const uint8_t* end) {
    return game_data_store().ReadProgress(position, end);
}

MenusServices& services() {
    static MenusServices s;
    return s;
}

}  // namespace menus
