// The angle constants the field tests share.
#pragma once

namespace fieldtest {

inline constexpr float kPi = 3.1415927f;
inline constexpr float kDeg = kPi / 180.0f;  // one degree in radians

}  // namespace fieldtest
