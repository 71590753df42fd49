/*
 * Carries out the steps of a skill: damage, recovery, revival, killing, adding and removing
 * conditions, field conditions, summoning and escape. The run functions change the live units and
 * write the same change into one result_t and a list of target_data_t, so the two have to be kept
 * in step. Target records hold weak references that are locked at each use, and a later procedure
 * can depend on what an earlier one did, as repair mode 2 does. The check functions pick the
 * accepted units out of a candidate list. apply_field_magic reuses the recovery formulas on
 * unit_dat_t members without any result record.
 */
#include "battle/system/calc/procedures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "battle/data/bt_config.h"
#include "battle/system/calc/active_table.h"
#include "battle/system/calc/damage.h"
#include "battle/system/calc/random_helpers.h"
#include "battle/system/field_state.h"
#include "battle/system/group_loader.h"
#include "battle/data/master_tables.h"
#include "battle/data/passive.h"
#include "battle/system/turn_phases.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_conditions.h"
#include "battle/data/unit_data.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/numeric.h"

namespace ronsel::battle::calculator {

// One hit target is enough for the escape to succeed. An empty target list counts as a failure and
// gives -1.
void run_escape(result_t& result, const std::vector<target_data_t>& targets) {
    const bool any_hit = std::any_of(targets.begin(), targets.end(), [](const target_data_t& t) { return t.hit != 0; });
    result.escape = any_hit ? 1 : -1;
}

}  // namespace ronsel::battle::calculator

namespace ronsel::battle::calculator {

float damage_limit(const unit::unit_t& user, const unit::unit_t& target) {
    return group_rules().protection_value(user.unit_id, target.unit_id);
}

// The largest float means that there is no limit. NaN also compares false here, so it counts as
// unlimited too.
bool is_limited(float limit) { return limit < std::numeric_limits<float>::max(); }

namespace {

// The damage variance generator is made at the first draw. A source set through
// set_variance_source takes precedence over it, and the reset drops both, so the next draw after a
// reset starts a new generator.
std::unique_ptr<xorshift128_t> g_variance;
variance_source_t g_variance_source;
const foundation::StateReset kVarianceReset("battle.calculator.variance", foundation::kSubsystemLayer, [] {
    g_variance.reset();
    g_variance_source = nullptr;
});

uint32_t next_variance_value() {
    if (g_variance_source) return g_variance_source();
    if (!g_variance) g_variance = std::make_unique<xorshift128_t>();
    return g_variance->next();
}

double config_or(int32_t id, double fallback) { return bt_config_real(id, fallback); }

// Class indexes 1 to 3 map to entries 0 to 2. Any other index gives 0, so the command adds nothing
// for such a unit, whereas the condition code clamps the index into the range instead.
float factor_by_class(const float (&factors)[3], int32_t class_index) {
    return class_index >= 1 && class_index <= 3 ? factors[class_index - 1] : 0.0f;
}

// Sum of count x (scale x amount + add) over the addscl commands of one kind.
double addscl_sum(const passiveinf::command_counts_t& commands, int32_t kind, double amount) {
    // Two copies of a command with scale 0.5 and add 3 on an amount of 100 give 2 x (50 + 3) =
    // 106. The kind is compared as well as the type, because one command class serves several
    // kinds.
    double s = 0.0;
    for (const auto& [command, count] : commands) {
        const auto* c = dynamic_cast<const passiveinf::addscl_command_t<0>*>(command.get());
        if (!c || c->kind != kind) continue;
        s += double(count) * (double(c->scale) * amount + double(c->add));
    }
    return s;
}

// Unlike addscl_sum this leaves the add part out: the result is a rate or a bonus term, with no
// amount to scale.
double scale_sum(const passiveinf::command_counts_t& commands, int32_t kind) {
    double s = 0.0;
    for (const auto& [command, count] : commands) {
        const auto* c = dynamic_cast<const passiveinf::addscl_command_t<0>*>(command.get());
        if (c && c->kind == kind) s += double(count) * double(c->scale);
    }
    return s;
}

float power_source(const unit::unit_t& unit, bool physical) {
    const status_t s = unit.total_status();
    return physical ? s.attack : s.intelligence;
}

constexpr int32_t kAilmentGroup = 0x2800001;

// What a hit does beside the damage to a target that survives it: the
// conditions the hit breaks, then for a physical hit on an unlimited target
// instant death or the attacker's ailments.
void hit_side_effects(const attack_proc_t& attack, result_t& result, unit::unit_t& user, target_data_t& t,
                      unit::unit_t& target, const passiveinf::command_counts_t& user_commands,
                      const passiveinf::command_counts_t& target_commands, bool physical_unlimited,
                      std::vector<int32_t>& reflected) {
    if (attack.vital == 1) {
        // The set drops duplicates, so a condition named by several commands is removed once, in
        // rising order of id.
        std::set<int32_t> broken;
        for (const auto& [command, count] : target_commands) {
            const auto* c = dynamic_cast<const passiveinf::condition_command_t<0>*>(command.get());
            if (c && c->kind == 17 && c->condition != 0) broken.insert(c->condition);
        }
        for (int32_t id : broken) {
            if (auto* conditions = target.conditions()) conditions->remove_condition(id);
            t.changed = 1;
        }
    }
    if (!physical_unlimited) return;
    unit_state_t& state = *unit_state_of(user);
    // Bit 0 of the options bars instant death only; the ailments further down are still rolled for
    // such a target.
    if ((target.options & 1u) == 0) {
        for (const auto& [command, count] : user_commands) {
            const auto* c = dynamic_cast<const passiveinf::addscl_command_t<0>*>(command.get());
            if (!c || c->kind != 15) continue;
            // Each copy of the command gets its own roll, and the first success ends the whole
            // function. The ailments are then skipped, since the target is already down.
            for (int32_t i = 0; i < count; ++i) {
                if (!roll_chance(state.death_decks, double(c->scale))) continue;
                const float max_hp = target.total_status().max_hp;
                // Lowers the recorded change to a loss of the full maximum HP, unless the damage
                // is already larger. With 300 maximum HP a change of -120 becomes -300, while -350
                // stays as it is.
                if (t.hp_change > -max_hp) t.hp_change = -max_hp;
                auto v = target.current_vitals();
                v.first = 0.0f;
                target.change_vitals(v.first, v.second);
                t.changed = 1;
                // Instant death is marked with -1, which keeps it apart from the 1 that bring_down
                // writes.
                t.kill_mark = -1;
                t.codes.push_back(14);
                return;
            }
        }
    }
    // The lottery lives in the user's unit state and is filled once, with five ailments of weight
    // 1 each. total_weight has to equal the sum of the entry weights, so a change to the id range
    // must change the 5 as well.
    if (state.ailment_lottery.entries.empty()) {
        for (int32_t id = 0x2000011; id <= 0x2000015; ++id) state.ailment_lottery.entries.emplace_back(id, 1u);
        state.ailment_lottery.total_weight = 5;
    }
    std::vector<int32_t> ids;
    for (const auto& [command, count] : user_commands) {
        const auto* c = dynamic_cast<const passiveinf::condition_command_t<0>*>(command.get());
        if (!c || c->kind != 8 || c->condition == 0) continue;
        // A copy has to pass two rolls on the same decks, first the command's scale and then the
        // condition's chance for the target's class. The break lets one command contribute at most
        // one condition. For the group id each copy draws a new ailment, so a failed copy may be
        // followed by a different one.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = c->condition == kAilmentGroup ? state.ailment_lottery.draw() : c->condition;
            deck_set_t& decks = deck_set_for(state.condition_decks, id);
            if (!roll_chance(decks, double(c->scale))) continue;
            const bt_condition_t* record = find_bt_condition(id);
            const int32_t k = std::clamp(t.class_index, 1, 3);
            // A condition without a record passes this roll, but apply_conditions skips it later
            // because it looks the record up again. A chance of NaN counts as 0.
            double p = record ? double(record->class_chance(k)) : 1.0;
            if (std::isnan(p)) p = 0.0;
            if (!roll_chance(decks, p)) continue;
            ids.push_back(id);
            break;
        }
    }
    // Only conditions that really took hold give a code, so reflected and refused ones leave none.
    // The five ailments map to codes 22 to 26; for example 0x2000013 gives 24.
    for (int32_t id : apply_conditions(result.user.side, t, ids, &reflected))
        if (id >= 0x2000011 && id <= 0x2000015) t.codes.push_back(22 + (id - 0x2000011));
}


// Conditions the targets sent back land on the user's own record once, which
// sends nothing further; what it took is added to the user's result.
void land_sent_back_conditions(unit::unit_t& user, result_t& result, std::vector<int32_t>& sent_back) {
    if (sent_back.empty()) return;
    target_data_t self;
    // Only the unit_data_t part is filled in from the user; the fields that target_data_t adds
    // keep their defaults. This makes the user an ordinary target for apply_conditions.
    static_cast<unit_data_t&>(self) = make_unit_data(user);
    // Passing null for the list is what ends the chain: a condition the user reflects in turn is
    // dropped instead of travelling back again.
    apply_conditions(result.user.side, self, sent_back, nullptr);
    if (self.changed) {
        result.user.changed = 1;
        result.user.added_conditions.insert(result.user.added_conditions.end(), self.added_conditions.begin(),
                                            self.added_conditions.end());
    }
}

}  // namespace

