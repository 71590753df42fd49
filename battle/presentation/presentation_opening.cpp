/*
 * Plans and builds the start of an action, up to the actor's arrival at its stand point.
 * plan_approach must run first, because plan_prelude uses the walk time it sets, and
 * open_presentation then builds steps from both plans. Steps placed with then() move the chain on,
 * while those placed with start_on_chain() begin at its current node and leave it there, so the
 * pauses alone set the pace of the prelude. A NaN point stands for no place to walk to.
 */
#include "battle/presentation/presentation_opening.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "battle/data/master_tables.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_utils.h"
#include "battle/presentation/screen_steps.h"
#include "foundation/values/logstream.h"

namespace ronsel::battle::presentation {

namespace {

bool has_nan(const win::D3DXVECTOR3& p) { return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z); }

bool same_cell(const calculator::cell_key_t& a, const calculator::cell_key_t& b) { return a == b; }

// Continues the chain with a wait when the pause is not 0.
void pause(build_context_t& c, double seconds) {
    if (seconds != 0.0) c.then(unit_steps().wait_time(c.core, seconds));
}

}  // namespace

// The result fills the low half of the effect numbers made in open_presentation. Elements outside
// 1 to 5 give 0, so the number is still well formed.
int32_t prelude_element_code(int32_t element) {
    switch (element) {
    case 1: return 1;
    case 2: return 6;
    case 3: return 4;
    case 4: return 2;
    case 5: return 3;
    default: return 0;
    }
}

// Chooses the stand point and the times to walk there and back, and what a follow-up takes over.
// An aim at the actor's own cell leaves the point NaN, and both times are then 0.
void plan_approach(build_context_t& c) {
    action_steps_port& steps = action_steps();
    const calculator::action_view_t& r = c.result;
    const calculator::cell_key_t own = steps.cell_of(c.actor);
    const float nan = float(not_a_number());
    win::D3DXVECTOR3 p(nan, nan, nan);
    if (!same_cell(r.target_cell, own)) {
        // A factor of 0 means no distance is given, which is passed on as NaN. Otherwise a factor
        // of 0.5 and a reach of 4 give 2.
        const float distance = r.reach_factor == 0.0f ? nan : r.reach_factor * steps.reach(c.actor);
        // A lone living target still on the aimed cell is approached as a unit, in front of where
        // it stands.
        if (r.target_cells.size() == 1 && same_cell(r.target_cells[0], r.target_cell) && r.targets.size() == 1) {
            const unit_ref u = r.targets[0].unit.lock();
            if (u && steps.alive(u) && same_cell(steps.cell_of(u), r.target_cell))
                p = steps.front_of_unit(c.actor, u, distance);
        }
        // Falls back to the cell when there is no such single target or no point in front of it
        // was found.
        if (has_nan(p)) p = steps.front_of_cell(c.actor, r.target_cell, distance);
    }
    c.stand_point = p;
    std::tie(c.walk_before, c.back) = has_nan(p) ? std::pair<double, double>{0.0, 0.0} : steps.move_times(c.actor, p);

    c.returns_home = true;
    // An actor knocked out with a kill mark stays where it is, so the time back is cleared below.
    if (calculator::knocked_out_of(r) && r.kill_mark > 0) c.returns_home = false;
    c.walk = (c.flags_b & 0x400) ? c.walk_before : 0.0;
    if (!c.returns_home) c.back = 0.0;
    // A follow-up does not walk. It takes over the return time handed on by the previous action,
    // provided at least one of its targets is not knocked out.
    if (c.previous) {
        c.walk = 0.0;
        c.back = 0.0;
        for (const calculator::action_unit_view_t& t : r.targets)
            if (!calculator::knocked_out_of(t)) c.back = c.previous->duration;
    }
    c.moves = (c.flags_b & 0x400) && !has_nan(p);
    const bool hand_off = c.moves || ((c.flags_b & 0x1000) && !has_nan(p));
    // Before a follow-up, the return time and the point are handed on and this action keeps just
    // 0.2 of its own. The time must be copied before it is overwritten.
    if (r.follow_up && hand_off) {
        c.out.duration = c.back;
        c.out.stand_point = p;
        c.back = 0.2;
    }
}

