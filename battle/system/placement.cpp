#include "battle/system/placement.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <utility>

#include "battle/system/battle_system.h"
#include "battle/system/unit_body.h"
#include "foundation/system/random.h"
#include "foundation/values/logstream.h"

namespace ronsel::battle {

namespace {

constexpr const char* kPlacementSource = "battle\\btLoadGroup";
constexpr int kGridTooLargeLine = 331;

int32_t placement_clamp(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The two battle-wide generators: seeded from the clock at their first use,
// then kept from battle to battle.
xorshift128_t& shuffle_generator() {
    static xorshift128_t generator;
    return generator;
}
xorshift128_t& penalty_generator() {
    static xorshift128_t generator;
    return generator;
}

// Penalty of a neighbour of a chosen cell from a draw of 0..99: horizontal
// neighbours 3 or 1, vertical ones 2 or 1, a quarter of the draws nothing.
int32_t neighbour_penalty(uint32_t draw, bool horizontal) {
    const uint32_t r = draw % 100u;
    if (r < 50u) return horizontal ? 3 : 2;
    if (r < 75u) return 1;
    return 0;
}

}  // namespace

unit_install_t read_install_line(const packed_value_t& line) {
    unit_install_t r;
    if (auto [v, ok] = line.at(1).as_int32(); ok) r.race = v;
    if (auto [v, ok] = line.at(2).as_uint32(); ok && v <= 0xFFFFu) r.option = uint16_t(v);
    if (auto [v, ok] = line.at(3).as_int32(); ok) r.level = v;
    if (auto [v, ok] = line.at(4).as_float(); ok) r.scale = v;
    if (auto [v, ok] = line.at(5).as_int32(); ok) r.variant = v;
    return r;
}

void fit_enemy_grid(int32_t& columns, int32_t& rows, const occupancy_t& occupancy, size_t wanted) {
    const int64_t taken = int64_t(occupancy.cells.size());
    const int64_t need = int64_t(std::min<size_t>(wanted, size_t(std::numeric_limits<int32_t>::max())));
    auto fits = [&] { return int64_t(columns) * rows - taken >= need; };
    if (fits()) return;
    if (occupancy.least_column < occupancy.greatest_column)
        columns = std::max(columns, placement_clamp(int64_t(occupancy.greatest_column) - occupancy.least_column + 1));
    if (occupancy.least_row < occupancy.greatest_row)
        rows = std::max(rows, placement_clamp(int64_t(occupancy.greatest_row) - occupancy.least_row + 1));
    if (int64_t(columns) * rows <= 0) columns = rows = 5;
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    for (int i = 0; i < 5 && !fits() && columns < std::numeric_limits<int32_t>::max(); ++i) ++columns;
}

std::vector<placement_cell_t> choose_enemy_cells(int32_t columns, int32_t rows, size_t wanted,
                                                 const std::function<uint32_t()>& shuffle_draw,
                                                 const std::function<uint32_t()>& penalty_draw,
                                                 const std::vector<placement_cell_t>& taken) {
    std::vector<placement_cell_t> chosen;
    if (columns <= 0 || rows <= 0 || int64_t(columns) * rows > kMostPlacementCells) return chosen;

    // The cells row by row; used from the end.
    std::vector<placement_cell_t> stack;
    stack.reserve(size_t(columns) * size_t(rows));
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) stack.push_back({c, r});
    for (size_t p = 1; p < stack.size(); ++p) std::swap(stack[p], stack[size_t(shuffle_draw() % uint32_t(p + 1))]);

    // The last column, then the first, to the end: the first column comes up
    // first, the last column second.
    for (int32_t edge : {columns - 1, 0}) {
        auto it = std::find_if(stack.begin(), stack.end(), [&](const placement_cell_t& c) { return c.column == edge; });
        if (it == stack.end()) continue;
        const placement_cell_t cell = *it;
        stack.erase(it);
        stack.push_back(cell);
    }

    // Scores by row, then column: -1 chosen, above 0 a delay; a cell not yet
    // looked up scores 0.
    std::map<std::pair<int32_t, int32_t>, int32_t> scores;
    auto score = [&](int32_t column, int32_t row) -> int32_t& { return scores[{row, column}]; };
    auto add_penalty = [&](int32_t column, int32_t row, bool horizontal) {
        const int32_t p = neighbour_penalty(penalty_draw(), horizontal);
        int32_t& s = score(column, row);
        if (s >= 0) s += p;
    };
    auto choose = [&](const placement_cell_t& cell) {
        score(cell.column, cell.row) = -1;
        chosen.push_back(cell);
    };
    // A cell an enemy already stands on reads as chosen, so no second enemy
    // is put on it; it gives its neighbours no penalty.
    for (const placement_cell_t& cell : taken)
        if (cell.column >= 0 && cell.column < columns && cell.row >= 0 && cell.row < rows)
            score(cell.column, cell.row) = -1;

