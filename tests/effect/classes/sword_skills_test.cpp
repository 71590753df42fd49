// The sword skills: the slash's rings, streaks, lightning and 0.6-s life; the
// pillar skills' parts and their end on the sixth (ninth) ring; the smoke
// spiral's puff pairs and life.
#include "effect/classes/sword_skills.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/effect_model.h"
#include "tests/effect/classes/class_run_support.h"

namespace {

using efEffect::CNerithSkill7;
using efEffect::CSwordSkill;
using efEffect::CSwordSkill04;
using efEffect::CSwordSkill05;

using SwordSkillTest = effecttest::EffectClassRunTest;

// ---- the slash

TEST_F(SwordSkillTest, TheSlashMakesARingInEachOfTheFirstThreeTicksAndLastsSixTenths) {
    // The constructor arguments, as the checks below bear out, are the position, the blade length
    // L = 5, the size 7.5, the turn about the vertical and the lightning flag. The blade starts at
    // p = (1, 0, 0) and, with no turn, runs along z.
    const D3DXVECTOR3 p(1, 0, 0);
    auto* slash = new CSwordSkill(&p, 5, 7.5f, 0, 0);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef908", "ef933", "ef060"}));
    const EffectHandle h = slash->handle();
    Run(4, 0.125);  // t = 0 ... 0.375: the 0.1, 0.2 and 0.3 ticks
    // The ring counter belongs to the slash, while the rings are effects of their own in the
    // table. Both must say 3, so a ring that was counted but failed to register would show up
    // here.
    EXPECT_EQ(slash->ring_count, 3u);
    const auto rings = Models();
    ASSERT_EQ(rings.size(), 3u);
    const CEffectModel* ring = rings[0];
    ExpectNear(ring->params.position, D3DXVECTOR3(1, 0, 5));  // the tip, L along (sin 0, 0, cos 0)
    // The third scale is L - 2 = 3, the value that the short-blade test drives to zero and below.
    ExpectNear(ring->params.scale, D3DXVECTOR3(1, 0.5f, 3));
    EXPECT_EQ(ring->params.color0, 0x006464C8u);
    EXPECT_EQ(ring->params.color1, 0x786464C8u);
    EXPECT_FLOAT_EQ(ring->params.rect[2], 3.0f);
    EXPECT_DOUBLE_EQ(ring->duration, 0.4);
    EXPECT_FALSE(ring->cull_back);
    EXPECT_EQ(ring->tracks[kModelScale].fn, TrackBlendVec3);
    EXPECT_EQ(std::get<curve_t>(ring->tracks[kModelScale].easing), t_rsin);
    // The scale runs from (1, 0.5, 3) to this target, so the ring narrows to a tenth and rises to
    // the full size 7.5 while its length stays L - 2.
    ExpectNear(
        D3DXVECTOR3(ring->tracks[kModelScale].p1[0], ring->tracks[kModelScale].p1[1], ring->tracks[kModelScale].p1[2]),
        D3DXVECTOR3(0.1f, 7.5f, 3));
    EXPECT_EQ(ring->tracks[kModelRect].fn, TrackRateVec4);
    EXPECT_FLOAT_EQ(ring->tracks[kModelRect].p1[0], 0.5f);
    const auto glows = PlacedOf("ball_02");
    ASSERT_EQ(glows.size(), 3u);
    // One glow and one circle come with each ring. The glow's height is 1.5 x (L - 2) = 4.5 and
    // the circle's is L - 2 = 3, which then grows to 1.2 x 3 = 3.6.
    EXPECT_FLOAT_EQ(glows[0]->initial.size.x, 1.5f);
    EXPECT_FLOAT_EQ(glows[0]->initial.size.y, 4.5f);
    const auto circles = PlacedOf("circle_11");
    ASSERT_EQ(circles.size(), 3u);
    EXPECT_FLOAT_EQ(circles[0]->initial.size.y, 3.0f);
    EXPECT_FLOAT_EQ(P1(circles[0], kTrackSize)[0], 1.4f);
    EXPECT_FLOAT_EQ(P1(circles[0], kTrackSize)[1], 3.6f);
    EXPECT_EQ(Curve(circles[0], kTrackSize), t_sqrt);
    // 0.5 goes on, 0.625 (the sixth update) ends it.
    EXPECT_EQ(UpdatesUntilGone(h, 0.125), 2);
}

TEST_F(SwordSkillTest, ALongFrameMakesNoMoreThanThreeRings) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* slash = new CSwordSkill(&p, 5, 7.5f, 0, 0);
    // Update takes the new time from the field and the step from its argument, so a test that
    // calls it directly has to set both. Here they describe one frame over (0, 0.45].
    slash->time = 0.45;
    EXPECT_TRUE(slash->Update(0.45));  // four 0.1-s ticks
    // The ticks 0.1, 0.2, 0.3 and 0.4 all lie in the frame, so the limit has to be checked for
    // each tick and not once a frame. Otherwise the fourth would slip through.
    EXPECT_EQ(slash->ring_count, 3u);
    EXPECT_EQ(Models().size(), 3u);
    EXPECT_EQ(Count("effect06"), 22u);  // the 0.02-s ticks up to 0.44
}

