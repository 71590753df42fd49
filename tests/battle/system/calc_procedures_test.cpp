// The procedures that run through the procedure port.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "battle/data/bt_config.h"
#include "battle/system/calc/procedures.h"
#include "battle/system/calc/records.h"
#include "battle/system/group_loader.h"
#include "battle/data/passive.h"
#include "battle/system/turn_phases.h"
#include "battle/system/unit_body.h"
#include "battle/data/unit_data.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::calculator;

// The targets carry a hit flag and no unit, so the outcome rests on the flags alone. One hit among
// misses is enough: {0, 1} gives 1, while {0, 0} and the empty list both give -1.
TEST(CalcProcedures, EscapeSucceedsWhenAnyTargetIsHit) {
    struct { std::vector<uint8_t> hits; int32_t expected; } cases[] = {
        {{}, -1}, {{0}, -1}, {{0, 0}, -1}, {{1}, 1}, {{0, 1}, 1},
    };
    auto user = std::make_shared<unit::unit_t>();
    escape_proc_t escape;
    const auto skill = make_skill(ronsel::skill_t{}, 1, 0);
    for (const auto& c : cases) {
        std::vector<target_data_t> targets(c.hits.size());
        for (size_t i = 0; i < c.hits.size(); ++i) targets[i].hit = c.hits[i];
        result_t result;
        procedure_services().execute(escape, result, *user, targets, *skill, 0, true);
        EXPECT_EQ(result.escape, c.expected) << c.hits.size() << " targets";
    }
}

// The ids are the hexadecimal form of the keys SetUp writes into btPassive: 0x13000001 is
// 318767105, and the next two follow. Both forms must change together, or a unit would carry a
// passive without a record.
constexpr int32_t kDrainHalf = 0x13000001;
constexpr int32_t kReflectFlat = 0x13000002;
constexpr int32_t kSureDeath = 0x13000003;

// Bare battle units over plain unit data: attack 50, defense 40, 100 HP.
class Attack : public battletest::BattleDataTest {
protected:
    // The base SetUp comes first because WriteData needs the fixture ready. In the passive rows
    // the third number is a flat amount and the fourth a share or chance: drain 0.5 of the damage,
    // reflect a flat 3, instant death at 1. Base value 3, the intelligence, stays 0, so a power of
    // 50 in these tests can come from attack alone.
    void SetUp() override {
        BattleDataTest::SetUp();
        battletest::WriteData("btPassive", battletest::Tree(R"([
            [318767105, [18, 0, 0, 0.5]],
            [318767106, [19, 0, 3, 0]],
            [318767107, [15, 0, 0, 1]]
        ])"));
        race.id = 3;
        race.base[0] = 100.0f;  // max HP
        race.base[1] = 20.0f;   // max MP
        race.base[2] = 50.0f;   // attack
        race.base[4] = 40.0f;   // defense
        record.id = 0x1000007;
        record.flags = 0x8000;  // physical
    }
    // Tests install rules and phases that are local objects, so the pointers are cleared here even
    // when an ASSERT leaves a test early. The units are released before the passive holders their
    // data refer to, and both before the base fixture closes.
    void TearDown() override {
        install_group_rules(nullptr);
        phase::install_turn_phases(nullptr);
        units.clear();
        holders.clear();
        BattleDataTest::TearDown();
    }
    // The unit takes its values from the fixture's race as it stands at the call, so a test that
    // needs another element must set it beforehand. The unit id is the race id 3, which is what
    // the group rules are later asked about. The holder is also stored in the fixture so that it
    // lives as long as the unit.
    std::shared_ptr<unit::unit_t> Unit(int32_t side, std::vector<int32_t> passives = {}) {
        auto data = std::make_shared<unit_dat_t>(unit_dat_t::private_tag{}, nullptr, race, 0);
        auto u = std::make_shared<unit::unit_t>();
        u->self = u;
        u->side = side;
        u->data = data;
        u->unit_id = race.id;
        auto holder = std::make_shared<battletest::PassiveHolder>();
        holder->ids = std::move(passives);
        data->set_passive_source(holder);
        holders.push_back(holder);
        units.push_back(u);
        return u;
    }
    // The skill points to the fixture's record instead of copying it, and mp_cost is read at the
    // call, so tests set flags and cost before Run or Hit. The side passed is 1 whoever the user
    // is; a test that needs another side or a point type builds its own skill.
    std::shared_ptr<calculator::skill_t> Skill() {
        ronsel::skill_t s;
        s.id = record.id;
        s.record = &record;
        s.level = 1;
        s.mp_cost = mp_cost;
        return make_skill(s, 1, 0);
    }
    // Runs a procedure of the user on the targets, as procedure index of a
    // list whose last one it is when is_last.
    std::unique_ptr<result_t> Run(const procedure_t& p, const std::shared_ptr<unit::unit_t>& user,
                                  std::vector<std::shared_ptr<unit::unit_t>> targets, int32_t index = 0,
                                  bool is_last = true) {
        // The unit data is taken before the procedure runs, so it holds the HP from which a loss
        // or gain is told. A test that must change a unit between this moment and the procedure
        // cannot use Run and builds its result by hand.
        auto r = std::make_unique<result_t>();
        r->user = make_unit_data(*user);
        for (auto& t : targets) {
            target_data_t d;
            // Assigning through the base reference fills the unit part and leaves the target's own
            // fields, such as hit, touched and the chain counts, at their defaults. A target
            // counts as hit by default, so a miss has to be set explicitly.
            static_cast<unit_data_t&>(d) = make_unit_data(*t);
            r->targets.push_back(d);
        }
        procedure_services().execute(p, *r, *user, r->targets, *Skill(), index, is_last);
        return r;
    }
    // Runs the attack of the user on the targets; returns the result.
    std::unique_ptr<result_t> Hit(const std::shared_ptr<unit::unit_t>& user,
                                  std::vector<std::shared_ptr<unit::unit_t>> targets) {
        // Gives the same result as Run with an attack at index 0 of a one-procedure list. No chain
        // count or critical is set beforehand, so the bonuses come from the configuration and the
        // passives of the two units.
        auto r = std::make_unique<result_t>();
        r->user = make_unit_data(*user);
        for (auto& t : targets) {
            target_data_t d;
            static_cast<unit_data_t&>(d) = make_unit_data(*t);
            r->targets.push_back(d);
        }
        attack_proc_t attack;
        procedure_services().execute(attack, *r, *user, r->targets, *Skill(), 0, true);
        return r;
    }

