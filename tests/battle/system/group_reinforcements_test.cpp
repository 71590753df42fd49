// Reinforcements: the rule of command 10 and its chance, the list of
// command 9, the column scores and the score map of a call, the cells and
// records a call draws, and who may call.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "battle/system/calc/procedures.h"
#include "battle/system/reinforcements.h"
#include "battle/system/turn_phases.h"
#include "shell/process.h"
#include "tests/battle/system/group_fixture.h"

namespace grouptest {

using battle::grid_position_t;

static std::function<uint32_t()> SummonDraws(std::vector<uint32_t> values) {
    auto list = std::make_shared<std::vector<uint32_t>>(std::move(values));
    auto at = std::make_shared<size_t>(0);
    return [list, at] { return *at < list->size() ? (*list)[(*at)++] : 0u; };
}

TEST(ReinforcementColumns, FirstHalfScoresOne) {
    EXPECT_EQ(battle::reinforcement_column_scores(0, 4), (std::vector<int32_t>{1, 1, 1, 0, 0}));  // t = 0.5 rounds to 0
    EXPECT_EQ(battle::reinforcement_column_scores(0, 3), (std::vector<int32_t>{1, 1, 0, 0}));     // 0, 1/3, 2/3, 1
    EXPECT_EQ(battle::reinforcement_column_scores(2, 4), (std::vector<int32_t>{1, 1, 0}));
    EXPECT_EQ(battle::reinforcement_column_scores(3, 3), (std::vector<int32_t>{1}));  // one column: no 0 / 0
    EXPECT_TRUE(battle::reinforcement_column_scores(0, -1).empty());
}

class Reinforcements : public GroupBattleTest {
protected:
    void SetUp() override {
        GroupBattleTest::SetUp();
        battle::install_group_rules(nullptr);
    }
    static std::vector<std::string> CellsOf(const std::vector<std::shared_ptr<battle::unit::unit_t>>& units) {
        std::vector<std::string> out;
        for (const auto& u : units) out.push_back(battle::grid_position_text({u->grid_x, u->grid_y, u->side}));
        return out;
    }
};

TEST_F(Reinforcements, WithoutCommandTenTheRuleIsOffAndAllowsOneFoe) {
    battle::reinforcement_rule().enabled = true;  // left over from an earlier battle
    Battle("[[3, 50, 0, 0, 0, 0], [3, 50, 0, 0, 1, 0]]");
    const auto rule = battle::phase::turn_phases().reinforcement_settings();
    EXPECT_FALSE(rule.enabled);
    EXPECT_EQ(rule.largest_count, 1);
    EXPECT_FLOAT_EQ(rule.chance_at_one, 1.0f);
    EXPECT_FLOAT_EQ(rule.chance_at_largest, 0.0f);
    EXPECT_EQ(rule.calls, 1);
    EXPECT_LT(battle::calculator::summon_chance(rule, 2), 0.0);  // two foes: no summon
}

TEST_F(Reinforcements, CommandTenSetsTheChanceAndTheUnitsPerCall) {
    Battle("[[10, 1, 4, 0.5, 0.1, 0, 2]]");
    const auto rule = battle::phase::turn_phases().reinforcement_settings();
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.calls, 2);
    EXPECT_NEAR(battle::calculator::summon_chance(rule, 1), 0.5, 1e-6);
    // The chance runs from the first count to the last: 0.5 + (0.1 - 0.5) x 2 / 3.
    EXPECT_NEAR(battle::calculator::summon_chance(rule, 3), 0.5 - 0.8 / 3.0, 1e-6);
    EXPECT_NEAR(battle::calculator::summon_chance(rule, 4), 0.1, 1e-6);
    EXPECT_LT(battle::calculator::summon_chance(rule, 5), 0.0);
}

TEST_F(Reinforcements, OtherKindsChangeNothingAndMissingPositionsKeepTheirValues) {
    Battle("[[10, 1, 3, 0.25], [10, 2, 9, 0.75, 0.5, 0, 4], [10, 1], [10, 1, \"x\", 0.5, \"y\"]]");
    const auto& rule = battle::reinforcement_rule();
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.largest_count, 3);
    EXPECT_FLOAT_EQ(rule.chance_at_one, 0.5f);
    EXPECT_FLOAT_EQ(rule.chance_at_largest, 0.0f);
    EXPECT_EQ(rule.calls, 1);
    Battle("[[10, 2, 9]]");
    EXPECT_FALSE(battle::reinforcement_rule().enabled);
    Battle("[[10, 1, 0, 0.5, 0.25]]");  // a maximum that would divide by zero counts as 1
    EXPECT_EQ(battle::reinforcement_rule().largest_count, 1);
}

