// Sparks longer than they are wide: streaks that shoot out of a hit point and
// flares that stretch from a point in one direction. A streak is a world quad
// laid along its flight and turned about it to face the camera, so it always
// shows its long side; flares are screen-facing "spark_ball" billboards that
// use the left quarter of the texture and move their pivot outwards.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// `count` "hit2" streaks flying out in the horizontal plane; each lives 35 %
// of `life`, with a random extra delay of up to 5 % of it.
void EmitStreakBurstFlat(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, double life, int32_t count,
                         float width_factor, double delay);
// The same in the vertical x-y plane.
void EmitStreakBurstUpright(const D3DXVECTOR3& position, float scale, D3DCOLOR colour, double life, int32_t count,
                            float width_factor, double delay);
// A flare growing from 70 % to (w, h) while its pivot moves to (0, pivot_end).
CBillboard* EmitFlareGrow(double life, const D3DXVECTOR3& position, float height, float width, D3DCOLOR colour,
                          float rotation, float pivot_end);
// A flipped flare shrinking to 40 % while its pivot falls back to (0, 0.4).
CBillboard* EmitFlareShrink(double life, const D3DXVECTOR3& position, float height, float width, D3DCOLOR colour,
                            float rotation, float pivot_end);
// 24 white flares at the request's position and scale, then "ef061" and "sb006".
void EmitFlareSpray(const SpawnRequest& request);
// 24 flares of the colour's RGB (white for 0) at the position, without sounds.
void EmitFlareSprayAt(const D3DXVECTOR3& position, float scale, D3DCOLOR colour);
