/*
 * Composes whole blows: each function layers flashes, rings and streaks from the other builders
 * and, for cuts, adds an effect object that draws the slash. GrowFlash and CutObject take a start,
 * where negative means later, while the public functions take a positive delay and negate it.
 * SingleStrike holds what the kill and knife strikes have in common. All parts of a blow, later
 * ones included, are created in the same call and wait on their own start times, so nothing has to
 * be called again.
 */
#include "effect/builders/hit_builders.h"

#include <cmath>

#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/streak_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/skill_hits.h"
#include "effect/classes/slashes.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "effect/spawners/billboard_spawners.h"

namespace {

using namespace effect_math;

// A screen flash of this family: kind 5, from nothing to (s, s) with t_sqrt,
// alpha fade (0, 0.7), depth test off.
CBillboard* GrowFlash(const char* texture, const D3DXVECTOR3& p, float s, D3DCOLOR colour, double life, double start) {
    CBillboard* b = AddScreenBillboard(texture, BillboardInit(p, 0, 0, colour), life, 5);
    if (!b) return nullptr;
    SizeTo(b, s, s, t_sqrt);
    AlphaFade(b, 0, 0.7f);
    DepthTestOff(b);
    StartAt(b, start);
    return b;
}

// The slash objects have no values of their own at construction: the base
// values are those of every spawned object and the fields are written in place.
template <class Slash>
Slash* CutObject(const char* class_name, const D3DXVECTOR3& p, float length, D3DCOLOR colour, float rotation,
                 float width_factor, double start) {
    // The gate may refuse the object, so null is a normal result and the rest of the blow still
    // shows.
    Slash* e = burst_parts::NewGated<Slash>(class_name);
    if (!e) return nullptr;
    e->position = p;
    e->length = length;
    e->colour = colour;
    e->rotation = rotation;
    e->thickness_factor = width_factor;
    e->slashes_made = 0;
    // A start of 0 keeps the time the object was constructed with.
    if (start != 0) e->time = start;
    return e;
}

// The kill and knife strikes share everything but the glows, the spray's reach,
// the object and the sounds.
template <class Slash>
void SingleStrike(const D3DXVECTOR3& p, float a, D3DCOLOR b, D3DCOLOR c, bool glows, float reach_factor,
                  const char* class_name, const char* sound1, const char* sound2) {
    // Everything is built on 0.8 of the size: with a = 10, a1 is 8, the rings and flashes grow to
    // 16 and the cut is 60 long.
    const float a1 = 0.8f * a;
    const float d = 2.0f * a1;
    const uint32_t alpha = AlphaOf(b);
    for (int i = 0; i < 2; ++i) {
        if (glows) {
            // Glow and ring of the same index start together, the second pair 0.05 s after the
            // first.
            if (CBillboard* g = EmitGrowBillboard("ball_03", 0.4, p, d, 0x78F0F0F0u, 6)) StartAt(g, -0.05 * i);
        }
        if (CBillboard* r = EmitGrowBillboard("circle_11", 0.4, p, d, AlphaHalved(b), 5)) StartAt(r, -0.05 * i);
    }
    // Four fifths of the alpha, divided first so that it is a multiple of 4: 255 gives 51 * 4 =
    // 204, and the cut below gets 51 * 3 = 153.
    for (int j = 0; j < 2; ++j) GrowFlash("hit1", p, d, WithAlpha(b, 4 * (alpha / 5)), 0.2, -0.05 * j);
    EmitStreakSpray(p, 0.1f, reach_factor * a1, c, 1.0, 12, 0);
    CutObject<Slash>(class_name, p, 7.5f * a1, WithAlpha(b, 3 * (alpha / 5)), -0.1f, 1.0f, 0);
    PlayEffectSound(sound1, 100, 0);
    PlayEffectSound(sound2, 100, 0);
}

}  // namespace

void EmitHitFlash(const D3DXVECTOR3& p, float x, D3DCOLOR colour, double delay) {
    // The sizes and texture order match the cores of EmitHitFlashStretched, here without any
    // stretch or rotation.
    GrowFlash("ball_02", p, 0.4f * x, colour, 0.2, -delay);
    GrowFlash("ball_02", p, 0.9f * x, colour, 0.2, -delay);
    GrowFlash("hit1", p, 1.2f * x, colour, 0.2, -delay);
}

void EmitKillHit(const D3DXVECTOR3& p, float a, D3DCOLOR b, D3DCOLOR c) {
    SingleStrike<efEffect::CKillHit>(p, a, b, c, true, 1.5f, "efEffect::CKillHit", "sb021", "sb023");
}

void EmitKnifeHit(const D3DXVECTOR3& p, float a, D3DCOLOR b, D3DCOLOR c) {
    SingleStrike<efEffect::CKnifeSkill>(p, a, b, c, false, 1.0f, "efEffect::CKnifeSkill", "ef908", "sb020");
}

