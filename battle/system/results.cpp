#include "battle/system/results.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "battle/system/battle_system.h"
#include "battle/data/master_tables.h"
#include "battle/data/party_data.h"
#include "battle/system/unit_body.h"
#include "battle/system/unit_peers.h"

namespace ronsel::battle {

namespace {

// Code the body receives when its unit goes down.
constexpr int32_t kBodyWentDown = 0x2800003;
// Gem kind that battles drop (half gems).
constexpr int32_t kDroppedGemKind = 4;

// Bit 15 of the appearance word's high half: made as a reinforcement.
bool is_summoned(const unit::unit_t& u) { return (u.options & 0x80000000u) != 0; }

// The gem dropped by the defeats by race, if the party's draws give one.
std::map<int32_t, int32_t> draw_dropped_gems(const defeat_records_t& defeats, user_dat_t& party) {
    std::map<int32_t, int32_t> dropped;
    if (!party.drop_deck().draw()) return dropped;
    std::map<int32_t, int32_t> groups;  // drop group -> count
    for (const auto& [race, variants] : defeats.by_race)
        for (const auto& [variant, count] : variants)
            if (const bt_race_t* record = find_bt_race(race, variant)) groups[record->element] += count;
    if (groups.empty()) return dropped;
    // Every group has the same chance, whatever its count.
    auto group = groups.begin();
    std::advance(group, long(party.second_drop_generator().next() % groups.size()));
    std::vector<int32_t> candidates;
    for (const bt_gem_t& gem : bt_gems())
        if (gem.kind == kDroppedGemKind && gem.group == group->first) candidates.push_back(gem.id);
    if (candidates.empty()) return dropped;
    dropped[candidates[party.second_drop_generator().next() % candidates.size()]] += 1;
    return dropped;
}

}  // namespace

namespace unit {

double round_half_even(double x) {
    if (!std::isfinite(x)) return x;
    const double lower = std::floor(x);
    const double diff = x - lower;
    if (diff < 0.5) return lower;
    if (diff > 0.5) return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

int32_t experience_share(const std::map<int32_t, int32_t>& by_level, size_t units) {
    if (units == 0) return 0;
    double total = 0.0;
    for (const auto& [level, count] : by_level)
        if (const bt_exp_t* record = find_bt_exp(level)) total += double(count) * record->reward;
    if (!(total > 0.0)) return 0;
    const double share = round_half_even(total / double(units));
    // Beyond the int32 range the share is kept at its largest value.
    if (!(share < 2147483647.0)) return std::numeric_limits<int32_t>::max();
    return std::max(int32_t(share), 1);
}

// ---- vitals changes of the procedures

void unit_t::change_hp(float value) {
    if (!data) return;
    const bool was_alive = data->is_alive();
    data->set_hp(value);
    if (was_alive && !data->is_alive()) record_defeat();
}

void unit_t::change_vitals(float hp, float mp) {
    if (!data) return;
    const bool was_alive = data->is_alive();
    data->set_vitals({hp, mp});
    if (was_alive && !data->is_alive()) record_defeat();
}

void unit_t::change_vital(int32_t kind, float value) {
    if (kind == 1) change_hp(value);
    if (kind == 2) set_mp_value(value);
}

void unit_t::record_defeat() {
    std::shared_ptr<core::core_t> battle = core.lock();
    unit_presentation().notify_body(battle.get(), body.get(), kBodyWentDown);
    if (auto* system = dynamic_cast<system_t*>(battle.get())) battle::record_defeat(*system, *this);
}

}  // namespace unit

void record_defeat(system_t& battle, const unit::unit_t& u) {
    // A foe: made for a side other than 1 and not won over to side 1.
    if (!u.defeat_tally || u.side == 1 || !u.data) return;
    if (!is_summoned(u)) battle.defeats.by_level[u.data->level()] += 1;
    battle.defeats.by_race[u.data->race_id()][u.data->variant()] += 1;
}

std::shared_ptr<unit::finalize_results_t> finalize_results(system_t& battle) {
    if (battle.results) return battle.results;
    auto results = std::make_shared<unit::finalize_results_t>();
    battle.results = results;

    // The element points go back into the party's energy points.
    if (battle.unit_set && battle.party) battle.unit_set->store_element_points(*battle.party);

    // The party units that gain from the battle, by their race's order.
    std::vector<std::shared_ptr<unit::unit_t>> gainers;
    for (const auto& u : battle.units)
        if (u && u->data && u->level_memo()) gainers.push_back(u);
    std::stable_sort(gainers.begin(), gainers.end(), [](const auto& a, const auto& b) {
        return a->data->race().position < b->data->race().position;
    });

    const int32_t outcome = battle.result_;
    int32_t share = 0;
    if (outcome == 1) {
        if (battle.encounter.experience_enabled)
            share = unit::experience_share(battle.defeats.by_level, gainers.size());
        if (battle.encounter.drops_enabled && battle.party)
            for (const auto& [gem, count] : draw_dropped_gems(battle.defeats, *battle.party)) {
                const int32_t added = battle.party->add_item(gem, count, false);
                if (added != 0) results->gems[gem] += added;
            }
    }
    for (const auto& u : gainers)
        if (std::shared_ptr<unit::finalize_result_t> r = u->finalize(outcome, share)) results->units.push_back(r);
    return results;
}

}  // namespace ronsel::battle
