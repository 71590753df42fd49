#include <gtest/gtest.h>

#include "effect/classes/galaxy_ball.h"
#include "effect/effect_lightning.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

class GalaxyBallTest : public effecttest::EffectClassTest {
protected:
    efEffect::CGalaxyBall* Ball() {
        auto* b = new efEffect::CGalaxyBall();
        b->centre = D3DXVECTOR3(1, 12, 3);
        b->radius = 10.0f;
        return b;
    }
};

TEST_F(GalaxyBallTest, LaysFourLayersAtTheHundredthAndRunsThemInStep) {
    auto* ball = Ball();
    EXPECT_EQ(ball->kind, 16);
    EXPECT_TRUE(ball->registered());
    EXPECT_TRUE(Step(ball, 0, 0.005));
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(Step(ball, 0.005, 0.012));
    ASSERT_EQ(Textures(), (std::vector<std::string>{"circle_02", "galaxy01", "galaxy01", "galaxy01"}));
    const D3DCOLOR colours[4] = {0xC8000000u, 0xB46464C8u, 0xB4643296u, 0xB43232C8u};
    const float factors[4] = {1.0f, 0.8f, 1.0f, 1.2f};
    const float spins[4] = {0, 1.0f, -0.8f, 0.6f};
    for (size_t i = 0; i < 4; ++i) {
        CBillboard* b = At(i);
        EXPECT_EQ(b->kind, i == 0 ? 2 : 5);  // the dark core in pass 2
        EXPECT_EQ(b->initial.color, colours[i]);
        EXPECT_DOUBLE_EQ(b->duration, 3.0);
        EXPECT_DOUBLE_EQ(b->time, 0.012);
        EXPECT_EQ(b->depth_test, 0);
        EXPECT_FLOAT_EQ(b->initial.rotation, float(i) * 3.1415927f / 4);
        EXPECT_FLOAT_EQ(P1(b, kTrackSize)[0], 10.0f * factors[i]);
        EXPECT_FLOAT_EQ(P2(b, kTrackSize)[0], 0.6f);
        EXPECT_FLOAT_EQ(P2(b, kTrackAlpha)[0], 0.98f);
        if (spins[i] != 0)
            EXPECT_FLOAT_EQ(P1(b, kTrackRotation)[0], float(i) * 3.1415927f / 4 + 4 * 3.1415927f * spins[i]);
        else
            EXPECT_EQ(Fn(b, kTrackRotation), TrackConstant);
    }
}

TEST_F(GalaxyBallTest, BoltsComeInThreesAndStopBeforeTheFade) {
    auto* ball = Ball();
    // At 0.2 s the tick is 0.3 - 0.15 (0.2 / 1.8) = 0.283 s: no boundary yet.
    EXPECT_TRUE(Step(ball, 0, 0.2));
    const size_t before = InTable<CLightningVolt>().size();
    EXPECT_EQ(before, 0u);
    EXPECT_TRUE(Step(ball, 0.2, 0.29));  // tick 0.2758 s at 0.29: one boundary crossed
    const auto bolts = InTable<CLightningVolt>();
    ASSERT_EQ(bolts.size(), before + 3);
    // g = 0.29 / 1.8, f = (0.3 g + 0.05) R: the first bolt is twice as wide as the other two.
    const float f = (0.29999998f * float(0.29 / 1.8) + 0.05f) * 10.0f;
    EXPECT_NEAR(bolts[before]->width, f, 1e-5);
    EXPECT_NEAR(bolts[before + 1]->width, 0.5f * f, 1e-5);
    const D3DXVECTOR3 reach = bolts[before]->end - ball->centre;
    EXPECT_NEAR(D3DXVec3Length(&reach), 2.2f * f, 1e-4);
    EXPECT_GE(bolts[before]->segments, 4);
    EXPECT_LT(bolts[before]->segments, 8);
    // No bolts from 0.98 x 3 - 0.2 = 2.74 s on, and the ball ends at 3 s.
    const size_t late = InTable<CLightningVolt>().size();
    EXPECT_TRUE(Step(ball, 2.74, 2.99));
    EXPECT_EQ(InTable<CLightningVolt>().size(), late);
    EXPECT_FALSE(Step(ball, 2.99, 3.0));
}

}  // namespace
