/*
 * Makes the healing, curing and revival effects. The helpers in the unnamed namespace each ask
 * SpawnAllocationAllowed before a nothrow new, so a refused or failed object comes back as null,
 * and the numbered spawners pass them colours, counts and heights. The larger spawners also
 * scatter quads and billboards in loops, giving each a negative start time so that the whole
 * sequence is set up in one call. CCure is the exception in ownership: it is returned in a
 * unique_ptr and lives only as long as its holder keeps it.
 */
#include "effect/spawners/healing_spawners.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/classes/heal_common.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"

namespace {

using effect_math::kPi;
using effect_math::kTwoPi;

// This is more than the colour of the plain healings: the streaks of SpawnCureBadStatus_Id28 fade
// towards it and the crosses of SpawnCureBadStatus_Id428 are drawn in it, so a change shows there
// too.
constexpr D3DCOLOR kHealBlue = 0xC86464C8u;
constexpr D3DCOLOR kHealViolet = 0xC8A050F0u;
constexpr D3DCOLOR kCureWhite = 0x78FFFFFFu;
const D3DXVECTOR3 kHealUp(0, 1, 0);

efEffect::CHealing* heal_healing(const D3DXVECTOR3& p, float s, float h, float size_factor, D3DCOLOR colour,
                                 int32_t bursts, float ring, double delay = 0) {
    if (!SpawnAllocationAllowed("efEffect::CHealing")) return nullptr;
    auto* e = new (std::nothrow) efEffect::CHealing(&p, s, h, size_factor, colour, 1, bursts, ring);
    // A positive delay becomes a negative time, which the object has to count through before it
    // starts. With 0 the time set by the constructor is left alone.
    if (e && delay > 0) e->time = -delay;
    return e;
}

void heal_area(const D3DXVECTOR3& p, float s, float h) {
    // The pointer is dropped because nothing here has to adjust the object after it is made.
    if (SpawnAllocationAllowed("efEffect::CAreaHealing"))
        new (std::nothrow) efEffect::CAreaHealing(&p, s, h, 1.0f, kHealBlue, 1, 6, 1.2f * s);
}

// `showers` petal showers 0.2 s apart from `origin`, falling to the ground
// height of the spawner's position; size and count from the factor.
void heal_petals(int showers, const D3DXVECTOR3& origin, float ground, double factor, float s) {
    // Spread and count both grow with factor and scale: factor 0.9 and s = 2 give a spread of 2.52
    // and 18 petals in each shower.
    const float spread = float(factor * 1.4 * double(s));
    const int32_t total = SpawnCount(factor * double(s) * 10.0);
    // The gate is asked again for each shower, so some can be refused while others fall.
    for (int i = 0; i < showers; ++i)
        if (SpawnAllocationAllowed("efEffect::CSakura"))
            new (std::nothrow) efEffect::CSakura(origin, spread, total, ground, 0.2 * i);
}

efEffect::CCureBadStatus* heal_cure_status(const D3DXVECTOR3& p, float scale, D3DCOLOR colour, float height,
                                           double delay = 0) {
    if (!SpawnAllocationAllowed("efEffect::CCureBadStatus")) return nullptr;
    auto* e = new (std::nothrow) efEffect::CCureBadStatus(&p, scale, colour, height);
    if (e && delay > 0) e->time = -delay;
    return e;
}

efEffect::CHeal* heal_single(const SpawnRequest& r, D3DCOLOR colour, bool bursts, uint8_t crosses) {
    // A height of exactly 0 counts as not given and becomes 1.
    const float height = r.value_b == 0.0f ? 1.0f : r.value_b;
    // value_a is read only when bursts is set; the variants without bursts ignore it.
    const int32_t cycles = bursts ? SpawnCount(double(r.value_a)) : 0;
    if (!SpawnAllocationAllowed("efEffect::CHeal")) return nullptr;
    return new (std::nothrow) efEffect::CHeal(&r.position, height, r.scale, colour, 1, cycles, crosses);
}

std::unique_ptr<efEffect::CCure> heal_cure(const D3DXVECTOR3& p, float s, D3DCOLOR colour, int32_t closing) {
    if (!SpawnAllocationAllowed("efEffect::CCure")) return nullptr;
    // Plays "ef70z"; made for the caller, outside the effect table.
    return std::unique_ptr<efEffect::CCure>(new (std::nothrow) efEffect::CCure(&p, s, colour, closing, true));
}

efEffect::CRevival* heal_revival(const D3DXVECTOR3& p, float s, int32_t bursts, float ring, uint8_t bright) {
    if (!SpawnAllocationAllowed("efEffect::CRevival")) return nullptr;
    // SpawnCount limits the number, which matters for SpawnRevival_Id25 and SpawnRevival_Id324,
    // where it comes straight from the caller.
    return new (std::nothrow) efEffect::CRevival(p, s, SpawnCount(bursts), ring, bright);
}

}  // namespace

