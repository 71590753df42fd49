// Whole impacts assembled from the smaller builders and a few effect objects:
// the heavy blow with its spark trail, lightning and rings; a blast with
// explosion sprites and puffs; the concentration burst; the knife-skill hit;
// the sword-skill burst; the wind strike that flies to its target; grids of
// thunder balls and of flame columns.
#pragma once
#include <cstdint>

#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The angle value that asks EmitHeavyImpact for no trail.
inline constexpr float kNoTrailAngle = 3.402823466e+38f;

// Spark trail (unless the angle is kNoTrailAngle; degrees), model rings, hit
// flashes, a streak spray, lightning bolts when e > 0, rings with the ring flag; sounds.
void EmitHeavyImpact(const D3DXVECTOR3& position, float size, float angle_degrees, float mirror, float trail_factor,
                     float lightning, uint8_t extra_sound, uint8_t rings);
// Spray, two shine flashes, an upright streak burst and impact rings, after the delay.
void EmitImpactCluster(const D3DXVECTOR3& position, float size, double delay);
// Spray, flash, streaks, concentration, twenty explosion sprites, three explosions, rings; sounds.
void EmitBlastBurst(const D3DXVECTOR3& position, float size, uint8_t big);
// Rings and the knife burst along the angle.
void EmitKnifeSkillHit(const D3DXVECTOR3& position, float size, float angle);
// The concentration burst in world units; twice the rings, particles and lines when big.
void EmitConcentrateBurst(const D3DXVECTOR3& position, uint8_t big);
// Ringed flame columns on a diamond of the 5-unit lattice (scaled by size / 10), rows 0.02 s apart.
void EmitFlameGrid(const D3DXVECTOR3& position, float size, int32_t grid, double delay);
// A wind quad flying from start to target and the strike there after the flight time.
void EmitWindStrike(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, uint8_t blue);
// Rings, the rotate attack, the sword-skill object, six flat model rings; sounds.
void EmitSwordSkill05Burst(const D3DXVECTOR3& position, float size);

// The grid sizes EmitThunderGrid takes; others are clamped into this range.
inline constexpr int32_t kThunderGridMin = 1;
inline constexpr int32_t kThunderGridMax = 6;
// The ring alpha of a thunder grid of size n (clamped to 1..6): larger grids get fainter rings.
uint32_t ThunderGridRingAlpha(int32_t n);
// Bolts, a ring and a thunder ball at every cell of the 5-unit lattice within
// n - 1 of the centre (a square, or a diamond with the diamond flag).
void EmitThunderGrid(const D3DXVECTOR3& position, float size, int32_t grid, uint8_t plain, uint8_t diamond);
