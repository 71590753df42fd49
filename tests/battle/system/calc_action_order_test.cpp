// Command entries, order entries and the three orderings of a turn's actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "battle/system/calc/action_order.h"
#include "battle/data/unit_data.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::calculator;

// The fixture owns the units through units, and a command does not keep its unit alive by itself.
// The two skill records differ in bit 0x80 of flags2, which Entry() and make_order_entry() both
// turn into priority_skill.
class ActionOrder : public battletest::BattleDataTest {
protected:
    void SetUp() override {
        BattleDataTest::SetUp();
        race.id = 3;
        race.base[0] = 100.0f;
        record.id = 0x1000007;
        priority.id = 0x1000008;
        priority.flags2 = 0x80;
    }
    void TearDown() override {
        units.clear();
        BattleDataTest::TearDown();
    }
    std::shared_ptr<unit::unit_t> Unit(int32_t side, uint32_t serial) {
        auto u = std::make_shared<unit::unit_t>();
        u->self = u;
        u->side = side;
        u->serial = serial;
        u->data = std::make_shared<unit_dat_t>(unit_dat_t::private_tag{}, nullptr, race, 0);
        units.push_back(u);
        return u;
    }
    std::shared_ptr<calculator::skill_t> Skill(const bt_skill_t* r) {
        ronsel::skill_t s;
        s.id = r ? r->id : 0;
        s.record = r;
        s.point_type = 2;
        return make_skill(s, 1, 0);
    }
    // An order entry of a unit with the given serial and keys.
    order_entry_t Entry(uint32_t serial, int32_t agility, uint32_t input = 0xFFFFFFFFu,
                        const bt_skill_t* skill = nullptr) {
        // The default input number 0xFFFFFFFF stands for an entry without player input, and a null
        // skill falls back to the plain record, so a test names only the keys it cares about.
        order_entry_t e;
        e.user = make_logical_user(*Unit(2, serial));
        e.can_act = 1;
        e.agility = agility;
        e.input_order = input;
        e.skill_record = skill ? skill : &record;
        e.priority_skill = (e.skill_record->flags2 & 0x80u) ? 1 : 0;
        return e;
    }

    bt_race_t race{};
    bt_skill_t record{};
    bt_skill_t priority{};
    std::vector<std::shared_ptr<unit::unit_t>> units;
};

// The counter and the user list run through all the calls. Only a side 1 unit with an empty
// permission set takes a number, so the counter goes 0, 1 and stays at 2 for the forced command
// and the enemy.
TEST_F(ActionOrder, CommandEntriesNumberThePlayersInput) {
    const auto a = Unit(1, 1), b = Unit(1, 2), enemy = Unit(2, 3);
    b->prev_turn_flag = true;
    permission_set_t forced{};
    forced[3] = 1;
    uint32_t counter = 0;
    std::vector<std::shared_ptr<logical_user_t>> users;
    command_entry_t e;
    // Each call writes into the same e, so the checks on an entry must come before the next call.
    const auto with = [&](const std::shared_ptr<unit::unit_t>& u, const permission_set_t& p, const bt_skill_t* r,
                          std::vector<std::shared_ptr<unit::unit_t>> targets = {}) {
        const auto command = make_command(u, p, Skill(r), nullptr, nullptr, {}, 0, 0);
        return make_command_entry(*command, 0, std::move(targets), counter, users, e);
    };

    // The targets go in as enemy, b, a. The entry must hold all three in ascending order of their
    // own operator<, whatever order they were given in.
    ASSERT_TRUE(with(a, {}, &record, {enemy, b, a}));
    EXPECT_EQ(e.input_order, 0u);
    EXPECT_EQ(e.prev_turn_flag, 0);
    EXPECT_EQ(e.point_type, 2);
    EXPECT_TRUE(std::is_sorted(e.targets.begin(), e.targets.end()));
    EXPECT_EQ(e.targets.size(), 3u);
    ASSERT_TRUE(with(b, {}, &record));
    EXPECT_EQ(e.input_order, 1u);
    EXPECT_EQ(e.prev_turn_flag, 1);
    ASSERT_TRUE(with(a, forced, &record));
    EXPECT_EQ(e.input_order, 0xFFFFFFFFu);
    ASSERT_TRUE(with(enemy, {}, &record));
    EXPECT_EQ(e.input_order, 0xFFFFFFFFu);
    EXPECT_EQ(counter, 2u);
    // One user is added for each entry made: a, b, a again with the forced permissions, and the
    // enemy.
    EXPECT_EQ(users.size(), 4u);

    EXPECT_FALSE(with(a, {}, nullptr));  // a skill without a record
    auto gone = make_command(Unit(2, 9), {}, Skill(&record), nullptr, nullptr, {}, 0, 0);
    // This drops the last strong reference to the unit with serial 9, so the command outlives its
    // user and no entry can be made. It works because that unit was the last one pushed.
    units.pop_back();
    EXPECT_FALSE(make_command_entry(*gone, 0, {}, counter, users, e));
    EXPECT_EQ(users.size(), 4u);
}

