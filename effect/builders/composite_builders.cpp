/*
 * Builds large hit, blast and grid effects by layering smaller pieces: growing rings, flashes,
 * streaks, lightning, particles and sounds. The functions return nothing; they set up the pieces'
 * tracks and start times and leave them to run on their own. Billboards and effects are delayed by
 * a negative start time, while sounds and many of the called builders take the same delay as a
 * positive number. A piece that could not be created is skipped and the rest still appears.
 */
#include "effect/builders/composite_builders.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "effect/builders/fire_builders.h"
#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/impact_builders.h"
#include "effect/builders/model_builders.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/streak_builders.h"
#include "effect/builders/wind_builders.h"
#include "effect/classes/burst_parts.h"
#include "effect/classes/charge_auras.h"
#include "effect/classes/slashes.h"
#include "effect/classes/sword_skills.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "effect/effect_model.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_view.h"
#include "effect/field_services.h"
#include "effect/spawners/billboard_spawners.h"

namespace {

using namespace effect_math;

// A screen billboard of this family: kind 5, depth test off, the start given.
CBillboard* Screen(const char* texture, const BillboardRecord& record, double life, double start) {
    CBillboard* b = AddScreenBillboard(texture, record, life, 5);
    if (b) {
        DepthTestOff(b);
        StartAt(b, start);
    }
    return b;
}

void Ring(const char* texture, double life, const D3DXVECTOR3& p, float size, D3DCOLOR colour, double start) {
    if (CBillboard* r = EmitGrowBillboard(texture, life, p, size, colour, 5)) StartAt(r, start);
}

// The whole list gets one delay, so these sounds start together.
void Sounds(std::initializer_list<const char*> names, double delay) {
    for (const char* s : names) PlayEffectSound(s, 100, delay);
}

efEffect::CConcentrate* Concentrate(const D3DXVECTOR3& p, float size, D3DCOLOR colour) {
    // Asks for permission under the class name before allocating. Null is a normal result, and the
    // callers here ignore the pointer.
    if (!SpawnAllocationAllowed("efEffect::CConcentrate")) return nullptr;
    return new (std::nothrow) efEffect::CConcentrate(0.15, 0.005, &p, size, 0.2f, colour, 0, 5);
}

}  // namespace

