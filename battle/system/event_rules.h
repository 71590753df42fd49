// The story rules of an encounter, set by three group commands: hit-point
// event texts (8), protected races (11) and the bond events around one guest
// character (12). They answer the calculator whether an action may harm a
// target, tell the automatic command choice which units keep out of the
// fight, and hand pairs of texts to the event step at the end of each turn.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ronsel {
class packed_value_t;
}

namespace ronsel::battle {

class system_t;
namespace unit {
class unit_t;
}

// The guest character of the bond events, and the race whose units are
// guarded while its protection holds.
inline constexpr int32_t kBondRace = 1110;
inline constexpr int32_t kGuardedRace = 1460;

// Two texts the event step queues as one battle event.
struct event_pair_t {
    std::string first;
    std::string second;
    bool operator==(const event_pair_t&) const = default;
};

// Command 8: when no unit of the race has a larger share of its hit points
// than the threshold, the pair is handed out once.
struct hit_point_event_t {
    double threshold = 0.0;
    std::string first;
    std::string second;
};

// Command 11: a race that cannot be harmed while other foes stand.
struct protected_race_t {
    int32_t state = 0;   // 0 untouched, 1 an action met it, 2 its second text was handed out
    float value = 0.0f;  // what protection_value answers for it
    std::string first;   // first text of every pair of the race
    std::string second;  // once, after the protection was first met
    std::string third;   // when the protection ends
};

// Command 12: the bond unit keeps out of the fight (it holds the bond marker)
// until it is released.
struct enishi_events_t {
    std::weak_ptr<unit::unit_t> bond_unit;
    std::string speaker;       // first text of every pair
    int32_t first_turn = -1;   // from this turn the first text is handed out; -1 once it was
    std::string first_text;
    std::string last_enemy_text;  // when the bond unit is the last foe standing
    int32_t release_turn = -1;    // from this turn the bond unit loses its marker
    int32_t exempt_race = 0;      // actions of this race on the bond unit are not blocked
    std::string attack_text;      // once, after a blocked action
    int32_t state = 0;            // 0 none, 1 an action was blocked, 2 the attack text was handed out
};

struct event_rules_t {
    // Each race's records sorted by threshold, ascending.
    std::map<int32_t, std::vector<hit_point_event_t>> hit_point_events;
    std::map<int32_t, protected_race_t> protected_races;
    std::shared_ptr<enishi_events_t> bond;  // at most one; a later command 12 replaces it
};

// ---- the group commands (the whole line; position 0 is the command number)
// [8, race, threshold, first text, second text]; race 0 adds nothing.
void add_hit_point_event(event_rules_t& rules, const packed_value_t& line);
// [11, race, value, first, second, third]; race 0 adds nothing; a second
// line of a race replaces its value and texts and keeps its state.
void add_protected_race(event_rules_t& rules, const packed_value_t& line);
// [12, speaker, first turn, first text, last-enemy text, release turn,
//  exempt race, attack text].
void set_bond_events(event_rules_t& rules, const packed_value_t& line);

// For a unit of the bond race: gives it the bond marker (once) and makes it
// the bond unit. Other units are left alone.
void link_bond_unit(event_rules_t& rules, const std::shared_ptr<unit::unit_t>& unit);

// How much an action of the acting race may take off a unit of the target
// race: +infinity when unprotected; a value below the largest finite float
// protects the target (0: no harm at all). Meeting a protection is noted.
float protection_value(event_rules_t& rules, int32_t acting_race, int32_t target_race);
bool has_protection(const event_rules_t& rules, int32_t race);
// A unit of the bond race that still holds the bond marker.
bool is_held_bond_unit(const unit::unit_t& unit);
// A unit of the guarded race while its race is protected.
bool is_guarded(const event_rules_t& rules, const unit::unit_t& unit);

// The pairs of one turn end, in the order they are handed out: protections
// met or ended, the bond events of the turn (turn number + 1 with
// extra_turn), the hit-point events whose threshold was reached.
std::vector<event_pair_t> collect_turn_events(system_t& battle, int32_t turn_number, bool extra_turn);

// The battle whose actions are being worked out (set by the action start),
// else the battle on the process list; empty outside a battle.
std::shared_ptr<system_t> battle_in_play();

}  // namespace ronsel::battle
