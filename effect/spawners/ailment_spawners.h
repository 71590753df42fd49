// Bad conditions landing on a unit and life drained from one unit into
// another: poison clouds and bubbles (efEffect::CBatPoison), spore bursts
// and poison spirals, blindness (efEffect::CBatBlind), a failed item
// (efEffect::CBatFailItem) and drain orbs (efEffect::CDrain) flying from a
// source to a target.
#pragma once
#include <cstdint>

#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

// ---- poison
void SpawnBatPoison_Id29(const D3DXVECTOR3& position, float scale);
void SpawnBatPoison_Id34(const D3DXVECTOR3& position, float scale);
void SpawnBatPoison_Id30(const D3DXVECTOR3& position, float scale);
// Poison at 0.6 x scale + 2 (never smaller than 2), a second cloud and a
// green smoke ring 0.4 s later.
void SpawnSmoke_Id32(const D3DXVECTOR3& position, float scale);
void SpawnSmoke_Id33(const D3DXVECTOR3& position, float scale);
// A spore burst above the unit, then the poison of SpawnSmoke_Id32.
void SpawnSmoke_Id402(const D3DXVECTOR3& position, float scale);
void SpawnSmoke_Id31(const D3DXVECTOR3& position, float scale);
void SpawnSmoke_Id370(const D3DXVECTOR3& position, float scale);
// Poison at the source (three times the scale) and drain orbs to the target.
void SpawnBatPoison_Id92(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
void SpawnBatPoison_Id404(const D3DXVECTOR3& position, float scale);
void SpawnBatPoison_Id94(const D3DXVECTOR3& position, float scale);

// ---- blindness and failed items
void SpawnBatBlind(const D3DXVECTOR3& position, float scale);
void SpawnBatFailItem_Id371(const D3DXVECTOR3& position, float scale);
void SpawnBatFailItem_Id37(const D3DXVECTOR3& position, float scale);

// ---- drains
// Three purple orbs from the source to the target, 0.1 s apart.
void SpawnDrain_Id72(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
void SpawnDrain_Cmd108(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
// The same with blue orbs.
void SpawnDrain_Id322(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
// Six fast orbs into the position from (A x direction, B) beside it.
void SpawnDrain_Id162(const SpawnRequest& request);
void SpawnDrain_Id81(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
void SpawnDrain_Id82(const D3DXVECTOR3& source, const D3DXVECTOR3& target, float scale);
// A wind strike to the target, then orbs flying back once it has arrived.
void SpawnDrain_Id406(double flight_time, const D3DXVECTOR3& position, const D3DXVECTOR3& target);
