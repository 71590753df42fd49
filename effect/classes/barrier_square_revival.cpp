/*
 * Runs three controllers that emit glyphs, rings and sparkles as separate billboards and quads.
 * Their Update methods count grid ticks from time and dt and spawn with the members as they stand
 * at that moment, so a setter changes what is emitted later, not what is already flying. The
 * barrier runs until its alpha is zero, or as long as its holder likes; the square ends by its
 * life; the revival passes through timed phases and ends by a count of ring pairs.
 */
#include "effect/classes/barrier_square_revival.h"

#include <new>

#include "effect/billboard.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/effect_class_steps.h"
#include "effect/classes/heal_common.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"

namespace barrier_parts {

using namespace effect_math;

// A pulse lives longer than the period, so up to six overlap: 1.6 / 0.3 is a little over five.
constexpr double kPulseLife = 1.6;
constexpr double kPulsePeriod = 0.3;
constexpr int kStartPulses = 60;
constexpr double kRevivalBurst = 1.2;
constexpr int kRevivalRingPairs = 10;

int32_t BarrierTicks(double period, double t, double dt) { return SpawnCount(CountPeriodicTicks(period, t, dt)); }

}  // namespace barrier_parts

namespace efEffect {

// ---- the magic barrier

CMagicBarrier::CMagicBarrier(const D3DXVECTOR3* p, float s, D3DCOLOR c, bool held_)
    : CEffect(16, 1, 1, 0, RegisterModeFor(held_)), position(*p), size(s), held(held_) {
    // Has to come before the pulses, which read the colour and billboard kind it sets.
    SetColor(c);
    for (int i = 0; i < barrier_parts::kStartPulses; ++i) AddPulse(barrier_parts::kPulsePeriod * i);
}

void CMagicBarrier::SetColor(D3DCOLOR c) {
    // The alpha byte is left out of the test: 0x80000000 counts as black and becomes 0x80FFFFFF in
    // the premultiplied kind, while 0x80000001 is kept as it is. A later call with a real colour
    // switches back to kind 5.
    const bool black = (c & 0x00FFFFFFu) == 0;
    colour = black ? (c | 0x00FFFFFFu) : c;
    billboard_kind = black ? kBillboardKindPremultiplied : 5;
}

// Update tests the level against zero only; other values do not change the colour of the pulses.
void CMagicBarrier::SetAlpha(int32_t level) { alpha = heal_common::ClampAlpha(level); }

void CMagicBarrier::AddPulse(double elapsed) {
    // The glyph is centred one size above the position, so it rises with the scale.
    const D3DXVECTOR3 at = position + D3DXVECTOR3(0, size, 0);
    CBillboard* b =
        AddScreenBillboard("mag_deff", BillboardInit(at, size, size, colour), barrier_parts::kPulseLife, billboard_kind);
    if (!b) return;
    SizeTo(b, 1.7f * size, 1.7f * size, t_sqrt);
    AlphaFade(b, 0.2f, 0.7f);
    // Presetting the age puts the glyph part of the way through its tracks: one aged 0.6 s is
    // already growing and has 1 s left. An age past the life makes a glyph that is over from the
    // start.
    b->time = elapsed;
}

bool CMagicBarrier::Update(double dt) {
    // At alpha 0 nothing is emitted. The return value then decides the fate: a held barrier stays
    // and can pulse again once its alpha is raised, an unheld one ends.
    if (alpha == 0) return held;
    // A held barrier is stepped by its holder, outside the table, so it checks the pause mask
    // itself. A set bit means its group advances; otherwise the step is zero, no boundary is
    // crossed and no pulse is added.
    const double step = (pause_group & GetEffectPauseMask()) != 0 ? dt : 0.0;
    const int32_t n = barrier_parts::BarrierTicks(barrier_parts::kPulsePeriod, time, step);
    for (int32_t i = 0; i < n; ++i) AddPulse(0);
    return true;
}

// ---- the magic square

CMagicSquare::CMagicSquare(const D3DXVECTOR3& p, float s, D3DCOLOR c, float spin_)
    : CEffect(16, 1, 1, 0, kRegisterByKind), position(p), size(s), colour(c), spin(spin_) {}

void CMagicSquare::SetAlpha(int32_t level) { colour = WithAlpha(colour, uint32_t(heal_common::ClampAlpha(level))); }

bool CMagicSquare::Update(double dt) {
    if (limited && time >= life) return false;
    const int32_t n = barrier_parts::BarrierTicks(0.1, time, dt);
    // The angle follows the time of the square, so successive rings start further round and
    // together look like one turning circle.
    const float turn = float(time) * spin;
    for (int32_t i = 0; i < n; ++i) {
        const D3DXVECTOR3 at = position + D3DXVECTOR3(0, 0.3f, 0);
        // A ring lives 0.5 s and a new one comes every 0.1 s, so about five overlap and their
        // fades blend. The last ones outlive the square.
        CPrimitive* ring = AddWorldQuad("s_ring0", BillboardInit(at, size, size, colour, turn), 0.5, 5);
        if (!ring) continue;
        // Within its life a ring turns by 0.2 x spin. With spin 1, a ring made at 0.3 s goes from
        // 0.3 to 0.5 rad, while the next starts at 0.4.
        RotationTo(ring, turn + 0.2f * spin);
        AlphaFade(ring, 0.1f, 0.7f);
    }
    return true;
}

// The sound is played here, once for the pair, because the constructor has none. The squares are
// registered and end by themselves, so no pointer is kept.
void MakeMagicSquarePair(const D3DXVECTOR3& p, float x) {
    PlayEffectSound("ef805", 100, 0);
    burst_parts::NewGated<CMagicSquare>("efEffect::CMagicSquare", p, 1.3f * x, D3DCOLOR(0x286464C8u), -1.0f);
    burst_parts::NewGated<CMagicSquare>("efEffect::CMagicSquare", p, x, D3DCOLOR(0x506464C8u), 1.0f);
}

// ---- the revival

CRevival::CRevival(const D3DXVECTOR3& p, float x, int32_t stars, float flash, uint8_t style_)
    : CEffect(16, 1, 1, 0, kRegisterByKind), position(p), size(x), star_count(stars), flash_size(flash),
      style(style_) {
    const D3DCOLOR column = style ? 0x50FFFFFFu : 0x505A5AE6u;
    const float uv[4] = {0, 0.01f, 1, 1};
    const D3DXVECTOR3 top = position + D3DXVECTOR3(0, 9.6f * x, 0);
    for (int i = 0; i < 2; ++i) {
        CPrimitive* c = AddWorldQuad("effect01", BillboardInit(top, 0.5f * x, 0, column, 0, D3DXVECTOR2(0, 1), uv), 1.8,
                                     5, false, D3DXVECTOR3(0, 1, 0), true);
        if (!c) continue;
        DepthTestOff(c);
        // The height starts at 0 and goes to a negative value, so the column grows downwards from
        // its fixed top.
        SizeTo(c, 1.2f * x, -6.0f * x, t_sqrt2);
        const float s = i == 0 ? 0.5f : -0.5f;
        // Left and right edge get the same rate, so the texture slides without stretching; the two
        // columns slide in opposite directions.
        const float scroll[4] = {s, 0, s, 0};
        c->SetTrack(kTrackRect, TrackRateVec4, t_lerp, scroll);
        AlphaFade(c, 0.2f, 0.8f);
    }
    PlayEffectSound("ef107", 100, 0);
}

bool CRevival::Update(double dt) {
    using namespace barrier_parts;
    const double t = time;
    const float x = size;
    const D3DXVECTOR3& p = position;
    // About 50 sparkles in the first second. Nothing new appears between 1.0 and 1.2 s, while they
    // are still falling.
    if (t <= 1.0) {
        const int32_t n = BarrierTicks(0.02, t, dt);
        const D3DCOLOR sparkle = style ? 0xC86464C8u : 0xC83232C8u;
        for (int32_t k = 0; k < n; ++k) {
            D3DXVECTOR3 ring;
            RandomInRingXZ(&ring, 0.1f * x, 0.6f * x);
            const D3DXVECTOR3 at = p + ring + D3DXVECTOR3(0, RandomFloat(5.0f, 6.0f) * x, 0);
            const float s = RandomFloat(0.15f, 0.3f) * x;
            const float r = RandomFloatUpTo(kTwoPi);
            const double life = RandomDouble(1.2, 1.8);
            CBillboard* b = AddScreenBillboard("cross_00", BillboardInit(at, s, s, sparkle, r), life, 5);
            if (!b) continue;
            // The start height and the fall are both 5 to 6 x but drawn separately, so a sparkle
            // ends between x above and x below its level on the ground.
            PositionTo(b, at + D3DXVECTOR3(0, RandomFloat(-5.0f, -6.0f) * x, 0), t_pow2);
            heal_common::RandomTurn(b, r);
            const float to = float(RandomUintRange(100, 200)) / 255.0f;
            b->SetTrack(kTrackAlpha, TrackBlendFloat, EasePulse10, &to);
        }
    }
    if (effect_steps::ReachesMark(t, dt, kRevivalBurst)) {
        if (flash_size > 0) {
            const D3DXVECTOR3 at = p + D3DXVECTOR3(0, 0.5f * x, 0);
            SpawnSparkle(1.5, &at, 4.0f * flash_size, 0, 0xC8FFFFFFu, 0, 0);
        }
        // The sounds below depend on this adjusted count, not on star_count, so they stay silent
        // when no star is made.
        const int32_t stars = SpawnCount(star_count);
        for (int32_t i = 0; i < stars; ++i) {
            for (int j = 0; j < 2; ++j) {
                const double life = double(RandomFloat(1.0f, 1.5f));
                D3DXVECTOR3 d;
                RandomDirection(&d);
                const D3DXVECTOR3 at = p + D3DXVECTOR3(0, 2.5f, 0) + d * (3.0f * RandomFloat(1.0f, 2.0f));
                // Two sparkles per star, the second nominally twice as large: for x = 2 the sizes
                // are 0.96 to 1.44 and 1.92 to 2.88. The distance of 3 to 6 from the centre does
                // not grow with x.
                const float s = RandomFloat(0.8f, 1.2f) * (j == 0 ? 2.0f : 4.0f) * x * 0.3f;
                SpawnSparkle(life, &at, s, kPi / 4.0f, 0xFF6464C8u, 0, 0.05 * i);
            }
        }
        if (stars > 0) {
            PlayEffectSound("ef108", 100, 0);
            PlayEffectSound("ef112", 100, 0);
        }
    }
    if (t >= kRevivalBurst) {
        const int32_t n = BarrierTicks(0.1, t, dt);
        const D3DCOLOR wind = style ? 0x506464C8u : 0x503232C8u;
        const D3DXVECTOR3 at = p + D3DXVECTOR3(0, 0.1f, 0);
        for (int32_t k = 0; k < n; ++k) {
            // The outer radius e is 2 to 3 x. The second ring of the pair uses smaller fractions
            // of the same e and the same life, so it stays inside the first.
            const float e = RandomFloat(0.8f, 1.2f) * 2.5f * x;
            const double life = RandomDouble(0.7, 0.9);
            SpawnWindRing(life, &at, 0.4f * e, e, wind, 5);
            SpawnWindRing(life, &at, 0.2f * e, 0.7f * e, wind, 5);
            // Counts pairs, not single rings, and is the only way the effect ends. At 0.1 s a
            // pair, the tenth comes roughly a second after the burst.
            if (++rings_made >= kRevivalRingPairs) return false;
        }
    }
    return true;
}

}  // namespace efEffect
