// The turn's calculation and the input top level over battles made from
// group files: guards, escapes, the re-ordering of the party's commands after
// a kill, the party's preferred targets, followers that leave with their
// leader, the numbering of the turn's users, and whole automatic battles
// driven through the phase chain.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/system/calc/aim.h"
#include "battle/system/calc/calculation.h"
#include "battle/presentation/input_top_level.h"
#include "battle/system/turn_phases.h"
#include "battle/system/unit_body.h"
#include "battle/data/unit_data.h"
#include "foundation/system/random.h"
#include "tests/battle/system/group_fixture.h"

namespace calcturn {

using namespace ronsel;
using namespace ronsel::battle;
using calculator::command_t;

constexpr int32_t kAttack = 0x1000001;  // the default active entry: an attack
constexpr int32_t kGuard = 0x1000051;
constexpr int32_t kEscape = 0x1000060;
constexpr int32_t kWide = 0x1000070;  // a both-sides attack: the party keeps its targets
constexpr int32_t kAimed = 0x1000080;  // an accuracy attack
constexpr int32_t kCounterable = 0x1000090;  // an attack a counter answers
constexpr int32_t kFollowed = 0x10000A0;     // ... whose single counter follows at once
constexpr int32_t kCounter = 0x1000031;      // the default front counter (itself counterable)
constexpr int32_t kBackCounter = 0x1000032;  // the default back counter (itself counterable)
constexpr int32_t kCounterPassive = 0x13000010;
constexpr int32_t kCounterPassiveZero = 0x13000011;
constexpr int32_t kCounterPassiveBelowZero = 0x13000012;
constexpr int32_t kRevive = 0x10000B0;  // acts on fallen units of the user's own side
constexpr int32_t kCostly = 0x10000C0;  // costs 3 points of element 2

constexpr int32_t kFast = 1;    // party race, agility 20
constexpr int32_t kSlow = 2;    // party race, agility 10
constexpr int32_t kFoe = 50;    // agility 4
constexpr int32_t kQuick = 60;  // an enemy of agility 50
constexpr int32_t kMiddle = 70; // an enemy of agility 15
constexpr int32_t kSharp = 80;  // an enemy of dexterity 103
constexpr int32_t kHealer = 90; // an enemy that mostly draws the revival

inline bt_race_t TurnRace(int32_t id, uint32_t flags, float hp, float agility) {
    bt_race_t r{};
    r.id = id;
    r.element = 1;
    const float base[9] = {hp, 20, 10, 8, 6, 5, agility, 3, 3};
    for (int i = 0; i < 9; ++i) r.base[i] = base[i];
    r.flags = flags;
    return r;
}

inline bt_skill_t TurnSkill(int32_t id, uint32_t flags, uint32_t flags2, int32_t point_type) {
    bt_skill_t s{};
    s.id = id;
    s.point_type = point_type;
    s.flags = flags;
    s.flags2 = flags2;
    return s;
}

// The configuration of the group fixture with a party grid of 5 rows (the
// party stands in the rows from 3 down), the hit values at their defaults
// and neutral damage factors.
inline std::string TurnConfig() {
    std::vector<std::string> v(69, "0");
    v[0] = "90";
    v[1] = "\"none\"";
    const char* side1[6] = {"3", "5", "-14", "-4", "-6", "4"};
    const char* side2[6] = {"5", "5", "6", "-4", "14", "4"};
    for (int i = 0; i < 6; ++i) v[size_t(7 + i)] = side1[i], v[size_t(13 + i)] = side2[i];
    v[21] = "-1";
    const std::pair<int, const char*> values[] = {{26, "0.95"}, {28, "2.0"}, {30, "1.0"}, {31, "0.5"}, {33, "0.95"},
                                                  {35, "2.0"},  {37, "1.0"}, {39, "1.0"}, {40, "1.0"}, {41, "1.0"},
                                                  {42, "1.0"}};
    for (const auto& [i, text] : values) v[size_t(i)] = text;
    std::string s = "[";
    for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
    return battletest::Tree(s + "]");
}

// Decides the outcome from the battle core; the other stages answer as the
// stand-ins do.
class core_turns_t : public phase::turn_phases_port {
public:
    int32_t outcome() override { return battle ? battle->outcome() : phase::kOutcomeUndecided; }
    int32_t stored_result() override { return battle ? battle->result_ : phase::kOutcomeUndecided; }
    void finish(int32_t o) override {
        if (battle) battle->finish(o, 0);
    }
    void begin_turn() override { ++turn_count; }
    system_t* battle = nullptr;
    int32_t turn_count = 0;
};

class CalcTurn : public grouptest::GroupBattleTest {
protected:
    void SetUp() override {
        GroupBattleTest::SetUp();
        using battletest::Table;
        using battletest::WriteData;
        std::vector<bt_race_t> races = {TurnRace(kFast, 1, 100, 20), TurnRace(kSlow, 1, 100, 10),
                                              TurnRace(kFoe, 0, 50, 4), TurnRace(kQuick, 0, 50, 50), TurnRace(kMiddle, 0, 50, 15), TurnRace(kSharp, 0, 50, 4)};
        races.back().base[7] = 103.0f;
        races.push_back(TurnRace(kHealer, 0, 50, 4));
        std::vector<bt_unit_t> units;
        for (const bt_race_t& r : races) {
            bt_unit_t u = grouptest::UnitRecord(r.id, int16_t(r.id == kSlow ? 1 : 0), int16_t(r.id == kSlow ? 1 : 0));
            u.skills[0] = {kAttack, 0, 1.0f};
            if (r.id == kHealer) u.skills[1] = {kRevive, 0, 100.0f};
            units.push_back(u);
        }
        WriteData("btRace", Table<bt_race_t>(races));
        WriteData("btUnit", Table<bt_unit_t>(units));
        // The low byte of the first flag word is the range: 0, a single cell.
        WriteData("btSkill", Table<bt_skill_t>({TurnSkill(kAttack, 0x8000, 0, 1), TurnSkill(kGuard, 0x400, 0, 0),
                                                TurnSkill(kEscape, 0x400, 0x4, 0),
                                                TurnSkill(kWide, 0x200 | 0x8000, 0, 2),
                                                TurnSkill(kAimed, 0x8000, 0x2, 1),
                                                TurnSkill(kCounterable, 0x8000, 0x100, 1),
                                                TurnSkill(kFollowed, 0x8000 | 0x1000, 0x100, 1),
                                                TurnSkill(kCounter, 0x8000, 0x100, 1),
                                                TurnSkill(kBackCounter, 0x8000, 0x100, 1),
                                                TurnSkill(kRevive, 0x100, 0x1, 0), [] {
                                                    bt_skill_t s = TurnSkill(kCostly, 0x8000, 0, 2);
                                                    s.point_cost = 3;
                                                    return s;
                                                }()}));
        // Counters that do not block: one of probability 1, one of probability
        // 0, one of probability -0.5 (both of which answer without a draw).
        WriteData("btPassive", battletest::Tree(R"([[318767120, [23, 0, false, false, 1.0, 0, 0]],)"
                                                R"( [318767121, [23, 0, false, false, 0.0, 0, 0]],)"
                                                R"( [318767122, [23, 0, false, false, -0.5, 0, 0]]])"));
        WriteData("btActive", battletest::Tree(R"([[16777217, [], [1]], [16777312, [], [8]]])"));
        WriteData("btConfig", TurnConfig());
    }
    void TearDown() override {
        phase::install_turn_phases(nullptr);
        GroupBattleTest::TearDown();
    }

