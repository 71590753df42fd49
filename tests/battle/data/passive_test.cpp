/*
 * Checks how rows of the btPassive table become shared command objects and how holders count them.
 * The tests write a small tree as btPassive, ask for a row by id with build_passive_commands, and
 * cast the results to concrete classes to read their parameters. A row is an id followed by
 * command arrays, each holding a kind, a value and that kind's own parameters. The table is read
 * on demand and then cached, so a tree must be written before the first request, or the table
 * unloaded before a rewrite is seen.
 */
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "battle/data/passive.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::passiveinf;
using battletest::Tree;
using battletest::WriteData;

class Passives : public battletest::BattleDataTest {};

// The JSON trees spell ids in decimal, as JSON has no hex: 318767105 is 0x13000001 and 318767106
// is 0x13000002.
constexpr int32_t P1 = 0x13000001;
constexpr int32_t P2 = 0x13000002;

// Gives null when the command is of another class, which the tests also use as a negative check.
// The pointer is borrowed: it lasts only while some command_ptr_t holds the command.
template <class C>
const C* CommandAs(const command_ptr_t& c) {
    return dynamic_cast<const C*>(c.get());
}

// Builds one row holding kinds 1 to 29 in order, with ten times the kind as value, so kind 3 sits
// at index 2 with value 30.
TEST_F(Passives, EveryKindBuildsItsClass) {
    std::string entry = "[[" + std::to_string(P1);
    for (int kind = 1; kind <= 29; ++kind) entry += ", [" + std::to_string(kind) + ", " + std::to_string(kind * 10) + "]";
    entry += "]]";
    WriteData("btPassive", Tree(entry));
    auto list = build_passive_commands(P1);
    ASSERT_EQ(list->size(), 29u);
    using check_t = std::function<bool(const command_t*)>;
    // The null pointer argument only carries a type; it is never dereferenced.
    auto is = [](auto* tag) -> check_t {
        using C = std::remove_pointer_t<decltype(tag)>;
        return [](const command_t* c) { return dynamic_cast<const C*>(c) != nullptr; };
    };
    // Slot 0 is a filler so that the index equals the kind. A new kind needs a class here and
    // higher loop bounds.
    check_t expected[30] = {
        nullptr,
        is((addscl_command_t<1>*)nullptr),     is((pm_type_command_t<2>*)nullptr),   is((element_command_t<3>*)nullptr),
        is((element_command_t<4>*)nullptr),    is((modify_offensive_d_t*)nullptr),   is((modify_defensive_d_t*)nullptr),
        is((element_command_t<7>*)nullptr),    is((condition_command_t<8>*)nullptr), is((condition_command_t<9>*)nullptr),
        is((condition_command_t<10>*)nullptr), is((status_command_t<11>*)nullptr),   is((addscl_command_t<12>*)nullptr),
        is((pm_type_command_t<13>*)nullptr),   is((turn_vital_t*)nullptr),           is((addscl_command_t<15>*)nullptr),
        is((addscl_command_t<16>*)nullptr),    is((condition_command_t<17>*)nullptr), is((addscl_command_t<18>*)nullptr),
        is((addscl_command_t<19>*)nullptr),    is((addscl_command_t<20>*)nullptr),   is((addscl_command_t<21>*)nullptr),
        is((multiple_t*)nullptr),              is((counter_t*)nullptr),              is((automatic_t*)nullptr),
        is((permission_t*)nullptr),            is((quickly_t*)nullptr),              is((addscl_command_t<27>*)nullptr),
        is((pm_type_command_t<28>*)nullptr),   is((charge_t*)nullptr),
    };
    for (int kind = 1; kind <= 29; ++kind) {
        const command_t* c = (*list)[size_t(kind - 1)].get();
        EXPECT_EQ(c->kind, kind);
        EXPECT_EQ(c->value, kind * 10);
        EXPECT_TRUE(expected[kind](c)) << "kind " << kind << " is " << typeid(*c).name();
    }
    // Same-shaped kinds are distinct classes.
    EXPECT_EQ(CommandAs<addscl_command_t<1>>((*list)[11]), nullptr);
}

