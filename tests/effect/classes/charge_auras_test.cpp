// The power charge, the singing aura, the enchantment and the warp circle:
// rays per frame and their shapes, the aura's rings and rays, and how the
// two effects that run until told live held and unheld.
#include <gtest/gtest.h>

#include "effect/billboard.h"
#include "effect/builders/composite_builders.h"
#include "effect/classes/charge_auras.h"
#include "effect/effect_builders.h"
#include "effect/effect_tracks.h"
#include "foundation/system/state_reset.h"
#include "tests/effect/classes/heal_aura_support.h"

namespace {

using heal_aura_test::Advance;
using heal_aura_test::kFrame;
using heal_aura_test::RunToEnd;

class ChargeAuraTest : public effecttest::BuilderTest {
protected:
    // An effect keeps or derives its place from this point; three different coordinates make a
    // mixed-up axis visible.
    const D3DXVECTOR3 centre{1, 2, 3};
};

TEST_F(ChargeAuraTest, ConcentrateMakesThreeOrFourRaysPerFrameAtSixtyFrames) {
    // 0.15f widened to double is slightly more than 0.15, so the ninth frame, at 9 / 60 = 0.15 s,
    // is still short of the end and a tenth follows.
    auto* e = new efEffect::CConcentrate(double(0.15f), double(0.005f), &centre, 40.0f, 0.2f, 0x786464C8u, 0, 5);
    e->Update(0);
    size_t frames = 0, before = 0;
    bool goes_on = true;
    while (goes_on) {
        goes_on = Advance(e, 1.0 / 60.0);
        ++frames;
        const size_t rays = placed.size() - before;
        // A frame of 1/60 s holds 3.33 periods of 0.005 s, so the number of boundaries crossed
        // changes between 3 and 4. The ending frame makes its rays too.
        EXPECT_TRUE(rays == 3 || rays == 4) << rays << " at " << e->time;
        before = placed.size();
    }
    // Ends on the first frame at or past 0.15 s: the tenth.
    EXPECT_EQ(frames, 10u);
    EXPECT_EQ(placed.size(), 33u);  // 10 / 60 s over 0.005 s
}

TEST_F(ChargeAuraTest, ConcentrationBurstChargeRunsInTheTableAndEnds) {
    EmitConcentrateBurst(centre, 0);
    ASSERT_EQ(InTable<efEffect::CConcentrate>().size(), 1u);
    const efEffect::CConcentrate* charge = InTable<efEffect::CConcentrate>()[0];
    EXPECT_EQ(charge->inward, 0);
    EXPECT_EQ(charge->billboard_kind, 5);
    EXPECT_EQ(charge->colour, 0x78C85032u);
    // Removes the sprites placed by the burst itself, so that the rays counted later come from the
    // charge.
    placed.clear();
    UpdateEffects(0);
    // Nine frames reach 9/64 = 0.141 s, just below the end.
    for (int i = 0; i < 9; ++i) UpdateEffects(kFrame);
    EXPECT_EQ(InTable<efEffect::CConcentrate>().size(), 1u);
    EXPECT_GT(Count("ball_03") + Count("ball_05"), 0u);
    UpdateEffects(kFrame);  // 10/64 s: past 0.15 s
    EXPECT_TRUE(InTable<efEffect::CConcentrate>().empty());
}

TEST_F(ChargeAuraTest, ConcentrateRaysOutwardAndInward) {
    for (const uint8_t inward : {uint8_t(0), uint8_t(1)}) {
        placed.clear();
        auto* e = new efEffect::CConcentrate(0.1, 0.05, &centre, 40.0f, 0.2f, 0x786464C8u, inward, 6);
        e->Update(0);
        // One step of exactly one period crosses one boundary and gives one ray to examine.
        Advance(e, 0.05);
        ASSERT_EQ(placed.size(), 1u);
        CBillboard* ray = At(0);
        EXPECT_TRUE(placed[0].texture == "ball_03" || placed[0].texture == "ball_05");
        EXPECT_EQ(ray->kind, 6);
        EXPECT_EQ(ray->initial.position, centre);
        EXPECT_GE(ray->initial.pivot.y, 1.1f);
        EXPECT_LE(ray->initial.pivot.y, 1.8f);
        EXPECT_EQ(ray->depth_test, 0);
        EXPECT_EQ(ray->initial.color & 0x00FFFFFFu, 0x6464C8u);
        // The colour keeps its red, green and blue while the alpha varies: for 0x78, or 120, it
        // lies between 94 and 120.
        EXPECT_GE(ray->initial.color >> 24, 200u * 0x78u / 255u);
        EXPECT_LE(ray->initial.color >> 24, 0x78u);
        if (inward) {
            // The two directions mirror each other: an inward ray starts long and shrinks with a
            // cubic curve, an outward one starts at zero length and grows with a square root.
            EXPECT_EQ(Curve(ray, kTrackSize), t_pow3);
            EXPECT_EQ(P1(ray, kTrackSize)[1], 0.0f);  // shrinks to nothing
            EXPECT_GE(ray->initial.size.y, 20.0f);
            EXPECT_FLOAT_EQ(P1(ray, kTrackAlpha)[0], 0.4f);
            EXPECT_FLOAT_EQ(P2(ray, kTrackAlpha)[0], 1.0f);
        } else {
            EXPECT_EQ(Curve(ray, kTrackSize), t_sqrt);
            EXPECT_EQ(ray->initial.size.y, 0.0f);  // grows from nothing
            EXPECT_GE(P1(ray, kTrackSize)[1], 20.0f);
            EXPECT_FLOAT_EQ(P1(ray, kTrackAlpha)[0], 0.0f);
            EXPECT_FLOAT_EQ(P2(ray, kTrackAlpha)[0], 0.6f);
        }
        DeleteAllEffects();
    }
}

TEST_F(ChargeAuraTest, AriaRingsAndRays) {
    auto* e = new efEffect::CAria(1.0, &centre, 2.0f, 1, 0xFFC86432u, 0xFF64C832u, 0xFF3264C8u);
    // Construction lowers the centre by 1 and turns the size of 2 into 1.5; rings and rays are
    // measured by the reduced size.
    EXPECT_EQ(e->centre, D3DXVECTOR3(1, 1, 3));
    EXPECT_FLOAT_EQ(e->size, 1.5f);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef805"});
    // Ends on the first frame at or past 1 s.
    EXPECT_DOUBLE_EQ(RunToEnd(e), 1.0);
    // Rings on the frames that cross 0.4, 0.6 and 0.8 s.
    EXPECT_EQ(Count("circle_17"), 3u);
    // Three rays per 0.03-s boundary up to 1 s: 33 boundaries.
    EXPECT_EQ(Count("spark_ball"), 99u);
    for (const auto& p : placed) {
        if (p.texture != "circle_17") continue;
        EXPECT_EQ(p.billboard->initial.color, 0xFFC86432u);
        EXPECT_FLOAT_EQ(P1(p.billboard, kTrackSize)[0], 2.4f * 1.5f);
        EXPECT_EQ(p.billboard->depth_test, 0);
    }
}

TEST_F(ChargeAuraTest, AriaWithoutRings) {
    struct Case {
        double duration;
        bool switch_off;
    };
    // The first case switches the rings off by flag. The second ends before they are due: its last
    // frame is 25/64 = 0.391 s, short of the first ring at 0.4 s. Rays must appear in both.
    for (const Case& k : {Case{1.0, true}, Case{0.39, false}}) {
        placed.clear();
        auto* e = new efEffect::CAria(k.duration, &centre, 2.0f, 0, 0xFFC86432u, 0xFF64C832u, 0xFF3264C8u);
        if (k.switch_off) {
            EXPECT_TRUE(e->SetFlag(0, 0));
        }
        RunToEnd(e);
        EXPECT_EQ(Count("circle_17"), 0u) << k.duration;
        EXPECT_GT(Count("spark_ball"), 0u) << k.duration;
        DeleteAllEffects();
    }
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(ChargeAuraTest, AriaScaleAndAlphaReachItsRays) {
    auto* e = new efEffect::CAria(1.0, &centre, 2.0f, 0, 0xFFC86432u, 0xFF64C832u, 0xFF3264C8u);
    // Both values are set before the first update, so the first rays already have to carry them.
    e->SetScale(2.0f);
    e->SetAlpha(0);
    e->Update(0);
    Advance(e, 0.03);
    ASSERT_EQ(placed.size(), 3u);
    // L = s x RandomFloat(3, 4) with s = 2 x 1.5.
    EXPECT_GE(At(0)->initial.size.y, 9.0f);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(At(i)->initial.color >> 24, 0u);
}

TEST_F(ChargeAuraTest, EnchantHeldRunsUntilItsHolderDeletesIt) {
    // The place in the colour cycle outlives a single effect. Without the reset the first spark's
    // colour would depend on which tests ran before.
    foundation::reset_state("effect.ball_streak_cycle");
    auto* e = new efEffect::CEffectEnchant(&centre, 1.5f, 0x64000000u, true);
    // A held effect stays out of the table, so the test has to advance it and delete it.
    EXPECT_FALSE(e->registered());
    EXPECT_EQ(e->kind, 5);
    e->Update(0);
    for (int i = 0; i < 63; ++i) EXPECT_TRUE(Advance(e, kFrame));
    // One spark per 0.05-s boundary up to 63/64 s, each a streak quad in the
    // next colour of the rainbow with the enchantment's alpha.
    ASSERT_EQ(Textures(), std::vector<std::string>(19, "ball_02"));
    const D3DCOLOR rainbow[7] = {0xC83232u, 0xC86432u, 0x969632u, 0x32C832u, 0x5FBEFFu, 0x3232C8u, 0x643296u};
    for (size_t i = 0; i < placed.size(); ++i) {
        ASSERT_NE(dynamic_cast<CPrimitive*>(At(i)), nullptr) << i;
        EXPECT_EQ(At(i)->initial.color, 0x64000000u | rainbow[i % 7]) << i;
        EXPECT_EQ(At(i)->duration, 0.4) << i;
    }
    // Stopped, it makes nothing more but stays with its holder.
    e->SetAlpha(0);
    // This half second crosses ten more boundaries, so an unchanged count shows that the emitter
    // has really stopped.
    EXPECT_TRUE(Advance(e, 0.5));
    EXPECT_EQ(placed.size(), 19u);
    delete e;
}

TEST_F(ChargeAuraTest, EnchantWithoutHolderEndsWhenStopped) {
    auto* e = new efEffect::CEffectEnchant(&centre, 1.5f, 0x64000000u, false);
    ASSERT_TRUE(e->registered());
    const EffectHandle h = e->handle();
    UpdateEffects(0);
    // More than a second and a half passes without an end of its own; alpha 0 is what ends it.
    for (int i = 0; i < 100; ++i) UpdateEffects(kFrame);
    ASSERT_EQ(FindEffect(h), e);
    e->SetAlpha(0);
    UpdateEffects(kFrame);
    EXPECT_EQ(FindEffect(h), nullptr);
}

TEST_F(ChargeAuraTest, CircleStartsFullyPopulated) {
    auto* e = new efEffect::CCircleTrap(&centre, 2.0f, 0xFF3264C8u, 1, true);
    EXPECT_FALSE(e->registered());
    // The constructor has already run the first second, so the circle does not build up before the
    // eyes of the player.
    EXPECT_EQ(e->time, 1.0);
    EXPECT_EQ(e->billboard_kind, 5);
    // The emitter ran once for (0, 1]: discs every 0.2 s, rings every 0.1 s,
    // circles every 0.6 s, glows every 0.1 s, crosses every 0.25 s.
    EXPECT_EQ(Count("circle_02"), 5u);
    EXPECT_EQ(Count("s_ring0"), 10u);
    EXPECT_EQ(Count("circle_04"), 1u);
    EXPECT_EQ(Count("ball_02"), 10u);
    EXPECT_EQ(Count("cross_00"), 4u);
    for (const auto& p : placed)
        if (p.texture == "circle_02") {
            EXPECT_EQ(p.billboard->initial.color, 0x78000000u);
        }
    delete e;
}

TEST_F(ChargeAuraTest, CircleOfColourZeroIsWhiteInThePremultipliedKind) {
    auto* e = new efEffect::CCircleTrap(&centre, 2.0f, 0x80000000u, 0, true);
    EXPECT_EQ(e->billboard_kind, kBillboardKindPremultiplied);
    // Just the colour part is replaced by white; the alpha of 0x80 is kept.
    EXPECT_EQ(e->colour, 0x80FFFFFFu);
    // The glows change their texture in this kind but not their number.
    EXPECT_EQ(Count("ball_03"), 10u);
    EXPECT_EQ(Count("ball_02"), 0u);
    for (const auto& p : placed) {
        if (p.texture == "circle_02") {
            // The disc's alpha follows the circle's: 255 gives 120, and 128 gives 128 x 120 / 255
            // = 60.
            EXPECT_EQ(p.billboard->initial.color, 0x3C000000u);
        }
        if (p.texture == "s_ring0") {
            EXPECT_EQ(p.billboard->kind, kBillboardKindPremultiplied);
        }
    }
    delete e;
}

TEST_F(ChargeAuraTest, CircleWithAlphaZeroEmitsNothingButStaysWithItsHolder) {
    auto* e = new efEffect::CCircleTrap(&centre, 2.0f, 0xFF3264C8u, 1, true);
    // The constructor fills the list, so it is emptied before checking that nothing new is
    // emitted.
    placed.clear();
    e->SetAlpha(0);
    for (int i = 0; i < 64; ++i) EXPECT_TRUE(Advance(e, kFrame));
    EXPECT_TRUE(placed.empty());
    // Alpha 0 suspends a held circle without ending it: raising the alpha lets it emit again.
    e->SetAlpha(255);
    Advance(e, 0.2);
    EXPECT_FALSE(placed.empty());
    delete e;
}

TEST_F(ChargeAuraTest, CircleWithoutHolderEndsAtAlphaZero) {
    auto* e = new efEffect::CCircleTrap(&centre, 2.0f, 0xFF3264C8u, 0, false);
    ASSERT_TRUE(e->registered());
    const EffectHandle h = e->handle();
    UpdateEffects(0);
    UpdateEffects(0.2);
    ASSERT_EQ(FindEffect(h), e);
    // Without a holder the same call is final, and the next table update removes the circle.
    e->SetAlpha(0);
    UpdateEffects(kFrame);
    EXPECT_EQ(FindEffect(h), nullptr);
}

TEST_F(ChargeAuraTest, CircleEmitsOnlyWhileItsGroupIsUnpaused) {
    auto* e = new efEffect::CCircleTrap(&centre, 2.0f, 0xFF3264C8u, 0, true);
    placed.clear();
    // The mask is shared by all effects, so the old value is kept and put back for the second half
    // and for later tests.
    const uint32_t mask = GetEffectPauseMask();
    SetEffectPauseMask(0x80000000u);
    // Advanced by hand, the circle is still updated while paused; its own check of the mask has to
    // hold the emission back.
    Advance(e, 0.5);
    EXPECT_TRUE(placed.empty());
    SetEffectPauseMask(mask);
    Advance(e, 0.5);
    EXPECT_FALSE(placed.empty());
    delete e;
}

}  // namespace
