// The automatic aim: the cell from which a skill's area reaches the most
// suitable units, for units that have no player to choose one. Beside it the
// aim centering of area skills and the front columns of the two sides.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "battle/system/calc/logical_user.h"
#include "battle/system/calc/records.h"
#include "battle/system/calc/target_area.h"
#include "battle/system/unit_body.h"

namespace ronsel::battle::calculator {

// The cell a unit stands on: its column, row and side.
grid_t position_of(const unit::unit_t& unit);

// Per side (index 0 side 1, 1 side 2) the smallest column among its live
// units; 0 for a side without any.
std::array<int32_t, 2> front_columns(const unit::unit_list_t& units);

// Fills the list with no-cell entries up to 4, shuffles it three times with
// the user's aim generator and answers the first real cell (or no cell).
grid_t pick_random_cell(unit::unit_t& user, std::vector<grid_t> cells);

// The aim for a skill without a chosen one: the cell whose area reaches the
// most candidates, a cell standing on a candidate before one that does not;
// with a preferred list the smallest column wins; the rest is drawn. No cell
// when nothing qualifies. With use_checks the skill's procedures may narrow
// the candidates.
grid_t choose_aim(unit::unit_t& user, const skill_t& skill, const selectable_t& selectable,
                  const effectable_t& effectable, bool use_checks,
                  const std::optional<std::vector<std::shared_ptr<unit::unit_t>>>& preferred,
                  const unit::unit_list_t& units);

// Whether a unit counts as a target of the skill for the aim centering.
using target_test_t = std::function<bool(const unit::unit_t&)>;

// Moves the aim of certain area skills onto the middle of the units (else
// the cells) the area reaches; other skills keep the aim. fronts as
// front_columns gives them.
grid_t center_aim(const bt_skill_t& record, const effectable_t& effectable, const grid_t& aim,
                  const unit::unit_list_t& units, const target_test_t& is_target,
                  const std::array<int32_t, 2>& fronts);

// ---- passes over the battle's units

// The units passing the test that stand in the area (sorted), keyed by their
// squared distance to the aim; equal distances keep the list order.
std::multimap<double, std::shared_ptr<unit::unit_t>> units_by_distance(const unit::unit_list_t& units,
                                                                       const std::vector<grid_t>& area,
                                                                       const grid_t& aim,
                                                                       const target_test_t& is_target);

// The number of live units on the unit's side and the live unit with the
// lowest agility (the first of equals; none without live units).
std::pair<int32_t, std::shared_ptr<unit::unit_t>> same_side_and_slowest(const unit::unit_list_t& units,
                                                                        const unit::unit_t& unit);

// The units that pass the test, in list order.
std::vector<std::shared_ptr<unit::unit_t>> collect_targets(const unit::unit_list_t& units,
                                                           const target_test_t& is_target);

// Every unit's one-turn flag becomes its previous-turn flag and is cleared.
void carry_turn_flags(const unit::unit_list_t& units);

// Whether a live unit off side 1 leads the others (option bit 0x40000).
bool leader_alive(const unit::unit_list_t& units);

// Live followers off side 1 (option bit 0x80000000) other than the acting
// unit leave: each joins the result's dismissed list with its HP at 0.
void dismiss_followers(const unit::unit_list_t& units, const unit::unit_t& acting, result_t& result);

// The summed agility and the number of the units not on the unit's side,
// alive or not.
std::pair<double, int32_t> opposing_agility(const unit::unit_list_t& units, const unit::unit_t& unit);

}  // namespace ronsel::battle::calculator
