/*
 * Emits smoke and wind by counting how many fixed periods each frame crossed and spawning once or
 * more for each. The constructors copy the vectors they are given by pointer, with the origin
 * standing in for null, so the caller's vectors need not outlive the call. Most loops treat a
 * negative count as none and stop at kSpawnCountCap, which bounds the work of one very long frame.
 * Spawned particles are not tracked afterwards; later changes to a controller affect only what it
 * emits next.
 */
#include "effect/classes/smoke_wind.h"

#include <algorithm>
#include <cmath>

#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

using namespace effect_math;

// A rate that can divide a period: anything not above 0 (or not finite) is 1.
double UsableRate(double rate) { return std::isfinite(rate) && rate > 0 ? rate : 1.0; }

// One smoke cluster of the bubbling columns: rises from `at` with the
// horizontal pull back towards the column's axis.
void EmitColumnCluster(const D3DXVECTOR3& position, const D3DXVECTOR3& offset, float size, D3DCOLOR color,
                       double rate) {
    // The inward speed is half the horizontal distance from the axis, so at a steady speed near
    // and far clusters would reach it in the same time. An x offset of 2 gives an x velocity of
    // -1.
    const D3DXVECTOR3 at = position + offset;
    const D3DXVECTOR3 velocity(-0.5f * offset.x, RandomFloat(3, 5), -0.5f * offset.z);
    SpawnSmokeTriple(&at, size, color, &velocity, 0, 2, 0, rate);
}

}  // namespace

// ---- CSmoke

CSmoke::CSmoke(SmokeRecord r)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      position(r.position ? *r.position : D3DXVECTOR3(0, 0, 0)),
      size_factor(r.size_factor),
      period(r.period),
      start_radius(r.start_radius),
      end_radius(r.end_radius),
      color(r.color),
      alpha(AlphaOf(r.color)),
      drift_flag(r.drift != nullptr),
      drift(r.drift ? *r.drift : D3DXVECTOR3(0, 0, 0)) {
    resources.PreloadTexture("smoke");
}

bool CSmoke::Update(double dt) {
    const int32_t n = std::max(0, CountPeriodicTicks(period, time, dt));
    if (n > 0) {
        // f runs from 0 to 1 over the 0.6 s and shapes each puff by its moment of birth. Later
        // puffs start nearer end_radius, leave more slowly, and are pulled back and lifted harder.
        // At 0.36 s f is 0.6, so v is 0.86, pull about 0.116 and lift about 0.032 times
        // end_radius. The inner max keeps rounding from putting a negative number under the root.
        const double f = std::min(time, 0.6) / 0.6;
        const float radius = float(start_radius + (end_radius - start_radius) * f);
        const float v = float((0.7 * std::sqrt(std::max(0.0, 1.0 - f * f)) + 0.3) * end_radius);
        const float pull = float(0.25 * end_radius * std::pow(f, 1.5));
        const float lift = float(0.25 * end_radius * std::pow(f, 4.0));
        for (int32_t i = 0; i < std::min(n, kSpawnCountCap); ++i) {
            D3DXVECTOR3 d;
            DirectionXZ(&d, RandomFloatUpTo(kTwoPi));
            const float a = RandomFloat(0.2f, 0.3f);
            const float q = a * RandomFloat(0.6f, 1.0f) * (1.2f * end_radius + 0.25f * radius) * size_factor;
            // The random factor can push the alpha past one byte, so it is capped: 230 times 1.2
            // would be 276 and becomes 255.
            const uint32_t puff_alpha = std::min<uint32_t>(uint32_t(RandomFloat(0.8f, 1.2f) * float(alpha)), 255u);
            const double life = RandomFloat(0.7f, 0.9f);
            CBillboard* b = AddScreenBillboard("smoke", BillboardInit(position + d * radius, q, q, WithAlpha(color, puff_alpha)),
                                               life, 2);
            // Drawn before the null check, so a puff that could not be made uses up as many random
            // numbers as one that was.
            const float c = RandomFloat(0.5f, 0.8f);
            if (!b) continue;
            D3DXVECTOR3 start_velocity = d * v;
            if (drift_flag) start_velocity += drift;
            // The sideways part of the acceleration points against d, braking the outward flight,
            // while lift bends the path upwards.
            Ballistic(b, start_velocity, D3DXVECTOR3(-pull * d.x, lift, -pull * d.z));
            SizeTo(b, 2 * q, 2 * q, t_lerp);
            AlphaFade(b, 0.15f, 0.7f);
            float rgba[4];
            ColourFloats(color, rgba);
            // Only the first three components are scaled, to between 50 and 80 percent, so the
            // puff darkens without this factor touching its alpha.
            const float to[4] = {rgba[0] * c, rgba[1] * c, rgba[2] * c, rgba[3]};
            b->SetTrack(kTrackColor, TrackBlendVec4, t_pow2, to);
        }
    }
    return time < 0.6;
}

