/*
 * Builds hits, blood, magic circles, webs, water and wind out of many short-lived billboards and
 * quads. The usual path is to roll random values, fill a record with BillboardInit, add the piece,
 * and then give it tracks for size, position, rotation or alpha and a start time. Adding can yield
 * null, so each piece is tested by itself and a missing one leaves the rest of the pattern intact.
 * Pieces are delayed by a negative start time and sounds by a positive delay, so a pair that
 * belongs together carries the same number with opposite signs.
 */
#include "effect/spawners/billboard_spawners.h"

#include <cmath>

#include "effect/builders/flash_builders.h"
#include "effect/builders/grow_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/particle_builders.h"
#include "effect/builders/scatter_builders.h"
#include "effect/builders/spark_burst_builders.h"
#include "effect/builders/streak_builders.h"
#include "effect/builders/track_functions.h"
#include "effect/builders/wind_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"

namespace {

using namespace effect_math;

// Starts all the names with one shared delay; a staggered sequence needs separate calls.
void Sounds(std::initializer_list<const char*> names, double delay = 0) {
    for (const char* s : names) PlayEffectSound(s, 100, delay);
}

// A screen billboard of kind 5 with depth test off, from `start`.
CBillboard* Screen(const char* texture, const BillboardRecord& record, double life, double start = 0) {
    CBillboard* b = AddScreenBillboard(texture, record, life, 5);
    if (b) {
        DepthTestOff(b);
        // A delay is a negative start: -0.4 shows the piece 0.4 s from now.
        StartAt(b, start);
    }
    return b;
}

// The blood sheet: hold the last cell, one pass over the life, 4 x 4 cells of
// a quarter, four frames from the first given.
CBBSprite* Blood(const char* texture, const BillboardRecord& record, double life, uint32_t first_frame) {
    SpriteSheet sheet;
    sheet.loop_mode = 2;
    // The period equals the life, so the four frames share it evenly: a life of 0.7 s shows each
    // for 0.175 s.
    sheet.period = life;
    sheet.cell_width = sheet.cell_height = 0.25f;
    sheet.columns = sheet.rows = 4;
    sheet.cell_count = 4;
    // Four of the sixteen cells are played, so the first may be at most 12, which plays cells 12
    // to 15. The callers pass 0, 4 and 12.
    sheet.first_cell = first_frame;
    sheet.easing = t_lerp;
    return AddSpriteBillboard(texture, sheet, record, life, 2);
}

// Does the work of SizeTo for any curve, through the size track directly. The piece is not tested
// here, so callers check it for null first.
void SizeEased(CBillboard* b, float w, float h, curve_t e) {
    const float v[2] = {w, h};
    b->SetTrack(kTrackSize, TrackBlendVec2, e, v);
}

// The hit at q of the fixed-offset patterns.
void PatternHit(const D3DXVECTOR3& q, float s, float rotation, double delay) {
    EmitHitFlashStretched(q, s, rotation, 0xA0C85032u, 0xDCC85032u, 1.2f, 1, delay);
    EmitGlowStreakSpray(q, 0.15f, 1.1f * s, 0x8CC86432u, 0.6, 8, delay);
    EmitImpactRings(q, s, 0xDCC85032u, 1, 1.0f, delay);
}

// The twelve blood sprites of SpawnBillboards_Id180 and Id181.
void BloodFan(const D3DXVECTOR3& p, float s, bool alternate) {
    static constexpr float kWhole[4] = {0, 0, 1, 1};
    for (int i = 0; i < 12; ++i) {
        const float w = RandomFloat(0.3f, 0.6f) * s;
        const float rotation = RandomFloatUpTo(kTwoPi);
        // Picks which frames a sprite plays. Alternating, six of the twelve start at cell 4 and
        // six at 12; otherwise only i = 0, 4 and 8 start at 4 and the other nine at 12.
        const bool four = alternate ? i % 2 == 0 : i % 4 == 0;
        CBBSprite* b = Blood("blood_00", BillboardInit(p, w, w, 0xFFFFFFFFu, rotation, D3DXVECTOR2(0, 0.9f), kWhole), 0.5,
                             four ? 4 : 12);
        if (!b) continue;
        // All twelve share the position p. The random rotation, together with the pivot moving
        // from 0.9 to 1.1 while the size doubles, is what spreads them into a fan.
        SizeTo(b, 2 * w, 2 * w, t_lerp);
        PivotTo(b, 0, 1.1f, t_lerp);
        AlphaFade(b, 0.1f, 0.8f);
        DepthTestOff(b);
        // The last sprite starts just 0.055 s after the first, which breaks up the burst without
        // making it look like a sequence.
        StartAt(b, -0.005 * i);
    }
}

// The stacked rings and rising glints of SpawnBillboards_Id241 and Id242.
void RingsAndGlints(const D3DXVECTOR3& p, float s, int per_step) {
    EmitStackedRings(p, s, 9.0f, "s_ring0");
    for (int i = 0; i < 10; ++i) {
        // Ten steps 0.05 s apart, the last at 0.45 s, so per_step of 1 or 2 makes 10 or 20 glints
        // over the same time.
        for (int k = 0; k < per_step; ++k) EmitRisingGlint(p, s, 9.0f, s / 6.0f, 0.05 * i);
    }
    Sounds({"ef805", "ef071", "ef108"});
}

}  // namespace

