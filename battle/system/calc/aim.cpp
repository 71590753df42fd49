/*
 * Chooses where a skill is aimed and answers questions about the units on the grid. An aim is
 * found by gathering candidate units, narrowing them, and counting how many each selectable cell
 * would reach; center_aim can then move the chosen aim to the middle or front of what it covers.
 * The functions walk the same list of weak references and pass over units that are gone. Several
 * tests use binary search over an area, which works only when its cells are in ascending order.
 */
#include "battle/system/calc/aim.h"

#include <algorithm>
#include <climits>
#include <map>

#include "battle/system/calc/active_table.h"
#include "battle/system/calc/random_helpers.h"
#include "battle/data/unit_data.h"
#include "foundation/values/numeric.h"

namespace ronsel::battle::calculator {

namespace {

// Every unit of the list that still exists, in list order.
template <typename Visit>
void for_each_aim_unit(const unit::unit_list_t& units, Visit&& visit) {
    // The lock holds a unit for the length of its visit, so visit may use it freely; a visitor
    // that copies the pointer keeps the unit alive longer.
    for (const std::weak_ptr<unit::unit_t>& ref : units)
        if (std::shared_ptr<unit::unit_t> u = ref.lock()) visit(u);
}

// Sorting and intersecting must use this same order, or set_intersection would miss common units.
bool same_unit_order(const std::shared_ptr<unit::unit_t>& a, const std::shared_ptr<unit::unit_t>& b) {
    return a.get() < b.get();
}

}  // namespace

grid_t position_of(const unit::unit_t& unit) { return {unit.grid_x, unit.grid_y, unit.side}; }

// The front is the smallest x among a side's living units, with side 1 in slot 0 and side 2 in
// slot 1. A side with nobody alive answers 0, so the result cannot tell that case from a real
// front at 0.
std::array<int32_t, 2> front_columns(const unit::unit_list_t& units) {
    std::array<int32_t, 2> front{INT32_MAX, INT32_MAX};
    for_each_aim_unit(units, [&](const std::shared_ptr<unit::unit_t>& u) {
        if (!u->is_alive() || (u->side != 1 && u->side != 2)) return;
        int32_t& f = front[size_t(u->side - 1)];
        f = std::min(f, u->grid_x);
    });
    for (int32_t& f : front)
        if (f == INT32_MAX) f = 0;
    return front;
}

// Fills the list with default cells up to four, shuffles it three times and takes the first valid
// cell. Because of the filling, lists of one to four cells all make nine draws from the user's aim
// generator; changing the filling or the rounds changes later picks from it.
grid_t pick_random_cell(unit::unit_t& user, std::vector<grid_t> cells) {
    while (cells.size() < 4) cells.push_back(grid_t{});
    xorshift128_t& rng = unit_state_of(user)->aim_rng;
    // Each step swaps cell i with a cell drawn by random_below(i + 1), a forward Fisher-Yates
    // pass.
    for (int round = 0; round < 3; ++round)
        for (size_t i = 1; i < cells.size(); ++i) std::swap(cells[i], cells[size_t(random_below(rng, i + 1))]);
    for (const grid_t& c : cells)
        if (c.valid()) return c;
    return {};
}

// Picks the cell that reaches the most candidates. The steps are: gather by side and life, let the
// skill's procedures narrow the list, prefer the wanted units if any are among them, then rank the
// cells. A default cell is returned when no candidate remains or no cell reaches one.
grid_t choose_aim(unit::unit_t& user, const skill_t& skill, const selectable_t& selectable,
                  const effectable_t& effectable, bool use_checks,
                  const std::optional<std::vector<std::shared_ptr<unit::unit_t>>>& preferred,
                  const unit::unit_list_t& units) {
    // Candidates: units of the targeted side, alive (or dead for a revival skill).
    std::vector<std::shared_ptr<unit::unit_t>> candidates;
    const bool revival = skill.record && (skill.record->flags2 & 1u) != 0;
    for_each_aim_unit(units, [&](const std::shared_ptr<unit::unit_t>& u) {
        if (selectable.side_code != u->side && selectable.side_code != 3) return;
        // One comparison serves both cases: a revival skill drops the living, any other skill
        // drops the dead.
        if (!skill.record || u->is_alive() == revival) return;
        candidates.push_back(u);
    });

    // All checks share one accepted list. Once any of them answers true that list replaces the
    // candidates, even when it is empty, and then there is no aim.
    if (use_checks) {
        std::vector<std::shared_ptr<unit::unit_t>> accepted;
        bool narrowed = false;
        for (const std::unique_ptr<procedure_t>& p : build_procedures(skill.id, user.unit_id))
            if (p && p->check(user, skill, accepted, candidates)) narrowed = true;
        if (narrowed) candidates = accepted;
    }
    if (candidates.empty()) return {};

    // The preference is soft: when no wanted unit is a candidate, the list stays whole. Only
    // living units count as wanted, so the dead candidates of a revival skill are not narrowed
    // here, though the column rule further down still applies.
    if (preferred) {
        std::vector<std::shared_ptr<unit::unit_t>> wanted;
        for (const auto& u : *preferred)
            if (u && u->is_alive()) wanted.push_back(u);
        std::sort(wanted.begin(), wanted.end(), same_unit_order);
        std::vector<std::shared_ptr<unit::unit_t>> sorted = candidates;
        std::sort(sorted.begin(), sorted.end(), same_unit_order);
        std::vector<std::shared_ptr<unit::unit_t>> both;
        std::set_intersection(sorted.begin(), sorted.end(), wanted.begin(), wanted.end(), std::back_inserter(both),
                              same_unit_order);
        if (!both.empty()) candidates = both;
    }

    // Buckets by the number of candidates reached: cells standing on one first.
    std::map<size_t, std::pair<std::vector<grid_t>, std::vector<grid_t>>> buckets;
    for (const grid_t& aim : selectable.expand(position_of(user))) {
        const std::vector<grid_t> area = effectable.cells(aim);
        // m counts the candidates inside the area of effect, and that count is the bucket's key. A
        // cell reaching nobody is dropped, so it can never be chosen.
        size_t m = 0;
        bool on_candidate = false;
        for (const auto& u : candidates) {
            const grid_t at = position_of(*u);
            if (!std::binary_search(area.begin(), area.end(), at)) continue;
            ++m;
            if (at == aim) on_candidate = true;
        }
        if (m == 0) continue;
        auto& bucket = buckets[m];
        (on_candidate ? bucket.first : bucket.second).push_back(aim);
    }

    unit_state_of(user);
    // Walking the map backwards tries the highest count first: cells reaching 3 units come before
    // those reaching 2, and at the same count a cell with a candidate on it comes before an empty
    // one.
    for (auto it = buckets.rbegin(); it != buckets.rend(); ++it) {
        for (std::vector<grid_t>* list : {&it->second.first, &it->second.second}) {
            if (list->empty()) continue;
            // A lone cell is returned without drawing a random number.
            if (list->size() == 1) return list->front();
            // With a preference given, the cells with the smallest x go first; only a tie among
            // them is drawn by lot.
            if (preferred) {
                int32_t min_x = INT32_MAX;
                for (const grid_t& c : *list) min_x = std::min(min_x, c.x);
                auto split = std::stable_partition(list->begin(), list->end(),
                                                   [&](const grid_t& c) { return c.x == min_x; });
                if (split - list->begin() == 1) return list->front();
                const grid_t pick = pick_random_cell(user, std::vector<grid_t>(list->begin(), split));
                if (pick.valid()) return pick;
            }
            const grid_t pick = pick_random_cell(user, *list);
            if (pick.valid()) return pick;
        }
    }
    return {};
}

// Moves the aim only for skills flagged 0x2000, or 0x400000 together with one of the bits in
// 0x30000; others get their aim back. y goes to the middle of the covered targets. x changes only
// with 0x2000 or 0x20000, and the side in z is kept.
grid_t center_aim(const bt_skill_t& record, const effectable_t& effectable, const grid_t& aim,
                  const unit::unit_list_t& units, const target_test_t& is_target,
                  const std::array<int32_t, 2>& fronts) {
    const uint32_t f1 = record.flags, f2 = record.flags2;
    const bool whole = (f1 & 0x2000u) != 0;
    const bool line = (f1 & 0x400000u) != 0;
    if (!whole && !(line && (f1 & 0x30000u) != 0)) return aim;

    std::vector<grid_t> area = effectable.cells(aim);
    // The binary search below depends on the cells being normalized first.
    normalize_cells(area);
    if (area.empty()) area.push_back(aim);

    struct range_t {
        std::optional<std::pair<int32_t, int32_t>> x, y;
        void add(const grid_t& c) {
            x = x ? std::pair{std::min(x->first, c.x), std::max(x->second, c.x)} : std::pair{c.x, c.x};
            y = y ? std::pair{std::min(y->first, c.y), std::max(y->second, c.y)} : std::pair{c.y, c.y};
        }
    } range;
    for_each_aim_unit(units, [&](const std::shared_ptr<unit::unit_t>& u) {
        const grid_t at = position_of(*u);
        if (is_target(*u) && std::binary_search(area.begin(), area.end(), at)) range.add(at);
    });
    // With no target in the area, the area's own valid cells give the range; without those either,
    // the aim stays as it is.
    if (!range.y)
        for (const grid_t& c : area)
            if (c.valid()) range.add(c);
    if (!range.y) return aim;

    int32_t x = aim.x;
    if (whole || (f1 & 0x20000u) != 0) {
        if ((f2 & 0x10000u) != 0 && range.x) {
            // Spans above 1 are widened by one before halving. Targets in columns 1 to 4 have span
            // 3, so (3 + 1) * 0.5 = 2 and x becomes 3.
            const int32_t span = range.x->second - range.x->first;
            x = range.x->first + int32_t(round_half_even(float(span + (span > 1 ? 1 : 0)) * 0.5f));
        } else {
            // Without bit 0x10000 the aim goes to the front column of its side; fronts has slots
            // for sides 1 and 2 only, hence the test on z.
            x = (aim.z == 1 || aim.z == 2) ? fronts[size_t(aim.z - 1)] : 0;
        }
    }
    // Here the span is not widened: rows 1 to 3 give 1 + 2 * 0.5 = 2.
    const int32_t y = range.y->first + int32_t(round_half_even(float(range.y->second - range.y->first) * 0.5f));
    if (x == aim.x && y == aim.y) return aim;
    return {x, y, aim.z};
}

// The key is the squared distance, enough for ordering but not a length: 2 across and 1 down gives
// 5. Units at equal distance keep their list order. area must be sorted.
std::multimap<double, std::shared_ptr<unit::unit_t>> units_by_distance(const unit::unit_list_t& units,
                                                                       const std::vector<grid_t>& area,
                                                                       const grid_t& aim,
                                                                       const target_test_t& is_target) {
    std::multimap<double, std::shared_ptr<unit::unit_t>> out;
    for_each_aim_unit(units, [&](const std::shared_ptr<unit::unit_t>& u) {
        const grid_t at = position_of(*u);
        if (!is_target(*u) || !std::binary_search(area.begin(), area.end(), at)) return;
        const double dx = double(at.x) - double(aim.x), dy = double(at.y) - double(aim.y);
        out.emplace(dx * dx + dy * dy, u);
    });
    return out;
}

// The count covers living units on the given unit's side, itself included if listed, while the
// slowest is sought on both sides. On equal agility the earlier unit in the list stays; with
// nobody alive the pointer is null.
std::pair<int32_t, std::shared_ptr<unit::unit_t>> same_side_and_slowest(const unit::unit_list_t& units,
                                                                        const unit::unit_t& unit) {
    int32_t count = 0;
    std::shared_ptr<unit::unit_t> slowest;
    float lowest = 0.0f;
    for_each_aim_unit(units, [&](const std::shared_ptr<unit::unit_t>& u) {
        if (!u->is_alive()) return;
        if (u->side == unit.side) ++count;
        const float agility = u->total_status().agility;
        if (!slowest || agility < lowest) {
            slowest = u;
            lowest = agility;
        }
    });
    return {count, slowest};
}

std::vector<std::shared_ptr<unit::unit_t>> collect_targets(const unit::unit_list_t& units,
                                                           const target_test_t& is_target) {
    std::vector<std::shared_ptr<unit::unit_t>> out;
    for_each_aim_unit(units, [&](const std::shared_ptr<unit::unit_t>& u) {
        if (is_target(*u)) out.push_back(u);
    });
    return out;
}

// Call once per turn: a second call would copy the cleared flags and wipe the previous turn's,
// which the action order reads.
void carry_turn_flags(const unit::unit_list_t& units) {
    for_each_aim_unit(units, [](const std::shared_ptr<unit::unit_t>& u) {
        u->prev_turn_flag = u->turn_flag;
        u->turn_flag = false;
    });
}

bool leader_alive(const unit::unit_list_t& units) {
    bool found = false;
    for_each_aim_unit(units, [&](const std::shared_ptr<unit::unit_t>& u) {
        if (u->is_alive() && u->side != 1 && (u->options & 0x40000u)) found = true;
    });
    return found;
}

// Takes out living units off side 1 whose options have the top bit, sparing the acting unit. Each
// is noted in the result and its HP set to 0, so a second call finds them no longer alive if life
// follows HP.
void dismiss_followers(const unit::unit_list_t& units, const unit::unit_t& acting, result_t& result) {
    for_each_aim_unit(units, [&](const std::shared_ptr<unit::unit_t>& u) {
        if (u.get() == &acting || !u->is_alive() || u->side == 1 || !(u->options & 0x80000000u)) return;
        result.dismissed.push_back(u);
        u->data->set_hp(0.0f);
    });
}

// Returns sum and count apart, so a caller taking the mean must first test for a count of 0. There
// is no test for life, so dead units count too; one without data adds 0 but is still counted.
std::pair<double, int32_t> opposing_agility(const unit::unit_list_t& units, const unit::unit_t& unit) {
    double sum = 0.0;
    int32_t count = 0;
    for_each_aim_unit(units, [&](const std::shared_ptr<unit::unit_t>& u) {
        if (u->side == unit.side) return;
        sum += u->data ? double(u->total_status().agility) : 0.0;
        ++count;
    });
    return {sum, count};
}

}  // namespace ronsel::battle::calculator
