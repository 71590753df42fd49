// Billboard recipe spawners: the spark pop's sound by size, the swirls of
// the duration spawner, the slash count from data, the ball sphere's colours
// and its flickering rings, the fixed-offset hit pattern, and a sweep of the
// spawners and builders over extreme parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/builders/composite_builders.h"
#include "effect/builders/hit_builders.h"
#include "effect/builders/impact_builders.h"
#include "effect/builders/object_makers.h"
#include "effect/builders/splash_builders.h"
#include "effect/spawners/billboard_spawners.h"
#include "tests/effect/builder_support.h"

namespace {

// Calls the billboard spawners and builders directly and checks what they leave behind: the
// sprites recorded in the fixture's placed table, counted by texture name, and the names of the
// sounds played. Both records grow with each call, so a test that spawns again clears them first.
// Most tests fix counts, colours, positions and start times for chosen inputs. The last one
// compares nothing and only has to get through extreme inputs.
class BillboardSpawnersTest : public effecttest::BuilderTest {};

TEST_F(BillboardSpawnersTest, SparkPopSoundBySize) {
    struct Case {
        float size;
        int32_t flag;
        std::vector<std::string> sounds;
    };
    // Size 3 itself still belongs to the smaller pop (sb002), and anything above it plays sb000.
    // With flag 0 no sound is played, yet the 17 sprites are the same.
    for (const Case& c : {Case{3.0f, 1, {"sb002"}}, Case{3.01f, 1, {"sb000"}}, Case{1.0f, 0, {}}}) {
        effecttest::PlayedSoundNames().clear();
        placed.clear();
        EmitSparkPop(D3DXVECTOR3(0, 0, 0), c.size, 0xC8C86432u, c.flag);
        EXPECT_EQ(Sounds(), c.sounds) << c.size;
        EXPECT_EQ(Count("ball_03"), 17u);  // 16 sparks and the flash core
    }
}

TEST_F(BillboardSpawnersTest, DurationSpawnerMakesOneSwirlPerTenthOfASecond) {
    // 0.05 s is less than one tenth, so there is no swirl, but the 20 ball sprites do not depend
    // on the duration reaching one.
    SpawnBillboards_Id287(0.05, D3DXVECTOR3(0, 0, 0), 1.0f);
    EXPECT_EQ(Count("wind_00"), 0u);
    EXPECT_EQ(Count("ball_03"), 20u);
    placed.clear();
    // 0.35 s holds three and a half tenths; the count is cut down to 3, not rounded up.
    SpawnBillboards_Id287(0.35, D3DXVECTOR3(0, 0, 0), 1.0f);
    EXPECT_EQ(Count("wind_00"), 3u);
    placed.clear();
    // Converting NaN to an integer is undefined in C++, so the spawner has to settle this case
    // before it makes a count; the result is no swirls.
    SpawnBillboards_Id287(std::numeric_limits<double>::quiet_NaN(), D3DXVECTOR3(0, 0, 0), 1.0f);
    EXPECT_EQ(Count("wind_00"), 0u);
    placed.clear();
    // A tenth of a second per swirl would ask for 1e31 of them; the count stops at kSpawnCountCap.
    SpawnBillboards_Id287(1e30, D3DXVECTOR3(0, 0, 0), 1.0f);
    EXPECT_EQ(Count("wind_00"), size_t(kSpawnCountCap));
}

TEST_F(BillboardSpawnersTest, SlashCountFromParameterA) {
    struct Case {
        float a;
        size_t slashes;
    };
    // The count is the whole part of value_a (4.9 gives 4) and at least 1, which covers -7 and
    // NaN. Infinity also gives 1, while a huge finite value such as 1e9 gives the cap.
    for (const Case& c : {Case{1.0f, 1}, Case{-7.0f, 1}, Case{std::nanf(""), 1}, Case{4.9f, 4},
                          Case{std::numeric_limits<float>::infinity(), 1}, Case{1e9f, size_t(kSpawnCountCap)}}) {
        placed.clear();
        effecttest::PlayedSoundNames().clear();
        SpawnRequest r;
        r.scale = 1;
        r.value_a = c.a;
        SpawnBillboards_Id161(r);
        EXPECT_EQ(Count("hit2"), c.slashes) << c.a;
    }
}

TEST_F(BillboardSpawnersTest, BallSphereColoursAndFlickeringRings) {
    const D3DCOLOR expected[] = {0xA0FFFFFFu, 0xE6C83232u, 0xFF3232C8u, 0xA064F064u,
                                 0xA0969632u, 0xF0643296u, 0xB4C86432u, 0xA0FFFFFFu};
    for (uint32_t t = 0; t <= 7; ++t) EXPECT_EQ(BallSphereColour(t), expected[t]) << t;
    // The largest uint32_t lies far outside the eight listed types and gets the same colour as
    // types 0 and 7.
    EXPECT_EQ(BallSphereColour(uint32_t(-1)), 0xA0FFFFFFu);

    // Type 2 selects the third colour of the table above. The 180 balls are placed before the 3
    // rings, so indices 0 to 179 are balls and 180 is the first ring.
    SpawnBillboards_Cmd145(D3DXVECTOR3(0, 0, 0), 2.0f, 2);
    EXPECT_EQ(Count("ball_02"), 180u);
    EXPECT_EQ(Count("circle_11"), 3u);
    EXPECT_NEAR(At(0)->initial.position.x, 0.0f, 1e-6f);  // the bottom first
    EXPECT_FLOAT_EQ(At(0)->initial.position.y, -2.0f);
    EXPECT_EQ(At(0)->initial.color, 0xFF3232C8u);
    // 1.6 - 29/30 x 0.4 is about 1.213 s. The fraction is worked out in float and widened
    // afterwards, because EXPECT_DOUBLE_EQ would notice the difference from a pure double
    // calculation.
    EXPECT_DOUBLE_EQ(At(179)->duration, 1.6 - double(29.0f / 30.0f * 0.4f));
    CBillboard* ring = At(180);
    EXPECT_EQ(Curve(ring, kTrackAlpha), EaseFlicker);
    // A negative time is a start delay: the ring waits 0.4 s before its tracks run.
    EXPECT_EQ(ring->time, -0.4);
}

TEST_F(BillboardSpawnersTest, HitPatternInThreeWaves) {
    SpawnBillboards_Id408(D3DXVECTOR3(0, 0, 0), 1.0f);
    // The glows are picked by texture and colour together, so other sprites of the pattern cannot
    // shift the indices used below.
    std::vector<CBillboard*> glows;
    for (const auto& b : placed)
        if (b.texture == "ball_03" && b.billboard->initial.color == 0xA0C85032u) glows.push_back(b.billboard);
    // This has to be an ASSERT, since the checks below index up to glows[11].
    ASSERT_EQ(glows.size(), 12u);
    EXPECT_EQ(glows[0]->initial.position, D3DXVECTOR3(5, 0, 0));
    EXPECT_EQ(glows[4]->initial.position, D3DXVECTOR3(5, 0, -5));
    // The waves are told apart by their start delay: glow 4 waits 0.1 s and glow 11 waits 0.2 s.
    EXPECT_EQ(glows[4]->time, -0.1);
    EXPECT_EQ(glows[11]->initial.position, D3DXVECTOR3(0, 0, -10));
    EXPECT_EQ(glows[11]->time, -0.2);
}

// Every spawner and builder of this family over scales, sizes, counts and
// times at their extremes: nothing may crash, read out of bounds or run
// without bound (the sanitizer run checks the first two).
TEST_F(BillboardSpawnersTest, SweepOverExtremeParameters) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float sizes[] = {0.0f, -1.0f, 1e30f, -inf, nan};
    // The two int32_t limits show up loops without a cap and arithmetic that overflows on a count.
    const int32_t counts[] = {std::numeric_limits<int32_t>::min(), -1, 0, 7, std::numeric_limits<int32_t>::max()};
    const double times[] = {0.0, -1e300, 1e300, std::numeric_limits<double>::quiet_NaN()};
    const D3DXVECTOR3 p(0, 0, 0), far(1e30f, -1e30f, nan);
    SetCamera(D3DXVECTOR3(0, 1, 0));  // straight down: no horizontal view direction
    for (const float s : sizes) {
        for (const D3DXVECTOR3& at : {p, far}) {
            SpawnRequest r;
            r.position = at;
            r.scale = s;
            r.direction = s;
            r.value_a = s;
            r.value_b = s;
            // Only the sign bit is set, which as an int32_t is the smallest value.
            r.option = int32_t(0x80000000u);
            SpawnBillboards_Cmd145(at, s, 0xFFFFFFFFu);
            SpawnBillboards_Id135(r);
            SpawnBillboards_Id184(at, s, 0xFFFFFFFFu);
            SpawnBillboards_Id395(at, s);
            SpawnBillboards_Id422(at, s);
            SpawnBillboards_Id408(at, s);
            SpawnBillboards_Id80(at, s);
            SpawnBillboards_Id93(at, s);
            SpawnBillboards_Id286(at, s);
            SpawnBillboards_Id148(r);
            SpawnBillboards_Id294(r);
            SpawnBillboards_Id462(at, s);
            SpawnBillboards_Id471(at, s);
            SpawnBillboards_Id473(at, s);
            SpawnBillboards_Id474(at, s);
            SpawnBillboards_Id180(at, s);
            SpawnBillboards_Id181(at, s);
            SpawnBillboards_Id26(at, s);
            SpawnBillboards_Id179(at, s);
            SpawnBillboards_Id461(at, s);
            SpawnBillboards_Id241(at, s);
            SpawnBillboards_Id242(at, s);
            SpawnBillboards_Id243(at, s);
            SpawnBillboards_Id161(r);
            EmitKillHit(at, s, 0xFFFFFFFFu, 0);
            EmitKnifeHit(at, s, 0, 0xFFFFFFFFu);
            EmitKnifeBurst(at, s, s, s, 0xFFFFFFFFu);
            EmitTripleSlash(at, s, s, 0, 0xFFFFFFFFu);
            EmitStoneImpact(double(s), at, s, s, 0, 1);
            EmitStoneImpact(double(s), at, s, s, 1, 0);
            MakeExplode(double(s), at, s, s, s, 1, 1);
            // The carpet is handed to the caller, so it is deleted here; DeleteAllEffects below is
            // not relied on for it.
            delete MakeFlameCarpet(r, 0xFFFFFFFFu, 1);
            // The first argument may be null, and in the second round both end points hold a NaN.
            LaunchSpear(nullptr, at, at);
            EmitHeavyImpact(at, s, s, s, s, s, 1, 1);
            EmitBlastBurst(at, s, 1);
            EmitKnifeSkillHit(at, s, s);
            EmitConcentrateBurst(at, 1);
            EmitSwordSkill05Burst(at, s);
            EmitImpactCluster(at, s, 0);
            delete EmitVoltBurst(r, 0);
            EmitVoltBurst(r, 1);
            EmitFireShoot(r, 0xFFFFFFFFu, 1, 1);
            MakeExplosion(at, s, 0);
            MakeHitThrust3(at, s, s, 0);
            MakeRotateHit(at, s, s, s, s, s, double(s));
            // These calls take a time as well, as a duration, a delay or both, so each size and
            // position is crossed with each of the four times.
            for (const double t : times) {
                SpawnBillboards_Id287(t, at, s);
                EmitHitFlash(at, s, 0xFFFFFFFFu, t);
                MakeSkillHit10(at, s, t);
                EmitRainSplash(t, s, at, s, s, 0xFFFFFFFFu, t);
                EmitExplosionSprites(t, at, s, 0, t);
                EmitWindStrike(t, at, far, 1);
                EmitDrainOrbs(at, far, s, t);
                EmitDrainOrbsPurple(at, far, s, t);
            }
            for (const int32_t n : counts) {
                EmitKnifeHitChain(at, s, n, 1, 0.1);
                EmitBubbleCloud(at, s, 0xFFFFFFFFu, n);
                EmitFireballCast(0, at, far, 1, n);
                EmitFlameGrid(at, s, n, 0);
                EmitThunderGrid(at, s, n, 0, 0);
            }
            // Keep the table and the billboard managers from growing without end.
            placed.clear();
            // The placed table holds bare billboard pointers; emptying it before the billboards
            // are deleted leaves none of them dangling.
            DeleteAllEffects();
            effecttest::PlayedSoundNames().clear();
        }
    }
    // There is nothing to compare: reaching this line is the result.
    SUCCEED();
}

}  // namespace
