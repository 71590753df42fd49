// Spawners of the dark spells (dark magic, the black hole, the curse rain,
// the last curse), the grand spells (the catastrophe, the world's end, the
// divine power, the white-tiger strikes) and the markers the dungeon places
// on its map objects (magic square, magic barrier, circle trap, set trap,
// twinkle, flower light).
//
// Ownership: the magic barrier, the circle trap and the twinkle are markers
// their owner steps, draws and deletes (a dungeon unit asks for them by
// name): they stay out of the effect table and come back as owning handles.
// Every other object returned here belongs to the effect table.
#pragma once
#include <cstdint>
#include <memory>

#include "effect/classes/barrier_square_revival.h"
#include "effect/classes/charge_auras.h"
#include "effect/classes/dark_holes.h"
#include "effect/classes/flower_light.h"
#include "effect/classes/galaxy_ball.h"
#include "effect/classes/last_curse.h"
#include "effect/classes/trap_twinkle_petals.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// ---- dark spells
void SpawnDarkMagic_Id352(const SpawnRequest& request);
void SpawnDarkMagic_Id353(const SpawnRequest& request);
void SpawnDarkMagic_Id354(const SpawnRequest& request);
void SpawnDarkMagic_Id466(const D3DXVECTOR3& position, float scale);
// Sounds and a black hole living float parameter A seconds.
efEffect::CBlackHole* SpawnBlackHole(const SpawnRequest& request);
void SpawnCurseRain(const D3DXVECTOR3& position, float scale, int32_t flag);
efEffect::CLastCurse* SpawnLastCurse(const D3DXVECTOR3& position, float scale);

// ---- grand spells
void SpawnCatastrophe(const D3DXVECTOR3& position, float scale);
void SpawnWorldEnd_Id427(const D3DXVECTOR3& position);
void SpawnWorldEnd_Id426(const D3DXVECTOR3& position);
void SpawnGodPower_Id67(const D3DXVECTOR3& position);
// Pillars along the angle b about y: axis (sin b, 0, cos b).
efEffect::CGodPower* SpawnGodPower_Id200(const D3DXVECTOR3& position, float scale, float angle);
// Two white-tiger bolts from the position to the target in the flight time
// and the explosion where they land.
void SpawnByako_Id407(double flight_time, const D3DXVECTOR3& position, const D3DXVECTOR3& target, float scale);
// Thirty strikes about the point; the side flag mirrors where they come from.
void SpawnByako_Id436(const D3DXVECTOR3& position, float scale, int32_t side);

// ---- markers
void SpawnMagicSquare(const D3DXVECTOR3& position, float scale);
std::unique_ptr<efEffect::CMagicBarrier> SpawnMagicBarrier(const D3DXVECTOR3& position, float scale, D3DCOLOR colour);
std::unique_ptr<efEffect::CCircleTrap> SpawnCircleTrap(const D3DXVECTOR3& position, float scale, D3DCOLOR colour,
                                                       uint8_t flag);
// The set trap and the flower light run until their holder fades or stops
// them, so they are made for the caller, outside the effect table.
std::unique_ptr<efEffect::CSetTrap> SpawnSetTrap(const D3DXVECTOR3& position, float scale);
std::unique_ptr<efEffect::CTwinkle> SpawnTwinkle(const D3DXVECTOR3& position, float scale, D3DCOLOR colour);
std::unique_ptr<efEffect::CFlowerLight> SpawnFlowerLight(const D3DXVECTOR3& position, float scale);

// The colours the effect-id dispatcher passes to the markers of ids 476 to
// 478, and the circle trap's flag.
inline constexpr D3DCOLOR kTwinkleColour = 0xFFFFFFFFu;
inline constexpr D3DCOLOR kWarpPointColour = 0x64FFFFFFu;
inline constexpr D3DCOLOR kMagicBarrierColour = 0xC8C86432u;

// The markers a dungeon unit asks for by name: "Twinkle" (476), "WarpPoint"
// (477, the circle trap) and "MagicBarrier" (478), exact and case-sensitive,
// made at the position with the scale and handed to the caller, who steps,
// draws and deletes it. Null for any other name (or when not made).
std::unique_ptr<CEffect> SpawnNamedMarker(const char* name, const D3DXVECTOR3& position, float scale);
