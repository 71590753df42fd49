/*
 * Keeps dialogs as plain data and turns player actions into controller events, independent of how
 * they are drawn. A host shows a dialog or answers it, and calls methods such as Click, Type and
 * PressKey, which change the control first and then tell the controller. Pages are dialogs inside
 * a dialog; the ended state, the result and the key focus belong to the root. Modal dialogs run
 * inside one call, while modeless ones pair a real window with a Dialog and route its messages to
 * a procedure or controller. Controllers may destroy controls, pages or windows during an event,
 * so pointers are looked up again afterwards.
 */
#include "platform/dialogs/dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/dialogs/answers.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/debug.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"

namespace win {

namespace {

// Live dialogs and their controls by handle (the tooltip attachment and the
// other callers that hold a control handle find the control through it).
struct HandleTable {
    // Counts upwards and is never reset, so the handle of a destroyed control is not given to a
    // new one. The first handle issued is 0x7D000004.
    uintptr_t next = 0x7D000000u;
    // Holds the dialog and the control id rather than a pointer, because inserting a control can
    // move the others in memory.
    std::map<HWND, std::pair<Dialog*, int>> controls;
    std::map<HWND, Dialog*> dialogs;
};

HandleTable& Handles() {
    static HandleTable t;
    return t;
}

HWND NewHandle() {
    HandleTable& t = Handles();
    t.next += 4;
    return reinterpret_cast<HWND>(t.next);
}

// Set through set_dialog_host and not owned here; while set it takes precedence over the other
// hosts.
DialogHost* g_set_host = nullptr;

// The controls answer IsWindow and SendMessageA as child windows do: their
// hook first, then their own handling of the font messages.
bool ControlWindowExists(HWND control) { return ControlFromHandle(control) != nullptr; }

// The return value tells whether the handle is a control at all; the message's own result goes
// into *result, which is 0 for messages not handled here.
bool ControlWindowSend(HWND control, UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
    DialogControl* c = ControlFromHandle(control);
    if (!c) return false;
    *result = 0;
    if (c->hook) {
        if (c->hook(control, message, wp, lp, result)) return true;
        c = ControlFromHandle(control);  // the hook may have destroyed it
        if (!c) return true;
    }
    if (message == WM_SETFONT) {
        c->font = reinterpret_cast<HFONT>(wp);
        LOGFONTA lf;
        // GetObjectA returns the number of bytes written, so a null handle or an object that is
        // not a font gives size 0. The sign of lfHeight is dropped.
        c->font_size = c->font && GetObjectA(c->font, int(sizeof lf), &lf) == int(sizeof lf) ? std::abs(int(lf.lfHeight)) : 0;
        // The low word of lparam is the redraw flag of WM_SETFONT.
        if (LOWORD(lp)) c->needs_paint = true;
    } else if (message == WM_GETFONT) {
        *result = reinterpret_cast<LRESULT>(c->font);
    }
    return true;
}

// The static initialiser runs the registration once, however many dialogs are made.
void JoinWindowMessages() {
    static const bool joined = [] {
        window_detail::set_foreign_windows({ControlWindowExists, ControlWindowSend});
        return true;
    }();
    (void)joined;
}

// Logs the dialog and ends it as its close box does.
class CancellingHost final : public DialogHost {
public:
    void Run(Dialog& d) override {
        log_printf("%s: no display to show it on; it is cancelled", DialogName(d).c_str());
        d.Close();
        // A controller's OnClose may leave the dialog open; with nobody there to answer it, it is
        // ended here.
        if (!d.ended()) d.End(IDCANCEL);
    }
    int MessageBox(Dialog*, const std::string& text, const std::string& caption, UINT type) override {
        return win::MessageBoxA(nullptr, text.c_str(), caption.c_str(), type);
    }
    bool Interactive() const override { return false; }
};

// The byte after the first `characters` characters of `cp932` from byte
// `from` (a double-byte character counts as one and is never split), and
// the number of characters it passed.
size_t AfterCharacters(const std::string& cp932, size_t from, size_t characters, size_t* passed = nullptr) {
    size_t i = from, n = 0;
    // A lead byte at the very end of the text has no second byte and counts as one character, so
    // the result never passes the end.
    for (; i < cp932.size() && n < characters; ++n)
        i += text::IsLeadByte(static_cast<unsigned char>(cp932[i])) && i + 1 < cp932.size() ? 2 : 1;
    if (passed) *passed = n;
    return i;
}

size_t CharacterCount(const std::string& cp932) {
    size_t n = 0;
    // The byte count serves as the limit because there cannot be more characters than bytes.
    AfterCharacters(cp932, 0, cp932.size(), &n);
    return n;
}

// What typing `typed` over `before` leaves in a field of at most `limit`
// characters: the typing put in the part of `typed` between what it kept of
// `before` at the start and at the end; of that part only the characters
// that still fit are kept. *caret: the byte after them.
std::string HeldToLimit(const std::string& before, const std::string& typed, size_t limit, size_t* caret) {
    // The kept start, in whole characters.
    size_t start = 0;
    // For example, before "abcd", typed "abXYcd", limit 5: the kept start is 2 bytes, the kept end
    // 2, so 4 characters are used and 1 fits. The result is "abXcd" with the caret at 3.
    while (start < typed.size()) {
        const size_t next = AfterCharacters(typed, start, 1);
        // Whole characters are compared, so two double-byte characters that share just their first
        // byte count as different.
        if (next > before.size() || typed.compare(start, next - start, before, start, next - start) != 0) break;
        start = next;
    }
    // The kept end, within what follows the start; its first byte begins a character.
    size_t same = 0;
    // Both bounds exclude the kept start, so one character is not counted at both ends. With "aa"
    // typed to "aaa" the start takes 2 and the end 0.
    while (same < typed.size() - start && same < before.size() - start &&
           typed[typed.size() - 1 - same] == before[before.size() - 1 - same])
        ++same;
    // The end was compared byte by byte and may begin inside a double-byte character. Stepping
    // from the start by whole characters moves the cut to a character boundary.
    size_t end = start;
    while (end < typed.size() - same) end = AfterCharacters(typed, end, 1);
    const std::string kept = typed.substr(0, start) + typed.substr(end);
    const size_t used = CharacterCount(kept);
    // When the kept text alone reaches the limit the room is 0 and nothing of the new part is
    // taken.
    const size_t room = used < limit ? limit - used : 0;
    const size_t fit = AfterCharacters(typed, start, room);
    *caret = std::min(fit, end);
    return typed.substr(0, *caret) + typed.substr(end);
}

}  // namespace

void DialogController::OnClose(Dialog& d) { d.End(IDCANCEL); }

// The template and the controller are kept as pointers and must outlive the dialog. A modeless
// dialog passes its window as the handle; modal dialogs and pages get a made-up one.
Dialog::Dialog(const DialogTemplate& t, DialogController& controller, Dialog* parent, HWND handle)
    : template_(&t), controller_(&controller), parent_(parent), handle_(handle ? handle : NewHandle()) {
    JoinWindowMessages();
    title_ = text::Utf8ToCp932(t.caption_utf8 ? t.caption_utf8 : "");
    controls_.reserve(t.count);
    for (size_t i = 0; i < t.count; ++i) {
        const ControlTemplate& c = t.controls[i];
        DialogControl dc;
        dc.id = c.id;
        dc.kind = c.kind;
        dc.x = c.x;
        dc.y = c.y;
        dc.w = c.w;
        dc.h = c.h;
        dc.text = text::Utf8ToCp932(c.utf8 ? c.utf8 : "");
        dc.enabled = !(c.flags & kCtlDisabled);
        dc.visible = !(c.flags & kCtlHidden);
        dc.read_only = (c.flags & kCtlReadOnly) != 0;
        dc.multi_line = (c.flags & kCtlMultiLine) != 0;
        dc.is_default = (c.flags & kCtlDefault) != 0;
        // The buddy is the control listed just before this one, so the template's order matters.
        // The first control can have none.
        if ((c.flags & kCtlAutoBuddy) && i > 0) dc.buddy = t.controls[i - 1].id;
        dc.handle = NewHandle();
        controls_.push_back(std::move(dc));
    }
    HandleTable& h = Handles();
    h.dialogs[handle_] = this;
    for (const DialogControl& c : controls_) h.controls[c.handle] = {this, c.id};
}

Dialog::~Dialog() {
    HandleTable& h = Handles();
    h.dialogs.erase(handle_);
    // A control destroyed earlier has a null handle, and erasing that finds nothing.
    for (const DialogControl& c : controls_) h.controls.erase(c.handle);
}

Dialog& Dialog::root() {
    Dialog* d = this;
    while (d->parent_) d = d->parent_;
    return *d;
}

// Pages do not carry the ended state themselves, so the question goes up to the root.
bool Dialog::root_ended() const {
    const Dialog* d = this;
    while (d->parent_) d = d->parent_;
    return d->ended_;
}

// Puts the control after the last live one with `after_id`, or at the end when there is none. The
// insertion may move the other controls, so pointers obtained from Item before it must not be used
// afterwards.
DialogControl* Dialog::AddControl(DialogControl control, int after_id) {
    control.handle = NewHandle();
    auto at = controls_.end();
    for (auto it = controls_.begin(); it != controls_.end(); ++it)
        if (it->id == after_id && it->handle) at = it + 1;
    at = controls_.insert(at, std::move(control));
    Handles().controls[at->handle] = {this, at->id};
    return &*at;
}

// A null handle marks a destroyed control, which stays in the list but is no longer found. Callers
// therefore treat destroyed and unknown ids alike.
DialogControl* Dialog::Item(int id) {
    for (DialogControl& c : controls_)
        if (c.id == id && c.handle) return &c;
    return nullptr;
}

void Dialog::SetItemText(int id, const std::string& cp932) {
    if (DialogControl* c = Item(id)) c->text = cp932;
}
std::string Dialog::ItemText(int id) {
    DialogControl* c = Item(id);
    return c ? c->text : std::string();
}
// Changes the state without telling the controller, as the other setters here do. SetCheck is the
// player's action, which does send the event.
void Dialog::CheckItem(int id, bool on) {
    if (DialogControl* c = Item(id)) c->checked = on;
}
bool Dialog::IsItemChecked(int id) {
    DialogControl* c = Item(id);
    return c && c->checked;
}
void Dialog::EnableItem(int id, bool on) {
    if (DialogControl* c = Item(id)) c->enabled = on;
}
bool Dialog::IsItemEnabled(int id) {
    DialogControl* c = Item(id);
    return c && c->enabled;
}
// The entry stays in place with a null handle, so the positions of the other controls and pointers
// to them remain valid.
void Dialog::DestroyItem(int id) {
    DialogControl* c = Item(id);
    if (!c) return;
    Handles().controls.erase(c->handle);
    c->handle = nullptr;
    c->visible = false;
}
// Positions are bytes. A negative start puts the caret at the end, and a negative end selects to
// the end. In a text of 5 bytes (2, -1) selects 2 to 5, and (4, 1) becomes an empty selection at
// 4.
void Dialog::SetEditSelection(int id, int start, int end) {
    DialogControl* c = Item(id);
    if (!c) return;
    const int size = int(c->text.size());
    if (start < 0) {
        c->selection_start = c->selection_end = size;
        c->caret_requested = true;
        return;
    }
    c->selection_start = std::min(start, size);
    c->selection_end = end < 0 ? size : std::clamp(end, c->selection_start, size);
    c->caret_requested = true;
}
void Dialog::ScrollToCaret(int id) {
    if (DialogControl* c = Item(id)) c->caret_requested = true;
}
// 0 means no limit, and negative values become 0. Text already in the field is not shortened.
void Dialog::LimitText(int id, int characters) {
    if (DialogControl* c = Item(id)) c->text_limit = std::max(characters, 0);
}
int Dialog::AddItem(int id, const std::string& cp932, LPARAM data) {
    DialogControl* c = Item(id);
    if (!c) return -1;
    c->items.push_back(DialogItem{cp932, data, {}});
    return int(c->items.size()) - 1;
}
void Dialog::ResetItems(int id) {
    if (DialogControl* c = Item(id)) {
        c->items.clear();
        // The old index would point past the emptied list, or at an unrelated line once it is
        // filled again.
        c->selection = -1;
    }
}
void Dialog::SelectItem(int id, int index) {
    DialogControl* c = Item(id);
    if (!c) return;
    // An index outside the list clears the selection. No event is sent, unlike with Choose.
    c->selection = index >= 0 && index < int(c->items.size()) ? index : -1;
}
int Dialog::ItemSelection(int id) {
    DialogControl* c = Item(id);
    return c ? c->selection : -1;
}
LPARAM Dialog::ItemData(int id, int index) {
    DialogControl* c = Item(id);
    // 0 is also a possible data value, so a caller that must tell the cases apart checks the index
    // first.
    if (!c || index < 0 || index >= int(c->items.size())) return 0;
    return c->items[size_t(index)].data;
}
int Dialog::ItemCount(int id) {
    DialogControl* c = Item(id);
    return c ? int(c->items.size()) : 0;
}

int Dialog::InsertListColumn(int id, int index, const std::string& cp932, int width) {
    DialogControl* c = Item(id);
    if (!c || c->kind != ControlKind::ListView) return -1;
    // The index is held to the existing columns: with 2 columns, -1 inserts at 0 and 9 at 2. The
    // position actually used is returned.
    const size_t at = std::min(size_t(std::max(index, 0)), c->columns.size());
    c->columns.insert(c->columns.begin() + std::ptrdiff_t(at), ListColumn{cp932, std::max(width, 0)});
    // The rows keep their cells under the columns they were written to.
    for (DialogItem& row : c->items)
        if (at < row.cells.size()) row.cells.insert(row.cells.begin() + std::ptrdiff_t(at), std::string());
    return int(at);
}

int Dialog::InsertListRow(int id, int index) {
    DialogControl* c = Item(id);
    if (!c || c->kind != ControlKind::ListView) return -1;
    const size_t at = std::min(size_t(std::max(index, 0)), c->items.size());
    DialogItem row;
    // At least one cell, so that column 0 can be written in a list that has no columns yet.
    row.cells.assign(std::max<size_t>(c->columns.size(), 1), std::string());
    c->items.insert(c->items.begin() + std::ptrdiff_t(at), std::move(row));
    return int(at);
}

bool Dialog::SetListCell(int id, int row, int column, const std::string& cp932) {
    DialogControl* c = Item(id);
    if (!c || c->kind != ControlKind::ListView || row < 0 || row >= int(c->items.size()) || column < 0 ||
        column >= std::max<int>(int(c->columns.size()), 1))
        return false;
    DialogItem& r = c->items[size_t(row)];
    // A row made before later columns were added may be shorter than the column count, so it grows
    // when such a cell is written.
    if (r.cells.size() <= size_t(column)) r.cells.resize(size_t(column) + 1);
    r.cells[size_t(column)] = cp932;
    // The first column is also the row's text, so code that reads `text` from a plain list's lines
    // works for rows as well.
    if (column == 0) r.text = cp932;
    return true;
}

std::string Dialog::ListCell(int id, int row, int column) {
    DialogControl* c = Item(id);
    if (!c || row < 0 || row >= int(c->items.size()) || column < 0) return std::string();
    const DialogItem& r = c->items[size_t(row)];
    return size_t(column) < r.cells.size() ? r.cells[size_t(column)] : std::string();
}

// Converts pixels to dialog units, dropping a remainder smaller than one unit. The clamp keeps the
// result within a short.
void Dialog::FitItemToClient(int id, int width, int height) {
    DialogControl* c = Item(id);
    if (!c) return;
    c->x = c->y = 0;
    c->w = short(std::clamp(width / kDialogUnitPixels, 0, 0x7FFF));
    c->h = short(std::clamp(height / kDialogUnitPixels, 0, 0x7FFF));
}

void Dialog::End(INT_PTR result) {
    // A page ends the dialog it sits in.
    Dialog& r = root();
    // The first result stays; a later End, for example from a close that follows OK, changes
    // nothing. Ending just sets the flag, and the dialog object lives on until its owner removes
    // it.
    if (r.ended_) return;
    r.ended_ = true;
    r.result_ = result;
}

// Setting an id again replaces its interval. Nothing is timed here: the timer fires when FireTimer
// is called.
void Dialog::SetTimer(UINT_PTR id, UINT ms) { timers_[id] = ms; }
void Dialog::KillTimer(UINT_PTR id) { timers_.erase(id); }

Dialog* Dialog::CreatePage(int template_id, DialogController& controller, LPARAM param) {
    const DialogTemplate* t = FindDialogTemplate(template_id);
    if (!t) {
        log_printf("CreateDialogParamA: no dialog template %d", template_id);
        return nullptr;
    }
    // Added to the list before OnInit, so that lookups made during initialisation already find the
    // page.
    pages_.push_back(std::make_unique<Dialog>(*t, controller, this));
    Dialog* page = pages_.back().get();
    controller.OnInit(*page, param);
    return page;
}

void Dialog::DestroyPage(Dialog* page) {
    auto it = std::find_if(pages_.begin(), pages_.end(), [&](const auto& p) { return p.get() == page; });
    if (it == pages_.end()) return;
    // Taken out of the list first, so OnDestroy no longer finds the page in the tree and a
    // repeated DestroyPage for it does nothing. The object itself lives until this function
    // returns.
    std::unique_ptr<Dialog> gone = std::move(*it);
    pages_.erase(it);
    while (!gone->pages_.empty()) gone->DestroyPage(gone->pages_.back().get());
    // Called after the nested pages have gone, so inner pages are told before the page around
    // them.
    gone->controller().OnDestroy(*gone);
}

int Dialog::MessageBox(const std::string& text_cp932, const std::string& caption_cp932, UINT type) {
    // Passing the dialog along lets an answering host match the box to the dialog or page that
    // opened it.
    return dialog_host().MessageBox(this, text_cp932, caption_cp932, type);
}

// The gate for player actions: they fail on a control that is hidden, disabled or destroyed, and
// once the dialog has ended. The program's own setters do not ask it.
bool Dialog::Usable(int id) {
    DialogControl* c = Item(id);
    return c && c->visible && c->enabled && !ended();
}

namespace {

// Kinds not listed, such as up-downs and owner-drawn statics, are passed over by Tab and do not
// take the focus when clicked or moved.
bool TakesKeyFocus(const DialogControl& c) {
    if (!c.visible || !c.enabled || !c.handle) return false;
    switch (c.kind) {
        case ControlKind::Button:
        case ControlKind::Checkbox:
        case ControlKind::Radio:
        case ControlKind::Edit:
        case ControlKind::Combo:
        case ControlKind::Trackbar:
        case ControlKind::Tab:
        case ControlKind::Link:
        case ControlKind::ListView: return true;
        default: return false;
    }
}

// Every control in Tab's order: the template's, with the pages of a tab
// strip right after it (pages of a dialog without one last).
void CollectTabOrder(Dialog& d, std::vector<std::pair<Dialog*, int>>* out) {
    // Just the first tab strip takes the pages, so they are not listed twice. A strip followed by
    // an OK button gives strip, page controls, OK.
    bool pages_placed = false;
    for (const DialogControl& c : d.controls()) {
        out->emplace_back(&d, c.id);
        if (c.kind == ControlKind::Tab && !pages_placed) {
            pages_placed = true;
            for (const auto& page : d.pages()) CollectTabOrder(*page, out);
        }
    }
    if (!pages_placed)
        for (const auto& page : d.pages()) CollectTabOrder(*page, out);
}

// The default push button of the dialog or its open pages that can be pressed.
std::pair<Dialog*, int> DefaultButton(Dialog& d) {
    // A disabled default button is passed over, so Return reports failure until it is enabled.
    // DialogAnswerQueue::Run relies on that to try the key again.
    for (const DialogControl& c : d.controls())
        if (c.is_default && c.kind == ControlKind::Button && TakesKeyFocus(c)) return {&d, c.id};
    for (const auto& page : d.pages())
        if (auto found = DefaultButton(*page); found.first) return found;
    return {nullptr, 0};
}

}  // namespace

void Dialog::SetKeyFocus(Dialog& holder, int id) {
    // The whole tree has one focus, kept in the root as two numbers. If the page is destroyed they
    // simply find nothing, where a pointer would dangle.
    Dialog& r = root();
    r.key_focus_template_ = holder.template_id();
    r.key_focus_id_ = id;
}

DialogControl* Dialog::KeyFocusControl(Dialog** holder) {
    Dialog& r = root();
    Dialog* d = r.key_focus_id_ ? FindOpenDialog(r, r.key_focus_template_) : nullptr;
    DialogControl* c = d ? d->Item(r.key_focus_id_) : nullptr;
    // The focus is reported as absent while its control is disabled or hidden, but the stored
    // numbers stay, so that Tab can continue from that place.
    if (c && !TakesKeyFocus(*c)) c = nullptr;
    if (holder) *holder = c ? d : nullptr;
    return c;
}

bool Dialog::HasKeyFocus(int id) {
    Dialog* holder = nullptr;
    const DialogControl* c = KeyFocusControl(&holder);
    // Control ids may repeat between a dialog and its pages, so the holder is compared as well.
    return c && holder == this && c->id == id;
}

// Returns whether the key was used. All keys act on the whole tree, whichever page the call is
// made on.
bool Dialog::PressKey(UINT vk, bool shift) {
    if (ended()) return false;
    Dialog& r = root();
    Dialog* holder = nullptr;
    DialogControl* focused = KeyFocusControl(&holder);
    if (vk == VK_ESCAPE) {
        // Closes the root even when the focus is on a page.
        r.Close();
        return true;
    }
    if (vk == VK_TAB) {
        // From where the focus was (a control disabled or hidden meanwhile
        // included) on to the next control that takes it.
        std::vector<std::pair<Dialog*, int>> order;
        CollectTabOrder(r, &order);
        const int n = int(order.size());
        int at = -1;
        Dialog* was = r.key_focus_id_ ? FindOpenDialog(r, r.key_focus_template_) : nullptr;
        for (int i = 0; i < n && was; ++i)
            if (order[size_t(i)].first == was && order[size_t(i)].second == r.key_focus_id_) at = i;
        if (at < 0) at = shift ? 0 : n - 1;  // none yet: the first (or, backwards, the last)
        int next = -1;
        for (int step = 1; step <= n && next < 0; ++step) {
            // The added n keeps the index from going negative: from 0 backwards in a list of 5, -1
            // becomes 4. The last step returns to the starting control, so a lone focusable
            // control keeps the focus.
            const int i = ((at + (shift ? -step : step)) % n + n) % n;
            const DialogControl* c = order[size_t(i)].first->Item(order[size_t(i)].second);
            if (c && TakesKeyFocus(*c)) next = i;
        }
        // Covers an empty list as well as one where nothing can take the focus.
        if (next < 0) return false;
        Dialog& to = *order[size_t(next)].first;
        const int id = order[size_t(next)].second;
        // An edit field that gets the focus gets the typing too.
        if (const DialogControl* c = to.Item(id); c && c->kind == ControlKind::Edit) to.FocusItem(id);
        SetKeyFocus(to, id);
        return true;
    }
    if (vk == VK_LEFT || vk == VK_RIGHT) {
        // A focused tab strip: the arrows choose the page beside (no wrap).
        if (!focused || focused->kind != ControlKind::Tab) return false;
        const int to = focused->selection + (vk == VK_LEFT ? -1 : 1);
        // At the first or last page the arrow still counts as used, so an answering host does not
        // wait and repeat it.
        if (to < 0 || to >= int(focused->items.size())) return true;
        return holder->Choose(focused->id, to);
    }
    if (vk == VK_SPACE) {
        if (!focused) return false;
        const ControlKind k = focused->kind;
        if (k != ControlKind::Button && k != ControlKind::Checkbox && k != ControlKind::Radio && k != ControlKind::Link)
            return false;
        return holder->Click(focused->id);
    }
    if (vk == VK_RETURN) {
        // A focused button takes Return before the default button does.
        if (focused && focused->kind == ControlKind::Button) return holder->Click(focused->id);
        auto [d, id] = DefaultButton(r);
        return d && d->Click(id);
    }
    return false;
}

// The control's state and the focus change before the event, so the controller reads the new
// state. The control is not touched after the event because the handler may have destroyed it.
bool Dialog::Click(int id) {
    if (!Usable(id)) return false;
    DialogControl* c = Item(id);
    if (TakesKeyFocus(*c)) SetKeyFocus(*this, id);
    if (c->kind == ControlKind::Checkbox) c->checked = !c->checked;
    if (c->kind == ControlKind::Radio) c->checked = true;
    // Links report through OnNotify, the other kinds through OnCommand.
    if (c->kind == ControlKind::Link) {
        controller_->OnNotify(*this, id, NM_CLICK);
        return true;
    }
    controller_->OnCommand(*this, id, BN_CLICKED);
    return true;
}

bool Dialog::SetCheck(int id, bool on) {
    if (!Usable(id)) return false;
    // Click toggles a check box, so the opposite is set first: to switch it on, checked becomes
    // false and the click makes it true. The controller sees an ordinary click.
    Item(id)->checked = !on;
    return Click(id);
}

bool Dialog::Choose(int id, int index) {
    if (!Usable(id)) return false;
    DialogControl* c = Item(id);
    if (index < 0 || index >= int(c->items.size())) return false;
    // Choosing the line that is already selected sends the event again.
    c->selection = index;
    if (c->kind == ControlKind::Tab)
        controller_->OnNotify(*this, id, TCN_SELCHANGE);
    else
        controller_->OnCommand(*this, id, CBN_SELCHANGE);
    return true;
}

// Typing past an edit field's limit: what fits of it, the caret after that
// (the host takes back the rest). False when nothing of it fits.
bool Dialog::TypeWithinLimit(DialogControl& c, const std::string& cp932) {
    // The caret moves even when nothing fits, but the return value then keeps the caller from
    // sending EN_CHANGE for an unchanged text.
    size_t caret = 0;
    const std::string held = HeldToLimit(c.text, cp932, size_t(c.text_limit), &caret);
    c.selection_start = c.selection_end = int(caret);
    c.caret_requested = true;
    if (held == c.text) return false;
    c.text = held;
    return true;
}

// `cp932` is the field's complete new text, not the keys pressed. The limit counts characters, so
// a double-byte character uses one place.
bool Dialog::Type(int id, const std::string& cp932) {
    if (!Usable(id)) return false;
    DialogControl* c = Item(id);
    if (c->text_limit > 0 && CharacterCount(cp932) > size_t(c->text_limit)) {
        focus_id_ = id;
        if (TypeWithinLimit(*c, cp932)) controller_->OnCommand(*this, id, EN_CHANGE);
        // True even when nothing fitted: the typing was dealt with, and the field holds what it
        // may.
        return true;
    }
    c->text = cp932;
    // A selection past the new text ends with it.
    c->selection_end = std::min(c->selection_end, int(cp932.size()));
    c->selection_start = std::min(c->selection_start, c->selection_end);
    focus_id_ = id;
    controller_->OnCommand(*this, id, EN_CHANGE);
    return true;
}

bool Dialog::Type(int id, const std::string& cp932, int selection_start, int selection_end) {
    if (!Usable(id)) return false;
    DialogControl* c = Item(id);
    // Beyond the limit the given selection no longer matches the text that is kept, so the plain
    // form places the caret.
    if (c->text_limit > 0 && CharacterCount(cp932) > size_t(c->text_limit)) return Type(id, cp932);
    c->text = cp932;
    const int size = int(cp932.size());
    // A selection made backwards is put in order before it is held to the text: (7, 3) in a text
    // of 5 bytes becomes 3 to 5.
    const auto [low, high] = std::minmax(selection_start, selection_end);
    c->selection_start = std::clamp(low, 0, size);
    c->selection_end = std::clamp(high, 0, size);
    focus_id_ = id;
    controller_->OnCommand(*this, id, EN_CHANGE);
    return true;
}

namespace {

// A range may run either way (an up-down's may run downwards).
int HoldToRange(const DialogControl& c, int position) {
    // std::clamp needs its lower bound first, which a downward range would not give.
    return std::clamp(position, std::min(c.range_min, c.range_max), std::max(c.range_min, c.range_max));
}

// The whole text as a signed decimal number, as an up-down reads its buddy.
bool BuddyNumber(const std::string& text, int* out) {
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    // Refuses an empty text and a lone "-". On failure *out is left as it was, so Spin goes on
    // from the control's own position.
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        // Stopping at 2^40 keeps long digit strings from overflowing while staying beyond the int
        // range, so "99999999999999" ends up as 2147483647.
        v = std::min(v * 10 + (text[i] - '0'), 1LL << 40);
    }
    *out = int(std::clamp<long long>(text[0] == '-' ? -v : v, INT32_MIN, INT32_MAX));
    return true;
}

}  // namespace

