#include "platform/dialogs/dialog.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/dialogs/answers.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/debug.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"

namespace win {

namespace {

// Live dialogs and their controls by handle (the tooltip attachment and the
// other callers that hold a control handle find the control through it).
struct HandleTable {
    uintptr_t next = 0x7D000000u;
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

DialogHost* g_set_host = nullptr;

// Logs the dialog and ends it as its close box does.
class CancellingHost final : public DialogHost {
public:
    void Run(Dialog& d) override {
        log_printf("%s: no display to show it on; it is cancelled", DialogName(d).c_str());
        d.Close();
        if (!d.ended()) d.End(IDCANCEL);
    }
    int MessageBox(Dialog*, const std::string& text, const std::string& caption, UINT type) override {
        return win::MessageBoxA(nullptr, text.c_str(), caption.c_str(), type);
    }
    bool Interactive() const override { return false; }
};

}  // namespace

void DialogController::OnClose(Dialog& d) { d.End(IDCANCEL); }

Dialog::Dialog(const DialogTemplate& t, DialogController& controller, Dialog* parent)
    : template_(&t), controller_(&controller), parent_(parent), handle_(NewHandle()) {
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
    for (const DialogControl& c : controls_) h.controls.erase(c.handle);
}

Dialog& Dialog::root() {
    Dialog* d = this;
    while (d->parent_) d = d->parent_;
    return *d;
}

bool Dialog::root_ended() const {
    const Dialog* d = this;
    while (d->parent_) d = d->parent_;
    return d->ended_;
}

DialogControl* Dialog::AddControl(DialogControl control, int after_id) {
    control.handle = NewHandle();
    auto at = controls_.end();
    for (auto it = controls_.begin(); it != controls_.end(); ++it)
        if (it->id == after_id && it->handle) at = it + 1;
    at = controls_.insert(at, std::move(control));
    Handles().controls[at->handle] = {this, at->id};
    return &*at;
}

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
void Dialog::DestroyItem(int id) {
    DialogControl* c = Item(id);
    if (!c) return;
    Handles().controls.erase(c->handle);
    c->handle = nullptr;
    c->visible = false;
}
int Dialog::AddItem(int id, const std::string& cp932, LPARAM data) {
    DialogControl* c = Item(id);
    if (!c) return -1;
    c->items.push_back(DialogItem{cp932, data});
    return int(c->items.size()) - 1;
}
void Dialog::ResetItems(int id) {
    if (DialogControl* c = Item(id)) {
        c->items.clear();
        c->selection = -1;
    }
}
void Dialog::SelectItem(int id, int index) {
    DialogControl* c = Item(id);
    if (!c) return;
    c->selection = index >= 0 && index < int(c->items.size()) ? index : -1;
}
int Dialog::ItemSelection(int id) {
    DialogControl* c = Item(id);
    return c ? c->selection : -1;
}
LPARAM Dialog::ItemData(int id, int index) {
    DialogControl* c = Item(id);
    if (!c || index < 0 || index >= int(c->items.size())) return 0;
    return c->items[size_t(index)].data;
}
int Dialog::ItemCount(int id) {
    DialogControl* c = Item(id);
    return c ? int(c->items.size()) : 0;
}

void Dialog::End(INT_PTR result) {
    // A page ends the dialog it sits in.
    Dialog& r = root();
    if (r.ended_) return;
    r.ended_ = true;
    r.result_ = result;
}

void Dialog::SetTimer(UINT_PTR id, UINT ms) { timers_[id] = ms; }
void Dialog::KillTimer(UINT_PTR id) { timers_.erase(id); }

Dialog* Dialog::CreatePage(int template_id, DialogController& controller, LPARAM param) {
    const DialogTemplate* t = FindDialogTemplate(template_id);
    if (!t) {
        log_printf("CreateDialogParamA: no dialog template %d", template_id);
        return nullptr;
    }
    pages_.push_back(std::make_unique<Dialog>(*t, controller, this));
    Dialog* page = pages_.back().get();
    controller.OnInit(*page, param);
    return page;
}

void Dialog::DestroyPage(Dialog* page) {
    auto it = std::find_if(pages_.begin(), pages_.end(), [&](const auto& p) { return p.get() == page; });
    if (it == pages_.end()) return;
    std::unique_ptr<Dialog> gone = std::move(*it);
    pages_.erase(it);
    while (!gone->pages_.empty()) gone->DestroyPage(gone->pages_.back().get());
    gone->controller().OnDestroy(*gone);
}

int Dialog::MessageBox(const std::string& text_cp932, const std::string& caption_cp932, UINT type) {
    return dialog_host().MessageBox(this, text_cp932, caption_cp932, type);
}

bool Dialog::Usable(int id) {
    DialogControl* c = Item(id);
    return c && c->visible && c->enabled && !ended();
}

bool Dialog::Click(int id) {
    if (!Usable(id)) return false;
    DialogControl* c = Item(id);
    if (c->kind == ControlKind::Checkbox) c->checked = !c->checked;
    if (c->kind == ControlKind::Radio) c->checked = true;
    if (c->kind == ControlKind::Link) {
        controller_->OnNotify(*this, id, NM_CLICK);
        return true;
    }
    controller_->OnCommand(*this, id, BN_CLICKED);
    return true;
}

bool Dialog::SetCheck(int id, bool on) {
    if (!Usable(id)) return false;
    Item(id)->checked = !on;
    return Click(id);
}

bool Dialog::Choose(int id, int index) {
    if (!Usable(id)) return false;
    DialogControl* c = Item(id);
    if (index < 0 || index >= int(c->items.size())) return false;
    c->selection = index;
    if (c->kind == ControlKind::Tab)
        controller_->OnNotify(*this, id, TCN_SELCHANGE);
    else
        controller_->OnCommand(*this, id, CBN_SELCHANGE);
    return true;
}

bool Dialog::Type(int id, const std::string& cp932) {
    if (!Usable(id)) return false;
    Item(id)->text = cp932;
    controller_->OnCommand(*this, id, EN_CHANGE);
    return true;
}

bool Dialog::Slide(int id, int position) {
    if (!Usable(id)) return false;
    DialogControl* c = Item(id);
    c->position = std::clamp(position, c->range_min, c->range_max);
    controller_->OnScroll(*this, id, SB_THUMBPOSITION, c->position);
    return true;
}

bool Dialog::FireTimer(UINT_PTR id) {
    if (!timers_.count(id) || ended()) return false;
    controller_->OnTimer(*this, id);
    return true;
}

void Dialog::Close() {
    if (!ended()) controller_->OnClose(*this);
}

std::string DialogName(const Dialog& d) { return "Dialog " + std::to_string(d.template_id()); }

DialogControl* ControlFromHandle(HWND control, Dialog** dialog) {
    HandleTable& h = Handles();
    auto it = h.controls.find(control);
    if (it == h.controls.end()) return nullptr;
    if (dialog) *dialog = it->second.first;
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

DialogHost& dialog_host() {
    if (g_set_host) return *g_set_host;
    if (DialogHost* answers = dialogs_detail::answers_file_host()) return *answers;
    return dialogs_detail::native_dialog_host();
}

void set_dialog_host(DialogHost* host) { g_set_host = host; }

INT_PTR DialogBoxParamA(HINSTANCE, int template_id, HWND, DialogController& controller, LPARAM param) {
    const DialogTemplate* t = FindDialogTemplate(template_id);
    if (!t) {
        log_printf("DialogBoxParamA: no dialog template %d", template_id);
        return -1;
    }
    Dialog d(*t, controller, nullptr);
    controller.OnInit(d, param);
    if (!d.ended()) dialog_host().Run(d);
    while (!d.pages().empty()) d.DestroyPage(d.pages().back().get());
    controller.OnDestroy(d);
    return d.result();
}

namespace {
std::map<HWND, std::unique_ptr<Dialog>>& ModelessDialogs() {
    static std::map<HWND, std::unique_ptr<Dialog>> live;
    return live;
}
}  // namespace

HWND CreateDialogParamA(HINSTANCE, int template_id, HWND, DialogController& controller, LPARAM param) {
    const DialogTemplate* t = FindDialogTemplate(template_id);
    if (!t) {
        log_printf("CreateDialogParamA: no dialog template %d", template_id);
        return nullptr;
    }
    if (!dialog_host().SupportsModeless()) {
        log_printf("CreateDialogParamA: dialog %d: modeless dialogs cannot be shown here", template_id);
        return nullptr;
    }
    auto owned = std::make_unique<Dialog>(*t, controller, nullptr);
    Dialog* d = owned.get();
    HWND handle = d->handle();
    ModelessDialogs()[handle] = std::move(owned);
    controller.OnInit(*d, param);
    // The initialisation may have destroyed it already.
    if (ModelessDialogs().count(handle)) dialog_host().ShowModeless(*d);
    return ModelessDialogs().count(handle) ? handle : nullptr;
}

Dialog* ModelessDialog(HWND dialog) {
    auto it = ModelessDialogs().find(dialog);
    return it == ModelessDialogs().end() ? nullptr : it->second.get();
}

BOOL DestroyModelessDialog(HWND dialog) {
    auto it = ModelessDialogs().find(dialog);
    if (it == ModelessDialogs().end()) return FALSE;
    // Out of the table first, so that a destroy from inside OnDestroy does nothing.
    std::unique_ptr<Dialog> gone = std::move(it->second);
    ModelessDialogs().erase(it);
    dialog_host().HideModeless(*gone);
    while (!gone->pages().empty()) gone->DestroyPage(gone->pages().back().get());
    gone->controller().OnDestroy(*gone);
    return TRUE;
}

}  // namespace win
