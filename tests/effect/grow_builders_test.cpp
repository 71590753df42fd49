// Growing billboard builders: the recorded billboards, their tracks and the
// alpha they show over their life.
#include <gtest/gtest.h>

#include "effect/billboard_manager.h"
#include "effect/builders/grow_builders.h"
#include "effect/effect_random.h"
#include "tests/effect/spawn_support.h"

namespace {

// Checks the builders whose billboards and quads change from a start size to an end size. Most
// checks read the recorded object: its initial values, the end value and curve of a track, and its
// clock. The first two tests also move through the life of a billboard to see its alpha and the
// moment it ends. Others make the fixture refuse a billboard or fail an allocation, and expect
// null or false with nothing recorded. Random angles are pinned down by seeding the generator
// again before the builder draws from it.
constexpr float kTwoPi = 6.2831855f;

// Adds nothing to the spawn fixture; the class of its own gives these tests their own suite name.
class GrowBuildersTest : public effecttest::SpawnTest {};

TEST_F(GrowBuildersTest, GrowBillboardHoldsItsAlphaTo70PercentThenFades) {
    CBillboard* b = EmitGrowBillboard("circle_11", 0.4, {1, 2, 3}, 2.8f, 0x643232C8u, 5);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Textures(), std::vector<std::string>{"circle_11"});
    EXPECT_EQ(b->kind, 5);
    EXPECT_EQ(b->duration, 0.4);
    // The billboard starts at size 0, and only its size track brings it to 2.8.
    EXPECT_EQ(b->initial.size.x, 0.0f);
    EXPECT_EQ(b->initial.position, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(Fn(b, kTrackSize), TrackBlendVec2);
    EXPECT_EQ(Curve(b, kTrackSize), t_sqrt);
    EXPECT_EQ(P1(b, kTrackSize)[0], 2.8f);
    EXPECT_EQ(P1(b, kTrackSize)[1], 2.8f);
    EXPECT_EQ(b->depth_test, 0);
    EXPECT_EQ(b->time, 0.0);
    // 70 % of the 0.4 s is 0.28 s, so the samples at 0, 0.2 and 0.27 all lie in the part with the
    // full alpha.
    EXPECT_EQ(AlphaAt(b, 0.0), 0x64u);
    EXPECT_EQ(AlphaAt(b, 0.2), 0x64u);
    EXPECT_EQ(AlphaAt(b, 0.27), 0x64u);  // just before 70 %
    // Half-way from 70 % to the end: half the alpha (the byte is truncated).
    EXPECT_NEAR(double(AlphaAt(b, 0.34)), double(0x32), 1.0);
    // Sampled just short of the end, because at 0.4 the life is over. The remainder of the alpha
    // is far below 1 and is cut to 0.
    EXPECT_EQ(AlphaAt(b, 0.399999), 0x00u);
}

// The life depends on the clock alone. A size of 0 must not be taken as a sign that the billboard
// is finished.
TEST_F(GrowBuildersTest, ASizeOfZeroStillLivesItsLife) {
    CBillboard* b = EmitGrowBillboard("circle_04", 0.4, {0, 0, 0}, 0, 0x64FFFFFFu, 5);
    ASSERT_NE(b, nullptr);
    b->time = 0.39;
    // Update(0) adds no time, so the result depends only on the clock set above: 0.39 is still
    // alive, while exactly 0.4 is already over.
    EXPECT_TRUE(b->Update(0));
    EXPECT_EQ(b->size.x, 0.0f);
    b->time = 0.4;
    EXPECT_FALSE(b->Update(0));
}

TEST_F(GrowBuildersTest, RefusedOrUnallocatedRingsGiveNothing) {
    EXPECT_EQ(EmitGrowBillboard("circle_11", 0.4, {0, 0, 0}, 1, 0x64FFFFFFu, 16), nullptr);  // no such manager
    refuse_all = true;
    EXPECT_EQ(EmitGrowBillboardSoft("circle_11", 0.4, {0, 0, 0}, 1, 0x64FFFFFFu, 5), nullptr);
    // This form reports failure as false, since it returns a success flag and no pointer.
    EXPECT_FALSE(EmitGrowQuadEased("circle_02", 1, {0, 0, 0}, 1, 2, 0xFFFFFFFFu, 5, t_lerp));
    refuse_all = false;
    // The index counts from the first recorded allocation, so the current size of the list names
    // the next one.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(EmitGrowQuad("circle_02", 1, {0, 0, 0}, 1, 0xFFFFFFFFu, 5, nullptr), nullptr);
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(BillboardManager(5), nullptr);
}

TEST_F(GrowBuildersTest, SoftAndQuadForms) {
    CBillboard* soft = EmitGrowBillboardSoft("circle_10", 1, {0, 0, 0}, 3, 0x80FFFFFFu, 6);
    ASSERT_NE(soft, nullptr);
    // The soft form differs in its curve: t_sqrt2 in place of t_sqrt.
    EXPECT_EQ(Curve(soft, kTrackSize), t_sqrt2);
    EXPECT_EQ(soft->depth_test, 0);
    EXPECT_EQ(soft->kind, 6);

    // The orientation and the axis are read through CPrimitive. A plain billboard would make the
    // cast null, and the assertion would stop the test before they are read.
    auto* upright = dynamic_cast<CPrimitive*>(EmitGrowQuad("circle_02", 1, {0, 0, 0}, 2, 0xFFFFFFFFu, 5, nullptr));
    ASSERT_NE(upright, nullptr);
    EXPECT_EQ(upright->orient, 0);
    EXPECT_EQ(upright->face_camera, 0);
    EXPECT_EQ(upright->axis, D3DXVECTOR3(0, 1, 0));
    // Quads are tested against the depth of the scene, unlike the billboards above.
    EXPECT_EQ(upright->depth_test, 1);
    const D3DXVECTOR3 z(0, 0, 1);
    auto* flat = dynamic_cast<CPrimitive*>(EmitGrowQuad("circle_02", 1, {0, 0, 0}, 2, 0xFFFFFFFFu, 5, &z));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->orient, 1);
    EXPECT_EQ(flat->axis, z);

