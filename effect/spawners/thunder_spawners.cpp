/*
 * Builds lightning and thunder effects out of bolts, thunder balls, flashes, rings and sounds. The
 * parts of an effect are created together in one call and timed against each other through
 * negative start times, so a delay changed on one part must be changed on those meant to meet it.
 * Times and lengths read from a request may not be finite, and they are checked where they would
 * set a waiting time or a life. Objects come from gated makers that may return null, so the code
 * tests a result before writing to it. Spawners that return an object can therefore return null
 * too.
 */
#include "effect/spawners/thunder_spawners.h"

#include <cmath>
#include <initializer_list>

#include "effect/builders/composite_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/builders/object_makers.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/track_functions.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/galaxy_ball.h"
#include "effect/classes/uppers.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/effect_view.h"
#include "effect/spawners/flame_explosion_spawners.h"
#include "effect/spawners/smoke_dust_spawners.h"
#include "effect/spawners/spin_combo_spawners.h"

namespace {

using namespace effect_math;

void thunder_sounds(std::initializer_list<const char*> names, double delay = 0) {
    for (const char* s : names) PlayEffectSound(s, 100, delay);
}

// A running bolt through the allocation gate.
CLightningRun* thunder_run(double life, float travel, const D3DXVECTOR3& start, const D3DXVECTOR3& middle,
                           const D3DXVECTOR3& end, float width, float deviation, int32_t segments) {
    // The gate is asked before CreateLightningRun is called; a refusal gives null, which callers
    // test before setting the delay.
    if (!SpawnAllocationAllowed("CLightningRun")) return nullptr;
    return CreateLightningRun("thunder_04", life, travel, start, middle, end, width, true, deviation, segments, 5);
}

// A time from data (a strike time, a delay): one that is no number is not
// given, 0; it would otherwise hold its effect waiting for ever.
double thunder_time(double t) { return std::isfinite(t) ? t : 0.0; }

// Place and size are separate arguments so that callers can move or rescale the strike, while the
// strike time and start time still come from the request. A value_a that is not finite becomes a
// strike time of 0.
efEffect::CThunderVolt* thunder_volt(const SpawnRequest& r, const D3DXVECTOR3& at, float size, int32_t style) {
    return burst_parts::NewGated<efEffect::CThunderVolt>("efEffect::CThunderVolt", &at, size, style,
                                                         thunder_time(double(r.value_a)), r.start_time);
}

efEffect::CThunderVolt* thunder_low_volt(const SpawnRequest& r, int32_t style) {
    // The request's height is ignored: the strike is put at y = 0.3 and one unit lower in z.
    return thunder_volt(r, D3DXVECTOR3(r.position.x, 0.3f, r.position.z - 1), r.scale, style);
}

void thunder_grid(const D3DXVECTOR3& p, float s, int32_t grid, bool plain, bool diamond) {
    // The grid size passes through ThunderGridSize here, so the spawners that take it from their
    // caller need not limit it themselves.
    EmitThunderGrid(p, s, ThunderGridSize(grid), plain ? 1 : 0, diamond ? 1 : 0);
}

}  // namespace

CThunderBall* MakeThunderBall(double life, const D3DXVECTOR3& p, float size, float bolt_width, int32_t count,
                              int32_t colour_style) {
    return burst_parts::NewGated<CThunderBall>("CThunderBall", life, p, size, bolt_width, count, colour_style);
}

int32_t ThunderGridSize(double v) { return SpawnInt(v, kThunderGridMin, kThunderGridMax); }

// One burst for every 3 units of length: 9 asks for 3.
int32_t LightningVoltBurstCount(float length) { return SpawnCount(double(length) / 3); }

