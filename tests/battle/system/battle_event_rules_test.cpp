/*
 * Builds battles from short command lists and checks the event rules those lists create and use
 * up. The leading number of a command picks the rule: 8 adds a hit-point record, 11 protects a
 * race, 12 sets the bond events. Asking protection_value about a protected race also marks it as
 * attacked, and a later Events call turns such marks, the turn number and the units' HP into text
 * pairs. Both calls change the rules in place, so the order of the steps inside a test is part of
 * what it checks.
 */
#include <gtest/gtest.h>

#include <limits>

#include "battle/system/turn_phases.h"
#include "battle/system/unit_peers.h"
#include "battle/system/unit_steps.h"

#include "tests/battle/system/battle_rules_fixture.h"

namespace rulestest {

using battle::event_pair_t;
using Pairs = std::vector<event_pair_t>;

// The answer of protection_value when nothing blocks the action. It stays distinct from the
// largest finite float, which a command can store as a value.
constexpr float kInf = std::numeric_limits<float>::infinity();

// A decoded command line; the tree refers into the kept bytes.
struct Line {
    // The tree is read from pointers into bytes, so bytes has to be filled first and stay
    // unchanged while value is in use. A temporary Line passed as an argument lives until the end
    // of the full expression, which covers the call.
    explicit Line(const std::string& json) : bytes(battletest::Tree(json)) {
        const uint8_t* cursor = reinterpret_cast<const uint8_t*>(bytes.data());
        value = deserialize(cursor, cursor + bytes.size(), false);
    }
    std::string bytes;
    packed_value_t value;
};

using BattleEventRules = BattleRulesTest;

TEST_F(BattleEventRules, GroupCommandsFillTheRules) {
    auto b = Battle(R"([[8, 50, 0.8, "A", "B"], [8, 50, 0.3, "C", "D"], [8, 50, 0.3, "E"], [8, 0, 0.1, "X", "Y"],
                       [11, 60, 0.5, "p", "q", "r"], [11, 0, 1, "n"], [11, 70],
                       [12, "Ann", 2, "first", "last", 5, 7, "hit"]])");
    const auto& hp = b->event_rules.hit_point_events;
    ASSERT_EQ(hp.size(), 1u);  // race 0 adds nothing
    const auto& list = hp.at(50);
    ASSERT_EQ(list.size(), 3u);
    // Sorted by threshold; an equal threshold after the earlier line.
    EXPECT_EQ(list[0].first, "C");
    EXPECT_EQ(list[1].first, "E");
    // A text left out of the command is stored as an empty string; the record is still kept.
    EXPECT_EQ(list[1].second, "");
    EXPECT_EQ(list[2].first, "A");
    // 0.8 has no exact float form, so this equality needs the threshold held in double precision.
    EXPECT_EQ(list[2].threshold, 0.8);

    const auto& prot = b->event_rules.protected_races;
    ASSERT_EQ(prot.size(), 2u);
    EXPECT_EQ(prot.at(60).value, 0.5f);
    EXPECT_EQ(prot.at(60).third, "r");
    EXPECT_EQ(prot.at(70).value, 0.0f);  // defaults: value 0, empty texts
    EXPECT_EQ(prot.at(70).first, "");

    ASSERT_TRUE(b->event_rules.bond);
    const battle::enishi_events_t& bond = *b->event_rules.bond;
    EXPECT_EQ(bond.speaker, "Ann");
    EXPECT_EQ(bond.first_turn, 2);
    EXPECT_EQ(bond.first_text, "first");
    EXPECT_EQ(bond.last_enemy_text, "last");
    EXPECT_EQ(bond.release_turn, 5);
    EXPECT_EQ(bond.exempt_race, 7);
    EXPECT_EQ(bond.attack_text, "hit");
    EXPECT_EQ(bond.state, 0);
}