    // Party members kFast and kSlow, and enemies of the races at columns 0, 1, ...
    std::shared_ptr<system_t> Fight(const std::vector<int32_t>& foes) {
        user_dat_t::instance()->set_exist(kFast, true);
        user_dat_t::instance()->set_exist(kSlow, true);
        std::string lines = "[[2, 5]";
        for (size_t i = 0; i < foes.size(); ++i)
            lines += ", [3, " + std::to_string(foes[i]) + ", 0, 0, " + std::to_string(i) + ", 0]";
        auto b = Battle(lines + "]");
        // After the battle is made: the test's answers replace any the battle installs.
        turns.battle = b.get();
        phase::install_turn_phases(&turns);
        return b;
    }
    static std::shared_ptr<unit::unit_t> Of(const system_t& b, int32_t race, size_t nth = 0) {
        for (const auto& u : b.units)
            if (u->unit_id == race && nth-- == 0) return u;
        return nullptr;
    }
    // A command of the unit with the skill aimed at the target's cell.
    static std::shared_ptr<command_t> Order(const std::shared_ptr<unit::unit_t>& user, int32_t skill_id,
                                            const std::shared_ptr<unit::unit_t>& target) {
        ronsel::skill_t info(skill_id, 100, {}, false);
        const grid_t cell = calculator::position_of(*user);
        const grid_t aim = calculator::position_of(*target);
        return calculator::make_command(user, user->command_permissions(), calculator::make_skill(info, user->side, 0),
                                        calculator::make_selectable(info, cell, {0, 0}),
                                        calculator::make_effectable(info, user->side, cell), aim, 0, 0);
    }
    static std::vector<int32_t> Actors(const calculator::result_list_t& results) {
        std::vector<int32_t> ids;
        for (const auto& r : results) ids.push_back(r && r->user.unit ? r->user.unit->unit_id : 0);
        return ids;
    }
    static calculator::unit_refs_t Refs(std::vector<std::shared_ptr<unit::unit_t>> units) {
        return {units.begin(), units.end()};
    }
    calculator::result_list_t Turn(system_t& b, calculator::command_list_t commands,
                                   std::vector<std::shared_ptr<unit::unit_t>> acting) {
        return calculator::calculate(std::move(commands), Refs(std::move(acting)), calculator::battle_units(b), &b);
    }

