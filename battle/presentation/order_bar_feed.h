// What the input top level hands the order bar: the predicted acting order
// as faces, and the runs of units whose actions combine: element chains (two
// or more consecutive units of one side whose elements follow the cycle 1, 2,
// 3, 4, 5, 1 and whose targets overlap; the player's glow) and same-element
// links (two or more consecutive player-side units of one element with
// overlapping targets).
#pragma once
#include <memory>

#include "battle/presentation/order_bar.h"
#include "battle/system/calc/calculation.h"

namespace ronsel::battle::phase {

orders_t predicted_orders(const calculator::ordering_t& ordering);

// The bar placed in the game viewport's top-right corner, made when none is shown.
std::shared_ptr<order_bar_t> show_order_bar(core::core_t& core);

}  // namespace ronsel::battle::phase
