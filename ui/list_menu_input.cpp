// List menus: the column windows' event handler (moving between columns and
// between the menus of a sibling ring, wrapping the cursor, following the
// mouse) and the owner callback of the message pop-ups.
#include <cstdlib>

#include "foundation/files/resource_path.h"
#include "media/input/di_application.h"
#include "media/sound/sound_names.h"
#include "shell/process.h"
#include "shell/process_names.h"
#include "ui/list_menu.h"
#include "ui/pointer.h"

namespace {

constexpr int kKeyEnter = 28, kKeyTab = 15, kKeyLShift = 42, kKeyRShift = 54, kKeyUp = 200, kKeyDown = 208;

// Input snapshots mark a key that is down with the high bit of its byte, so the other bits are
// ignored.
bool KeyDown(const BYTE* k, int key) { return (k[key] & 0x80) != 0; }
// True only on the change from up to down between the previous and the present snapshot, so a held
// key counts once. Without an input object the answer is false.
bool KeyPressed(int key) {
    const DIApplication* in = g_DIApplication;
    return in && KeyDown(in->keys, key) && !KeyDown(in->prevKeys, key);
}
bool KeyHeld(int key) { return g_DIApplication && KeyDown(g_DIApplication->keys, key); }
// The same up-to-down test for pad buttons. b indexes rgbButtons unchecked, so callers must pass a
// valid button number.
bool PadPressed(int b) {
    const DIApplication* in = g_DIApplication;
    return in && (in->padState.rgbButtons[b] & 0x80) && !(in->prevPadState.rgbButtons[b] & 0x80);
}
bool MousePressed() {
    const DIApplication* in = g_DIApplication;
    return in && (in->mouseState.rgbButtons[0] & 0x80) && !(in->prevMouseState.rgbButtons[0] & 0x80);
}
// The stick newly pushed up (dir -1) or down (dir +1) past the threshold.
bool StickPushed(int dir) {
    const DIApplication* in = g_DIApplication;
    if (!in) return false;
    const int32_t t = in->directionThreshold;
    const int32_t before = in->prevPadState.stickY, now = in->padState.stickY;
    // The earlier reading must lie inside the threshold on both sides. With a threshold of 500,
    // going from 200 to -600 is a push up, but going from -600 to -700, or straight from 600 to
    // -600, is not.
    if (std::abs(before) >= t) return false;
    return dir < 0 ? now <= -t : now >= t;
}

// Right and bottom edges are outside, so a point on a shared border belongs to one rectangle only,
// and an empty rectangle contains nothing.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A row that is missing counts as disabled.
bool Disabled(CFrameWindow* w, int row) {
    FrameWindowItem* item = w ? GetPopupWindowItem(w, row) : nullptr;
    return !item || (item->flags & FrameWindowItem::kDisabled);
}

// Scroll takes a distance, not a row: with the cursor on 2, asking for row 5 passes 3.
void MoveCursorTo(CFrameWindow* w, int row) {
    if (w) w->Scroll(row - w->cursor);
}

void ActivateCurrent(CListMenu* m) {
    if (m)
        if (CFrameWindow* w = m->current_window()) CFrameWindow::Activate(w);
}

}  // namespace

// Hands the event to the owner's callback, with this menu as its last argument. Without a callback
// the answer is 0.
int CListMenu::Forward(CFrameWindow* window, int event, intptr_t argument) {
    return callback ? callback(window, event, argument, this) : 0;
}