void EmitSparkPop(const D3DXVECTOR3& p, float x, D3DCOLOR c, int32_t sound, double delay) {
    for (int i = 0; i < 16; ++i) {
        const float h = RandomFloat(0.2f, 0.5f);
        const double life = RandomDouble(0.35, 0.5);
        CBillboard* b = AddScreenBillboard("ball_03", BillboardInit(p, h, h, c), life, 5);
        if (!b) continue;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // For x = 2 the random part has a speed of 3 to 6, and 3.6 upward is added so that the
        // sparks rise before they fall. The pull of -20 does not scale with x, so larger pops fly
        // further.
        const D3DXVECTOR3 v = d * (RandomFloat(0.6f, 1.2f) * 2.5f * x) + D3DXVECTOR3(0, 1.8f * x, 0);
        const D3DXVECTOR3 g(0, -20, 0);
        b->SetTrack(kTrackPosition, TrackBallistic, t_sqrt, &v.x, &g.x);
        AlphaFade(b, 0.2f, 0.8f);
        DepthTestOff(b);
        StartAt(b, -delay);
    }
    EmitShineFlash(0.2, p, x, 0x00C86432u, 0x00C83232u, delay);
    // The sound argument is a switch, not a choice of sound: any value but 0 plays one, and the
    // size x decides which.
    if (sound) PlayEffectSound(x <= 3 ? "sb002" : "sb000", 100, delay);
}

void EmitBloodSplash(const D3DXVECTOR3& p, float x) {
    for (int i = 0; i < 24; ++i) {
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // The square root pushes the pieces outward: a roll of 0.25 lands at half of the full
        // distance 3.8 x x, not at a quarter.
        const D3DXVECTOR3 at = p + d * (std::sqrt(RandomUnitFloat()) * 3.8f * x);
        const float w = RandomFloat(0.5f, 1.0f) * x;
        CBBSprite* b = Blood("blood_00", BillboardInit(at, w, w, 0xFFFFFFFFu), 0.7, 0);
        if (!b) continue;
        SizeTo(b, 2 * w, 2 * w, t_lerp);
        AlphaFade(b, 0.1f, 0.8f);
        DepthTestOff(b);
        // The small splashes follow the large central one below, which starts at once. They begin
        // between 0.28 and 0.74 s.
        StartAt(b, -0.02 * i - 0.28);
    }
    if (CBBSprite* b = Blood("blood_00", BillboardInit(p, 2.8f * x, 2.8f * x, 0xFFFFFFFFu), 0.7, 0)) {
        SizeTo(b, 5.6f * x, 5.6f * x, t_lerp);
        AlphaFade(b, 0.1f, 0.8f);
        DepthTestOff(b);
    }
    Sounds({"ef098", "sb022", "sb023"});
}

// The green relative of PatternHit, with upright streaks added and no delay. It is silent, so the
// caller plays the sound.
void EmitGreenHit(const D3DXVECTOR3& p, float a, float r) {
    EmitHitFlashStretched(p, a, r, 0x8C32C832u, 0xC832C832u, 1.0f, 1, 0);
    EmitGlowStreakSpray(p, 0.15f, 1.1f * a, 0x8C64FA14u, 0.6, 8, 0);
    EmitStreakBurstUpright(p, 1.2f * a, 0xF0145014u, 0.8, 12, 0.5f, 0);
    EmitImpactRings(p, a, 0xC832C832u, 2, 1.0f, 0);
}

