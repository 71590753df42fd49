/*
 * Turns the motion of one action, with its optional script, into steps pushed on the time nodes of
 * a build_context_t. run_motion_script starts the animation, settles the motion length, converts
 * each section code and line offset into a time, and passes each command to
 * script_run_t::run_command, which pushes steps or changes the context. The context is shared
 * state: hit record, tokens, camera flags and move flag carry over from one command to the next,
 * so the order of commands matters. The steps come from action_steps_port, whose methods forward
 * to the unit and give a harmless answer when the unit or its body is absent.
 */
#include "battle/presentation/motion_script.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "battle/presentation/action_phase.h"
#include "battle/presentation/caption_steps.h"
#include "battle/presentation/state_steps.h"
#include "battle/data/bt_text.h"
#include "battle/presentation/mark_steps.h"
#include "battle/presentation/monster_display.h"
#include "battle/presentation/screen_steps.h"
#include "battle/system/grid.h"
#include "battle/system/unit_body.h"
#include "contracts/contract.h"
#include "foundation/values/logstream.h"
#include "foundation/values/value_tree.h"
#include "platform/d3dx/d3dx9math.h"
#include "rlib/puppet.h"

namespace ronsel::battle::presentation {

namespace {

constexpr const char* kMotionLog = "battle\\presentation";
constexpr float kFullTurn = 6.2831855f;

// The function-local static is built on the first call, so it is ready whatever order the static
// objects of other files are constructed in.
action_steps_port& action_steps_default() {
    static action_steps_port s;
    return s;
}
contracts::ContractSwitch<action_steps_port, action_steps_default> g_action_steps;

// Tests the pointer before the body, so a null unit may be passed. Methods that need the unit but
// not its body test the pointer alone.
bool has_body(const unit_ref& u) { return u && u->body; }

std::vector<grid_cell_t> grid_cells_of(const std::vector<calculator::cell_key_t>& cells) {
    std::vector<grid_cell_t> out;
    out.reserve(cells.size());
    for (const calculator::cell_key_t& k : cells) out.push_back({k.column, k.row, k.side});
    return out;
}

}  // namespace

action_steps_port& action_steps() { return g_action_steps.get(); }
void install_action_steps(action_steps_port* port) { g_action_steps.set(port); }

// ---- what the units answer

step_ref action_steps_port::play_active_anime(const unit_ref& actor, const std::string& name, double hold) {
    // A real step comes back even when there is nothing to play, so that callers such as
    // run_command can push the result without a null test. The other step makers that check their
    // unit do the same.
    if (!has_body(actor)) return std::make_shared<instant_step_t>();
    return actor->make_play_active_anime(basic_string_t<char>(name.c_str()), hold);
}
// Infinity marks an unknown length. run_motion_script tests the result against FLT_MAX and then
// falls back to the action's end time; a 0 here would pass for a real length.
double action_steps_port::animation_length(const unit_ref& actor, const std::string& name) {
    if (!has_body(actor)) return std::numeric_limits<double>::infinity();
    return actor->motion_length(puppet::string_t(name.c_str()));
}
std::optional<build_context_t::hit_record_t> action_steps_port::hitmark_of(const unit_ref& actor,
                                                                           const std::string& name) {
    if (!has_body(actor)) return std::nullopt;
    const std::shared_ptr<puppet::puppet_t>& p = actor->body->body().puppet;
    // Needs a puppet that has a motion record loaded. An empty result makes run_motion_script keep
    // the hit record already in the context.
    if (!p || !p->motion.record) return std::nullopt;
    const puppet::hm_entry_t* e = p->hm(puppet::string_t(name.c_str()));
    if (!e) return std::nullopt;
    // The values go in by position, not in the order the entry lists them: the text comes between
    // first and second. A change to the fields of hit_record_t must be matched here.
    return build_context_t::hit_record_t{e->number, e->first, std::string(e->text.c_str()), e->second};
}
bool action_steps_port::alive(const unit_ref& unit) { return unit && unit->is_alive(); }
// Needs no body, since the grid place and side are kept on the unit itself. A null unit gives a
// value-initialised cell, which callers cannot tell from a real one.
calculator::cell_key_t action_steps_port::cell_of(const unit_ref& actor) {
    if (!actor) return {};
    return {actor->grid_x, actor->grid_y, actor->side};
}
win::D3DXVECTOR3 action_steps_port::position(const unit_ref& actor) {
    if (!has_body(actor)) return {0.0f, 0.0f, 0.0f};
    return actor->position();
}
step_ref action_steps_port::move_straight(const unit_ref& actor, const win::D3DXVECTOR3& to, double duration,
                                          float ease) {
    if (!has_body(actor)) return std::make_shared<instant_step_t>();
    return actor->make_move_straight(to, duration, ease);
}
step_ref action_steps_port::move_jump(const unit_ref& actor, const win::D3DXVECTOR3& to, double duration,
                                      float height) {
    if (!has_body(actor)) return std::make_shared<instant_step_t>();
    return actor->make_move_jump(to, duration, height);
}
step_ref action_steps_port::move_helical(const unit_ref& actor, const win::D3DXVECTOR3& to, double duration,
                                         float angle) {
    if (!has_body(actor)) return std::make_shared<instant_step_t>();
    return actor->make_move_helical(to, duration, angle);
}
step_ref action_steps_port::look_units(const unit_ref& actor, uint64_t serial, int32_t mode,
                                       const win::D3DXVECTOR3& centre, const unit_refs_t& units, double time) {
    if (!actor) return std::make_shared<instant_step_t>();
    unit::unit_list_t list(units.begin(), units.end());
    return actor->make_look_units(serial, mode, centre, std::move(list), time);
}
step_ref action_steps_port::approach(const unit_ref& actor, const win::D3DXVECTOR3& to, double duration) {
    if (!has_body(actor)) return std::make_shared<instant_step_t>();
    return actor->make_move_straight(to, duration);
}
step_ref action_steps_port::play_passive_anime(const unit_ref& actor, const std::string& name, int32_t mode,
                                               double duration) {
    if (!has_body(actor)) return std::make_shared<instant_step_t>();
    return actor->make_play_passive_anime(basic_string_t<char>(name.c_str()), mode, duration);
}
win::D3DXVECTOR3 action_steps_port::point_at(const unit_ref& actor, float f) {
    if (!has_body(actor)) return {0.0f, 0.0f, 0.0f};
    return actor->grid_point(f);
}
win::D3DXVECTOR3 action_steps_port::anchor(const unit_ref& actor) {
    if (!has_body(actor)) return {0.0f, 0.0f, 0.0f};
    return actor->anchor_position();
}
win::D3DXVECTOR3 action_steps_port::front_of_unit(const unit_ref& actor, const unit_ref& other, float distance) {
    // When either body is absent the other unit's position is the answer, and that is the origin
    // if the other unit is the one without a body. A NaN distance means the caller gave none and
    // counts as 2.
    if (!has_body(actor) || !has_body(other)) return position(other);
    return actor->approach_point_of(*other, std::isnan(distance) ? 2.0f : distance);
}
std::pair<double, double> action_steps_port::move_times(const unit_ref& actor, const win::D3DXVECTOR3& to) {
    if (!has_body(actor)) return {0.0, 0.0};
    return actor->travel_times(to);
}

std::shared_ptr<void> action_steps_port::body_token(const unit_ref& unit) {
    if (!has_body(unit)) return nullptr;
    return unit->body->body().hold_token();
}
float action_steps_port::hp(const unit_ref& unit) { return unit ? unit->vital_value(1) : 0.0f; }
// A unit without data answers 1 rather than 0, so a ratio taken against this value does not divide
// by zero; for a null unit hp gives 0, which makes it 0 / 1.
float action_steps_port::max_hp(const unit_ref& unit) {
    if (!unit || !unit->data) return 1.0f;
    return unit->total_status().max_hp;
}
bool action_steps_port::can_jump(const unit_ref& unit) { return has_body(unit) && unit->moves_by_jump(); }
step_ref action_steps_port::walk_home(const unit_ref& unit, double seconds, bool jump) {
    if (!has_body(unit)) return std::make_shared<instant_step_t>();
    return unit->make_move_home(seconds, jump);
}

// ---- reach, cast time and the call's singly pair

// The body's reach factor is its size (the unit record's size factor times
// the unit's scale): a larger figure stands farther from its target. A unit
// without a body, or a size that is not a positive number, reaches at 1.
float action_steps_port::reach(const unit_ref& actor) {
    if (!has_body(actor)) return 1.0f;
    const float size = actor->size_factor();
    return std::isfinite(size) && size > 0.0f ? size : 1.0f;
}
// The actor's approach point of the cell (a NaN distance counts as 2); a
// unit without body stands at the cell's point.
win::D3DXVECTOR3 action_steps_port::front_of_cell(const unit_ref& actor, const calculator::cell_key_t& cell,
                                                  float distance) {
    const grid_position_t at{cell.column, cell.row, cell.side};
    if (!has_body(actor)) {
        const grid_rect_t r = grid_rect(at);
        return {r.x, r.y, r.z};
    }
    return actor->approach_point(at, distance);
}
// The larger of t and the unit record's cast time (its wait limit, in
// seconds); a unit without record, or a time that is not a number, leaves t.
double action_steps_port::min_cast_time(const unit_ref& actor, double t) {
    if (!actor || !actor->record) return t;
    const double cast = double(actor->record->wait_limit);
    // With a wait limit of 1.5, t = 1.0 gives 1.5 and t = 2.0 stays 2.0. The finite test also
    // keeps an infinite limit from stretching the cast for ever.
    return std::isfinite(cast) && cast > t ? cast : t;
}
// A call of a monster by its id plays that singly as it is; a negative id
// plays the singly of the id with the calling unit's variant (the variant of
// its unit record), so variants of one race can call it their own way. A unit
// without data calls variant 0.
std::pair<int32_t, int32_t> action_steps_port::summon_singly_id(const unit_ref& actor, int32_t summon) {
    // For example 40 gives {40, 0} whatever the actor is, while -40 called by a unit of variant 2
    // gives {40, 2}.
    if (summon >= 0) return {summon, 0};
    const int32_t variant = actor && actor->data ? actor->data->variant() : 0;
    // -INT32_MIN does not fit: the id saturates.
    const int32_t id = summon == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -summon;
    return {id, variant};
}
// The caption is the skill's text of btText group 1.
step_ref action_steps_port::show_caption(core::core_t& battle, uint64_t serial, int32_t skill_id,
                                         std::shared_ptr<void> token) {
    return make_show_caption(battle, serial, std::string(find_bt_text(1, skill_id).c_str()), token);
}
step_ref action_steps_port::play_sign(const unit_ref& actor, int32_t id) {
    if (!actor) return std::make_shared<instant_step_t>();
    return make_play_sign(*actor, id);
}
// The figure the action keeps the monster's display for; it is never drawn.
std::shared_ptr<void> action_steps_port::make_monster_picture(core::core_t&, const bt_monster_t& record) {
    return make_unit_figure(record);
}
step_ref action_steps_port::show_monster(core::core_t& battle, const bt_monster_t& record,
                                         std::shared_ptr<void> token) {
    return make_show_monster(battle, record, token);
}
step_ref action_steps_port::look_points(const unit_ref& actor, uint64_t serial,
                                        const std::vector<calculator::cell_key_t>& cells, double time) {
    if (!actor) return std::make_shared<instant_step_t>();
    return actor->make_look_points(serial, time, grid_cells_of(cells));
}

// ---- steps of other parts of the battle screen

step_ref action_steps_port::play_singly(const unit_ref& actor, int32_t id, int32_t argument) {
    if (!actor) return std::make_shared<instant_step_t>();
    return make_play_singly(*actor, singly_request_t{id, argument});
}
step_ref action_steps_port::play_effect(const unit_ref& actor, int32_t id, const calculator::cell_key_t& cell,
                                        const std::vector<calculator::cell_key_t>& cells, const unit_refs_t& first,
                                        const unit_refs_t& second) {
    if (!actor) return std::make_shared<instant_step_t>();
    // Both unit lists are handed over as weak references, so the step gains no ownership of the
    // units through them.
    return make_play_effect(*actor, id, {cell.column, cell.row, cell.side}, grid_cells_of(cells),
                            std::vector<std::weak_ptr<unit::unit_t>>(first.begin(), first.end()),
                            std::vector<std::weak_ptr<unit::unit_t>>(second.begin(), second.end()));
}
step_ref action_steps_port::play_hide(core::core_t& battle, const unit_refs_t& units, std::shared_ptr<void> token) {
    return make_play_hide(battle, unit::unit_list_t(units.begin(), units.end()), token);
}
step_ref action_steps_port::colored_z(core::core_t& battle, const unit_refs_t& units, std::shared_ptr<void> token) {
    return make_colored_z(battle, unit::unit_list_t(units.begin(), units.end()), token);
}
step_ref action_steps_port::speak_voice(const unit_ref& actor, int32_t kind) {
    if (!actor) return std::make_shared<instant_step_t>();
    return make_speak_voice(*actor, kind);
}
step_ref action_steps_port::speak_names_voice(const std::string& name) { return make_speak_names_voice(name); }
step_ref action_steps_port::call_adv(core::core_t& battle, const std::string& name, const std::string& label) {
    return make_call_adv(battle, name, label);
}
step_ref action_steps_port::hreverse(const unit_ref& actor, bool turned) {
    if (!has_body(actor)) return std::make_shared<instant_step_t>();
    return make_hreverse(*actor, turned);
}
step_ref action_steps_port::fadeout_end(const unit_ref& unit, bool dead_motion) {
    if (!has_body(unit)) return std::make_shared<instant_step_t>();
    return make_fadeout_end(*unit, dead_motion);
}
step_ref action_steps_port::popup_miss(const unit_ref& unit) {
    if (!unit) return std::make_shared<instant_step_t>();
    return make_popup_value(*unit);
}
step_ref action_steps_port::popup_value(const unit_ref& unit, int32_t kind, bool negative, bool style, int32_t value) {
    if (!unit) return std::make_shared<instant_step_t>();
    return make_popup_value(*unit, kind, negative, style, value);
}
// First count: the streak of kind a; second: of kind b.
step_ref action_steps_port::show_counter(core::core_t& battle, uint32_t count_a, uint32_t count_b, float bonus,
                                         std::weak_ptr<void> token) {
    // The counts are capped before the signed conversion: 3000000000 becomes 2147483647, where a
    // plain cast would give a negative number.
    return make_show_counter(battle, int32_t(std::min<uint32_t>(count_a, INT32_MAX)),
                             int32_t(std::min<uint32_t>(count_b, INT32_MAX)), bonus, std::move(token));
}
// The calculator's snapshot when it took one; else the shown state with the
// vitals after the action.
step_ref action_steps_port::fix_unit(const unit_ref& unit, const calculator::unit_fix_t& record) {
    if (!unit) return std::make_shared<instant_step_t>();
    std::shared_ptr<const unit::visual_status_t> snapshot = record.snapshot;
    if (!snapshot) {
        // Builds a separate object, so the vitals can be overwritten without touching the status
        // the unit is showing. Everything except hp and mp stays as shown at the moment this step
        // is made, not when it runs.
        auto made = std::make_shared<unit::visual_status_t>(unit->shown_status());
        made->hp = record.hp_after;
        made->mp = record.mp_after;
        snapshot = std::move(made);
    }
    return make_fix_unit(*unit, std::move(snapshot));
}
// Takes over the record but passes on only its field_status; the record itself is destroyed when
// the call is over. A null record passes a null status.
step_ref action_steps_port::fix_conditions(core::core_t& battle, units_state_t* units_state,
                                           std::unique_ptr<calculator::conditions_fix_t> record) {
    return make_fix_conditions(battle, units_state, record ? record->field_status : nullptr);
}

// ---- names and times

bool is_bare_data_name(const std::string& name) {
    // Accepts 1 to 31 ASCII letters, digits and underscores, so "hit_01" passes while "a/b" and
    // "hit.wav" fail: a name from data cannot bring in a path or an extension. The ranges are
    // spelled out so that the locale has no say and negative char values are simply refused.
    if (name.empty() || name.size() > 31) return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    });
}

