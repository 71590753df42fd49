// The battle unit and its conditions: durations, ticks, classes, icons, idle
// states, permissions, automatic weights, the end-of-battle result, voices
// and the party member's panel tokens. Units are made on a bare battle core
// from the party fixture's tables, with recording peers.
#include <gtest/gtest.h>

#include <optional>

#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "battle/system/calc/procedures.h"
#include "battle/system/calc/records.h"
#include "battle/system/field_state.h"
#include "battle/presentation/presentation_services.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_conditions.h"
#include "battle/data/unit_data.h"
#include "tests/battle/data/party_fixture.h"
#include "tests/battle/system/unit_peer_fakes.h"
#include "tests/battle/system/unit_step_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::unit;
using partytest::kFoe;
using partytest::kHero;
using unitpeertest::fake_attendant_t;
using unitpeertest::recording_battle_t;
using unitpeertest::recording_presentation_t;

constexpr int32_t kNormal = 0x1000001;
constexpr int32_t kOther = 0x1000010;
constexpr int32_t kCare = 0x1000020;
constexpr int32_t kCare2 = 0x1000021;

// Conditions: each owns the passive 0x13 with its low 24 bits.
constexpr int32_t kPoison = 0x2000001;   // removable, class A, range 1 {2, 2}
constexpr int32_t kCurse = 0x2000002;    // not removable, range 1 {1, 1}
constexpr int32_t kSleep = 0x2000003;    // removable, class B, down pose, range 1 {3, 3}
constexpr int32_t kCure = 0x2000004;     // cancels poison
constexpr int32_t kBad = 0x2000005;      // range 1 {5, 3}: maximum below minimum
constexpr int32_t kEmpty = 0x2000006;    // no passive commands
constexpr int32_t kHalfExp = 0x2000007;  // experience x 0.5
constexpr int32_t kSilence = 0x2000012;
constexpr int32_t kMute = 0x2000014;
constexpr int32_t kMirror = 0x2000020;  // sends poison back to its giver at 0.3
constexpr int32_t kWard = 0x2000021;    // keeps poison off at 0.25

bt_condition_t Condition(int32_t id, int32_t lo, int32_t hi, uint32_t flags, int32_t cancel = 0) {
    bt_condition_t c{};
    c.id = id;
    c.min_turns = lo;
    c.max_turns = hi;
    c.field_condition = cancel;  // the word at +40: the id this one cancels
    c.flags = flags;
    return c;
}

bt_skill_t Skill(int32_t id, uint32_t flags = 0) {
    bt_skill_t s{};
    s.id = id;
    s.flags = flags;
    return s;
}

void WriteUnitTables() {
    using battletest::Table;
    using battletest::Tree;
    using battletest::WriteData;
    partytest::WriteTables();
    bt_unit_t hero{};
    hero.race = kHero;
    hero.size = 1.0f;
    hero.half_width = 1.0f;
    hero.height = 2.0f;
    hero.skills[0] = {kNormal, 0, 100.0f};
    bt_unit_t foe = hero;
    foe.race = kFoe;
    foe.size = 2.0f;
    foe.half_width = 0.5f;
    foe.flags = 0x08 | 0x20;  // both element attendants
    foe.skills[1] = {kOther, 0, 100.0f};
    foe.skills[15] = {0x1020001, 99, 0.0f};  // a kind-2 skill of the record (never drawn: weight 0)
    bt_unit_t carer = foe;  // variant 1 adds a care skill
    carer.variant = 1;
    carer.skills[2] = {kCare, 0, 100.0f};
    bt_unit_t light = foe;  // variant 2: the other skill weighs 1
    light.variant = 2;
    light.skills[1].weight = 1.0f;
    WriteData("btUnit", Table<bt_unit_t>({hero, foe, carer, light}));
    // Kinded skills (id bits 16 to 23) in file order 0x1010002, 0x1020001, 0x1010001.
    WriteData("btSkill", Table<bt_skill_t>({Skill(0x1010002), Skill(0x1020001), Skill(0x1010001), Skill(kNormal),
                                            Skill(kOther), Skill(kCare, 1u << 24), Skill(kCare2, 1u << 24),
                                            Skill(0x1000051)}));
    WriteData("btCondition",
              Table<bt_condition_t>({Condition(kPoison, 2, 2, 0x1 | 0x2), Condition(kCurse, 1, 1, 0),
                                     Condition(kSleep, 3, 3, 0x1 | 0x20 | 0x8), Condition(kCure, 1, 1, 0x1, kPoison),
                                     Condition(kBad, 5, 3, 0x1), Condition(kEmpty, 1, 1, 0x1),
                                     Condition(kHalfExp, 9, 9, 0), Condition(kSilence, 9, 9, 0x1),
                                     Condition(kMute, 9, 9, 0x1), Condition(kMirror, 9, 9, 0x1),
                                     Condition(kWard, 9, 9, 0x1)}));
    // Passives 0x13000001.. as decimal ids.
    WriteData("btPassive", Tree(R"([
        [318767105, [22, 0]],
        [318767106, [22, 0], [26, 0]],
        [318767107, [22, 0]],
        [318767108, [22, 0]],
        [318767109, [22, 0]],
        [318767111, [20, 0, -0.5, 0]],
        [318767122, [22, 0]],
        [318767124, [22, 0]],
        [318767136, [10, 0, 0, 0.3, 33554433]],
        [318767137, [9, 0, 0, 0.25, 33554433]]
    ])"));
}