    core_turns_t turns;
};

TEST_F(CalcTurn, AGuardTakesNoActionAndMarksItsUserForTheTurn) {
    auto b = Fight({kFoe});
    auto hero = Of(*b, kFast), mage = Of(*b, kSlow), foe = Of(*b, kFoe);
    hero->prev_turn_flag = true;  // the last turn's flag goes; this turn's comes from the guard
    const auto results = Turn(*b, {Order(hero, kGuard, hero), Order(mage, kAttack, foe)}, {hero, mage});
    EXPECT_EQ(Actors(results), (std::vector<int32_t>{kSlow}));
    EXPECT_TRUE(hero->turn_flag);
    EXPECT_FALSE(hero->prev_turn_flag);
    EXPECT_FALSE(mage->turn_flag);
    // Next turn the flag is carried over and cleared.
    Turn(*b, {}, {});
    EXPECT_TRUE(hero->prev_turn_flag);
    EXPECT_FALSE(hero->turn_flag);
}

TEST_F(CalcTurn, AnEscapeStoresZeroAndEndsTheTurn) {
    auto b = Fight({kFoe});
    auto hero = Of(*b, kFast), mage = Of(*b, kSlow), foe = Of(*b, kFoe);
    // Agility 20 against the enemies' 4: ((0.95^(1/2) x 100 + 20 - 4) / 100)^2 is above 1, so the draw
    // always succeeds.
    const auto results = Turn(*b, {Order(hero, kEscape, hero), Order(mage, kAttack, foe)}, {hero, mage, foe});
    ASSERT_EQ(Actors(results), (std::vector<int32_t>{kFast}));
    EXPECT_EQ(results[0]->escape, 1);
    EXPECT_EQ(b->result_, 0);
    EXPECT_EQ(core::last_result(), 0);
    EXPECT_EQ(foe->current_hp(), foe->total_status().max_hp);  // nothing after the escape
}

TEST_F(CalcTurn, TheHitTestOfAnEscapeWithNobodyOnTheOtherSideAlwaysSucceeds) {
    auto b = Fight({});
    auto hero = Of(*b, kFast);
    calculator::result_t result;
    std::vector<calculator::target_data_t> targets(1);
    targets[0].unit = hero.get();
    targets[0].unit_ref = hero;
    targets[0].hit = 0;
    const ronsel::skill_t info(kEscape, 100, {}, false);
    calculator::hit_test(result, *hero, targets, *calculator::make_skill(info, 1, 0));
    EXPECT_EQ(targets[0].hit, 1);
}

TEST_F(CalcTurn, TheAccuracyDrawFollowsDexterityAgainstEvasion) {
    // Equal dexterity and evasion: base (0.95 - 0)^2 x 100 = 90.25, x = 0.9025,
    // p = x^(1/2) = 0.95; dexterity 100 above: x = 1.9025, p clamped to 1.
    struct case_t {
        int32_t race;
        int32_t hits;
    } cases[] = {{kFoe, 950}, {kSharp, 1000}};
    auto b = Fight({kFoe, kSharp});
    auto hero = Of(*b, kFast);
    const ronsel::skill_t info(kAimed, 100, {}, false);
    for (const case_t& c : cases) {
        auto user = Of(*b, c.race);
        const auto skill = calculator::make_skill(info, 2, 0);
        calculator::unit_state_of(*hero)->hit_decks = chance_cache_t{};
        int32_t hits = 0;
        for (int i = 0; i < 1000; ++i) {
            calculator::result_t result;
            std::vector<calculator::target_data_t> targets(1);
            static_cast<calculator::unit_data_t&>(targets[0]) = calculator::make_unit_data(*hero);
            calculator::hit_test(result, *user, targets, *skill);
            hits += targets[0].hit;
        }
        EXPECT_EQ(hits, c.hits) << c.race;
    }
}

TEST_F(CalcTurn, AReactionIsInsertedOrFollowsAtOnceAndIsNeverAnswered) {
    auto b = Fight({kFoe});
    auto hero = Of(*b, kFast), foe = Of(*b, kFoe);
    auto holder = std::make_shared<battletest::PassiveHolder>();
    holder->ids = {kCounterPassive};
    for (const auto& u : {hero, foe}) {
        u->data->set_passive_source(holder);
        u->data->set_hp(10000.0f);
    }
    // The counter becomes a command of its own after the attack; the hero's
    // own counter does not answer it.
    const auto inserted = Turn(*b, {Order(hero, kCounterable, foe)}, {hero});
    ASSERT_FALSE(inserted.empty());
    EXPECT_EQ(inserted[0]->reactors.size(), 1u);
    EXPECT_EQ(Actors(inserted), (std::vector<int32_t>{kFast, kFoe}));
    ASSERT_EQ(inserted.size(), 2u);
    EXPECT_TRUE(inserted[1]->reactors.empty());
    EXPECT_EQ(inserted[1]->follow_up, nullptr);
    // First-flag bit 0x1000: the single counter is evaluated at once as the follow-up.
    const auto followed = Turn(*b, {Order(hero, kFollowed, foe)}, {hero});
    ASSERT_EQ(Actors(followed), (std::vector<int32_t>{kFast}));
    ASSERT_NE(followed[0]->follow_up, nullptr);
    EXPECT_EQ(followed[0]->follow_up->user.unit, foe.get());
    EXPECT_TRUE(followed[0]->follow_up->reactors.empty());
    EXPECT_EQ(followed[0]->follow_up->reaction, 0);
}

// A counter of probability 0 or less answers every countable action, as one
// of probability 1 does, without a draw: twenty attacks in a row are all
// answered by the foe.
TEST_F(CalcTurn, ACounterOfProbabilityZeroOrLessAnswersEveryAttack) {
    for (int32_t passive : {kCounterPassiveZero, kCounterPassiveBelowZero}) {
        auto b = Fight({kFoe});
        auto hero = Of(*b, kFast), foe = Of(*b, kFoe);
        auto holder = std::make_shared<battletest::PassiveHolder>();
        holder->ids = {passive};
        foe->data->set_passive_source(holder);
        int answered = 0;
        for (int i = 0; i < 20; ++i) {
            for (const auto& u : {hero, foe}) u->data->set_hp(100000.0f);  // whole again (held to the maximum)
            const auto results = Turn(*b, {Order(hero, kCounterable, foe)}, {hero});
            ASSERT_FALSE(results.empty()) << i;
            answered += results[0]->reactors.size() == 1 && Actors(results) == std::vector<int32_t>{kFast, kFoe};
        }
        EXPECT_EQ(answered, 20) << std::hex << passive;
    }
}

TEST_F(CalcTurn, ADrawnSkillWithoutTargetIsRememberedAndTriedFirstNextTime) {
    auto b = Fight({kHealer, kFoe});
    auto healer = Of(*b, kHealer), ally = Of(*b, kFoe);
    const unit::unit_list_t units = calculator::battle_units(*b);
    calculator::aim_context_t context;
    context.units = &units;
    context.fronts = calculator::front_columns(units);
    const auto permission = healer->command_permissions();
    // Nobody has fallen: the revival (weight 100 against 1) finds no target,
    // is remembered, and the attack is used. The lottery's generator gets a
    // fixed state: its deck of 200 revivals and 2 attacks could otherwise
    // deal an attack first, about one run in a hundred.
    calculator::unit_state_of(*healer)->skill_lottery.rng = xorshift128_t(1, 2, 3, 4);
    auto first = calculator::automatic_command(*healer, permission, context);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->skill->id, kAttack);
    EXPECT_EQ(calculator::unit_state_of(*healer)->id_set, (std::set<int32_t>{kRevive}));
    // The ally falls: the remembered revival is tried first, finds it and is forgotten.
    ally->change_hp(0.0f);
    auto second = calculator::automatic_command(*healer, permission, context);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->skill->id, kRevive);
    EXPECT_EQ(second->aim, calculator::position_of(*ally));
    EXPECT_TRUE(calculator::unit_state_of(*healer)->id_set.empty());
}

