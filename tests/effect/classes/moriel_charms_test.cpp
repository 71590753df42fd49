// The charm skills: the charm each class owns (flat or facing the screen,
// white or pink, fading over the last 5 %), its flight and spins, the
// binding burst and the thunder strike on arrival with their delays, the
// crackle's grid before and after arrival, a paused group holding the charm,
// and a charm that could not be made.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/classes/ailments.h"
#include "effect/classes/moriel_charms.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_lightning.h"
#include "effect/effect_math.h"
#include "tests/effect/classes/class_run_support.h"
#include "tests/effect/classes/class_support.h"

namespace {

using efEffect::CMorielAttack;
using efEffect::CMorielGourai;
using efEffect::CMorielHold;
using efEffect::CMorielSexy;
using effect_math::kPi;

// Gives the charm tests a common flight from the origin to (10, 4, -6). Its half-way point (5, 2,
// -3) is exact in float, so positions can be compared for equality. The end points are handed over
// by address and, as fixture members, outlive the effects that the tests delete. The pause mask is
// saved at construction and restored in TearDown, also after a failed ASSERT.
class MorielTest : public effecttest::EffectClassRunTest {
protected:
    void TearDown() override {
        SetEffectPauseMask(saved_mask_);
        EffectClassRunTest::TearDown();
    }
    // The leading :: selects the global CLightningVolt, not the class of the same name in
    // efEffect.
    static std::vector<::CLightningVolt*> Volts() { return InTable<::CLightningVolt>(); }
    const D3DXVECTOR3 from{0, 0, 0};
    const D3DXVECTOR3 to{10, 4, -6};
    uint32_t saved_mask_ = GetEffectPauseMask();
};

TEST_F(MorielTest, TheThrownCharmLiesFlatFliesStraightAndFadesAtTheEnd) {
    auto* e = new CMorielAttack(1.0, &from, &to, 3.0f, 0.5f);
    EXPECT_EQ(e->kind, 2);
    EXPECT_TRUE(e->registered());
    ASSERT_NE(e->charm, nullptr);
    auto* charm = dynamic_cast<CPrimitive*>(e->charm.get());
    ASSERT_NE(charm, nullptr);
    EXPECT_EQ(charm->orient, 0);
    EXPECT_EQ(charm->face_camera, 0);
    EXPECT_EQ(charm->axis, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(charm->kind, 2);
    // The width follows from the height by a fixed ratio: a charm 3 high is about 1.006 wide.
    EXPECT_FLOAT_EQ(charm->initial.size.x, 0.33536586f * 3);
    EXPECT_FLOAT_EQ(charm->initial.size.y, 3.0f);
    EXPECT_FLOAT_EQ(charm->initial.rotation, 0.5f);
    EXPECT_EQ(charm->initial.color, 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(charm->duration, 1.0);
    EXPECT_EQ(Fn(charm, kTrackAlpha), TrackFadeEnvelope);
    EXPECT_FLOAT_EQ(P2(charm, kTrackAlpha)[0], 0.95f);
    EXPECT_TRUE(placed.empty());  // its own, not a manager's
    EXPECT_TRUE(e->Update(0));
    EXPECT_TRUE(Step(e, 0, 0.5));
    EXPECT_EQ(charm->position, D3DXVECTOR3(5, 2, -3));
    EXPECT_DOUBLE_EQ(charm->time, 0.5);
    // Reaching the duration exactly already ends the effect, but the same update still moves the
    // charm onto its target, as the next check shows.
    EXPECT_FALSE(Step(e, 0.5, 1.0));
    EXPECT_EQ(charm->position, to);
    EXPECT_TRUE(e->Draw());
    delete e;
}

TEST_F(MorielTest, TheCharmingThrowIsPinkAndSpinsThreeTurnsInFlight) {
    auto* e = new CMorielSexy(1.0, &from, &to, 2.0f, 0.25f);
    ASSERT_NE(e->charm, nullptr);
    EXPECT_EQ(dynamic_cast<CPrimitive*>(e->charm.get()), nullptr);  // it faces the screen
    EXPECT_EQ(e->charm->initial.color, 0xFFFFA0F0u);
    e->Update(0);
    EXPECT_TRUE(Step(e, 0, 0.5));
    // Three turns are 6 pi over the whole flight, so half of it adds 3 pi to the starting angle.
    EXPECT_FLOAT_EQ(e->charm->rotation, 0.25f + 3 * kPi);
    EXPECT_EQ(e->charm->position, D3DXVECTOR3(5, 2, -3));
    EXPECT_FALSE(Step(e, 0.5, 1.25));
    // The step overshoots the flight by 0.25 s. The position stops at the target, and the angle
    // goes back to the starting 0.25 instead of keeping the 6 pi.
    EXPECT_FLOAT_EQ(e->charm->rotation, 0.25f);
    EXPECT_EQ(e->charm->position, to);
    delete e;
}

TEST_F(MorielTest, APausedGroupHoldsTheCharmStill) {
    auto* e = new CMorielSexy(1.0, &from, &to, 2.0f, 0);
    e->Update(0);
    SetEffectPauseMask(0x80000000u);  // only the scene's group runs
    EXPECT_TRUE(Step(e, 0, 0.5));
    // The effect's own clock has moved to 0.5, while the charm's has not started.
    EXPECT_DOUBLE_EQ(e->charm->time, 0.0);
    // Setting bit 0 as well makes the charm's group run whatever the saved mask holds.
    SetEffectPauseMask(saved_mask_ | 1u);
    EXPECT_TRUE(Step(e, 0.5, 0.75));
    // Just the 0.25 s of this step counts; the half second spent paused is not caught up.
    EXPECT_DOUBLE_EQ(e->charm->time, 0.25);
    delete e;
}

TEST_F(MorielTest, ACharmThatCannotBeMadeLeavesTheEffectToRunItsTime) {
    // The number of allocations so far is the index of the next one to be recorded. The one that
    // fails is the charm's: the effect itself exists, with a null charm.
    fail_allocation_at = int(allocations.size());
    auto* e = new CMorielAttack(0.5, &from, &to, 1.0f, 0);
    EXPECT_EQ(e->charm, nullptr);
    EXPECT_TRUE(e->Update(0));
    EXPECT_TRUE(Step(e, 0, 0.25));
    EXPECT_TRUE(e->Draw());
    // The end comes from the effect's own time, so it is reached at 0.5 although there is no charm
    // to ask. Update and Draw must cope with the null pointer until then.
    EXPECT_FALSE(Step(e, 0.25, 0.5));
    delete e;
}

TEST_F(MorielTest, TheBindingCharmSpinsInFlightAndBurstsOnceOnArrival) {
    const float s = 1.5f;
    // The factor is a float widened to double, slightly above 0.8. Writing 0.8 as a double would
    // miss by more than EXPECT_DOUBLE_EQ tolerates.
    const double H = 1.0, D = double(0.8f) * H;
    auto* e = new CMorielHold(0.5, H, &from, &to, s, 0.1f);
    // Flight and hold add up, 0.5 + 1.0 = 1.5 s, and the flight takes the first third of it. The
    // charm lasts for both parts.
    EXPECT_DOUBLE_EQ(e->total_time, 1.5);
    EXPECT_FLOAT_EQ(e->flight_fraction, float(0.5 / 1.5));
    EXPECT_DOUBLE_EQ(e->charm->duration, 1.5);
    e->Update(0);
    EXPECT_TRUE(Step(e, 0, 0.25));
    // At 0.25 s half the flight is done, which is one and a half of the three turns, or 3 pi.
    EXPECT_FLOAT_EQ(e->charm->rotation, 0.1f + 3 * kPi);
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(Step(e, 0.25, 0.5));  // arrival
    EXPECT_FLOAT_EQ(e->charm->rotation, 0.1f);
    EXPECT_EQ(e->charm->position, to);

    const auto glow = PlacedOf("circle_02");
    ASSERT_EQ(glow.size(), 1u);
    EXPECT_EQ(glow[0]->kind, 6);
    EXPECT_DOUBLE_EQ(glow[0]->duration, H);
    EXPECT_FLOAT_EQ(P1(glow[0], kTrackSize)[0], 4.8f * s);
    EXPECT_FLOAT_EQ(P1(glow[0], kTrackAlpha)[0], 0.5f);
    EXPECT_FLOAT_EQ(P2(glow[0], kTrackAlpha)[0], 0.9f);
    const auto ball = PlacedOf("ball_05");
    ASSERT_EQ(ball.size(), 1u);
    EXPECT_EQ(ball[0]->initial.color, 0xF0C86432u);
    const auto ripples = PlacedOf("circle_11");
    ASSERT_EQ(ripples.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // A negative start time delays a billboard that is placed now. The ripples wait 0.8, 0.95
        // and 1.1 s after arrival.
        EXPECT_DOUBLE_EQ(ripples[size_t(i)]->time, -(D + 0.15 * i));
        EXPECT_FLOAT_EQ(ripples[size_t(i)]->initial.size.x, 2 * s);
        EXPECT_FLOAT_EQ(P1(ripples[size_t(i)], kTrackSize)[0], 1.6f * 2 * s);
    }
    // All the puffs are placed in the arrival update. The last one waits 0.8 + 0.59 = 1.39 s,
    // longer than the 1.0 s this effect has left, so the later puffs have to run on without it.
    const auto puffs = PlacedOf("smoke_00");
    ASSERT_EQ(puffs.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        CBillboard* b = puffs[size_t(i)];
        EXPECT_NEAR(b->time, -(D + 0.01 * i), 1e-12) << i;  // one every 0.01 s after 0.8 H
        EXPECT_EQ(b->initial.color, i % 2 ? 0xA0C86432u : 0xA0969632u) << i;
        EXPECT_EQ(b->kind, 2);
    }
    const auto smoke = InTable<efEffect::CSmoke>();
    ASSERT_EQ(smoke.size(), 1u);
    EXPECT_DOUBLE_EQ(smoke[0]->time, -D);
    EXPECT_FLOAT_EQ(smoke[0]->end_radius, 4 * s);
    EXPECT_EQ(smoke[0]->color, 0xC8969632u);
    const auto fail = InTable<efEffect::CBatFailItem>();
    ASSERT_EQ(fail.size(), 1u);
    EXPECT_DOUBLE_EQ(fail[0]->time, -(D + 0.2));
    EXPECT_FLOAT_EQ(fail[0]->size, 2 * s / 3);
    EXPECT_FLOAT_EQ(fail[0]->height_factor, 0.8f);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef075"}));
    // Sounds with a delay are recorded apart from those played at once: one is heard on arrival,
    // two wait for D.
    const auto later = DelayedSounds();
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0], (std::pair<std::string, double>{"ef064", D}));
    EXPECT_EQ(later[1], (std::pair<std::string, double>{"ef098", D}));

    EXPECT_TRUE(Step(e, 0.5, 0.75));
    EXPECT_EQ(PlacedOf("circle_02").size(), 1u);  // once
    EXPECT_FALSE(Step(e, 0.75, 1.5));
    delete e;
}

TEST_F(MorielTest, TheThunderCharmCracklesThenStrikesAfterTheCrackleOfItsArrivalFrame) {
    const float s = 3.0f;
    auto* e = new CMorielGourai(0.5, 0.5, &from, &to, s, 0.2f);
    EXPECT_FLOAT_EQ(e->flight_fraction, 0.5f);
    ASSERT_NE(dynamic_cast<CPrimitive*>(e->charm.get()), nullptr);
    e->Update(0);
    EXPECT_TRUE(Volts().empty());
    // Flight: the 0.02-s grid over the previous frame's interval (-0.25, 0]: twelve samples.
    EXPECT_TRUE(Step(e, 0, 0.25));
    // Each of the twelve samples makes three bolts, 12 x 3 = 36. The first of a group is twice as
    // wide as the next: 1.0 and 0.5 for s = 3.
    ASSERT_EQ(Volts().size(), 36u);
    EXPECT_FLOAT_EQ(Volts()[0]->width, s / 3);
    EXPECT_FLOAT_EQ(Volts()[1]->width, s / 6);
    EXPECT_FLOAT_EQ(e->charm->rotation, 0.2f);
    EXPECT_EQ(e->charm->position, D3DXVECTOR3(5, 2, -3));

    // Arrival: one 0.15-s sample of (0, 0.25], then the strike.
    ForgetSounds();
    EXPECT_TRUE(Step(e, 0.25, 0.5));
    const auto volts = Volts();
    // The 36 bolts of the flight come first, then three from the crackle sample, then three from
    // the strike. The index ranges below depend on this order.
    ASSERT_EQ(volts.size(), 36u + 3u + 3u);
    // The main strike waits 0.9 of the 0.5 s strike time, about 0.45 s. As above, the float factor
    // has to be widened in the same way as in the effect.
    const double late = double(0.9f) * 0.5;
    for (size_t i = 36; i < 39; ++i) EXPECT_DOUBLE_EQ(volts[i]->time, 0.0) << i;
    for (size_t i = 39; i < 42; ++i) EXPECT_DOUBLE_EQ(volts[i]->time, -late) << i;
    EXPECT_FLOAT_EQ(volts[39]->width, 1.2f * s);
    EXPECT_FLOAT_EQ(volts[40]->width, 0.6f * s);
    EXPECT_EQ(volts[39]->end, D3DXVECTOR3(to.x, 0.1f, to.z));  // standing on the ground under the target
    // The bolt starts the target's height above its end point: 0.1 + 4 = 4.1.
    EXPECT_FLOAT_EQ(volts[39]->start.y, 0.1f + to.y);

    const auto dark = PlacedOf("ball_02");
    ASSERT_EQ(dark.size(), 1u);
    EXPECT_EQ(dark[0]->kind, 2);
    EXPECT_EQ(dark[0]->initial.color, 0x64000000u);
    EXPECT_DOUBLE_EQ(dark[0]->duration, 0.5);
    EXPECT_FLOAT_EQ(P1(dark[0], kTrackSize)[0], 3.6f * s);
    EXPECT_FLOAT_EQ(P1(dark[0], kTrackAlpha)[0], 0.8f);
    const auto glows = PlacedOf("ball_05");
    ASSERT_EQ(glows.size(), 2u);
    // Two glows share this texture. The first ignores depth; the second lies flat, tests depth and
    // lasts a little longer, 1.2 x 0.5 = 0.6 s.
    EXPECT_EQ(glows[0]->depth_test, 0);
    auto* flat = dynamic_cast<CPrimitive*>(glows[1]);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->depth_test, 1);
    EXPECT_EQ(flat->orient, 0);
    EXPECT_DOUBLE_EQ(flat->duration, double(1.2f) * 0.5);
    EXPECT_FLOAT_EQ(P1(flat, kTrackSize)[0], 6 * s);
    const auto ring = PlacedOf("circle_11");
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_DOUBLE_EQ(ring[0]->time, -late);
    const auto balls = InTable<CThunderBall>();
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_DOUBLE_EQ(balls[0]->time, -late);
    EXPECT_FLOAT_EQ(balls[0]->radius, 9.6f * s);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef104"}));
    const auto later = DelayedSounds();
    ASSERT_EQ(later.size(), 4u);
    EXPECT_EQ(later[0].first, "ef153");
    // The first delayed sound comes after a tenth of the strike's delay, about 0.045 s, well
    // before the bolts.
    EXPECT_DOUBLE_EQ(later[0].second, 0.1 * late);
    EXPECT_EQ(later[3], (std::pair<std::string, double>{"ef930b", late}));

    // After arrival: the 0.15-s grid, the bolts wider as the strike goes on, the charm spinning.
    EXPECT_TRUE(Step(e, 0.5, 0.75));  // samples at 0.3 and 0.45
    const auto after = Volts();
    ASSERT_EQ(after.size(), 42u + 6u);
    EXPECT_FLOAT_EQ(after[42]->width, s / 3 * 1.5f);
    // 18.849556 is 6 pi, three full turns. An eighth of that is about 2.36, so the angle stands
    // near 2.56.
    EXPECT_FLOAT_EQ(e->charm->rotation, 0.2f + 18.849556f * 0.125f);
    EXPECT_EQ(PlacedOf("ball_02").size(), 1u);  // the strike once
    EXPECT_FALSE(Step(e, 0.75, 1.0));
    delete e;
}

}  // namespace