// The tip parts take their height from L - 2 with no lower limit. L = 2 gives a flat ring and
// glow, and L = 1.5 gives -0.5 for the ring and circle and -0.75 for the glow. These values are
// kept as they are, so a clamp added to the skill would fail here.
TEST_F(SwordSkillTest, AShortBladeGivesTheTipPartsNoOrANegativeHeight) {
    const D3DXVECTOR3 p(0, 0, 0);
    for (const float L : {2.0f, 1.5f}) {
        placed.clear();
        auto* slash = new CSwordSkill(&p, L, 1.5f * L, 0, 0);
        // The frame covers (0.05, 0.15] and holds just the 0.1 tick, hence one ring, one glow and
        // one circle for each length.
        slash->time = 0.15;
        slash->Update(0.1);
        const auto rings = Models();
        ASSERT_FALSE(rings.empty());
        // The last model is the one just made, so a ring still in the table from the first length
        // does not disturb the check.
        EXPECT_FLOAT_EQ(rings.back()->params.scale.z, L - 2);
        ASSERT_EQ(PlacedOf("ball_02").size(), 1u);
        EXPECT_FLOAT_EQ(PlacedOf("ball_02")[0]->initial.size.y, 1.5f * (L - 2));
        EXPECT_FLOAT_EQ(PlacedOf("circle_11")[0]->initial.size.y, L - 2);
        delete slash;
    }
}

TEST_F(SwordSkillTest, StreaksFlyUpAlongTheBladeAndTurnAboutTheirMotion) {
    const D3DXVECTOR3 p(0, 0, 0);
    // A turn of pi / 2 lays the blade along x, so a streak that starts on it must have y and z
    // near 0. The wider tolerance for z leaves room for the cosine of a rounded quarter turn.
    auto* slash = new CSwordSkill(&p, 5, 7.5f, 1.5707964f, 0);
    // The frame (0.155, 0.165] holds one boundary of the 0.02-s grid and none of the 0.1-s grid,
    // so a single streak is made and no ring parts come with it.
    slash->time = 0.165;
    slash->Update(0.01);  // the 0.16 tick
    const auto streaks = PlacedOf("effect06");
    ASSERT_EQ(streaks.size(), 1u);
    auto* streak = static_cast<CPrimitive*>(streaks[0]);
    EXPECT_EQ(streak->initial.color, 0x646464C8u);
    EXPECT_EQ(streak->orient, 1);
    EXPECT_EQ(streak->face_camera, 1);
    const D3DXVECTOR3 from = streak->initial.position;
    const float* to = P1(streak, kTrackPosition);
    // The axis is compared with the direction from the start to the end of the position track. The
    // streak turns about that line, so it must be unit length and follow the random target rather
    // than the blade.
    D3DXVECTOR3 along(to[0] - from.x, to[1] - from.y, to[2] - from.z);
    D3DXVec3Normalize(&along, &along);
    ExpectNear(streak->axis, along);
    EXPECT_NEAR(from.y, 0.0f, 1e-6f);  // on the blade (along x for a quarter turn)
    EXPECT_NEAR(from.z, 0.0f, 1e-5f);
    // The height is drawn at random, so only its range can be checked: 0.6 x 7.5 = 4.5 up to 0.9 x
    // 7.5 = 6.75, with a little room for rounding.
    EXPECT_GE(to[1], 0.6f * 7.5f - 1e-4f);  // rises 0.6 to 0.9 x the size
    EXPECT_LE(to[1], 0.9f * 7.5f + 1e-4f);
}

