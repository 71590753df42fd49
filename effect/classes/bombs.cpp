/*
 * Runs fire bombs as chains of short-lived effects, each advanced by its own Update until that
 * returns false. A CBrisaBomb hands over to CBrisaBombFire objects, and a fire hands over to a
 * CBrisaBombMeteo, passing position, a scaled size and two flags down the chain without keeping a
 * pointer to its successor. CMolotov stands apart: it does its work in one half-second run and
 * counts its sparks and rings across frames. Repeated spawns follow the ticks crossed in a frame,
 * so their rate does not hang on the frame rate.
 */
#include "effect/classes/bombs.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/builders/impact_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/combo_hits.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/owned_parts.h"
#include "effect/effect_builders.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"

namespace efEffect {

namespace {

using namespace effect_math;
using namespace effect_steps;

const D3DXVECTOR3 kBombUp(0, 1, 0);
// The ground rings turn by this much over their life.
constexpr float kBombRingTurn = 0.2199f;

// A quad lying flat on the ground.
CPrimitive* BombFlatQuad(const char* texture, const D3DXVECTOR3& at, float size, D3DCOLOR colour, double life) {
    // Callers pass a point 0.1 above the effect's position, which keeps the quad out of the
    // ground's own plane.
    return AddWorldQuad(texture, BillboardInit(at, size, size, colour), life, 5, true, kBombUp, false);
}

// Ticks of the period crossed this frame, capped like every count.
int32_t BombTicks(double period, double t, double dt) {
    return std::clamp(CountPeriodicTicks(period, t, dt), 0, kSpawnCountCap);
}

// The new fire is not stored, because its constructor registers it with the effect table. A
// refused or failed allocation only means one fire fewer.
void NewBombFire(double burn, const D3DXVECTOR3& at, float size, uint8_t quiet, uint8_t loud) {
    if (SpawnAllocationAllowed("efEffect::CBrisaBombFire")) new (std::nothrow) CBrisaBombFire(burn, at, size, quiet, loud);
}

}  // namespace

// ---- CBrisaBomb

CBrisaBomb::CBrisaBomb(double life_, const D3DXVECTOR3* p, float b)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), life(life_), position(*p), size(b) {
    // The mark closes in from six times the bomb size to the bomb size itself, while its colour
    // goes from a dim 0xB4 alpha to full.
    if (CPrimitive* mark = BombFlatQuad("s_ring0", position + D3DXVECTOR3(0, 0.1f, 0), 6 * b, 0xB4286408u, life)) {
        RotationTo(mark, kBombRingTurn);
        float to[4];
        ColourFloats(0xFFC86432u, to);
        mark->SetTrack(kTrackColor, TrackBlendVec4, EaseRampFrom20, to);
        SizeTo(mark, b, b, EaseSqrtIn20);
        AlphaFade(mark, 0.2f, 0.9f);
    }
}

bool CBrisaBomb::Update(double dt) {
    const double t = time, L = life;
    const float b = size;
    if (ReachesMark(t, dt, 0.2 * L)) {
        if (CPrimitive* ring = BombFlatQuad("s_ring0", position + D3DXVECTOR3(0, 0.1f, 0), b, 0x50286408u, 0.7)) {
            RotationTo(ring, kBombRingTurn);
            AlphaFade(ring, 0, 0.5f);
            SizeTo(ring, 1.8f * b, 1.8f * b, t_sqrt);
        }
    }
    // Everything below runs once, because the same call then returns false. With a life of 2 s the
    // fires appear at 0.6 s.
    if (t < 0.3 * L) return true;
    // Sixteen steps of 22.5 degrees close the circle. Each step sets one fire at the full radius
    // and one at half of it.
    for (int i = 0; i < 16; ++i) {
        const float a = float(i) * kPi / 8;
        const D3DXVECTOR3 out(Cos(a) * b, 0, Sin(a) * b);
        // Burn times are drawn one by one so that the meteors do not launch together: for a life
        // of 2 s they lie between 0.6 and 1.4 s. Only the outer fire of each pair is loud.
        NewBombFire(RandomDouble(0.3, 0.7) * L, position + out, 0.1f * b, 0, 1);
        NewBombFire(RandomDouble(0.3, 0.7) * L, position + out * 0.5f, 0.1f * b, 0, 0);
    }
    // The central fire burns longer than the others can (1.6 s for a life of 2 s), so its meteor
    // comes last. Its quiet flag later makes that meteor fall from above.
    NewBombFire(0.8 * L, position, 0.3f * b, 1, 1);
    for (const char* name : {"ef063", "ef064", "ef077"}) PlayEffectSound(name, 100, 0);
    return false;
}

// ---- CBrisaBombFire

CBrisaBombFire::CBrisaBombFire(double burn, const D3DXVECTOR3& p, float s, uint8_t q, uint8_t l)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), burn_time(burn), position(p), size(s), quiet(q), loud(l) {}

