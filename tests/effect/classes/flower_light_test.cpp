// The flower light: what one frame makes, the ring grid, idling, stopping and
// the scale of what is made afterwards.
#include <gtest/gtest.h>

#include "effect/classes/flower_light.h"
#include "effect/effect_tracks.h"
#include "tests/effect/classes/class_run_support.h"

namespace {

using effecttest::EffectClassRunTest;

class FlowerLightTest : public EffectClassRunTest {
protected:
    const D3DXVECTOR3 at{1, 0, 1};
};

TEST_F(FlowerLightTest, AFrameOfThreeTenthsMakesThreeOfEachAndARingPairAtANinthBoundary) {
    efEffect::CFlowerLight light(at, 2.0f);
    // The light lives on the stack, so it must leave the table, which frees the effects it holds
    // once they end.
    UnregisterEffect(&light);
    EXPECT_EQ(light.kind, 16);
    EXPECT_TRUE(Step(&light, 0, 0.5));
    placed.clear();
    EXPECT_TRUE(Step(&light, 0.5, 0.8));  // 0.6, 0.7, 0.8; no 0.9-s boundary
    EXPECT_EQ(Count("circle_02"), 6u);
    EXPECT_EQ(Count("ball_03"), 3u);
    EXPECT_EQ(Count("ball_02"), 3u);
    EXPECT_EQ(Count("circle_11"), 0u);
    placed.clear();
    EXPECT_TRUE(Step(&light, 0.8, 1.1));  // crosses 0.9
    EXPECT_EQ(Count("circle_11"), 2u);
    EXPECT_EQ(Count("circle_02"), 6u);

    const std::vector<CBillboard*> ripples = PlacedOf("circle_02");
    EXPECT_NE(dynamic_cast<CPrimitive*>(ripples[0]), nullptr);  // flat
    EXPECT_EQ(dynamic_cast<CPrimitive*>(ripples[1]), nullptr);  // facing
    EXPECT_FLOAT_EQ(ripples[0]->initial.size.x, 1.8f);
    EXPECT_EQ(ripples[0]->initial.color, 0x28969632u);
    EXPECT_EQ(ripples[0]->duration, 0.5);
    const std::vector<CBillboard*> rings = PlacedOf("circle_11");
    EXPECT_EQ(rings[0]->initial.size.x, 0);
    EXPECT_EQ(Curve(rings[0], kTrackSize), &t_sqrt);
    EXPECT_FLOAT_EQ(P1(rings[1], kTrackSize)[0], 2.4f);
    EXPECT_EQ(rings[1]->duration, 2.4);

    auto* petal = dynamic_cast<CPrimitive*>(PlacedOf("ball_03")[0]);
    ASSERT_NE(petal, nullptr);
    const D3DXVECTOR3 start = petal->initial.position;
    const D3DXVECTOR3 end(P1(petal, kTrackPosition)[0], P1(petal, kTrackPosition)[1], P1(petal, kTrackPosition)[2]);
    D3DXVECTOR3 dir = end - start;
    D3DXVec3Normalize(&dir, &dir);
    ExpectNear(petal->axis, dir);
    EXPECT_EQ(petal->orient, 1);
    EXPECT_EQ(petal->face_camera, 1);
    EXPECT_EQ(start.y, 0);
    // Rises by (1.8 to 2.7) x 0.5 x 2.
    EXPECT_GE(end.y, 1.8f - 1e-5f);
    EXPECT_LE(end.y, 2.7f + 1e-5f);
    // Both points have y = 0, so this length is the distance on the ground: between 1.62 and 1.8
    // at scale 2.
    const D3DXVECTOR3 flat_off = start - at;
    EXPECT_LE(D3DXVec3Length(&flat_off), 0.9f * 2 + 1e-4f);
    EXPECT_GE(D3DXVec3Length(&flat_off), 0.9f * 0.9f * 2 - 1e-4f);

    CBillboard* glow = PlacedOf("ball_02")[0];
    EXPECT_FLOAT_EQ(glow->initial.size.y, 2 * glow->initial.size.x);
    EXPECT_EQ(glow->initial.color, 0x5D969632u);
    EXPECT_EQ(glow->duration, 1.4);
}

// An alpha of zero stops the light only when an update finds it, so a zero that is overwritten
// before the next Step has no effect.
TEST_F(FlowerLightTest, AlphaZeroThenNonZeroBeforeTheUpdateGoesOn) {
    efEffect::CFlowerLight light(at, 1.0f);
    UnregisterEffect(&light);
    light.SetAlpha(0);
    light.SetAlpha(255);
    EXPECT_TRUE(Step(&light, 0, 0.1));
    light.SetAlpha(0);
    EXPECT_FALSE(Step(&light, 0.1, 0.2));
}

TEST_F(FlowerLightTest, IdlingMakesNothingAndTheRingGridGoesOnWhereTheTimeStands) {
    efEffect::CFlowerLight light(at, 1.0f);
    UnregisterEffect(&light);
    EXPECT_FALSE(light.SetFlag(0, 0));
    // An idle light makes nothing but stays alive, and its time runs on.
    EXPECT_TRUE(Step(&light, 0, 1.0));
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(light.SetFlag(5, 0));
    // Ring boundaries are multiples of 0.9 s of absolute time. Counted from the restart at 1.0 s,
    // the first pair would come at 1.9 s and this step would miss it.
    EXPECT_TRUE(Step(&light, 1.0, 1.85));  // 1.8 is a ring boundary
    EXPECT_EQ(Count("circle_11"), 2u);
}

TEST_F(FlowerLightTest, ANewScaleSizesOnlyWhatIsMadeAfterwards) {
    efEffect::CFlowerLight light(at, 1.0f);
    UnregisterEffect(&light);
    Step(&light, 0, 0.1);
    CBillboard* before = PlacedOf("circle_02")[0];
    light.SetScale(3.0f);
    Step(&light, 0.1, 0.2);
    EXPECT_FLOAT_EQ(before->initial.size.x, 0.9f);
    // The list is not cleared between the steps: entries 0 and 1 are the first step's ripples, so
    // entry 2 is the first made at scale 3, 0.9 x 3 = 2.7.
    EXPECT_FLOAT_EQ(PlacedOf("circle_02")[2]->initial.size.x, 2.7f);
}

TEST_F(FlowerLightTest, ItRunsInTheTableUntilStopped) {
    auto* light = new efEffect::CFlowerLight(at, 1.0f);
    const EffectHandle h = light->handle();
    Run(30, 0.1);
    ASSERT_NE(FindEffect(h), nullptr);
    light->SetAlpha(0);
    UpdateEffects(0.1);
    // The table has freed the light by now, so only the handle may be used to ask for it, not the
    // pointer.
    EXPECT_EQ(FindEffect(h), nullptr);
}

}  // namespace
