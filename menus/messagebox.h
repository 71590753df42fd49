// In-game message boxes: a text and a row of buttons chosen by a Win32
// message-box type, drawn as a top-level menu over the frozen game picture.
// While the program quits or a movie plays, the real message box stands in.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "menus/toplevel.h"

namespace menus {

inline constexpr win::UINT MB_NOCANCELSOUND = 0x10000000;

// Key states of the message-box key table.
enum MessageBoxKeyState : int { kKeyPressed = 0, kKeyHeld = 1, kKeyReleased = 2, kKeyUp = 3, kKeyUnseen = 4 };

class messagebox_t : public toplevel_menu_ex {
public:
    using Callback = std::function<void(int result)>;
    // text null: one line " "; caption: only the fallback box shows it.
    messagebox_t(bool closable, const char* text, const char* caption, win::UINT type, Callback callback);

    void OnInput(menu2::CMenu2& menu, bool confirmed, const menu2::GridT* position) override;
    bool WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;
    // Flushes input, plays the cancel sound, closes the box, then calls the callback.
    void Finish(int result);

    bool native() const { return native_; }
    bool has_cancel() const { return has_cancel_; }
    bool has_no() const { return has_no_; }
    int pressed_item() const { return pressed_item_; }

private:
    void BuildInGame(const char* text, win::UINT type);
    void BuildFallback(const char* text, const char* caption, win::UINT type);
    bool HasItemWithId(int id) const;
    // The key handling of one frame; false when it ended the box.
    bool OnFrame();

    Callback callback_;
    int result_ = 0;
    bool ok_only_ = false;
    bool no_cancel_sound_ = false;
    bool native_ = false;
    bool has_cancel_ = false;
    bool has_no_ = false;
    int pressed_item_ = -1;
};

// The quit confirmation: a message box the layer can tell apart.
class end_messagebox_t : public messagebox_t {
public:
    using messagebox_t::messagebox_t;
    ~end_messagebox_t() override;
};

// Opens a message box of the layer (pushed on the stack); null when none could be made.
std::shared_ptr<messagebox_t> OpenMessageBox(const char* text, const char* caption, win::UINT type,
                                             messagebox_t::Callback callback, bool closable = true);

bool IsMessageBoxOpen();
bool IsQuitConfirmationOpen();

// The message-box key table: state of a keyboard code (Space and the eight letters).
int MessageBoxKeyState(int code);

}  // namespace menus
