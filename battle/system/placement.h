// Automatic enemy placement: the command-5 lines of a battle group name an
// enemy without a cell. They are placed together, after every other command,
// on a random spread over the enemy grid: the outermost columns first, then
// cells whose neighbours are still free; a cell next to a placed enemy is
// delayed by a penalty (more for a horizontal neighbour than a vertical one).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "battle/system/group_loader.h"
#include "foundation/values/value_tree.h"

namespace ronsel::battle {

class system_t;

// A cell of the enemy grid before the centring offset.
struct placement_cell_t {
    int32_t column = 0;
    int32_t row = 0;
    friend bool operator==(const placement_cell_t&, const placement_cell_t&) = default;
};

// The cells the units of side 2 already stand on (distinct) and their bounds.
struct occupancy_t {
    std::vector<placement_cell_t> cells;
    int32_t least_column = 0, greatest_column = 0;
    int32_t least_row = 0, greatest_row = 0;
};

// The largest grid the placement walks (columns x rows); a larger one is
// refused with one logged error, so that a hostile group file cannot make it
// walk billions of cells.
inline constexpr int64_t kMostPlacementCells = 1 << 16;

// The install record of a command-5 or command-9 line: 1 race, 2 option,
// 3 level, 4 scale, 5 variant (each with its default when missing or unreadable).
unit_install_t read_install_line(const packed_value_t& line);

// Grows the grid so that `wanted` cells are free beside the occupied ones:
// first to the occupancy's span, then 5 x 5 when empty, each side at least 1,
// then at most 5 more columns.
void fit_enemy_grid(int32_t& columns, int32_t& rows, const occupancy_t& occupancy, size_t wanted);

// Chooses up to `wanted` cells of the grid in the order of choice.
// `shuffle_draw` and `penalty_draw` give the next value of the two generators.
// The `taken` cells (enemies already standing there) are never chosen.
std::vector<placement_cell_t> choose_enemy_cells(int32_t columns, int32_t rows, size_t wanted,
                                                 const std::function<uint32_t()>& shuffle_draw,
                                                 const std::function<uint32_t()>& penalty_draw,
                                                 const std::vector<placement_cell_t>& taken = {});

// The rows an enemy grid of fewer than 5 rows moves down to stand centred.
int32_t placement_row_offset(int32_t rows);

// Places the queued command-5 lines (in queue order) on the enemy grid with
// the battle-wide generators, growing the grid in the encounter settings when
// it is too small. A line whose unit cannot be installed leaves its cell to
// the next line.
void place_enemies(system_t& battle, const std::vector<packed_value_t>& queue);
// The same with given draws (tests).
void place_enemies(system_t& battle, const std::vector<packed_value_t>& queue,
                   const std::function<uint32_t()>& shuffle_draw, const std::function<uint32_t()>& penalty_draw);

}  // namespace ronsel::battle
