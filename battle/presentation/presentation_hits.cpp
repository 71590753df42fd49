/*
 * Places what the targets of an action show on its timeline: hit marks, flinches, side steps,
 * extra single effects and the final fades. The marks are first gathered in a map from hit time to
 * targets, either each target at each hit or spread over the hits by sweep or distance, and then
 * pushed onto the node of each time. Spreading also notes a hit time per target, which the
 * flinches read afterwards, so the marks must be gathered before the reactions are placed. Units
 * are held weakly, and those already gone are passed over.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "battle/presentation/action_phase.h"
#include "battle/presentation/motion_script.h"
#include "battle/presentation/presentation_reactions.h"
#include "battle/presentation/presentation_utils.h"
#include "battle/system/grid.h"

namespace ronsel::battle::presentation {

namespace {

constexpr double kHitTurn = 6.283185307179586;
constexpr uint32_t kSpreadHits = 0x10000000u;   // flag b
constexpr uint32_t kSideStep = 0x200u;          // flag a
constexpr uint32_t kFarCell = 0x2000u;          // flag a
constexpr uint32_t kFarCellPair = 0x400000u | 0x20000u;  // flag a, both

// The two groups of one hit time: plain and emphasised targets.
struct hit_slot_t {
    std::vector<std::weak_ptr<unit::unit_t>> plain, emphasised;
};
using hit_slots_t = std::map<double, hit_slot_t>;

// Adds target i to the group of time t, creating the slot on first use. The key is the exact
// double, so two hits share a slot only when their times are equal. With note_time the latest call
// wins, so last_hits[i] ends as the time of the last join.
void join_slot(build_context_t& c, hit_slots_t& slots, size_t i, const unit_ref& u, double t, bool note_time) {
    hit_slot_t& slot = slots[t];
    auto& group = c.result.targets[i].emphasis > 0 ? slot.emphasised : slot.plain;
    // A unit struck twice at one time gets one mark.
    const bool listed = std::any_of(group.begin(), group.end(), [&](const auto& w) { return w.lock() == u; });
    if (!listed) group.push_back(u);
    if (note_time) c.last_hits[i] = t;
}

win::D3DXVECTOR3 cell_centre(const calculator::cell_key_t& cell) {
    const grid_rect_t r = grid_rect({cell.column, cell.row, cell.side});
    return {r.x, r.y, r.z};
}

// The targets struck between consecutive hits by the sweep of a helical move.
void spread_by_sweep(build_context_t& c, hit_slots_t& slots) {
    const auto& helix = c.helix_record;
    // The small shift in x keeps a target standing exactly on the centre from having a zero
    // direction, for which a yaw would mean nothing.
    const win::D3DXVECTOR3 centre = helix.centre + win::D3DXVECTOR3(0.01f, 0.0f, 0.0f);
    struct entry_t {
        size_t index;
        unit_ref unit;
        double angle;
        int32_t count = 0;
    };
    std::vector<entry_t> entries;
    for (size_t i = 0; i < c.result.targets.size(); ++i) {
        const auto& t = c.result.targets[i];
        if (!t.hit) continue;
        // The entry keeps a strong reference, so the unit stays alive while the gaps between hits
        // are worked through.
        if (unit_ref u = t.unit.lock())
            entries.push_back({i, u, double(yaw_of(cell_centre(action_steps().cell_of(u)) - centre))});
    }
    const double down = -std::numeric_limits<double>::infinity();
    // Starting one step below the stand point's yaw lets a target at exactly that angle count as
    // inside the first range.
    double a0 = next_after(double(yaw_of(c.stand_point - helix.centre)), down);
    int32_t k = 0;
    for (size_t h = 0; h + 1 < c.hits.size(); ++h) {
        // Each gap is judged at its middle: hits at 1.0 and 2.0 give 1.5, which for a sweep
        // starting at 1.0 and lasting 2.0 is the fraction 0.25.
        const double m = c.hits[h] + (c.hits[h + 1] - c.hits[h]) * 0.5;
        // A sweep without length is over at once.
        const double f = helix.duration > 0.0 ? (m - helix.start) / helix.duration : 1.0;
        const double a1 = double(helix.angle) * f;
        for (int32_t q = k; q <= k + 1; ++q) {
            for (entry_t& e : entries) {
                if (e.count > q) continue;
                const double da = angle_difference(e.angle, a0, kHitTurn);
                const double db = angle_difference(a1, a0, kHitTurn);
                // The range includes its start and excludes its end, with the signs turned for a
                // falling angle.
                const bool struck = db >= 0.0 ? (0.0 <= da && da < db) : (0.0 <= -da && -da < -db);
                if (!struck) continue;
                ++e.count;
                join_slot(c, slots, e.index, e.unit, c.hits[h], true);
            }
        }
        k += 2;
        a0 = next_after(a1, down);
    }
    for (entry_t& e : entries)
        if (e.count <= k) join_slot(c, slots, e.index, e.unit, c.hits.back(), true);
}

// Near targets first, far ones last, by their cells' distance from the aim.
void spread_by_distance(build_context_t& c, hit_slots_t& slots) {
    const win::D3DXVECTOR3 aim = cell_centre(c.result.target_cell);
    // A copy, because an extra cell may be added for measuring and the result must stay as it is.
    std::vector<calculator::cell_key_t> cells = c.result.target_cells;
    // The extra cell lies five columns on from the aim and serves only to widen the range of
    // distances, so nearer targets move towards the earlier hits. The first flag is enough alone;
    // the pair needs both bits.
    if ((c.flags_a & kFarCell) || (c.flags_a & kFarCellPair) == kFarCellPair)
        cells.push_back({c.result.target_cell.column + 5, c.result.target_cell.row, c.result.target_cell.side});
    // With no cells the limits stay infinite, and hit_index_by_distance then answers 0, which puts
    // the targets on the first hit.
    float dmin = std::numeric_limits<float>::infinity(), dmax = -std::numeric_limits<float>::infinity();
    for (const auto& cell : cells) {
        const float d = length_of(cell_centre(cell) - aim);
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
    }
    for (size_t i = 0; i < c.result.targets.size(); ++i) {
        const auto& t = c.result.targets[i];
        if (!t.hit) continue;
        unit_ref u = t.unit.lock();
        if (!u) continue;
        const float d = length_of(cell_centre(action_steps().cell_of(u)) - aim);
        join_slot(c, slots, i, u, c.hits[hit_index_by_distance(d, dmin, dmax, c.hits.size())], true);
    }
}

void place_damage_motion(build_context_t& c) {
    const double first = c.first_hit();
    const double span_a = std::max(c.last_hit() + 0.5, c.end) - first;
    const double span_b = c.end + 0.5 - first;
    for (size_t i = 0; i < c.result.targets.size(); ++i) {
        const auto& t = c.result.targets[i];
        unit_ref u = t.unit.lock();
        if (!u) continue;
        if (t.hit && t.flinch) {
            const double th = c.last_hit_of(i);
            const double length = std::max(0.0, (calculator::knocked_out_of(t) ? span_b : span_a) - (th - first));
            c.node_at(th)->push(action_steps().play_passive_anime(u, "DAMAGE", 10, length));
        }
        // Recorded for missed targets too. The raw pointer does not keep the unit alive.
        c.phase.recent_targets.push_back(u.get());
    }
    c.phase.targets_free_at = first + span_a;
}

// Lets standing targets that were missed and may dodge step aside 0.1 seconds before the first hit
// and come back later. The actor is left out even when it is among its own targets.
void place_side_steps(build_context_t& c) {
    const double tw = c.first_hit() - 0.1;
    for (const auto& t : c.result.targets) {
        if (t.hit || t.no_dodge || !t.standing) continue;
        unit_ref u = t.unit.lock();
        if (!u || u == c.actor) continue;
        win::D3DXVECTOR3 home = action_steps().position(u);
        // In a follow-up the target may still be away from its cell, so its home is the stand
        // point handed over by the previous action. A NaN there means no such point, and the step
        // is dropped.
        if (c.previous) {
            home = c.previous->stand_point;
            if (std::isnan(home.x)) continue;
        }
        step_ref wait = c.motion_start->push(unit_steps().wait_time(c.core, std::max(0.0, tw)));
        // The moves go on the target's own driver, while the wait runs in this action's script;
        // the ambush ties the two together.
        auto ambush = std::make_shared<driver::ambushes_t>();
        ambush->waiting.push_back(wait);
        step_ref chain = battle_system().driver(*u)->push(ambush);
        const float away = battle_system().side(*u) == 1 ? 2.0f : -2.0f;
        chain->push(action_steps().move_straight(u, home + win::D3DXVECTOR3(away, 0.0f, 0.0f), 0.1, 1.0f));
        // The stay hangs on the same node as the step aside, so it counts from the start of that
        // move. With a hit span of 0.6 and no follow-up it is at least 1.1; an end 1.5 after tw
        // makes it 1.5.
        const double stay =
            std::max(c.hit_span() + 0.1 + (c.result.follow_up ? 0.0 : 0.4), c.end - tw);
        chain = chain->push(unit_steps().wait_time(c.core, stay));
        chain->push(action_steps().move_straight(u, home, 0.1, 1.0f));
    }
}

}  // namespace

// Maps a distance to a hit index by rounding its place on a scale from 1 to the number of hits.
// For distances 0 to 6 and three hits, 4 lands near 2.33, rounds to 2 and gives index 1. No hits,
// an empty range or a value that is not finite gives 0.
size_t hit_index_by_distance(float d, float dmin, float dmax, size_t hits) {
    if (hits == 0) return 0;
    const float range = dmax - dmin;
    if (!(range > 0.0f) || !std::isfinite(range) || !std::isfinite(d)) return 0;
    const float at = std::nearbyint(remap_clamped(d, dmin, dmax, 1.0f, float(hits))) - 1.0f;
    // Written as a negation so that NaN also ends here and is not converted to an integer.
    if (!(at > 0.0f)) return 0;
    return std::min(size_t(at), hits - 1);
}

void place_hit_marks(build_context_t& c) {
    calculator::action_view_t& r = c.result;
    // NaN marks a target without a hit time of its own. It stays so when the hits are not spread,
    // since join_slot is then told not to note the time.
    c.last_hits.assign(r.targets.size(), not_a_number());

    if (!r.interrupted_units.empty()) {
        step_ref node = c.node_at(c.first_hit());
        for (const auto& weak : r.interrupted_units) {
            unit_ref u = weak.lock();
            if (!u) continue;
            if (std::shared_ptr<void> token = action_steps().body_token(u)) node->push(unit_steps().relinquish(token));
            node->push(action_steps().play_singly(u, 9, 0));
        }
    }

    hit_slots_t slots;
    // Spreading needs at least two hits, and both spreading methods rely on this check, as they
    // read the list without testing for an empty one.
    if ((c.flags_b & kSpreadHits) && c.hits.size() > 1) {
        if (c.helix_record.set) spread_by_sweep(c, slots);
        else spread_by_distance(c, slots);
    } else {
        for (double h : c.hits)
            for (size_t i = 0; i < r.targets.size(); ++i)
                if (r.targets[i].hit)
                    if (unit_ref u = r.targets[i].unit.lock()) join_slot(c, slots, i, u, h, false);
    }
    const auto& hr = c.hit_record;
    // The map runs in rising time. The groups are moved into the steps, so a slot must not be read
    // after this loop.
    for (auto& [t, slot] : slots) {
        step_ref node = c.node_at(t);
        if (!slot.plain.empty())
            node->push(unit_steps().play_hitmark(c.actor, hr.id, hr.scale, hr.sound, hr.volume, r.element, false,
                                                 std::move(slot.plain)));
        if (!slot.emphasised.empty())
            node->push(unit_steps().play_hitmark(c.actor, hr.id, hr.scale, hr.sound, hr.volume, r.element, true,
                                                 std::move(slot.emphasised)));
    }

    if (c.reaction_mode != 0) {
        if (c.reaction_mode == 1) place_damage_motion(c);
        if (c.flags_a & kSideStep) place_side_steps(c);
    }

    for (const auto& t : r.targets) {
        if (t.singly_ids.empty()) continue;
        unit_ref u = t.unit.lock();
        if (!u) continue;
        // The effects of one target start shortly before the first hit and follow 0.3 apart: for a
        // first hit at 1.0 they come at 0.875, 1.175 and 1.475.
        double at = c.first_hit() - 0.125;
        for (int32_t id : t.singly_ids) {
            c.node_at(at)->push(action_steps().play_singly(u, id, 0));
            at += 0.3;
        }
    }
}

// Fades out units that leave the field. The actor and the targets are tested for a knock-out
// without revival and for their side; units listed as leaving fade without these tests.
void place_fades(build_context_t& c) {
    calculator::action_view_t& r = c.result;
    // A held hide token brings the fades forward by 0.75, but not below 0: an end of 2.0 gives
    // 1.25, an end of 0.5 gives 0.
    const double hide_time = c.hide_token ? std::max(0.0, c.end - 0.75) : c.end;
    auto fade_if_leaving = [&](const calculator::action_unit_view_t& e) {
        if (e.side == 1 || !calculator::knocked_out_of(e) || e.revival) return;
        if (unit_ref u = e.unit.lock()) c.node_at(hide_time)->push(action_steps().fadeout_end(u, true));
    };
    fade_if_leaving(r);
    for (const auto& t : r.targets) fade_if_leaving(t);
    for (const auto& weak : r.leaving_units)
        if (unit_ref u = weak.lock()) c.node_at(hide_time)->push(action_steps().fadeout_end(u, true));
    // On a successful escape the targets of side 1 go at the last hit instead of at the hide time.
    if (r.escape_result > 0) {
        for (const auto& t : r.targets)
            if (t.side == 1)
                if (unit_ref u = t.unit.lock()) c.node_at(c.last_hit())->push(action_steps().fadeout_end(u, false));
    }
}

}  // namespace ronsel::battle::presentation