std::shared_ptr<puppet::puppet_t> no_puppet(core::core_t&, const char*, bool) { return nullptr; }

class BattleUnit : public unitsteptest::UnitStepTest {
protected:
    void SetUp() override {
        UnitStepTest::SetUp();
        battletest::ForgetBattleData();
        user_dat_t::release_instance();
        user_dat_t::erase_retry();
        WriteUnitTables();
        battle::unit::detail::set_unit_puppet_maker(no_puppet);
        install_unit_battle(&battle_peer);
        install_unit_presentation(&presentation);
        field = std::make_unique<field_state_t>(std::array<int32_t, 6>{});
    }
    void TearDown() override {
        made.clear();
        field.reset();
        install_unit_battle(nullptr);
        install_unit_presentation(nullptr);
        battle::unit::detail::set_unit_puppet_maker(nullptr);
        clear_last_positions();
        user_dat_t::release_instance();
        user_dat_t::erase_retry();
        battletest::ForgetBattleData();
        UnitStepTest::TearDown();
    }
    std::shared_ptr<unit_t> Make(const std::shared_ptr<unit_dat_t>& data, int32_t side, uint32_t options = 0) {
        const bt_unit_t* record = find_bt_unit(data->race_id(), data->variant());
        auto u = unit_t::make(*field, battle, data, record, 1.0f, {0, 0, side}, options);
        field->add_unit(u);
        made.push_back(u);
        return u;
    }
    std::shared_ptr<unit_dat_t> Hero() { return user_dat_t::instance()->unit(kHero); }
    std::shared_ptr<unit_dat_t> Foe(int32_t variant = 0) { return user_dat_t::instance()->unit_en(kFoe, variant); }
    static int32_t Weight(const std::vector<skill_t>& list, int32_t id) {
        for (const skill_t& s : list)
            if (s.id == id) return s.level;
        return -1;
    }

    recording_battle_t battle_peer;
    recording_presentation_t presentation;
    std::unique_ptr<field_state_t> field;
    std::vector<std::shared_ptr<unit_t>> made;
};

// ---- durations, ranges, draw order

TEST(ConditionDuration, RangesGiveTheMinimumWhenTheMaximumIsNotAbove) {
    struct row_t {
        int32_t lo, hi;
        uint32_t x;
        int32_t d;
    };
    const row_t rows[] = {
        {2, 2, 12345, 2},           // equal: the minimum
        {1, 3, 5, 3},               // 1 + 5 mod 3
        {1, 3, 6, 1},               // 1 + 6 mod 3
        {3, 2, 7, 3},               // maximum = minimum - 1 (a division by zero before)
        {5, 1, 0xFFFFFFFFu, 5},     // maximum far below (a huge duration before)
        {0, INT_MAX, 0xFFFFFFFFu, INT_MAX},
        {INT_MIN, INT_MAX, 5, INT_MIN + 5},  // the span of 2^32 does not overflow
    };
    for (const row_t& r : rows) EXPECT_EQ(condition_duration(r.lo, r.hi, r.x), r.d) << r.lo << ".." << r.hi;
}

TEST(ConditionDuration, HeadDrawOrderIsClampedTo32Bits) {
    EXPECT_EQ(head_draw_order(0), 2147450901);
    EXPECT_EQ(head_draw_order(32746), INT_MAX);
    EXPECT_EQ(head_draw_order(100000), INT_MAX);  // overflowed to a negative order before
    EXPECT_EQ(head_draw_order(INT_MIN), INT_MIN + 2147450901);
}

// Writes a btCondition table of one 48-byte record laid out by hand (32-bit
// integers and reals at their byte offsets, every other byte 0) and returns
// the record as the table reads it.
const bt_condition_t* LayOneCondition(std::initializer_list<std::pair<size_t, int32_t>> words,
                                      std::initializer_list<std::pair<size_t, float>> reals) {
    uint8_t bytes[48] = {};
    for (const auto& [at, v] : words) std::memcpy(bytes + at, &v, 4);
    for (const auto& [at, v] : reals) std::memcpy(bytes + at, &v, 4);
    bt_condition_t laid{};
    static_assert(sizeof laid == sizeof bytes);
    std::memcpy(&laid, bytes, sizeof bytes);
    battletest::WriteData("btCondition", battletest::Table(std::vector<bt_condition_t>{laid}));
    return find_bt_condition(laid.id);
}

