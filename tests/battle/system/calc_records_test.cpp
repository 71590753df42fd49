// The calculator's records: procedures made from active-table descriptions,
// the active table's fallbacks and summaries, calculator skills and their
// target sides, logical users, point cue codes and the random helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "battle/system/calc/active_table.h"
#include "battle/system/calc/logical_user.h"
#include "battle/system/calc/random_helpers.h"
#include "battle/system/calc/records.h"
#include "battle/system/field_state.h"
#include "battle/data/unit_data.h"
#include "foundation/values/data_file.h"
#include "platform/win32/float_control.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::calculator;

// The procedure of one description written as JSON.
std::unique_ptr<procedure_t> Proc(const std::string& json) {
    // The bytes are copied into a malloc block because std::free is handed over as the function
    // that releases it. A buffer from new or from the string itself must not be paired with
    // std::free.
    const std::string bytes = battletest::Tree(json);
    void* buffer = std::malloc(bytes.size());
    std::memcpy(buffer, bytes.data(), bytes.size());
    loaded_tree_t tree = decode_value_tree({"test", false, false}, buffer, bytes.size(), std::free);
    // The decoded tree is a local and ends when this returns, so a procedure has to hold its
    // parameters itself. The tests read them only afterwards.
    return make_procedure(tree.root);
}

// The procedure of a description as its class (null when it is another).
template <class P>
std::unique_ptr<P> Typed(const std::string& json) {
    // The class is checked before ownership moves. On a mismatch p still owns the procedure and
    // frees it, and a null procedure also ends as nullptr because dynamic_cast passes null
    // through.
    std::unique_ptr<procedure_t> p = Proc(json);
    if (!dynamic_cast<P*>(p.get())) return nullptr;
    return std::unique_ptr<P>(static_cast<P*>(p.release()));
}

// Gives a reference into the procedure that p owns and throws for another class or for null.
// Called on a temporary, as in As<...>(Proc(...)), the reference holds only to the end of that
// full expression, so a test that reads several fields keeps the result of Typed instead.
template <class P>
const P& As(const std::unique_ptr<procedure_t>& p) {
    const P* typed = dynamic_cast<const P*>(p.get());
    if (!typed) throw std::runtime_error("wrong procedure class");
    return *typed;
}

void ExpectChances(const float (&c)[3], float a, float b, float d) {
    const float want[3] = {a, b, d};
    for (int k = 0; k < 3; ++k) {
        // NaN compares unequal even to itself, so an expected NaN needs its own test. Other
        // chances are compared exactly, without tolerance.
        if (std::isnan(want[k]))
            EXPECT_TRUE(std::isnan(c[k])) << k;
        else
            EXPECT_EQ(c[k], want[k]) << k;
    }
}

// A chance that is absent takes the value of the slot before it, while one that is present but not
// a number becomes NaN. The first slot has no predecessor, so each class supplies its own start:
// NaN for adding a condition, 1 for a kill.
TEST(ProcedureFactory, ChancesFillForwardAndNonNumbersAreNaN) {
    const float nan = NAN;
    ExpectChances(As<add_condition_proc_t>(Proc("[5]")).chance, nan, nan, nan);
    EXPECT_EQ(As<add_condition_proc_t>(Proc("[5]")).condition, 0);
    EXPECT_EQ(As<add_condition_proc_t>(Proc("[5, 12, true, 0.5]")).flag, 1);
    ExpectChances(As<add_condition_proc_t>(Proc("[5, 12, true, 0.5]")).chance, 0.5f, 0.5f, 0.5f);
    // The string turns the second chance into NaN, and the absent third one copies that NaN rather
    // than the 0.5 before it.
    ExpectChances(As<add_condition_proc_t>(Proc(R"([5, 12, true, 0.5, "x"])")).chance, 0.5f, nan, nan);
    ExpectChances(As<kill_proc_t>(Proc("[4]")).chance, 1.0f, 1.0f, 1.0f);
    ExpectChances(As<kill_proc_t>(Proc("[4, false, false, 0.5]")).chance, 0.5f, 0.5f, 0.5f);
    // The third chance repeats 0.1, the nearest slot before it, and not the first value 0.2.
    ExpectChances(As<kill_proc_t>(Proc("[4, false, false, 0.2, 0.1]")).chance, 0.2f, 0.1f, 0.1f);
    ExpectChances(As<kill_proc_t>(Proc(R"([4, false, false, "x"])")).chance, nan, nan, nan);
}

