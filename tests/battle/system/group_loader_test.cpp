// The battle group file: group headers and the weighted draw, the command
// table's positions and defaults, the deferred placement, unit installation
// of enemies and of the party in its formation rows, the field command's
// scene settings and the camera framed at the start.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "battle/system/calc/target_area.h"
#include "battle/system/camera_framing.h"
#include "battle/system/unit_conditions.h"
#include "battle/system/unit_peers.h"
#include "tests/battle/system/group_fixture.h"

namespace grouptest {

class GroupLoader : public GroupBattleTest {};

// ---- file name, draw, headers

TEST(GroupFile, NameHasFiveDigits) {
    EXPECT_EQ(battle::group_file_name(12345), "btG12345");
    EXPECT_EQ(battle::group_file_name(7), "btG00007");
}

TEST(GroupDraw, WeightsDecideAndZeroIsNeverDrawn) {
    EXPECT_EQ(battle::draw_group({}, xorshift128_t(1, 2, 3, 4)), std::nullopt);
    EXPECT_EQ(battle::draw_group({0, -5}, xorshift128_t(1, 2, 3, 4)), std::nullopt);
    int second = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        xorshift128_t rng(0, 0, 0, 0);
        rng.seed_from_word(seed);
        EXPECT_EQ(battle::draw_group({100, 0}, rng), 0u);
        EXPECT_EQ(battle::draw_group({0, 0, 7}, rng), 2u);
        const auto drawn = battle::draw_group({1, 3}, rng);
        ASSERT_TRUE(drawn);
        if (*drawn == 1) ++second;
    }
    // Weight 3 of 4: about 300 of 400 draws.
    EXPECT_GT(second, 250);
    EXPECT_LT(second, 350);
}

TEST_F(GroupLoader, CommonLinesRunInFileOrderWithoutGroups) {
    auto b = Battle("[[13, 2.5], [4, 3, 2], [4, 0, 9]]");
    EXPECT_EQ(battle::auto_command_factor(), 2.5f);
    EXPECT_EQ(battle::unit::unit_battle().normal_attack_factor(), 2.5);  // what the units' automatic choice reads
    EXPECT_EQ(b->encounter.enemy_columns, 1);
    EXPECT_EQ(b->encounter.enemy_rows, 5);
    EXPECT_EQ(rules.calls, std::vector<std::string>{"reset"});
}

TEST_F(GroupLoader, HeadersOpenGroupsAndOnlyPositiveWeightsAreDrawn) {
    struct case_t {
        const char* lines;
        int32_t columns;
    };
    for (const case_t c : {
             case_t{"[[4, 3], [0, 0], [4, 4]]", 3},                 // only weight 0: common lines only
             case_t{"[[0], [4, 2], [0, 0], [4, 4]]", 2},            // 100 against 0
             case_t{"[[0, \"x\"], [4, 2]]", 2},                     // a string weight is 100
             case_t{"[[0, 0], [4, 4], [0, 100], [4, 2]]", 2},       // 0 against 100
             case_t{"[[0, 100], [4, 2], [4, 3]]", 3},               // the drawn group's lines in order
             case_t{"[[0, 0], [4, 4], [4, 5]]", 0},                 // a line after a header is no common line
         }) {
        auto b = Battle(c.lines);
        EXPECT_EQ(b->encounter.enemy_columns, c.columns) << c.lines;
    }
}

// ---- commands

TEST_F(GroupLoader, UnknownCommandsWarnAndIgnoredOnesAreSilent) {
    auto b = Battle("[[7, 1, 2], [6], [1], [], 3, [14], [\"a\"], [4, 2]]");
    const std::string log = Log();
    EXPECT_NE(log.find("battle\\btLoadGroup(121): warning: Unknown command. #14\n"), std::string::npos) << log;
    EXPECT_NE(log.find("battle\\btLoadGroup(121): warning: Unknown command. #-1\n"), std::string::npos) << log;
    EXPECT_EQ(battletest::Count(log, "Unknown command"), 2u) << log;
    EXPECT_EQ(b->encounter.enemy_columns, 2);  // loading went on
}

