// Movement steps: they carry a unit's body from where it stands to a target
// point over a given time, in a straight run, a jump on a parabola or a
// spiral about the destination. Each takes the body's position when it
// starts, kicks up a ring of dust there, moves the body once every running
// frame with the eased progress (elapsed / duration)^exponent, finishes when
// the time is up and kicks up dust where it ended when it moved far enough or
// for long enough. A body without a puppet does not move at all: its step
// finishes when it starts.
#pragma once
#include <memory>

#include "battle/system/unit_steps.h"
#include "platform/d3dx/d3dx9math.h"

namespace ronsel::battle::unit::detail {

class move_base_t : public puppet_drivable_t, public advancing_t {
public:
    // A duration of 0 completes in the first advance.
    move_base_t(const inner_t& body, const win::D3DXVECTOR3& target, double duration, float exponent);

    // Captures the start, makes the start dust and joins the advancer list.
    void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    // End dust around the body when the move lasted over 0.5 s or the body
    // is more than 1 away from the start.
    void on_close(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    // Bends the straight-line point of this frame.
    virtual void adjust_position(inner_t& body, puppet::puppet_t& puppet, const inputter::state_t& state) {}

    void advance(inputter::state_t& state) override;

    // The three dust puffs around a point, at 33 to 100 x scale, each of size
    // 100 x scale.
    static void dust_ring(const win::D3DXVECTOR3& centre, float scale);
    // (next 32-bit value >> 8) x 2^-24 of the process-wide generator.
    static float random_unit();

    win::D3DXVECTOR3 start;  // the body's position when constructed, then when started
    win::D3DXVECTOR3 destination{0.0f, 0.0f, 0.0f};
    win::D3DXVECTOR3 target;
    win::D3DXVECTOR3 current{0.0f, 0.0f, 0.0f};
    double elapsed = 0.0;
    double duration;
    float progress = 0.0f;
    float exponent;
};

// "RUN" (passive, priority 20) while it moves, when asked for and the way is
// longer than 0.5.
class move_straight_t : public move_base_t {
public:
    move_straight_t(const inner_t& body, const win::D3DXVECTOR3& target, double duration, float exponent,
                    bool with_run)
        : move_base_t(body, target, duration, exponent), with_run(with_run) {}

    void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    void on_close(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;

    std::shared_ptr<void> run_token;
    bool with_run;
};

// A parabola through the start, the destination and, half way, the mean
// height plus `height`; "JUMP" (passive, priority 21) in the air and "LAND"
// once at the end when asked for.
class move_jump_t : public move_base_t {
public:
    move_jump_t(const inner_t& body, const win::D3DXVECTOR3& target, double duration, float height, float exponent,
                bool with_motion)
        : move_base_t(body, target, duration, exponent), height(height), with_motion(with_motion) {}

    void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    void on_close(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    void adjust_position(inner_t& body, puppet::puppet_t& puppet, const inputter::state_t& state) override;

    float height;
    // y = a x^2 + b x + c with x = shift + progress.
    float a = 0.0f, b = 0.0f, c = 0.0f, shift = 1.0f;
    std::shared_ptr<void> jump_token;
    bool with_motion;
};

// The straight line's distance from the destination with its bearing about
// the destination turned by turn x progress: it spirals in.
class move_helical_t : public move_base_t {
public:
    move_helical_t(const inner_t& body, const win::D3DXVECTOR3& target, double duration, float turn, bool with_run)
        : move_base_t(body, target, duration, 1.0f), with_run(with_run), turn(turn) {}

    void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    void on_close(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    void adjust_position(inner_t& body, puppet::puppet_t& puppet, const inputter::state_t& state) override;

    std::shared_ptr<void> run_token;
    bool with_run;
    float turn;  // radians over the whole move
};

}  // namespace ronsel::battle::unit::detail