D3DCOLOR BallSphereColour(uint32_t t) {
    static constexpr D3DCOLOR kColours[7] = {0xA0FFFFFFu, 0xE6C83232u, 0xFF3232C8u, 0xA064F064u,
                                             0xA0969632u, 0xF0643296u, 0xB4C86432u};
    // Values outside 1 to 6 fall back to entry 0. SpawnBillboards_Id135 casts its option to
    // unsigned, so a negative one becomes a huge number and lands there too.
    return kColours[t >= 1 && t <= 6 ? t : 0];
}

void SpawnBillboards_Cmd145(const D3DXVECTOR3& p, float s, uint32_t t) {
    const D3DCOLOR c = BallSphereColour(t);
    for (int i = 0; i < 30; ++i) {
        // Thirty rows climb from straight down (i = 0, -90 degrees) past the equator (i = 15) to
        // 84 degrees at i = 29; six balls 60 degrees apart make up each row.
        const float e = float(i) / 30.0f * kPi - kPi / 2;
        // The delay is also taken off the life, so the rows appear one after another but vanish
        // together at 1.6 s. Row 15 starts at 0.2 s and lives 1.4 s.
        const double d = double(float(i) / 30.0f * 0.4f);
        for (int j = 0; j < 6; ++j) {
            D3DXVECTOR3 dir;
            DirectionFromAngles(&dir, float(j) * kPi / 3.0f, e);
            CBillboard* b = AddScreenBillboard("ball_02", BillboardInit(p + dir * s, 0.2f * s, 0.2f * s, c), 1.6 - d, 5);
            if (!b) continue;
            AlphaFade(b, 0.1f, 0.9f);
            // Unlike the pieces made by Screen, the balls keep the depth test, so things standing
            // in the sphere can hide the balls behind them.
            b->depth_test = 1;
            StartAt(b, -d);
        }
    }
    const float fade_in = 0, fade_out = 1;
    // Three equal discs lie on top of each other for strength. They start at 0.4 s, just after the
    // last row of balls at about 0.39 s, and their life of 1.2 s ends them with the sphere at 1.6
    // s.
    for (int i = 0; i < 3; ++i) {
        if (CBillboard* b = Screen("circle_11", BillboardInit(p, s, s, c), 1.2, -0.4))
            b->SetTrack(kTrackAlpha, TrackFadeEnvelope, EaseFlicker, &fade_in, &fade_out);
    }
    Sounds({"ef048", "ef075b"});
    Sounds({"ef228", "ef109b"}, 0.4);
}

void SpawnBillboards_Id135(const SpawnRequest& r) {
    SpawnBillboards_Cmd145(r.position, r.scale, uint32_t(r.option));
}

void SpawnBillboards_Id184(const D3DXVECTOR3& p, float s, D3DCOLOR c) {
    if (CBillboard* b = Screen("cross_01", BillboardInit(p, 0, 0, c, kPi / 4), 1.0)) {
        // The record starts at size 0, so the piece is opened by this track alone.
        SizeEased(b, 1.2f * s, 1.2f * s, EaseSqrtInHoldOut);
        AlphaFade(b, 0.1f, 0.6f);
    }
    // Two narrow glints, tilted 45 degrees to either side, cross each other at the centre.
    for (const float rotation : {kPi / 4, -kPi / 4}) {
        if (CBillboard* b = Screen("shine_00", BillboardInit(p, 0, 0, c, rotation), 1.0)) {
            SizeEased(b, 0.3f * s, s, EaseSqrtInHoldOut);
            AlphaFade(b, 0.1f, 0.6f);
        }
    }
    // The disc takes the colour's alpha divided by 3 in whole numbers, 192 becoming 64, and the
    // ring below half of it, so that both stay behind the cross.
    if (CBillboard* b = Screen("circle_01", BillboardInit(p, 0.2f * s, 0.2f * s, WithAlpha(c, AlphaOf(c) / 3)), 1.0)) {
        SizeEased(b, 0.3f * s, 0.3f * s, EaseSqrtInHoldOut);
        AlphaFade(b, 0.1f, 0.6f);
    }
    if (CBillboard* b = Screen("ring00", BillboardInit(p, 0.8f * s, 0.8f * s, AlphaHalved(c)), 0.9, -0.05)) {
        SizeEased(b, 0.9f * s, 0.9f * s, EaseSqrtInHoldOut);
        AlphaFade(b, 0.3f, 0.6f);
    }
    PlayEffectSound("ef906", 100, 0);
}

