/*
 * Moves a unit's body along a path, one frame at a time. Opening a step captures the start and
 * destination and links the step to the core, after which advance turns elapsed time into
 * progress, computes the straight-line point in current, lets the derived class bend it and only
 * then writes it to the body. Derived open handlers call the base first, because the run check and
 * the parabola read the captured points. The factories at the end choose the class, the easing and
 * whether motions play.
 */
#include "battle/presentation/move_steps.h"

#include <cmath>

#include "battle/presentation/path_math.h"
#include "battle/presentation/presentation_effects.h"
#include "foundation/system/random.h"
#include "rlib/core.h"
#include "rlib/puppet.h"

namespace ronsel::battle::unit {

namespace detail {

namespace {

float distance(const win::D3DXVECTOR3& a, const win::D3DXVECTOR3& b) {
    win::D3DXVECTOR3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Plays the passive motion when asked for and the way is longer than 0.5.
std::shared_ptr<void> run_motion(bool with_run, const move_base_t& move, puppet::puppet_t& puppet) {
    // Needs start and destination as move_base_t::on_open leaves them, so it must run after that.
    // A way of exactly 0.5 gets no motion, and the negated comparison refuses a NaN distance too.
    if (!with_run || !(distance(move.destination, move.start) > 0.5f)) return nullptr;
    return puppet.add_passive(puppet::string_t("RUN"), false, 20);
}

}  // namespace

move_base_t::move_base_t(const inner_t& body, const win::D3DXVECTOR3& target, double duration, float exponent)
    : puppet_drivable_t(body),
      start(body.position),
      target(target),
      duration(nonzero_duration(duration)),
      exponent(exponent) {}

float move_base_t::random_unit() {
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so the result lies in [0, 1)
    // and cannot round up to 1.
    return float(global_xorshift128().next() >> 8) * (1.0f / 16777216.0f);
}

void move_base_t::dust_ring(const win::D3DXVECTOR3& centre, float scale) {
    for (int i = 0; i < 3; ++i) {
        // Radius and angle are drawn in separate statements, which fixes the order in which they
        // consume the shared generator; one ring takes six values. With scale 1 and r1 = 0.5 the
        // radius is 33 + 0.5 * 67 = 66.5.
        float r1 = random_unit();
        float r2 = random_unit();
        float radius = 33.0f * scale + r1 * (100.0f * scale - 33.0f * scale);
        float angle = r2 * 6.2831855f;
        win::D3DXVECTOR3 point = centre + polar_to_point(angle, 0.0f, radius);
        presentation::effect_spawner().dust_puff(point, 100.0f * scale, nullptr);
    }
}

void move_base_t::on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>&) {
    elapsed = 0.0;
    progress = 0.0f;
    // The constructor's start may be stale by now, since the body can move between making the step
    // and starting it. Setting destination here as well lets the subclasses work from both points
    // as soon as this returns.
    start = body->position;
    destination = target;
    dust_ring(start, body->scale);
    // Without a live core the step joins no list.
    if (auto core = body->core.lock()) link(*core);
}

void move_base_t::on_close(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>&) {
    if (!body) return;
    // Reads the body's position as the end point, so the last position must be written before the
    // step closes. A move of 0.3 s that ends 0.8 away leaves no dust.
    if (duration > 0.5 || distance(body->position, start) > 1.0f) dust_ring(body->position, body->scale);
}

void move_base_t::advance(inputter::state_t& state) {
    if (!runs(state, *this)) return;
    std::shared_ptr<inner_t> body = inner_drivable_t::target();
    std::shared_ptr<puppet::puppet_t> puppet = body ? body->puppet : nullptr;
    if (!puppet) {
        finish();
        return;
    }
    elapsed += state.elapsed;
    bool done = false;
    if (duration > elapsed) {
        // With a duration of 2 s, 1 s elapsed and an exponent of 2, progress is 0.25: exponents
        // above 1 start slowly, those below 1 start fast.
        progress = std::pow(float(elapsed / duration), exponent);
    } else {
        // Progress is set to exactly 1, so a long last frame cannot carry the body past the
        // destination.
        progress = 1.0f;
        elapsed = duration;
        done = true;
    }
    current = start + (destination - start) * progress;
    // The hook changes current, not the body, so it has to run before the position is stored;
    // finishing comes last so that the body already stands at its end point.
    adjust_position(*body, *puppet, state);
    body->position = current;
    if (done) finish();
}

void move_straight_t::on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) {
    move_base_t::on_open(body, puppet);
    run_token = run_motion(with_run, *this, *puppet);
}

void move_straight_t::on_close(const std::shared_ptr<inner_t>& body,
                               const std::shared_ptr<puppet::puppet_t>& puppet) {
    run_token.reset();
    move_base_t::on_close(body, puppet);
}

void move_jump_t::on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) {
    move_base_t::on_open(body, puppet);
    // The quadratic through (1, y0), (2, y1) and (1.5, y2): abscissas shifted
    // by 1 so that none is 0, solved in Lagrange form.
    float y0 = start.y, y1 = destination.y;
    // The height is added to the mean of both ends, so it is the rise at half way and not always
    // the top. From 0 to 2 with height 4, y2 is 5 but the curve peaks at about 5.06.
    float y2 = (destination.y - start.y) * 0.5f + start.y + height;
    shift = 1.0f;
    // For y0 = y1 = 0 and height 4 this gives a = -16, b = 48, c = -32, hence y = 0 at x = 1, 4 at
    // x = 1.5 and 0 at x = 2. The coefficients hold only for a shift of 1.
    a = 2.0f * y0 + 2.0f * y1 - 4.0f * y2;
    b = -7.0f * y0 - 5.0f * y1 + 12.0f * y2;
    c = 6.0f * y0 + 3.0f * y1 - 8.0f * y2;
    if (with_motion) jump_token = puppet->add_passive(puppet::string_t("JUMP"), false, 21);
}