// These five differ only in size factor, colour, bursts and ring. The two with bursts use factor
// 1.0, the others 0.9, and only SpawnHealing_Id22 has a ring.
void SpawnHealing_Id20(const D3DXVECTOR3& p, float s, float h) { heal_healing(p, s, h, 0.9f, kHealBlue, 0, 0); }
void SpawnHealing_Id21(const D3DXVECTOR3& p, float s, float h) { heal_healing(p, s, h, 1.0f, kHealBlue, 4, 0); }
void SpawnHealing_Id22(const D3DXVECTOR3& p, float s, float h) { heal_healing(p, s, h, 1.0f, kHealBlue, 6, 3.6f * s); }
void SpawnHealing_Id24(const D3DXVECTOR3& p, float s, float h) { heal_healing(p, s, h, 0.9f, kHealViolet, 0, 0); }
void SpawnHealing_Id91(const D3DXVECTOR3& p, float s, float h) { heal_healing(p, s, h, 0.9f, 0xC8C86496u, 0, 0); }

void SpawnHealing_Id397(const D3DXVECTOR3& p, float s, float h) {
    // Light streaks falling to the ground, turned towards the camera.
    for (int i = 0; i < 40; ++i) {
        // The square root spreads points evenly over the disc; without it they would crowd the
        // centre. A draw of 0.25 lands at half the radius, which encloses a quarter of the area.
        const float r = std::sqrt(RandomUnitFloat()) * 1.3f * s;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const D3DXVECTOR3 g = p + d * r;
        const float e = RandomFloat(1.4f, 1.75f) * h;
        const float z = RandomFloat(0.02f, 0.04f) * 3.0f * s;
        CPrimitive* b = AddWorldQuad("ball_02", BillboardInit(g + D3DXVECTOR3(0, e, 0), z, z, 0xC8FFFFFFu), 1.6, 5,
                                     true, kHealUp, true);
        if (!b) continue;
        // Each streak falls straight down to its own ground point over its 1.6 s; the last of the
        // forty starts at 0.78 s.
        PositionTo(b, g, t_lerp);
        AlphaFade(b, 0.1f, 0.9f);
        b->depth_test = 1;
        StartAt(b, -0.02 * i);
    }
    // Crosses raining down, the later ones lower.
    for (int j = 0; j < 40; ++j) {
        const float r = std::sqrt(RandomUnitFloat()) * 1.3f * s;
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const float w = RandomFloat(-0.2f, 0.2f);
        // The crosses themselves do not move: each shows for 0.3 s, and the rain comes from later
        // ones appearing lower. Leaving w out, the factor falls from 1.0 at j = 0 to 0.415 at j =
        // 39. Even with w = -0.2 it stays above 0, so no cross starts below p for a positive h.
        const float rise = (w + 1.0f - 0.6f * float(j) / 40.0f) * RandomFloat(1.4f, 1.75f) * h;
        const float z = RandomFloat(0.15f, 0.3f) * s;
        CBillboard* b = AddScreenBillboard(
            "cross_01", BillboardInit(p + d * r + D3DXVECTOR3(0, rise, 0), z, z, 0xFFFFFFFFu, kPi / 4), 0.3, 5);
        if (!b) continue;
        AlphaFade(b, 0.4f, 0.6f);
        DepthTestOff(b);
        StartAt(b, -0.02 * j);
    }
    // Held back 0.3 s so that the streaks and crosses are seen first.
    heal_healing(p, s, h, 0.9f, kHealViolet, 0, 0, 0.3);
}

void SpawnAreaHealing_Id23(const D3DXVECTOR3& p, float s, float h) { heal_area(p, s, h); }

void SpawnAreaHealing_Id400(const D3DXVECTOR3& p, float s, float h) {
    heal_area(p, s, h);
    // The ground height is passed separately because the origin is raised; taking it from the
    // origin would stop the petals in the air.
    heal_petals(3, p + D3DXVECTOR3(0, 0.7f * h, 0), p.y, 0.9, s);
}