void SpawnBillboards_Id395(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 3; ++i) {
        const BillboardRecord r = BillboardInit(p + D3DXVECTOR3(0, 0.25f * s * float(i), 0), s, s, 0xFF643296u);
        CPrimitive* q = AddWorldQuad("circle_17", r, 2.0, 5);
        if (!q) continue;
        // The middle value steps by a third of a turn, 0, 120 and 240 degrees, which keeps the
        // three quads apart as they circle. Each also sits a quarter of s higher than the one
        // before.
        const D3DXVECTOR3 spiral(2.0f * s, float(i) * kTwoPi / 3.0f, kTwoPi);
        q->SetTrack(kTrackPosition, TrackOrbitXZ, EaseHoldThenFall, &spiral.x);
        // The target size is 0, so a quad is gone by the end of its life even though its alpha
        // fade ends only there.
        SizeEased(q, 0, 0, EaseLateRamp);
        AlphaFade(q, 0.2f, 1.0f);
    }
    PlayEffectSound("ef075", 100, 0);
    PlayEffectSound("ef075b", 100, 0.15);
    PlayEffectSound("ef075b", 100, 0.3);
    Sounds({"ef098", "ef103"}, 1.3);
}

void SpawnBillboards_Id422(const D3DXVECTOR3& p, float s) {
    struct Circle {
        const char* texture;
        float turn;
        D3DCOLOR colour;
        int32_t kind;
    };
    // Each texture appears twice, once coloured as kind 5 and once black as kind 6. Both copies
    // get the same turn and size and so stay aligned, while the two textures turn against each
    // other.
    static constexpr Circle kCircles[] = {{"magic_01", 1, 0xDCC86432u, 5},
                                          {"magic_01", 1, 0x78000000u, 6},
                                          {"magic_02", -1, 0xDCC83232u, 5},
                                          {"magic_02", -1, 0x78000000u, 6}};
    // Both tracks arrive at 0.6 of the life (the parameter block is as wide as the slot).
    const float until[2] = {0.6f, 0.6f};
    for (const Circle& k : kCircles) {
        CBillboard* b = AddScreenBillboard(k.texture, BillboardInit(p, s, s, k.colour), 2.0, k.kind);
        if (!b) continue;
        const D3DXVECTOR2 size(2 * s, 2 * s);
        // Two full turns, forwards or backwards by the sign in the table.
        const float turn = k.turn * 2 * kTwoPi;
        b->SetTrack(kTrackSize, TrackLerpVec2Until, t_sqrt, &size.x, until);
        b->SetTrack(kTrackRotation, TrackLerpFloatUntil, t_sqrt3, &turn, until);
        AlphaFade(b, 0.2f, 0.8f);
        DepthTestOff(b);
    }
    // The circles reach 2 x s after 0.6 of their 2 s life, that is at 1.2 s. This glow starts at
    // that time and at that size, so it seems to burst out of them; change the three values
    // together.
    if (CBillboard* b = Screen("magic_01", BillboardInit(p, 2 * s, 2 * s, 0x50C86432u), 0.7, -1.2)) {
        SizeTo(b, 2.6f * s, 2.6f * s, t_sqrt);
        AlphaFade(b, 0.1f, 0.5f);
    }
    Sounds({"ef096b", "ef098"});
}

void SpawnBillboards_Id408(const D3DXVECTOR3& p, float s) {
    struct Point {
        float x, z;
        double delay;
    };
    // Three waves: the four near points at once, the diagonals after 0.1 s and the far points
    // after 0.2 s.
    static constexpr Point kPoints[] = {{1, 0, 0},      {-1, 0, 0},     {0, 1, 0},      {0, -1, 0},
                                        {1, -1, 0.1},   {-1, 1, 0.1},   {1, 1, 0.1},    {-1, -1, 0.1},
                                        {2, 0, 0.2},    {-2, 0, 0.2},   {0, 2, 0.2},    {0, -2, 0.2}};
    // The spacing is a fixed 5 units and does not follow s, which sizes only the hits themselves:
    // the entry {2, 0} is 10 units from p at any scale.
    for (const Point& k : kPoints) PatternHit(p + D3DXVECTOR3(5.0f * k.x, 0, 5.0f * k.z), s, 5 * kPi / 4, k.delay);
    Sounds({"ef044", "sb001", "sb022", "ef703"});
}

