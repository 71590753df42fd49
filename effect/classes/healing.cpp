/*
 * Runs three healing effects, each a controller that spawns billboards from its Update. Every
 * frame the effect's clock and dt become a number of grid ticks, and each tick makes pieces whose
 * size, place and life are drawn at random, while tracks take over their movement and fading.
 * Position, size and colour are read when a piece is made, so changing them affects later pieces
 * only. Returning false ends the controller, not the pieces, which have lives of their own.
 */
#include "effect/classes/healing.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "effect/billboard.h"
#include "effect/classes/heal_common.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "effect/field_services.h"
#include "effect/spawners/spawn_conventions.h"
#include "foundation/system/curves.h"

namespace healing_parts {

using namespace effect_math;

constexpr double kCrossRainEnd = 7.0 / 15.0;
// 45 degrees in radians. A large cure adds a second flash at angle 0, so its two crosses lie 45
// degrees apart.
constexpr float kQuarterTurn = kPi / 4.0f;

// Grid boundaries crossed this frame, as a bounded count.
int32_t HealTicks(double period, double t, double dt) { return SpawnCount(CountPeriodicTicks(period, t, dt)); }
}  // namespace healing_parts

namespace efEffect {

// ---- the area healing

CAreaHealing::CAreaHealing(const D3DXVECTOR3* c, float r, float h, float size_factor, D3DCOLOR colour, uint8_t sound_,
                           int32_t waves, float big)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      centre(*c),
      radius(r),
      height(h),
      size((std::max(r - 3.0f, 0.0f) / 6.0f + 1.0f) * size_factor),
      rgb(colour & 0x00FFFFFFu),
      alpha(int32_t(colour >> 24)),
      sound(sound_),
      waves_wanted(waves),
      big_sparkle_size(big) {
    for (const char* name : {"cross_00", "cross_01", "circle_01"}) resources.PreloadTexture(name);
    if (sound) PlayEffectSound("ef071", 100, 0);
}

// Reaches only the crosses made after the call; the sparkles are given rgb without this level.
void CAreaHealing::SetAlpha(int32_t level) { alpha = heal_common::ClampAlpha(level); }

bool CAreaHealing::Update(double dt) {
    using namespace healing_parts;
    const double t = time;
    // Testing the start of the frame keeps the frame that straddles the end in the rain: t = 0.48
    // with dt = 0.03 starts at 0.45, below 0.467, and still makes crosses.
    if (t - dt < kCrossRainEnd) {
        // 150 ticks a second with two crosses each, so a frame of 1/30 s makes about 10 and the
        // whole rain about 140.
        const int32_t n = HealTicks(1.0 / 150.0, t, dt);
        for (int32_t k = 0; k < n; ++k) {
            for (int i = 0; i < 2; ++i) {
                const double life = double(2.0f * RandomFloat(0.5f, 0.8f));
                // The size already carries the radius: a radius of 9 gives 6 / 6 + 1 = 2 times the
                // size factor, and a radius of 3 or less gives the factor itself.
                const float s = RandomFloat(0.4f, 1.0f) * size;
                const float rotation = RandomFloatUpTo(kTwoPi);
                // The square root spreads the crosses evenly over the circle's area: a draw of
                // 0.25 lands at half the radius, which encloses a quarter of the area. Without it
                // they would crowd the centre.
                const float distance = std::sqrt(RandomUnitFloat()) * radius;
                D3DXVECTOR3 d;
                RandomDirectionXZ(&d);
                const float lift = RandomFloat(0.0f, 0.5f * height);
                const D3DXVECTOR3 at = centre + d * distance + D3DXVECTOR3(0, lift, 0);
                CBillboard* b = AddScreenBillboard("cross_00", BillboardInit(at, s, s, rgb, rotation), life, 5);
                if (!b) continue;
                b->speed = 1.5;
                // The rise is added to the starting lift, so a cross ends between 0.5 and 1.5
                // heights above the centre.
                PositionTo(b, at + D3DXVECTOR3(0, RandomFloat(0.5f * height, height), 0), t_pow2);
                heal_common::RandomTurn(b, rotation);
                heal_common::TwinkleAlpha(b, alpha);
            }
        }
    }
    const D3DXVECTOR3 middle = centre + D3DXVECTOR3(0, height / 2, 0);
    if (t >= kCrossRainEnd && t - dt < kCrossRainEnd) {
        // With no waves wanted the effect ends on the frame that passes the mark, before the big
        // sparkle is made.
        if (waves_wanted <= 0) return false;
        heal_common::ClosingSparkle(middle, big_sparkle_size, rgb, sound != 0);
    }
    if (t >= kCrossRainEnd && waves_wanted > 0) {
        // The waves have a clock of their own, starting from 0 when the rain ends. It must be
        // advanced before the count, because HealTicks takes the time at the end of the frame.
        sparkle_clock += dt;
        const int32_t n = HealTicks(0.05, sparkle_clock, dt);
        for (int32_t k = 0; k < n; ++k) {
            heal_common::SparkleWave(middle, radius, size, rgb, {true, 0.6f, 1.3f, true, 2.6f});
            // Leaving from inside the loop keeps a long frame from overshooting: with 3 waves
            // wanted and 5 ticks due, 3 are made.
            if (++waves_made >= waves_wanted) return false;
        }
    }
    return true;
}

// ---- the cure

CCure::CCure(const D3DXVECTOR3* p, float size_, D3DCOLOR colour_, int32_t large_, bool held)
    : CEffect(16, 1, 1, 0, RegisterModeFor(held)), position(*p), size(size_), colour(colour_), large(large_) {
    PlayEffectSound("ef70z", 100, 0);
}

void CCure::SetAlpha(int32_t level) { colour = WithAlpha(colour, uint32_t(heal_common::ClampAlpha(level))); }

bool CCure::Update(double dt) {
    using namespace healing_parts;
    const double t = time;
    // The centre of all the pieces lies one size above the position, read anew each frame so that
    // SetPosition moves the later ones.
    const D3DXVECTOR3 p = position + D3DXVECTOR3(0, size, 0);
    if (t < 0.3) {
        const int32_t n = HealTicks(0.03, t, dt);
        for (int32_t k = 0; k < n; ++k) {
            D3DXVECTOR3 axis;
            RandomDirection(&axis);
            CPrimitive* swirl = AddWorldQuad("wind_00", BillboardInit(p, 0, 0, colour), 0.5, 5, true, axis);
            if (!swirl) continue;
            SizeTo(swirl, 1.4f * size, 1.4f * size, t_lerp);
            RotationTo(swirl, kTwoPi);
            AlphaFade(swirl, 0.1f, 0.8f);
        }
    }
    // Nothing is made between 0.3 and 0.4 s. The first frame at or past 0.4 falls through to the
    // burst and returns false, which is what makes the burst happen once.
    if (t < 0.4) return true;

    for (int i = 0; i < 32; ++i) {
        const double life = double(RandomFloat(0.6f, 0.7f));
        const float s = RandomFloat(0.03f, 0.1f) * size;
        CBillboard* glitter = AddScreenBillboard("ball_03", BillboardInit(p, s, s, AlphaHalved(colour)), life, 5);
        if (!glitter) continue;
        D3DXVECTOR3 offset;
        RandomInShell(&offset, 0.7f * size, 1.5f * size);
        PositionTo(glitter, p + offset, t_sqrt);
        AlphaFade(glitter, 0.1f, 0.7f);
    }
    // The flashes ignore the alpha set by SetAlpha; the swirls, the glitter and the ring follow
    // it.
    const D3DCOLOR opaque = colour | 0xFF000000u;
    const int flashes = large ? 2 : 1;
    for (int i = 0; i < flashes; ++i) {
        CBillboard* flash =
            AddScreenBillboard("cross_01", BillboardInit(p, 0, 0, opaque, i == 0 ? kQuarterTurn : 0.0f), 0.7, 5);
        if (!flash) continue;
        SizeTo(flash, 2.0f * size, 2.0f * size, t_rsin);
        AlphaFade(flash, 0.1f, 0.6f);
        DepthTestOff(flash);
    }
    if (large) {
        if (CBillboard* ring = AddScreenBillboard("circle_30", BillboardInit(p, 0, 0, colour), 0.7, 5)) {
            SizeTo(ring, 2.5f * size, 2.5f * size, t_sqrt);
            AlphaFade(ring, 0.0f, 0.7f);
            DepthTestOff(ring);
        }
    }
    PlayEffectSound(large ? "ef014" : "ef228", 100, 0.1);
    return false;
}

// ---- the cure of a bad status

CCureBadStatus::CCureBadStatus(const D3DXVECTOR3* c, float size_, D3DCOLOR colour_, float spread_)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      centre(*c),
      size(size_ / 4.0f),
      spread(spread_),
      colour(colour_),
      coloured((colour_ & 0x00FFFFFFu) != 0 ? 1 : 0) {
    resources.PreloadTexture("ball_03");
    resources.PreloadTexture("cross_00");
    PlayEffectSound("ef109", 100, 0);
}

bool CCureBadStatus::Update(double dt) {
    using namespace healing_parts;
    const double t = time;
    // Undoes the quarter taken in the constructor: a given size of 8 is kept as 2 and reaches 8
    // here.
    const float reach = 4.0f * size;
    // The 7/17 s of life hold about 17 of these ticks, each making one cross and one ball.
    int32_t n = HealTicks(1.0 / 42.5, t, dt);
    if (spread > 1) n *= 3;
    for (int32_t k = 0; k < n; ++k) {
        const double life = RandomDouble(double(0.4f), double(0.6f)) / 1.7;
        const float z = RandomFloat(0.5f, 0.7f) * size;
        for (int i = 0; i < 2; ++i) {
            const float u = heal_common::HalfOpenFraction();
            D3DXVECTOR3 at;
            if (spread > 1) {
                D3DXVECTOR3 d;
                RandomDirectionXZ(&d);
                const float u2 = heal_common::HalfOpenFraction();
                const float lift = RandomUnitFloat() * std::sqrt(u2) * reach;
                at = centre + d * (spread * std::sqrt(u)) + D3DXVECTOR3(0, lift, 0);
            } else {
                D3DXVECTOR3 d;
                RandomDirection(&d);
                at = centre + d * (std::sqrt(u) * reach);
            }
            // Moves the cloud up: in the ball case the heights run from -0.3 to 1.7 times the
            // reach around the centre, in the wide case from 0.7 to 1.7.
            at.y += 0.7f * reach;
            if (!SpawnAllocationAllowed("CBBAfter")) continue;
            const float s = i == 0 ? 2.0f * z : 0.5f * z;
            // A failed allocation gives null here instead of throwing, so the trail's fields are
            // set only on a real object and the result of PlaceBillboard is checked again.
            auto* trail = new (std::nothrow) CBBAfter(BillboardInit(at, s, s, colour), life, coloured ? 5 : 2);
            if (trail) {
                trail->interval = 1.0 / 17.0;
                trail->lifetime = life;
            }
            CBillboard* b = PlaceBillboard(i == 0 ? "cross_00" : "ball_03", trail);
            if (!b) continue;
            PositionTo(b, at + D3DXVECTOR3(0, RandomFloat(4.0f, 6.0f) * size, 0), t_pow2);
            // Three full turns, 6 pi radians, over the piece's life of roughly 0.24 to 0.35 s.
            const float turn = 3.0f * kTwoPi;
            b->SetTrack(kTrackRotation, TrackBlendFloat, t_pow2, &turn);
            AlphaFade(b, 0.2f, 0.7f);
            DepthTestOff(b);
        }
    }
    // Tested after the pieces are made, so the frame that passes 7/17 s still emits its share.
    return t < 7.0 / 17.0;
}

}  // namespace efEffect
