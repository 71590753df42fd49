// The battle's stages on the battle's own answers: battles started by a
// script (btl_initialize_, btl_run_) from a group file, run frame by frame
// on the process list, reach their closing and store their result; the turn
// end's vital step gives a side-1 unit its MP of the turn.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/system/seam_log.h"
#include "app/wiring.h"
#include "battle/system/battle_phases.h"
#include "battle/presentation/system_answers.h"
#include "rlib/balloon_drawer.h"
#include "battle/data/bt_config.h"
#include "battle/system/port.h"
#include "battle/system/turn_phases.h"
#include "battle/data/unit_data.h"
#include "battle/system/vital_phase.h"
#include "rlib/core.h"
#include "script/lua_script.h"
#include "shell/game_settings.h"
#include "shell/process.h"
#include "tests/battle/system/group_fixture.h"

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
    // Both stand through the first turn: the input stage and the calculation
    // run it, and its turn end gives the member its MP.
    for (const auto& u : b->units) u->data->set_hp(100000.0f);
    // The member's orders come from the automatic battle, at the normal speed.
    b->set_auto(1);
    b->reset_speed();
    Run(0.6);
    ASSERT_EQ(b->turn_number, 1);
    EXPECT_FLOAT_EQ(b->units[0]->vital_value(2), 10.0f);
    // The turn end goes on to the next upkeep.
    for (int frame = 0; frame < 400 && b->turn_number < 2; ++frame) Run(0.05);
    ASSERT_EQ(b->turn_number, 2);
    EXPECT_FLOAT_EQ(b->units[0]->vital_value(2), 20.0f);
    EXPECT_FLOAT_EQ(member->stored_mp(), 20.0f);
    EXPECT_EQ(b->result_, core::core_t::kNoResult);
}

// ---- the battle's answers one by one, on a battle made from a group file

constexpr int32_t kCaller = 1110;             // the unit id of the upkeep's special rule
constexpr int32_t kCallerCondition = 0x2000104;
constexpr int32_t kFieldCondition = 0x2400001;  // a field condition of one turn

class BattleAnswers : public grouptest::GroupBattleTest {
protected:
    void SetUp() override {
        GroupBattleTest::SetUp();
        std::vector<bt_race_t> races;
        for (int32_t r = 1; r <= 7; ++r) races.push_back(partytest::Race(r, 1, 100));
        races.push_back(partytest::Race(grouptest::kFoe, 0x4, 50));
        races.push_back(partytest::Race(kCaller, 0, 50));
        WriteData("btRace", battletest::Table<bt_race_t>(races));
        std::vector<bt_unit_t> units;
        for (int32_t r = 1; r <= 7; ++r) units.push_back(grouptest::UnitRecord(r, int16_t(r - 1), int16_t((r - 1) % 3)));
        units.push_back(grouptest::UnitRecord(grouptest::kFoe, 0, 0));
        units.push_back(grouptest::UnitRecord(kCaller, 0, 0));
        WriteData("btUnit", battletest::Table<bt_unit_t>(units));
        bt_condition_t caller{};
        caller.id = kCallerCondition;
        caller.min_turns = caller.max_turns = 3;
        bt_condition_t field{};
        field.id = kFieldCondition;
        field.min_turns = field.max_turns = 1;
        WriteData("btCondition", battletest::Table<bt_condition_t>({caller, field}));
        // The caller's condition carries one passive command (0x13000104).
        WriteData("btPassive", Tree(R"([[318767364, [22, 0]]])"));
        bt_difficulty_t difficulty{};
        for (int i = 0; i < 6; ++i) difficulty.value[i] = 0.125f * float(i + 1);
        difficulty.ep = 3;
        WriteData("btDifficulty", battletest::Table(std::vector<bt_difficulty_t>{difficulty}));
    }
};

