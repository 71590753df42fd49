// Wind, orbit and spiral builders: orbit paths and their ends, the mirror
// draws, the ring swirl's quads, the poison spiral through the camera, the
// ground swirl, the spinning wind's pivot and the spear burst.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "effect/builders/track_functions.h"
#include "effect/builders/wind_builders.h"
#include "effect/classes/ailments.h"
#include "effect/effect_math.h"
#include "tests/effect/builder_support.h"

namespace {

// Calls each wind builder with simple numbers and reads the track functions, their parameters and
// the start values from the billboards placed. Builders that make several quads per step are
// checked by index, so the order of placing matters, and placed is cleared between calls within a
// test. A track's P1 and P2 are its second and third values, mostly the end value and a factor or
// a further parameter of the path.
class WindBuildersTest : public effecttest::BuilderTest {};

TEST_F(WindBuildersTest, OrbitStreaksEndAfterTheirTurns) {
    const D3DXVECTOR3 p(1, 2, 3);
    // The three calls differ in what their last argument means: a shift along x of 3, a delay of
    // 0.25 seconds and a billboard kind of 2.
    ASSERT_TRUE(EmitOrbitStreakXZ(1, p, 2, 1, 0xA0FFFFFFu, 0.5f, 0, 3));
    ASSERT_TRUE(EmitOrbitStreak(1, p, 2, 1, 0xA0FFFFFFu, 0.5f, 0, 0.25));
    ASSERT_TRUE(EmitOrbitStreakKind(1, p, 2, 1, 0xA0FFFFFFu, 0.5f, 0, 2));
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(Textures(), (std::vector<std::string>{"wind_00", "wind_00", "wind_00"}));

    CBillboard* xz = At(0);
    EXPECT_EQ(Fn(xz, kTrackPosition), TrackOrbitSlideXZ);
    // The angle covered differs by builder: one turn here, four turns (8 pi) for the second streak
    // and half a turn for the third.
    EXPECT_FLOAT_EQ(P2(xz, kTrackPosition)[0], 2 * effect_math::kPi);
    EXPECT_EQ(P2(xz, kTrackPosition)[1], 3.0f);  // the x shift
    EXPECT_EQ(P2(xz, kTrackPosition)[2], 0.5f);
    EXPECT_EQ(xz->kind, 2);
    EXPECT_EQ(xz->depth_test, 0);
    auto* q = dynamic_cast<CPrimitive*>(xz);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->orient, 1);
    // The axis is (0, 1, -0.2) brought to unit length, and its length before that is the root of 1
    // + 0.04.
    EXPECT_NEAR(q->axis.y, 1 / std::sqrt(1.04f), 1e-6f);
    EXPECT_NEAR(q->axis.z, -0.2f / std::sqrt(1.04f), 1e-6f);
    EXPECT_FLOAT_EQ(P1(xz, kTrackRotation)[0], xz->initial.rotation + 4 * effect_math::kPi);
    EXPECT_EQ(Curve(xz, kTrackSize), t_pow2);
    EXPECT_EQ(xz->color >> 24, 0u);               // shown from the first update on
    EXPECT_EQ(xz->initial.color, 0xA0FFFFFFu);

    CBillboard* orbit = At(1);
    EXPECT_EQ(Fn(orbit, kTrackPosition), TrackSpiral);
    EXPECT_FLOAT_EQ(P2(orbit, kTrackPosition)[0], 8 * effect_math::kPi);
    EXPECT_EQ(P2(orbit, kTrackPosition)[1], 0.0f);
    EXPECT_EQ(orbit->kind, 5);
    EXPECT_EQ(orbit->depth_test, 1);
    EXPECT_EQ(orbit->time, -0.25);
    EXPECT_EQ(dynamic_cast<CPrimitive*>(orbit)->orient, 0);
    EXPECT_FLOAT_EQ(P1(orbit, kTrackRotation)[0], orbit->initial.rotation + 2 * effect_math::kPi);

