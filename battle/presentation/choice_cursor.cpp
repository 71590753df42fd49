/*
 * Moves a cell cursor by key steps over two facing grid rectangles and finds the grid cell that
 * holds a point. move_cursor splits a direction into a walk over rows or a walk over columns; both
 * look through one line at a time and take the first cell that cursor_field_t::allowed accepts.
 * The cursor cells change only when such a cell is found. The picker's cached cell and test count
 * are the one state kept here between calls.
 */
#include "battle/presentation/choice_cursor.h"

#include <cstdio>
#include <cstdlib>

namespace ronsel::battle::phase {

namespace {

const field_rect_t* cursor_rect_of(const field_rects_t& rects, int32_t side) {
    if (side == 1) return &rects[0];
    if (side == 2) return &rects[1];
    return nullptr;
}

// The allowed cell of one line (a row or a column) nearest the preferred
// place: the current place first when it is not the preferred one, then the
// preferred place and its neighbours outward, the smaller before the larger.
// at(i) is the cell at place i of the line; reach is how far to look.
template <class At>
std::optional<grid_t> search_line(const cursor_field_t& field, At&& at, int32_t current, int32_t preferred,
                                  int32_t reach) {
    // With current 2 and preferred 4 the order is 2, 4, 3, 5, 2, 6 and so on. Places past the ends
    // of the line are refused by allowed, so they need no check here.
    if (current != preferred && field.allowed(at(current))) return at(current);
    for (int32_t d = 0; d <= reach; ++d) {
        if (field.allowed(at(preferred - d))) return at(preferred - d);
        if (d != 0 && field.allowed(at(preferred + d))) return at(preferred + d);
    }
    return std::nullopt;
}

// A row, searched along x.
std::optional<grid_t> search_row(const cursor_field_t& field, int32_t side, int32_t y, int32_t current_x,
                                 int32_t preferred_x) {
    const field_rect_t* r = cursor_rect_of(field.rects, side);
    if (!r) return std::nullopt;
    return search_line(field, [&](int32_t x) { return grid_t{x, y, side}; }, current_x, preferred_x, r->x1 - r->x0);
}

// A column, searched along y.
std::optional<grid_t> search_column(const cursor_field_t& field, int32_t side, int32_t x, int32_t current_y,
                                    int32_t preferred_y) {
    const field_rect_t* r = cursor_rect_of(field.rects, side);
    if (!r) return std::nullopt;
    return search_line(field, [&](int32_t y) { return grid_t{x, y, side}; }, current_y, preferred_y, r->y1 - r->y0);
}

bool move_vertical(const cursor_field_t& field, cursor_cells_t& cells, int32_t direction, bool first_press) {
    const grid_t c = cells.current;
    const field_rect_t* r = cursor_rect_of(field.rects, c.z);
    if (!r) return false;
    const int32_t step = direction == 0 ? -1 : 1;
    const int32_t rows = r->y1 - r->y0 + 1;
    const int32_t preferred_x = cells.remembered.z == c.z ? cells.remembered.x : c.x;
    for (int32_t k = 1; k <= rows; ++k) {
        int32_t y = c.y + k * step;
        if (first_press) {
            // C++ keeps the sign in %, so the rows are added back: with rows 0 to 2, y -1 gives -1
            // + 3 = 2, the last row. The cursor's own row comes last, at k == rows.
            y = r->y0 + (((y - r->y0) % rows) + rows) % rows;
        } else if (y < r->y0 || y > r->y1) {
            continue;
        }
        if (std::optional<grid_t> found = search_row(field, c.z, y, c.x, preferred_x)) {
            cells.current = *found;
            // Only the row is remembered; remembered.x stays, so the next row's search still has
            // the column chosen before.
            cells.remembered.y = found->y;
            return true;
        }
    }
    return false;
}

// The column k steps away, carried across to the facing side or round the
// far ends (at most twice); nothing when it leaves the fields.
std::optional<std::pair<int32_t, int32_t>> carry_column(const field_rects_t& rects, int32_t side, int32_t x,
                                                        bool first_press) {
    const field_rect_t& a = rects[0];
    const field_rect_t& b = rects[1];
    for (int carries = 0; carries <= 2; ++carries) {
        const field_rect_t& own = side == 1 ? a : b;
        const field_rect_t& other = side == 1 ? b : a;
        if (x >= own.x0 && x <= own.x1) return std::make_pair(side, x);
        if (carries == 2) break;
        if (x < own.x0) {
            // The x0 ends of the two fields face each other: with both fields 0 to 2, x -1 on side
            // 1 becomes x 0 on side 2, and x -2 becomes x 1.
            x = other.x0 + (own.x0 - 1 - x);
        } else {
            if (!first_press) return std::nullopt;
            // Past the far end, the same fields turn x 3 on side 1 into x 2 on side 2.
            x = other.x1 - (x - own.x1 - 1);
        }
        side = side == 1 ? 2 : 1;
    }
    return std::nullopt;
}

bool move_horizontal(const cursor_field_t& field, cursor_cells_t& cells, int32_t direction, bool first_press) {
    const grid_t c = cells.current;
    if (c.z != 1 && c.z != 2) return false;
    const int32_t preferred_y = cells.remembered.z == c.z ? cells.remembered.y : c.y;
    int32_t step = direction == 1 ? 1 : -1;
    // x grows away from the facing edge on both sides, so the same sideways key has the opposite
    // sign on side 2.
    if (c.z == 2) step = -step;
    const int32_t columns =
        (field.rects[0].x1 - field.rects[0].x0 + 1) + (field.rects[1].x1 - field.rects[1].x0 + 1);
    // As many steps as both fields have columns make a full round: with 0 to 2 twice, six steps up
    // from x 0 on side 1 go over two carries back to x 0.
    for (int32_t k = 1; k <= columns; ++k) {
        const auto column = carry_column(field.rects, c.z, c.x + k * step, first_press);
        if (!column) continue;
        const auto [side, x] = *column;
        if (field.side_code != side && field.side_code != 3) continue;
        if (std::optional<grid_t> found = search_column(field, side, x, c.y, preferred_y)) {
            cells.current = *found;
            cells.remembered.x = found->x;
            return true;
        }
    }
    return false;
}

}  // namespace

bool cursor_field_t::allowed(const grid_t& cell) const {
    const field_rect_t* r = cursor_rect_of(rects, cell.z);
    // The rectangle comes first, so the extra test is not asked about cells outside it.
    if (!r || !r->contains(cell.x, cell.y)) return false;
    return !test || test(cell);
}

bool move_cursor(const cursor_field_t& field, cursor_cells_t& cells, int32_t direction, bool first_press) {
    if (direction == 0 || direction == 2) return move_vertical(field, cells, direction, first_press);
    if (direction == 1 || direction == 3) return move_horizontal(field, cells, direction, first_press);
    return false;
}

bool allowed_cell_beyond(const cursor_field_t& field, const grid_t& current, int32_t direction) {
    const field_rect_t* r = cursor_rect_of(field.rects, current.z);
    if (!r) return false;
    // On the first row direction 0 gives an empty range and the answer is false; so does direction
    // 2 on the last row.
    const int32_t from = direction == 0 ? r->y0 : current.y + 1;
    const int32_t to = direction == 0 ? current.y - 1 : r->y1;
    for (int32_t y = from; y <= to; ++y)
        for (int32_t x = r->x0; x <= r->x1; ++x)
            if (field.allowed({x, y, current.z})) return true;
    return false;
}

std::optional<grid_t> first_allowed_from_edge(const cursor_field_t& field, int32_t side, int32_t preferred_x,
                                              int32_t direction) {
    const field_rect_t* r = cursor_rect_of(field.rects, side);
    if (!r) return std::nullopt;
    const int32_t step = direction == 0 ? -1 : 1;
    // The column goes in as both current and preferred, so the search starts right at it.
    for (int32_t y = direction == 0 ? r->y1 : r->y0; y >= r->y0 && y <= r->y1; y += step)
        if (std::optional<grid_t> found = search_row(field, side, y, preferred_x, preferred_x)) return found;
    return std::nullopt;
}

std::optional<grid_t> cell_picker_t::pick(const field_rects_t& rects, const contains_t& contains) {
    // The cached cell is asked before the scan and stays cached when nothing holds the point, so
    // it is asked first the next time too.
    if (cached) {
        ++tests;
        if (contains(*cached)) return cached;
    }
    for (int32_t side = 1; side <= 2; ++side) {
        const field_rect_t& r = rects[size_t(side - 1)];
        for (int32_t y = r.y0; y <= r.y1; ++y)
            for (int32_t x = r.x0; x <= r.x1; ++x) {
                ++tests;
                const grid_t cell{x, y, side};
                if (contains(cell)) {
                    cached = cell;
                    return cell;
                }
            }
    }
    return std::nullopt;
}

const char* side_name(int32_t side) {
    if (side == 1) return "PC";
    if (side == 0) return "Unknown";
    return "En";
}

std::string describe_choice(const grid_t& remembered, const grid_t& current, const grid_t& hovered) {
    char text[160];
    // The longest text is 119 characters, with three times Unknown and six numbers of 11, so the
    // buffer holds it whole.
    std::snprintf(text, sizeof text, "logical(%s,%d,%d) visual(%s,%d,%d) hover(%s,%d,%d)", side_name(remembered.z),
                  remembered.x, remembered.y, side_name(current.z), current.x, current.y, side_name(hovered.z),
                  hovered.x, hovered.y);
    return text;
}

}  // namespace ronsel::battle::phase