// A btCondition record of 48 bytes as the table lays it out: id at 0, the
// duration range {minimum, maximum} of unit class k at 8k - 4 and 8k (4/8,
// 12/16, 20/24), the chances of classes 1 to 3 at 28, 32 and 36, the field
// condition at 40, the flags at 44. Its three ranges differ and do not
// overlap, so each expiry tells which range gave it: put on a unit of class
// 1 at turn 1 it lasts 2 or 3 turns, on class 2 5 to 7, on class 3 exactly 10
// (the word at 24, which no class reads as a chance).
TEST_F(BattleUnit, AConditionLastsTheRangeOfTheUnitsClass) {
    const bt_condition_t* record =
        LayOneCondition({{0, kPoison}, {4, 2}, {8, 3}, {12, 5}, {16, 7}, {20, 10}, {24, 10}, {40, 0}, {44, 0x1}},
                        {{28, 0.5f}, {32, 0.25f}, {36, 0.75f}});
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(battletest::Count(Log(), "btCondition #" + std::to_string(kPoison)), 0u);  // nothing to report
    EXPECT_EQ(record->class_chance(1), 0.5f);
    EXPECT_EQ(record->class_chance(2), 0.25f);
    EXPECT_EQ(record->class_chance(3), 0.75f);
    EXPECT_EQ(record->flags, 0x1u);
    struct row_t {
        int32_t k;
        int32_t fewest, most;  // turns
    };
    const row_t rows[] = {{1, 2, 3}, {2, 5, 7}, {3, 10, 10}};
    for (const row_t& r : rows) {
        EXPECT_EQ(condition_range(*record, r.k), (std::pair<int32_t, int32_t>{r.fewest, r.most})) << r.k;
        // Several draws per class, each on a fresh unit at turn 1.
        for (int i = 0; i < 24; ++i) {
            auto u = Make(Foe(), 2);
            conditions_ti& c = *u->conditions();
            ASSERT_TRUE(c.add_condition(*record, r.k)) << r.k;
            const int32_t expiry = *c.entries().begin()->second.expiries.begin();
            EXPECT_GE(expiry, 1 + r.fewest) << "class " << r.k;
            EXPECT_LE(expiry, 1 + r.most) << "class " << r.k;
            // It lasts d turns after the one it was put on: d + 1 ticks take it off.
            int32_t ticks = 0;
            while (c.has_condition(kPoison) && ticks < 20) {
                c.tick();
                ++ticks;
            }
            EXPECT_EQ(ticks, expiry) << "class " << r.k;
        }
    }
    EXPECT_EQ(condition_range(*record, 0), std::nullopt);
    EXPECT_EQ(condition_range(*record, 4), std::nullopt);
}

// The calculator puts a condition on a unit with the unit's own class: a
// party member is class 1, an enemy class 2, an enemy whose option word has
// bit 0 class 3. A record whose ranges are {1, 1}, {4, 4} and {7, 7} put on
// one unit of each at turn 1 expires at turn 1 + 1 = 2, 1 + 4 = 5 and
// 1 + 7 = 8: it is there for that many turns' ends and goes with the next
// (the ticks to 3, 6 and 9).
TEST_F(BattleUnit, TheCalculatorPutsAConditionOnForTheRangeOfTheTargetsClass) {
    const bt_condition_t* record =
        LayOneCondition({{0, kPoison}, {4, 1}, {8, 1}, {12, 4}, {16, 4}, {20, 7}, {24, 7}, {44, 0x1}},
                        {{28, 1.0f}, {32, 1.0f}, {36, 1.0f}});
    ASSERT_NE(record, nullptr);
    struct row_t {
        int32_t side;
        uint32_t options;
        int32_t expiry;
        int32_t gone_at;  // the turn whose tick takes it off
    };
    const row_t rows[] = {{1, 0, 2, 3}, {2, 0, 5, 6}, {2, 1, 8, 9}};
    for (const row_t& r : rows) {
        auto u = Make(r.side == 1 ? Hero() : Foe(), r.side, r.options);
        calculator::target_data_t t;
        static_cast<calculator::unit_data_t&>(t) = calculator::make_unit_data(*u);
        std::vector<int32_t> ids{kPoison};
        EXPECT_EQ(calculator::apply_conditions(r.side == 1 ? 2 : 1, t, ids, nullptr), std::vector<int32_t>{kPoison})
            << r.side << " " << r.options;
        conditions_ti& c = *u->conditions();
        ASSERT_FALSE(c.entries().empty());
        EXPECT_EQ(*c.entries().begin()->second.expiries.begin(), r.expiry) << r.side << " " << r.options;
        while (c.has_condition(kPoison) && c.turn() < 20) c.tick();
        EXPECT_EQ(c.turn(), r.gone_at) << r.side << " " << r.options;
    }
}