TEST_F(CalcTurn, AKillReordersThePartysWaitingCommandsAHitThatLeavesTheTargetStandingDoesNot) {
    for (const bool kill : {true, false}) {
        auto b = Fight({kFoe, kQuick, kFoe});
        auto hero = Of(*b, kFast), mage = Of(*b, kSlow), quick = Of(*b, kQuick);
        auto first = Of(*b, kFoe, 0), second = Of(*b, kFoe, 1);
        if (kill) first->data->set_hp(1.0f);
        else first->data->set_hp(10000.0f);
        // The input put the mage before the quick enemy; after the kill the
        // keys decide again, and agility 50 goes before agility 10.
        const auto results = Turn(*b, {Order(hero, kAttack, first), Order(mage, kAttack, second)},
                                  {hero, mage, quick});
        const std::vector<int32_t> expected =
            kill ? std::vector<int32_t>{kFast, kQuick, kSlow} : std::vector<int32_t>{kFast, kSlow, kQuick};
        EXPECT_EQ(Actors(results), expected) << (kill ? "kill" : "hit");
        turns.battle = nullptr;
    }
}

TEST_F(CalcTurn, TwoPartyMembersOnOneTargetWithOneElementActBackToBack) {
    auto b = Fight({kMiddle});
    auto hero = Of(*b, kFast), mage = Of(*b, kSlow), middle = Of(*b, kMiddle);
    const bt_skill_t* attack = find_bt_skill(kAttack);
    ASSERT_NE(attack, nullptr);
    auto entry = [&](const std::shared_ptr<unit::unit_t>& u, uint32_t input, int32_t point_type) {
        calculator::command_entry_t e;
        e.user = calculator::make_logical_user(*u);
        e.skill_record = attack;
        e.point_type = point_type;
        e.input_order = input;
        e.targets = {middle};
        return calculator::make_order_entry(e);
    };
    auto order_of = [](const calculator::ordering_t& o) {
        std::vector<int32_t> ids;
        for (const auto& e : o.order) ids.push_back(e.unit->unit_id);
        return ids;
    };
    // Same element: the mage (agility 10) follows the hero (20) although the
    // enemy (15) would come between them.
    const auto chained =
        calculator::order_actions({entry(hero, 0, 1), entry(mage, 1, 1), entry(middle, 0xFFFFFFFFu, 3)});
    EXPECT_EQ(order_of(chained), (std::vector<int32_t>{kFast, kSlow, kMiddle}));
    ASSERT_EQ(chained.runs.size(), 1u);
    EXPECT_EQ(chained.runs[0], (calculator::ordering_t::run_t{hero.get(), mage.get()}));
    // Other elements: agility decides, but never before the hero's entry.
    const auto apart =
        calculator::order_actions({entry(hero, 0, 1), entry(mage, 1, 3), entry(middle, 0xFFFFFFFFu, 3)});
    EXPECT_EQ(order_of(apart), (std::vector<int32_t>{kFast, kMiddle, kSlow}));
    EXPECT_TRUE(apart.runs.empty());
}