TEST_F(Reinforcements, CommandNineListsInstallRecords) {
    auto b = Battle("[[9, 50, 2, 7, 1.5, 3], [9, 51]]");
    ASSERT_EQ(b->reinforcement_list.size(), 2u);
    const auto& first = b->reinforcement_list[0];
    EXPECT_EQ(first.race, 50);
    EXPECT_EQ(first.option, 2);
    EXPECT_EQ(first.level, 7);
    EXPECT_FLOAT_EQ(first.scale, 1.5f);
    EXPECT_EQ(first.variant, 3);
    EXPECT_EQ(b->reinforcement_list[1].race, 51);
    EXPECT_EQ(b->reinforcement_list[1].level, 0);
    EXPECT_TRUE(b->units.empty());
}

TEST_F(Reinforcements, ScoresFavourTheFrontHalfAwayFromLivingEnemies) {
    // Grid 3 x 1, enemy at column 1 row 0; the enemy area reaches row 4 (the
    // configured 5 rows): rectangle columns 0..2, rows 0..4, column scores
    // 1, 1, 0. The enemy's cell is occupied, its left neighbour 1 - 2, its
    // right 0 - 2, the one below 1 - 1.
    auto b = Battle("[[4, 3, 1], [3, 50, 0, 0, 1, 0], [9, 50]]");
    bool ok = false;
    const auto scores = battle::summon_scores(*b, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(scores.size(), 15u);
    EXPECT_EQ(scores.at({1, 0, 2}), battle::kOccupiedScore);
    EXPECT_EQ(scores.at({0, 0, 2}), -1);
    EXPECT_EQ(scores.at({2, 0, 2}), -2);
    EXPECT_EQ(scores.at({1, 1, 2}), 0);
    EXPECT_EQ(scores.at({0, 1, 2}), 1);
    EXPECT_EQ(scores.at({2, 4, 2}), 0);
    // Candidates by row, then column.
    EXPECT_EQ(battle::summon_candidates(scores),
              (std::vector<grid_position_t>{{0, 1, 2}, {0, 2, 2}, {1, 2, 2}, {0, 3, 2}, {1, 3, 2}, {0, 4, 2}, {1, 4, 2}}));

    // Two units: candidate 0 each time, the first cell occupied after it.
    const auto added = battle::summon_units(*b, 2, SummonDraws({0, 0}), SummonDraws({0, 0}));
    EXPECT_EQ(CellsOf(added), (std::vector<std::string>{"(en,0,1)", "(en,0,2)"}));
    for (const auto& u : added) EXPECT_EQ(u->options >> 16, 0x8004u);  // the summoned bit over the race flags
    EXPECT_EQ(b->units.size(), 3u);
}

TEST_F(Reinforcements, ARecordIsDrawnFromTheListAndAFailedOneKeepsItsCell) {
    auto b = Battle("[[4, 3, 1], [3, 50, 0, 0, 1, 0], [9, 77], [9, 51, 2, 9]]");
    ClearLog();
    // Record 0 (race 77) fails at candidate 6 (1, 4); record 1 then takes it.
    const auto added = battle::summon_units(*b, 2, SummonDraws({6, 6}), SummonDraws({0, 1}));
    EXPECT_EQ(CellsOf(added), std::vector<std::string>{"(en,1,4)"});
    EXPECT_EQ(added[0]->unit_id, 51);
    EXPECT_EQ(added[0]->data->level(), 9);
    EXPECT_NE(Log().find("Can't install unit.  race:77:0:"), std::string::npos) << Log();
}

TEST_F(Reinforcements, TheBattleAreaCopyFollowsAWiderEnemyArea) {
    // Enemy area columns 0..0; grid 5 x 1: rectangle 0..4 x 0..4, column
    // scores 1, 1, 1, 0, 0. Candidate 0 is (2, 0), which widens the area;
    // candidate 3 is (0, 2), inside it.
    auto b = Battle("[[4, 5, 1], [3, 50, 0, 0, 0, 0], [9, 50]]");
    battle::battle_area_bounds_t filled;
    filled.fill(99);
    battle::store_battle_area_bounds(filled);
    battle::summon_units(*b, 1, SummonDraws({3}), SummonDraws({0}));
    EXPECT_EQ(battle::battle_area_bounds()[6], 99);
    battle::summon_units(*b, 1, SummonDraws({0}), SummonDraws({0}));
    EXPECT_EQ(battle::battle_area_bounds()[4], 0);
    EXPECT_EQ(battle::battle_area_bounds()[6], 2);
    EXPECT_EQ(battle::battle_area_bounds()[7], 4);
    EXPECT_EQ(b->enemy_area[2], 2);
}

TEST_F(Reinforcements, AFullRectangleOffersItsOccupiedCells) {
    // One column of five enemies: each marks its cell, the next one lowers it
    // again (a cell below -32768 is never a candidate); only the last stays.
    auto b = Battle("[[4, 1, 1], [3, 50, 0, 0, 0, 0], [3, 50, 0, 0, 0, 1], [3, 50, 0, 0, 0, 2], "
                    "[3, 50, 0, 0, 0, 3], [3, 50, 0, 0, 0, 4], [9, 50]]");
    EXPECT_EQ(battle::summon_candidates(battle::summon_scores(*b)), (std::vector<grid_position_t>{{0, 4, 2}}));
    EXPECT_EQ(CellsOf(battle::summon_units(*b, 1, SummonDraws({}), SummonDraws({}))), std::vector<std::string>{"(en,0,4)"});
}

TEST_F(Reinforcements, AOneColumnGridCallsIntoItsFreeCells) {
    // One column scores 1 everywhere (no 0 / 0). The enemy at row 2 marks its
    // cell and lowers rows 1 and 3 to 0; rows 0 and 4 keep 1 and are the
    // candidates. Cell draw 1 takes row 4, the next call row 0, then rows 1
    // and 3 (score 0), never the occupied row 2 while a free cell is left.
    auto b = Battle("[[4, 1, 1], [3, 50, 0, 0, 0, 2], [9, 50]]");
    const auto scores = battle::summon_scores(*b);
    EXPECT_EQ(scores.at({0, 0, 2}), 1);
    EXPECT_EQ(scores.at({0, 1, 2}), 0);
    EXPECT_EQ(scores.at({0, 2, 2}), battle::kOccupiedScore);
    EXPECT_EQ(battle::summon_candidates(scores), (std::vector<grid_position_t>{{0, 0, 2}, {0, 4, 2}}));
    EXPECT_EQ(CellsOf(battle::summon_units(*b, 1, SummonDraws({1}), SummonDraws({}))),
              std::vector<std::string>{"(en,0,4)"});
    // The next call sees the newcomer at row 4: rows 0 (1) and 1 (0), row 3 (-1).
    EXPECT_EQ(CellsOf(battle::summon_units(*b, 3, SummonDraws({}), SummonDraws({}))),
              (std::vector<std::string>{"(en,0,0)", "(en,0,1)", "(en,0,3)"}));
}

TEST_F(Reinforcements, OneCallBringsAtMostOneUnitPerCell) {
    // One column of five free cells, all scoring 1: each unit takes the first
    // free one; a huge count stops after five.
    auto b = Battle("[[4, 1, 1], [9, 50]]");
    EXPECT_EQ(CellsOf(battle::summon_units(*b, 1000000000, SummonDraws({}), SummonDraws({}))),
              (std::vector<std::string>{"(en,0,0)", "(en,0,1)", "(en,0,2)", "(en,0,3)", "(en,0,4)"}));
}

TEST_F(Reinforcements, NothingWithoutAListOrACount) {
    auto b = Battle("[[4, 3, 1], [9, 50]]");
    EXPECT_TRUE(battle::summon_units(*b, 0).empty());
    b->reinforcement_list.clear();
    EXPECT_TRUE(battle::summon_units(*b, 3).empty());
    EXPECT_TRUE(b->units.empty());
}

TEST_F(Reinforcements, AHugeEnemyAreaIsRefused) {
    auto b = Battle("[[3, 50, 0, 0, 100000, 0], [9, 50]]");
    ClearLog();
    EXPECT_TRUE(battle::summon_units(*b, 1).empty());
    EXPECT_NE(Log().find("Enemy area too large to call units into. columns 0..100000 rows 0..4"), std::string::npos)
        << Log();
}

TEST_F(Reinforcements, TheCallerIsTheLastLivingFoeWithTheCallerFlag) {
    auto b = Battle("[[3, 51, 0, 0, 0, 0], [3, 50, 0, 0, 1, 0], [3, 51, 0, 0, 2, 0]]");
    const auto roster = battle::reinforcement_roster(*b);
    EXPECT_EQ(roster.live_foes, 3);
    EXPECT_EQ(roster.caller.lock(), b->units[1]);
}

TEST_F(Reinforcements, ThePhasesReachTheRunningBattle) {
    EXPECT_EQ(battle::phase::turn_phases().reinforcement_roster().live_enemies, 0);  // no battle
    EXPECT_TRUE(battle::phase::turn_phases().add_reinforcements(1).empty());
    auto b = Battle("[[4, 3, 1], [3, 50, 0, 0, 1, 0], [9, 50]]");
    core::process_t::create(b);
    const auto roster = battle::phase::turn_phases().reinforcement_roster();
    EXPECT_EQ(roster.live_enemies, 1);
    EXPECT_EQ(roster.caller.lock(), b->units[0]);
    const auto added = battle::phase::turn_phases().add_reinforcements(2);
    ASSERT_EQ(added.size(), 2u);
    ASSERT_EQ(b->units.size(), 3u);
    EXPECT_EQ(added[0].lock(), b->units[1]);
    EXPECT_EQ(added[1].lock(), b->units[2]);
    b->terminate();  // the process leaves the list
}

}  // namespace grouptest
