/*
 * Puts a disguise over the running game and takes it off again. ToggleWindowDisguise reads the
 * setting for the current screen mode and calls one of the Start functions, which builds a
 * TDISGUISE subclass on the heap and publishes it in g_active. The base constructor saves and
 * silences the sound and swaps the window's caption and icon; its destructor undoes this, so a
 * disguise must be destroyed before another is built. While g_active is set, the Disguise...
 * functions forward window messages, frame presentation, show commands and the quit question to
 * it. The full-screen editor differs in control flow: it runs its own message loop inside the
 * toggle call and is deleted when that loop returns, not by End.
 */
#include "menus/window_disguise.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "foundation/system/version.h"
#include "media/d3d/d3d_application.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "menus/disguise_memo.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/menu.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"

namespace menus {

using namespace win;

namespace {

// The disguise in place, and the one being built (only ShowCommand asks it).
TDISGUISE* g_active = nullptr;
// Set by the base constructor and cleared by the base destructor. It covers the time before a
// Start function has assigned g_active, when a show command issued from a subclass constructor
// must already reach that subclass.
TDISGUISE* g_constructing = nullptr;
int32_t g_master_without_device = 0;
// The program is quitting: a hidden window stays hidden as the disguise goes.
bool g_disguise_quitting = false;

std::string Jp(const char* utf8) { return text::Utf8ToCp932(utf8); }

HWND MainWindow() { return shell::shell_state().main_window; }
// Reads the live state, so the answer can change while a disguise is up; code that needs the mode
// at the start has to keep its own copy.
bool FullScreen() { return !shell::shell_state().windowed; }

// The master volume of the sound device, or the stored one without a device.
int32_t MasterVolumeNow() {
    // The lock spans both the test of g_directSound and its use, so the device cannot be replaced
    // between the two by a thread that takes the same lock.
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    return g_directSound ? g_directSound->masterVolume : g_master_without_device;
}

void SetMasterVolumeNow(int32_t volume) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    if (g_directSound)
        g_directSound->SetMasterVolume(volume);
    else
        g_master_without_device = volume;
}

// ---- the yes/no question (dialogs 238/239) -----------------------------------

class DisguiseQuestion final : public DialogController {
public:
    // Both strings are taken by value and kept here, because OnInit reads them later, when the
    // dialog is being created.
    DisguiseQuestion(std::string text, std::string caption) : text_(std::move(text)), caption_(std::move(caption)) {}
    void OnInit(Dialog& d, LPARAM) override {
        d.SetTitle(caption_);
        d.SetItemText(1095, text_);
    }
    void OnCommand(Dialog& d, int id, int) override {
        // Other command ids are ignored, so the dialog ends with IDYES or IDNO; DisguiseConfirm
        // relies on this to tell an answer from a dialog that could not be shown.
        if (id == IDYES || id == IDNO) d.End(id);
    }
    // Closing the question is the default answer, No.
    void OnClose(Dialog& d) override { d.End(IDNO); }

private:
    std::string text_, caption_;
};

// ---- black screen ------------------------------------------------------------

class TDISGUISE_BLACK final : public TDISGUISE {
public:
    // An empty caption blanks the title bar, whereas a null one would leave it alone. The rest is
    // base behaviour: PresentFrame clears each frame to black and both questions are asked.
    TDISGUISE_BLACK() : TDISGUISE("", kDisguiseIcon) {}
};

// ---- hidden window with a notification-area icon -----------------------------

class TDISGUISE_HIDE final : public TDISGUISE {
public:
    TDISGUISE_HIDE() : TDISGUISE(nullptr, kDisguiseIcon) {
        // Remembered for NeedsConfirm: a window hidden from full screen comes back or quits
        // without a question, whatever mode the game reports by then.
        from_full_screen_ = FullScreen();
        hidden_by_disguise_ = true;
        // g_active is not set yet, but the object is already a TDISGUISE_HIDE in this constructor
        // body, so a DisguiseShowCommand call made while hiding reaches ShowCommand below through
        // g_constructing and gets SW_HIDE.
        ShowWindow(MainWindow(), SW_HIDE);
        NOTIFYICONDATAA data;
        data.hWnd = MainWindow();
        data.uID = 1;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = kTrayCallbackMessage;
        data.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(kDisguiseIcon));
        const std::string& tip = get_product_description();
        std::memcpy(data.szTip, tip.data(), text::Cp932PrefixLength(tip, sizeof data.szTip - 1));
        // A failure is only recorded here. StartHide then deletes the object, and the destructor
        // shows the window again, since without an icon the player would have no way to bring it
        // back.
        icon_added_ = Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
    }
    ~TDISGUISE_HIDE() override {
        // The window stays hidden in two cases: the main window is being destroyed
        // (g_disguise_quitting), or the player chose Exit from the tray menu, which cleared
        // hidden_by_disguise_. A minimised window needs SW_RESTORE, as SW_SHOW would leave it
        // minimised.
        if (hidden_by_disguise_ && !g_disguise_quitting)
            ShowWindow(MainWindow(), IsIconic(MainWindow()) ? SW_RESTORE : SW_SHOW);
        RemoveIcon();
    }
    bool icon_added() const { return icon_added_; }

