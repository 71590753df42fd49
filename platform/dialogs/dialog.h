// Dialogs: a template (our own C++ table, templates.h) becomes a set of
// controls addressed by id; a controller answers the dialog's events; a host
// shows the dialog and turns what the player does into those events.
//
// The hosts: Dear ImGui in a window of its own (a display), the answers file
// of ORVEN4_DIALOG_ANSWERS (end-to-end tests), the fake (unit tests), and,
// without any of them, a host that logs the dialog and returns its cancel
// result. All of them deliver the same events, in the same order, through
// the functions below (Click, Check, Select, ...), so that a controller
// behaves alike under each.
//
// Main thread only.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/types.h"

namespace win {

namespace Gdiplus {
class Bitmap;
class Graphics;
}  // namespace Gdiplus

// Notification numbers as the dialog procedures of the original interface know them.
inline constexpr int BN_CLICKED = 0;
inline constexpr int CBN_SELCHANGE = 1;
inline constexpr int EN_CHANGE = 0x300;
inline constexpr int TCN_SELCHANGE = -551;
inline constexpr int NM_CLICK = -2;
inline constexpr int SB_THUMBPOSITION = 4;
inline constexpr int SB_THUMBTRACK = 5;
inline constexpr int SB_ENDSCROLL = 8;
inline constexpr int UDN_DELTAPOS = -722;

enum class ControlKind : uint8_t {
    Static,       // text
    Group,        // a frame with a caption
    Button,       // push button
    Checkbox,     // check box (toggles itself when clicked)
    Radio,        // radio button (checks itself when clicked)
    Edit,         // edit field
    Combo,        // drop-down list with item data
    Trackbar,     // slider
    UpDown,       // spin buttons
    Progress,     // progress bar
    Tab,          // tab strip; its pages are child dialogs
    Link,         // "<a>text</a>" link
    OwnerStatic,  // owner-drawn picture
    ListView,     // report list
    Image,        // icon
};

// Template flags.
inline constexpr DWORD kCtlDisabled = 1u << 0;
inline constexpr DWORD kCtlReadOnly = 1u << 1;
inline constexpr DWORD kCtlMultiLine = 1u << 2;
inline constexpr DWORD kCtlDefault = 1u << 3;  // the default push button
inline constexpr DWORD kCtlHidden = 1u << 4;
// An up-down control whose buddy is the control before it in the template:
// the buddy shows the position as a number, and a number typed into the
// buddy is where the arrows step from.
inline constexpr DWORD kCtlAutoBuddy = 1u << 5;

struct ControlTemplate {
    int id;
    ControlKind kind;
    const char* utf8;  // caption
    short x, y, w, h;  // dialog units
    DWORD flags;
};

struct DialogTemplate {
    int id;
    const char* caption_utf8;
    short w, h;  // dialog units
    const ControlTemplate* controls;
    size_t count;
};

struct DialogItem {
    std::string text;  // CP932
    LPARAM data = 0;
    // A report list's row: the text of each column (cells[0] is `text`).
    std::vector<std::string> cells;
};

// A column of a report list.
struct ListColumn {
    std::string text;  // CP932
    int width = 0;     // pixels; 0 hides the column
};

// Dialog units to pixels (both directions).
inline constexpr int kDialogUnitPixels = 2;

struct DialogControl {
    int id = 0;
    ControlKind kind = ControlKind::Static;
    short x = 0, y = 0, w = 0, h = 0;
    std::string text;  // CP932
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    bool read_only = false, multi_line = false, is_default = false;
    std::vector<DialogItem> items;  // combo lines, tab labels, list rows
    std::vector<ListColumn> columns;  // report list
    int selection = -1;             // combo, tab, list
    int position = 0, range_min = 0, range_max = 100;
    LPARAM user_data = 0;
    // The help tooltip: attached once; shown after `tooltip_delay_ms` of
    // hovering, never while the delay is negative.
    bool tooltip_attached = false;
    std::string tooltip;  // CP932
    int tooltip_delay_ms = -1;
    int font_size = 0;  // 0: the dialog's own
    int drop_width = 0;  // a combo box's drop-down, dialog units (0: the box's width)
    // An edit field's selection in bytes of `text` (equal ends: the caret),
    // and whether the host is yet to put its caret there (the selection was
    // set, or the caret asked to be scrolled to) and scroll to it.
    int selection_start = 0, selection_end = 0;
    bool caret_requested = false;
    // An edit field's most characters the player may type (a double-byte
    // character counts as one; 0: no limit), EM_LIMITTEXT.
    int text_limit = 0;
    int buddy = 0;       // an up-down control's buddy (0: none)
    // WM_SETFONT's font (null: the dialog's own); font_size follows its height.
    HFONT font = nullptr;
    // A per-control event hook in place of subclassing: sees the messages
    // sent to the control (SendMessageA on its handle, and WM_PAINT each time
    // a host draws it) before the control's own handling; true when it took
    // one (its *result is the answer). `hook_data` is the hook's own.
    bool (*hook)(HWND control, UINT message, WPARAM, LPARAM, LRESULT* result) = nullptr;
    LONG_PTR hook_data = 0;
    // An owner-drawn control: set while its picture is out of date (it was
    // made or invalidated and not painted since); counts its paints.
    bool needs_paint = true;
    int paints = 0;
    HWND handle = nullptr;
};

class Dialog;

// What a dialog procedure did, as overridable events.
class DialogController {
public:
    virtual ~DialogController() = default;
    virtual void OnInit(Dialog&, LPARAM /*param*/) {}
    virtual void OnCommand(Dialog&, int /*id*/, int /*notify*/) {}
    virtual void OnNotify(Dialog&, int /*id*/, int /*code*/) {}
    virtual void OnScroll(Dialog&, int /*id*/, int /*code*/, int /*pos*/) {}
    virtual void OnTimer(Dialog&, UINT_PTR /*timer*/) {}
    // A message of a modeless dialog's window that none of the other events
    // covers (one the dialog posts itself); true when it was handled.
    virtual bool OnMessage(Dialog&, UINT /*msg*/, WPARAM, LPARAM) { return false; }
    // WM_DRAWITEM of an owner-drawn control: `graphics` is a surface over the
    // control's pixels, `item` its client rectangle (0, 0, width, height).
    // Left alone, the control keeps what the surface held (opaque white).
    virtual void OnDrawItem(Dialog&, int /*id*/, Gdiplus::Graphics& /*graphics*/, const RECT& /*item*/) {}
    // The close box; ends the dialog with IDCANCEL unless overridden.
    virtual void OnClose(Dialog& d);
    virtual void OnDestroy(Dialog&) {}
};

class DialogHost;

class Dialog {
public:
    // `handle` null: the dialog gets a handle of its own (a modeless dialog
    // passes its window).
    Dialog(const DialogTemplate& t, DialogController& controller, Dialog* parent, HWND handle = nullptr);
    ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    int template_id() const { return template_->id; }
    const DialogTemplate& dialog_template() const { return *template_; }
    DialogController& controller() { return *controller_; }
    Dialog* parent() { return parent_; }
    // The outermost dialog (the one the host runs).
    Dialog& root();
    HWND handle() const { return handle_; }
    // The screen rectangle of the window a modal dialog was opened over (its
    // owner); none for a dialog of its own (the launcher) or an owner that is
    // no window. The host centres the dialog's window on it.
    const std::optional<RECT>& owner_rect() const { return owner_rect_; }
    void set_owner_rect(const std::optional<RECT>& r) { owner_rect_ = r; }