TEST_F(Passives, ParametersAndTheirDefaults) {
    WriteData("btPassive", Tree(R"([
        [318767105, [11, 0, 5, 0.1, 3], [11, 0, 5, 0.1]],
        [318767106, [23, 0], [23, 1, true, 1, 0.5, 7, 8]],
        [318767107, [14, 0, 2, 5, [0.1, 3], 7], [5, 0, 3, 0.5, 1.5, 2.5], [25, 0, true, false, true], [24, 0, false, false, false, true]],
        [318767108, [0, 1], [30, 1], ["3", 1], [], 7, [1, 0, "x", 2.0], [8, 0, 0.25, 0.5, 41943041]]
    ])"));
    auto a = build_passive_commands(0x13000001);
    ASSERT_EQ(a->size(), 2u);
    auto* s = CommandAs<status_command_t<11>>((*a)[0]);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->add, 5.0f);
    EXPECT_EQ(s->scale, 0.1f);
    EXPECT_EQ(s->status, 3u);
    EXPECT_EQ(CommandAs<status_command_t<11>>((*a)[1])->status, 0u);  // missing: 0

    // A bare [23, 0] takes the defaults. In the full form the number 1 in the block position reads
    // as true.
    auto b = build_passive_commands(0x13000002);
    auto* plain = CommandAs<counter_t>((*b)[0]);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->probability, 1.0f);
    EXPECT_FALSE(plain->magical);
    EXPECT_FALSE(plain->block);
    EXPECT_EQ(plain->first_skill, 0);
    auto* full = CommandAs<counter_t>((*b)[1]);
    EXPECT_TRUE(full->magical);
    EXPECT_TRUE(full->block);
    EXPECT_EQ(full->probability, 0.5f);
    EXPECT_EQ(full->first_skill, 7);
    EXPECT_EQ(full->second_skill, 8);

    auto c = build_passive_commands(0x13000003);
    auto* v = CommandAs<turn_vital_t>((*c)[0]);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->group, 2u);
    // A plain number fills only the second half of a pair and leaves the first at 0, so 5 reads as
    // {0, 5}, while [0.1, 3] fills both.
    float pairs[3][2] = {{0, 5}, {0.1f, 3}, {0, 7}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(v->vitals[k][0], pairs[k][0]) << k;
        EXPECT_EQ(v->vitals[k][1], pairs[k][1]) << k;
    }
    auto* m = CommandAs<modify_offensive_d_t>((*c)[1]);
    EXPECT_EQ(m->element, 3);
    EXPECT_EQ(m->factors[2], 2.5f);
    auto* p = CommandAs<permission_t>((*c)[2]);
    EXPECT_TRUE(p->permits[0]);
    EXPECT_FALSE(p->permits[1]);
    EXPECT_TRUE(p->permits[2]);
    // The first three parameters are false, so the flag cannot come from them alone.
    EXPECT_TRUE(CommandAs<automatic_t>((*c)[3])->flag);

    // Kinds 0, 30, a string, an empty array and a non-array are skipped; the rest loads.
    auto d = build_passive_commands(0x13000004);
    // Skipped entries leave no gap: the sixth and seventh commands of the row land at indexes 0
    // and 1.
    ASSERT_EQ(d->size(), 2u);
    auto* wrong_type = CommandAs<addscl_command_t<1>>((*d)[0]);
    EXPECT_EQ(wrong_type->add, 0.0f);  // "x" does not convert
    EXPECT_EQ(wrong_type->scale, 2.0f);
    EXPECT_EQ(CommandAs<condition_command_t<8>>((*d)[1])->condition, 0x2800001);
}

TEST_F(Passives, UnknownIdsGiveTheSharedEmptyListAndConditionsMapToPassives) {
    WriteData("btPassive", Tree(R"([[0, [22, 0]], ["x", [22, 0]], [318767105, [22, 0]], [318767105, [26, 0], [26, 0]], [318767377, [29, 0]]])"));
    auto none = build_passive_commands(0x13000099);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(build_passive_commands(0x13000099), none);
    // The file does have a row with id 0, yet asking for it yields nothing.
    EXPECT_TRUE(build_passive_commands(0)->empty());
    EXPECT_EQ(build_passive_commands(P1)->size(), 2u);  // the later entry replaces the earlier
    EXPECT_EQ(build_passive_commands(P1), build_passive_commands(P1));  // cached
    // The low digits 0x111 carry over and the top byte turns from 0x02 to 0x13; 318767377 in the
    // tree is that id.
    EXPECT_EQ(condition_passive_commands(0x02000111)->size(), 1u);  // 0x13000111
    EXPECT_TRUE(condition_passive_commands(0)->empty());
}

