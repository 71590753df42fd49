/*
 * Shows a text with buttons as a top-level menu and hands the number of the chosen button to a
 * callback. The constructor builds either the in-game box or, while the program quits or a movie
 * plays, the Win32 box, which blocks inside the constructor. Answers arrive through the menu's
 * input, the keys polled on the frame message, or the posted result of the Win32 box, and they end
 * in Finish, which closes the box before it calls back. The key table is shared by all boxes and
 * restarted by each constructor.
 */
#include "menus/messagebox.h"

#include <array>

#include "platform/win32/text.h"
#include "media/input/di_application.h"
#include "media/movie/ds_movie9.h"
#include "media/sound/sound_names.h"
#include "platform/win32/message_box.h"
#include "platform/win32/window.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"
#include "ui/menu2_registry.h"

namespace menus {

namespace {

// The code indexes the DirectInput key array, the id is the button the key answers with, and the
// state is a kKey value.
struct Key {
    int code;
    int id;
    int state;
};
// Space first (the item under the cursor), then the letters in table order.
std::array<Key, 9>& key_table() {
    // Space has to stay at index 0: OnFrame handles that entry apart and starts its letter loops
    // at 1.
    static std::array<Key, 9> keys{{{57, 0, kKeyUnseen},
                                    {30, 3, kKeyUnseen},
                                    {19, 4, kKeyUnseen},
                                    {23, 5, kKeyUnseen},
                                    {21, 6, kKeyUnseen},
                                    {49, 7, kKeyUnseen},
                                    {35, 9, kKeyUnseen},
                                    {20, 10, kKeyUnseen},
                                    {46, 11, kKeyUnseen}}};
    return keys;
}

// DirectInput sets the high bit of a key's byte while the key is down; without an input object
// every key reads as up.
bool key_down(int code) { return g_DIApplication && (g_DIApplication->keys[code] & 0x80) != 0; }

// Moves a key on by one frame. From unseen, a key that is down becomes held, not pressed, so a key
// still down from before the box opened cannot answer it. Only up or released followed by down
// gives pressed: unseen 4, down 1, up 2, up 3, down 0.
void step(Key& key) {
    const int old = key.state;
    if (key_down(key.code)) key.state = (old == kKeyPressed || old == kKeyHeld || old == kKeyUnseen) ? kKeyHeld : kKeyPressed;
    else key.state = (old == kKeyReleased || old == kKeyUp || old == kKeyUnseen) ? kKeyUp : kKeyReleased;
}

struct Button {
    const char* text;
    int id;
};
// The ids are the Win32 result numbers, so the callback gets the same values from the in-game box
// as from MessageBoxA.
std::vector<Button> buttons_of(unsigned kind) {
    switch (kind) {
        case 0: return {};
        case 1: return {{"ＯＫ", 1}, {"キャンセル", 2}};
        case 2: return {{"中止", 3}, {"再試行", 4}, {"無視", 5}};
        case 3: return {{"はい", 6}, {"いいえ", 7}, {"キャンセル", 2}};
        case 4: return {{"はい", 6}, {"いいえ", 7}};
        case 5: return {{"再試行", 4}, {"キャンセル", 2}};
        case 6: return {{"キャンセル", 2}, {"再実行", 10}, {"続行", 11}};
        default: return {{"ＯＫ", 1}};
    }
}

// The text's lines as items, one a line; the count of lines.
int AddTextLines(menu2::CMenu2& m, const std::string& all, bool ok_only) {
    const uint32_t line_flags = ok_only ? 2u : 26u;
    const uint32_t line_colour = ok_only ? 0xFFFFFFFFu : 0xFF7FF4FFu;
    size_t at = 0;
    int lines = 0;
    while (at < all.size()) {
        // Runs of line breaks are skipped, so blank lines vanish: "A\r\n\r\nB" adds two items and
        // returns 2.
        if (all[at] == '\r' || all[at] == '\n') {
            ++at;
            continue;
        }
        const size_t end = all.find_first_of("\r\n", at);
        const std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
        menu2::CMenu2Item item(line, {}, line_flags, 0);
        item.colors[0] = line_colour;
        m.CurrentGroupItems().insert(m.ItemsEndForInsert(), item);
        ++lines;
        at = end == std::string::npos ? all.size() : end;
    }
    return lines;
}

// A box of lines only: no cursor, sized to its lines and centred on the screen.
void LayOutWithoutButtons(menu2::CMenu2& m) {
    m.show_cursor = 0;
    m.AutoSize(0);
}

constexpr uint32_t kSelectable = 0x10000;

}  // namespace

int MessageBoxKeyState(int code) {
    for (const Key& k : key_table())
        if (k.code == code) return k.state;
    return kKeyUnseen;
}

messagebox_t::messagebox_t(bool closable, const char* text, const char* caption, win::UINT type, Callback callback)
    : toplevel_menu_ex(closable), callback_(std::move(callback)) {
    ok_only_ = (type & 0xF) == 0;
    no_cancel_sound_ = (type & MB_NOCANCELSOUND) != 0;
    // Forgets what an earlier box saw, so that keys already down now start as held.
    for (Key& k : key_table()) k.state = kKeyUnseen;
    if (shell::shell_state().quitting || IsMoviePlaying()) BuildFallback(text, caption, type);
    else BuildInGame(text, type);
}

void messagebox_t::BuildInGame(const char* text, win::UINT type) {
    menu2::CMenu2* m = menu();
    if (!m) return;
    // The box is modal: a fresh top layer of its own takes the pointer and the
    // keys from the menus it opened over (a save screen's slot grid brought
    // to the front by a hover would otherwise take the click on a button) and
    // keeps it drawn above them.
    m->RaiseToNewLayer();
    const int lines = AddTextLines(*m, text ? text : " ", ok_only_);
    if (ok_only_) {
        LayOutWithoutButtons(*m);
        return;
    }
    const unsigned kind = type & 0xF;
    for (const Button& b : buttons_of(kind))
        m->CurrentGroupItems().insert(m->ItemsEndForInsert(), menu2::CMenu2Item(win::text::Utf8ToCp932(b.text), {}, kSelectable, b.id));
    has_cancel_ = kind == 1 || kind == 3 || kind == 5 || kind == 6;
    has_no_ = kind == 3 || kind == 4;
    m->AutoSize(0);
    const int count = int(m->CurrentGroupItems().size());
    // The text lines come before the buttons, so their count is the row of the first button; bits
    // 8 to 11 of the type add the default button's index. With two lines and type 0x104 the row is
    // 2 + 1 = 3, the second of two buttons. A larger index is cut to the last row.
    int row = lines + int((type & 0xF00) / 0x100);
    if (row > count - 1) row = count - 1;
    if (row >= 0) {
        m->cursor = menu2::GridT{0, row};
        m->SetCursor(menu2::GridT{0, row}, true);
    }
}

void messagebox_t::BuildFallback(const char* text, const char* caption, win::UINT type) {
    native_ = true;
    if (menu2::CMenu2* m = menu()) {
        m->ClearItems(true);
        m->SetEnabled(false);
    }
    const win::HWND main = shell::shell_state().main_window;
    shell::EnableDialogBox(1);
    static const std::string kNotice = win::text::Utf8ToCp932("お知らせ");
    result_ = win::MessageBoxA(main, text ? text : "", caption ? caption : kNotice.c_str(), type);
    shell::EnableDialogBox(0);
    // The answer is posted instead of finished here, because the constructor is still running and
    // OpenMessageBox has not pushed the box yet; WndProc picks result_ up later.
    win::PostMessageA(main, WM_MESSAGEBOX_RESULT, 0, 0);
}

void messagebox_t::OnInput(menu2::CMenu2& menu, bool confirmed, const menu2::GridT* position) {
    if (ok_only_) return Finish(1);
    if (confirmed) {
        if (native_) return;
        const int row = position ? position->y : -1;
        const auto& items = menu.CurrentGroupItems();
        if (row >= 0 && row < int(items.size())) Finish(items[size_t(row)].owner_value);
        return;
    }
    // A cancel answers No before Cancel, so a box with both gives 7; a box with neither ignores
    // it.
    if (has_no_) Finish(7);
    else if (has_cancel_) Finish(2);
}

bool messagebox_t::WndProc(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) {
    if (msg == WM_TOPLEVEL_FRAME) return OnFrame();
    if (msg == WM_MESSAGEBOX_RESULT) {
        Finish(result_);
        return false;
    }
    return true;
}

// Id 0 is refused because text lines carry it too.
bool messagebox_t::HasItemWithId(int id) const {
    menu2::CMenu2* m = menu();
    if (!m || id == 0) return false;
    for (const auto& item : m->CurrentGroupItems())
        if (item.owner_value == id) return true;
    return false;
}

bool messagebox_t::OnFrame() {
    auto& keys = key_table();
    // All letters are stepped before any is tested, so an early return cannot leave some of them a
    // frame behind.
    for (size_t i = 1; i < keys.size(); ++i) step(keys[i]);
    for (size_t i = 1; i < keys.size(); ++i) {
        if (keys[i].state == kKeyPressed && HasItemWithId(keys[i].id)) {
            Finish(keys[i].id);
            return false;
        }
    }
    step(keys[0]);
    menu2::CMenu2* m = menu();
    if (!m) return true;
    if (keys[0].state == kKeyPressed) {
        m->Validate();
        pressed_item_ = m->cursor.y;
    } else if (keys[0].state == kKeyReleased) {
        m->Validate();
        const int row = m->cursor.y;
        const auto& items = m->CurrentGroupItems();
        // Space answers on release, and only on the row where it went down; moving the cursor in
        // between drops the press. Text lines, with value 0, never answer here.
        if (row == pressed_item_ && row >= 0 && row < int(items.size()) && items[size_t(row)].owner_value != 0) {
            Finish(items[size_t(row)].owner_value);
            return false;
        }
        pressed_item_ = -1;
    }
    return true;
}

void messagebox_t::Finish(int result) {
    // Refreshing and flushing first keeps the key or click that gave the answer from also reaching
    // the menu underneath.
    if (g_DIApplication) g_DIApplication->Refresh();
    FlushKeyMessages();
    FlushMouseButtonMessages();
    if ((result == 2 || result == 7) && !no_cancel_sound_) ronsel::sound::play_se("se002");
    // Copied while the box still exists, since closing may destroy the member.
    Callback callback = callback_;
    Close(0);  // may destroy the box: nothing of it is used below
    if (callback) callback(result);
}

end_messagebox_t::~end_messagebox_t() {
    // The quit box greys the window's close command while it is open; however
    // it closes (its answer, F6, a reset), the command comes back.
    if (const win::HWND main = shell::shell_state().main_window) {
        if (win::HMENU sys = win::GetSystemMenu(main, win::FALSE))
            win::EnableMenuItem(sys, win::SC_CLOSE, win::MF_BYCOMMAND | win::MF_ENABLED);
    }
}

std::shared_ptr<messagebox_t> OpenMessageBox(const char* text, const char* caption, win::UINT type,
                                             messagebox_t::Callback callback, bool closable) {
    auto box = std::make_shared<messagebox_t>(closable, text, caption, type, std::move(callback));
    PushTopLevelMenu(box);
    return box;
}

bool IsMessageBoxOpen() { return FindTopLevelMenu<messagebox_t>() != nullptr; }
bool IsQuitConfirmationOpen() { return FindTopLevelMenu<end_messagebox_t>() != nullptr; }

}  // namespace menus