    CBillboard* kind = At(2);
    EXPECT_FLOAT_EQ(P2(kind, kTrackPosition)[0], effect_math::kPi);
    EXPECT_EQ(kind->kind, 2);
    EXPECT_EQ(kind->time, 0.0);
}

TEST_F(WindBuildersTest, OrbitStreaksShowAllFourMirrorings) {
    std::set<std::pair<float, float>> seen;
    // The mirroring is drawn at random. If the four cases are equally likely, 64 draws miss one of
    // them with a chance of about 4 in 100 million.
    for (int i = 0; i < 64; ++i) EmitOrbitStreak(1, {0, 0, 0}, 1, 1, 0xFFFFFFFFu, 1, 0, 0);
    for (const auto& p : placed) {
        const float* r = p.billboard->initial.rect;
        EXPECT_TRUE(r[0] == 0 || r[0] == 1);
        EXPECT_TRUE(r[1] == 0 || r[1] == 1);
        // Swapping the two ends of a side mirrors the texture, so each pair must hold one 0 and
        // one 1.
        EXPECT_EQ(r[2], 1 - r[0]);
        EXPECT_EQ(r[3], 1 - r[1]);
        seen.insert({r[0], r[1]});
    }
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(WindBuildersTest, ARefusedOrbitStreakIsNotPlaced) {
    // Makes the fixture turn down each billboard. The builders then report false or null, but the
    // spinning wind still returns 1, so its result does not tell whether anything was placed.
    refuse_all = true;
    EXPECT_FALSE(EmitOrbitStreakXZ(1, {0, 0, 0}, 1, 1, 0, 1, 0, 0));
    EXPECT_FALSE(EmitOrbitStreakKind(1, {0, 0, 0}, 1, 1, 0, 1, 0, 5));
    EXPECT_EQ(EmitGroundSwirl(1, {0, 0, 0}, 1, 2, 0, 2), nullptr);
    EXPECT_EQ(EmitSpinningWind(1, {0, 0, 0}, {1, 0, 0}, 1, 0, 0), 1);
}

TEST_F(WindBuildersTest, RingSwirlMakesTwoQuadsPerStepOrThreeWithTheExtraSize) {
    // The extra size is 0, so the third quad of each step is left out: 3 steps x 2 quads. With 1.5
    // below it is 3 x 3 = 9.
    EmitWindRingSwirl({0, 0, 0}, 1, 0xC8FFFFFFu, 3, 0, 0);
    EXPECT_EQ(placed.size(), 6u);
    placed.clear();
    EmitWindRingSwirl({0, 0, 0}, 1, 0xC8FFFFFFu, 3, 1.5f, 1);
    ASSERT_EQ(placed.size(), 9u);
    // Counter-clockwise: mirrored, turned +0.4 pi and on by 0.9 pi.
    CBillboard* first = At(3);
    EXPECT_EQ(first->initial.rect[2], -1.0f);
    EXPECT_FLOAT_EQ(first->initial.rotation, 0.4f * effect_math::kPi);
    EXPECT_FLOAT_EQ(P1(first, kTrackRotation)[0], 1.3f * effect_math::kPi);
    EXPECT_EQ(P2(first, kTrackRotation)[0], 0.2f);
    EXPECT_EQ(P1(first, kTrackSize)[0], 2.0f);
    EXPECT_EQ(P2(first, kTrackSize)[0], 0.2f);
    EXPECT_EQ(first->time, -0.05);                    // the second step
    EXPECT_EQ(At(4)->initial.color, 0x50FFFFFFu);     // trunc(0.4 x 200) = 80
    // The second quad starts 0.12 seconds after the first of its step, which itself waits 0.05.
    EXPECT_EQ(At(4)->time, -(0.05 + 0.12));
    EXPECT_EQ(At(5)->initial.color, 0x50FFFFFFu);
    EXPECT_FLOAT_EQ(P1(At(5), kTrackSize)[0], 3.0f);  // 2a x c
    EXPECT_NE(dynamic_cast<CPrimitive*>(At(5)), nullptr);
    placed.clear();
    EmitWindRingSwirlScreen({0, 0, 0}, 1, 0xC8FFFFFFu, 1, 0, 0);
    ASSERT_EQ(placed.size(), 2u);
    // The screen form makes plain billboards and not CPrimitive quads. With the direction flag at
    // 0 the turn is -0.4 pi, the opposite of the one above.
    EXPECT_EQ(dynamic_cast<CPrimitive*>(At(0)), nullptr);
    EXPECT_FLOAT_EQ(At(0)->initial.rotation, -0.4f * effect_math::kPi);
}

TEST_F(WindBuildersTest, PoisonSpiralLiesInTheScreenPlaneOfTheCamera) {
    const D3DXVECTOR3 p(1, 2, 3);
    // The spiral is laid out by the camera's direction at the time of the call, so the camera must
    // be set first.
    SetCamera({0, 0, 1});
    EmitPoisonSpiral(2, p, 3, 4, effect_math::kPi);
    // 200 steps of four quads each.
    ASSERT_EQ(placed.size(), 800u);
    // e = 0: local (0, 0, c) laid into the x-y plane.
    EXPECT_NEAR(At(0)->initial.position.x, 1, 1e-5f);
    EXPECT_NEAR(At(0)->initial.position.y, 2 - 4, 1e-5f);
    EXPECT_NEAR(At(0)->initial.position.z, 3, 1e-5f);
    // The second quad lies opposite the first across the centre: y is 2 - 4 = -2 for one and 2 + 4
    // = 6 for the other.
    EXPECT_NEAR(At(1)->initial.position.y, 2 + 4, 1e-5f);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(placed[k].texture, "smoke_00");
        // In each group of four, the first two quads are the black smoke and the last two the
        // coloured one, with another kind and a lower alpha.
        EXPECT_EQ(At(k)->kind, k < 2 ? 2 : 5);
        EXPECT_EQ(At(k)->initial.color, k < 2 ? 0xC8000000u : 0x78643296u);
        EXPECT_EQ(At(k)->depth_test, 0);
        EXPECT_EQ(At(k)->time, 0.0);
        // One step later is 1/200 of the 2 second life, 0.01 seconds. The division is done in
        // float like the builder's, since the comparison is exact.
        EXPECT_EQ(At(4 + k)->time, -(1 / 200.0f) * 2.0);
    }
    const auto poison = InTable<efEffect::CBatPoison>();
    ASSERT_EQ(poison.size(), 2u);
    EXPECT_EQ(poison[0]->bubble_kind, 2);
    EXPECT_EQ(poison[0]->smoke_colour, 0xA0000000u);
    EXPECT_EQ(poison[1]->smoke_colour, 0xA0643296u);
    EXPECT_EQ(poison[1]->bubble_colour, 0x78643296u);
    EXPECT_EQ(poison[1]->size, 1.0f);
    EXPECT_EQ(poison[1]->height_factor, 0.6f);
    // The second poison waits out the spiral's whole life of 2 seconds.
    EXPECT_EQ(poison[1]->time, -2.0);

    placed.clear();
    // Looking along x, the same first offset of 4 now falls on z, 3 + 4 = 7, and y stays at the
    // centre's 2. The list is cleared so that At(0) is from this second call.
    SetCamera({1, 0, 0});
    EmitPoisonSpiral(2, p, 3, 4, effect_math::kPi);
    EXPECT_NEAR(At(0)->initial.position.y, 2, 1e-5f);
    EXPECT_NEAR(At(0)->initial.position.z, 3 + 4, 1e-5f);
}