// Decides which parts the prelude has and how long each pause lasts. The plan is cleared first, so
// nothing from an earlier call remains.
void plan_prelude(build_context_t& c) {
    build_context_t::prelude_plan_t& plan = c.plan;
    const calculator::action_view_t& r = c.result;
    plan = {};
    plan.cast = !(c.flags_b & 0x800);
    for (const calculator::action_unit_view_t& t : r.targets) {
        plan.streak_a = plan.streak_a || t.streak_a >= 2;
        plan.streak_b = plan.streak_b || t.streak_b >= 2;
    }
    plan.summon = r.summon_monster != 0;
    // A negative number is still a summon but has no monster record, so later code must test the
    // pointer and not just the summon flag.
    plan.monster = r.summon_monster > 0 ? find_monster(r.summon_monster) : nullptr;
    plan.monster_shown = plan.monster && monster_picture(*plan.monster) != 0;
    plan.cast_voice = plan.cast && !plan.summon && !plan.streak_a && (c.flags_b & 0x800000);
    plan_prelude_pauses(plan, c.walk, [&](double t) { return action_steps().min_cast_time(c.actor, t); });
    // These sums must match the pauses placed in open_presentation. Parts of 0.2, 0.3, 1.0 and 0.5
    // give a prelude of 2.0, and a show of 1.5 makes the cast length 3.5.
    c.prelude = plan.streak_b_pause + plan.streak_a_pause + plan.cast_pause + plan.call_pause;
    c.show = plan.show_pause;
    c.cast_length = c.prelude + c.show;
}

