/*
 * Builds fires, explosions and shearing hits out of the shared builders plus class objects made
 * through burst_parts::NewGated, and plays their sounds. The helpers in the unnamed namespace hold
 * what several spawners have in common, so the public functions mostly choose sizes, colours and
 * flags. A sequence is laid out in one call: each later part is created at once with a negative
 * time, which makes it wait that many seconds. Pointers written through are tested for null first,
 * so a part that was not made drops out and the rest of the effect goes on.
 */
#include "effect/spawners/flame_explosion_spawners.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "effect/builders/composite_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/impact_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/builders/object_makers.h"
#include "effect/builders/scatter_builders.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/streak_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/charge_auras.h"
#include "effect/classes/combo_hits.h"
#include "effect/classes/skill_hits.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"

namespace {

using namespace effect_math;

// D3DCOLOR packs alpha, red, green and blue from the top byte down, so 0xA0C85032 is alpha 160
// with red 200, green 80 and blue 50.
constexpr D3DCOLOR kFlameRed = 0xA0C85032u;
constexpr D3DCOLOR kFlameSparkRed = 0xC8F0321Fu;

// One delay covers the whole list, so cues meant for different moments need separate calls, as at
// the end of SpawnFire_Id435.
void flame_sounds(std::initializer_list<const char*> names, double delay = 0) {
    for (const char* s : names) PlayEffectSound(s, 100, delay);
}

// One CFire with the parameter record in its order; null when not made.
efEffect::CFire* flame_fire(const D3DXVECTOR3& p, float flame, float ring, double interval, double spark_life,
                            float spark_size, float spark_height, int32_t sparks, D3DCOLOR colour, D3DCOLOR spark_colour,
                            uint8_t kind3) {
    return burst_parts::NewGated<efEffect::CFire>("efEffect::CFire", &p, flame, ring, interval, spark_life, spark_size,
                                                  spark_height, sparks, colour, spark_colour, kind3);
}

efEffect::CMolotov* flame_molotov(const D3DXVECTOR3& p, float s, float ring, double interval, double spark_life,
                                  int32_t sparks) {
    efEffect::MolotovRecord r;
    // The record stores the address of the caller's vector, not a copy, so p has to stay valid at
    // least until the constructor has run.
    r.position = &p;
    r.size = s;
    r.ring_size = ring;
    r.spark_interval = interval;
    r.spark_life = spark_life;
    // The constant keeps sparks above 0.3 for any positive scale, while their speed is purely
    // proportional: s = 2 gives size 0.4 and speed 6.
    r.spark_size = s / 20 + 0.3f;
    r.spark_speed = 3 * s;
    r.spark_count = sparks;
    r.colour = kFlameRed;
    r.spark_colour = kFlameSparkRed;
    r.kind_flag = 0;
    return burst_parts::NewGated<efEffect::CMolotov>("efEffect::CMolotov", r);
}

// The one fire of SpawnFire_Id60 and SpawnFire_Id222 (a = scale / 6); the
// larger sounds join from scale 5 and 7.
void flame_scaled_fire(const D3DXVECTOR3& p, float s, D3DCOLOR colour, D3DCOLOR spark_colour,
                       std::initializer_list<const char*> sounds) {
    // Flame, ring, spark size and spark height share this factor: s = 6 gives a = 1 and a flame of
    // 3, s = 5 gives about 0.83 and a flame of 2.5. Times and the spark count of 13 do not scale.
    const float a = s / 6;
    flame_fire(p, 3 * a, 3 * a, 0.035, 1.4, 0.45f * a, 9 * a, 13, colour, spark_colour, 1);
    flame_sounds(sounds);
    // The two tests are independent, so from scale 7 both extra sounds play on top of the list.
    if (s >= 5) PlayEffectSound("ef704", 100, 0);
    if (s >= 7) PlayEffectSound("ef703", 100, 0);
}

// The hit sparks, burst, double ring, ball scatter and the alpha-0 explode
// of SpawnExplode_Id295 and SpawnExplode_Id296 (with the upright fragments).
void flame_blast(const D3DXVECTOR3& p, float s, bool fragments) {
    EmitHitFlash(p, s, 0xDCC83232u, 0);
    EmitGlowStreakSpray(p, 0.15f, 1.1f * s, 0x8CC85032u, 0.6, 8, 0);
    // The flag is read twice, here and for "ef060" below; the upright burst and its sound belong
    // together.
    if (fragments) EmitStreakBurstUpright(p, 1.2f * s, 0xF0C83232u, 0.8, 12, 0.5f, 0);
    EmitDoubleRing(p, 0.8f * s, 0xC8C85032u, 0);
    EmitBallScatter(0.5, p, 0.6f * s, 0xA0C85032u);
    MakeExplodeColoured(0.4, p, 0.3f * s, 0.3f * s, 0.8f * s, 1, 0x00C85032u, -1, 1);
    flame_sounds({"sb002", "sb005", "ef061"});
    if (fragments) PlayEffectSound("ef060", 100, 0);
}

// Only the two explosions and the closing streaks take the caller's colours. The ring and the
// white flares look the same in both variants.
void flame_shear(const D3DXVECTOR3& p, float s, D3DCOLOR explode_colour, D3DCOLOR spark_colour) {
    MakeModelRing(0.5, p, 1.8f * s, 0xFFC86432u, 0x3C6464C8u, nullptr, 1.0f);
    MakeExplodeColoured(0.4, p, 0.3f * s, 0, 0.3f * s, 1, explode_colour, 1, 0);
    MakeExplodeColoured(0.4, p, 0.3f * s, 0.3f * s, 0.5f * s, 1, explode_colour, 1, 0);
    for (int i = 0; i < 24; ++i) {
        // Each random value gets its own local, which fixes the order of the draws; inside one
        // argument list C++ leaves that order open.
        const double life = RandomDouble(0.4, 0.5);
        // The factors multiply out to 0.84 to 1.365 times s, and spread is then 0.2 to 2 percent
        // of that length.
        const float g = RandomFloat(1.6f, 2.6f) * 1.5f * 0.35f * s;
        const float spread = RandomFloat(0.002f, 0.02f) * g;
        const uint32_t alpha = RandomUintRange(160, 240);
        const float angle = RandomFloat(0, kTwoPi);
        const float last = RandomFloat(2.7f, 3.2f);
        const double start = RandomDouble(-0.2, 0);
        if (CBillboard* b = EmitFlareGrow(life, p, g, spread, WithAlpha(0xFFFFFFu, alpha), angle, last))
            StartAt(b, start);
    }
    EmitStreakSpray(p, 0.3f, 1.2f * s, spark_colour, 1, 12, 0);
    burst_parts::NewGated<efEffect::CShearHit>("efEffect::CShearHit", p, s);  // the class keeps 0.2 scale
    flame_sounds({"ef073", "ef060", "ef061", "ef704", "ef803"});
}

}  // namespace

