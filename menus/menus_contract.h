// The menus' answer to what the other subsystems ask of them. The window
// disguise is not built yet and keeps its stand-in (no disguise).
#pragma once
#include "contracts/menus.h"

namespace menus {

class MenusServices : public contracts::MenusStandIn {
public:
    bool ToggleSystemMenu() override;
    bool CanOpenSystemMenu() override;
    bool IsSystemMenuActive() override;
    void OpenQuitConfirmation(win::HWND main_window) override;
    void AskReturnToTitle() override;
    bool IsSystemMessageBoxOpen() override;
    bool IsQuitConfirmationOpen() override;
    bool IsSaveLoadScreenOpen() override;
    void ResetTopLevelMenus() override;
    void SaveLoadCommand(int command, int first, int second) override;
};

MenusServices& services();

}  // namespace menus