void move_jump_t::on_close(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) {
    // The airborne motion is released before the landing one plays. Landing depends on the flag
    // and the puppet alone, not on how far the jump got.
    jump_token.reset();
    if (with_motion && puppet) puppet->play_motion(puppet::string_t("LAND"));
    move_base_t::on_close(body, puppet);
}

void move_jump_t::adjust_position(inner_t&, puppet::puppet_t&, const inputter::state_t&) {
    // Only y is replaced; x and z keep the straight line. Progress 0 to 1 maps to x from 1 to 2,
    // the range the curve was solved for.
    float x = shift + progress;
    current.y = a * x * x + b * x + c;
}

void move_helical_t::on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) {
    move_base_t::on_open(body, puppet);
    run_token = run_motion(with_run, *this, *puppet);
}

void move_helical_t::on_close(const std::shared_ptr<inner_t>& body,
                              const std::shared_ptr<puppet::puppet_t>& puppet) {
    run_token.reset();
    move_base_t::on_close(body, puppet);
}

void move_helical_t::adjust_position(inner_t&, puppet::puppet_t&, const inputter::state_t&) {
    // The offset from the destination shrinks with 1 - progress while its yaw turns. With a turn
    // of pi, half way the body is at half the distance and a quarter circle round; at progress 1
    // the offset is zero, so the move ends at the destination whatever the turn.
    polar_t polar = point_to_polar(current - destination);
    polar.yaw += turn * progress;
    current = destination + polar_to_point(polar);
}

// ---- commands on the body handle

std::shared_ptr<driver::drivable_t> outer_t::make_move_straight(const win::D3DXVECTOR3& target,
                                                                double duration) const {
    // This overload runs at even speed with the run motion; the one taking an exponent plays none,
    // even when the exponent is 1.
    return std::make_shared<move_straight_t>(*inner_, target, duration, 1.0f, true);
}

std::shared_ptr<driver::drivable_t> outer_t::make_move_straight(const win::D3DXVECTOR3& target, double duration,
                                                                float exponent) const {
    return std::make_shared<move_straight_t>(*inner_, target, duration, exponent, false);
}

std::shared_ptr<driver::drivable_t> outer_t::make_move_jump(const win::D3DXVECTOR3& target, double duration,
                                                            float height) const {
    // Plays neither the jump nor the landing motion; make_move_home builds its own jump to get
    // them.
    return std::make_shared<move_jump_t>(*inner_, target, duration, height, 1.0f, false);
}

std::shared_ptr<driver::drivable_t> outer_t::make_move_helical(const win::D3DXVECTOR3& target, double duration,
                                                               float turn) const {
    return std::make_shared<move_helical_t>(*inner_, target, duration, turn, false);
}

}  // namespace detail

// ---- commands on the unit

std::shared_ptr<driver::drivable_t> unit_t::make_move_straight(const win::D3DXVECTOR3& target,
                                                               double duration) const {
    return body->make_move_straight(target, duration);
}

std::shared_ptr<driver::drivable_t> unit_t::make_move_straight(const win::D3DXVECTOR3& target, double duration,
                                                               float exponent) const {
    return body->make_move_straight(target, duration, exponent);
}

std::shared_ptr<driver::drivable_t> unit_t::make_move_jump(const win::D3DXVECTOR3& target, double duration,
                                                           float height) const {
    return body->make_move_jump(target, duration, height);
}

std::shared_ptr<driver::drivable_t> unit_t::make_move_helical(const win::D3DXVECTOR3& target, double duration,
                                                              float turn) const {
    return body->make_move_helical(target, duration, turn);
}

std::shared_ptr<driver::drivable_t> unit_t::make_move_home(double duration, bool as_jump) const {
    // Works on the inner body directly because the handle's jump factory has no motion flag. The
    // home point is copied into the step when it is made, so a later change of home does not
    // redirect it.
    const detail::inner_t& inner = body->body();
    if (as_jump) return std::make_shared<detail::move_jump_t>(inner, inner.home, duration, 4.0f, 1.0f, true);
    return std::make_shared<detail::move_straight_t>(inner, inner.home, duration, 1.0f, true);
}

}  // namespace ronsel::battle::unit