void SpawnBillboards_Id80(const D3DXVECTOR3& p, float s) {
    // One roll gives both width and height, so the heart keeps its shape while it grows to three
    // times its size. The tilt stays within 0.2 radians, about 11 degrees, to either side.
    const float h = RandomFloat(0.4f, 0.6f) * s;
    const float rotation = RandomFloat(-0.2f, 0.2f);
    if (CBillboard* b = Screen("heart_01", BillboardInit(p, h, h, 0xC8C86496u, rotation), 0.4)) {
        SizeTo(b, 3 * h, 3 * h, t_lerp);
        AlphaFade(b, 0.1f, 0.8f);
    }
    EmitShineFlash(0.5, p, 1.5f * s, 0x00C86496u, 0x00C86496u, 0);
}

void SpawnBillboards_Id93(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 5; ++i) {
        const float rotation = RandomFloat(-kPi, kPi);
        if (CBillboard* b = Screen("s_spiderweb", BillboardInit(p, 0, 0, 0x64FFFFFFu, rotation), 0.7, -0.07 * i)) {
            // The final size lies between 1.2 and 1.8 times s, so the webs do not cover each other
            // exactly.
            const float k = 1.5f * s * RandomFloat(0.8f, 1.2f);
            SizeTo(b, k, k, t_sqrt);
            AlphaFade(b, 0, 0.8f);
        }
        // Every second web has a sound, at 0, 0.14 and 0.28 s, in step with the starts of webs 0,
        // 2 and 4.
        if (i % 2 == 0) PlayEffectSound("ef044", 100, 0.07 * i);
    }
    PlayEffectSound("ef048", 100, 0);
}

void SpawnBillboards_Id286(const D3DXVECTOR3& p, float s) {
    if (CPrimitive* q = AddWorldQuad("s_spiderweb", BillboardInit(p, 0.8f * s, 0.8f * s, 0xC86464C8u), 1.2, 5))
        AlphaFade(q, 0.4f, 0.6f);
    if (CPrimitive* q = AddWorldQuad("circle_17", BillboardInit(p, 1.2f * s, 1.2f * s, 0xC86464C8u), 1.2, 5))
        AlphaFade(q, 0.4f, 0.6f);
    // Six webs open one after another over the two still quads. The last starts at 0.5 s and lives
    // 0.6 s, so it is gone at 1.1 s, before the still ones end at 1.2 s.
    for (int i = 0; i < 6; ++i) {
        const float rotation = RandomUnitFloat() * kTwoPi;
        CPrimitive* q = AddWorldQuad("s_spiderweb", BillboardInit(p, 0, 0, 0x646464C8u, rotation), 0.6, 5);
        if (!q) continue;
        SizeTo(q, 1.5f * s, 1.5f * s, t_sqrt);
        AlphaFade(q, 0, 0.6f);
        StartAt(q, -0.1 * i);
    }
    Sounds({"ef107", "ef075b", "ef098", "ef103"});
}

void SpawnBillboards_Id148(const SpawnRequest& r) {
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale;
    static constexpr float kWhole[4] = {0, 0, 1, 1};
    for (int i = 0; i < 20; ++i) {
        // Each column is based on 0.05 units more than the last, whatever the scale, so the
        // twentieth adds 0.95 to s.
        const float h = s + 0.05f * float(i);
        const float w = RandomFloat(0.9f, 1.1f) * h;
        const double life = RandomDouble(0.4, 0.5);
        // The column starts s below p with no height at all and shoots up to 5 x w, while its
        // width goes from 0.5 to 1.25 x w.
        const BillboardRecord rec =
            BillboardInit(p - D3DXVECTOR3(0, s, 0), 0.5f * w, 0, 0xC86464C8u, 0, D3DXVECTOR2(0, -1), kWhole);
        CBillboard* b = Screen("ball_02", rec, life, -0.05 * i);
        if (!b) continue;
        SizeTo(b, 1.25f * w, 5 * w, t_lerp);
        // Neighbouring columns make half a turn in opposite directions, so the spray does not
        // appear to lean one way.
        const float turn = i % 2 ? kPi : -kPi;
        b->SetTrack(kTrackRotation, TrackBlendFloat, t_sqrt, &turn);
        AlphaFade(b, 0.4f, 0.9f);
    }
    // A second glow of twice the size is laid over the first, which makes the centre brighter than
    // the rim.
    for (const float k : {1.0f, 2.0f}) {
        if (CBillboard* b = Screen("ball_03", BillboardInit(p, 0, 0, 0xFF6464C8u), 1.5)) {
            SizeTo(b, 2.5f * s * k, 5 * s * k, t_sqrt);
            AlphaFade(b, 0.1f, 0.8f);
        }
    }
    PlayEffectSound("ef104", 100, 0);
}