// The number at the head picks the class and the later positions are its parameters. A missing or
// mistyped one gets a default without disturbing the others.
TEST(ProcedureFactory, ParametersTakeTheirDefaultsWhenMissingOrMistyped) {
    const auto mp = Typed<attack_proc_t>("[1, true]");
    ASSERT_TRUE(mp);
    EXPECT_EQ(mp->vital, 2);
    EXPECT_EQ(mp->factor, 1.0f);
    EXPECT_EQ(mp->target_factor, 0.0f);
    // The vital is 2 only for a true flag. The string is no boolean, so it counts as false and
    // gives 1.
    EXPECT_EQ(As<attack_proc_t>(Proc(R"([1, "x"])")).vital, 1);
    const auto full = Typed<attack_proc_t>("[1, false, true, 1.5, 0.25]");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->level_based, 1);
    EXPECT_EQ(full->factor, 1.5f);
    EXPECT_EQ(full->target_factor, 0.25f);
    const auto repair = Typed<repair_proc_t>("[2, 3, true, 0.3]");
    ASSERT_TRUE(repair);
    EXPECT_EQ(repair->mode, 3);
    EXPECT_EQ(repair->vital, 2);
    EXPECT_EQ(repair->ratio, 0.3f);
    // The string in the second position falls back to 0, yet 0.5 is still read as the scale: a bad
    // parameter does not shift those after it.
    const auto rebirth = Typed<rebirth_proc_t>(R"([3, "a", 0.5])");
    ASSERT_TRUE(rebirth);
    EXPECT_EQ(rebirth->add, 0.0f);
    EXPECT_EQ(rebirth->scale, 0.5f);
    EXPECT_EQ(As<summon_proc_t>(Proc("[9]")).group, 1);
    EXPECT_EQ(As<summon_proc_t>(Proc("[9, 4]")).group, 4);
    // JSON has no hexadecimal numbers, so condition ids are written in decimal: 33554449 is
    // 0x2000000 + 0x11.
    EXPECT_EQ(As<del_condition_proc_t>(Proc("[6, 33554449]")).condition, 0x2000011);
    EXPECT_EQ(As<field_condition_proc_t>(Proc("[7, 37748737]")).condition, 0x2400001);
    EXPECT_EQ(Proc("[8]")->code(), 8);
    // Codes run from 1 to 9, so 0 and 10 give null. So do an empty array, a bare number, and a
    // head that is a string or a float, even when its value would be 1.
    for (const char* bad : {"[]", "[0]", "[10]", R"(["1"])", "7", R"([{"$f32": 1.0}])"}) EXPECT_FALSE(Proc(bad)) << bad;
}

class ActiveTable : public battletest::BattleDataTest {};