// Serves trackbars and up-downs. An up-down also writes its number into the buddy field, and that
// change is reported before the scroll.
bool Dialog::Slide(int id, int position) {
    if (!Usable(id)) return false;
    DialogControl* c = Item(id);
    c->position = HoldToRange(*c, position);
    const int buddy = c->kind == ControlKind::UpDown ? c->buddy : 0;
    // Copied because the EN_CHANGE handler may destroy or move the control that `c` points to.
    const int now = c->position;
    if (buddy && Item(buddy)) {
        Item(buddy)->text = std::to_string(now);
        controller_->OnCommand(*this, buddy, EN_CHANGE);
        if (ended() || !Item(id)) return true;
    }
    controller_->OnScroll(*this, id, SB_THUMBPOSITION, now);
    return true;
}

bool Dialog::Spin(int id, bool up) {
    if (!Usable(id) || Item(id)->kind != ControlKind::UpDown) return false;
    DialogControl* c = Item(id);
    int from = c->position;
    // A number typed into the buddy field takes precedence over the stored position, but is held
    // to the range before stepping.
    if (DialogControl* b = c->buddy ? Item(c->buddy) : nullptr; b && BuddyNumber(b->text, &from))
        from = HoldToRange(*c, from);
    // Up moves towards range_max: +1 in a range from 0 to 100, -1 in one from 100 to 0.
    const int step = (c->range_max >= c->range_min) == up ? 1 : -1;
    const int to = HoldToRange(*c, from + step);
    // Sent before anything changes, and also at the end of the range. With range 0 to 10 and "12"
    // in the buddy, up starts from 10, stays there, and this is the single event.
    controller_->OnNotify(*this, id, UDN_DELTAPOS);
    // The handler may have ended the dialog or destroyed the control, so the pointer is fetched
    // again before it is written through.
    if (ended() || !(c = Item(id)) || to == from) return true;
    c->position = to;
    if (c->buddy && Item(c->buddy)) {
        Item(c->buddy)->text = std::to_string(to);
        controller_->OnCommand(*this, c->buddy, EN_CHANGE);
        if (ended() || !Item(id)) return true;
    }
    controller_->OnScroll(*this, id, SB_THUMBPOSITION, to);
    // Tells the controller that the arrow was released. It is left out if the position event ended
    // the dialog or removed the control.
    if (!ended() && Item(id)) controller_->OnScroll(*this, id, SB_ENDSCROLL, to);
    return true;
}

