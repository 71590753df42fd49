/*
 * Action steps that start a screen effect and finish within on_start(), so the sequence does not
 * wait for the effect to end. Steps that need the battle hold it weakly and do nothing but finish
 * when it is gone. Blur and white live on as separate nodes, kept by the core's owned list and
 * timed by their own advance(). Darkness, quakes and the unit display are handed to the screen
 * shade port.
 */
#include "battle/presentation/screen_steps.h"

#include "battle/presentation/screen_shading.h"
#include "effect/screen_effects.h"
#include "rlib/core.h"
#include "rlib/panel_drawer.h"

namespace ronsel::battle {

namespace unit::detail {

play_blear_t::play_blear_t(core::core_t& battle, double duration, double rise_end, double fall_start, float spread,
                           int32_t copies)
    : battle(battle.weak_from_this()), blur{duration, rise_end, fall_start, spread, copies} {}

void play_blear_t::on_start() {
    // The duration goes in twice: inside blur it shapes the effect, and as the last argument it
    // sets how long the node keeps the effect.
    if (auto core = battle.lock()) add_screen_blur(*core, blur, blur.duration);
    finish();
}

// Covers a node that is destroyed before its time is up, for example with its owner list, so that
// the effect does not outlive it.
blur_t::~blur_t() { DeleteEffect(effect); }

void blur_t::advance(inputter::state_t& state) {
    // Leaving the owner list may destroy this node: nothing after it.
    if (!FindEffect(effect)) {
        // The effect has already ended by other means, so nothing is left to time. This is checked
        // before the running test and therefore also ends the node during a pause.
        suicide();
        return;
    }
    if (!state.running) return;
    remaining -= state.elapsed;
    if (remaining > 0.0) return;
    DeleteEffect(effect);
    // Emptied so that the destructor, which suicide() may run at once, does not pass on the handle
    // just deleted.
    effect = EffectHandle{};
    suicide();
}

}  // namespace unit::detail

bool add_screen_blur(core::core_t& battle, const presentation::screen_blur_t& blur, double duration) {
    CEffect* effect = SpawnScreenBlear(blur.duration, blur.rise_end, blur.fall_start, blur.spread, blur.copies);
    // No effect means no node either; the caller learns of it only by the false result.
    if (!effect) return false;
    // The node keeps a handle and not the pointer, so it can look up on each advance whether the
    // effect still exists.
    auto node = std::make_shared<unit::detail::blur_t>(effect->handle(), duration);
    battle.advancers.add_weak(std::static_pointer_cast<advancer::node_t>(node));
    suicidable_t::attach(battle.owned, node);
    return true;
}

namespace unit::detail {

fix_units_t::fix_units_t(core::core_t& battle, units_state_t* units_state,
                         std::unique_ptr<calculator::units_fix_t> record)
    : battle(battle.weak_from_this()), units_state(units_state), record(std::move(record)) {}

void fix_units_t::on_start() {
    // The record is handed over for good, so a second start would find it empty and change
    // nothing.
    if (record) presentation::screen_shade().fix_unit_display(std::move(record));
    // Leaves the step without a record even if the call did not take it out of the pointer.
    record.reset();
    finish();
}

play_dark_t::play_dark_t(core::core_t& battle, std::shared_ptr<void> hold)
    : battle(battle.weak_from_this()), hold(std::move(hold)) {}

void play_dark_t::on_start() {
    // The step keeps its own pointer to the token after finishing, so the darkness lasts at least
    // until the step itself is destroyed, however early the other holders let go.
    if (auto core = battle.lock()) presentation::screen_shade().add_hold(*core, hold);
    finish();
}

play_quake_t::play_quake_t(core::core_t& battle, float amplitude, double duration)
    : battle(battle.weak_from_this()), amplitude(amplitude), duration(duration) {}

void play_quake_t::on_start() {
    // A quake without strength or time shakes nothing.
    if (amplitude > 0 && duration > 0)
        if (auto core = battle.lock()) presentation::screen_shade().add_quake(*core, amplitude, duration);
    finish();
}

show_white_t::show_white_t(core::core_t& battle, double total, double fade_in, double fade_out)
    : battle(battle.weak_from_this()), total(total), fade_in(fade_in), fade_out(fade_out) {}

void show_white_t::on_start() {
    if (auto core = battle.lock()) {
        auto white = std::make_shared<white_t>(*core, total, fade_in, fade_out);
        core->advancers.add_weak(std::static_pointer_cast<advancer::node_t>(white));
        // The node must be attached here, as the local pointer ends with this block and the
        // advancer list holds it only weakly.
        suicidable_t::attach(core->owned, white);
    }
    finish();
}

white_t::white_t(core::core_t& battle, double total, double fade_in, double fade_out)
    : panel(make_screen_panel()),
      total(total),
      fade_in(fade_in),
      fade_out_start(total - fade_out),
      fade_out(fade_out) {
    if (battle.drawer_root) battle.drawer_root->add(panel);
    panel->set_priority(kPriority);
    // Starts clear, so a draw before the first advance does not flash full white.
    panel->attributes.alpha = 0.0;
}

// With total 1.0, fade_in 0.2 and fade_out 0.3 the alpha is 0.5 at 0.1 s, 1 from 0.2 to 0.7 s and
// 0.5 again at 0.85 s. The order of the tests also keeps a fade of 0 from dividing by zero: a zero
// fade_in fails its test from time 0 on, and a zero fade_out is caught by the test against total.
// Where the fades overlap, the fade in wins.
double white_t::alpha_at(double at) const {
    if (at >= total) return 0.0;
    if (at < fade_in) return at / fade_in;
    if (at > fade_out_start) return 1.0 - (at - fade_out_start) / fade_out;
    return 1.0;
}

void white_t::advance(inputter::state_t& state) {
    if (!state.running) return;
    elapsed += state.elapsed;
    // Set before the end is tested, so the last frame leaves the panel at alpha 0 even if
    // something still holds it.
    panel->attributes.alpha = alpha_at(elapsed);
    // Leaving the owner list may destroy this node: nothing after it.
    if (elapsed >= total) suicide();
}

}  // namespace unit::detail

std::shared_ptr<driver::drivable_t> make_play_blear(core::core_t& battle, double duration, double rise_end,
                                                    double fall_start, float spread, int32_t copies) {
    return std::make_shared<unit::detail::play_blear_t>(battle, duration, rise_end, fall_start, spread, copies);
}

// The token is moved into the step, which becomes its only holder if the caller kept no copy.
std::shared_ptr<driver::drivable_t> make_play_dark(core::core_t& battle, std::shared_ptr<void> hold) {
    return std::make_shared<unit::detail::play_dark_t>(battle, std::move(hold));
}

std::shared_ptr<driver::drivable_t> make_play_quake(core::core_t& battle, float amplitude, double duration) {
    return std::make_shared<unit::detail::play_quake_t>(battle, amplitude, duration);
}

// The total includes both fades: the fade out starts at total minus fade_out and is not added
// after it.
std::shared_ptr<driver::drivable_t> make_show_white(core::core_t& battle, double total, double fade_in,
                                                    double fade_out) {
    return std::make_shared<unit::detail::show_white_t>(battle, total, fade_in, fade_out);
}

std::shared_ptr<driver::drivable_t> make_fix_units(core::core_t& battle, units_state_t* units_state,
                                                   std::unique_ptr<calculator::units_fix_t> record) {
    return std::make_shared<unit::detail::fix_units_t>(battle, units_state, std::move(record));
}

}  // namespace ronsel::battle
