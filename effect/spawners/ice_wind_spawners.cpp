/*
 * Turns spawn requests, or plain positions and scales, into ice and wind effect objects by
 * choosing the sizes, lives and start times their classes receive. Each construction first asks
 * SpawnAllocationAllowed with the class name and then uses a non-throwing new, so a refusal or
 * lack of memory gives null or no effect, not an exception. The void spawners drop the new
 * pointer, which works because the effect table owns the object.
 */
#include "effect/spawners/ice_wind_spawners.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "effect/classes/iceberg.h"
#include "effect/classes/lightning_volt.h"
#include "effect/classes/smoke_wind.h"
#include "effect/classes/world_end.h"
#include "effect/effect_sound.h"
#include "effect/effect_view.h"

namespace {

efEffect::CIceNeedle* ice_needle(const D3DXVECTOR3& p, float direction, float scale, int32_t count, double start,
                                 bool register_it) {
    if (!SpawnAllocationAllowed("efEffect::CIceNeedle")) return nullptr;
    return new (std::nothrow) efEffect::CIceNeedle(&p, direction, scale, count, start, register_it);
}

efEffect::CGlaciation* ice_glaciation(double life, const D3DXVECTOR3& p, float size, double start = 0) {
    if (!SpawnAllocationAllowed("efEffect::CGlaciation")) return nullptr;
    return new (std::nothrow) efEffect::CGlaciation(life, &p, size, start);
}

}  // namespace

efEffect::CIceSpecial* SpawnIceSpecial(const SpawnRequest& r) {
    const float x = r.position.x, y = r.position.y, z = r.position.z;
    const float a = 1.5f * r.scale;
    const float b = 20.0f * a;
    // With scale 1, a is 1.5 and b is 30, so the levels stand at y + 30, 24, 18, 12, 6 and y. Each
    // starts 0.04 s after the one above it, the lowest 0.2 s after the top. A needle that could
    // not be made is passed over and the rest still appear.
    for (int c = 0; c <= 5; ++c) {
        const float h = y + float(5 - c) / 5.0f * b;
        const double delay = 0.04 * c;
        for (auto* e : {ice_needle(D3DXVECTOR3(x + 1.5f * a, h, z), 1.0f, a, 1, r.start_time, true),
                        ice_needle(D3DXVECTOR3(x - 1.5f * a, h, z), -1.0f, a, 1, r.start_time, true),
                        ice_needle(D3DXVECTOR3(x, h, z), 0.0f, 1.5f * a, 1, r.start_time, true)})
            if (e) e->time = -delay;
    }
    // The needles stay when the crown is refused, so a null return does not mean that nothing was
    // spawned.
    if (!SpawnAllocationAllowed("efEffect::CIceSpecial")) return nullptr;
    return new (std::nothrow) efEffect::CIceSpecial(&r.position, r.scale, r.start_time, /*held=*/false);
}

efEffect::CIceNeedle* SpawnIceNeedle(const SpawnRequest& r) {
    // The count from data: truncated, NaN and infinities give 0, and its
    // size is capped so that hostile data cannot ask for endless needles.
    const int32_t k = SpawnInt(double(r.value_a), -kSpawnCountCap, kSpawnCountCap);
    // A of -3.7 gives k = -3: three needles with the direction negated. A of -0.5 gives k = 0,
    // which keeps the direction and still throws one needle.
    const float direction = k < 0 ? -r.direction : r.direction;
    const int32_t count = k == 0 ? 1 : std::abs(k);
    return ice_needle(r.position, direction, r.scale, count, r.start_time, /*register_it=*/true);
}

void SpawnIceNeedle2(const D3DXVECTOR3& p, float s, float angle) {
    int32_t n = SpawnCount(double(s / 5.0f));
    // A scale below 5 truncates to 0 and is raised to one needle. Scale 12 gives two needles and
    // 0.5 x 2 + 3 = 4 for the argument before the count.
    if (n < 1) n = 1;
    const D3DXVECTOR3 direction(std::sin(angle), 0, std::cos(angle));
    if (SpawnAllocationAllowed("efEffect::CIceNeedle2"))
        new (std::nothrow) efEffect::CIceNeedle2(&p, &direction, 0.5f * float(n) + 3.0f, n);
}

efEffect::CGlaciation* SpawnGlaciation_Id108(const SpawnRequest& r) {
    // Taking x and y from the camera keeps the field in view wherever the request lies; the
    // request supplies depth, scale and start time.
    const D3DXVECTOR3 look = CurrentApplicationCamera().look_at;
    return ice_glaciation(1.3, D3DXVECTOR3(look.x, look.y - 8.0f, r.position.z - 1.0f), 0.13f * r.scale, r.start_time);
}

efEffect::CGlaciation* SpawnGlaciation_Id153(const SpawnRequest& r) {
    return ice_glaciation(1.3, r.position + D3DXVECTOR3(0, 0, -1), r.scale, r.start_time);
}

void SpawnGlaciation_Id49(const D3DXVECTOR3& p) { ice_glaciation(0.6, p, 1.0f); }
void SpawnGlaciation_Id345(const D3DXVECTOR3& p, float s) { ice_glaciation(1.3, p, s / 5.0f); }

void SpawnIceberg(const D3DXVECTOR3& p, float s) {
    const D3DXVECTOR3 size(0.7f * s, 0.25f * s, 0.7f * s);
    if (SpawnAllocationAllowed("efEffect::CIceberg")) new (std::nothrow) efEffect::CIceberg(&p, &size, 0.35f * s);
}

efEffect::CBlizzard* SpawnBlizzard(const SpawnRequest& r) {
    // The sounds come before the allocation check, so they are heard even when no blizzard can be
    // made.
    PlayEffectSound("ef077b", 100, 0);
    PlayEffectSound("ef117c", 100, 0);
    PlayEffectSound("ef121", 100, 0);
    if (!SpawnAllocationAllowed("efEffect::CBlizzard")) return nullptr;
    const D3DXVECTOR3 at = r.position + D3DXVECTOR3(0, 0, -1);
    const double life = std::isfinite(r.value_a) ? double(r.value_a) : 0.0;
    return new (std::nothrow) efEffect::CBlizzard(life, &at, r.scale, r.start_time, /*held=*/false);
}

void SpawnTornado(const D3DXVECTOR3& p) {
    efEffect::TornadoRecord record;
    record.foot = &p;
    record.height = 10.8f;
    record.width = 36.0f;
    record.sound = 1;
    if (SpawnAllocationAllowed("efEffect::CTornado")) new (std::nothrow) efEffect::CTornado(record);
}

void SpawnMoveTornado(const SpawnRequest& r) {
    if (SpawnAllocationAllowed("efEffect::CMoveTornado"))
        new (std::nothrow) efEffect::CMoveTornado(r.position, 0.0f, 9.0f * r.scale / 4.0f, 0xA06464C8u, 5.0f,
                                                  r.start_time);
}

void SpawnTempest(const D3DXVECTOR3& p, float s) {
    if (SpawnAllocationAllowed("efEffect::CTempest")) new (std::nothrow) efEffect::CTempest(&p, 0.6f * s);
}
