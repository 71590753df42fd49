// Healing, cure and revival spawners: hit points restored (the healing
// helixes, the area healing, the single heal), bad conditions removed (the
// cure of a bad status, the cure), a fallen unit revived, and falling cherry
// petals. Objects in the effect table belong to it: a caller that keeps a
// returned pointer beyond the current frame keeps its handle() instead. The
// cures of ids 220 and 221 are made for the caller, who holds them (it may
// move them or fade them), outside the table: they come as owning pointers.
#pragma once
#include <cstdint>
#include <memory>

#include "effect/classes/barrier_square_revival.h"
#include "effect/classes/heal_spirals.h"
#include "effect/classes/healing.h"
#include "effect/classes/trap_twinkle_petals.h"
#include "effect/spawners/spawn_conventions.h"
#include "platform/d3dx/d3dx9math.h"

// ---- healing helixes (position, scale, height): one CHealing
void SpawnHealing_Id20(const D3DXVECTOR3& position, float scale, float height);
void SpawnHealing_Id21(const D3DXVECTOR3& position, float scale, float height);
void SpawnHealing_Id22(const D3DXVECTOR3& position, float scale, float height);
void SpawnHealing_Id24(const D3DXVECTOR3& position, float scale, float height);
void SpawnHealing_Id91(const D3DXVECTOR3& position, float scale, float height);
// Forty falling light streaks, forty crosses, then the CHealing 0.3 s later.
void SpawnHealing_Id397(const D3DXVECTOR3& position, float scale, float height);

// ---- area healing (position, scale, height)
void SpawnAreaHealing_Id23(const D3DXVECTOR3& position, float scale, float height);
// The area healing and three showers of petals.
void SpawnAreaHealing_Id400(const D3DXVECTOR3& position, float scale, float height);
// A CHealing and two showers of petals.
void SpawnSakura(const D3DXVECTOR3& position, float scale, float height);

// ---- single heals from a spawn request: one CHeal (height B, or 1 when B
// is 0; particle scale = the scale), registered and returned
efEffect::CHeal* SpawnHeal_Id355(const SpawnRequest& request);  // bursts = A truncated, crosses
efEffect::CHeal* SpawnHeal_Id356(const SpawnRequest& request);  // bursts = A truncated, crosses
efEffect::CHeal* SpawnHeal_Id325(const SpawnRequest& request);  // no bursts, balls
efEffect::CHeal* SpawnHeal_Id326(const SpawnRequest& request);  // no bursts, balls
// A simple heal at the request's position and scale, in the effect table.
// Null when it could not be allocated.
efEffect::CSimpleHeal* SpawnSimpleHeal(const SpawnRequest& request);

// ---- cures (position, scale)
std::unique_ptr<efEffect::CCure> SpawnCure_Id220(const D3DXVECTOR3& position, float scale);  // closing "ef228"
std::unique_ptr<efEffect::CCure> SpawnCure_Id221(const D3DXVECTOR3& position, float scale);  // ring burst, "ef014"
void SpawnCureBadStatus_Id27(const D3DXVECTOR3& position, float scale);
void SpawnCureBadStatus_Id373(const D3DXVECTOR3& position, float scale);
void SpawnCureBadStatus_Id374(const D3DXVECTOR3& position, float scale);
void SpawnCureBadStatus_Id375(const D3DXVECTOR3& position, float scale);
void SpawnCureBadStatus_Id376(const D3DXVECTOR3& position, float scale);
// A CHealing of the height and a CCureBadStatus.
void SpawnCureBadStatus_Id89(const D3DXVECTOR3& position, float scale, float height);
// Sixty falling streaks, then the CCureBadStatus (scale at least 1) 0.6 s later.
void SpawnCureBadStatus_Id28(const D3DXVECTOR3& position, float scale);
// A rising spiral of wind and light and two CCureBadStatus.
void SpawnCureBadStatus_Id428(const D3DXVECTOR3& position, float scale);

// ---- revivals
void SpawnRevival_Id423(const D3DXVECTOR3& position, float scale);
void SpawnRevival_Id424(const D3DXVECTOR3& position, float scale);
void SpawnRevival_Id425(const D3DXVECTOR3& position, float scale);
// Bursts = the count (capped), ring size = the scale; registered and returned.
efEffect::CRevival* SpawnRevival_Id25(const D3DXVECTOR3& position, float scale, int32_t bursts);
// Bursts = the count (capped), no ring, the blue colouring.
void SpawnRevival_Id324(const D3DXVECTOR3& position, float scale, int32_t bursts);
