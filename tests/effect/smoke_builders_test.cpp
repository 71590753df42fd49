// Smoke builders: the ballistic flight each puff is given (velocity V / T,
// acceleration G / T^2), drift, growth and fade, and the draws a refused
// puff leaves out.
#include <gtest/gtest.h>

#include "effect/builders/smoke_builders.h"
#include "effect/effect_random.h"
#include "tests/effect/spawn_support.h"

namespace {

// Each test calls one smoke builder and reads back the billboard it returns or those collected in
// `placed`. Position tracks are read through P1 and P2, which hold velocity and acceleration for
// ballistic flight. Random values are checked against their allowed range, or exactly by reseeding
// and repeating the draws in the builder's order, so changing that order breaks the exact checks.
class SmokeBuildersTest : public effecttest::SpawnTest {};

TEST_F(SmokeBuildersTest, WithoutSpreadThePuffGoesStraightUp) {
    CBillboard* b = EmitBallisticSmoke(0.5, {1, 0, 1}, 2, 0xA0C85032u, nullptr, 0, -0.2, 3, 0, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Textures(), std::vector<std::string>{"smoke_00"});
    EXPECT_EQ(Fn(b, kTrackPosition), TrackBallistic);
    EXPECT_EQ(Curve(b, kTrackPosition), t_lerp);
    const float* v = P1(b, kTrackPosition);
    const float* g = P2(b, kTrackPosition);
    EXPECT_EQ(v[0], 0.0f);
    EXPECT_EQ(v[1], 4.0f);  // b / T
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_EQ(g[0], 0.0f);
    // With b = 2 and T = 0.5, b / T^2 is 8, so the random w puts the acceleration between 40 and
    // 64.
    EXPECT_GE(g[1], 5 * 2 * 4.0f);  // w b / T^2 with w in [5, 8]
    EXPECT_LE(g[1], 8 * 2 * 4.0f);
    // The half-size is random, so the value the puff actually got is the base for checking its
    // growth.
    const float r = b->initial.size.x;
    EXPECT_FLOAT_EQ(P1(b, kTrackSize)[0], 2.4f * r);
    EXPECT_EQ(P1(b, kTrackAlpha)[0], 0.2f);
    EXPECT_EQ(P2(b, kTrackAlpha)[0], 0.6f);
    EXPECT_EQ(b->time, -0.2);
    EXPECT_EQ(b->depth_test, 0);
    EXPECT_EQ(b->pause_group, 3u);
    EXPECT_EQ(b->draw_mask, 3u);
}

// A life of 1 makes the divisions by T and T^2 vanish, leaving the bare drift factors 2 and -0.8.
// The exact 2 leaves no room for a random sideways part, although the argument after the drift is
// 1 here and not 0.
TEST_F(SmokeBuildersTest, DriftPushesTheVelocityAndPullsTheAcceleration) {
    const D3DXVECTOR3 drift(1, 0, 0);
    CBillboard* b = EmitBallisticSmoke(1, {0, 0, 0}, 1, 0xA0C85032u, &drift, 1, 0, 1, 0, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(P1(b, kTrackPosition)[0], 2.0f);
    EXPECT_FLOAT_EQ(P2(b, kTrackPosition)[0], -0.8f);
}

TEST_F(SmokeBuildersTest, ARefusedPuffDrawsOnlyItsSizeAndRotation) {
    Seed();
    // This is a copy, so advancing it leaves the shared generator where the builder will find it.
    // It must be taken after seeding and before the call.
    xorshift128_t expected = global_xorshift128();
    expected.next();
    expected.next();
    refuse_all = true;
    EXPECT_EQ(EmitBallisticSmoke(1, {0, 0, 0}, 1, 0, nullptr, 1, 0, 1, 5, 5), nullptr);
    EXPECT_EQ(global_xorshift128().w, expected.w);
    EXPECT_EQ(global_xorshift128().x, expected.x);
}

TEST_F(SmokeBuildersTest, GlowIsAnAdditiveBallWithAFixedSpread) {
    Seed();
    RandomFloatUpTo(6.2831855f);  // discarded
    const float r = RandomFloat(0.4f, 0.6f) * 2;
    // Seeding again rewinds the generator, so the builder repeats the two draws above and the size
    // can be compared exactly.
    Seed();
    CBillboard* b = EmitBallisticGlow(1, {0, 0, 0}, 2, 0xFFC86432u, nullptr, 1, 0, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Textures(), std::vector<std::string>{"ball_02"});
    EXPECT_EQ(b->kind, 5);
    EXPECT_EQ(b->initial.size.x, r);
}

TEST_F(SmokeBuildersTest, RisingSmokeAspect) {
    CBillboard* square = EmitRisingSmoke(1, {0, 0, 0}, 1, 3, 0x80FFFFFFu, 1, 2);
    CBillboard* tall = EmitRisingSmoke(1, {0, 0, 0}, 1, 3, 0x80FFFFFFu, 2, 2);
    ASSERT_NE(square, nullptr);
    ASSERT_NE(tall, nullptr);
    // Both sides come from the same puff, so the ratio can be checked without knowing its size.
    EXPECT_EQ(P1(square, kTrackSize)[0], P1(square, kTrackSize)[1]);
    EXPECT_FLOAT_EQ(P1(tall, kTrackSize)[1], 2.0f * P1(tall, kTrackSize)[0]);
    EXPECT_EQ(Fn(tall, kTrackPosition), TrackBlendVec3);
    EXPECT_EQ(P1(tall, kTrackPosition)[1], 3.0f);
    EXPECT_EQ(tall->kind, 2);
    EXPECT_EQ(tall->depth_test, 1);
}

TEST_F(SmokeBuildersTest, FlameAndFloorSmoke) {
    CBillboard* flame = EmitFlameSmoke(0.5, {0, 0, 0}, 1, 2, 0xC8C86432u);
    ASSERT_NE(flame, nullptr);
    EXPECT_EQ(flame->initial.rotation, 0.0f);
    EXPECT_FLOAT_EQ(P1(flame, kTrackPosition)[1], 0.8f * 2 / 0.5f);  // 0.8 c / T
    // Here b is the third argument, 1, and 1 / 0.5^2 = 4, which gives 8 to 10.
    EXPECT_GE(P2(flame, kTrackPosition)[1], 2.0f * 4);                 // w b / T^2, w in [2, 2.5]
    EXPECT_LE(P2(flame, kTrackPosition)[1], 2.5f * 4);

    CBillboard* floor = EmitFloorSmoke(2, {0, 0, 0}, 1, 4, 0x80808080u, -0.3);
    ASSERT_NE(floor, nullptr);
    const D3DXVECTOR3 at = floor->initial.position;
    EXPECT_LE(at.x * at.x + at.z * at.z, 1.0f + 1e-5f);
    EXPECT_EQ(at.y, 0.0f);
    // The velocity comes from the third argument, 1 / 2 = 0.5, whereas the flame's comes from its
    // fourth.
    EXPECT_EQ(P1(floor, kTrackPosition)[1], 0.5f);  // b / T
    EXPECT_GE(P2(floor, kTrackPosition)[1], 0.75f * 4 / 4);
    EXPECT_LE(P2(floor, kTrackPosition)[1], 1.25f * 4 / 4);
    EXPECT_EQ(floor->time, -0.3);
    EXPECT_EQ(floor->kind, 5);
    CBillboard* floor2 = EmitFloorSmokeKind2(2, {0, 0, 0}, 1, 4, 0x80808080u, 0);
    ASSERT_NE(floor2, nullptr);
    EXPECT_EQ(floor2->kind, 2);
}

TEST_F(SmokeBuildersTest, SmokeBurstIsTwentyPuffsDelayed) {
    EmitSmokeBurst(1, {0, 0, 0}, 1, 0, 0);
    // The loop below would pass on an empty list, so the count is asserted first.
    ASSERT_EQ(placed.size(), 20u);
    for (const auto& p : placed) {
        EXPECT_EQ(p.texture, "smoke_00");
        EXPECT_EQ(p.billboard->time, -0.4);
        EXPECT_EQ(p.billboard->initial.color, 0xA0C85032u);
        EXPECT_EQ(p.billboard->depth_test, 0);
        // r = [0.4, 0.6] x [0.8, 1.2] b
        EXPECT_GE(p.billboard->initial.size.x, 0.32f - 1e-5f);
        // With b = 1 the extremes are 0.4 x 0.8 = 0.32 and 0.6 x 1.2 = 0.72.
        EXPECT_LE(p.billboard->initial.size.x, 0.72f + 1e-5f);
    }
}

// Dividing by a life of 0 would give infinity, so the builder must yield zero velocity and
// acceleration while still placing the puff.
TEST_F(SmokeBuildersTest, AZeroLifeCarriesNoInfinity) {
    CBillboard* b = EmitBallisticSmoke(0, {0, 0, 0}, 1, 0, nullptr, 1, 0, 1, 5, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(P1(b, kTrackPosition)[1], 0.0f);
    EXPECT_EQ(P2(b, kTrackPosition)[1], 0.0f);
}

}  // namespace