    std::vector<placement_cell_t> deferred;
    while (chosen.size() < wanted) {
        if (stack.empty() && !deferred.empty()) {
            // Every delay shrinks by the smallest one left; the delayed cells
            // come up again, the last delayed first.
            int32_t least = 0;
            for (const auto& [key, s] : scores)
                if (s > 0 && (least == 0 || s < least)) least = s;
            if (least > 0)
                for (auto& [key, s] : scores)
                    if (s >= least) s -= least;
            stack = std::move(deferred);
            deferred.clear();
        }
        if (stack.empty()) {
            if (deferred.empty()) break;
            const placement_cell_t cell = deferred.back();
            deferred.pop_back();
            if (score(cell.column, cell.row) >= 0) choose(cell);
            continue;
        }
        const placement_cell_t cell = stack.back();
        stack.pop_back();
        const int32_t s = score(cell.column, cell.row);
        if (s == 0) {
            choose(cell);
            add_penalty(cell.column - 1, cell.row, true);
            add_penalty(cell.column + 1, cell.row, true);
            add_penalty(cell.column, cell.row - 1, false);
            add_penalty(cell.column, cell.row + 1, false);
        } else if (s > 0) {
            deferred.push_back(cell);
        }
    }
    return chosen;
}

int32_t placement_row_offset(int32_t rows) { return rows < 5 ? (5 - rows) / 2 : 0; }

void place_enemies(system_t& battle, const std::vector<packed_value_t>& queue) {
    place_enemies(
        battle, queue, [] { return shuffle_generator().next(); }, [] { return penalty_generator().next(); });
}

void place_enemies(system_t& battle, const std::vector<packed_value_t>& queue,
                   const std::function<uint32_t()>& shuffle_draw, const std::function<uint32_t()>& penalty_draw) {
    if (queue.empty()) return;
    occupancy_t occupancy;
    occupancy.least_column = occupancy.least_row = std::numeric_limits<int32_t>::max();
    occupancy.greatest_column = occupancy.greatest_row = std::numeric_limits<int32_t>::min();
    for (const auto& u : battle.units) {
        if (!u || u->home_side != 2) continue;
        const placement_cell_t cell{u->grid_x, u->grid_y};
        if (std::find(occupancy.cells.begin(), occupancy.cells.end(), cell) == occupancy.cells.end())
            occupancy.cells.push_back(cell);
        occupancy.least_column = std::min(occupancy.least_column, cell.column);
        occupancy.greatest_column = std::max(occupancy.greatest_column, cell.column);
        occupancy.least_row = std::min(occupancy.least_row, cell.row);
        occupancy.greatest_row = std::max(occupancy.greatest_row, cell.row);
    }

    encounter_t& e = battle.encounter;
    fit_enemy_grid(e.enemy_columns, e.enemy_rows, occupancy, queue.size());
    if (int64_t(e.enemy_columns) * e.enemy_rows > kMostPlacementCells) {
        log_error_line(kPlacementSource, kGridTooLargeLine,
                       "Enemy grid too large to place on. " + std::to_string(e.enemy_columns) + "x" +
                           std::to_string(e.enemy_rows));
        return;
    }
    // The enemies placed before stand on grid points that carry the centring
    // offset; the choice works on cells without it.
    const int32_t offset = placement_row_offset(e.enemy_rows);
    std::vector<placement_cell_t> taken;
    taken.reserve(occupancy.cells.size());
    for (const placement_cell_t& cell : occupancy.cells)
        taken.push_back({cell.column, placement_clamp(int64_t(cell.row) - offset)});
    std::vector<placement_cell_t> chosen =
        choose_enemy_cells(e.enemy_columns, e.enemy_rows, queue.size(), shuffle_draw, penalty_draw, taken);

    // The first line gets the cell chosen last; a cell whose unit could not
    // be made stays for the next line.
    for (const packed_value_t& line : queue) {
        if (chosen.empty()) break;
        const unit_install_t record = read_install_line(line);
        const placement_cell_t cell = chosen.back();
        if (install_unit(battle, record, {cell.column, cell.row + offset, 2}, false)) chosen.pop_back();
    }
}

}  // namespace ronsel::battle
