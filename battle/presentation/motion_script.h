// The motion script of an action: the timed commands of a character's motion
// entry for a skill, placed by the presentation builder on the time slots of
// the motion (or of the prelude). A script maps time codes to offsets to
// command lists; a time code names a point of the motion timing (2 launch, 3
// first hit, 4 last hit, 5 end, other single digits the motion start) or,
// with two digits ab, the span from point a to point b, in which an offset
// is a fraction. Its 22 command types set the reaction mode and the hit
// record, play singly effects, effect entries, sounds and voices, darken,
// hide and colour units, shake and blur the screen, move the actor (straight,
// jump, helix), turn the camera and the actor, start a scenario script at a
// label, flash the screen white and fix the units' conditions.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "battle/data/motion_table.h"
#include "battle/presentation/presentation_builder.h"
#include "battle/presentation/presentation_utils.h"

namespace ronsel::battle {

// The timed sections of a motion entry as the loaded "btMotion" holds them
// (valid while the motion table is loaded).
class motion_script_t {
public:
    std::map<int32_t, std::map<double, motion_set_t::commands_t>> sections;
};

}  // namespace ronsel::battle

namespace ronsel::battle::presentation {

// The steps of the motion script and the opening that other parts of the
// battle screen build. The default answers make the steps themselves (a step
// that finishes at once where the unit has no body); a test installs a port
// that records.
class action_steps_port {
public:
    virtual ~action_steps_port() = default;
    // ---- what the battle units answer themselves
    // The unit's animation `name` played once, held `hold` seconds when it loops.
    virtual step_ref play_active_anime(const unit_ref& actor, const std::string& name, double hold);
    // The length of the unit's animation; +infinity when it has none.
    virtual double animation_length(const unit_ref& actor, const std::string& name);
    // The hit record the unit's animation carries, when it carries one.
    virtual std::optional<build_context_t::hit_record_t> hitmark_of(const unit_ref& actor, const std::string& name);
    // Whether the unit is alive.
    virtual bool alive(const unit_ref& unit);
    // The unit's own cell.
    virtual calculator::cell_key_t cell_of(const unit_ref& actor);
    // The unit's place on the field (its home).
    virtual win::D3DXVECTOR3 position(const unit_ref& actor);
    // Scripted moves: no run, jump or landing motion of their own.
    virtual step_ref move_straight(const unit_ref& actor, const win::D3DXVECTOR3& to, double duration, float ease);
    virtual step_ref move_jump(const unit_ref& actor, const win::D3DXVECTOR3& to, double duration, float height);
    virtual step_ref move_helical(const unit_ref& actor, const win::D3DXVECTOR3& to, double duration, float angle);
    // Camera looks (a NaN time: the camera's default).
    // Framing mode and centre (NaN components: none) of a look over units.
    virtual step_ref look_units(const unit_ref& actor, uint64_t serial, int32_t mode, const win::D3DXVECTOR3& centre,
                                const unit_refs_t& units, double time);
    virtual step_ref look_points(const unit_ref& actor, uint64_t serial, const std::vector<calculator::cell_key_t>& cells,
                                 double time);

    // The approach walk: a straight run to the point.
    virtual step_ref approach(const unit_ref& actor, const win::D3DXVECTOR3& to, double duration);
    // A looping animation laid over the unit for the duration.
    virtual step_ref play_passive_anime(const unit_ref& actor, const std::string& name, int32_t mode,
                                        double duration);
    // The unit's body point at the height factor and its anchor point.
    virtual win::D3DXVECTOR3 point_at(const unit_ref& actor, float height_factor);
    virtual win::D3DXVECTOR3 anchor(const unit_ref& actor);
    // The point in front of another unit at the distance, seen from the actor
    // (a NaN distance: 2.0).
    virtual win::D3DXVECTOR3 front_of_unit(const unit_ref& actor, const unit_ref& other, float distance);
    // The walk time to the point and back.
    virtual std::pair<double, double> move_times(const unit_ref& actor, const win::D3DXVECTOR3& to);

    // The token that keeps the unit's body display as it is (none without a body).
    virtual std::shared_ptr<void> body_token(const unit_ref& unit);
    // The unit's current HP (0 below 1) and its maximum HP.
    virtual float hp(const unit_ref& unit);
    virtual float max_hp(const unit_ref& unit);
    // Whether the unit goes home by a jump.
    virtual bool can_jump(const unit_ref& unit);
    // Back to its home in the seconds: a jump with its motions, else a run.
    virtual step_ref walk_home(const unit_ref& unit, double seconds, bool can_jump);