void open_presentation(build_context_t& c) {
    action_steps_port& steps = action_steps();
    const calculator::action_view_t& r = c.result;
    const build_context_t::prelude_plan_t& plan = c.plan;
    c.look_actor = (c.flags_b & 0x100000) != 0;

    // The caption, then the start camera.
    if (!(c.flags_b & 0x2000)) {
        // The step and the context share this token, so the caption can be tied to its release
        // later in the script.
        auto token = std::make_shared<int>(0);
        c.caption_token = token;
        c.then(steps.show_caption(c.core, c.caption_serial, r.skill ? r.skill->id : 0, token));
    }
    c.after_caption = c.chain;
    if (c.flags_b & 0x80000) {
        std::vector<calculator::cell_key_t> cells;
        // Dead targets are left out, so the camera does not turn to their cells.
        for (const unit_ref& u : c.targets)
            if (steps.alive(u)) cells.push_back(steps.cell_of(u));
        c.start_on_chain(steps.look_points(c.actor, c.look_serial, cells, not_a_number()));
    }
    c.after_camera = c.chain;

    // The prelude.
    const int n = int(plan.cast) + int(plan.streak_b) + int(plan.streak_a);
    if (n != 0 || plan.summon || plan.monster_shown) {
        // Remembers the node where the prelude begins, because the chain has moved past the pauses
        // by the time the voice of a negative summon is placed.
        const step_ref d2 = c.chain;
        if (!(c.flags_b & 0x80000)) c.look_actor = true;
        // The darkness is left out only for a monster whose flags contain 4. A token already held
        // is used again, so there is one hold to give up.
        if (!(plan.monster && (monster_display_flags(*plan.monster) & 4))) {
            if (!c.dark_token) c.dark_token = std::make_shared<int>(0);
            c.start_on_chain(make_play_dark(c.core, c.dark_token));
        }
        if (plan.summon || plan.cast)
            c.start_on_chain(
                steps.play_passive_anime(c.actor, (c.flags_a & 0x8000) ? "CHARGE" : "CAST", 15, c.prelude + 0.05));
        // The effect number holds k in its high 16 bits and the element code in the low ones: a
        // cast with element 2, whose code is 6, gives 0x600006.
        const int32_t k = plan.summon ? 0x5C : 0x60;
        const int32_t e = prelude_element_code(r.element);
        if (plan.streak_a) {
            c.start_on_chain(steps.play_sign(c.actor, 0x40F));
            c.start_on_chain(steps.play_singly(c.actor, 4, k * 65536 + e));
            if (!plan.summon) {
                // Voice 27 needs a streak of 3 or more and no further streak to follow. With flag
                // 0x100 a target on the other side is needed too; otherwise 26 stays.
                int32_t v = 26;
                if (!c.next_has_streak) {
                    bool strong = false, other_side = false;
                    const int32_t side = battle_system().side(*c.actor);
                    for (const calculator::action_unit_view_t& t : r.targets) {
                        strong = strong || t.streak_a >= 3;
                        if (const unit_ref u = t.unit.lock()) other_side = other_side || battle_system().side(*u) != side;
                    }
                    if (strong && (!(c.flags_a & 0x100) || other_side)) v = 27;
                }
                c.start_on_chain(steps.speak_voice(c.actor, v));
            }
        }
        pause(c, plan.streak_a_pause);
        if (plan.streak_b) {
            c.start_on_chain(steps.play_sign(c.actor, 0x40E));
            c.start_on_chain(steps.play_singly(c.actor, 5, k * 65536 + e));
        }
        pause(c, plan.streak_b_pause);
        if (plan.cast) {
            if (c.flags_a & 0x8000)
                c.start_on_chain(steps.play_singly(c.actor, 2, k * 65536 + e));
            else
                c.start_on_chain(steps.play_singly(c.actor, 3, e));
            if (plan.cast_voice) c.start_on_chain(steps.speak_voice(c.actor, 22));
        }
        pause(c, plan.cast_pause);
        if (!plan.summon && !plan.monster_shown) {
            // Both pauses are placed here as well, so the chain has the planned length without a
            // summon or a picture.
            pause(c, plan.call_pause);
            pause(c, plan.show_pause);
        } else {
            if (r.summon_monster < 0) {
                d2->push(steps.speak_voice(c.actor, 33));
            } else if (plan.monster) {
                const std::string voice = monster_voice_name(*plan.monster);
                // The name comes from data and is spoken only when it is a bare name. Others are
                // logged and left silent, and the presentation goes on.
                const bool speak = is_bare_data_name(voice);
                if (!speak && !voice.empty())
                    log_error_line("battle\\presentation", __LINE__,
                                   "a monster's call voice that is no bare name is refused");
                const float delay = monster_call_delay(*plan.monster);
                if (delay > 0.0f) {
                    // The delay hangs beside the chain and not in it, so a late call does not
                    // lengthen the prelude.
                    step_ref wait = unit_steps().wait_time(c.core, delay);
                    c.start_on_chain(wait);
                    if (speak) wait->push(steps.speak_names_voice(voice));
                } else if (speak) {
                    c.start_on_chain(steps.speak_names_voice(voice));
                }
            }
            if (plan.summon) {
                const auto [a, b] = steps.summon_singly_id(c.actor, r.summon_monster);
                // Packs both ids into one number, b in the high half and a in the low: 5 and 0x5C
                // give 0x5C0005.
                c.start_on_chain(steps.play_singly(c.actor, 6, (b & 0xFFFF) * 65536 + (a & 0xFFFF)));
            }
            pause(c, plan.call_pause);
            if (plan.monster_shown && plan.monster) {
                std::shared_ptr<void> token = steps.make_monster_picture(c.core, *plan.monster);
                // Without a picture an empty token takes its place, so the showing and the hiding
                // of the party still share something to hold.
                if (!token) token = std::make_shared<int>(0);
                c.monster_token = token;
                c.start_on_chain(steps.show_monster(c.core, *plan.monster, token));
                // Flag 1 keeps the player units in view beside the monster. Otherwise they are
                // hidden under the monster's own token.
                if (!(monster_display_flags(*plan.monster) & 1)) {
                    unit_refs_t party;
                    player_units(c.core, party);
                    c.start_on_chain(steps.play_hide(c.core, party, token));
                }
            }
            pause(c, plan.show_pause);
        }
    }

    // The approach.
    if (c.moves) {
        if (!c.previous) {
            // Moves the stand point by the offset of a body point from the anchor, so the camera
            // looks at the actor's body on arrival. An offset of (0, 1, 0) turns (4, 0, 0) into
            // (4, 1, 0).
            const win::D3DXVECTOR3 dir = c.stand_point + steps.point_at(c.actor, 0.5f) - steps.anchor(c.actor);
            c.start_on_chain(steps.look_units(c.actor, c.look_serial, 1, dir, c.targets_but_actor, not_a_number()));
        }
        if (r.reversed) c.start_on_chain(steps.hreverse(c.actor, true));
        c.then(steps.approach(c.actor, c.stand_point, c.walk));
    } else if (has_nan(c.stand_point)) {
        // Replaces the NaN only now, after the planning that used it as a mark, so later steps can
        // measure from a real point.
        c.stand_point = steps.position(c.actor);
    }
}

}  // namespace ronsel::battle::presentation
