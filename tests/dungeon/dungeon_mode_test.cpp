// The dungeon mode's rules without a running program: the encounter decision
// with a seeded generator and fixed step counts, the step rule of a unit
// (edges, diagonals past blocked sides, sliding by facing), and the DUN_
// functions that answer without a dungeon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dungeon/bindings/dungeon_functions.h"
#include "dungeon/cell_grid.h"
#include "dungeon/dungeon_main.h"
#include "dungeon/dungeon_progress.h"
#include "tests/support/fake_application.h"

namespace {

using namespace dungeon;

EncounterState Encounters(int32_t minimum, int32_t maximum) {
    EncounterState s;
    s.enabled = true;
    s.minimum = minimum, s.maximum = maximum;
    s.groups = {3, 4};
    s.weights = {500, 1500};
    s.totalWeight = 2000;
    s.rate = 1.0;
    return s;
}

TEST(DungeonEncounters, TheThresholdIsDrawnBetweenMinimumAndMaximum) {
    xorshift128_t random(1, 2, 3, 4), copy(1, 2, 3, 4);
    EncounterState s = Encounters(10, 20);
    s.stepCount = 7;
    DrawEncounterThreshold(s, random);
    EXPECT_EQ(s.stepCount, 0);
    EXPECT_EQ(s.threshold, 10 + double((copy.next() >> 1) % 10));
    EncounterState fixed = Encounters(15, 15);
    DrawEncounterThreshold(fixed, random);
    EXPECT_EQ(fixed.threshold, 15);
}

TEST(DungeonEncounters, GroupsAreDrawnByTheirWeights) {
    // d = (r >> 1) mod 2000: below 500 group 3, else group 4.
    xorshift128_t random(5, 6, 7, 8), copy(5, 6, 7, 8);
    const EncounterState s = Encounters(10, 10);
    for (int i = 0; i < 20; ++i) {
        const uint32_t d = (copy.next() >> 1) % 2000;
        int32_t group = 0;
        ASSERT_TRUE(PickEncounterGroup(s, random, &group));
        EXPECT_EQ(group, d < 500 ? 3 : 4) << i;
    }
    EncounterState none = s;
    none.totalWeight = 0;
    int32_t group = -7;
    EXPECT_FALSE(PickEncounterGroup(none, random, &group));
    EXPECT_EQ(group, -7);
}

// The minimum and maximum are equal (10), so no threshold draw takes an
// output: each encounter takes one, d = (r >> 1) mod 2000, group 3 below 500.
// Generator (9, 10, 11, 12): r1 = 0x484D gives d = 9254 mod 2000 = 1254,
// r2 = 0x1817 gives d = 3083 mod 2000 = 1083: group 4 both times.
TEST(DungeonEncounters, TheDecisionAfterEachStep) {
    xorshift128_t random(9, 10, 11, 12);
    struct Case {
        const char* what;
        bool enabled, disabled, tab_shift;
        double rate, threshold, steps;
        int32_t group;        // -1: no encounter
        double steps_after;
    };
    const Case cases[] = {
        {"below the threshold", true, false, false, 1.0, 10, 9, -1, 9},
        {"at the threshold", true, false, false, 1.0, 10, 10, 4, 0},
        {"the rate divides the threshold", true, false, false, 2.0, 10, 5, 4, 0},
        {"a dungeon without encounters", false, false, false, 1.0, 10, 50, -1, 50},
        {"switched off globally", true, true, false, 1.0, 10, 50, -1, 50},
        {"Tab with Shift holds the count at 0", true, false, true, 1.0, 10, 50, -1, 0},
        {"no rate", true, false, false, 0.0, 10, 50, -1, 0},
        {"no threshold drawn yet", true, false, false, 1.0, 0, 50, -1, 50},
    };
    for (const Case& c : cases) {
        EncounterState s = Encounters(10, 10);
        s.enabled = c.enabled, s.rate = c.rate, s.threshold = c.threshold, s.stepCount = c.steps;
        int32_t group = -1;
        EXPECT_EQ(DecideEncounter(s, c.disabled, c.tab_shift, random, &group), c.group >= 0) << c.what;
        EXPECT_EQ(s.stepCount, c.steps_after) << c.what;
        EXPECT_EQ(group, c.group) << c.what;
    }
    // A dungeon without a group to draw still meets its encounter: a new
    // threshold is drawn and the group reported is 0, not an earlier one.
    EncounterState empty = Encounters(10, 10);
    empty.groups.clear();
    empty.threshold = 10, empty.stepCount = 12;
    int32_t group = -1;
    EXPECT_TRUE(DecideEncounter(empty, false, false, random, &group));
    EXPECT_EQ(group, 0);
    EXPECT_EQ(empty.stepCount, 0);
    EXPECT_EQ(empty.threshold, 10);
}

// The threshold is drawn before the group, each from the next output. With
// minimum 10, maximum 20 and groups 3 and 4 weighing 1000 each, generator
// (0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321) gives
//   r1 = 0x37524223: (r1 >> 1) = 464068881, mod 10 = 1  -> threshold 11
//   r2 = 0x4B655167: (r2 >> 1) = 632465587, mod 2000 = 1587 -> group 4
//   r3 = 0x2AB46B21: (r3 >> 1) = 358233488, mod 10 = 8  -> threshold 18
//   r4 = 0x8765591D: (r4 >> 1) = 1135783054, mod 2000 = 1054 -> group 4
// (the other order would give group 3, threshold 17 the first time).
TEST(DungeonEncounters, TheThresholdIsDrawnBeforeTheGroup) {
    xorshift128_t random(0x12345678u, 0x9ABCDEF0u, 0x0FEDCBA9u, 0x87654321u);
    EncounterState s = Encounters(10, 20);
    s.weights = {1000, 1000};
    s.totalWeight = 2000;
    s.threshold = 5, s.stepCount = 5;
    int32_t group = 0;
    ASSERT_TRUE(DecideEncounter(s, false, false, random, &group));
    EXPECT_EQ(group, 4);
    EXPECT_EQ(s.threshold, 11);
    EXPECT_EQ(s.stepCount, 0);
    s.stepCount = 10.9;
    EXPECT_FALSE(DecideEncounter(s, false, false, random, &group));
    s.stepCount = 11;
    ASSERT_TRUE(DecideEncounter(s, false, false, random, &group));
    EXPECT_EQ(group, 4);
    EXPECT_EQ(s.threshold, 18);
}

class DungeonStepTest : public testsupport::FakeApplicationTest {
protected:
    void TearDown() override {
        DeleteAllUnits();
        CurrentCellGrid() = nullptr;
        FakeApplicationTest::TearDown();
    }
    // '#' wall, '.' floor; rows of equal length.
    void MakeGrid(const std::vector<std::string>& rows) {
        const int32_t w = int32_t(rows[0].size()), h = int32_t(rows.size());
        std::vector<DungeonCell> cells;
        for (const std::string& r : rows)
            for (char c : r)
                cells.push_back(c == '#' ? DungeonCell{kCellWall, 0, -1} : DungeonCell{kCellFloor, kCellWalkable, -1});
        ASSERT_TRUE(grid.Init(w, h, cells));
        CurrentCellGrid() = &grid;
    }
    DungeonCellGrid grid;
};

TEST_F(DungeonStepTest, StepsOverTheGridEdgesDiagonalsAndSlides) {
    MakeGrid({"#####",
              "#...#",
              "#.#.#",
              "#..##",
              "#####"});
    auto* u = new CDunUnit(1);
    struct Case {
        const char* what;
        int x, y, facing, dx, dy;
        bool slide, ok;
        int direction;
    };
    const Case cases[] = {
        {"east onto a floor cell", 1, 1, 4, 1, 0, true, true, 2},
        {"north into a wall", 1, 1, 4, 0, -1, true, false, -1},
        {"off the grid's west edge", 0, 1, 4, -1, 0, true, false, -1},
        {"diagonal into a wall without sliding", 1, 1, 4, 1, 1, false, false, -1},  // target (2,2) is a wall
        {"diagonal wall, slides east facing south", 1, 1, 4, 1, 1, true, true, 2},
        {"diagonal wall, slides south facing east", 1, 1, 2, 1, 1, true, true, 4},
        {"diagonal wall, refused facing a diagonal", 1, 1, 3, 1, 1, true, false, -1},
        {"diagonal between two blocked sides", 3, 2, 4, -1, 1, true, false, -1},
        {"diagonal onto a free cell", 2, 1, 4, 1, 1, true, true, 3},
    };
    for (const Case& c : cases) {
        u->PlaceAt(c.x, c.y);
        u->FaceDirection(c.facing, 0);
        u->RunActions(1.0);
        int d = -1;
        EXPECT_EQ(TryStep(*u, c.dx, c.dy, c.slide, &d), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(d, c.direction) << c.what;
        }
    }
}

TEST_F(DungeonStepTest, WithoutADungeonTheFunctionsAnswerNothing) {
    EXPECT_FALSE(ScriptDunIsValid());
    EXPECT_EQ(ScriptDunGetResult(), 0);
    EXPECT_EQ(ScriptDunGetParam(3), 0);
    EXPECT_STREQ(ScriptDunGetFullName(), "");
    ScriptDunSetParam(3, 5);
    ScriptDunSetResult(2);
    EXPECT_EQ(ScriptDunGetResult(), 0);
    // The user parameters are global; indices outside 0..7 are ignored.
    ScriptDunSetUserParam(7, 11);
    ScriptDunSetUserParam(8, 12);
    ScriptDunSetUserParam(-1, 13);
    EXPECT_EQ(ScriptDunGetUserParam(7), 11);
    EXPECT_EQ(ScriptDunGetUserParam(8), 0);
    EXPECT_EQ(ScriptDunGetUserParam(-1), 0);
    ScriptDunSetUserParam(7, 0);
    // Box flags by absolute value; DUN_Init keeps the boxes and opens no door.
    ScriptDunSetBoxFlag(12);
    ScriptDunSetDoorFlag(3);
    EXPECT_TRUE(ScriptDunIsBoxFlag(-12));
    ScriptDunInit();
    EXPECT_TRUE(ScriptDunIsBoxFlag(12));
    EXPECT_FALSE(ScriptDunIsDoorFlag(3));
    ResetDungeonGlobals(true);
    EXPECT_FALSE(ScriptDunLoad("missing", 1, false));
    EXPECT_FALSE(ScriptDunIsValid());
}

}  // namespace
