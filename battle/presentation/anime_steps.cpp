/*
 * Plays motions and overlay animations on a puppet as steps that close themselves. on_open starts
 * the animation and links the step to the core only if it took hold, and advance then runs until
 * the end condition is met. The active step asks the puppet whether it still plays, while the
 * passive step only counts time.
 */
#include "battle/presentation/anime_steps.h"

#include <limits>

#include "rlib/core.h"

namespace ronsel::battle::unit {

namespace detail {

bool puppet_playing(const puppet::puppet_t& puppet) {
    return puppet.motion.mode == 2 && puppet.motion.current != nullptr;
}

void play_active_anime_t::on_open(const std::shared_ptr<inner_t>& body,
                                  const std::shared_ptr<puppet::puppet_t>& puppet) {
    puppet->play_motion(name);
    // Asking the puppet after the call shows whether the motion started; if not, the step finishes
    // without being linked.
    if (!puppet_playing(*puppet)) {
        finish();
        return;
    }
    if (auto core = body->core.lock()) link(*core);
}

void play_active_anime_t::advance(inputter::state_t& state) {
    if (!runs(state, *this)) return;
    hold_time -= state.elapsed;
    std::shared_ptr<inner_t> body = target();
    std::shared_ptr<puppet::puppet_t> puppet = body ? body->puppet : nullptr;
    if (!puppet) {
        finish();
        return;
    }
    // The puppet is asked to end only once the hold time is used up, and again on each advance
    // until it agrees. Infinity then stops further requests, as subtracting elapsed time leaves it
    // infinite. A hold of 0.5 with advances of 0.2 goes 0.3, 0.1, -0.1, so the third one asks.
    if (hold_time <= 0.0 && puppet->finish_motion()) hold_time = std::numeric_limits<double>::infinity();
    if (!puppet_playing(*puppet)) finish();
}

void play_passive_anime_t::on_open(const std::shared_ptr<inner_t>& body,
                                   const std::shared_ptr<puppet::puppet_t>& puppet) {
    passive = puppet->add_passive(name, false, priority);
    if (!passive) {
        finish();
        return;
    }
    if (auto core = body->core.lock()) link(*core);
}

void play_passive_anime_t::advance(inputter::state_t& state) {
    if (!runs(state, *this)) return;
    elapsed += state.elapsed;
    // A duration of 1.0 with advances of 0.4 ends on the third, at 1.2; a duration of 0 ends on
    // the first one that runs.
    if (elapsed >= duration) {
        passive.reset();
        finish();
    }
}

// ---- commands on the body handle

std::shared_ptr<driver::drivable_t> outer_t::make_play_active_anime(const basic_string_t<char>& name,
                                                                    double hold_time) const {
    return std::make_shared<play_active_anime_t>(*inner_, name, hold_time);
}

std::shared_ptr<driver::drivable_t> outer_t::make_play_passive_anime(const basic_string_t<char>& name,
                                                                     int32_t priority, double duration) const {
    return std::make_shared<play_passive_anime_t>(*inner_, name, priority, duration);
}

}  // namespace detail

std::shared_ptr<driver::drivable_t> unit_t::make_play_active_anime(const basic_string_t<char>& name,
                                                                   double hold_time) const {
    return body->make_play_active_anime(name, hold_time);
}

std::shared_ptr<driver::drivable_t> unit_t::make_play_passive_anime(const basic_string_t<char>& name,
                                                                    int32_t priority, double duration) const {
    return body->make_play_passive_anime(name, priority, duration);
}

}  // namespace ronsel::battle::unit
