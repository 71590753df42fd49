// A phase's wait for the steps a unit is running (the action phase waits for
// its last actor, the summon step for the caller). The wait ends as soon as
// the unit is gone or runs no step. A unit that is dead or no longer on the
// battle's field may be left with steps that never end (a fault of the data
// or of the steps): the wait then gives up after a grace time, with one log
// line, so that the battle goes on.
#pragma once
#include <memory>
#include <optional>
#include <string>

namespace ronsel::battle {

namespace unit {
class unit_t;
}
class system_t;

// Whether the unit stands on the battle's field: it is one of the battle's
// units and its cell lies inside its side's field rectangle.
bool stands_on_field(const system_t& battle, const unit::unit_t& unit);

// Why the unit cannot be counted on to end its steps: "unit N, which is
// dead" or "..., which is not on the field"; none for a live unit on the
// field, and for a unit of a mode that is no battle.
std::optional<std::string> wait_trouble(const unit::unit_t& unit);

class unit_wait_t {
public:
    // Battle seconds a dead or off-field unit's steps are waited for.
    static constexpr double kGraceSeconds = 10.0;

    // `waiter` names the phase in the log line.
    explicit unit_wait_t(std::string waiter) : waiter_(std::move(waiter)) {}

    // Whether to go on waiting this frame (`elapsed` battle seconds since the
    // last) for a unit that is `busy`: always while nothing is wrong with it
    // (no `trouble`), else until the grace time is over.
    bool goes_on(bool busy, const std::optional<std::string>& trouble, double elapsed);

private:
    std::string waiter_;
    double stalled_ = 0.0;
};

}  // namespace ronsel::battle