    bool NeedsConfirm() override { return !from_full_screen_; }
    // Whatever show command is asked for, the answer is SW_HIDE, so code that goes through
    // DisguiseShowCommand cannot make the window appear during the disguise.
    int ShowCommand(int) override { return SW_HIDE; }
    bool WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
        if (msg != kTrayCallbackMessage) return true;
        ++depth_;
        bool pass = true;
        if (depth_ == 1) pass = IconMessage(hwnd, UINT(lp));
        --depth_;
        (void)wp;
        return pass;
    }

private:
    void RemoveIcon() {
        // The flag makes a second call harmless: the tray menu may have removed the icon before
        // the destructor calls this again.
        if (!icon_added_) return;
        NOTIFYICONDATAA data;
        data.hWnd = MainWindow();
        data.uID = 1;
        Shell_NotifyIconA(NIM_DELETE, &data);
        icon_added_ = false;
    }

    // Handles one mouse event of the tray icon. The result follows WndProc: false means consumed,
    // true lets the message go on. A left click toggles the disguise, a right click opens the
    // menu, and other events such as mouse moves are passed on.
    bool IconMessage(HWND hwnd, UINT mouse) {
        if (mouse == WM_LBUTTONUP) {
            SendMessageA(hwnd, WM_COMMAND, kCmdDisguiseToggle, 0);
            return false;
        }
        if (mouse != WM_RBUTTONUP) return true;
        // Windows closes a notification-area popup on a click elsewhere only if its owner is the
        // foreground window; without this the menu could stay open.
        if (!FullScreen()) SetForegroundWindow(hwnd);
        UINT command = 0;
        if (HMENU menu = LoadMenuA(nullptr, MAKEINTRESOURCEA(239))) {
            POINT at;
            GetCursorPos(&at);
            // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND.
            // Dismissing the menu gives 0, which matches neither branch below, so nothing happens.
            command = UINT(TrackPopupMenuEx(GetSubMenu(menu, 0), TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, hwnd,
                                            nullptr));
            DestroyMenu(menu);
        }
        if (command == UINT(kCmdTrayRestore)) {
            SendMessageA(hwnd, WM_COMMAND, kCmdDisguiseToggle, 0);
        } else if (command == UINT(kCmdTrayExit)) {
            // With the window still hidden the question is asked here and the quit message is
            // posted directly. Once the window is visible, the ordinary WM_CLOSE path is used
            // instead.
            if (!IsWindowVisible(hwnd)) {
                // True means the player refused, and the icon must stay because it is the way back
                // to the hidden game.
                if (AskQuit(nullptr, nullptr, 0, 0)) return false;
                hidden_by_disguise_ = false;  // it quits hidden
                PostMessageA(hwnd, kQuitNowMessage, 0, 0);
            } else {
                PostMessageA(hwnd, WM_CLOSE, 0, 0);
            }
            RemoveIcon();
        }
        return false;
    }

    bool icon_added_ = false;
    // Nesting depth of tray messages. The popup menu and the question pump messages, so another
    // click can arrive while the first is still being handled; it sees depth 2 and is passed on
    // instead of opening a second menu or question.
    int depth_ = 0;
    bool hidden_by_disguise_ = false;
    bool from_full_screen_ = false;
};

// ---- the editor look-alike ---------------------------------------------------

