/*
 * Turns the figures of one hit into whole damage and settles the yes-or-no questions around it.
 * skill_power supplies a power for raw_damage, whose value final_damage varies, rounds and limits.
 * counter_stance merges a unit's counter passives into one stance, which counter_fires then
 * judges. The chance sources in g_sources are the file's only lasting state, shared by both sides'
 * draws.
 */
#include "battle/system/calc/damage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/system/state_reset.h"
#include "foundation/values/numeric.h"

namespace ronsel::battle::calculator {

double element_bonus(int32_t skill_element, int32_t target_element, double near_value, double far_value) {
    if (skill_element < 1 || skill_element > 5 || target_element < 1 || target_element > 5) return 0.0;
    // Steps from the skill's element to the target's, counted round the cycle.
    const int32_t steps = ((target_element - skill_element) % 5 + 5) % 5;
    // Skill 4 against target 2: -2 % 5 stays -2 in C++, adding 5 gives 3, so far_value applies.
    if (steps == 3) return far_value;
    if (steps == 2) return near_value;
    return 0.0;
}

double skill_power(double base, float power_scale, float power_add) {
    return base * (1.0 + double(power_scale)) + double(power_add);
}

double raw_damage(const damage_terms_t& t) {
    double d = t.bonus + 1.0;
    d *= (t.defensive_sum + 1.0) * (t.power - 0.5 * t.defense);
    d *= t.type_sum + t.scale_sum + 1.0;
    d *= 1.0 + t.user_bonus + t.target_bonus;
    return d;
}

int32_t variance_step(uint32_t value) { return int32_t(value % 3) - 1; }

// With d = 50 and a factor of 0.05 the spread is 2.5: step -1 gives 47.5, rounded to 48, and step
// +1 gives 52.5, rounded to 52. The limit comes last, so it also wins over the minimum of 1.
int32_t final_damage(double d, int32_t step, double spread_factor, float limit) {
    if (!(d > 0.0)) return 0;
    double spread = spread_factor * d;
    if (!(spread >= 1.0)) spread = 1.0;
    const float v = narrow_to_float(d + double(step) * spread);
    float rounded = round_half_even(v);
    if (!(rounded >= 1.0f)) rounded = 1.0f;
    if (rounded > limit) rounded = std::floor(limit);
    return trunc_to_int32(rounded);
}

bool counter_answers(double p, chance_cache_t& source) {
    // Only a probability strictly between 0 and 1 is drawn.
    if (p > 0.0 && p < 1.0) return roll_chance(source, p);
    return true;
}

counter_stance_t counter_stance(const passiveinf::command_counts_t& commands) {
    counter_stance_t stance;
    for (const auto& [command, count] : commands) {
        const auto* counter = dynamic_cast<const passiveinf::counter_t*>(command.get());
        if (!counter || count <= 0) continue;
        stance.present = true;
        // The largest probability and the two flags are gathered separately: a magical counter at
        // 0.3 and a blocking one at 0.5 make a magical, blocking stance at 0.5. Further copies add
        // nothing.
        stance.probability = std::max(stance.probability, double(counter->probability));
        stance.magic = stance.magic || counter->magical;
        stance.block = stance.block || counter->block;
    }
    return stance;
}

bool counter_fires(const counter_stance_t& stance, bool physical, chance_cache_t& source, bool* replaces_hit) {
    if (replaces_hit) *replaces_hit = false;
    if (!stance.present) return false;
    bool block = stance.block;
    if (!physical) {
        // Refusing here, before counter_answers, keeps the source from being drawn for an answer
        // that cannot happen.
        if (!stance.magic) return false;
        block = false;  // a counter to a spell never shields from it
    }
    if (!counter_answers(stance.probability, source)) return false;
    if (replaces_hit) *replaces_hit = block;
    return true;
}

// Zero means undecided. Storing 1 or -1 lets later calls with the same variable repeat the answer
// without another draw.
bool critical_decision(int32_t& critical, double rate, chance_cache_t& source) {
    if (critical != 0) return critical > 0;
    critical = roll_chance(source, rate) ? 1 : -1;
    return critical > 0;
}

namespace {
struct run_sources_t {
    chance_cache_t critical_side_1;
    chance_cache_t critical_side_2;
    chance_cache_t counter;
};
run_sources_t g_sources;
const foundation::StateReset kRunSourcesReset("battle.calculator.hit_sources", foundation::kSubsystemLayer,
                                              [] { g_sources = run_sources_t{}; });
}  // namespace

chance_cache_t& critical_source(int32_t side) {
    return side == 1 ? g_sources.critical_side_1 : g_sources.critical_side_2;
}
chance_cache_t& counter_source() { return g_sources.counter; }

float mp_after_recovery_cost(float mp, double sum) {
    const double left = double(mp) - sum;
    return left > 0.0 ? float(left) : 0.0f;
}

}  // namespace ronsel::battle::calculator