void set_variance_source(variance_source_t source) { g_variance_source = std::move(source); }

bool counter_check(result_t& result, unit::unit_t&, target_data_t& t, const skill_t& skill, int32_t index) {
    const bt_skill_t* record = skill.record;
    // Only the first procedure of a skill can be countered, so a skill with several procedures
    // does not call up a counter for each of them. An action that is itself a reaction is never
    // countered.
    if (index != 0 || !record || (record->flags2 & 0x100u) == 0 || result.reaction) return false;
    std::shared_ptr<unit::unit_t> target = t.unit_ref.lock();
    if (!target) return false;
    const bool first_variant = (record->flags & 0x1000u) != 0 && (record->flags2 & 0x1400u) != 0;
    const ronsel::skill_t answer = target->counter_command(first_variant, false);
    // The counter command must be usable under the target's present permissions; any nonzero
    // answer means that it is not.
    if (target->check_command(answer, target->command_permissions()) != 0) return false;
    passiveinf::command_counts_t commands;
    target->collect_kind(commands, 23);
    bool replaces_hit = false;
    if (!counter_fires(counter_stance(commands), (record->flags & 0x8000u) != 0, counter_source(), &replaces_hit))
        return false;
    // The target joins the reactors whether or not its counter replaces the hit. The return value
    // tells only about the replacement, and callers skip the target when it is true.
    result.reactors.push_back(target);
    if (!replaces_hit) return false;
    t.hit = 0;
    t.hit_b = 0;
    return true;
}

