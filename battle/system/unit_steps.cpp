/*
 * Turns a step's start and finish into calls on a locked target: on_start passes a strong
 * reference to on_open or finishes the step, while on_finish calls on_close even with an empty
 * pointer. Puppet steps narrow this once more, from body to puppet. Timed steps enter the core's
 * advancer list through link, and runs gates their later advances. The active battle and the
 * serial tickets are process-wide state kept beside the steps.
 */
#include "battle/system/unit_steps.h"

#include <limits>

#include "rlib/core.h"

namespace ronsel::serial {

void reset_serials() {
    serial_counter<1> = 0;
    serial_counter<5> = 0;
    // Cleared together with the counters: with a latest ticket left at 7, the next ticket, 1,
    // would be lower and claim_ticket would refuse it.
    latest_ticket<1> = 0;
    latest_ticket<5> = 0;
}

}  // namespace ronsel::serial

namespace ronsel::battle {

namespace {
std::weak_ptr<core::core_t> g_active_battle;
}

void set_active_battle(const std::shared_ptr<core::core_t>& core) { g_active_battle = core; }

std::shared_ptr<core::core_t> active_battle() { return g_active_battle.lock(); }

}  // namespace ronsel::battle

namespace ronsel::battle::unit::detail {

void unit_drivable_t::on_start() {
    if (std::shared_ptr<unit_t> unit = unit_.lock())
        on_open(unit);
    else
        finish();
}

void unit_drivable_t::on_finish() { on_close(unit_.lock()); }

void inner_drivable_t::on_start() {
    if (std::shared_ptr<inner_t> body = body_.lock())
        on_open(body);
    else
        finish();
}

void inner_drivable_t::on_finish() { on_close(body_.lock()); }

void puppet_drivable_t::on_open(const std::shared_ptr<inner_t>& body) {
    // Held for the call: the step's own work may drop the body's puppet.
    if (std::shared_ptr<puppet::puppet_t> puppet = body->puppet)
        on_open(body, puppet);
    else
        finish();
}

void puppet_drivable_t::on_close(const std::shared_ptr<inner_t>& body) {
    std::shared_ptr<puppet::puppet_t> puppet = body ? body->puppet : nullptr;
    on_close(body, puppet);
}

double advancing_t::nonzero_duration(double seconds) noexcept {
    return seconds == 0.0 ? std::numeric_limits<double>::min() : seconds;
}

void advancing_t::link(core::core_t& core) {
    // The step's own shared owner: the advancer half sits beside the
    // drivable, which may be a virtual base.
    auto* step = dynamic_cast<driver::drivable_t*>(this);
    if (!step) return;
    std::shared_ptr<driver::drivable_t> owner = step->weak_from_this().lock();
    if (!owner) return;
    // Shares ownership with the step but points at its advancer half, so the weak entry expires
    // with the step itself.
    core.advancers.add_weak(std::shared_ptr<advancer::node_t>(owner, static_cast<advancer::node_t*>(this)));
}

bool advancing_t::runs(const inputter::state_t& state, const driver::drivable_t& step) noexcept {
    return state.running && step.is_started() && !step.is_finished();
}

}  // namespace ronsel::battle::unit::detail