TEST_F(BattleAnswers, AMadeBattleAnswersTheStagesUntilItIsGone) {
    Party(1);
    auto b = Battle(R"([[2, 5], [3, 50, 0, 0, 2, 1]])");
    EXPECT_EQ(&battle::phase::turn_phases(), static_cast<battle::phase::turn_phases_port*>(b->phases.get()));
    EXPECT_EQ(&battle::phase::vital_services(), static_cast<battle::phase::vital_port*>(b->phases.get()));
    made.clear();
    b.reset();
    // Once the battle is gone the ports give the answers of no battle in
    // play: nothing decided or stored, nothing busy, no points, no vital step.
    foundation::clear_traced_steps();
    foundation::set_trace_recording(true);
    battle::phase::turn_phases_port& port = battle::phase::turn_phases();
    EXPECT_EQ(port.outcome(), battle::phase::kOutcomeUndecided);
    EXPECT_EQ(port.stored_result(), battle::phase::kOutcomeUndecided);
    port.finish(1);
    EXPECT_EQ(port.stored_result(), battle::phase::kOutcomeUndecided);
    EXPECT_FALSE(port.script_has_entry("onTurn"));
    EXPECT_FALSE(port.is_busy(nullptr));
    EXPECT_FALSE(port.play_side_voice(1, 1));
    EXPECT_EQ(port.element_point_gain(), 0);
    EXPECT_EQ(port.element_points(), std::vector<int32_t>(6, 0));
    EXPECT_EQ(port.build_vital_phase(nullptr, battle::phase::device::mouse), nullptr);
    EXPECT_EQ(port.measure_line("Victory"), 0);
    EXPECT_EQ(battle::phase::vital_services().recovery_factor(1, 1), 0.0);
    port.begin_turn();
    port.reset_speed();
    port.play_se("se_levelup");
    foundation::set_trace_recording(false);
    EXPECT_EQ(foundation::traced_steps(), std::vector<std::string>{});  // no stand-in was called
    foundation::clear_traced_steps();
}

TEST_F(BattleAnswers, AGroupThatCannotLoadLeavesNoAnswersBehind) {
    EXPECT_ANY_THROW(Battle(R"({"a": 1})"));
    EXPECT_EQ(dynamic_cast<battle::phase::battle_phases_t*>(&battle::phase::turn_phases()), nullptr);
    EXPECT_EQ(dynamic_cast<battle::phase::battle_phases_t*>(&battle::phase::vital_services()), nullptr);
}

TEST_F(BattleAnswers, TheUpkeepCountsTheTurnTicksTheFieldAndGivesTheLastCallerItsCondition) {
    Party(1);
    auto b = Battle(R"([[2, 5], [3, 1110, 0, 0, 2, 1], [3, 50, 1, 1, 2, 1], [3, 1110, 2, 2, 2, 1]])");
    ASSERT_EQ(b->units.size(), 4u);
    const auto& first = b->units[1];
    const auto& last = b->units[3];
    ASSERT_EQ(last->unit_id, kCaller);
    ASSERT_TRUE(b->unit_set->set_field_condition(kFieldCondition));
    const uint64_t shown = b->unit_set->field_status().sequence;
    battle::phase::turn_phases().begin_turn();
    EXPECT_EQ(b->turn_number, 1);
    EXPECT_TRUE(last->has_condition(kCallerCondition));
    EXPECT_FALSE(first->has_condition(kCallerCondition));
    // The one-turn field condition ended: a newer snapshot without it is shown.
    EXPECT_EQ(b->unit_set->field_condition(), 0);
    EXPECT_EQ(b->unit_set->field_status().sequence, shown + 1);
    EXPECT_EQ(b->unit_set->field_status().condition, 0);
    // A fallen caller is passed over: the first one gets it at the next upkeep.
    last->data->set_hp(0);
    battle::phase::turn_phases().begin_turn();
    EXPECT_EQ(b->turn_number, 2);
    EXPECT_TRUE(first->has_condition(kCallerCondition));
}

TEST_F(BattleAnswers, ElementPointsRecoveryFactorsAndTheResultVoiceSwitch) {
    Party(1);
    user_dat_t::instance()->set_ep(2, 98);
    auto b = Battle(R"([[2, 5, 8], [3, 50, 0, 0, 2, 1]])");  // field flag bit 3: no result voice
    battle::phase::turn_phases_port& phases = battle::phase::turn_phases();
    EXPECT_EQ(phases.element_point_gain(), 3);  // difficulty field 7
    EXPECT_EQ(phases.element_points()[2], 98);
    phases.set_element_point(2, 101);
    EXPECT_EQ(phases.element_points()[2], 99);  // stored unclamped, read within 0..99
    EXPECT_FALSE(phases.result_voice_on());
    // Difficulty fields 3 to 6: side 1 HP and MP, side 2 HP and MP.
    battle::phase::vital_port& vital = battle::phase::vital_services();
    EXPECT_DOUBLE_EQ(vital.recovery_factor(1, 1), 0.375);
    EXPECT_DOUBLE_EQ(vital.recovery_factor(1, 2), 0.5);
    EXPECT_DOUBLE_EQ(vital.recovery_factor(2, 1), 0.625);
    EXPECT_DOUBLE_EQ(vital.recovery_factor(2, 2), 0.75);
    EXPECT_DOUBLE_EQ(vital.recovery_factor(3, 1), 0.0);
}