// Gives the edit box its font and the memo; the caret goes to the end of the
// text by the message the dialog posts itself.
void FillEditor(Dialog& d, int font_size) {
    if (DialogControl* edit = d.Item(kEditBox)) edit->font_size = font_size;
    d.SetItemText(kEditBox, disguise_memo().Load());
    // Posted rather than sent, so the caret moves after OnInit has returned, by which time the
    // text is in and the edit box has been given the focus.
    PostMessageA(d.handle(), kEditorCaretMessage, 0, 0);
}

// The dialog's window takes `screen` (a rectangle of the screen); the edit
// box fills its client area (less the host's margin around the controls).
void PlaceEditor(Dialog& d, const RECT& screen) {
    // An inverted or empty rectangle gives size 0 instead of a negative one.
    const int width = std::max(0, int(screen.right - screen.left));
    const int height = std::max(0, int(screen.bottom - screen.top));
    SetWindowPos(d.handle(), nullptr, int(screen.left), int(screen.top), width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(d.handle(), &client);
    // The margin is what the template's window size has beyond its plain width and height in
    // dialog units. If that excess is 10 pixels and the client area is 640 wide, the edit box
    // becomes 630 wide; a client area smaller than the margin gives 0.
    const SIZE margin{DialogWindowSize(d.dialog_template()).cx - d.dialog_template().w * kDialogUnitPixels,
                      DialogWindowSize(d.dialog_template()).cy - d.dialog_template().h * kDialogUnitPixels};
    d.FitItemToClient(kEditBox, std::max(0, int(client.right - margin.cx)),
                      std::max(0, int(client.bottom - margin.cy)));
}

// Over the main window's client area.
void CoverMainClientArea(Dialog& d) {
    RECT client{};
    GetClientRect(MainWindow(), &client);
    POINT corner{0, 0};
    ClientToScreen(MainWindow(), &corner);
    // GetClientRect starts at 0,0, so its right and bottom are the width and height. A 640 by 480
    // client area whose corner lies at screen point 100,130 gives the rectangle 100,130 to
    // 740,610.
    PlaceEditor(d, RECT{corner.x, corner.y, corner.x + client.right, corner.y + client.bottom});
}

// Message 1039: the caret to the end of the text (EM_SETSEL -1, -1), shown
// (EM_SCROLLCARET).
bool EditorCaretMessage(Dialog& d, UINT msg) {
    if (msg != kEditorCaretMessage) return false;
    d.SetEditSelection(kEditBox, -1, -1);
    d.ScrollToCaret(kEditBox);
    return true;
}

// 14 points at the screen's 96 dots per inch.
constexpr int kEditorFontSize = 14;

class TDISGUISE_NOTEPAD_WINDOW;
class TDISGUISE_NOTEPAD_FULLSCREEN;

// Drives the editor dialog that lies over the windowed game. It decides nothing itself: exit,
// toggle and restore are posted to the main window, whose handling runs after this dialog's
// handler has returned. The memo is saved in OnDestroy, while the edit box can still be read.
class WindowEditorController final : public DialogController {
public:
    void OnInit(Dialog& d, LPARAM) override {
        CoverMainClientArea(d);
        FillEditor(d, kEditorFontSize);
        if (!dialog_box_entered) {
            shell::EnableDialogBox(1);
            dialog_box_entered = true;
        }
        d.FocusItem(kEditBox);
    }
    bool OnMessage(Dialog& d, UINT msg, WPARAM, LPARAM) override { return EditorCaretMessage(d, msg); }
    // The accelerator commands go on to the main window.
    void OnCommand(Dialog&, int id, int) override {
        // Other ids, such as notifications from the edit box, are dropped here and do not reach
        // the main window.
        if (id == kCmdEditorExit || id == kCmdDisguiseToggle || id == kCmdDisguiseRestore)
            PostMessageA(MainWindow(), WM_COMMAND, WPARAM(id), 0);
    }
    void OnClose(Dialog&) override { PostMessageA(MainWindow(), WM_COMMAND, kCmdEditorExit, 0); }
    void OnDestroy(Dialog& d) override {
        disguise_memo().Save(d.ItemText(kEditBox));
        LeaveDialogBox();
    }
    // Balances the EnableDialogBox(1) of OnInit exactly once. Both OnDestroy and the disguise's
    // destructor call this, and the flag turns the second call into a no-op.
    void LeaveDialogBox() {
        if (dialog_box_entered) {
            dialog_box_entered = false;
            shell::EnableDialogBox(0);
        }
    }
    bool dialog_box_entered = false;
};

// The windowed editor: a modeless dialog kept over the main window's client area plus a
// replacement menu bar. The object is usable only after Start has succeeded; if Start fails, the
// destructor still undoes what the constructor changed.
class TDISGUISE_NOTEPAD_WINDOW final : public TDISGUISE {
public:
    TDISGUISE_NOTEPAD_WINDOW() : TDISGUISE(Jp("無題 - メモ帳").c_str(), kEditorIcon) {}
    ~TDISGUISE_NOTEPAD_WINDOW() override {
        if (replaced_menu_) {
            // SetMenu does not destroy the menu it replaces, so the editor's menu is fetched
            // first, detached by putting the old one back, and then destroyed. The previous menu
            // may be null, meaning the window had no menu bar.
            HMENU editor = GetMenu(MainWindow());
            SetMenu(MainWindow(), previous_menu_);
            if (editor && editor != previous_menu_) DestroyMenu(editor);
        }
        if (dialog_) DestroyModelessDialog(dialog_);
        controller_.LeaveDialogBox();
        SetFocus(MainWindow());
    }

    bool Start() {
        if (FullScreen()) return false;
        // Must come before the dialog is created, because OnInit loads the memo during
        // CreateDialogParamA.
        disguise_memo().BeginEditor();
        dialog_ = CreateDialogParamA(nullptr, kDisguiseEditorWindowDialog, MainWindow(), controller_, 0);
        if (!dialog_) return false;
        previous_menu_ = GetMenu(MainWindow());
        SetMenu(MainWindow(), LoadMenuA(nullptr, MAKEINTRESOURCEA(241)));
        replaced_menu_ = true;
        // The editor's menu bar may have changed the client area.
        if (Dialog* d = ModelessDialog(dialog_)) CoverMainClientArea(*d);
        return true;
    }

    bool AskReturn(HWND, const char* caption, int, UINT flags) override {
        // The owner and icon passed in are ignored in favour of the main window and the editor
        // icon. The qualified call picks the base version; an unqualified one would call this
        // override again.
        bool refused = TDISGUISE::AskReturn(MainWindow(), caption, kEditorIcon, flags);
        SetFocus(MainWindow());  // the edit box of the editor covering it
        return refused;
    }
    bool AskQuit(HWND, const char* caption, int, UINT flags) override {
        bool refused = TDISGUISE::AskQuit(MainWindow(), caption, kEditorIcon, flags);
        SetFocus(MainWindow());
        return refused;
    }
    // Nothing is drawn or presented, since the editor covers the whole client area.
    bool PresentFrame() override { return false; }
    // The editor keeps covering the main window's client area as that moves
    // or changes size; it goes out of sight with the minimised window and
    // comes back with it.
    bool WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) override {
        // Only watches: each path returns true, so the main window still processes its own move
        // and size messages.
        if (hwnd != MainWindow() || !dialog_ || (msg != WM_MOVE && msg != WM_SIZE)) return true;
        Dialog* d = ModelessDialog(dialog_);
        if (!d) return true;
        if (msg == WM_SIZE && wp == SIZE_MINIMIZED) {
            // Only an editor that was visible is hidden and marked, so the restore step below does
            // not show one that was out of sight for another reason.
            if (IsWindowVisible(dialog_)) {
                ShowWindow(dialog_, SW_HIDE);
                hidden_with_main_ = true;
            }
            return true;
        }
        // A minimised window is reported at coordinates far off the screen, and following them
        // would move the editor there.
        if (IsIconic(hwnd)) return true;
        CoverMainClientArea(*d);
        if (hidden_with_main_) {
            hidden_with_main_ = false;
            // SW_SHOWNA shows the editor without activating it, so restoring the main window does
            // not shift the activation.
            ShowWindow(dialog_, SW_SHOWNA);
        }
        return true;
    }

private:
    WindowEditorController controller_;
    HWND dialog_ = nullptr;
    HMENU previous_menu_ = nullptr;
    bool replaced_menu_ = false;
    bool hidden_with_main_ = false;
};