// An entry is an id, a list of units and then its procedures. An empty unit list files the
// procedures under key 0, which serves units without a record of their own. Id 16777217 is the
// default entry, asked when the id has nothing for the unit.
TEST_F(ActiveTable, EntriesFallBackToKeyZeroAndToTheDefaultEntry) {
    battletest::WriteData("btActive", battletest::Tree(R"([
        [7, [], [1], [5, 33554449]],
        [7, [120, 121], [2, 0, false, 0.3]],
        [8, [120], [6, 1]],
        [16777217, [], [8]],
        [9, [], [77], "x"],
        [0, [], [1]],
        ["10", [], [1]],
        [11]
    ])"));
    // Unit 5 is not among 120 and 121, so it gets the key 0 record of id 7, with its procedures in
    // file order.
    const procedure_list_t& any = build_procedures(7, 5);
    ASSERT_EQ(any.size(), 2u);
    EXPECT_EQ(any[0]->code(), 1);
    EXPECT_EQ(As<add_condition_proc_t>(any[1]).condition, 0x2000011);
    EXPECT_EQ(build_procedures(7, 121)[0]->code(), 2);
    EXPECT_EQ(&build_procedures(7, 0), &any);              // the same list, built once
    EXPECT_EQ(build_procedures(8, 120)[0]->code(), 6);
    // Id 8 holds only for unit 120 and has no key 0: another unit gets the default entry's list.
    EXPECT_EQ(build_procedures(8, 5)[0]->code(), 8);
    // Equal addresses show that the fallback hands out the default entry's own list and not a
    // copy.
    EXPECT_EQ(&build_procedures(8, 5), &build_procedures(16777217, 5));
    EXPECT_EQ(build_procedures(12, 3)[0]->code(), 8);       // no entry: the default entry
    // The two bad descriptions leave a single null slot, so a list that is not empty can still
    // hold a null procedure, and code walking it must check each slot.
    const procedure_list_t& nothing = build_procedures(9, 3);
    ASSERT_EQ(nothing.size(), 1u);                          // one empty slot
    EXPECT_EQ(nothing[0], nullptr);
    EXPECT_EQ(build_procedures(0, 3)[0]->code(), 8);        // ignored entries fall to the default
    EXPECT_EQ(build_procedures(11, 3)[0]->code(), 8);
}

// Without a default entry for the unit either, nothing holds.
TEST_F(ActiveTable, AUnitWithoutEntryOrDefaultGetsTheEmptyList) {
    battletest::WriteData("btActive", battletest::Tree(R"([
        [7, [120], [1]],
        [16777217, [121], [8]]
    ])"));
    struct row_t {
        int32_t active_id, unit_id, code;  // code 0: the empty list
    };
    const row_t rows[] = {
        {7, 120, 1},   // its own record
        {7, 121, 8},   // id 7 has none for 121: the default entry's record for 121
        {7, 5, 0},     // neither id 7 nor the default entry holds for unit 5
        {9, 121, 8},   // no entry for id 9 at all
        {9, 5, 0},
    };
    for (const row_t& r : rows) {
        const procedure_list_t& list = build_procedures(r.active_id, r.unit_id);
        if (r.code == 0) {
            EXPECT_TRUE(list.empty()) << r.active_id << " " << r.unit_id;
        } else {
            // The assertion has to come before list[0], since indexing an empty list is undefined.
            ASSERT_FALSE(list.empty()) << r.active_id << " " << r.unit_id;
            EXPECT_EQ(list[0]->code(), r.code) << r.active_id << " " << r.unit_id;
        }
    }
}

TEST_F(ActiveTable, ALaterEntryReplacesAnEarlierOne) {
    battletest::WriteData("btActive", battletest::Tree(R"([[7, [], [1]], [7, [], [3, 1.0, 0.5]]])"));
    // A size of 1 shows that the second entry takes the place of the first; appending would have
    // given 2.
    ASSERT_EQ(build_procedures(7, 0).size(), 1u);
    EXPECT_EQ(build_procedures(7, 0)[0]->code(), 3);
}

TEST_F(ActiveTable, AMissingFileFailsAndLeavesTheTableUnloaded) {
    platform::fake::Files().Delete("\\game\\data\\btActive.dat");
    EXPECT_THROW(load_active_table(), std::runtime_error);
    EXPECT_FALSE(active_table_loaded());
    battletest::WriteData("btActive", battletest::Tree(R"([[7, [], [8]]])"));
    EXPECT_EQ(build_procedures(7, 0)[0]->code(), 8);  // the next request loads
    // A loaded table is kept, so without this call the rewritten file would go unread and the
    // answer would stay 8.
    unload_active_table();
    battletest::WriteData("btActive", battletest::Tree(R"([[7, [], [9]]])"));
    EXPECT_EQ(build_procedures(7, 0)[0]->code(), 9);  // unloading reads the file again
}