TEST_F(GroupLoader, EnemyGridSize) {
    struct case_t {
        const char* lines;
        int32_t columns, rows, area_x, area_y;
    };
    // The enemy area starts as {0, 0, INT_MIN, 5 - 1}.
    for (const case_t c : {case_t{"[[4]]", 5, 5, INT_MIN, 4}, case_t{"[[4, 0, 9]]", 1, 5, INT_MIN, 4},
                           case_t{"[[4, -3, 0]]", 1, 1, INT_MIN, 4}, case_t{"[[4, 3, 2, true]]", 3, 2, 2, 4},
                           case_t{"[[4, 7, 5, true]]", 7, 5, 6, 4}}) {
        auto b = Battle(c.lines);
        EXPECT_EQ(b->encounter.enemy_columns, c.columns) << c.lines;
        EXPECT_EQ(b->encounter.enemy_rows, c.rows) << c.lines;
        EXPECT_EQ(b->enemy_area[2], c.area_x) << c.lines;
        EXPECT_EQ(b->enemy_area[3], c.area_y) << c.lines;
    }
}

TEST_F(GroupLoader, ValuesOfTheWrongTypeTakeTheirDefaults) {
    auto b = Battle(R"([
        [3, "x", [1], {"a": 1}, "col", null, -1, "lvl", "big"],
        [4, 2147483647, -2147483648, "yes"],
        [4, 2147483647, 9, true],
        [13, "fast"],
        [2, "five", -1]
    ])");
    // The enemy line reads race 0 (no record) at (en,0,0); option -1 is no u16.
    EXPECT_NE(Log().find("Can't install unit.  race:0:0: lv:4 grid:(en,0,0) option:0\n"), std::string::npos)
        << Log();
    EXPECT_EQ(b->encounter.enemy_columns, 2147483647);
    EXPECT_EQ(b->encounter.enemy_rows, 5);
    EXPECT_EQ(b->enemy_area[2], 2147483646);
    EXPECT_EQ(battle::auto_command_factor(), 1.0f);
    EXPECT_EQ(b->encounter.field_number, 0);
    EXPECT_TRUE(b->units.empty());
}

TEST_F(GroupLoader, DeferredEnemiesArePlacedAfterEveryOtherCommand) {
    Battle("[[5, 50], [9, 50], [10, 1], [8, 50], [11, 50], [12, \"x\"], [0], [5, 51], [4, 3, 3]]");
    EXPECT_EQ(rules.calls,
              (std::vector<std::string>{"reset", "9", "10", "8", "11", "12", "place 2 at columns 3", "link"}));
}

TEST_F(GroupLoader, AnEnemyOnACellTakesItsLevelFromTheBaseLevel) {
    struct case_t {
        const char* lines;
        int32_t base, level;
    };
    for (const case_t c : {case_t{"[[3, 50, 0, 0, 2, 1]]", 4, 4}, case_t{"[[3, 50, 0, 0, 2, 1, 0, 1]]", 3, 4},
                           case_t{"[[3, 50, 0, 0, 2, 1, 2, 3]]", 5, 3},
                           case_t{"[[3, 50, 0, 0, 2, 1, 0, -50]]", 5, 1}}) {
        auto b = Battle(c.lines, c.base);
        ASSERT_EQ(b->units.size(), 1u) << c.lines;
        EXPECT_EQ(b->units[0]->data->level(), c.level) << c.lines;
    }
    auto b = Battle("[[3, 50, 9, 9, 2, 1, 6, 0, 0.5]]");
    ASSERT_EQ(Cells(*b), std::vector<std::string>{"50@(en,2,1)"});
    const auto& u = *b->units[0];
    EXPECT_EQ(u.options, 0x00040006u);  // option 6 under the race flags (bit 2)
    EXPECT_EQ(u.scale, 0.5f);
    EXPECT_EQ(b->enemy_area[0], 0);
    EXPECT_EQ(b->enemy_area[2], 2);
    EXPECT_EQ(b->encounter.large_enemy_margin, 0);
    EXPECT_EQ(b->encounter.unit_count[0], 0);
    EXPECT_EQ(b->encounter.unit_count[1], 1);
    EXPECT_EQ(battle::battle_area_bounds()[6], 2);  // the enemy area's max x, copied battle-wide
}

