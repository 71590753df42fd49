/*
 * Carries out the unit state and timing steps of an action's step graph and, at the end, the
 * functions that make them. A one-shot step acts and finishes in the same call, while the wait,
 * the hit shake and the fade-out count the battle's running time in advance() and finish when it
 * is used up. Battle and units are held weakly and locked when needed, so a step whose target has
 * gone skips its effect instead of keeping the target alive. The colour and hide nodes outlive the
 * step that spawned them and watch a weak reference to learn when to leave.
 */
#include "battle/presentation/state_steps.h"

#include <algorithm>
#include <cmath>

#include "battle/presentation/path_math.h"
#include "battle/presentation/motion_script.h"
#include "battle/system/turn_phases.h"
#include "foundation/values/logstream.h"
#include "foundation/values/numeric.h"
#include "rlib/core.h"
#include "rlib/puppet.h"

namespace ronsel::battle::unit::detail {

namespace {

constexpr const char* kStateStepLog = "battle\\presentation";
constexpr float kTremblePitch = 0.05235988f;  // 3 degrees
constexpr float kTrembleYaw = 1.5707964f;
// Swing at the very end of the shake; with the random factor of 0.9 to 1.1 a jolt stays below
// 0.55.
constexpr float kTrembleSwing = 0.5f;

}  // namespace

// ---- wait_time_t

wait_time_t::wait_time_t(core::core_t& core, double duration)
    : core(core.weak_from_this()), duration(nonzero_duration(duration)) {}

// Without a battle nothing would advance the wait, so it finishes at once rather than hold up the
// steps behind it.
void wait_time_t::on_start() {
    elapsed = 0.0;
    std::shared_ptr<core::core_t> battle = core.lock();
    if (!battle) {
        finish();
        return;
    }
    link(*battle);
}

void wait_time_t::advance(inputter::state_t& state) {
    if (!runs(state, *this)) return;
    // Ends on the first frame that reaches the duration and drops the overshoot: a wait of 0.1 s
    // on frames of 0.04 s ends on the third, at 0.12 s. A wait of 0, stored as a tiny positive
    // number, still needs one frame with time in it.
    elapsed += state.elapsed;
    if (elapsed >= duration) finish();
}

// ---- relinquish_t

void relinquish_t::on_start() {
    // The token goes before finish(), so that the steps which follow find this reference already
    // released.
    token.reset();
    finish();
}

// ---- call_adv_t

call_adv_t::call_adv_t(core::core_t& core, std::string script, std::string entry)
    : core(core.weak_from_this()), script(std::move(script)), entry(std::move(entry)) {}

void call_adv_t::on_start() {
    std::shared_ptr<core::core_t> battle = core.lock();
    // Names from motion data: only bare names of an entry the script has.
    if (battle && battle->script) {
        // Both names are checked before they are used for the lookup. A refusal is only logged:
        // the step finishes either way, so a bad name in motion data does not stall the action.
        if (!presentation::is_bare_data_name(script) || !presentation::is_bare_data_name(entry)) {
            log_error_line(kStateStepLog, __LINE__, "call_adv: a script or entry name that is no bare name is refused");
        } else if (!phase::turn_phases().script_has_entry(script, entry)) {
            log_error_line(kStateStepLog, __LINE__,
                           "call_adv: the script \"" + script + "\" has no entry \"" + entry + "\"; not called");
        } else {
            core::script_context_t::request_t request;
            request.script = basic_string_t<char>(script.c_str());
            request.entry = basic_string_t<char>(entry.c_str());
            battle->script->queue(std::move(request));
        }
    }
    finish();
}

// ---- fix_unit_t, fix_conditions_t

fix_unit_t::fix_unit_t(const unit_t& unit, std::shared_ptr<const visual_status_t> snapshot)
    : unit_drivable_t(unit), snapshot(std::move(snapshot)) {}

// Commits the snapshot taken when the step was made, not the unit's vitals at the time the step
// runs.
void fix_unit_t::on_open(const std::shared_ptr<unit_t>& unit) {
    unit->apply_visual_status(snapshot);
    finish();
}

// The field is kept as a plain pointer, so it must stay valid until the step has started; null is
// allowed and leaves the shown condition as it is.
fix_conditions_t::fix_conditions_t(core::core_t& core, field_state_t* field,
                                   std::shared_ptr<const field_status_t> snapshot)
    : core(core.weak_from_this()), field(field), snapshot(std::move(snapshot)) {}

void fix_conditions_t::on_start() {
    std::shared_ptr<core::core_t> battle = core.lock();
    if (battle && field && snapshot) field->apply_field_status(*battle, snapshot);
    finish();
}

// ---- hreverse_t

void hreverse_t::on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>&) {
    // Passes the wanted facing rather than a toggle, so two steps with the same flag leave the
    // unit facing the same way.
    body->set_facing(reversed);
    finish();
}

