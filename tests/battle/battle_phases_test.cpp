// The battle's stages on the battle's own answers: battles started by a
// script (btl_initialize_, btl_run_) from a group file, run frame by frame
// on the process list, reach their closing and store their result; the turn
// end's vital step gives a side-1 unit its MP of the turn.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/wiring.h"
#include "battle/battle_phases.h"
#include "battle/bt_config.h"
#include "battle/port.h"
#include "battle/turn_phases.h"
#include "battle/unit_data.h"
#include "battle/vital_phase.h"
#include "rlib/core.h"
#include "script/lua_script.h"
#include "shell/game_settings.h"
#include "shell/process.h"
#include "tests/battle/group_fixture.h"

namespace {

using namespace ronsel;
using battletest::Tree;
using battletest::WriteData;

class ScriptedBattle : public grouptest::GroupBattleTest {
protected:
    void SetUp() override {
        GroupBattleTest::SetUp();
        // The group's rules kept elsewhere answer as the program has them.
        battle::install_group_rules(nullptr);
        app::wire_script_bindings();
        host = std::make_unique<LuaScript>();
        ASSERT_TRUE(host->Init());
        pause_inactive = shell::game_settings().PauseInactive;
        shell::game_settings().PauseInactive = 0;
        // Party member 1: 100 HP and 100 MP at every level.
        bt_race_t member = partytest::Race(1, 1, 100);
        member.base[1] = 100;
        for (float& g : member.growth) g = 0;
        std::vector<bt_race_t> races = {member};
        for (int32_t r = 2; r <= 7; ++r) races.push_back(partytest::Race(r, 1, 100));
        races.push_back(partytest::Race(grouptest::kFoe, 0x4, 50));
        WriteData("btRace", battletest::Table<bt_race_t>(races));
    }
    void TearDown() override {
        port::terminate_all_silently();
        host.reset();
        shell::game_settings().PauseInactive = pause_inactive;
        GroupBattleTest::TearDown();
    }
    std::string Eval(const std::string& expr) {
        std::string code = "return tostring(" + expr + ")";
        ScriptValueList results;
        if (!host->DoBuffer(code.data(), code.size(), "eval", &results, 1)) return "<error>";
        return results.empty() ? "<none>" : results[0].text;
    }
    // Group 1 with its lines, started and run by the script.
    std::shared_ptr<battle::system_t> Start(const std::string& lines) {
        WriteData("btG00001", Tree(lines));
        EXPECT_EQ(Eval("btl_initialize_(1, 4, false)"), "true");
        EXPECT_EQ(Eval("btl_run_()"), "true");
        return port::current_battle();
    }
    // Frames of 1/20 s on the battle's process until it ends or `seconds` pass.
    void Run(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            CProcess* battle = find_process("Battle");
            if (!battle) return;
            battle->Update(0.05);
        }
    }

    std::unique_ptr<LuaScript> host;
    int pause_inactive = 0;
};

// Party member 1 and one foe of race 50 at level 4.
constexpr const char* kOneOnOne = R"([[2, 5], [3, 50, 0, 0, 2, 1]])";

TEST_F(ScriptedBattle, APartyThatCannotFightReachesTheClosingAndStoresTheLoss) {
    Party(1);
    std::shared_ptr<battle::system_t> b = Start(kOneOnOne);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->units.size(), 2u);
    // The group load stands a fallen member up with 1 HP; it falls before the first turn.
    b->units[0]->data->set_hp(0);
    EXPECT_EQ(&battle::phase::turn_phases(), static_cast<battle::phase::turn_phases_port*>(b->phases.get()));
    std::weak_ptr<battle::system_t> running = b;
    b.reset();
    // Opening 0.5 s, upkeep: lost, closing: no result page, so the voice
    // after 0.5 s and the camera after 1.0 s, and the chain ends.
    Run(0.3);
    ASSERT_FALSE(running.expired());
    EXPECT_EQ(running.lock()->turn_number, 0);
    Run(0.4);
    ASSERT_FALSE(running.expired());
    EXPECT_EQ(running.lock()->turn_number, 1);
    EXPECT_EQ(running.lock()->result_, -1);  // stored at the upkeep's test
    EXPECT_EQ(Eval("btl_result_()"), "-1");
    Run(2.0);
    EXPECT_EQ(find_process("Battle"), nullptr) << "the closing ended the battle";
    EXPECT_EQ(Eval("btl_result_()"), "-1");
    EXPECT_EQ(core::last_result(), -1);
}

TEST_F(ScriptedBattle, ABattleWhoseFoesAreDownStoresTheWinWithoutRelease) {
    Party(1);
    std::shared_ptr<battle::system_t> b = Start(kOneOnOne);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->units.size(), 2u);
    b->units[1]->data->set_hp(0);
    EXPECT_EQ(b->result_, core::core_t::kNoResult);
    std::weak_ptr<battle::system_t> running = b;
    b.reset();
    Run(1.0);
    EXPECT_EQ(core::last_result(), 1);
    std::shared_ptr<battle::system_t> still = running.lock();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->result_, 1);
    EXPECT_EQ(still->turn_number, 1);
    ASSERT_TRUE(still->results);  // the closing made the rewards
    still.reset();
    EXPECT_EQ(Eval("btl_result_()"), "1");
    // No result page (the foe gives no experience): the chain ends after 1.0 s.
    Run(1.0);
    EXPECT_EQ(find_process("Battle"), nullptr);
    EXPECT_EQ(Eval("btl_result_()"), "1");
}

TEST_F(ScriptedBattle, TheTurnEndGivesASideOneUnitItsMpOfTheTurn) {
    // The fixture's grids and camera values, with value 48 (the fraction of
    // its maximum MP a side-1 unit recovers per turn) at 0.1.
    WriteData("btConfig", grouptest::ConfigTree({{48, "0.1"}}));
    Party(1);
    std::shared_ptr<unit_dat_t> member = user_dat_t::instance()->unit(1);
    std::shared_ptr<battle::system_t> b = Start(kOneOnOne);
    ASSERT_TRUE(b);
    ASSERT_EQ(b->units.size(), 2u);
    ASSERT_FLOAT_EQ(member->total_status().max_mp, 100.0f);
    member->set_mp(10);
    // The input stage is not there yet: the battle is kept running past the
    // upkeep and its turn end is entered as the action stage enters it.
    auto alive = std::make_shared<int>(0);
    b->liveness.push_back(alive);
    Run(0.6);
    ASSERT_EQ(b->turn_number, 1);
    EXPECT_FLOAT_EQ(b->units[0]->vital_value(2), 10.0f);
    battle::phase::make_turnend_top_level(*b, common::phase::device::mouse);
    // The vital step frames the camera and waits 0.25 s, then applies the MP.
    Run(0.2);
    EXPECT_FLOAT_EQ(b->units[0]->vital_value(2), 10.0f);
    Run(0.6);
    EXPECT_FLOAT_EQ(b->units[0]->vital_value(2), 20.0f);
    EXPECT_FLOAT_EQ(member->stored_mp(), 20.0f);
    // The turn end went on to the next upkeep.
    Run(1.0);
    EXPECT_EQ(b->turn_number, 2);
    EXPECT_EQ(b->result_, core::core_t::kNoResult);
}

}  // namespace
