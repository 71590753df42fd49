// The target checks of the condition, field condition and summon procedures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "battle/system/calc/procedures.h"
#include "battle/system/field_state.h"
#include "battle/system/group_loader.h"
#include "battle/system/reinforcements.h"
#include "battle/system/unit_body.h"
#include "battle/data/unit_data.h"
#include "foundation/values/data_file.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::calculator;

using units_t = std::vector<std::shared_ptr<unit::unit_t>>;

class TargetChecks : public battletest::BattleDataTest {
protected:
    // A zeroed race would give units without hit points, so base[0] is set to 100 to have them
    // start alive.
    void SetUp() override {
        BattleDataTest::SetUp();
        race.id = 3;
        race.base[0] = 100.0f;
        skill_record.id = 0x1000007;
        field = std::make_unique<field_state_t>(std::array<int32_t, 6>{});
    }
    // Each unit holds a raw pointer to the field, so the fixture lets go of its units before it
    // destroys the field.
    void TearDown() override {
        units.clear();
        field.reset();
        BattleDataTest::TearDown();
    }
    // A unit of the field with the given agility.
    std::shared_ptr<unit::unit_t> Unit(int32_t side, float agility = 10.0f) {
        bt_race_t r = race;
        r.base[6] = agility;
        auto u = std::make_shared<unit::unit_t>();
        u->self = u;
        u->side = side;
        u->data = std::make_shared<unit_dat_t>(unit_dat_t::private_tag{}, nullptr, r, 0);
        u->field = field.get();
        field->add_unit(u);
        units.push_back(u);
        return u;
    }
    // The skill points at skill_record itself, so a flag that a test sets there is seen by the
    // next Check. It is made for side 1 whatever the user's side.
    std::shared_ptr<calculator::skill_t> Skill() {
        ronsel::skill_t s;
        s.id = skill_record.id;
        s.record = &skill_record;
        return make_skill(s, 1, 0);
    }
    void Conditions(std::vector<bt_condition_t> records) {
        battletest::WriteData("btCondition", battletest::Table(records));
    }
    // Runs the check of a procedure through the port.
    std::pair<bool, units_t> Check(const procedure_t& p, unit::unit_t& user, units_t candidates) {
        units_t accepted;
        // Both parts of the result matter: true with an empty list is an answer that rules out
        // every candidate, while false means the check gave no answer.
        const bool answered = procedure_services().check(p, user, *Skill(), accepted, candidates);
        return {answered, accepted};
    }

    bt_race_t race{};
    bt_skill_t skill_record{};
    std::unique_ptr<field_state_t> field;
    units_t units;
};

TEST(SideRule, ExcludedSideByFlags) {
    // 0x10 switches the rule on, 0x2 names the user's side, 0x20 the opposite one, and 0x40
    // exchanges the two. For 0x10 | 0x40 | 0x20 and a user on side 2, the swap turns the opposite
    // side into the user's, so 2 is excluded. With both side bits the user's side is excluded,
    // swapped or not. 0 means no side is.
    struct { uint32_t flags; int32_t user_side; int32_t excluded; } cases[] = {
        {0x22, 1, 0},          // no side rule
        {0x10, 1, 0},          // a rule that keeps off nothing
        {0x10 | 0x20, 1, 2},   // the opposite side
        {0x10 | 0x20, 2, 1},
        {0x10 | 0x2, 1, 1},    // the user's side
        {0x10 | 0x40 | 0x20, 2, 2},  // swapped: 0x20 keeps off the user's side
        {0x10 | 0x40 | 0x2, 2, 1},   // swapped: 0x2 keeps off the other side
        {0x10 | 0x22, 2, 2},         // both: the user's side
        {0x10 | 0x40 | 0x22, 1, 1},
    };
    for (const auto& c : cases) {
        bt_condition_t r{};
        r.flags = c.flags;
        EXPECT_EQ(excluded_side(r, c.user_side), c.excluded) << std::hex << c.flags << " side " << c.user_side;
    }
}

