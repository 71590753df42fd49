// Heavy ground hits and the special attacks of single characters: rock
// blocks bursting out of the ground on a diamond grid, the storm that mixes
// rocks, lightning and ice, the rising upper-cuts, the finishing blow, the
// falling-object strike, the four paper-charm attacks, the character cut-in
// picture and the upper reached only by a battle command.
//
// Everything made here is registered in the effect table (nobody holds it);
// the pointers some spawners return are the table's and stay valid only
// until the table next updates.
#pragma once
#include <cstdint>

#include "effect/classes/breaking_rock.h"
#include "effect/classes/cut_in.h"
#include "effect/classes/uppers.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"

// ---- helpers shared with tests

// The four-way facing angle from start to target: +-pi/2 when the target
// lies more to the side than ahead or behind (equal counts as sideways),
// else 0 ahead (+z) and pi behind.
float MorielFacingAngle(const D3DXVECTOR3& start, const D3DXVECTOR3& target);

// One rock block of size g standing on the ground point q: a CCrush at
// (q.x, q.y - g, q.z), size (2g, 4g, 2g), sound flag 1, its mesh
// "crush_break" loaded. Null when it could not be made.
efEffect::CCrush* MakeCrushBlock(const D3DXVECTOR3& ground, float size);

// ---- crushes
void SpawnCrush_Id416(const D3DXVECTOR3& position, float scale);
void SpawnCrush_Id417(const D3DXVECTOR3& position, float scale);
void SpawnCrush_Id418(const D3DXVECTOR3& position, float scale);
void SpawnCrush_Id56(const D3DXVECTOR3& position, float scale);
void SpawnFireStorm_Id88(const D3DXVECTOR3& position);

// ---- uppers and the finishing blow
efEffect::CUpperHitEx* SpawnUpperHitEx_Id138(const SpawnRequest& request);
efEffect::CUpperHitEx* SpawnUpperHitEx_Id140(const SpawnRequest& request);
efEffect::CUpperHitEx* SpawnUpperHitEx_Id163(const SpawnRequest& request);
void SpawnKillHit(const SpawnRequest& request);
void SpawnUpper_Cmd77(const SpawnRequest& request);

// ---- character specials
void SpawnTarvStrike(const D3DXVECTOR3& position, float scale, float angle);
void SpawnMorielAttack(const D3DXVECTOR3& start, const D3DXVECTOR3& target);
void SpawnMorielGourai(const D3DXVECTOR3& start, const D3DXVECTOR3& target, float scale);
void SpawnMorielHold(const D3DXVECTOR3& start, const D3DXVECTOR3& target, float scale);
void SpawnMorielSexy(const D3DXVECTOR3& position, float scale, uint8_t mirror);
// The cut-in, made in pause group 2; null when it could not be made.
efEffect::CCutIn* SpawnCutIn(int32_t picture, int32_t letter, float scale, int32_t mirror);