// a scales the sizes and distances, b is the trail angle in degrees, the sign of c mirrors it, and
// d stretches the trail. A positive e adds lightning; f adds sounds, g adds rings and sounds.
void EmitHeavyImpact(const D3DXVECTOR3& p, float a, float b, float c, float d, float e, uint8_t f, uint8_t g) {
    if (b != kNoTrailAngle) {
        // Brings a negative angle into range, then mirrors it left to right if c is negative: -30
        // becomes 330, and with a negative c it ends as 30.
        if (b < 0) b += 360.0f;
        if (c < 0) b = 360.0f - b;
        b *= kRadiansPerDegree;
        const ApplicationCamera camera = CurrentApplicationCamera();
        // The angle is measured from +y towards +x: 0 degrees gives (0, 1, 0) and 90 degrees gives
        // (1, 0, 0).
        const D3DXVECTOR3 z(0, 0, 1), y(0, 1, 0), local(Sin(b), Cos(b), 0);
        D3DXMATRIX m;
        // Pairs z with the view direction and y with the camera's up, so that the trail lies in
        // the plane of the screen at the angle asked for.
        MakeRotationBetweenEx(&m, &z, &y, &camera.view_direction, &camera.up);
        D3DXVECTOR3 v;
        D3DXVec3TransformNormal(&v, &local, &m);
        // The direction has length 1, so v is 1.5 * a long. The streak runs from p - v * d to p +
        // v * d: with a = 2 and d = 1 it covers 6 units, centred on p.
        v *= 1.5f * a;
        static constexpr float kRightQuarter[4] = {0.75f, 0, 1, 1};
        // Three copies follow one another at 0, 0.05 and 0.1 seconds, which draws the streak out
        // into a tail.
        for (int i = 0; i < 3; ++i) {
            const BillboardRecord r =
                BillboardInit(p - v * d, 0.06f * a, 0.06f * a * d, 0xC8A0A032u, b, D3DXVECTOR2(0, 0), kRightQuarter);
            CBillboard* s = Screen("spark_ball", r, 0.2, -0.05 * i);
            if (!s) continue;
            PositionTo(s, p + v * d, t_lerp);
            SizeTo(s, 0.4f * a, 2.0f * a * d, t_lerp);
            AlphaFade(s, 0.1f, 0.7f);
        }
    }
    for (int i = 0; i < 2; ++i) {
        // The two rings wait 0.1 and 0.17 seconds, so they follow the streak.
        if (CEffectModel* ring = MakeModelRing(0.4, p, 2.0f * a, 0x506464C8u, 0x64969632u, nullptr, 1.0f))
            ring->time = -(0.07 * i + 0.1);
    }
    for (int i = 0; i < 2; ++i) {
        if (CBillboard* h = Screen("hit1", BillboardInit(p, 0, 0, 0xC8A0A032u), 0.2, -(0.05 * i + 0.1))) {
            SizeTo(h, 1.4f * a, 1.4f * a, t_sqrt);
            AlphaFade(h, 0, 0.7f);
        }
    }
    EmitStreakSpray(p, 0.1f, 0.7f * a, 0xC8FFD700u, 1.0, 12, 0.1);
    // Only the sign of e matters; its size does not change the lightning.
    if (e > 0) {
        for (int i = 0; i < 30; ++i) {
            const double life = double(RandomFloat(0.15f, 0.25f));
            const float deviation = RandomFloat(0.1f, 0.2f) * a;
            const float width = RandomFloat(0.04f, 0.08f) * a;
            D3DXVECTOR3 dir, offset;
            RandomDirection(&dir);
            const D3DXVECTOR3 end = p + dir * (2.0f * a);
            RandomInShell(&offset, 0.25f * a, a / 3.0f);
            // Moves the midpoint off the straight line so that the bolt bends on its way to a
            // point 2 * a from p.
            const D3DXVECTOR3 middle = (p + end) * 0.5f + offset;
            CLightningRun* bolt =
                CreateLightningRun("thunder_04", life, 0.5f, p, middle, end, width, true, deviation, 15, 5);
            if (!bolt) continue;
            bolt->depth_test = false;
            // Spreads the bolts' starts over up to 0.3 seconds.
            bolt->time = RandomDouble(0, -0.3);
        }
    }
    if (g) {
        for (int j = 0; j < 2; ++j) Ring("circle_11", 0.4, p, 2.8f * a, 0x64969632u, -(0.08 * j + 0.1));
        Ring("circle_04", 0.4, p, 4.0f * a, 0x64FFFFFFu, -0.1);
    }
    PlayEffectSound("ef909", 100, 0);
    // The 0.1 second delay matches the first rings and flashes above, while the sound before it
    // plays at once.
    Sounds({"ef060", "ef061"}, 0.1);
    if (f) {
        PlayEffectSound("ef933", 100, 0);
        Sounds({"ef063", "ef064"}, 0.1);
    }
    if (g) {
        PlayEffectSound("ef082", 100, 0);
        Sounds({"ef703", "ef704"}, 0.1);
    }
}

// All pieces receive the same delay, so the cluster moves in time as a whole; a scales each of
// them.
void EmitImpactCluster(const D3DXVECTOR3& p, float a, double delay) {
    EmitStreakSpray(p, 0.1f, a, 0xC8C86496u, 1.0, 12, delay);
    EmitShineFlash(0.2, p, 1.5f * a, 0x00C86496u, 0x00C83232u, delay);
    EmitShineFlash(0.2, p, 2.0f * a, 0x00C86496u, 0x00C83232u, delay);
    EmitStreakBurstUpright(p, 1.2f * a, 0xF028143Cu, 0.8, 12, 1.0f, delay);
    EmitImpactRings(p, a, 0xF0643296u, 2, 1.0f, delay);
}