SIZE Dialog::Size() const { return SIZE{LONG(template_->w) + grown_.cx, LONG(template_->h) + grown_.cy}; }

void Dialog::Grow(int width, int height) {
    // Adds up over several calls, in the template's dialog units, and Size includes the total. A
    // negative amount shrinks the dialog.
    grown_.cx += width;
    grown_.cy += height;
}

void Dialog::InvalidateItem(int id) {
    if (DialogControl* c = Item(id)) c->needs_paint = true;
}

SIZE Dialog::ItemPixelSize(int id) {
    const DialogControl* c = Item(id);
    if (!c) return SIZE{};
    return SIZE{LONG(c->w) * kDialogUnitPixels, LONG(c->h) * kDialogUnitPixels};
}

bool Dialog::PaintItem(int id, Gdiplus::Bitmap& target) {
    DialogControl* c = Item(id);
    if (!c || c->kind != ControlKind::OwnerStatic) return false;
    const SIZE size = ItemPixelSize(id);
    // A larger bitmap is accepted, and the drawing uses its top left part.
    if (LONG(target.GetWidth()) < size.cx || LONG(target.GetHeight()) < size.cy) return false;
    // Cleared before the controller draws, so an InvalidateItem made while drawing asks for
    // another painting and is not lost.
    c->needs_paint = false;
    ++c->paints;
    Gdiplus::Graphics graphics(&target);
    if (graphics.GetLastStatus() != Gdiplus::Ok) return false;
    graphics.Clear(Gdiplus::Color(0xFFFFFFFFu));
    controller_->OnDrawItem(*this, id, graphics, RECT{0, 0, size.cx, size.cy});
    return true;
}