// Works out everything that depends on the user alone once, then takes the targets in order:
// counter, damage, drain, reflection and side effects. The user's status and commands are a
// snapshot from before the first target, so what happens to the user during the loop does not
// change the strength of later hits.
void run_attack(const attack_proc_t& attack, result_t& result, unit::unit_t& user,
                std::vector<target_data_t>& targets, const skill_t& skill, int32_t index) {
    const bt_skill_t* record = skill.record;
    const bool physical = record && (record->flags & 0x8000u) != 0;
    const float power_scale = record ? record->power_scale : 0.0f;
    const float power_add = record ? record->power_add : 0.0f;
    const int32_t element = skill.point_type;
    const status_t user_status = user.total_status();
    // The source is the user's level or the attack or intelligence value. It is multiplied by the
    // procedure's factor first and goes through the skill's scale and add afterwards.
    const double source = attack.level_based ? double(user.level()) : double(power_source(user, physical));
    const double base = source * double(attack.factor);
    double power = skill_power(base, power_scale, power_add);
    const double near_value = config_or(physical ? 39 : 40, 1.0);
    const double far_value = config_or(physical ? 41 : 42, 1.0);
    const bt_difficulty_t& difficulty = difficulty_record();
    // The difficulty bonuses apply to side 1 only, value 0 when it attacks and value 1 when it is
    // attacked. The other side gets 0 in both places.
    const double user_bonus = result.user.side == 1 ? double(difficulty.value[0]) : 0.0;

    passiveinf::command_counts_t user_commands;
    // The user's commands are gathered in one go and told apart later by kind: 1 for the scale
    // sum, 8 for ailments, 12 for the critical rate, 15 for instant death and 18 for drain. A kind
    // missing from this list would silently have no effect below.
    user.collect(user_commands, {1, 5, 8, 12, 15, 18});
    double offensive_sum = 0.0;
    for (const auto& [command, count] : user_commands) {
        const auto* m = dynamic_cast<const passiveinf::modify_offensive_d_t*>(command.get());
        if (m && m->element == element) offensive_sum += double(count) * factor_by_class(m->factors, result.user.class_index);
    }
    const double user_scale_sum = scale_sum(user_commands, 1);
    const double critical_rate =
        double(bt_config_float(record && (record->flags2 & 0x4000u) ? 47 : 46, 0.0f)) + scale_sum(user_commands, 12);

    std::vector<int32_t> reflected;
    for (target_data_t& t : targets) {
        // Set before any skip, so that a target which is missed, gone or countering still counts
        // as reached by the skill. run_field_condition relies on this mark.
        t.touched = 1;
        std::shared_ptr<unit::unit_t> target = t.unit_ref.lock();
        if (!target || !target->data) continue;
        // The counter comes before the hit test, so a target that the skill missed can still
        // answer it. It also has to come before the damage, because a replacing counter clears the
        // hit.
        if (counter_check(result, user, t, skill, index)) continue;
        if (!t.hit) continue;

        passiveinf::command_counts_t target_commands;
        target->collect(target_commands, {2, 6, 17, 19});
        double defensive_sum = 0.0;
        for (const auto& [command, count] : target_commands) {
            const auto* m = dynamic_cast<const passiveinf::modify_defensive_d_t*>(command.get());
            if (m && m->element == element) defensive_sum += double(count) * factor_by_class(m->factors, t.class_index);
        }
        const double type_sum = scale_sum(target_commands, 2);
        const float limit = damage_limit(user, *target);
        const bool unlimited = !is_limited(limit);
        const status_t target_status = target->total_status();
        const double defense = physical ? target_status.defense : target_status.resistance;
        const double target_bonus = t.side == 1 ? double(difficulty.value[1]) : 0.0;
        const double elem = element_bonus(element, target->attack_element(), near_value, far_value);
        // The one-turn flag: the target chose the guard command this turn.
        const double guard = target->turn_flag ? config_or(43, 0.0) : 0.0;
        double critical = 0.0;
        // For a limited target the test stops at the first condition, so it is never critical and
        // no critical source is asked for.
        if (unlimited && critical_decision(t.critical, critical_rate, critical_source(result.user.side)))
            critical = config_or(45, 0.0);
        // The chain position picks one of ten config entries, 58 to 67. Position 3 reads entry 61,
        // and anything above 9 stays at 67.
        const double chain_value = config_or(58 + std::clamp(t.chain_b, 0, 9), 0.0);
        float element_sum = 0.0f;
        // Elements outside 0 to 5 have no entry in the status arrays, so the check guards the
        // indexing. Such hits also lose the sum from the offensive commands.
        if (element >= 0 && element <= 5)
            element_sum = user_status.offensive[element] + float(offensive_sum) + target_status.defensive[element];
        const double bonus = double(element_sum) + elem + guard + critical + chain_value;
        // With a target factor the power depends on the target's own status and is worked out anew
        // for each one. Without it the value computed before the loop serves all targets.
        if (attack.target_factor != 0.0f)
            power = skill_power(double(power_source(*target, physical)) * double(attack.target_factor) + base,
                                power_scale, power_add);
        damage_terms_t terms;
        terms.bonus = bonus;
        terms.defensive_sum = defensive_sum;
        terms.power = power;
        terms.defense = defense;
        terms.type_sum = type_sum;
        terms.scale_sum = user_scale_sum;
        terms.user_bonus = user_bonus;
        terms.target_bonus = target_bonus;
        const double d = raw_damage(terms);
        // One variance value is drawn for every target that is really hit, and none for skipped
        // ones. A source that replays fixed values therefore has to follow the same order of hits.
        const int32_t step = variance_step(next_variance_value());
        const int32_t damage = final_damage(d, step, config_or(44, 0.0) * 1.0, limit);

        // The first of the pair is HP and the second is MP. Both are handed back together, so the
        // one that is not hit must keep the value just read. The record takes the full damage,
        // even when it is more than the unit had left.
        auto vitals = target->current_vitals();
        if (attack.vital == 2) {
            vitals.second -= float(damage);
            t.mp_change -= float(damage);
        } else {
            vitals.first -= float(damage);
            t.hp_change -= float(damage);
        }
        target->change_vitals(vitals.first, vitals.second);
        if (float(chain_value) > t.chain_bonus) t.chain_bonus = float(chain_value);
        t.changed = 1;

        // The user is tested anew for each target, because reflection from an earlier one may have
        // brought it down, and a fallen user must not drain itself back up.
        if (attack.vital == 1 && user.is_alive()) {
            double drain = addscl_sum(user_commands, 18, double(damage));
            if (drain > 0.0) {
                const double recovery = 1.0 + double(difficulty.value[result.user.side == 1 ? 2 : 4]);
                // Halves go to the even number: damage 50 with a drain scale of 0.25 and a
                // recovery factor of 1 is 12.5 and gives 12. A positive drain that rounds to 0
                // still gives 1.
                float gain = round_half_even(float(drain * recovery));
                if (gain < 1.0f) gain = 1.0f;
                auto uv = user.current_vitals();
                uv.first += gain;
                user.change_vitals(uv.first, uv.second);
                result.user.hp_change += gain;
                result.user.changed = 1;
            }
        }
        // Only a target that survives the hit reflects damage. The loss is at least 1 and, unlike
        // the drain, is not changed by the difficulty. The user's vitals are read again here
        // because the drain above may have changed them.
        if (target->is_alive() && attack.vital == 1) {
            const double reflect = addscl_sum(target_commands, 19, double(damage));
            if (reflect > 0.0 && user.data) {
                float loss = round_half_even(float(reflect));
                if (loss < 1.0f) loss = 1.0f;
                auto uv = user.current_vitals();
                uv.first -= loss;
                user.change_vitals(uv.first, uv.second);
                result.user.hp_change -= loss;
                result.user.changed = 1;
            }
        }
        // Tested again after the reflection. A target brought down by the damage keeps its
        // conditions and takes no ailments from this hit.
        if (target->is_alive()) hit_side_effects(attack, result, user, t, *target, user_commands, target_commands,
                                                 physical && unlimited, reflected);
        // Several ailments and earlier procedures may have added the same code, so the list is put
        // in order and each code is kept once.
        std::sort(t.codes.begin(), t.codes.end());
        t.codes.erase(std::unique(t.codes.begin(), t.codes.end()), t.codes.end());
    }
    // Reflected conditions wait until all targets are done, so they reach the user after the last
    // hit and not between two targets.
    land_sent_back_conditions(user, result, reflected);
}

