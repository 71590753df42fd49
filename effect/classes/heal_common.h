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
// An alpha level kept to 0..255.
int32_t ClampAlpha(int32_t level);
// A fraction in [0, 1) from one generator step: (r >> 8) x 2^-24.
float HalfOpenFraction();

}  // namespace heal_common