// A table written for one duration range (nothing at 12 to 27) still loads as
// it was: its class-1 range and its class chances as they were, and 0 to 0
// for classes 2 and 3, a condition that ends with the turn's end; nothing is
// reported.
TEST_F(BattleUnit, ATableWithOneRangeStillLoads) {
    const bt_condition_t* record =
        LayOneCondition({{0, kPoison}, {4, 2}, {8, 2}, {44, 0x1}}, {{28, 1.0f}, {32, 0.5f}, {36, 0.25f}});
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(battletest::Count(Log(), "btCondition #" + std::to_string(kPoison)), 0u);
    EXPECT_EQ(record->class_chance(2), 0.5f);
    struct row_t {
        int32_t k;
        int32_t expiry;  // applied at turn 1
    };
    const row_t rows[] = {{1, 3}, {2, 1}, {3, 1}};
    for (const row_t& r : rows) {
        auto u = Make(Foe(), 2);
        conditions_ti& c = *u->conditions();
        ASSERT_TRUE(c.add_condition(*record, r.k)) << r.k;
        EXPECT_EQ(*c.entries().begin()->second.expiries.begin(), r.expiry) << r.k;
    }
}

TEST_F(BattleUnit, RecordsWithAMaximumBelowTheirMinimumAreReportedAtLoad) {
    ASSERT_TRUE(find_bt_condition(kBad));
    EXPECT_EQ(battletest::Count(Log(), "btCondition #" + std::to_string(kBad)), 1u);
    auto u = Make(Foe(), 2);
    ASSERT_TRUE(u->conditions()->add_condition(*find_bt_condition(kBad), 1));
    EXPECT_EQ(*u->conditions()->entries().begin()->second.expiries.begin(), 1 + 5);
}

// ---- conditions

TEST_F(BattleUnit, ConditionExpiresOnTheTickAfterItsLastTurn) {
    auto u = Make(Foe(), 2);
    conditions_ti& c = *u->conditions();
    ASSERT_TRUE(c.add_condition(*find_bt_condition(kPoison), 1));  // {2, 2} at counter 1: expiry 3
    struct row_t {
        int32_t turn;
        bool present;
        std::vector<int32_t> expired;
    };
    const row_t rows[] = {{2, true, {}}, {3, true, {}}, {4, false, {kPoison}}, {5, false, {}}};
    for (const row_t& r : rows) {
        EXPECT_EQ(c.tick(), r.expired) << r.turn;
        EXPECT_EQ(c.turn(), r.turn);
        EXPECT_EQ(c.has_condition(kPoison), r.present) << r.turn;
    }
}

TEST_F(BattleUnit, HeldConditionsReflectOrKeepOffExactSharesOfAThousandPoisonings) {
    struct { int32_t held; int32_t poisoned; int32_t sent_back; } cases[] = {
        {kMirror, 700, 300},
        {kWard, 750, 0},
    };
    for (const auto& c : cases) {
        auto u = Make(Foe(), 2);
        ASSERT_TRUE(u->conditions()->add_condition(*find_bt_condition(c.held), 1));
        int32_t poisoned = 0, sent_back = 0;
        for (int i = 0; i < 1000; ++i) {
            calculator::target_data_t t;
            static_cast<calculator::unit_data_t&>(t) = calculator::make_unit_data(*u);
            std::vector<int32_t> ids{kPoison}, back;
            const std::vector<int32_t> applied = calculator::apply_conditions(1, t, ids, &back);
            sent_back += int32_t(back.size());
            if (applied == std::vector<int32_t>{kPoison}) {
                ++poisoned;
                EXPECT_TRUE(u->has_condition(kPoison));
                EXPECT_EQ(t.added_conditions, std::vector<int32_t>{kPoison});
                u->conditions()->remove_condition(kPoison);
            }
        }
        EXPECT_EQ(poisoned, c.poisoned) << std::hex << c.held;
        EXPECT_EQ(sent_back, c.sent_back) << std::hex << c.held;
    }
}

