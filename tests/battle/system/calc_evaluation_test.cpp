// The evaluation of one action: charging the user by side, the order of the
// procedures, passive revival across deaths, and chain counts over
// consecutive actions. Units are bare battle units over plain unit data;
// procedures and the hit step answer through a recording port.
#include <gtest/gtest.h>

#include <map>

#include <algorithm>
#include <array>
#include <memory>
#include <tuple>
#include <vector>

#include "battle/system/calc/active_table.h"
#include "battle/system/calc/evaluation.h"
#include "battle/system/field_state.h"
#include "battle/data/unit_data.h"
#include "tests/battle/data/battle_fixture.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle;
using namespace ronsel::battle::calculator;

constexpr int32_t kSkill = 0x1000007;

// Records each procedure run; may bring every hit target down, and may
// miss the targets in the hit step.
struct recording_port_t : procedure_port {
    void execute(const procedure_t& p, result_t&, unit::unit_t&, std::vector<target_data_t>& targets,
                 const calculator::skill_t&, int32_t index, bool is_last) override {
        runs.emplace_back(p.code(), index, is_last);
        if (!kill) return;
        for (target_data_t& t : targets) {
            if (!t.hit) continue;
            t.unit->data->set_hp(0.0f);
            t.changed = 1;
        }
    }
    void hit_test(result_t& r, unit::unit_t&, const calculator::skill_t&) override {
        ++hit_tests;
        if (miss)
            for (target_data_t& t : r.targets) t.hit = 0;
    }
    std::vector<std::tuple<int32_t, int32_t, bool>> runs;
    int hit_tests = 0;
    bool kill = false;
    bool miss = false;
};

class Evaluation : public battletest::BattleDataTest {
protected:
    void SetUp() override {
        BattleDataTest::SetUp();
        install_procedure_services(&port);
        // Revival passives: two halves, 100 and 120 flat, 0.4 flat.
        battletest::WriteData("btPassive", battletest::Tree(R"([
            [318767105, [16, 0, 0, 0.5]],
            [318767106, [16, 0, 100, 0]],
            [318767107, [16, 0, 120, 0]],
            [318767108, [16, 0, 0.4, 0]]
        ])"));
        race.id = 3;
        race.base[0] = 100.0f;  // max HP
        race.base[1] = 20.0f;   // max MP
        record.id = kSkill;
    }
    void TearDown() override {
        install_procedure_services(nullptr);
        units.clear();
        holders.clear();
        BattleDataTest::TearDown();
    }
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
    ronsel::skill_t Info(int32_t mp_cost = 0, int32_t point_cost = 0, int32_t point_type = 2) {
        ronsel::skill_t s;
        s.id = kSkill;
        s.record = &record;
        s.mp_cost = mp_cost;
        s.point_cost = point_cost;
        s.point_type = point_type;
        s.level = 1;
        return s;
    }
    std::unique_ptr<result_t> Act(const std::shared_ptr<unit::unit_t>& user, const ronsel::skill_t& info,
                                  std::vector<std::shared_ptr<unit::unit_t>> targets) {
        action_request_t request;
        request.user = user.get();
        request.skill = make_skill(info, user->side, 0);
        request.aim = &aim;
        request.cells = {aim};
        request.targets = std::move(targets);
        return construct_result(tracker, request);
    }

    recording_port_t port;
    bt_race_t race{};
    bt_skill_t record{};
    grid_t aim{1, 0, 2};
    field_state_t field{std::array<int32_t, 6>{0, 0, 0, 0, 10, 0}};
    xorshift128_t generator{1, 2, 3, 4};
    chain_tracker_t tracker{&field, generator};
    std::vector<std::shared_ptr<unit::unit_t>> units;
    std::vector<std::shared_ptr<battletest::PassiveHolder>> holders;
};

TEST_F(Evaluation, OnlyThePartySidePaysMpAndPointsBeforeTheProcedures) {
    battletest::WriteData("btActive", battletest::Tree("[]"));
    port.miss = true;
    auto hero = Unit(1);
    auto foe = Unit(2);
    auto r = Act(hero, Info(5, 3, 4), {foe});
    EXPECT_EQ(hero->data->stored_mp(), 15.0f);
    EXPECT_EQ(r->user.mp, 15.0f);  // read again after paying
    EXPECT_EQ(r->user.changed, 1);  // even though every target was missed
    EXPECT_TRUE(r->user.snapshot);
    EXPECT_EQ(field.element_point(1, 4), 7);
    EXPECT_EQ(r->targets[0].hit, 0);
    EXPECT_EQ(port.hit_tests, 1);
    // The result took the field state's log of what was spent: 3 of element 4.
    ASSERT_TRUE(r->log_a);
    EXPECT_EQ(*r->log_a, (std::map<int32_t, int32_t>{{4, 3}}));
    EXPECT_FALSE(r->log_b);
    EXPECT_FALSE(r->log_c);
    EXPECT_FALSE(field.pending_logs().a);  // the field state is left without it

    auto back = Act(foe, Info(5, 3, 4), {hero});
    EXPECT_EQ(foe->current_mp(), 20.0f);
    EXPECT_EQ(back->user.changed, 0);
    EXPECT_FALSE(back->user.snapshot);
    EXPECT_EQ(field.element_point(1, 4), 7);
    EXPECT_FALSE(back->log_a);  // nothing spent in this action

    record.flags2 = 0x8000000;  // the healed amount is the cost: nothing charged here
    auto free = Act(hero, Info(5, 0, 4), {foe});
    EXPECT_EQ(hero->data->stored_mp(), 15.0f);
    EXPECT_EQ(free->user.changed, 0);
    EXPECT_EQ(hero->use_counts[&record], 2);  // every action counts one use of its user
    EXPECT_EQ(foe->use_counts[&record], 1);
}

