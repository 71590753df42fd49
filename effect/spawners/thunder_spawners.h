// Spawners that call down lightning: single bolts and volts, balls of
// lightning, the thunder beam, the planet spark, the chained lightning of the
// galaxy ball and the bolts that end in a cloud of dust.
//
// Ownership: every object returned here belongs to the effect table. The
// planet spark and the volt of SpawnLightningVolt_Id110 would be handed to a
// holder, but no caller keeps them, so they are entered in the table like
// the rest (an effect nobody holds must be there, or it never plays nor is
// freed); the pointer only lets the caller look at it at once.
#pragma once
#include <cstdint>

#include "effect/classes/lightning_volt.h"
#include "effect/classes/thunder.h"
#include "effect/effect_lightning.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// A ball of lightning (kind 16, in the effect table): life, centre, size,
// bolt width factor, spark count and colour style (1 blue). Null when the
// allocation yields nothing.
CThunderBall* MakeThunderBall(double life, const D3DXVECTOR3& position, float size, float bolt_width, int32_t count,
                              int32_t colour_style);

// The thunder-grid size taken from data (float parameter A, or a command's
// "area"): NaN and infinities give the smallest grid, anything else is
// truncated and held to the sizes EmitThunderGrid draws.
int32_t ThunderGridSize(double value);
// The number of twinkle bursts SpawnLightningVolt_Id143 lays along a volt of
// length A: A / 3 truncated, 0 for NaN or a negative length, capped.
int32_t LightningVoltBurstCount(float length);

// Power gathers twelve units above the point, then sixteen strikes around it.
void SpawnGalaxyBall(const D3DXVECTOR3& position, float scale);
// Lightning from the ground to float parameter A above it, then dust.
void SpawnSmoke_Id158(const SpawnRequest& request);
// Trailing smoke, flashes, twinkle bursts along the volt and the volt itself.
efEffect::CLightningVolt* SpawnLightningVolt_Id143(const SpawnRequest& request);
// The volt burst builder.
efEffect::CLightningVolt* SpawnLightningVolt_Id110(const SpawnRequest& request);
// A strike at (x, 0.3, z - 1) after float parameter A seconds: blue, orange.
efEffect::CThunderVolt* SpawnThunderVolt_Id134(const SpawnRequest& request);
efEffect::CThunderVolt* SpawnThunderVolt_Id109(const SpawnRequest& request);
// A strike at the request's position, size 2 scale / 3.
void SpawnThunderVolt_Id349(const SpawnRequest& request);
// The same with hit sparks, a burst and a double ring after the delay.
void SpawnThunderVolt_Id350(const SpawnRequest& request);
// The rotating attack and a thunder beam.
void SpawnThunderBeam(const D3DXVECTOR3& position, float scale);
// Thunder beams and bombs over the camera's look-at point.
efEffect::CPlanetThunderSpark* SpawnPlanetThunderSpark(const SpawnRequest& request);
// Balls of lightning.
void SpawnThunderBall_Id36(const D3DXVECTOR3& position, float scale);
void SpawnThunderBall_Id401(const D3DXVECTOR3& position, float scale);
void SpawnThunderBall_Id419(const D3DXVECTOR3& position);
void SpawnThunderBall_Id51(const D3DXVECTOR3& position);
void SpawnThunderBall_Id52(const D3DXVECTOR3& position, float scale, int32_t grid, bool plain, bool diamond);
void SpawnThunderBall_Id53(const D3DXVECTOR3& position);
void SpawnThunderBall_Id54(const D3DXVECTOR3& position, float scale, int32_t grid, bool plain, bool diamond);
void SpawnThunderBall_Id420(const D3DXVECTOR3& position);