bool Dialog::FireTimer(UINT_PTR id) {
    // The timer stays set after it fires, so it repeats until KillTimer removes it.
    if (!timers_.count(id) || ended()) return false;
    controller_->OnTimer(*this, id);
    return true;
}

void Dialog::Close() {
    // The controller decides: the default OnClose ends with IDCANCEL, but another may leave the
    // dialog open, so callers check ended() afterwards.
    if (!ended()) controller_->OnClose(*this);
}

// On success `pixels` holds the rows from top to bottom without gaps, 4 bytes per pixel. On
// failure both outputs stay unchanged.
bool PaintItemPixels(Dialog& d, int id, std::vector<uint32_t>* pixels, SIZE* size) {
    const SIZE want = d.ItemPixelSize(id);
    const DialogControl* c = d.Item(id);
    if (!c || c->kind != ControlKind::OwnerStatic || want.cx <= 0 || want.cy <= 0) return false;
    // Counted: the program's own start-up, when there is one, stays.
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    bool painted = false;
    {
        // The inner block destroys the bitmap before GdiplusShutdown, which GDI+ objects must not
        // outlive.
        Gdiplus::Bitmap bitmap(want.cx, want.cy, Gdiplus::PixelFormat32bppARGB);
        if (bitmap.GetLastStatus() == Gdiplus::Ok && d.PaintItem(id, bitmap)) {
            pixels->resize(size_t(want.cx) * size_t(want.cy));
            for (LONG y = 0; y < want.cy; ++y)
                std::memcpy(pixels->data() + size_t(y) * size_t(want.cx), bitmap.Row(int(y)), size_t(want.cx) * 4);
            *size = want;
            painted = true;
        }
    }
    Gdiplus::GdiplusShutdown(token);
    return painted;
}

