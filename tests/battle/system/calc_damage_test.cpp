// The arithmetic of damaging hits: element cycle, power, raw damage, the
// final damage with variance and limits, counters, summons and recovery costs.
#include <gtest/gtest.h>

#include <limits>

#include "battle/system/calc/damage.h"

namespace {

using namespace ronsel;
using namespace ronsel::battle::calculator;

constexpr float kNoLimit = std::numeric_limits<float>::infinity();

struct damage_case_t {
    double d;
    int32_t step;
    double spread_factor;
    float limit;
    int32_t expected;
};

TEST(CalcDamage, FinalDamageTable) {
    const damage_case_t cases[] = {
        {0.0, 0, 0.0, kNoLimit, 0},       // nothing to deal
        {-5.0, 1, 0.5, kNoLimit, 0},      // negative raw value deals nothing
        {0.3, -1, 0.0, kNoLimit, 1},      // -0.7 rounds to -1, raised to 1
        {0.3, 0, 0.0, kNoLimit, 1},       // 0.3 rounds to 0, raised to 1
        {0.3, 1, 0.0, kNoLimit, 1},       // 1.3 rounds to 1
        {2.5, 0, 0.0, kNoLimit, 2},       // halves to even
        {3.5, 0, 0.0, kNoLimit, 4},
        {100.0, 1, 0.125, kNoLimit, 112},  // spread 12.5: 112.5 to even
        {100.0, -1, 0.125, kNoLimit, 88},  // 87.5 to even
        {100.0, 0, 0.125, 50.0f, 50},      // lowered to the limit
        {100.0, 1, 0.0, 0.0f, 0},          // a limit of 0 stops all damage
        {12.5, 1, 0.02, kNoLimit, 14},     // spread 0.25 raised to 1: 13.5 to even
    };
    for (const auto& c : cases) {
        EXPECT_EQ(final_damage(c.d, c.step, c.spread_factor, c.limit), c.expected)
            << "d " << c.d << " step " << c.step << " spread " << c.spread_factor;
    }
}

TEST(CalcDamage, VarianceStepsCycle) {
    EXPECT_EQ(variance_step(0), -1);
    EXPECT_EQ(variance_step(1), 0);
    EXPECT_EQ(variance_step(2), 1);
    EXPECT_EQ(variance_step(5), 1);
}

TEST(CalcDamage, RawDamageAndPower) {
    EXPECT_DOUBLE_EQ(skill_power(50.0, 0.5f, 10.0f), 85.0);
    damage_terms_t t;
    t.bonus = 0.5;
    t.power = 100.0;
    t.defense = 40.0;
    EXPECT_DOUBLE_EQ(raw_damage(t), 120.0);  // 1.5 x (100 - 20)
    t.type_sum = 0.25;
    t.scale_sum = 0.25;
    t.user_bonus = 0.25;
    EXPECT_DOUBLE_EQ(raw_damage(t), 225.0);  // 120 x 1.5 x 1.25
    t.defensive_sum = -1.0;
    EXPECT_DOUBLE_EQ(raw_damage(t), 0.0);
}

TEST(CalcDamage, ElementCycle) {
    struct { int32_t e, t; double expected; } cases[] = {
        {1, 4, 2.0}, {1, 3, 1.5}, {1, 2, 0.0}, {1, 1, 0.0}, {1, 0, 0.0},
        {3, 1, 2.0}, {3, 5, 1.5}, {5, 3, 2.0}, {5, 2, 1.5},
        {0, 3, 0.0}, {6, 4, 0.0}, {2, 7, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(element_bonus(c.e, c.t, 1.5, 2.0), c.expected) << c.e << " against " << c.t;
}

// 0 or less, and 1 or more, answer without a draw; only between them does
// the chance deck decide.
TEST(CalcDamage, CounterProbabilities) {
    chance_cache_t source;
    int zero = 0, below = 0, always = 0, above = 0, quarter = 0;
    for (int i = 0; i < 1000; ++i) {
        zero += counter_answers(0.0, source) ? 1 : 0;
        below += counter_answers(-1.0, source) ? 1 : 0;
        always += counter_answers(1.0, source) ? 1 : 0;
        above += counter_answers(2.5, source) ? 1 : 0;
        quarter += counter_answers(0.25, source) ? 1 : 0;
    }
    EXPECT_EQ(zero, 1000);
    EXPECT_EQ(below, 1000);
    EXPECT_EQ(source.decks.size(), 1u) << "only 0.25 drew from a deck";
    EXPECT_EQ(always, 1000);
    EXPECT_EQ(above, 1000);
    EXPECT_EQ(quarter, 250);  // five full decks of 200 cards, 50 successes each
}

std::shared_ptr<passiveinf::counter_t> Counter(float p, bool magical, bool block) {
    auto c = std::make_shared<passiveinf::counter_t>();
    c->probability = p;
    c->magical = magical;
    c->block = block;
    return c;
}

TEST(CalcDamage, CounterStanceGathersEveryCounterPassive) {
    passiveinf::command_counts_t none;
    EXPECT_FALSE(counter_stance(none).present);
    passiveinf::command_counts_t commands;
    commands[Counter(0.25f, false, true)] = 1;
    commands[Counter(0.5f, true, false)] = 2;
    const counter_stance_t s = counter_stance(commands);
    EXPECT_TRUE(s.present);
    EXPECT_DOUBLE_EQ(s.probability, 0.5);
    EXPECT_TRUE(s.magic);
    EXPECT_TRUE(s.block);
}

TEST(CalcDamage, CounterAnswersByKindOfAction) {
    struct { counter_stance_t stance; bool physical; bool fires; bool replaces; } cases[] = {
        {{false, 1.0, true, true}, true, false, false},   // no counter passive
        {{true, 1.0, false, true}, true, true, true},     // physical: blocks
        {{true, 1.0, false, false}, true, true, false},   // physical: answers after the hit
        {{true, 1.0, false, true}, false, false, false},  // spell without the magic flag
        {{true, 1.0, true, true}, false, true, false},    // spell: answers, never blocks
        {{true, 0.0, true, true}, true, true, true},      // probability 0 answers without a draw
        {{true, -1.0, true, true}, true, true, true},
        {{true, 0.0, false, true}, false, false, false},  // but not a spell without the magic flag
    };
    for (const auto& c : cases) {
        chance_cache_t source;
        bool replaces = true;
        EXPECT_EQ(counter_fires(c.stance, c.physical, source, &replaces), c.fires);
        EXPECT_EQ(replaces, c.replaces);
    }
}

TEST(CalcDamage, CriticalDecisionIsMadeOncePerTarget) {
    chance_cache_t source;
    int32_t cached = 1;
    EXPECT_TRUE(critical_decision(cached, 0.0, source));
    cached = -1;
    EXPECT_FALSE(critical_decision(cached, 1.0, source));
    int32_t fresh = 0;
    EXPECT_TRUE(critical_decision(fresh, 1.0, source));
    EXPECT_EQ(fresh, 1);
    fresh = 0;
    EXPECT_FALSE(critical_decision(fresh, 0.0, source));
    EXPECT_EQ(fresh, -1);
    int hits = 0;
    for (int i = 0; i < 1000; ++i) {
        int32_t c = 0;
        hits += critical_decision(c, 0.1, source) ? 1 : 0;
    }
    EXPECT_EQ(hits, 100);  // five decks of 200 cards, 20 hits each
    EXPECT_NE(&critical_source(1), &critical_source(2));
    EXPECT_EQ(&critical_source(3), &critical_source(2));
}

TEST(CalcDamage, RecoveryCostNeverDrivesMpNegative) {
    EXPECT_FLOAT_EQ(mp_after_recovery_cost(30.0f, 25.0), 5.0f);
    EXPECT_FLOAT_EQ(mp_after_recovery_cost(10.0f, 25.0), 0.0f);
}

}  // namespace