// Codes 2 to 5 pick a moment of the action; any other code, 0 and 1 included, means time 0.
// motion_time_span also relies on this fallback for digits that name no moment.
double motion_time_point(const build_context_t& c, int32_t code) {
    switch (code) {
    case 2: return c.launch;
    case 3: return c.first_hit();
    case 4: return c.last_hit();
    case 5: return c.end;
    default: return 0.0;
    }
}

// A code below 10 is a single moment, returned as an empty span. From 10 on, the last digit names
// one end and the rest the other: with launch at 0.6 and the last hit at 1.4, code 24 gives {0.6,
// 1.4}, and 42 gives the same after the swap.
std::pair<double, double> motion_time_span(const build_context_t& c, int32_t code) {
    if (code < 10) {
        const double t = motion_time_point(c, code);
        return {t, t};
    }
    double t0 = motion_time_point(c, code / 10), t1 = motion_time_point(c, code % 10);
    if (t0 > t1) std::swap(t0, t1);
    // Keeps a two-moment span from looking like a single moment, because motion_line_time would
    // then read offsets as seconds. For code 34 with one hit at 1.0, offset 0.5 must stay at about
    // 1.0; with equal ends it would become 1.5.
    if (t0 == t1) t1 = std::nextafter(t0, std::numeric_limits<double>::infinity());
    return {t0, t1};
}