TEST_F(CalcTurn, APartyActionOnBothSidesKeepsItsEnemyTargetsAsThePreferredList) {
    auto b = Fight({kFoe, kFoe});
    auto hero = Of(*b, kFast), mage = Of(*b, kSlow), first = Of(*b, kFoe, 0), second = Of(*b, kFoe, 1);
    first->data->set_hp(10000.0f);
    second->data->set_hp(10000.0f);
    EXPECT_EQ(b->preferred_targets, nullptr);
    Turn(*b, {Order(hero, kAttack, first)}, {hero});
    EXPECT_EQ(b->preferred_targets, nullptr);  // a plain attack keeps no list
    Turn(*b, {Order(mage, kWide, second)}, {mage});
    ASSERT_NE(b->preferred_targets, nullptr);
    ASSERT_EQ(b->preferred_targets->units.size(), 1u);
    EXPECT_EQ(b->preferred_targets->units[0].lock(), second);
    Turn(*b, {Order(hero, kWide, first)}, {hero});  // a later list replaces it
    ASSERT_EQ(b->preferred_targets->units.size(), 1u);
    EXPECT_EQ(b->preferred_targets->units[0].lock(), first);
}

TEST_F(CalcTurn, TheLastLeadersFallDismissesEveryFollowerInTheSameResult) {
    auto b = Fight({kFoe, kFoe, kFoe});
    auto hero = Of(*b, kFast);
    auto leader = Of(*b, kFoe, 0), follower = Of(*b, kFoe, 1), other = Of(*b, kFoe, 2);
    leader->options |= 0x40000u;
    follower->options |= 0x80000000u;
    other->data->set_hp(10000.0f);
    leader->data->set_hp(1.0f);
    const auto results = Turn(*b, {Order(hero, kAttack, leader)}, {hero});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results[0]->dismissed.size(), 1u);
    EXPECT_EQ(results[0]->dismissed[0].lock(), follower);
    EXPECT_FALSE(follower->is_alive());
    EXPECT_TRUE(other->is_alive());
}