bool CBrisaBombFire::Update(double dt) {
    const double t = time, B = burn_time;
    const float s = size;
    // t - dt is the time before this step, so the frame that crosses the burn time still emits its
    // embers.
    if (!quiet && t - dt < B)
        for (int32_t n = BombTicks(0.05, t, dt); n > 0; --n)
            SpawnEmberPuff(0.7, &position, s, 0xC8C85032u, nullptr, 0, 0, 1);
    // The glow lives 1.0 s and starts 0.5 s early, which puts its midpoint, also the 0.5 given to
    // the fade, on the launch.
    if (ReachesMark(t, dt, B - 0.5))
        if (CPrimitive* glow = BombFlatQuad("ball_03", position + D3DXVECTOR3(0, 0.1f, 0), 1.4f * s, 0xFFC86432u, 1.0))
            AlphaFade(glow, 0.5f, 0.5f);
    if (t < B) return true;
    SpawnRubbleBurst("ball_05", &position, s, 15 * s, 0.3f * s, 0xC8C85032u, 5, 4, 1);
    // The fire's quiet flag becomes the meteor's from_above. Sizes shrink down the chain: a bomb
    // of size 10 gives outer fires of 1 and meteors of 0.7.
    if (SpawnAllocationAllowed("efEffect::CBrisaBombMeteo"))
        new (std::nothrow) CBrisaBombMeteo(1.0, &position, 0.7f * s, 30, quiet, loud);
    return false;
}

// ---- CBrisaBombMeteo

CBrisaBombMeteo::CBrisaBombMeteo(double life_, const D3DXVECTOR3* p, float s, float h, uint8_t above, uint8_t l)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), life(life_), position(*p), size(s), height(h), from_above(above), loud(l) {
    CEffectBeam* ribbon = nullptr;
    if (SpawnAllocationAllowed("CEffectBeam")) ribbon = new (std::nothrow) CEffectBeam(0xFFB47832u, s, 0.6, 1.0f, true, 5);
    if (ribbon) {
        // Only the handle is kept, since the beam can leave the effect table before the meteor
        // ends; later access goes through Beam().
        beam = ribbon->handle();
        ribbon->SetTexture("beam_00");
        ribbon->u_left = 0.5f;
        ribbon->u_right = 0.75f;
        ribbon->depth_test = false;
        ribbon->AddPoint(position + D3DXVECTOR3(0, from_above ? h : 0, 0));
        // The head outlasts the flight by the tail time. For a life of 1 s it lives 1.6 s, and the
        // fade mark 1 / 1.6 = 0.625 falls on the landing.
        const double head_life = life + tail_time;
        if (CBillboard* head = NewOwnedBillboard("ball_03", BillboardInit(position, 2 * s, 2 * s, 0xDCFF3C28u), head_life, 5)) {
            AlphaFade(head, 0, float(life / head_life));
            ribbon->AttachBillboard(head, -1);
        }
    }
    if (loud) PlayEffectSound("ef933", 100, 0);
}

// The cast relies on the constructor, which fills the handle from a CEffectBeam.
CEffectBeam* CBrisaBombMeteo::Beam() const { return static_cast<CEffectBeam*>(FindEffect(beam)); }

void CBrisaBombMeteo::Land() const {
    const float s = size;
    const D3DXVECTOR3 ground = position + D3DXVECTOR3(0, 0.1f, 0);
    SpawnFlatRing("circle_11", 0.7, &ground, 10 * s, 0xC8C85032u, 5);
    // The two landings exclude each other. The one from above passes loud on to the explosion
    // object, while the leap plays its own two sounds at the end.
    if (from_above) {
        for (int i = 0; i < 2; ++i)
            if (CPrimitive* glow = BombFlatQuad("ball_03", ground, 1.4f * s, 0xFFC86432u, 0.66)) AlphaFade(glow, 0.1f, 0.8f);
        if (SpawnAllocationAllowed("efEffect::CExplosion"))
            if (auto* blast = new (std::nothrow) CExplosion()) {
                blast->centre = ground;
                blast->size = 5 * s;
                blast->sound = loud;
                blast->flash_alpha = 1.0f;
                blast->started_flag = 0;
            }
        return;
    }
    MakeExplodeColoured(0.5, ground, 3 * s, 0, 3 * s, 0, 0x8CC85032u, 1, 0);
    SpawnRubbleBurst("stone_01", &ground, 3 * s, 12 * s, s, 0xFFFFDCC8u, 2, 2, 1);
    if (loud) {
        PlayEffectSound("ef060", 100, 0);
        PlayEffectSound("ef061", 100, 0);
    }
}

