// The grid menu's cursor: setting and clamping it, skipping items that
// cannot take it, the movers that step, page and wrap, and the scrolling
// that keeps the cursor in view.
#include <algorithm>
#include <cmath>

#include "ui/menu2_menu.h"

namespace menu2 {

bool CMenu2::SkipsCursor(GridT c) const {
    // An empty cell does not skip the cursor; only an item with the flag does.
    const CMenu2Item* item = GetItem(c);
    return item && (item->flags & CMenu2Item::kSkipped);
}

bool CMenu2::CanTakeCursor(GridT c) {
    // The unsigned cast turns negative columns into huge numbers, so one comparison rejects both
    // ends. The wrapping movers count on this when they step past an edge.
    if (uint32_t(c.x) >= groups.size()) return false;
    const unsigned rows = RowCount();
    // A menu without rows still accepts row 0, so the cursor has a valid place.
    if (rows == 0 ? c.y != 0 : uint32_t(c.y) >= rows) return false;
    const CMenu2Item* item = get_item_marked(c);
    return !item || !(item->flags & CMenu2Item::kSkipped);
}

bool CMenu2::SetCursor(GridT c, bool scroll_into_view) {
    // Holds a reference for the whole call, since the OnCursorMoved handler may release the menu.
    const std::shared_ptr<CMenu2> hold = Hold();
    ValidateGeometry();
    const int C = std::max(layout_columns, 1), R = std::max(layout_rows, 1);
    // With at least one row and column assumed, an empty menu clamps to cell (0, 0).
    GridT target{std::max(std::min(c.x, C - 1), 0), std::max(std::min(c.y, R - 1), 0)};

    if (SkipsCursor(target)) {
        // Search along the rows or the columns, turning once at an end.
        const bool along_rows = target.y != cursor.y || target.x == cursor.x;
        const int start = along_rows ? target.y : target.x;
        const int range = along_rows ? R : C;
        // The search keeps the direction of travel. From row 2 to a skipped row 4 of 6, it tries
        // 5, turns at the end, then tries 5, 4 and 3. When the cursor's own cell has become
        // skipped, it looks downwards first.
        int step = start < (along_rows ? cursor.y : cursor.x) ? -1 : 1;
        int ends = 0;
        for (int p = start;;) {
            p += step;
            if (p < 0 || p >= range) {
                // Reaching the second end means that no cell on this line can take the cursor, and
                // it stays put.
                if (++ends == 2) return false;
                step = -step;
                continue;
            }
            const GridT candidate = along_rows ? GridT{target.x, p} : GridT{p, target.y};
            if (!SkipsCursor(candidate)) {
                target = candidate;
                break;
            }
        }
    }
    if (target == cursor) return false;
    dirty |= MENU_DIRTY_CURSOR;
    // Stored before the callback, so the handler can see both the old and the new cell.
    previous_cursor = cursor;
    cursor = target;
    if (OnCursorMoved) OnCursorMoved(*this, cursor);
    if (scroll_into_view) {
        Validate();
        ScrollToShow(cursor);
    }
    return true;
}

// True means the cell can take the cursor, not that the cursor moved. On false nothing has
// changed, which lets the movers try one cell after another.
bool CMenu2::TrySetCursor(GridT c, bool warp_pointer, bool keep_screen_position) {
    if (!CanTakeCursor(c)) return false;
    if (keep_screen_position) {
        // The view moves by as much as the cursor, which keeps its place on the screen.
        const GridT old = cursor;
        // Two rows down with cells 20 high adds 40 to the scroll. UpdateScroll may clamp that, so
        // ScrollToShow below still has to bring the cursor into view.
        const Float2 t{target_scroll.x + float(c.x - old.x) * cell.x, target_scroll.y + float(c.y - old.y) * cell.y};
        SetCursor(c, false);
        UpdateScroll(t);
    } else {
        SetCursor(c, false);
    }
    Validate();
    ScrollToShow(cursor);
    if (warp_pointer) MovePointerToCursorImpl(true, true);
    return true;
}

bool CMenu2::TryRows(int from, int to, int column, bool warp, bool keep) {
    // Both ends are included and the range may run either way; the first cell that accepts ends
    // the search.
    const int step = from <= to ? 1 : -1;
    for (int r = from; r != to + step; r += step)
        if (TrySetCursor(GridT{column, r}, warp, keep)) return true;
    return false;
}

bool CMenu2::TryColumns(int from, int to, int row, bool warp, bool keep) {
    const int step = from <= to ? 1 : -1;
    for (int c = from; c != to + step; c += step)
        if (TrySetCursor(GridT{c, row}, warp, keep)) return true;
    return false;
}

// Every list of tries below runs only within 0 .. count - 1: cells beyond
// can never take the cursor, so leaving them out changes nothing.

void CMenu2::MoveDownClamp(int n, bool warp, bool keep) {
    if (n < 0) return MoveUpClamp(-n, warp, keep);
    if (n == 0) return;
    const GridT cur = Validate();
    const int R = int(RowCount()), t = cur.y + n;
    // The wanted row is tried first, then those beyond it, then those back towards the cursor. In
    // 10 rows, from row 2 with n 3, the order is 5, 6 to 9, 4, 3. The cursor's own row is left
    // out, so a failed move changes nothing.
    if (TrySetCursor(GridT{cur.x, std::min(t, R - 1)}, warp, keep)) return;
    if (t + 1 <= R - 1 && TryRows(t + 1, R - 1, cur.x, warp, keep)) return;
    const int high = std::min(t - 1, R - 1);
    if (high >= cur.y + 1) TryRows(high, cur.y + 1, cur.x, warp, keep);
}

void CMenu2::MoveUpClamp(int n, bool warp, bool keep) {
    if (n < 0) return MoveDownClamp(-n, warp, keep);
    if (n == 0) return;
    const GridT cur = Validate();
    const int t = cur.y - n;
    // The mirror of MoveDownClamp: the target stops at row 0, then come the rows above it, then
    // those between it and the cursor.
    if (TrySetCursor(GridT{cur.x, std::max(t, 0)}, warp, keep)) return;
    if (t - 1 >= 0 && TryRows(t - 1, 0, cur.x, warp, keep)) return;
    const int low = std::max(t + 1, 0);
    if (low <= cur.y - 1) TryRows(low, cur.y - 1, cur.x, warp, keep);
}

void CMenu2::MoveRightClamp(int n, bool warp, bool keep) {
    if (n < 0) return MoveLeftClamp(-n, warp, keep);
    if (n == 0) return;
    const GridT cur = Validate();
    const int G = ColumnCount(), t = cur.x + n;
    if (TrySetCursor(GridT{std::min(t, G - 1), cur.y}, warp, keep)) return;
    if (t + 1 <= G - 1 && TryColumns(t + 1, G - 1, cur.y, warp, keep)) return;
    const int high = std::min(t - 1, G - 1);
    if (high >= cur.x + 1) TryColumns(high, cur.x + 1, cur.y, warp, keep);
}

void CMenu2::MoveLeftClamp(int n, bool warp, bool keep) {
    if (n < 0) return MoveRightClamp(-n, warp, keep);
    if (n == 0) return;
    const GridT cur = Validate();
    const int t = cur.x - n;
    if (TrySetCursor(GridT{std::max(t, 0), cur.y}, warp, keep)) return;
    if (t - 1 >= 0 && TryColumns(t - 1, 0, cur.y, warp, keep)) return;
    const int low = std::max(t + 1, 0);
    if (low <= cur.x - 1) TryColumns(low, cur.x - 1, cur.y, warp, keep);
}

void CMenu2::MoveDownWrap(int n, bool warp, bool keep) {
    if (!wrap[1]) return MoveDownClamp(n, warp, keep);
    if (n < 0) return MoveUpWrap(-n, warp, keep);
    if (n == 0) return;
    const GridT cur = Validate();
    const int R = int(RowCount()), t = cur.y + n;
    // The target is not clamped, so a step past the end fails here and the search goes on from row
    // 0. From row 8 of 10 with n 5, row 13 is refused and rows 0 to 7 are tried, so the move lands
    // near the top and not at 13 modulo 10.
    if (TrySetCursor(GridT{cur.x, t}, warp, keep)) return;
    if (t + 1 <= R - 1 && TryRows(t + 1, R - 1, cur.x, warp, keep)) return;
    const int high = std::min(cur.y - 1, R - 1);
    if (high >= 0) TryRows(0, high, cur.x, warp, keep);
}

void CMenu2::MoveUpWrap(int n, bool warp, bool keep) {
    if (!wrap[1]) return MoveUpClamp(n, warp, keep);
    if (n < 0) return MoveDownWrap(-n, warp, keep);
    if (n == 0) return;
    const GridT cur = Validate();
    const int R = int(RowCount()), t = cur.y - n;
    if (TrySetCursor(GridT{cur.x, t}, warp, keep)) return;
    if (t - 1 >= 0 && TryRows(t - 1, 0, cur.x, warp, keep)) return;
    // After the top, the search runs from the last row up to the one just below the cursor.
    const int low = std::max(cur.y + 1, 0);
    if (R - 1 >= low) TryRows(R - 1, low, cur.x, warp, keep);
}

void CMenu2::MoveRightWrap(int n, bool warp, bool keep) {
    if (!wrap[0]) return MoveRightClamp(n, warp, keep);
    if (n < 0) return MoveLeftWrap(-n, warp, keep);
    if (n == 0) return;
    const GridT cur = Validate();
    const int G = ColumnCount(), t = cur.x + n;
    if (TrySetCursor(GridT{t, cur.y}, warp, keep)) return;
    if (t + 1 <= G - 1 && TryColumns(t + 1, G - 1, cur.y, warp, keep)) return;
    const int high = std::min(cur.x - 1, G - 1);
    if (high >= 0) TryColumns(0, high, cur.y, warp, keep);
}

void CMenu2::MoveLeftWrap(int n, bool warp, bool keep) {
    if (!wrap[0]) return MoveLeftClamp(n, warp, keep);
    if (n < 0) return MoveRightWrap(-n, warp, keep);
    if (n == 0) return;
    const GridT cur = Validate();
    const int G = ColumnCount(), t = cur.x - n;
    if (TrySetCursor(GridT{t, cur.y}, warp, keep)) return;
    if (t - 1 >= 0 && TryColumns(t - 1, 0, cur.y, warp, keep)) return;
    const int low = std::max(cur.x + 1, 0);
    if (G - 1 >= low) TryColumns(G - 1, low, cur.y, warp, keep);
}

// The flags come in another order here than in the movers, warp last instead of first. Wrapping
// needs both the caller's consent and the menu's own vertical flag.
void CMenu2::MoveRows(int n, bool keep, bool wrap_allowed, bool warp) {
    if (wrap_allowed && wrap[1]) MoveDownWrap(n, warp, keep);
    else MoveDownClamp(n, warp, keep);
}

// A horizontal move wraps by the horizontal flag (the save and load pages
// wrap sideways only).
void CMenu2::MoveColumns(int n, bool keep, bool wrap_allowed, bool warp) {
    if (wrap_allowed && wrap[0]) MoveRightWrap(n, warp, keep);
    else MoveRightClamp(n, warp, keep);
}

void CMenu2::ScrollToShow(GridT c) {
    Validate();
    // The cell's place is worked out from the scroll as shown, while the correction goes to the
    // target scroll.
    const float cx = x + (size.x - view.x) - shown_scroll.x + float(c.x) * cell.x;
    const float cy = y + (size.y - view.y) - shown_scroll.y + float(c.y) * cell.y;
    Float2 t = target_scroll;
    // A cell that sticks out by no more than a pixel does not scroll. With the view's right edge
    // at 300 and the cell's at 340, t.x grows by 40.
    if (view_rect.left > cx + 1) t.x -= view_rect.left - cx;
    else if (view_rect.right < cx + cell.x - 1) t.x -= view_rect.right - (cx + cell.x);
    if (view_rect.top > cy + 1) t.y -= view_rect.top - cy;
    else if (view_rect.bottom < cy + cell.y - 1) t.y -= view_rect.bottom - (cy + cell.y);
    UpdateScroll(t);
}

bool CMenu2::UpdateScroll(Float2 offset) {
    ValidateLayout();
    // Index 1 of scroll_enabled governs x and index 0 governs y. Content smaller than the view
    // gives a negative limit, which the outer max turns into 0.
    const float sx = scroll_enabled[1] ? std::max(0.0f, std::min(offset.x, content.x - view.x)) : 0.0f;
    const float sy = scroll_enabled[0] ? std::max(0.0f, std::min(offset.y, content.y - view.y)) : 0.0f;
    const Float2 clamped{sx, sy};
    if (clamped == target_scroll) return false;
    target_scroll = clamped;
    // Listeners hear of a new target even when rounding or snapping leaves the shown scroll
    // unchanged.
    ApplyScroll(true);
    return true;
}

bool CMenu2::ApplyScroll(bool notify_always) {
    const std::shared_ptr<CMenu2> hold = Hold();
    ValidateLayout();
    auto snapped = [](float t, bool snap_on, float step) {
        // With cells of 20, a target of 47 snaps to 40; without snapping it is only rounded to a
        // whole pixel.
        return snap_on && step > 0 ? RoundHalfAway(t / step) * step : RoundHalfAway(t);
    };
    const Float2 shown{snapped(target_scroll.x, snap[0] != 0, cell.x), snapped(target_scroll.y, snap[1] != 0, cell.y)};
    const bool changed = shown != shown_scroll;
    if (changed) {
        shown_scroll = shown;
        dirty |= MENU_DIRTY_GEOMETRY | MENU_DIRTY_CURSOR | MENU_DIRTY_DECORATIONS;
        // The items have moved under a resting pointer, so its position is sent again to find what
        // lies beneath it now.
        GetWidgetRegistry().RequestPointerResend();
    }
    if ((changed || notify_always) && OnScrolled) OnScrolled(*this, target_scroll, shown_scroll);
    return changed;
}

void CMenu2::RefreshCursor() {
    // Cleared before SetCursor, which sets the flag again if it has to move the cursor.
    dirty &= ~MENU_DIRTY_CURSOR;
    // Setting the cursor to its own cell moves it off a cell that has become skipped or now lies
    // outside the layout.
    SetCursor(cursor, false);
    // Positions count from the first cell laid out: row 7 with first_row 5 and cells 20 high lies
    // 40 below first_cell.y.
    const float px = float(cursor.x - first_column) * cell.x + first_cell.x;
    const float py = float(cursor.y - first_row) * cell.y + first_cell.y;
    if (px != cursor_param.x || py != cursor_param.y) {
        cursor_param.x = px;
        cursor_param.y = py;
        cursor_param.matrix = nullptr;  // the world matrix is made again
    }
    const CMenu2Item* item = GetItem(cursor);
    // The flag hides only the picture; the cursor still stands on the item.
    cursor_shown = show_cursor && !(item && (item->flags & CMenu2Item::kHidesCursor));
    if (CStandardCursorAppearance* c = cursor_appearance.get()) {
        const uint8_t steady = !(active && focused);
        const int32_t index = active ? (focused ? 0 : 1) : 2;
        if (c->steady != steady) {
            c->steady = steady;
            c->Restart();
        }
        if (c->color_index != index) {
            c->color_index = index;
            c->Restart();
        }
        // Runs on each refresh, changed or not, so the pulse starts over when the cursor moves.
        c->Restart();
    }
}

}  // namespace menu2