TEST_F(CalcTurn, TheInputNumbersItsUsersAndKeepsDeadPartyUnits) {
    auto b = Fight({kFoe, kFoe});
    auto hero = Of(*b, kFast), mage = Of(*b, kSlow), foe = Of(*b, kFoe, 0), gone = Of(*b, kFoe, 1);
    mage->change_hp(0.0f);
    gone->change_hp(0.0f);
    auto top = std::dynamic_pointer_cast<phase::input_top_level_t>(
        phase::make_input_top_level(*b, common::phase::device::mouse));
    ASSERT_NE(top, nullptr);
    // The fallen enemy has no user; the fallen party member is collected,
    // inactive and numbered after those that can act.
    ASSERT_EQ(top->unit_order.size(), 3u);
    EXPECT_EQ(top->unit_order[0].lock(), hero);
    EXPECT_EQ(top->unit_order[1].lock(), foe);
    EXPECT_EQ(top->unit_order[2].lock(), mage);
    ASSERT_EQ(top->actionable_users.size(), 2u);
    ASSERT_EQ(top->inactive_users.size(), 1u);
    const auto& dead = top->inactive_users[0];
    EXPECT_EQ(dead->unit, mage.get());
    EXPECT_EQ(dead->order_number, 3);
    EXPECT_EQ(dead->ordinal(), 3);
    for (const auto& u : top->actionable_users) EXPECT_EQ(u->order_number, u->unit == hero.get() ? 1 : 2);
    EXPECT_FALSE(top->needs_command(*dead));

    // A re-collection keeps the users and their numbers.
    const auto kept = top->actionable_users;
    EXPECT_FALSE(top->refresh_users(nullptr));
    EXPECT_EQ(top->actionable_users, kept);
    EXPECT_TRUE(top->refresh_users(kept[0]));
    EXPECT_EQ(top->inactive_users[0]->order_number, 3);
}