void SpawnBillboards_Id287(double duration, const D3DXVECTOR3& p, float s) {
    // One swirl for each 0.1 s, so a duration of 2 asks for 20. Each lives 0.8 s, so the last ones
    // outlive the duration. The drops below do not depend on it and burst once at the start.
    const int32_t n = SpawnCount(duration / 0.1);
    for (int32_t i = 0; i < n; ++i) {
        if (CBillboard* b = EmitGroundSwirl(0.8, p, 0.1f * s, 1.2f * s, 0xA06464C8u, 5)) StartAt(b, -0.1 * i);
    }
    for (int i = 0; i < 20; ++i) {
        const float r = RandomFloat(0.1f, 0.5f);
        const uint32_t alpha = RandomUintRange(140, 255);
        const double life = RandomDouble(0.6, 0.9);
        CBillboard* b = AddScreenBillboard("ball_03", BillboardInit(p, r, r, WithAlpha(0x6464C8u, alpha)), life, 5);
        if (!b) continue;
        D3DXVECTOR3 v;
        RandomInShell(&v, 1, 5);
        // Only x and z are scaled by k; the upward speed gets its own push of 15 to 30 x s / 8. At
        // s = 8 that push alone peaks after 0.5 to 1 s against the pull of 30, so many drops fade
        // near their highest point.
        const float k = RandomFloat(1, 2) * s / 8.0f;
        v.x *= k;
        v.z *= k;
        v.y += RandomFloat(15, 30) * s / 8.0f;
        Ballistic(b, v, D3DXVECTOR3(0, -30, 0));
        AlphaFade(b, 0, 0.7f);
    }
    PlayEffectSound("ef600", 100, 0);
}

void SpawnBillboards_Id294(const SpawnRequest& r) {
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale;
    EmitHitFlash(p, s, 0xDC3232C8u, 0);
    for (int i = 0; i < 8; ++i) {
        const float m = RandomFloat(1.4f, 2.1f) * 0.075f;
        const float h = RandomFloat(0.4f, 0.6f) * 1.87f * s;
        const float rotation = RandomUnitFloat() * kTwoPi;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        CPrimitive* q = AddWorldQuad("ball_03", BillboardInit(p, m, 0, 0x8C6464C8u, rotation), 0.21, 5, true, d, true);
        if (!q) continue;
        SizeTo(q, m / 2, h, t_lerp);
        // The factor is negative, so a quad travels against d, ending 1.32 to 1.98 times s from p.
        // The start below is also rolled from 0 down to -0.03, which means up to 0.03 s late.
        PositionTo(q, p + d * (RandomFloat(-1.2f, -1.8f) * 1.1f * s), t_lerp);
        AlphaFade(q, 0, 0.8f);
        StartAt(q, RandomDouble(0, -0.03));
    }
    EmitGrowBillboard("circle_11", 0.4, p, 1.5f * s, 0x646464C8u, 5);
    // The same ring again 0.05 s later, which gives a double wave. Only this one needs its
    // pointer, for the shifted start.
    if (CBillboard* b = EmitGrowBillboard("circle_11", 0.4, p, 1.5f * s, 0x646464C8u, 5)) StartAt(b, -0.05);
    for (int i = 0; i < 20; ++i) {
        float h = RandomFloat(1.4f, 2.1f) * 0.2f;
        // The second ten bubbles are half as large as the first ten.
        if (i >= 10) h /= 2;
        CBillboard* b = AddScreenBillboard("Bubble_add", BillboardInit(p, h, h, 0xA0FFFFFFu), 0.49, 5);
        if (!b) continue;
        D3DXVECTOR3 d;
        RandomDirection(&d);
        // The bubbles go further than the quads, 1.68 to 2.52 times s, and their square-root curve
        // makes them fast at first and slow at the end.
        PositionTo(b, p + d * (RandomFloat(-1.2f, -1.8f) * 1.4f * s), t_sqrt);
        AlphaFade(b, 0, 0.9f);
        StartAt(b, RandomDouble(0, -0.07));
    }
    Sounds({"sb002", "sb005"});
}

