// What a real battle's actions hand to the battle screen, seen in a battle
// made from a group file with the program's screen answers and its chain of
// stages (upkeep, input by the automatic battle, calculation, action
// presentation, turn end): the party's two attacks on one foe earn an
// element point (the second continues the first's chain), which reaches the
// element power gauge while the action is presented (the unit-fix step); the
// attack lays a field condition, which the field shows (the condition-fix
// step); and the foe's displayed HP falls with the hits (the unit-fix step
// of each target).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/presentation/condition_indicators.h"
#include "battle/presentation/element_gauge.h"
#include "battle/presentation/presentation_effects.h"
#include "battle/presentation/screen_answers.h"
#include "battle/presentation/system_answers.h"
#include "battle/system/battle_system.h"
#include "battle/system/field_screen.h"
#include "battle/system/presentation_hooks.h"
#include "battle/system/turn_phases.h"
#include "battle/system/unit_body.h"
#include "rlib/core.h"
#include "rlib/puppet_timing.h"
#include "tests/battle/presentation/battle_game_fixture.h"
#include "tests/battle/system/group_fixture.h"

namespace actionrecords {

using namespace ronsel;

constexpr int32_t kHero = 1;
constexpr int32_t kMage = 2;
constexpr int32_t kFoe = 50;
constexpr int32_t kAttack = 0x1000001;
constexpr int32_t kStrike = 0x1000002;
constexpr int32_t kMist = 0x2400010;  // a field condition of three turns

// The program's screen answers for the gauge's records, watched: what each
// record held and how the gauge's number of element 1 changed with it.
class watching_shade_t : public battle::presentation::screen_shade_port {
public:
    void fix_unit_display(std::unique_ptr<battle::calculator::units_fix_t> record) override {
        ++records;
        if (const auto* change = dynamic_cast<const battle::calculator::ep_change_t*>(record.get()))
            for (const auto& [element, gain] : change->gains) {
                if (element == 1) gained += gain.count;
                credited.push_back(gain.unit.lock());
            }
        const auto gauge = battle::Interface::current_element_power();
        const int32_t before = gauge ? gauge->entries[1].value : 0;
        screen_shade_port::fix_unit_display(std::move(record));
        if (gauge) raised += gauge->entries[1].value - before;
    }
    int records = 0;
    int32_t gained = 0, raised = 0;
    std::vector<std::shared_ptr<battle::unit::unit_t>> credited;
};

class ActionRecords : public grouptest::GroupBattleTest {
protected:
    void SetUp() override {
        GroupBattleTest::SetUp();
        puppet::reset_timing_table_for_tests();
        using battletest::Table;
        using battletest::WriteData;
        // Both members quicker than the foe, so their attacks come one after
        // the other. The hero's attack also lays the mist on the field; the
        // mage's, of the same element, only strikes.
        std::vector<bt_race_t> races = {battlegame::GameRace(kHero, 1, 100000, 20),
                                        battlegame::GameRace(kMage, 1, 100000, 15),
                                        battlegame::GameRace(kFoe, 0, 1000, 4)};
        std::vector<bt_unit_t> units;
        for (const bt_race_t& r : races) {
            bt_unit_t u = grouptest::UnitRecord(r.id, int16_t(r.id == kMage ? 1 : 0), 0);
            u.skills[0] = {r.id == kMage ? kStrike : kAttack, 0, 1.0f};
            units.push_back(u);
        }
        WriteData("btRace", Table<bt_race_t>(races));
        WriteData("btUnit", Table<bt_unit_t>(units));
        std::vector<bt_skill_t> skills;
        for (int32_t id : {kAttack, kStrike}) {
            bt_skill_t s{};
            s.id = id;
            s.point_type = 1;
            s.flags = 0x8000;
            s.kind = 0x10;
            skills.push_back(s);
        }
        WriteData("btSkill", Table<bt_skill_t>(skills));
        WriteData("btActive", battletest::Tree("[[16777217, [], [1], [7, 37748752]], [16777218, [], [1]]]"));
        bt_condition_t mist{};
        mist.id = kMist;
        mist.min_turns = mist.max_turns = 3;
        WriteData("btCondition", Table<bt_condition_t>({mist}));
        WriteData("btConfig", grouptest::ConfigTree({{8, "5"}}));
        battle::install_presentation_hooks(battle::presentation::system_answers());
        battle::install_battle_screen(&battle::presentation::screen_answers());
        battle::install_field_screen(&battle::presentation::field_screen_answers());
        battle::presentation::install_screen_shade(&shade);
    }
    void TearDown() override {
        // The credited units go while the battle's tables they read still stand.
        shade.credited.clear();
        battle::presentation::install_screen_shade(nullptr);
        battle::install_field_screen(nullptr);
        battle::install_battle_screen(nullptr);
        battle::install_presentation_hooks({});
        puppet::reset_timing_table_for_tests();
        GroupBattleTest::TearDown();
    }
    static void Frame(core::core_t& b, double seconds) {
        inputter::state_t s;
        s.frame_elapsed = s.elapsed = seconds;
        s.running = s.on_top = s.window_active = true;
        b.advancers.for_each([&](advancer::node_t& n) { n.advance(s); });
    }

    watching_shade_t shade;
};

TEST_F(ActionRecords, TheFirstTurnsActionsReachTheGaugeTheFieldAndTheFoesDisplay) {
    ASSERT_EQ(kMist, 37748752);  // the id the active table names
    Party(2);
    auto b = Battle("[[2, 5], [3, 50, 0, 0, 0, 0]]");
    std::shared_ptr<battle::unit::unit_t> foe;
    for (const auto& u : b->units)
        if (u->side == 2) foe = u;
    ASSERT_TRUE(foe);
    const float foe_shown_before = foe->shown_status().hp;
    ASSERT_GT(foe_shown_before, 0.0f);
    ASSERT_EQ(b->unit_set->element_point(1, 1), 0);
    ASSERT_EQ(current_field_condition(), nullptr);

    // The party's orders come from the automatic battle, at the normal speed;
    // the battle's opening leads to the first turn, which is played to its end.
    b->set_auto(1);
    b->reset_speed();
    for (int frame = 0; frame < 3000 && b->turn_number <= 1; ++frame) Frame(*b, 0.02);
    ASSERT_EQ(b->turn_number, 2) << "the first turn ended";
    // The mage's attack continued the hero's chain on the foe: one point of
    // element 1, credited to the foe, which the gauge counted when the
    // action's record reached it.
    EXPECT_EQ(b->unit_set->element_point(1, 1), 1);
    EXPECT_GE(shade.records, 1);
    EXPECT_EQ(shade.gained, 1);
    EXPECT_EQ(shade.credited, (std::vector<std::shared_ptr<battle::unit::unit_t>>{foe}));
    EXPECT_EQ(shade.raised, 1);
    // The mist the hero's attack laid is on the field and shows there.
    EXPECT_EQ(b->unit_set->field_condition(), kMist);
    const auto shown = current_field_condition();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->matches(kMist));
    // Both attacks struck the foe, and its display shows what is left.
    EXPECT_LT(foe->current_hp(), foe_shown_before);
    EXPECT_EQ(foe->shown_status().hp, foe->current_hp());
}

}  // namespace actionrecords
