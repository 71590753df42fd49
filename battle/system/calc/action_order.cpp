/*
 * Turns the commands of a turn into sortable order entries and supplies the comparisons that sort
 * them. A command entry fixes who acts, with what and on whom; the order entry then copies it and
 * adds the keys read from the unit at that moment. The comparisons read only those copied keys, so
 * a later change of agility or permissions does not move an entry until it is made again.
 */
#include "battle/system/calc/action_order.h"

#include <tuple>

#include "battle/data/passive.h"
#include "battle/system/unit_body.h"
#include "battle/data/unit_data.h"

namespace ronsel::battle::calculator {

// The tests come before any change, so a refused command uses up no input number and leaves users
// and out untouched. With the counter at 4, an unforced side-1 command gets 4 and leaves 5; other
// commands keep 0xFFFFFFFF and the counter stays.
bool make_command_entry(const command_t& command, int32_t flow_flag,
                        std::vector<std::shared_ptr<unit::unit_t>> targets, uint32_t& input_counter,
                        std::vector<std::shared_ptr<logical_user_t>>& users, command_entry_t& out) {
    const std::shared_ptr<unit::unit_t> unit = command.user.lock();
    if (!unit || !command.skill || !command.skill->record) return false;
    command_entry_t e;
    e.user = make_logical_user(*unit);
    e.prev_turn_flag = unit->prev_turn_flag ? 1 : 0;
    e.skill_record = command.skill->record;
    e.point_type = command.skill->point_type;
    if (unit->side == 1 && !command.forced_a && !command.forced_b) e.input_order = input_counter++;
    e.flow_flag = flow_flag;
    // Sorts by pointer value, so the same set of targets gives the same list whatever order it
    // came in. The order says nothing about who is hit first.
    std::sort(targets.begin(), targets.end());
    e.targets = std::move(targets);
    // The entry and users share one logical user object, so a change through either is seen by
    // both.
    users.push_back(e.user);
    out = std::move(e);
    return true;
}

// An entry without a user keeps side, can_act and agility at 0 but still gets its priority and
// fixed marks. When there is a user, its permission_ref must be set, as it is read without a test.
order_entry_t make_order_entry(const command_entry_t& entry) {
    order_entry_t o;
    o.user = entry.user;
    o.prev_turn_flag = entry.prev_turn_flag;
    o.skill_record = entry.skill_record;
    o.point_type = entry.point_type;
    o.input_order = entry.input_order;
    o.flow_flag = entry.flow_flag;
    o.targets = entry.targets;
    if (entry.user) {
        o.unit_owner = entry.user->unit_owner;
        o.unit = entry.user->unit;
        const permission_set_t& p = *entry.user->permission_ref;
        o.can_act = may_act(p) ? 1 : 0;
        if (o.unit) {
            o.side = o.unit->side;
            o.quick = collect_passives(*o.unit, {26}).empty() ? 0 : 1;
            // Truncation can create ties: agilities 57.2 and 57.9 both become 57, and the unit
            // number then decides.
            o.agility = o.unit->data ? int32_t(o.unit->total_status().agility) : 0;
            o.player_controlled = (o.side == 1 && !p[3] && !p[5]) ? 1 : 0;
        }
    }
    o.priority_skill = (o.skill_record && (o.skill_record->flags2 & 0x80u)) ? 1 : 0;
    o.fixed = (o.flow_flag || o.input_order != 0xFFFFFFFFu) ? 1 : 0;
    return o;
}

// The tuple is compared from left to right and the larger one goes first, so an earlier key beats
// any lead in a later one: quick 1 with agility 40 acts before quick 0 with agility 120 when the
// keys before them are equal.
bool order_by_keys(const order_entry_t& a, const order_entry_t& b) {
    const auto keys = [](const order_entry_t& e) {
        return std::tuple(e.flow_flag, e.can_act, e.priority_skill, e.quick, e.prev_turn_flag, e.agility);
    };
    const auto ka = keys(a), kb = keys(b);
    if (ka != kb) return ka > kb;
    // Numbers are compared as unsigned 16-bit values, and a missing user counts as 0 and so goes
    // first among equals.
    const uint16_t na = a.user ? uint16_t(a.user->unit_number) : 0;
    const uint16_t nb = b.user ? uint16_t(b.user->unit_number) : 0;
    return na < nb;
}

bool order_full(const order_entry_t& a, const order_entry_t& b) {
    if (a.priority_skill != b.priority_skill) return a.priority_skill > b.priority_skill;
    // Commands without an input number hold 0xFFFFFFFF and so fall behind the numbered ones. Two
    // of them are equal here and go on to the keys.
    if (a.input_order != b.input_order) return a.input_order < b.input_order;
    return order_by_keys(a, b);
}

}  // namespace ronsel::battle::calculator