void EmitBlastBurst(const D3DXVECTOR3& p, float x, uint8_t big) {
    // big enlarges the flash, the burst and the explosions by a fifth; the spray and the rings
    // keep their size.
    const float b = big ? 1.2f : 1.0f;
    EmitStreakSpray(p, 0.1f, 1.2f * x, 0xC8C86432u, 1.0, 12, 0);
    EmitShineFlash(0.2, p, 2.5f * x * b, 0x00C86432u, 0x00C83232u, 0);
    EmitStreakBurstUpright(p, 1.5f * x * b, 0xF0C83232u, 0.8, 16, 0.7f, 0);
    Concentrate(p, 8.0f * x, 0x786464C8u);
    if (big) Concentrate(p, 8.0f * x, 0x78C86432u);
    for (int i = 0; i < 20; ++i) {
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // The distance from p grows with i, and so does the delay: for x = 4, sprite 10 appears 1
        // unit away after 0.06 seconds. The blast thus spreads from the centre to just under half
        // of x.
        const D3DXVECTOR3 at = p + d * (float(i) * x * 0.5f / 20.0f);
        EmitExplosionSprites(0.7, at, RandomFloat(0.2f, 0.4f) * x * b, 0, -0.006 * i);
    }
    for (int i = 0; i < 3; ++i) MakeExplodeColoured(0.7, p, 0.3f * x * b, 0, x * b, 1, 0x8CC85032u, 1, 0);
    for (int i = 0; i < 2; ++i) Ring("circle_11", 0.4, p, 2.0f * x, 0x64C83232u, -0.08 * i);
    Ring("circle_04", 0.4, p, 4.0f * x, 0x64FFFFFFu, 0);
    Sounds({"ef073", "ef060", "ef061", "ef704", "ef803", "ef703", "ef078c"}, 0);
}

void EmitKnifeSkillHit(const D3DXVECTOR3& p, float a, float b) {
    // Three coloured rings 0.05 seconds apart run beside two white ones 0.08 seconds apart.
    for (int i = 0; i < 3; ++i) Ring("circle_11", 0.4, p, 2.2f * a, 0x50644BC8u, -0.05 * i);
    for (int j = 0; j < 2; ++j) Ring("circle_04", 0.4, p, 2.6f * a, 0x50FFFFFFu, -0.08 * j);
    Sounds({"ef909", "ef933", "ef044", "ef703"}, 0);
    EmitKnifeBurst(p, a, 7.5f * a, b, 0xC86464C8u);
}

void EmitConcentrateBurst(const D3DXVECTOR3& p, uint8_t big) {
    // big draws the rings and lines below twice over, each copy with a lower alpha (0x4B instead
    // of 0x64 for the rings), so that the doubling does not brighten them in full.
    const int k = big ? 2 : 1;
    for (int i = 0; i < 2; ++i) Ring("circle_04", 0.4, p, 36.4f, 0x50FFFFFFu, -0.08 * i);
    Concentrate(p, 49.0f, 0x78C85032u);
    EmitSparkPop(p, 7.0f, 0xC8C86432u, 0);
    for (int i = 0; i < 3; ++i) {
        for (int n = 0; n < k; ++n) Ring("circle_30", 0.3, p, 11.2f, big ? 0x4BC86496u : 0x64C86496u, -0.05 * i);
    }
    const int particles = big ? 64 : 32;
    for (int i = 0; i < particles; ++i) {
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // The square root shifts the radii outwards: a draw of 0.25 gives 2.8, already half of the
        // greatest radius 5.6. That ball then flies from 1.4 to 2.52 units away from p.
        const float r = std::sqrt(RandomFloatUpTo(1.0f)) * 5.6f;
        const float g = RandomFloat(0.15f, 1.2f);
        CBillboard* ball = AddScreenBillboard("ball_02", BillboardInit(p + d * (r / 2), g / 2, g / 2, 0xC8C85032u), 0.4, 5);
        if (!ball) continue;
        PositionTo(ball, p + d * (0.9f * r), t_lerp);
        SizeTo(ball, g, g, t_sqrt);
        AlphaFade(ball, 0.1f, 0.7f);
        DepthTestOff(ball);
        StartAt(ball, RandomDouble(0, -0.2));
    }
    const float f = big ? 70.0f : 52.5f;
    // Counting from 1 makes even the first line wait 0.04 seconds; the others follow at 0.08 and
    // 0.12.
    for (int j = 1; j <= 3; ++j) {
        for (int n = 0; n < k; ++n) {
            const BillboardRecord r = BillboardInit(p, 0, f / 20.0f, big ? 0x5AC85032u : 0x78C85032u, -0.1f);
            if (CBillboard* line = Screen("ball_03", r, 0.2, -0.04 * j)) {
                // The line starts with no width and a height of f / 20, then widens to f while its
                // height shrinks to nothing: from 0 by 3.5 to 70 by 0 when big.
                SizeTo(line, f, 0, t_lerp);
                AlphaFade(line, 0.1f, 0.7f);
            }
        }
    }
    Sounds({"ef909", "ef933", "ef044", "ef703", "sb022"}, 0);
}

