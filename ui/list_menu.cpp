// List menus: the menu list, layout of a menu's windows on the character grid,
// message pop-ups, sibling rings, destruction, and the hand-over to the script
// process and back.
#include "ui/list_menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_texture.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/win32/text.h"
#include "shell/cursor.h"
#include "shell/process.h"
#include "shell/process_names.h"
#include "shell/shell_state.h"
#include "ui/balloon.h"
#include "ui/view_scale.h"

namespace {

// Builds menus out of framed windows, links them as parents, children and sibling rings, and takes
// them down again. The constructor enters each menu in one shared list and the destructor removes
// it, so that list decides whether a menu pointer is still live. Layout turns grid units into
// pixels and creates the windows, and CreatePopup runs it and then fills the first column with the
// split text. Destroy works on a whole ring and its children. ReturnToScript and Resume are a
// pair: the first saves the active window and the second hands it back.
struct ListMenuGlobals {
    std::vector<CListMenu*> menus;  // creation order
    int draw_group = 0;
    CBalloon** shared_help = nullptr;
    CFrameWindow* saved_window = nullptr;
    bool font_cached = false;
    win::LOGFONTA font{};
};

ListMenuGlobals& list_menu_globals() {
    static ListMenuGlobals g;
    return g;
}

// A balloon some other owner already freed (a sweep of the balloon list) is
// forgotten rather than deleted twice.
void ForgetDeadBalloon(CBalloon** cell) {
    if (!cell || !*cell) return;
    if (std::find(CBalloon::GetListBegin(), CBalloon::GetListEnd(), *cell) == CBalloon::GetListEnd()) *cell = nullptr;
}

// Dead balloons must be forgotten before DestroyAll and ClearSharedHelp run, because both paths
// delete whatever the cells still point to. Clearing font_cached makes the next DefaultFont call
// copy the preset again.
void DropAll() {
    for (CListMenu* m : list_menu_globals().menus) ForgetDeadBalloon(m->help_balloon.get());
    ForgetDeadBalloon(list_menu_globals().shared_help);
    CListMenu::DestroyAll();
    CListMenu::ClearSharedHelp();
    ListMenuGlobals& g = list_menu_globals();
    g.draw_group = 0;
    g.saved_window = nullptr;
    g.font_cached = false;
}

const foundation::StateReset kReset("ui.list_menu", foundation::kSubsystemLayer, DropAll);

// The preset is copied on first use and kept until DropAll. Callers get a reference to the shared
// copy, so a caller that needs another height must change its own copy, as SetWindowFont does.
const win::LOGFONTA& DefaultFont() {
    ListMenuGlobals& g = list_menu_globals();
    if (!g.font_cached) {
        g.font = default_font_group[0].logfont;
        g.font_cached = true;
    }
    return g.font;
}

// Replaces the window's font. The old one is deleted and the pointer nulled before the new one is
// requested, so the window never holds a freed font while the new one is made.
void SetWindowFont(CFrameWindow* w, int height) {
    if (!w) return;
    w->font_desc = DefaultFont();
    w->font_desc.lfHeight = height;
    delete w->font;
    w->font = nullptr;
    w->font = D3D_CreateFontIndirectOrNull(w->font_desc);
}

// Visits column and label windows but not the backdrop frame_window. The slots can be null, for
// instance the columns beyond the first in an untitled menu, so f must accept null.
template <class F>
void ForEachWindow(F f) {
    for (CListMenu* m : list_menu_globals().menus) {
        for (CFrameWindow* w : m->column_windows) f(w);
        for (CFrameWindow* w : m->label_windows) f(w);
    }
}

void SetPassive(CFrameWindow* w, bool on) {
    if (!w) return;
    if (on) w->flags |= CFrameWindow::kPassive;
    else w->flags &= ~CFrameWindow::kPassive;
}

}  // namespace

// The new menu takes over its parent's single child slot, replacing whatever was there.
CListMenu::CListMenu(CListMenu* parent_menu) : parent(parent_menu) {
    if (parent) parent->child = this;
    list_menu_globals().menus.push_back(this);
}

CListMenu::~CListMenu() {
    auto& list = list_menu_globals().menus;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The parent's slot is cleared only if it still names this menu, since a newer child may have
    // taken it.
    if (parent && parent->child == this) parent->child = nullptr;
    if (child && child->parent == this) child->parent = nullptr;
    for (D3DTexture* t : icons)
        if (t) t->Release();
    icons.clear();
    DeleteWindows();
    if (help_balloon) delete *help_balloon;
    help_balloon.reset();
    // A sibling ring loses this member.
    if (prev && prev->next == this) prev->next = next != prev ? next : nullptr;
    // In a ring of two, prev and next are the same menu, so the survivor ends with both links
    // null, not linked to itself. In a ring of three the two neighbours are joined to each other.
    if (next && next->prev == this) next->prev = prev != next ? prev : nullptr;
}