// ---- CSmokeBall

CSmokeBall::CSmokeBall(SmokeBallRecord r)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      position(r.position ? *r.position : D3DXVECTOR3(0, 0, 0)),
      color_a(r.color_a),
      color_b(r.color_b),
      rate(UsableRate(r.rate)) {
    resources.PreloadTexture("smoke_00");
    if (r.sound) PlayEffectSound("ef072", 100, 0);
}

bool CSmokeBall::Update(double dt) {
    // The period and the end time both divide by rate, so a higher rate plays the same column
    // faster: about fifty clusters in 1 s at rate 1, or in 0.5 s at rate 2. UsableRate has already
    // made rate finite and above 0.
    const int32_t n = std::max(0, CountPeriodicTicks(0.02 / rate, time, dt));
    for (int32_t i = 0; i < std::min(n, kSpawnCountCap); ++i) {
        D3DXVECTOR3 o;
        RandomInShell(&o, 1, 4);
        const float size = RandomFloat(1.5f, 3);
        const uint32_t a = RandomUintRange(70, 140);
        // The random alpha replaces the one in either colour. The toggle flips per cluster, not
        // per frame, so the colours keep alternating across frames; color_b comes first.
        EmitColumnCluster(position, o, size, WithAlpha(toggle ? color_a : color_b, a), rate);
        toggle = !toggle;
    }
    return time < 1.0 / rate;
}

// ---- CSmokeTest

CSmokeTest::CSmokeTest(SmokeTestRecord r, bool taken_by_holder)
    : CResourceEffect(16, 1, 1, 0, RegisterModeFor(taken_by_holder)),
      position(r.position ? *r.position : D3DXVECTOR3(0, 0, 0)),
      size(r.size),
      color(r.color),
      rate(UsableRate(r.rate)),
      held(taken_by_holder) {
    resources.PreloadTexture("smoke_00");
}

void CSmokeTest::SetColor(D3DCOLOR argb) { color = argb; }

// Levels outside the byte range are clamped, so a negative level acts as 0 and ends an unheld
// effect at its next Update.
void CSmokeTest::SetAlpha(int32_t level) { alpha_level = std::clamp(level, 0, 255); }

bool CSmokeTest::Update(double dt) {
    // Nothing to show: silent while held; ended when unheld (nobody else
    // could ever raise it again except through a handle, which finds it gone).
    if (alpha_level == 0 || (!held && AlphaOf(color) == 0)) return held;
    // A holder updates it directly: a masked-out pause group emits nothing.
    const double step = (pause_group & GetEffectPauseMask()) ? dt : 0.0;
    const int32_t n = std::max(0, CountPeriodicTicks(0.06 / rate, time, step));
    for (int32_t i = 0; i < std::min(n, kSpawnCountCap); ++i) {
        D3DXVECTOR3 o;
        RandomInShell(&o, 1, 3 * size);
        const float s = RandomFloat(1, 2) * size;
        // Multiplies before the integer division, since alpha_level / 255 alone would be 0 for
        // every level below 255. Alpha 200 at level 128 gives 100.
        const uint32_t a = AlphaOf(color) * uint32_t(alpha_level) / 255u;
        EmitColumnCluster(position, o, s, WithAlpha(color, a), rate);
    }
    return true;
}

// ---- CTornado

CTornado::CTornado(TornadoRecord r)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      foot(r.foot ? *r.foot : D3DXVECTOR3(0, 0, 0)),
      centre(foot + D3DXVECTOR3(0, 0.5f * r.height, 0)),
      width(r.width),
      height(r.height),
      ring_total(SpawnCount(6.0 * double(r.height))),
      sound(r.sound) {
    resources.PreloadTexture("wind_00");
    resources.PreloadTexture("wind_03");
    if (sound) {
        PlayEffectSound("ef077", 100, 0);
        PlayEffectSound("ef121", 100, 0);
    }
}

