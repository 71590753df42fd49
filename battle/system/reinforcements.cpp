/*
 * Holds the rule and the list of units for calls of reinforcements and puts called units on the
 * enemy side. Group lines first fill the rule and the battle's list; with an empty list a call
 * adds nobody. A call scores each cell of the enemy rectangle, draws one of the best cells and one
 * list entry per round, and installs the unit there. The rule and the two generators are statics
 * that outlive a battle, while the list belongs to the battle itself.
 */
#include "battle/system/reinforcements.h"

#include <algorithm>
#include <array>
#include <string>

#include "battle/system/battle_system.h"
#include "battle/system/placement.h"
#include "battle/system/port.h"
#include "battle/system/unit_body.h"
#include "foundation/system/random.h"
#include "foundation/system/state_reset.h"
#include "foundation/values/logstream.h"
#include "foundation/values/numeric.h"

namespace ronsel::battle {

namespace {

constexpr const char* kSummon = "battle\\btSummon";
constexpr int kRectangleTooLargeLine = 77;
// Bit 2 of the race flag word, as the high half of a unit's options word.
constexpr uint32_t kCallerBit = 0x40000u;

// No battle owns the rule, so this registration supplies the function that puts it back to its
// defaults.
const foundation::StateReset kReinforcementReset("battle.reinforcements", foundation::kSubsystemLayer,
                                    [] { reset_reinforcement_rule(); });

// The two battle-wide generators of a call: seeded from the clock at their
// first use, then kept from battle to battle.
xorshift128_t& cell_generator() {
    static xorshift128_t generator;
    return generator;
}
// Kept apart from cell_generator, so that drawing a cell does not advance the sequence of the
// records.
xorshift128_t& record_generator() {
    static xorshift128_t generator;
    return generator;
}

// Both ends belong to the rectangle: columns 2 to 4 are three. A last below its first means no
// cells at all.
struct summon_rectangle_t {
    int32_t first_column, last_column, first_row, last_row;
    bool holds(int32_t column, int32_t row) const {
        return column >= first_column && column <= last_column && row >= first_row && row <= last_row;
    }
    int64_t cells() const {
        if (last_column < first_column || last_row < first_row) return 0;
        return (int64_t(last_column) - first_column + 1) * (int64_t(last_row) - first_row + 1);
    }
};

// The enemy area widened to the whole enemy grid.
summon_rectangle_t summon_rectangle(const system_t& battle) {
    // enemy_area is ordered first column, first row, last column, last row, hence the indexes 0,
    // 2, 1, 3. Only the far ends widen: a last column of 3 on a grid of 6 columns becomes 5.
    return {battle.enemy_area[0], std::max(battle.enemy_area[2], battle.encounter.enemy_columns - 1),
            battle.enemy_area[1], std::max(battle.enemy_area[3], battle.encounter.enemy_rows - 1)};
}

}  // namespace

phase::reinforcement_settings_t& reinforcement_rule() {
    static phase::reinforcement_settings_t rule;
    return rule;
}

void reset_reinforcement_rule() { reinforcement_rule() = phase::reinforcement_settings_t{}; }

// A line of another kind leaves the rule untouched. In a kind 1 line an unreadable field keeps the
// value the rule had, and the rule is enabled all the same. A largest count of 0 or less becomes
// 1.
void apply_reinforcement_rule(phase::reinforcement_settings_t& rule, const packed_value_t& line) {
    if (auto [kind, ok] = line.at(1).as_int32(); !ok || kind != 1) return;
    if (auto [v, ok] = line.at(2).as_int32(); ok) rule.largest_count = std::max(v, 1);
    if (auto [v, ok] = line.at(3).as_float(); ok) rule.chance_at_one = v;
    if (auto [v, ok] = line.at(4).as_float(); ok) rule.chance_at_largest = v;
    if (auto [v, ok] = line.at(6).as_int32(); ok) rule.calls = v;
    rule.enabled = true;
}

void add_reinforcement_entry(system_t& battle, const packed_value_t& line) {
    // Equal lines are kept as separate entries, so a line given twice is twice as likely to be
    // drawn.
    battle.reinforcement_list.push_back(read_install_line(line));
}

// The near half of the columns scores 1 and the far half 0. Columns 0 to 4 give t = 0, 0.25, 0.5,
// 0.75, 1 and scores 1, 1, 1, 0, 0, the middle rounding down to the even 0.
std::vector<int32_t> reinforcement_column_scores(int32_t first, int32_t last) {
    std::vector<int32_t> scores;
    if (last < first) return scores;
    scores.reserve(size_t(int64_t(last) - first + 1));
    const double span = double(int64_t(last) - first);
    // The 64-bit counter lets the loop end even when last is the greatest int32_t.
    for (int64_t c = first; c <= last; ++c) {
        // A single column has no middle: it scores as the first column.
        const double t = span > 0.0 ? double(c - first) / span : 0.0;
        scores.push_back(1 - int32_t(round_half_even(float(t))));
    }
    return scores;
}

summon_scores_t summon_scores(const system_t& battle, bool* ok) {
    summon_scores_t scores;
    const summon_rectangle_t rect = summon_rectangle(battle);
    if (rect.cells() > kMostSummonCells) {
        if (ok) *ok = false;
        return scores;
    }
    if (ok) *ok = true;
    const std::vector<int32_t> columns = reinforcement_column_scores(rect.first_column, rect.last_column);
    if (rect.cells() > 0)
        for (int32_t r = rect.first_row; r <= rect.last_row; ++r)
            for (int32_t c = rect.first_column; c <= rect.last_column; ++c)
                scores[{c, r, 2}] = columns[size_t(c - rect.first_column)];

    // Takes 64-bit positions so that a neighbour's coordinate cannot overflow. Without the bounds
    // test, the map's operator[] would add cells outside the rectangle, and these could then be
    // drawn.
    auto lower = [&](int64_t column, int64_t row, int32_t by) {
        if (column < rect.first_column || column > rect.last_column || row < rect.first_row || row > rect.last_row)
            return;
        scores[{int32_t(column), int32_t(row), 2}] -= by;
    };
    // A foe at column 2, row 1 of a rectangle with columns 0 to 4 and rows 0 to 2 lowers its left
    // cell from 1 to -1, its right one from 0 to -2, and those above and below from 1 to 0.
    for (const auto& u : battle.units) {
        if (!u || u->side == 1 || !u->is_alive()) continue;
        scores[{u->grid_x, u->grid_y, u->home_side}] = kOccupiedScore;
        lower(int64_t(u->grid_x) - 1, u->grid_y, 2);
        lower(int64_t(u->grid_x) + 1, u->grid_y, 2);
        lower(u->grid_x, int64_t(u->grid_y) - 1, 1);
        lower(u->grid_x, int64_t(u->grid_y) + 1, 1);
    }
    return scores;
}

std::vector<grid_position_t> summon_candidates(const summon_scores_t& scores) {
    std::vector<grid_position_t> candidates;
    // Cells at kOccupiedScore come up only while nothing scores higher; cells that penalties have
    // pushed below it never do.
    int32_t best = kOccupiedScore;
    for (const auto& [cell, score] : scores) {
        if (score < best) continue;
        if (score > best) {
            best = score;
            candidates.clear();
        }
        candidates.push_back(cell);
    }
    return candidates;
}

std::vector<std::shared_ptr<unit::unit_t>> summon_units(system_t& battle, int32_t count) {
    return summon_units(
        battle, count, [] { return cell_generator().next(); }, [] { return record_generator().next(); });
}

std::vector<std::shared_ptr<unit::unit_t>> summon_units(system_t& battle, int32_t count,
                                                        const std::function<uint32_t()>& cell_draw,
                                                        const std::function<uint32_t()>& record_draw) {
    std::vector<std::shared_ptr<unit::unit_t>> added;
    if (battle.reinforcement_list.empty() || count <= 0) return added;
    bool ok = true;
    summon_scores_t scores = summon_scores(battle, &ok);
    if (!ok) {
        const summon_rectangle_t rect = summon_rectangle(battle);
        log_error_line(kSummon, kRectangleTooLargeLine,
                       "Enemy area too large to call units into. columns " + std::to_string(rect.first_column) +
                           ".." + std::to_string(rect.last_column) + " rows " + std::to_string(rect.first_row) +
                           ".." + std::to_string(rect.last_row));
        return added;
    }
    std::array<int32_t, 4> area_before;
    std::copy(std::begin(battle.enemy_area), std::end(battle.enemy_area), area_before.begin());

    // A call brings at most one unit per cell of the map it starts with, so a
    // hostile units-per-call value cannot pile up units without end.
    const int64_t rounds = std::min<int64_t>(count, int64_t(std::max<size_t>(scores.size(), 1)));
    // Each round takes one cell draw and one record draw. A failed install uses up its round, so
    // fewer units than asked for may come back.
    for (int64_t i = 0; i < rounds; ++i) {
        const std::vector<grid_position_t> candidates = summon_candidates(scores);
        if (candidates.empty()) break;
        const grid_position_t cell = candidates[cell_draw() % uint32_t(candidates.size())];
        const unit_install_t record =
            battle.reinforcement_list[record_draw() % uint32_t(battle.reinforcement_list.size())];
        if (std::shared_ptr<unit::unit_t> u = install_unit(battle, record, cell, true)) {
            added.push_back(std::move(u));
            // Only the unit's own cell changes; its neighbours get no penalty, so units of one
            // call may stand side by side.
            scores[cell] = kOccupiedScore;
        }
    }

    // Compared once after the loop: the bounds are stored again only if enemy_area differs from
    // the copy taken before the installs.
    if (!std::equal(area_before.begin(), area_before.end(), std::begin(battle.enemy_area)))
        store_battle_area_bounds(battle);
    return added;
}

reinforcement_roster_t reinforcement_roster(const system_t& battle) {
    reinforcement_roster_t roster;
    for (const auto& u : battle.units) {
        if (!u || u->side == 1 || !u->is_alive()) continue;
        ++roster.live_foes;
        // With several live foes carrying the bit, the last one in unit order becomes the caller.
        if (u->options & kCallerBit) roster.caller = u;
    }
    return roster;
}

std::shared_ptr<system_t> reinforcing_battle() { return port::current_battle(); }

}  // namespace ronsel::battle