// The summary walks the procedures in order, and an attack writes its figures into it. The walk
// ends at the first procedure that answers false, and whatever was not written keeps its default,
// such as a factor of 1.
TEST_F(ActiveTable, SummariesComeFromTheAttackAndStopAtAFalseAnswer) {
    // Passive of condition 0x2000011: a counter with skill 20.
    battletest::WriteData("btPassive", battletest::Tree(R"([[318767121, [23, 0, false, false, 1.0, 20, 0]]])"));
    // An added condition finds its passive entry through the low bits of its id: 33554449 is
    // 0x2000011 and the passive key 318767121 is 0x13000011.
    battletest::WriteData("btActive", battletest::Tree(R"([
        [7, [], [1, false, true, 2.5, 0.5]],
        [8, [], [6, 1], [1, false, true, 2.5]],
        [9, [], [5, 33554449], [1, false, true, 3.0, 1.0]],
        [20, [], [6, 1]],
        [21, [], [1], [5, 33554449]],
        [22, [], [5, 33554450]],
        [30, [], [5, 33554451]],
        [31, [], [5, 33554452]]
    ])"));
    const skill_summary_t a = skill_summary(7, 0);
    EXPECT_TRUE(a.level_based);
    EXPECT_EQ(a.factor, 2.5f);
    EXPECT_EQ(a.target_factor, 0.5f);
    const skill_summary_t b = skill_summary(8, 0);  // the first procedure answers false
    EXPECT_FALSE(b.level_based);
    EXPECT_EQ(b.factor, 1.0f);
    // The condition's counter skill 20 has a procedure answering false: the
    // add-condition answers true and the attack after it writes.
    EXPECT_EQ(skill_summary(9, 0).factor, 3.0f);
    EXPECT_EQ(skill_summary(22, 0).factor, 1.0f);  // a condition without counters answers false

    // Conditions 0x2000013 and 0x2000014 counter with each other's skills.
    battletest::WriteData("btPassive", battletest::Tree(R"([
        [318767123, [23, 0, false, false, 1.0, 31, 0]],
        [318767124, [23, 0, false, false, 1.0, 30, 0]]
    ])"));
    // The passive table was already loaded by the summaries above. Unless it is dropped here, the
    // new counters would not be seen and the cycle would not be tested.
    unload_passive_table();
    // Skill 30 adds 0x2000013, which counters with skill 31; that adds 0x2000014, which counters
    // with skill 30 again. Plain recursion would never return.
    EXPECT_EQ(skill_summary(30, 0).factor, 1.0f);  // the cycle ends
}

TEST(CalculatorSkill, TargetSideFollowsTheFlagsAndTheSwap) {
    struct row_t {
        uint32_t flags;
        bool swap;
        int32_t user_side, target;
    };
    // With no flags the target is the other side, 3 - user_side, and 0x100 turns that to the
    // user's own side. The swap reverses either choice. With 0x300 the answer is 3 from both
    // sides. In the last row 0x400 holds the target on side 2, where 0x100 with the swap alone
    // would give 1.
    const row_t rows[] = {
        {0, false, 1, 2},         {0, false, 2, 1},         {0, true, 1, 1},
        {0x100, false, 1, 1},     {0x100, false, 2, 2},     {0x100, true, 1, 2},
        {0x300, false, 1, 3},     {0x300, false, 2, 3},     {0x400, true, 1, 1},
        {0x400 | 0x100, true, 2, 2},
    };
    for (const row_t& r : rows) {
        // info keeps only a pointer to this record, so the record has to outlive its use by
        // make_skill.
        bt_skill_t record{};
        record.flags = r.flags;
        ronsel::skill_t info;
        info.id = 5;
        info.record = &record;
        info.swap_side = r.swap;
        auto s = make_skill(info, r.user_side, 9);
        EXPECT_EQ(s->target_side, r.target) << std::hex << r.flags << " " << r.swap << " " << r.user_side;
        EXPECT_EQ(s->tag, 9);
        EXPECT_EQ(s->id, 5);
    }
}

