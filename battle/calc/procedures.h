// The procedures of the active table that are built so far, run by the
// procedure port: each works on the result and the action's targets.
#pragma once
#include <vector>

#include "battle/calc/records.h"

namespace ronsel::battle::calculator {

// Escape: the result's escape becomes 1 when at least one target is hit,
// else -1.
void run_escape(result_t& result, const std::vector<target_data_t>& targets);

}  // namespace ronsel::battle::calculator