TEST_F(CalcTurn, AnInputPhaseShowsThePartysPointsAfterTheOrdersGiven) {
    auto b = Fight({kFoe});
    auto hero = Of(*b, kFast), foe = Of(*b, kFoe);
    b->unit_set->set_element_point(1, 2, 10);
    auto top = std::dynamic_pointer_cast<phase::input_top_level_t>(
        phase::make_input_top_level(*b, common::phase::device::mouse));
    ASSERT_NE(top, nullptr);
    auto input = pre_shared_make<phase::input_phase_t>(top, common::phase::device::mouse, "test input", true);
    EXPECT_EQ(input->system, b.get());
    EXPECT_EQ(input->make_ep_holders(), nullptr);  // no order spends points yet
    top->orders.push_back(Order(hero, kCostly, foe));
    auto holders = input->make_ep_holders();
    ASSERT_NE(holders, nullptr);
    EXPECT_EQ(holders->handles.size(), 1u);
    EXPECT_EQ(b->unit_set->element_point(1, 2), 7);
    for (const auto& user : top->actionable_users)  // the hero has its order, the enemy waits for one
        EXPECT_EQ(top->needs_command(*user), user->unit != hero.get());
    holders.reset();
    EXPECT_EQ(b->unit_set->element_point(1, 2), 10);
    input->close(common::phase::device::mouse);
}

TEST_F(CalcTurn, ACopiedUserHasItsOwnPermissionsAndNoStalePlacementCallback) {
    auto b = Fight({kFoe});
    auto hero = Of(*b, kFast);
    ASSERT_NE(hero->body, nullptr);
    auto user = phase::make_user(*hero);
    EXPECT_EQ(user->permission_ref, &user->permission);
    auto copy = phase::copy_user(*user);
    const int32_t copied_order = copy->draw_order;
    EXPECT_EQ(copy->permission_ref, &copy->permission);
    EXPECT_EQ(copy->foot_status, user->foot_status);  // the displays are shared
    // A placement reaches the user: the draw order wraps in 32 bits.
    auto& visual = hero->body->body();
    visual.draw_order = 0x7FFF;
    const win::D3DXVECTOR3 at{100.0f, 200.0f, 0.5f};
    visual.listeners.broadcast([&](unit::detail::placement_listener_t& fn) { fn(at, at); });
    EXPECT_EQ(user->draw_order, int32_t(0x80000004u));
    // The source goes; the copy keeps the subscription, whose callback must
    // not reach the destroyed user.
    user.reset();
    visual.draw_order = 5;
    visual.listeners.broadcast([&](unit::detail::placement_listener_t& fn) { fn(at, at); });
    EXPECT_EQ(copy->draw_order, copied_order);  // a copy is never called back itself
    // The last holder of the subscription goes: no callback is left.
    copy.reset();
    size_t calls = 0;
    visual.listeners.broadcast([&](unit::detail::placement_listener_t&) { ++calls; });
    EXPECT_EQ(calls, 0u);
}

// Whole battles with both sides automatic (the party by the automatic
// battle's attack orders), through the installed chain: upkeep, input,
// calculation, action phase, turn end.
TEST_F(CalcTurn, AnAutomaticBattleRunsToItsResult) {
    // An attack of attack 10 on defense 6 takes 10 - 6 / 2 = 7 (one more or
    // less by the variance): two enemies of 50 HP need at least 100 / 16,
    // so 7 turns of the two party members; a party of 1 HP loses a member to
    // every hit, and two enemies that aim at live members fell both within
    // two turns.
    struct case_t {
        float party_hp, enemy_hp;
        int32_t expected;
        int32_t least_turns, most_turns;
    } cases[] = {{100000.0f, 50.0f, 1, 7, 100}, {1.0f, 100000.0f, -1, 1, 2}};
    for (const case_t& c : cases) {
        auto b = Fight({kFoe, kFoe});
        turns.turn_count = 0;
        for (const auto& u : b->units) u->data->set_hp(u->side == 1 ? c.party_hp : c.enemy_hp);
        // The party's orders come from the automatic battle, at the normal speed.
        b->set_auto(1);
        b->reset_speed();
        phase::make_upkeep_top_level(*b, common::phase::device::mouse)->resume(common::phase::device::mouse);
        for (int frame = 0; frame < 2000 && b->result_ == core::core_t::kNoResult; ++frame) {
            inputter::state_t s;
            s.frame_elapsed = s.elapsed = 0.1;
            s.running = s.on_top = s.window_active = true;
            b->advancers.for_each([&](advancer::node_t& n) { n.advance(s); });
        }
        EXPECT_EQ(b->result_, c.expected) << c.party_hp;
        EXPECT_EQ(core::last_result(), c.expected);
        EXPECT_GE(turns.turn_count, c.least_turns);
        EXPECT_LE(turns.turn_count, c.most_turns);
        turns.battle = nullptr;
    }
}