void SpawnSakura(const D3DXVECTOR3& p, float s, float h) {
    heal_healing(p, s, h, 0.9f, kHealBlue, 0, 0);
    heal_petals(2, p + D3DXVECTOR3(0, h, 0), p.y, 1.3, s);
}

// The first two variants take their cycles from value_a and show crosses; the last two do neither
// and differ only in colour.
efEffect::CHeal* SpawnHeal_Id355(const SpawnRequest& r) { return heal_single(r, 0xC85050F0u, true, 1); }
efEffect::CHeal* SpawnHeal_Id356(const SpawnRequest& r) { return heal_single(r, 0xC89664F0u, true, 1); }
efEffect::CHeal* SpawnHeal_Id325(const SpawnRequest& r) { return heal_single(r, 0xC828C828u, false, 0); }
efEffect::CHeal* SpawnHeal_Id326(const SpawnRequest& r) { return heal_single(r, 0xC85014F0u, false, 0); }

efEffect::CSimpleHeal* SpawnSimpleHeal(const SpawnRequest& r) {
    if (!SpawnAllocationAllowed("efEffect::CSimpleHeal")) return nullptr;
    return new (std::nothrow) efEffect::CSimpleHeal(&r.position, r.scale, /*held=*/false);
}

std::unique_ptr<efEffect::CCure> SpawnCure_Id220(const D3DXVECTOR3& p, float s) {
    return heal_cure(p, s, 0xC8C86496u, 0);
}
std::unique_ptr<efEffect::CCure> SpawnCure_Id221(const D3DXVECTOR3& p, float s) {
    return heal_cure(p, s, 0xC8C85032u, 1);
}

void SpawnCureBadStatus_Id27(const D3DXVECTOR3& p, float s) { heal_cure_status(p, s, kCureWhite, 1.0f); }
void SpawnCureBadStatus_Id373(const D3DXVECTOR3& p, float s) { heal_cure_status(p, s, 0xA032C832u, 1.0f); }
void SpawnCureBadStatus_Id374(const D3DXVECTOR3& p, float s) { heal_cure_status(p, s, 0xA0C86496u, 1.0f); }
void SpawnCureBadStatus_Id375(const D3DXVECTOR3& p, float s) { heal_cure_status(p, s, 0xA0C86432u, 1.0f); }
void SpawnCureBadStatus_Id376(const D3DXVECTOR3& p, float s) { heal_cure_status(p, s, 0xA0969632u, 1.0f); }

void SpawnCureBadStatus_Id89(const D3DXVECTOR3& p, float s, float h) {
    heal_healing(p, s, h, 0.9f, kHealBlue, 0, 0);
    heal_cure_status(p, s, kCureWhite, 1.0f);
}

void SpawnCureBadStatus_Id28(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 60; ++i) {
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const D3DXVECTOR3 g = p + d * (std::sqrt(RandomUnitFloat()) * s);
        const float e = RandomFloat(1.2f, 1.5f) * s;
        const float z = RandomFloat(0.02f, 0.04f) * s;
        CPrimitive* b = AddWorldQuad("ball_02", BillboardInit(g + D3DXVECTOR3(0, e, 0), z, 2 * z, 0x786464C8u), 0.7, 5,
                                     true, kHealUp, true);
        if (!b) continue;
        PositionTo(b, g, t_pow2);
        // The streak stretches as it falls, from twice as tall as wide to four times.
        SizeTo(b, 3 * z, 12 * z, t_lerp);
        ColourTo(b, kHealBlue);
        AlphaFade(b, 0.1f, 0.7f);
        b->depth_test = 1;
        StartAt(b, -0.01 * i);
    }
    // The delay of 0.6 s comes just after the last streak sets off at 0.59. The scale is a quarter
    // of s but at least 1: s = 8 gives 2, anything up to 4 gives 1.
    heal_cure_status(p, std::max(1.0f, 0.25f * s), kCureWhite, s, 0.6);
}

