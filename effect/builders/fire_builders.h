// Soft billboards that drift: a flame column with glowing embers, smoke
// puffs that fly out, slow down and rise, a drifting smoke pair, a trio of
// smoke clouds and a rising bubble. Ballistic puffs divide their velocity by
// the life T and their acceleration by T^2; drifting ones move at a constant
// velocity.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// A "ball_05" column anchored at its bottom that narrows while it shoots up
// to the height, and eight "ball_02" embers thrown up under gravity.
void EmitFlameColumn(double life, const D3DXVECTOR3& position, float width, float height);
// The column with weaker gravity, a "circle_02" ring after the column and a
// "circle_04" ring after the embers; every billboard takes the depth-test
// byte and the start time. Always true.
bool EmitFlameColumnRinged(double life, const D3DXVECTOR3& position, float width, float height, uint8_t depth_test,
                           double start);
// A "smoke" puff thrown sideways (up to 5 x size), dragged back and lifted;
// the extra velocity (may be null) is added to its throw.
CBillboard* EmitSmokePuff(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                          const D3DXVECTOR3* extra_velocity);
// The same with a throw of up to 2 x size and the billboard kind given.
CBillboard* EmitSmokePuffKind(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                              const D3DXVECTOR3* extra_velocity, int32_t kind);
// A "smoke" puff of kind 2 drifting at the velocity (none: it stays).
CBillboard* EmitDriftSmoke(const D3DXVECTOR3& position, float size, D3DCOLOR colour, const D3DXVECTOR3* velocity);
// Two drifting puffs a quarter size above the position, both from `start`. Always true.
bool EmitSmokePair(const D3DXVECTOR3& position, float size, D3DCOLOR colour, const D3DXVECTOR3* velocity,
                   double start);
// Three "smoke_00" clouds thrown 120 degrees apart from a random angle; the
// speed factor divides their lives (a factor that is not above 0 counts as 1).
// Always true.
bool EmitSmokeTrio(const D3DXVECTOR3& position, float size, D3DCOLOR colour, const D3DXVECTOR3* offset_velocity,
                   double start, int32_t kind, uint8_t depth_test, double speed_factor);
// A "bubble_00" sprite that wobbles up by 4 x size while it grows; the sprite or null.
CBBSprite* EmitRisingBubble(const D3DXVECTOR3& position, float size);