TEST_F(BattleEventRules, LaterLinesReplaceTheBondEventsAndAProtectionKeepsItsState) {
    auto b = Battle(R"([[12, "Ann", 2, "first"], [12, "Bob"]])");
    ASSERT_TRUE(b->event_rules.bond);
    EXPECT_EQ(b->event_rules.bond->speaker, "Bob");
    // The second bond line replaces the whole record: the turn it leaves out becomes -1 and does
    // not stay at the earlier 2.
    EXPECT_EQ(b->event_rules.bond->first_turn, -1);
    EXPECT_EQ(b->event_rules.bond->release_turn, -1);
    EXPECT_EQ(b->event_rules.bond->first_text, "");

    // Bare rules without a battle, so that the state can change between two commands for the same
    // race.
    battle::event_rules_t rules;
    battle::add_protected_race(rules, Line(R"([11, 60, 0.5, "a", "b", "c"])").value);
    EXPECT_EQ(battle::protection_value(rules, 1, 60), 0.5f);
    EXPECT_EQ(rules.protected_races.at(60).state, 1);
    // Value and texts are overwritten, with the missing second text going from "b" to empty, while
    // state 1 from the question above survives.
    battle::add_protected_race(rules, Line(R"([11, 60, 2, "d"])").value);
    EXPECT_EQ(rules.protected_races.at(60).state, 1);
    EXPECT_EQ(rules.protected_races.at(60).value, 2.0f);
    EXPECT_EQ(rules.protected_races.at(60).first, "d");
    EXPECT_EQ(rules.protected_races.at(60).second, "");
}

TEST_F(BattleEventRules, ProtectionValueAndGuard) {
    auto b = Battle(
        R"([[3, 1460, 0, 0, 0, 0], [3, 50, 0, 0, 1, 0], [11, 1460, 0], [11, 60, {"$f32": 3.4028234663852886e38}]])");
    battle::event_rules_t& rules = b->event_rules;
    // The second argument is the acting race, the third the race acted on.
    EXPECT_EQ(battle::protection_value(rules, 1, 50), kInf);  // not protected
    EXPECT_EQ(rules.protected_races.at(1460).state, 0);
    EXPECT_EQ(battle::protection_value(rules, 1, 1460), 0.0f);
    // The question itself moved the state from 0 to 1, which is why the state is also read before
    // it.
    EXPECT_EQ(rules.protected_races.at(1460).state, 1);
    EXPECT_TRUE(battle::has_protection(rules, 1460));
    EXPECT_FALSE(battle::has_protection(rules, 60));  // the largest finite value protects nothing
    EXPECT_FALSE(battle::has_protection(rules, 50));
    EXPECT_TRUE(battle::is_guarded(rules, *Of(*b, 1460)[0]));
    EXPECT_FALSE(battle::is_guarded(rules, *Of(*b, 50)[0]));
    // What the units' automatic choice asks.
    EXPECT_TRUE(battle::unit::unit_battle().normal_attack_only(b.get(), 1460));
    EXPECT_FALSE(battle::unit::unit_battle().normal_attack_only(b.get(), 50));
    // Without a battle the answer is false, even for a race that is protected above.
    EXPECT_FALSE(battle::unit::unit_battle().normal_attack_only(nullptr, 1460));
    // The calculator asks through the group rules of the battle in play.
    battle::set_active_battle(b);
    EXPECT_EQ(battle::group_rules().protection_value(1, 1460), 0.0f);
    EXPECT_EQ(battle::group_rules().protection_value(1, 50), kInf);
    // The active battle is shared by the whole process, so it is cleared here for the tests that
    // follow as well.
    battle::set_active_battle(nullptr);
    EXPECT_EQ(battle::group_rules().protection_value(1, 1460), kInf);  // no battle
}

TEST_F(BattleEventRules, ProtectedRacesHandOutTheirTexts) {
    auto b = Battle(R"([[3, 50, 0, 0, 0, 0], [3, 50, 0, 0, 1, 0], [3, 60, 0, 0, 2, 0],
                       [11, 50, 0, "P50", "met50", "end50"], [11, 60, 0, "P60", "met60", "end60"]])");
    // Never attacked: nothing.
    EXPECT_EQ(Events(*b, 1), Pairs{});
    battle::protection_value(b->event_rules, 1, 50);
    battle::protection_value(b->event_rules, 1, 50);
    // Two questions before the turn end still give one pair, because the state is already 1 at the
    // second.
    EXPECT_EQ(Events(*b, 1), (Pairs{{"P50", "met50"}}));
    EXPECT_EQ(b->event_rules.protected_races.at(50).state, 2);
    EXPECT_EQ(Events(*b, 2), Pairs{});  // once only
    // Two entries, two foes standing: the protections end.
    Of(*b, 50)[0]->change_hp(0.0f);
    // Three foes against two protections kept them going; with one down, 2 against 2 ends both.
    // Race 60 gives its end text although it was never attacked.
    EXPECT_EQ(Events(*b, 3), (Pairs{{"P50", "end50"}, {"P60", "end60"}}));
    EXPECT_TRUE(b->event_rules.protected_races.empty());
    EXPECT_FALSE(battle::has_protection(b->event_rules, 50));
    EXPECT_EQ(battle::protection_value(b->event_rules, 1, 50), kInf);
}

