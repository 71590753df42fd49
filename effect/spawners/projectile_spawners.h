// Spawners of things that fly from a start point to a target: arrows and
// magic bolts (a muzzle flash at the start for the three strongest), thrown
// projectiles, the frying-pan shot, the spinning-wind volley that bursts at
// its target and the sonic blade. The flight, the impact and most sounds
// belong to the effect classes; these choose the flight curve and the class
// parameters of each variant. No caller uses what they make.
#pragma once
#include <cstdint>

#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The control point of the arc arrows and thrown projectiles: the midpoint
// of start and target raised by the arc height.
D3DXVECTOR3 ArcControlPoint(const D3DXVECTOR3& start, const D3DXVECTOR3& target, float height);

// Muzzle arrows: (flight time, start, target, scale, blue flag).
void SpawnArrow_Id69(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float scale, bool blue);
void SpawnArrow_Id70(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float scale, bool blue);
void SpawnArrow_Id71(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float scale, bool blue);

// Arc arrows: (flight time, start, target, arc height, scale).
void SpawnArrow_Id74(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float height, float scale);
void SpawnArrow_Id75(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float height, float scale);
void SpawnArrow_Id76(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float height, float scale);
void SpawnArrow_Id278(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float height,
                      float scale);
void SpawnArrow_Id279(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float height,
                      float scale);
void SpawnArrow_Id280(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float height,
                      float scale);

// Thrown projectiles.
void SpawnProjectile_Id19(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float height,
                          float scale);
void SpawnProjectile_Id68(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float scale);
void SpawnProjectile_Id73(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target, float height,
                          float scale, double delay);

void SpawnMorningShot(const D3DXVECTOR3& position);
void SpawnReppa(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target);
void SpawnWindSonic_Id57(const D3DXVECTOR3& position, float scale);
void SpawnWindSonic_Id58(const D3DXVECTOR3& position, float scale);
