// The shared spark builders the effect classes call with points by pointer:
// the knife's sixteen sparks (traced draw by draw for a fixed seed, their
// delay, no sound), the enchantment's streak with the program-wide colour
// cycle, the spear's facing ring and five wind quads along the thrust, and
// all three over extreme arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effect/classes/fire_breath_spear.h"
#include "effect/effect_builders.h"
#include "effect/effect_math.h"
#include "effect/effect_random.h"
#include "effect/effect_tracks.h"
#include "effect/spawners/popup_ball_spawners.h"
#include "foundation/system/state_reset.h"
#include "tests/effect/spawners/spawner_test_support.h"

namespace {

class SparkBuildersTest : public effecttest::SpawnerFamilyTest {
protected:
    static void ExpectPoint(const float* v, const D3DXVECTOR3& p, float tolerance) {
        EXPECT_NEAR(v[0], p.x, tolerance);
        EXPECT_NEAR(v[1], p.y, tolerance);
        EXPECT_NEAR(v[2], p.z, tolerance);
    }
    // The rainbow the black sparks take in turn (red, green, blue).
    static constexpr D3DCOLOR kCycle[7] = {0xC83232u, 0xC86432u, 0x969632u, 0x32C832u,
                                           0x5FBEFFu, 0x3232C8u, 0x643296u};
};

// ---- knife sparks

// Per spark the draws in order: half-size, life, direction, speed; the
// shine flash after the sixteen draws nothing.
TEST_F(SparkBuildersTest, KnifeSparksGoldenTraceForAFixedSeed) {
    Seed(3, 1, 4, 1);
    const float x = 2.0f;
    struct Spark {
        float h;
        double life;
        D3DXVECTOR3 d;
        float speed;
    };
    Spark expected[16];
    const xorshift128_t start_state = global_xorshift128();
    for (Spark& s : expected) {
        s.h = RandomFloat(0.2f, 0.5f);
        s.life = RandomDouble(0.35, 0.5);
        RandomDirection(&s.d);
        s.speed = RandomFloat(0.6f, 1.2f);
    }
    const xorshift128_t after_trace = global_xorshift128();
    global_xorshift128() = start_state;

    const D3DXVECTOR3 p(1, 2, 3);
    SpawnKnifeSparks(&p, x, 0xC8C86432u, 0.25);
    std::vector<std::string> textures(16, "ball_03");
    textures.insert(textures.end(), {"shine_00", "shine_00", "ball_03"});
    ASSERT_EQ(Textures(), textures);
    for (size_t i = 0; i < 16; ++i) {
        const CBillboard* b = At(i);
        const Spark& s = expected[i];
        EXPECT_EQ(dynamic_cast<const CPrimitive*>(b), nullptr) << i;  // a screen billboard
        EXPECT_EQ(b->initial.position, p) << i;
        EXPECT_FLOAT_EQ(b->initial.size.x, s.h) << i;
        EXPECT_FLOAT_EQ(b->initial.size.y, s.h) << i;
        EXPECT_GE(b->initial.size.x, 0.2f);
        EXPECT_LE(b->initial.size.x, 0.5f);
        EXPECT_EQ(b->initial.color, 0xC8C86432u) << i;
        EXPECT_DOUBLE_EQ(b->duration, s.life) << i;
        EXPECT_GE(b->duration, 0.35);
        EXPECT_LE(b->duration, 0.5);
        EXPECT_EQ(b->kind, 5) << i;
        EXPECT_EQ(b->time, -0.25) << i;  // started after the delay
        EXPECT_EQ(b->depth_test, 0) << i;
        // Thrown at d x speed x 2.5 x size and lifted by 1.8 x size, falling at 20.
        EXPECT_EQ(Fn(b, kTrackPosition), &TrackBallistic) << i;
        EXPECT_EQ(Curve(b, kTrackPosition), t_sqrt) << i;
        ExpectPoint(P1(b, kTrackPosition), s.d * (s.speed * 2.5f * x) + D3DXVECTOR3(0, 1.8f * x, 0), 1e-5f);
        ExpectPoint(P2(b, kTrackPosition), D3DXVECTOR3(0, -20, 0), 0);
        EXPECT_FLOAT_EQ(P1(b, kTrackAlpha)[0], 0.2f);
        EXPECT_FLOAT_EQ(P2(b, kTrackAlpha)[0], 0.8f);
    }
    // The shine flash: 0.2 s at the point, the same delay.
    for (size_t i = 16; i < 19; ++i) {
        EXPECT_EQ(At(i)->duration, 0.2) << i;
        EXPECT_EQ(At(i)->time, -0.25) << i;
        EXPECT_EQ(At(i)->initial.position, p) << i;
    }
    EXPECT_FLOAT_EQ(At(16)->initial.size.x, 0.6f * x);
    EXPECT_FLOAT_EQ(At(17)->initial.size.x, 1.4f * x);
    EXPECT_FLOAT_EQ(At(18)->initial.size.x, 0.4f * x);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_TRUE(DelayedSounds().empty());
    // Sixty-four draws in all: the generator stands where the trace left it.
    const float next = RandomFloat(0, 1);
    global_xorshift128() = after_trace;
    EXPECT_EQ(next, RandomFloat(0, 1));
}

TEST_F(SparkBuildersTest, KnifeSparksWithoutDelayStartAtOnceAndRefusedOnesAreSkipped) {
    const D3DXVECTOR3 p(0, 0, 0);
    SpawnKnifeSparks(&p, 1.0f, 0x80FFFFFFu, 0);
    ASSERT_EQ(placed.size(), 19u);
    for (const effecttest::PlacedBillboard& b : placed) EXPECT_EQ(b.billboard->time, 0.0);
    NextRound();
    refuse_all = true;
    SpawnKnifeSparks(&p, 1.0f, 0x80FFFFFFu, 0);
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(Sounds().empty());
}

// ---- enchantment spark

// The draws in order: w, k, d, h, then the rise of B after the quad.
TEST_F(SparkBuildersTest, EnchantSparkGoldenTraceForAFixedSeed) {
    Seed(9, 8, 7, 6);
    const float s = 1.5f;
    const xorshift128_t start_state = global_xorshift128();
    const float w = RandomFloat(0.4f, 0.8f) * s;
    const float k = RandomFloat(0.5f, 0.8f);
    D3DXVECTOR3 d;
    RandomDirectionXZ(&d);
    const float h = RandomFloat(0, 0.5f);
    const float g = RandomFloat(1.0f, 1.5f);
    const xorshift128_t after_trace = global_xorshift128();
    global_xorshift128() = start_state;

    const D3DXVECTOR3 p(-2, 0.5f, 4);
    SpawnEnchantSpark(&p, s, 0x80C86432u);
    ASSERT_EQ(Textures(), std::vector<std::string>{"ball_02"});
    const auto* q = dynamic_cast<const CPrimitive*>(At(0));
    ASSERT_NE(q, nullptr);
    const D3DXVECTOR3 a = p + d * (k * s) + D3DXVECTOR3(0, h * s, 0);
    ExpectPoint(&q->initial.position.x, a, 1e-5f);
    EXPECT_NEAR(q->initial.size.x, 0.8f * w, 1e-6f);
    EXPECT_NEAR(q->initial.size.y, 2 * w, 1e-6f);
    EXPECT_EQ(q->initial.color, 0x80C86432u);  // coloured: kept as given
    EXPECT_EQ(q->duration, 0.4);
    EXPECT_EQ(q->kind, 5);
    const D3DXVECTOR3 b = p + d * (1.25f * k * s) + D3DXVECTOR3(0, g * s, 0);
    const D3DXVECTOR3 end = b + (b - a) * 0.8f;
    EXPECT_EQ(Curve(q, kTrackPosition), t_lerp);
    ExpectPoint(P1(q, kTrackPosition), end, 1e-4f);
    D3DXVECTOR3 axis = end - a;
    D3DXVec3Normalize(&axis, &axis);
    ExpectPoint(&q->axis.x, axis, 1e-5f);
    EXPECT_EQ(q->orient, 1);
    EXPECT_EQ(q->face_camera, 1);
    EXPECT_FLOAT_EQ(P1(q, kTrackAlpha)[0], 0.3f);
    EXPECT_FLOAT_EQ(P2(q, kTrackAlpha)[0], 0.7f);
    const float next = RandomFloat(0, 1);
    global_xorshift128() = after_trace;
    EXPECT_EQ(next, RandomFloat(0, 1));
}

TEST_F(SparkBuildersTest, BlackEnchantSparksTakeTheRainbowInTurnKeepingTheirAlpha) {
    foundation::reset_state("effect.ball_streak_cycle");
    const D3DXVECTOR3 p(0, 0, 0);
    // Alphas vary to show each spark keeps its own; the eighth wraps to the first colour.
    const D3DCOLOR alphas[9] = {0x64000000u, 0xFF000000u, 0, 0x01000000u, 0x64000000u,
                                0x80000000u, 0xC8000000u, 0x64000000u, 0x32000000u};
    for (int i = 0; i < 9; ++i) {
        SpawnEnchantSpark(&p, 1.0f, alphas[i]);
        ASSERT_EQ(placed.size(), size_t(i + 1));
        EXPECT_EQ(At(i)->initial.color, alphas[i] | kCycle[i % 7]) << i;
    }
    // A coloured spark neither changes its colour nor moves the cycle on.
    SpawnEnchantSpark(&p, 1.0f, 0x64010000u);
    EXPECT_EQ(At(9)->initial.color, 0x64010000u);
    // The cycle is one for the whole program: the next black streak of any
    // caller takes the colour after the last one.
    CPrimitive* streak = EmitBallStreak(p, 1.0f, 0x64000000u);
    ASSERT_NE(streak, nullptr);
    EXPECT_EQ(streak->initial.color, 0x64000000u | kCycle[2]);
    SpawnEnchantSpark(&p, 1.0f, 0x64000000u);
    EXPECT_EQ(At(11)->initial.color, 0x64000000u | kCycle[3]);
    EXPECT_EQ(BallStreakCycleIndex(), 4);
}

// ---- spear wind rings

TEST_F(SparkBuildersTest, SpearWindRingStandsAtThePoiseAcrossTheThrust) {
    const D3DXVECTOR3 start(0, 0, 0), poise(0, 10, 0), target(20, 10, 0);
    auto* spear = new efEffect::CFireSpear("spear_n", 0.2, 0.2, 0.1, &start, &poise, &target, 4.0f, 0, 0, -1);
    const D3DXVECTOR3 u(1, 0, 0);
    ASSERT_EQ(spear->direction, u);
    SpawnSpearWindRing(spear, 0.3, 0x78C85032u);
    ASSERT_EQ(Textures(), (std::vector<std::string>{"circle_04", "wind_00", "wind_00", "wind_00", "wind_00", "wind_00"}));
    const auto* ring = dynamic_cast<const CPrimitive*>(At(0));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->initial.position, poise);
    EXPECT_EQ(ring->duration, 0.6);
    EXPECT_EQ(ring->initial.color, 0x646464C8u);
    EXPECT_EQ(ring->initial.size.x, 0.0f);  // grows from nothing
    EXPECT_FLOAT_EQ(P1(ring, kTrackSize)[0], 4.5f * 4);
    EXPECT_EQ(Curve(ring, kTrackSize), t_sqrt);
    EXPECT_EQ(ring->axis, u);
    EXPECT_EQ(ring->orient, 1);
    EXPECT_EQ(ring->depth_test, 0);
    EXPECT_EQ(ring->time, -0.3);
    for (int i = 0; i < 5; ++i) {
        const auto* q = dynamic_cast<const CPrimitive*>(At(1 + i));
        ASSERT_NE(q, nullptr) << i;
        // poise + u x 0.5 s x i/5 with s = 4.
        EXPECT_NEAR(q->initial.position.x, 0.4f * float(i), 1e-6f) << i;
        EXPECT_EQ(q->initial.position.y, 10.0f);
        EXPECT_EQ(q->initial.position.z, 0.0f);
        EXPECT_EQ(q->duration, 0.6);
        EXPECT_EQ(q->kind, 5);
        EXPECT_EQ(q->initial.color, 0x78C85032u);
        EXPECT_GE(q->initial.rotation, 0.0f);
        EXPECT_LT(q->initial.rotation, float(2 * effect_math::kPi) + 1e-6f);
        EXPECT_EQ(q->initial.size.x, 0.0f);
        // (1 - 0.1 x i/5) x 1.5 s.
        EXPECT_NEAR(P1(q, kTrackSize)[0], (1 - 0.02f * float(i)) * 6, 1e-5f) << i;
        EXPECT_NEAR(P1(q, kTrackSize)[1], (1 - 0.02f * float(i)) * 6, 1e-5f) << i;
        EXPECT_EQ(Curve(q, kTrackSize), t_sqrt);
        EXPECT_FLOAT_EQ(P1(q, kTrackAlpha)[0], 0.0f);
        EXPECT_FLOAT_EQ(P2(q, kTrackAlpha)[0], 0.7f);
        EXPECT_EQ(q->axis, u);
        EXPECT_EQ(q->orient, 1);
        EXPECT_EQ(q->depth_test, 0);
        // The delay + 0.05 x i/5.
        EXPECT_NEAR(q->time, -(0.3 + 0.01 * i), 1e-7) << i;
    }
    EXPECT_TRUE(Sounds().empty());
    NextRound();
    SpawnSpearWindRing(nullptr, 0, 0x78C85032u);  // no spear: nothing
    EXPECT_TRUE(placed.empty());
}

// ---- extremes

TEST_F(SparkBuildersTest, SweepOverExtremeArguments) {
    const D3DXVECTOR3 start(0, 0, 0), poise(0, 1, 0), target(1, 1, 0);
    SweepExtremes([&](float s, const D3DXVECTOR3& at, const SpawnRequest&) {
        SpawnKnifeSparks(&at, s, 0xFFFFFFFFu, double(s));
        SpawnEnchantSpark(&at, s, 0x64000000u);
        auto* spear = new efEffect::CFireSpear("spear_n", 0.1, 0.1, 0.1, &start, &poise, &target, 1.0f, 0, 0, -1);
        spear->poise = at;
        spear->size = s;
        SpawnSpearWindRing(spear, double(s), 0xFFFFFFFFu);
        EXPECT_EQ(Count("wind_00"), 5u);
    });
}

}  // namespace