TEST_F(BattleEventRules, BondUnitIsLinkedAndReleasedByTurn) {
    auto b = Battle(R"([[3, 1110, 0, 0, 0, 0], [3, 50, 0, 0, 1, 0], [3, 50, 0, 0, 2, 0],
                       [12, "Ann", 2, "first", "last", 5, 7, "hit"]])");
    auto bond = Of(*b, battle::kBondRace)[0];
    EXPECT_EQ(b->event_rules.bond->bond_unit.lock(), bond);
    EXPECT_TRUE(battle::is_held_bond_unit(*bond));
    EXPECT_FALSE(battle::is_held_bond_unit(*Of(*b, 50)[0]));
    // While held, actions on it are not blocked by the bond.
    EXPECT_EQ(battle::protection_value(b->event_rules, 1, battle::kBondRace), kInf);
    // State 0 means that no attack text is waiting, so asking about a held unit leaves nothing to
    // announce.
    EXPECT_EQ(b->event_rules.bond->state, 0);

    EXPECT_EQ(Events(*b, 1), Pairs{});
    // Turn 1 with the flag counts as turn 2, which matches first_turn; the plain call above was
    // still one turn early.
    EXPECT_EQ(Events(*b, 1, true), (Pairs{{"Ann", "first"}}));  // the flag counts the next turn
    // Setting the turn to -1 marks the first text as used, so turn 3 gives nothing.
    EXPECT_EQ(b->event_rules.bond->first_turn, -1);
    EXPECT_EQ(Events(*b, 3), Pairs{});
    EXPECT_TRUE(battle::is_held_bond_unit(*bond));
    EXPECT_EQ(Events(*b, 5), Pairs{});  // released, silently
    EXPECT_FALSE(battle::is_held_bond_unit(*bond));

    // Released: blocked for all but the exempt race, which sets no state.
    EXPECT_EQ(battle::protection_value(b->event_rules, 7, battle::kBondRace), kInf);
    EXPECT_EQ(b->event_rules.bond->state, 0);
    EXPECT_EQ(battle::protection_value(b->event_rules, 1, battle::kBondRace), 0.0f);
    EXPECT_EQ(b->event_rules.bond->state, 1);
    EXPECT_EQ(Events(*b, 6), (Pairs{{"Ann", "hit"}}));
    EXPECT_EQ(b->event_rules.bond->state, 2);
    // The state is already 2, so another blocked action does not bring the attack text back.
    battle::protection_value(b->event_rules, 1, battle::kBondRace);
    EXPECT_EQ(Events(*b, 7), Pairs{});
}

TEST_F(BattleEventRules, BondUnitLastFoeStandingAndNoReleaseTurn) {
    auto b = Battle(R"([[3, 1110, 0, 0, 0, 0], [3, 50, 0, 0, 1, 0], [12, "Ann", 9, "first", "last", 9]])");
    auto bond = Of(*b, battle::kBondRace)[0];
    Of(*b, 50)[0]->change_hp(0.0f);
    // With the other foe down the bond unit stands alone and is released on turn 2, well before
    // its release turn 9.
    EXPECT_EQ(Events(*b, 2), (Pairs{{"Ann", "last"}}));
    EXPECT_FALSE(battle::is_held_bond_unit(*bond));
    // The text is emptied once handed out, so it cannot come a second time.
    EXPECT_EQ(b->event_rules.bond->last_enemy_text, "");

    // No release turn: released at the first turn end, before its first text.
    auto c = Battle(R"([[3, 1110, 0, 0, 0, 0], [3, 50, 0, 0, 1, 0], [12, "Ann", 0, "first"]])");
    EXPECT_EQ(Events(*c, 1), Pairs{});
    EXPECT_FALSE(battle::is_held_bond_unit(*Of(*c, battle::kBondRace)[0]));
}