TEST_F(WindBuildersTest, GroundSwirlLiesFlatAndTurnsSlowly) {
    CBillboard* b = EmitGroundSwirl(0.8, {0, 0, 0}, 1, 3, 0xC8FFFFFFu, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(dynamic_cast<CPrimitive*>(b)->orient, 1);
    EXPECT_EQ(Fn(b, kTrackRotation), TrackRateFloat);
    // The turn can go either way, so the sign is dropped and only the speed is bounded.
    EXPECT_GE(std::fabs(P1(b, kTrackRotation)[0]), 0.5f);
    EXPECT_LE(std::fabs(P1(b, kTrackRotation)[0]), 1.0f);
    EXPECT_EQ(P1(b, kTrackSize)[0], 3.0f);
    EXPECT_EQ(Curve(b, kTrackSize), t_sqrt);
    EXPECT_EQ(b->depth_test, 1);
    EXPECT_EQ(b->kind, 2);
}

TEST_F(WindBuildersTest, SpinningWindSwingsAboutAPointBelowItsCentre) {
    EXPECT_EQ(EmitSpinningWind(1, {0, 0, 0}, {4, 0, 0}, 1, 0xFFFFFFFFu, 0.5), 1);
    ASSERT_EQ(placed.size(), 1u);
    CBillboard* b = At(0);
    EXPECT_FLOAT_EQ(b->initial.rotation, effect_math::kPi);
    // From pi to -5 pi is 6 pi, three full turns backwards.
    EXPECT_FLOAT_EQ(P1(b, kTrackRotation)[0], -5 * effect_math::kPi);
    EXPECT_EQ(b->time, -0.5);
    // Moves the billboard to half of its 1 second life, past the delay, and an update of zero
    // length then works out the tracks for that moment. The shift of 4 along x is half done, so x
    // is 2.
    b->time = 0.5;
    b->Update(0);
    EXPECT_NEAR(b->pivot.x, 0, 1e-6f);
    EXPECT_NEAR(b->pivot.y, -0.5f, 1e-6f);
    EXPECT_NEAR(b->position.x, 2, 1e-5f);
}

TEST_F(WindBuildersTest, WhirlwindColumnAndSpearBurst) {
    EmitWhirlwindColumn({0, 0, 0}, 2, 10, 0.3);
    EXPECT_EQ(placed.size(), 120u);
    EXPECT_EQ(At(0)->initial.position.y, 0.0f);
    // Quads come in pairs, one at the foot and one at the full height of 10.
    EXPECT_EQ(At(1)->initial.position.y, 10.0f);
    EXPECT_EQ(At(0)->initial.color, 0x50C86432u);
    EXPECT_EQ(DelayedSounds(), (std::vector<std::pair<std::string, double>>{
                                   {"ef073", 0.3}, {"ef810", 0.3}, {"ef098", 0.3}}));
    placed.clear();
    const D3DXVECTOR3 u(1, 0, 0);
    EmitSpearBurst({0, 0, 0}, u, 2, 0.1, 0x80FFFFFFu);
    ASSERT_EQ(placed.size(), 6u);
    EXPECT_EQ(placed[0].texture, "circle_04");
    EXPECT_EQ(At(0)->depth_test, 0);
    EXPECT_EQ(At(0)->time, -0.1);
    // The last quad is at 0.8 of the way along the spear: 0.5 x 2 x 0.8 = 0.8 on x. Its size ends
    // at 0.92 x 3 = 2.76, and it starts 0.04 seconds after the delay of 0.1.
    EXPECT_FLOAT_EQ(At(5)->initial.position.x, 0.5f * 2 * 0.8f);
    EXPECT_FLOAT_EQ(P1(At(5), kTrackSize)[0], (1 - 0.08f) * 3);
    // 0.8 is written as a float and then widened, because the builder's float value is not exactly
    // the double 0.8 and the check leaves room for only a few rounding steps.
    EXPECT_DOUBLE_EQ(At(5)->time, -(0.05 * double(0.8f) + 0.1));
    EXPECT_EQ(dynamic_cast<CPrimitive*>(At(5))->axis, u);
}

}  // namespace
