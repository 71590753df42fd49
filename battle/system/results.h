// What a battle leaves behind: the defeat records written while it runs (by
// level for experience, by race for drops) and the results made from them
// once when it closes: an experience share for the party members, at most
// one dropped gem and one result per party unit.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ronsel::battle {

class system_t;

// Foes that went down (units created for a side other than 1 and not on
// side 1 when they went down).
struct defeat_records_t {
    std::map<int32_t, int32_t> by_level;                       // foes not summoned: level -> count
    std::map<int32_t, std::map<int32_t, int32_t>> by_race;     // all foes: race -> variant -> count
};

namespace unit {

class unit_t;
struct finalize_result_t;

// The results of one battle, made once.
struct finalize_results_t {
    std::vector<std::shared_ptr<finalize_result_t>> units;  // in the party's order
    std::map<int32_t, int32_t> gems;                          // gem -> count added to the party
};

// The nearest integer, a half going to the even neighbour (2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2).
double round_half_even(double x);

// The share of each of `units` result units in the experience of the
// defeats by level: at least 1 when there is any, 0 when there is none.
int32_t experience_share(const std::map<int32_t, int32_t>& by_level, size_t units);

}  // namespace unit

// Writes a foe's going down into the battle's defeat records.
void record_defeat(system_t& battle, const unit::unit_t& unit);

// Makes the battle's results the first time (experience, drops, the party
// units' results) and returns the same record on every later call.
std::shared_ptr<unit::finalize_results_t> finalize_results(system_t& battle);

}  // namespace ronsel::battle