TEST_F(Evaluation, TheResultTakesTheRequestAndRecordsItsTargets) {
    battletest::WriteData("btActive", battletest::Tree("[]"));
    record.flags = 0x200;
    record.flags2 = 0x1000000;
    auto hero = Unit(1);
    auto foe = Unit(2);
    auto r = Act(hero, Info(), {foe, hero});
    EXPECT_EQ(r->aim, aim);
    EXPECT_EQ(r->cells, std::vector<grid_t>{aim});
    EXPECT_EQ(r->skill_record, &record);
    EXPECT_EQ(r->point_type, 2);
    ASSERT_EQ(r->targets.size(), 2u);
    EXPECT_EQ(r->targets[0].unit, foe.get());
    EXPECT_EQ(r->targets[0].class_index, 2);
    EXPECT_EQ(r->targets[1].class_index, 1);
    EXPECT_EQ(r->targets[0].hit, 1);
    EXPECT_EQ(r->targets[0].hit_b, 1);
    EXPECT_EQ(r->targets[0].hp, 100.0f);
    EXPECT_EQ(r->targets[0].was_alive, 1);
    EXPECT_FALSE(r->targets[0].snapshot);  // unchanged
    EXPECT_EQ(hero->used_care_skills.count(&record), 1u);
    EXPECT_TRUE(port.runs.empty());  // no procedure list: the action still charges and gives a result
}

TEST_F(Evaluation, ProceduresRunInOrderSkippingEmptySlots) {
    // [unknown code, attack, unknown code, add condition]: the unknown ones are left out.
    battletest::WriteData("btActive", battletest::Tree(R"([[16777223, [], [77], [1], [0], [5, 33554449]]])"));
    auto r = Act(Unit(1), Info(), {Unit(2)});
    const std::vector<std::tuple<int32_t, int32_t, bool>> expected{{1, 0, false}, {5, 1, true}};
    EXPECT_EQ(port.runs, expected);
}

TEST_F(Evaluation, EachCopyOfARevivalPassiveWorksOncePerBattle) {
    battletest::WriteData("btActive", battletest::Tree(R"([[16777223, [], [1]]])"));
    port.kill = true;
    auto hero = Unit(1);
    auto foe = Unit(2, {0x13000001, 0x13000001});
    ASSERT_EQ(foe->total_status().max_hp, 100.0f);
    for (int death = 1; death <= 3; ++death) {
        auto r = Act(hero, Info(), {foe});
        const target_data_t& t = r->targets[0];
        EXPECT_EQ(t.changed, 1) << death;
        if (death < 3) {
            ASSERT_TRUE(t.revival) << death;
            EXPECT_EQ(t.revival->hp_change, 50.0f);
            EXPECT_EQ(t.revival->changed, 1);
            EXPECT_TRUE(t.revival->snapshot);
            EXPECT_EQ(foe->data->stored_hp(), 50.0f);
        } else {
            EXPECT_FALSE(t.revival);
            EXPECT_FALSE(foe->is_alive());
        }
    }
    EXPECT_EQ(unit_state_of(*foe)->revival_uses[0][50], 2);
}

TEST_F(Evaluation, TheLargestRevivalWinsAndASmallOneGivesOneHp) {
    battletest::WriteData("btActive", battletest::Tree(R"([[16777223, [], [1]]])"));
    port.kill = true;
    auto foe = Unit(2, {0x13000002, 0x13000003});
    auto r = Act(Unit(1), Info(), {foe});
    ASSERT_TRUE(r->targets[0].revival);
    EXPECT_EQ(foe->data->stored_hp(), 120.0f);
    EXPECT_EQ(unit_state_of(*foe)->revival_uses[120][0], 1);

    auto weak = Unit(2, {0x13000004});
    r = Act(Unit(1), Info(), {weak});
    ASSERT_TRUE(r->targets[0].revival);
    EXPECT_EQ(r->targets[0].revival->hp_change, 1.0f);

    auto dead = Unit(2, {0x13000001});  // dead before the action: no revival
    dead->data->set_hp(0.0f);
    r = Act(Unit(1), Info(), {dead});
    EXPECT_EQ(r->targets[0].was_alive, 0);
    EXPECT_FALSE(r->targets[0].revival);
}