    // Every unit of a test is built from this one race and the skills point to this one record, so
    // a change affects what is built or run afterwards, and the record has to outlive the skills.
    bt_race_t race{};
    bt_skill_t record{};
    int32_t mp_cost = 0;
    std::vector<std::shared_ptr<unit::unit_t>> units;
    std::vector<std::shared_ptr<battletest::PassiveHolder>> holders;
};

TEST_F(Attack, DamageFollowsTheFormulaWithinItsVariance) {
    auto user = Unit(1);
    auto target = Unit(2);
    // A configuration cached by an earlier test would bring its own spread factor and bonuses, so
    // it is dropped before the hit.
    unload_bt_config();
    // Spread factor 0 (no configuration): the spread is raised to 1; value
    // 0 gives the step -1.
    set_variance_source([] { return 0u; });
    auto r = Hit(user, {target});
    // The source is global, so it is put back right after the hit and before the expectations.
    set_variance_source(nullptr);
    // (0 + 1) x (1 x (50 - 0.5 x 40)) = 30, one step of 1 down.
    const float dealt = 100.0f - target->current_hp();
    EXPECT_EQ(dealt, 29.0f);
    EXPECT_FLOAT_EQ(r->targets[0].hp_change, -dealt);
    EXPECT_EQ(r->targets[0].changed, 1);
    EXPECT_EQ(r->targets[0].touched, 1);
}

