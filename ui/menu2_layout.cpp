// The grid menu's geometry: automatic sizing from the texts and the menu
// font, the layout (cell, view and content sizes, scroll availability) and
// the screen geometry that follows the scroll offset. Readers validate
// first through the dirty bits.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "media/text/d3d_font.h"
#include "ui/menu2_input.h"
#include "ui/menu2_menu.h"

namespace menu2 {

namespace {

// Truncation of |height| x 1.2 + 0.5.
int LineHeightOf(float font_height) { return int(std::fabs(font_height) * 1.2f + 0.5f); }

float FontHeight(const D3DFont* f) { return float(D3DFont_NominalHeight(f, 0)); }

// A missing font or an empty text counts as width 0, so AutoSize can take maxima over blank items
// without testing for them.
float TextWidth(D3DFont* f, const std::string& text) {
    if (!f || text.empty()) return 0;
    int w = 0;
    f->MeasureString(text.c_str(), &w, nullptr);
    return float(w);
}

// Stores v and notes a change.
template <class T>
void Store(T& slot, const T& v, bool* changed) {
    if (slot == v) return;
    slot = v;
    *changed = true;
}

}  // namespace

// Does not make the font, unlike AutoSize, which goes through GetFont. The 24 is what LineHeightOf
// gives for height 20: 20 x 1.2 + 0.5 = 24.5, cut to 24.
int CMenu2::LineHeight() const { return font ? LineHeightOf(FontHeight(font.get())) : 24; }

// Replaces automatic markers by measured values in a fixed order: label and header size, then the
// menu size, which includes them, then the position, which is centred from the size. Measured
// values are no longer markers, so a second call keeps them unless the owner sets kAutoValue
// again.
void CMenu2::AutoSize(int rows) {
    D3DFont* f = GetFont().get();
    const int line = f ? LineHeightOf(FontHeight(f)) : LineHeightOf(20);

    if (IsAutoValue(item_size.x) || IsAutoValue(item_size.y)) {
        float widest = 0;
        for (const CMenu2Item& item : default_items) widest = std::max(widest, TextWidth(f, item.text));
        const Float2 measured{widest, HasColumnTitles() ? float(line) : 0.0f};
        if (measured != item_size) {
            item_size = measured;
            dirty |= MENU_DIRTY_LAYOUT | MENU_DIRTY_FRAME;
        }
    }
    if (IsAutoValue(size.x) || IsAutoValue(size.y)) {
        float widest = 0;
        size_t longest = default_items.size();
        for (const CMenu2Item& g : groups) {
            widest = std::max(widest, TextWidth(f, g.text));
            for (const CMenu2Item& item : g.children) widest = std::max(widest, TextWidth(f, item.text));
            longest = std::max(longest, g.children.size());
        }
        // With 24-pixel lines, rows = -5 gives 120 whatever the item count; rows = 5 gives 72 for
        // 3 items and 120 for 8; rows = 0 makes room for the longest list.
        float d;
        if (rows < 0) {
            d = -float(rows) * float(line);
        } else {
            d = float(line) * float(longest);
            if (rows > 0) d = std::min(d, float(rows) * float(line));
        }
        // Adding 0.9 before the cut rounds 100.3 up to 101, while a whole 100 stays 100.
        const Float2 measured{std::trunc(widest + item_size.x + 0.9f), std::trunc(item_size.y + d + 0.9f)};
        if (measured != size) {
            size = measured;
            dirty |= MENU_DIRTY_LAYOUT | MENU_DIRTY_FRAME;
        }
    }
    if (IsAutoValue(x) || IsAutoValue(y)) {
        float nx = x, ny = y;
        // Centred on the virtual screen as the window shows it (1024x576 at
        // scale 1; the view rectangle of a larger or letterboxed window).
        const ViewMapping view = CurrentViewMapping();
        if (IsAutoValue(x)) nx = float(view.left) + std::trunc((float(view.width) - size.x) * 0.5f + 0.5f);
        if (IsAutoValue(y)) ny = float(view.top) + std::trunc((float(view.height) - size.y) * 0.5f + 0.5f);
        if (nx != x || ny != y) {
            x = nx;
            y = ny;
            dirty |= MENU_DIRTY_POSITION;
        }
    }
}

void CMenu2::Layout() {
    dirty &= ~MENU_DIRTY_LAYOUT;
    bool changed = false;
    Store(layout_columns, int(groups.size()), &changed);
    Store(layout_rows, int(RowCount()), &changed);
    const float W = size.x, H = size.y;
    const float columns = float(std::max(layout_columns, 1));

    float L = item_size.x;
    Float2 new_view, new_cell;
    if (IsRealValue(L)) {
        new_view.x = std::max(W - L, 0.0f);
        new_cell.x = IsRealValue(fixed_cell.x) ? fixed_cell.x : std::max(new_view.x / columns, 1.0f);
    } else {
        // Without a set width, the label column takes one share like the other columns if a label
        // has text: 500 wide with 4 columns gives 500 / 5 = 100 each. With no label text it gets
        // nothing and the cells are 125 wide.
        const bool labels = std::any_of(default_items.begin(), default_items.end(),
                                        [](const CMenu2Item& i) { return !i.text.empty(); });
        const float present = labels ? 1.0f : 0.0f;
        new_cell.x = IsRealValue(fixed_cell.x) ? fixed_cell.x
                                               : std::max(W / std::max(present + float(layout_columns), 1.0f), 1.0f);
        L = present * new_cell.x;
        new_view.x = std::max(W - L, 0.0f);
    }
    new_cell.y = IsRealValue(fixed_cell.y) ? fixed_cell.y : float(LineHeight());
    const float Hh = IsRealValue(item_size.y) ? item_size.y : (HasColumnTitles() ? new_cell.y : 0.0f);
    new_view.y = std::max(H - Hh, 0.0f);

    Store(view, new_view, &changed);
    Store(cell, new_cell, &changed);
    Store(label_cell, Float2{new_cell.x, Hh}, &changed);
    Store(label_column, Float2{L, new_cell.y}, &changed);

    // The cursor takes the cell size whenever it differs, also before its
    // first rebuild (a new cursor is dirty and would otherwise keep size 0).
    if (CStandardCursorAppearance* c = cursor_appearance.get(); c && (c->width != cell.x || c->height != cell.y)) {
        c->width = cell.x;
        c->height = cell.y;
        c->dirty = 1;
    }
    Store(content,
          Float2{std::max(float(layout_columns) * cell.x, view.x), std::max(float(layout_rows) * cell.y, view.y)},
          &changed);
    // An overflow of less than one pixel is cut to 0 and does not enable scrolling.
    scroll_enabled[1] = int(content.x - view.x) > 0;
    scroll_enabled[0] = int(content.y - view.y) > 0;
    if (changed) dirty |= MENU_DIRTY_GEOMETRY | MENU_DIRTY_CURSOR | MENU_DIRTY_DECORATIONS;
}

void CMenu2::Relayout() {
    // MENU_DIRTY_GEOMETRY contains the position bit, so this test has to come before the bits are
    // cleared below, or a move would not mark the bars and arrows.
    if (dirty & MENU_DIRTY_POSITION) dirty |= MENU_DIRTY_DECORATIONS;
    UpdateScroll(target_scroll);
    dirty &= ~MENU_DIRTY_GEOMETRY;

    // The scroll offset is rounded to the nearest cell: with cells 50 wide, 120 gives column 2 and
    // 130 gives column 3. The test for 0 avoids a division by zero.
    const int fc = cell.x > 0 ? std::min(layout_columns, int(shown_scroll.x / cell.x + 0.5f)) : 0;
    const int fr = cell.y > 0 ? std::min(layout_rows, int(shown_scroll.y / cell.y + 0.5f)) : 0;
    const bool moved = fc != first_column || fr != first_row;
    first_column = fc;
    first_row = fr;

    const float W = size.x, H = size.y, L = label_column.x, Hh = label_cell.y;
    // This is the corner GetCellRect computes for (first_column, first_row), so the two formulas
    // must change together.
    first_cell = Float2{x + (W - view.x) - shown_scroll.x + float(fc) * cell.x,
                        y + (H - view.y) - shown_scroll.y + float(fr) * cell.y};
    view_rect = FloatRect{x + L, y + Hh, x + W, y + H};
    view_right_inclusive = x + L + view.x - 1;
    view_bottom_inclusive = y + Hh + view.y - 1;
    auto irect = [](float l, float t, float r, float b) {
        return win::RECT{win::LONG(l), win::LONG(t), win::LONG(r), win::LONG(b)};
    };
    clip_items[0] = irect(x + L, y + Hh, x + W, y + H);
    clip_labels[0] = irect(x, y + Hh, x + L, y + H);
    clip_header[0] = irect(x + L, y, x + W, y + Hh);
    if (moved) dirty |= MENU_DIRTY_CURSOR;
}

void CMenu2::ValidateLayout() {
    // The limit ends the loop even if a pass leaves the bit set; the next reader then tries again.
    for (int k = 0; k < 2 && (dirty & MENU_DIRTY_LAYOUT); ++k) Layout();
}

void CMenu2::ValidateGeometry() {
    ValidateLayout();
    if (dirty & MENU_DIRTY_GEOMETRY) Relayout();
}

// The cursor comes last because Layout and Relayout can both ask for its refresh, which is then
// done in the same call.
GridT CMenu2::Validate() {
    ValidateGeometry();
    if (dirty & MENU_DIRTY_CURSOR) RefreshCursor();
    return cursor;
}

Float2 CMenu2::GetCellSize() {
    ValidateLayout();
    return cell;
}

// The address is not checked: a cell outside the grid gets the place it would have there.
FloatRect CMenu2::GetCellRect(GridT c) {
    ValidateGeometry();
    const float left = x + (size.x - view.x) - shown_scroll.x + float(c.x) * cell.x;
    const float top = y + (size.y - view.y) - shown_scroll.y + float(c.y) * cell.y;
    return FloatRect{left, top, left + cell.x, top + cell.y};
}

FloatRect CMenu2::GetVisibleCellRect(GridT c, FloatRect* clipped, bool* visible) {
    const FloatRect r = GetCellRect(c);
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow. That would happen with a label column wider than the menu.
    auto clamp_x = [&](float v) { return std::clamp(v, view_rect.left, std::max(view_rect.left, view_rect.right)); };
    auto clamp_y = [&](float v) { return std::clamp(v, view_rect.top, std::max(view_rect.top, view_rect.bottom)); };
    const FloatRect c2{clamp_x(r.left), clamp_y(r.top), clamp_x(r.right), clamp_y(r.bottom)};
    if (clipped) *clipped = c2;
    // A cell wholly outside collapses onto an edge: in a view from 110 to 510, 80..130 becomes
    // 110..130, but 30..80 becomes 110..110 and is not visible.
    if (visible) *visible = c2.left < c2.right && c2.top < c2.bottom;
    return r;
}

GridT CMenu2::PageSize() {
    ValidateLayout();
    // Whole cells are counted, and at least 1 even if none fits: a view 400 wide with cells of 150
    // gives 2.
    const int columns = cell.x > 0 ? std::max(1, int(view.x / cell.x)) : 1;
    const int rows = cell.y > 0 ? std::max(1, int(view.y / cell.y)) : 1;
    return GridT{columns, rows};
}

}  // namespace menu2