    auto* quad_soft = dynamic_cast<CPrimitive*>(EmitGrowQuadSoft("circle_02", 1, {0, 0, 0}, 2, 0xFFFFFFFFu, 5));
    ASSERT_NE(quad_soft, nullptr);
    EXPECT_EQ(Curve(quad_soft, kTrackSize), t_sqrt2);

    EXPECT_TRUE(EmitGrowQuadEased("circle_04", 1, {0, 0, 0}, 1, 4, 0xFFFFFFFFu, 5, t_pow2));
    // The eased form returns only a flag, so the quad is taken from the end of the record.
    CBillboard* eased = placed.back().billboard;
    EXPECT_EQ(eased->initial.size.x, 1.0f);
    EXPECT_EQ(P1(eased, kTrackSize)[0], 4.0f);
    EXPECT_EQ(Curve(eased, kTrackSize), t_pow2);
    EXPECT_EQ(eased->depth_test, 1);
    // Same quad, but here the caller chooses the depth test with the last argument.
    EXPECT_TRUE(EmitGrowQuadEasedDepth("circle_04", 1, {0, 0, 0}, 1, 4, 0xFFFFFFFFu, 5, t_pow2, 0));
    EXPECT_EQ(placed.back().billboard->depth_test, 0);
}

TEST_F(GrowBuildersTest, SpinGrowTurnsOncePerSecondFromARandomAngle) {
    // Seeding twice lets the test draw the number that the builder will draw. It holds only while
    // the angle is the builder's first draw.
    Seed();
    const float r0 = RandomFloatUpTo(kTwoPi);
    Seed();
    CBillboard* shrink = EmitSpinGrow("circle_30", 0.5, {0, 0, 0}, 2, 1, 0xFFFFFFFFu, 5);
    ASSERT_NE(shrink, nullptr);
    EXPECT_EQ(shrink->initial.rotation, r0);
    // One full turn per second over 0.5 s adds half a turn to the random start angle.
    EXPECT_EQ(P1(shrink, kTrackRotation)[0], r0 + kTwoPi * 0.5f);
    // The curve follows the direction of the change: 2 to 1 takes t_pow2, and 1 to 2 below takes
    // t_sqrt.
    EXPECT_EQ(Curve(shrink, kTrackSize), t_pow2);
    EXPECT_EQ(P1(shrink, kTrackAlpha)[0], 0.3f);
    EXPECT_EQ(P2(shrink, kTrackAlpha)[0], 0.7f);
    CBillboard* grow = EmitSpinGrow("circle_30", 0.5, {0, 0, 0}, 1, 2, 0xFFFFFFFFu, 5);
    ASSERT_NE(grow, nullptr);
    EXPECT_EQ(Curve(grow, kTrackSize), t_sqrt);
}

