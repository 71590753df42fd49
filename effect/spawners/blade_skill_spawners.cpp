/*
 * Turns a spawn call for a blade skill into billboards, effect objects and sounds. Some entries
 * pass fixed sizes, colours and counts to the knife and sword builders; others loop here and delay
 * the copies by giving them a negative start time. Where a caller supplies a count, an interval or
 * an angle in degrees, it goes through the KnifeSkill helpers before use. Creation can yield null,
 * so a result is tested before it is adjusted, and a piece that fails leaves the others to go
 * ahead.
 */
#include "effect/spawners/blade_skill_spawners.h"

#include <cmath>

#include "effect/builders/composite_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/smoke_builders.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/streak_builders.h"
#include "effect/builders/track_functions.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/slashes.h"
#include "effect/classes/sword_skills.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"

namespace {

using namespace effect_math;

void blade_sounds(std::initializer_list<const char*> names) {
    for (const char* s : names) PlayEffectSound(s, 100, 0);
}

// The knife bursts of SpawnKnifeSkill_Id166 and Id442: ring pairs 0.05 s
// apart, "circle_04" rings 0.08 s apart, two identical knife bursts at the
// rotation, then the sounds.
struct BladeBurstLook {
    // The last pair starts 0.05 * (pairs - 1) seconds after the first, so 6 pairs are spread over
    // 0.25 s.
    int pairs;
    float pair_size;
    int outer_rings;
    float outer_size;
    float rotation;
    // Refers to the names without owning them, so a look has to be used within the expression that
    // builds it, as both callers do.
    std::initializer_list<const char*> sounds;
};

// Sizes in the look are factors of the scale. With scale 2 and the values of Id166 the pairs grow
// to 4.4 and the outer rings to 5.2, and the bursts get 7.5 * 2 = 15; the rotation is passed on
// unscaled.
void blade_knife_bursts(const D3DXVECTOR3& p, float s, const BladeBurstLook& look) {
    for (int i = 0; i < look.pairs; ++i) {
        if (CBillboard* r = EmitGrowBillboard("circle_11", 0.4, p, look.pair_size * s, 0x50644BC8u, 5))
            StartAt(r, -0.05 * i);
        if (CBillboard* r = EmitGrowBillboard("circle_02", 0.4, p, look.pair_size * s, 0x80808080u, 6))
            StartAt(r, -0.05 * i);
    }
    for (int i = 0; i < look.outer_rings; ++i) {
        if (CBillboard* r = EmitGrowBillboard("circle_04", 0.4, p, look.outer_size * s, 0x50FFFFFFu, 5))
            StartAt(r, -0.08 * i);
    }
    for (int k = 0; k < 2; ++k) EmitKnifeBurst(p, s, 7.5f * s, look.rotation, 0xC8643296u);
    blade_sounds(look.sounds);
}

// The delay goes to the constructor, and start then replaces whatever time the object holds.
// Callers keep start equal to minus delay; a change to one needs the same change to the other.
void blade_nerith(const D3DXVECTOR3& p, float s, int32_t blue, double delay, double start) {
    if (auto* e = burst_parts::NewGated<efEffect::CNerithSkill7>("efEffect::CNerithSkill7", &p, s, blue, delay))
        e->time = start;
}

}  // namespace

// A count of 0 or -3 gives the fallback, which is not held to the cap; a count of 1 or more goes
// through SpawnCount.
int32_t KnifeSkillRepeats(int32_t count, int32_t fallback) {
    return count < 1 ? fallback : SpawnCount(count, kKnifeSkillRepeatCap);
}

double KnifeSkillInterval(double interval, double fallback) {
    // NaN stands for a value not given; an endless interval would put every
    // repetition but the first out of reach (and the first at 0 x infinity).
    return interval > 0 && std::isfinite(interval) ? interval : fallback;
}

// Adds a single turn, so the input is expected above -360. For b = -90 and c = -1: b becomes 270,
// then 360 - 270 = 90, which returns about 1.571. A mirror value of 0 leaves the angle alone.
float KnifeSkillMirroredAngle(float b, float c) {
    if (b < 0) b += 360.0f;
    if (c < 0) b = 360.0f - b;
    return b * kRadiansPerDegree;
}

void SpawnKnifeSkill_Id164(const D3DXVECTOR3& p, float s) { EmitKnifeHit(p, s, 0xC8643296u, 0xC8C86432u); }

void SpawnKnifeSkill_Id210(const D3DXVECTOR3& p, float s) { EmitKnifeHit(p, s, 0xC86464C8u, 0xC8C86432u); }

