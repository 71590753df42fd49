// Reinforcements: the units an encounter may bring in during the battle
// (command 9 of the battle group lists them, one install record a line) and
// the battle-wide rule of command 10 that decides how likely a call for help
// is and how many units one call brings. A call puts units drawn at random
// from the list on the enemy grid, preferring free cells in the first half of
// the columns and away from living enemies.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "battle/system/grid.h"
#include "battle/system/group_loader.h"
#include "battle/system/turn_chain.h"
#include "foundation/values/value_tree.h"

namespace ronsel::battle {

class system_t;
namespace unit {
class unit_t;
}

// The battle-wide rule; every group load puts it back to its defaults
// (disabled, maximum 1, chances 1.0 and 0.0, one unit a call).
phase::reinforcement_settings_t& reinforcement_rule();
void reset_reinforcement_rule();
// A command-10 line of kind 1 enables the rule and takes every position that
// is present and readable (2 maximum count, read as at least 1 since it
// divides the chance; 3 and 4 the chances; 6 units per call); a missing one
// keeps the current value. Other kinds change nothing.
void apply_reinforcement_rule(phase::reinforcement_settings_t& rule, const packed_value_t& line);

// A command-9 line appends its install record to the battle's list.
void add_reinforcement_entry(system_t& battle, const packed_value_t& line);

// The column scores of the rectangle's columns first..last: 1 up to the
// middle column, 0 after it (a middle exactly half way scores 1). A single
// column scores 1.
std::vector<int32_t> reinforcement_column_scores(int32_t first, int32_t last);

// Score of an occupied cell.
inline constexpr int32_t kOccupiedScore = -32768;

// Grid point -> score, ordered by side, then row, then column.
struct summon_key_less {
    bool operator()(const grid_position_t& a, const grid_position_t& b) const {
        if (a.side != b.side) return a.side < b.side;
        if (a.y != b.y) return a.y < b.y;
        return a.x < b.x;
    }
};
using summon_scores_t = std::map<grid_position_t, int32_t, summon_key_less>;

// The score map of a call before any unit comes: column scores over the
// rectangle, living units off side 1 marked occupied with penalties on their
// neighbours inside the rectangle. Empty (and `ok` false) when the rectangle
// has more than kMostSummonCells cells.
inline constexpr int64_t kMostSummonCells = 1 << 16;
summon_scores_t summon_scores(const system_t& battle, bool* ok = nullptr);

// The cells of the greatest score of at least kOccupiedScore, in map order.
std::vector<grid_position_t> summon_candidates(const summon_scores_t& scores);

// Brings in up to `count` units from the battle's list with the battle-wide
// generators; answers the units installed in order. Nothing when the list is
// empty. One call tries at most as many times as its score map has cells.
std::vector<std::shared_ptr<unit::unit_t>> summon_units(system_t& battle, int32_t count);
// The same with given draws for the cell and the record (tests).
std::vector<std::shared_ptr<unit::unit_t>> summon_units(system_t& battle, int32_t count,
                                                        const std::function<uint32_t()>& cell_draw,
                                                        const std::function<uint32_t()>& record_draw);

// Who may call: the living units off side 1, and the last of them whose race
// flags carry the caller bit (bit 2 of the race flag word).
struct reinforcement_roster_t {
    int32_t live_foes = 0;
    std::weak_ptr<unit::unit_t> caller;
};
reinforcement_roster_t reinforcement_roster(const system_t& battle);

// The battle that is running (none outside a battle).
std::shared_ptr<system_t> reinforcing_battle();

}  // namespace ronsel::battle