// One command entry is changed step by step. The fixed key is set by a flow flag or by an input
// number other than 0xFFFFFFFF, so the number 0 counts as input too.
TEST_F(ActionOrder, OrderEntriesCarryTheKeys) {
    const auto u = Unit(1, 5);
    command_entry_t c;
    c.user = make_logical_user(*u);
    c.skill_record = &priority;
    c.flow_flag = 0;
    c.input_order = 0xFFFFFFFFu;
    order_entry_t o = make_order_entry(c);
    EXPECT_EQ(o.unit, u.get());
    EXPECT_EQ(o.side, 1);
    EXPECT_EQ(o.priority_skill, 1);
    EXPECT_EQ(o.can_act, 1);
    EXPECT_EQ(o.player_controlled, 1);
    EXPECT_EQ(o.quick, 0);
    EXPECT_EQ(o.fixed, 0);
    c.flow_flag = 1;
    EXPECT_EQ(make_order_entry(c).fixed, 1);
    // The flow flag goes back to 0 first, so that the input number alone can set fixed.
    c.flow_flag = 0;
    c.input_order = 0;
    EXPECT_EQ(make_order_entry(c).fixed, 1);
    c.user->permission = {};
    EXPECT_EQ(make_order_entry(c).can_act, 0);
    // The set was emptied above, so index 5 is its only permission, and it takes the unit out of
    // the player's hands.
    c.user->permission[5] = 1;
    EXPECT_EQ(make_order_entry(c).player_controlled, 0);
}

TEST_F(ActionOrder, KeysCompareInTurnThenByUnitNumber) {
    // Each case: a differs from b in one key only and comes first.
    const auto base = [&](uint32_t serial) { return Entry(serial, 50); };
    // Where a case touches b, it favours b in a key that ranks lower, such as agility 90 against
    // 50. So a can win only if its own key is compared earlier.
    std::vector<std::pair<const char*, std::function<void(order_entry_t&, order_entry_t&)>>> cases = {
        {"flow flag", [](order_entry_t& a, order_entry_t& b) { a.flow_flag = 1; b.agility = 90; }},
        {"can act", [](order_entry_t& a, order_entry_t& b) { b.can_act = 0; b.priority_skill = 1; }},
        {"priority", [](order_entry_t& a, order_entry_t& b) { a.priority_skill = 1; b.quick = 1; }},
        {"quick", [](order_entry_t& a, order_entry_t& b) { a.quick = 1; b.agility = 90; }},
        {"previous turn", [](order_entry_t& a, order_entry_t& b) { a.prev_turn_flag = 1; b.agility = 90; }},
        {"agility", [](order_entry_t& a, order_entry_t&) { a.agility = 51; }},
    };
    for (auto& [name, make] : cases) {
        // The serials 9 and 1 would put b first on a tie, so a never wins through the unit number.
        order_entry_t a = base(9), b = base(1);
        make(a, b);
        EXPECT_TRUE(order_by_keys(a, b)) << name;
        EXPECT_FALSE(order_by_keys(b, a)) << name;
    }
    // Agility 40.7 and 40.2 are both 40: the smaller unit number (unsigned) goes first.
    order_entry_t low = Entry(0x10007, int32_t(40.7f)), high = Entry(0x8000, int32_t(40.2f));
    // Serial 0x10007 goes before 0x8000 because only the low 16 bits count: 7 against 32768. Read
    // as signed, 0x8000 would be negative and come first.
    EXPECT_TRUE(order_by_keys(low, high));
    EXPECT_FALSE(order_by_keys(high, low));
    // An entry must not come before itself, since std::sort needs a strict ordering.
    EXPECT_FALSE(order_by_keys(low, low));
}

TEST_F(ActionOrder, InputOrderHoldsUnlessOnlyTheSecondHasPriority) {
    order_entry_t first = Entry(1, 10, 0), second = Entry(2, 90, 1), enemy = Entry(3, 99);
    // The list starts in reverse. Input numbers 0 and 1 decide between the players although
    // agility 10 meets 90, and the enemy without a number stays last with 99.
    std::vector<order_entry_t> list{enemy, second, first};
    std::sort(list.begin(), list.end(), order_full);
    EXPECT_EQ(list[0].input_order, 0u);
    EXPECT_EQ(list[1].input_order, 1u);
    EXPECT_EQ(list[2].agility, 99);

    second = Entry(2, 90, 1, &priority);
    // Only the second entry has priority here, so it passes input number 0. Once both have it, the
    // input numbers decide again.
    EXPECT_TRUE(order_full(second, first));
    first = Entry(1, 10, 0, &priority);
    EXPECT_TRUE(order_full(first, second));
    EXPECT_TRUE(order_full(second, enemy));
}

TEST_F(ActionOrder, ListOrderPutsUnlistedThenEmptyLast) {
    const auto a = Unit(1, 1), b = Unit(1, 2), c = Unit(1, 3);
    const std::vector<std::shared_ptr<unit::unit_t>> reference{b, a};
    std::vector<std::shared_ptr<unit::unit_t>> v{nullptr, c, a, b};
    // The places come from the reference, b before a. The unlisted c follows them, and the null
    // pointer must be accepted by the comparison and go last.
    std::sort(v.begin(), v.end(), order_by_list_t<unit::unit_t>(reference));
    EXPECT_EQ(v, (std::vector<std::shared_ptr<unit::unit_t>>{b, a, c, nullptr}));
}

}  // namespace