TEST_F(BattleAnswers, AResultPageIsABalloonOfItsLinesOnTheBattleScreen) {
    Party(1);
    auto b = Battle(R"([[2, 5], [3, 50, 0, 0, 2, 1]])");
    // Two lines whose widest measures 100 pixels: 125 x 73, the first line at (-50, -4).
    const battle::phase::balloon_layout_t layout = battle::phase::balloon_layout(100, 2);
    std::shared_ptr<void> handle = battle::phase::turn_phases().show_balloon(layout, {"Ilse gains 12.", "Ilse: level 3."});
    auto* shown = static_cast<battle::phase::result_balloon_t*>(handle.get());
    ASSERT_TRUE(shown && shown->balloon);
    EXPECT_EQ(shown->balloon->priority(), 0x1800D);
    EXPECT_FLOAT_EQ(shown->balloon->width, 125.0f);
    EXPECT_FLOAT_EQ(shown->balloon->height, 73.0f);
    EXPECT_FLOAT_EQ(shown->balloon->offset_x, -62.5f);
    EXPECT_FLOAT_EQ(shown->balloon->offset_y, -36.5f);
    ASSERT_EQ(shown->lines.size(), 2u);
    const float ys[] = {-4.0f, 20.0f};
    for (size_t i = 0; i < 2; ++i) {
        const auto& line = *shown->lines[i];
        EXPECT_FLOAT_EQ(line.center_x, -50.0f);
        EXPECT_FLOAT_EQ(line.center_y, ys[i]);
        EXPECT_FLOAT_EQ(line.color[0], 28.0f / 255.0f);
        EXPECT_FLOAT_EQ(line.color[1], 14.0f / 255.0f);
        EXPECT_FLOAT_EQ(line.color[2], 0.0f);
        EXPECT_EQ(line.fit_x, -2);
        EXPECT_EQ(line.fit_y, 3);
    }
    EXPECT_EQ(std::string(shown->lines[1]->text.c_str()), "Ilse: level 3.");
}

TEST_F(BattleAnswers, TheCallersPresentationKeepsItBusyForItsWait) {
    Party(1);
    auto b = Battle(R"([[2, 5], [3, 50, 0, 0, 2, 1], [3, 50, 1, 1, 2, 1]])");
    ASSERT_EQ(b->units.size(), 3u);
    std::shared_ptr<battle::unit::unit_t> caller = b->units[1];
    battle::phase::turn_phases_port& phases = battle::phase::turn_phases();
    EXPECT_FALSE(phases.is_busy(caller));
    phases.present_call(caller, {b->units[2]});
    EXPECT_TRUE(phases.is_busy(caller));
    auto frame = [&](double seconds) {
        inputter::state_t state;
        state.frame_elapsed = state.elapsed = seconds;
        state.running = true;
        b->advancers.for_each([&](advancer::node_t& node) { node.advance(state); });
    };
    frame(0.0);  // the caller's steps now running end; the call's wait starts
    frame(0.5);
    EXPECT_TRUE(phases.is_busy(caller));  // the 0.6 s wait still runs
    frame(0.15);
    // Without a puppet the look and the "CALL" motion end as they start.
    EXPECT_FALSE(phases.is_busy(caller));
}

TEST_F(BattleAnswers, DueEventsGoToTheBattlesScriptQueue) {
    Party(1);
    auto b = Battle(R"([[2, 5], [3, 50, 0, 0, 2, 1]])");
    EXPECT_FALSE(b->script->has_requests());
    battle::phase::turn_phases().queue_script_call("bt_event", "hp_low");
    EXPECT_TRUE(b->script->has_requests());
    // Without a script host no entry is known: a due event is logged and left out.
    EXPECT_FALSE(battle::phase::turn_phases().script_has_entry("bt_event", "hp_low"));
}

}  // namespace
