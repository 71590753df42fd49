/*
 * Spawns rising and bursting hit effects whose pieces are given their whole motion when they are
 * made. GridTicks turns a frame into a number of pieces, so the rate follows effect time and not
 * the frame rate. CUpperHitEx drives a moving point along a curve and leaves a CTwinkleBom at each
 * tick, which then runs on its own and throws its balls late in its life. The rainbow positions of
 * CUpper are static and so shared by its instances: one effect carries on in the colours where
 * another left off.
 */
#include "effect/classes/uppers.h"

#include <algorithm>
#include <cmath>

#include "effect/builders/model_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_model.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/popup_ball_spawners.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/state_reset.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

// The colour at the cycle position, with the alpha of `alpha_from`; the
// position moves on by one.
D3DCOLOR NextRainbow(int32_t& cycle, D3DCOLOR alpha_from) {
    // The double remainder brings negative values into 0 to 6 as well: -1 gives 6, and the next
    // position is then 0.
    const int32_t at = ((cycle % 7) + 7) % 7;
    cycle = (at + 1) % 7;
    return WithAlpha(kUpperRainbow[at], AlphaOf(alpha_from));
}

}  // namespace

// ---- CUpper

int32_t CUpper::ring_cycle = 0;
// Kept apart from ring_cycle because sparks come ten times as often as rings and would otherwise
// make the ring colours jump.
int32_t CUpper::spark_cycle = 0;
// The cycle is program-wide; a reset of the process state (between tests)
// starts it again from the first colour.
const foundation::StateReset kUpperRainbowReset("effect.upper_rainbow", foundation::kSubsystemLayer,
                                                [] { CUpper::ResetRainbowCycles(); });

CUpper::CUpper(const D3DXVECTOR3* p, float s, D3DCOLOR c, float f, uint8_t sound, int32_t k)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      position(p ? *p : D3DXVECTOR3(0, 0, 0)),
      size(s),
      colour(c),
      height_factor(f == 0 ? 1.0f : f),
      kind_of_parts(k) {
    if (sound)
        for (const char* name : {"ef064", "ef109", "ef802"}) PlayEffectSound(name, 100, 0);
}

bool CUpper::Update(double dt) {
    const float s = size, f = height_factor;
    const int32_t rings = GridTicks(0.05, time, dt);
    for (int32_t i = 0; i < rings; ++i) {
        const float a = RandomFloatUpTo(kTwoPi);
        // The rainbow supplies only red, green and blue; the alpha stays that of colour. The ring
        // then uses 80 percent of it, so 200 becomes 160.
        const D3DCOLOR c = rainbow() ? NextRainbow(ring_cycle, colour) : colour;
        const D3DCOLOR faded = WithAlpha(c, uint32_t(float(AlphaOf(c)) * 0.8f));
        CEffectModel* m = NewEffectModel(
            ModelParams(position, D3DXVECTOR3(0.7f * s, 4 * s * f, 0.7f * s), a, faded, faded, 0, 0, 3, 1), 0.3,
            kind_of_parts);
        if (!m) continue;
        // Without its mesh the ring plays on, bare, for its life.
        if (m->model.BuildCylinder(12, 1, 1.5f, 1.0f)) m->SetTexture("effect09");
        // Both colours started out the same; clearing the alpha of one makes the ring run from
        // transparent to the faded colour along its wall.
        m->params.color0 = WithAlpha(m->params.color0, 0);
        // The ring widens from 0.7 * s to s while its height sinks from 4 * s * f to nothing, and
        // it turns by 9 degrees on the way.
        ModelScaleTo(m, D3DXVECTOR3(s, 0, s), t_lerp);
        ModelAngleTo(m, a + 0.15707964f);
        ModelAlphaEnvelope(m, 0.2f, 0.6f, t_lerp);
        // The far inner wall of the cylinder has to show too.
        m->cull_back = false;
    }
    const int32_t sparks = GridTicks(0.005, time, dt);
    for (int32_t i = 0; i < sparks; ++i) {
        const float u = RandomFloat(0.4f, 0.8f) * s;
        const float m = RandomFloat(0.3f, 1.0f);
        D3DXVECTOR3 d;
        RandomDirectionXZ(&d);
        const D3DXVECTOR3 P = position + d * (m * s);
        const D3DCOLOR c = rainbow() ? NextRainbow(spark_cycle, colour) : colour;
        CPrimitive* spark = AddWorldQuad("ball_02", BillboardInit(P, 0.6f * u, 2 * u, c), 0.3, kind_of_parts, false,
                                         D3DXVECTOR3(0, 1, 0), false);
        if (spark) {
            const D3DXVECTOR3 Q = position + d * (1.25f * m * s);
            const D3DXVECTOR3 lifted = Q + D3DXVECTOR3(0, RandomFloat(1, 1.5f) * s * f, 0);
            // The target is three times the first step away from P. With s and f at 1, m = 0.8 and
            // a lift of 1.2, the spark starts 0.8 from the axis, the step ends at 1.0 out and 1.2
            // up, and the target lies 1.4 out and 3.6 up.
            const D3DXVECTOR3 T = lifted + (lifted - P) * 2.0f;
            StreakQuadAlongFlight(spark, P, T, 0.2f, 0.8f);
        }
        // The 60th spark ends the effect, at about 0.3 s with one spark per 0.005 s. Sparks that
        // could not be made count too, so a refused spawn cannot keep it running.
        if (++sparks_made > 59) return false;
    }
    return true;
}

