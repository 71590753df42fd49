// The battle screens' small repeating effects besides the number popups
// (effect/popups.h): the element balls that rise about a unit charged with an
// element, the ball burst and ball streaks of the attendant effects, and the
// element smoke puff. All are called directly with plain arguments; none has
// an effect id and no caller uses what they return.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The element ball colour: 2 blue, 3 green, 4 yellow, 5 purple, 6 orange;
// any other type (1 included) red-orange 0x3CC85032.
D3DCOLOR ElementBallColour(uint32_t element);

// Ten "ball_02" balls rising from the circle of radius 0.6 x spread about the
// point, each of the size, fading from the element's colour to nothing.
void SpawnElementBalls(const D3DXVECTOR3& position, float spread, float size, uint32_t element);
// Two ball streaks (blue, purple) and six rising balls alternating blue and purple.
void SpawnBallBurst(const D3DXVECTOR3& position, float size);
// One ball streak in 0x64C83232.
void SpawnBallStreak(const D3DXVECTOR3& position, float size);
// One puff of smoke thrown out and up (life in seconds).
void SpawnElementSmoke(const D3DXVECTOR3& position, float size, D3DCOLOR colour, double life);

// One stretched "ball_02" quad that streaks out and up from about the point
// and fades; also the enchantment's spark (SpawnEnchantSpark). A colour
// whose red, green and blue are all 0 takes the next colour of the
// program-wide seven-colour cycle (its alpha stays). The quad, or null when
// it could not be added (nothing further is drawn then).
CPrimitive* EmitBallStreak(const D3DXVECTOR3& position, float size, D3DCOLOR colour);
// The flight of a streak quad: its position to `to` (t_lerp), the alpha fade
// (fade-in end, fade-out start), and the quad laid along the flight from
// `from` to `to` and turned about it towards the camera.
void StreakQuadAlongFlight(CPrimitive* quad, const D3DXVECTOR3& from, const D3DXVECTOR3& to, float fade_in_end,
                           float fade_out_start);
// Where the colour cycle of EmitBallStreak stands (0 to 6).
int32_t BallStreakCycleIndex();
