// What the action phase and its presentation builder ask of their peers, one
// adapter per peer, each with a default that answers from the peer itself and
// that a test may replace by installing its own:
// - battle_system_port: the battle system, its units, its calculator and the
//   motion data of the characters; the units state and the unit list answer
//   from the battle core's unit set (battle/system/battle_system.h), the
//   calculation is the calculator's (battle/system/calc/calculation.h);
// - unit_steps_port: the unit steps the presentation is made of and the
//   serial counters of the camera and caption steps, all answered by the
//   unit steps themselves (battle/system/unit_steps.h, battle/presentation/look_steps.h,
//   battle/presentation/anime_steps.h, battle/presentation/screen_steps.h) and by the waits, sounds
//   and voices made here; a test installs a port that records.
// The passes of one action's presentation are the builder's own adapter
// (battle/presentation/presentation_builder.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "battle/system/grid.h"
#include "battle/system/presentation_inputs.h"
#include "rlib/driver.h"
#include "rlib/phase.h"

namespace ronsel::core {
class core_t;
}

namespace ronsel::battle::presentation {

using unit_ref = std::shared_ptr<unit::unit_t>;
using step_ref = std::shared_ptr<driver::drivable_t>;
using common::phase::device;

class battle_system_port {
public:
    virtual ~battle_system_port() = default;

    // The calculator: the actions of one turn from both sides' commands.
    virtual calculator::calculation_t calculate(calculator::commands_t* commands, calculator::commands_t* other,
                                                units_state_t* units_state);
    // The turn-end top-level phase of the battle core.
    virtual std::shared_ptr<common::phase::top_level_t> make_turnend_top_level(core::core_t& core, device by);
    // The battle system's units state.
    virtual units_state_t* units_state(core::core_t& core);
    // Every unit of the battle's unit list that still exists, in list order,
    // walked under the list's iteration guard.
    virtual void for_each_unit(core::core_t& core, const std::function<void(const unit_ref&)>& visit);

    // A unit's side (1: the player's side).
    virtual int32_t side(const unit::unit_t& unit);
    // The head of the unit's step chain: steps pushed onto it start after
    // every step now running on the unit.
    virtual step_ref driver(const unit::unit_t& unit);
    // Whether any live step runs on the unit.
    virtual bool has_live_step(const unit::unit_t& unit);
    // Why the unit's steps cannot be counted on to end (it is dead or off the
    // field; battle/system/unit_wait.h); none when nothing is wrong.
    virtual std::optional<std::string> wait_trouble(const unit::unit_t& unit);
    // The motion entry of the unit's character for the skill, or none.
    virtual std::optional<motion_entry_t> find_action_motion(const unit::unit_t& unit, int32_t skill_id);
    // The unit's timing of the animation.
    virtual motion_timing_t motion_timing(const unit::unit_t& unit, const std::string& animation);
};

// The voices a speak step chooses among: (voice kind, unit) pairs.
using voice_pairs_t = std::vector<std::pair<int32_t, unit_ref>>;

class unit_steps_port {
public:
    virtual ~unit_steps_port() = default;

    // The battle whose actions the unit steps present.
    virtual void set_current_battle(core::core_t& core);
    // The next value of the camera and of the caption serial counter.
    virtual uint64_t next_look_serial();
    virtual uint64_t next_caption_serial();

    // Every maker returns the step unstarted, for the caller to push.
    // Waits the seconds of the core's running time (0: the first frame).
    virtual step_ref wait_time(core::core_t& core, double seconds);
    // Camera on the unit; a NaN time: no time limit.
    virtual step_ref look_unit(const unit_ref& unit, uint64_t serial, int32_t mode, double time);
    // Camera back to the full view; a NaN time stands for the default.
    virtual step_ref look_full(const unit_ref& unit, uint64_t serial, int32_t mode, bool flag, double time);
    // The unit's passive "DAMAGE" for 0.3 s.
    virtual step_ref tremble(const unit_ref& unit);
    virtual step_ref play_sound(const std::string& name, float volume);
    virtual step_ref speak_voices(voice_pairs_t voices);
    // Holds the reference until it starts, then lets it go.
    virtual step_ref relinquish(std::shared_ptr<void> held);
    // Applies one units-fix record to the battle screen's gauges.
    virtual step_ref fix_units(core::core_t& core, units_state_t* units_state,
                               std::unique_ptr<calculator::units_fix_t> record);
    // The "btEffect" entry from the unit onto the target cell, its area and
    // the two unit lists (first: the units whose result carries its mark).
    virtual step_ref play_effect(const unit_ref& unit, int32_t id, const grid_position_t& target,
                                 std::vector<grid_position_t> area, std::vector<std::weak_ptr<unit::unit_t>> first,
                                 std::vector<std::weak_ptr<unit::unit_t>> second);
    // The hit mark (kind, scale, sound and its volume) with the action's
    // element on the units of the list that still exist, and its sound once.
    virtual step_ref play_hitmark(const unit_ref& unit, int32_t kind, float scale, std::string sound, float volume,
                                  int32_t element, bool force_burst, std::vector<std::weak_ptr<unit::unit_t>> units);
    // The sign picture over each unit of the list that still exists.
    virtual step_ref play_sign(const unit_ref& unit, int32_t id, std::vector<std::weak_ptr<unit::unit_t>> units);
};

// The installed implementations (the defaults while none is installed).
battle_system_port& battle_system();
unit_steps_port& unit_steps();
// nullptr puts the default back.
void install_battle_system(battle_system_port* port);
void install_unit_steps(unit_steps_port* port);

// A step that finishes as soon as it starts.
class instant_step_t : public driver::drivable_t {
public:
    void on_start() override { finish(); }
};

}  // namespace ronsel::battle::presentation