TEST_F(TargetChecks, AddConditionKeepsOffTheExcludedSide) {
    bt_condition_t hostile{};
    hostile.id = 0x2000011;
    // For a user on side 1 these flags exclude side 1, so the user and its ally drop out and the
    // enemy is left.
    hostile.flags = 0x10 | 0x2;
    bt_condition_t plain{};
    plain.id = 0x2000012;
    Conditions({hostile, plain});
    const auto user = Unit(1), ally = Unit(1), enemy = Unit(2);
    add_condition_proc_t add;
    add.condition = 0x2000011;
    EXPECT_EQ(Check(add, *user, {user, ally, enemy}), (std::pair{true, units_t{enemy}}));
    add.condition = 0x2000012;
    EXPECT_EQ(Check(add, *user, {user, enemy}), (std::pair{true, units_t{user, enemy}}));
    add.condition = 0x2000099;  // no record: nothing to target
    EXPECT_EQ(Check(add, *user, {user, enemy}), (std::pair{true, units_t{}}));
}

TEST_F(TargetChecks, SlowingAloneUserOffersNothingUnlessSlowest) {
    bt_condition_t slowing{};
    slowing.id = 0x2000049;
    Conditions({slowing});
    add_condition_proc_t add;
    add.condition = 0x2000049;
    // Agility 20 against 10: the user is alone on side 2 and not the slowest, so nothing is
    // offered.
    const auto user = Unit(2, 20.0f);
    const auto enemy = Unit(1, 10.0f);
    EXPECT_EQ(Check(add, *user, {enemy}), (std::pair{true, units_t{}}));
    // A unit at 0 hit points no longer counts in the comparison, yet it is still accepted as a
    // target: this check does not filter by life.
    enemy->data->set_hp(0.0f);  // now the user is the slowest live unit
    EXPECT_EQ(Check(add, *user, {enemy}), (std::pair{true, units_t{enemy}}));
    // The enemy is again slower than the user, so only the second unit on side 2 can account for
    // the next answer.
    enemy->data->set_hp(100.0f);
    Unit(2, 30.0f);  // no longer alone on its side
    EXPECT_EQ(Check(add, *user, {enemy}), (std::pair{true, units_t{enemy}}));
}

TEST_F(TargetChecks, DeleteConditionOffersOnlyUnitsThatHaveIt) {
    const auto user = Unit(1), enemy = Unit(2);
    // Neither unit was given a condition, so both drop out, and the empty list still counts as an
    // answer.
    del_condition_proc_t del;
    del.condition = 0x2000011;
    EXPECT_EQ(Check(del, *user, {user, enemy}), (std::pair{true, units_t{}}));
}

TEST_F(TargetChecks, FieldConditionByTheWholeFieldBit) {
    bt_condition_t rain{};
    rain.id = 0x2000030;
    bt_condition_t after_rain{};
    after_rain.id = 0x2000031;
    after_rain.field_condition = 0x2000030;
    Conditions({rain, after_rain});
    const auto user = Unit(1), enemy = Unit(2);
    field_condition_proc_t set;
    set.condition = 0x2000030;
    // Without bit 0x2000000 in flags2 no candidate is accepted here, and the field's present
    // condition decides whether the check answers: false before rain is set, true after.
    EXPECT_EQ(Check(set, *user, {enemy}), (std::pair{false, units_t{}}));
    ASSERT_TRUE(field->set_field_condition(0x2000030));
    EXPECT_EQ(Check(set, *user, {enemy}), (std::pair{true, units_t{}}));  // already set: nothing to do

    // With the bit, the condition's field_condition is compared with the one set on the field:
    // 0x2000031 names rain, so both candidates pass.
    skill_record.flags2 = 0x2000000;
    set.condition = 0x2000031;  // needs rain, which holds
    EXPECT_EQ(Check(set, *user, {user, enemy}), (std::pair{true, units_t{user, enemy}}));
    set.condition = 0x2000030;  // needs no field condition
    EXPECT_EQ(Check(set, *user, {user, enemy}), (std::pair{true, units_t{}}));
}