void SpawnKnifeSkill_Id65(const D3DXVECTOR3& p) {
    EmitKnifeSkillHit(p, 7.0f, 0);
    PlayEffectSound("sb022", 100, 0);
}

void SpawnKnifeSkill_Id211(const D3DXVECTOR3& p, float s, float degrees, float mirror) {
    EmitKnifeSkillHit(p, s, KnifeSkillMirroredAngle(degrees, mirror));
}

void SpawnKnifeSkill_Id214(const D3DXVECTOR3& p, float s) { EmitKnifeHitChain(p, s, 16, 0, 0.03); }

void SpawnKnifeSkill_Id66(const D3DXVECTOR3& p) { EmitKnifeHitChain(p, 8.0f, 16, 0, 0.03); }

void SpawnKnifeSkill_Id396(const D3DXVECTOR3& p) { EmitKnifeHitChain(p, 8.0f, 24, 1, 0.03); }

void SpawnKnifeSkill_Id236(const D3DXVECTOR3& p, float s, int32_t n, double t) {
    EmitKnifeHitChain(p, s, KnifeSkillRepeats(n, 6), 0, KnifeSkillInterval(t, 0.06));
}

// With both defaults taken this makes the same chain as Id214.
void SpawnKnifeSkill_Id237(const D3DXVECTOR3& p, float s, int32_t n, double t) {
    EmitKnifeHitChain(p, s, KnifeSkillRepeats(n, 16), 0, KnifeSkillInterval(t, 0.03));
}

// Each repetition shifts its flashes, spray, cut and sound by the same d, which keeps them
// together. With the defaults the second set comes 0.2 s after the first.
void SpawnKnifeSkill_Id235(const D3DXVECTOR3& p, float s, int32_t count, double interval) {
    const int32_t n = KnifeSkillRepeats(count, 2);
    const double t = KnifeSkillInterval(interval, 0.2);
    for (int32_t i = 0; i < n; ++i) {
        const double d = i * t;
        for (int j = 0; j < 2; ++j) {
            CBillboard* b = AddScreenBillboard("hit1", BillboardInit(p, 0, 0, 0xA06464C8u), 0.2, 5);
            // Skips this flash alone; the spray, cut and sound of the repetition still follow.
            if (!b) continue;
            SizeTo(b, 2 * s, 2 * s, t_sqrt);
            AlphaFade(b, 0, 0.7f);
            DepthTestOff(b);
            // The two delays add up: with the default interval, the second flash of the second
            // repetition starts at -0.25.
            StartAt(b, -0.05 * j - d);
        }
        EmitStreakSpray(p, 0.1f, s, 0xC8C86432u, 1.0, 12, d);
        if (auto* cut = burst_parts::NewGated<efEffect::CKnifeSkill>("efEffect::CKnifeSkill")) {
            cut->position = p;
            cut->length = 7.5f * s;
            cut->colour = 0x786464C8u;
            // Begins at 45 degrees and adds a quarter turn per repetition, so successive cuts lie
            // at right angles: 45, 135, 225, 315, then 45 again.
            cut->rotation = float(i) * kHalfPi + kPi / 4;
            cut->thickness_factor = 0.7f;
            cut->slashes_made = 0;
            cut->time = -d;
        }
        PlayEffectSound("ef908", 100, d);
    }
}

void SpawnKnifeSkill_Id166(const D3DXVECTOR3& p, float s) {
    blade_knife_bursts(p, s, {6, 2.2f, 4, 2.6f, -1.6707964f, {"sb006", "ef908", "ef909", "ef933", "ef044", "ef703"}});
}

void SpawnKnifeSkill_Id442(const D3DXVECTOR3& p, float s) {
    blade_knife_bursts(p, s, {4, 3.0f, 2, 4.6f, -1.5707964f, {"ef908", "ef909", "ef933", "ef044"}});
}

