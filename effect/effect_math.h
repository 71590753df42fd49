// The single-precision constants and the sine and cosine the effect code
// shares: each computed in double precision and given back as a float, so
// every builder turns the same angle into the same numbers.
#pragma once
#include <cmath>

namespace effect_math {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kHalfPi = 1.5707964f;
inline constexpr float kRadiansPerDegree = 0.017453292f;

inline float Sin(float x) { return float(std::sin(double(x))); }
inline float Cos(float x) { return float(std::cos(double(x))); }

}  // namespace effect_math
