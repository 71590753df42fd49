// Pieces shared by the healing effects: the twinkling alpha and the random
// turn of their crosses, the helix pair of the heal spirals, and the clamp of
// an alpha level.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace heal_common {

// The alpha track of a twinkling particle: from 0 (its colour carries alpha
// 0) towards (RandomUintRange(128, 255) x alpha / 255) / 255 with the pulse
// easing |sin(10 pi u)|, so it flashes five times over its life.
void TwinkleAlpha(CBillboard* b, int32_t alpha);
// The rotation track from r to r + s x RandomFloat(2 pi, pi), the sign s
// drawn first: -1 when RandomUint(2) is not 0, else +1.
void RandomTurn(CBillboard* b, float r);
// The two points on opposite sides of a circle of radius rho (1 - g)^(1/4)
// at the angle 4 pi g, lifted by h g above the foot: at helix progress g the
// pair has turned twice while it rose and closed in.
void HelixPair(const D3DXVECTOR3& foot, float rho, float h, float g, D3DXVECTOR3 out[2]);
// How one wave of the healing sparkles is drawn.
struct SparkleWaveShape {
    bool life_from_double;  // life RandomDouble(1, 1.5) / 1.5, else RandomFloat(1, 1.5)
    float reach_lo, reach_hi;  // distance RandomFloat(lo, hi) x reach
    bool flat;              // in a horizontal direction, else in any
    float small_factor;     // the first sparkle's size factor (the second's is 4)
};
// Two star sparkles around `middle`, each with its life, distance and
// direction drawn in that order, of size RandomFloat(0.8, 1.2) x factor x
// size, turned by pi/4, in `rgb` made opaque, depth test off.
void SparkleWave(const D3DXVECTOR3& middle, float reach, float size, D3DCOLOR rgb, const SparkleWaveShape& shape);
// The close of a healing helix or cross rain: with a sparkle size above 0 a
// big sparkle (life 5/6 s) at `middle` and the chime "ef112", else the chime
// "ef108"; the chime only with the sound flag.
void ClosingSparkle(const D3DXVECTOR3& middle, float sparkle_size, D3DCOLOR rgb, bool sound);
// An alpha level kept to 0..255.
int32_t ClampAlpha(int32_t level);
// A fraction in [0, 1) from one generator step: (r >> 8) x 2^-24.
float HalfOpenFraction();

}  // namespace heal_common
