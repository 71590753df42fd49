#include "effect/classes/heal_common.h"

#include <algorithm>
#include <cmath>

#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_tracks.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/random.h"

namespace heal_common {

void TwinkleAlpha(CBillboard* b, int32_t alpha) {
    const float target = float(RandomUintRange(128, 255) * uint32_t(ClampAlpha(alpha)) / 255u) / 255.0f;
    b->SetTrack(kTrackAlpha, TrackBlendFloat, EasePulse10, &target);
}

void RandomTurn(CBillboard* b, float r) {
    const float sign = RandomUint(2) != 0 ? -1.0f : 1.0f;
    RotationTo(b, r + sign * RandomFloat(effect_math::kTwoPi, effect_math::kPi));
}

void HelixPair(const D3DXVECTOR3& foot, float rho, float h, float g, D3DXVECTOR3 out[2]) {
    const D3DXVECTOR3 c = foot + D3DXVECTOR3(0, h * g, 0);
    D3DXVECTOR3 d;
    DirectionXZ(&d, 2.0f * effect_math::kTwoPi * g);
    const float closing = float(std::pow(double(std::max(1.0f - g, 0.0f)), 0.25));
    d *= rho * closing;
    out[0] = c - d;
    out[1] = c + d;
}

int32_t ClampAlpha(int32_t level) { return level < 0 ? 0 : level > 255 ? 255 : level; }

float HalfOpenFraction() { return float(double(global_xorshift128().next() >> 8) * 0x1p-24); }

}  // namespace heal_common
