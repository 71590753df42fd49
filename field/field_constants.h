// Constants and a conversion that several of the field's files share.
#pragma once
#include <cmath>
#include <cstdint>

#include "effect/effect_math.h"

namespace field {

using effect_math::kHalfPi;
using effect_math::kPi;
using effect_math::kTwoPi;

// The largest finite float: where a search for a minimum starts.
inline constexpr float kFloatMax = 3.4028235e38f;

// The material flags that ask for the shadow map.
inline constexpr uint32_t kShadowBits = 0x30000000u;

// A colour channel from 0 to 1 as a byte, rounded; not a number gives 0.
inline uint32_t ChannelByte(double v) {
    if (v >= 1) return 255;
    if (!(v > 0)) return 0;
    return uint32_t(std::floor(v * 255 + 0.5));
}

}  // namespace field
