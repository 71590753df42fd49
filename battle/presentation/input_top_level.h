// The input of one turn: from the moment the upkeep finds the battle
// undecided until every order of the turn is in. It collects one user per
// unit that takes part (party units also when they are down), numbers them
// in the predicted acting order, keeps the orders given, and when its stack
// of sub-phases is empty hands the orders and the unit order to the
// calculation and the action phase, or, when the battle was decided in the
// meantime, goes to the closing.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/system/calc/calculation.h"
#include "battle/presentation/input_users.h"
#include "battle/presentation/order_bar.h"
#include "rlib/phase.h"

namespace ronsel {
class comment_area_t;
}
namespace ronsel::battle {
class system_t;
}

namespace ronsel::battle::phase {

// The result of one collection of the users.
struct user_collection_t {
    std::vector<std::shared_ptr<user_t>> inactive;    // by object identity
    std::vector<std::shared_ptr<user_t>> actionable;  // by object identity
    calculator::ordering_t ordering;                   // element runs, then the predicted acting order
};

// Whether a user may act and is not driven by a condition: any of attack,
// skill and magic, and neither permission byte 3 nor 5.
bool user_is_actionable(const calculator::permission_set_t& permission);

class input_top_level_t : public common::phase::top_level_t, public calculator::logical_orders_t {
public:
    // Only through make_input_top_level.
    input_top_level_t(const std::shared_ptr<input_top_level_t>& self, core::core_t& core, device by);

    // The calculation and the action phase, or the closing of a decided battle.
    std::shared_ptr<common::phase::top_level_t> next(device by) override;

    // The users and the predicted order as they would be if `pending` were
    // the order of `user` (either may be empty); changes no field.
    user_collection_t collect_users(const std::shared_ptr<user_t>& user,
                                    const std::shared_ptr<calculator::command_t>& pending);
    // Collects anew and takes the result over (without numbering); answers
    // whether the user is among the actionable users.
    bool refresh_users(const std::shared_ptr<user_t>& user);
    // The user may act and has no order yet.
    bool needs_command(const user_t& user) const;

    system_t* system = nullptr;
    std::vector<std::shared_ptr<user_t>> actionable_users;
    std::vector<std::shared_ptr<user_t>> inactive_users;
    calculator::unit_refs_t unit_order;
    calculator::command_list_t orders;
    std::weak_ptr<unit::unit_t> last_ordered;
    int32_t acknowledgement = 0;
    // The predicted order shown while the input runs.
    std::shared_ptr<order_bar_t> order_bar;
    // The comment area, placed for the input, while the input runs.
    std::shared_ptr<comment_area_t> comment_area;

private:
    // Rebuilds the unit order from the acting order; numbers the users when asked.
    void take_order(const user_collection_t& collection, bool number);
};

std::shared_ptr<common::phase::top_level_t> make_input_top_level(core::core_t& core, device by);

}  // namespace ronsel::battle::phase
