// The motion table: entries for a skill id alone and entries for a unit
// model, the timing, the motion name and the timed sections of commands.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "battle/data/motion_table.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_services.h"
#include "battle/system/unit_body.h"
#include "foundation/values/value_tree.h"
#include "rlib/pre_shared.h"
#include "rlib/puppet_timing.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/rlib/bare_core.h"
#include "tests/rlib/puppet_fixture.h"

namespace {

using namespace ronsel;
using battle::find_motion_set;
using battle::motion_set_t;
using battletest::Tree;
using battletest::WriteData;

class MotionTable : public battletest::BattleDataTest {};

// Key 16777217 = 0x1000001 (the id alone); 1234 = group 0, model 1234;
// 73735 = 0x12007: group 0x12 (skill ids whose bits 4 to 11 are 0x12), model 7;
// 5000 = group 1, model 904.
const char kMotions[] = R"({
    "16777217": [[2.0, 0.5, "x", 0.25], "Cast", [5, 1], [0, 2, 1.5], [6], [0, 0, 9], [7, 2], [0, 3, 1], ["s"]],
    "1234": [[1.0], "Strike"],
    "73735": [3],
    "5000": [[null, 0.5, 1.5]],
    "0": [[1.0]],
    "abc": [[1.0]],
    "300": []
})";

int64_t First(const packed_value_t* command) { return command->at(0).as_int64(); }

TEST_F(MotionTable, AnEntryForTheIdAloneWithTimingNameAndSections) {
    WriteData("btMotion", Tree(kMotions));
    const motion_set_t* m = find_motion_set(5, 0x1000001);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->has_timing);
    EXPECT_EQ(m->times, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(m->duration, 2.0);
    EXPECT_EQ(m->motion, "cast");
    // Section (1, 0) holds [5, 1]; (2, 1.5) holds [6] and [7, 2]; key 3 got
    // nothing and is gone.
    ASSERT_EQ(m->sections.size(), 2u);
    const auto& first = m->sections.at(1).at(0.0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(First(first[0]), 5);
    const auto& second = m->sections.at(2).at(1.5);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(First(second[0]), 6);
    EXPECT_EQ(First(second[1]), 7);
}

TEST_F(MotionTable, EntriesForAModelWinOverTheIdAlone) {
    WriteData("btMotion", Tree(kMotions));
    // Skill 0x1000001 falls into group 0, where model 1234 has its own entry.
    const motion_set_t* own = find_motion_set(1234, 0x1000001);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->motion, "strike");
    EXPECT_EQ(own->times, (std::vector<double>{0.0}));
    EXPECT_EQ(own->duration, 1.0);
    // 1234 is no id of the single map.
    EXPECT_EQ(find_motion_set(1234, 1234), nullptr);
    // Group 0x12: skills whose bits 4 to 11 are 0x12 and bits 16 to 19 are 0,
    // with model 7 or a model whose low 12 bits are 7.
    EXPECT_NE(find_motion_set(7, 0x120), nullptr);
    EXPECT_NE(find_motion_set(0x1007, 0x12F), nullptr);
    EXPECT_EQ(find_motion_set(8, 0x120), nullptr);
    EXPECT_EQ(find_motion_set(7, 0x10120), nullptr);
    const motion_set_t* bare = find_motion_set(7, 0x120);
    EXPECT_FALSE(bare->has_timing);
    EXPECT_EQ(bare->motion, "BASIC");
    EXPECT_TRUE(bare->sections.empty());
    // A timing without a duration lasts until its last time point.
    const motion_set_t* open = find_motion_set(904, 0x10);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->duration, 1.5);
}

TEST_F(MotionTable, TheTableReloadsAfterTheUnloadAndAMissingFileFindsNothing) {
    EXPECT_EQ(find_motion_set(0, 0x1000001), nullptr);
    WriteData("btMotion", Tree(kMotions));
    battle::unload_motion_table();
    ASSERT_NE(find_motion_set(0, 0x1000001), nullptr);
    WriteData("btMotion", Tree(R"({"16777218": [[1.0]]})"));
    EXPECT_NE(find_motion_set(0, 0x1000001), nullptr);  // still the loaded file
    battle::unload_motion_table();
    EXPECT_EQ(find_motion_set(0, 0x1000001), nullptr);
    EXPECT_NE(find_motion_set(0, 0x1000002), nullptr);
}