void EmitKnifeHitChain(const D3DXVECTOR3& p, float a, int32_t count, uint8_t streak, double interval) {
    const int32_t n = SpawnCount(count);
    for (int32_t k = 0; k < n; ++k) {
        // The strike's delay goes as t to the streaks and the sound but negated to the flashes and
        // the cut. With an interval of 0.2, the third strike has t = 0.4: its flashes start at
        // -0.4 and -0.45, its cut at -0.4.
        const double t = k * interval;
        const float g = RandomFloatUpTo(kTwoPi);
        D3DXVECTOR3 dir;
        DirectionXZ(&dir, g);
        // Every strike lies on a circle of 1.4 x size about the position, raised by 0.7 x size;
        // only the angle is random.
        const D3DXVECTOR3 q = p + dir * (1.4f * a) + D3DXVECTOR3(0, 0.7f * a, 0);
        for (int j = 0; j < 2; ++j) GrowFlash("hit1", q, 2.0f * a, 0xA06464C8u, 0.2, -(0.05 * j + t));
        EmitStreakSpray(q, 0.1f, a, 0xC8C86432u, 1.0, 12, t);
        if (streak) EmitStreakBurstUpright(q, 0.8f * a, 0x786464C8u, 0.8, 16, 0.7f, t);
        CutObject<efEffect::CKnifeSkill>("efEffect::CKnifeSkill", q, 7.5f * a, 0x786464C8u, RandomFloatUpTo(kTwoPi),
                                         0.7f, -t);
        PlayEffectSound("ef908", 100, t);
    }
}

void EmitGlintScatter(const D3DXVECTOR3& p, float b, D3DCOLOR c) {
    for (int i = 0; i < 32; ++i) {
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // The root pushes the rolls outwards: a roll of 0.25 gives half the full reach. With b =
        // 10 that makes r = 4, and the glint slides from 2 to 3.6 along its direction.
        const float r = std::sqrt(RandomFloatUpTo(1.0f)) * 0.8f * b;
        // The glint's size is absolute and does not scale with b, unlike its reach.
        const float s = RandomFloat(0.15f, 1.2f);
        CBillboard* g = AddScreenBillboard("ball_02", BillboardInit(p + d * (0.5f * r), 0.5f * s, 0.5f * s, c), 0.4, 5);
        if (!g) continue;
        PositionTo(g, p + d * (0.9f * r), t_lerp);
        SizeTo(g, s, s, t_sqrt);
        AlphaFade(g, 0.1f, 0.7f);
        DepthTestOff(g);
        StartAt(g, RandomDouble(0, -0.2));
    }
}

efEffect::CKnifeSkill* EmitKnifeBurst(const D3DXVECTOR3& p, float b, float length, float rotation, D3DCOLOR c) {
    // The sparks and rings have fixed colours; the given colour goes to the streaks at half alpha,
    // the glints at full alpha and the cut at three fifths.
    EmitSparkPop(p, b, 0xC8C86432u, 0);
    for (int i = 0; i < 3; ++i) {
        if (CBillboard* r = EmitGrowBillboard("circle_30", 0.3, p, 1.6f * b, 0x64C86496u, 5)) StartAt(r, -0.05 * i);
    }
    EmitStreakBurstUpright(p, 1.4f * b, WithAlpha(c, AlphaOf(c) / 2), 1.2, 24, 1.0f, 0);
    EmitGlintScatter(p, b, c);
    return CutObject<efEffect::CKnifeSkill>("efEffect::CKnifeSkill", p, length, WithAlpha(c, 3 * (AlphaOf(c) / 5)), rotation, 1.0f, 0);
}

double EmitTripleSlash(const D3DXVECTOR3& p, float a, float angle, D3DCOLOR glow, D3DCOLOR core) {
    D3DXVECTOR3 h = CurrentApplicationCamera().view_direction;
    // Dropping the height keeps only the camera's heading, so a tilted view does not tilt the line
    // of slashes.
    h.y = 0;
    D3DXVec3Normalize(&h, &h);
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXMATRIX m;
    MakeRotationBetween(&m, &z, &h);
    // The line on which the slashes lie is turned 0.4 pi, or 72 degrees, back from the slash
    // angle, so they sit side by side instead of end to end. It has no z part, so after the
    // rotation it lies across the view's heading.
    const float e = angle - 1.2566371f;
    const D3DXVECTOR3 local(float(std::sin(double(e))), float(std::cos(double(e))), 0);
    D3DXVECTOR3 v;
    D3DXVec3TransformNormal(&v, &local, &m);
    v *= 0.6f * a;
    // The slashes run from -v to +v while they shrink from 1.1 to 0.6 of the size, each 0.025 s
    // after the one before. The returned value is thus the moment the middle one starts.
    EmitHitFlashStretched(p - v, 1.1f * a, angle, glow, core, 1.0f, 1, 0);
    EmitHitFlashStretched(p, 0.8f * a, angle, glow, core, 1.0f, 1, 0.025);
    EmitHitFlashStretched(p + v, 0.6f * a, angle, glow, core, 1.0f, 1, 0.05);
    return 0.025;
}

void MakeSkillHit10(const D3DXVECTOR3& p, float x, double delay) {
    for (int i = 0; i < 2; ++i) {
        // No axis is given, so the rings stand upright in the world instead of facing the camera.
        // With a delay of 0.1 they start at -0.1 and -0.18.
        if (CBillboard* r = EmitGrowQuad("circle_04", 0.4, p, 2.0f * x, 0x64FFFFFFu, 5, nullptr))
            StartAt(r, -(0.08 * i + delay));
    }
    // The object starts together with the first ring; its result is not needed, so a refused
    // object simply leaves the rings alone.
    burst_parts::NewGated<efEffect::CSkillHit10>("efEffect::CSkillHit10", p, 0.1f * x, 1, -delay);
}