void SpawnGalaxyBall(const D3DXVECTOR3& p, float s) {
    // The gathering point is 12 above p whatever the scale, while the sizes around it grow with s.
    const D3DXVECTOR3 c0 = p + D3DXVECTOR3(0, 12, 0);
    for (int i = 0; i < 100; ++i) {
        D3DXVECTOR3 d;
        RandomDirection(&d);
        const D3DXVECTOR3 v = d * (RandomFloat(5, 7.5f) * s);
        const float w = RandomFloat(0.3f, 0.6f) * s;
        CBillboard* b = AddScreenBillboard("ball_05", BillboardInit(c0 + v, w, w, 0xB46450DCu), 0.7, 5);
        if (!b) continue;
        // Each ball starts 5 to 7.5 s out and flies inward to c0. The last starts at 1.98 s and
        // ends at 2.68 s, before the strikes begin.
        PositionTo(b, c0, t_pow2);
        AlphaFade(b, 0.2f, 0.98f);
        DepthTestOff(b);
        StartAt(b, -0.02 * i);
    }
    // Starts at size 0 and is widened to 7.5 s by the track below. Its 3 s life and 0.7 s delay
    // match those of the galaxy ball, so both end at 3.7 s.
    if (CPrimitive* q = AddWorldQuad("ball_05", BillboardInit(p, 0, 0, 0xF06464C8u), 3.0, 5)) {
        const float to[2] = {7.5f * s, 7.5f * s}, until[2] = {0.6f, 0};
        q->SetTrack(kTrackSize, TrackLerpVec2Until, t_lerp, to, until);
        AlphaFade(q, 0.6f, 0.98f);
        StartAt(q, -0.7);
    }
    // The object is built without arguments and set up here, so these fields must be filled in
    // before it is first updated.
    if (auto* g = burst_parts::NewGated<efEffect::CGalaxyBall>("efEffect::CGalaxyBall")) {
        g->lifetime = 3;
        g->centre = c0;
        g->radius = 5 * s;
        g->grow_fraction = 0.6f;
        g->fade_start = 0.98f;
        g->time = -0.7;
    }
    EmitEruptionFlashes(c0, s, 0xC84B4BDCu, 0xC8644B96u, 0x786464C8u, 3.4);
    for (int k = 0; k < 8; ++k) {
        for (int l = 0; l < 2; ++l) {
            // One start time is drawn for each place and shared by its bolts, ring and thunder
            // ball, so they strike together between 3.4 and 3.6 s.
            const double T = 3.4 + RandomDouble(0, 0.2);
            D3DXVECTOR3 d;
            DirectionXZ(&d, (float(k) + 0.5f * float(l)) * kPi / 4);
            // Sixteen places in two circles: l = 0 lies 10 units from p at multiples of 45
            // degrees, and l = 1 lies 20 units out, turned by 22.5 degrees to fall between them.
            // These distances do not scale with s.
            const D3DXVECTOR3 q = p + d * ((0.5f * float(l) + 0.5f) * 20);
            for (int m = 0; m < 3; ++m) {
                const float width = (m == 0 ? 1.0f : 0.5f) * 1.5f * s;
                const float deviation = RandomFloat(1.8f, 2.2f) * 1.5f * s;
                const int32_t segments = RandomIntRange(4, 8);
                // Skips this bolt alone; the ring and the thunder ball of the place are still
                // made. The random values are drawn before the gate, so a refusal does not shift
                // the later draws.
                if (!SpawnAllocationAllowed("CLightningVolt")) continue;
                // The middle point is straight above q, which makes the bolt come down on the
                // place from above instead of slanting in from c0.
                CLightningVolt* bolt = CreateLightningVolt(0.7, c0, q + D3DXVECTOR3(0, 8.4f, 0), q, width, true,
                                                           deviation, segments, 5);
                if (!bolt) continue;
                bolt->tapered = true;
                bolt->time = -T;
            }
            if (CBillboard* b = EmitGrowBillboard("circle_11", 0.7, q, 9 * s, 0xA06464C8u, 5)) StartAt(b, -T);
            if (CThunderBall* ball = MakeThunderBall(1.1, q, 9 * s, 1.2f * s, 1, 1)) ball->time = -T;
        }
    }
    thunder_sounds({"ef075", "ef104", "ef077"});
    thunder_sounds({"ef940"}, 0.8);
    // Timed to the earliest strikes, at 3.4 s.
    thunder_sounds({"ef146b", "ef930", "ef931", "ef933"}, 3.4);
}

