/*
 * Answers the action phase and its builder by passing each question on to the battle core, the
 * calculator, the motion table or the step makers. Callers reach the two ports through
 * battle_system() and unit_steps(), which give the installed port or else the default kept here.
 * The battle port mostly reads units, sides and timings; the steps port builds steps that do
 * nothing until the caller pushes them. Where a step needs a unit or body that is absent, an
 * instant step takes its place, so the chain runs on instead of stalling.
 */
#include "battle/presentation/presentation_services.h"

#include "battle/system/unit_wait.h"

#include "battle/presentation/caption_steps.h"
#include "battle/presentation/mark_steps.h"
#include "battle/presentation/state_steps.h"

#include "battle/system/battle_system.h"
#include "battle/system/calc/calculation.h"
#include "battle/system/field_state.h"
#include "battle/data/motion_table.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_steps.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/screen_steps.h"
#include "battle/system/turn_phases.h"
#include "contracts/contract.h"
#include "foundation/system/seam_log.h"
#include "media/sound/sound_names.h"
#include "rlib/core.h"

namespace ronsel::battle::presentation {

namespace {

// Built at the first request and kept until the program ends, so a reference to it stays valid
// while other ports are installed and removed.
battle_system_port& battle_system_default() {
    static battle_system_port s;
    return s;
}
contracts::ContractSwitch<battle_system_port, battle_system_default> g_battle_system;
unit_steps_port& unit_steps_default() {
    static unit_steps_port s;
    return s;
}
contracts::ContractSwitch<unit_steps_port, unit_steps_default> g_unit_steps;

// Plays a sound effect by name when it starts.
class sound_step_t : public driver::drivable_t {
public:
    // The step owns its name, since it may start long after the caller's string is gone.
    sound_step_t(std::string name, float volume) : name_(std::move(name)), volume_(volume) {}
    void on_start() override {
        // The step finishes in the same call that starts the sound, so the steps behind it do not
        // wait for the sound to end.
        sound::play_se(name_.c_str(), volume_, 0.0);
        finish();
    }

private:
    std::string name_;
    float volume_;
};

}  // namespace

battle_system_port& battle_system() { return g_battle_system.get(); }
unit_steps_port& unit_steps() { return g_unit_steps.get(); }
void install_battle_system(battle_system_port* port) { g_battle_system.set(port); }
void install_unit_steps(unit_steps_port* port) { g_unit_steps.set(port); }

// ---- the battle system's default answers

calculator::calculation_t battle_system_port::calculate(calculator::commands_t* commands,
                                                        calculator::commands_t* other, units_state_t*) {
    // Only the two command sets are passed on; the units state is left unnamed because this answer
    // does not use it.
    return calculator::calculate_turn(commands, other);
}

std::shared_ptr<common::phase::top_level_t> battle_system_port::make_turnend_top_level(core::core_t& core,
                                                                                    device by) {
    return phase::make_turnend_top_level(core, by);
}

// The units state is the battle's unit set; a mode that is no battle has none.
units_state_t* battle_system_port::units_state(core::core_t& core) {
    // The cast gives null for a core of another mode. The result is a borrowed pointer: the
    // battle's unit set keeps ownership, and callers must allow for null.
    auto* battle = dynamic_cast<system_t*>(&core);
    return battle ? battle->unit_set.get() : nullptr;
}

// The unit set's roster, walked under its iteration guard.
void battle_system_port::for_each_unit(core::core_t& core, const std::function<void(const unit_ref&)>& visit) {
    units_state_t* units = units_state(core);
    // Without a units state the visitor is never called, so a caller that collects units simply
    // ends with an empty list.
    if (!units) return;
    units->roster().walk([&](const unit_ref& unit) { visit(unit); });
}

int32_t battle_system_port::side(const unit::unit_t& unit) { return unit.side; }

// The unit's steps run on its visual body.
step_ref battle_system_port::driver(const unit::unit_t& unit) {
    // Without a body each call makes a new instant step, so steps pushed onto the results of two
    // calls do not follow one another on one chain.
    if (unit.body) return unit.body->driver();
    return std::make_shared<instant_step_t>();
}

// A unit without a body counts as idle, which agrees with driver() giving it only an instant step.
bool battle_system_port::has_live_step(const unit::unit_t& unit) { return unit.body && unit.body->driving(); }

std::optional<std::string> battle_system_port::wait_trouble(const unit::unit_t& unit) {
    return battle::wait_trouble(unit);
}

// The motion set of the unit's model (its picture number) for the skill. The
// timed sections stay with the motion table until the motion-script pass reads them.
std::optional<motion_entry_t> battle_system_port::find_action_motion(const unit::unit_t& unit, int32_t skill_id) {
    // A unit without a body is looked up under picture number 0, since its picture number is only
    // asked for when there is a body.
    const motion_set_t* set = find_motion_set(unit.body ? unit.picture_number() : 0, skill_id);
    if (!set) return std::nullopt;
    motion_entry_t entry;
    // The override is set only when the motion set has times of its own, so "no override" stays
    // distinct from an override of zeros.
    if (set->has_timing) entry.timing = motion_entry_t::timing_override_t{set->times, set->duration};
    entry.animation = set->motion;
    // A found set always yields a script, even when it has no sections; only a missing set yields
    // no entry at all.
    auto script = std::make_shared<motion_script_t>();
    script->sections = set->sections;
    entry.script = std::move(script);
    return entry;
}

// The timing of the unit's puppet (its body answers; a unit without body has none).
motion_timing_t battle_system_port::motion_timing(const unit::unit_t& unit, const std::string& animation) {
    motion_timing_t out;
    // The untouched default timing is the answer here, so callers cannot tell a missing body from
    // a puppet that reports those same values.
    if (!unit.body) return out;
    const puppet::motion_timing_t t = unit.motion_timing(puppet::string_t(animation.c_str()));
    out.launch = t.launch;
    out.hits = t.hits;
    out.end = t.end;
    return out;
}

// ---- unit steps

void unit_steps_port::set_current_battle(core::core_t& core) { set_active_battle(core.shared_from_this()); }
// The number in the brackets picks the counter. Camera and caption draw from different ones, so a
// new caption does not use up a camera serial.
uint64_t unit_steps_port::next_look_serial() { return serial::take_ticket<1>(); }
uint64_t unit_steps_port::next_caption_serial() { return serial::take_ticket<5>(); }

step_ref unit_steps_port::wait_time(core::core_t& core, double seconds) { return make_wait_time(core, seconds); }
// Only the unit itself is tested, not its body, because the unit makes its own camera steps.
step_ref unit_steps_port::look_unit(const unit_ref& unit, uint64_t serial, int32_t mode, double time) {
    if (!unit) return std::make_shared<instant_step_t>();
    return unit->make_look_unit(serial, mode, time);
}
step_ref unit_steps_port::look_full(const unit_ref& unit, uint64_t serial, int32_t mode, bool flag, double time) {
    if (!unit) return std::make_shared<instant_step_t>();
    return unit->make_look_full(serial, mode, flag, time);
}
// Unlike the camera steps this one needs a body too, so a unit without one skips the tremble and
// the chain goes straight on.
step_ref unit_steps_port::tremble(const unit_ref& unit) {
    if (!unit || !unit->body) return std::make_shared<instant_step_t>();
    return make_tremble(*unit);
}
step_ref unit_steps_port::play_sound(const std::string& name, float volume) {
    return std::make_shared<sound_step_t>(name, volume);
}
// The pairs are repacked in the same order into the list type the speak step takes. An empty list
// still gives a step, so the caller need not treat it apart.
step_ref unit_steps_port::speak_voices(voice_pairs_t voices) {
    unit::detail::speakers_t speakers;
    speakers.reserve(voices.size());
    for (auto& [kind, unit] : voices) speakers.emplace_back(kind, unit);
    return make_speak_voices(std::move(speakers));
}
// The reference is moved along, so no share stays behind here. When the step lets go, the object
// dies unless someone else still owns it.
step_ref unit_steps_port::relinquish(std::shared_ptr<void> held) {
    return make_relinquish(std::move(held));
}
// The record has a single owner and passes to the step, so one record serves one step and the
// caller's pointer is empty afterwards.
step_ref unit_steps_port::fix_units(core::core_t& core, units_state_t* units_state,
                                    std::unique_ptr<calculator::units_fix_t> record) {
    return make_fix_units(core, units_state, std::move(record));
}
// The unit lists hold weak references, so a waiting effect does not by itself keep a unit alive
// that leaves before the step starts.
step_ref unit_steps_port::play_effect(const unit_ref& unit, int32_t id, const grid_position_t& target,
                                      std::vector<grid_position_t> area, std::vector<std::weak_ptr<unit::unit_t>> first,
                                      std::vector<std::weak_ptr<unit::unit_t>> second) {
    if (!unit) return std::make_shared<instant_step_t>();
    return make_play_effect(*unit, id, target, std::move(area), std::move(first), std::move(second));
}
step_ref unit_steps_port::play_hitmark(const unit_ref& unit, int32_t kind, float scale, std::string sound,
                                       float volume, int32_t element, bool force_burst,
                                       std::vector<std::weak_ptr<unit::unit_t>> units) {
    if (!unit) return std::make_shared<instant_step_t>();
    // The braces bundle kind, scale, sound and volume into one argument by position, so their
    // order must follow the fields of that type.
    return make_play_hitmark(*unit, {kind, scale, std::move(sound), volume}, element, force_burst, std::move(units));
}
step_ref unit_steps_port::play_sign(const unit_ref& unit, int32_t id, std::vector<std::weak_ptr<unit::unit_t>> units) {
    if (!unit) return std::make_shared<instant_step_t>();
    return make_play_sign(*unit, id, std::move(units));
}

}  // namespace ronsel::battle::presentation
