/*
 * Builds the presentation of one computed action as steps hung on chains, and fits it in time to
 * the action built before it. A build plans its approach and prelude, derives the motion's times,
 * waits for the previous action, lays out pending falls and then runs the remaining passes. The
 * passes share one build context, while the phase object carries times, units and chain nodes over
 * to the next build. The order of the calls matters, because later passes read times and nodes
 * that earlier ones set.
 */
#include "battle/presentation/presentation_builder.h"

#include <algorithm>
#include <cmath>

#include "battle/presentation/action_phase.h"
#include "battle/data/bt_config.h"
#include "battle/data/master_tables.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_opening.h"
#include "battle/presentation/presentation_reactions.h"
#include "battle/presentation/presentation_utils.h"
#include "contracts/contract.h"
#include "foundation/system/seam_log.h"
#include "foundation/values/logstream.h"

namespace ronsel::battle::calculator {

// A pending state fix decides by its resulting hit points, where anything below 1 counts as
// knocked out; only without one does the standing flag decide.
bool knocked_out_of(const action_unit_view_t& entry) { return entry.fix ? entry.fix->hp_after < 1.0f : !entry.standing; }

}  // namespace ronsel::battle::calculator

namespace ronsel::battle::presentation {

namespace {

constexpr const char* kLogSource = "battle\\presentation";

presentation_passes& passes_default() {
    static presentation_passes s;
    return s;
}
contracts::ContractSwitch<presentation_passes, passes_default> g_passes;

// Times of the time-slot maps must be finite: a NaN key breaks the map's
// order and a wait of NaN seconds never ends.
double finite_time(double t) {
    if (std::isfinite(t)) return t;
    log_error_line(kLogSource, __LINE__, "a step time that is not finite is placed at 0");
    return 0.0;
}

}  // namespace

return_leg_t::return_leg_t() {
    float nan = float(not_a_number());
    stand_point = win::D3DXVECTOR3(nan, nan, nan);
}

// Each wait hangs directly on the motion start, not on another slot, so times do not add up. Steps
// asking for the same time share one node, but keys compare exactly, so sums that differ by
// rounding get separate nodes. The motion start must be set before the first call.
step_ref build_context_t::node_at(double t) {
    t = finite_time(t);
    if (t == 0.0) return motion_start;
    auto found = slots.find(t);
    if (found != slots.end()) return found->second;
    step_ref node = motion_start->push(unit_steps().wait_time(core, t));
    slots.emplace(t, node);
    return node;
}

step_ref build_context_t::node_at_cast(double t) {
    // Times count from the end of the prelude, so negative ones fall inside it: with a cast length
    // of 2.0, -0.5 waits 1.5 s after the camera node, and -3.0 is clamped to that node itself.
    double key = std::max(0.0, cast_length + finite_time(t));
    if (key == 0.0) return after_camera;
    auto found = cast_slots.find(key);
    if (found != cast_slots.end()) return found->second;
    step_ref node = after_camera->push(unit_steps().wait_time(core, key));
    cast_slots.emplace(key, node);
    return node;
}

step_ref build_context_t::then(step_ref step) {
    chain = chain->push(std::move(step));
    return chain;
}

// The chain end stays where it is, so the step runs beside whatever is chained next instead of
// delaying it.
void build_context_t::start_on_chain(step_ref step) { chain->push(std::move(step)); }

// ---- the passes

void presentation_passes::plan_approach(build_context_t& c) { presentation::plan_approach(c); }
void presentation_passes::plan_prelude(build_context_t& c) { presentation::plan_prelude(c); }
void presentation_passes::opening(build_context_t& c) { open_presentation(c); }

void presentation_passes::motion_script(build_context_t& c) { run_motion_script(c); }

void presentation_passes::hit_marks(build_context_t& c) { place_hit_marks(c); }
void presentation_passes::numbers_and_voices(build_context_t& c) {
    show_numbers_and_voices(c);
    place_fades(c);
}
void presentation_passes::closing(build_context_t& c) { close_presentation(c); }

presentation_passes& passes() { return g_passes.get(); }
void install_passes(presentation_passes* p) { g_passes.set(p); }

}  // namespace ronsel::battle::presentation