class FullScreenEditorController final : public DialogController {
public:
    explicit FullScreenEditorController(TDISGUISE_NOTEPAD_FULLSCREEN& owner) : owner_(owner) {}
    void OnInit(Dialog& d, LPARAM) override;
    void OnCommand(Dialog& d, int id, int notify) override;
    void OnClose(Dialog& d) override;
    void OnDestroy(Dialog& d) override;
    bool OnMessage(Dialog& d, UINT msg, WPARAM wp, LPARAM lp) override;

private:
    TDISGUISE_NOTEPAD_FULLSCREEN& owner_;
};

// The full-screen editor, which blocks in Run until its dialog is gone. DialogGone and End set
// ended_, the loop's stop condition, and StartFullScreenEditor owns and deletes the object. Code
// that destroys the dialog clears dialog_ first, because OnDestroy calls back into DialogGone
// during the destruction.
class TDISGUISE_NOTEPAD_FULLSCREEN final : public TDISGUISE {
public:
    TDISGUISE_NOTEPAD_FULLSCREEN() : TDISGUISE(Jp("無題 - メモ帳").c_str(), kEditorIcon), controller_(*this) {}
    ~TDISGUISE_NOTEPAD_FULLSCREEN() override {
        if (dialog_) DestroyModelessDialog(dialog_);
    }

