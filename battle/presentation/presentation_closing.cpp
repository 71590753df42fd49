#include <algorithm>
#include <cmath>

#include "battle/presentation/action_phase.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_reactions.h"
#include "battle/presentation/presentation_utils.h"

namespace ronsel::battle::presentation {

namespace {

// The revivals of one group: each member's revival effect, its state fix and
// its voice, then the camera over the group; the next group 3 s later.
void place_revival_group(build_context_t& c, int32_t group) {
    std::vector<std::pair<unit_ref, const calculator::action_unit_view_t*>> members;
    auto collect = [&](const calculator::action_unit_view_t& e) {
        if (!e.revival || e.revival->group != group) return;
        if (unit_ref u = e.unit.lock()) members.emplace_back(u, &e);
    };
    for (const auto& t : c.result.targets) collect(t);
    collect(c.result);
    if (members.empty()) return;
    const double base = c.end + c.phase.extra_delay;
    unit_refs_t units;
    for (const auto& [u, e] : members) {
        c.node_at(base + 0.25)->push(action_steps().play_singly(u, 13, 0));
        if (e->fix) c.node_at(base + 2.0)->push(action_steps().fix_unit(u, *e->fix));
        c.add_voice(base + 2.01, 6, u);
        units.push_back(u);
    }
    c.node_at(base + 0.25)->push(action_steps().look_units(c.actor, c.look_serial, 1, win::D3DXVECTOR3(0, 0, 0), units,
                                                           not_a_number()));
    c.phase.extra_delay += 3.0;
}

}  // namespace

void close_presentation(build_context_t& c) {
    calculator::action_view_t& r = c.result;
    action_steps_port& steps = action_steps();
    step_ref end_node = c.node_at(c.motion_length);

    // 1. The actor's walk home.
    if (c.returns_home && c.moves) {
        if (r.follow_up) {
            // Back on its stand point, running, for the follow-up.
            end_node->push(steps.approach(c.actor, c.stand_point, c.back));
        } else {
            c.turned = false;
            end_node->push(steps.hreverse(c.actor, false));
            end_node->push(steps.walk_home(c.actor, c.back, steps.can_jump(c.actor)));
            c.phase.actor_free_at += c.back;
        }
    }

    // 2. After a follow-up the targets of this build go home.
    if (c.previous) {
        step_ref n = c.node_at(std::max(c.motion_length, c.phase.targets_free_at));
        c.phase.tail = n;
        for (const auto& t : r.targets) {
            unit_ref u = t.unit.lock();
            if (!u || calculator::knocked_out_of(t)) continue;
            n->push(steps.hreverse(u, false));
            n->push(steps.walk_home(u, c.previous->duration, steps.can_jump(u)));
            c.phase.returning_unit = u;
        }
        c.phase.actor_free_at += c.previous->duration;
    } else {
        c.phase.tail = end_node;
        c.phase.returning_unit.reset();
    }

    // 3. A turn the script left on.
    if (c.turned) end_node->push(steps.hreverse(c.actor, false));

    // 4. The displays the build opened.
    for (std::shared_ptr<void>* token : {&c.monster_token, &c.dark_token, &c.caption_token, &c.hide_token,
                                          &c.zcolour_token})
        if (*token) end_node->push(unit_steps().relinquish(std::move(*token)));

    // 5. The deferred state fixes.
    step_ref at_last = c.node_at(c.last_hit());
    for (const auto& t : r.targets)
        if (t.fix)
            if (unit_ref u = t.unit.lock()) at_last->push(steps.fix_unit(u, *t.fix));
    if (r.fix) end_node->push(steps.fix_unit(c.actor, *r.fix));
    units_state_t* state = battle_system().units_state(c.core);
    if (r.units_fix_at_hit)
        c.node_at(c.first_hit())->push(unit_steps().fix_units(c.core, state, std::move(r.units_fix_at_hit)));
    if (r.units_fix_early) {
        step_ref node = c.phase.fix_node ? c.phase.fix_node : c.node_at(0.0);
        node->push(unit_steps().fix_units(c.core, state, std::move(r.units_fix_early)));
    }
    if (r.units_fix_at_end) end_node->push(unit_steps().fix_units(c.core, state, std::move(r.units_fix_at_end)));
    if (r.conditions_fix) end_node->push(steps.fix_conditions(c.core, state, std::move(r.conditions_fix)));

    // 6. What the next build reads.
    c.phase.fix_node = at_last;
    c.phase.last_actor = c.actor;
    c.phase.previous_actor = c.actor;

    // 7. Revivals, group 1 then group 2 (a record of another group has no place).
    place_revival_group(c, 1);
    place_revival_group(c, 2);

    // 8. The collected voices, one step per time.
    for (auto& [t, voices] : c.voice_slots) {
        voice_pairs_t pairs;
        for (const auto& [kind, u] : voices) pairs.emplace_back(kind, u);
        c.node_at(t)->push(unit_steps().speak_voices(std::move(pairs)));
    }
}

}  // namespace ronsel::battle::presentation