namespace ronsel::battle::phase {

using namespace presentation;

namespace {

bool contains(const std::vector<unit_ref>& units, const unit::unit_t* unit) {
    for (const auto& u : units)
        if (u.get() == unit) return true;
    return false;
}

bool contains(const std::vector<unit::unit_t*>& units, const unit::unit_t* unit) {
    return std::find(units.begin(), units.end(), unit) != units.end();
}

// The motion entry and its timing; hit and end times moved by the walk when
// the walk belongs to the motion, the end shortened by the configured lead
// unless the next action fixes early. Without a motion the times are 0.
void load_motion(build_context_t& c) {
    c.motion = battle_system().find_action_motion(*c.actor, c.result.skill ? c.result.skill->id : 0);
    if (c.motion) {
        motion_timing_t timing = battle_system().motion_timing(*c.actor, c.motion->animation);
        c.launch = timing.launch;
        c.hits = timing.hits;
        c.end = timing.end;
        // Timing stored with the motion entry replaces the hits and the end, but the launch still
        // comes from the animation.
        if (c.motion->timing) {
            c.hits = c.motion->timing->hits;
            c.end = c.motion->timing->end;
        }
        if (c.hits.empty()) c.hits.push_back(c.launch);
        std::sort(c.hits.begin(), c.hits.end());
    } else {
        c.launch = 0.0;
        c.hits.clear();
        c.end = 0.0;
    }
    if (c.flags_b & 0x1000) {
        // With a walk of 0.6 s, a hit at 0.5 moves to 1.05 and an end at 1.2 to 1.8. The launch is
        // left alone here; the start scheduling adds the walk to it.
        for (double& h : c.hits) h += c.walk_before - 0.05;
        c.end += c.walk_before;
    }
    if (!c.next_has_early_fix) c.end -= bt_config_real(3, 0.0);
    // Times from data that are not finite fall back to the launch (0 when
    // that is not finite either), so that every slot time is defined.
    if (!std::isfinite(c.launch)) c.launch = 0.0;
    if (!std::isfinite(c.end)) c.end = c.launch;
    for (double& h : c.hits)
        if (!std::isfinite(h)) h = c.launch;
    // Shifting keeps the order but replaced values may not, and the first and last hit are read
    // from the two ends of the list.
    std::sort(c.hits.begin(), c.hits.end());
}

// Starts this action against the previous one: its launch lands at about
// `earliest` seconds after the previous motion start.
void schedule_start(build_context_t& c) {
    animation_top_level_t& p = c.phase;
    double wd = (c.flags_b & 0x1000) ? c.walk_before : c.walk;
    double lead = (c.flags_b & (0x400 | 0x1000)) ? 0.0 : std::min(0.25, c.prelude + c.show);
    // Seconds from the end of the wait to the launch. With a lead of 0.25, a walk of 0.5 and a
    // launch at 0.3 this is 1.04, so a chained action after a motion end of 2.0 waits 0.96 s if
    // nothing below raises the earliest time.
    double launch_offset = lead + wd + c.launch - 0.01;
    double earliest = p.extra_delay + p.motion_end;
    bool late = false;
    if (!c.result.chained && !c.first_build) {
        earliest += 0.2;
        late = true;
    }
    // The checks from here on only ever raise the earliest time. A target that is still walking
    // home, or that acted last, has to be free before it is hit.
    if (p.actor_free_at + wd > earliest && p.returning_unit && contains(c.targets, p.returning_unit.get()))
        earliest = p.actor_free_at + wd;
    if (p.actor_free_at > earliest && p.previous_actor && contains(c.targets, p.previous_actor.get()))
        earliest = p.actor_free_at;
    if (p.targets_free_at - wd + 0.1 > earliest) {
        bool recent = false;
        for (const auto& t : c.targets) recent = recent || contains(p.recent_targets, t.get());
        if (recent) earliest = p.targets_free_at - wd + 0.1;
    }
    // When the actor itself was just a target, the whole offset is added, so that its first step,
    // not merely its launch, comes at least 0.1 s after the targets are free.
    if (p.targets_free_at + launch_offset + 0.1 > earliest && contains(p.recent_targets, c.actor.get()))
        earliest = p.targets_free_at + launch_offset + 0.1;
    if (late) earliest += 0.05;
    // The wait counts from the previous motion start, not from this actor's chain. When the offset
    // exceeds the earliest time the wait is 0 and the launch simply comes later.
    step_ref wait = p.timeline_origin->push(unit_steps().wait_time(c.core, std::max(0.0, earliest - launch_offset)));
    auto ambush = std::make_shared<driver::ambushes_t>();
    ambush->waiting.push_back(wait);
    c.then(ambush);
}

}  // namespace

step_ref lay_out_fall(core::core_t& core, step_ref end, const std::weak_ptr<unit::unit_t>& unit,
                      uint64_t look_serial) {
    unit_ref u = unit.lock();
    if (!u || !end) return end;
    // Pushing without reassigning the end starts steps side by side; only the two waits move the
    // end, so each fall takes 0.5 s and two take 1.0 s.
    end->push(unit_steps().look_unit(u, look_serial, 1, not_a_number()));
    end->push(unit_steps().tremble(u));
    end = end->push(unit_steps().wait_time(core, 0.1));
    end->push(unit_steps().play_sound("ef228", 1.0f));
    end->push(unit_steps().speak_voices({{13, u}}));
    return end->push(unit_steps().wait_time(core, 0.4));
}

return_leg_t build_action_animation(animation_top_level_t& phase, calculator::action_view_t& result, bool next_has_streak,
                                    bool next_has_early_fix, const return_leg_t* previous) {
    build_context_t c(phase, phase.core(), result, result.unit.lock());
    if (c.actor) {
        c.next_has_streak = next_has_streak;
        c.next_has_early_fix = next_has_early_fix;
        c.previous = previous;
        if (result.skill) {
            c.flags_a = result.skill->flags;
            c.flags_b = result.skill->flags2;
        }
        c.look_serial = unit_steps().next_look_serial();
        c.caption_serial = unit_steps().next_caption_serial();
        for (const auto& t : result.targets) c.maxcount = std::max({c.maxcount, t.streak_a, t.streak_b});
        target_units(result, c.targets);
        target_units_except(result, c.actor.get(), c.targets_but_actor);

        // Both plans must come before the motion is loaded and the start scheduled, which read the
        // walk, prelude and show times.
        passes().plan_approach(c);
        passes().plan_prelude(c);

        // Copied before the phase's flag is cleared, since the scheduling still has to know
        // whether this is the first build.
        c.first_build = phase.first_build;
        phase.first_build = false;
        load_motion(c);

        c.chain = battle_system().driver(*c.actor);
        if (phase.timeline_origin) schedule_start(c);
        // Reset only after the scheduling has used it; the revivals of this build's closing add to
        // it again for the next action.
        phase.extra_delay = 0.0;

        // The falls of the units the previous action knocked out.
        for (const auto& u : phase.knocked_out) c.chain = lay_out_fall(c.core, c.chain, u, c.look_serial);
        phase.knocked_out.clear();

        // Both nodes start at the current chain end, after any falls, and the opening moves them
        // on.
        c.after_caption = c.after_camera = c.chain;
        passes().opening(c);

        // Time slots hang on this node, so it must be fixed before the script runs. The next
        // action schedules itself from the same node.
        c.motion_start = c.chain;
        phase.timeline_origin = c.motion_start;
        passes().motion_script(c);

        // These are starting values that later passes extend: with a motion length of 1.5 and a
        // walk home of 0.5, the closing moves the actor's free time to 2.0.
        phase.motion_end = phase.actor_free_at = phase.targets_free_at = c.motion_length;
        phase.previous_side = battle_system().side(*c.actor);
        // The previous action's targets were needed by the scheduling above and must not leak into
        // the next one.
        phase.recent_targets.clear();

        passes().hit_marks(c);
        passes().numbers_and_voices(c);
        // Has to run last, because it speaks the voices that the earlier passes collected and
        // releases the displays they opened.
        passes().closing(c);
    }
    // Done even when the actor is gone, so its knocked-out units still fall at the next build that
    // has an actor. Clearing the result's list keeps them from being handed over twice.
    phase.knocked_out.insert(phase.knocked_out.end(), result.knocked_out.begin(), result.knocked_out.end());
    result.knocked_out.clear();
    return c.out;
}

}  // namespace ronsel::battle::phase