void SpawnSmoke_Id158(const SpawnRequest& r) {
    const float x = r.position.x, y = r.position.y, z = r.position.z;
    const float f = r.direction, A = r.value_a, s = r.scale;
    const double B = thunder_time(double(r.value_b));
    const float a = 0.5f * s;
    // As a is half the scale, 2 a f moves the origin by the whole scale along x: scale 4 and
    // direction 1 give x + 4.
    const D3DXVECTOR3 q(x + 2 * a * f, y, z - 1);
    EmitShineFlash(0.5, q, 3 * a, 0xC86432u, 0xC83232u, B);
    const int32_t branch_segments = SpawnCount(3.0 * double(a), kThunderMaxSegments);
    for (int h = 1; h <= 4; ++h) {
        const float g = float(h) * kPi / 8;
        for (int i = 0; i < 2; ++i) {
            const float u = RandomFloat(4, 6);
            // The fan has four angles, 22.5 to 90 degrees from upright, mirrored left and right.
            // The added 0.7 lifts it, so even the widest pair, (1, 0.7) and (-1, 0.7), points
            // upward. The vector is longer than 1, so a bolt reaches further than u.
            const D3DXVECTOR3 d((i == 0 ? -1.0f : 1.0f) * Sin(g), Cos(g) + 0.7f, 0);
            CLightningRun* bolt = thunder_run(0.3, 0.7f * a, q, q + d * (u / 2), q + d * u, 0.2f * a, 0.8f * a,
                                              branch_segments);
            if (!bolt) continue;
            bolt->tapered = true;
            bolt->depth_test = false;
            bolt->time = -B;
        }
    }
    // The main bolt lives 0.02 A: a height that is no number would make a
    // bolt that never ends, so it has none.
    if (std::isfinite(A)) {
        const D3DXVECTOR3 top(x + 2 * a * f, y + A, z - 1);
        const D3DXVECTOR3 middle = (q + top) * 0.5f;
        // The count is limited to twice the maximum and then halved, so it stays within
        // kThunderMaxSegments. A height of 20 gives 10 segments, a life of 0.4 s and a travel of
        // 2.
        const int32_t segments = SpawnCount(double(A), 2 * kThunderMaxSegments) / 2;
        for (int i = 0; i < 3; ++i) {
            // The first bolt is the thick core; the other two follow the same line at under half
            // its width.
            CLightningRun* bolt = thunder_run(0.02 * double(A), 0.1f * A, q, middle, top, (i == 0 ? 0.35f : 0.15f) * a,
                                              0.9f * a, segments);
            if (!bolt) continue;
            bolt->tapered = true;
            bolt->time = -B;
        }
    }
    thunder_sounds({"ef153", "ef931"});
    SpawnSmoke_Id137(r);
}

efEffect::CLightningVolt* SpawnLightningVolt_Id143(const SpawnRequest& r) {
    SpawnSmoke_Id142(r);
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale, A = r.value_a, f = r.direction;
    EmitShineFlash(0.3, p, 0.7f * s, 0xC86432u, 0xC83232u, 0);
    for (int i = 0; i < 2; ++i) {
        // The four rings start at 0, 0.07, 0.15 and 0.22 s, in two close pairs.
        for (const double start : {-0.15 * i, -(0.07 + 0.15 * i)}) {
            if (CEffectModel* m = MakeModelRing(0.4, p, 1.3f * s, 0x50C86432u, 0x64C83232u, nullptr, 1.0f))
                m->time = start;
        }
    }
    const int32_t n = LightningVoltBurstCount(A);
    for (int32_t j = 0; j < n; ++j) {
        // The twinkles run along x with f giving the side: for A = 9 and f = 1 they sit at 0, 3
        // and 6, short of the far end, each 0.04 s after the last. With n = 0 the loop does not
        // run, so there is no division by zero.
        const D3DXVECTOR3 at(p.x + A * f * float(j) / float(n), p.y + RandomFloat(-0.1f * s, 0.1f * s), p.z);
        if (auto* e = burst_parts::NewGated<efEffect::CTwinkleBom>("efEffect::CTwinkleBom", 0.4, at, 0.2f * s,
                                                                   D3DCOLOR(0x80C86432u), 0.22f * s))
            e->time = -0.04 * j;
    }
    // The volt lives 0.02 A: a length that is no number would never end.
    if (!std::isfinite(A)) return nullptr;
    return burst_parts::NewGated<efEffect::CLightningVolt>("efEffect::CLightningVolt", D3DXVECTOR3(p.x, p.y, p.z - 1),
                                                           f, A, 0.25f * s, int32_t(0), r.start_time, int32_t(1));
}

efEffect::CLightningVolt* SpawnLightningVolt_Id110(const SpawnRequest& r) { return EmitVoltBurst(r, 1); }

efEffect::CThunderVolt* SpawnThunderVolt_Id134(const SpawnRequest& r) { return thunder_low_volt(r, 1); }
efEffect::CThunderVolt* SpawnThunderVolt_Id109(const SpawnRequest& r) { return thunder_low_volt(r, 0); }

