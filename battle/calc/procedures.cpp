/*
 * Settles an escape: one target with a nonzero hit gives 1; no hit, or an empty list, gives -1.
 */
#include "battle/calc/procedures.h"

#include <algorithm>

namespace ronsel::battle::calculator {

void run_escape(result_t& result, const std::vector<target_data_t>& targets) {
    const bool any_hit = std::any_of(targets.begin(), targets.end(), [](const target_data_t& t) { return t.hit != 0; });
    result.escape = any_hit ? 1 : -1;
}

}  // namespace ronsel::battle::calculator
