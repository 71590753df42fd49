// Spawners of straight shots level with the ground: the machine-gun burst,
// the rail gun (a beam with a fan of running bolts) and the laser. Each
// returns the effect object it made last, which is in the effect table:
// the table deletes it (no caller keeps the machine-gun burst either).
#pragma once

#include "effect/classes/projectiles.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"

// Muzzle flash, five glows and the burst (length: float parameter A; side:
// the sign of the direction; start time: the request's). Null when the burst
// could not be allocated.
efEffect::CMachineGun* SpawnMachineGun(const SpawnRequest& request);
// Sounds, two flashes, the bolt fan (a wave of eight every 0.2 s of the
// duration, float parameter A) and the beam; float parameter B not 0 makes
// it blue. The beam (owned by the effect table), or null.
efEffect::CRailgun* SpawnRailgun(const SpawnRequest& request);
// Sounds, a flash and a 200-long laser along (sin angle, 0, cos angle).
// The laser (owned by the effect table), or null.
efEffect::CLaser* SpawnLaser(const D3DXVECTOR3& position, float scale, float angle);

// The number of bolt waves of a rail gun of duration T: trunc(max(1, 4.5 T)),
// capped like every count.
int32_t RailgunWaveCount(float duration);