std::string DialogName(const Dialog& d) { return "Dialog " + std::to_string(d.template_id()); }

DialogControl* ControlFromHandle(HWND control, Dialog** dialog) {
    HandleTable& h = Handles();
    auto it = h.controls.find(control);
    if (it == h.controls.end()) return nullptr;
    if (dialog) *dialog = it->second.first;
    // Goes through Item, so the pointer is current even if the controls have moved since the
    // handle was issued.
    return it->second.first->Item(it->second.second);
}

Dialog* DialogFromHandle(HWND dialog) {
    HandleTable& h = Handles();
    auto it = h.dialogs.find(dialog);
    return it == h.dialogs.end() ? nullptr : it->second;
}

DialogHost& cancelling_dialog_host() {
    static CancellingHost h;
    return h;
}

// Asked anew at each call, in this order: the host set by the program, the answers file, the
// native host.
DialogHost& dialog_host() {
    if (g_set_host) return *g_set_host;
    if (DialogHost* answers = dialogs_detail::answers_file_host()) return *answers;
    return dialogs_detail::native_dialog_host();
}

// Null returns to the default order. The caller keeps ownership and must reset it before
// destroying the host.
void set_dialog_host(DialogHost* host) { g_set_host = host; }

POINT DialogPositionOver(const RECT& owner, SIZE size, const RECT& screen) {
    LONG x = owner.left + (owner.right - owner.left - size.cx) / 2;
    LONG y = owner.top + (owner.bottom - owner.top - size.cy) / 2;
    // The lower bound is applied last, so a dialog wider than the screen starts at its left edge.
    // A width of 200 over an owner from -400 to 400 gives -100, which becomes 0 on a screen
    // starting at 0.
    x = std::max(screen.left, std::min(x, screen.right - size.cx));
    y = std::max(screen.top, std::min(y, screen.bottom - size.cy));
    return POINT{x, y};
}