namespace {

double recovery_factor(int32_t side, int32_t vital) {
    // Values 3 and 4 (side 1 HP, MP) and 5 and 6 (side 2) of the difficulty record.
    const int32_t slot = (side == 1 ? 2 : 4) + (vital == 2 ? 1 : 0);
    return 1.0 + double(difficulty_record().value[slot]);
}

// Kills the unit, or leaves it 1 HP when spared and alive at the start of the action.
void bring_down(unit::unit_t& unit, unit_data_t& record, bool spare) {
    auto v = unit.current_vitals();
    // The record tells whether the unit was alive at the start, which its current HP no longer
    // shows once earlier procedures have run. The kill mark is set only when HP really goes to 0.
    if (spare && record.was_alive) {
        v.first = 1.0f;
    } else {
        v.first = 0.0f;
        record.kill_mark = 1;
    }
    unit.change_vitals(v.first, v.second);
    record.changed = 1;
}

// The HP a rebirth gives a unit of the side with max_hp: add + scale x max_hp
// (halves to even), grown by the side's HP recovery factor when positive,
// at least 1.
double rebirth_amount(const rebirth_proc_t& rebirth, float max_hp, int32_t side) {
    // Only the scaled part is rounded, before the fixed part and the factor. Scale 0.5 of 101 HP
    // is 50.5 and becomes 50; with add 10 and a factor of 1.5 the result is 90.
    const float x = round_half_even(rebirth.scale * max_hp);
    double v = double(rebirth.add) + double(x);
    if (v > 0.0) v *= recovery_factor(side, 1);
    return v < 1.0 ? 1.0 : v;
}

}  // namespace

void run_rebirth(const rebirth_proc_t& rebirth, result_t&, std::vector<target_data_t>& targets) {
    // All targets are marked in a pass of their own, so the ones skipped below are marked as well.
    for (target_data_t& t : targets) t.touched = 1;
    for (target_data_t& t : targets) {
        std::shared_ptr<unit::unit_t> target = t.unit_ref.lock();
        if (!t.hit || !target || !target->data) continue;
        const double v = rebirth_amount(rebirth, target->total_status().max_hp, t.side);
        auto vitals = target->current_vitals();
        vitals.first += float(v);
        target->change_vitals(vitals.first, vitals.second);
        t.hp_change += float(v);
        t.changed = 1;
    }
}

void run_kill(const kill_proc_t& kill, result_t& result, unit::unit_t& user, std::vector<target_data_t>& targets,
              const skill_t& skill, int32_t index, bool is_last) {
    // A skill that kills its own user ignores the target list altogether: no target is touched and
    // no deck is used.
    if (kill.self) {
        if (user.data) bring_down(user, result.user, kill.spare != 0);
        return;
    }
    deck_set_t& decks = unit_state_of(user)->kill_decks;
    for (target_data_t& t : targets) {
        t.touched = 1;
        std::shared_ptr<unit::unit_t> target = t.unit_ref.lock();
        if (!target || !target->data) continue;
        if (counter_check(result, user, t, skill, index)) continue;
        if (!t.hit) continue;
        double p = t.class_index >= 1 && t.class_index <= 3 ? double(kill.chance[t.class_index - 1]) : 0.0;
        // A protected target keeps its place in the loop but gets a chance of 0, so the failed
        // roll below treats it like any other miss.
        if (is_limited(damage_limit(user, *target))) p = 0.0;
        if (roll_chance(decks, p))
            bring_down(*target, t, kill.spare != 0);
        else if (index == 0 && is_last)
            t.hit = 0;
    }
}