TEST_F(SwordSkillTest, TheLightningFlagAddsThreeBoltsOverTheBladeAtATenth) {
    const D3DXVECTOR3 p(0, 0, 0);
    for (const uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        // The bolts are counted in the whole table, so the effects of the previous pass have to go
        // first.
        DeleteAllEffects();
        effecttest::PlayedSoundNames().clear();
        auto* slash = new CSwordSkill(&p, 5, 12.5f, 0, flag);
        // Clearing again after the constructor leaves only the sounds that Update plays, so the
        // count of "ef153" speaks for the 0.1 tick alone.
        effecttest::PlayedSoundNames().clear();
        slash->time = 0.125;
        slash->Update(0.125);
        const auto bolts = InTable<CLightningVolt>();
        ASSERT_EQ(bolts.size(), flag ? 3u : 0u);
        EXPECT_EQ(Played("ef153"), flag ? 1 : 0);
        const float heights[3] = {0.3f, 0.6f, 0.9f};
        for (size_t i = 0; i < bolts.size(); ++i) {
            ExpectNear(bolts[i]->start, D3DXVECTOR3(0, 0, 1.5f));
            ExpectNear(bolts[i]->end, D3DXVECTOR3(0, 0, 8.5f));
            // The bolts share both ends, 3.5 before and 3.5 past the tip at z = 5, and differ in
            // how high they arch above it: 0.3, 0.6 and 0.9 x 12.5 give 3.75, 7.5 and 11.25.
            ExpectNear(bolts[i]->middle, D3DXVECTOR3(0, heights[i] * 12.5f, 5));
            EXPECT_FLOAT_EQ(bolts[i]->width, 0.5f);
            EXPECT_FLOAT_EQ(bolts[i]->jitter, 2.0f);
            EXPECT_TRUE(bolts[i]->tapered);
        }
    }
}

// ---- the pillar

TEST_F(SwordSkillTest, ThePillarAndItsThreeGlows) {
    const D3DXVECTOR3 p(0, 1, 0);
    // The pointer isn't kept, because the skill enters itself in the effect table. The second
    // argument is the scale s = 4, from which the sizes below follow.
    new CSwordSkill04(&p, 4);
    EXPECT_EQ(Sounds(),
              (std::vector<std::string>{"ef909", "ef077", "ef933", "ef931", "ef803", "ef063", "ef064", "ef072"}));
    const auto pillars = PlacedOf("beam_02");
    ASSERT_EQ(pillars.size(), 1u);
    auto* pillar = static_cast<CPrimitive*>(pillars[0]);
    EXPECT_EQ(pillar->initial.color, 0xA0FFFFFFu);
    // With the pivot at y = 1 the position marks one end of the beam and not its middle. The
    // texture rectangle's 5 = 20 / s is also the rate at which it scrolls, with the sign turned.
    EXPECT_FLOAT_EQ(pillar->initial.size.y, 40.0f);
    EXPECT_FLOAT_EQ(pillar->initial.pivot.y, 1.0f);
    EXPECT_FLOAT_EQ(pillar->initial.rect[3], 5.0f);  // 20 / s
    EXPECT_EQ(pillar->face_camera, 1);
    EXPECT_EQ(pillar->orient, 0);
    EXPECT_FLOAT_EQ(P1(pillar, kTrackSize)[0], 1.0f);  // 0.25 s
    EXPECT_EQ(Curve(pillar, kTrackSize), EasePlateau05_70);
    EXPECT_EQ(Fn(pillar, kTrackRect), TrackRateVec4);
    EXPECT_FLOAT_EQ(P1(pillar, kTrackRect)[1], -5.0f);
    const auto glows = PlacedOf("ball_02");
    ASSERT_EQ(glows.size(), 3u);
    // Each glow is 1.2 times as large as the one before: 4, 4 x 1.2 = 4.8 and 4 x 1.44 = 5.76.
    const float sizes[3] = {4, 4.8f, 5.76f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(P1(glows[i], kTrackSize)[0], sizes[i]);
        EXPECT_EQ(glows[i]->initial.color, 0xA0C85032u);
        EXPECT_DOUBLE_EQ(glows[i]->duration, 1.0);
    }
}

TEST_F(SwordSkillTest, ThePillarEndsOnTheUpdateThatMakesItsSixthRing) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* skill = new CSwordSkill04(&p, 4);
    EXPECT_EQ(UpdatesUntilGone(skill->handle(), 0.125), 6);  // (0.5, 0.625] holds the 0.6 tick
}

