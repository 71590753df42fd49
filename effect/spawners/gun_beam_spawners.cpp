/*
 * Fires straight shots in two stages: first the sounds and short-lived flashes or bolts, then the
 * main object, whose pointer is returned. The allocation gate for that object is asked last, so a
 * null result means only that the shot itself is missing; its flashes and sounds have already gone
 * out.
 */
#include "effect/spawners/gun_beam_spawners.h"

#include <algorithm>
#include <new>

#include "effect/builders/flash_builders.h"
#include "effect/builders/scatter_builders.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"

namespace {

using namespace effect_math;

void gun_beam_sounds(std::initializer_list<const char*> names) {
    for (const char* name : names) PlayEffectSound(name, 100, 0);
}

}  // namespace

// Waves start 0.2 s apart, and the factor 0.9 ends them before the duration does: T = 3 gives
// 13.5, cut to 13, with the last wave at 2.4 s. A very short T still gets one wave.
int32_t RailgunWaveCount(float duration) { return SpawnCount(std::max(1.0, double(duration) * 0.9 / 0.2)); }

efEffect::CMachineGun* SpawnMachineGun(const SpawnRequest& r) {
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale;
    for (const char* texture : {"hit1", "shine_00"}) {
        const float rotation = RandomUnitFloat() * kTwoPi;
        CBillboard* flash = AddScreenBillboard(texture, BillboardInit(p, 0, 0, 0xFFFF5032u, rotation), 0.25, 5);
        // A refused flash is skipped on its own; the burst must still be made.
        if (!flash) continue;
        SizeTo(flash, s, s, t_sqrt2);
        AlphaFade(flash, 0.2f, 0.65f);
        DepthTestOff(flash);
    }
    for (int i = 0; i < 5; ++i) {
        const double life = RandomDouble(0.25, 0.35);
        const float size = RandomFloat(0.1f, 0.2f);
        EmitGlowScatter(life, p, s, size, 0xC8C85032u, 0);
    }
    if (CBillboard* glow = AddScreenBillboard("ball_02", BillboardInit(p, 3 * s, 3 * s, 0x46C85032u), 0.25, 5)) {
        AlphaFade(glow, 0.05f, 0.7f);
        DepthTestOff(glow);
    }
    if (!SpawnAllocationAllowed("efEffect::CMachineGun")) return nullptr;
    return new (std::nothrow) efEffect::CMachineGun(0.25, p, r.direction, 0.25f * s, r.value_a, r.start_time,
                                                    /*held=*/false);
}

efEffect::CRailgun* SpawnRailgun(const SpawnRequest& r) {
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale;
    const float side = r.direction;
    // The duration drives three things: the flashes (1.5 times as long), the number of waves and
    // the beam's life.
    const double t = double(r.value_a);
    const bool blue = RequestFlagB(r);
    gun_beam_sounds({blue ? "ef925c" : "ef925b", blue ? "ef077d" : "ef077c", "ef048", "ef082", "ef153", "ef810",
                     "ef931"});
    const D3DCOLOR from = blue ? 0x643296u : 0xC86432u, to = blue ? 0x3232C8u : 0xC83232u;
    for (int i = 0; i < 2; ++i) EmitShineFlash(1.5 * t, p, 3 * s, from, to, 0);

    // A segment count of 0 (scales below 1/3) leaves it to the bolt: path length / width / 5.
    const int32_t segments = SpawnInt(double(3.0f * s), 0, kThunderMaxSegments);
    const int32_t waves = RailgunWaveCount(r.value_a);
    for (int32_t i = 0; i < waves; ++i) {
        for (int g = 0; g < 4; ++g) {
            // The fan opens at 22.5, 45, 67.5 and 90 degrees, and j mirrors it up and down. The
            // added 0.7 * side pushes every bolt forward: with side = 1, g = 0 gives (1.62, ±0.38)
            // and g = 3 gives (0.7, ±1).
            const float h = float(g + 1) * kPi / 8;
            for (int j = -1; j <= 1; j += 2) {
                const D3DXVECTOR3 v(side * Cos(h) + 0.7f * side, float(j) * Sin(h), 0);
                const float length = RandomFloat(4, 6) * s;
                const D3DXVECTOR3 end = p + v * length, middle = p + v * (length / 2);
                CLightningRun* bolt = CreateLightningRun(blue ? "thunder_00" : "thunder_04", 0.3, 0.7f * s, p, middle,
                                                         end, 0.2f * s, true, 0.8f * s, segments, 5);
                if (!bolt) continue;
                bolt->tapered = true;
                bolt->depth_test = false;
                // Bolts of one wave follow each other by 0.02 s: g = 3 in wave i = 1 starts at
                // 0.26 s.
                bolt->time = -0.02 * g - 0.2 * i;
            }
        }
    }
    if (!SpawnAllocationAllowed("efEffect::CRailgun")) return nullptr;
    const uint8_t b = blue ? 1 : 0;
    return new (std::nothrow) efEffect::CRailgun(t, D3DXVECTOR3(p.x, p.y, p.z - 1), side, s, 150.0f, b, b);
}

efEffect::CLaser* SpawnLaser(const D3DXVECTOR3& p, float s, float angle) {
    gun_beam_sounds({"ef925b", "ef077c", "ef048", "ef082", "ef810"});
    // The flash and the laser share the fixed life of 2.0 s; change both together.
    EmitShineFlash(2.0, p, 3 * s, 0xC86432u, 0xC83232u, 0);
    if (!SpawnAllocationAllowed("efEffect::CLaser")) return nullptr;
    return new (std::nothrow) efEffect::CLaser(2.0, p, angle, s, 200.0f, 0);
}
