// What the other subsystems ask of the menus and screens: the window
// disguise, the in-game system menu and message boxes, the quit confirmation
// and the save and load commands of the window menu.
#pragma once
#include <cstdint>
#include <vector>

#include "contracts/contract.h"
#include "platform/win32/types.h"

namespace contracts {

class Menus {
public:
    virtual ~Menus() = default;

    // Window disguise.
    // FALSE when the active disguise consumed the message; TRUE without a disguise.
    virtual win::BOOL DisguiseWndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) = 0;
    virtual bool IsDisguiseActive() = 0;
    // Whether this frame may be presented; true without a disguise.
    virtual bool DisguisePresentFrame() = 0;
    // 1 ignore the close request, 2 ask with the in-game quit box, other: quit at once.
    virtual int DisguiseAskQuit() = 0;
    virtual int DisguiseShowCommand(int default_command) = 0;
    virtual bool CanToggleDisguise() = 0;
    virtual void ToggleWindowDisguise() = 0;

    // System menu and message boxes.
    // Opens (true) or closes (false) the system menu.
    virtual bool ToggleSystemMenu() = 0;
    // No system menu open, not quitting, dialog-box mode off.
    virtual bool CanOpenSystemMenu() = 0;
    // The system menu is open.
    virtual bool IsSystemMenuActive() = 0;
    // The in-game quit confirmation; confirmed, it posts 1034 to the main window.
    virtual void OpenQuitConfirmation(win::HWND main_window) = 0;
    // Asks, then returns to the title.
    virtual void AskReturnToTitle() = 0;
    // A message box of the system-menu layer, the quit confirmation, the save or load screen is open.
    virtual bool IsSystemMessageBoxOpen() = 0;
    virtual bool IsQuitConfirmationOpen() = 0;
    virtual bool IsSaveLoadScreenOpen() = 0;
    // Opens the save or the load screen (from_script: the script's screen,
    // which only a save, a load or a reset closes); false while a screen the
    // script opened is up.
    virtual bool OpenSaveScreen(bool from_script, bool force_switch) = 0;
    virtual bool OpenLoadScreen(bool from_script) = 0;
    // Closes every top-level menu with a reset of the game state.
    virtual void ResetTopLevelMenus() = 0;

    // The save and load dispatcher: a slot's load (40200 + slot) or save
    // (40400 + slot) command, or any other identifier, which it answers with
    // the sound "se003" when it has no slot; true when a save or load started.
    virtual bool SaveLoadCommand(int command, int first, int second) = 0;

    // The progress data that save files carry: version word 1 and the menus'
    // tables, then the dungeon progress record.
    virtual bool WriteProgressData(std::vector<uint8_t>& out) = 0;
    // Reads the progress data at `position`; the position after it.
    virtual const uint8_t* ReadProgressData(const uint8_t* position, const uint8_t* end) = 0;
    // The same reading without replacing anything; null when it would fail.
    virtual const uint8_t* CheckProgressData(const uint8_t* position, const uint8_t* end) = 0;
    // The title screen takes the mouse again: the cursor is set at its own
    // position, input waits a moment and the title updates and draws again.
    virtual void ActivateTitleMouse() = 0;

    // The gallery: marks the entry that lists the name as seen (`save`: the
    // mark goes to the system save too).
    virtual void SetMeFlag(const char* name, bool save) = 0;
};

// No disguise and no menus exist until the menus land: the disguise lets
// every message and frame through, a quit request is asked with the in-game
// box, which counts as confirmed.
class MenusStandIn : public Menus {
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
    bool WriteProgressData(std::vector<uint8_t>& out) override;
    const uint8_t* ReadProgressData(const uint8_t* position, const uint8_t* end) override;
    const uint8_t* CheckProgressData(const uint8_t* position, const uint8_t* end) override;
    void ActivateTitleMouse() override;
    void SetMeFlag(const char* name, bool save) override;
};

Menus& menus();
// nullptr: back to the stand-in. The caller keeps ownership.
void install_menus(Menus* implementation);

namespace menus_seam {
// Tests: the calls the stand-in's save and load dispatcher received, oldest first.
struct SaveLoadCall {
    int command, first, second;
};
const std::vector<SaveLoadCall>& SaveLoadCalls();
void ClearSaveLoadCalls();
// Tests: the stand-in's disguise counts as up (it consumes no message and asks nothing).
void SetDisguiseActive(bool active);
}  // namespace menus_seam

}  // namespace contracts