void EmitFlameGrid(const D3DXVECTOR3& p, float a, int32_t grid, double delay) {
    // A grid from data is held to a diamond of at most a thousand columns.
    const int32_t n = std::clamp(grid, 0, 23);
    const float s = a / 10.0f;
    // A grid of 1 is a single column, and 0 gives d = -1, so neither loop runs.
    const int32_t d = n - 1;
    for (int32_t gz = -d; gz <= d; ++gz) {
        for (int32_t gx = -d; gx <= d; ++gx) {
            // Cuts the square down to a diamond: for grid 3, d is 2 and 13 of the 25 cells remain.
            if (std::abs(gx) + std::abs(gz) > d) continue;
            // The scale cancels to a spacing of a / 2: with a = 10 the columns stand 5 units
            // apart.
            const D3DXVECTOR3 at = p + D3DXVECTOR3(5.0f * float(gx) * s, 0, 5.0f * float(gz) * s);
            // Rows start 0.02 seconds apart, so the flames run towards +z. With no delay, row -2
            // passes 0.04 and row 2 passes -0.04.
            EmitFlameColumnRinged(0.3, at, 4.0f * s, 8.0f * s, 0, -0.02 * gz - delay);
        }
    }
}

// t is the moment of impact: the pieces at the target wait for it while the wind, started at once,
// is given t, start and target for its way there.
void EmitWindStrike(double t, const D3DXVECTOR3& start, const D3DXVECTOR3& target, uint8_t blue) {
    const float rho = RandomFloatUpTo(kTwoPi);
    const D3DCOLOR rgb = blue ? 0x5A5AE6u : 0xC86496u;
    EmitHitFlashStretched(target, 5.0f, rho, WithAlpha(rgb, 0x8C), WithAlpha(rgb, 0xC8), 1.0f, 1, t);
    EmitGlowStreakSpray(target, 0.15f, 5.5f, 0x8C6464C8u, 0.6, 8, t);
    EmitStreakBurstFlat(target, 6.0f, blue ? 0xF03232C8u : 0xF0643296u, 0.8, 12, 0.5f, t);
    EmitShineFlash(0.2, target, 7.5f, 0x00C86432u, 0x00C83232u, t);
    EmitShineFlash(0.2, target, 10.0f, 0x00C86432u, 0x00C83232u, t);
    const D3DCOLOR q = blue ? 0x645A5AE6u : 0x64C86496u;
    // Starts are negated where builders take the plain delay: for t = 0.5 the rings appear at 0.5
    // and 0.55 seconds.
    for (int i = 0; i < 2; ++i) Ring("circle_11", 0.3, target, 7.5f, q, -(0.05 * i + t));
    for (int i = 0; i < 2; ++i) Ring("circle_30", 0.3, target, 14.0f, q, -(0.05 * i + t));
    Sounds({"ef061", "ef044", "sb020"}, t);
    EmitSpinningWind(t, start, target, 3.0f, blue ? 0xC86464C8u : 0xC8C86496u, 0);
    // Belongs to the launch, so unlike the impact sounds it does not wait for t.
    PlayEffectSound("ef907", 100, 0);
}