// Each pointer is nulled after deletion, so the call can be repeated: Layout makes it on entry and
// on failure, and the destructor makes it again. The highlighted item pointer is dropped along
// with the windows.
void CListMenu::DeleteWindows() {
    if (frame_window) CFrameWindow::Delete(frame_window);
    frame_window = nullptr;
    for (CFrameWindow*& w : label_windows) {
        if (w) CFrameWindow::Delete(w);
        w = nullptr;
    }
    for (CFrameWindow*& w : column_windows) {
        if (w) CFrameWindow::Delete(w);
        w = nullptr;
    }
    highlighted = nullptr;
}

const std::vector<CListMenu*>& CListMenu::List() { return list_menu_globals().menus; }
int CListMenu::DrawGroupCounter() { return list_menu_globals().draw_group; }
bool CListMenu::IsEngineEnabled() { return !is_top_process(process_names::kSystemMenu); }
bool CListMenu::IsActive() { return IsEngineEnabled() && !list_menu_globals().menus.empty(); }

// Compares pointer values only and never dereferences m, so it can be asked about a menu that has
// already been deleted.
bool CListMenu::IsLive(const CListMenu* m) {
    const auto& l = list_menu_globals().menus;
    return m && std::find(l.begin(), l.end(), m) != l.end();
}

CFrameWindow* CListMenu::current_window() const {
    if (current < 0 || size_t(current) >= column_windows.size()) return nullptr;
    return column_windows[size_t(current)];
}

CFrameWindow* CListMenu::Layout(const LayoutParams& p) {
    DeleteWindows();
    const double s = ui::view_scale_or_one();
    const RECT v = shell::shell_state().view_rect;
    const double u = 20.0 * s;
    const int L = int(24.0 * s);
    unsigned flags = p.flags;
    if (parent) flags |= CFrameWindow::kModal;
    x = p.x, y = p.y, width = p.width, rows = p.rows;
    column_count = std::max(1, p.column_count);
    label_windows.assign(size_t(column_count), nullptr);
    column_windows.assign(size_t(column_count), nullptr);
    int dx = int(p.x_offset * 24.0 * s);
    int dy = int(p.y_offset * 24.0 * s);
    ListMenuGlobals& g = list_menu_globals();
    bool ok = true;
    // Without a title only column 0 gets a window, whatever column_count says, and there are no
    // labels or backdrop. Negative values are passed on as kAuto, so the offsets do not apply to
    // them.
    if (!p.title) {
        column_windows[0] = CFrameWindow::Create(
            x < 0 ? CFrameWindow::kAuto : int(x * u) + v.left + dx, y < 0 ? CFrameWindow::kAuto : v.top + y * L + dy,
            width < 0 ? CFrameWindow::kAuto : int(width * u), rows < 0 ? CFrameWindow::kAuto : rows * L, L,
            &CListMenu::HandleEvent, p.user, flags);
        ok = column_windows[0] != nullptr;
    } else {
        const int cw = int(width * u);
        const int n = column_count;
        int gx = x, gy = y;
        // Centring: the whole grid part goes into the position, the remainder
        // (already in pixels) into the offset as it stands.
        if (gx < 0) {
            // At scale 1, with a view 640 wide and one column of width 9, cw is 180 and rest is
            // 230. That gives gx 11 and 10 more pixels in dx, so the window starts at 11 * 20 + 10
            // = 230 from the view's left edge.
            const int rest = (v.right - v.left - n * cw) / 2;
            gx = int(rest / u);
            dx += int(std::fmod(double(rest), u));
        }
        if (gy < 0) {
            const int rest = (v.bottom - v.top - (rows + 1) * L) / 2;
            gy = L > 0 ? rest / L : 0;
            dy += L > 0 ? rest % L : 0;
        }
        const int left = int(gx * u) + v.left + dx;
        const int top = v.top + gy * L + dy;
        for (int i = 0; i < n && ok; ++i) {
            CFrameWindow* c = CFrameWindow::Create(left + i * cw, top + L + int(6 * s), cw, rows * L, L,
                                                   &CListMenu::HandleEvent, p.user, flags | 0x300);
            // Stored before the null test, as the label is below, so that DeleteWindows can find
            // every window already made when a later one fails.
            column_windows[size_t(i)] = c;
            if (!c) {
                ok = false;
                break;
            }
            c->above_offset[0] = 0, c->above_offset[1] = int(-30 * s);
            c->below_offset[0] = 0, c->below_offset[1] = int(-6 * s);
            CFrameWindow* lw = CFrameWindow::Create(left + i * cw, top, cw, rows * L, L, nullptr, nullptr, 0xB12);
            label_windows[size_t(i)] = lw;
            if (!lw) {
                ok = false;
                break;
            }
            FrameWindowItem label;
            label.flags = 10;
            // Only the first column's label carries the title; the others get an empty item, which
            // SetLabelText can address by column.
            label.text = i == 0 ? p.title : "";
            label.colour = 0xFF80FF80u;
            lw->AddItem(label);
        }
        if (ok) {
            // The backdrop spans all columns and is one line taller than they are, the extra line
            // being the label row.
            frame_window = CFrameWindow::Create(left, top, n * cw, (rows + 1) * L, L, nullptr, nullptr, 0x802);
            ok = frame_window != nullptr;
        }
    }
    // The counter advances on every layout, but only a titled menu uses the new number, which ties
    // its columns, labels and backdrop together. Untitled windows stay in group 0.
    g.draw_group += 1;
    const int group = p.title ? g.draw_group : 0;
    const int column_height = int(float(p.font_scale * 20.0f) * s);
    for (CFrameWindow* w : column_windows) {
        if (!w) continue;
        SetWindowFont(w, column_height);
        w->draw_group = group;
    }
    for (CFrameWindow* w : label_windows) {
        if (!w) continue;
        SetWindowFont(w, int(20 * s));
        w->draw_group = group;
    }
    if (frame_window) frame_window->draw_group = group;
    callback = p.callback;
    current = 0;
    if (!ok) {
        // A menu whose windows could not all be made shows nothing.
        DeleteWindows();
        return nullptr;
    }
    return column_windows[0];
}

