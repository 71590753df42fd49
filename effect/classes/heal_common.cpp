/*
 * Supplies the random looks and the geometry that the healing effects share. The helpers keep no
 * state of their own: they either set tracks on a billboard the caller has just made, compute
 * points, or spawn sparkles and a chime. Random values come from shared generators, so the order
 * of the draws affects the result.
 */
#include "effect/classes/heal_common.h"

#include <algorithm>
#include <cmath>

#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/random.h"

namespace heal_common {

void TwinkleAlpha(CBillboard* b, int32_t alpha) {
    // Clamping first keeps a negative level from wrapping in the unsigned product. A draw of 200
    // at alpha 128 gives 25600 / 255 = 100, so the target is about 0.39.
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
    // The clamp keeps the base from going negative, where this power would be NaN. The radius
    // closes late: at g = 0.9375 it is still half of rho.
    const float closing = float(std::pow(double(std::max(1.0f - g, 0.0f)), 0.25));
    d *= rho * closing;
    out[0] = c - d;
    out[1] = c + d;
}

void SparkleWave(const D3DXVECTOR3& middle, float reach, float size, D3DCOLOR rgb, const SparkleWaveShape& shape) {
    for (int j = 0; j < 2; ++j) {
        const double life = shape.life_from_double ? RandomDouble(1.0, 1.5) / 1.5 : double(RandomFloat(1.0f, 1.5f));
        const float distance = RandomFloat(shape.reach_lo, shape.reach_hi) * reach;
        D3DXVECTOR3 d;
        if (shape.flat) {
            RandomDirectionXZ(&d);
        } else {
            RandomDirection(&d);
        }
        const D3DXVECTOR3 at = middle + d * distance;
        const float s = RandomFloat(0.8f, 1.2f) * (j == 0 ? shape.small_factor : 4.0f) * size;
        SpawnSparkle(life, &at, s, effect_math::kPi / 4.0f, rgb | 0xFF000000u, 0, 0);
    }
}

void ClosingSparkle(const D3DXVECTOR3& middle, float sparkle_size, D3DCOLOR rgb, bool sound) {
    const char* chime = "ef108";
    if (sparkle_size > 0) {
        SpawnSparkle(1.0 / 1.2, &middle, sparkle_size, effect_math::kPi / 4.0f, rgb | 0xFF000000u, 0, 0);
        chime = "ef112";
    }
    if (sound) PlayEffectSound(chime, 100, 0);
}

int32_t ClampAlpha(int32_t level) { return level < 0 ? 0 : level > 255 ? 255 : level; }

// Dropping 8 bits leaves 24, which a float holds exactly, so the largest value cannot round up to
// 1.
float HalfOpenFraction() { return float(double(global_xorshift128().next() >> 8) * 0x1p-24); }

}  // namespace heal_common