    // The size in dialog units: the template's, grown by Grow (a dialog that
    // widens itself as it starts; the host sizes its window by it).
    SIZE Size() const;
    void Grow(int width, int height);

    const std::string& title() const { return title_; }
    void SetTitle(std::string cp932) { title_ = std::move(cp932); }

    // Controls by id; null when the template has none or it was destroyed.
    DialogControl* Item(int id);
    const std::vector<DialogControl>& controls() const { return controls_; }
    std::vector<DialogControl>& controls() { return controls_; }

    // Win32-shaped control access; each does nothing for a missing control.
    void SetItemText(int id, const std::string& cp932);
    std::string ItemText(int id);
    void CheckItem(int id, bool on);
    bool IsItemChecked(int id);
    void EnableItem(int id, bool on);
    bool IsItemEnabled(int id);
    void DestroyItem(int id);
    // Edit fields (EM_SETSEL): the selection from `start` to `end`, bytes of
    // the text; start -1 selects nothing and puts the caret at the end of the
    // text; end -1 (or past the text) is the end of the text. The host moves
    // its caret there.
    void SetEditSelection(int id, int start, int end);
    // EM_SCROLLCARET: the host puts its caret at the selection and scrolls to it.
    void ScrollToCaret(int id);
    // EM_LIMITTEXT: the player types at most `characters` characters into
    // the edit field (0: no limit); typing past it keeps only what fits
    // (Type). Text the program sets is not held to it.
    void LimitText(int id, int characters);
    // The control that takes the keys (0: none); the host gives it the focus.
    void FocusItem(int id) {
        focus_id_ = id;
        focus_requested_ = true;
        if (id) SetKeyFocus(*this, id);
    }
    int focused_item() const { return focus_id_; }
    // True once for each FocusItem (the host asks as it draws).
    bool TakeFocusRequest() { return std::exchange(focus_requested_, false); }
    // A control made at run time (CreateWindowEx of a child): placed after
    // `after_id` in the tab order (at the end when there is none); returns it.
    DialogControl* AddControl(DialogControl control, int after_id);
    // Lists (combo, tab, list view): returns the new index, -1 for none.
    int AddItem(int id, const std::string& cp932, LPARAM data);
    void ResetItems(int id);
    void SelectItem(int id, int index);  // -1: none
    int ItemSelection(int id);
    LPARAM ItemData(int id, int index);
    int ItemCount(int id);

