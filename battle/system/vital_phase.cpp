/*
 * Applies the turn's recoveries and losses in two stages. collect_vitals first sorts the units'
 * records into four groups; vital_phase_t then works through the groups in index order, one
 * changed group per pass, and sets a wait after each. For each unit it sums the records, lets
 * vital_change settle the amount, stores it and shows it with vital_shown. Camera, difficulty and
 * voices come through the installed vital_port. The phase proceeds once the groups are empty or
 * the battle is decided other than by a win.
 */
#include "battle/system/vital_phase.h"

#include <cmath>

#include "battle/system/field_state.h"
#include "contracts/contract.h"

namespace ronsel::battle::phase {

namespace {
vital_port& vital_default() {
    // Built on first use, so it does not depend on the order in which static objects are
    // initialised.
    static vital_port s;
    return s;
}
contracts::ContractSwitch<vital_port, vital_default> g_vital;
}  // namespace

// Without a battle in play (battle_phases_t answers while one runs): no
// camera to frame, no difficulty factor, no voices.
void vital_port::frame_camera() {}
// 0 leaves a recovery unscaled, since vital_change multiplies by the factor plus 1.
double vital_port::recovery_factor(int32_t, int32_t) { return 0.0; }
void vital_port::play_voice_list(const std::vector<voice_entry_t>&) {}
vital_port& vital_services() { return g_vital.get(); }
void install_vital_services(vital_port* port) { g_vital.set(port); }

std::optional<size_t> vital_group_index(const turn_vital_t& record, int32_t faction) {
    if (record.vital != 1 && record.vital != 2) return std::nullopt;
    const auto& pair = record.pair_for(faction);
    bool positive = pair.first > 0 || pair.second > 0;
    // HP takes groups 0 and 1, MP 2 and 3, the odd one for recovery. One positive half is enough:
    // an MP pair {-5, 0.1} goes to group 3.
    return size_t(record.vital - 1) * 2 + (positive ? 1 : 0);
}

std::optional<double> vital_change(double maximum, double fraction, double flat, double recovery_factor,
                                   bool undecided) {
    if (fraction == 0 && flat == 0) return std::nullopt;
    double amount = maximum * fraction + flat;
    if (amount == 0) return std::nullopt;
    // With maximum 200, fraction 0.1, flat 5 and factor 0.5, the amount 25 becomes 37.5; an amount
    // of 0.2 would be raised to 1.
    if (amount > 0) return std::max(1.0, (recovery_factor + 1.0) * amount);
    if (!undecided) return std::nullopt;
    return std::min(-1.0, amount);
}

int32_t vital_shown(double before, double after, double amount) {
    double shown = std::trunc(after) - std::trunc(before);
    // From 10.6 to 12.4 by 1.8 shows 12 - 10 = 2. If the stored value moved only from 95 to 100
    // for an amount of 20, the gap of 15 makes it show 20.
    if (std::fabs(shown - amount) > 1.0) shown = std::nearbyint(amount);
    return int32_t(shown);
}

vital_collection_t collect_vitals(const std::vector<vital_unit_ref>& roster, float mp_rate, float defend_factor,
                                  bool undecided) {
    vital_collection_t out;
    for (const vital_unit_ref& unit : roster) {
        if (!unit) continue;
        // Comes before the alive test, so dead units' conditions advance too and the test sees the
        // state after the tick.
        unit->tick_conditions();
        if (!unit->is_alive()) continue;
        int32_t faction = unit->faction();
        if (unit->side() == 1) {
            auto own = std::make_shared<turn_vital_t>();
            own->vital = 2;
            float fraction = mp_rate;
            // A rate of 0.04 with a defend factor of 0.5 gives 0.06.
            if (unit->defended_this_turn() && undecided) fraction += defend_factor * mp_rate;
            own->pairs[0].second = fraction;
            // The index is present because vital was set to 2 above. Each unit gets a record of
            // its own, so the count is 1.
            out.groups[*vital_group_index(*own, faction)][unit][own] += 1;
            out.kept.push_back(std::move(own));
        }
        for (const auto& [record, count] : unit->turn_vitals()) {
            if (!record) continue;
            if (auto g = vital_group_index(*record, faction)) out.groups[*g][unit][record] += count;
        }
    }
    return out;
}

vital_phase_t::vital_phase_t(const std::shared_ptr<vital_phase_t>& self, const top_ref& owner, device by,
                             std::vector<std::shared_ptr<const turn_vital_t>> kept, vital_groups_t groups)
    : turnchange_phase_t(self, owner, by, "vitaled_commands"), kept_(std::move(kept)), groups_(std::move(groups)) {
    activate(by);
}

void vital_phase_t::advance(inputter::state_t& state) {
    if (!is_open() || !(state.running && state.on_top)) return;
    wait -= state.elapsed;
    if (wait > 0) return;
    int32_t outcome = turn_phases().outcome();
    // Other decided outcomes leave the remaining groups unapplied. After a win the walk goes on:
    // recoveries still count, while vital_change drops the losses.
    if (is_decided(outcome) && outcome != kOutcomeWon) {
        settle_outcome(turn_phases(), outcome);
        proceed(device::mouse);
        return;
    }
    bool undecided = !is_decided(outcome);
    for (size_t g = 0; g < groups_.size(); ++g) {
        vital_group_t& group = groups_[g];
        // Undoes the grouping: groups 0 and 1 give vital 1, groups 2 and 3 give vital 2.
        int32_t vital = int32_t(g / 2) + 1;
        std::vector<voice_entry_t> voices;
        bool changed = false, enemy_fell = false;
        for (auto it = group.begin(); it != group.end();) {
            const vital_unit_ref& unit = it->first;
            // Nothing to apply: dropped, so that the step can end.
            if (!unit || it->second.empty()) {
                it = group.erase(it);
                continue;
            }
            if (!unit->is_alive()) {
                it = group.erase(it);
                continue;
            }
            if (stage == 0) {
                // The first unit with records: frame the camera and wait.
                stage = 3;
                vital_services().frame_camera();
                wait = 0.25;
                // The group is left as it is, so the walk meets this unit again after the wait;
                // stage is then no longer 0 and the camera is not framed twice.
                return;
            }
            double flat = 0, fraction = 0;
            bool special = false;
            for (const auto& [record, count] : it->second) {
                const auto& pair = record->pair_for(unit->faction());
                // A record held three times with a flat part of 5 adds 15. Summing before
                // vital_change means the minimum of 1 applies to the unit's total, not to each
                // record.
                flat += double(pair.first) * count;
                fraction += double(pair.second) * count;
                special = special || record->passive_id == 0x2000015;
            }
            double current = unit->vital_value(vital);
            double maximum = unit->vital_maximum(vital);
            std::optional<double> amount =
                vital_change(maximum, fraction, flat, vital_services().recovery_factor(unit->side(), vital), undecided);
            if (!amount) {
                it = group.erase(it);
                continue;
            }
            unit->set_vital(vital, current + *amount);
            // Read back because the stored value may differ from the sum passed in.
            double now = unit->vital_value(vital);
            int32_t shown = vital_shown(current, now, *amount);
            unit->popup(vital, *amount <= 0, std::abs(shown));
            if (special) {
                unit->play_special_effect();
                unit->collect_voice(16, voices);
            }
            // Speaks only when the quarter mark is crossed: 30 to 25 of 100 does, 25 to 20 does
            // not. The maximum is tested first to keep the divisions valid.
            if (maximum > 0 && now < current && now / maximum <= 0.25 && current / maximum > 0.25)
                unit->collect_voice(14, voices);
            if (!unit->is_alive()) {
                unit->collect_voice(15, voices);
                if (unit->side() != 1) {
                    unit->fade_out();
                    enemy_fell = true;
                }
            }
            changed = true;
            ++it;
        }
        if (changed) {
            vital_services().play_voice_list(voices);
            wait = enemy_fell ? 1.0 : 0.5;
            // The whole group has been applied by now; clearing it keeps the next pass from
            // applying it again. A group with no change falls through to the next one in the same
            // frame.
            group.clear();
            return;
        }
    }
    for (const vital_group_t& group : groups_)
        if (!group.empty()) return;
    proceed(device::mouse);
}

}  // namespace ronsel::battle::phase