void run_delete_condition(const del_condition_proc_t& procedure, std::vector<target_data_t>& targets) {
    for (target_data_t& t : targets) {
        std::shared_ptr<unit::unit_t> target = t.unit_ref.lock();
        if (!t.hit || !target) continue;
        if (auto* conditions = target->conditions()) conditions->remove_condition(procedure.condition);
        // The target is marked as changed whether or not it had the condition.
        t.changed = 1;
    }
}

namespace {

// These helpers let one code path serve both vitals: 2 selects MP and any other value HP.
// change_of returns a reference, so callers can add straight to the record.
float vital_of(const std::pair<float, float>& v, int32_t vital) { return vital == 2 ? v.second : v.first; }
void set_vital(std::pair<float, float>& v, int32_t vital, float value) { (vital == 2 ? v.second : v.first) = value; }
float& change_of(unit_data_t& record, int32_t vital) { return vital == 2 ? record.mp_change : record.hp_change; }
float max_of(const unit::unit_t& unit, int32_t vital) {
    const status_t s = unit.total_status();
    return vital == 2 ? s.max_mp : s.max_hp;
}

// Halves go to the even number, so 2.5 gives 2, and 0.3 is lifted to 1. It would also lift 0 or a
// negative value to 1, which is why callers test for a positive amount first.
double rounded_at_least_one(double v) {
    const float r = round_half_even(float(v));
    return r < 1.0f ? 1.0 : double(r);
}

// The recovery of one target in modes 0, 1 and 3 (mode 2 has none), from
// the user's and the target's total status and the target's side.
double repair_amount(const repair_proc_t& repair, const status_t& user, const status_t& target, int32_t target_side,
                     const ronsel::skill_t& skill) {
    const int32_t vital = repair.vital == 2 ? 2 : 1;
    const double factor = recovery_factor(target_side, vital);
    switch (repair.mode) {
        case 0: {
            const bt_skill_t* record = skill.record;
            const bool physical = record && (record->flags & 0x8000u) != 0;
            float scale = record ? record->power_scale : 0.0f;
            if (std::isnan(scale)) scale = -1.0f;
            const double source = physical ? user.attack : user.intelligence;
            const double s = skill_power(source, scale, record ? record->power_add : 0.0f);
            // Written as a negated comparison so that NaN gives no recovery too, instead of
            // passing on into the unit's vitals.
            if (!(s > 0.0)) return 0.0;
            // With a power of 40, a config bonus of 0.25 and a factor of 1.5 this gives (10 + 40)
            // x 1.5 = 75.
            return rounded_at_least_one((s * config_or(59, 0.0) + s) * factor);
        }
        case 1: {
            const double s = double(vital == 2 ? target.max_mp : target.max_hp) * double(repair.ratio);
            return s > 0.0 ? rounded_at_least_one(s * factor) : 0.0;
        }
        // Mode 3 takes the skill's MP cost as the amount and leaves it unrounded; run_repair
        // rounds the part that is charged afterwards.
        case 3: return skill.mp_cost > 0 ? double(skill.mp_cost) * factor : 0.0;
        default: return 0.0;
    }
}

}  // namespace

void run_repair(const repair_proc_t& repair, result_t& result, unit::unit_t& user,
                std::vector<target_data_t>& targets, const skill_t& skill) {
    const int32_t vital = repair.vital == 2 ? 2 : 1;
    // Mode 2 gives the user what the targets have lost. It compares the vital stored in each
    // record with the current one, so it only has an effect after a procedure that lowered them.
    if (repair.mode == 2) {
        double lost = 0.0;
        for (target_data_t& t : targets) {
            std::shared_ptr<unit::unit_t> target = t.unit_ref.lock();
            if (!t.hit || !target || !target->data) continue;
            const float start = vital == 2 ? t.mp : t.hp;
            // A target that gained counts as 0, so it cannot eat into the others. Losses of 30 and
            // 12 beside a gain of 20 add up to 42.
            lost += std::max(0.0, double(start) - double(vital_of(target->current_vitals(), vital)));
        }
        if (lost > 0.0 && user.data) {
            const double v = rounded_at_least_one(lost * recovery_factor(result.user.side, vital));
            auto uv = user.current_vitals();
            set_vital(uv, vital, vital_of(uv, vital) + float(v));
            user.change_vitals(uv.first, uv.second);
            change_of(result.user, vital) += float(v);
            result.user.changed = 1;
            result.recovery_mark = 1;
        }
        return;
    }
    for (target_data_t& t : targets) t.touched = 1;
    double paid = 0.0;
    for (target_data_t& t : targets) {
        std::shared_ptr<unit::unit_t> target = t.unit_ref.lock();
        if (!t.hit || !target || !target->data) continue;
        double amount = repair_amount(repair, user.total_status(), target->total_status(), t.side, skill);
        auto v = target->current_vitals();
        const float before = vital_of(v, vital);
        float after = float(double(before) + amount);
        // Only mode 3 is cut to the maximum here, and its amount becomes the real gain. The other
        // modes hand the full sum to change_vitals and record the full amount.
        if (repair.mode == 3) {
            after = std::min(after, max_of(*target, vital));
            amount = double(after) - double(before);
            result.recovery_mark = 1;
        }
        set_vital(v, vital, after);
        target->change_vitals(v.first, v.second);
        change_of(t, vital) += float(amount);
        t.changed = 1;
        if (repair.mode == 0) {
            const float chain_value = float(config_or(58 + std::clamp(t.chain_b, 0, 9), 0.0));
            if (t.chain_bonus < chain_value) t.chain_bonus = chain_value;
            // Mode 0 never adds to the amount paid, so its targets stop here.
            continue;
        }
        double gained = double(trunc_to_int32(double(after) - double(before)));
        // The cost paid back leaves the difficulty's recovery factor out.
        if (repair.mode == 3)
            gained = double(round_half_even(divide_by_table_entry(difficulty_record().value, float(gained),
                                                                  t.side == 1 ? 1 : 2, vital == 2 ? 1 : 0)));
        paid += gained;
    }
    const bt_skill_t* record = skill.record;
    // With this flag the user pays MP for the recovery, whichever vital was restored. The vitals
    // are read again because the user may have been one of the targets.
    if (repair.mode != 0 && record && (record->flags2 & 0x8000000u) != 0 && paid > 0.0 && user.data) {
        auto uv = user.current_vitals();
        uv.second = mp_after_recovery_cost(uv.second, paid);
        user.change_vitals(uv.first, uv.second);
        result.user.changed = 1;
    }
}

