// The automatic enemy placement: growing the enemy grid to the queued lines,
// the choice of cells (edge columns first, neighbours delayed by penalties)
// with scripted draws, and the placement through the group loader.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/system/placement.h"
#include "foundation/values/data_file.h"
#include "tests/battle/system/group_fixture.h"

namespace grouptest {

using battle::placement_cell_t;

// Draws from a list, then `rest` for ever.
static std::function<uint32_t()> PlacementDraws(std::vector<uint32_t> values, uint32_t rest) {
    auto list = std::make_shared<std::vector<uint32_t>>(std::move(values));
    auto at = std::make_shared<size_t>(0);
    return [list, at, rest] { return *at < list->size() ? (*list)[(*at)++] : rest; };
}

static battle::occupancy_t OccupiedCells(std::vector<placement_cell_t> cells) {
    battle::occupancy_t o;
    o.least_column = o.least_row = INT_MAX;
    o.greatest_column = o.greatest_row = INT_MIN;
    for (const placement_cell_t& c : cells) {
        o.least_column = std::min(o.least_column, c.column);
        o.greatest_column = std::max(o.greatest_column, c.column);
        o.least_row = std::min(o.least_row, c.row);
        o.greatest_row = std::max(o.greatest_row, c.row);
    }
    o.cells = std::move(cells);
    return o;
}

TEST(EnemyGridFit, GrowsToTheQueuedLines) {
    struct case_t {
        int32_t columns, rows;
        std::vector<placement_cell_t> occupied;
        size_t wanted;
        int32_t fit_columns, fit_rows;
    } cases[] = {
        {0, 0, {}, 3, 5, 5},                          // no grid command: 5 x 5
        {3, 1, {}, 5, 5, 1},                          // two more columns
        {2, 1, {}, 8, 7, 1},                          // at most five more
        {5, 5, {}, 3, 5, 5},                          // room enough: unchanged
        {2, 1, {{0, 0}, {3, 0}}, 1, 4, 1},            // the occupied span, then 4 - 2 >= 1
        {2, 1, {{0, 0}}, 2, 3, 1},                    // a placed enemy counts: 3 - 1 >= 2
        {-2, 3, {}, 1, 5, 5},                         // no positive product: 5 x 5
        {-2, -3, {}, 7, 6, 1},                        // negative sides become 1, then 5 more columns
        {1, 1, {{0, 0}, {0, 1}, {0, 2}}, 1, 2, 3},    // rows follow the span unlimited
    };
    for (const case_t& c : cases) {
        int32_t columns = c.columns, rows = c.rows;
        battle::fit_enemy_grid(columns, rows, OccupiedCells(c.occupied), c.wanted);
        EXPECT_EQ(columns, c.fit_columns) << c.columns << "x" << c.rows << " for " << c.wanted;
        EXPECT_EQ(rows, c.fit_rows) << c.columns << "x" << c.rows << " for " << c.wanted;
    }
}

TEST(EnemyCellChoice, EdgeColumnsFirstThenDelayedNeighbours) {
    // Shuffle draws 0: [0 1 2] -> [1 0 2] -> [2 0 1]; the last column's cell
    // and then the first column's go to the end: [1 2 0]. Column 0 comes
    // first: left +3 (10), right (1) +1 (60), up nothing (99), down +2 (0).
    // Column 2 next: left (1) +3 (10) makes 4, right +1 (60), up 0 (80),
    // down +2 (49). Cell 1 with 4 is delayed; the delays shrink by the
    // smallest one (1, 1, 1, 1) until it comes up with 0.
    const auto chosen = battle::choose_enemy_cells(3, 1, 3, PlacementDraws({}, 0), PlacementDraws({10, 60, 99, 0, 10, 60, 80, 49}, 99));
    EXPECT_EQ(chosen, (std::vector<placement_cell_t>{{0, 0}, {2, 0}, {1, 0}}));
}

TEST(EnemyCellChoice, OneColumnMovesTwoCellsOfColumnZero) {
    // [r0 r1 r2] shuffled with draws 0 -> [r2 r0 r1]; r2 then r0 to the end.
    const auto chosen = battle::choose_enemy_cells(1, 3, 3, PlacementDraws({}, 0), PlacementDraws({}, 99));
    EXPECT_EQ(chosen, (std::vector<placement_cell_t>{{0, 0}, {0, 2}, {0, 1}}));
}

TEST(EnemyCellChoice, TakenCellsAreNeverChosen) {
    // Shuffle draws 1, 0, 3: [c0 c1 c2 c3] -> (p 1, q 1) same -> (p 2, q 0)
    // [c2 c1 c0 c3] -> (p 3, q 3) same. Column 3, then column 0 to the end:
    // [c2 c1 c3 c0]. No penalties (draws 99). c0 and c3 come up first; c1
    // comes up next but an enemy stands on it, so c2 is the third.
    const auto draws = [] { return PlacementDraws({1, 0, 3}, 0); };
    EXPECT_EQ(battle::choose_enemy_cells(4, 1, 3, draws(), PlacementDraws({}, 99)),
              (std::vector<placement_cell_t>{{0, 0}, {3, 0}, {1, 0}}));
    EXPECT_EQ(battle::choose_enemy_cells(4, 1, 3, draws(), PlacementDraws({}, 99), {{1, 0}}),
              (std::vector<placement_cell_t>{{0, 0}, {3, 0}, {2, 0}}));
    // Only two free cells for three wanted: two chosen.
    EXPECT_EQ(battle::choose_enemy_cells(3, 1, 3, PlacementDraws({}, 0), PlacementDraws({}, 99), {{1, 0}}).size(), 2u);
}

TEST(EnemyCellChoice, NeverMoreCellsThanTheGridHolds) {
    EXPECT_EQ(battle::choose_enemy_cells(2, 1, 5, PlacementDraws({}, 7), PlacementDraws({}, 0)).size(), 2u);
    EXPECT_TRUE(battle::choose_enemy_cells(0, 3, 2, PlacementDraws({}, 7), PlacementDraws({}, 0)).empty());
    EXPECT_TRUE(battle::choose_enemy_cells(1 << 20, 5, 2, PlacementDraws({}, 7), PlacementDraws({}, 0)).empty());
}

TEST(EnemyCellChoice, RowOffsetCentresFewRows) {
    const int32_t offsets[][2] = {{1, 2}, {2, 1}, {3, 1}, {4, 0}, {5, 0}, {9, 0}};
    for (const auto& o : offsets) EXPECT_EQ(battle::placement_row_offset(o[0]), o[1]) << o[0];
}

TEST(EnemyInstallLine, PositionsAndDefaults) {
    const auto read = [](const std::string& json) {
        const std::string bytes = battletest::Tree(json);
        void* buffer = std::malloc(bytes.size());
        std::memcpy(buffer, bytes.data(), bytes.size());
        loaded_tree_t tree = decode_value_tree({"test", false, false}, buffer, bytes.size(), std::free);
        return battle::read_install_line(tree.root);
    };
    const auto full = read("[5, 50, 2, 7, 1.5, 3]");
    EXPECT_EQ(full.race, 50);
    EXPECT_EQ(full.option, 2);
    EXPECT_EQ(full.level, 7);
    EXPECT_FLOAT_EQ(full.scale, 1.5f);
    EXPECT_EQ(full.variant, 3);
    const auto defaults = read("[9, \"x\", 70000]");
    EXPECT_EQ(defaults.race, 0);
    EXPECT_EQ(defaults.option, 0);
    EXPECT_EQ(defaults.level, 0);
    EXPECT_FLOAT_EQ(defaults.scale, 1.0f);
    EXPECT_EQ(defaults.variant, 0);
}

// ---- through the loader (the clock-seeded generators)

class AutomaticPlacement : public GroupBattleTest {
protected:
    void SetUp() override {
        GroupBattleTest::SetUp();
        battle::install_group_rules(nullptr);
    }
};

TEST_F(AutomaticPlacement, WithoutAGridTheFirstCellsLieInTheEdgeColumns) {
    for (int run = 0; run < 8; ++run) {
        auto b = Battle("[[5, 50], [5, 50], [5, 50]]");
        EXPECT_EQ(b->encounter.enemy_columns, 5);
        EXPECT_EQ(b->encounter.enemy_rows, 5);
        ASSERT_EQ(b->units.size(), 3u);
        // The last line has the cell chosen first, the one before it the second.
        EXPECT_EQ(b->units[2]->grid_x, 0);
        EXPECT_EQ(b->units[1]->grid_x, 4);
        std::set<std::pair<int32_t, int32_t>> cells;
        for (const auto& u : b->units) {
            EXPECT_EQ(u->side, 2);
            EXPECT_GE(u->grid_y, 0);
            EXPECT_LE(u->grid_y, 4);
            cells.insert({u->grid_x, u->grid_y});
        }
        EXPECT_EQ(cells.size(), 3u);
    }
}

TEST_F(AutomaticPlacement, AOneRowGridGrowsAndStandsInTheMiddleRow) {
    struct case_t {
        const char* lines;
        int32_t columns;
        size_t installed;
    } cases[] = {
        {"[[4, 3, 1], [5, 50], [5, 50], [5, 50], [5, 50], [5, 50]]", 5, 5},
        {"[[4, 2, 1], [5, 50], [5, 50], [5, 50], [5, 50], [5, 50], [5, 50], [5, 50], [5, 50]]", 7, 7},
    };
    for (const case_t& c : cases) {
        ClearLog();
        auto b = Battle(c.lines);
        EXPECT_EQ(b->encounter.enemy_columns, c.columns) << c.lines;
        EXPECT_EQ(b->encounter.enemy_rows, 1) << c.lines;
        ASSERT_EQ(b->units.size(), c.installed) << c.lines;
        std::set<int32_t> columns;
        for (const auto& u : b->units) {
            EXPECT_EQ(u->grid_y, 2) << c.lines;
            columns.insert(u->grid_x);
        }
        EXPECT_EQ(columns.size(), c.installed) << c.lines;
        EXPECT_EQ(*columns.rbegin(), c.columns - 1) << c.lines;
        EXPECT_EQ(Log().find("Can't install"), std::string::npos) << Log();  // the eighth line is skipped silently
    }
}

TEST_F(AutomaticPlacement, AFailedLineLeavesItsCellToTheNext) {
    // Two cells: column 0 is chosen first, column 1 second; the first line
    // tries column 1 and fails, the second line takes it.
    auto b = Battle("[[4, 2, 1], [5, 77], [5, 50]]");
    EXPECT_EQ(Cells(*b), std::vector<std::string>{"50@(en,1,2)"});
    EXPECT_NE(Log().find("Can't install unit.  race:77:0:"), std::string::npos) << Log();
    EXPECT_NE(Log().find(" grid:(en,1,2) "), std::string::npos) << Log();
}

TEST_F(AutomaticPlacement, PlacedEnemiesCountAgainstTheRoom) {
    auto b = Battle("[[4, 2, 1], [3, 50, 0, 0, 0, 0], [5, 50], [5, 50]]");
    EXPECT_EQ(b->encounter.enemy_columns, 3);
    EXPECT_EQ(b->units.size(), 3u);
}

TEST_F(AutomaticPlacement, AnEnemyPlacedBeforeKeepsItsCell) {
    // One row of 3 columns, an enemy at column 1 in row 2 (the middle row a
    // one-row grid stands in). Three more lines: 3 - 1 < 3, so the grid grows
    // to 4 columns; the new enemies take columns 0, 3 and 2, never column 1.
    for (int run = 0; run < 16; ++run) {
        auto b = Battle("[[4, 3, 1], [3, 50, 0, 0, 1, 2], [5, 50], [5, 50], [5, 50]]");
        EXPECT_EQ(b->encounter.enemy_columns, 4);
        ASSERT_EQ(b->units.size(), 4u);
        std::set<int32_t> columns;
        for (const auto& u : b->units) {
            EXPECT_EQ(u->grid_y, 2);
            columns.insert(u->grid_x);
        }
        EXPECT_EQ(columns, (std::set<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(b->units[3]->grid_x, 0);  // the last line has the cell chosen first
        EXPECT_EQ(b->units[2]->grid_x, 3);
        EXPECT_EQ(b->units[1]->grid_x, 2);
    }
}

TEST_F(AutomaticPlacement, AHugeGridIsRefused) {
    auto b = Battle("[[4, 100000000, 5], [5, 50]]");
    EXPECT_TRUE(b->units.empty());
    EXPECT_NE(Log().find("Enemy grid too large to place on. 100000000x5"), std::string::npos) << Log();
}

}  // namespace grouptest