    // Runs the editor until its dialog goes; the main window's queue keeps
    // being served meanwhile.
    void Run() {
        shell::EnableDialogBox(1);
        dialog_ = CreateDialogParamA(nullptr, kDisguiseEditorFullScreenDialog, MainWindow(), controller_, 0);
        bool quit = false;
        int quit_code = 0;
        if (dialog_) {
            if (HMENU system = GetSystemMenu(MainWindow(), FALSE))
                EnableMenuItem(system, UINT(SC_MOVE), MF_BYCOMMAND | MF_GRAYED);
            HACCEL table = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(257));
            MSG msg;
            // ended_ is set while a message is being handled, so it is tested again before the
            // next GetMessageA, which could otherwise block with no editor left. If the dialog was
            // not created, the loop is skipped altogether.
            while (!ended_) {
                BOOL got = GetMessageA(&msg, nullptr, 0, 0);
                if (got <= 0) {
                    // 0 means WM_QUIT and -1 an error. Both leave the loop, but only WM_QUIT is
                    // passed on.
                    quit = got == 0;
                    quit_code = int(msg.wParam);
                    break;
                }
                if (!TranslateForEditor(table, msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
            }
            // TRUE resets the window's system menu to the default, which undoes the greyed Move
            // entry.
            GetSystemMenu(MainWindow(), TRUE);
        }
        shell::EnableDialogBox(0);
        // Still set when the loop was left by WM_QUIT or an error; destroying the dialog here also
        // saves the memo through OnDestroy.
        if (dialog_) {
            HWND d = dialog_;
            dialog_ = nullptr;
            DestroyModelessDialog(d);
        }
        // A quit request that ended the loop belongs to the main loop.
        if (quit) PostQuitMessage(quit_code);
    }

    // From the main window (F1 there, or the program quitting): the dialog
    // goes, which ends the loop; the loop destroys the disguise.
    void End() override {
        if (HWND d = dialog_) {
            dialog_ = nullptr;
            DestroyModelessDialog(d);
        }
        ended_ = true;
    }
    bool AskReturn(HWND, const char* caption, int, UINT flags) override {
        return AskOverMain(true, caption, flags);
    }
    bool AskQuit(HWND, const char* caption, int, UINT flags) override {
        return AskOverMain(false, caption, flags);
    }
    bool WndProc(HWND, UINT msg, WPARAM wp, LPARAM) override {
        if (!dialog_) return true;
        // While the editor is up, the main window does not get to act on being activated, either
        // as a window or with the whole program; deactivation passes through.
        if (msg == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE) return false;
        if (msg == WM_ACTIVATEAPP && wp != 0) return false;
        return true;
    }

    void DialogGone() {
        dialog_ = nullptr;
        ended_ = true;
    }
    void DestroyDialog() {
        if (HWND d = dialog_) {
            dialog_ = nullptr;
            DestroyModelessDialog(d);
        }
    }

private:
    bool AskOverMain(bool returning, const char* caption, UINT flags) {
        // EnableWindow returns nonzero if the window was disabled before. It is enabled again only
        // if it was enabled at the start, so an outer block on input survives the question.
        BOOL was_disabled = EnableWindow(MainWindow(), FALSE);
        bool refused = returning ? TDISGUISE::AskReturn(MainWindow(), caption, kEditorIcon, flags)
                                 : TDISGUISE::AskQuit(MainWindow(), caption, kEditorIcon, flags);
        if (!was_disabled) EnableWindow(MainWindow(), TRUE);
        return refused;
    }

    // The editor's own accelerators (F1): the command goes to the editor.
    bool TranslateForEditor(HACCEL table, const MSG& msg) {
        if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
        // Matches the table by hand, for virtual-key entries without modifiers, so the command
        // goes straight to the controller rather than to a window as WM_COMMAND. The 1 passed
        // along is the notification code Windows uses for accelerators. A match swallows the key
        // even if the dialog has just gone.
        for (const ACCEL& a : AcceleratorEntries(table)) {
            if ((a.fVirt & FVIRTKEY) && msg.wParam == a.key && !(a.fVirt & (FSHIFT | FCONTROL | FALT))) {
                if (Dialog* d = ModelessDialog(dialog_)) controller_.OnCommand(*d, a.cmd, 1);
                return true;
            }
        }
        return false;
    }

    FullScreenEditorController controller_;
    HWND dialog_ = nullptr;
    bool ended_ = false;
    friend class FullScreenEditorController;
};

void FullScreenEditorController::OnInit(Dialog& d, LPARAM) {
    d.SetTitle(owner_.caption());
    SetWindowTextA(d.handle(), owner_.caption().c_str());
    // The whole of the main window's screen.
    RECT screen{};
    GetWindowRect(MainWindow(), &screen);
    PlaceEditor(d, screen);
    FillEditor(d, kEditorFontSize);
    d.FocusItem(kEditBox);
    // A one-millisecond animation shows and activates the window; if it fails, the window is shown
    // in the plain way.
    if (!AnimateWindow(d.handle(), 1, AW_ACTIVATE | AW_CENTER)) ShowWindow(d.handle(), SW_SHOW);
}

bool FullScreenEditorController::OnMessage(Dialog& d, UINT msg, WPARAM wp, LPARAM) {
    // The window keeps its place and size.
    if (msg == WM_SYSCOMMAND) {
        // Windows uses the low four bits of a system command internally, so they are masked off
        // before comparing: dragging the title bar sends 0xF012, which becomes 0xF010, SC_MOVE.
        const WPARAM command = wp & 0xFFF0;
        return command == SC_SIZE || command == SC_MOVE || command == SC_MINIMIZE || command == SC_MAXIMIZE;
    }
    return EditorCaretMessage(d, msg);
}

void FullScreenEditorController::OnCommand(Dialog& d, int id, int) {
    if (id == kCmdDisguiseToggle || id == kCmdDisguiseRestore) {
        // False means the player agreed or no question was needed. Destroying the dialog runs
        // OnDestroy, which saves the memo and ends the loop in Run.
        if (!owner_.AskReturn(nullptr, nullptr, 0, 0)) owner_.DestroyDialog();
    } else if (id == IDCANCEL || id == kCmdEditorExit) {
        SendMessageA(d.handle(), WM_CLOSE, 0, 0);
    }
}

void FullScreenEditorController::OnClose(Dialog&) {
    if (owner_.AskQuit(nullptr, nullptr, 0, 0)) return;
    // Posted, not sent: DestroyDialog below sets ended_, and Run tests that before fetching again,
    // so the quit message is left for the loop outside it.
    PostMessageA(MainWindow(), kQuitNowMessage, 0, 0);
    owner_.DestroyDialog();
}

void FullScreenEditorController::OnDestroy(Dialog& d) {
    disguise_memo().Save(d.ItemText(kEditBox));
    owner_.DialogGone();
}

// ---- starting one ---------------------------------------------------------------

bool StartBlack() {
    g_active = new TDISGUISE_BLACK();
    return true;
}

bool StartHide() {
    auto* hide = new TDISGUISE_HIDE();
    if (!hide->icon_added()) {
        log_printf("TDISGUISE_HIDE: no notification-area icon; the black screen is used");
        delete hide;
        return false;
    }
    g_active = hide;
    return true;
}

bool StartWindowEditor() {
    auto* editor = new TDISGUISE_NOTEPAD_WINDOW();
    if (!editor->Start()) {
        log_printf("TDISGUISE_NOTEPAD_WINDOW: no editor dialog; the black screen is used");
        delete editor;
        return false;
    }
    g_active = editor;
    return true;
}

bool StartFullScreenEditor() {
    if (!FullScreen() || g_active) return false;
    // Where the editor's dialog cannot be made (no host shows modeless
    // dialogs) the disguise ends as it starts: the start still counts, so
    // no black screen follows and the game goes on.
    if (!dialog_host().SupportsModeless())
        log_printf("TDISGUISE_NOTEPAD_FULLSCREEN: no editor dialog can be shown; the disguise ends at once");
    auto* editor = new TDISGUISE_NOTEPAD_FULLSCREEN();
    disguise_memo().BeginEditor();
    // Set before Run, because the main window's messages are served inside that loop and have to
    // find the disguise.
    g_active = editor;
    editor->Run();
    // The test matters because ResetWindowDisguise may already have cleared the pointer.
    if (g_active == editor) g_active = nullptr;
    delete editor;
    SetActiveWindow(MainWindow());
    return true;
}

int ConfiguredDisguiseType() {
    const shell::GameSettings& g = shell::game_settings();
    return FullScreen() ? g.FullScreenDisguiseType : g.WindowDisguiseType;
}

}  // namespace