// In a real span the offset is a fraction of it; at a single moment it is added as seconds. Offset
// 0.25 gives 0.8 in the span 0.6 to 1.4, but 0.85 at the moment 0.6. Nothing is clamped: a
// negative offset lands before t0, and one above 1 lands after t1.
double motion_line_time(double t0, double t1, double offset) {
    return t1 > t0 ? t0 + offset * (t1 - t0) : t0 + offset;
}

namespace {

// Reads the parameters of one command in order; a missing trailing one keeps
// its default.
class command_reader_t {
public:
    // Keeps a reference, so the array must outlive the reader.
    explicit command_reader_t(const packed_value_t::array_t& a) : a_(a) {}
    bool has(size_t i) const { return i < a_.size(); }
    // Does no bounds check: call has(i) first.
    const packed_value_t& at(size_t i) const { return a_[i]; }
    int32_t int_at(size_t i, int32_t d) const { return has(i) ? int_or(a_[i], d) : d; }
    float float_at(size_t i, float d) const { return has(i) ? float_or(a_[i], d) : d; }
    double double_at(size_t i, double d) const { return has(i) ? double_or(a_[i], d) : d; }
    bool bool_at(size_t i, bool d) const { return has(i) ? bool_or(a_[i], d) : d; }
    std::string string_at(size_t i, const std::string& d) const {
        if (!has(i)) return d;
        // A value that is present but does not read as a string also gives the default. With "" as
        // the default, checked_name then refuses it and logs the refusal.
        auto [s, ok] = a_[i].as_string_ok();
        return ok ? std::string(s.c_str()) : d;
    }

private:
    const packed_value_t::array_t& a_;
};

// Holds what the commands of one run share. The context is a reference, so changes made by
// commands stay after the run; the hit targets are strong references, which keep those units alive
// while the script is worked through.
struct script_run_t {
    build_context_t& c;
    unit_refs_t hit_targets;  // the live target units that were hit, made once

