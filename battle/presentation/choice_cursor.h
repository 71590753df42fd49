// The cell cursor of a grid choice, as plain rules: the key moves over the
// two facing fields (rows wrap on a first press, columns carry across to the
// other side and, on a first press, round the far ends), the remembered cell
// that keeps the column or row of the last move across the other axis, the
// cache of the last picked cell, and the diagnostic line of a choice.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "battle/system/calc/target_area.h"

namespace ronsel::battle::phase {

// What the key moves search: the field rectangles of side 1 and side 2, the
// side code of the selectable region (1, 2 or 3 for both) and the extra test
// of allowed cells (empty: every cell inside a rectangle).
struct cursor_field_t {
    field_rects_t rects{};
    int32_t side_code = 3;
    std::function<bool(const grid_t&)> test;

    // Inside its side's rectangle and, with a test, passing it.
    bool allowed(const grid_t& cell) const;
};

// The cursor's cells: the current one and the remembered one whose x (after
// a sideways move) or y (after an up or down move) the next move across the
// other axis prefers.
struct cursor_cells_t {
    grid_t current;
    grid_t remembered;
};

// Directions: 0 up (smaller y), 1 and 3 sideways, 2 down (larger y). A first
// press wraps rows and carries round the far columns; a repeat or wheel step
// does not. True when the cursor moved.
bool move_cursor(const cursor_field_t& field, cursor_cells_t& cells, int32_t direction, bool first_press);

// Whether an allowed cell lies in the rows beyond the cursor in direction 0
// or 2, inside the cursor side's rectangle.
bool allowed_cell_beyond(const cursor_field_t& field, const grid_t& current, int32_t direction);

// The top-most (direction 0 searches from the last row, 2 from the first)
// allowed row's cell nearest the preferred column; nothing when none.
std::optional<grid_t> first_allowed_from_edge(const cursor_field_t& field, int32_t side, int32_t preferred_x,
                                              int32_t direction);

// Remembers the last picked cell: a point inside it needs one test. The
// contains function answers whether a ground point lies in a cell's world
// rectangle.
class cell_picker_t {
public:
    using contains_t = std::function<bool(const grid_t&)>;
    // The cell of both sides, in rectangle order (side 1 first, rows, then
    // columns), that contains the point; the cached cell first.
    std::optional<grid_t> pick(const field_rects_t& rects, const contains_t& contains);

    std::optional<grid_t> cached;
    int32_t tests = 0;  // rectangle tests made, for the cache's check
};

// "PC" for side 1, "Unknown" for side 0, "En" for any other side.
const char* side_name(int32_t side);
// "logical(%s,%d,%d) visual(%s,%d,%d) hover(%s,%d,%d)".
std::string describe_choice(const grid_t& remembered, const grid_t& current, const grid_t& hovered);

}  // namespace ronsel::battle::phase
