// The bases of the unit steps: the steps from which the presentation of a
// battle action is assembled. A step is made by a step command, linked with
// push onto a unit's driver or onto an earlier step, starts when what it was
// pushed onto finishes, does one thing to one unit, its body, the camera or
// the screen, and hands over to its successors when it finishes.
//
// Unit steps hold their target weakly: a step whose unit, body or puppet is
// gone when it starts finishes at once, so a chain never stalls on a removed
// unit. Timed steps are also advancer nodes of the battle core: linked (weakly)
// only when they start, advanced only in running frames, inert once finished.
//
// Serial tickets order requests that several chains make side by side: each
// channel has a process-wide counter (a caller takes a ticket by incrementing
// it and using the new value) and the highest ticket applied so far; a
// ticketed step applies its effect only when its ticket is not lower than
// that, and finishes either way. Channel 1 serves the camera looks, channel 5
// the captions.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>

#include "battle/system/unit_body.h"
#include "rlib/driver.h"
#include "rlib/families.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel::serial {

// Names a ticket channel.
template <int N>
struct no {
    static constexpr int channel = N;
};

// The last ticket handed out on channel N.
template <int N>
inline uint64_t serial_counter = 0;
// The highest ticket whose step has applied its effect on channel N.
template <int N>
inline uint64_t latest_ticket = 0;

// Increments channel N's counter and returns the new value.
template <int N>
uint64_t take_ticket() {
    return ++serial_counter<N>;
}

// Both channels' counters and latest tickets back to 0; the battle core calls
// it when it is made and when it is destroyed.
void reset_serials();

}  // namespace ronsel::serial

namespace ronsel::battle {

// The battle core whose actions are being presented (held weakly); the
// action start sets it before each presentation is built.
void set_active_battle(const std::shared_ptr<core::core_t>& core);
std::shared_ptr<core::core_t> active_battle();

}  // namespace ronsel::battle

namespace ronsel::battle::unit::detail {

// A step on one battle unit.
class unit_drivable_t : public virtual driver::drivable_t {
public:
    explicit unit_drivable_t(const unit_t& unit) : unit_(unit.self) {}

    // Locks the unit: runs on_open(unit) while it exists, else finishes.
    void on_start() override;
    // Locks the unit again: on_close(unit), the unit empty when it is gone.
    void on_finish() override;

    virtual void on_open(const std::shared_ptr<unit_t>& unit) {}
    virtual void on_close(const std::shared_ptr<unit_t>& unit) {}

    std::shared_ptr<unit_t> target() const { return unit_.lock(); }

private:
    std::weak_ptr<unit_t> unit_;
};

// A step on one unit body.
class inner_drivable_t : public virtual driver::drivable_t {
public:
    explicit inner_drivable_t(const inner_t& body) : body_(body.self) {}

    void on_start() override;
    void on_finish() override;

    virtual void on_open(const std::shared_ptr<inner_t>& body) {}
    virtual void on_close(const std::shared_ptr<inner_t>& body) {}

    std::shared_ptr<inner_t> target() const { return body_.lock(); }

private:
    std::weak_ptr<inner_t> body_;
};

// A step on the puppet of one unit body: with no puppet it finishes at once.
class puppet_drivable_t : public inner_drivable_t {
public:
    using inner_drivable_t::inner_drivable_t;

    void on_open(const std::shared_ptr<inner_t>& body) final;
    // The puppet is empty when the body (or its puppet) is gone.
    void on_close(const std::shared_ptr<inner_t>& body) final;

    virtual void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) {}
    virtual void on_close(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) {}
};

// Base plus a serial ticket of channel N.
template <class Base, class Channel>
class has_global_t;

template <class Base, int N>
class has_global_t<Base, serial::no<N>> : public Base {
public:
    template <class... A>
    explicit has_global_t(uint64_t ticket, A&&... base_arguments)
        : Base(std::forward<A>(base_arguments)...), ticket_(ticket) {}

    // True (and the channel's latest ticket becomes this one) when no higher
    // ticket of the channel has been applied; false when the step must skip
    // its effect.
    bool claim_ticket() const noexcept {
        if (ticket_ < serial::latest_ticket<N>) return false;
        serial::latest_ticket<N> = ticket_;
        return true;
    }

    uint64_t ticket() const noexcept { return ticket_; }

private:
    uint64_t ticket_;
};

// The advancer half of a timed step.
class advancing_t : public advancer::node_t {
public:
    // The duration a timed step keeps: 0 becomes the smallest positive normal
    // double, so the step completes in its first advance.
    static double nonzero_duration(double seconds) noexcept;

protected:
    // Links the step (a started, shared drivable) into the battle core's
    // advancer list (weakly); called when the step starts.
    void link(core::core_t& core);
    // Whether an advance call reaches the step's work: the frame runs and the
    // step has started and not finished.
    static bool runs(const inputter::state_t& state, const driver::drivable_t& step) noexcept;
};

}  // namespace ronsel::battle::unit::detail
