// The records that pass between the calculator's stages: the chosen command,
// the request of one evaluation, the result of one action with one record per
// affected unit, the per-unit random state all evaluations of a unit share,
// the list of weak unit references kept across calculations, and the
// procedure objects into which each skill's entry of the active table turns.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "battle/system/calc/logical_user.h"
#include "battle/system/calc/target_area.h"
#include "battle/system/unit_body.h"
#include "foundation/system/lottery.h"
#include "foundation/system/random.h"

namespace ronsel {
class packed_value_t;
}

namespace ronsel::battle::unit {

// The field's condition for the presentation: a serial number and the
// condition's record (null when it has none).
struct visual_condition_t {
    uint64_t serial = 0;
    int32_t condition = 0;
    const bt_condition_t* data = nullptr;
};

// Advances the field's serial counter and keeps the new value with the condition.
std::shared_ptr<visual_condition_t> make_visual_condition(uint64_t& serial_counter, int32_t condition);

}  // namespace ronsel::battle::unit

namespace ronsel::battle::calculator {

using unit_ref_t = std::weak_ptr<unit::unit_t>;
using unit_refs_t = std::vector<unit_ref_t>;

// A chance-deck set (resolution 1000 unless made otherwise).
using deck_set_t = chance_cache_t;
using deck_sets_t = std::map<int32_t, deck_set_t>;

// The set of a key, made with resolution 1000 when missing.
deck_set_t& deck_set_for(deck_sets_t& sets, int32_t key);

// Per-unit random state and counters, made on first use and kept by the unit.
struct unit_state_t {
    std::map<int32_t, std::map<int32_t, int32_t>> revival_uses;
    std::vector<int32_t> candidate_ids;
    std::vector<int32_t> candidate_levels;
    lottery_t<int32_t> skill_lottery;
    std::set<int32_t> id_set;
    xorshift128_t rng_b;
    deck_set_t hit_decks;
    deck_set_t kill_decks;
    deck_sets_t condition_decks;
    deck_sets_t resist_decks_b;
    deck_sets_t resist_decks_a;
    deck_set_t death_decks;
    lottery_t<int32_t> ailment_lottery;
    xorshift128_t aim_rng;
};

// The unit's state, made when it has none yet.
const std::shared_ptr<unit_state_t>& unit_state_of(unit::unit_t& unit);

// What the calculator knows about one unit before and after an action.
struct unit_data_t {
    unit_ref_t unit_ref;
    unit::unit_t* unit = nullptr;
    std::shared_ptr<unit_state_t> state;
    int32_t side = 0;
    int32_t class_index = 0;
    float hp_change = 0.0f;
    float mp_change = 0.0f;
    float hp = 0.0f;
    float mp = 0.0f;
    std::vector<int32_t> added_conditions;
    std::vector<int32_t> codes;
    std::shared_ptr<unit::visual_status_t> snapshot;
    uint8_t changed = 0;
    uint8_t was_alive = 0;
    int32_t kill_mark = 0;
    std::shared_ptr<unit_data_t> revival;
};

// A unit's record as it is now: its state, side, class, current vitals and
// whether it is alive.
unit_data_t make_unit_data(unit::unit_t& unit);

// One target of an action.
struct target_data_t : unit_data_t {
    int32_t chain_a = 0;
    int32_t chain_b = 0;
    int32_t reserved = 0;
    uint8_t hit = 1;
    uint8_t hit_extra = 0;
    uint8_t hit_b = 0;
    int32_t touched = 0;
    float chain_bonus = 0.0f;
    int32_t critical = 0;
};

// The argument of one evaluation; its two lists go to the result.
struct action_request_t {
    unit::unit_t* user = nullptr;
    std::shared_ptr<skill_t> skill;
    const grid_t* aim = nullptr;
    std::vector<grid_t> cells;
    std::vector<std::shared_ptr<unit::unit_t>> targets;
    uint8_t reaction = 0;
};

using change_log_t = std::map<int32_t, int32_t>;
using change_logs_t = std::map<int32_t, change_log_t>;

// The result of one action. The members go in reverse order: the follow-up
// first, the user record last.
struct result_t {
    unit_data_t user;
    const bt_skill_t* skill_record = nullptr;
    uint8_t swap_side = 0;
    int32_t point_type = 0;
    grid_t aim;
    std::vector<grid_t> cells;
    std::unique_ptr<change_log_t> log_a;
    std::unique_ptr<change_log_t> log_b;
    std::unique_ptr<change_logs_t> log_c;
    // The element points the action earned, each with the unit it is credited to.
    std::unique_ptr<field_state_t::credits_t> credits;
    std::shared_ptr<unit::visual_condition_t> field_condition;
    std::vector<target_data_t> targets;
    int32_t reserved_a = 0;
    int32_t escape = 0;
    uint8_t recovery_mark = 0;
    unit_refs_t summoned;
    unit_refs_t flagged_units;
    unit_refs_t dismissed;
    unit_refs_t reactors;
    std::unique_ptr<result_t> follow_up;
    uint8_t reaction = 0;
};

using result_list_t = std::vector<std::shared_ptr<result_t>>;

// The list takes the result over.
void append_result(result_list_t& list, std::unique_ptr<result_t> result);

// One chosen command.
struct command_t {
    command_t(const std::shared_ptr<unit::unit_t>& user, const permission_set_t& permission,
              std::shared_ptr<skill_t> skill, std::shared_ptr<selectable_t> selectable,
              std::shared_ptr<effectable_t> effectable, const grid_t& aim, uint8_t any_permission,
              uint8_t reaction);

