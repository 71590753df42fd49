// Single smoke puffs ("smoke_00", and "ball_02" glows for hot fire) thrown
// out one at a time; fires, blasts and dust clouds are streams of them. A
// puff grows to 2.4 times its start size while it fades in over the first
// 20 % of its life and out after 60 %. Its flight is ballistic: the builders
// pass velocity V / T and acceleration G / T^2 (T the life), so V is the
// displacement the velocity alone gives over the life and G twice what the
// acceleration alone gives. Random draws that shape the flight happen only
// for puffs that were added.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// A puff that bursts out sideways up to spread x size, is held back and rises;
// a drift vector (may be null) pushes it. Start, depth test, pause group and
// draw mask from the arguments.
CBillboard* EmitBallisticSmoke(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                               const D3DXVECTOR3* drift, uint8_t depth_test, double start, int32_t group,
                               float spread, int32_t kind);
// The "ball_02" glow of the same flight (spread 5, kind 5).
CBillboard* EmitBallisticGlow(double life, const D3DXVECTOR3& position, float size, D3DCOLOR colour,
                              const D3DXVECTOR3* drift, uint8_t depth_test, double start, int32_t group);
// A puff rising straight by `rise`, growing to 2.4 r wide and 2.4 r x aspect tall.
CBillboard* EmitRisingSmoke(double life, const D3DXVECTOR3& position, float size, float rise, D3DCOLOR colour,
                            float aspect, int32_t kind);
// A flame's puff: thrown from a random point of the sphere of the size, lifted by 0.8 x lift.
CBillboard* EmitFlameSmoke(double life, const D3DXVECTOR3& position, float size, float lift, D3DCOLOR colour);
// A puff rising from a random point of the floor disc of the size.
CBillboard* EmitFloorSmoke(double life, const D3DXVECTOR3& position, float size, float lift, D3DCOLOR colour,
                           double start);
// The same in billboard kind 2.
CBillboard* EmitFloorSmokeKind2(double life, const D3DXVECTOR3& position, float size, float lift, D3DCOLOR colour,
                                double start);
// Twenty puffs of 0.8 to 1.2 x size, shown 0.4 s after `start`; the last one or null.
CBillboard* EmitSmokeBurst(double life, const D3DXVECTOR3& position, float size, int32_t ignored, double start);
