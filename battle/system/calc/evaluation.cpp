/*
 * Carries one action from its request to a finished result, changing the units on the way.
 * construct_result charges the user, records the targets, lets the tracker count chains around the
 * hit test and procedures, then takes snapshots and logs before any revival. The tracker outlives
 * the action: its last side, point type, hits and counts decide whether the next action continues
 * a chain. Actions must therefore be evaluated in turn order with the same tracker.
 */
#include "battle/system/calc/evaluation.h"

#include <algorithm>
#include <utility>

#include "battle/system/calc/active_table.h"
#include "battle/system/field_state.h"
#include "battle/data/passive.h"
#include "battle/data/unit_data.h"

namespace ronsel::battle::calculator {

namespace {

constexpr uint32_t kSecondFlagUsedOnce = 0x1000000;  // the unit remembers the skill as used
constexpr uint32_t kSecondFlagCostIsRecovery = 0x8000000;
constexpr uint32_t kFirstFlagBothSides = 0x200;

// The binary search needs the list sorted by pointer, as after_action leaves it.
bool in_list(const hit_list_t& list, const unit::unit_t* u) { return std::binary_search(list.begin(), list.end(), u); }

int32_t& chain_field(target_data_t& t, chain_kind_t which) { return which == chain_kind_t::a ? t.chain_a : t.chain_b; }

// The result takes over the change logs the field state kept for it.
void take_field_logs(field_state_t* field, result_t& result) {
    if (!field) return;
    field_state_t::pending_logs_t logs = field->take_change_logs();
    result.log_a = std::move(logs.a);
    result.log_b = std::move(logs.b);
    result.log_c = std::move(logs.c);
    result.credits = std::move(logs.credits);
}

}  // namespace

// Gives a provisional count from the hit flags as they stand before the hit test. A stored count
// of 2 becomes 3 for a unit hit last time in a continuing chain; a unit without an entry starts at
// 1. Using find keeps the stored map unchanged.
void count_chains_before(bool continues, std::vector<target_data_t>& targets, const chain_counts_t& counts,
                         const hit_list_t& previous_hits, chain_kind_t which) {
    for (target_data_t& t : targets) {
        int32_t n = 1;
        if (!t.hit) {
            n = 0;
        } else if (continues && in_list(previous_hits, t.unit)) {
            auto it = counts.find(t.unit);
            n = it != counts.end() ? it->second.count + 1 : 1;
        }
        chain_field(t, which) = n;
    }
}

void count_chains_after(int32_t side, int32_t point_type, bool continues, std::vector<target_data_t>& targets,
                        chain_counts_t& counts, const hit_list_t& previous_hits, chain_kind_t which,
                        field_state_t* field, xorshift128_t& generator) {
    chain_counts_t next;
    std::vector<unit_ref_t> repeated;
    for (target_data_t& t : targets) {
        // Reads the old map while next is filled, so a unit listed twice gets p + 1 both times
        // rather than climbing to p + 2.
        const int32_t p = counts[t.unit].count;
        int32_t n = 1;
        if (!t.hit) {
            n = 0;
        } else if (continues && in_list(previous_hits, t.unit)) {
            n = p + 1;
        }
        next[t.unit] = chain_entry_t{n, t.unit_ref};
        chain_field(t, which) = n;
        if (n > 1) repeated.push_back(t.unit_ref);
    }
    // Replacing the whole map drops the count of every unit this action did not target, so a chain
    // cannot resume after skipping a unit.
    counts = std::move(next);
    if (side != 1 || repeated.empty()) return;
    // The generator advances only when side 1 has a repeated hit, and does so even without a
    // field, so the later draws do not depend on the field. A unit listed twice in repeated has
    // twice the chance.
    const unit_ref_t& credited = repeated[generator.next() % repeated.size()];
    if (field) field->gain_element_points(1, point_type, 1, credited.lock(), which == chain_kind_t::b);
}

bool chain_tracker_t::continues(chain_kind_t which, int32_t side, int32_t point_type) const {
    if (side != last_side || last_point_type < 1 || last_point_type > 5) return false;
    // The cycle wraps: after 4 the next type is 4 % 5 + 1 = 5, and after 5 it is 1. This kind is
    // open to both sides, while the other needs side 1.
    if (which == chain_kind_t::b) return point_type == last_point_type % 5 + 1;
    return side == 1 && point_type == last_point_type;
}

void chain_tracker_t::before_action(result_t& r) {
    const int32_t side = r.user.side;
    count_chains_before(continues(chain_kind_t::a, side, r.point_type), r.targets, counts_a, last_hits,
                        chain_kind_t::a);
    count_chains_before(continues(chain_kind_t::b, side, r.point_type), r.targets, counts_b, last_hits,
                        chain_kind_t::b);
}

void chain_tracker_t::after_action(result_t& r) {
    const int32_t side = r.user.side;
    // Both answers, and both counts below, must be worked out before last_side, last_point_type
    // and last_hits are overwritten, or the action would be compared with itself. Kind a goes
    // first, which fixes the order of the generator draws.
    const bool continues_a = continues(chain_kind_t::a, side, r.point_type);
    const bool continues_b = continues(chain_kind_t::b, side, r.point_type);
    count_chains_after(side, r.point_type, continues_a, r.targets, counts_a, last_hits, chain_kind_t::a, field,
                       *generator);
    count_chains_after(side, r.point_type, continues_b, r.targets, counts_b, last_hits, chain_kind_t::b, field,
                       *generator);
    last_side = side;
    last_point_type = r.point_type;
    last_hits.clear();
    for (const target_data_t& t : r.targets)
        if (t.hit) last_hits.push_back(t.unit);
    std::sort(last_hits.begin(), last_hits.end());
    last_hits.erase(std::unique(last_hits.begin(), last_hits.end()), last_hits.end());
}

double hp_recovery_factor(int32_t side) {
    // Values 3 (side 1 HP) and 5 (side 2 HP) of the difficulty record.
    return 1.0 + double(difficulty_record().value[side == 1 ? 2 : 4]);
}

void passive_revival(unit_data_t& record) {
    // Only a unit recorded as alive and now down qualifies, so one that was already down before
    // the action is left alone.
    if (!record.was_alive) return;
    std::shared_ptr<unit::unit_t> unit = record.unit_ref.lock();
    if (!unit || !unit->data || unit->is_alive()) return;
    const float max_hp = unit->total_status().max_hp;
    passiveinf::command_counts_t commands;
    unit->collect_kind(commands, 16);
    std::map<int32_t, std::map<int32_t, int32_t>>& uses = unit_state_of(*unit)->revival_uses;
    // Uses are kept per pair of add and scale in hundredths, so add 10 with scale 0.5 has the key
    // (10, 50). Commands with equal keys share one tally: with one use spent, the first copy met
    // is passed over and the second may still revive.
    std::map<std::pair<int32_t, int32_t>, int32_t> skipped;  // per key: copies passed over so far
    bool found = false;
    float best = 0.0f;
    std::pair<int32_t, int32_t> best_key;
    for (const auto& [command, count] : commands) {
        const auto* revival = dynamic_cast<const passiveinf::addscl_command_t<0>*>(command.get());
        if (!revival || revival->kind != 16) continue;
        const std::pair<int32_t, int32_t> key{int32_t(revival->add), int32_t(revival->scale * 100.0f)};
        const int32_t used = uses[key.first][key.second];
        for (int32_t copy = 0; copy < count; ++copy) {
            int32_t& k = skipped[key];
            if (k < used) {
                ++k;
                continue;
            }
            const float v = revival->scale * max_hp + revival->add;
            // The strict comparison keeps the first of equal values, and a value of zero or less
            // never revives.
            if (v > 0.0f && (!found || v > best)) {
                found = true;
                best = v;
                best_key = key;
            }
        }
    }
    if (!found) return;
    // The side's factor multiplies the chosen value only. Scale 0.5 of 200 HP plus 10 gives 110,
    // and a factor of 1.5 makes it 165.
    const float v = float(double(best) * hp_recovery_factor(unit->side));
    ++uses[best_key.first][best_key.second];
    // The revival record is built while the unit is still down; its snapshot is taken after set_hp
    // and so shows the unit revived.
    record.revival = std::make_shared<unit_data_t>(make_unit_data(*unit));
    const float hp = v < 1.0f ? 1.0f : v;
    unit->data->set_hp(hp);
    record.revival->hp_change = hp;
    record.revival->changed = 1;
    record.revival->snapshot = unit->snapshot_visual_status();
}

// The request needs a user and a skill, while the aim may be null. Its cells and targets are moved
// out, so a request serves for one evaluation.
std::unique_ptr<result_t> construct_result(chain_tracker_t& tracker, action_request_t& request) {
    unit::unit_t& user = *request.user;
    const skill_t& skill = *request.skill;
    auto r = std::make_unique<result_t>();
    r->user = make_unit_data(user);
    r->skill_record = skill.record;
    r->swap_side = skill.swap_side ? 1 : 0;
    r->point_type = skill.point_type;
    if (request.aim) r->aim = *request.aim;
    r->cells = std::move(request.cells);
    r->reaction = request.reaction;

    const uint32_t second_flags = skill.record ? skill.record->flags2 : 0;
    if (skill.record && (second_flags & kSecondFlagUsedOnce)) user.used_care_skills.insert(skill.record);

    if (user.side == 1) {
        // Only side 1 pays here, and a skill with the recovery-cost bit is not charged its MP at
        // this point.
        if (skill.mp_cost > 0 && !(second_flags & kSecondFlagCostIsRecovery)) {
            user.set_mp_value(user.current_mp() - float(skill.mp_cost));
            r->user.changed = 1;
        }
        if (skill.point_cost > 0 && tracker.field)
            tracker.field->spend_element_points(1, skill.point_type, skill.point_cost);
    }
    // The record was made before payment, so its HP and MP are read again to show what the user
    // has left.
    const auto [hp, mp] = user.current_vitals();
    r->user.hp = hp;
    r->user.mp = mp;

    std::vector<std::shared_ptr<unit::unit_t>> targets = std::move(request.targets);
    const uint8_t hit_b = skill.record && (skill.record->flags & kFirstFlagBothSides) ? 1 : 0;
    r->targets.reserve(targets.size());
    for (const std::shared_ptr<unit::unit_t>& t : targets) {
        target_data_t d;
        // Assigns only the unit part of the target record; the target's own fields keep their
        // defaults.
        static_cast<unit_data_t&>(d) = make_unit_data(*t);
        d.hit_b = hit_b;
        r->targets.push_back(std::move(d));
    }

    tracker.before_action(*r);
    procedure_services().hit_test(*r, user, skill);

    const procedure_list_t& procedures = build_procedures(skill.id, user.unit_id);
    // Empty entries are not counted, so the last flag falls on the last real procedure: for one
    // procedure, a gap and another, the indexes are 0 and 1, and last is 1.
    int32_t last = -1, count = 0;
    for (const std::unique_ptr<procedure_t>& p : procedures)
        if (p) last = count++;
    int32_t index = 0;
    for (const std::unique_ptr<procedure_t>& p : procedures) {
        if (!p) continue;
        p->execute(*r, user, r->targets, skill, index, index == last);
        ++index;
    }

    // Runs after the procedures, so the final chain counts and the remembered hits use the hit
    // flags as the action left them.
    tracker.after_action(*r);

    // Snapshots wait until all procedures are done but precede the revivals, so a fallen unit is
    // shown down here and its return is kept in its own revival record.
    if (r->user.changed) r->user.snapshot = user.snapshot_visual_status();
    for (target_data_t& t : r->targets)
        if (t.changed)
            if (std::shared_ptr<unit::unit_t> u = t.unit_ref.lock()) t.snapshot = u->snapshot_visual_status();

    // Taken after the chain step, whose point gain also goes through the field, so that nothing
    // logged for this action is left for the next result.
    take_field_logs(tracker.field, *r);
    if (skill.record) ++user.use_counts[skill.record];

    passive_revival(r->user);
    for (target_data_t& t : r->targets) passive_revival(t);
    return r;
}

}  // namespace ronsel::battle::calculator
