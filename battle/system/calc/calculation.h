// The calculation of one turn: the commands the input gathered (and the
// automatic commands of the units that have none) become the ordered list of
// action results. The calculation changes the units as it goes, so later
// actions see what earlier ones did: guards, hit tests, reactions (inserted
// as commands of their own or evaluated at once as a follow-up, never
// nested), followers that leave with their leader, the re-ordering of the
// party's waiting commands after a kill, the party's preferred targets, and
// the stop when the battle is decided or the party escapes.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "battle/system/calc/action_order.h"
#include "battle/system/calc/evaluation.h"
#include "battle/system/calc/records.h"
#include "battle/system/presentation_inputs.h"

namespace ronsel::battle {
class system_t;
}

namespace ronsel::battle::calculator {

// The guard command: it takes no action and makes its user's attackers
// strike a guarding unit this turn.
inline constexpr int32_t kGuardSkill = 0x1000051;

using command_list_t = std::vector<std::shared_ptr<command_t>>;

// The base of what keeps a turn's orders for the calculation.
class logical_orders_t {};

// What one turn's calculation is handed by the input: the orders given, and
// the units of the turn in their predicted order. The action phase passes
// both through the presentation's calculation port.
class commands_t {
public:
    command_list_t commands;
    unit_refs_t units;
};

// ---- target predicates of the input and the calculation

// A unit may be chosen for a skill when it is on side 1, or when it is alive
// (down, for a skill whose record has second-flag bit 0x1).
bool may_be_chosen(const unit::unit_t& unit, const bt_skill_t* record);
// The same, and the unit stands on the side the skill aims at.
bool may_be_chosen_on_side(const unit::unit_t& unit, const skill_t& skill);

// The units of the list, in list order, that stand on one of the cells and
// may be chosen for the skill.
std::vector<std::shared_ptr<unit::unit_t>> units_in_cells(const skill_t& skill, std::vector<grid_t> cells,
                                                          const unit::unit_list_t& units);

// ---- hit determination

// Sets the hit flag of every target of an action from the skill record's
// second flag word: the escape draw (bit 0x4), the plain hit (alive, or down
// on side 1 with bit 0x1) with the evasion passives of both-sides skills,
// then the half chance (bit 0x8) or the accuracy draw (bit 0x2).
void hit_test(result_t& result, unit::unit_t& user, std::vector<target_data_t>& targets, const skill_t& skill);

// The escape-type actions' shared chance source (1000 slots).
chance_cache_t& escape_chances();

// ---- order of the actions

// The entries in their acting order and the element runs found in it (first
// and last unit of each run, for display).
struct ordering_t {
    struct run_t {
        unit::unit_t* first = nullptr;
        unit::unit_t* last = nullptr;
        friend bool operator==(const run_t&, const run_t&) = default;
    };
    std::vector<run_t> runs;
    std::vector<order_entry_t> order;
};

// Orders entries: the others by the keys, then each player-controlled entry
// in input order, right after the last fixed entry when the two chain (same
// element on a shared target), else where the keys put it but never before
// that entry.
ordering_t order_actions(std::vector<order_entry_t> entries);

// ---- automatic commands

// What the automatic choice reads of the battle.
struct aim_context_t {
    const unit::unit_list_t* units = nullptr;
    std::array<int32_t, 2> fronts{};
    // The party's preferred targets (side-1 users only); null: none.
    const std::vector<std::shared_ptr<unit::unit_t>>* preferred = nullptr;
};

// A command of the unit with the skill when the unit may use it and the
// automatic aim finds an aim (or targets are not required); else none.
std::shared_ptr<command_t> make_command(unit::unit_t& unit, const permission_set_t& permission,
                                        const ronsel::skill_t& skill, const aim_context_t& context,
                                        bool targets_required);

// The decision of a unit without a chosen command: one candidate is used
// directly; of several, first the remembered skills in shuffled order, then
// draws of the weighted skill lottery; last the normal attack.
std::shared_ptr<command_t> automatic_command(unit::unit_t& unit, const permission_set_t& permission,
                                             const aim_context_t& context);

// ---- the turn

// Every existing unit of the battle's roster, in roster order.
unit::unit_list_t battle_units(system_t& battle);

// The results of one turn in evaluation order. The battle (may be null in
// tests without one) answers the outcome, keeps the result and the party's
// preferred targets.
result_list_t calculate(command_list_t commands, const unit_refs_t& acting, const unit::unit_list_t& units,
                        system_t* battle);

// The presentation's view of a result.
std::shared_ptr<action_view_t> view_of(const result_t& result);

// The calculation behind the action phase: the orders and the unit order of
// the input; the battle is the one of the acting units.
calculation_t calculate_turn(commands_t* orders, commands_t* unit_order);

}  // namespace ronsel::battle::calculator