namespace list_menu_detail {

// Empty pieces are dropped, so "a//b" gives "a" and "b". A null text gives no lines.
std::vector<std::string> PopupTokens(const char* text) {
    std::vector<std::string> out;
    if (!text) return out;
    const size_t n = strnlen(text, 4095);
    std::string cur;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The second byte is copied without being tested, so it can't be taken for a separator. A
        // lead byte at the very end has no partner and is added as an ordinary byte.
        if (win::IsDBCSLeadByte(c) && i + 1 < n) {
            cur.push_back(char(c));
            cur.push_back(text[++i]);
            continue;
        }
        if (c == '\r' || c == '\n' || c == '/') {
            if (!cur.empty()) out.push_back(std::move(cur));
            cur.clear();
            continue;
        }
        cur.push_back(char(c));
    }
    if (!cur.empty()) out.push_back(std::move(cur));
    return out;
}

}  // namespace list_menu_detail

CListMenu* CListMenu::Create(CListMenu* parent_menu, int px, int py, const char* text) {
    return CreatePopup(parent_menu, px, py, text, kPopupFlags);
}

CListMenu* CListMenu::CreateSimple(int px, int py, const char* text, unsigned flags) {
    return CreatePopup(nullptr, px, py, text, flags);
}

// Returns null without creating a menu when the text holds no lines. Otherwise there is one row
// per line and an automatic width, and the menu itself is the window's user data.
CListMenu* CListMenu::CreatePopup(CListMenu* parent_menu, int px, int py, const char* text, unsigned flags) {
    const std::vector<std::string> tokens = list_menu_detail::PopupTokens(text);
    if (tokens.empty()) return nullptr;
    auto* m = new CListMenu(parent_menu);
    LayoutParams p;
    p.x = px, p.y = py, p.width = -1, p.rows = int(tokens.size());
    p.callback = &CListMenu::MessageCallback;
    p.user = m;
    p.flags = flags;
    p.column_count = 1;
    CFrameWindow* w = m->Layout(p);
    if (!w) {
        // The half-built menu goes; nothing else holds it.
        Destroy(m);
        return nullptr;
    }
    for (const std::string& t : tokens) {
        FrameWindowItem item;
        item.flags = 0x0F;
        item.text = t;
        item.colour = 0xFFFFFFFFu;
        w->AddItem(item);
    }
    RECT r{};
    // Sends the cursor to the middle of the last line's bottom edge, one pixel inside it.
    if (CFrameWindow::GetItemRect(w, &r, w->item_count() - 1))
        shell::set_cursor_move_target((r.left + r.right) / 2, r.bottom - 1);
    CFrameWindow::Activate(w);
    return m;
}