    // Report lists: a column inserted at `index` (clamped to the end);
    // a row inserted at `index` with empty cells (returns its index, -1 for
    // none); a cell's text (column 0 is the row's text). Each does nothing
    // for a control that is not a report list.
    int InsertListColumn(int id, int index, const std::string& cp932, int width);
    int InsertListRow(int id, int index);
    bool SetListCell(int id, int row, int column, const std::string& cp932);
    std::string ListCell(int id, int row, int column);
    // The control takes the whole client area of `width` x `height` pixels.
    void FitItemToClient(int id, int width, int height);

    // InvalidateItem marks a control to be painted again (an owner-drawn one:
    // the host paints it before it next shows it); PaintItem paints it into
    // `target` (32bpp ARGB, at least the control's size) through the
    // controller's OnDrawItem. False for a missing control or one that is
    // not owner-drawn.
    void InvalidateItem(int id);
    bool PaintItem(int id, Gdiplus::Bitmap& target);
    // A control's size in pixels ({0, 0} for a missing one).
    SIZE ItemPixelSize(int id);

    // Ends the dialog (the host returns `result` from DialogBoxParamA).
    void End(INT_PTR result);
    bool ended() const { return root_ended(); }
    INT_PTR result() const { return result_; }

    // Timers fire while the dialog runs (the host's loop).
    void SetTimer(UINT_PTR id, UINT ms);
    void KillTimer(UINT_PTR id);
    const std::map<UINT_PTR, UINT>& timers() const { return timers_; }

    // A child dialog shown inside this one (a tab's page): made, initialised
    // with `param`, owned here until DestroyPage.
    Dialog* CreatePage(int template_id, DialogController& controller, LPARAM param);
    void DestroyPage(Dialog* page);
    const std::vector<std::unique_ptr<Dialog>>& pages() const { return pages_; }

    // A message box owned by this dialog, answered by the host.
    int MessageBox(const std::string& text_cp932, const std::string& caption_cp932, UINT type);

