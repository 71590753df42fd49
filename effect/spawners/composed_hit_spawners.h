// Hit marks composed of shared builders at the hit point: stretched flashes
// and triple slashes with their streak sprays and rings, streak sprays and
// gravity balls, the element-coloured hits and slashes, rising motes, dust
// puffs, a whirlwind, a wind strike and swirling wind rings. None makes an
// effect class of its own; each differs from its neighbours only in
// colours, sizes and sounds.
#pragma once
#include <cstdint>

#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// The triple slash at p (size s, angle r, glow and core colours) and, from
// its last slash on, a glow spray (width 0.15, reach 1.1 s, 8 streaks) and a
// flat streak burst (1.2 s, 12 streaks, width factor 0.5); "sb020", "sb023".
void EmitTripleSlashHit(const D3DXVECTOR3& position, float size, float rotation, D3DCOLOR glow, D3DCOLOR core,
                        D3DCOLOR spray, D3DCOLOR burst);

// ---- stretched flashes (r is the flash rotation in radians)
void SpawnBillboards_Id177(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id178(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id13(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id14(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id438(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id173(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id174(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id15(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id16(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id175(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id176(const D3DXVECTOR3& position, float scale, float rotation);

// ---- triple slashes (r is the slash angle in radians)
void SpawnBillboards_Id182(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id183(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id458(const D3DXVECTOR3& position, float scale, float rotation);
void SpawnBillboards_Id459(const D3DXVECTOR3& position, float scale, float rotation);

// ---- streak sprays and balls
void SpawnBillboards_Id169(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id170(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id17(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id18(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id171(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id172(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id11(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id168(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id12(const D3DXVECTOR3& position, float scale);
// Balls and rings in the colours of the element type (other types: orange).
void SpawnBillboards_Id468(const D3DXVECTOR3& position, float scale, int32_t element);
void SpawnBillboards_Id444(const D3DXVECTOR3& position, float scale);

// ---- element hits (the element type is float parameter A, truncated; for
// the slashes Id299 and Id300 float parameter B)
void SpawnBillboards_Id307(const SpawnRequest& request);
void SpawnBillboards_Id308(const SpawnRequest& request);
void SpawnBillboards_Id309(const SpawnRequest& request);
void SpawnBillboards_Id304(const SpawnRequest& request);
void SpawnBillboards_Id305(const SpawnRequest& request);
void SpawnBillboards_Id306(const SpawnRequest& request);
void SpawnBillboards_Id297(const SpawnRequest& request);
void SpawnBillboards_Id302(const SpawnRequest& request);
void SpawnBillboards_Id303(const SpawnRequest& request);
void SpawnBillboards_Id298(const SpawnRequest& request);
void SpawnBillboards_Id299(const SpawnRequest& request);
void SpawnBillboards_Id300(const SpawnRequest& request);
void SpawnBillboards_Id292(const SpawnRequest& request);
void SpawnBillboards_Id293(const SpawnRequest& request);
void SpawnBillboards_Id380(const SpawnRequest& request);
// The rotation of the element slash: float parameter A in degrees, a
// negative angle taken once round, mirrored (360 - a) by a negative
// direction; in radians.
float ElementSlashAngle(const SpawnRequest& request);

// ---- motes, smoke, wind and others
void SpawnBillboards_Id83(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id319(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id410(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id460(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id291(const D3DXVECTOR3& position, float scale);
// A pair of dust puffs; with a velocity they drift (the unit steps pass one).
void SpawnBillboards_Id2(const D3DXVECTOR3& position, float scale, const D3DXVECTOR3* velocity);
void SpawnBillboards_Id146(const SpawnRequest& request);
void SpawnBillboards_Id35(const D3DXVECTOR3& position, float scale);
void SpawnBillboards_Id63(double flight_time, const D3DXVECTOR3& start, const D3DXVECTOR3& target);
void SpawnBillboards_Id450(const D3DXVECTOR3& position, float scale, uint8_t counter_clockwise);
void SpawnBillboards_Id448(const D3DXVECTOR3& position, float scale, uint8_t counter_clockwise);
