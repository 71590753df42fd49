// Thrown fire: breath streams from a caster to a target, fire balls that
// fly down a slope, fire bursts and shots, the special fire at the camera's
// focus, the flare burst, and the rains of flaming spears and swords.
//
// Every object made here registers itself in the effect table: no caller
// keeps a fire ball, a burst or the flare burst, and an effect nobody holds
// must be in the table to play and to be freed. The pointers the spawners
// return are the table's and stay valid only until the table next updates.
#pragma once
#include <cstdint>

#include "effect/classes/fire_balls.h"
#include "effect/classes/lightning_volt.h"
#include "effect/classes/tavia_bomb.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The most breaths one stream of a breath spawner makes (20 s of breath):
// the flight time comes from data.
inline constexpr int32_t kFireBreathCap = 100;
// The breaths of a stream: max(1, trunc(flight time / 0.2)), checked and capped.
int32_t FireBreathCount(double flight_time);
// The breath colour of SpawnFireBreath_Id469 for a colour type.
D3DCOLOR FireBreathColour(int32_t colour_type);

// ---- breaths (flight time, source, target, scale)
void SpawnFireBreath_Id223(double flight_time, const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
void SpawnFireBreath_Id224(double flight_time, const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
void SpawnFireBreath_Id225(double flight_time, const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
void SpawnFireBreath_Id226(double flight_time, const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
void SpawnFireBreath_Id469(double flight_time, const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale,
                           int32_t colour_type);

// ---- projectiles, and the special fire and the shots (null when they could
// not be made)
efEffect::CFireBall* SpawnFireBall_Id117(const SpawnRequest& request);
efEffect::CFireBall* SpawnFireBall_Id118(const SpawnRequest& request);
efEffect::CFireBall* SpawnFireBall_Id119(const SpawnRequest& request);
efEffect::CFireBall* SpawnFireBall_Id120(const SpawnRequest& request);
efEffect::CFireBreath2* SpawnFireBreath2_Id126(const SpawnRequest& request);
efEffect::CFireBreath2* SpawnFireBreath2_Id127(const SpawnRequest& request);
// Made in pause group 2 when float parameter B is not 0; the group-2
// creation switch is left cleared.
efEffect::CFireBurst* SpawnFireBurst_Id128(const SpawnRequest& request);
efEffect::CFireBurst* SpawnFireBurst_Id129(const SpawnRequest& request);
efEffect::CFireBurst* SpawnFireBurst_Id130(const SpawnRequest& request);
efEffect::CFireBurst* SpawnFireBurst_Id131(const SpawnRequest& request);
efEffect::CFireBurst* SpawnFireBurst_Id132(const SpawnRequest& request);
efEffect::CRotateFireBall* SpawnRotateFireBall(const SpawnRequest& request);
efEffect::CFlareBurst* SpawnFlareBurst(const SpawnRequest& request);
// At the camera's look-at point (x, y - 6) and the request's z - 1, size
// scale / 10.
efEffect::CSpecialFire* SpawnSpecialFire(const SpawnRequest& request);
efEffect::CFireShoot* SpawnFireShoot_Id103(const SpawnRequest& request);
efEffect::CFireShoot* SpawnFireShoot_Id121(const SpawnRequest& request);
efEffect::CFireShoot* SpawnFireShoot_Id122(const SpawnRequest& request);
efEffect::CFireShoot* SpawnFireShoot_Id123(const SpawnRequest& request);
efEffect::CFireShoot* SpawnFireShoot_Id124(const SpawnRequest& request);
efEffect::CFireShoot* SpawnFireShoot_Id165(const SpawnRequest& request);

// ---- fireballs cast from a caster at a target
void SpawnFireball_Id78(double flight_time, const D3DXVECTOR3& source, const D3DXVECTOR3& target);
void SpawnFireball_Id79(double flight_time, const D3DXVECTOR3& source, const D3DXVECTOR3& target);

// ---- spears and swords
void SpawnFireSpear_Id447(const D3DXVECTOR3& caster, const D3DXVECTOR3& target, float scale);
void SpawnFireSpear_Id446(const D3DXVECTOR3& caster, const D3DXVECTOR3& target, float scale);
void SpawnFireSpear_Id445(const D3DXVECTOR3& position, float scale);
void SpawnFireSpear_Id443(const D3DXVECTOR3& caster, const D3DXVECTOR3& target);
void SpawnFireSpear_Id455(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
void SpawnFireSpear_Id456(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
