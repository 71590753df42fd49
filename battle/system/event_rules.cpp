/*
 * Keeps an encounter's story rules and turns them into pairs of texts when a turn ends. The group
 * commands fill an event_rules_t, and link_bond_unit then ties the bond rule to a unit. While
 * actions are worked out, protection_value answers how much harm is allowed and notes in the state
 * fields that a protection was met. collect_turn_events reads those notes, moves them on and takes
 * out the texts it returns, so collecting changes the rules.
 */
#include "battle/system/event_rules.h"

#include <algorithm>
#include <limits>

#include "battle/system/battle_system.h"
#include "battle/system/command_line.h"
#include "battle/system/group_loader.h"
#include "battle/system/port.h"
#include "battle/system/unit_body.h"
#include "battle/data/unit_data.h"
#include "battle/system/unit_steps.h"
#include "foundation/values/value_tree.h"

namespace ronsel::battle {

namespace {

using command_line::double_at;
using command_line::text_at;

// Hands a text out once: adds the pair unless the text is empty, then
// clears it.
void hand_out(std::vector<event_pair_t>& pairs, const std::string& first, std::string& text) {
    if (!text.empty()) pairs.push_back({first, text});
    text.clear();
}

// Infinity, the largest finite float itself and NaN all fail this test, so has_protection takes a
// race stored with one of them as unprotected.
bool below_largest_finite(float value) { return value < std::numeric_limits<float>::max(); }

void protected_race_events(system_t& battle, event_rules_t& rules, std::vector<event_pair_t>& pairs) {
    if (rules.protected_races.empty()) return;
    const int32_t standing = count_live_foes(battle);
    // Compares the number of entries with the number of foes standing, whichever races those are.
    // With 2 protected races and 3 foes, the entries in state 1 hand out their second text; with 2
    // foes left, the protections end instead.
    if (int64_t(rules.protected_races.size()) < int64_t(standing)) {
        for (auto& [race, entry] : rules.protected_races) {
            if (entry.state != 1) continue;
            // Moved on even when the second text is empty; protection_value never lowers the
            // state, so an entry passes here once.
            entry.state = 2;
            if (!entry.second.empty()) pairs.push_back({entry.first, entry.second});
        }
        return;
    }
    // Every foe still standing could be a protected one: the protections end.
    for (const auto& [race, entry] : rules.protected_races)
        if (!entry.third.empty()) pairs.push_back({entry.first, entry.third});
    rules.protected_races.clear();
}

void turn_bond_events(system_t& battle, event_rules_t& rules, int64_t turn, std::vector<event_pair_t>& pairs) {
    if (!rules.bond) return;
    enishi_events_t& bond = *rules.bond;
    std::shared_ptr<unit::unit_t> unit = bond.bond_unit.lock();
    // A unit that is gone ends the whole bond rule, and so does one that was never linked, so
    // link_bond_unit has to run before the first turn end.
    if (!unit) {
        rules.bond.reset();
        return;
    }
    if (unit->has_marker_effect()) {
        if (count_live_foes(battle) == 1) {
            unit->drop_marker_effect();
            hand_out(pairs, bond.speaker, bond.last_enemy_text);
        }
        if (bond.release_turn <= turn) unit->drop_marker_effect();
    }
    // The marker is asked for again because the block above may have dropped it: a unit released
    // at this turn end no longer hands out its first text.
    if (unit->has_marker_effect() && bond.first_turn <= turn) {
        hand_out(pairs, bond.speaker, bond.first_text);
        bond.first_turn = -1;
    }
    if (bond.state == 1) {
        hand_out(pairs, bond.speaker, bond.attack_text);
        bond.state = 2;
    }
}

void fire_hit_point_events(system_t& battle, event_rules_t& rules, std::vector<event_pair_t>& pairs) {
    if (rules.hit_point_events.empty()) return;
    // Each race's level: the largest share of hit points among its living
    // units, of either side; 0 when none lives.
    std::map<int32_t, double> level;
    for (const auto& u : battle.units) {
        if (!u || !u->is_alive()) continue;
        const double top = std::max(double(u->total_status().max_hp), 1.0);
        const double share = double(u->current_hp()) / top;
        auto [it, fresh] = level.emplace(u->unit_id, share);
        // Two units of a race at 30 of 100 and 80 of 100 give 0.8, so a threshold of 0.5 waits
        // until the stronger one is down to 50.
        if (!fresh) it->second = std::max(it->second, share);
    }
    for (auto race = rules.hit_point_events.begin(); race != rules.hit_point_events.end();) {
        auto found = level.find(race->first);
        // A race with no living unit, even one that has not appeared yet, counts as 0: its records
        // with thresholds of 0 or more go out together, lowest first.
        const double now = found == level.end() ? 0.0 : found->second;
        std::vector<hit_point_event_t>& list = race->second;
        for (auto record = list.begin(); record != list.end();) {
            if (now <= record->threshold) {
                pairs.push_back({record->first, record->second});
                record = list.erase(record);
            } else {
                ++record;
            }
        }
        race = list.empty() ? rules.hit_point_events.erase(race) : std::next(race);
    }
}

}  // namespace

void add_hit_point_event(event_rules_t& rules, const packed_value_t& line) {
    const int32_t race = command_line::int_at(line, 1, 0);
    if (race == 0) return;
    hit_point_event_t record{double_at(line, 2, 0.0), text_at(line, 3), text_at(line, 4)};
    std::vector<hit_point_event_t>& list = rules.hit_point_events[race];
    // After the records of an equal threshold, as a stable sort would put it.
    auto at = std::upper_bound(list.begin(), list.end(), record.threshold,
                               [](double t, const hit_point_event_t& r) { return t < r.threshold; });
    list.insert(at, std::move(record));
}

void add_protected_race(event_rules_t& rules, const packed_value_t& line) {
    const int32_t race = command_line::int_at(line, 1, 0);
    if (race == 0) return;
    protected_race_t& entry = rules.protected_races[race];
    // A missing value reads as 0, which is full protection. Texts missing from a later line of the
    // race replace the earlier ones with empty texts.
    entry.value = command_line::real_at(line, 2, 0.0f);
    entry.first = text_at(line, 3);
    entry.second = text_at(line, 4);
    entry.third = text_at(line, 5);
}

void set_bond_events(event_rules_t& rules, const packed_value_t& line) {
    // A fresh object starts in state 0 without a unit, so a unit linked to an earlier rule has to
    // be linked again.
    auto bond = std::make_shared<enishi_events_t>();
    bond->speaker = text_at(line, 1);
    bond->first_turn = command_line::int_at(line, 2, -1);
    bond->first_text = text_at(line, 3);
    bond->last_enemy_text = text_at(line, 4);
    bond->release_turn = command_line::int_at(line, 5, -1);
    bond->exempt_race = command_line::int_at(line, 6, 0);
    bond->attack_text = text_at(line, 7);
    rules.bond = std::move(bond);
}

void link_bond_unit(event_rules_t& rules, const std::shared_ptr<unit::unit_t>& unit) {
    if (!rules.bond || !unit || unit->unit_id != kBondRace) return;
    unit->ensure_marker_effect();
    rules.bond->bond_unit = unit;
}

// Asking counts as meeting the protection, since it raises the state that the next turn end reads;
// has_protection asks without leaving a trace.
float protection_value(event_rules_t& rules, int32_t acting_race, int32_t target_race) {
    if (rules.bond)
        if (std::shared_ptr<unit::unit_t> unit = rules.bond->bond_unit.lock()) {
            if (!unit->has_marker_effect() && target_race == unit->unit_id && acting_race != rules.bond->exempt_race) {
                rules.bond->state = std::max(rules.bond->state, 1);
                return 0.0f;
            }
        }
    auto found = rules.protected_races.find(target_race);
    if (found == rules.protected_races.end()) return std::numeric_limits<float>::infinity();
    found->second.state = std::max(found->second.state, 1);
    return found->second.value;
}

bool has_protection(const event_rules_t& rules, int32_t race) {
    auto found = rules.protected_races.find(race);
    return found != rules.protected_races.end() && below_largest_finite(found->second.value);
}

bool is_held_bond_unit(const unit::unit_t& unit) { return unit.unit_id == kBondRace && unit.has_marker_effect(); }

bool is_guarded(const event_rules_t& rules, const unit::unit_t& unit) {
    return unit.unit_id == kGuardedRace && has_protection(rules, kGuardedRace);
}

std::vector<event_pair_t> collect_turn_events(system_t& battle, int32_t turn_number, bool extra_turn) {
    std::vector<event_pair_t> pairs;
    event_rules_t& rules = battle.event_rules;
    protected_race_events(battle, rules, pairs);
    // Widened before the 1 is added, so the largest turn number cannot overflow.
    turn_bond_events(battle, rules, int64_t(turn_number) + (extra_turn ? 1 : 0), pairs);
    fire_hit_point_events(battle, rules, pairs);
    return pairs;
}

std::shared_ptr<system_t> battle_in_play() {
    if (auto acting = std::dynamic_pointer_cast<system_t>(active_battle())) return acting;
    return port::current_battle();
}

}  // namespace ronsel::battle
