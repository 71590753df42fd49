// The automatic aim: the cell from which a skill's area reaches the most
// suitable units, for units that have no player to choose one. Beside it the
// aim centering of area skills and the front columns of the two sides.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "battle/calc/logical_user.h"
#include "battle/calc/records.h"
#include "battle/calc/target_area.h"
#include "battle/unit_body.h"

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

}  // namespace ronsel::battle::calculator