void EmitSwordSkill05Burst(const D3DXVECTOR3& p, float x) {
    for (int i = 0; i < 2; ++i) {
        if (CBillboard* r = EmitGrowQuad("circle_11", 0.4, p, 2.0f * x, 0x64C86432u, 5, nullptr)) StartAt(r, -0.08 * i);
    }
    EmitGrowQuad("circle_04", 0.4, p, 4.0f * x, 0x64FFFFFFu, 5, nullptr);
    burst_parts::NewGated<efEffect::CRotateAttack>("efEffect::CRotateAttack", 1.3, p, x / 3.0f, x,
                                                   D3DCOLOR(0xC8C83232u), D3DCOLOR(0xC8C84132u),
                                                   D3DCOLOR(0xC8C83232u));
    // The new effect is not kept here, so nothing in this function may rely on it having been
    // made.
    if (SpawnAllocationAllowed("efEffect::CSwordSkill05"))
        new (std::nothrow) efEffect::CSwordSkill05(1.0, p, x, 0.2f * x, 2.0f);
    for (int i = 0; i < 6; ++i) {
        // Six flat rings start 0.2 seconds apart, the last after 1 second, which carries the
        // effect on after the first burst.
        if (CEffectModel* m = MakeModelRingFlat(0.5, p, 4.0f * x, 0x64969632u, 0x64C83232u, nullptr, 1.0f))
            m->time = -0.2 * i;
    }
    Sounds({"ef060", "ef073", "ef704", "ef810"}, 0);
    // Together with the one in the list above, this sound is heard three times, 0.3 seconds apart.
    PlayEffectSound("ef810", 100, 0.3);
    PlayEffectSound("ef810", 100, 0.6);
    Sounds({"ef933", "ef063", "ef064", "ef072"}, 0);
}

uint32_t ThunderGridRingAlpha(int32_t n) {
    // A single cell and the pair grid both take the brightest ring; from
    // there each step out gets fainter, down to 32 at six.
    static constexpr uint8_t kAlpha[kThunderGridMax + 1] = {0, 180, 180, 128, 96, 64, 32};
    // Entry 0 is padding so that n can index directly. Clamping gives a larger n the last entry;
    // if the maximum is raised, the table needs new values, or the added entries are zero.
    return kAlpha[std::clamp(n, kThunderGridMin, kThunderGridMax)];
}

void EmitThunderGrid(const D3DXVECTOR3& position, float x, int32_t grid, uint8_t plain, uint8_t diamond) {
    const int32_t n = std::clamp(grid, kThunderGridMin, kThunderGridMax);
    const int32_t d = n - 1;
    const uint32_t alpha = ThunderGridRingAlpha(n);
    // Puts the alpha into the top byte: for grid 3 it is 128, so the ring is 0x80C86432, or
    // 0x806464C8 when plain.
    const D3DCOLOR ring = (alpha << 24) | (plain ? 0x6464C8u : 0xC86432u);
    // A diamond has fewer cells and gets more bolts in each: for grid 3 that is 13 * 3 = 39 bolts
    // against 25 * 2 = 50.
    const int bolts = diamond ? 3 : 2;
    for (int32_t gz = -d; gz <= d; ++gz) {
        for (int32_t gx = -d; gx <= d; ++gx) {
            if (diamond && std::abs(gx) + std::abs(gz) > d) continue;
            // The spacing is a fixed 5 units; x changes the size of the pieces but not the grid.
            const D3DXVECTOR3 p = position + D3DXVECTOR3(5.0f * float(gx), 0, 5.0f * float(gz));
            for (int i = 0; i < bolts; ++i) {
                CLightningVolt* bolt =
                    CreateLightningStrike(1.0, p, 40.0f, (i == 0 ? 0.8f : 0.4f) * x, true, false, 5);
                if (!bolt) continue;
                bolt->tapered = true;
                if (!plain) bolt->SetTexture("thunder_04");
            }
            // The size grows with the square of x: 5 for x = 1, equal to the spacing, but 20 for x
            // = 2, where neighbouring rings overlap widely.
            Ring("circle_11", 0.7, p, 5.0f * x * x, ring, 0);
            // Permission is asked per cell, so some cells may have bolts and a ring but no ball.
            if (SpawnAllocationAllowed("CThunderBall"))
                new (std::nothrow) CThunderBall(1.0, p, 2.5f * x * x, 0.7f, 1, plain);
        }
    }
}