// ---- CTwinkleBom

CTwinkleBom::CTwinkleBom(double d, const D3DXVECTOR3& p, float s, D3DCOLOR c, float r)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), duration(d), position(p), size(s), colour(c), reach(r) {}

bool CTwinkleBom::Update(double dt) {
    const double D = duration;
    const float s = size;
    // The two opening flashes are made on the first Update only and last the whole duration.
    if (started_flag == 0) {
        started_flag = 1;
        for (int i = 0; i < 2; ++i) {
            const float rotation = RandomFloatUpTo(kTwoPi);
            CBillboard* b = AddScreenBillboard("explo_00", BillboardInit(position, 0.5f * s, 0.5f * s, colour, rotation),
                                               D, 5);
            if (!b) continue;
            SizeTo(b, s, s, t_sqrt);
            AlphaFade(b, 0.2f, 0.7f);
            DepthTestOff(b);
        }
    }
    if (time >= 0.6000000238418579 * D) {
        // Twenty balls per tick, with ticks 0.15 of the duration apart. With a duration of 0.4 s
        // the ticks that count fall near 0.24, 0.30 and 0.36 s, and the last of them can still be
        // served in the frame that ends the effect.
        const int32_t n = std::min(20 * GridTicks(0.15000000596046448 * D, time, dt), kSpawnCountCap);
        for (int32_t i = 0; i < n; ++i) {
            D3DXVECTOR3 d;
            RandomDirection(&d);
            // The square root moves the balls towards the outer part of the reach. Each flies from
            // half to nine tenths of its e and lives 0.6 of the duration, so it outlasts this
            // effect.
            const float e = std::sqrt(RandomFloatUpTo(1)) * reach;
            const float q = RandomFloat(0.05f, 0.4f) * s;
            CBillboard* b =
                AddScreenBillboard("ball_02", BillboardInit(position + d * (0.5f * e), 0.5f * q, 0.5f * q, colour),
                                   0.6 * D, 5);
            if (!b) continue;
            PositionTo(b, position + d * (0.9f * e), t_lerp);
            SizeTo(b, q, q, t_sqrt);
            AlphaFade(b, 0.1f, 0.7f);
            DepthTestOff(b);
        }
    }
    return time < 0.8999999761581421 * D;
}

// ---- CUpperHitEx