// The first number of a pair is the cue's code. The second carries the slot in its low 16 bits
// and, for cues 2 and 4, the second argument above them: point_cue_4(3, 1) gives 4 + 65536 =
// 65540.
TEST(PointCue, SlotsByPointType) {
    EXPECT_EQ(point_cue_2(2, 3), (std::pair<int32_t, int32_t>{2, 6 | (3 << 16)}));
    EXPECT_EQ(point_cue_3(1), (std::pair<int32_t, int32_t>{3, 1}));
    EXPECT_EQ(point_cue_4(3, 1), (std::pair<int32_t, int32_t>{4, 4 | (1 << 16)}));
    EXPECT_EQ(point_cue_5(5, 0), (std::pair<int32_t, int32_t>{5, 3}));
    EXPECT_EQ(point_cue_slot(4), 2);
    // Types 0 and 6 lie just outside the known ones and get slot 0 instead of failing.
    EXPECT_EQ(point_cue_slot(0), 0);
    EXPECT_EQ(point_cue_slot(6), 0);
}

TEST(LogicalUser, KeepsThePermissionSetOfItsMaking) {
    bt_race_t race{};
    race.base[0] = 10.0f;
    auto u = std::make_shared<unit::unit_t>();
    // make_logical_user receives a plain reference but must end up sharing ownership of the unit,
    // so the unit needs this handle to its own owner.
    u->self = u;
    u->side = 1;
    u->serial = 0x10000000u | 0x1234u;
    u->data = std::make_shared<unit_dat_t>(unit_dat_t::private_tag{}, nullptr, race, 0);
    auto user = make_logical_user(*u);
    EXPECT_EQ(user->unit_owner, u);
    EXPECT_EQ(user->unit, u.get());
    // The unit number leaves out the high bits of the serial: 0x10001234 becomes 0x1234.
    EXPECT_EQ(user->unit_number, 0x1234);
    // The pointer leads into the user itself, so it is good only as long as the user lives.
    EXPECT_EQ(user->permission_ref, &user->permission);
    EXPECT_TRUE(may_act(user->permission));
    EXPECT_EQ(user->shared_from_this(), user);
    u->data->set_hp(0.0f);  // a fallen unit may do nothing, but the user keeps its set
    EXPECT_FALSE(may_act(u->command_permissions()));
    EXPECT_TRUE(may_act(user->permission));

    // A command copies bytes 3 and 5 and starts without re-planning.
    permission_set_t p{};
    // Only byte 3 is set, so forced_a and forced_b come out different and a mix-up of bytes 3 and
    // 5 would show. One set byte is enough for any_permission.
    p[3] = 1;
    auto command = make_command(u, p, nullptr, nullptr, nullptr, grid_t{1, 2, 2}, 1, 0);
    EXPECT_EQ(command->forced_a, 1);
    EXPECT_EQ(command->forced_b, 0);
    EXPECT_EQ(command->replan, 0);
    EXPECT_EQ(command->any_permission, 1);
    EXPECT_TRUE(command->extra_targets.empty());
    EXPECT_TRUE(command->link.expired());
}

TEST(RandomHelpers, UniformRealUsesTwoStepsAndStaysBelowOne) {
    xorshift128_t a(1, 2, 3, 4), b(1, 2, 3, 4);
    // Each draw gives its upper 26 bits, and the first one drawn becomes the high half, so the
    // order of the two calls matters.
    const uint32_t x = b.next() >> 6, y = b.next() >> 6;
    // 67108864 is 2^26 and the divisor is 2^52. With both halves at 2^26 - 1 the quotient is (2^52
    // - 1) / 2^52, still below 1.
    EXPECT_EQ(uniform_real(a), (double(x) * 67108864.0 + double(y)) / 4503599627370496.0);
    EXPECT_EQ(a.next(), b.next());  // both took two steps
    xorshift128_t top(0, 0, 0, 0);
    EXPECT_EQ(uniform_real(top), 0.0);  // the all-zero generator stays at 0
}

