/*
 * Checks a glaciation's timeline by stepping it by hand and looking at the models, billboards and
 * sounds it leaves behind. Step takes the start and end time of a frame, and a mark fires in the
 * frame whose interval crosses it, so the tests choose frames that fall just before, across or
 * after a mark. Crystals come first, one per 0.01 s along a shared table of directions, then the
 * shatter at the lifetime, and the end 1.9 s after that. Most tests own the effect and delete it
 * themselves; the last one leaves both the stepping and the deletion to the effect table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/classes/glaciation.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

class GlaciationTest : public effecttest::EffectClassTest {
protected:
    // Passed by address to the constructors; as a fixture member it stays valid for the whole
    // test, even if an effect holds on to the pointer.
    const D3DXVECTOR3 p{0, 0, 5};
};

void GlaciationExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// The expected values follow (cos yaw cos pitch, sin pitch, sin yaw cos pitch). Entry 24 has yaw
// 20 + 300 = 320 degrees and pitch 0, which gives (cos 320, 0, sin 320). The order matters because
// crystal i takes entry i.
TEST(GlaciationDirections, DomeInTableOrder) {
    const auto& t = efEffect::GlaciationDirections();
    GlaciationExpectNear(t[0], {0, 1, 0});
    // Yaw 0, pitch 3 pi / 8.
    GlaciationExpectNear(t[1], {0.38268343f, 0.92387953f, 0});
    // Yaw pi / 3, pitch pi / 4.
    GlaciationExpectNear(t[4], {0.5f * 0.70710678f, 0.70710678f, 0.86602540f * 0.70710678f});
    // Yaw pi / 6 + 2 pi / 9 (70 degrees), pitch pi / 8 (entry 11).
    GlaciationExpectNear(t[11], {0.34202014f * 0.92387953f, 0.38268343f, 0.93969262f * 0.92387953f});
    // Yaw pi / 9, pitch 0 (entry 19), and the last, yaw pi / 9 + 5 pi / 3.
    GlaciationExpectNear(t[19], {0.93969262f, 0, 0.34202014f});
    GlaciationExpectNear(t[24], {0.76604444f, 0, -0.64278761f});
    for (const D3DXVECTOR3& d : t) EXPECT_NEAR(D3DXVec3Length(&d), 1.0f, 1e-5f);
    EXPECT_EQ(&efEffect::GlaciationDirections(), &t);  // one table for every glaciation
}

TEST_F(GlaciationTest, ConstructionPlaysItsSoundsAndKeepsAMarker) {
    auto* g = new efEffect::CGlaciation(1.3, &p, 0.5f, -0.25, 7);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef376", "ef051"}));
    EXPECT_EQ(g->kind, 5);
    EXPECT_TRUE(g->registered());
    ASSERT_NE(g->marker, nullptr);
    EXPECT_FALSE(g->marker->registered());  // never handed to a manager
    EXPECT_DOUBLE_EQ(g->marker->duration, 1.3);
    // Below size 1: from nothing, pivot (0, 1), growing to 12 size.
    EXPECT_EQ(g->marker->initial.size.x, 0);
    EXPECT_EQ(g->marker->initial.size.y, 0);
    EXPECT_EQ(g->marker->initial.pivot.x, 0);
    EXPECT_EQ(g->marker->initial.pivot.y, 1);
    EXPECT_EQ(Fn(g->marker, kTrackSize), &TrackBlendVec2);
    EXPECT_FLOAT_EQ(P1(g->marker, kTrackSize)[0], 6.0f);
    EXPECT_EQ(Curve(g->marker, kTrackSize), &EaseSqrtIn15);
    delete g;

    // Size 1 itself already takes the other branch: a constant 100 by 100 marker with its pivot at
    // (0, 0), and no growth.
    g = new efEffect::CGlaciation(1.3, &p, 1.0f);
    EXPECT_EQ(g->marker->initial.size.x, 100);
    EXPECT_EQ(g->marker->initial.size.y, 100);
    EXPECT_EQ(g->marker->initial.pivot.x, 0);
    EXPECT_EQ(g->marker->initial.pivot.y, 0);
    EXPECT_EQ(Fn(g->marker, kTrackSize), &TrackConstant);
    delete g;
}

TEST_F(GlaciationTest, AFrameOf005MakesFiveCrystalsAlongTheNextDirections) {
    auto* g = new efEffect::CGlaciation(1.0, &p, 2.0f);
    EXPECT_TRUE(Step(g, 0, 0.05));
    EXPECT_EQ(g->crystals_made, 5u);
    const auto models = Models();
    ASSERT_EQ(models.size(), 5u);
    // Models are compared with the table by index, so this also proves that they are created in
    // table order, starting from entry 0.
    for (size_t i = 0; i < models.size(); ++i) {
        CEffectModel* m = models[i];
        const D3DXVECTOR3& d = efEffect::GlaciationDirections()[i];
        EXPECT_EQ(m->axis, d);
        EXPECT_TRUE(m->aim);
        EXPECT_DOUBLE_EQ(m->duration, 0.95);  // lives until the lifetime
        EXPECT_EQ(m->end_callback, &ShatterModelEnd);
        EXPECT_EQ(m->spark_radius, 34u);
        // The radius is random, within 20 percent of 3 x size, which is 6 here; the small margin
        // absorbs float rounding at the limits.
        const float r = m->params.scale.x;
        EXPECT_GE(r, 0.8f * 6 - 1e-5f);
        EXPECT_LE(r, 1.2f * 6 + 1e-5f);
        // Length 12 size (asin(d.y) / (pi / 2) + 1): 48 straight up.
        const float length = 24 * (float(std::asin(double(d.y))) / 1.5707964f + 1);
        // The length depends on the elevation: entry 4 has d.y = 0.7071, asin gives pi / 4, so 24
        // x (0.5 + 1) = 36, while a level crystal gets 24.
        EXPECT_NEAR(m->tracks[kModelScale].p1[1], length, 1e-4f);
        EXPECT_EQ(VertexColour(m, 0) >> 24, 255u);  // opaque tip
        EXPECT_EQ(VertexColour(m, -1) >> 24, 0u);   // clear base
    }
    EXPECT_NEAR(models[0]->tracks[kModelScale].p1[1], 48.0f, 1e-4f);
    EXPECT_EQ(Count("ball_02"), 10u);  // two glints each
    // The wind pair at 0.1 s is not due yet.
    EXPECT_EQ(Count("wind_00"), 0u);
    delete g;
}

TEST_F(GlaciationTest, WindStopsAfter06AndAll25CrystalsStandBy025) {
    auto* g = new efEffect::CGlaciation(2.0, &p, 1.0f);
    double t = 0;
    size_t wind_at_07 = 0;
    while (t < 1.5) {
        const double next = t + 0.05;
        ASSERT_TRUE(Step(g, t, next));
        t = next;
        // Adding 0.05 repeatedly is not exact in binary, so the checkpoints are matched with a
        // tolerance; an exact comparison could skip them silently.
        if (std::fabs(t - 0.25) < 1e-9) {
            EXPECT_EQ(g->crystals_made, 25u);
        }
        if (std::fabs(t - 0.7) < 1e-9) wind_at_07 = Count("wind_00");
    }
    EXPECT_EQ(g->crystals_made, 25u);
    // The loop runs on to 1.5 s, so an unchanged count shows that no wind was added after 0.7 s.
    EXPECT_EQ(Count("wind_00"), wind_at_07);
    EXPECT_GE(wind_at_07, 12u);  // six or seven pairs
    EXPECT_LE(wind_at_07, 14u);
    EXPECT_EQ(Count("wind_00") % 2, 0u);
    delete g;
}

TEST_F(GlaciationTest, ShatterSoundsAtTheLifetimeAndTheEnd19sLater) {
    auto* g = new efEffect::CGlaciation(0.6, &p, 1.0f);
    ASSERT_TRUE(Step(g, 0, 0.3));
    EXPECT_EQ(g->crystals_made, 25u);
    ForgetSounds();  // also the guard against repeating "ef376" at once
    ASSERT_TRUE(Step(g, 0.3, 0.59));
    EXPECT_TRUE(Sounds().empty());
    // This frame straddles the lifetime of 0.6 s, so all four shatter sounds must come from it and
    // none from the frame before.
    ASSERT_TRUE(Step(g, 0.59, 0.61));
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef095", "ef376", "ef806", "ef803"}));
    ASSERT_TRUE(Step(g, 0.61, 0.7));
    EXPECT_EQ(Sounds().size(), 4u);  // once
    EXPECT_TRUE(Step(g, 0.7, 2.49));
    // The end is 0.6 + 1.9 = 2.5 s, which lies between the two times of this frame.
    EXPECT_FALSE(Step(g, 2.49, 2.51));
    delete g;
}

TEST_F(GlaciationTest, APausedFrameCrossesNoMark) {
    auto* g = new efEffect::CGlaciation(1.0, &p, 1.0f);
    SetEffectPauseMask(0);
    EXPECT_TRUE(Step(g, 0, 0.2));  // the table would give no time: nothing crosses
    EXPECT_EQ(g->crystals_made, 0u);
    EXPECT_EQ(g->marker->time, 0.0);
    EXPECT_TRUE(Models().empty());
    // The mask is not part of the glaciation and outlives it, so it is put back to all ones here.
    SetEffectPauseMask(0xFFFFFFFFu);
    delete g;
}

TEST_F(GlaciationTest, ScreenRectangleOnlyWhileTheCrystalsStand) {
    auto* g = new efEffect::CGlaciation(1.0, &p, 1.0f);
    std::vector<EffectRect> rects;
    g->time = 0.5;
    g->AddScreenRect(rects);
    EXPECT_EQ(rects.size(), 1u);
    g->time = 1.0;
    g->AddScreenRect(rects);
    // The vector is not emptied between the calls, so a size of still 1 means the second added
    // nothing: at exactly the lifetime the crystals no longer count as standing.
    EXPECT_EQ(rects.size(), 1u);
    delete g;
}

TEST_F(GlaciationTest, WithoutAMarkerOrPastItsEndItStops) {
    fail_allocation_at = 0;  // the marker
    auto* g = new efEffect::CGlaciation(1.0, &p, 1.0f);
    EXPECT_EQ(g->marker, nullptr);
    EXPECT_FALSE(Step(g, 0, 0));
    delete g;
    fail_allocation_at = -1;
    // A lifetime that puts the end before the first frame ends it there.
    g = new efEffect::CGlaciation(-5.0, &p, 1.0f);
    EXPECT_FALSE(Step(g, 0, 0));
    delete g;
    // Ordered comparisons with NaN are false, so a plain "time is past the end" check would never
    // stop this one; it has to end on its first frame as well.
    g = new efEffect::CGlaciation(std::nan(""), &p, 1.0f);
    EXPECT_FALSE(Step(g, 0, 0));
    delete g;
}

TEST_F(GlaciationTest, RegisteredGlaciationLeavesTheTableByItself) {
    new efEffect::CGlaciation(0.3, &p, 0.5f);
    int frames = 0;
    // No delete follows, as the table frees the effect when it ends. The limit of 1000 frames
    // turns an effect that never ends into a failure instead of a hang.
    while (!InTable<efEffect::CGlaciation>().empty() && frames < 1000) {
        UpdateEffects(0.05);
        ++frames;
    }
    // t reaches 2.2 s after 44 steps of 0.05 s (one more as the sum rounds).
    EXPECT_GE(frames, 45);
    EXPECT_LE(frames, 46);
}

}  // namespace