// ---- TDISGUISE -----------------------------------------------------------------

TDISGUISE::TDISGUISE(const char* caption_cp932, int icon) {
    // Set before anything below touches the main window. The current volume and music cap are also
    // read before being silenced; a second disguise built now would save the silent values and
    // later restore those.
    g_constructing = this;
    saved_master_volume_ = MasterVolumeNow();
    saved_music_cap_ = Music_GetVolumeCap();
    HWND main = MainWindow();
    if (caption_cp932) {
        has_caption_ = true;
        caption_ = caption_cp932;
        if (IsWindow(main)) {
            char previous[1024] = {};
            GetWindowTextA(main, previous, int(sizeof previous));
            previous_caption_ = previous;
            caption_window_ = main;
            SetWindowTextA(main, caption_cp932);
        }
    }
    if (IsWindow(main)) {
        icon_window_ = main;
        HICON replacement = LoadIconA(nullptr, MAKEINTRESOURCEA(WORD(icon ? icon : kDisguiseIcon)));
        // Returns the old icon for the destructor. It is a class value, so it applies to all
        // windows of that class.
        previous_icon_ = SetClassLongPtrA(main, GCLP_HICON, LONG_PTR(reinterpret_cast<uintptr_t>(replacement)));
    }
    SetMasterVolumeNow(-10000);
    Music_SetVolumeCap(0);
    Music_Pause(true);
}