CUpperHitEx::CUpperHitEx(const D3DXVECTOR3* p, float g, float s, int32_t sound, uint8_t up, uint8_t red_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      position(p ? *p : D3DXVECTOR3(0, 0, 0)),
      side(g),
      size(s),
      upward(up),
      red(red_) {
    SpawnRingSprite("circle_11", 0.7, &position, 3 * s, red ? 0xC8C86432u : 0xC8643296u, 5);
    if (upward) {
        burst_parts::NewSmokeRing(position + D3DXVECTOR3(0, 0.125f * s, 0), 0.012, s, 0xA0F0F0F0u, 0.2);
    }
    // A quarter of the size is the unit for the sparks: their size, speed and gravity all scale
    // with it.
    const float h = 0.25f * s;
    const D3DCOLOR rgb = red ? 0xC86432u : 0x643296u;
    const float c = upward ? 0.7f : 1.0f;
    for (int i = 0; i < 24; ++i) {
        D3DXVECTOR3 offset;
        RandomInDiskXZ(&offset, 0.5f * s);
        const float q = RandomFloat(0.15f, 0.5f) * h;
        const uint32_t alpha = RandomUintRange(140, 255);
        const double life = RandomDouble(0.8, 1.2);
        CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(position + offset, q, q, WithAlpha(rgb, alpha)),
                                           life, 5);
        if (!b) continue;
        D3DXVECTOR3 w;
        RandomInShell(&w, 0.4f, 1.8f);
        const float o = RandomFloat(1, 2);
        const float u = RandomFloat(7, 14);
        // Sparks are thrown up or down to match the hit. With a size of 4, h is 1; for u = 10 an
        // upward spark leaves at about 10 against a pull of 15, and so turns over after roughly
        // 0.67 s, within its life of 0.8 to 1.2 s.
        const float lift = upward ? u * h : -u * h;
        const D3DXVECTOR3 velocity =
            D3DXVECTOR3(s * side * c + o * h * w.x, lift + w.y, o * h * w.z) * h;
        Ballistic(b, velocity, D3DXVECTOR3(0, -15 * h, 0));
        AlphaFade(b, 0, 0.7f);
    }
    if (sound)
        for (const char* name : {"ef073", "ef060", "ef061", "ef064", "ef933"}) PlayEffectSound(name, 100, 0);
}

bool CUpperHitEx::Update(double dt) {
    const float s = size, g = side;
    const int32_t n = GridTicks(0.05, time, dt);
    for (int32_t k = 0; k < n; ++k) {
        // The burst's progress: twice the time of its grid boundary.
        const float a = float(2 * (0.05 * k + time - dt));
        // This is the only way the effect ends: at the first tick whose sample lies at 0.5 s or
        // later.
        if (a >= 1) return false;
        // The way across is linear and the height follows a square root, so the point shoots off
        // and then levels out. For an upward hit with size 4 and a = 0.25 it is 0.55 * side across
        // and 3 up.
        const D3DXVECTOR3 at = position + D3DXVECTOR3(g * s * (upward ? 0.55f : 1.5f) * a,
                                                      (upward ? 1.5f : -1.5f) * s * std::sqrt(a), 0);
        // Shrinks from 0.75 * s to 0.35 * s along the way; with size 4 and a = 0.25 it is 2.6.
        const float burst_size = (0.35f * s - 0.75f * s) * a + 0.75f * s;
        burst_parts::NewGated<CTwinkleBom>("efEffect::CTwinkleBom", 0.4, at, burst_size,
                                           red ? 0x80C84146u : 0x80964B96u, 1.1f * burst_size);
        ++bursts;
    }
    // Tests the start of the frame, so one running from 0.24 to 0.26 s still sprays.
    if (time - dt < 0.25) {
        const int32_t rays = GridTicks(0.01, time, dt);
        // The last value is the spray angle in radians, 20 degrees for an upward hit and 140 for a
        // downward one; a negative side mirrors it.
        const burst_parts::RaySpray spray{0.4, 0.5, 0.39999998f, 0.35f * s,
                                          g * (upward ? 20.0f : 140.0f) * kRadiansPerDegree};
        for (int32_t i = 0; i < rays; ++i) burst_parts::SprayRay(position, red ? 0xC84146u : 0x964B96u, spray);
    }
    return true;
}

}  // namespace efEffect
