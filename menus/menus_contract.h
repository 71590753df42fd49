// The menus' answer to what the other subsystems ask of them: the window
// disguise, the system menu, the quit questions and the save and load
// commands. The progress data of save files are the game-data store's.
#pragma once
#include "contracts/menus.h"

namespace menus {

class MenusServices : public contracts::MenusStandIn {
public:
    win::BOOL DisguiseWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;
    bool IsDisguiseActive() override;
    bool DisguisePresentFrame() override;
    int DisguiseAskQuit() override;
    int DisguiseShowCommand(int default_command) override;
    bool CanToggleDisguise() override;
    void ToggleWindowDisguise() override;
    bool ToggleSystemMenu() override;
    bool CanOpenSystemMenu() override;
    bool IsSystemMenuActive() override;
    void OpenQuitConfirmation(win::HWND main_window) override;
    void AskReturnToTitle() override;
    bool IsSystemMessageBoxOpen() override;
    bool IsQuitConfirmationOpen() override;
    bool IsSaveLoadScreenOpen() override;
    bool OpenSaveScreen(bool from_script, bool force_switch) override;
    bool OpenLoadScreen(bool from_script) override;
    void ResetTopLevelMenus() override;
    bool SaveLoadCommand(int command, int first, int second) override;
    // The game-data store's progress block (and the dungeon's after it).
    bool WriteProgressData(std::vector<uint8_t>& out) override;
    const uint8_t* ReadProgressData(const uint8_t* position, const uint8_t* end) override;
    const uint8_t* CheckProgressData(const uint8_t* position, const uint8_t* end) override;
    // The title screen's mouse and the gallery's seen names.
    void ActivateTitleMouse() override;
    void SetMeFlag(const char* name, bool save) override;
};

MenusServices& services();

}  // namespace menus