// The damage of one physical hit (attack 50 against defense 40: power less
// half the defense is 30) by the terms of the bonus B and the difficulty:
// D = (B + 1) x 30 x (1 + user bonus + target bonus), then the variance step
// r = value mod 3 - 1 of the spread 0.1 x D, rounded halves to even.
// Configuration: near 0.5 (39), far 1.0 (41), guard -0.5 (43), spread 0.1
// (44), critical 0.75 (45), critical rate 46, chain values 0 for counts 0 and
// 1 (58, 59), 0.25 for 2 (60), 0.5 for 9 and more (67). Difficulty: value 1
// (user on side 1) 0.2, value 2 (target on side 1) 0.1.
TEST_F(Attack, DamageTermsTable) {
    // There are 69 entries so that index 68 still exists, and those not set below are 0 and add no
    // bonus. Entries 39 and 40 hold the same value, as do 41 and 42, so the table does not tell
    // which one of a pair was read.
    std::vector<std::string> items(69, "0");
    items[39] = "0.5";
    items[40] = "0.5";
    items[41] = "1.0";
    items[42] = "1.0";
    items[43] = "-0.5";
    items[44] = "0.1";
    items[45] = "0.75";
    items[60] = "0.25";
    items[67] = "0.5";
    // One row is one hit by a fresh user on a fresh target, so no row depends on the HP left by
    // another. The text in what names the row when an expectation fails.
    struct row_t {
        const char* what;
        int32_t user_side, target_side;
        int32_t skill_element, target_element;
        bool guard;
        bool critical;  // critical rate 1 (always) or 0 (never)
        int32_t chain;
        uint32_t variance_value;
        float damage;
    };
    // Two rows show that the terms are added and not multiplied. Guard with chain 2 gives 1 - 0.5
    // + 0.25 = 0.75, so 22.5 and then 22, where 0.5 x 1.25 would give 19. Party on party gives 1 +
    // 0.2 + 0.1 = 1.3, so 39, where 1.2 x 1.1 would give 40. In the variance rows, value 5 gives 5
    // mod 3 - 1 = 1, and 39.6 rounds to 40; value 0 gives -1, and 32.4 rounds to 32.
    const row_t rows[] = {
        {"plain: 1 x 30 x 1.2", 1, 2, 0, 0, false, false, 1, 1, 36.0f},
        {"variance -1: 36 - 3.6", 1, 2, 0, 0, false, false, 1, 0, 32.0f},
        {"variance +1: 36 + 3.6", 1, 2, 0, 0, false, false, 1, 5, 40.0f},
        {"near: element 1 on 3", 1, 2, 1, 3, false, false, 1, 1, 54.0f},
        {"far: element 1 on 4", 1, 2, 1, 4, false, false, 1, 1, 72.0f},
        {"no cycle bonus: element 1 on 2", 1, 2, 1, 2, false, false, 1, 1, 36.0f},
        {"far across the cycle: element 3 on 1", 1, 2, 3, 1, false, false, 1, 1, 72.0f},
        {"neutral target: element 1 on 0", 1, 2, 1, 0, false, false, 1, 1, 36.0f},
        {"guard: 0.5 x 36", 1, 2, 0, 0, true, false, 1, 1, 18.0f},
        {"critical: 1.75 x 36", 1, 2, 0, 0, false, true, 1, 1, 63.0f},
        {"chain 2: 1.25 x 36", 1, 2, 0, 0, false, false, 2, 1, 45.0f},
        {"chain 12 counts as 9: 1.5 x 36", 1, 2, 0, 0, false, false, 12, 1, 54.0f},
        {"foe on the party: 30 x 1.1", 2, 1, 0, 0, false, false, 1, 1, 33.0f},
        {"party on the party: 30 x 1.3", 1, 1, 0, 0, false, false, 1, 1, 39.0f},
        {"foe on a foe: 30", 2, 2, 0, 0, false, false, 1, 1, 30.0f},
        {"guard and chain 2: 22.5 rounds to even", 2, 2, 0, 0, true, false, 2, 1, 22.0f},
    };
    // The numbering above counts from 1, so its values 1 and 2 are the indexes 0 and 1 here. The
    // other values stay 0.
    bt_difficulty_t difficulty{};
    difficulty.value[0] = 0.2f;
    difficulty.value[1] = 0.1f;
    battletest::WriteData("btDifficulty", battletest::Table(std::vector<bt_difficulty_t>{difficulty}));
    for (const row_t& row : rows) {
        // A rate of exactly 1 or 0 settles the critical without chance, which keeps the expected
        // damage of each row fixed.
        items[46] = row.critical ? "1" : "0";
        std::string tree = "[";
        for (size_t i = 0; i < items.size(); ++i) tree += (i ? "," : "") + items[i];
        battletest::WriteData("btConfig", battletest::Tree(tree + "]"));
        // The new table takes effect only once the cached configuration is dropped; without this a
        // row would still be computed with the critical rate of an earlier one.
        unload_bt_config();
        const uint32_t value = row.variance_value;
        // The value is captured by copy because the source stays installed after this pass of the
        // loop ends, when the local is gone.
        set_variance_source([value] { return value; });

        // The element is read when a unit is built, so it is switched between the two calls: the
        // user stays neutral, the target gets the element of the row, and the reset keeps it from
        // leaking into later units. The attacking element is that of the skill, set through
        // point_type below.
        race.element = 0;
        auto user = Unit(row.user_side);
        race.element = row.target_element;
        auto target = Unit(row.target_side);
        race.element = 0;
        target->turn_flag = row.guard;
        // Skill() sets no point type and assumes side 1, so the skill is built here with the
        // element and the side of the row.
        ronsel::skill_t info;
        info.id = record.id;
        info.record = &record;
        info.point_type = row.skill_element;
        auto r = std::make_unique<result_t>();
        r->user = make_unit_data(*user);
        target_data_t t;
        static_cast<unit_data_t&>(t) = make_unit_data(*target);
        // The count goes into the target directly, in place of the chain tracker that fills it
        // during a whole action. Entry 58 + count is the bonus, so count 2 reads entry 60, and 12
        // is cut to 9 and reads entry 67.
        t.chain_b = row.chain;
        r->targets.push_back(t);
        attack_proc_t attack;
        procedure_services().execute(attack, *r, *user, r->targets, *make_skill(info, row.user_side, 0), 0, true);
        // Exact comparison of floats works because the damage is rounded to whole numbers. The
        // largest row deals 72 of 100 HP, so no target reaches 0 and the HP left shows the full
        // damage.
        EXPECT_EQ(r->targets[0].hp_change, -row.damage) << row.what;
        EXPECT_EQ(target->current_hp(), 100.0f - row.damage) << row.what;
    }
    set_variance_source(nullptr);
    unload_bt_config();
}