// Adds q at the end of p's ring, just before p. With A and B linked, Link(A, C) gives A, B, C and
// back to A. Any links q had are overwritten, so q should not be in another ring. On failure
// nothing has been changed.
CListMenu* CListMenu::Link(CListMenu* p, CListMenu* q) {
    if (!p || !q) return nullptr;
    if (!p->next) {
        q->prev = p;
        q->next = p;
        p->next = q;
    } else {
        CListMenu* r = p;
        // Bounded by the number of live menus: a ring that never comes back is broken.
        size_t steps = list_menu_globals().menus.size() + 1;
        while (r->next != p) {
            r = r->next;
            if (!r || steps-- == 0) return nullptr;
        }
        r->next = q;
        q->prev = r;
        q->next = p;
    }
    p->prev = q;
    return q;
}

// Turning a column on clears the given bits and turning it off sets them, so bits names flags that
// disable. The column and its label change together.
void CListMenu::SetColumnState(int column, bool on, unsigned bits) {
    if (column < 0 || size_t(column) >= column_windows.size()) return;
    CFrameWindow* ws[2] = {column_windows[size_t(column)],
                           size_t(column) < label_windows.size() ? label_windows[size_t(column)] : nullptr};
    for (CFrameWindow* w : ws) {
        if (!w) continue;
        if (on) w->flags &= ~bits;
        else w->flags |= bits;
    }
}

// The index is stored even when it is out of range; current_window then returns null and no window
// is activated.
void CListMenu::SetCurrent(int column) {
    current = column;
    if (CFrameWindow* w = current_window()) CFrameWindow::Activate(w);
}

// Destroys m, every sibling in its ring and their children. All the ring's column and label
// windows are made passive before the first deletion. The step count ends the walk if the links
// never lead back to m.
void CListMenu::Destroy(CListMenu* m) {
    if (!IsLive(m)) {
        log_printf("error menu pointer. %08x", unsigned(reinterpret_cast<uintptr_t>(m)));
        return;
    }
    CListMenu* r = m;
    size_t steps = list_menu_globals().menus.size();
    do {
        for (CFrameWindow* w : r->column_windows) SetPassive(w, true);
        for (CFrameWindow* w : r->label_windows) SetPassive(w, true);
        r = r->next;
    } while (r && r != m && steps-- > 0);
    while (m) {
        // The next sibling is read before m is deleted. Destroying the child may have removed that
        // sibling as well, so it is looked up in the live list before use.
        CListMenu* n = m->next;
        if (m->child) Destroy(m->child);
        delete m;
        m = IsLive(n) ? n : nullptr;
    }
}

// One Destroy call can remove several menus, so the loop takes the list's last entry afresh each
// time and doesn't iterate over a list that is shrinking.
void CListMenu::DestroyAll() {
    ForEachWindow([](CFrameWindow* w) { SetPassive(w, true); });
    while (!list_menu_globals().menus.empty()) Destroy(list_menu_globals().menus.back());
}

void CListMenu::CloseAll() {
    CFrameWindow::ClearActive();
    DestroyAll();
    ClearSharedHelp();
}

void CListMenu::ReturnToScript() {
    // The active window has to be saved before ClearActive gives it up, or Resume would have
    // nothing to return to.
    list_menu_globals().saved_window = CFrameWindow::GetActive();
    CFrameWindow::ClearActive();
    bring_process_to_top(process_names::kScript);
    ForEachWindow([](CFrameWindow* w) { SetPassive(w, true); });
}

// The saved window may have been deleted while the script was on top, hence the activation only if
// it is live. It is then forgotten, so it cannot be restored twice.
void CListMenu::Resume() {
    CFrameWindow::ActivateIfLive(list_menu_globals().saved_window);
    list_menu_globals().saved_window = nullptr;
    ForEachWindow([](CFrameWindow* w) { SetPassive(w, false); });
}

CBalloon* CListMenu::SharedHelp() {
    CBalloon** cell = list_menu_globals().shared_help;
    return cell ? *cell : nullptr;
}

// The cell is itself allocated, so the balloon goes first and then the cell. Both deletes accept
// null, which makes repeated calls harmless.
void CListMenu::ClearSharedHelp() {
    ListMenuGlobals& g = list_menu_globals();
    if (g.shared_help) delete *g.shared_help;
    delete g.shared_help;
    g.shared_help = nullptr;
}

void CListMenu::ShowSharedHelp(const char* text, int hx, int hy, int hwidth, int lines) {
    ClearSharedHelp();
    ListMenuGlobals& g = list_menu_globals();
    // The cell starts out null for CreateHelpBalloon to fill, and the text is set only if a
    // balloon is there afterwards.
    g.shared_help = new CBalloon*(nullptr);
    list_menu_detail::CreateHelpBalloon(g.shared_help, hx, hy, hwidth, lines);
    if (*g.shared_help) (*g.shared_help)->SetText(text ? text : "");
}
