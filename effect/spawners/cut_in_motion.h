// The flight of the character cut-in (efEffect::CCutIn::SetupCutInMotion,
// defined in cut_in_motion.cpp) and the values it lays out, measured against
// the diagonal of the viewport so that the picture starts and ends beyond the
// screen's edge at any resolution.
#pragma once

#include "effect/classes/cut_in.h"
#include "platform/d3dx/d3dx9math.h"

// Key times of the four segments: slide in, drift, exit, and the hold while
// `trail_count` afterimages catch up at `trail_interval`.
void CutInKeyTimes(uint32_t trail_count, double trail_interval, double out[4]);
// The life of the streak and glow planes: the first three key times.
inline constexpr double kCutInPlaneLife = 4.0 / 15 + 0.6 + 4.0 / 15;
// A direction normalised in the screen plane; a zero one stays zero.
D3DXVECTOR3 CutInUnit(const D3DXVECTOR3& direction);