TDISGUISE::~TDISGUISE() {
    // The levels go back before the music is unpaused, so it does not resume under the silent cap.
    // The windows are checked again because the main window may be gone by now.
    Music_SetVolumeCap(saved_music_cap_);
    SetMasterVolumeNow(saved_master_volume_);
    Music_Pause(false);
    if (icon_window_ && IsWindow(icon_window_)) SetClassLongPtrA(icon_window_, GCLP_HICON, LONG_PTR(previous_icon_));
    if (caption_window_ && IsWindow(caption_window_)) SetWindowTextA(caption_window_, previous_caption_.c_str());
    if (g_constructing == this) g_constructing = nullptr;
}

void TDISGUISE::End() {
    // Cleared before the delete, so messages caused by the destructor, for example by showing the
    // window or swapping its menu, are not forwarded to an object that is being destroyed. The
    // caller must not use the object afterwards.
    if (g_active == this) g_active = nullptr;
    delete this;
}

bool TDISGUISE::Ask(const char* text_utf8, HWND owner, const char* caption, int icon, UINT) {
    if (!NeedsConfirm()) return false;
    // Only IDNO counts as a refusal. The flags argument is not used; the question type is fixed.
    return DisguiseConfirm(Jp(text_utf8).c_str(), kDisguiseQuestionType, owner, caption, icon, false) == IDNO;
}

bool TDISGUISE::AskReturn(HWND owner, const char* caption, int icon, UINT flags) {
    return Ask("戻しますか？", owner, caption, icon, flags);
}

bool TDISGUISE::AskQuit(HWND owner, const char* caption, int icon, UINT flags) {
    return Ask("終了しますか？", owner, caption, icon, flags);
}

bool TDISGUISE::PresentFrame() {
    if (IDirect3DDevice9* device = D3D_CurrentDevice())
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    return true;
}

bool TDISGUISE::WndProc(HWND, UINT, WPARAM, LPARAM) { return true; }

