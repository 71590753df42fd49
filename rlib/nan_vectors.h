// Vectors of two, three, four and six floats whose components are the quiet
// NaN (bits 0x7FC00000): the framework returns or stores them as a missing
// position or an unset value, and so do the battle, camp and presentation
// code. Constant data, ready before any code runs.
#pragma once
#include <bit>
#include <cstdint>

namespace ronsel::nan_vectors {

inline constexpr float kQuietNaN = std::bit_cast<float>(uint32_t(0x7FC00000u));

inline constexpr float v2[2] = {kQuietNaN, kQuietNaN};
inline constexpr float v3[3] = {kQuietNaN, kQuietNaN, kQuietNaN};
inline constexpr float v4[4] = {kQuietNaN, kQuietNaN, kQuietNaN, kQuietNaN};
inline constexpr float v6[6] = {kQuietNaN, kQuietNaN, kQuietNaN, kQuietNaN, kQuietNaN, kQuietNaN};

}  // namespace ronsel::nan_vectors
