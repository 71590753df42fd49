/*
 * Emits the sights and sounds of sword techniques from four timed effects. A constructor or an
 * Update call makes quads, ring models, smoke and lightning that then live out their own lives;
 * the effects keep no pointer to them, so an effect may end while its parts still show. The
 * helpers in sword_skill_parts build the rings, pillars and glows that several of the classes
 * share. Every Update derives its spawns from the inherited time and the frame's dt. A part that
 * cannot be made is skipped and the rest goes on.
 */
#include "effect/classes/sword_skills.h"

#include <cmath>

#include "effect/builders/model_builders.h"
#include "effect/builders/particle_builders.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/effect_builders.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_model.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"

namespace efEffect {

namespace sword_skill_parts {

using namespace effect_math;

const D3DXVECTOR3 kUp(0, 1, 0);
// As alpha, red, green and blue this is 120, 100, 100, 200.
constexpr D3DCOLOR kBlueGlow = 0x786464C8u;

void PlaySounds(std::initializer_list<const char*> names, double delay) {
    for (const char* name : names) PlayEffectSound(name, 100, delay);
}

// A ring model of kind 5: both colours `colour`, colour 0 then made
// transparent, the texture rectangle (0, 0)-(u_max, 1), back faces drawn and
// an alpha envelope in over 20 % and out from 80 %. Null when the model
// cannot be allocated, or when its mesh cannot be built: that model stays
// and plays out its life without mesh, texture or tracks.
CEffectModel* RingModel(double life, const D3DXVECTOR3& at, const D3DXVECTOR3& scale, float angle, D3DCOLOR colour,
                        float u_max) {
    CEffectModel* m = NewEffectModel(ModelParams(at, scale, angle, colour, colour, 0, 0, u_max, 1), life, 5);
    if (!m) return nullptr;
    m->params.color0 = WithAlpha(m->params.color0, 0);
    m->cull_back = false;
    if (!m->model.BuildCylinder(12, 1, 1.5f, 1.0f)) return nullptr;
    m->SetTexture("effect09");
    effect_steps::ModelAlphaEnvelope(m, 0.2f, 0.8f);
    return m;
}

// The rising ring of the pillar skills: it widens from (0.3 s, 1.2 s, 0.3 s)
// to (s, 0.3 s, s) and turns a tenth of pi over 0.4 s.
CEffectModel* RisingRing(const D3DXVECTOR3& at, float s, D3DCOLOR colour) {
    const float r0 = RandomFloatUpTo(kTwoPi);
    CEffectModel* m = RingModel(0.4, at, D3DXVECTOR3(0.3f * s, 1.2f * s, 0.3f * s), r0, colour, 2);
    if (!m) return nullptr;
    effect_steps::ModelScaleTo(m, D3DXVECTOR3(s, 0.3f * s, s), t_lerp);
    // The target is an absolute angle, so the random start r0 is added to make the turn 18 degrees
    // from wherever the ring began.
    effect_steps::ModelAngleTo(m, r0 + 0.31415927f);
    return m;
}

// The pillar of light: a thin upright quad that widens and narrows again
// while its texture scrolls, turned towards the camera.
CPrimitive* Pillar(const char* texture, double life, const D3DXVECTOR3& at, float s, float width) {
    // s divides here and must not be zero; with s = 2.5 the texture rectangle ends at v = 8.
    const float uv[4] = {0.25f, 0, 0.5f, 20 / s};
    CPrimitive* q = AddWorldQuad(texture, BillboardInit(at, 0, 40, 0xA0FFFFFFu, 0, D3DXVECTOR2(0, 1), uv), life, 5,
                                 false, kUp, false);
    if (!q) return nullptr;
    SizeTo(q, width, 40, EasePlateau05_70);
    // Both v values move at the same rate, so the texture window slides without stretching.
    const float drift[4] = {0, -5, 0, -5};
    q->SetTrack(kTrackRect, TrackRateVec4, t_lerp, drift);
    q->face_camera = 1;
    return q;
}

// The three glows of a pillar, growing to s, 1.2 s and 1.44 s and back.
void PillarGlows(double life, const D3DXVECTOR3& at, float s, D3DCOLOR colour, double start, uint8_t depth_test) {
    // With s = 2.5 the three sizes are 2.5, 3 and 3.6.
    for (const float g : {s, 1.2f * s, 1.44f * s}) {
        CPrimitive* glow = AddWorldQuad("ball_02", BillboardInit(at, 0, 0, colour), life, 5, false, kUp, false);
        if (!glow) continue;
        SizeTo(glow, g, g, EasePlateau05_70);
        // A negative start makes the glow wait that long, which is how CNerithSkill7 passes on its
        // delay.
        StartAt(glow, start);
        glow->depth_test = depth_test;
    }
}

}  // namespace sword_skill_parts

// ---- CSwordSkill

CSwordSkill::CSwordSkill(const D3DXVECTOR3* position_, float blade_length_, float size_, float angle_,
                         uint8_t lightning_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      position(*position_),
      blade_length(blade_length_),
      size(size_),
      angle(angle_),
      lightning(lightning_) {
    sword_skill_parts::PlaySounds({"ef908", "ef933", "ef060"}, 0);
}

// The time read here already includes dt. A long frame can hold several ticks, and the loops make
// up for all that fell into it.
bool CSwordSkill::Update(double dt) {
    const double t = time;
    const float L = blade_length, S = size;
    const D3DXVECTOR3 blade(effect_math::Sin(angle), 0, effect_math::Cos(angle));
    const D3DXVECTOR3 tip = position + blade * L;
    if (ring_count < 3) {
        const int32_t n = CountPeriodicTicks(0.1, t, dt);
        // The limit is tested again inside the loop because one long frame can bring more ticks
        // than there are rings left: five ticks in the first frame still make three rings.
        for (int32_t k = 0; k < n && ring_count < 3; ++k) {
            // The ring is stretched to L - 2 along z and turned by the blade's angle, so it lies
            // along the blade. The blade must be longer than 2 for that length to be positive.
            // With L = 10 and S = 2.5 the scale goes from (1, 1, 8) to (0.1, 2.5, 8).
            if (CEffectModel* ring = sword_skill_parts::RingModel(0.4, tip, D3DXVECTOR3(1, 0.1f * L, L - 2), angle,
                                                                  sword_skill_parts::kBlueGlow, 3)) {
                effect_steps::ModelScaleTo(ring, D3DXVECTOR3(0.1f, S, L - 2), t_rsin);
                const float drift[4] = {0.5f, 0, 0.5f, 0};
                ring->SetTrack(kModelRect, TrackRateVec4, t_lerp, drift);
            }
            if (CPrimitive* glow = AddWorldQuad(
                    "ball_02", BillboardInit(tip, 1.5f, 1.5f * (L - 2), sword_skill_parts::kBlueGlow, angle), 0.4, 5,
                    false, sword_skill_parts::kUp, false))
                AlphaFade(glow, 0.2f, 0.8f);
            // With L = 10 the circle opens from 0 by 8 to 1.4 by 9.6.
            if (CPrimitive* circle =
                    AddWorldQuad("circle_11", BillboardInit(tip, 0, L - 2, sword_skill_parts::kBlueGlow, angle), 0.4, 5,
                                 false, sword_skill_parts::kUp, false)) {
                SizeTo(circle, 1.4f, 1.2f * (L - 2), t_sqrt);
                AlphaFade(circle, 0, 0.8f);
            }
            // Counted even when a part could not be made, so failures do not lengthen the ring
            // phase.
            ++ring_count;
        }
    }
    if (t >= 0.1) {
        for (int32_t n = CountPeriodicTicks(0.02, t, dt); n > 0; --n) {
            const double life = RandomDouble(0.2, 0.3);
            // The ranges are written for a size of 2.5 and scale linearly from there: S = 5
            // doubles them.
            const float w = RandomFloat(0.02f, 0.06f) * S / 2.5f;
            const float h = RandomFloat(0.4f, 0.8f) * S / 2.5f;
            const float f = RandomFloat(0.7f, 0.9f);
            const float k = RandomFloat(-1, 1);
            // k * f lies between -0.9 and 0.9, so streaks start between 0.1 L and 1.9 L along the
            // blade line. The end point is 1.2 times as far from the tip and higher: with L = 10,
            // k = 0.5 and f = 0.8 a streak goes from 4 to 4.8 past the tip while it rises.
            const D3DXVECTOR3 from = tip + blade * (k * f * L);
            const D3DXVECTOR3 to = tip + blade * (1.2f * k * f * L) + D3DXVECTOR3(0, RandomFloat(0.6f, 0.9f) * S, 0);
            CPrimitive* streak = AddWorldQuad("effect06", BillboardInit(from, w, h, 0x646464C8u), life, 5, false,
                                              sword_skill_parts::kUp, false);
            if (streak) FlyAlong(streak, from, to);
        }
    }
    // True only in the update whose frame crosses 0.1 s, so the bolts are made once.
    if (lightning && effect_steps::ReachesMark(t, dt, 0.1)) {
        // The ends lie evenly about the tip: for L = 10 they are 3 and 17 from the position, so
        // the middle is the tip itself. The three bolts share these ends and differ only in how
        // far their middle point is lifted.
        const D3DXVECTOR3 a = position + blade * (0.3f * L), b = position + blade * (1.7f * L);
        const D3DXVECTOR3 middle = (a + b) * 0.5f;
        for (const float k : {0.3f, 0.6f, 0.9f}) {
            const D3DXVECTOR3 over(middle.x, middle.y + k * S, middle.z);
            if (::CLightningVolt* bolt = CreateLightningVolt(0.5, a, over, b, 0.1f * L, true, 0.4f * L, 0, 5))
                bolt->tapered = true;
        }
        sword_skill_parts::PlaySounds({"ef153", "ef931"}, 0);
    }
    return t < 0.6;
}

// ---- CSwordSkill04

CSwordSkill04::CSwordSkill04(const D3DXVECTOR3* position_, float size_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), position(*position_), size(size_) {
    // The in-class duration is already set when this body runs. Only the pillar and glows use it;
    // Update ends by counting rings, so the effect can go before they do.
    sword_skill_parts::Pillar("beam_02", duration, position, size, 0.25f * size);
    sword_skill_parts::PillarGlows(duration, position, size, 0xA0C85032u, 0, 1);
    sword_skill_parts::PlaySounds({"ef909", "ef077", "ef933", "ef931", "ef803", "ef063", "ef064", "ef072"}, 0);
}

bool CSwordSkill04::Update(double dt) {
    const double t = time;
    const float s = size;
    for (int32_t n = CountPeriodicTicks(0.1, t, dt); n > 0; --n) {
        sword_skill_parts::RisingRing(position, s, 0x78C85032u);
        // The increment comes first, so the sixth ring gives 6 > 5 and ends the effect; any
        // further ticks and this frame's smoke are dropped.
        if (++ring_count > 5) return false;
    }
    for (int32_t n = CountPeriodicTicks(0.01, t, dt); n > 0; --n) {
        // Puffs start on a band around the position: with s = 2.5, d is 0.8 to 1.0 and e lies
        // between half of d and d, so none starts closer than 0.4.
        const float d = RandomFloat(0.4f, 0.5f) * 0.8f * s;
        const float e = RandomFloat(0.5f * d, d);
        D3DXVECTOR3 direction;
        RandomDirectionXZ(&direction);
        const D3DXVECTOR3 at = position + direction * e;
        SpawnRisingSmoke(0.4, &at, d / 3, 4 * s, 0x64C83232u, 10, 5);
    }
    return true;
}

// ---- CSwordSkill05

CSwordSkill05::CSwordSkill05(double duration_, const D3DXVECTOR3& centre_, float radius_, float puff_size_,
                             float turns_)
    : CEffect(16, 1, 1, 0, kRegisterUnheld),
      duration(duration_),
      centre(centre_),
      radius(radius_),
      puff_size(puff_size_),
      turns(turns_) {}

bool CSwordSkill05::Update(double dt) {
    const double t = time;
    // More turns give a shorter step, so one turn keeps the same number of pairs: 2 turns in 1 s
    // give a step of 0.005 s, 200 pairs in all and 100 per turn. turns must be positive.
    const double step = 0.01 / double(turns);
    for (int32_t n = CountPeriodicTicks(step, t, dt); n > 0; --n) {
        // Progress comes from the count of pairs, not from the clock, so several pairs made in one
        // long frame spread along the spiral instead of landing on one spot. With duration 1,
        // turns 2 and 50 pairs out, c is 0.25, r is 0.625 of the radius and phi is pi.
        const float c = float(emitted * step / duration);
        const float r = (0.5f * c + 0.5f) * radius;
        const float phi = turns * effect_math::kTwoPi * c;
        const D3DXVECTOR3 offset(effect_math::Sin(phi) * r, 0, effect_math::Cos(phi) * r);
        for (const D3DXVECTOR3& at : {centre + offset, centre - offset})
            SpawnSmokePuff(0.5, &at, puff_size, 0xC8C85032u, nullptr, 0, 0.0, 1, 5.0f, 5);
        ++emitted;
    }
    return t < duration;
}

// ---- CNerithSkill7

CNerithSkill7::CNerithSkill7(const D3DXVECTOR3* position_, float size_, int32_t blue_, double a)
    : CEffect(16, 1, 1, 0, kRegisterUnheld), position(*position_), size(size_), blue(blue_) {
    const float s = size, c = 0.25f * s;
    // depth_test still holds its in-class 0 here, so the parts made in this constructor get 0. A
    // value set later reaches only the ring models made in Update.
    const uint8_t depth = depth_test != 0 ? 1 : 0;
    if (CPrimitive* pillar = sword_skill_parts::Pillar(blue ? "beam_00" : "beam_02", duration, position, s, c)) {
        StartAt(pillar, -a);
        pillar->depth_test = depth;
    }
    sword_skill_parts::PillarGlows(duration, position, s, blue ? 0xA06464C8u : 0xA0C86432u, -a, depth);
    // The strikes stand on the x and z axes, a quarter of the size from the centre: 1 unit for a
    // size of 4.
    for (const D3DXVECTOR3& foot :
         {D3DXVECTOR3(c, 0, 0), D3DXVECTOR3(-c, 0, 0), D3DXVECTOR3(0, 0, c), D3DXVECTOR3(0, 0, -c)}) {
        ::CLightningVolt* strike = CreateLightningStrike(duration, position + foot, 40, 0.35f * c, true, false, 5);
        if (!strike) continue;
        // A clock below zero holds the strike back for a seconds, in step with the pillar and
        // glows.
        strike->time = -a;
        strike->tapered = true;
        strike->depth_test = depth_test != 0;
        if (!blue) strike->SetTexture("thunder_04");
    }
    if (a > 0) {
        // This glow starts at once and spans the wait plus one second. For a = 0.5, m is 1.5: it
        // is full at a third of its life, just as the pillar starts, and fades from two thirds, 1
        // s in.
        const double m = a + 1.0;
        CPrimitive* glow = AddWorldQuad("ball_02", BillboardInit(position, s, s, blue ? 0xFF6464C8u : 0xFFC86432u), m,
                                        5, false, sword_skill_parts::kUp, false);
        if (glow) {
            AlphaFade(glow, float(a / m), float((m - 0.5) / m));
            glow->depth_test = depth;
        }
    }
    sword_skill_parts::PlaySounds({"ef909", "ef153", "ef933", "ef931", "ef930b", "ef803"}, a);
}

// The constructor does not shift this object's own time by the delay, so these rings follow the
// effect's clock as it stands.
bool CNerithSkill7::Update(double dt) {
    const double t = time;
    const float s = size;
    if (effect_steps::ReachesMark(t, dt, 0.01)) {
        const D3DCOLOR ring = blue ? 0x646464C8u : 0x64C86432u;
        SpawnGrowingRing("circle_11", 0.4, &position, 2 * s, ring, 5);
        // A second ring of the same look starts 0.08 s later and trails the first.
        if (CBillboard* late = SpawnGrowingRing("circle_11", 0.4, &position, 2 * s, ring, 5)) StartAt(late, -0.08);
        SpawnGrowingRing("circle_04", 0.4, &position, 4 * s, 0x64FFFFFFu, 5);
    }
    for (int32_t n = CountPeriodicTicks(0.1, t, dt); n > 0; --n) {
        if (CEffectModel* m = sword_skill_parts::RisingRing(position, s, blue ? 0x786464C8u : 0x78C86432u))
            m->depth_test = depth_test != 0;
        // The old count is compared, so the ring that finds 8 is the ninth, already made when the
        // effect ends.
        if (ring_count++ >= 8) return false;
    }
    return true;
}

}  // namespace efEffect
