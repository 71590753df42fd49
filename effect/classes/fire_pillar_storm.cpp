/*
 * Spawns the pieces of three fire effects frame by frame. Each Update asks CountPeriodicTicks how
 * many marks of a fixed period fell into the frame and makes that many pieces, so the output
 * follows the effect's clock and not the frame rate. CFire and CFireStorm also keep counters of
 * what they have made, which cap the limited pieces; CFireball has no counter and works out each
 * puff's place from the time. The pieces get their tracks and fades when they are made, and no
 * pointer to them is kept.
 */
#include "effect/classes/fire_pillar_storm.h"

#include <algorithm>
#include <new>

#include "effect/billboard.h"
#include "effect/builders/model_builders.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

// The colour with its alpha scaled by f (the alpha as a float in [0, 1],
// converted back by x 255 + 0.5 truncated, saturating).
D3DCOLOR FireAlphaScaled(D3DCOLOR c, float f) {
    // Only the alpha of the packed value is taken back out, so its zero colour channels do not
    // matter. An alpha of 200 with f = 0.625 becomes 125.
    float v[4];
    ColourFloats(c, v);
    return WithAlpha(c, AlphaOf(PackColour(0, 0, 0, v[3] * f)));
}

}  // namespace

// ---- CFire

CFire::CFire(const D3DXVECTOR3* p, float puff, float ring, double interval, double lifetime, float ember,
             float reach, int32_t limit, D3DCOLOR c, D3DCOLOR ember_c, uint8_t k3)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      position(*p),
      puff_size(puff),
      ring_size(ring),
      ember_interval(interval),
      ember_lifetime(lifetime),
      ember_size(ember),
      ember_reach(reach),
      ember_limit(limit),
      colour(c),
      ember_colour(ember_c),
      kind3(k3) {
    resources.PreloadTexture("smoke_00");
}

bool CFire::Update(double dt) {
    const double t = time;
    const int k = kind3 ? 3 : 5;

    // Puffs have no cap. A long frame makes up its missed ticks at once, each puff with its own
    // size from 0.8 to 1.2 of puff_size.
    for (int32_t n = CountPeriodicTicks(0.01, t, dt); n > 0; --n) {
        const float u = Fraction24();
        SpawnSmokePuff(0.6, &position, (0.8f + 0.40000004f * u) * puff_size, colour, nullptr, 0, 0, 1, 5, k);
    }

    // The limit is tested again in the loop head because one frame can hold several ticks.
    if (embers_made < ember_limit) {
        for (int32_t n = CountPeriodicTicks(ember_interval, t, dt); n > 0 && embers_made < ember_limit; --n) {
            const double life = (0.9 + 0.2 * Fraction53()) * ember_lifetime;
            const float s = (0.75f + 0.5f * Fraction24()) * ember_size;
            CBillboard* b = AddScreenBillboard("ball_03", BillboardInit(position, s, s, ember_colour), life, 5);
            // The sideways distance runs from ember_reach to twice that, the upward part below
            // from ember_reach to 1.5 times it. A reach of 2 gives 2 to 4 sideways and 2 to 3 up.
            const float q = ember_reach + Fraction24() * (2 * ember_reach - ember_reach);
            D3DXVECTOR3 d;
            RandomDirectionXZ(&d);
            const float h = ember_reach + Fraction24() * (1.5f * ember_reach - ember_reach);
            if (b) {
                const D3DXVECTOR3 hop(d.x * q, h, d.z * q);
                b->SetTrack(kTrackPosition, TrackBounceHop, t_lerp, &hop.x);
                AlphaFade(b, 0.1f, 0.9f);
            }
            // Counted even when no billboard came back, so a failed ember is not tried again.
            ++embers_made;
        }
    }

    if (ring_size > 0 && rings_made < 2) {
        for (int32_t n = CountPeriodicTicks(0.1, t, dt); n > 0 && rings_made < 2; --n) {
            // With a ring size of 10, reach is 26 and m is 7.8. The flat ring then widens from
            // 12.48 to 41.6, while the model goes from 7.8 to 26 across and sinks from 20 to 5 in
            // height.
            const float reach = 2.6f * ring_size;
            const float m = 0.3f * reach;
            const D3DXVECTOR3 c = position + D3DXVECTOR3(0, 0.1f, 0);
            SpawnFlatRingFromTo("circle_18", 0.7, &c, 1.6f * m, 1.6f * reach, colour, k, t_lerp, 0);
            const float a = RandomFloatUpTo(kTwoPi);
            const D3DCOLOR band = FireAlphaScaled(colour, 0.625f);
            if (CEffectModel* model = NewEffectModel(ModelParams(c, {m, 2 * ring_size, m}, a, band, band, 0, 0, 4, 1),
                                                     0.7, k)) {
                // A model whose cylinder cannot be built is deleted on the spot; the ring still
                // counts as made.
                if (!model->model.BuildCylinder(24, 1, 1.3f, 1.0f)) {
                    delete model;
                } else {
                    model->SetTexture("effect09");
                    ModelScaleTo(model, {reach, 0.5f * ring_size, reach}, t_lerp);
                    // The band turns by pi / 20, which is 9 degrees, from its random starting
                    // angle.
                    ModelAngleTo(model, a + 0.15707964f);
                    ModelAlphaEnvelope(model, 0.2f, 0.6f, t_pow2);
                    model->params.color0 = WithAlpha(model->params.color0, 0);
                    model->cull_back = false;
                    model->depth_test = false;
                }
            }
            ++rings_made;
        }
    }
    // The end does not wait for the counters: with an ember interval of 0.1 s only about five
    // embers fit, whatever the limit.
    return t < 0.5;
}