TEST(SummonChance, ByLiveUnitsOffTheParty) {
    using rule_t = phase::reinforcement_settings_t;
    // From one unit up to the maximum the chance runs in a straight line: first + (others - 1) /
    // (maximum - 1) x (last - first). The rule 2, 0.25, 0.75 at 2 units gives 0.25 + 1 / 1 x 0.5 =
    // 0.75. A maximum of 1 would make the divisor 0, so the chance at one unit is taken instead.
    // -1 marks a count above the maximum.
    struct { rule_t rule; int32_t others; double chance; } cases[] = {
        {rule_t{}, 0, 1.0},   // defaults: a maximum of 1 gives the chance at one unit
        {rule_t{}, 1, 1.0},
        {rule_t{}, 2, -1.0},  // above the maximum
        {rule_t{true, 4, 0.5f, 0.5f, 1}, 3, 0.5},
        {rule_t{true, 4, 1.0f, 0.0f, 1}, 1, 1.0},
        {rule_t{true, 4, 1.0f, 0.0f, 1}, 3, 1.0 / 3.0},  // 1 + 2 / 3 x (0 - 1)
        {rule_t{true, 4, 1.0f, 0.0f, 1}, 4, 0.0},        // the chance at the maximum
        {rule_t{true, 2, 0.25f, 0.75f, 1}, 2, 0.75},
        {rule_t{true, 0, 1.0f, 0.0f, 1}, 1, 1.0},   // a maximum of 0 counts as 1
        {rule_t{true, -3, 1.0f, 0.0f, 1}, 2, -1.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(summon_chance(c.rule, c.others), c.chance, 1e-6) << c.rule.largest_count << " " << c.others;
}

TEST_F(TargetChecks, SummonWhileAtMostOneUnitIsOffTheParty) {
    const auto user = Unit(2), party = Unit(1);
    summon_proc_t summon;
    // The user is the one unit off the party, where the default chance is 1, so the summon must be
    // offered all twenty times. A second such unit exceeds the default maximum of 1.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Check(summon, *user, {user, party}), (std::pair{true, units_t{user, party}}));
    Unit(2);
    EXPECT_EQ(Check(summon, *user, {user, party}), (std::pair{true, units_t{}}));
}

}  // namespace

namespace {

// The reinforcement rule of a command line written as JSON.
ronsel::battle::phase::reinforcement_settings_t Rule(const std::string& json) {
    const std::string bytes = battletest::Tree(json);
    // The buffer comes from malloc because the decoder is handed std::free to release it.
    void* buffer = std::malloc(bytes.size());
    std::memcpy(buffer, bytes.data(), bytes.size());
    ronsel::loaded_tree_t tree = ronsel::decode_value_tree({"test", false, false}, buffer, bytes.size(), std::free);
    ronsel::battle::phase::reinforcement_settings_t rule;
    ronsel::battle::apply_reinforcement_rule(rule, tree.root);
    return rule;
}

TEST(ReinforcementRule, ReadFromTheCommandLine) {
    // Counting places from 0, a 1 in place 1 turns the rule on, place 2 is the maximum, places 3
    // and 4 are the chances at one unit and at the maximum, and place 6 is the calls.
    const auto rule = Rule("[10, 1, 4, 0.5, 0.25, 0, 3]");
    EXPECT_TRUE(rule.enabled);
    EXPECT_EQ(rule.largest_count, 4);
    EXPECT_FLOAT_EQ(rule.chance_at_one, 0.5f);
    EXPECT_FLOAT_EQ(rule.chance_at_largest, 0.25f);
    EXPECT_EQ(rule.calls, 3);
    EXPECT_FALSE(Rule("[10, 2, 4]").enabled);
    const auto defaults = Rule("[10]");
    EXPECT_EQ(defaults.largest_count, 1);
    EXPECT_FLOAT_EQ(defaults.chance_at_one, 1.0f);
    EXPECT_FLOAT_EQ(defaults.chance_at_largest, 0.0f);
    // A maximum below 1 is raised to 1 on reading, the same limit summon_chance applies to the
    // rule it is given.
    for (const char* line : {"[10, 1, 0]", "[10, 1, -5]"}) EXPECT_EQ(Rule(line).largest_count, 1) << line;
}

}  // namespace