INT_PTR DialogBoxParamA(HINSTANCE, int template_id, HWND owner, DialogController& controller, LPARAM param) {
    const DialogTemplate* t = FindDialogTemplate(template_id);
    if (!t) {
        log_printf("DialogBoxParamA: no dialog template %d", template_id);
        return -1;
    }
    Dialog d(*t, controller, nullptr);
    RECT owner_rect{};
    if (owner && GetWindowRect(owner, &owner_rect)) d.set_owner_rect(owner_rect);
    controller.OnInit(d, param);
    // A controller may end the dialog during OnInit; it is then never shown, but its pages and
    // OnDestroy are still dealt with.
    if (!d.ended()) dialog_host().Run(d);
    while (!d.pages().empty()) d.DestroyPage(d.pages().back().get());
    controller.OnDestroy(d);
    // Read after OnDestroy, while the local dialog still exists.
    return d.result();
}

// ---- modeless dialogs: a window of its own, answered by a procedure or a controller

namespace {

constexpr const char* kModelessClass = "OrvenModelessDialog";

// The controller of a dialog whose procedure answers: what the player does
// goes to the procedure as the window's messages.
class ProcedureController final : public DialogController {
public:
    explicit ProcedureController(HWND window) : window_(window) {}
    void OnCommand(Dialog& d, int id, int notify) override {
        const DialogControl* c = d.Item(id);
        // Sent to the window, not straight to the procedure, so player actions take the same path
        // through ModelessWindowProc as other messages. The control's handle goes in lparam, null
        // if it no longer exists.
        SendMessageA(window_, WM_COMMAND, MAKEWPARAM(WORD(id), WORD(notify)),
                     LPARAM(reinterpret_cast<intptr_t>(c ? c->handle : nullptr)));
    }
    void OnTimer(Dialog&, UINT_PTR timer) override { SendMessageA(window_, WM_TIMER, WPARAM(timer), 0); }
    void OnClose(Dialog&) override { SendMessageA(window_, WM_CLOSE, 0, 0); }

private:
    HWND window_;
};

struct ModelessEntry {
    std::shared_ptr<Dialog> dialog;
    DLGPROC proc = nullptr;                  // the procedure form
    DialogController* controller = nullptr;  // the controller form
    // Exists in the procedure form, where the Dialog needs a controller to report to.
    std::unique_ptr<ProcedureController> forward;
    DialogHost* host = nullptr;  // told of the dialog once it was initialised
    // HideModeless is called just for dialogs the host was told of, not for one destroyed during
    // its initialisation.
    bool shown = false;
    // Set from WM_DESTROY on, so that neither an ended dialog nor DestroyModelessDialog starts a
    // second destruction.
    bool destroying = false;
};

// The entries are held by pointer, so they stay where they are when a handler opens or destroys
// another dialog and the vector shifts.
std::vector<std::pair<HWND, std::unique_ptr<ModelessEntry>>>& Modeless() {
    static std::vector<std::pair<HWND, std::unique_ptr<ModelessEntry>>> list;
    return list;
}

ModelessEntry* FindModeless(HWND window) {
    for (auto& [h, e] : Modeless())
        if (h == window) return e.get();
    return nullptr;
}

// The controller form: the window's messages become the controller's events.
// Returns true when the message was handled.
// The entry may go while the controller runs (it destroys the window); the
// dialog is kept until the event returns.
bool ControllerMessage(ModelessEntry& e, UINT msg, WPARAM wp, LPARAM lp) {
    std::shared_ptr<Dialog> keep = e.dialog;
    Dialog& d = *keep;
    DialogController& c = *e.controller;
    switch (msg) {
        case WM_INITDIALOG: c.OnInit(d, lp); return true;
        case WM_COMMAND: c.OnCommand(d, LOWORD(wp), HIWORD(wp)); return true;
        // A timer id the dialog does not have counts as unhandled and goes on to DefWindowProcA.
        case WM_TIMER: return d.FireTimer(UINT_PTR(wp));
        case WM_CLOSE: d.Close(); return true;
        case WM_DESTROY:
            while (!d.pages().empty()) d.DestroyPage(d.pages().back().get());
            c.OnDestroy(d);
            return true;
        case WM_NCDESTROY: return false;
        default: return c.OnMessage(d, msg, wp, lp);
    }
}

// Order matters on destruction: the host hides the dialog, then the procedure or controller is
// told, and the entry is removed with the last message, WM_NCDESTROY.
LRESULT ModelessWindowProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
    ModelessEntry* e = FindModeless(window);
    if (e && msg == WM_DESTROY) {
        e->destroying = true;
        if (e->shown) e->host->HideModeless(*e->dialog);
    }
    // Neither form touches `e` after its answer: the answer may destroy the window.
    LRESULT handled = 0;
    if (e && e->proc)
        handled = e->proc(window, msg, wp, lp);
    else if (e && e->controller)
        handled = ControllerMessage(*e, msg, wp, lp) ? 1 : 0;
    if (msg == WM_NCDESTROY) {
        // The window is gone: so is its dialog (a host holding it keeps it
        // until it lets go).
        std::erase_if(Modeless(), [window](const auto& p) { return p.first == window; });
        return 0;
    }
    // A controller's dialog that ended is destroyed (there is no modal loop to leave).
    e = FindModeless(window);
    // Checked after every message, so End called from any event closes the window. The nested
    // WM_DESTROY finds `destroying` set and does not come back here.
    if (e && e->controller && !e->destroying && e->dialog->ended()) {
        DestroyWindow(window);
        return handled;
    }
    if (handled) return handled;
    // Unhandled initialisation needs no default processing, so it is answered here.
    if (msg == WM_INITDIALOG) return 0;
    return DefWindowProcA(window, msg, wp, lp);
}

