/*
 * Checks two effects by stepping them over chosen time boundaries. The galaxy ball gets its centre
 * and radius after construction, lays its four layers at 0.01 s, throws lightning in threes and
 * ends at 3 s. The god power lays its cones in the constructor, waits out a charge time that grows
 * with their number, then releases a hit and sends out sparks and blasts until its spark count is
 * full. Spawned effects are found in the effect table by type, billboards in the list of placed
 * ones.
 */
#include <gtest/gtest.h>

#include "effect/classes/galaxy_ball.h"
#include "effect/classes/thrust_hits.h"
#include "effect/effect_lightning.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

class GalaxyBallTest : public effecttest::EffectClassTest {
protected:
    // Centre and radius must be set before the first step past 0.01 s, since the layers take their
    // sizes from the radius as they are laid.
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
        // The layers start at the ball's own time instead of 0, so they reach the end of their 3 s
        // together with it.
        EXPECT_DOUBLE_EQ(b->time, 0.012);
        EXPECT_EQ(b->depth_test, 0);
        EXPECT_FLOAT_EQ(b->initial.rotation, float(i) * 3.1415927f / 4);
        EXPECT_FLOAT_EQ(P1(b, kTrackSize)[0], 10.0f * factors[i]);
        EXPECT_FLOAT_EQ(P2(b, kTrackSize)[0], 0.6f);
        EXPECT_FLOAT_EQ(P2(b, kTrackAlpha)[0], 0.98f);
        // A spin of 1 is two whole turns (4 pi) over the layer's life; -0.8 is 1.6 turns the other
        // way. The core does not spin and keeps a constant track.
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
    // With g = 0.161, f = (0.048 + 0.05) x 10 = 0.983, so the widths are 0.983 and 0.492 and the
    // first bolt reaches 2.16 from the centre.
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

TEST_F(GalaxyBallTest, GodPowerChargesWithItsConesAndPlaysEverySecondCone) {
    const D3DXVECTOR3 p{0, 0, 0}, d{0, 0, 2};
    auto* power = new efEffect::CGodPower(&p, &d, 2.0f, 1, 6);
    EXPECT_EQ(power->kind, 16);
    // Each cone adds 0.15 s of charge: six give 0.9 s here, two give 0.3 s in the next test.
    EXPECT_DOUBLE_EQ(power->charge_time, 0.9);
    EXPECT_EQ(power->direction, D3DXVECTOR3(0, 0, 1));
    const auto cones = Models();
    ASSERT_EQ(cones.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        // Cone i waits 0.15 x i s before it starts, so the cones follow one another while each
        // lasts 0.3 s and overlaps the next.
        EXPECT_DOUBLE_EQ(cones[i]->time, -0.15 * double(i));
        EXPECT_DOUBLE_EQ(cones[i]->duration, 0.3);
        EXPECT_EQ(cones[i]->axis, D3DXVECTOR3(0, 0, 1));
        EXPECT_FLOAT_EQ(cones[i]->tracks[kModelPosition].p1[2], 1.2f);  // 0.6 s along the direction
        EXPECT_FLOAT_EQ(cones[i]->tracks[kModelScale].p1[1], -8.0f);
        EXPECT_EQ(cones[i]->params.color0 >> 24, 0u);
        EXPECT_EQ(cones[i]->params.color1 >> 24, 150u);
    }
    const auto delayed = DelayedSounds();
    // Each of these cones plays two sounds at its own start, at 0.15, 0.45 and 0.75 s, so the last
    // entry is at 0.75 s.
    ASSERT_EQ(delayed.size(), 6u);  // cones 1, 3 and 5
    EXPECT_EQ(delayed[0], (std::pair<std::string, double>{"ef109", 0.15}));
    EXPECT_EQ(delayed[1], (std::pair<std::string, double>{"ef70z", 0.15}));
    EXPECT_DOUBLE_EQ(delayed[5].second, 0.75);
    delete power;
}

TEST_F(GalaxyBallTest, GodPowerReleasesSparksAndBlasts) {
    const D3DXVECTOR3 p{1, 2, 3}, up{0, 5, 0};
    auto* power = new efEffect::CGodPower(&p, &up, 2.0f, 0, 2);
    EXPECT_DOUBLE_EQ(power->charge_time, 0.3);
    EXPECT_TRUE(Sounds().empty());
    // This step stays short of the 0.3 s charge, so nothing is released. The next one crosses it,
    // and the sounds are forgotten in between so that only the release is heard.
    EXPECT_TRUE(Step(power, 0, 0.2));
    EXPECT_EQ(power->sparks_made, 0);
    const size_t cones = Models().size();
    ForgetSounds();
    EXPECT_TRUE(Step(power, 0.2, 0.31));
    // The hit's own two sounds, then the release's; its "ef933" is held back as played again at once.
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef704", "ef933", "ef044", "ef048", "ef082", "ef703", "ef931"}));
    EXPECT_EQ(InTable<efEffect::CHitThrust2>().size(), 1u);
    EXPECT_EQ(InTable<efEffect::CHitThrust2>()[0]->blue_look, 1);
    EXPECT_FLOAT_EQ(InTable<efEffect::CHitThrust2>()[0]->size, 1.0f);
    // The release frame and every 0.1 s frame after it: five sparks and one blast.
    EXPECT_EQ(power->sparks_made, 5);
    EXPECT_EQ(power->blasts_made, 1);
    placed.clear();
    EXPECT_TRUE(Step(power, 0.31, 0.41));
    EXPECT_EQ(power->sparks_made, 10);
    EXPECT_EQ(power->blasts_made, 2);
    std::vector<CBillboard*> sparks;
    for (const auto& b : placed)
        if (b.texture == "ball_02" && b.billboard->duration == 0.4) sparks.push_back(b.billboard);
    ASSERT_EQ(sparks.size(), 5u);
    // Five sparks came before this frame, so it makes sparks 5 to 9 counted from 0, and index 1 is
    // spark 6.
    EXPECT_EQ(sparks[1]->initial.color, 0x64969632u);  // entry 6 of the table
    EXPECT_EQ(sparks[0]->depth_test, 0);
    EXPECT_FLOAT_EQ(P1(sparks[0], kTrackPosition)[1], 2 + 10.0f);
    const auto models = Models();
    ASSERT_GT(models.size(), cones);
    // Straight up: the blast starts at the position itself.
    bool blast = false;
    // Cones and blasts share the model list, so the blast is picked out by its duration and final
    // scale.
    for (CEffectModel* m : models)
        if (m->duration == 0.4 && m->tracks[kModelScale].p1[0] == 9.6f) {
            blast = true;
            EXPECT_EQ(m->params.position, p);
        }
    EXPECT_TRUE(blast);
    EXPECT_TRUE(Step(power, 0.41, 0.51));
    EXPECT_EQ(power->blasts_made, 3);
    EXPECT_EQ(power->sparks_made, 15);
    // This step spans two intervals of 0.1 s, enough for ten more sparks, but the count stops at
    // 24 instead of reaching 25.
    EXPECT_FALSE(Step(power, 0.51, 0.71));  // the 24th spark ends it
    EXPECT_EQ(power->sparks_made, 24);
}

}  // namespace
