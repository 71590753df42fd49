// The system menu: the in-game menu over every game mode with saving,
// loading, window or full screen, the settings, returning to the title and
// quitting. A closable top-level menu; at most one is open.
#pragma once
#include "menus/toplevel.h"

namespace menus {

// Item ids (0: a disabled item).
enum SystemMenuItem : int {
    kSystemSave = 1,
    kSystemLoad = 2,
    kSystemScreenMode = 3,
    kSystemSettings = 4,
    kSystemTitle = 5,
    kSystemQuit = 6,
};

// Window commands the menu posts.
inline constexpr int kCommandReturnToTitle = 41002;
inline constexpr int kCommandScreenMode = 41004;
inline constexpr int kCommandSettings = 41012;

class system_menu_t : public toplevel_menu_ex {
public:
    system_menu_t();
    void OnInput(menu2::CMenu2& menu, bool confirmed, const menu2::GridT* position) override;
    bool WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;
    bool is_system_menu() const override { return true; }
};

bool OpenSystemMenu();
bool ToggleSystemMenu();

}  // namespace menus