// Touched and changed answer different questions: the first says that a procedure dealt with the
// target, the second that its state was altered. A miss sets the first alone, which matters
// because a field condition later in the list marks untouched targets.
TEST_F(Attack, MissedTargetsAreTouchedButUnharmed) {
    auto user = Unit(1);
    auto target = Unit(2);
    auto r = std::make_unique<result_t>();
    r->user = make_unit_data(*user);
    target_data_t d;
    static_cast<unit_data_t&>(d) = make_unit_data(*target);
    d.hit = 0;
    r->targets.push_back(d);
    attack_proc_t attack;
    procedure_services().execute(attack, *r, *user, r->targets, *Skill(), 0, true);
    EXPECT_FLOAT_EQ(target->current_hp(), 100.0f);
    EXPECT_EQ(r->targets[0].touched, 1);
    EXPECT_EQ(r->targets[0].changed, 0);
}

// The user starts at 10 HP so that the healing is not cut off at the maximum of 100. The variance
// is left free here, so the expected healing is derived from the damage actually dealt: 29 gives
// 14.5 and heals 14, 31 gives 15.5 and heals 16. The user's hp_change is the net of both effects,
// so a hit of 30 leaves 10 + 15 - 3 = 22 HP and a change of 12.
TEST_F(Attack, DrainHealsTheUserAndReflectionHurtsIt) {
    auto user = Unit(1, {kDrainHalf});
    user->data->set_hp(10.0f);
    auto target = Unit(2, {kReflectFlat});
    auto r = Hit(user, {target});
    const float dealt = 100.0f - target->current_hp();
    // Drain: half the damage, halves to even; reflection: a flat 3.
    const float drained = std::nearbyint(dealt * 0.5f);
    EXPECT_FLOAT_EQ(user->current_hp(), 10.0f + drained - 3.0f);
    EXPECT_FLOAT_EQ(r->user.hp_change, drained - 3.0f);
    EXPECT_EQ(r->user.changed, 1);
}

// The share is taken of the maximum HP, since the target has 0 HP: 10 + 0.25 x 100 = 35. No
// difficulty table is written here, so no recovery factor enters the sum.
TEST_F(Attack, RebirthAddsItsShareOfMaximumHp) {
    auto user = Unit(1);
    auto target = Unit(1);
    target->data->set_hp(0.0f);
    rebirth_proc_t rebirth;
    rebirth.add = 10.0f;
    rebirth.scale = 0.25f;  // 25 of 100
    auto r = Run(rebirth, user, {target});
    EXPECT_FLOAT_EQ(target->current_hp(), 35.0f);
    EXPECT_FLOAT_EQ(r->targets[0].hp_change, 35.0f);
    EXPECT_EQ(r->targets[0].touched, 1);
}

// The chance is read at the class index less 1. The other classes keep their default of 1, so in
// the rows with chance 0 a wrong index would kill the target and fail. A failed draw withdraws the
// hit when the kill is the only procedure, at index 0 and last; at index 1 the hit belongs to what
// ran before it. A spared target keeps 1 HP and gets no kill mark.
TEST_F(Attack, KillDrawsPerClassAndSparesTheLiving) {
    struct { float chance; uint8_t spare; int32_t index; bool is_last; float hp; int32_t mark; uint8_t hit; } cases[] = {
        {1.0f, 0, 0, true, 0.0f, 1, 1},    // killed
        {1.0f, 1, 0, true, 1.0f, 0, 1},    // spared with 1 HP
        {0.0f, 0, 0, true, 100.0f, 0, 0},  // alone in its entry: a miss
        {0.0f, 0, 1, true, 100.0f, 0, 1},  // after another procedure: still hit
    };
    for (const auto& c : cases) {
        auto user = Unit(1);
        auto target = Unit(2);
        kill_proc_t kill;
        kill.chance[1] = c.chance;  // class index 2: an enemy
        kill.spare = c.spare;
        auto r = Run(kill, user, {target}, c.index, c.is_last);
        EXPECT_FLOAT_EQ(target->current_hp(), c.hp);
        EXPECT_EQ(r->targets[0].kill_mark, c.mark);
        EXPECT_EQ(r->targets[0].hit, c.hit);
    }
}

// With self set the procedure acts on the user although a target is passed; no chance is set, so
// the default of 1 makes it certain.
TEST_F(Attack, SelfKillTakesTheUserAndIgnoresTargets) {
    auto user = Unit(1);
    auto target = Unit(2);
    kill_proc_t kill;
    kill.self = 1;
    auto r = Run(kill, user, {target});
    EXPECT_FLOAT_EQ(user->current_hp(), 0.0f);
    EXPECT_EQ(r->user.kill_mark, 1);
    EXPECT_FLOAT_EQ(target->current_hp(), 100.0f);
}

