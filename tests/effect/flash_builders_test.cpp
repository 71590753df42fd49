// Flash and ring builders: layers, colours, sizes and start times of the
// recorded billboards, the element slash's colours and angle, and the trap
// circle's tick counts.
#include <gtest/gtest.h>

#include "effect/builders/flash_builders.h"
#include "effect/effect_random.h"
#include "tests/effect/spawn_support.h"

namespace {

// Calls flash and ring builders and reads back what the spawn fixture recorded in `placed`, where
// the billboards lie in the order they were emitted. At(i) relies on that order, so the tests
// compare the texture list or the count before they index into it. Where one test emits several
// times, `placed` is cleared in between so that indices and counts start again at zero. Start
// values are read from `initial`, and the values a billboard changes towards from its tracks.
class FlashBuildersTest : public effecttest::SpawnTest {
protected:
    // Adds each comparison as 0 or 1, so a texture that was never placed gives 0. The whole name
    // must match: "hit1" does not count "hit2".
    int Count(const std::string& texture) const {
        int n = 0;
        for (const auto& p : placed) n += p.texture == texture;
        return n;
    }
};

TEST_F(FlashBuildersTest, ShineFlashIgnoresTheColoursAlpha) {
    // The two inputs differ only in their top byte. One set of expectations for both is what
    // proves that the alpha plays no part.
    for (D3DCOLOR colour : {0x00C86432u, 0xFFC86432u}) {
        placed.clear();
        EmitShineFlash(0.3, {0, 0, 0}, 2, colour, 0x00C83232u, 0.05);
        ASSERT_EQ(Textures(), (std::vector<std::string>{"shine_00", "shine_00", "ball_03"}));
        // Each layer puts its own alpha (0xC8, 0x64, 0xF0) over the RGB of the argument.
        EXPECT_EQ(At(0)->initial.color, 0xC8C86432u);
        EXPECT_EQ(At(1)->initial.color, 0x64C86432u);
        EXPECT_EQ(At(2)->initial.color, 0xF0C86432u);
        // At the size 2 the three layers start at 0.6, 1.4 and 0.4 times the size.
        EXPECT_FLOAT_EQ(At(0)->initial.size.x, 1.2f);
        EXPECT_FLOAT_EQ(At(1)->initial.size.x, 2.8f);
        EXPECT_FLOAT_EQ(At(1)->initial.rotation, 0.1f);
        EXPECT_FLOAT_EQ(At(2)->initial.size.x, 0.8f);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(Fn(At(i), kTrackColor), TrackBlendVec4);
            // Track colours are floats from 0 to 1, so the red byte 0xC8 = 200 of the end colour
            // becomes 200 / 255.
            EXPECT_FLOAT_EQ(P1(At(i), kTrackColor)[0], 200.0f / 255.0f);
            EXPECT_EQ(P1(At(i), kTrackColor)[3], 0.0f);  // the end colour's alpha: fades out
            // A delay is kept as a negative clock: 0.05 s of waiting is a time of -0.05.
            EXPECT_EQ(At(i)->time, -0.05);
            EXPECT_EQ(At(i)->depth_test, 0);
            EXPECT_EQ(At(i)->duration, 0.3);
        }
    }
}

TEST_F(FlashBuildersTest, StretchedHitFlash) {
    // A stretch of 1 is the neutral case: k = 1 + 0.3 x 0 = 1, so widths and heights keep their
    // plain factors.
    EmitHitFlashStretched({0, 0, 0}, 1, 0.5f, 0xB4C83232u, 0xFFC83232u, 1, 0, 0);
    ASSERT_EQ(Textures(), (std::vector<std::string>{"ball_03", "ball_02", "ball_02", "hit1"}));
    EXPECT_EQ(P1(At(0), kTrackSize)[1], 5.0f);  // the glow ends 5a tall
    EXPECT_EQ(P1(At(1), kTrackSize)[0], 0.4f);
    EXPECT_EQ(P1(At(2), kTrackSize)[1], 0.9f);
    EXPECT_FLOAT_EQ(P1(At(3), kTrackSize)[0], 1.2f);
    // The angle reaches all four layers; one left unturned would stand out of line with the rest.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(At(i)->initial.rotation, 0.5f);

    placed.clear();
    EmitHitFlashStretched({0, 0, 0}, 2, 0, 0xB4C83232u, 0xFFC83232u, 3, 1, 0.1);
    ASSERT_EQ(placed.size(), 6u);
    // k = 1 + 0.3 x (3 - 1) = 1.6: widths 0.4 a k, heights 0.4 a c.
    EXPECT_FLOAT_EQ(P1(At(1), kTrackSize)[0], 0.4f * 2 * 1.6f);
    // The height takes the full stretch, 0.4 x 2 x 3 = 2.4, while the width above only reaches
    // 1.28.
    EXPECT_FLOAT_EQ(P1(At(1), kTrackSize)[1], 0.4f * 2 * 3);
    EXPECT_FLOAT_EQ(At(0)->initial.size.x, 1.8f);
    // In this form the list ends in two hit2 layers, at the indices 4 and 5, where the first form
    // ended in a single hit1.
    for (size_t i : {4u, 5u}) {
        EXPECT_EQ(placed[i].texture, "hit2");
        // Half of the second colour's alpha, cut to a whole number: 255 / 2 = 127 = 0x7F.
        EXPECT_EQ(At(i)->initial.color, 0x7FC83232u);
        EXPECT_FLOAT_EQ(At(i)->initial.pivot.y, 2.5f + 0.5f * float(i - 4));
        // The second streak waits 0.05 s longer than the first: the times are -0.1 and -0.15.
        EXPECT_DOUBLE_EQ(At(i)->time, -(0.05 * double(i - 4) + 0.1));
        EXPECT_FLOAT_EQ(P1(At(i), kTrackSize)[1], 3.0f);
    }
}