    // The name from data when it is a bare name, else a logged refusal.
    bool checked_name(const std::string& name, const char* what) {
        // A refusal costs only the command, or the one parameter, that carried the name; the rest
        // of the script still runs. An empty name is refused too, so a command that allows one
        // must test for it first.
        if (is_bare_data_name(name)) return true;
        log_error_line(kMotionLog, __LINE__,
                       std::string("motion script: a ") + what + " name that is no bare name is refused");
        return false;
    }

    int32_t actor_side() { return battle_system().side(*c.actor); }

    win::D3DXVECTOR3 cells_centre() {
        std::vector<win::D3DXVECTOR3> points;
        for (const calculator::cell_key_t& k : c.result.target_cells) {
            const grid_rect_t r = grid_rect({k.column, k.row, k.side});
            points.emplace_back(r.x, r.y, r.z);
        }
        win::D3DXVECTOR3 centre;
        float radius = 0.0f;
        // The centre of a sphere around the points is used rather than their average, so several
        // cells crowded on one side do not drag it towards them by their number. With no cells, or
        // when the call fails (a negative result), the point of the single target cell is the
        // answer.
        if (points.empty() || win::D3DXComputeBoundingSphere(points.data(), win::DWORD(points.size()),
                                                             sizeof(win::D3DXVECTOR3), &centre, &radius) < 0) {
            const calculator::cell_key_t& k = c.result.target_cell;
            const grid_rect_t r = grid_rect({k.column, k.row, k.side});
            return {r.x, r.y, r.z};
        }
        return centre;
    }

