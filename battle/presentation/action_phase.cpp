/*
 * Turns a turn's calculated actions into steps on one presentation chain, all while the phase is
 * being constructed. The builder is handed this phase, and what its members hold after the last
 * action decides the closing part: falls, counter release, units fixes and camera return, in that
 * order. The waiting phase made at the end keeps the action phase open until the last actor's
 * steps are done, and next() then gives the turn end. run_action is the way in and must name the
 * current battle first.
 */
#include "battle/presentation/action_phase.h"

#include "battle/presentation/presentation_utils.h"
#include "rlib/core.h"

namespace ronsel::battle::phase {

using presentation::battle_system;
using presentation::step_ref;
using presentation::unit_steps;

namespace {

// One target with a streak_a of 2 or more is enough: streaks 0 and 1 give false, 1 and 2 give
// true. A null action gives false, so callers may pass a missing successor.
bool has_streak_a(const calculator::action_view_t* follow) {
    if (!follow) return false;
    for (const auto& t : follow->targets)
        if (t.streak_a >= 2) return true;
    return false;
}

// Skips empty slots after i: for [A, empty, C], index 0 gives C and index 2 gives null. The
// pointer is borrowed from the vector.
const calculator::action_view_t* next_non_empty(const std::vector<std::shared_ptr<calculator::action_view_t>>& actions,
                                           size_t i) {
    for (size_t j = i + 1; j < actions.size(); ++j)
        if (actions[j]) return actions[j].get();
    return nullptr;
}

}  // namespace

animation_top_level_t::animation_top_level_t(const std::shared_ptr<animation_top_level_t>& self, core::core_t& core,
                                             device by, std::vector<std::shared_ptr<calculator::action_view_t>>& actions,
                                             std::vector<std::unique_ptr<calculator::units_fix_t>>& units_fixes)
    : top_level_t(self, core, by, "animation top level") {
    core.prune_cursor_requests(true);

    for (size_t i = 0; i < actions.size(); ++i) {
        calculator::action_view_t* entry = actions[i].get();
        if (!entry) continue;
        // An action's own follow-up plays before the next slot, so it is the one looked ahead to
        // when there is one.
        const calculator::action_view_t* follow = entry->follow_up ? entry->follow_up.get() : next_non_empty(actions, i);
        bool flag_a = has_streak_a(follow);
        bool flag_b = follow && follow->units_fix_early;
        if (entry->follow_up) {
            // The knocked-out units move to the follow-up before either is built, so they are
            // listed once and with the later of the two. Entry [A, B] with follow-up [C] leaves []
            // and [C, A, B].
            auto& into = entry->follow_up->knocked_out;
            into.insert(into.end(), entry->knocked_out.begin(), entry->knocked_out.end());
            entry->knocked_out.clear();
        }
        // The returned leg is a local passed on by address, so it is valid only during the
        // follow-up's build below.
        presentation::return_leg_t first = build_action_animation(*this, *entry, flag_a, flag_b, nullptr);
        if (entry->follow_up) {
            // The follow-up has no slot of its own in actions, so its successor is searched from
            // the same index i.
            const calculator::action_view_t* after = next_non_empty(actions, i);
            build_action_animation(*this, *entry->follow_up, has_streak_a(after), after && after->units_fix_early,
                                   &first);
        }
    }

    // The falls of the units the last action knocked out.
    if (!knocked_out.empty()) {
        if (tail) {
            // One serial is drawn for the whole group and shared by the falls.
            uint64_t serial = unit_steps().next_look_serial();
            step_ref end = tail->push(unit_steps().wait_time(core, 0.2));
            // Each fall is laid out from the step the previous one returned, so the tail ends up
            // behind the last of them.
            for (const auto& unit : knocked_out) end = lay_out_fall(core, end, unit, serial);
            tail = end;
        }
        knocked_out.clear();
    }

    // The hit counter goes away its delay after its step, beside the chain.
    if (counter_release.token) {
        if (step_ref after = counter_release.after) {
            step_ref wait = after->push(unit_steps().wait_time(core, counter_release.delay));
            wait->push(unit_steps().relinquish(std::move(counter_release.token)));
        }
        // With no step to hang the release on, the token is let go here at once.
        counter_release.token.reset();
    }

    // Units fixes after the last hit of the last action, else on the last
    // actor's chain; records that cannot be placed are freed unapplied.
    if (!units_fixes.empty()) {
        step_ref onto = fix_node;
        if (!onto && last_actor) onto = battle_system().driver(*last_actor);
        if (onto) {
            units_state_t* state = battle_system().units_state(core);
            // The records are all pushed onto the same step, not onto one another. Moving one out
            // empties the caller's slot.
            for (auto& record : units_fixes)
                if (record) onto->push(unit_steps().fix_units(core, state, std::move(record)));
        }
    }

    if (last_actor) {
        if (tail) {
            uint64_t serial = unit_steps().next_look_serial();
            tail->push(unit_steps().look_full(last_actor, serial, 3, false, presentation::not_a_number()));
        }
        // Made even when there is no tail; without a last actor there is no waiting phase at all.
        make_waiting_phase(self, last_actor);
    }
}

std::shared_ptr<common::phase::top_level_t> animation_top_level_t::next(device by) {
    return battle_system().make_turnend_top_level(core(), by);
}

waiting_phase_t::waiting_phase_t(const std::shared_ptr<waiting_phase_t>& self,
                                 const std::shared_ptr<common::phase::top_level_t>& owner,
                                 const presentation::unit_ref& unit)
    : phase_t(self, owner, device::mouse, "waiting", false), unit_(unit) {
    // The pointer shares ownership with self but points at the advancer base. It is added weakly,
    // so the list does not keep the phase alive.
    if (core::core_t* m = mode()) m->advancers.add_weak(std::shared_ptr<advancer::node_t>(self, this));
}

void waiting_phase_t::advance(inputter::state_t& state) {
    if (!state.running || !is_open()) return;
    // A unit that no longer exists ends the wait at once, as there is nothing left to watch.
    if (presentation::unit_ref unit = unit_.lock())
        if (wait_.goes_on(battle_system().has_live_step(*unit), battle_system().wait_trouble(*unit), state.elapsed))
            return;
    // Holds this phase to the end of the call, since closing it may drop the last other reference.
    std::shared_ptr<phase_t> keep = shared_from_this();
    switch_to(device::mouse, nullptr);
}

std::shared_ptr<common::phase::top_level_t> make_animation_top_level(
    core::core_t& core, device by, std::vector<std::shared_ptr<calculator::action_view_t>>& actions,
    std::vector<std::unique_ptr<calculator::units_fix_t>>& units_fixes) {
    return pre_shared_make<animation_top_level_t>(core, by, actions, units_fixes);
}

std::shared_ptr<waiting_phase_t> make_waiting_phase(const std::shared_ptr<common::phase::top_level_t>& phase,
                                                    const presentation::unit_ref& unit) {
    return pre_shared_make<waiting_phase_t>(phase, unit);
}

std::shared_ptr<common::phase::top_level_t> run_action(core::core_t& system, device by, calculator::commands_t* orders,
                                                       calculator::commands_t* unit_order, units_state_t* unit_set) {
    unit_steps().set_current_battle(system);
    calculator::calculation_t calculation = battle_system().calculate(orders, unit_order, unit_set);
    // What the phase does not take is freed on return, unapplied.
    return make_animation_top_level(system, by, calculation.actions, calculation.units_fixes);
}

}  // namespace ronsel::battle::phase