namespace {

constexpr int32_t kAnyAilment = 0x2800001;

// One pass of reflection (kind 10, to sent_back) or immunity (kind 9).
void screen_conditions(unit::unit_t& target, int32_t kind, bool hostile, deck_sets_t& decks,
                       std::vector<int32_t>& ids, std::vector<int32_t>* sent_back) {
    passiveinf::command_counts_t commands;
    target.collect_kind(commands, kind);
    for (const auto& [command, count] : commands) {
        const auto* c = dynamic_cast<const passiveinf::condition_command_t<0>*>(command.get());
        if (!c || c->kind != kind || c->condition == 0) continue;
        // The group entry needs no roll. It takes out all conditions flagged 0x2, on the same side
        // only those also flagged 0x80, and ends the pass, since later commands are not looked at.
        // Ids without a record stay in the list.
        if (c->condition == kAnyAilment) {
            std::vector<int32_t> kept;
            for (int32_t id : ids) {
                const bt_condition_t* r = find_bt_condition(id);
                const bool moves = r && (r->flags & 0x2u) && (hostile || (r->flags & 0x80u));
                if (!moves) kept.push_back(id);
                else if (sent_back) sent_back->push_back(id);
            }
            ids = std::move(kept);
            return;
        }
        const bt_condition_t* r = find_bt_condition(c->condition);
        // A condition from the unit's own side goes through unless it is flagged 0x80, so
        // reflection and immunity do not normally stop it.
        if (!hostile && !(r && (r->flags & 0x80u))) continue;
        auto it = std::find(ids.begin(), ids.end(), c->condition);
        if (it == ids.end()) continue;
        for (int32_t i = 0; i < count; ++i) {
            if (!roll_chance(deck_set_for(decks, c->condition), double(c->scale))) continue;
            if (sent_back) sent_back->push_back(c->condition);
            // erase makes the iterator invalid, so the break has to follow. One command takes out
            // one occurrence of its condition, however many copies remain.
            ids.erase(it);
            break;
        }
    }
}

}  // namespace

std::vector<int32_t> apply_conditions(int32_t user_side, target_data_t& t, std::vector<int32_t>& ids,
                                      std::vector<int32_t>* sent_back) {
    std::vector<int32_t> applied;
    std::shared_ptr<unit::unit_t> target = t.unit_ref.lock();
    if (ids.empty() || !target) return applied;
    const bool hostile = user_side != t.side;
    unit_state_t& state = *unit_state_of(*target);
    // Reflection runs before immunity, so a target with both sends the condition back instead of
    // swallowing it. Both passes shorten the caller's ids, and only what survives them is added.
    screen_conditions(*target, 10, hostile, state.resist_decks_a, ids, sent_back);
    screen_conditions(*target, 9, hostile, state.resist_decks_b, ids, nullptr);
    // Sorting makes the conditions go on in rising order of id, whatever order the commands
    // produced them in.
    std::vector<int32_t> order = ids;
    std::sort(order.begin(), order.end());
    for (int32_t id : order) {
        const bt_condition_t* record = find_bt_condition(id);
        auto* conditions = target->conditions();
        if (!record || !conditions) continue;
        // A condition that the unit refuses is left out of both the record and the returned list,
        // so callers can read an empty result as nothing took hold.
        if (!conditions->add_condition(*record, t.class_index)) continue;
        t.changed = 1;
        t.added_conditions.push_back(id);
        applied.push_back(id);
    }
    return applied;
}