void EmitEruptionFlashes(const D3DXVECTOR3& c, float s, D3DCOLOR ring_inner, D3DCOLOR ring_outer, D3DCOLOR streak,
                         double at) {
    // With at = 2.2 the rings start at 2.2, 2.25 and 2.3 s, while both streak gatherings below
    // start at 2.2.
    for (int j = 0; j < 3; ++j) {
        if (CEffectModel* m = MakeModelRing(0.5, c, 32 * s, ring_inner, ring_outer, nullptr, 0.3f))
            m->time = -(at + 0.05 * j);
    }
    // The cast gives the literal the same type as streak; a braced list in a range-for needs one
    // common element type.
    for (const D3DCOLOR colour : {D3DCOLOR(0x78FFFFFFu), streak}) {
        if (auto* e = burst_parts::NewGated<efEffect::CConcentrate>("efEffect::CConcentrate", 0.15, 0.005, &c, 24 * s,
                                                                    0.2f, colour, uint8_t(0), int32_t(5)))
            e->time = -at;
    }
}

// ---- fires

void SpawnFire_Id435(const D3DXVECTOR3& p, float s) {
    // Outer radius of the spiral. The 51 steps turn 14.4 degrees each, two full turns in all, and
    // the square root closes the radius slowly at first: 23 s at i = 0, about 16.3 s at i = 25, 0
    // at i = 50.
    const float R = 23 * s;
    for (int i = 0; i <= 50; ++i) {
        const float a = kHalfPi + float(i) * kTwoPi / 25;
        const float r = std::sqrt(1 - float(i) / 50) * R;
        D3DXVECTOR3 d;
        DirectionXZ(&d, a);
        const D3DXVECTOR3 o = d * r;
        const bool last = i == 50;
        for (const D3DXVECTOR3& at : {p + o, p - o}) {
            // At the last step r is 0, so both points fall on p and two large fires with 36 sparks
            // each stand there. The earlier steps use small fires without sparks.
            efEffect::CFire* f = last ? flame_fire(at, 5 * s, 5 * s, 0.04, 1.6, 0.6f, 13.5f, 36, kFlameRed, kFlameSparkRed, 0)
                                      : flame_fire(at, 1.2f * s, 1.5f * s, 0.04, 0.7, 0, 0, 0, kFlameRed, kFlameSparkRed, 0);
            if (f) f->time = -0.04 * i;
        }
        // The delay of 2.0 equals 0.04 * 50, the start of the centre fires. Change the step time
        // or the step count and this number, the wind start and the eruption time must follow.
        if (last) flame_sounds({"ef063", "ef064", "ef704", "ef703", "ef077b", "ef078b", "ef929b", "ef082"}, 2.0);
    }
    for (int i = 0; i < 20; ++i) {
        const float c = RandomFloat(9, 12);
        const float rise = RandomFloat(0.5f, 3) * s;
        const float rotation = RandomFloatUpTo(kTwoPi);
        // The random sign lets the quads spin either way, at 0.5 to 1 in size.
        const float rate = RandomFloat(0.5f, 1) * (RandomUint(2) ? 1.0f : -1.0f);
        const double start = -(2 + RandomDouble(0, 0.2));
        CPrimitive* q = AddWorldQuad("wind_00", BillboardInit(p + D3DXVECTOR3(0, rise, 0), c * s, c * s, 0x64C85032u, rotation),
                                     0.7, 5, true, D3DXVECTOR3(0, 1, 0));
        if (!q) continue;
        // Each quad triples its width: c = 10 goes from 10 s to 30 s.
        SizeTo(q, 3 * c * s, 3 * c * s, t_sqrt);
        q->SetTrack(kTrackRotation, TrackRateFloat, t_lerp, &rate);
        AlphaFade(q, 0.2f, 0.6f);
        StartAt(q, start);
    }
    EmitEruptionFlashes(p + D3DXVECTOR3(0, 3 * s, 0), s, 0xC8C85032u, 0xC8C86432u, 0x78C85032u, 2.2);
    // These play at 0 and 0.8 s, while the spiral is still closing.
    for (int k = 0; k < 2; ++k) flame_sounds({"ef077", "ef147", "ef148"}, 0.8 * k);
}