// ---- colored_z_t

colored_zer_t::colored_zer_t(core::core_t& core, const unit_list_t& units, std::weak_ptr<void> keep)
    : core(core.weak_from_this()), keep(std::move(keep)) {
    // Tokens are taken once, here. Units that have gone or have no body are skipped, and the
    // tokens are let go together with the node.
    for (const std::weak_ptr<unit_t>& weak : units)
        if (std::shared_ptr<unit_t> u = weak.lock(); u && u->body) tokens.push_back(u->body->body().colour_token());
}

// While the battle is not running the node stays, even if the kept object has gone in the
// meantime.
void colored_zer_t::advance(inputter::state_t& state) {
    if (!state.running || !keep.expired()) return;
    // Leaving the owner list may destroy this node: nothing after it.
    suicide();
}


// ---- play_hide_t

hider_t::hider_t(core::core_t& core, const unit_list_t& units, std::weak_ptr<void> keep)
    : core(core.weak_from_this()), keep(std::move(keep)) {
    // A factor of 1.0 leaves the alpha unchanged until advance() writes through these shared
    // values.
    for (const std::weak_ptr<unit_t>& weak : units)
        if (std::shared_ptr<unit_t> u = weak.lock(); u && u->body)
            tokens.push_back(u->body->body().add_alpha_factor(1.0));
}

void hider_t::advance(inputter::state_t& state) {
    if (!state.running) return;
    if (!keep.expired()) {
        // At 2.0 per second a full fade takes 0.5 s. Once the factor is at 0 the tokens already
        // hold it and are not written again.
        if (factor > 0.0) {
            factor = std::max(0.0, factor - 2.0 * state.elapsed);
            for (const std::shared_ptr<double>& t : tokens) *t = factor;
        }
        return;
    }
    // The way back starts from the factor reached so far: if the object goes at 0.4, the units are
    // back after 0.3 s. The sum may pass 1, so the written value is capped.
    factor += 2.0 * state.elapsed;
    for (const std::shared_ptr<double>& t : tokens) *t = std::min(factor, 1.0);
    // Leaving the owner list may destroy this node (and give the units their
    // full alpha back): nothing after it.
    if (factor >= 1.0) suicide();
}


// ---- tremble_t

tremble_t::tremble_t(const inner_t& body)
    : play_passive_anime_t(body, basic_string_t<char>("DAMAGE"), kPriority, kDuration) {}

// The pointer handed to the pre-draw tree shares ownership with the step but points at its drawer
// base. The tree holds it weakly and does not prolong the shake.
void tremble_t::on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) {
    std::shared_ptr<core::core_t> battle = body->core.lock();
    if (battle && battle->drawer_root) {
        if (std::shared_ptr<driver::drivable_t> self = weak_from_this().lock())
            battle->drawer_root->pre_tree.add_weak(
                std::shared_ptr<drawer::pre::node_t>(self, static_cast<drawer::pre::node_t*>(this)));
    }
    weak_body = body;
    // Jolts and the final reset are written as absolute positions from this base, so a move made
    // by something else during the shake is overwritten.
    base = body->position;
    play_passive_anime_t::on_open(body, puppet);
}

// Lets advance() make the next jolt; without it several jolts could fall between two drawn frames
// and go unseen.
void tremble_t::pre_draw(drawer::draw_context_t&) { drawn = true; }

void tremble_t::advance(inputter::state_t& state) {
    if (!runs(state, *this)) return;
    std::shared_ptr<inner_t> body = weak_body.lock();
    if (body && elapsed < duration) {
        countdown -= state.elapsed;
        // Both conditions must hold: the interval limits the rate on fast displays, the drawn flag
        // on slow ones.
        if (countdown <= 0.0 && drawn) {
            countdown = kJoltInterval;
            drawn = false;
            sign = sign < 0.0f ? 1.0f : -1.0f;
            // The square root lets the swing grow quickly at first: at 0.075 s of 0.3 s it is 0.5
            // * sqrt(0.25) = 0.25, already half of the full swing.
            const float amplitude = kTrembleSwing * float(std::sqrt(elapsed / duration));
            const float pitch = random_real(-kTremblePitch, kTremblePitch);
            const float factor = random_real(0.9f, 1.1f);
            const win::D3DXVECTOR3 offset = polar_to_point(kTrembleYaw, pitch, factor * amplitude);
            // Offset from the base, not from the current position, so the random jolts do not add
            // up to a drift.
            body->position = base + offset * sign;
        }
    }
    elapsed += state.elapsed;
    if (elapsed >= duration) {
        // Puts the body back exactly and lets go of the animation before the next steps start. If
        // the body has gone, the step still runs out its time.
        if (body) body->position = base;
        passive.reset();
        finish();
    }
}

