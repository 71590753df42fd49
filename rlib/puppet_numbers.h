// Times of the motion steps shared by the step lists and the timing tables:
// an endless step lasts kInfinity, a step without a time holds kNaN.
#pragma once
#include <cmath>
#include <limits>

namespace ronsel::puppet {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The largest double below x.
inline double just_below(double x) { return std::nextafter(x, -kInfinity); }

}  // namespace ronsel::puppet
