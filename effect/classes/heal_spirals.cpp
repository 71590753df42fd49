/*
 * Drives two healing spirals that emit particle pairs along a rising helix, throw a burst from its
 * top and then spawn sparkle waves until a cycle count is reached. Each Update turns the elapsed
 * step into ticks of a fixed grid and places every tick's particles where the helix stood at that
 * moment. The first effect switches phase and restarts its own time after the helix; the second
 * keeps its time running, detects the moment the helix ends and counts the waves on a separate
 * clock. A changed alpha reaches only crosses made afterwards.
 */
#include "effect/classes/heal_spirals.h"

#include <algorithm>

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

namespace heal_spiral_parts {

constexpr double kHealHelixTime = 0.7;
constexpr double kHealingHelixTime = 7.0 / 15.0;

int32_t SpiralTicks(double period, double t, double dt) { return SpawnCount(CountPeriodicTicks(period, t, dt)); }

// A burst particle: "cross_00" at `top`, thrown up and out under gravity, twinkling.
void BurstCross(const D3DXVECTOR3& top, double life, float size, D3DCOLOR rgb, int32_t alpha, float disk,
                double speed) {
    const float rotation = RandomFloatUpTo(effect_math::kTwoPi);
    CBillboard* b = AddScreenBillboard("cross_00", BillboardInit(top, size, size, rgb, rotation), life, 5);
    if (!b) return;
    b->speed = speed;
    D3DXVECTOR3 velocity;
    RandomInDiskXZ(&velocity, disk);
    // The height component is set after the disk draw, so that the draw cannot overwrite the
    // upward throw.
    velocity.y = RandomFloat(5.0f, 8.0f);
    Ballistic(b, velocity, D3DXVECTOR3(0, -10.0f, 0));
    // The cross is built with alpha 0 in its colour, so this track is what makes it visible.
    heal_common::TwinkleAlpha(b, alpha);
}

}  // namespace heal_spiral_parts

