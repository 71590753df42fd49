// Ice and wind spawners: glaciation fields, ice needles and lances, the
// special ice tower, the iceberg, the blizzard, tornadoes and the tempest.
// Every object made here is in the effect table, which owns it (a caller
// that keeps a returned pointer beyond the current frame keeps its handle()
// instead): no caller keeps the ice crown, the blizzard or a needle row.
#pragma once

#include "effect/classes/dark_holes.h"
#include "effect/classes/glaciation.h"
#include "effect/classes/ice_needles.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"

// Eighteen needles in six levels (the top first) and the ice crown above
// them, which is returned. Null when it could not be allocated.
efEffect::CIceSpecial* SpawnIceSpecial(const SpawnRequest& request);
// One needle row: |A truncated| needles (at least 1, at most the spawn count
// cap), thrown the other way when A is negative.
efEffect::CIceNeedle* SpawnIceNeedle(const SpawnRequest& request);
// A row of int(scale / 5) needles (at least 1) along the angle about y.
void SpawnIceNeedle2(const D3DXVECTOR3& position, float scale, float angle);

// At the camera's look-at point lowered by 8 (z: the request's z - 1), size 0.13 x scale.
efEffect::CGlaciation* SpawnGlaciation_Id108(const SpawnRequest& request);
// At the request's position with z - 1, size = the scale.
efEffect::CGlaciation* SpawnGlaciation_Id153(const SpawnRequest& request);
void SpawnGlaciation_Id49(const D3DXVECTOR3& position);
void SpawnGlaciation_Id345(const D3DXVECTOR3& position, float scale);

void SpawnIceberg(const D3DXVECTOR3& position, float scale);
// A blizzard of life A (0 when A is no number, or it would never end) at
// the request's position with z - 1. Null when it could not be allocated.
efEffect::CBlizzard* SpawnBlizzard(const SpawnRequest& request);
void SpawnTornado(const D3DXVECTOR3& position);
void SpawnMoveTornado(const SpawnRequest& request);
void SpawnTempest(const D3DXVECTOR3& position, float scale);