// ---- interfaces ------------------------------------------------------------------

int DisguiseConfirm(const char* text_cp932, UINT type, HWND owner, const char* caption_cp932, int icon,
                    bool app_window) {
    std::string caption;
    if (caption_cp932)
        caption = caption_cp932;
    else if (g_active && g_active->has_caption())
        caption = g_active->caption();  // the black screen's is empty, as its title bar
    else
        caption = get_product_description();
    (void)icon;        // the question shows no icon of its own here
    (void)app_window;  // every window of the program has its own taskbar entry already
    if (!owner) owner = MainWindow();
    shell::EnableDialogBox(1);
    DisguiseQuestion question(text_cp932 ? text_cp932 : "", caption);
    INT_PTR answer = DialogBoxParamA(nullptr, kDisguiseConfirmWideDialog, owner, question, 0);
    // Any other result means the dialog could not be shown, so a system message box asks instead.
    // Closing the dialog yields IDNO and therefore does not cause a second question.
    if (answer != IDYES && answer != IDNO) answer = MessageBoxA(owner, text_cp932, caption.c_str(), type);
    shell::EnableDialogBox(0);
    return int(answer);
}

bool ToggleWindowDisguise() {
    if (g_active) {
        if (g_active->AskReturn(nullptr, nullptr, 0, 0)) return false;
        g_active->End();
        return true;
    }
    int type = ConfiguredDisguiseType();
    if (type == 0) return false;
    bool started;
    if (type == 2)
        started = FullScreen() ? StartFullScreenEditor() : StartWindowEditor();
    else if (type == 3)
        started = StartHide();
    else
        started = StartBlack();
    // A failed start has already deleted its object and restored the sound, caption and icon, so
    // the black screen saves the real values. StartBlack itself reports no failure.
    if (!started) started = StartBlack();
    return started;
}

bool IsDisguiseActive() { return g_active != nullptr; }

bool IsDisguiseAvailable() { return g_active != nullptr || ConfiguredDisguiseType() != 0; }

bool DisguisePresentFrame() { return g_active ? g_active->PresentFrame() : true; }

bool DisguiseWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (!g_active) return true;
    // The main window going away takes the disguise with it, without a question.
    if (msg == WM_DESTROY && hwnd == MainWindow()) {
        // The flag is up only during End, where it keeps the hidden window's destructor from
        // showing a window that is being destroyed. The message is still passed on, so the main
        // window can do its own cleanup.
        g_disguise_quitting = true;
        g_active->End();
        g_disguise_quitting = false;
        return true;
    }
    return g_active->WndProc(hwnd, msg, wp, lp);
}

int DisguiseAskQuit() {
    if (!g_active) return 2;
    return g_active->AskQuit(nullptr, nullptr, 0, 0) ? 1 : 0;
}

int DisguiseShowCommand(int command) {
    // The active disguise comes first; g_constructing matters only while none has been published
    // yet.
    if (g_active) return g_active->ShowCommand(command);
    if (g_constructing) return g_constructing->ShowCommand(command);
    return command;
}

int32_t& stored_master_volume() { return g_master_without_device; }

int ActiveDisguiseKind() {
    if (!g_active) return 0;
    if (dynamic_cast<TDISGUISE_BLACK*>(g_active)) return 1;
    if (dynamic_cast<TDISGUISE_NOTEPAD_WINDOW*>(g_active)) return 2;
    if (dynamic_cast<TDISGUISE_HIDE*>(g_active)) return 3;
    // The full-screen editor is recognised by elimination, so a new subclass needs its own test
    // above or it would be reported as 4.
    return 4;
}

namespace {
// Tests: a disguise left up by one test is taken down (quietly) before the next.
void ResetWindowDisguise() {
    // Kind 4 is not ended here, because its object belongs to StartFullScreenEditor, which deletes
    // it once Run returns; only the pointer is dropped.
    if (g_active && ActiveDisguiseKind() != 4) {
        g_disguise_quitting = true;
        g_active->End();
        g_disguise_quitting = false;
    }
    g_active = nullptr;
    g_constructing = nullptr;
    g_master_without_device = 0;
}
const foundation::StateReset kWindowDisguiseReset("menus.window_disguise", foundation::kSubsystemLayer,
                                                  ResetWindowDisguise);
}  // namespace

}  // namespace menus
