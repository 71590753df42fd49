// Single particles thrown along a path: streaks that fly out from a ring
// about a point and always show their long side, balls and glints that rise
// or fall under gravity, chips that drop and bounce, and a trailing
// after-image. A streak is a world quad built upright and, once placed,
// laid along its flight (align and face-camera bytes set, axis = its
// normalised flight direction).
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "foundation/system/curves.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// Lays a placed streak along its flight from q to the target: it moves there
// linearly with an alpha envelope in over 20 % and out from 80 %, its axis
// the flight's direction, aligned and turned towards the camera.
void FlyAlong(CPrimitive* streak, const D3DXVECTOR3& q, const D3DXVECTOR3& target);
// An "effect06" streak thrown outward from a ring of radius 0.7 to 0.9 R
// across the axis and backward along it; alpha 0.6 to 1 at random (the alpha
// argument is not used). The billboard or null.
CBillboard* EmitAxisStreak(const D3DXVECTOR3& position, const D3DXVECTOR3& axis, float radius, float size, float red,
                           float green, float blue, float alpha);
// An "effect06" streak thrown outward from a ring in the x-z plane and up.
void EmitRisingStreak(double life_scale, const D3DXVECTOR3& position, float size, D3DCOLOR colour);
// `count` green "ball_03" streaks rising from the ring of the radius.
void EmitRisingStreaks(const D3DXVECTOR3& position, float size, float radius, int32_t count, double delay);
// A ball flying out, braked and pulled up while it grows and changes colour.
CBillboard* EmitRisingBall(const char* texture, double life, const D3DXVECTOR3& position, float size,
                           D3DCOLOR start_colour, D3DCOLOR end_colour, int32_t kind);
// `count` "kyper0" chips (a random cell of the texture's second row) that
// drop from above the ring of radius c and land farther out.
void EmitBouncingChips(double life_scale, const D3DXVECTOR3& position, float size, float radius, float height,
                       int32_t count, double delay);
// A glint rising from the disc of the spread.
void EmitRisingGlint(const D3DXVECTOR3& position, float spread, float height, float size, double delay);
// `count` "ball_03" balls thrown up and falling under a gravity that grows
// with the size (3 at size 1 or less, 33 from size 4).
void EmitGravityBalls(const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t count);
// A flickering image flying from `from` to `to` that leaves a frozen copy of
// itself every 0.1 s, each living `life`. The billboard or null.
CBillboard* EmitAfterImage(const char* texture, double life, const D3DXVECTOR3& from, const D3DXVECTOR3& to,
                           float size, D3DCOLOR colour, curve_t alpha_curve);