    // ---- reach, cast time and the call's singly pair
    // The actor's reach factor.
    virtual float reach(const unit_ref& actor);
    // The point in front of a cell at the distance, seen from the actor.
    virtual win::D3DXVECTOR3 front_of_cell(const unit_ref& actor, const calculator::cell_key_t& cell, float distance);
    // The larger of t and the actor's cast time.
    virtual double min_cast_time(const unit_ref& actor, double t);
    // The singly pair of the actor's call of a monster: (id, 0) for an id of 0
    // or more, (-id, the actor's variant) for a negative one.
    virtual std::pair<int32_t, int32_t> summon_singly_id(const unit_ref& actor, int32_t summon);

    // ---- steps of other parts of the battle screen
    // The skill's caption while the token lives.
    virtual step_ref show_caption(core::core_t& battle, uint64_t serial, int32_t skill_id, std::shared_ptr<void> token);
    // A streak sign over the actor.
    virtual step_ref play_sign(const unit_ref& actor, int32_t sign);
    // The called monster's picture (null when none is made), and its display
    // while the token lives.
    virtual std::shared_ptr<void> make_monster_picture(core::core_t& battle, const bt_monster_t& record);
    virtual step_ref show_monster(core::core_t& battle, const bt_monster_t& record, std::shared_ptr<void> token);
    // A singly effect request {id, argument} on the unit.
    virtual step_ref play_singly(const unit_ref& actor, int32_t id, int32_t argument);
    // A btEffect entry played from the actor on the cells and units.
    virtual step_ref play_effect(const unit_ref& actor, int32_t entry, const calculator::cell_key_t& target_cell,
                                 const std::vector<calculator::cell_key_t>& cells, const unit_refs_t& units,
                                 const unit_refs_t& hit_units);
    // The units hidden while the token lives.
    virtual step_ref play_hide(core::core_t& battle, const unit_refs_t& units, std::shared_ptr<void> token);
    // The units drawn with depth colouring while the token lives.
    virtual step_ref colored_z(core::core_t& battle, const unit_refs_t& units, std::shared_ptr<void> token);
    // A voice of the unit by kind.
    virtual step_ref speak_voice(const unit_ref& actor, int32_t kind);
    // A voice by its bare name.
    virtual step_ref speak_names_voice(const std::string& name);
    // The scenario script `name` started at `label` (both bare names).
    virtual step_ref call_adv(core::core_t& battle, const std::string& name, const std::string& label);
    // The actor turned the other way (or back).
    virtual step_ref hreverse(const unit_ref& actor, bool turned);
    // The unit's display fades out (after its "DEAD" motion with the flag).
    virtual step_ref fadeout_end(const unit_ref& unit, bool dead_motion);
    // The miss popup over the unit.
    virtual step_ref popup_miss(const unit_ref& unit);
    // A number over the unit: kind 1 HP, 2 MP; the flags choose its look.
    virtual step_ref popup_value(const unit_ref& unit, int32_t kind, bool negative, bool style, int32_t value);
    // The hit counter with its two counts and the bonus while the token lives.
    virtual step_ref show_counter(core::core_t& battle, uint32_t count_a, uint32_t count_b, float bonus,
                                  std::weak_ptr<void> token);
    // The unit's displayed HP and MP after the action.
    virtual step_ref fix_unit(const unit_ref& unit, const calculator::unit_fix_t& record);
    // The result's conditions-fix record applied to the units' conditions.
    virtual step_ref fix_conditions(core::core_t& battle, units_state_t* units_state,
                                    std::unique_ptr<calculator::conditions_fix_t> record);
};
action_steps_port& action_steps();
// nullptr puts the default back.
void install_action_steps(action_steps_port* port);

// Whether a name from motion data may name a sound, voice, script or label:
// 1 to 31 characters of A-Z, a-z, 0-9 and '_'.
bool is_bare_data_name(const std::string& name);

// The time point of a single-digit time code.
double motion_time_point(const build_context_t& c, int32_t code);
// The span (t0, t1) of a time code: t0 == t1 for a single digit; for two
// digits the points in ascending order, t1 moved to the next double above
// t0 when they are equal.
std::pair<double, double> motion_time_span(const build_context_t& c, int32_t code);
// The time of offset o in the span.
double motion_line_time(double t0, double t1, double offset);

// The motion-script pass: starts the animation, runs every line of the
// script on its node and sets the motion length; then the camera falls back
// on the targets and the actor when no command turned it.
void run_motion_script(build_context_t& c);

}  // namespace ronsel::battle::presentation