bool CTornado::Update(double dt) {
    if (rings_emitted < ring_total) {
        const int32_t m = CountPeriodicTicks(0.02 / speed, time, dt);
        if (m > 0) {
            // Five rings for each tick. The tick count is capped before the multiplication so that
            // the product cannot overflow, and the product is capped again.
            const int32_t most = std::min(5 * std::min(m, kSpawnCountCap), kSpawnCountCap);
            for (int32_t made = 0; made < most && rings_emitted < ring_total; ++made) {
                // The loop condition keeps rings_emitted below ring_total, so the divisor is above
                // 0 and d stays below 1.
                const float d = float(rings_emitted) / float(ring_total);
                // Sigma is 0 at the foot, 1 halfway up and near 0 at the top, which gives the
                // column a waist. With width 4, rho is about 4 at the foot and 2 halfway, give or
                // take a tenth, while thickness goes from 0 to 0.8.
                const float sigma = Sin(kPi * d);
                const float rho = RandomFloat(0.9f, 1.1f) * width * (2 - sigma) * 0.5f;
                const float thickness = width / 5 * sigma;
                const double life = double(RandomFloat(2, 2.4f)) / speed;
                const D3DXVECTOR3 at = foot + D3DXVECTOR3(0, height * d, 0);
                SpawnSwirlRing(life, &at, rho, rho, 0xA0FFFFFFu, thickness, 4 * kPi * d, 2);
                ++rings_emitted;
            }
        }
    }
    const int32_t n = std::max(0, CountPeriodicTicks(0.2 / speed, time, dt));
    for (int32_t i = 0; i < std::min(n, kSpawnCountCap); ++i)
        SpawnSpinningSprite("wind_03", double(RandomFloat(1.6f, 2)) / speed, &centre, 3 * width, 0, 0x64FFFFFFu, 2);
    // Both conditions must hold: a tall column goes on until its last ring is out, and a short one
    // still lasts 1 / speed, about 0.67 s at speed 1.5.
    return !(rings_emitted >= ring_total && time > 1.0 / speed);
}

// ---- CWindSonic

CWindSonic::CWindSonic(const D3DXVECTOR3* p, float s, int32_t lv, uint8_t flags)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      position(p ? *p : D3DXVECTOR3(0, 0, 0)),
      size(s),
      level(lv),
      spin(flags),
      extra_sound(flags) {
    for (double delay : {0.01, 0.21, 0.41}) PlayEffectSound("ef075b", 100, delay);
}

bool CWindSonic::Update(double dt) {
    // Twenty-four sprites at 0.015 s take 0.36 s, so the last ones overlap the stage that opens at
    // 0.3 s.
    if (sprites_emitted < 24) {
        const int32_t n = CountPeriodicTicks(0.015, time, dt);
        for (int32_t i = 0; i < n && sprites_emitted < 24; ++i, ++sprites_emitted)
            SpawnSpinningSprite("wind_03", 0.3, &position, 1.5f * size, 0, 0xC86464C8u, 5);
    }
    if (time < 0.3) return true;
    // Here pulses marks the stage: 0 means the flashes are still due. Setting it to 1 makes this
    // block run once and leaves two blasts for the loop below.
    if (pulses == 0) {
        pulses = 1;
        const float a = 2 * size;
        for (int32_t i = 0; i < SpawnCount(level); ++i) {
            // Each level adds another round 0.18 s later; level 3 gives delays of 0, 0.18 and 0.36
            // s.
            const double delay = 0.18 * i;
            SpawnHitFlash(&position, a, 0xC832C832u, delay);
            SpawnSparkBurst(&position, 0.15f, 1.1f * a, 0x7864F064u, 0.6, 8, delay);
            SpawnRingPulse(&position, 0.8f * a, 0xC864F064u, delay);
        }
        if (level > 1) SpawnRingSprite("circle_11", 0.7, &position, 3 * size, 0x966464C8u, 5);
    }
    if (pulses < 3) {
        const int32_t n = CountPeriodicTicks(0.2, time, dt);
        for (int32_t i = 0; i < n && pulses < 3; ++i) {
            SpawnModelBlast(0.6, &position, 3 * size, 0x7864C832u, 0x966464C8u, nullptr, 1.0f);
            SpawnRingSprite("circle_11", 0.7, &position, 1.8f * size, 0x966464C8u, 5);
            PlayEffectSound("ef810", 100, 0);
            PlayEffectSound("ef061", 100, 0);
            if (extra_sound) PlayEffectSound("ef044", 100, 0);
            // The first blast raises pulses from 1 to 2, and the second finds 2 and ends the
            // effect. With short frames they fall at about 0.4 and 0.6 s.
            if (pulses++ == 2) return false;
        }
    }
    if (spin) {
        const int32_t n = std::max(0, CountPeriodicTicks(0.03, time, dt));
        for (int32_t i = 0; i < std::min(n, kSpawnCountCap); ++i) {
            for (int j = 0; j < 2; ++j) {
                CPrimitive* disc = AddWorldQuad("wind_00", BillboardInit(position, 0, 0, 0xC86464C8u), 0.5, 5);
                if (!disc) continue;
                // The pair grows from nothing to 2 and 4 times size, and each disc gets its own
                // random axis below.
                const float to = float(2 * j + 2) * size;
                SizeTo(disc, to, to, t_lerp);
                RotationTo(disc, kTwoPi);
                AlphaFade(disc, 0.1f, 0.8f);
                RandomDirection(&disc->axis);
                disc->orient = 1;
            }
        }
    }
    return true;
}

}  // namespace efEffect