TEST_F(SwordSkillTest, ALongFrameMakesSeveralRingsAndMayEndInTheMiddleOfIt) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* skill = new CSwordSkill04(&p, 4);
    // Drops the record of the constructor's sprites, so that the counts below hold only what the
    // updates place.
    placed.clear();
    skill->time = 0.355;
    EXPECT_TRUE(skill->Update(0.355));
    EXPECT_EQ(skill->ring_count, 3u);
    // Puffs come on a 0.01-s grid, so 0.355 s gives 35 of them. Stopping halfway between two
    // boundaries keeps the count free of rounding.
    EXPECT_EQ(Count("smoke_00"), 35u);
    const auto rings = Models();
    ASSERT_EQ(rings.size(), 3u);
    EXPECT_EQ(rings[0]->params.color0, 0x00C85032u);
    ExpectNear(rings[0]->params.scale, D3DXVECTOR3(1.2f, 4.8f, 1.2f));
    // The turn is pi / 10 beyond whatever angle the ring started with. It is checked against the
    // ring's own start, so no particular start angle is assumed.
    EXPECT_FLOAT_EQ(rings[0]->tracks[kModelAngle].p1[0], rings[0]->params.angle + 0.31415927f);
    skill->time = 0.755;
    // The frame (0.355, 0.755] holds the ticks 0.4, 0.5, 0.6 and 0.7. The rings on the first three
    // bring the count from 3 to 6, and Update returns there, so the 0.7 tick makes no ring and the
    // 40 puffs due in this frame are never placed.
    EXPECT_FALSE(skill->Update(0.4));  // four ticks: the sixth ring ends it before the puffs
    EXPECT_EQ(skill->ring_count, 6u);
    EXPECT_EQ(Models().size(), 6u);
    EXPECT_EQ(Count("smoke_00"), 35u);
    // The false result only reports the end. It is the table that removes an effect, and this
    // Update was called past it, so the test deletes the skill itself.
    delete skill;
}

// ---- the smoke spiral

TEST_F(SwordSkillTest, TheSpiralThrowsAPairOfPuffsEveryStepAndLastsItsDuration) {
    const D3DXVECTOR3 c(0, 0, 0);
    auto* spiral = new CSwordSkill05(1.0, c, 3, 0.6f, 2);
    spiral->time = 0.0123;
    EXPECT_TRUE(spiral->Update(0.0123));  // step 0.005: two pairs
    // 0.0123 / 0.005 is 2.46, so two whole steps have passed.
    EXPECT_EQ(spiral->emitted, 2u);
    const auto puffs = PlacedOf("smoke_00");
    ASSERT_EQ(puffs.size(), 4u);
    // The first pair sits at the start of the spiral, at half the radius of 3, although it is made
    // on the 0.005 step: pair n uses n x 0.005, counted from 0.
    ExpectNear(puffs[0]->initial.position, D3DXVECTOR3(0, 0, 1.5f));
    ExpectNear(puffs[1]->initial.position, D3DXVECTOR3(0, 0, -1.5f));
    // The second pair has turned by 0.005 of the two full turns, about 0.063 rad, and moved out
    // from 1.5 to 1.5 x 1.005 = 1.5075. Its other puff is the mirror image through the centre.
    const float phi = 2 * 6.2831855f * 0.005f, r = 1.5075f;
    ExpectNear(puffs[2]->initial.position, D3DXVECTOR3(std::sin(phi) * r, 0, std::cos(phi) * r));
    ExpectNear(puffs[3]->initial.position, -D3DXVECTOR3(std::sin(phi) * r, 0, std::cos(phi) * r));
    EXPECT_EQ(puffs[0]->initial.color, 0xC8C85032u);
    delete spiral;

    auto* whole = new CSwordSkill05(1.0, c, 3, 0.6f, 2);
    EXPECT_EQ(UpdatesUntilGone(whole->handle(), 0.125), 9);  // 1.0 s is the ninth update
}

// ---- Nerith's seventh skill