TEST_F(BattleEventRules, GoneBondUnitDropsTheBondEvents) {
    auto b = Battle(R"([[3, 1110, 0, 0, 0, 0], [3, 50, 0, 0, 1, 0], [12, "Ann", 1, "first"]])");
    // The unit leaves the battle's list altogether. That drops the whole bond record, whereas a
    // release keeps it for the attack text.
    std::erase_if(b->units, [](const auto& u) { return u->unit_id == battle::kBondRace; });
    EXPECT_EQ(Events(*b, 1), Pairs{});
    EXPECT_FALSE(b->event_rules.bond);
}

TEST_F(BattleEventRules, HitPointEventsFireAtTheirThresholds) {
    auto b = Battle(R"([[3, 50, 0, 0, 0, 0], [3, 50, 0, 0, 1, 0], [3, 60, 0, 0, 2, 0],
                       [8, 50, 0.5, "h", "half"], [8, 50, 0, "z", "zero"],
                       [8, 60, 0.8, "a", "0.8"], [8, 60, 0.3, "c", "0.3"]])");
    auto foes = Of(*b, 50);
    EXPECT_EQ(Events(*b, 1), Pairs{});
    Share(*foes[0], 0.25f);
    Share(*foes[1], 0.75f);
    EXPECT_EQ(Events(*b, 1), Pairs{});  // the race's best unit counts
    // The race's best share is now max(0.25, 0.5) = 0.5, and reaching the threshold exactly is
    // enough to fire.
    Share(*foes[1], 0.5f);
    // Race 60 falls from full to 0.2 in one turn: both its records, 0.3 first.
    Share(*Of(*b, 60)[0], 0.2f);
    EXPECT_EQ(Events(*b, 2), (Pairs{{"h", "half"}, {"c", "0.3"}, {"a", "0.8"}}));
    // A race whose last record has fired is removed from the map, not left with an empty list.
    EXPECT_EQ(b->event_rules.hit_point_events.count(60), 0u);
    EXPECT_EQ(Events(*b, 3), Pairs{});
    foes[0]->change_hp(0.0f);
    EXPECT_EQ(Events(*b, 3), Pairs{});  // one still stands
    foes[1]->change_hp(0.0f);
    // A threshold of 0 waits until the best share is 0, meaning both units of the race are down.
    EXPECT_EQ(Events(*b, 4), (Pairs{{"z", "zero"}}));
    EXPECT_TRUE(b->event_rules.hit_point_events.empty());
}

TEST_F(BattleEventRules, PairsComeInRuleOrderAndReachTheEventStep) {
    // Each rule is set up to be due at once: threshold 1 is met at full HP, and the bond's first
    // turn is 0.
    auto b = Battle(R"([[3, 1110, 0, 0, 0, 0], [3, 50, 0, 0, 1, 0], [3, 50, 0, 0, 2, 0],
                       [8, 50, 1, "h", "hp"], [11, 50, 0, "P", "met"], [12, "Ann", 0, "first", "", 3]])");
    // Marks race 50 as attacked; without this its "met" text would not be due.
    battle::protection_value(b->event_rules, 1, 50);
    battle::set_active_battle(b);
    std::vector<battle::phase::due_event_t> due = battle::phase::turn_phases().collect_due_events();
    // Cleared before the assertion below, which leaves the test on failure and would otherwise
    // keep this battle active.
    battle::set_active_battle(nullptr);
    ASSERT_EQ(due.size(), 3u);
    // The pair's first text becomes the target and its second the argument. Protections come
    // first, then the bond, then hit points.
    EXPECT_EQ(due[0].target + "/" + due[0].argument, "P/met");
    EXPECT_EQ(due[1].target + "/" + due[1].argument, "Ann/first");
    EXPECT_EQ(due[2].target + "/" + due[2].argument, "h/hp");
}

}  // namespace rulestest