// The field rectangles that the target areas and the choice of cells read
// are the battle's two areas: the party's columns and the configured rows of
// its grid, the foes' columns (or the whole enemy grid of command 4) and its
// rows; a group file that spreads its foes far keeps at most 256 columns.
// Before any battle stored its areas they are the configured grids.
TEST_F(GroupLoader, TheFieldRectanglesAreTheBattlesAreas) {
    battle::forget_battle_area_bounds();
    EXPECT_EQ(battle_field_rects(), (field_rects_t{field_rect_t{0, 0, 2, 2}, field_rect_t{0, 0, 4, 4}}));
    struct case_t {
        const char* lines;
        field_rect_t party, foes;
    };
    for (const case_t& c : {
             // Members 1 and 2 in columns 0 and 1, rows 3 and 4: below the
             // configured three rows, and still on the field.
             case_t{"[[2, 5], [3, 50, 0, 0, 3, 1]]", {0, 0, 1, 4}, {0, 0, 3, 4}},
             // Command 4 with the whole-grid flag: the enemy grid's seven columns.
             case_t{"[[2, 5], [4, 7, 3, true], [3, 50, 0, 0, 0, 0]]", {0, 0, 1, 4}, {0, 0, 6, 4}},
             // Foes far apart: the rectangle stops after 256 columns.
             case_t{"[[2, 5], [4, 2000000000, 5, true], [3, 50, 0, 0, 0, 0]]", {0, 0, 1, 4}, {0, 0, 255, 4}},
         }) {
        Party(2);
        auto b = Battle(c.lines);
        const field_rects_t rects = battle_field_rects();
        EXPECT_EQ(rects[0], c.party) << c.lines;
        EXPECT_EQ(rects[1], c.foes) << c.lines;
    }
}