TEST_F(BattleUnit, ReapplyingReplacesTheInstanceAndRestartsItsDuration) {
    auto u = Make(Foe(), 2);
    conditions_ti& c = *u->conditions();
    const bt_condition_t& poison = *find_bt_condition(kPoison);
    ASSERT_TRUE(c.add_condition(poison, 1));
    c.tick();  // counter 2
    ASSERT_TRUE(c.add_condition(poison, 1));
    ASSERT_EQ(c.entries().size(), 1u);
    EXPECT_EQ(c.entries().begin()->second.expiries, (std::multiset<int32_t>{4}));
    EXPECT_EQ(c.condition_ids(), (std::vector<int32_t>{kPoison}));
    c.tick(), c.tick();
    EXPECT_TRUE(c.has_condition(kPoison));
    EXPECT_EQ(c.tick(), (std::vector<int32_t>{kPoison}));
}

TEST_F(BattleUnit, ClassesTestAndRemoveOnlyRemovableConditions) {
    struct row_t {
        std::vector<int32_t> applied;
        int32_t removed;
        bool answer;
        std::vector<int32_t> left;
    };
    const row_t rows[] = {
        {{kCurse}, kConditionAny, false, {kCurse, kCurse}},  // two commands: listed twice
        {{kPoison, kSleep}, kConditionClassA, true, {kSleep}},
        {{kPoison, kSleep}, kConditionClassB, true, {kPoison}},
        {{kPoison, kSleep, kCurse}, kConditionAny, true, {kCurse, kCurse}},
        {{kPoison}, kSleep, false, {kPoison}},
        {{kCurse}, kCurse, false, {kCurse, kCurse}},
        {{kPoison}, 0, false, {kPoison}},
    };
    for (const row_t& r : rows) {
        auto u = Make(Foe(), 2);
        conditions_ti& c = *u->conditions();
        for (int32_t id : r.applied) ASSERT_TRUE(c.add_condition(*find_bt_condition(id), 1));
        EXPECT_TRUE(c.has_condition(kConditionAny));
        EXPECT_FALSE(c.has_condition(0));
        EXPECT_EQ(c.remove_condition(r.removed), r.answer) << r.removed;
        EXPECT_EQ(c.condition_ids(), r.left) << r.removed;
    }
}

TEST_F(BattleUnit, CancellingAndEmptyConditions) {
    auto u = Make(Foe(), 2);
    conditions_ti& c = *u->conditions();
    ASSERT_TRUE(c.add_condition(*find_bt_condition(kPoison), 1));
    ASSERT_TRUE(c.add_condition(*find_bt_condition(kCure), 1));
    EXPECT_FALSE(c.has_condition(kPoison));
    EXPECT_TRUE(c.has_condition(kCure));
    EXPECT_FALSE(c.add_condition(*find_bt_condition(kEmpty), 1));  // no passive commands
    EXPECT_FALSE(c.add_condition(*find_bt_condition(kCure), 0));   // no unit class: nothing applied
    EXPECT_FALSE(c.has_condition(kCure));                          // the old instance went
    EXPECT_EQ(battletest::Count(Log(), "unit class 0 outside 1 to 3"), 1u);
}

TEST_F(BattleUnit, ConditionsAreAPassiveSourceOfTheUnitData) {
    auto u = Make(Foe(), 2);
    ASSERT_TRUE(u->conditions()->add_condition(*find_bt_condition(kCurse), 1));
    ASSERT_TRUE(u->conditions()->add_condition(*find_bt_condition(kPoison), 1));
    passiveinf::command_counts_t counts = collect_passives(*u, {22, 26});
    int32_t total = 0;
    for (auto& [command, n] : counts) total += n;
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_EQ(total, 3);
    EXPECT_EQ(collect_passives(*u, {26}).size(), 1u);
}

TEST_F(BattleUnit, IconsMakeRefreshAndReleaseTheHeadDisplay) {
    auto u = Make(Foe(), 2);
    conditions_ti& c = *u->conditions();
    EXPECT_TRUE(presentation.heads.empty());  // no condition at construction
    c.show_condition_icons({kPoison});
    ASSERT_EQ(presentation.heads.size(), 1u);
    auto head = presentation.heads[0].lock();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->flags, 1);
    EXPECT_EQ(head->order, 2147450901);  // the body's order 0 plus the head offset
    c.show_condition_icons({kPoison});
    EXPECT_EQ(head->refreshes, 0);  // the same list
    c.show_condition_icons({kPoison, kSleep});
    EXPECT_EQ(head->refreshes, 1);
    EXPECT_EQ(c.shown_ids(), (std::vector<int32_t>{kPoison, kSleep}));
    head.reset();
    c.show_condition_icons({});
    EXPECT_TRUE(presentation.heads[0].expired());
}

// ---- construction, idle state