void SpawnBillboards_Id462(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 5; ++i) {
        const double delay = 0.07 * i;
        D3DXVECTOR3 q = p;
        // The first hit lands exactly on p; the other four are moved by s in a random direction.
        if (i > 0) {
            D3DXVECTOR3 d;
            RandomDirection(&d);
            q = p + d * s;
        }
        PatternHit(q, s, RandomUnitFloat() * kTwoPi, delay);
        // Uses the delay of its own hit, so each of the five is heard as it appears.
        PlayEffectSound("sb020", 100, delay);
    }
}

void SpawnBillboards_Id471(const D3DXVECTOR3& p, float s) {
    // The coloured motes of kind 5 are paired with black ones of kind 2, and the swirls below are
    // paired in the same way.
    EmitRisingMotes(p, s, 0xC8643296u, 5);
    EmitRisingMotes(p, s, 0xC8000000u, 2);
    for (int i = 0; i < 7; ++i) {
        const double life = RandomDouble(0.7, 0.9);
        // Rolled once per round and shared by its four swirls, so the outer pair (0.4 to 1.0) and
        // the inner pair (0.2 to 0.7) keep their proportions and each black swirl follows its
        // coloured twin. Seven rounds make 28 swirls.
        const float b = 1.6f * s * RandomFloat(0.8f, 1.2f);
        struct Swirl {
            float from, to;
            D3DCOLOR colour;
            int32_t kind;
        };
        for (const Swirl& w : {Swirl{0.4f, 1.0f, 0x50643296u, 5}, Swirl{0.4f, 1.0f, 0x50000000u, 2},
                               Swirl{0.2f, 0.7f, 0x50643296u, 5}, Swirl{0.2f, 0.7f, 0x50000000u, 2}}) {
            if (CBillboard* q = EmitGroundSwirl(life, p, w.from * b, w.to * b, w.colour, w.kind)) StartAt(q, -0.1 * i);
        }
    }
    Sounds({"ef212", "ef213"});
}

void SpawnBillboards_Id473(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 3; ++i) {
        const float k = s + 0.1f * float(i);
        // Three bursts of chips, each 0.4 x s higher and 0.3 s later than the one before, lead the
        // eye up the column.
        EmitBouncingChips(0.6, p + D3DXVECTOR3(0, 0.4f * s * float(i), 0), 0.6f, 1.3f * k, k, 30, 0.3 * i);
    }
    // The fixed 3.3 keeps the column tall for small scales: s = 3 gives 6.6.
    const float height = 1.1f * s + 3.3f;
    for (int level = 0; level < 20; ++level) {
        // The fraction u sets both the height and the delay, so the wind climbs: level 10 sits
        // halfway up and starts at 0.5 s. The second quad of a level follows 0.3 s after the
        // first.
        const float u = float(level) / 20.0f;
        const float c = RandomFloat(0.6f, 0.9f) * s;
        for (int j = 0; j < 2; ++j) {
            const BillboardRecord r =
                BillboardInit(p + D3DXVECTOR3(0, u * height, 0), c, c, 0x3CFFFFFFu, RandomFloatUpTo(kTwoPi));
            CPrimitive* q = AddWorldQuad("wind_00", r, 0.5, 5, true);
            if (!q) continue;
            SizeTo(q, 4 * c, 4 * c, t_sqrt);
            const bool positive = RandomUint(2) != 0;
            // The size and the sign of the rate are rolled apart, so a quad spins either way but
            // never slower than 0.5.
            const float rate = RandomFloat(0.5f, 1.0f) * (positive ? 1.0f : -1.0f);
            q->SetTrack(kTrackRotation, TrackRateFloat, t_lerp, &rate);
            AlphaFade(q, 0.2f, 0.6f);
            q->depth_test = 1;
            StartAt(q, -double(u) - 0.3 * j);
        }
    }
    // Delayed by 0.2 like the sounds below, so both come in together.
    EmitWhirlwindColumn(p, s, height, 0.2);
    Sounds({"ef073", "ef810", "ef098", "ef703"}, 0.2);
}