    std::weak_ptr<void> link;
    unit_ref_t user;
    std::shared_ptr<skill_t> skill;
    uint8_t any_permission = 0;
    uint8_t forced_a = 0;  // permission byte 3 when made
    uint8_t forced_b = 0;  // permission byte 5 when made
    uint8_t reaction = 0;
    uint8_t replan = 0;
    std::shared_ptr<selectable_t> selectable;
    std::shared_ptr<effectable_t> effectable;
    grid_t aim;
    std::vector<std::shared_ptr<void>> extra_targets;
};

std::shared_ptr<command_t> make_command(const std::shared_ptr<unit::unit_t>& user, const permission_set_t& permission,
                                        std::shared_ptr<skill_t> skill, std::shared_ptr<selectable_t> selectable,
                                        std::shared_ptr<effectable_t> effectable, const grid_t& aim,
                                        uint8_t any_permission, uint8_t reaction);
// The plain form the flow uses for reaction commands.
std::unique_ptr<command_t> make_plain_command(const std::shared_ptr<unit::unit_t>& user,
                                              const permission_set_t& permission, std::shared_ptr<skill_t> skill,
                                              std::shared_ptr<selectable_t> selectable,
                                              std::shared_ptr<effectable_t> effectable, const grid_t& aim,
                                              uint8_t any_permission, uint8_t reaction);

// A candidate reaction.
struct reaction_entry_t {
    std::shared_ptr<unit::unit_t> unit;
    std::shared_ptr<skill_t> skill;
    permission_set_t permission{};
};
void add_reaction_entry(std::vector<reaction_entry_t>& list, std::shared_ptr<unit::unit_t> unit,
                        std::shared_ptr<skill_t> skill, const permission_set_t& permission);

// One list of weak unit references, kept by the battle across calculations.
struct span_t {
    unit_refs_t units;
};
std::shared_ptr<span_t> make_span();

// The selectable region and area of a skill, made with the battle's field rectangles.
std::shared_ptr<selectable_t> make_selectable(const ronsel::skill_t& skill, const grid_t& user_cell,
                                              const std::array<int32_t, 2>& fronts);
std::shared_ptr<selectable_t> make_selectable(int32_t side_code);
std::shared_ptr<effectable_t> make_effectable(const ronsel::skill_t& skill, int32_t user_side,
                                              const grid_t& user_cell);
std::shared_ptr<effectable_t> make_effectable(std::vector<grid_t> cells);

// ---- procedures

// The summary a skill's procedures give of its attack.
struct skill_summary_t {
    bool level_based = false;
    float factor = 1.0f;
    float target_factor = 0.0f;
};

// One step of what a skill does. The kinds are numbered by their code in
// the active table.
class procedure_t {
public:
    virtual ~procedure_t() = default;
    virtual int32_t code() const = 0;
    // Runs the step on the result; index counts the non-empty procedures of
    // the list from 0, is_last marks the last of them.
    virtual void execute(result_t& result, unit::unit_t& user, std::vector<target_data_t>& targets,
                         const skill_t& skill, int32_t index, bool is_last) const;
    // A procedure that narrows candidates moves the units it accepts into
    // accepted and answers true; the default changes nothing.
    virtual bool check(unit::unit_t& user, const skill_t& skill, std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                       std::vector<std::shared_ptr<unit::unit_t>>& candidates) const;
    // Contributes to the skill's summary; the default answers false.
    virtual bool extra(skill_summary_t& out, int32_t skill_id, int32_t key) const;
};

using procedure_list_t = std::vector<std::unique_ptr<procedure_t>>;  // null: an empty slot

class attack_proc_t : public procedure_t {
public:
    int32_t code() const override { return 1; }
    bool extra(skill_summary_t& out, int32_t skill_id, int32_t key) const override;
    int32_t vital = 1;  // 1 HP, 2 MP
    uint8_t level_based = 0;
    float factor = 1.0f;
    float target_factor = 0.0f;
};

class repair_proc_t : public procedure_t {
public:
    int32_t code() const override { return 2; }
    int32_t mode = 0;
    float ratio = 0.0f;
    int32_t vital = 1;
};

class rebirth_proc_t : public procedure_t {
public:
    int32_t code() const override { return 3; }
    float add = 0.0f;
    float scale = 0.0f;
};

class kill_proc_t : public procedure_t {
public:
    int32_t code() const override { return 4; }
    uint8_t self = 0;
    uint8_t spare = 0;
    float chance[3] = {1.0f, 1.0f, 1.0f};  // by class index 1, 2, 3
};

class add_condition_proc_t : public procedure_t {
public:
    int32_t code() const override { return 5; }
    bool extra(skill_summary_t& out, int32_t skill_id, int32_t key) const override;
    int32_t condition = 0;
    uint8_t flag = 0;
    float chance[3];  // NaN: the condition's own chance
    add_condition_proc_t();
};

class del_condition_proc_t : public procedure_t {
public:
    int32_t code() const override { return 6; }
    int32_t condition = 0;
};

class field_condition_proc_t : public procedure_t {
public:
    int32_t code() const override { return 7; }
    int32_t condition = 0;
};

class escape_proc_t : public procedure_t {
public:
    int32_t code() const override { return 8; }
};

class summon_proc_t : public procedure_t {
public:
    int32_t code() const override { return 9; }
    int32_t group = 1;
};

// The procedure of one description of the active table ([code, parameters...]),
// or null when it is no array, is empty or has a code outside 1 to 9.
std::unique_ptr<procedure_t> make_procedure(const packed_value_t& description);

// The procedures and the hit step as the evaluation runs them: the default
// runs the nine procedures and the hit determination; a test may install a
// port of its own.
class procedure_port {
public:
    virtual ~procedure_port() = default;
    virtual void execute(const procedure_t& procedure, result_t& result, unit::unit_t& user,
                         std::vector<target_data_t>& targets, const skill_t& skill, int32_t index, bool is_last);
    virtual bool check(const procedure_t& procedure, unit::unit_t& user, const skill_t& skill,
                       std::vector<std::shared_ptr<unit::unit_t>>& accepted,
                       std::vector<std::shared_ptr<unit::unit_t>>& candidates);
    // The hit determination every action runs before its procedures.
    virtual void hit_test(result_t& result, unit::unit_t& user, const skill_t& skill);
};
procedure_port& procedure_services();
// Null restores the default.
void install_procedure_services(procedure_port* port);

}  // namespace ronsel::battle::calculator