// The recorded change is what the target really gained: in the last row a cost of 500 on 40 HP is
// cut to 60. Of these three modes, mode 3 alone sets the recovery mark.
TEST_F(Attack, RepairModesRecoverTheirAmounts) {
    struct { int32_t mode; float ratio; float hp_before; float hp_after; } cases[] = {
        {0, 0.0f, 10.0f, 60.0f},   // the user's attack of 50
        {1, 0.25f, 50.0f, 75.0f},  // a quarter of 100
        {3, 0.0f, 40.0f, 100.0f},  // a cost of 500 up to the maximum
    };
    mp_cost = 500;
    for (const auto& c : cases) {
        auto user = Unit(1);
        auto target = Unit(1);
        target->data->set_hp(c.hp_before);
        repair_proc_t repair;
        repair.mode = c.mode;
        repair.ratio = c.ratio;
        auto r = Run(repair, user, {target});
        EXPECT_FLOAT_EQ(target->current_hp(), c.hp_after) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(r->targets[0].hp_change, c.hp_after - c.hp_before) << "mode " << c.mode;
        EXPECT_EQ(r->recovery_mark, c.mode == 3 ? 1 : 0);
    }
}

// With this flag the evaluation charges no MP when the action starts, so the procedure itself
// collects the price, and only for HP really gained: from 88 to 100 costs 12 although the skill
// names 500. The second run needs more than is left and stops at 0.
TEST_F(Attack, RepairPaidFromMpNeverDrivesItNegative) {
    record.flags2 = 0x8000000;
    mp_cost = 500;
    auto user = Unit(1);
    user->data->set_mp(20.0f);
    auto target = Unit(1);
    target->data->set_hp(88.0f);
    repair_proc_t repair;
    repair.mode = 3;
    Run(repair, user, {target});
    EXPECT_FLOAT_EQ(target->current_hp(), 100.0f);
    EXPECT_FLOAT_EQ(user->current_mp(), 8.0f);  // pays the 12 healed
    target->data->set_hp(40.0f);
    Run(repair, user, {target});
    EXPECT_FLOAT_EQ(user->current_mp(), 0.0f);  // 60 owed, 8 held
}

// The loss is the HP in the unit data less the current HP, 100 - 70 = 30, so the HP is lowered
// between taking the data and running the procedure. Index 1 places the repair after an earlier
// procedure, as in a real list. The gain goes to the user, hence the target stays untouched.
TEST_F(Attack, RepairModeTwoGivesTheUserWhatTheTargetsLost) {
    auto user = Unit(1);
    user->data->set_hp(10.0f);
    auto target = Unit(2);
    auto r = std::make_unique<result_t>();
    r->user = make_unit_data(*user);
    target_data_t d;
    static_cast<unit_data_t&>(d) = make_unit_data(*target);  // 100 HP at the start
    r->targets.push_back(d);
    target->data->set_hp(70.0f);
    repair_proc_t repair;
    repair.mode = 2;
    procedure_services().execute(repair, *r, *user, r->targets, *Skill(), 1, true);
    EXPECT_FLOAT_EQ(user->current_hp(), 40.0f);
    EXPECT_FLOAT_EQ(r->user.hp_change, 30.0f);
    EXPECT_EQ(r->targets[0].touched, 0);
    EXPECT_EQ(r->recovery_mark, 1);
}

// A failed draw and an unknown condition are kept apart: the first turns a lone entry into a miss,
// the second leaves the hit as it was, even at index 0.
TEST_F(Attack, AFailedConditionAloneInItsEntryIsAMiss) {
    bt_condition_t poison{};
    poison.id = 0x2000011;
    poison.chance[1] = 0.0f;  // never takes on class 2
    battletest::WriteData("btCondition", battletest::Table(std::vector<bt_condition_t>{poison}));
    struct { int32_t condition; int32_t index; uint8_t hit; } cases[] = {
        {0x2000011, 0, 0},  // alone: the failed draw is a miss
        {0x2000011, 1, 1},  // after an attack the hit stands
        {0x2000099, 0, 1},  // no record: nothing happens
    };
    for (const auto& c : cases) {
        auto user = Unit(1);
        auto target = Unit(2);
        add_condition_proc_t add;
        add.condition = c.condition;
        auto r = Run(add, user, {target}, c.index, true);
        EXPECT_EQ(r->targets[0].hit, c.hit) << c.condition << " at " << c.index;
        EXPECT_TRUE(r->targets[0].added_conditions.empty());
    }
}