// Cases that break out of the switch end at the last line and return the owner's answer; cases
// that return directly keep the event from the owner. While the engine is disabled everything is
// answered with 1, before user is even looked at.
int CListMenu::HandleEvent(CFrameWindow* window, int event, intptr_t argument, void* user) {
    if (!IsEngineEnabled()) return 1;
    auto* m = static_cast<CListMenu*>(user);
    if (!m) return 0;
    switch (event) {
    case CFrameWindow::kEvHover:
    case CFrameWindow::kEvHoverPart: {
        CFrameWindow* active = CFrameWindow::GetActive();
        bool ours = false;
        // Limits the walk round the ring, so links that never lead back to m cannot loop forever.
        size_t steps = List().size() + 1;
        for (CListMenu* r = m; r && !ours && steps-- > 0;) {
            for (CFrameWindow* w : r->column_windows) ours = ours || (w && w == active);
            r = r->next;
            if (r == m) break;
        }
        if (!ours) break;
        // -1 means the active window is not this menu's current one. Any column under the pointer
        // then differs from c0 and is taken, even the one m already calls current.
        const int c0 = m->current_window() == active ? m->current : -1;
        int i = c0;
        const POINT pt = ui::PointerPosition();
        for (int c = 0; c < int(m->column_windows.size()); ++c) {
            CFrameWindow* w = m->column_windows[size_t(c)];
            // The scroll marks and the thumb count as part of their column, besides its inner
            // area.
            if (w && (Inside(w->inner, pt) || Inside(w->mark_above, pt) || Inside(w->mark_below, pt) ||
                      Inside(w->thumb, pt))) {
                i = c;
                break;
            }
        }
        if (i != -1 && i != c0) {
            m->SetCurrent(i);
            if (CFrameWindow* w = m->current_window()) {
                // Carries the row of the window that got the event over to the column now under
                // the pointer.
                MoveCursorTo(w, window ? window->cursor : w->cursor);
                w->flags &= ~0x2400u;
            }
            return 1;
        }
        break;
    }
    case CFrameWindow::kEvPageUp:
    case CFrameWindow::kEvPageDown:
        // Button 7 goes to the previous menu and 6 to the next. A press with no menu on that side
        // falls through to the owner.
        if (PadPressed(7) && m->prev) {
            ActivateCurrent(m->prev);
            return 1;
        }
        if (PadPressed(6) && m->next) {
            ActivateCurrent(m->next);
            return 1;
        }
        if (PadPressed(5) || PadPressed(4)) return 1;
        break;
    case CFrameWindow::kEvLeft:
    case CFrameWindow::kEvRight: {
        CFrameWindow* cur = m->current_window();
        if (!cur || cur != CFrameWindow::GetActive() || !m->next) return 0;
        const bool left = event == CFrameWindow::kEvLeft;
        const int n = m->column_count;
        // The move leaves this menu: it has a single column, or the cursor is already in the
        // outermost one. The owner is asked first with argument 1, and a non-zero answer stops the
        // move.
        if (n == 1 || (left && m->current == 0) || (!left && m->current == n - 1)) {
            if (m->Forward(window, event, 1)) return 1;
            CListMenu* target = left ? m->prev : m->next;
            if (!target) return 0;
            if (target->column_count == 1) {
                ActivateCurrent(target);
            } else {
                CFrameWindow* tw = target->current_window();
                // The row must be read before SetCurrent, which changes what current_window()
                // returns.
                const int r = tw ? tw->cursor : 0;
                // Enters the target at the side facing the move: going left into a menu of three
                // columns lands on column 2, going right on column 0.
                target->SetCurrent(left ? target->column_count - 1 : 0);
                MoveCursorTo(target->current_window(), r);
            }
            cur->flags |= CFrameWindow::kMovedByKeys;
            if (CFrameWindow* tw = target->current_window()) tw->flags |= CFrameWindow::kMovedByKeys;
            return 0;
        }
        const int d = left ? -1 : 1;
        const int row = window ? window->cursor : cur->cursor;
        int c = m->current;
        // Skips columns whose item in this row is disabled. With four columns, starting at 0 and
        // going right, disabled items in 1 and 2 lead to 3. The bounds are tested first, so
        // Disabled sees inner columns only.
        do {
            c += d;
        } while (c > 0 && c < n - 1 && Disabled(m->column_windows[size_t(c)], row));
        // The walk stops at the first or last column even on a disabled item,
        // but never moves the cursor onto a row that column does not have.
        CFrameWindow* found = m->column_windows[size_t(c)];
        if (!found || !GetPopupWindowItem(found, row)) c = m->current;
        if (c == m->current) return 0;
        // Argument 0 tells the owner that the move stays inside this menu. It is asked only once a
        // target column is certain.
        if (m->Forward(window, event, 0)) return 1;
        m->SetCurrent(c);
        if (CFrameWindow* w = m->current_window()) {
            MoveCursorTo(w, row);
            w->flags |= CFrameWindow::kMovedByKeys;
        }
        return 0;
    }
    case CFrameWindow::kEvUp:
    case CFrameWindow::kEvDown: {
        if (!window) break;
        const bool up = event == CFrameWindow::kEvUp;
        const int n = window->item_count();
        if (n <= 0) break;  // an empty window does nothing
        const int r0 = window->cursor;
        int r = r0;
        bool wrapped = false;
        // The guard ends the search even if the cursor began outside the rows and r can never
        // equal r0 again.
        for (int guard = 0; guard <= n; ++guard) {
            if (up) {
                if (r <= 0) r = n - 1, wrapped = true;
                else r -= 1;
            } else {
                if (r >= n - 1) r = 0, wrapped = true;
                else r += 1;
            }
            if (r == r0 || !Disabled(window, r)) break;
        }
        // No other enabled row exists, so the cursor stays and the owner gets the event.
        if (r == r0 || Disabled(window, r)) break;
        CFrameWindow* cur = m->current_window();
        if (!cur) break;
        // A list longer than its window wraps only on a fresh press, so holding the key stops at
        // the end. With height 100 and lines of 20, five rows fit: eight items need a fresh press,
        // five wrap freely.
        if (wrapped && cur->line_height > 0 && cur->inner_height() / cur->line_height < cur->item_count()) {
            const bool fresh = KeyPressed(up ? kKeyUp : kKeyDown) || StickPushed(up ? -1 : 1);
            if (!fresh) break;
        }
        MoveCursorTo(cur, r);
        cur->flags |= CFrameWindow::kMovedByKeys;
        return 1;
    }
    case CFrameWindow::kEvUpdate:
        // Tab is polled on each update, and the event still goes on to the owner. Shift reverses
        // the direction.
        if (KeyPressed(kKeyTab)) {
            if (KeyHeld(kKeyLShift) || KeyHeld(kKeyRShift)) {
                if (m->prev) ActivateCurrent(m->prev);
            } else if (m->next) {
                ActivateCurrent(m->next);
            }
        }
        break;
    case CFrameWindow::kEvDestroy:
        // Of a menu's columns, only the current one reports its destruction to the owner.
        if (window != m->current_window()) return 0;
        break;
    default:
        break;
    }
    return m->Forward(window, event, argument);
}

bool CListMenu::ClickOrDecidePressed() {
    return MousePressed() || KeyPressed(kKeyEnter) || PadPressed(0) || PadPressed(3);
}

int CListMenu::MessageCallback(CFrameWindow* window, int event, intptr_t, CListMenu* m) {
    if (event == CFrameWindow::kEvUpdate) {
        // A press is turned into a decide event, so that it closes the message by the same path as
        // a real decide or cancel.
        if (ClickOrDecidePressed())
            return window ? CFrameWindow::SendEvent(window, CFrameWindow::kEvDecide, 0) : 0;
        return 0;
    }
    if (event != CFrameWindow::kEvDecide && event != CFrameWindow::kEvCancel) return 0;
    if (!m) return 0;
    ronsel::sound::play_engine_sound("se001");
    // The parent is read from m and activated before m is destroyed.
    if (CListMenu* p = m->parent) {
        p->ClearHighlight();
        ActivateCurrent(p);
    }
    Destroy(m);
    return 1;
}