// The action presentation asks through its battle-system adapter; a unit
// without a body counts as model 0.
TEST_F(MotionTable, ThePresentationFindsTheMotionOfTheSkill) {
    WriteData("btMotion", Tree(kMotions));
    auto unit = battle::unit::unit_t::make(nullptr, nullptr);
    std::optional<battle::motion_entry_t> entry =
        battle::presentation::battle_system().find_action_motion(*unit, 0x1000001);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->animation, "cast");
    ASSERT_TRUE(entry->timing.has_value());
    EXPECT_EQ(entry->timing->hits, (std::vector<double>{0.25, 0.5}));
    EXPECT_EQ(entry->timing->end, 2.0);
    EXPECT_FALSE(battle::presentation::battle_system().find_action_motion(*unit, 0x1000009).has_value());
}

// The motion a skill's set names is timed by the acting unit's puppet: the
// set keeps the name in lower case, the puppet file's names are upper case,
// and the presentation asks the puppet with the set's name.
TEST_F(MotionTable, ThePuppetTimesTheMotionTheSetNames) {
    using namespace puppettest;
    puppet::reset_timing_table_for_tests();
    WriteData("btMotion", Tree(R"({"16777217": [0, "Slash"]})"));
    WritePuppetFile(Obj({{"S", Obj({{"HERO", Obj({{"SLASH", Obj({{".launch", Real(0.1)},
                                                                 {".hit", Arr({Real(0.45), Real(0.2)})},
                                                                 {".end", Real(0.8)},
                                                                 {".hm", Arr({Int(3), Real(0.5), Str("cut"), Real(2)})},
                                                                 {".anime", Arr({Str("swing")})}})}})}})}}));
    auto core = pre_shared_make<rlibtest::bare_core_t>();
    auto body = battle::unit::detail::inner_t::make(core);
    body->puppet = std::make_shared<fake_puppet_t>("HERO", std::map<std::string, fake_puppet_t::motion_t>{
                                                               {"SWING", {0.6, 10}}});
    auto unit = battle::unit::unit_t::make(core, std::make_shared<battle::unit::detail::outer_t>(body));

    std::optional<battle::motion_entry_t> slash =
        battle::presentation::battle_system().find_action_motion(*unit, 0x1000001);
    ASSERT_TRUE(slash.has_value());
    EXPECT_EQ(slash->animation, "slash");
    EXPECT_FALSE(slash->timing.has_value());  // the set gives no times of its own
    const battle::motion_timing_t timing = battle::presentation::battle_system().motion_timing(*unit, slash->animation);
    EXPECT_EQ(timing.launch, 0.1);
    EXPECT_EQ(timing.hits, (std::vector<double>{0.2, 0.45}));
    EXPECT_EQ(timing.end, 0.8);
    // The puppet file's hit record of the motion reaches the presentation too.
    auto hit = battle::presentation::action_steps().hitmark_of(unit, slash->animation);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->id, 3);
    EXPECT_EQ(hit->sound, "cut");
    unit.reset();
    body.reset();
    core.reset();
    puppet::reset_timing_table_for_tests();
}

// The sample game's tables, as the build writes them: its attack's motion set
// gives no times, and the sprite units' defaults in its puppet file land the
// blow of ATTACK at 0.3 seconds and end it at 0.6.
TEST_F(MotionTable, TheSamplesAttackIsTimedByItsPuppetFile) {
    auto built = [](const char* name) {
        std::ifstream in(std::string(ORVEN4_BINARY_DIR) + "/game/data/" + name + ".dat", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    };
    puppet::reset_timing_table_for_tests();
    WriteData("btMotion", built("btMotion"));
    WriteData("btPuppet", built("btPuppet"));
    auto core = pre_shared_make<rlibtest::bare_core_t>();
    auto body = battle::unit::detail::inner_t::make(core);
    // The hero's figure, named as the unit puppet maker names it.
    body->puppet = std::make_shared<puppettest::fake_puppet_t>(
        "UNIT\\CH001", std::map<std::string, puppettest::fake_puppet_t::motion_t>{{"ATTACK", {1.0, 10}}});
    auto unit = battle::unit::unit_t::make(core, std::make_shared<battle::unit::detail::outer_t>(body));
    std::optional<battle::motion_entry_t> attack =
        battle::presentation::battle_system().find_action_motion(*unit, 0x1000001);
    ASSERT_TRUE(attack.has_value());
    EXPECT_FALSE(attack->timing.has_value());
    const battle::motion_timing_t timing = battle::presentation::battle_system().motion_timing(*unit, attack->animation);
    EXPECT_EQ(timing.launch, 0.0);
    EXPECT_EQ(timing.hits, std::vector<double>{0.3});
    EXPECT_EQ(timing.end, 0.6);
    unit.reset();
    body.reset();
    core.reset();
    puppet::reset_timing_table_for_tests();
}

}  // namespace
