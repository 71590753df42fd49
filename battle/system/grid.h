// The battle grid: where a cell of a side lies on the field and how big it is,
// from six btConfig values per side (columns, rows, the x of the first and
// last column, the z of the first and last row), and the text of a position.
//
// A side whose axis has two different ends but fewer than two cells along it
// would divide by zero; such an axis is refused when the values are read (one
// logged error) and collapses onto its first end.
#pragma once
#include <cstdint>
#include <string>

namespace ronsel::battle {

// A cell of a side's grid: column, row and side (0 none, 1 party, 2 enemy,
// 3 and above numbered groups).
struct grid_position_t {
    int32_t x = 0;
    int32_t y = 0;
    int32_t side = 0;
    friend bool operator==(const grid_position_t&, const grid_position_t&) = default;
    friend auto operator<=>(const grid_position_t&, const grid_position_t&) = default;
};
using grid_cell_t = grid_position_t;

// The centre of a cell on the field (y always 0) and the size of one cell.
struct grid_rect_t {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float width = 0.0f, depth = 0.0f;
};

// The six grid values of a side as read and checked.
struct grid_layout_t {
    float columns = 1.0f, rows = 1.0f;
    float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
};

// The first btConfig index of a side's six values: 7 for side 1, else 13.
int32_t grid_config_base(int32_t side);
// The side's values (defaults 1, 1, 0, 0, 0, 0), an axis with differing ends
// and fewer than two cells (or a value that is not finite) collapsed onto its
// first end with one logged error per distinct bad set of values.
grid_layout_t grid_layout(int32_t side);

// The cell's rectangle.
grid_rect_t grid_rect(const grid_position_t& p);

// The two corners {(x - width/2, 0, z - depth/2), (x + width/2, 0, z + depth/2)}.
struct grid_box_t {
    float min[3];
    float max[3];
};
grid_box_t grid_cell_box(const grid_position_t& p);

// Appends "(" side text "," x "," y ")".
std::string& grid_position_text(std::string& out, const grid_position_t& p);
std::string grid_position_text(const grid_position_t& p);

}  // namespace ronsel::battle