TEST_F(BattleUnit, UnitsEnterAndLeaveWithAtLeastOneHp) {
    auto hero = Hero();
    hero->set_hp(0.0f);
    auto u = Make(hero, 1);
    EXPECT_EQ(hero->stored_hp(), 1.0f);
    EXPECT_TRUE(u->is_alive());
    EXPECT_EQ(u->serial, 0x10000000u | uint32_t(field_state_t::kFirstSerial & 0xFFFFFF));
    hero->set_hp(0.0f);
    made.clear();
    u.reset();
    EXPECT_EQ(hero->stored_hp(), 1.0f);
}

TEST_F(BattleUnit, IdleStateFollowsTheShownVitalsAndConditions) {
    struct row_t {
        bool named;
        float hp, max_hp;
        std::vector<int32_t> conditions;
        int32_t state;
    };
    const row_t rows[] = {
        {false, 0.5f, 100.0f, {}, 2},         // dead whatever the race
        {true, 0.5f, 100.0f, {}, 2},
        {true, 10.0f, 100.0f, {}, 1},         // exactly 10 %: down for a named race
        {false, 10.0f, 100.0f, {}, 0},        // never for the others
        {true, 10.5f, 100.0f, {}, 0},
        {true, 50.0f, 100.0f, {kSleep}, 1},   // a down-pose condition
        {false, 50.0f, 100.0f, {kSleep}, 0},
        {true, 50.0f, 100.0f, {kPoison}, 0},
    };
    uint64_t sequence = 100;
    for (const row_t& r : rows) {
        auto u = Make(r.named ? Hero() : Foe(), r.named ? 1 : 2);
        auto s = std::make_shared<visual_status_t>();
        s->sequence = ++sequence, s->hp = r.hp, s->max_hp = r.max_hp, s->conditions = r.conditions;
        u->apply_visual_status(s);
        EXPECT_EQ(u->idle_state(), r.state) << r.named << " " << r.hp;
        EXPECT_EQ(u->shown_status().hp, r.hp);
    }
    // An older snapshot changes nothing.
    auto u = made.back();
    auto old = std::make_shared<visual_status_t>();
    old->sequence = 1, old->hp = 0.0f, old->max_hp = 100.0f;
    u->apply_visual_status(old);
    EXPECT_EQ(u->shown_status().hp, 50.0f);
    EXPECT_EQ(u->idle_state(), 0);
}

TEST_F(BattleUnit, OnlyTheLastAttendantTestHoldsItsEffect) {
    auto foe = Foe();
    auto u = Make(foe, 2);
    const int32_t e = foe->attack_element();
    ASSERT_GE(e, 1);
    ASSERT_LE(e, 5);
    ASSERT_EQ(presentation.attendants.size(), 2u);
    EXPECT_TRUE(presentation.attendants[0].expired());  // the first one ended
    auto held = presentation.attendants[1].lock();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->id, 212 + (e - 1));
    EXPECT_EQ(held->scale, 2.0f * 1.0f * 0.5f);
    EXPECT_FALSE(u->has_marker_effect());
    u->ensure_marker_effect();
    u->ensure_marker_effect();
    EXPECT_EQ(presentation.attendants.size(), 3u);
    EXPECT_TRUE(u->has_marker_effect());
    u->drop_marker_effect();
    EXPECT_TRUE(presentation.attendants[2].expired());
}

// ---- automatic weights

TEST_F(BattleUnit, NormalAttackFactorScalesTheOtherWeights) {
    auto foe = Foe();
    auto u = Make(foe, 2);
    const permissions_t p = u->command_permissions();
    struct row_t {
        double factor;
        int32_t normal, other;  // -1: not in the list
    };
    const row_t rows[] = {
        {1.0, 100, 100},
        {0.5, 100, 300},  // S 200, B 100, C 300: the normal attack's share 1/2 -> 1/4
        {2.0, 100, 1},    // C = 0: (99/99) x -1 + 1 = 0, at least 1
        {0.0, -1, 100},   // dropped
    };
    for (const row_t& r : rows) {
        battle_peer.factor = r.factor;
        auto list = u->auto_commands(p);
        EXPECT_EQ(Weight(list, kNormal), r.normal) << r.factor;
        EXPECT_EQ(Weight(list, kOther), r.other) << r.factor;
    }
    // A single other weight of 1 (B = 1 divided by zero before) is scaled by C / B:
    // S 101, A 100, C 202 - 100 = 102.
    auto light = Make(Foe(2), 2);
    battle_peer.factor = 0.5;
    auto list = light->auto_commands(light->command_permissions());
    EXPECT_EQ(Weight(list, kNormal), 100);
    EXPECT_EQ(Weight(list, kOther), 102);
    // Party members keep their weights.
    auto hero = Make(Hero(), 1);
    battle_peer.factor = 0.5;
    EXPECT_EQ(Weight(hero->auto_commands(hero->command_permissions()), kNormal), 100);
}

