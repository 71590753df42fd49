// Streak and flying particle builders: the axis streak's ring and flight,
// rising streaks, balls and glints, the chips' cells, gravity by size and
// the after-image's trail.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "effect/builders/particle_builders.h"
#include "effect/builders/track_functions.h"
#include "tests/effect/builder_support.h"

namespace {

// Calls the particle emitters one by one and checks the billboards they leave in the fixture's
// placed list. A check reads either the billboard's initial state or its tracks, whose parameters,
// function and curve come from P1, P2, Fn and Curve. Values that vary from particle to particle
// are held to ranges, over several particles or repeated calls, while fixed ones are compared
// exactly. At(i) follows the order of emission, so a test that calls two emitters relies on the
// order of its calls.
class ParticleBuildersTest : public effecttest::BuilderTest {};

float Length(const D3DXVECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST_F(ParticleBuildersTest, AxisStreakFliesOutAcrossItsAxisAndBack) {
    const D3DXVECTOR3 axis(1, 0, 0);
    for (int i = 0; i < 20; ++i) {
        CBillboard* b = EmitAxisStreak({0, 0, 0}, axis, 2, 1, 1, 0.5f, 0, 0.1f);
        ASSERT_NE(b, nullptr);
        const D3DXVECTOR3 q = b->initial.position;
        EXPECT_NEAR(q.x, 0, 1e-5f);  // across the axis
        // The start lies on a ring of 0.7 to 0.9 times the size argument: 1.4 to 1.8 for size 2.
        EXPECT_GE(Length(q), 0.7f * 2 - 1e-5f);
        EXPECT_LE(Length(q), 0.9f * 2 + 1e-5f);
        const D3DXVECTOR3 to(P1(b, kTrackPosition)[0], P1(b, kTrackPosition)[1], P1(b, kTrackPosition)[2]);
        EXPECT_LE(to.x, -2.0f + 1e-5f);  // backward along the axis by 2 to 3 s
        EXPECT_GE(to.x, -3.0f - 1e-5f);
        // The sideways part scales with this streak's own start radius: a start at 1.6 gives 2.0.
        EXPECT_NEAR(Length(D3DXVECTOR3(0, to.y, to.z)), 1.25f * Length(q), 1e-4f);
        EXPECT_GE(b->initial.color >> 24, 0x99u);  // the alpha argument is not used
        EXPECT_EQ(b->initial.color & 0x00FFFFFFu, 0xFF8000u);
        auto* p = dynamic_cast<CPrimitive*>(b);
        EXPECT_EQ(p->orient, 1);
        EXPECT_EQ(p->face_camera, 1);
        EXPECT_NEAR(Length(p->axis), 1, 1e-5f);
        EXPECT_GE(b->duration, 0.14 - 1e-9);
        EXPECT_LE(b->duration, 0.21 + 1e-9);
        EXPECT_EQ(b->depth_test, 1);
    }
}

TEST_F(ParticleBuildersTest, RisingStreaksClimbFromTheRing) {
    EmitRisingStreak(1.0, {0, 0, 0}, 2, 0xFFC86432u);
    EmitRisingStreaks({0, 0, 0}, 1, 3, 4, 0.2);
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_EQ(placed[0].texture, "effect06");
    EXPECT_GT(P1(At(0), kTrackPosition)[1], 0.0f);
    // Index 0 belongs to the single streak above, so the four from EmitRisingStreaks begin at 1.
    for (size_t i = 1; i < 5; ++i) {
        EXPECT_EQ(placed[i].texture, "ball_03");
        EXPECT_EQ(At(i)->initial.color, 0x7864FA14u);
        EXPECT_GE(P1(At(i), kTrackPosition)[1], 3.2f * 3 - 1e-5f);
        // A negative time is a delay before the start. The bounds are one and four times the 0.2 s
        // argument, for four streaks.
        EXPECT_LE(At(i)->time, -0.2);
        EXPECT_GE(At(i)->time, -0.8 - 1e-12);
    }
}

TEST_F(ParticleBuildersTest, RisingBallIsPulledUp) {
    CBillboard* b = EmitRisingBall("ball_02", 0.5, {0, 0, 0}, 2, 0xFFFFFFFFu, 0x00FF0000u, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(P1(b, kTrackPosition)[1], 4.0f);  // b / T
    EXPECT_GE(P2(b, kTrackPosition)[1], 7.5f * 2 * 4 - 1e-3f);
    EXPECT_LE(P2(b, kTrackPosition)[1], 12.0f * 2 * 4 + 1e-3f);
    EXPECT_EQ(Fn(b, kTrackColor), TrackBlendVec4);
    // The second colour has alpha 0, so the blend of colours also fades the ball out.
    EXPECT_EQ(P1(b, kTrackColor)[3], 0.0f);
    EXPECT_FLOAT_EQ(P1(b, kTrackSize)[0], 1.6f * b->initial.size.x);
}

TEST_F(ParticleBuildersTest, ChipsUseTheSecondRowOfCells) {
    // Sixty-four chips make the column check below dependable: with four equally likely columns,
    // the chance of missing one is about 4 x 0.75^64, or 4 in 100 million.
    EmitBouncingChips(1.0, {0, 0, 0}, 0.3f, 2, 1, 64, 0);
    ASSERT_EQ(placed.size(), 64u);
    std::set<float> columns;
    for (const auto& p : placed) {
        EXPECT_EQ(p.texture, "kyper0");
        EXPECT_EQ(p.billboard->kind, 2);
        EXPECT_EQ(p.billboard->initial.rect[1], 0.25f);
        EXPECT_EQ(p.billboard->initial.rect[3], 0.5f);
        EXPECT_EQ(p.billboard->initial.rect[2] - p.billboard->initial.rect[0], 0.25f);
        columns.insert(p.billboard->initial.rect[0]);
        EXPECT_EQ(Fn(p.billboard, kTrackPosition), TrackBezierVec3);
        EXPECT_EQ(P1(p.billboard, kTrackPosition)[1], 0.0f);  // the control point at the position's height
    }
    EXPECT_EQ(columns.size(), 4u);
}

TEST_F(ParticleBuildersTest, GlintRisesFromTheDisc) {
    EmitRisingGlint({0, 0, 0}, 2, 5, 0.3f, 0.25);
    ASSERT_EQ(placed.size(), 1u);
    CBillboard* b = At(0);
    EXPECT_EQ(b->initial.position.y, 1.0f);  // b / 5
    EXPECT_LE(Length(D3DXVECTOR3(b->initial.position.x, 0, b->initial.position.z)), 2.4f + 1e-5f);
    EXPECT_FLOAT_EQ(P1(b, kTrackSize)[1], 1.2f);
    EXPECT_EQ(b->time, -0.25);
}

TEST_F(ParticleBuildersTest, GravityGrowsWithTheSize) {
    EmitGravityBalls({0, 0, 0}, 1, 0xFFFFFFFFu, 3);
    EmitGravityBalls({0, 0, 0}, 5, 0xFFFFFFFFu, 3);
    ASSERT_EQ(placed.size(), 6u);
    EXPECT_EQ(P2(At(0), kTrackPosition)[1], -3.0f);
    EXPECT_EQ(P2(At(3), kTrackPosition)[1], -33.0f);
    // Size 1 gives at most 0.18 and size 5 at least 0.225, so the two ranges cannot overlap.
    EXPECT_LE(At(0)->initial.size.x, 0.12f * 1.5f + 1e-6f);  // k = 1.5
    EXPECT_GE(At(3)->initial.size.x, 0.05f * 4.5f - 1e-6f);  // k = 4.5
    EXPECT_EQ(Curve(At(0), kTrackPosition), t_sqrt);
    EXPECT_EQ(At(0)->depth_test, 0);
}

TEST_F(ParticleBuildersTest, AfterImageLeavesCopiesAndFadesInByTheCurve) {
    CBillboard* b = EmitAfterImage("cross_00", 1.0, {0, 0, 0}, {3, 0, 0}, 0.5f, 0x80FFFFFFu, t_lerp);
    ASSERT_NE(b, nullptr);
    auto* image = dynamic_cast<CBBAfter*>(b);
    ASSERT_NE(image, nullptr);
    // This is 0.1f widened to double; a comparison with the double 0.1 would fail.
    EXPECT_EQ(image->interval, 0.10000000149011612);
    EXPECT_EQ(image->lifetime, 1.0);
    // The argument's alpha 0x80 moves out of the colour and into the alpha track as 128 / 255, so
    // the image starts unseen and fades in.
    EXPECT_EQ(b->initial.color, 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(P1(b, kTrackAlpha)[0], 128 / 255.0f);
    EXPECT_EQ(Curve(b, kTrackAlpha), t_lerp);
    EXPECT_EQ(b->depth_test, 0);
    // The number of allocations so far is the index of the next one, so exactly the coming
    // allocation fails and the emitter must return null.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(EmitAfterImage("cross_00", 1.0, {0, 0, 0}, {3, 0, 0}, 0.5f, 0x80FFFFFFu, nullptr), nullptr);
}

}  // namespace
