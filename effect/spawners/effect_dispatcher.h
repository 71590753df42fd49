// The effect-id dispatcher: names every effect of the game by a number
// (1 to 478) and hands the fields of one spawn record to its spawner in the
// argument form that spawner takes. Ids without an effect and every id
// outside 1 to 478 make the grey fallback marker.
//
// Ownership: the result is an owning handle, non-null only when the spawner
// made its object outside the effect table for a holder (register mode 0):
// the cure circles of ids 220 and 221, the set trap 285, the ground fires
// 289 and 290, the flower light 409, the dungeon markers 476 to 478 and the
// held objects some record spawners make (ice needles, blizzard, fire balls
// and bursts, the machine gun, ...). The caller steps, draws and deletes it;
// dropping the handle destroys it, so nothing leaks. Objects a spawner put
// in the effect table stay the table's and are not handed back. The fallback
// marker goes into the effect table, which owns it: nobody holds it.
#pragma once
#include <cstdint>
#include <memory>

#include "effect/spawners/spawn_conventions.h"

class CEffect;

// Ids 1 to 478.
inline constexpr int32_t kFirstEffectId = 1;
inline constexpr int32_t kLastEffectId = 478;
// The fallback marker's colour.
inline constexpr D3DCOLOR kFallbackEffectColour = 0x80808080u;

// Spawns the effect of request.effect_id; see above for what comes back.
std::unique_ptr<CEffect> SpawnEffectById(const SpawnRequest& request);
// "Twinkle" (476), "WarpPoint" (477) and "MagicBarrier" (478), compared
// byte by byte (case-sensitive); the record's own id is ignored. Any other
// name (or null) makes the fallback and gives null.
std::unique_ptr<CEffect> SpawnEffectByName(const char* name, const SpawnRequest& request);
// The id a name stands for, or 0.
int32_t EffectIdOfName(const char* name);
