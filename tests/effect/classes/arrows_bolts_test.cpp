/*
 * Flies an arrow or a bolt along a curve from a start over an apex to a target and checks its
 * path, the beam and glow it carries, its launch and arrival sounds, and the matrix that places
 * its mesh. The tests build it through one helper and advance it with Step, which takes the times
 * before and after, so that a threshold can be put between the two. The flight lasts one second,
 * so a time is also a fraction of the path. A step that returns false reports the end but leaves
 * the object for the test to delete. The second fixture adds a mesh file, which the drawing test
 * needs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/classes/arrows_bolts.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

class ArrowTest : public effecttest::EffectClassTest {
protected:
    // The apex lies over the middle of a level flight, which keeps the curve symmetric and its
    // expected points easy to work out by hand.
    const D3DXVECTOR3 start{0, 0, 0}, apex{4, 4, 0}, target{8, 0, 0};
    efEffect::CArrow* Make(float beam, float spark, int32_t trail, int32_t hit, uint8_t bolt, double T = 1.0) {
        return new efEffect::CArrow(T, &start, &apex, &target, 1.0f, beam, spark, trail, hit, bolt);
    }
};

void ArrowExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// The path is two quadratic curves joined at the apex. D is a quarter of the way from start to
// target, (8, 0, 0) / 4, and the controls are the apex minus D and plus D. They lie in line with
// the apex, so the flight doesn't kink there.
TEST_F(ArrowTest, PathPassesTheApexAtHalfFlight) {
    auto* a = Make(0, 0, 0, 0, 1);
    ArrowExpectNear(a->PathPoint(0), start);
    ArrowExpectNear(a->PathPoint(0.5f), apex);
    ArrowExpectNear(a->PathPoint(1), target);
    // D = (2, 0, 0); first segment control (2, 4, 0), u = 0.5: (2, 3, 0).
    ArrowExpectNear(a->PathPoint(0.25f), {2, 3, 0});
    // Second segment control (6, 4, 0), u = 0.5: (6, 3, 0).
    ArrowExpectNear(a->PathPoint(0.75f), {6, 3, 0});
    // At the apex: B(0.1) - B(0) of the second segment = (0.4, -0.04, 0), normalised.
    const float n = std::sqrt(0.16f + 0.0016f);
    // The curve's tangent at the apex is level. The slight dip in y shows that the direction is
    // taken towards a point a little further along, not from a derivative.
    ArrowExpectNear(a->FlightDirection(0.5f), {0.4f / n, -0.04f / n, 0});
    delete a;
}

TEST_F(ArrowTest, PlainArrowIsKindZeroAndEndsAfterArrival) {
    auto* a = Make(0, 0, 0, 0, 0);
    EXPECT_EQ(a->kind, 0);
    EXPECT_TRUE(a->registered());
    EXPECT_EQ(a->beam, nullptr);
    EXPECT_EQ(a->glow, nullptr);  // no trail level
    EXPECT_TRUE(Step(a, 0, 0.5));
    // The arrow outlives its arrival at 1.0 s by about a fifth of a second, so the two steps close
    // in on 1.2 s from either side.
    EXPECT_TRUE(Step(a, 0.5, 1.19));
    EXPECT_FALSE(Step(a, 1.19, 1.21));
    delete a;
}

TEST_F(ArrowTest, BoltHasNoMeshNorGlowAndItsBeamIsOutOfTheTable) {
    auto* a = Make(0.5f, 0, 1, 0, 1);
    EXPECT_EQ(a->kind, 5);
    EXPECT_EQ(a->mesh, nullptr);
    EXPECT_EQ(a->glow, nullptr);
    ASSERT_NE(a->beam, nullptr);
    EXPECT_FALSE(a->beam->registered());
    EXPECT_NE(a->beam->flags & kEffectUnregisterOnly, 0u);
    EXPECT_EQ(a->beam->u_left, 0.0f);
    EXPECT_EQ(a->beam->u_right, 0.25f);
    EXPECT_FALSE(a->beam->depth_test);
    EXPECT_EQ(a->beam->color, 0x96ffffffu);
    ASSERT_EQ(a->beam->billboards.size(), 2u);
    EXPECT_EQ(a->beam->billboards[0]->initial.color, 0xff6464c8u);
    EXPECT_EQ(a->beam->billboards[0]->initial.size.x, 2.0f);
    EXPECT_DOUBLE_EQ(a->beam->billboards[0]->duration, 1.5);
    delete a;

    auto* arrow = Make(0.5f, 0, 0, 0, 0);
    ASSERT_NE(arrow->beam, nullptr);
    EXPECT_EQ(arrow->beam->u_left, 0.75f);
    EXPECT_EQ(arrow->beam->billboards[1]->initial.color, 0xff969632u);
    delete arrow;
}

TEST_F(ArrowTest, LongFrameAppendsSeveralBeamPoints) {
    auto* a = Make(0.5f, 0, 0, 0, 1);
    EXPECT_TRUE(Step(a, 0, 0.01));
    // The first short step may already have laid points, so the count is taken as a difference.
    // The 0.1 s step must then fill in points at times inside it, or a slow frame would leave a
    // straight gap in the beam.
    const int before = a->beam->point_count();
    EXPECT_TRUE(Step(a, 0.01, 0.11));
    const int added = a->beam->point_count() - before;
    EXPECT_GE(added, 3);
    EXPECT_LE(added, 4);
    // The newest point is the head.
    ArrowExpectNear(a->beam->points[a->beam->last_index], a->PathPoint(0.11f));
    delete a;
}

struct LaunchCase {
    int32_t trail, hit;
    std::vector<std::string> sounds;
};

TEST_F(ArrowTest, LaunchSoundsByLevel) {
    // The order of the sounds is part of the expectation. Hit level 2 without a trail puts ef044
    // ahead of ef037, while trail level 2 puts it behind.
    const LaunchCase cases[] = {
        {0, 0, {"ef037"}},
        {0, 2, {"ef044", "ef037"}},
        {1, 0, {"ef933", "ef037"}},
        {2, 0, {"ef933", "ef037", "ef044", "ef048"}},
        {3, 3, {"ef933", "ef037", "ef044", "ef048", "ef082", "ef703", "ef931"}},
    };
    for (const LaunchCase& c : cases) {
        auto* a = Make(0, 0, c.trail, c.hit, 1);
        // Drops anything played during construction, so that the list compared below holds launch
        // sounds alone. The launch point lies between 0.005 and 0.015 s.
        ForgetSounds();
        EXPECT_TRUE(Step(a, 0, 0.005));
        EXPECT_TRUE(Sounds().empty());
        EXPECT_TRUE(Step(a, 0.005, 0.015));
        EXPECT_EQ(Sounds(), c.sounds) << c.trail << " " << c.hit;
        delete a;
    }
}

TEST_F(ArrowTest, HitBurstOnlyWithoutTrail) {
    for (int32_t trail : {0, 1}) {
        auto* a = Make(0, 0, trail, 2, 1);
        // Gets the launch out of the way first; its sounds are then forgotten and can't be counted
        // with those of the arrival.
        Step(a, 0, 0.5);
        ForgetSounds();
        EXPECT_TRUE(Step(a, 0.5, 0.99));
        EXPECT_EQ(Played("sb023"), 0);
        EXPECT_TRUE(Step(a, 0.99, 1.01));
        EXPECT_EQ(Played("sb023"), trail == 0 ? 1 : 0) << trail;
        EXPECT_EQ(Played("ef060"), trail == 0 ? 1 : 0) << trail;
        EXPECT_TRUE(Step(a, 1.01, 1.05));
        EXPECT_EQ(Played("sb023"), trail == 0 ? 1 : 0);  // once
        delete a;
    }
}

TEST_F(ArrowTest, PlacementLiftsScalesAndMovesToTheHead) {
    auto* a = Make(0, 0, 0, 0, 1, 1.0);
    // At the apex (p = 0.5) the mesh axis y turns onto the flight direction.
    EXPECT_TRUE(Step(a, 0.45, 0.5));
    // Transforming the origin picks out the translation of the matrix, which is where the mesh's
    // own zero point ends up.
    D3DXVECTOR3 origin(0, 0, 0), h;
    D3DXVec3TransformCoord(&h, &origin, &a->world);
    // Lift (1 - 0.4) * 3 = 1.8 along the mesh axis, carried onto the direction.
    const float n = std::sqrt(0.16f + 0.0016f);
    // In numbers n is about 0.402, so the lift of 1.8 splits into 1.791 along x and -0.179 along
    // y, giving about (5.791, 3.821, 0).
    ArrowExpectNear(h, {4 + 1.8f * 0.4f / n, 4 - 1.8f * 0.04f / n, 0});
    delete a;
}

}  // namespace

namespace {

// One triangle along the mesh axis.
const char kArrowX[] =
    "xof 0303txt 0032\n"
    "Frame Arrow {\n"
    " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
    " Mesh M { 3; 0;0;0;, 0;1;0;, 0.1;0;0;; 1; 3;0,1,2;; }\n"
    "}\n";

class ArrowMeshTest : public ArrowTest {
protected:
    // The file has to be in place before the first arrow is made, because the test expects the
    // mesh right after construction.
    void SetUp() override {
        ArrowTest::SetUp();
        platform::fake::Files().WriteFile("\\game\\mesh\\obj\\arrow01.x", kArrowX);
    }
};

TEST_F(ArrowMeshTest, ArrowsShareTheMeshAndDrawItAtTheirPlacement) {
    auto* a = Make(0, 0, 1, 0, 0);
    auto* b = Make(0, 0, 0, 0, 0);
    ASSERT_NE(a->mesh, nullptr);
    EXPECT_EQ(a->mesh, b->mesh);  // shared under the name "arrow"
    ASSERT_NE(a->glow, nullptr);  // a trail level gives the glow
    EXPECT_EQ(a->glow->initial.color, 0xff6464c8u);
    EXPECT_EQ(a->glow->initial.size.x, 1.5f);
    EXPECT_EQ(b->glow, nullptr);
    EXPECT_TRUE(Step(a, 0, 0.25));
    // The two arrows share one mesh object and so one world matrix in it. Drawing has to copy the
    // arrow's own placement there first, or the mesh would appear where another arrow last left
    // it.
    EXPECT_TRUE(a->Draw());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a->mesh->world.m[i / 4][i % 4], a->world.m[i / 4][i % 4]);
    D3DXVECTOR3 origin(0, 0, 0), h;
    D3DXVec3TransformCoord(&h, &origin, &a->world);
    ArrowExpectNear(a->glow->position, h);
    delete b;
    delete a;
}

}  // namespace
