// The arithmetic of a damaging hit, kept apart from the units so that the
// attack and the command preview share it: the element-cycle bonus, the
// power of a skill, the raw damage value, its variance and limits, the
// counter and summon probabilities and the cost a recovery takes in MP.
#pragma once
#include <cstdint>

#include "battle/data/passive.h"
#include "foundation/system/lottery.h"

namespace ronsel::battle::calculator {

// The bonus of the element cycle 1..5 for a skill of element skill_element
// against a target whose attack element is target_element: far when the
// target's element is three steps on, near when it is two steps on, else 0.
// Neutral elements (0, or outside 1..5) give 0. The preview labels use the
// same function.
double element_bonus(int32_t skill_element, int32_t target_element, double near_value, double far_value);

// (source x factor + extra) x (1 + scale) + add, in 64-bit reals; extra is
// the target's share when the skill takes one.
double skill_power(double base, float power_scale, float power_add);

// The raw damage value before variance.
struct damage_terms_t {
    double bonus = 0.0;           // the element, guard, critical and chain sum
    double defensive_sum = 0.0;   // the target's defensive passives for the element
    double power = 0.0;
    double defense = 0.0;         // defense for physical skills, resistance otherwise
    double type_sum = 0.0;        // the target's type scales
    double scale_sum = 0.0;       // the user's damage scales
    double user_bonus = 0.0;      // difficulty bonus of the user's side
    double target_bonus = 0.0;    // difficulty bonus of the target's side
};
double raw_damage(const damage_terms_t& t);

// The damage dealt from raw value d: with variance step r (-1, 0 or +1) of
// spread_factor x d (at least 1), rounded halves to even, at least 1 and at
// most limit. d <= 0 (or not a number) deals nothing.
int32_t final_damage(double d, int32_t variance_step, double spread_factor, float limit);

// The variance step of a generator value: -1, 0 or +1.
int32_t variance_step(uint32_t value);

// A counter with probability p: between 0 and 1 the source decides; a
// probability of 0 or less, or of 1 or more, answers without a draw.
bool counter_answers(double p, chance_cache_t& source);

// What a target's counter passives (kind 23) add up to: the largest
// probability (from -1), whether any answers non-physical actions and
// whether any answer replaces the hit.
struct counter_stance_t {
    bool present = false;
    double probability = -1.0;
    bool magic = false;
    bool block = false;
};
counter_stance_t counter_stance(const passiveinf::command_counts_t& commands);

// Whether the stance answers an action (physical or not), drawing source
// when the probability lies between 0 and 1. *replaces_hit tells whether the
// answer takes the place of being hit.
bool counter_fires(const counter_stance_t& stance, bool physical, chance_cache_t& source, bool* replaces_hit);

// The critical decision of a target for this action: the cached one when
// made (critical > 0 hit, < 0 miss), else drawn from source with rate and
// kept in critical.
bool critical_decision(int32_t& critical, double rate, chance_cache_t& source);

// The chance sources the run shares: critical hits of side 1 and side 2
// (any other side uses side 2's), and counters of every unit.
chance_cache_t& critical_source(int32_t side);
chance_cache_t& counter_source();

// The MP a unit keeps after paying a recovery of sum: never below 0.
float mp_after_recovery_cost(float mp, double sum);

}  // namespace ronsel::battle::calculator
