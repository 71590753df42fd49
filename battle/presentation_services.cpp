#include "battle/presentation_services.h"

#include "battle/battle_system.h"
#include "battle/calc/calculation.h"
#include "battle/field_state.h"
#include "battle/motion_table.h"
#include "battle/unit_body.h"
#include "battle/unit_steps.h"
#include "battle/screen_steps.h"
#include "battle/turn_phases.h"
#include "contracts/contract.h"
#include "foundation/system/seam_log.h"
#include "rlib/core.h"

namespace ronsel::battle::presentation {

namespace {

battle_system_port& battle_system_stand_in() {
    static battle_system_port s;
    return s;
}
contracts::ContractSwitch<battle_system_port, battle_system_stand_in> g_battle_system;
unit_steps_port& unit_steps_stand_in() {
    static unit_steps_port s;
    return s;
}
contracts::ContractSwitch<unit_steps_port, unit_steps_stand_in> g_unit_steps;

// The stand-in of a step: says once that the step is not built yet and
// finishes as soon as it starts.
step_ref stand_in_step(const char* name) {
    foundation::seam_called(name);
    return std::make_shared<instant_step_t>();
}

// Lets its reference go when it starts.
class release_step_t : public driver::drivable_t {
public:
    explicit release_step_t(std::shared_ptr<void> held) : held_(std::move(held)) {}
    void on_start() override {
        held_.reset();
        finish();
    }

private:
    std::shared_ptr<void> held_;
};

}  // namespace

battle_system_port& battle_system() { return g_battle_system.get(); }
unit_steps_port& unit_steps() { return g_unit_steps.get(); }
void install_battle_system(battle_system_port* port) { g_battle_system.set(port); }
void install_unit_steps(unit_steps_port* port) { g_unit_steps.set(port); }

// ---- battle system stand-in

calculator::calculation_t battle_system_port::calculate(calculator::commands_t* commands,
                                                        calculator::commands_t* other, units_state_t*) {
    return calculator::calculate_turn(commands, other);
}

std::shared_ptr<common::phase::top_level_t> battle_system_port::make_turnend_top_level(core::core_t& core,
                                                                                    device by) {
    return phase::make_turnend_top_level(core, by);
}

// The units state is the battle's unit set; a mode that is no battle has none.
units_state_t* battle_system_port::units_state(core::core_t& core) {
    auto* battle = dynamic_cast<system_t*>(&core);
    return battle ? battle->unit_set.get() : nullptr;
}

// The unit set's roster, walked under its iteration guard.
void battle_system_port::for_each_unit(core::core_t& core, const std::function<void(const unit_ref&)>& visit) {
    units_state_t* units = units_state(core);
    if (!units) return;
    units->roster().walk([&](const unit_ref& unit) { visit(unit); });
}

int32_t battle_system_port::side(const unit::unit_t& unit) { return unit.side; }

// The unit's steps run on its visual body.
step_ref battle_system_port::driver(const unit::unit_t& unit) {
    if (unit.body) return unit.body->driver();
    return std::make_shared<instant_step_t>();
}

bool battle_system_port::has_live_step(const unit::unit_t& unit) { return unit.body && unit.body->driving(); }

// The motion set of the unit's model (its picture number) for the skill. The
// timed sections stay with the motion table until the motion-script pass reads them.
std::optional<motion_entry_t> battle_system_port::find_action_motion(const unit::unit_t& unit, int32_t skill_id) {
    const motion_set_t* set = find_motion_set(unit.body ? unit.picture_number() : 0, skill_id);
    if (!set) return std::nullopt;
    motion_entry_t entry;
    if (set->has_timing) entry.timing = motion_entry_t::timing_override_t{set->times, set->duration};
    entry.animation = set->motion;
    return entry;
}

// The timing of the unit's puppet (its body answers; a unit without body has none).
motion_timing_t battle_system_port::motion_timing(const unit::unit_t& unit, const std::string& animation) {
    motion_timing_t out;
    if (!unit.body) return out;
    const puppet::motion_timing_t t = unit.motion_timing(puppet::string_t(animation.c_str()));
    out.launch = t.launch;
    out.hits = t.hits;
    out.end = t.end;
    return out;
}

// ---- unit steps stand-in

void unit_steps_port::set_current_battle(core::core_t& core) { set_active_battle(core.shared_from_this()); }
uint64_t unit_steps_port::next_look_serial() { return serial::take_ticket<1>(); }
uint64_t unit_steps_port::next_caption_serial() { return serial::take_ticket<5>(); }

step_ref unit_steps_port::wait_time(core::core_t&, double) { return stand_in_step("wait_time step"); }
step_ref unit_steps_port::look_unit(const unit_ref& unit, uint64_t serial, int32_t mode, double time) {
    if (!unit) return std::make_shared<instant_step_t>();
    return unit->make_look_unit(serial, mode, time);
}
step_ref unit_steps_port::look_full(const unit_ref& unit, uint64_t serial, int32_t mode, bool flag, double time) {
    if (!unit) return std::make_shared<instant_step_t>();
    return unit->make_look_full(serial, mode, flag, time);
}
step_ref unit_steps_port::tremble(const unit_ref&) { return stand_in_step("tremble step"); }
step_ref unit_steps_port::play_sound(const std::string&, float) { return stand_in_step("play_sound step"); }
step_ref unit_steps_port::speak_voices(voice_pairs_t) { return stand_in_step("speak_voices step"); }
step_ref unit_steps_port::relinquish(std::shared_ptr<void> held) {
    return std::make_shared<release_step_t>(std::move(held));
}
step_ref unit_steps_port::fix_units(core::core_t& core, units_state_t* units_state,
                                    std::unique_ptr<calculator::units_fix_t> record) {
    return make_fix_units(core, units_state, std::move(record));
}

}  // namespace ronsel::battle::presentation