TEST_F(FlashBuildersTest, DoubleRingAndImpactRings) {
    EmitDoubleRing({0, 0, 0}, 2, 0xC8643296u, 0.1);
    ASSERT_EQ(Textures(), (std::vector<std::string>{"circle_11", "circle_11"}));
    // The first ring has half the alpha: 0xC8 = 200 becomes 100 = 0x64.
    EXPECT_EQ(At(0)->initial.color, 0x64643296u);
    // The second ring starts 0.05 s after the delay of 0.1.
    EXPECT_DOUBLE_EQ(At(1)->time, -0.15);
    EXPECT_EQ(P1(At(1), kTrackSize)[0], 3.0f);

    placed.clear();
    EmitImpactRings({0, 0, 0}, 1, 0xC8643296u, 0, 1, 0);
    EXPECT_EQ(placed.size(), 6u);  // the two shine flashes only
    placed.clear();
    EmitImpactRings({0, 0, 0}, 2, 0xC8643296u, 2, 0.5f, 0.1);
    // The six billboards of the two shine flashes come first, then four rings at the indices 6 to
    // 9.
    ASSERT_EQ(placed.size(), 10u);
    EXPECT_FLOAT_EQ(At(0)->initial.size.x, 0.6f * 1.5f);  // 0.6 x (1.5 a f)
    EXPECT_FLOAT_EQ(At(3)->initial.size.x, 0.6f * 2.0f);
    EXPECT_EQ(Textures()[6], "circle_11");
    EXPECT_EQ(Textures()[8], "circle_30");
    EXPECT_EQ(P1(At(7), kTrackSize)[0], 3.0f);
    EXPECT_FLOAT_EQ(P1(At(9), kTrackSize)[0], 5.6f);
    EXPECT_DOUBLE_EQ(At(9)->time, -0.15);
    EXPECT_EQ(At(9)->initial.color, 0x64643296u);
    EXPECT_EQ(At(9)->duration, 0.3);
}

TEST_F(FlashBuildersTest, ElementSlashColoursAndAngle) {
    SpawnRequest r;
    r.position = {1, 0, 0};
    r.scale = 1;
    r.value_a = 30;
    // The elements 0 and 7 must give the same colours, so they share their expectations.
    for (float element : {0.0f, 7.0f}) {
        placed.clear();
        r.value_b = element;
        EmitElementSlash(r, 0);
        ASSERT_EQ(Textures(), (std::vector<std::string>{"ball_03", "ball_02", "hit1", "hit2"}));
        EXPECT_EQ(At(0)->initial.color, 0x786464C8u);
        EXPECT_EQ(At(1)->initial.color, 0xC86464C8u);
    }
    placed.clear();
    r.value_b = 2;
    r.direction = -1;
    EmitElementSlash(r, 0.2);
    EXPECT_EQ(At(0)->initial.color, 0xB43232C8u);
    EXPECT_EQ(At(3)->initial.color, 0xFF3232C8u);
    // A direction of -1 mirrors the 30 degrees to 360 - 30 = 330, which is then turned into
    // radians.
    EXPECT_FLOAT_EQ(At(0)->initial.rotation, 330.0f * 0.017453292f);
    EXPECT_EQ(At(3)->time, -0.2);
    // hit2 flies 4 s along (sin, cos) of the angle.
    EXPECT_NEAR(P1(At(3), kTrackPosition)[0], 1.0f - 2.0f, 1e-5f);
    // cos 330 degrees is 0.8660254. The x above uses sin 330 degrees = -0.5, which gives 1 - 2 =
    // -1.
    EXPECT_NEAR(P1(At(3), kTrackPosition)[1], 4.0f * 0.8660254f, 1e-5f);
    // The request keeps the direction -1 from above, so the next angle is mirrored as well.
    placed.clear();
    r.value_a = -30;  // -30 + 360 = 330, mirrored to 30
    EmitElementSlash(r, 0);
    EXPECT_FLOAT_EQ(At(0)->initial.rotation, 30.0f * 0.017453292f);
}

