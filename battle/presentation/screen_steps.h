// Screen steps of a battle action: a zoom blur of the whole screen, the
// darkening while the action runs, a shake, a white flash and the hand-over
// of a batch of unit display changes. Each starts its effect on the battle
// and finishes in the same call, so the next step starts at once while the
// effect runs on by itself and ends by itself.
#pragma once
#include <cstdint>
#include <memory>

#include "battle/presentation/presentation_effects.h"
#include "battle/system/presentation_inputs.h"
#include "effect/effect_table.h"
#include "rlib/driver.h"
#include "rlib/families.h"
#include "rlib/suicidable.h"

namespace ronsel::core {
class core_t;
}
namespace ronsel::shape {
class panel_drawer_t;
}

namespace ronsel::battle {

namespace unit::detail {

// Spawns the zoom blur; a blur that was made joins the battle as a blur_t.
class play_blear_t : public driver::drivable_t {
public:
    play_blear_t(core::core_t& battle, double duration, double rise_end, double fall_start, float spread,
                 int32_t copies);
    void on_start() override;

    std::weak_ptr<core::core_t> battle;
    presentation::screen_blur_t blur;
};

// A running zoom blur on the battle's advancer and owner lists. It counts
// the battle's running time down from the duration; at 0 it deletes the
// blur and leaves the owner list. It also leaves once the effect has ended
// by itself, and a battle that goes first takes the blur with it.
class blur_t : public advancer::node_t, public suicidable_t {
public:
    blur_t(EffectHandle effect, double remaining) : effect(effect), remaining(remaining) {}
    ~blur_t() override;
    void advance(inputter::state_t& state) override;

    EffectHandle effect;
    double remaining;  // seconds of battle time left
};

// Hands its units-fix record to the battle screen's unit display.
class fix_units_t : public driver::drivable_t {
public:
    fix_units_t(core::core_t& battle, units_state_t* units_state, std::unique_ptr<calculator::units_fix_t> record);
    void on_start() override;

    std::weak_ptr<core::core_t> battle;
    units_state_t* units_state;
    std::unique_ptr<calculator::units_fix_t> record;
};

class play_dark_t : public driver::drivable_t {
public:
    play_dark_t(core::core_t& battle, std::shared_ptr<void> hold);
    void on_start() override;

    std::weak_ptr<core::core_t> battle;
    std::shared_ptr<void> hold;  // dropped with the step
};

class play_quake_t : public driver::drivable_t {
public:
    play_quake_t(core::core_t& battle, float amplitude, double duration);
    void on_start() override;

    std::weak_ptr<core::core_t> battle;
    float amplitude;
    double duration;
};

class show_white_t : public driver::drivable_t {
public:
    show_white_t(core::core_t& battle, double total, double fade_in, double fade_out);
    void on_start() override;

    std::weak_ptr<core::core_t> battle;
    double total, fade_in, fade_out;
};

// The white flash: a full-screen white panel over the battle screen whose
// alpha rises over the fade-in, holds at 1 and falls over the fade-out; the
// node leaves the battle's owner list (and the panel goes) at the total time.
class white_t : public advancer::node_t, public suicidable_t {
public:
    static constexpr int32_t kPriority = 0x1800B;

    white_t(core::core_t& battle, double total, double fade_in, double fade_out);
    void advance(inputter::state_t& state) override;
    // The alpha at `elapsed` seconds before the total time.
    double alpha_at(double elapsed) const;

    std::shared_ptr<shape::panel_drawer_t> panel;
    double elapsed = 0.0;
    double total;
    double fade_in;
    double fade_out_start;
    double fade_out;
};

}  // namespace unit::detail

// Spawns the zoom blur and holds it on the battle for `duration` seconds of
// battle time; false (and nothing held) when no blur could be made.
bool add_screen_blur(core::core_t& battle, const presentation::screen_blur_t& blur, double duration);

// ---- commands (each returns the step unstarted)
std::shared_ptr<driver::drivable_t> make_play_blear(core::core_t& battle, double duration, double rise_end,
                                                    double fall_start, float spread, int32_t copies);
std::shared_ptr<driver::drivable_t> make_play_dark(core::core_t& battle, std::shared_ptr<void> hold);
std::shared_ptr<driver::drivable_t> make_play_quake(core::core_t& battle, float amplitude, double duration);
std::shared_ptr<driver::drivable_t> make_show_white(core::core_t& battle, double total, double fade_in,
                                                    double fade_out);
// Takes the record over (the caller's pointer is left empty).
std::shared_ptr<driver::drivable_t> make_fix_units(core::core_t& battle, units_state_t* units_state,
                                                   std::unique_ptr<calculator::units_fix_t> record);

}  // namespace ronsel::battle
