// Process-wide values that exist before the entry point and that other
// subsystems read: the part loader's vertex-corner names, the part player's
// mirror matrices and its cache lock, the 3-D field's walkable-slope limit.
#pragma once
#include <mutex>

// The four vertex-corner element names of a part, in this order: "RB", "LB", "RT", "LT".
extern const char* const corner_element_names[4];

// Two scaling matrices (row-major 4 x 4): [0] mirrors x (-1, 1, 1), [1] mirrors y (1, -1, 1).
extern const float mirror_matrices[2][4][4];

// cos 90 degrees computed in single precision from the float angle pi/2: about
// -4.37e-08, not 0. The walk-collision mesh treats a face as walkable when the
// y component of its normal is above it.
extern const float walkable_cos_limit;

// The lock the part-animation player holds while it looks up and fills its
// project cache. Re-entrant; made on first use, which the start values force
// before the entry point.
std::recursive_mutex& articulated_cache_lock();

