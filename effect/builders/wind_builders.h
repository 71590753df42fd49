// Motion that turns: "wind_00" streaks that orbit a point and form tornados,
// spinning wind quads that fly to a target or swirl on the ground, ring
// swirls, the burst of a fire spear and the double spiral of poison. Most of
// them are world quads (CPrimitive). Every orbit streak is mirrored at
// random: its UV rectangle is (a, b)-(1 - a, 1 - b) with a and b each 0 or 1
// by a draw of its own.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// A streak circling the position once per second of its life in the x-z
// plane while the circle slides by `x_shift` along x; kind 2. True when placed.
bool EmitOrbitStreakXZ(double life, const D3DXVECTOR3& position, float start_size, float end_size, D3DCOLOR colour,
                       float radius, float start_angle, float x_shift);
// Four turns a second about the position, kind 5, depth test on, start -delay.
bool EmitOrbitStreak(double life, const D3DXVECTOR3& position, float start_size, float end_size, D3DCOLOR colour,
                     float radius, float start_angle, double delay);
// Half a turn a second, the billboard kind given, no delay.
bool EmitOrbitStreakKind(double life, const D3DXVECTOR3& position, float start_size, float end_size, D3DCOLOR colour,
                         float radius, float start_angle, int32_t kind);
// A "wind_00" quad swinging about a point off its centre while it flies to
// the target. Always 1.
int32_t EmitSpinningWind(double life, const D3DXVECTOR3& from, const D3DXVECTOR3& to, float size, D3DCOLOR colour,
                         double delay);
// A "wind_00" quad lying on the ground, growing and turning slowly one way or
// the other. The billboard or null.
CBillboard* EmitGroundSwirl(double life, const D3DXVECTOR3& position, float start_size, float end_size,
                            D3DCOLOR colour, int32_t kind);
// The burst of a fire spear at its point p, along its unit direction u, of its
// size a: a "circle_04" ring across u and five wind quads along it.
void EmitSpearBurst(const D3DXVECTOR3& spear_position, const D3DXVECTOR3& spear_direction, float spear_size,
                    double delay, D3DCOLOR colour);
// 120 orbit streaks, one climbing and one descending per step of a column of
// height h, widest in the middle; then its three sounds.
void EmitWhirlwindColumn(const D3DXVECTOR3& position, float size, float height, double delay);
// `count` swirls 0.05 s apart, each two world quads (three when
// extra_factor > 0) that turn by 0.9 pi while they open; mirrored and turning
// the other way with the counter-clockwise flag.
void EmitWindRingSwirl(const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t count, float extra_factor,
                       uint8_t counter_clockwise);
// The same with screen-facing billboards.
void EmitWindRingSwirlScreen(const D3DXVECTOR3& position, float size, D3DCOLOR colour, int32_t count,
                             float extra_factor, uint8_t counter_clockwise);
// Two arms of 400 puffs each (dark puffs under purple glows) in the screen
// plane, drawn from the outer end inward over `life`, and two poison clouds.
void EmitPoisonSpiral(double life, const D3DXVECTOR3& position, float size, float radius, float total_turn);