// The scale widens only the swirls and the closing cures. The column's height of 12, the strand
// radius of about 11 and the size of the crosses are fixed.
void SpawnCureBadStatus_Id428(const D3DXVECTOR3& p, float s) {
    // The wind column: two flat swirls per step, rising 12 over a second.
    for (int a = 0; a < 100; ++a) {
        // t is both height and start time, so the column builds from the ground up: a = 50 sits 6
        // above p and starts at 0.5 s, its second swirl at 0.8 s.
        const float t = float(a) / 100.0f;
        const float w = RandomFloat(4.0f, 6.0f);
        for (int i = 0; i < 2; ++i) {
            const float rotation = RandomFloatUpTo(kTwoPi);
            CPrimitive* b = AddWorldQuad("wind_00",
                                         BillboardInit(p + D3DXVECTOR3(0, 12 * t, 0), w * s, w * s, 0x3CFFFFFFu, rotation),
                                         0.5, 2, true, kHealUp, false);
            if (!b) continue;
            SizeTo(b, 4 * w * s, 4 * w * s, t_sqrt);
            float rate = RandomFloat(0.5f, 1.0f);
            if (RandomUint(2) != 0) rate = -rate;
            b->SetTrack(kTrackRotation, TrackRateFloat, t_lerp, &rate);
            AlphaFade(b, 0.2f, 0.6f);
            b->depth_test = 1;
            StartAt(b, -(double(t) + 0.3 * i));
        }
    }
    // Thirty strands of crosses spiralling up, each on either side at random.
    for (int c = 0; c < 30; ++c) {
        const float phi = RandomFloat(0.0f, kTwoPi);
        const float radius = RandomFloat(0.8f, 1.2f) * 11.0f;
        for (int i = 0; i < 50; ++i) {
            // The start time also sets the height below, 12 for every 1.7 s, so each cross appears
            // just as the rising front reaches it: e = 0.85 gives height 6. Both uses must keep
            // the same e.
            const double e = 0.05 * c + 0.007 * i;
            D3DXVECTOR3 o;
            // Over its 50 crosses a strand turns about 47 degrees, starting from its own random
            // angle phi.
            DirectionXZ(&o, 3.0f * kPi * 0.003f * float(i) / 1.7f + phi);
            o *= radius;
            if (RandomInt(2) == 0) o = -o;
            const D3DXVECTOR3 q = p + D3DXVECTOR3(0, float(12.0 * e / 1.7), 0) + o;
            const float half = RandomFloat(0.4f, 1.0f) * 0.6f;
            const float rotation = RandomFloatUpTo(kTwoPi);
            const double life = double(RandomFloat(0.5f, 0.8f)) * 2.0;
            CBillboard* b = AddScreenBillboard("cross_00", BillboardInit(q, half, half, kHealBlue, rotation), life, 5);
            if (!b) continue;
            // Each cross sinks 1 to 2 units during its life although the front as a whole climbs.
            PositionTo(b, q - D3DXVECTOR3(0, RandomFloat(1.0f, 2.0f), 0), t_pow2);
            const float sign = RandomUint(2) != 0 ? -1.0f : 1.0f;
            RotationTo(b, rotation + sign * RandomFloat(kPi, kTwoPi));
            // 200 is the alpha already in kHealBlue (0xC8), so the two should be changed together.
            heal_common::TwinkleAlpha(b, 200);
            b->speed = 1.5;
            b->depth_test = 1;
            StartAt(b, -e);
        }
    }
    for (int i = 0; i < 2; ++i)
        heal_cure_status(p + D3DXVECTOR3(0, 3.6f * float(i), 0), 2 * s, kCureWhite, 16 * s, 0.5 * i);
    PlayEffectSound("ef048", 100, 0);
    PlayEffectSound("ef071", 100, 0);
    PlayEffectSound("ef075", 100, 0);
    PlayEffectSound("ef108", 100, 0.3);
    PlayEffectSound("ef112", 100, 0.3);
    PlayEffectSound("ef121", 100, 0);
}

// The ring sizes 2.0 and 3.0 in this group are fixed and ignore s, while SpawnRevival_Id25 uses s
// itself as the ring.
void SpawnRevival_Id423(const D3DXVECTOR3& p, float s) { heal_revival(p, s, 3, 0, 1); }
void SpawnRevival_Id424(const D3DXVECTOR3& p, float s) { heal_revival(p, s, 4, 2.0f, 1); }
void SpawnRevival_Id425(const D3DXVECTOR3& p, float s) { heal_revival(p, s, 8, 3.0f, 1); }
efEffect::CRevival* SpawnRevival_Id25(const D3DXVECTOR3& p, float s, int32_t n) { return heal_revival(p, s, n, s, 1); }
// The only revival made with bright set to 0, and like SpawnRevival_Id423 it has no ring.
void SpawnRevival_Id324(const D3DXVECTOR3& p, float s, int32_t n) { heal_revival(p, s, n, 0, 0); }
