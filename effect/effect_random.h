// Effect random numbers: uniform reals, integer ranges, random points and
// directions, all drawn from the program's one global xorshift128 generator
// (global_xorshift128()), so effect draws interleave with the battle's and
// the scenario's in one sequence. How many steps each call takes and which
// step feeds which component is fixed, so one seed gives one picture.
//
// Unit fraction u = (r >> 8) / (2^24 - 1): both 0 and 1 reachable.
// Random angle a = float((r >> 8) * 2^-24) * 2pi (single precision): [0, 2pi).
#pragma once
#include <cstdint>

#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The unit fraction and angle of one generator output.
float UnitFractionOf(uint32_t r);
float AngleOf(uint32_t r);

float RandomUnitFloat();                 // u
float RandomFloatUpTo(float max);        // u * max
float RandomFloat(float a, float b);     // a + u * (b - a), both ends reachable
double RandomDouble(double a, double b); // two steps; a + (b - a) * v, v in [0, 1]

int32_t RandomInt(int32_t n);                    // [0, n) or (n, 0]; 0 without a step for n = 0
int32_t RandomIntRange(int32_t a, int32_t b);    // [min, max); a without a step when a = b
uint32_t RandomUint(uint32_t n);                 // r mod n; 0 without a step for n = 0
uint32_t RandomUintRange(uint32_t a, uint32_t b);// min + r mod (max - min); a when a = b

// Directions and points; each writes `out` and returns it. y is up.
D3DXVECTOR3* DirectionXZ(D3DXVECTOR3* out, float angle);                   // (cos, 0, sin)
D3DXVECTOR3* DirectionFromAngles(D3DXVECTOR3* out, float yaw, float pitch);
D3DXVECTOR3* RandomDirectionXZ(D3DXVECTOR3* out);                          // 1 step
D3DXVECTOR3* RandomDirectionXY(D3DXVECTOR3* out);                          // 1 step: (sin a, cos a, 0)
D3DXVECTOR3* RandomDirection(D3DXVECTOR3* out);                            // 2 steps: pitch, then yaw
D3DXVECTOR3* RandomInDiskXZ(D3DXVECTOR3* out, float radius);               // 2 steps
D3DXVECTOR3* RandomInRingXZ(D3DXVECTOR3* out, float p, float q);           // 2 steps, radius q + u (p - q)
D3DXVECTOR3* RandomInDiskYZ(D3DXVECTOR3* out, float radius);               // 2 steps
D3DXVECTOR3* RandomInBall(D3DXVECTOR3* out, float radius);                 // 3 steps
D3DXVECTOR3* RandomInShell(D3DXVECTOR3* out, float p, float q);            // 3 steps