// The presentation reads the stand distance and the summoned monster of an
// action from its skill's record; without a record both stay at none.
TEST(CalcView, TheSkillRecordGivesTheStandDistanceAndTheSummonedMonster) {
    bt_skill_t skill = TurnSkill(kAttack, 0x8000, 0, 1);
    skill.reach_factor = 1.5f;
    skill.monster = 7;
    calculator::result_t result;
    result.skill_record = &skill;
    const auto view = calculator::view_of(result);
    EXPECT_EQ(view->reach_factor, 1.5f);
    EXPECT_EQ(view->summon_monster, 7);
    skill.monster = -2;  // a call without a monster record
    EXPECT_EQ(calculator::view_of(result)->summon_monster, -2);
    result.skill_record = nullptr;
    const auto bare = calculator::view_of(result);
    EXPECT_EQ(bare->reach_factor, 0.0f);
    EXPECT_EQ(bare->summon_monster, 0);
}

// What the presentation receives of an action's element points and field
// condition: the spent points (log a) and every earned point with the unit
// it is credited to, for the gauge, at the action's first hit; the laid
// condition with its snapshot number, for the field. An action that changed
// neither carries no record.
TEST(CalcView, TheActionCarriesItsPointsAndItsFieldConditionToThePresentation) {
    calculator::result_t plain;
    const auto none = calculator::view_of(plain);
    EXPECT_EQ(none->units_fix_at_hit, nullptr);
    EXPECT_EQ(none->conditions_fix, nullptr);

    auto foe = std::make_shared<unit::unit_t>();
    calculator::result_t result;
    result.log_a = std::make_unique<calculator::change_log_t>(calculator::change_log_t{{2, 3}, {4, 0}});
    result.credits = std::make_unique<field_state_t::credits_t>(
        field_state_t::credits_t{{1, 1, kFoe, foe}, {5, 2, 0, {}}, {3, 0, kFoe, foe}});
    uint64_t serial = 6;
    result.field_condition = unit::make_visual_condition(serial, 0x2400010);
    const auto view = calculator::view_of(result);
    const auto* change = dynamic_cast<const calculator::ep_change_t*>(view->units_fix_at_hit.get());
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->losses, (std::map<int32_t, int32_t>{{2, 3}}));
    ASSERT_EQ(change->gains.size(), 2u);
    auto gain = change->gains.begin();
    EXPECT_EQ(gain->second.element, 1);
    EXPECT_EQ(gain->second.count, 1);
    EXPECT_EQ(gain->second.unit_id, kFoe);
    EXPECT_EQ(gain->second.unit.lock(), foe);
    ++gain;
    EXPECT_EQ(gain->second.element, 5);
    EXPECT_EQ(gain->second.count, 2);
    EXPECT_TRUE(gain->second.unit.expired());
    ASSERT_NE(view->conditions_fix, nullptr);
    ASSERT_NE(view->conditions_fix->field_status, nullptr);
    EXPECT_EQ(view->conditions_fix->field_status->sequence, 7u);
    EXPECT_EQ(view->conditions_fix->field_status->condition, 0x2400010);
    EXPECT_EQ(view->units_fix_early, nullptr);
    EXPECT_EQ(view->units_fix_at_end, nullptr);
}

}  // namespace calcturn