    // ---- what the player does (the hosts call these; so do tests)
    // A push button, check box, radio button or link: a check box toggles
    // (a radio button checks) first; then WM_COMMAND BN_CLICKED, or for a link
    // WM_NOTIFY NM_CLICK. Nothing for a missing, hidden or disabled control.
    bool Click(int id);
    // A check box set to `on`, then clicked (when its state changes nothing is
    // clicked twice: it is set to !on and clicked once).
    bool SetCheck(int id, bool on);
    // A list line chosen: selection, then CBN_SELCHANGE (a tab: TCN_SELCHANGE).
    bool Choose(int id, int index);
    // Text typed into an edit field, which has the keys (the focus): text,
    // then EN_CHANGE. The second form also gives the selection the typing
    // left (bytes of the new text; after a typed character, the caret just
    // past it), as the controller reads it at EN_CHANGE. In a field with a
    // text limit, of what the typing put in only the characters that fit are
    // kept, the caret after them (the host is asked to put its own there);
    // when none fits the text stays as it was and no EN_CHANGE comes.
    bool Type(int id, const std::string& cp932);
    bool Type(int id, const std::string& cp932, int selection_start, int selection_end);
    // A slider or up-down moved: position, then WM_HSCROLL SB_THUMBPOSITION.
    bool Slide(int id, int position);
    // An up-down control's arrow pressed (`up`: the arrow towards range_max,
    // which is the lower number when the range runs downwards): UDN_DELTAPOS,
    // then the position steps by one within the range (from the buddy's
    // number when it holds one), the buddy shows it (EN_CHANGE), then
    // WM_VSCROLL SB_THUMBPOSITION and SB_ENDSCROLL. At the end of the range
    // nothing moves and only the notification comes.
    bool Spin(int id, bool up);
    // A timer fires (when it is set).
    bool FireTimer(UINT_PTR id);
    // The close box.
    void Close();

    // ---- the keyboard, as dialogs take it on every desktop
    // One control of the dialog and its open pages has the keyboard focus:
    // Tab moves it to the next control that takes it (push buttons, check
    // boxes, radio buttons, links, edit fields, lists, sliders, tab strips:
    // visible and enabled), in template order with a tab strip's page after
    // the strip (Shift+Tab: back; both wrap round); Space presses the
    // focused button, check box, radio button or link; Return presses the
    // focused push button, else the default push button (kCtlDefault, of the
    // dialog or an open page); Escape is the close box. A control clicked
    // takes the focus. `vk` is VK_TAB, VK_RETURN, VK_SPACE or VK_ESCAPE; true
    // when the key did something.
    bool PressKey(UINT vk, bool shift = false);
    // Control `id` of this dialog (or page) has the keyboard focus.
    bool HasKeyFocus(int id);
    // The control with the keyboard focus (null: none yet, or it is gone),
    // and the dialog or page that holds it.
    DialogControl* KeyFocusControl(Dialog** holder = nullptr);

private:
    bool root_ended() const;
    bool Usable(int id);
    bool TypeWithinLimit(DialogControl& c, const std::string& cp932);
    // Gives control `id` of `holder` (this dialog or one of its pages) the
    // keyboard focus; kept by the outermost dialog.
    void SetKeyFocus(Dialog& holder, int id);

