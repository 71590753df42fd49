// The effect-id dispatcher: names every effect of the game by a number
// (1 to 478) and hands the fields of one spawn record to its spawner in the
// argument form that spawner takes. Ids without an effect and every id
// outside 1 to 478 make the grey fallback marker.
//
// Ownership, one rule for every id: the caller holds what comes back, and
// whatever no caller holds registers itself.
//  - An owning handle comes back only for the objects a caller keeps to move,
//    fade or stop them, made outside the effect table: the cure circles of
//    ids 220 and 221, the set trap 285, the ground fires 289 and 290, the
//    enchant aura 379 (it never ends by itself), the flower light 409 and
//    the dungeon's markers 476 to 478. The caller steps, draws and finally
//    deletes it; a handle dropped at once destroys its object unseen, so the
//    result may not be discarded.
//  - Everything else a spawner makes, the fire balls and bursts of ids 117
//    to 132 among it, is in the effect table, plays there, ends by itself
//    and is deleted by the table; the dispatcher gives null. So does the
//    grey fallback marker.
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
[[nodiscard]] std::unique_ptr<CEffect> SpawnEffectById(const SpawnRequest& request);
// "Twinkle" (476), "WarpPoint" (477) and "MagicBarrier" (478), compared
// byte by byte (case-sensitive); the record's own id is ignored. Any other
// name (or null) makes the fallback and gives null.
[[nodiscard]] std::unique_ptr<CEffect> SpawnEffectByName(const char* name, const SpawnRequest& request);
// The id a name stands for, or 0.
int32_t EffectIdOfName(const char* name);