// Registered on every creation: a second registration fails harmlessly, and
// a platform started afresh (tests) gets the class again.
void RegisterModelessClass() {
    WNDCLASSEXA wc{};
    wc.lpfnWndProc = &ModelessWindowProc;
    wc.lpszClassName = kModelessClass;
    RegisterClassExA(&wc);
}

// Both forms: the window (hidden), its dialog and the entry, WM_INITDIALOG.
HWND CreateModeless(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc,
                    DialogController* controller, LPARAM param) {
    RegisterModelessClass();
    const SIZE size = DialogWindowSize(t);
    const std::string title = text::Utf8ToCp932(t.caption_utf8 ? t.caption_utf8 : "");
    // Created without WS_VISIBLE. Messages sent during creation arrive before an entry exists and
    // get the default handling.
    HWND window = CreateWindowExA(0, kModelessClass, title.c_str(), WS_POPUP | WS_CAPTION | WS_SYSMENU,
                                  CW_USEDEFAULT, CW_USEDEFAULT, int(size.cx), int(size.cy), owner, nullptr,
                                  instance, nullptr);
    if (!window) {
        log_printf("CreateDialogParamA: no window for dialog %d", t.id);
        return nullptr;
    }
    // A dialog left over from windows that went without being destroyed
    // (a platform started afresh) never answers for the new window.
    std::erase_if(Modeless(), [window](const auto& p) { return p.first == window; });
    auto entry = std::make_unique<ModelessEntry>();
    entry->proc = proc;
    entry->controller = controller;
    if (!controller) entry->forward = std::make_unique<ProcedureController>(window);
    // The window becomes the dialog's handle, so controllers and hooks that use d.handle() address
    // the real window.
    entry->dialog = std::make_shared<Dialog>(t, controller ? *controller : *entry->forward, nullptr, window);
    // Remembered so that the host that shows the dialog is also the one told to hide it, even if
    // the current host changes in between.
    entry->host = &dialog_host();
    // Must come before WM_INITDIALOG, which ModelessWindowProc can deliver only to a window it
    // finds in the list.
    Modeless().emplace_back(window, std::move(entry));
    SendMessageA(window, WM_INITDIALOG, 0, param);
    // The initialisation may have destroyed it already.
    ModelessEntry* made = FindModeless(window);
    if (!made || !IsWindow(window)) return nullptr;
    // Set before the host is called, so that a destruction during ShowModeless still leads to
    // HideModeless.
    made->shown = true;
    made->host->ShowModeless(*made->dialog);
    return window;
}

}  // namespace