TEST_F(Passives, CommandsOutliveTheirTableAndDieWithTheirLastHolder) {
    WriteData("btPassive", Tree(R"([[318767105, [1, 0, 1.0, 2.0]]])"));
    // Copies the shared pointer out of the list, so this command survives the unload below.
    command_ptr_t kept = (*build_passive_commands(P1))[0];
    std::weak_ptr<const command_t> watch = kept;
    unload_passive_table();
    EXPECT_FALSE(passive_table_loaded());
    WriteData("btPassive", Tree(R"([[318767105, [1, 0, 1.0, 3.0]]])"));
    command_ptr_t fresh = (*build_passive_commands(P1))[0];
    // Both commands are alive here, so equal addresses could not be a matter of reused memory.
    EXPECT_NE(fresh, kept);
    EXPECT_EQ(CommandAs<addscl_command_t<1>>(kept)->scale, 2.0f);  // still valid
    EXPECT_EQ(CommandAs<addscl_command_t<1>>(fresh)->scale, 3.0f);
    kept.reset();
    EXPECT_TRUE(watch.expired());  // reloads do not pile up commands
}

// A failed read is not remembered: the second request finds the new file with no unload in
// between.
TEST_F(Passives, AMissingFileIsTriedAgainOnEveryRequest) {
    EXPECT_TRUE(build_passive_commands(P1)->empty());
    EXPECT_FALSE(passive_table_loaded());
    WriteData("btPassive", Tree(R"([[318767105, [22, 0]]])"));
    EXPECT_EQ(build_passive_commands(P1)->size(), 1u);
}

// A holder with a list of passive ids and one holder it forwards to.
class holder_t : public has_passive_t {
public:
    std::vector<int32_t> ids;
    // Not owned; it must outlive the calls, and a cycle would recurse without end.
    const has_passive_t* next = nullptr;
    void collect(command_counts_t& counts, const std::vector<int32_t>& kinds) const override {
        for (int32_t id : ids) add_passive_commands(counts, id, kinds);
        if (next) next->collect(counts, kinds);
    }
    // Goes through collect, so the forwarding to next applies to a single kind as well.
    void collect_kind(command_counts_t& counts, int32_t kind) const override { collect(counts, {kind}); }
};

TEST_F(Passives, HoldersCountEveryCommandTheyHold) {
    WriteData("btPassive", Tree(R"([
        [318767105, [7, 0, 1.0, 0.5, 0], [20, 0, 0, 0.1], [7, 0, -2.0, 0.25, 3]],
        [318767106, [7, 0, 4.0, 1.0, 6], [21, 0, 0, 0.2]]
    ])"));
    holder_t inner;
    inner.ids = {P1};
    holder_t outer;
    outer.ids = {P1, P2};
    outer.next = &inner;
    command_counts_t counts = collect_passives(outer, {21, 7});
    ASSERT_EQ(counts.size(), 4u);  // the three kind 7 commands and the kind 21
    // This reference outlives the returned pointer and relies on the cached list. The lookups
    // below need the cache too, as the map is keyed by command pointer, not by content.
    const auto& list1 = *build_passive_commands(P1);
    // Held once by outer and once by inner, hence 2.
    EXPECT_EQ(counts.at(list1[0]), 2);
    EXPECT_EQ(counts.at(list1[2]), 2);
    EXPECT_EQ(counts.count(list1[1]), 0u);  // kind 20 not asked

    element_bonus_map_t bonuses = element_bonuses(counts);
    // Element 0 adds to all five (count 2); element 3 only to 3; element 6 to none.
    EXPECT_EQ(bonuses.size(), 5u);
    EXPECT_EQ(bonuses[1], std::make_pair(2.0f, 1.0f));
    // The element 3 command adds -2.0 and 0.25, each counted twice: -4.0 and 0.5 on top of the 2.0
    // and 1.0 from element 0.
    EXPECT_EQ(bonuses[3], std::make_pair(2.0f - 4.0f, 1.0f + 0.5f));

    command_counts_t one;
    // Only P2 has a kind 21 command and only outer holds P2, so the count is 1.
    outer.collect_kind(one, 21);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.begin()->second, 1);
}

}  // namespace
