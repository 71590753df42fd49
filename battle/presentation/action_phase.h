// The action phase: the battle's top-level phase between command input and
// turn end. Its constructor lays out the presentation of every action of the
// turn's calculation, one after another, then the falls of the units the last
// action knocked out, the release of the hit counter, the units fixes and the
// camera's return; a waiting sub-phase then watches the last actor until it
// has no running step, and the turn-end phase follows.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "battle/presentation/presentation_builder.h"
#include "battle/system/unit_wait.h"
#include "rlib/families.h"
#include "rlib/phase.h"

namespace ronsel::battle::phase {

using common::phase::device;

class animation_top_level_t : public common::phase::top_level_t {
public:
    // Lays out the whole presentation; takes the units-fix records it
    // schedules out of `units_fixes` (their slots become empty).
    animation_top_level_t(const std::shared_ptr<animation_top_level_t>& self, core::core_t& core, device by,
                          std::vector<std::shared_ptr<calculator::action_view_t>>& actions,
                          std::vector<std::unique_ptr<calculator::units_fix_t>>& units_fixes);

    // The turn-end phase.
    std::shared_ptr<common::phase::top_level_t> next(device by) override;

    struct counter_release_t {
        double delay = 0.0;
        presentation::step_ref after;
        std::shared_ptr<void> token;  // empty: nothing pending
    };

    bool first_build = true;
    presentation::unit_ref last_actor;
    presentation::step_ref tail;
    std::vector<unit::unit_t*> recent_targets;
    presentation::unit_ref previous_actor;
    int32_t previous_side = 0;
    presentation::step_ref timeline_origin;
    presentation::step_ref fix_node;
    double motion_end = 0.0, actor_free_at = 0.0, targets_free_at = 0.0, extra_delay = 0.0;
    std::vector<std::weak_ptr<unit::unit_t>> knocked_out;
    presentation::unit_ref returning_unit;
    counter_release_t counter_release;

    core::core_t& core() const noexcept { return *mode(); }
};

// Watches one unit until it has no running step, then closes the owner's
// phases so that the action phase ends.
class waiting_phase_t : public common::phase::phase_t, public advancer::node_t {
public:
    waiting_phase_t(const std::shared_ptr<waiting_phase_t>& self,
                    const std::shared_ptr<common::phase::top_level_t>& owner, const presentation::unit_ref& unit);
    void advance(inputter::state_t& state) override;

private:
    std::weak_ptr<unit::unit_t> unit_;
    unit_wait_t wait_{"action phase"};
};

std::shared_ptr<common::phase::top_level_t> make_animation_top_level(
    core::core_t& core, device by, std::vector<std::shared_ptr<calculator::action_view_t>>& actions,
    std::vector<std::unique_ptr<calculator::units_fix_t>>& units_fixes);
std::shared_ptr<waiting_phase_t> make_waiting_phase(const std::shared_ptr<common::phase::top_level_t>& phase,
                                                    const presentation::unit_ref& unit);

// Runs the calculator on the list of orders and the unit order and returns
// the action animation's top level, which plays the results in their order
// and then leads to the turn end.
std::shared_ptr<common::phase::top_level_t> run_action(core::core_t& system, device by, calculator::commands_t* orders,
                                                       calculator::commands_t* unit_order, units_state_t* unit_set);

}  // namespace ronsel::battle::phase
