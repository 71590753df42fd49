// Spawners that set things on fire and blow them up: pillars of flame and
// firestorms, fires on the ground, fire bottles, explosions of puffs and the
// shearing hit.
//
// Ownership: every object returned here belongs to the effect table; the
// pointer only lets the caller look at it at once. The warm ground fires
// SpawnGroundFire_Id289 and SpawnGroundFire_Id290 live with their class
// (effect/classes/ground_fire.h) and are the caller's: made outside the
// table, they come back as owning handles.
#pragma once
#include <cstdint>

#include "effect/classes/bombs.h"
#include "effect/classes/fire_pillar_storm.h"
#include "effect/classes/ground_fire.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The burst at the centre of an eruption, `at` seconds from now: three
// model-ring flashes (32 scale, 0.05 s apart) and two converging streak
// gatherings (radius 24 scale), one white and one in `streak`.
void EmitEruptionFlashes(const D3DXVECTOR3& centre, float scale, D3DCOLOR ring_inner, D3DCOLOR ring_outer,
                         D3DCOLOR streak, double at);

// ---- fires
// A double spiral of fires closing on the centre, erupting after 2 s.
void SpawnFire_Id435(const D3DXVECTOR3& position, float scale);
// One fire of size scale / 2 (blue); "ef704" from scale 5, "ef703" from scale 7.
void SpawnFire_Id60(const D3DXVECTOR3& position, float scale);
// The same fire in red.
void SpawnFire_Id222(const D3DXVECTOR3& position, float scale);
// One fire of a fixed size.
void SpawnFire_Id46(const D3DXVECTOR3& position);
// SpawnFire_Id46 and a firestorm of size 1.6.
void SpawnFireStorm_Id47(const D3DXVECTOR3& position);
// A firestorm at the request's position, size scale / 7.
efEffect::CFireStorm* SpawnFireStorm_Id217(const SpawnRequest& request);

// ---- fire bottles
efEffect::CMolotov* SpawnMolotov_Id340(const D3DXVECTOR3& position, float scale);
efEffect::CMolotov* SpawnMolotov_Id341(const D3DXVECTOR3& position, float scale);
// Three rings first.
efEffect::CMolotov* SpawnMolotov_Id342(const D3DXVECTOR3& position, float scale);

// ---- ground flames: a row of flames along the request's direction
// (MakeFlameCarpet); 104 red, 133 violet, 150 red with an upper on each.
efEffect::CGroundFlame* SpawnGroundFlame_Id104(const SpawnRequest& request);
efEffect::CGroundFlame* SpawnGroundFlame_Id133(const SpawnRequest& request);
efEffect::CGroundFlame* SpawnGroundFlame_Id150(const SpawnRequest& request);

// ---- explosions
void SpawnExplode_Id1(const D3DXVECTOR3& position, float scale);
void SpawnExplode_Id295(const D3DXVECTOR3& position, float scale);
void SpawnExplode_Id296(const D3DXVECTOR3& position, float scale);
void SpawnExplode_Id194(const D3DXVECTOR3& position, float scale);
void SpawnExplode_Id393(const D3DXVECTOR3& position, float scale);
void SpawnExplosion_Id77(const D3DXVECTOR3& position, float scale);
void SpawnExplosion_Id271(const D3DXVECTOR3& position, float scale);

// ---- the shearing hit
void SpawnShearHit_Id193(const D3DXVECTOR3& position, float scale);
// The same in green.
void SpawnShearHit_Id472(const D3DXVECTOR3& position, float scale);