void run_add_condition(const add_condition_proc_t& procedure, result_t& result, unit::unit_t& user,
                       std::vector<target_data_t>& targets, const skill_t& skill, int32_t index, bool is_last) {
    const bt_condition_t* record = find_bt_condition(procedure.condition);
    if (!record) return;
    const bool blocked_by_limit = (record->flags & 0x2u) || (skill.record && (skill.record->flags & 0x200u));
    deck_set_t& decks = deck_set_for(unit_state_of(user)->condition_decks, procedure.condition);
    std::vector<int32_t> sent_back;
    for (target_data_t& t : targets) {
        std::shared_ptr<unit::unit_t> target = t.unit_ref.lock();
        if (!t.hit || !target) continue;
        const int32_t k = std::clamp(t.class_index, 1, 3);
        double p = procedure.chance[k - 1];
        // NaN in the procedure means that it sets no chance of its own. A condition flagged 0x10
        // then always succeeds on the user's own side; otherwise the condition's class chance
        // applies, with NaN there as 0.
        if (std::isnan(p)) {
            if ((record->flags & 0x10u) && t.side == result.user.side) p = 1.0;
            else p = std::isnan(record->class_chance(k)) ? 0.0 : double(record->class_chance(k));
        }
        const bool limited = is_limited(damage_limit(user, *target));
        // Protection stops only conditions flagged 0x2 or skills flagged 0x200. Others keep their
        // chance on a limited target.
        if (blocked_by_limit && limited) p = 0.0;
        std::vector<int32_t> ids;
        if (roll_chance(decks, p)) ids.push_back(procedure.condition);
        const std::vector<int32_t> applied = apply_conditions(result.user.side, t, ids, &sent_back);
        // A condition that was rolled but reflected or refused counts as a miss here as well. A
        // limited target keeps its hit, and so does any target when the skill has further
        // procedures.
        if (applied.empty() && index == 0 && is_last && !limited) t.hit = 0;
    }
    land_sent_back_conditions(user, result, sent_back);
}

namespace {
// Counts for users without a field; the reset starts it at 0 again.
uint64_t g_field_serial = 0;
const foundation::StateReset kFieldSerialReset("battle.calculator.field_serial", foundation::kSubsystemLayer,
                                               [] { g_field_serial = 0; });
}  // namespace

void run_field_condition(const field_condition_proc_t& procedure, result_t& result, unit::unit_t& user,
                         std::vector<target_data_t>& targets) {
    if (user.field) user.field->set_field_condition(procedure.condition);
    // Numbered by the battle's field state, as the upkeep numbers its own.
    result.field_condition =
        unit::make_visual_condition(user.field ? user.field->field_serial() : g_field_serial, procedure.condition);
    // Targets that no procedure has touched get -1. Those already marked keep their mark, so the
    // order of procedures within a skill matters here.
    for (target_data_t& t : targets)
        if (t.touched == 0) t.touched = -1;
}

bool repair_check(const repair_proc_t& repair, unit::unit_t& user, const skill_t& skill,
                  std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                  std::vector<std::shared_ptr<unit::unit_t>>& candidates) {
    // Mode 2 has nothing to choose by, so both lists stay as they are and the result is false.
    if (repair.mode == 2) return false;
    const int32_t vital = repair.vital == 2 ? 2 : 1;
    const double other = config_or(vital == 2 ? 54 : 53, 0.75);
    double self = config_or(vital == 2 ? 52 : 51, 0.25);
    // The flag puts the user's own threshold halfway to the others': 0.25 and 0.75 give 0.5.
    if (skill.record && (skill.record->flags2 & 0x4000000u)) self = (self + other) / 2.0;
    std::vector<std::shared_ptr<unit::unit_t>> rest;
    for (auto& c : candidates) {
        if (!c || !c->data) continue;
        const double top = double(max_of(*c, vital));
        // A unit without a maximum counts as full. At 60 of 100 and the default thresholds another
        // unit is accepted, 0.6 being under 0.75, but the user is not, 0.6 being over 0.25.
        const double share = top > 0.0 ? double(vital_of(c->current_vitals(), vital)) / top : 1.0;
        if (share <= (c.get() == &user ? self : other)) accepted.push_back(c);
        else rest.push_back(c);
    }
    // Refused units stay behind as candidates, while empty entries and units without data drop out
    // of both lists.
    candidates = std::move(rest);
    return true;
}

}  // namespace ronsel::battle::calculator