TEST_F(Evaluation, ChainCountsGrowOverConsecutivePartyActions) {
    battletest::WriteData("btActive", battletest::Tree("[]"));
    auto hero = Unit(1);
    auto foe = Unit(2);
    // Kind A: the same point type three times.
    for (int n = 1; n <= 3; ++n) {
        auto r = Act(hero, Info(0, 0, 2), {foe});
        EXPECT_EQ(r->targets[0].chain_a, n);
        EXPECT_EQ(r->targets[0].chain_b, 1);
        // Each result holds only the gain of its own action: one point of element 2.
        if (n == 1) {
            EXPECT_FALSE(r->log_b);
        } else {
            ASSERT_TRUE(r->log_b);
            EXPECT_EQ(*r->log_b, (std::map<int32_t, int32_t>{{2, 1}}));
        }
        EXPECT_FALSE(r->log_c);
    }
    EXPECT_EQ(field.element_point(1, 2), 2);  // the second and third actions
    ASSERT_TRUE(field.gains(false));
    EXPECT_EQ(field.gains(false)->size(), 2u);
    EXPECT_FALSE(field.gains(true));
}

TEST_F(Evaluation, ChainKindBFollowsThePointTypeCycleAndAMissResets) {
    battletest::WriteData("btActive", battletest::Tree("[]"));
    auto hero = Unit(1);
    auto foe = Unit(2);
    const int32_t types[] = {5, 1, 2};  // 5 -> 1 closes the cycle
    for (int n = 1; n <= 3; ++n) {
        auto r = Act(hero, Info(0, 0, types[n - 1]), {foe});
        EXPECT_EQ(r->targets[0].chain_b, n);
        EXPECT_EQ(r->targets[0].chain_a, 1);
        // From the second action on: one point of the action's type, credited to the foe.
        if (n == 1) {
            EXPECT_FALSE(r->log_c);
        } else {
            ASSERT_TRUE(r->log_c);
            const std::map<int32_t, std::map<int32_t, int32_t>> expected{
                {int32_t(foe->serial), {{types[n - 1], 1}}}};
            EXPECT_EQ(*r->log_c, expected);
        }
    }
    ASSERT_TRUE(field.gains(true));
    EXPECT_EQ(field.gains(true)->size(), 2u);
    EXPECT_EQ(field.element_point(1, 1), 1);
    EXPECT_EQ(field.element_point(1, 2), 1);

    port.miss = true;
    EXPECT_EQ(Act(hero, Info(0, 0, 3), {foe})->targets[0].chain_b, 0);
    port.miss = false;
    EXPECT_EQ(Act(hero, Info(0, 0, 4), {foe})->targets[0].chain_b, 1);  // not in the previous hits
}

TEST_F(Evaluation, EnemyChainsCountButEarnNoPoints) {
    battletest::WriteData("btActive", battletest::Tree("[]"));
    auto hero = Unit(1);
    auto foe = Unit(2);
    for (int n = 1; n <= 2; ++n) {
        auto r = Act(foe, Info(0, 0, 2), {hero});
        EXPECT_EQ(r->targets[0].chain_a, 1);  // kind A needs side 1
    }
    EXPECT_EQ(Act(foe, Info(0, 0, 3), {hero})->targets[0].chain_b, 2);
    EXPECT_FALSE(field.gains(false));
    EXPECT_FALSE(field.gains(true));
}

TEST(ChainDraw, OneOfTheRepeatedUnitsIsCreditedByOneStep) {
    // Two repeated units: the generator's first value modulo 2 picks the credited one.
    xorshift128_t probe(5, 6, 7, 8);
    const size_t pick = probe.next() % 2;
    xorshift128_t generator(5, 6, 7, 8);
    auto a = std::make_shared<unit::unit_t>();
    auto b = std::make_shared<unit::unit_t>();
    std::vector<target_data_t> targets(2);
    targets[0].unit = a.get();
    targets[0].unit_ref = a;
    targets[1].unit = b.get();
    targets[1].unit_ref = b;
    chain_counts_t counts{{a.get(), {1, a}}, {b.get(), {1, b}}};
    hit_list_t previous{a.get(), b.get()};
    std::sort(previous.begin(), previous.end());
    field_state_t field(std::array<int32_t, 6>{});
    count_chains_after(1, 3, true, targets, counts, previous, chain_kind_t::a, &field, generator);
    EXPECT_EQ(targets[0].chain_a, 2);
    EXPECT_EQ(targets[1].chain_a, 2);
    ASSERT_TRUE(field.gains(false));
    ASSERT_EQ(field.gains(false)->size(), 1u);
    EXPECT_EQ(field.gains(false)->begin()->second.source.get(), pick == 0 ? (void*)a.get() : (void*)b.get());
    EXPECT_EQ(field.element_point(1, 3), 1);
}

}  // namespace