void SpawnFire_Id60(const D3DXVECTOR3& p, float s) {
    flame_scaled_fire(p, s, 0xA06464C8u, 0xC83232C8u, {"ef064", "ef228"});
}

void SpawnFire_Id222(const D3DXVECTOR3& p, float s) {
    flame_scaled_fire(p, s, kFlameRed, kFlameSparkRed, {"ef063", "ef064"});
}

void SpawnFire_Id46(const D3DXVECTOR3& p) {
    flame_sounds({"ef063", "ef064", "ef704"});
    flame_fire(p, 3.5f, 3.5f, 0.03, 1.5, 0.5f, 10, 15, kFlameRed, kFlameSparkRed, 0);
}

void SpawnFireStorm_Id47(const D3DXVECTOR3& p) {
    SpawnFire_Id46(p);
    burst_parts::NewGated<efEffect::CFireStorm>("efEffect::CFireStorm", &p, 1.6f);
}

efEffect::CFireStorm* SpawnFireStorm_Id217(const SpawnRequest& r) {
    // Unlike SpawnFireStorm_Id47, this adds no base fire and plays no sounds itself; scale 7 gives
    // size 1.
    return burst_parts::NewGated<efEffect::CFireStorm>("efEffect::CFireStorm", &r.position, r.scale / 7);
}

// ---- fire bottles