TEST_F(BattleUnit, CareSkillWeightFollowsTheMissingHp) {
    auto foe = Foe(1);
    ASSERT_EQ(foe->variant(), 1);
    const float max_hp = foe->total_status().max_hp;
    ASSERT_GT(max_hp, 0.0f);
    foe->set_hp(max_hp * 0.1f);
    auto u = Make(foe, 2);
    const permissions_t p = u->command_permissions();
    auto list = u->auto_commands(p);
    // A = 200 (normal 100 + other 100); at 10 % HP: 200 x 0.6561 / 0.3439 = 381.56 -> 382.
    EXPECT_EQ(Weight(list, kCare), 382);
    // With only one other entry of 100: 100 x 0.6561 / 0.3439 = 190.78 -> 191.
    u->used_care_skills.clear();
    battle_peer.factor = 0.0;  // drops the normal attack: A = 100
    list = u->auto_commands(p);
    EXPECT_EQ(Weight(list, kNormal), -1);
    EXPECT_EQ(Weight(list, kCare), 191);
    // A used care skill keeps its weight and counts in A.
    battle_peer.factor = 1.0;
    u->used_care_skills.insert(find_bt_skill(kCare));
    EXPECT_EQ(Weight(u->auto_commands(p), kCare), 100);
    // Above half HP no care skill is offered.
    foe->set_hp(max_hp * 0.6f);
    EXPECT_EQ(Weight(u->auto_commands(p), kCare), -1);
}

TEST_F(BattleUnit, NamedRacesAndStrayUnitsUseTheirNormalAttack) {
    auto hero = Make(Hero(), 1);
    auto list = hero->auto_commands(hero->command_permissions());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, kNormal);
    EXPECT_EQ(list[0].level, 100);
    auto foe = Make(Foe(), 2);
    battle_peer.only = true;
    EXPECT_EQ(foe->auto_commands(foe->command_permissions()).size(), 2u);  // only unit 1460 asks
}

// ---- end of battle

TEST_F(BattleUnit, FinalizeComputesOnce) {
    auto hero_data = Hero();
    auto hero = Make(hero_data, 1);
    const int32_t exp_before = hero_data->exp();
    auto first = hero->finalize(1, 12);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->experience, 12);
    EXPECT_EQ(first->unit_id, kHero);
    EXPECT_EQ(first->unit.lock(), hero);
    EXPECT_EQ(first->level_before, 1);
    EXPECT_EQ(first->level_after, 2);  // 10 points make level 2
    EXPECT_EQ(first->raised.at(0), (std::pair<int32_t, int32_t>{1, 2}));
    EXPECT_EQ(hero->finalize(1, 12), first);
    EXPECT_EQ(hero_data->exp(), exp_before + 12);

    auto foe = Make(Foe(), 2);
    EXPECT_FALSE(foe->finalize(1, 12));
}

TEST_F(BattleUnit, ExperienceTable) {
    struct row_t {
        int32_t outcome, base;
        bool halved;
        int32_t exp;
    };
    const row_t rows[] = {
        {1, 1, true, 1},    // 0.5 still gives 1
        {1, 0, false, 0},   // base 0 gives 0
        {1, 9, true, 4},    // truncated
        {-1, 9, false, 0},  // lost: nothing
        {0, 9, false, 0},
    };
    for (const row_t& r : rows) {
        made.clear();  // units go before the party that holds the tables loaded
        user_dat_t::release_instance();
        auto data = Hero();
        auto u = Make(data, 1);
        if (r.halved) {
            ASSERT_TRUE(u->conditions()->add_condition(*find_bt_condition(kHalfExp), 1));
        }
        auto result = u->finalize(r.outcome, r.base);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->experience, r.exp) << r.outcome << " " << r.base;
        EXPECT_EQ(data->exp(), r.exp);
    }
}

// ---- voices, permissions, panel

TEST_F(BattleUnit, VoiceRules) {
    auto u = Make(Foe(), 2);
    struct row_t {
        float hp;
        std::vector<int32_t> conditions;
        int32_t kind;
        bool speaks;
    };
    const row_t rows[] = {
        {10, {}, 0, false},       {10, {}, 4, true},         {0.5f, {}, 4, false},
        {0.5f, {}, 15, true},     {10, {kSilence}, 9, true}, {10, {kSilence}, 11, false},
        {10, {kMute}, 11, true},  {10, {kMute}, 4, false},
        // A fallen unit's voice 15 is refused first by either condition.
        {0.5f, {kSilence}, 15, false}, {0.5f, {kMute}, 15, false}, {0.5f, {kSilence}, 9, false},
        {0.5f, {kMute}, 11, false},
    };
    uint64_t sequence = 100;
    for (const row_t& r : rows) {
        auto s = std::make_shared<visual_status_t>();
        s->sequence = ++sequence, s->hp = r.hp, s->max_hp = 10, s->conditions = r.conditions;
        u->apply_visual_status(s);
        EXPECT_EQ(u->can_speak(r.kind), r.speaks) << r.hp << " " << r.kind;
        std::vector<voice_entry_t> list;
        u->collect_voice(list, r.kind);
        EXPECT_EQ(list.size(), r.speaks ? 1u : 0u);
    }
    // No voice data: nothing starts and no start time is recorded.
    clear_voice_start_times();
    EXPECT_FALSE(u->speak(15));
    EXPECT_FALSE(play_voice_list({}));
    EXPECT_EQ(voice_seconds_since(15), std::numeric_limits<double>::max());
}