void SpawnKnifeSkill04(const D3DXVECTOR3& p, float s, float a) {
    static constexpr float kWhole[4] = {0, 0, 1, 1};
    const float turn = a + kHalfPi;
    const BillboardRecord r =
        BillboardInit(p, 0.3f * s, 0.3f * s, 0xC86464C8u, turn, D3DXVECTOR2(kHalfPi, 5 * kHalfPi), kWhole);
    if (CPrimitive* q = AddWorldQuad("wind_00", r, 0.3, 5, false, D3DXVECTOR3(0, 1, 0), false)) {
        SizeTo(q, s, s, t_lerp);
        // Ends one full turn below the starting angle, so the quad finishes in the orientation it
        // began with.
        RotationTo(q, turn - kTwoPi);
        // Equal values at both ends hold the radius at 0.5 for the whole track.
        const float radius[2] = {0.5f, 0.5f};
        q->SetTrack(kTrackPivot, TrackPolarVec2, t_lerp, radius);
        AlphaFade(q, 0.1f, 0.7f);
        DepthTestOff(q);
    }
    // Moves the cut 0.8 * s from the point along the angle: a = 0 goes towards +z, a quarter turn
    // towards +x. The cut is requested even if the quad could not be made.
    const D3DXVECTOR3 at = p + D3DXVECTOR3(Sin(a), 0, Cos(a)) * (0.8f * s);
    burst_parts::NewGated<efEffect::CKnifeSkill04>("efEffect::CKnifeSkill04", at, s, -0.15);
    PlayEffectSound("ef907", 100, 0);
}

void SpawnSwordSkill_Id201(const D3DXVECTOR3& p, float s, float a) {
    burst_parts::NewGated<efEffect::CSwordSkill>("efEffect::CSwordSkill", &p, s, 1.5f * s, a, uint8_t(0));
}

void SpawnSwordSkill_Id202(const D3DXVECTOR3& p, float s, float a) {
    burst_parts::NewGated<efEffect::CSwordSkill>("efEffect::CSwordSkill", &p, s, 2.5f * s, a, uint8_t(1));
}

void SpawnSwordSkill04(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 2; ++i) {
        if (CBillboard* r = EmitGrowBillboard("circle_11", 0.4, p, 2 * s, 0x64C85032u, 5)) StartAt(r, -0.08 * i);
    }
    EmitGrowBillboard("circle_04", 0.4, p, 4 * s, 0x64FFFFFFu, 5);
    burst_parts::NewGated<efEffect::CSwordSkill04>("efEffect::CSwordSkill04", &p, s);
}

void SpawnSwordSkill05_Id205(const D3DXVECTOR3& p, float s) {
    EmitSwordSkill05Burst(p, s);
    PlayEffectSound("ef077", 100, 0);
}

void SpawnSwordSkill05_Id260(const D3DXVECTOR3& p, float s) { EmitSwordSkill05Burst(p, s); }

void SpawnSwordSkill05_Id262(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 100; ++i) {
        // w falls between 0.32 * s and 0.4 * s, and the puff is placed between half of w and w
        // from the point. Its start lags by 0.01 s per index, so the last of the 100 starts at
        // 0.99 s.
        const float w = RandomFloat(0.4f, 0.5f) * 0.8f * s;
        D3DXVECTOR3 dir;
        RandomDirectionXZ(&dir);
        const D3DXVECTOR3 at = p + dir * RandomFloat(w / 2, w);
        if (CBillboard* puff = EmitRisingSmoke(0.4, at, w / 3, 2 * s, 0x64C83232u, 10.0f, 5)) StartAt(puff, -0.01 * i);
    }
    EmitFlareSprayAt(p, s, 0);
    EmitSwordSkill05Burst(p, s);
    PlayEffectSound("ef077", 100, 0);
}

void SpawnNerithSkill7_Id203(const D3DXVECTOR3& p, float s) { blade_nerith(p, s, 1, 0, 0); }

void SpawnNerithSkill7_Id351(const D3DXVECTOR3& p, float s, double delay) { blade_nerith(p, s, 0, delay, -delay); }

void SpawnNerithSkill7_Id470(const D3DXVECTOR3& p, float s) {
    // The ring keeps its distance of 15 whatever the scale.
    for (int i = 0; i < 7; ++i) {
        D3DXVECTOR3 dir;
        // Seven even steps of about 51.4 degrees; the angle stops short of a full turn, so no two
        // objects share a place.
        DirectionXZ(&dir, float(i) * kTwoPi / 7.0f);
        blade_nerith(p + dir * 15.0f, s, 1, 1.0, -1.0);
    }
    // An eighth object at the centre, delayed by the same second as the ring.
    blade_nerith(p, s, 1, 1.0, -1.0);
    PlayEffectSound("ef077", 100, 0);
    // These two sounds get the 1.0 s delay of the objects, while "ef077" above gets none; change
    // the three delays together.
    PlayEffectSound("ef146b", 100, 1.0);
    PlayEffectSound("ef930b", 100, 1.0);
}