    const DialogTemplate* template_;
    DialogController* controller_;
    Dialog* parent_;
    HWND handle_;
    std::optional<RECT> owner_rect_;
    std::string title_;
    SIZE grown_;
    std::vector<DialogControl> controls_;
    std::map<UINT_PTR, UINT> timers_;
    std::vector<std::unique_ptr<Dialog>> pages_;
    bool ended_ = false;
    INT_PTR result_ = 0;
    int focus_id_ = 0;
    bool focus_requested_ = false;
    // The outermost dialog's: the keyboard focus, as the template of the
    // dialog or page that holds it and the control's id (0: none).
    int key_focus_template_ = 0, key_focus_id_ = 0;
};

// Shows a dialog modally until it ends.
class DialogHost {
public:
    virtual ~DialogHost() = default;
    // The dialog is initialised; runs it until it has ended (or ends it with
    // its cancel result) and returns.
    virtual void Run(Dialog& dialog) = 0;
    // A message box over `owner` (null: none); returns the pressed button.
    virtual int MessageBox(Dialog* owner, const std::string& text_cp932, const std::string& caption_cp932,
                           UINT type) = 0;
    // A person can see and answer dialogs through this host.
    virtual bool Interactive() const = 0;
    // Modeless dialogs: the host shows one that stays up while the caller's
    // own loop runs, until it is destroyed. Hosts that cannot show one say so
    // and CreateDialogParamA of a controller fails. ShowModeless comes as a
    // modeless dialog of either form has been made (its window shows it once
    // visible), HideModeless as its window is being destroyed.
    virtual bool SupportsModeless() const { return false; }
    virtual void ShowModeless(Dialog&) {}
    virtual void HideModeless(Dialog&) {}
};

// Where a dialog's window of `size` pixels stands over its owner's window
// (screen pixels): centred on it, and then kept inside `screen` (the usable
// screen) as far as it fits, its left-top corner first.
POINT DialogPositionOver(const RECT& owner, SIZE size, const RECT& screen);

// Runs the dialog of `template_id` with `controller` (initialised with
// `param`); returns its result, -1 when there is no such template. A dialog
// opened over a window (`owner`) is told that window's rectangle.
INT_PTR DialogBoxParamA(HINSTANCE instance, int template_id, HWND owner, DialogController& controller,
                        LPARAM param);

// A modeless dialog of `template_id` owned by `owner`, answered by
// `controller`: the window form below (WM_INITDIALOG is the controller's
// OnInit, WM_COMMAND its OnCommand, WM_TIMER its OnTimer, WM_CLOSE its
// OnClose, WM_DESTROY its OnDestroy, any other message its OnMessage), shown
// once initialised; a dialog ended by one of its window's messages (or by
// what the player did in the host) is destroyed after it. It lives until
// DestroyModelessDialog (or DestroyWindow). Null (logged) without a template
// or when the host cannot show modeless dialogs.
HWND CreateDialogParamA(HINSTANCE instance, int template_id, HWND owner, DialogController& controller,
                        LPARAM param);
// Destroys a modeless dialog of either form (its window); FALSE for an
// unknown handle (also one that is being destroyed).
BOOL DestroyModelessDialog(HWND dialog);

// The host dialogs run on: the one set (tests), else the answers file of
// ORVEN4_DIALOG_ANSWERS, else Dear ImGui when there is a display, else the
// host that cancels.
DialogHost& dialog_host();
void set_dialog_host(DialogHost* host);  // nullptr: back to the choice above
// The host that logs a dialog and ends it with its cancel result.
DialogHost& cancelling_dialog_host();

// ---- modeless dialogs
// The procedure of a modeless dialog gets its window's messages, first
// WM_INITDIALOG with the creation parameter; non-zero when it handled one.
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
// Makes a modeless dialog of a template owned by `owner`: a window of its
// own, hidden until shown (SetWindowPos with SWP_SHOWWINDOW, ShowWindow),
// sized by the template, titled by its caption, with the template's
// controls; then sends it WM_INITDIALOG. The window is the dialog's handle:
// SendMessageA, SetWindowPos, GetWindowRect, SetWindowTextA and DestroyWindow
// act on it. A WM_CLOSE the procedure leaves alone destroys the window (a
// modeless dialog is never ended the modal way, so WM_DESTROY always comes).
// What the player does to its controls reaches the procedure as messages:
// WM_COMMAND (control id, notification; the control's handle), WM_TIMER and
// WM_CLOSE. Null when there is no such template or no window can be made.
HWND CreateDialogParamA(HINSTANCE instance, int template_id, HWND owner, DLGPROC proc, LPARAM param);
// The modeless dialog of a handle of either CreateDialogParamA, null for
// none (or once it is destroyed).
Dialog* ModelessDialog(HWND window);
// The same, kept alive by the caller's reference even when the window goes
// meanwhile (a host acting on the dialog from its drawing).
std::shared_ptr<Dialog> KeepModelessDialog(HWND window);
// The modeless dialogs that exist, oldest first.
std::vector<HWND> ModelessDialogs();
// A template's window size in pixels.
SIZE DialogWindowSize(const DialogTemplate& t);

// The control behind a control handle, with its dialog; null for none.
DialogControl* ControlFromHandle(HWND control, Dialog** dialog = nullptr);
// The dialog behind a dialog handle; null for none.
Dialog* DialogFromHandle(HWND dialog);

// An owner-drawn control painted as the hosts show it: its pixels
// (0xAARRGGBB, row by row, `size` wide and high), with GDI+ started for the
// while. False (nothing painted) for a control that is not owner-drawn.
bool PaintItemPixels(Dialog& d, int id, std::vector<uint32_t>* pixels, SIZE* size);

// "Dialog 220" and the like, for the log.
std::string DialogName(const Dialog& d);

namespace dialogs_detail {
// The backend's own host (the ImGui host, or the cancelling one where the
// backend is not linked).
DialogHost& native_dialog_host();
}  // namespace dialogs_detail

}  // namespace win