TEST_F(BattleUnit, PermissionsFromConditionsAndTheCommandCheck) {
    auto u = Make(Foe(), 2);
    permissions_t p = u->command_permissions();
    EXPECT_EQ(p, (permissions_t{1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(u->conditions()->add_condition(*find_bt_condition(kSilence), 1));
    p = u->command_permissions();
    EXPECT_EQ(p[4], 1);
    skill_t missing(0x1000999, 100, {}, false);
    EXPECT_EQ(u->check_command(missing, p), 1);
    EXPECT_EQ(u->check_command(skill_t(kNormal, 100, {}, false), p), 0);
    EXPECT_EQ(u->faction(), 2);
    auto third = Make(Foe(), 2, 1u);
    EXPECT_EQ(third->faction(), 3);
    EXPECT_EQ(u->defend_command().id, 0x1000051);
    EXPECT_EQ(u->counter_command(true, false).id, 0x1000031);
    EXPECT_EQ(u->counter_command(false, false).id, 0x1000032);
}

TEST_F(BattleUnit, FacedIndicatorPlacesThePanelAndHandsOutTokens) {
    auto hero = Make(Hero(), 1);
    EXPECT_EQ(*static_cast<int32_t*>(hero->hold_panel_raise().get()), 0);  // no indicator: a dummy
    hero->make_faced_indicator(0, 2);
    hero->make_faced_indicator(1, 2);  // once
    ASSERT_EQ(presentation.panels.size(), 1u);
    auto panel = presentation.panels[0].lock();
    ASSERT_TRUE(panel);
    // (0 - 0.5) x (300 - sqrt(0.2) x 140) = -118.69 -> -119
    ASSERT_EQ(panel->positions.size(), 1u);
    EXPECT_EQ(panel->positions[0], (std::pair<double, double>{-119.0, 254.0}));

    auto raise = hero->hold_panel_raise();
    EXPECT_EQ(hero->hold_panel_raise(), raise);
    EXPECT_EQ(panel->positions.back(), (std::pair<double, double>{-119.0, 246.0}));
    raise.reset();
    EXPECT_EQ(panel->positions.back(), (std::pair<double, double>{-119.0, 254.0}));

    auto update = hero->hold_panel_update();
    update.reset();
    EXPECT_EQ(panel->update_held_seen, (std::vector<bool>{true, false}));

    const int changes = panel->changes;
    auto s = std::make_shared<visual_status_t>();
    s->sequence = 1000, s->hp = 5, s->max_hp = 10;
    hero->apply_visual_status(s);
    EXPECT_EQ(panel->changes, changes + 1);
    auto* indicator = hero->faced_indicator();
    EXPECT_EQ(indicator->vitals(), (std::pair<float, float>{5.0f, 0.0f}));
    made.clear();
    hero.reset();
    EXPECT_EQ(panel->goings, 1);
}

TEST_F(BattleUnit, TableCommandsTakeKindedSkillsAndTheNormalAttackInFileOrder) {
    auto ids_of = [](const std::vector<skill_t>& list) {
        std::vector<int32_t> ids;
        for (const skill_t& s : list) ids.push_back(s.id);
        return ids;
    };
    auto u = Make(Foe(), 2);
    // Kind 0 only for the normal attack; kind 2 needs options bit 16.
    EXPECT_EQ(ids_of(u->table_commands(u->command_permissions())),
              (std::vector<int32_t>{0x1010002, 0x1010001, kNormal}));
    auto wide = Make(Foe(), 2, 0x10000u);
    EXPECT_EQ(ids_of(wide->table_commands(wide->command_permissions())),
              (std::vector<int32_t>{0x1010002, 0x1020001, 0x1010001, kNormal}));
}

TEST_F(BattleUnit, ThePresentationPortAsksTheUnit) {
    auto u = Make(Foe(), 2);
    EXPECT_EQ(presentation::battle_system().side(*u), 2);
    // Without puppet the body knows no motion: no hits.
    EXPECT_TRUE(presentation::battle_system().motion_timing(*u, "ATTACK").hits.empty());
}

}  // namespace