TEST_F(FlashBuildersTest, OrientedFlash) {
    // Without an axis the quad gets the orientation 0 and the upright axis (0, 1, 0); a given axis
    // switches the orientation to 1.
    CPrimitive* q = EmitOrientedFlash("circle_10", 0.5, {0, 0, 0}, 1, 3, 0.2f, 0xFFFFFFFFu, 5, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->orient, 0);
    EXPECT_EQ(q->axis, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(Curve(q, kTrackSize), t_pow2);
    EXPECT_EQ(q->depth_test, 1);
    const D3DXVECTOR3 axis(1, 0, 0);
    q = EmitOrientedFlash("circle_10", 0.5, {0, 0, 0}, 1, 3, 0.2f, 0xFFFFFFFFu, 5, &axis);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->orient, 1);
    EXPECT_EQ(q->axis, axis);
    // A refused quad must come back as null, not as a pointer to something that was never placed.
    refuse_all = true;
    EXPECT_EQ(EmitOrientedFlash("circle_10", 0.5, {0, 0, 0}, 1, 3, 0, 0xFFFFFFFFu, 5, nullptr), nullptr);
}

TEST_F(FlashBuildersTest, TrapCircleTickCounts) {
    // The step of 1.0 s covers many ticks at once, and one call has to make up for all of them.
    EmitTrapCircle(1.0, 1.0, {0, 0, 0}, 2, 0xFF6464C8u, 255, 5, 0);
    EXPECT_EQ(Count("circle_02"), 5);
    EXPECT_EQ(Count("s_ring0"), 10);
    EXPECT_EQ(Count("ball_02"), 10);
    EXPECT_EQ(Count("circle_04"), 1);
    EXPECT_EQ(Count("cross_00"), 0);
    placed.clear();
    EmitTrapCircle(1.0, 1.0, {0, 0, 0}, 2, 0xFF6464C8u, 255, 6, 1);
    EXPECT_EQ(Count("cross_00"), 4);
    EXPECT_EQ(Count("ball_03"), 10);
    placed.clear();
    EmitTrapCircle(0.05, 0.01, {0, 0, 0}, 2, 0xFF6464C8u, 255, 5, 1);  // (0.04, 0.05]: no boundary
    EXPECT_TRUE(placed.empty());
}

TEST_F(FlashBuildersTest, TrapCircleStreamsAreAgedAndColoured) {
    // alpha 0xC8 x scale 128 / 255 = 100 (integer division): rings 60, circles 70.
    EmitTrapCircle(1.0, 1.0, {0, 0, 0}, 2, 0xC86464C8u, 128, 6, 1);
    // The streams share one list. Sorting them by texture keeps the order within each stream and
    // makes the test independent of how they interleave.
    std::vector<CBillboard*> discs, rings, circles, crosses;
    for (const auto& p : placed) {
        if (p.texture == "circle_02") discs.push_back(p.billboard);
        if (p.texture == "s_ring0") rings.push_back(p.billboard);
        if (p.texture == "circle_04") circles.push_back(p.billboard);
        if (p.texture == "cross_00") crosses.push_back(p.billboard);
    }
    ASSERT_EQ(discs.size(), 5u);
    for (size_t i = 0; i < discs.size(); ++i) {
        // A billboard made late starts at the age it would have by now: 1.0, 0.8, 0.6, 0.4 and
        // 0.2, the oldest first.
        EXPECT_DOUBLE_EQ(discs[i]->time, 1.0 - 0.2 * double(i));
        EXPECT_EQ(discs[i]->kind, 2);
        EXPECT_EQ(discs[i]->initial.color, 0x3C000000u);  // kind 6 asks for the lighter shadow
    }
    EXPECT_EQ(rings[0]->initial.color, 0x3C6464C8u);
    EXPECT_EQ(rings[3]->kind, 6);
    EXPECT_FLOAT_EQ(P1(rings[0], kTrackRotation)[0], 1.2f);
    EXPECT_EQ(circles[0]->initial.color, 0x466464C8u);
    EXPECT_EQ(circles[0]->duration, 1.6);
    ASSERT_EQ(crosses.size(), 4u);
    // Brightness and life of the crosses vary, so they are held to ranges instead of single
    // values.
    for (CBillboard* c : crosses) {
        EXPECT_EQ(Fn(c, kTrackAlpha), TrackBlendFloat);
        EXPECT_EQ(Curve(c, kTrackAlpha), EasePulse10);
        // (u in [128, 255) x 100 / 255) / 255: between 50 / 255 and 99 / 255.
        EXPECT_GE(P1(c, kTrackAlpha)[0], 50.0f / 255.0f);
        // The integer division gives 128 x 100 / 255 = 50 at the low end and 254 x 100 / 255 = 99
        // at the high end.
        EXPECT_LE(P1(c, kTrackAlpha)[0], 99.0f / 255.0f);
        // The initial alpha is 0; what shows of a cross comes from its pulsing alpha track.
        EXPECT_EQ(c->initial.color, 0x00505050u);
        EXPECT_GE(c->duration, 1.1 - 1e-6);
        EXPECT_LE(c->duration, 1.76 + 1e-6);
    }
}

}  // namespace