    // The destination of a scripted move and the turn that goes with it.
    win::D3DXVECTOR3 destination(int32_t type, bool use_cells, float x_offset, float z_offset) {
        // Type 12 starts from the stand point even if use_cells is set, and it alone takes
        // z_offset; the other types are shifted by -0.1 in z instead.
        win::D3DXVECTOR3 p = (type != 12 && use_cells) ? cells_centre() : c.stand_point;
        if (type == 12) p.z += z_offset;
        // The sideways offset flips once for side 1 and once more for a reversed action. An offset
        // of 2 becomes -2 for side 1, and 2 again when that action is also reversed.
        p.x += x_offset * (actor_side() == 1 ? -1.0f : 1.0f) * (c.result.reversed ? -1.0f : 1.0f);
        if (type != 12) p.z -= 0.1f;
        return p;
    }

    void camera_on_actor(const step_ref& line_node) {
        // The first camera move to the actor goes on the after_caption node even when a script
        // line asks for it. Once look_actor is cleared, later requests go on the node of their own
        // line.
        step_ref node = c.look_actor ? c.after_caption : line_node;
        node->push(unit_steps().look_unit(c.actor, c.look_serial, int32_t(c.maxcount), not_a_number()));
        c.look_actor = false;
    }

    void camera_on_targets(const step_ref& node, double time) {
        // Clearing the flag stops run_motion_script from adding its own camera move to the targets
        // at the end.
        c.look_targets = false;
        std::vector<calculator::cell_key_t> cells = c.result.target_cells;
        // When the action includes an actor who stays in place, the cell one column above its own
        // joins the view. The test sees only moves known so far, so a move command earlier in the
        // script leaves this cell out and a later one does not.
        if (c.result.includes_actor && !c.moves) {
            calculator::cell_key_t own = action_steps().cell_of(c.actor);
            own.column += 1;
            cells.push_back(own);
            // std::unique drops only neighbouring duplicates, so the cells must be sorted first.
            // Otherwise an added cell that is already a target could be listed twice.
            std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
                return std::tie(a.side, a.row, a.column) < std::tie(b.side, b.row, b.column);
            });
            cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
        }
        node->push(action_steps().look_points(c.actor, c.look_serial, cells, time));
    }

    // Element 0 of the array is the command type and its parameters start at 1; a type that cannot
    // be read counts as 0 and does nothing. Steps go on the given node, while t is the line's own
    // time, needed only for the helix record.
    void run_command(const packed_value_t::array_t& a, const step_ref& node, double t) {
        const command_reader_t r(a);
        const int32_t type = r.int_at(0, 0);
        action_steps_port& steps = action_steps();
        switch (type) {
        case 1: c.reaction_mode = r.int_at(1, 1); break;
        case 2:
            // Each parameter present replaces one field, and the fields after the last one given
            // keep their values, which may come from the animation's hit mark or an earlier
            // command of this type.
            if (r.has(1)) c.hit_record.id = r.int_at(1, c.hit_record.id);
            if (r.has(2)) c.hit_record.scale = r.float_at(2, c.hit_record.scale);
            if (r.has(3)) {
                std::string name = r.string_at(3, c.hit_record.sound);
                // An empty sound name is accepted here, unlike in type 5. A refused name leaves
                // the previous sound in place.
                if (name.empty() || checked_name(name, "hit sound")) c.hit_record.sound = std::move(name);
            }
            if (r.has(4)) c.hit_record.volume = r.float_at(4, c.hit_record.volume);
            break;
        case 3: node->push(steps.play_singly(c.actor, r.int_at(1, 0), 0)); break;
        case 4:
            node->push(steps.play_effect(c.actor, r.int_at(1, 0), c.result.target_cell, c.result.target_cells,
                                         c.targets, hit_targets));
            break;
        case 5: {
            const std::string name = r.string_at(1, "");
            const bool only_if_hit = r.bool_at(2, false);
            const float volume = r.float_at(3, 1.0f);
            // Tested before the name check, so a sound skipped for want of a live hit target logs
            // nothing.
            if (only_if_hit && hit_targets.empty()) break;
            if (checked_name(name, "sound")) node->push(unit_steps().play_sound(name, volume));
            break;
        }
        case 6:
            if (r.bool_at(1, true)) {
                // One token serves every switch-on of the action. Switching off hands it to a step
                // and empties the member, so a second switch-off does nothing and a later
                // switch-on starts with a new token.
                if (!c.dark_token) c.dark_token = std::make_shared<int>(0);
                node->push(make_play_dark(c.core, c.dark_token));
            } else if (c.dark_token) {
                node->push(unit_steps().relinquish(std::move(c.dark_token)));
                c.dark_token.reset();
            }
            break;
        case 7:
            if (!c.hide_token) c.hide_token = std::make_shared<int>(0);
            node->push(steps.play_hide(c.core, {c.actor}, c.hide_token));
            break;
        case 8: node->push(make_play_quake(c.core, r.float_at(1, 0.0f), r.double_at(2, 0.0))); break;
        case 9:
            node->push(make_play_blear(c.core, r.double_at(1, 0.0), r.double_at(2, 0.3), r.double_at(3, 0.7),
                                       r.float_at(4, 0.02f), r.int_at(5, 4)));
            break;
        case 10:
            if (r.has(1) && r.at(1).is_string()) {
                const std::string name = r.string_at(1, "");
                if (checked_name(name, "voice")) node->push(steps.speak_names_voice(name));
            } else {
                int32_t kind = r.int_at(1, 0);
                // The script need not know which of the two kinds fits: either becomes 6 when the
                // actor is the only target, and 7 otherwise, also when there are no targets. The
                // unit pointer is only compared, never followed.
                if (kind == 6 || kind == 7) {
                    const bool alone = c.result.targets.size() == 1 && c.result.targets[0].unit_ptr == c.actor.get();
                    kind = alone ? 6 : 7;
                }
                node->push(steps.speak_voice(c.actor, kind));
            }
            break;
        case 11:
        case 13: {
            double duration = r.double_at(1, 0.0);
            const float x_offset = r.float_at(2, 0.0f);
            const float third = r.float_at(3, type == 11 ? 1.0f : kFullTurn);
            const bool use_cells = r.bool_at(4, false);
            const win::D3DXVECTOR3 to = destination(type, use_cells, x_offset, 0.0f);
            if (c.result.reversed) node->push(steps.hreverse(c.actor, true));
            // A negative duration is a factor on walk_before: -1.5 with a walk_before of 0.4 gives
            // 0.6 seconds.
            if (duration < 0.0) duration = -duration * c.walk_before;
            if (type == 11) {
                node->push(steps.move_straight(c.actor, to, duration, third));
            } else {
                node->push(steps.move_helical(c.actor, to, duration, third));
                // Records the unclamped line time, which can be negative although the step itself
                // may sit on the node of time 0. A later helical move overwrites the record.
                c.helix_record = {t, duration, to, third, true};
            }
            // Affects only commands still to come: camera_on_targets then stops adding the actor's
            // neighbouring cell. The final camera move is not cancelled, as look_targets was
            // decided before the script began.
            c.moves = true;
            break;
        }
        case 12: {
            const double duration = r.double_at(1, 0.0);
            const float x_offset = r.float_at(2, 0.0f);
            const float height = r.float_at(3, 0.0f);
            const float z_offset = r.float_at(4, 0.0f);
            const bool turn = r.bool_at(5, false);
            const win::D3DXVECTOR3 to = destination(type, false, x_offset, z_offset);
            // Turns the actor when exactly one of the two is true: a turn asked for in an action
            // that is already reversed cancels out and pushes nothing.
            if (turn != c.result.reversed) node->push(steps.hreverse(c.actor, true));
            node->push(steps.move_jump(c.actor, to, duration, height));
            c.moves = true;
            break;
        }
        case 14: camera_on_actor(node); break;
        case 15: camera_on_targets(node, r.double_at(1, not_a_number())); break;
        case 16: {
            c.look_targets = false;
            unit_refs_t units;
            // Units that have gone are left out. The camera step is pushed even if the list ends
            // up empty.
            for (const auto& w : c.result.interrupted_units)
                if (unit_ref u = w.lock()) units.push_back(std::move(u));
            const float nan = float(not_a_number());
            node->push(steps.look_units(c.actor, c.look_serial, 1, win::D3DXVECTOR3(nan, nan, nan), units,
                                        not_a_number()));
            break;
        }
        case 17:
            c.look_targets = false;
            node->push(unit_steps().look_full(c.actor, c.look_serial, 3, true, not_a_number()));
            break;
        case 18:
            if (r.bool_at(1, true)) {
                unit_refs_t units;
                // Both bits are needed to take all units; one alone counts as none. Otherwise the
                // target cell's side decides: side 1 takes the player's units, any other side the
                // enemy's.
                if ((c.flags_a & 0x100) && (c.flags_a & 0x200))
                    all_units(c.core, units);
                else if (c.result.target_cell.side == 1)
                    player_units(c.core, units);
                else
                    enemy_units(c.core, units);
                if (!c.zcolour_token) c.zcolour_token = std::make_shared<int>(0);
                node->push(steps.colored_z(c.core, units, c.zcolour_token));
            } else if (c.zcolour_token) {
                node->push(unit_steps().relinquish(std::move(c.zcolour_token)));
                c.zcolour_token.reset();
            }
            break;
        case 19: {
            const std::string name = r.string_at(1, "");
            const std::string label = r.string_at(2, "top");
            // The label is checked only if the name passes, so at most one refusal is logged. The
            // default label "top" passes the check.
            if (checked_name(name, "script") && checked_name(label, "script label"))
                node->push(steps.call_adv(c.core, name, label));
            break;
        }
        case 20: {
            const double a1 = r.double_at(1, 0.0);
            // Missing times derive from those before them: a first value of 2.0 alone gives 2.0,
            // 0.5, 0.5, and 2.0 with 1.0 gives 2.0, 1.0, 1.0.
            const double b = r.double_at(2, a1 * 0.25);
            const double d = r.double_at(3, b);
            node->push(make_show_white(c.core, a1, b, d));
            break;
        }
        case 21:
            c.turned = r.bool_at(1, true);
            node->push(steps.hreverse(c.actor, c.turned));
            break;
        case 22:
            // The fix is moved into the step, so a second command of this type finds the pointer
            // empty and does nothing.
            if (c.result.conditions_fix)
                node->push(steps.fix_conditions(c.core, battle_system().units_state(c.core),
                                                std::move(c.result.conditions_fix)));
            break;
        default: break;  // types outside 1 to 22 are ignored
        }
    }
};

}  // namespace

