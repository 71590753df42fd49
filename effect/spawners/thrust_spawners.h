// Thrust hits: a spear or sword thrust that bursts through the target along
// one direction. The burst itself is a CHitThrust2 or CHitThrust3 aimed along
// the thrust; around it the spawners lay rings that face the thrust, stone or
// ice chips that fly off, flare sprays and the sounds.
//
// A thrust given as an angle a (radians) runs along (sin a, 0, cos a); the
// spawners that take a spawn request aim along (r, 0, 0), r being the
// request's direction value.
#pragma once
#include <cstdint>

#include "effect/classes/thrust_hits.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The thrust direction of an angle in radians: (sin a, 0, cos a).
D3DXVECTOR3 ThrustDirection(float angle);

// The chips that fly off a thrust, for position p, scale s and spray
// direction q: first a ring of twelve across the thrust (the ring lies in the
// plane that (0, 1, 0) turned onto q spans), each flying along q; then a
// burst of twelve flying out in the x-y plane. The burst alone is the second
// half.
void EmitThrustChipRing(const D3DXVECTOR3& position, float scale, const D3DXVECTOR3& spray, const char* texture,
                        D3DCOLOR colour);
void EmitThrustChipBurst(const D3DXVECTOR3& position, float scale, const char* texture, D3DCOLOR colour);

// (position, scale, angle)
void SpawnHitThrust2_Id199(const D3DXVECTOR3& position, float scale, float angle);
void SpawnHitThrust3_Id198(const D3DXVECTOR3& position, float scale, float angle);
void SpawnHitThrust3_Id256(const D3DXVECTOR3& position, float scale, float angle);
void SpawnHitThrust3_Id392(const D3DXVECTOR3& position, float scale, float angle);
void SpawnHitThrust3_Cmd25(const D3DXVECTOR3& position, float scale, float angle);
void SpawnLightningVolt_Id240(const D3DXVECTOR3& position, float scale, float angle);
void SpawnHitThrust3_Id196(const D3DXVECTOR3& position, float scale, float angle);
// (position, angle, scale)
void SpawnHitThrust3_Id90(const D3DXVECTOR3& position, float angle, float scale);
// (position, angle): always at scale 15.
void SpawnHitThrust2_Id62(const D3DXVECTOR3& position, float angle);
// The whole request; the burst is returned (it belongs to the effect table,
// null when it could not be made).
efEffect::CHitThrust2* SpawnHitThrust2_Id144(const SpawnRequest& request);
efEffect::CHitThrust2* SpawnHitThrust2_Id145(const SpawnRequest& request);