efEffect::CMolotov* SpawnMolotov_Id340(const D3DXVECTOR3& p, float s) {
    flame_sounds({"ef063", "ef064"});
    // The three bottles form a ladder: interval 0.04, 0.035, 0.03; spark life 1.2, 1.4, 1.6;
    // sparks 8, 13, 18. Only this one has no ring.
    return flame_molotov(p, s, 0, 0.04, 1.2, 8);
}

efEffect::CMolotov* SpawnMolotov_Id341(const D3DXVECTOR3& p, float s) {
    flame_sounds({"ef063", "ef064", "ef704"});
    return flame_molotov(p, s, s, 0.035, 1.4, 13);
}

efEffect::CMolotov* SpawnMolotov_Id342(const D3DXVECTOR3& p, float s) {
    // The two coloured rings wait 0.1 and 0.18 s; the larger white one below starts together with
    // the first.
    for (const double start : {-0.1, -0.18}) {
        if (CBillboard* b = EmitGrowQuad("circle_11", 0.4, p, 4.2f * s, 0x64C85032u, 5, nullptr)) StartAt(b, start);
    }
    if (CBillboard* b = EmitGrowQuad("circle_04", 0.4, p, 6 * s, 0x64FFFFFFu, 5, nullptr)) StartAt(b, -0.1);
    flame_sounds({"ef063", "ef064", "ef704", "ef703"});
    return flame_molotov(p, s, s, 0.03, 1.6, 18);
}

// ---- ground flames

efEffect::CGroundFlame* SpawnGroundFlame_Id104(const SpawnRequest& r) {
    return MakeFlameCarpet(r, 0xC8C85032u, 0);
}
efEffect::CGroundFlame* SpawnGroundFlame_Id133(const SpawnRequest& r) {
    return MakeFlameCarpet(r, 0xC8643296u, 0);
}
efEffect::CGroundFlame* SpawnGroundFlame_Id150(const SpawnRequest& r) {
    return MakeFlameCarpet(r, 0xC8C85032u, 1);
}

// ---- explosions

void SpawnExplode_Id1(const D3DXVECTOR3& p, float s) {
    // The floor of 1.3 holds up to a scale of about 4.3: s = 2 gives 1.3, s = 10 gives 3.
    MakeExplodeColoured(0.5, p, std::max(1.3f, 0.3f * s), 0, s, 1, 0x8CC85032u, 1, 0);
}

void SpawnExplode_Id295(const D3DXVECTOR3& p, float s) { flame_blast(p, s, false); }
void SpawnExplode_Id296(const D3DXVECTOR3& p, float s) { flame_blast(p, s, true); }
void SpawnExplode_Id194(const D3DXVECTOR3& p, float s) { EmitBlastBurst(p, s, 0); }
void SpawnExplode_Id393(const D3DXVECTOR3& p, float s) { EmitBlastBurst(p, s, 1); }
void SpawnExplosion_Id77(const D3DXVECTOR3& p, float s) { MakeExplosion(p, s, 0); }

void SpawnExplosion_Id271(const D3DXVECTOR3& p, float s) {
    EmitGrowQuadSoft("circle_11", 0.7, p, 2 * s, 0xC8C85032u, 5);
    for (int i = 0; i < 2; ++i) {
        CPrimitive* q = AddWorldQuad("ball_03", BillboardInit(p, 0.28f * s, 0.28f * s, 0xFFC86432u), 0.66, 5, false,
                                     D3DXVECTOR3(0, 1, 0));
        if (q) AlphaFade(q, 0.1f, 0.8f);
    }
    if (auto* e = burst_parts::NewGated<efEffect::CExplosion>("efEffect::CExplosion")) {
        // The constructor gets no arguments, so everything is filled in here before the function
        // returns. Code that makes another CExplosion this way has to set these fields too.
        e->centre = p;
        e->size = s;
        e->sound = 1;
        e->flash_alpha = 1.0f;
        e->started_flag = 0;
    }
}

// ---- the shearing hit

void SpawnShearHit_Id193(const D3DXVECTOR3& p, float s) { flame_shear(p, s, 0x8CC85032u, 0xC8C86432u); }
// Both alphas match the variant above; only the hue differs.
void SpawnShearHit_Id472(const D3DXVECTOR3& p, float s) { flame_shear(p, s, 0x8C32C832u, 0xC832C832u); }