// Strikes at the request's own position, unlike the low volts above, and at two thirds of its
// scale: 3 gives 2.
void SpawnThunderVolt_Id349(const SpawnRequest& r) { thunder_volt(r, r.position, 2 * r.scale / 3, 0); }

void SpawnThunderVolt_Id350(const SpawnRequest& r) {
    const D3DXVECTOR3& p = r.position;
    const float x = 5 * r.scale / 3;
    // The same value is the strike time of the volt made at the end, so the flash, streaks and
    // double ring are delayed to meet the strike.
    const double delay = thunder_time(double(r.value_a));
    EmitHitFlash(p, x, 0xC8C86432u, delay);
    EmitGlowStreakSpray(p, 0.15f, 1.1f * x, 0x64969632u, 0.6, 8, delay);
    EmitDoubleRing(p, 0.8f * x, 0xC8969632u, delay);
    thunder_sounds({"ef933", "ef931"});
    SpawnThunderVolt_Id349(r);
}

void SpawnThunderBeam(const D3DXVECTOR3& p, float s) {
    SpawnRotateAttack_Id248(p, s);
    burst_parts::NewGated<efEffect::CThunderBeam>("efEffect::CThunderBeam", 1.0, &p, 0.35f, 20 * s / 14, 0.0f,
                                                  uint8_t(1), uint8_t(1));
    thunder_sounds({"ef146b", "ef153", "ef931", "ef803"});
}

efEffect::CPlanetThunderSpark* SpawnPlanetThunderSpark(const SpawnRequest& r) {
    const ApplicationCamera camera = CurrentApplicationCamera();
    // The spark is centred on the point the camera looks at when this is called; of the request's
    // position, z alone is used.
    const D3DXVECTOR3 at(camera.look_at.x, camera.look_at.y, r.position.z - 1);
    return burst_parts::NewGated<efEffect::CPlanetThunderSpark>("efEffect::CPlanetThunderSpark", at, r.scale / 10,
                                                                r.start_time, false);
}

void SpawnThunderBall_Id36(const D3DXVECTOR3& p, float s) {
    // The constant 7 gives the ball a minimum size: s = 10 makes 18, and s = 0 still makes 7.
    MakeThunderBall(0.5, p, 1.1f * s + 7, 0.7f, 1, 1);
    thunder_sounds({"ef153", "ef098"});
}

void SpawnThunderBall_Id401(const D3DXVECTOR3& p, float s) {
    EmitKillHit(p, s, 0xC8969632u, 0xC8969632u);
    SpawnThunderBall_Id36(p, s);
}

void SpawnThunderBall_Id419(const D3DXVECTOR3& p) {
    thunder_grid(p, 1.6f, 2, true, true);
    thunder_sounds({"ef153", "ef931"});
}

void SpawnThunderBall_Id51(const D3DXVECTOR3& p) {
    thunder_grid(p, 1.6f, 3, true, true);
    thunder_sounds({"ef153", "ef931"});
    // Played separately because thunder_sounds passes a fixed 100 where this sound takes 95.
    PlayEffectSound("ef930b", 95, 0);
}

// With s = 1.6, n = 3 and both flags true this equals SpawnThunderBall_Id51.
void SpawnThunderBall_Id52(const D3DXVECTOR3& p, float s, int32_t n, bool a, bool b) {
    thunder_grid(p, s, n, a, b);
    thunder_sounds({"ef153", "ef931"});
    PlayEffectSound("ef930b", 95, 0);
}

void SpawnThunderBall_Id53(const D3DXVECTOR3& p) {
    thunder_grid(p, 2, 3, true, true);
    thunder_sounds({"ef153", "ef931", "ef930", "ef803"});
}

// With s = 2, n = 3 and both flags true this equals SpawnThunderBall_Id53.
void SpawnThunderBall_Id54(const D3DXVECTOR3& p, float s, int32_t n, bool a, bool b) {
    thunder_grid(p, s, n, a, b);
    thunder_sounds({"ef153", "ef931", "ef930", "ef803"});
}

void SpawnThunderBall_Id420(const D3DXVECTOR3& p) {
    thunder_grid(p, 1.6f, 4, true, true);
    thunder_sounds({"ef153", "ef931"});
    PlayEffectSound("ef930b", 95, 0);
    PlayEffectSound("ef803", 100, 0);
}
