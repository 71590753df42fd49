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

#include "battle/battle_system.h"
#include "battle/camera_framing.h"
#include "battle/group_loader.h"
#include "battle/master_tables.h"
#include "battle/party_data.h"
#include "battle/unit_body.h"
#include "battle/unit_conditions.h"
#include "foundation/system/log.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/battle/battle_fixture.h"
#include "tests/battle/party_fixture.h"
#include "tests/support/fake_platform.h"

namespace grouptest {

using namespace ronsel;
using battle::system_t;
using battletest::Table;
using battletest::Tree;
using battletest::WriteData;

constexpr int32_t kFoe = 50;    // an enemy race with a unit record
constexpr int32_t kBig = 51;    // an enemy race whose unit record has size 150
constexpr int32_t kNoUnit = 77; // a race without unit record

std::shared_ptr<puppet::puppet_t> no_puppet(core::core_t&, const char*, bool) { return nullptr; }

// Records what the group hands on to the rules kept elsewhere.
class recording_rules_t : public battle::group_rules_port {
public:
    void reset_reinforcement_rule(system_t&) override { calls.push_back("reset"); }
    void place_automatically(system_t& b, const std::vector<packed_value_t>& lines) override {
        calls.push_back("place " + std::to_string(lines.size()) + " at columns " +
                        std::to_string(b.encounter.enemy_columns));
    }
    void add_reinforcement(system_t&, const packed_value_t&) override { calls.push_back("9"); }
    void set_reinforcement_rule(system_t&, const packed_value_t&) override { calls.push_back("10"); }
    void add_hit_point_event(system_t&, const packed_value_t&) override { calls.push_back("8"); }
    void add_protected_race(system_t&, const packed_value_t&) override { calls.push_back("11"); }
    void set_bond_events(system_t&, const packed_value_t&) override {
        calls.push_back("12");
        bond = true;
    }
    bool has_bond_events(system_t&) override { return bond; }
    void link_bond_unit(system_t&) override { calls.push_back("link"); }
    std::vector<std::string> calls;
    bool bond = false;
};

// btConfig: camera value 0 = 90 degrees, value 1 not a number, value 2 = 0;
// side 1 a 3 x 3 grid from x -14 to -6, side 2 a 5 x 5 grid from x 6 to 14
// (both from z -4 to 4); row base -1 for a party of 3.
std::string ConfigTree() {
    std::vector<std::string> v(69, "0");
    v[0] = "90";
    v[1] = "\"none\"";
    v[2] = "0";
    const char* side1[6] = {"3", "3", "-14", "-4", "-6", "4"};
    const char* side2[6] = {"5", "5", "6", "-4", "14", "4"};
    for (int i = 0; i < 6; ++i) v[size_t(7 + i)] = side1[i], v[size_t(13 + i)] = side2[i];
    v[21] = "-1";
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
    return Tree(s + "]");
}

bt_unit_t UnitRecord(int32_t race, int16_t column, int16_t row) {
    bt_unit_t u{};
    u.race = race;
    u.size = 1.0f;
    u.half_width = 1.0f;
    u.height = 2.0f;
    u.formation_column = column;
    u.formation_row = row;
    return u;
}

class GroupLoader : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        battletest::ForgetBattleData();
        user_dat_t::release_instance();
        user_dat_t::erase_retry();
        battle::unit::detail::set_unit_puppet_maker(no_puppet);
        battle::install_group_rules(&rules);
        // Party races 1 to 7 (formation rows 0, 1, 2, 0, ...), foe races.
        std::vector<bt_race_t> races;
        std::vector<bt_unit_t> units;
        for (int32_t r = 1; r <= 7; ++r) {
            races.push_back(partytest::Race(r, 1, 100));
            units.push_back(UnitRecord(r, int16_t(r - 1), int16_t((r - 1) % 3)));
        }
        races.push_back(partytest::Race(kFoe, 0x4, 50));
        races.push_back(partytest::Race(kBig, 0, 50));
        races.push_back(partytest::Race(kNoUnit, 0, 50));
        units.push_back(UnitRecord(kFoe, 0, 0));
        bt_unit_t big = UnitRecord(kBig, 0, 0);
        big.size = 150.0f;
        units.push_back(big);
        WriteData("btRace", Table<bt_race_t>(races));
        WriteData("btUnit", Table<bt_unit_t>(units));
        WriteData("btExp", Table<bt_exp_t>({{1, 0, 0}, {2, 10, 0}, {3, 30, 0}, {4, 60, 0}, {5, 100, 0}, {6, -1, 0}}));
        bt_field_t forest{};
        forest.id = 5;
        std::snprintf(forest.field_name, sizeof forest.field_name, "forest");
        WriteData("btField", Table<bt_field_t>({forest}));
        WriteData("btConfig", ConfigTree());
        ClearLog();
    }
    void TearDown() override {
        made.clear();
        battle::install_group_rules(nullptr);
        battle::unit::detail::set_unit_puppet_maker(nullptr);
        battle::unit::clear_last_positions();
        user_dat_t::release_instance();
        user_dat_t::erase_retry();
        battletest::ForgetBattleData();
        FakePlatformTest::TearDown();
    }
    static void ClearLog() { platform::fake::Files().WriteFile(get_log_path(), ""); }
    static std::string Log() { return testsupport::LogText(); }

    // A battle of group 1 with the lines (a JSON array) at a base level.
    std::shared_ptr<system_t> Battle(const std::string& lines, int32_t base_level = 4) {
        WriteData("btG00001", Tree(lines));
        auto record = std::make_unique<battle::battle_initialize_t>();
        record->party = user_dat_t::instance();
        record->base_level = base_level;
        record->group = 1;
        std::unique_ptr<core::initialize_t> holder = std::move(record);
        auto b = pre_shared_make<system_t>(holder);
        made.push_back(b);
        return b;
    }
    // Party members 1..n present.
    static void Party(int32_t n) {
        for (int32_t r = 1; r <= n; ++r) user_dat_t::instance()->set_exist(r, true);
    }
    static std::vector<std::string> Cells(const system_t& b) {
        std::vector<std::string> out;
        for (const auto& u : b.units)
            out.push_back(std::to_string(u->unit_id) + "@" +
                          battle::grid_position_text({u->grid_x, u->grid_y, u->side}));
        return out;
    }

    recording_rules_t rules;
    std::vector<std::shared_ptr<system_t>> made;
};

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
    EXPECT_EQ(battle::battle_area()[6], 2);  // the enemy area's max x, copied battle-wide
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