void SpawnBillboards_Id474(const D3DXVECTOR3& p, float s) {
    // The same size as the central splash of EmitBloodSplash when SpawnBillboards_Id26 passes it s
    // / 3: for s = 3 it grows from 2.8 to 5.6.
    const float x = 2.8f * s / 3.0f;
    if (CBBSprite* b = Blood("blood_01", BillboardInit(p, x, x, 0xFFFFFFFFu), 0.7, 0)) {
        SizeTo(b, 2 * x, 2 * x, t_lerp);
        AlphaFade(b, 0.1f, 0.8f);
        DepthTestOff(b);
    }
    PlayEffectSound("se089", 100, 0);
}

void SpawnBillboards_Id180(const D3DXVECTOR3& p, float s) { BloodFan(p, s, false); }

void SpawnBillboards_Id181(const D3DXVECTOR3& p, float s) {
    BloodFan(p, s, true);
    // Adds a central splash to the fan. It plays the cells from 0, which BloodFan does not use,
    // and so differs from the sprites around it.
    if (CBBSprite* b = Blood("blood_00", BillboardInit(p, 0.9f * s, 0.9f * s, 0xFFFFFFFFu), 0.5, 0)) {
        SizeTo(b, 1.8f * s, 1.8f * s, t_lerp);
        AlphaFade(b, 0.1f, 0.8f);
    }
}

void SpawnBillboards_Id26(const D3DXVECTOR3& p, float s) { EmitBloodSplash(p, s / 3.0f); }

// The 0 turns the sound off, so this pop is silent.
void SpawnBillboards_Id179(const D3DXVECTOR3& p, float s) { EmitSparkPop(p, s, 0xC8C86432u, 0); }

void SpawnBillboards_Id461(const D3DXVECTOR3& p, float s) {
    // The rotation is 0.7 x pi, or 126 degrees.
    EmitGreenHit(p, s, 2.1991148f);
    PlayEffectSound("sb021", 100, 0);
}

void SpawnBillboards_Id241(const D3DXVECTOR3& p, float s) { RingsAndGlints(p, s, 1); }

void SpawnBillboards_Id242(const D3DXVECTOR3& p, float s) { RingsAndGlints(p, s, 2); }

void SpawnBillboards_Id243(const D3DXVECTOR3& p, float s) {
    for (int i = 0; i < 5; ++i) {
        // Steps of 72 degrees, the first along +z because the sine feeds x and the cosine z.
        const float a = float(i) * kTwoPi / 5.0f;
        // The distance 0.6 x s and the size 0.4 x s add up to s, the size given to the middle
        // stack, so the outer stacks stay in proportion to it.
        EmitStackedRings(p + D3DXVECTOR3(Sin(a), 0, Cos(a)) * (0.6f * s), 0.4f * s, 9.0f, "s_ring0");
    }
    EmitStackedRings(p, s, 9.0f, "circle_04");
    for (int i = 0; i < 10; ++i) {
        // Three glints for each of the ten steps, 30 in all, against 10 and 20 in the two
        // functions above.
        for (int k = 0; k < 3; ++k) EmitRisingGlint(p, s, 9.0f, s / 6.0f, 0.05 * i);
    }
    Sounds({"ef805", "ef071", "ef108", "ef107"});
}

void SpawnBillboards_Id161(const SpawnRequest& r) {
    const int32_t n = RequestCount(r);
    // A copy is needed because value_a, value_b and the position are overwritten, while the loop
    // goes on reading the original position from r.
    SpawnRequest copy = r;
    copy.value_a = 90.0f;
    copy.value_b = 3.0f;
    // The first slash falls exactly on the request's position, and does so even for a count of 0;
    // the loop adds the remaining n - 1.
    EmitElementSlash(copy, 0);
    PlayEffectSound("sb024", 100, 0);
    const D3DXVECTOR3& p = r.position;
    const float s = r.scale;
    for (int32_t i = 1; i < n; ++i) {
        const float u = RandomUnitFloat(), v = RandomUnitFloat();
        // The offset reaches half of s to either side in x and a full s up or down in y; z is
        // kept. With s = 4, u = 0.75 and v = 0.25 the slash moves by +1 in x and -2 in y.
        copy.position = D3DXVECTOR3(p.x + (u - 0.5f) * s, p.y + (2 * v - 1) * s, p.z);
        EmitElementSlash(copy, 0.05 * i);
        PlayEffectSound("sb024", 100, 0.05 * i);
    }
}
