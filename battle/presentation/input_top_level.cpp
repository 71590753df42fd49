/*
 * Builds the turn's picture of who acts when, and turns it into the phase that follows input.
 * collect_users does the central work: it walks the roster, pairs each unit with its user, order
 * and possible targets, and lets order_actions sort the resulting entries. The constructor runs it
 * once and numbers the users before creating the command input, which needs the finished lists.
 * Later calls go through refresh_users, which replaces the lists, unit order and order bar but
 * leaves the shown numbers alone. next reads orders and unit_order once input is over.
 */
#include "battle/presentation/input_top_level.h"

#include <algorithm>

#include "battle/presentation/action_phase.h"
#include "battle/system/battle_system.h"
#include "battle/system/calc/aim.h"
#include "battle/system/turn_phases.h"
#include "battle/system/unit_body.h"
#include "battle/presentation/command_input.h"
#include "battle/presentation/comment_area.h"
#include "battle/presentation/order_bar_feed.h"

namespace ronsel::battle::phase {

namespace {

// Sorts by object address, so the order means nothing to the player and can differ between runs.
// The binary search in refresh_users must use this same comparison.
bool by_identity(const std::shared_ptr<user_t>& a, const std::shared_ptr<user_t>& b) { return a.get() < b.get(); }

std::shared_ptr<user_t> find_user_of(const std::vector<std::shared_ptr<user_t>>& list, const unit::unit_t* unit) {
    for (const std::shared_ptr<user_t>& u : list)
        if (u && u->unit == unit) return u;
    return nullptr;
}

}  // namespace

bool user_is_actionable(const calculator::permission_set_t& p) { return calculator::may_act(p) && !p[3] && !p[5]; }

input_top_level_t::input_top_level_t(const std::shared_ptr<input_top_level_t>& self, core::core_t& core, device by)
    : top_level_t(self, core, by, "input top level"), system(dynamic_cast<system_t*>(&core)) {
    if (system) {
        system->show_element_displays(true);
        system->number_units_once();
    }
    // Both user lists are still empty here, so this collection creates a new user for each unit it
    // accepts; later ones find these users again.
    const user_collection_t collection = collect_users(nullptr, nullptr);
    take_order(collection, true);
    actionable_users = collection.actionable;
    inactive_users = collection.inactive;
    order_bar = show_order_bar(core);
    update_order_bar(predicted_orders(collection.ordering));
    comment_area = show_input_comment_area(core);
    // The player's command input is the lowest phase of the stack.
    recent_cells().clear();
    make_command_input(std::static_pointer_cast<input_top_level_t>(self), by);
}

// Numbers start at 1 and count entries, so an entry whose user is not a user_t still uses up its
// number. The foot display is notified only when a number really changes.
void input_top_level_t::take_order(const user_collection_t& collection, bool number) {
    unit_order.clear();
    int32_t count = 0;
    for (const calculator::order_entry_t& entry : collection.ordering.order) {
        ++count;
        if (number)
            if (auto user = std::dynamic_pointer_cast<user_t>(entry.user)) {
                if (user->order_number != count) {
                    user->order_number = count;
                    if (user->foot_status) user->foot_status->on_unit_changed();
                }
            }
        unit_order.push_back(entry.unit_owner);
    }
}

// Users already in either list are reused and their permission is refreshed in place, so everyone
// who holds such a user sees the new permission at once. Without a system or unit set the result
// is empty.
user_collection_t input_top_level_t::collect_users(const std::shared_ptr<user_t>& pending_user,
                                                   const std::shared_ptr<calculator::command_t>& pending) {
    user_collection_t out;
    if (!system || !system->unit_set) return out;
    const unit::unit_list_t units = calculator::battle_units(*system);
    std::vector<calculator::order_entry_t> entries;

    system->unit_set->roster().walk([&](const std::shared_ptr<unit::unit_t>& u) {
        // Side 1 stays in when down; units of other sides drop out as soon as they are not alive.
        if (u->side != 1 && !u->is_alive()) return;
        std::shared_ptr<user_t> user = find_user_of(actionable_users, u.get());
        if (!user) user = find_user_of(inactive_users, u.get());
        if (user)
            user->refresh_permission();
        else
            user = make_user(*u);
        const calculator::permission_set_t& permission = user->permission;

        // The user's order and its place among the orders.
        std::shared_ptr<calculator::command_t> order;
        int64_t index = -1;
        // The pending order takes precedence over one already stored for this user and is ranked
        // as if appended: with two orders stored it gets index 2.
        if (pending && pending_user == user) {
            order = pending;
            index = int64_t(orders.size());
        } else {
            for (size_t i = 0; i < orders.size(); ++i)
                if (orders[i] && orders[i]->user.lock() == u) {
                    order = orders[i];
                    index = int64_t(i);
                    break;
                }
        }

        // The skill and the units it may strike.
        std::vector<std::shared_ptr<unit::unit_t>> candidates;
        const bt_skill_t* record = nullptr;
        int32_t element = 0;
        if (order && order->skill) {
            const calculator::skill_t& skill = *order->skill;
            record = skill.record;
            element = skill.point_type;
            // Starts from the units the skill allows, then narrows them to the cells it covers
            // from its aim. Without a valid aim the wider set stays.
            candidates = calculator::collect_targets(
                units, [&](const unit::unit_t& t) { return calculator::may_be_chosen_on_side(t, skill); });
            if (order->effectable && order->aim.valid()) {
                std::vector<grid_t> cells = order->effectable->cells(order->aim);
                // The binary search below needs the cells in sorted order, so this has to run
                // before it.
                normalize_cells(cells);
                std::erase_if(candidates, [&](const std::shared_ptr<unit::unit_t>& t) {
                    return !std::binary_search(cells.begin(), cells.end(), calculator::position_of(*t));
                });
            }
        } else {
            // Without an order that carries a skill, the unit is predicted with its normal
            // command. The element is filled in even when permission 0 is missing, but then there
            // are no targets.
            const ronsel::skill_t normal = u->normal_command(permission);
            const std::shared_ptr<calculator::skill_t> skill =
                calculator::make_skill(normal, u->side, u->check_command(normal, permission));
            record = skill->record;
            element = skill->point_type;
            if (permission[0])
                candidates = calculator::collect_targets(
                    units, [&](const unit::unit_t& t) { return calculator::may_be_chosen_on_side(t, *skill); });
        }
        // Records with this flag keep only candidates standing on the unit's own cell, whichever
        // branch above chose them.
        if (record && (record->flags & 0x400u)) {
            const grid_t own = calculator::position_of(*u);
            std::erase_if(candidates, [&](const std::shared_ptr<unit::unit_t>& t) {
                return calculator::position_of(*t) != own;
            });
        }
        std::sort(candidates.begin(), candidates.end());

        calculator::command_entry_t entry;
        entry.user = user;
        entry.prev_turn_flag = u->turn_flag ? 1 : 0;
        entry.skill_record = record;
        entry.point_type = element;
        // A unit without an order has index -1, which becomes 0xFFFFFFFF here and so compares
        // above the index of any real order.
        entry.input_order = uint32_t(index);
        entry.flow_flag = 0;
        entry.targets = std::move(candidates);
        entries.push_back(calculator::make_order_entry(entry));

        (user_is_actionable(permission) ? out.actionable : out.inactive).push_back(user);
    });

    // refresh_users searches the actionable list by bisection, so it has to leave here sorted by
    // the same comparison.
    std::sort(out.actionable.begin(), out.actionable.end(), by_identity);
    std::sort(out.inactive.begin(), out.inactive.end(), by_identity);
    out.ordering = calculator::order_actions(std::move(entries));
    return out;
}

// Call after the orders change. The answer reflects the new permissions, and a null user gives
// false.
bool input_top_level_t::refresh_users(const std::shared_ptr<user_t>& user) {
    const user_collection_t collection = collect_users(nullptr, nullptr);
    take_order(collection, false);
    actionable_users = collection.actionable;
    inactive_users = collection.inactive;
    update_order_bar(predicted_orders(collection.ordering));
    return user && std::binary_search(actionable_users.begin(), actionable_users.end(), user, by_identity);
}

// Orders are matched by unit, not by user object, so a copy of a user gets the same answer as the
// original. Only may_act is asked: a user held back by permission 3 or 5 can still count as
// needing a command.
bool input_top_level_t::needs_command(const user_t& user) const {
    if (!calculator::may_act(user.permission)) return false;
    for (const std::shared_ptr<calculator::command_t>& order : orders)
        if (order && order->user.lock().get() == user.unit) return false;
    return true;
}

// Without a system the outcome counts as undecided, which keeps the closing path, where system is
// dereferenced, for battles that have one.
std::shared_ptr<common::phase::top_level_t> input_top_level_t::next(device by) {
    const int32_t outcome = system ? system->outcome() : kOutcomeUndecided;
    if (!is_decided(outcome)) {
        // The two halves travel separately: the first holds only the commands given, the second
        // only the predicted unit order.
        calculator::commands_t given{orders, {}};
        calculator::commands_t order{{}, unit_order};
        return run_action(*mode(), by, &given, &order, system ? system->unit_set.get() : nullptr);
    }
    // A result that is already set stays; finish runs only when none has been recorded.
    if (system->result_ == core::core_t::kNoResult) system->finish(outcome, 0);
    return make_closing_top_level(*mode(), by);
}

std::shared_ptr<common::phase::top_level_t> make_input_top_level(core::core_t& core, device by) {
    return pre_shared_make<input_top_level_t>(core, by);
}

}  // namespace ronsel::battle::phase
