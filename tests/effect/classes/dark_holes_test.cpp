// Black holes (their delayed rings and ball, their life), the blizzard (held
// or registered, its streaks and snow, a zero step while masked out), the
// dark magic (its gathering, its burst, a burst with no holes) and the two
// homing beams (their trail in the table, the head's flight, arrival).
#include "effect/classes/dark_holes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "tests/effect/classes/class_run_support.h"

namespace {

using efEffect::CBlackHole;
using efEffect::CBlizzard;
using efEffect::CByako;
using efEffect::CDarkMagic;
using efEffect::CDrain;

using DarkHoleTest = effecttest::EffectClassRunTest;

// ---- the black hole

TEST_F(DarkHoleTest, ADelayedBlackHoleMakesItsBallAndRingsAHundredthAfterItsDelay) {
    const D3DXVECTOR3 c(1, 2, 3);
    auto* hole = new CBlackHole(1.0, &c, 2, -0.5);
    EXPECT_EQ(hole->kind, 5);
    ASSERT_NE(hole->own, nullptr);
    EXPECT_FALSE(hole->own->registered());
    EXPECT_EQ(hole->own->texture, nullptr);
    EXPECT_FLOAT_EQ(P1(hole->own, kTrackSize)[0], 2.0f);
    EXPECT_EQ(Curve(hole->own, kTrackSize), t_sqrt4);
    Run(4, 0.125);  // three updates of delay, then the first at t = 0
    EXPECT_TRUE(InTable<CThunderBall>().empty());
    EXPECT_TRUE(placed.empty());
    UpdateEffects(0.125);  // t = 0.125 holds 0.01
    const auto balls = InTable<CThunderBall>();
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_FLOAT_EQ(balls[0]->radius, 2.2f);
    EXPECT_FLOAT_EQ(balls[0]->width_factor, 2.0f / 15);
    EXPECT_EQ(balls[0]->second_color, 1);
    const auto dark = PlacedOf("circle_19");
    ASSERT_EQ(dark.size(), 1u);
    EXPECT_EQ(dark[0]->initial.color, 0xB4643296u);
    EXPECT_EQ(dark[0]->kind, 5);
    EXPECT_FLOAT_EQ(P1(dark[0], kTrackSize)[0], 2.8f);
    EXPECT_FLOAT_EQ(P2(dark[0], kTrackAlpha)[0], 0.8f);
    EXPECT_EQ(dark[0]->depth_test, 0);
    const auto white = PlacedOf("circle_02");
    ASSERT_EQ(white.size(), 2u);
    EXPECT_EQ(white[1]->kind, 6);
    // The own billboard reaches its second on the twelfth update.
    EXPECT_EQ(UpdatesUntilGone(hole->handle(), 0.125), 12 - 5);
}

TEST_F(DarkHoleTest, TheHoleReportsItsOwnBillboardsRectangle) {
    const D3DXVECTOR3 c(1, 2, 3);
    auto* hole = new CBlackHole(1.0, &c, 2, 0);
    std::vector<EffectRect> rects;
    hole->AddScreenRect(rects);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_FLOAT_EQ(rects[0].left, 1.0f);  // size 0 at the start
}

// ---- the blizzard

TEST_F(DarkHoleTest, TheBlizzardIsHeldOrRegisteredAsItsCreatorSays) {
    const D3DXVECTOR3 c(0, 0, 0);
    auto* held = new CBlizzard(1.0, &c, 4, 0, true);
    EXPECT_FALSE(held->registered());
    auto* listed = new CBlizzard(1.0, &c, 4, 0, false);
    EXPECT_TRUE(listed->registered());
    EXPECT_EQ(PlacedOf("circle_11").size(), 2u);
    EXPECT_EQ(PlacedOf("circle_11")[0]->initial.color, 0x786464C8u);
    delete held;
    EXPECT_EQ(UpdatesUntilGone(listed->handle(), 0.125), 9);  // its own billboard's second
}

TEST_F(DarkHoleTest, AMaskedOutBlizzardGetsAZeroStep) {
    const D3DXVECTOR3 c(0, 0, 0);
    auto* b = new CBlizzard(1.0, &c, 4, 0, true);
    placed.clear();
    b->time = 0.505;
    SetEffectPauseMask(~1u);
    EXPECT_TRUE(b->Update(0.1));
    EXPECT_DOUBLE_EQ(b->own->time, 0.0);
    EXPECT_TRUE(placed.empty());
    SetEffectPauseMask(0xFFFFFFFFu);
    EXPECT_TRUE(b->Update(0.1));  // ten ticks of 0.01: four streaks and a flake each
    EXPECT_DOUBLE_EQ(b->own->time, 0.1);
    const auto flakes = PlacedOf("ball_02");
    ASSERT_EQ(flakes.size(), 10u);
    EXPECT_EQ(placed.size(), 50u);
    for (const CBillboard* f : flakes) {
        EXPECT_FLOAT_EQ(f->initial.position.x, 4.0f);
        EXPECT_FLOAT_EQ(f->initial.size.x, 0.5f * f->initial.size.y);
        EXPECT_FLOAT_EQ(f->initial.rotation, -1.9198622f);
        EXPECT_EQ(Curve(f, kTrackPosition), t_rsin);
        EXPECT_NEAR(P1(f, kTrackPosition)[0], 4.0f + 8 * std::sin(-1.9198622f), 1e-4f);
    }
    delete b;
}

// ---- the dark magic

TEST_F(DarkHoleTest, TheDarkMagicGathersForItsChargeTimeAndThenBursts) {
    const D3DXVECTOR3 c(0, 0, 0);
    auto* magic = new CDarkMagic(0.5, &c, 4, 1, 0, 1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef075", "ef109", "ef104"}));
    const auto dark = PlacedOf("ball_05"), light = PlacedOf("ball_03");
    ASSERT_EQ(dark.size(), 32u);  // glows 0 and 2, the even motes
    ASSERT_EQ(light.size(), 32u);
    EXPECT_DOUBLE_EQ(dark[0]->time, -0.15);  // the glows start after 0.3 T
    EXPECT_FLOAT_EQ(P1(dark[0], kTrackSize)[0], 1.6f);
    EXPECT_FLOAT_EQ(P1(light[0], kTrackSize)[0], 2.0f);
    EXPECT_EQ(light[0]->kind, 6);
    // Mote j starts after j x 0.7 T / 60: mote 1 is the third "ball_03".
    EXPECT_NEAR(light[2]->time, -0.7 * 0.5 / 60, 1e-12);
    EXPECT_DOUBLE_EQ(light[2]->duration, 0.15);
    EXPECT_FLOAT_EQ(P1(light[2], kTrackPosition)[0], 0.0f);  // onto the centre
    effecttest::PlayedSoundNames().clear();
    EXPECT_EQ(UpdatesUntilGone(magic->handle(), 0.125), 5);  // t = 0.5
    // No holes asked for: only the central one, of two seconds and the full size.
    const auto holes = InTable<CBlackHole>();
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_DOUBLE_EQ(holes[0]->duration, 2.0);
    EXPECT_FLOAT_EQ(holes[0]->size, 4.0f);
    EXPECT_EQ(PlacedOf("circle_04").size(), 1u);  // big
    EXPECT_EQ(Sounds(),
              (std::vector<std::string>{"ef098", "ef153", "ef073", "ef931", "ef077b", "ef044", "ef082", "ef147"}));
}

TEST_F(DarkHoleTest, TheBurstsHolesLieAcrossTheViewAndStartOneAfterAnother) {
    SetCamera(D3DXVECTOR3(0, 0, 1));
    const D3DXVECTOR3 c(1, 2, 3);
    auto* magic = new CDarkMagic(0.5, &c, 4, 0, 3, 0);
    magic->time = 0.5;
    EXPECT_FALSE(magic->Update(0.125));
    const auto holes = InTable<CBlackHole>();
    ASSERT_EQ(holes.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(holes[i]->time, -0.05 * double(i), 1e-12);
        EXPECT_DOUBLE_EQ(holes[i]->duration, 1.0);
        EXPECT_GE(holes[i]->size, 1.2f - 1e-5f);
        EXPECT_LE(holes[i]->size, 1.6f + 1e-5f);
        EXPECT_NEAR(holes[i]->centre.z, 3.0f, 1e-5f);  // (0, 1, 0) turned onto the view: x-y plane
        const D3DXVECTOR3 off = holes[i]->centre - c;
        EXPECT_LE(D3DXVec3Length(&off), 4.0f + 1e-4f);
    }
    EXPECT_DOUBLE_EQ(holes[3]->duration, 2.0);
    EXPECT_TRUE(PlacedOf("circle_04").empty());
    EXPECT_EQ(Played("ef931"), 0);
    delete magic;
}

TEST_F(DarkHoleTest, AChargeTimeAlreadyReachedBurstsOnTheFirstUpdate) {
    const D3DXVECTOR3 c(0, 0, 0);
    auto* magic = new CDarkMagic(0, &c, 4, 0, 0, 0);
    EXPECT_EQ(UpdatesUntilGone(magic->handle(), 0.125), 1);
    EXPECT_EQ(InTable<CBlackHole>().size(), 1u);
}

// ---- the homing beams

TEST_F(DarkHoleTest, TheByakoFliesStraightAndEndsOnArrivalLeavingItsTrailToFade) {
    const D3DXVECTOR3 from(0, 0, 0), to(10, 0, 0);
    auto* byako = new CByako(0.5, from, to);
    EXPECT_EQ(byako->kind, 16);
    EXPECT_FLOAT_EQ(byako->size, 1.2f);
    const EffectHandle h = byako->handle();
    UpdateEffects(0.125);
    const auto beams = InTable<CEffectBeam>();
    ASSERT_EQ(beams.size(), 1u);
    CEffectBeam* beam = beams[0];
    EXPECT_EQ(byako->beam, beam->handle());
    EXPECT_EQ(beam->color, 0xC8B42828u);
    EXPECT_FLOAT_EQ(beam->width, 1.6f * 0.7f * 1.2f);
    EXPECT_DOUBLE_EQ(beam->lifetime, 0.3);
    EXPECT_FALSE(beam->fade);
    EXPECT_FALSE(beam->depth_test);
    EXPECT_FLOAT_EQ(beam->u_right, 0.25f);
    EXPECT_EQ(beam->point_count(), 2);  // the first point, then this update's
    ASSERT_EQ(beam->billboards.size(), 1u);
    CBillboard* head = beam->billboards[0];
    EXPECT_EQ(head->initial.color, 0x78FF3C28u);
    EXPECT_FLOAT_EQ(head->initial.size.x, 6 * 0.7f * 1.2f);
    EXPECT_FLOAT_EQ(head->initial.rect[1], 0.5f);
    EXPECT_DOUBLE_EQ(head->duration, double(FLT_MAX));
    EXPECT_EQ(head->depth_test, 0);
    Run(2, 0.125);  // t = 0.25: half way
    ExpectNear(beam->points[beam->last_index], D3DXVECTOR3(5, 0, 0));
    EXPECT_EQ(UpdatesUntilGone(h, 0.125), 2);  // t = 0.5
    ExpectNear(beam->points[beam->last_index], to);
    EXPECT_DOUBLE_EQ(head->duration, 0.8);
    EXPECT_FLOAT_EQ(P2(head, kTrackAlpha)[0], float(0.5 / 0.8));
    ASSERT_EQ(InTable<CEffectBeam>().size(), 1u);  // the trail fades on its own
    Run(4, 0.125);
    EXPECT_TRUE(InTable<CEffectBeam>().empty());
}

TEST_F(DarkHoleTest, AHomingBeamWhoseTrailWasDeletedMakesANewOne) {
    auto* byako = new CByako(1.0, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0));
    Run(2, 0.125);
    const EffectHandle first = byako->beam;
    DeleteEffect(first);
    UpdateEffects(0.125);
    EXPECT_NE(byako->beam, first);
    EXPECT_NE(FindEffect(byako->beam), nullptr);
}

TEST_F(DarkHoleTest, ADrainCurvesFromItsLaunchDirectionTowardsItsTarget) {
    auto* drain = new CDrain(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 100), D3DXVECTOR3(0, 1, 0), 1, 1, 2.0);
    Run(2, 0.125);
    // o = 0.25: heading 0.6 x 0.75 x (0, 1, 0) + 0.25 x (0, 0, 1), 7.5 units.
    ExpectNear(drain->head, D3DXVECTOR3(0, 3.375f, 1.875f));
    const auto beams = InTable<CEffectBeam>();
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_EQ(beams[0]->color, 0xC82828B4u);
    EXPECT_TRUE(beams[0]->depth_test);
    EXPECT_EQ(beams[0]->billboards[0]->initial.color, 0x78283CFFu);
    EXPECT_EQ(drain->arrived, 0);
}

TEST_F(DarkHoleTest, ADrainWithinOneStepOfItsTargetArrivesOnThatFrame) {
    auto* drain = new CDrain(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 1), D3DXVECTOR3(0, 1, 0), 1, 0, 2.0);
    const EffectHandle h = drain->handle();
    UpdateEffects(0.125);  // no step yet: it stays
    ASSERT_EQ(FindEffect(h), drain);
    CEffectBeam* beam = InTable<CEffectBeam>()[0];
    EXPECT_EQ(beam->color, 0xC8B428B4u);
    EXPECT_EQ(UpdatesUntilGone(h, 0.125), 1);  // 7.5 units of reach
    CBillboard* head = beam->billboards[0];
    EXPECT_DOUBLE_EQ(head->duration, 0.55);  // 0.3 + o
    EXPECT_FLOAT_EQ(P2(head, kTrackAlpha)[0], float(0.25 / 0.55));
    ExpectNear(beam->points[beam->last_index], D3DXVECTOR3(0, 0, 1));
}

}  // namespace
