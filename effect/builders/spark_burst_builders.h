// The big clash effects of the character specials: a spark trail shooting
// across the screen at a chosen angle, two model rings and two flashes at
// the point, a spray of streaks, a spiral of smoke puffs (or, for ice, a
// spray of shards), rings and a sound chord; and the two streak sprays that
// many other effects use alone.
//
// The trail's direction lies in the screen plane: a local direction
// (sin t, cos t, 0) is turned by the rotation that takes local +z onto the
// camera's view direction and local +y onto its up vector, so t is measured
// clockwise from screen-up.
#pragma once
#include <cstdint>

#include "effect/billboard.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// Position p, size a, angle in degrees (negative ones count from 360; a
// negative mirror value mirrors it), reach d, spiral radius e (no spiral
// when not above 0), extra-sound byte, ring byte, blue byte (red colours
// when 0).
void EmitSparkBurst(const D3DXVECTOR3& position, float size, float angle_degrees, float mirror, float reach,
                    float spiral_radius, uint8_t extra_sound, uint8_t rings, uint8_t blue);
// The same in the ice colours, with twelve ice shards in place of the
// spiral when the shard value e is above 0.
void EmitIceSparkBurst(const D3DXVECTOR3& position, float size, float angle_degrees, float mirror, float reach,
                       float shards, uint8_t extra_sound, uint8_t rings);
// `count` "hit2" splinters of width 1.4 to 2.1 x a flying back along their
// own random direction by 1.2 to 1.8 x the reach, each living 35 % of the
// life and lengthening to 0.4 to 0.6 x the reach.
void EmitStreakSpray(const D3DXVECTOR3& position, float width, float reach, D3DCOLOR colour, double life,
                     int32_t count, double delay);
// The same with glowing "ball_03" splinters, half as wide and 1.7 times as long.
void EmitGlowStreakSpray(const D3DXVECTOR3& position, float width, float reach, D3DCOLOR colour, double life,
                         int32_t count, double delay);
