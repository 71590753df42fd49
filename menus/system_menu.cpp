/*
 * Builds a menu of six text rows and turns the chosen row into a direct call or a window message.
 * The constructor stores a command id in each row and OnInput reads it back: the save and load
 * screen is opened directly, while the other commands are posted to the main window. WndProc
 * handles the screen mode and settings messages that reach the menu. OpenSystemMenu refuses a
 * second instance, and ToggleSystemMenu closes an open menu or opens one if that is permitted.
 */
#include "menus/system_menu.h"

#include "media/input/di_application.h"
#include "media/movie/ds_movie9.h"
#include "media/sound/sound_names.h"
#include "menus/save_load_menu.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "scenario/scenario_services.h"
#include "shell/shell_state.h"
#include "ui/menu2_menu.h"

namespace menus {

namespace {

constexpr uint32_t kSystemMenuSelectable = 0x10000;
constexpr uint32_t kSystemMenuWhite = 0xFFFFFFFFu, kSystemMenuGrey = 0xFF808080u;

bool SystemMenuFullScreen() { return shell::shell_state().windowed == 0; }

// The label names the action the row performs, not the current state: full screen offers the
// window, and a window offers full screen.
std::string SystemMenuModeText(bool full_screen) {
    return win::text::Utf8ToCp932(full_screen ? "ウィンドウ表示にする" : "フルスクリーンにする");
}

void SystemMenuPost(win::UINT msg, win::WPARAM wp, win::LPARAM lp) {
    win::PostMessageA(shell::shell_state().main_window, msg, wp, lp);
}

}  // namespace

system_menu_t::system_menu_t() : toplevel_menu_ex(true) {
    menu2::CMenu2* m = menu();
    if (!m) return;
    const bool screen_open = IsSaveLoadMenuOpen();
    // A disabled row stays in place, but is grey and carries id 0, so OnInput sends it to the
    // default branch, which only plays a sound.
    auto add = [m](const std::string& text, int id, bool enabled) {
        menu2::CMenu2Item item(text, {}, kSystemMenuSelectable, enabled ? id : 0);
        item.colors[0] = item.colors[1] = enabled ? kSystemMenuWhite : kSystemMenuGrey;
        m->CurrentGroupItems().insert(m->ItemsEndForInsert(), item);
    };
    add(win::text::Utf8ToCp932("セーブ"), kSystemSave, !screen_open && ::IsSaveAllowed());
    add(win::text::Utf8ToCp932("ロード"), kSystemLoad, !screen_open && ::IsLoadAllowed());
    add(SystemMenuModeText(SystemMenuFullScreen()), kSystemScreenMode, true);
    add(win::text::Utf8ToCp932("環境設定"), kSystemSettings, true);
    add(win::text::Utf8ToCp932("タイトルに戻る"), kSystemTitle, ::IsReturnToTitleAllowed());
    add(win::text::Utf8ToCp932("ゲーム終了"), kSystemQuit, true);
    m->AutoSize(0);
}

void system_menu_t::OnInput(menu2::CMenu2& m, bool confirmed, const menu2::GridT* position) {
    if (!confirmed) {
        ronsel::sound::play_se("se002");
        CloseTopLevelMenus(0);
        return;
    }
    // A missing position becomes row -1, which the range check rejects along with rows past the
    // end, so the later index into items is valid.
    const int row = position ? position->y : -1;
    const auto& items = m.CurrentGroupItems();
    if (row < 0 || row >= int(items.size())) return;
    if (g_DIApplication) g_DIApplication->Refresh();
    FlushKeyMessages();
    FlushMouseButtonMessages();
    switch (items[size_t(row)].owner_value) {
        case kSystemSave:
        case kSystemLoad: {
            ronsel::sound::play_se("se001");
            const int kind = items[size_t(row)].owner_value == kSystemSave ? 1 : 0;
            OpenSaveLoadScreen(kind, true, false, -1, 0);
            break;
        }
        case kSystemScreenMode:
            ronsel::sound::play_se("se001");
            SystemMenuPost(win::WM_COMMAND, kCommandScreenMode, 0);
            break;
        case kSystemSettings:
            ronsel::sound::play_se("se001");
            CloseTopLevelMenus(0);
            SystemMenuPost(win::WM_COMMAND, kCommandSettings, 0);
            break;
        case kSystemTitle: SystemMenuPost(win::WM_COMMAND, kCommandReturnToTitle, 0); break;
        case kSystemQuit: SystemMenuPost(win::WM_CLOSE, 0, 0); break;
        default: ronsel::sound::play_se("se003"); break;
    }
}

bool system_menu_t::WndProc(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM) {
    // The low word of wParam holds the command id. The relabelling waits for a second posted
    // message and reads the windowed flag only when that one arrives.
    if (msg == win::WM_COMMAND && (wp & 0xFFFF) == kCommandScreenMode) {
        SystemMenuPost(WM_SCREEN_MODE_CHANGED, 0, 0);
        return true;
    }
    if (msg == win::WM_COMMAND && (wp & 0xFFFF) == kCommandSettings) {
        CloseAllTopLevelMenus(1);  // this menu is gone from here on
        // Only locals and free functions are used from here, as the object may already be
        // destroyed.
        const win::HWND main = shell::shell_state().main_window;
        // The pointer position is posted as a mouse move ahead of the command, with y in the high
        // word and x in the low: client point (300, 200) gives 0x00C8012C.
        win::POINT p{};
        if (win::GetCursorPos(&p) && win::ScreenToClient(main, &p))
            win::PostMessageA(main, win::WM_MOUSEMOVE, 0, win::LPARAM((p.y & 0xFFFF) << 16 | (p.x & 0xFFFF)));
        // The same command is sent again now that the menu is closed; with it still open, the
        // message would return to this branch and be posted over and over.
        win::PostMessageA(main, win::WM_COMMAND, kCommandSettings, 0);
        return false;
    }
    if (msg == WM_SCREEN_MODE_CHANGED) {
        if (menu2::CMenu2* m = menu()) {
            for (auto& item : m->CurrentGroupItems()) {
                if (item.owner_value != kSystemScreenMode) continue;
                item.text = SystemMenuModeText(SystemMenuFullScreen());
                ++item.text_version;
            }
            // Laid out again around the new text, centred anew across the screen.
            m->x = menu2::kAutoValue;
            m->size = menu2::Float2{menu2::kAutoValue, menu2::kAutoValue};
            m->dirty |= menu2::MENU_DIRTY_LAYOUT | menu2::MENU_DIRTY_POSITION;
            m->AutoSize(0);
        }
        return true;
    }
    return true;
}

bool OpenSystemMenu() {
    // Only a duplicate is refused here; CanOpenSystemMenu is asked by ToggleSystemMenu.
    if (FindTopLevelMenu<system_menu_t>()) return false;
    PushTopLevelMenu(std::make_shared<system_menu_t>());
    return true;
}

bool ToggleSystemMenu() {
    if (FindTopLevelMenu<system_menu_t>()) {
        // F6 closes the system menu with every other closable menu.
        return CloseTopLevelMenus(0);
    }
    if (CanOpenSystemMenu()) return OpenSystemMenu();
    return false;
}

}  // namespace menus