// ---- fadeout_end_t

fadeout_end_t::fadeout_end_t(const inner_t& body, std::weak_ptr<unit_t> removed, bool dead_motion)
    : puppet_drivable_t(body), removed(std::move(removed)), dead_motion(dead_motion) {}

void fadeout_end_t::on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) {
    if (std::shared_ptr<core::core_t> battle = body->core.lock()) link(*battle);
    if (dead_motion) dead = puppet->add_passive(puppet::string_t("DEAD"), false, kDeadPriority);
    // The fade writes through this factor, starting at 1.0, which leaves the alpha as it was.
    alpha = puppet->add_factor(1.0, true);
    // The battle does not end while the fade runs: the step is one of the
    // life tokens of the removed unit's battle until it is destroyed.
    if (std::shared_ptr<unit_t> unit = removed.lock())
        if (std::shared_ptr<core::core_t> battle = unit->core.lock())
            battle->liveness.push_back(std::weak_ptr<void>(weak_from_this()));
}

void fadeout_end_t::advance(inputter::state_t& state) {
    if (!runs(state, *this)) return;
    // Without the dead motion time counts double: after 0.1 s elapsed is 0.2 and the alpha 1 - 0.2
    // / 0.5 = 0.6; with the motion it would be 0.8.
    elapsed += state.elapsed * (dead_motion ? 1.0 : 2.0);
    if (elapsed < duration) {
        if (alpha) *alpha = 1.0 - elapsed / duration;
        return;
    }
    // The last frame usually overshoots the duration, so the zero is set outright.
    if (alpha) *alpha = 0.0;
    // This strong reference keeps the unit alive through finish() until its own removal below.
    std::shared_ptr<unit_t> unit = removed.lock();
    if (unit) {
        // Invisible and in its dead pose for the rest of its life.
        if (alpha) unit->keep.push_back(alpha);
        if (dead) unit->keep.push_back(dead);
    }
    alpha.reset();
    dead.reset();
    removed.reset();
    finish();
    // Taking the unit out may destroy its body and with it this step: the
    // step has finished already and nothing of it is touched afterwards.
    if (unit) unit->suicide();
}

}  // namespace ronsel::battle::unit::detail

namespace ronsel::battle {

std::shared_ptr<driver::drivable_t> make_wait_time(core::core_t& core, double duration) {
    return std::make_shared<unit::detail::wait_time_t>(core, duration);
}

// The object is freed at this step only if no other reference to it is left by then.
std::shared_ptr<driver::drivable_t> make_relinquish(std::shared_ptr<void> token) {
    return std::make_shared<unit::detail::relinquish_t>(std::move(token));
}

std::shared_ptr<driver::drivable_t> make_call_adv(core::core_t& core, std::string script, std::string entry) {
    return std::make_shared<unit::detail::call_adv_t>(core, std::move(script), std::move(entry));
}

std::shared_ptr<driver::drivable_t> make_fix_unit(const unit::unit_t& unit,
                                                  std::shared_ptr<const unit::visual_status_t> snapshot) {
    return std::make_shared<unit::detail::fix_unit_t>(unit, std::move(snapshot));
}

std::shared_ptr<driver::drivable_t> make_fix_conditions(core::core_t& core, field_state_t* field,
                                                        std::shared_ptr<const field_status_t> snapshot) {
    return std::make_shared<unit::detail::fix_conditions_t>(core, field, std::move(snapshot));
}

// The kept object is referenced weakly from here to the node, so the effect does not prolong the
// life it is watching.
std::shared_ptr<driver::drivable_t> make_colored_z(core::core_t& core, unit::unit_list_t units,
                                                   std::weak_ptr<void> keep) {
    return std::make_shared<unit::detail::colored_z_t>(core, std::move(units), std::move(keep));
}

std::shared_ptr<driver::drivable_t> make_play_hide(core::core_t& core, unit::unit_list_t units,
                                                   std::weak_ptr<void> keep) {
    return std::make_shared<unit::detail::play_hide_t>(core, std::move(units), std::move(keep));
}

// The unit must have a body when the step is made; the same holds for make_fadeout_end and
// make_tremble.
std::shared_ptr<driver::drivable_t> make_hreverse(const unit::unit_t& unit, bool reversed) {
    return std::make_shared<unit::detail::hreverse_t>(unit.body->body(), reversed);
}

std::shared_ptr<driver::drivable_t> make_fadeout_end(const unit::unit_t& unit, bool dead_motion) {
    return std::make_shared<unit::detail::fadeout_end_t>(unit.body->body(), unit.self, dead_motion);
}

std::shared_ptr<driver::drivable_t> make_tremble(const unit::unit_t& unit) {
    return std::make_shared<unit::detail::tremble_t>(unit.body->body());
}

}  // namespace ronsel::battle
