#include "foundation/system/start_values.h"

#include <cmath>


const char* const corner_element_names[4] = {"RB", "LB", "RT", "LT"};

const float mirror_matrices[2][4][4] = {
    {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
    {{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
};

const float walkable_cos_limit = std::cos(1.57079637f);

std::recursive_mutex& articulated_cache_lock() {
    static std::recursive_mutex lock;
    return lock;
}

namespace {
// Made during static initialisation, so the lock exists before any thread does.
[[maybe_unused]] std::recursive_mutex& g_cache_lock_at_start = articulated_cache_lock();
}  // namespace