// The damage is the maximum HP of 100 and not the 30 or so of the formula. The kill mark is -1
// here, while the kill procedure sets 1, so a reader of the result can tell the two deaths apart.
TEST_F(Attack, InstantDeathTakesTheWholeMaximum) {
    auto user = Unit(1, {kSureDeath});
    auto target = Unit(2);
    auto r = Hit(user, {target});
    EXPECT_FLOAT_EQ(target->current_hp(), 0.0f);
    EXPECT_FLOAT_EQ(r->targets[0].hp_change, -100.0f);
    EXPECT_EQ(r->targets[0].kill_mark, -1);
    EXPECT_EQ(r->targets[0].codes, std::vector<int32_t>{14});
}

TEST_F(Attack, FieldConditionMarksUntouchedTargets) {
    auto user = Unit(1);
    auto a = Unit(2);
    auto b = Unit(2);
    auto r = std::make_unique<result_t>();
    r->user = make_unit_data(*user);
    for (auto& u : {a, b}) {
        target_data_t d;
        static_cast<unit_data_t&>(d) = make_unit_data(*u);
        r->targets.push_back(d);
    }
    // Stands in for an earlier procedure that already dealt with the first target. The field
    // condition must keep this mark and give -1 only to the second target.
    r->targets[0].touched = 1;
    field_condition_proc_t field;
    field.condition = 0x2000030;
    procedure_services().execute(field, *r, *user, r->targets, *Skill(), 1, true);
    ASSERT_NE(r->field_condition, nullptr);
    EXPECT_EQ(r->field_condition->condition, 0x2000030);
    EXPECT_EQ(r->targets[0].touched, 1);
    EXPECT_EQ(r->targets[1].touched, -1);
}

// With a maximum of 100 the HP equals the percentage. The threshold is inclusive: 75 is offered
// and 76 is not. The user has its own lower threshold, so at 30 it is refused, though another ally
// at 30 would be below 75.
TEST_F(Attack, RepairCheckOffersAlliesBelowTheirThreshold) {
    auto user = Unit(1);
    user->data->set_hp(30.0f);  // above the user's 25 %
    auto ally = Unit(1);
    ally->data->set_hp(75.0f);  // at the others' 75 %
    auto healthy = Unit(1);
    healthy->data->set_hp(76.0f);
    std::vector<std::shared_ptr<unit::unit_t>> accepted, candidates{user, ally, healthy};
    repair_proc_t repair;
    EXPECT_TRUE(procedure_services().check(repair, *user, *Skill(), accepted, candidates));
    EXPECT_EQ(accepted, (std::vector<std::shared_ptr<unit::unit_t>>{ally}));
    repair.mode = 2;
    // Emptied so that the second answer stands alone: mode 2 heals the user from the targets'
    // losses and offers nobody.
    accepted.clear();
    EXPECT_FALSE(procedure_services().check(repair, *user, *Skill(), accepted, candidates));
    EXPECT_TRUE(accepted.empty());
}

// Protects targets of one race against users of another with a set limit,
// and remembers every question.
struct scripted_rules_t : group_rules_port {
    // Infinity means no limit, while a finite value, 0 included, marks the target as protected.
    // The order of the pair counts: race 3 acting on race 9 is limited, the reverse is not.
    float protection_value(int32_t acting_race, int32_t target_race) override {
        asked.emplace_back(acting_race, target_race);
        return acting_race == 3 && target_race == 9 ? limit : std::numeric_limits<float>::infinity();
    }
    float limit = 5.0f;
    std::vector<std::pair<int32_t, int32_t>> asked;
};

TEST_F(Attack, AProtectedTargetTakesAtMostItsLimitAndNoInstantDeath) {
    struct { float limit; float hp; } cases[] = {
        {5.0f, 95.0f},   // a hit of 29 to 31 lowered to 5
        {0.0f, 100.0f},  // no harm at all
    };
    for (const auto& c : cases) {
        scripted_rules_t rules;
        rules.limit = c.limit;
        install_group_rules(&rules);
        // The user carries the instant death passive on purpose: it would kill if the limit were
        // checked too late. The expected single question per hit also fixes that the rules are
        // asked once, with the acting race first.
        auto user = Unit(1, {kSureDeath});
        auto target = Unit(2);
        target->unit_id = 9;
        auto r = Hit(user, {target});
        EXPECT_FLOAT_EQ(target->current_hp(), c.hp) << c.limit;
        EXPECT_FLOAT_EQ(r->targets[0].hp_change, c.hp - 100.0f);
        EXPECT_EQ(r->targets[0].kill_mark, 0);
        EXPECT_TRUE(r->targets[0].codes.empty());
        EXPECT_EQ(r->targets[0].critical, 0);  // never drawn for a limited target
        EXPECT_EQ(rules.asked, (std::vector<std::pair<int32_t, int32_t>>{{3, 9}}));
        // The rules object ends with this pass of the loop, so it is uninstalled before it is
        // destroyed.
        install_group_rules(nullptr);
    }
}

