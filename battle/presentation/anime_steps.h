// Animation steps on a unit's puppet. The active anime plays a motion once
// and stays open until the motion is over: a looping motion (casting,
// charging) is held for the hold time and then asked to end. The passive
// anime lays a looping animation over the puppet for a duration. A gone
// body, a body without a puppet, a motion the puppet does not have and a
// passive animation the puppet refuses all finish the step at once.
#pragma once
#include <cstdint>
#include <memory>

#include "battle/system/unit_steps.h"
#include "rlib/puppet.h"

namespace ronsel::battle::unit::detail {

// Whether the puppet plays an explicit motion now.
bool puppet_playing(const puppet::puppet_t& puppet);

class play_active_anime_t : public puppet_drivable_t, public advancing_t {
public:
    play_active_anime_t(const inner_t& body, basic_string_t<char> name, double hold_time)
        : puppet_drivable_t(body), name(std::move(name)), hold_time(hold_time) {}

    void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    void advance(inputter::state_t& state) override;

    basic_string_t<char> name;
    double hold_time;  // seconds; +infinity once the puppet has stopped
};

class play_passive_anime_t : public puppet_drivable_t, public advancing_t {
public:
    play_passive_anime_t(const inner_t& body, basic_string_t<char> name, int32_t priority, double duration)
        : puppet_drivable_t(body), name(std::move(name)), priority(priority), duration(duration) {}

    void on_open(const std::shared_ptr<inner_t>& body, const std::shared_ptr<puppet::puppet_t>& puppet) override;
    void advance(inputter::state_t& state) override;

    basic_string_t<char> name;
    int32_t priority;
    std::shared_ptr<puppet::puppet_t::source_t> passive;  // the animation plays while held
    double elapsed = 0.0;
    double duration;
};

}  // namespace ronsel::battle::unit::detail