// ---- CFireball

CFireball::CFireball(double flight, const D3DXVECTOR3* from, const D3DXVECTOR3* to, float s, D3DCOLOR c)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), flight_time(flight), start(*from), end(*to), size(s), colour(c) {
    // The trail stays null when the allocation is refused or fails. Its interval and lifetime are
    // set before PlaceBillboard takes it over, and the tracks are added only if that returns a
    // billboard.
    CBBAfter* trail = nullptr;
    if (SpawnAllocationAllowed("CBBAfter"))
        trail = new (std::nothrow) CBBAfter(BillboardInit(start, size, size, colour), flight_time, 5);
    if (trail) {
        trail->interval = 0.033;
        trail->lifetime = 0.3;
    }
    if (CBillboard* b = PlaceBillboard("smoke", trail)) {
        PositionTo(b, end, t_lerp);
        SizeTo(b, 0, 0, t_lerp);
        AlphaFade(b, 0.1f, 1.0f);
    }
    PlayEffectSound("ef064", 100, 0);
    PlayEffectSound("ef063", 100, 0);
}

bool CFireball::Update(double dt) {
    const double t = time;
    const int32_t n = CountPeriodicTicks(0.025, t, dt);
    for (int32_t k = 0; k < n; ++k) {
        // The k-th puff is placed k steps after the frame's start (t - dt), so a long frame
        // spreads its puffs along the line instead of piling them up. With a flight of 1 s, t =
        // 0.5 and dt = 0.05, the first two sit at 0.45 and 0.475 of the way.
        const float s = float((t - dt + 0.025 * k) / flight_time);
        const D3DXVECTOR3 at = start + (end - start) * s;
        const float u = Fraction24();
        SpawnFirePuff(0.4, &at, (0.7f + (0.8f - 0.7f) * u) * size, colour, nullptr);
    }
    return t < flight_time;
}

// ---- CFireStorm

CFireStorm::CFireStorm(const D3DXVECTOR3* p, float x)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      position(*p),
      scale(x),
      radius(6 * x),
      height(12 * x),
      ring_count(SpawnInt(36.0 * double(x), 0, kMaxRings)) {
    for (int i = 0; i < 3; ++i) {
        // A negative clock holds a ring back: the three start 0, 0.1 and 0.2 s from now.
        if (CEffectModel* ring = MakeModelRingFlat(0.4, position, 15 * x, 0xC8C86432u, 0xC8C83232u, nullptr, 1))
            ring->time = -0.1 * i;
    }
    for (const char* name : {"ef077", "ef933", "ef803", "ef063", "ef064", "ef072"}) PlayEffectSound(name, 100, 0);
}

bool CFireStorm::Update(double dt) {
    const double t = time;
    const int32_t ticks = CountPeriodicTicks(0.02, t, dt);
    // The test against ring_count also keeps a count of 0 away from the division below.
    for (int32_t n = 5 * ticks; n > 0 && rings_made < ring_count; --n) {
        const float f = float(rings_made) / float(ring_count);
        const float w = RandomFloat(0.9f, 1.1f) * radius * 0.5f;
        // Height and angle both follow f. At scale 1, ring 18 of 36 has f = 0.5, so it sits 6 up
        // and one full turn round.
        const float phi = 2 * kTwoPi * f;
        const float g = RandomFloat(0.7f, 0.9f);
        const D3DXVECTOR3 at = position + D3DXVECTOR3(0, height * f, 0);
        // Three rings share the place, sweep and angle; they differ in colour and in their first
        // argument, 0.33, 0.66 and 1 times g.
        SpawnSwirlRing(0.33 * g, &at, w, 2 * w, 0x46C86432u, 0.3f * scale, phi, 5);
        SpawnSwirlRing(0.66 * g, &at, w, 2 * w, 0x55C85032u, 0.3f * scale, phi, 5);
        SpawnSwirlRing(g, &at, w, 2 * w, 0x64C83232u, 0.3f * scale, phi, 5);
        ++rings_made;
    }
    for (int32_t n = 3 * ticks; n > 0; --n) {
        const float b = RandomFloat(0.4f, 0.5f) * radius;
        const float q = RandomFloat(b / 2, b);
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const D3DXVECTOR3 at = position + d * q;
        SpawnRisingSmoke(0.4, &at, b / 3, height, 0x64C85032u, 4, 5);
    }
    if (geysers_made < 6) {
        for (int32_t n = CountPeriodicTicks(0.1, t, dt); n > 0 && geysers_made < 6; --n) {
            RandomDouble(0.5, 0.7);  // drawn and not used: keeps the sequence of draws
            const float r1 = RandomFloat(0.2f, 0.4f) * height;
            const float r2 = RandomFloat(0.4f, 0.8f) * height;
            // Geysers stand from 1 to 1.4 times the storm's radius away from the centre.
            const float e = RandomFloat(6 * scale, 8.4f * scale);
            D3DXVECTOR3 d;
            RandomDirectionXZ(&d);
            const D3DXVECTOR3 at = position + d * e;
            SpawnFireGeyser(1.0, &at, r1, r2);
            ++geysers_made;
        }
    }
    // Five rings go up per 0.02 s tick, so at scale 1 the 36 rings take 0.144 s and the storm ends
    // at 0.544 s. The geysers do not extend this time.
    return t < 0.4 + ring_count * 0.02 / 5;
}

}  // namespace efEffect