// The counterpart of the protected case: the same passive and rules, but a target that keeps race
// 3 and gets infinity. The critical is then decided, to 1 or -1, even though the instant death
// sets the damage.
TEST_F(Attack, AnUnprotectedRaceDiesOfTheSameHit) {
    scripted_rules_t rules;
    install_group_rules(&rules);
    auto user = Unit(1, {kSureDeath});
    auto target = Unit(2);  // race 3: no limit
    auto r = Hit(user, {target});
    EXPECT_FLOAT_EQ(target->current_hp(), 0.0f);
    EXPECT_EQ(r->targets[0].codes, std::vector<int32_t>{14});
    EXPECT_NE(r->targets[0].critical, 0);
}

// Both procedures run alone in their entry and both are certain by their chances, so protection is
// what stops them. They differ in the hit flag: the kill withdraws it, the condition leaves it at
// 1.
TEST_F(Attack, AProtectedTargetIsNotKilledAndAHostileConditionMissesItQuietly) {
    scripted_rules_t rules;
    install_group_rules(&rules);
    bt_condition_t poison{};
    poison.id = 0x2000011;
    poison.flags = 0x2;  // hostile
    poison.chance[1] = 1.0f;  // class 2
    battletest::WriteData("btCondition", battletest::Table(std::vector<bt_condition_t>{poison}));
    auto user = Unit(1);
    auto target = Unit(2);
    target->unit_id = 9;
    kill_proc_t kill;  // chance 1 for every class
    auto r = Run(kill, user, {target});
    EXPECT_FLOAT_EQ(target->current_hp(), 100.0f);
    EXPECT_EQ(r->targets[0].kill_mark, 0);
    EXPECT_EQ(r->targets[0].hit, 0);  // alone in its entry: a miss
    add_condition_proc_t add;
    add.condition = poison.id;
    r = Run(add, user, {target});
    EXPECT_TRUE(r->targets[0].added_conditions.empty());
    EXPECT_EQ(r->targets[0].hit, 1);  // a protected target does not count as missed
}

// Answers the reinforcement call with the units set beforehand.
struct summoning_phases_t : phase::turn_phases_port {
    // Returns a copy of the list, so the same units can answer several calls, and logs the count
    // so that a test can see whether it was called at all.
    std::vector<std::weak_ptr<unit::unit_t>> add_reinforcements(int32_t count) override {
        counts.push_back(count);
        return {brought.begin(), brought.end()};
    }
    std::vector<std::weak_ptr<unit::unit_t>> brought;
    std::vector<int32_t> counts;
};

TEST_F(Attack, SummonAsksForItsGroupCountAndKeepsTheUnitsThatCame) {
    summoning_phases_t phases;
    phase::install_turn_phases(&phases);
    auto user = Unit(2);
    auto first = Unit(2), second = Unit(2);
    // The unit ends with the inner block, leaving an expired weak pointer between two living
    // units. The procedure has to drop it and keep the order of the others.
    std::weak_ptr<unit::unit_t> gone;
    {
        auto short_lived = std::make_shared<unit::unit_t>();
        gone = short_lived;
    }
    phases.brought = {first, gone, second};
    struct { int32_t group; std::vector<int32_t> counts; size_t summoned; } cases[] = {
        {3, {3}, 2},  // the unit gone before the answer is left out
        {1, {1}, 2},
        {0, {}, 0},   // no units asked for
        {-2, {}, 0},
    };
    // The group is passed on as the count, and a group of 0 or less makes no call. The answer is
    // not cut to the count: group 1 still keeps both living units.
    for (const auto& c : cases) {
        phases.counts.clear();
        summon_proc_t summon;
        summon.group = c.group;
        auto r = Run(summon, user, {user});
        EXPECT_EQ(phases.counts, c.counts) << c.group;
        ASSERT_EQ(r->summoned.size(), c.summoned) << c.group;
        if (c.summoned == 2) {
            EXPECT_EQ(r->summoned[0].lock(), first);
            EXPECT_EQ(r->summoned[1].lock(), second);
        }
    }
}

// The ids appear in decimal in the passive table: 0x2000011 is 33554449. Silence has the flags
// 0x82, which is the hostile flag 0x2 together with 0x80.
constexpr int32_t kScreenedPoison = 0x2000011;   // hostile
constexpr int32_t kScreenedSilence = 0x2000012;  // hostile, and reflected between allies too
constexpr int32_t kScreenedSlow = 0x2000013;     // neither
constexpr int32_t kReflectPoison = 0x13000004;
constexpr int32_t kResistPoison = 0x13000005;
constexpr int32_t kReflectAll = 0x13000006;
constexpr int32_t kResistAll = 0x13000007;

