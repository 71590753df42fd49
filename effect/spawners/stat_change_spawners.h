// Stat raise and lower spawners: coloured swirls rising around a unit whose
// abilities went up (efEffect::CUpper), sparks falling onto one whose
// abilities went down (efEffect::CDowner), the spell circle of the great
// raise, and the permanent enchant aura of a dungeon object
// (efEffect::CEffectEnchant), which the caller receives and owns.
#pragma once
#include <memory>

#include "effect/classes/charge_auras.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"

// ---- raises from a spawn request: one CUpper only when float parameter A is 0
void SpawnUpper_Id357(const SpawnRequest& request);
void SpawnUpper_Id358(const SpawnRequest& request);
void SpawnUpper_Id359(const SpawnRequest& request);
void SpawnUpper_Id360(const SpawnRequest& request);
void SpawnUpper_Id361(const SpawnRequest& request);

// ---- raises (position, scale, sound flag): one CUpper
void SpawnUpper_Id41(const D3DXVECTOR3& position, float scale, bool sound);
void SpawnUpper_Id42(const D3DXVECTOR3& position, float scale, bool sound);
void SpawnUpper_Id43(const D3DXVECTOR3& position, float scale, bool sound);
void SpawnUpper_Id44(const D3DXVECTOR3& position, float scale, bool sound);
void SpawnUpper_Id45(const D3DXVECTOR3& position, float scale, bool sound);
void SpawnUpper_Id85(const D3DXVECTOR3& position, float scale, bool sound);
void SpawnUpper_Id86(const D3DXVECTOR3& position, float scale, bool sound);

// ---- composed raises (position, scale)
void SpawnUpper_Id411(const D3DXVECTOR3& position, float scale);
void SpawnUpper_Id412(const D3DXVECTOR3& position, float scale);
// The spell circle with a pentagram of 157 rising swirls.
void SpawnUpper_Id430(const D3DXVECTOR3& position, float scale);
void SpawnUpper_Id467(const D3DXVECTOR3& position, float scale);

// A rainbow CUpper when float parameter A is 0, then the enchant aura of
// size B x scale, which is not in the effect table: the caller owns it and
// updates and draws it; it never ends by itself. Null when it could not be
// allocated.
std::unique_ptr<efEffect::CEffectEnchant> SpawnEffectEnchant(const SpawnRequest& request);

// ---- lowers (position, scale): one CDowner of height 3 and radius scale + 1
void SpawnDowner_Id364(const D3DXVECTOR3& position, float scale);
void SpawnDowner_Id38(const D3DXVECTOR3& position, float scale);
void SpawnDowner_Id39(const D3DXVECTOR3& position, float scale);
void SpawnDowner_Id40(const D3DXVECTOR3& position, float scale);
void SpawnDowner_Id365(const D3DXVECTOR3& position, float scale);
void SpawnDowner_Id366(const D3DXVECTOR3& position, float scale);
// Forty crosses raining down over 0.8 s, then the CDowner.
void SpawnDowner_Id398(const D3DXVECTOR3& position, float scale);