namespace ronsel::battle::calculator {

namespace {

constexpr int32_t kSlowingCondition = 0x2000049;

// Every live unit of the user's battle, in roster order.
template <typename Visit>
void for_each_live_unit(unit::unit_t& user, Visit&& visit) {
    if (!user.field) return;
    user.field->roster().walk([&](const std::shared_ptr<unit::unit_t>& u) {
        if (u->is_alive()) visit(*u);
    });
}

}  // namespace

int32_t excluded_side(const bt_condition_t& record, int32_t user_side) {
    // 0 means that no side is kept off. Flag 0x40 swaps the roles of 0x2 and 0x20: for a user on
    // side 1, flags 0x12 exclude side 1 and flags 0x52 exclude side 2. When both bits are set, the
    // user's own side is the one excluded.
    if ((record.flags & 0x10u) == 0) return 0;
    const bool swapped = (record.flags & 0x40u) != 0;
    const bool keep_off_other = (record.flags & (swapped ? 0x2u : 0x20u)) != 0;
    const bool keep_off_own = (record.flags & (swapped ? 0x20u : 0x2u)) != 0;
    if (keep_off_own) return user_side;
    if (keep_off_other) return user_side == 1 ? 2 : 1;
    return 0;
}

bool add_condition_check(const add_condition_proc_t& procedure, unit::unit_t& user,
                         std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                         std::vector<std::shared_ptr<unit::unit_t>>& candidates) {
    const bt_condition_t* record = find_bt_condition(procedure.condition);
    if (!record) return true;
    if (procedure.condition == kSlowingCondition) {
        int32_t same_side = 0;
        const unit::unit_t* slowest = nullptr;
        float lowest = 0.0f;
        for_each_live_unit(user, [&](unit::unit_t& u) {
            if (u.side == user.side) ++same_side;
            const float agility = u.data ? u.total_status().agility : 0.0f;
            // The strict comparison keeps the first unit in roster order on a tie, so a user who
            // shares the lowest agility but stands later is not the slowest.
            if (!slowest || agility < lowest) {
                slowest = &u;
                lowest = agility;
            }
        });
        // A user who is the last one alive on its side and is not the slowest accepts nobody for
        // this condition.
        if (same_side == 1 && user.is_alive() && slowest != &user) return true;
    }
    const int32_t excluded = excluded_side(*record, user.side);
    for (const auto& c : candidates)
        if (c && !c->has_condition(procedure.condition) && c->side != excluded) accepted.push_back(c);
    return true;
}

bool delete_condition_check(const del_condition_proc_t& procedure,
                            std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                            std::vector<std::shared_ptr<unit::unit_t>>& candidates) {
    for (const auto& c : candidates)
        if (c && c->has_condition(procedure.condition)) accepted.push_back(c);
    return true;
}

bool field_condition_check(const field_condition_proc_t& procedure, unit::unit_t& user, const skill_t& skill,
                           std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                           std::vector<std::shared_ptr<unit::unit_t>>& candidates) {
    const int32_t current = user.field ? user.field->field_condition() : 0;
    // Without the flag the lists stay untouched and the result tells whether the procedure's
    // condition is already the current one. With it the result is true and the lists carry the
    // answer.
    if (!skill.record || (skill.record->flags2 & 0x2000000u) == 0) return current == procedure.condition;
    const bt_condition_t* record = find_bt_condition(procedure.condition);
    if (record && record->field_condition == current)
        accepted.insert(accepted.end(), candidates.begin(), candidates.end());
    else
        accepted.clear();
    candidates.clear();
    return true;
}

double summon_chance(const phase::reinforcement_settings_t& rule, int32_t live_others) {
    // A rule without a positive maximum allows one unit.
    if (live_others > std::max(1, rule.largest_count)) return -1.0;
    return double(phase::reinforcement_chance(rule, live_others));
}

void run_summon(const summon_proc_t& summon, result_t& result) {
    if (summon.group < 1) return;
    // The battle's reinforcement call brings battle units.
    for (const std::weak_ptr<unit::unit_t>& added : phase::turn_phases().add_reinforcements(summon.group))
        if (std::shared_ptr<unit::unit_t> unit = added.lock()) result.summoned.push_back(std::move(unit));
}

bool summon_check(unit::unit_t& user, std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                  std::vector<std::shared_ptr<unit::unit_t>>& candidates) {
    // The generator is shared by all calls and, unlike the variance generator, is not restarted by
    // a state reset.
    static xorshift128_t generator;  // seeded from the clock at its first use
    int32_t others = 0;
    for_each_live_unit(user, [&](unit::unit_t& u) {
        // Only live units off side 1 count towards the limit, whichever side the user is on.
        if (u.side != 1) ++others;
    });
    const double p = summon_chance(phase::turn_phases().reinforcement_settings(), others);
    if (p >= 0.0 && uniform_real(generator) <= p)
        accepted.insert(accepted.end(), candidates.begin(), candidates.end());
    else
        accepted.clear();
    candidates.clear();
    return true;
}

}  // namespace ronsel::battle::calculator

namespace ronsel::battle::calculator {

namespace {

// Raises one vital of a member by part, within its maximum; parts of 0 or
// less change nothing.
void raise_vital(unit_dat_t& member, int32_t vital, double part) {
    // The negated test turns away NaN as well as 0 and negative parts.
    if (!(part > 0.0)) return;
    const status_t top = member.total_status();
    if (vital == 2)
        member.set_mp(std::min(float(double(member.current_mp()) + part), top.max_mp));
    else
        member.set_hp(std::min(float(double(member.current_hp()) + part), top.max_hp));
}

}  // namespace

void apply_field_magic(const std::shared_ptr<unit_dat_t>& caster,
                       const std::vector<std::shared_ptr<unit_dat_t>>& targets, const ronsel::skill_t& skill,
                       int32_t first_cost) {
    if (!caster) return;
    // The cost is taken once, before any effect, so MP that the caster restores to itself is added
    // to what is left after paying.
    if (first_cost > 0) caster->set_mp(mp_after_recovery_cost(caster->current_mp(), double(first_cost)));
    const bool on_the_down = skill.record && (skill.record->flags2 & 0x1u) != 0;
    for (const std::unique_ptr<procedure_t>& p : build_procedures(skill.id, caster->race_id())) {
        // Only code 2, repair, and code 3, rebirth, work here. The static casts below depend on
        // this filter.
        if (!p || (p->code() != 2 && p->code() != 3)) continue;
        for (const std::shared_ptr<unit_dat_t>& member : targets) {
            // A skill with the flag reaches only fallen members and one without it only living
            // ones. The test runs anew for each procedure, so it follows changes made by the one
            // before.
            if (!member || member->is_alive() == on_the_down) continue;
            if (p->code() == 2) {
                const auto& repair = static_cast<const repair_proc_t&>(*p);
                // Mode 2 restores what targets lost during an action, and there is no such record
                // here.
                if (repair.mode == 2) continue;
                const double amount =
                    repair_amount(repair, caster->total_status(), member->total_status(), 1, skill);
                raise_vital(*member, repair.vital == 2 ? 2 : 1, amount);
            } else {
                const auto& rebirth = static_cast<const rebirth_proc_t&>(*p);
                raise_vital(*member, 1, rebirth_amount(rebirth, member->total_status().max_hp, 1));
            }
        }
    }
}

}  // namespace ronsel::battle::calculator
