/*
 * Checks how battle grid cells are computed from the btConfig table: centre, size, bounding box,
 * fallback values and text form. Each test writes a small table through the fixture, then asks for
 * cells by column, row and side and compares exact floats or log text. The configuration is held
 * between calls, so it has to be unloaded around each new table before the grid functions read it.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

#include "battle/data/bt_config.h"
#include "battle/system/grid.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using battletest::Count;
using battletest::Tree;
using battletest::WriteData;

class BattleGrid : public battletest::BattleDataTest {
protected:
    void TearDown() override {
        unload_bt_config();
        BattleDataTest::TearDown();
    }
    // A configuration of integer zeros with the given grid values from id 7
    // (side 1) and id 13 (other sides).
    static void Config(const std::vector<std::string>& side1, const std::vector<std::string>& side2) {
        // Entries not overwritten below stay 0, so an empty list still gives that side six present
        // values rather than missing ones.
        std::vector<std::string> items(69, "0");
        for (size_t i = 0; i < side1.size(); ++i) items[7 + i] = side1[i];
        for (size_t i = 0; i < side2.size(); ++i) items[13 + i] = side2[i];
        std::string s = "[";
        for (size_t i = 0; i < items.size(); ++i) s += (i ? "," : "") + items[i];
        WriteData("btConfig", Tree(s + "]"));
        // Drops the configuration loaded earlier, so that the next grid call reads the table just
        // written.
        unload_bt_config();
    }
};

TEST_F(BattleGrid, CellsSpreadEvenlyBetweenTheEnds) {
    // The six values are columns, rows, first x, first z, last x, last z. Side 1 steps (4 - -4) /
    // (3 - 1) = 4 in x and (12 - 10) / (2 - 1) = 2 in z, so cell (1,1) lies at x 0, z 12.
    Config({"3", "2", "-4", "10", "4", "12"}, {"2", "3", "10", "0", "6", "-4"});
    struct case_t {
        grid_position_t p;
        float x, z, width, depth;
    };
    const std::vector<case_t> cases = {
        {{1, 1, 1}, 0.0f, 12.0f, 4.0f, 2.0f},  // the added epsilon vanishes at these sizes
        {{0, 0, 1}, -4.0f, 10.0f, 4.0f, 2.0f},
        {{2, 0, 1}, 4.0f, 10.0f, 4.0f, 2.0f},
        {{0, 0, 2}, 10.0f, 0.0f, 4.0f, 2.0f},  // columns run towards smaller x
        {{1, 2, 2}, 6.0f, -4.0f, 4.0f, 2.0f},
        {{1, 1, 5}, 6.0f, -2.0f, 4.0f, 2.0f},  // groups use the second set
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(grid_position_text(c.p));
        const grid_rect_t r = grid_rect(c.p);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, 0.0f);
        EXPECT_EQ(r.z, c.z);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.depth, c.depth);
    }
}

TEST_F(BattleGrid, EqualEndsPutEveryCellOnTheEnd) {
    Config({"3", "2", "5", "7", "5", "9"}, {});
    const grid_rect_t r = grid_rect({2, 1, 1});
    EXPECT_EQ(r.x, 5.0f);
    EXPECT_EQ(r.z, 9.0f);
    // Both x ends are 5, so the step is 0 and only the epsilon remains as width.
    EXPECT_EQ(r.width, FLT_EPSILON);
    EXPECT_EQ(r.depth, 2.0f);
    // A size of 1 keeps the epsilon.
    Config({"2", "2", "0", "0", "1", "0"}, {});
    EXPECT_EQ(grid_rect({0, 0, 1}).width, 1.0000001f);
}

TEST_F(BattleGrid, DefaultsWithoutValues) {
    Config({}, {});
    const grid_layout_t g = grid_layout(1);
    EXPECT_EQ(g.columns, 0.0f);  // the file's integer 0 is a value, not a missing one
    unload_bt_config();
    // Seven entries end at id 6, so the grid ids from 7 on are missing and the defaults apply.
    WriteData("btConfig", Tree("[0,0,0,0,0,0,0]"));
    const grid_layout_t d = grid_layout(2);
    EXPECT_EQ(d.columns, 1.0f);
    EXPECT_EQ(d.rows, 1.0f);
    const grid_rect_t r = grid_rect({0, 0, 2});
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.width, FLT_EPSILON);
}

TEST_F(BattleGrid, OneCellBetweenDifferentEndsIsRefusedOnceAndCollapses) {
    Config({"1", "2", "-4", "10", "4", "12"}, {"3", "1", "0", "5", "8", "9"});
    for (int i = 0; i < 3; ++i) {
        // With one column there is no interval to divide, so i has no effect on x; row 1 still
        // reaches z 12.
        const grid_rect_t r = grid_rect({i, 1, 1});
        EXPECT_EQ(r.x, -4.0f);  // the first end
        EXPECT_EQ(r.width, FLT_EPSILON);
        EXPECT_EQ(r.z, 12.0f);
        EXPECT_EQ(r.depth, 2.0f);
        const grid_rect_t e = grid_rect({1, i, 2});
        EXPECT_EQ(e.x, 4.0f);
        EXPECT_EQ(e.z, 5.0f);
        EXPECT_EQ(e.depth, FLT_EPSILON);
    }
    const std::string log = Log();
    // Three passes read each side, yet each is reported once.
    EXPECT_EQ(Count(log, "grid of side pc (ids 7 to 12)"), 1u) << log;
    EXPECT_EQ(Count(log, "grid of side en (ids 13 to 18)"), 1u) << log;
    EXPECT_EQ(Count(log, "btConfig(65): error"), 2u) << log;
    // The file's load named the two entries already.
    EXPECT_NE(log.find("entry 7 (the party's grid's columns) is 1: columns from x -4 to x 4"), std::string::npos) << log;
    EXPECT_NE(log.find("entry 14 (the enemies' grid's rows) is 1: rows from z 5 to z 9"), std::string::npos) << log;
}

TEST_F(BattleGrid, CellBoxAndPositionText) {
    Config({"3", "2", "-4", "10", "4", "12"}, {});
    // Centre (0, 12) with half the width 4 and half the depth 2 on either side; y stays flat at 0.
    const grid_box_t b = grid_cell_box({1, 1, 1});
    EXPECT_EQ(std::vector<float>(b.min, b.min + 3), (std::vector<float>{-2.0f, 0.0f, 11.0f}));
    EXPECT_EQ(std::vector<float>(b.max, b.max + 3), (std::vector<float>{2.0f, 0.0f, 13.0f}));
    EXPECT_EQ(grid_position_text({2, 1, 1}), "(pc,2,1)");
    EXPECT_EQ(grid_position_text({0, 3, 9}), "(group(9),0,3)");
    std::string s = "at ";
    grid_position_text(s, {1, 0, 2});
    // This overload appends, keeping the text already in the string.
    EXPECT_EQ(s, "at (en,1,0)");
}

}  // namespace