TEST(RandomHelpers, ThePrecisionGuardRestoresTheControlWord) {
    unsigned int before = 0;
    // A mask of 0 changes nothing and only reads the current control word.
    win::_controlfp_s(&before, 0, 0);
    {
        // The guard restores the word in its destructor, so the inner block must close before the
        // final reading is taken.
        fpu_control_guard_t guard(win::PC_53, win::MCW_PC);
        EXPECT_TRUE(guard.armed);
        unsigned int now = 0;
        win::_controlfp_s(&now, 0, 0);
        EXPECT_EQ(now & win::MCW_PC, win::PC_53);
    }
    unsigned int after = 0;
    win::_controlfp_s(&after, 0, 0);
    EXPECT_EQ(after, before);
}

TEST(RandomHelpers, DeckSetsAndRandomBelow) {
    EXPECT_EQ(make_deck_set(10).resolution, 1000u);
    EXPECT_TRUE(make_deck_set(10).decks.empty());
    const auto pair = make_deck_pair();
    EXPECT_EQ(pair.first.resolution, 1000u);
    EXPECT_EQ(pair.second.resolution, 1000u);

    // Both generators start from the same state. After a call, equal next values show that g took
    // exactly as many steps as probe, which is how the number of draws is checked.
    xorshift128_t g(1, 2, 3, 4), probe(1, 2, 3, 4);
    EXPECT_EQ(calculator::random_below(g, 1), 0u);
    EXPECT_EQ(g.next(), probe.next());  // nothing drawn for 1
    const uint32_t v = probe.next();
    EXPECT_EQ(calculator::random_below(g, 2), v % 2u);
    EXPECT_EQ(g.next(), probe.next());  // one value drawn for 2
    // This bound is 2^32 + 1, one more than the number of values a 32-bit draw can take, so a
    // single draw cannot cover the range.
    for (int i = 0; i < 100; ++i) EXPECT_LT(calculator::random_below(g, 0x100000001ull), 0x100000001ull);
}

TEST(RandomHelpers, RandomBelowDrawsAgainInTheIncompleteBlock) {
    // n = 3 * 2^30: 2^32 mod n = 2^30, so values of 3 * 2^30 and above are refused.
    xorshift128_t g(1, 2, 3, 4), probe(1, 2, 3, 4);
    const uint64_t n = 3ull << 30;
    uint64_t expected = 0;
    // The loop repeats the refusal by hand. Only one whole block of n fits below 2^32, so a value
    // under n is kept as it is. Reducing the refused quarter as well would make results below 2^30
    // twice as likely as the others.
    for (;;) {
        const uint64_t v = probe.next();
        if (v < n) {
            expected = v % n;
            break;
        }
    }
    EXPECT_EQ(calculator::random_below(g, n), expected);
    // Agreement here shows that refused draws were consumed too, and that nothing was drawn after
    // the accepted one.
    EXPECT_EQ(g.next(), probe.next());
}

}  // namespace

namespace {

// The counter holds the last serial given out and is raised before it is stamped: 41 leads to 42
// and then 43, and stays at 43.
TEST(VisualCondition, EachMadeOneTakesTheNextSerial) {
    uint64_t counter = 41;
    auto first = ronsel::battle::unit::make_visual_condition(counter, 0);
    auto second = ronsel::battle::unit::make_visual_condition(counter, 0);
    EXPECT_EQ(first->serial, 42u);
    EXPECT_EQ(second->serial, 43u);
    EXPECT_EQ(counter, 43u);
    EXPECT_EQ(second->data, nullptr);  // no condition: no record
}

TEST(ResultList, TakesTheResultsOverInOrder) {
    using namespace ronsel::battle::calculator;
    result_list_t list;
    auto a = std::make_unique<result_t>();
    a->escape = 1;
    // The follow-up stays nested inside its result and does not become an entry, so three results
    // are made but the list counts two.
    a->follow_up = std::make_unique<result_t>();
    // Ownership moves into the list and a is null afterwards, so the checks below go through the
    // list.
    append_result(list, std::move(a));
    append_result(list, std::make_unique<result_t>());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->escape, 1);
    EXPECT_TRUE(list[0]->follow_up);
    EXPECT_EQ(list[1]->escape, 0);
}

}  // namespace