// Landing does not depend on the beam: the explosion comes at the end of the life even if the beam
// is gone or was never made.
bool CBrisaBombMeteo::Update(double dt) {
    const double t = time, L = life;
    if (ReachesMark(t, dt, L)) Land();
    if (CEffectBeam* ribbon = Beam()) {
        const double progress = t / L;
        const float u = float(progress < 1 ? std::max(progress, 0.0) : 1.0);
        // A meteor from above skips the rising half. Its beam keeps the single raised point until
        // u reaches 0.5, where the sine is 1 and the head is at full height.
        if (!from_above || u >= 0.5f) {
            // A half sine gives the leap: with height 30 the head is at 30 for u = 0.5 and at
            // about 21.2 for u = 0.75. The fabs keeps rounding near u = 1 from putting it below
            // the ground.
            const D3DXVECTOR3 head = position + D3DXVECTOR3(0, std::fabs(Sin(kPi * u)) * height, 0);
            // Points are added 60 times a second, so a frame of 1/30 s adds two at the same head.
            // After the landing u stays 1 and the points gather on the ground while the tail runs
            // out.
            for (int32_t n = BombTicks(1.0 / 60, t, dt); n > 0; --n) ribbon->AddPoint(head);
            if (t >= L / 2 && t < L)
                for (int32_t n = BombTicks(0.01, t, dt); n > 0; --n)
                    SpawnFlameLick(0.5, &head, 1.8f * size, 0xC8FF5032u);
        }
    }
    return t < L + tail_time;
}

// ---- CMolotov

CMolotov::CMolotov(const MolotovRecord& r)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      position(r.position ? *r.position : D3DXVECTOR3(0, 0, 0)),
      size(r.size),
      ring_size(r.ring_size),
      spark_interval(r.spark_interval),
      spark_life(r.spark_life),
      spark_size(r.spark_size),
      spark_speed(r.spark_speed),
      spark_count(std::min(r.spark_count, kSpawnCountCap)),
      colour(r.colour),
      spark_colour(r.spark_colour),
      kind_flag(r.kind_flag) {
    // By now a null position in the record has become the origin, and the spark count is cut to
    // kSpawnCountCap.
    resources.PreloadTexture("smoke_00");
}

void CMolotov::Spark() const {
    const float s = (0.75f + 0.5f * Fraction24()) * spark_size;
    const double life = (0.9 + 0.2 * Fraction53()) * spark_life;
    CBillboard* b = AddScreenBillboard("ball_03", BillboardInit(position, s, s, spark_colour), life, 5);
    D3DXVECTOR3 d;
    // The direction and both speeds are drawn before the null check, so a spark uses the same
    // number of random draws whether or not its billboard was made.
    RandomDirectionXZ(&d);
    const float w = spark_speed + Fraction24() * spark_speed;
    const float v = spark_speed + Fraction24() * 0.5f * spark_speed;
    if (!b) return;
    // A high hop over 70 % of the way, then a half-height hop for the rest.
    const D3DXVECTOR3 hop(d.x * w, v, d.z * w);
    b->SetTrack(kTrackPosition, TrackBounceHop, t_lerp, &hop.x);
    AlphaFade(b, 0.1f, 0.9f);
}

// For a ring size of 1, l is 2.6 and m is 0.78: the flat ring goes from about 1.25 to 4.16, while
// the model widens from 0.78 to 2.6 and sinks from a height of 2 to 0.5.
void CMolotov::Ring(int32_t kind) const {
    const D3DXVECTOR3 ground = position + D3DXVECTOR3(0, 0.1f, 0);
    const float r = ring_size, l = 2.6f * r, m = 0.3f * l;
    SpawnFlatRingFromTo("circle_18", 0.7, &ground, 1.6f * m, 1.6f * l, colour, kind, t_lerp, 0);
    const float a = RandomFloatUpTo(kTwoPi);
    // The model gets 62.5 % of the colour's alpha, cut to a whole number: 200 becomes 125.
    const D3DCOLOR band = WithAlpha(colour, uint32_t(float(AlphaOf(colour)) * 0.625f));
    CEffectModel* model = burst_parts::MakeMeshModel(ModelParams(ground, D3DXVECTOR3(m, 2 * r, m), a, band, band, 0, 0, 4, 1),
                                                     0.7, kind, 24, 1, 1.2f, 1.0f, "effect09");
    if (!model) return;
    ModelScaleTo(model, D3DXVECTOR3(l, r / 2, l), t_lerp);
    ModelAngleTo(model, a + kPi / 20);
    ModelAlphaEnvelope(model, 0.2f, 0.6f, t_pow2);
    // Back faces are drawn too, so the inner wall of the tube can be seen.
    model->cull_back = false;
}

bool CMolotov::Update(double dt) {
    const double t = time;
    const int32_t kind = kind_flag ? 3 : 5;
    for (int32_t n = BombTicks(0.01, t, dt); n > 0; --n)
        SpawnSmokePuff(0.6, &position, (0.8f + 0.4f * Fraction24()) * size, colour, nullptr, 0, 0, 1, 5, kind);
    // The count is tested again inside the loop because one long frame can cross several ticks.
    // The half-second life also limits the sparks: an interval of 0.1 s allows about five.
    if (sparks_made < spark_count)
        for (int32_t n = BombTicks(spark_interval, t, dt); n > 0 && sparks_made < spark_count; --n, ++sparks_made)
            Spark();
    if (ring_size > 0 && rings_made < 2)
        for (int32_t n = BombTicks(0.1, t, dt); n > 0 && rings_made < 2; --n, ++rings_made) Ring(kind);
    return t < 0.5;
}

}  // namespace efEffect