// The time points and nodes of the context must be settled before the call, because the script's
// times are computed from them. With a motion set, the actor must not be null, since it is
// dereferenced. Without a motion the length is 0 and only a pending camera move to the actor is
// pushed.
void run_motion_script(build_context_t& c) {
    if (!c.motion) {
        c.motion_length = 0.0;
        if (c.look_actor) {
            c.after_caption->push(unit_steps().look_unit(c.actor, c.look_serial, int32_t(c.maxcount), not_a_number()));
            c.look_actor = false;
        }
        return;
    }
    action_steps_port& steps = action_steps();
    c.motion_start->push(steps.play_active_anime(c.actor, c.motion->animation, c.end));
    // Must come before the script: a type 2 command changes single fields of this record, and
    // loading the hit mark later would wipe those changes out.
    if (std::optional<build_context_t::hit_record_t> own = steps.hitmark_of(c.actor, c.motion->animation))
        c.hit_record = std::move(*own);

    const double length = steps.animation_length(c.actor, c.motion->animation);
    const motion_timing_t timing = battle_system().motion_timing(*c.actor, c.motion->animation);
    // The animation can lengthen the motion but not shorten it: length 1.8 with end 1.2 gives 1.8,
    // and length 0.9 gives 1.2. An unknown (infinite) length, or a nonzero flags[1], leaves the
    // end time.
    c.motion_length = (length < double(FLT_MAX) && timing.flags[1] == 0) ? std::max(length, c.end) : c.end;
    // Decided before any command runs, so that types 15 to 17 can withdraw it. Here moves stands
    // for a move arranged before the script.
    c.look_targets = !c.moves && !c.previous && !(c.flags_b & 0x80000);

    script_run_t run{c, {}};
    for (const calculator::action_unit_view_t& t : c.result.targets)
        if (t.hit)
            if (unit_ref u = t.unit.lock()) run.hit_targets.push_back(std::move(u));

    if (c.motion->script) {
        // Commands run in the order the sections and lines are stored, not by their computed
        // times. A setting therefore applies to the commands read after it, even where those land
        // earlier on the time line.
        for (const auto& [code, lines] : c.motion->script->sections) {
            const auto [t0, t1] = motion_time_span(c, code);
            for (const auto& [offset, commands] : lines) {
                const double t = motion_line_time(t0, t1, offset);
                // A line before time 0 is placed relative to the cast only with this flag bit;
                // otherwise it is pulled to 0. A line at -0.3 goes to node_at_cast(-0.3) or
                // node_at(0.0).
                const step_ref node =
                    ((c.flags_b & 0x20000000) && t < 0.0) ? c.node_at_cast(t) : c.node_at(std::max(t, 0.0));
                // A late line extends the motion: with a length of 1.8, a line at 2.5 makes it
                // 2.5, even if its commands turn out to be ignored. Negative times add nothing.
                c.motion_length = std::max(c.motion_length, std::max(t, 0.0));
                for (const packed_value_t* command : commands) {
                    if (!command) continue;
                    const packed_value_t::array_t* a = command->elements();
                    // Entries that are null, not an array or empty are skipped, so run_command can
                    // count on at least a type element.
                    if (!a || a->empty()) continue;
                    run.run_command(*a, node, t);
                }
            }
        }
    }

    // Runs only if no camera command cleared the flag. The move starts 0.25 before the launch but
    // not before 0: a launch at 0.1 gives 0.
    if (c.look_targets) run.camera_on_targets(c.node_at(std::max(0.0, c.launch - 0.25)), not_a_number());
    // Covers a script without a type 14 command; had one run, it would have cleared the flag
    // already.
    if (c.look_actor) run.camera_on_actor(c.after_caption);
}

}  // namespace ronsel::battle::presentation
