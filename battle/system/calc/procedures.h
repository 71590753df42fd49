// The procedures of the active table that are built so far, run by the
// procedure port: each works on the result and the action's targets.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "battle/system/calc/records.h"
#include "battle/system/turn_chain.h"

namespace ronsel::battle::calculator {

// Escape: the result's escape becomes 1 when at least one target is hit,
// else -1.
void run_escape(result_t& result, const std::vector<target_data_t>& targets);

}  // namespace ronsel::battle::calculator

namespace ronsel::battle::calculator {

// The damage limit of target against user: the protection the encounter's
// rules give the target's race against the user's race (infinity: none).
float damage_limit(const unit::unit_t& user, const unit::unit_t& target);
// Whether a limit protects its target: any value below the largest finite
// real. A protected target takes at most the limit, is never killed outright
// and receives no hostile condition.
bool is_limited(float limit);

// Whether target answers the action with a counter that replaces being hit;
// a counter that fires puts the target among the result's reactors.
bool counter_check(result_t& result, unit::unit_t& user, target_data_t& target, const skill_t& skill,
                   int32_t index);

// The attack: damage to every hit target's HP or MP by the damage
// formula, with counters, criticals, drain and reflected damage.
void run_attack(const attack_proc_t& attack, result_t& result, unit::unit_t& user,
                std::vector<target_data_t>& targets, const skill_t& skill, int32_t index);

// Where the attack's variance draws come from: the attack's own generator,
// seeded from the clock at the first attack of the run, unless a source is
// set (an empty source restores the generator).
using variance_source_t = std::function<uint32_t()>;
void set_variance_source(variance_source_t source);

// Rebirth: every hit target gains add + scale x its maximum HP, grown by
// the difficulty's recovery factor of its side, at least 1.
void run_rebirth(const rebirth_proc_t& rebirth, result_t& result, std::vector<target_data_t>& targets);

// Kill: the user itself, or each hit target on a successful draw; a spared
// unit that was alive keeps 1 HP. A failed draw of a procedure alone in its
// entry counts as a miss.
void run_kill(const kill_proc_t& kill, result_t& result, unit::unit_t& user, std::vector<target_data_t>& targets,
              const skill_t& skill, int32_t index, bool is_last);

// Delete condition: each hit target loses the condition (a group id the
// whole group).
void run_delete_condition(const del_condition_proc_t& procedure, std::vector<target_data_t>& targets);

// Repair: HP or MP recovery by mode (0 power, 1 share of the maximum,
// 2 the user regains what the targets lost, 3 the skill's MP cost). With
// the cost flag the user pays the recovered amount in MP, never below 0.
void run_repair(const repair_proc_t& repair, result_t& result, unit::unit_t& user,
                std::vector<target_data_t>& targets, const skill_t& skill);

// Puts conditions on a target: its reflection passives move ids into
// sent_back, its immunity passives drop ids, the rest are added through its
// conditions object in ascending order. Returns the ids added.
std::vector<int32_t> apply_conditions(int32_t user_side, target_data_t& target, std::vector<int32_t>& ids,
                                      std::vector<int32_t>* sent_back);

// Add condition: each hit target receives the condition on a successful
// draw; what it reflects lands on the user once, at the end.
void run_add_condition(const add_condition_proc_t& procedure, result_t& result, unit::unit_t& user,
                       std::vector<target_data_t>& targets, const skill_t& skill, int32_t index, bool is_last);

// Field condition: the battle's field condition becomes the procedure's;
// the result keeps the new state and targets not yet touched are marked -1.
void run_field_condition(const field_condition_proc_t& procedure, result_t& result, unit::unit_t& user,
                         std::vector<target_data_t>& targets);

// The repair's choice of targets: candidates whose vital is at most the
// threshold share of its maximum (one threshold for the user, one for the
// others). Mode 2 keeps the area's candidates (false).
bool repair_check(const repair_proc_t& repair, unit::unit_t& user, const skill_t& skill,
                  std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                  std::vector<std::shared_ptr<unit::unit_t>>& candidates);

}  // namespace ronsel::battle::calculator

namespace ronsel::battle::calculator {

// The add-condition's choice of targets: nothing without a record of the
// condition, nothing for the slowing condition 0x2000049 when the user
// stands alone on its side and is not the slowest; otherwise every candidate
// that lacks the condition and is not on the side the record's side rule
// excludes. Always true.
bool add_condition_check(const add_condition_proc_t& procedure, unit::unit_t& user,
                         std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                         std::vector<std::shared_ptr<unit::unit_t>>& candidates);

// The side an add-condition record keeps off (0: none) for a user's side.
int32_t excluded_side(const bt_condition_t& record, int32_t user_side);

// The delete-condition's choice: the candidates that have the condition.
bool delete_condition_check(const del_condition_proc_t& procedure,
                            std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                            std::vector<std::shared_ptr<unit::unit_t>>& candidates);

// The field-condition's choice: without the whole-field bit of the skill,
// true (nothing to target) when the field already has the condition; with
// it, every candidate when the condition's required field condition holds.
bool field_condition_check(const field_condition_proc_t& procedure, unit::unit_t& user, const skill_t& skill,
                           std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                           std::vector<std::shared_ptr<unit::unit_t>>& candidates);

// The chance of a summon with live_others live units off side 1 under the
// group's reinforcement rule (the same chance as the turn end's call);
// negative when the count is above the maximum.
double summon_chance(const phase::reinforcement_settings_t& rule, int32_t live_others);

// Summon: the battle brings in up to `group` units (the procedure's group is
// the number of units the call brings); those that came join the result's
// summoned list in the order they came. A group below 1 brings none.
void run_summon(const summon_proc_t& summon, result_t& result);

// The summon's choice: every candidate when a draw falls within the summon
// chance, else nothing. Always true.
bool summon_check(unit::unit_t& user, std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                  std::vector<std::shared_ptr<unit::unit_t>>& candidates);

}  // namespace ronsel::battle::calculator

namespace ronsel::battle::calculator {

// The use of a skill outside battle, on party data: the caster pays
// first_cost in MP (when above 0); then each procedure of the skill's list
// for the caster runs on the chosen members that are alive (those that are
// down instead, when the skill record's second flag word has bit 0x1): a
// repair (modes 0, 1 and 3) adds its amount to the vital it names, a rebirth
// revives by its rule, both with the recovery factors of the player's side
// and within the member's maximum. Other procedures do nothing here.
void apply_field_magic(const std::shared_ptr<unit_dat_t>& caster,
                       const std::vector<std::shared_ptr<unit_dat_t>>& targets, const ronsel::skill_t& skill,
                       int32_t first_cost);

}  // namespace ronsel::battle::calculator