TEST_F(GrowBuildersTest, CrossFlashHaloHasAThirdOfTheAlpha) {
    EmitCrossFlash(0.3, {0, 1, 0}, 2, 0.25f, 0xFF6464C8u, 1, 0.1);
    ASSERT_EQ(Textures(), (std::vector<std::string>{"cross_01", "circle_01"}));
    CBillboard* cross = At(0);
    CBillboard* halo = At(1);
    EXPECT_EQ(cross->initial.color, 0xFF6464C8u);
    EXPECT_EQ(cross->initial.rotation, 0.25f);
    // A third of the alpha: 255 / 3 = 85 = 0x55, with the RGB unchanged.
    EXPECT_EQ(halo->initial.color, 0x556464C8u);
    // The angle turns only the cross; the halo stays at 0.
    EXPECT_EQ(halo->initial.rotation, 0.0f);
    EXPECT_FLOAT_EQ(halo->initial.size.x, 0.6f);
    EXPECT_FLOAT_EQ(P1(halo, kTrackSize)[0], 0.8f);
    for (CBillboard* b : {cross, halo}) {
        EXPECT_EQ(Curve(b, kTrackSize), t_rsin);
        EXPECT_EQ(b->time, -0.1);
        EXPECT_EQ(b->depth_test, 1);
        EXPECT_EQ(b->kind, 5);
    }
}

TEST_F(GrowBuildersTest, StackedRingsAreTenQuadsUpTheColumn) {
    // The returned pointer is the last of the ten quads, the top one.
    CBillboard* last = EmitStackedRings({0, 1, 0}, 2, 5, "circle_10");
    ASSERT_EQ(placed.size(), 10u);
    EXPECT_EQ(last, At(9));
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        CBillboard* b = At(size_t(i));
        // The quads stand 0.5 apart, from y = 1 up to y = 5.5.
        EXPECT_FLOAT_EQ(b->initial.position.y, 1.0f + 0.5f * float(i));
        EXPECT_EQ(b->initial.color, 0x502828C8u);
        // Each quad starts 0.06 s after the one below it, so the rings appear from the bottom
        // upwards.
        EXPECT_DOUBLE_EQ(b->time, -0.06 * i);
        EXPECT_FLOAT_EQ(P1(b, kTrackRotation)[0], 0.06f * float(i) + 0.4f);
        EXPECT_EQ(b->duration, 1.4);
    }
    EXPECT_DOUBLE_EQ(At(0)->time - At(9)->time, 0.54);
}

TEST_F(GrowBuildersTest, BarrierRippleRisesFromTheCentreBySize) {
    EmitBarrierRipple({1, 2, 3}, 2, 0x80C8C8FFu, -0.3);
    ASSERT_EQ(Textures(), std::vector<std::string>{"mag_deff"});
    CBillboard* b = At(0);
    // The centre is lifted by the size: y = 2 + 2 = 4, while x and z stay.
    EXPECT_EQ(b->initial.position, D3DXVECTOR3(1, 4, 3));
    EXPECT_EQ(P1(b, kTrackSize)[0], 3.4f);
    EXPECT_EQ(b->duration, 1.6);
    // The last argument is the clock itself and keeps its sign, unlike the cross flash, where a
    // delay of 0.1 becomes -0.1.
    EXPECT_EQ(b->time, -0.3);
    EXPECT_EQ(b->depth_test, 1);
}

}  // namespace