namespace efEffect {

// ---- CHeal

CHeal::CHeal(const D3DXVECTOR3* p, float size_, float particle_size_, D3DCOLOR colour_, uint8_t sound_,
             int32_t cycles_, uint8_t cross_look_)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      position(*p),
      size(size_),
      particle_size(particle_size_),
      colour(colour_),
      rgb(colour_ & 0x00FFFFFFu),
      alpha(int32_t(colour_ >> 24)),
      sound(sound_),
      cycles(cycles_),
      cross_look(cross_look_) {
    for (const char* name : {"cross_00", "cross_01", "circle_01"}) resources.PreloadTexture(name);
    if (sound) PlayEffectSound("ef071", 100, 0);
}

void CHeal::SetAlpha(int32_t level) {
    alpha = heal_common::ClampAlpha(level);
    // The flag is kept apart from the level: raising the alpha again before the next update does
    // not save the effect.
    if (alpha == 0) hidden = 1;
}

bool CHeal::Update(double dt) {
    using namespace heal_spiral_parts;
    if (hidden) return false;
    const double t = time;
    if (phase == 0) {
        const int32_t n = SpiralTicks(0.02, t, dt);
        for (int32_t k = 0; k < n; ++k) {
            // The tick's own moment is used, not the end of the step, so that several pairs in one
            // update spread along the helix. With t = 0.1 and dt = 0.05, the first two ticks sit
            // at 0.05 / 0.7 and 0.07 / 0.7. The limit keeps the last step from passing the top.
            const float g = float(std::min(t - dt + 0.02 * k, kHealHelixTime) / kHealHelixTime);
            D3DXVECTOR3 points[2];
            heal_common::HelixPair(position, 3.0f * size, 5.0f * size, g, points);
            for (const D3DXVECTOR3& at : points) {
                // Balls live 0.5 to 0.8 s; crosses live 2.2 times as long, 1.1 to 1.76 s.
                const double life = double(RandomFloat(0.5f, 0.8f) * (cross_look ? 2.2f : 1.0f));
                const float s = RandomFloat(0.4f, 1.0f) * particle_size;
                const float r = RandomFloatUpTo(effect_math::kTwoPi);
                // Crosses start with alpha 0 and get their brightness from the twinkle track.
                // Balls carry the full colour given at construction and fade, so a later alpha
                // level above 0 does not change them.
                CBillboard* b = AddScreenBillboard(cross_look ? "cross_00" : "ball_05",
                                                   BillboardInit(at, s, s, cross_look ? rgb : colour, r), life, 5);
                if (!b) continue;
                const float sink[3] = {0, RandomFloat(-0.5f, -1.0f), 0};
                b->SetTrack(kTrackPosition, TrackRateVec3, t_pow2, sink);
                if (cross_look) {
                    heal_common::RandomTurn(b, r);
                    heal_common::TwinkleAlpha(b, alpha);
                } else {
                    AlphaFade(b, 0.1f, 0.7f);
                }
            }
        }
        // Tested after the emission, so the step that reaches 0.7 s still adds its last pairs
        // before the burst.
        if (t < kHealHelixTime) return true;
        if (!cross_look) return false;
        const D3DXVECTOR3 top = position + D3DXVECTOR3(0, 5.0f * size, 0);
        for (int i = 0; i < 32; ++i) {
            const double life = double(2.2f * RandomFloat(0.5f, 0.8f));
            const float s = RandomFloat(0.4f, 1.0f) * particle_size;
            BurstCross(top, life, s, rgb, alpha, 3.0f, 1.0);
        }
        if (cycles <= 0) return false;
        // The sparkle cycles run on a clock of their own from the next update on.
        phase = 1;
        // The wave grid below counts from this new zero; the helix is not re-entered because the
        // phase has already changed.
        time = 0;
        if (sound) PlayEffectSound("ef108", 100, 0);
        return true;
    }
    if (cycles_done < cycles) {
        const int32_t n = SpiralTicks(0.05, t, dt);
        const D3DXVECTOR3 middle = position + D3DXVECTOR3(0, 2.5f * size, 0);
        for (int32_t k = 0; k < n; ++k) {
            heal_common::SparkleWave(middle, 3.0f * size, particle_size, rgb, {false, 0.7f, 1.5f, false, 2.0f});
            // Leaves in the middle of a batch once the count is reached, so a long step cannot add
            // extra waves. Ten cycles make twenty sparkles, two per wave.
            if (++cycles_done >= cycles) return false;
        }
    }
    return true;
}

// ---- CHealing

CHealing::CHealing(const D3DXVECTOR3* p, float radius_, float height_, float particle_base, D3DCOLOR colour,
                   uint8_t sound_, int32_t cycles_, float sparkle_size_)
    : CResourceEffect(16, 1, 1, 0, kRegisterUnheld),
      position(*p),
      radius(radius_),
      height(height_),
      particle_size(particle_base * (1.0f + std::max(radius_ - 3.0f, 0.0f) / 6.0f)),
      rgb(colour & 0x00FFFFFFu),
      alpha(int32_t(colour >> 24)),
      sound(sound_),
      cycles(cycles_),
      sparkle_size(sparkle_size_) {
    for (const char* name : {"cross_00", "cross_01", "circle_01"}) resources.PreloadTexture(name);
    if (sound) PlayEffectSound("ef071", 100, 0);
}

// Unlike the effect above, no flag is set here: a level of 0 that is raised again before the next
// update does not end the effect.
void CHealing::SetAlpha(int32_t level) { alpha = heal_common::ClampAlpha(level); }

bool CHealing::Update(double dt) {
    using namespace heal_spiral_parts;
    if (alpha == 0) return false;
    const double t = time;
    if (t < kHealingHelixTime) {
        // The grid has 70 ticks in 7/15 s, against 35 in 0.7 s for the helix above, which makes
        // this one denser as well as faster.
        const int32_t n = SpiralTicks(1.0 / 150.0, t, dt);
        for (int32_t k = 0; k < n; ++k) {
            const float g = float(std::min(t - dt + double(k) / 150.0, kHealingHelixTime) / kHealingHelixTime);
            D3DXVECTOR3 points[2];
            heal_common::HelixPair(position, radius, height, g, points);
            for (const D3DXVECTOR3& at : points) {
                const double life = double(2.0f * RandomFloat(0.5f, 0.8f));
                const float s = RandomFloat(0.4f, 1.0f) * particle_size;
                const float r = RandomFloatUpTo(effect_math::kTwoPi);
                CBillboard* b = AddScreenBillboard("cross_00", BillboardInit(at, s, s, rgb, r), life, 5);
                if (!b) continue;
                b->speed = 1.5;
                // The target is an absolute point 1 to 2 units below the start, so it must be
                // built from this particle's own position.
                PositionTo(b, at + D3DXVECTOR3(0, RandomFloat(-1.0f, -2.0f), 0), t_pow2);
                heal_common::RandomTurn(b, r);
                heal_common::TwinkleAlpha(b, alpha);
            }
        }
    }
    // Holds in the one update whose step crosses the end of the helix, for example from 0.46 to
    // 0.47 s, so the burst and its chime need no flag to happen just once.
    if (t >= kHealingHelixTime && t - dt < kHealingHelixTime) {
        const D3DXVECTOR3 top = position + D3DXVECTOR3(0, height, 0);
        for (int i = 0; i < 32; ++i) {
            const double life = double(2.0f * RandomFloat(0.5f, 0.8f));
            const float s = RandomFloat(0.4f, 1.0f) * particle_size;
            BurstCross(top, life, s, rgb, alpha, radius, 1.5);
        }
        // Without cycles nothing is left to do after the burst. This return also means that the
        // waves below are the one remaining way to finish, apart from an alpha of 0.
        if (cycles <= 0) return false;
        heal_common::ClosingSparkle(position + D3DXVECTOR3(0, 0.5f * height, 0), sparkle_size, rgb, sound != 0);
    }
    if (cycles > 0 && t >= kHealingHelixTime) {
        // Advanced before the ticks are counted, because the count expects the time at the end of
        // the step. The clock starts in the crossing update itself, so the wave grid is tied to
        // the burst and not to the start of the effect.
        cycle_clock += dt;
        const int32_t n = SpiralTicks(0.05, cycle_clock, dt);
        const D3DXVECTOR3 middle = position + D3DXVECTOR3(0, 0.5f * height, 0);
        for (int32_t k = 0; k < n; ++k) {
            // These waves differ from the ones above in two values: lives of 0.67 to 1 s instead
            // of 1 to 1.5 s, and a factor of 2.6 instead of 2 for the first sparkle.
            heal_common::SparkleWave(middle, radius, particle_size, rgb, {true, 0.7f, 1.5f, false, 2.6f});
            if (++cycles_done >= cycles) return false;
        }
    }
    return true;
}

}  // namespace efEffect