SIZE DialogWindowSize(const DialogTemplate& t) {
    // Uses the template's size alone; what Grow adds later is not included.
    return SIZE{LONG(t.w * kDialogUnitPixels + 16), LONG(t.h * kDialogUnitPixels + 16)};
}

HWND CreateDialogParamA(HINSTANCE instance, int template_id, HWND owner, DialogController& controller,
                        LPARAM param) {
    const DialogTemplate* t = FindDialogTemplate(template_id);
    if (!t) {
        log_printf("CreateDialogParamA: no dialog template %d", template_id);
        return nullptr;
    }
    // Checked before the window is made, so a host without modeless support never sees OnInit run.
    if (!dialog_host().SupportsModeless()) {
        log_printf("CreateDialogParamA: dialog %d: modeless dialogs cannot be shown here", template_id);
        return nullptr;
    }
    HWND window = CreateModeless(instance, *t, owner, nullptr, &controller, param);
    // Initialised (unless that destroyed it already): it shows.
    if (window) ShowWindow(window, SW_SHOW);
    return window;
}

HWND CreateDialogParamA(HINSTANCE instance, int template_id, HWND owner, DLGPROC proc, LPARAM param) {
    const DialogTemplate* t = FindDialogTemplate(template_id);
    if (!t) {
        log_printf("CreateDialogParamA: no dialog template %d", template_id);
        return nullptr;
    }
    // The window stays hidden in this form; showing it is left to the caller.
    return CreateModeless(instance, *t, owner, proc, nullptr, param);
}

BOOL DestroyModelessDialog(HWND dialog) {
    ModelessEntry* e = FindModeless(dialog);
    // FALSE for an unknown window and for one already being destroyed, so a call from within
    // OnDestroy does nothing.
    if (!e || e->destroying) return FALSE;
    return DestroyWindow(dialog);
}

Dialog* ModelessDialog(HWND window) {
    ModelessEntry* e = FindModeless(window);
    // The pointer is valid while the window exists; KeepModelessDialog is for callers that need
    // the dialog longer.
    return e ? e->dialog.get() : nullptr;
}

std::shared_ptr<Dialog> KeepModelessDialog(HWND window) {
    ModelessEntry* e = FindModeless(window);
    // Shares ownership, so the object outlasts the removal of its entry at WM_NCDESTROY.
    return e ? e->dialog : nullptr;
}

// Returns a copy of the handles, so the caller can destroy dialogs while going through it.
std::vector<HWND> ModelessDialogs() {
    std::vector<HWND> out;
    for (const auto& p : Modeless()) out.push_back(p.first);
    return out;
}

}  // namespace win