TEST_F(SwordSkillTest, NerithsPillarPartsWaitTheDelayAndADelayAddsAGlow) {
    // The texture must exist before the skill is made, or the strikes would have nothing to load
    // and the check for a texture below would fail.
    WriteEffectTexture("thunder_04");
    const D3DXVECTOR3 p(1, 0, 1);
    new CNerithSkill7(&p, 4, 0, 0.5);
    const auto pillars = PlacedOf("beam_02");
    ASSERT_EQ(pillars.size(), 1u);
    // A wait is stored as a negative start time: the part begins at -0.5 and counts up to 0.
    EXPECT_DOUBLE_EQ(pillars[0]->time, -0.5);
    EXPECT_DOUBLE_EQ(pillars[0]->duration, 1.3);
    EXPECT_EQ(pillars[0]->depth_test, 0);
    EXPECT_FLOAT_EQ(P1(pillars[0], kTrackSize)[0], 1.0f);
    const auto glows = PlacedOf("ball_02");
    ASSERT_EQ(glows.size(), 4u);  // three pillar glows and the delay glow
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(glows[i]->time, -0.5);
        EXPECT_EQ(glows[i]->initial.color, 0xA0C86432u);
        EXPECT_EQ(glows[i]->depth_test, 0);
    }
    // The delay glow is the last one placed and the only one that starts at 0, as it fills the
    // wait itself. Its fade points are fractions of its 1.5 s and mark 0.5 s, when the pillar
    // begins, and 1.0 s.
    EXPECT_DOUBLE_EQ(glows[3]->time, 0.0);
    EXPECT_DOUBLE_EQ(glows[3]->duration, 1.5);
    EXPECT_FLOAT_EQ(P1(glows[3], kTrackAlpha)[0], float(0.5 / 1.5));
    EXPECT_FLOAT_EQ(P2(glows[3], kTrackAlpha)[0], float(1.0 / 1.5));
    const auto strikes = InTable<CLightningVolt>();
    ASSERT_EQ(strikes.size(), 4u);
    // The strikes come down one unit from p = (1, 0, 1) on either side along x and then along z,
    // and this order is part of the check.
    const D3DXVECTOR3 feet[4] = {{2, 0, 1}, {0, 0, 1}, {1, 0, 2}, {1, 0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        ExpectNear(strikes[i]->end, feet[i]);
        EXPECT_DOUBLE_EQ(strikes[i]->time, -0.5);
        EXPECT_DOUBLE_EQ(strikes[i]->duration, 1.3);
        EXPECT_FLOAT_EQ(strikes[i]->width, 0.35f);
        EXPECT_FALSE(strikes[i]->depth_test);
        EXPECT_NE(strikes[i]->texture, nullptr);  // orange: "thunder_04"
    }
    EXPECT_EQ(DelayedSounds().size(), 6u);
    EXPECT_EQ(DelayedSounds()[4], (std::pair<std::string, double>{"ef930b", 0.5}));

    // Without this the four textured strikes of the first skill would still be in the table and
    // fail the check for null textures at the end.
    DeleteAllEffects();
    placed.clear();
    // The third argument picks the look: 1 replaces "beam_02" by "beam_00" and leaves the strikes
    // without a texture.
    new CNerithSkill7(&p, 4, 1, 0);
    EXPECT_EQ(PlacedOf("beam_00").size(), 1u);
    EXPECT_EQ(PlacedOf("ball_02").size(), 3u);  // no delay, no glow
    for (const CLightningVolt* s : InTable<CLightningVolt>()) EXPECT_EQ(s->texture, nullptr);
}

TEST_F(SwordSkillTest, NerithsSkillRingsTheGroundAndEndsOnItsNinthRing) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* skill = new CNerithSkill7(&p, 4, 1, 0);
    placed.clear();
    // The first update the table gives an effect carries no time, so the skill is still at 0 when
    // the next line moves it on.
    UpdateEffects(0.125);  // t = 0
    skill->time = 0.125;   // the 0.01 crossing, looked at before the rings take a step
    ASSERT_TRUE(skill->Update(0.125));
    const auto rings = PlacedOf("circle_11");
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0]->initial.color, 0x646464C8u);
    // The second ground ring is made in the same frame as the first but held back by 0.08 s. Had
    // the table run this frame, it might already have stepped the ring and the exact value would
    // be lost.
    EXPECT_DOUBLE_EQ(rings[1]->time, -0.08);
    EXPECT_EQ(PlacedOf("circle_04").size(), 1u);
    ASSERT_EQ(Models().size(), 1u);  // the 0.1 tick
    EXPECT_FALSE(Models()[0]->depth_test);
    EXPECT_EQ(Models()[0]->params.color1, 0x786464C8u);
    // The ninth ring comes with the 0.9 tick, in (0.875, 1.0]: the ninth update.
    DeleteAllEffects();
    auto* whole = new CNerithSkill7(&p, 4, 1, 0);
    EXPECT_EQ(UpdatesUntilGone(whole->handle(), 0.125), 9);
}

}  // namespace