TEST_F(GroupLoader, ALargeEnemyWidensTheMarginAndAMissingRecordIsLogged) {
    // Option 10 (0xa) has bit 1: the level 0 is absolute.
    auto b = Battle("[[3, 51, 0, 0, 1, 0], [3, 77, 0, 0, 2, 1, 10, 0]]");
    EXPECT_EQ(Cells(*b), std::vector<std::string>{"51@(en,1,0)"});
    EXPECT_EQ(b->encounter.large_enemy_margin, 1);
    EXPECT_NE(Log().find("battle\\btLoadGroup(281): error: Can't install unit.  race:77:0: lv:0 grid:(en,2,1) "
                         "option:a\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(b->enemy_area[2], 1);  // the missing unit does not widen the area
}

// ---- field and party

TEST_F(GroupLoader, FieldFlagsAndAFailingFieldLoad) {
    // The field services' stand-in makes no field map: the load fails.
    auto b = Battle("[[2, 5, 31]]");
    EXPECT_NE(Log().find("battle\\btLoadGroup(167): warning: Can't load Field. #5 : \"forest\"\n"), std::string::npos)
        << Log();
    const battle::encounter_t& e = b->encounter;
    EXPECT_FALSE(e.escape_allowed);
    EXPECT_FALSE(e.drops_enabled);
    EXPECT_TRUE(e.choice_point_option);
    EXPECT_FALSE(e.phase_option);
    EXPECT_FALSE(e.experience_enabled);
    EXPECT_EQ(e.field_number, 5);
    // Camera value 0 (90 degrees) replaced the first angle; value 1 (not a
    // number) and value 2 (zero) left the second angle and the distance.
    const field::camera_t base = b->field.base->view().camera;
    EXPECT_FLOAT_EQ(base[field::kYaw], 1.5707964f);
    EXPECT_FLOAT_EQ(base[field::kPitch], 0.34906584f);
    EXPECT_FLOAT_EQ(base[field::kDistance], 80.0f);

    ClearLog();
    auto none = Battle("[[2, 6]]");
    EXPECT_NE(Log().find("battle\\btLoadGroup(167): warning: Can't load Field. #6 : \"(NULL)\"\n"), std::string::npos)
        << Log();
    EXPECT_TRUE(none->encounter.escape_allowed);
    EXPECT_TRUE(none->encounter.phase_option);
    EXPECT_FALSE(none->encounter.choice_point_option);

    // A name that is no bare resource name selects no file.
    ClearLog();
    Battle("[[2, 8]]");
    EXPECT_NE(Log().find("refused name in btField. #8"), std::string::npos) << Log();
    EXPECT_NE(Log().find("battle\\btLoadGroup(167): warning: Can't load Field. #8 : \"\"\n"), std::string::npos)
        << Log();
}

TEST_F(GroupLoader, ThePartyStandsInItsFormationRows) {
    struct case_t {
        int32_t members;
        std::vector<std::string> cells;
    };
    // Formation rows 0, 1, 2, 0, 1, 2, 0 in columns 0 to 6; base -1 for three
    // members: offset -1 - 1 - 0 + 3 = 1. Seven members: base 0, offset 2.
    // Two members (rows 0, 1): base 0, offset 0 - 0 - 0 + 3 = 3, so row 4 is
    // clamped.
    for (const case_t& c : {case_t{3, {"1@(pc,0,1)", "2@(pc,1,2)", "3@(pc,2,3)"}},
                            case_t{7,
                                   {"1@(pc,0,2)", "2@(pc,1,3)", "3@(pc,2,4)", "4@(pc,3,2)", "5@(pc,4,3)",
                                    "6@(pc,5,4)", "7@(pc,6,2)"}},
                            case_t{2, {"1@(pc,0,3)", "2@(pc,1,4)"}}}) {
        user_dat_t::release_instance();
        Party(c.members);
        auto b = Battle("[[2, 5]]");
        EXPECT_EQ(Cells(*b), c.cells) << c.members;
        EXPECT_EQ(b->encounter.unit_count[0], c.members);
        EXPECT_EQ(b->player_area[2], c.members - 1);  // widened to the last column
    }
}

TEST_F(GroupLoader, AbsentMembersStayHomeAndThreeInstalledForceTheContinueFlag) {
    Party(4);
    user_dat_t::instance()->set_exist(2, false);
    auto three = Battle("[[2, 5]]");
    EXPECT_EQ(Cells(*three).size(), 3u);
    EXPECT_TRUE(three->encounter.continue_allowed);
    EXPECT_TRUE(user_dat_t::instance()->continue_flag_value());

    user_dat_t::release_instance();
    Party(2);
    auto two = Battle("[[2, 5]]");
    EXPECT_EQ(Cells(*two).size(), 2u);
    EXPECT_FALSE(two->encounter.continue_allowed);  // "ContinueFlag" is 0
}

TEST_F(GroupLoader, PartyUnitsAreNumberedOnceByUnitNumber) {
    Party(3);
    auto b = Battle("[[2, 5]]");
    b->number_units_once();
    std::vector<float> xs;
    for (const auto& u : b->units) {
        ASSERT_TRUE(u->faced_indicator());
        xs.push_back(u->faced_indicator()->x);
        EXPECT_EQ(u->faced_indicator()->y, 254.0f);
    }
    // (i - 1) x (300 - sqrt(2 / 5) x 140) = (i - 1) x 211.46
    EXPECT_EQ(xs, (std::vector<float>{-211.0f, 0.0f, 211.0f}));
    b->units[0]->drop_marker_effect();
    b->number_units_once();  // a second call changes nothing
    EXPECT_EQ(b->units[0]->faced_indicator()->x, -211.0f);
}

// ---- the start's camera

TEST_F(GroupLoader, TheStartFramesBothSidesAtOnce) {
    Party(3);
    auto b = Battle("[[2, 5], [3, 50, 0, 0, 2, 1]]");
    // Party columns 0..2 (x -14..-6), enemies 0..2 (x 6..10): w = 24.
    const battle::camera_goal_t goal = battle::camera_goal(*b);
    EXPECT_FLOAT_EQ(goal[0], -2.0f);
    EXPECT_FLOAT_EQ(goal[1], 3.0f);
    EXPECT_FLOAT_EQ(goal[2], -0.75f);
    EXPECT_FLOAT_EQ(goal[3], 1.5707964f);  // the field's base first angle
    EXPECT_FLOAT_EQ(goal[4], 0.34906584f);
    EXPECT_FLOAT_EQ(goal[5], 55.0f);
    EXPECT_EQ(battle::camera_times(*b), (battle::camera_goal_t{0, 0, 0, 0, 0, 0}));
}

}  // namespace grouptest