// Reflection (kind 10) and immunity (kind 9) passives over three condition records.
class ConditionScreens : public Attack {
protected:
    // Attack::SetUp writes a btPassive of its own, so it has to run before the table below is
    // written. The last number in a row is the condition screened: 33554449 is the poison, and
    // 41943041 covers all hostile ones. The 0 before it does not mean never: the tests expect
    // those two passives to work every time.
    void SetUp() override {
        Attack::SetUp();
        battletest::WriteData("btPassive", battletest::Tree(R"([
            [318767108, [10, 0, 0, 0.3, 33554449]],
            [318767109, [9, 0, 0, 0.25, 33554449]],
            [318767110, [10, 0, 0, 0, 41943041]],
            [318767111, [9, 0, 0, 0, 41943041]]
        ])"));
        bt_condition_t poison{}, silence{}, slow{};
        poison.id = kScreenedPoison;
        poison.flags = 0x2;
        silence.id = kScreenedSilence;
        silence.flags = 0x82;
        slow.id = kScreenedSlow;
        battletest::WriteData("btCondition", battletest::Table(std::vector<bt_condition_t>{poison, silence, slow}));
    }
    // Screens ids against the target as a user of user_side would apply them.
    std::pair<std::vector<int32_t>, std::vector<int32_t>> Screen(int32_t user_side,
                                                                  const std::shared_ptr<unit::unit_t>& target,
                                                                  std::vector<int32_t> ids) {
        // The ids are a copy that apply_conditions edits in place, so what remains is what takes
        // hold. A reflected id moves to sent_back, while one stopped by immunity appears in
        // neither list.
        target_data_t t;
        static_cast<unit_data_t&>(t) = make_unit_data(*target);
        std::vector<int32_t> sent_back;
        apply_conditions(user_side, t, ids, &sent_back);
        return {ids, sent_back};
    }
};

// User and target are on different sides, so the hostile poison is open to screening. The counts
// are exact because chances are dealt from decks of 200 cards: 0.3 gives 60 successes in each of
// five decks, 300 in all, and 0.25 gives 250. With immunity those 250 are gone, not sent back.
// Another number of tries could end inside a deck and break the exact count.
TEST_F(ConditionScreens, ReflectionAndImmunityDrawsGiveExactCountsOverAThousandTries) {
    struct { int32_t passive; size_t kept; size_t sent_back; } cases[] = {
        {kReflectPoison, 700, 300},
        {kResistPoison, 750, 0},
    };
    for (const auto& c : cases) {
        auto target = Unit(2, {c.passive});
        size_t kept = 0, sent_back = 0;
        for (int i = 0; i < 1000; ++i) {
            const auto [ids, back] = Screen(1, target, {kScreenedPoison});
            kept += ids.size();
            sent_back += back.size();
        }
        EXPECT_EQ(kept, c.kept) << std::hex << c.passive;
        EXPECT_EQ(sent_back, c.sent_back) << std::hex << c.passive;
    }
}

TEST_F(ConditionScreens, AnAllyScreensOnlyConditionsMarkedForAllies) {
    // A passive for one condition works between allies only with flag 0x80.
    auto ally = Unit(1, {kReflectPoison});
    // Repeated because this passive works with chance 0.3: a single try would pass by luck in 7 of
    // 10 cases, but 50 independent ones almost never would.
    for (int i = 0; i < 50; ++i) EXPECT_EQ(Screen(1, ally, {kScreenedPoison}).first, std::vector<int32_t>{kScreenedPoison});
    using ids_t = std::vector<int32_t>;
    // The target is on side 2 in each row, so user side 1 is a foe and 2 an ally. From an ally,
    // the poison with flags 0x2 stays and the silence with 0x82 is screened; the slow has no flags
    // and stays in all rows. Immunity follows the same choice but sends nothing back.
    struct { int32_t passive; int32_t user_side; ids_t kept; ids_t sent_back; } cases[] = {
        {kReflectAll, 1, {kScreenedSlow}, {kScreenedPoison, kScreenedSilence}},  // a foe's: every hostile one
        {kReflectAll, 2, {kScreenedPoison, kScreenedSlow}, {kScreenedSilence}},  // an ally's: only those with flag 0x80
        {kResistAll, 1, {kScreenedSlow}, {}},
        {kResistAll, 2, {kScreenedPoison, kScreenedSlow}, {}},
    };
    for (const auto& c : cases) {
        auto target = Unit(2, {c.passive});
        const auto [kept, back] = Screen(c.user_side, target, {kScreenedPoison, kScreenedSilence, kScreenedSlow});
        EXPECT_EQ(kept, c.kept) << std::hex << c.passive << " from side " << c.user_side;
        EXPECT_EQ(back, c.sent_back) << std::hex << c.passive << " from side " << c.user_side;
    }
}

}  // namespace
