// The trap, the twinkle, the simple heal and the petal shower: their parts,
// fades and ends, stepped directly as their holders step them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/classes/trap_twinkle_petals.h"
#include "effect/effect_builders.h"
#include "effect/effect_tracks.h"
#include "tests/effect/classes/class_run_support.h"

namespace {

using effecttest::EffectClassRunTest;
using effecttest::PlacedBillboard;
using platform::fake::D3D9;

// Effects that register themselves are built on the stack here, so a test takes them out of the
// table with UnregisterEffect before they go out of scope and drives them with Step, which gets
// the old and the new time. A twinkle or heal built with a last argument of true is held by its
// maker and unregistered from the start, so it needs no such call.
class TrapPetalTest : public EffectClassRunTest {
protected:
    const D3DXVECTOR3 at{1, 0, 2};
};

// ---- the trap

TEST_F(TrapPetalTest, TrapOwnsThreeGrowingPlatesAndPulsesTwoLate) {
    efEffect::CSetTrap trap(&at, 2.0f);
    EXPECT_EQ(trap.kind, 5);
    EXPECT_TRUE(trap.registered());
    ASSERT_EQ(trap.plates.size(), 3u);
    const int kinds[3] = {6, 5, 5};
    // Growth targets for the size of 2 given above: 1.0, 0.8 and 1.2 times it. The plates start at
    // size 0 and blend up to these.
    const float grow[3] = {2.0f, 1.6f, 2.4f};
    const D3DCOLOR colours[3] = {0x64FFFFFFu, 0xC86464C8u, 0xC86464C8u};
    for (int i = 0; i < 3; ++i) {
        CPrimitive* p = trap.plates[i];
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->kind, kinds[i]);
        EXPECT_EQ(p->duration, 2.0);
        EXPECT_EQ(p->initial.size.x, 0);
        EXPECT_EQ(p->initial.color, colours[i]);
        EXPECT_EQ(Fn(p, kTrackSize), &TrackBlendVec2);
        EXPECT_EQ(Curve(p, kTrackSize), &EaseSqrtIn15f);
        EXPECT_FLOAT_EQ(P1(p, kTrackSize)[0], grow[i]);
        EXPECT_FALSE(p->registered());  // no manager holds it
        EXPECT_EQ(p->axis, D3DXVECTOR3(0, 1, 0));
    }
    EXPECT_EQ(Textures(), (std::vector<std::string>{"s_spiderweb", "circle_17"}));
    for (size_t i = 0; i < 2; ++i) {
        // A start time of -1 holds each pulse back for one second, in step with the delayed sound
        // checked below.
        EXPECT_EQ(At(i)->time, -1.0);
        EXPECT_EQ(At(i)->duration, 1.0);
        EXPECT_EQ(Fn(At(i), kTrackAlpha), &TrackFadeEnvelope);
        EXPECT_FLOAT_EQ(P1(At(i), kTrackAlpha)[0], 0.4f);
        EXPECT_FLOAT_EQ(P2(At(i), kTrackAlpha)[0], 0.6f);
    }
    // The pulses begin at the sizes that plates 1 and 2 grow to.
    EXPECT_FLOAT_EQ(At(0)->initial.size.x, 1.6f);
    EXPECT_FLOAT_EQ(At(1)->initial.size.x, 2.4f);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef109b", "ef075"}));
    ASSERT_EQ(DelayedSounds().size(), 1u);
    EXPECT_EQ(DelayedSounds()[0].first, "ef107");
    EXPECT_DOUBLE_EQ(DelayedSounds()[0].second, 1.0);
    UnregisterEffect(&trap);
}

TEST_F(TrapPetalTest, TrapStandsUntilAlphaZeroThenFadesOutInHalfASecond) {
    efEffect::CSetTrap trap(&at, 1.0f);
    UnregisterEffect(&trap);
    // A nonzero alpha starts no fade: the fade duration stays 0 and the trap keeps standing.
    trap.SetAlpha(128);
    EXPECT_TRUE(Step(&trap, 0, 5.0));  // long after the plates' 2-s tracks
    EXPECT_EQ(trap.fade_duration, 0);
    trap.SetAlpha(0);
    EXPECT_TRUE(Step(&trap, 5.0, 5.25));
    // Half faded: alpha 100 -> 50 for the shadow, 200 -> 100 for the others.
    EXPECT_EQ(trap.plates[0]->color >> 24, 50u);
    EXPECT_EQ(trap.plates[1]->color >> 24, 100u);
    // The fade rewrites the initial colour too, from alpha 0x64 (100) to 0x32 (50), not just the
    // colour shown in this frame.
    EXPECT_EQ(trap.plates[0]->initial.color, 0x32FFFFFFu);
    // A second 0 restarts nothing: the fade goes on where it stood.
    trap.SetAlpha(0);
    EXPECT_EQ(trap.fade_duration, 0.5);
    EXPECT_DOUBLE_EQ(trap.fade_time, 0.25);
    // The 0.25 s already faded plus 0.25 s here reach the 0.5 s duration, and the update reports
    // the end by returning false.
    EXPECT_FALSE(Step(&trap, 5.25, 5.5));
}

TEST_F(TrapPetalTest, APausedTrapNeitherGrowsNorFades) {
    efEffect::CSetTrap trap(&at, 1.0f);
    UnregisterEffect(&trap);
    SetEffectPauseMask(~1u);
    trap.SetAlpha(0);
    // This second is twice as long as the fade, so an unpaused trap would have ended here.
    EXPECT_TRUE(Step(&trap, 0, 1.0));
    EXPECT_EQ(trap.fade_time, 0);
    EXPECT_EQ(trap.plates[0]->time, 0);
    EXPECT_EQ(trap.plates[0]->size.x, 0);
    SetEffectPauseMask(0xFFFFFFFFu);
    EXPECT_TRUE(Step(&trap, 1.0, 1.25));
    // The time counts from the end of the pause; the paused second is not caught up.
    EXPECT_DOUBLE_EQ(trap.plates[0]->time, 0.25);
    EXPECT_GT(trap.plates[0]->size.x, 0);
}

TEST_F(TrapPetalTest, ThePlateThatCannotBeMadeStaysNullAndIsSkipped) {
    // The index starts at 0, so 1 lets the first plate through and fails the second.
    fail_allocation_at = 1;  // the web
    efEffect::CSetTrap trap(&at, 1.0f);
    UnregisterEffect(&trap);
    // The failed plate keeps its slot, so the others keep their indices and a walk over the list
    // has to expect a null.
    ASSERT_EQ(trap.plates.size(), 3u);
    EXPECT_EQ(trap.plates[1], nullptr);
    trap.SetAlpha(0);
    EXPECT_TRUE(Step(&trap, 0, 0.1));
    EXPECT_TRUE(trap.Draw());
}

TEST_F(TrapPetalTest, TheShadowDarkensWithZeroAndInverseSourceColourBlendsThatAreRestored) {
    efEffect::CSetTrap trap(&at, 1.0f);
    UnregisterEffect(&trap);
    Step(&trap, 0, 1.0);
    // These blends differ from the shadow's own, so the last two checks can tell a restored state
    // from a leftover one.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    D3D9().ClearCalls();
    EXPECT_TRUE(trap.Draw());
    // With these two blends a pixel becomes its old colour times one minus the source colour: a
    // source of 0.25 leaves 75 percent, and a brighter source darkens more.
    EXPECT_EQ(Calls("SetRenderState", "19, 1"), 1);  // source blend ZERO
    EXPECT_EQ(Calls("SetRenderState", "20, 4"), 1);  // destination blend INVSRCCOLOR
    EXPECT_EQ(State(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(State(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
}

// ---- the twinkle

TEST_F(TrapPetalTest, TwinkleMakesACrossEveryFifthOfASecondUntilItsAlphaIsZero) {
    efEffect::CTwinkle twinkle(&at, 1.0f, 0xFFFFFFFFu, true);
    EXPECT_FALSE(twinkle.registered());
    EXPECT_EQ(twinkle.kind, 16);
    EXPECT_TRUE(Step(&twinkle, 0, 0));
    // The boundaries at 0.2 and 0.4 fall in this half second, hence two crosses; the zero-length
    // step before it makes none.
    EXPECT_TRUE(Step(&twinkle, 0, 0.5));
    ASSERT_EQ(Textures(), (std::vector<std::string>(2, "cross_00")));
    CBillboard* b = At(0);
    EXPECT_EQ(b->kind, 5);
    EXPECT_EQ(b->initial.color, 0x00505050u);
    EXPECT_GE(b->duration, 0.5 * 2.2 - 1e-6);
    EXPECT_LE(b->duration, 0.8 * 2.2 + 1e-6);
    const D3DXVECTOR3 off = b->initial.position - at;
    EXPECT_LE(D3DXVec3Length(&off), 1.0f + 1e-5f);
    EXPECT_EQ(b->initial.position.y, at.y);
    EXPECT_EQ(Curve(b, kTrackAlpha), &EasePulse10);
    // A = (255 x 255 / 255 x R / 255) / 255 with R in [180, 255).
    EXPECT_GE(P1(b, kTrackAlpha)[0], 180.0f / 255 - 1e-6f);
    EXPECT_LT(P1(b, kTrackAlpha)[0], 1.0f);
    // Silent at alpha 0, but held it stays.
    twinkle.SetAlpha(0);
    EXPECT_TRUE(Step(&twinkle, 0.5, 2.0));
    EXPECT_EQ(placed.size(), 2u);
    // Back on, it goes on with the grid where the time stands.
    twinkle.SetAlpha(255);
    // Boundaries that passed at alpha 0 are not made up: this 0.2 s brings one new cross, not a
    // backlog.
    EXPECT_TRUE(Step(&twinkle, 2.0, 2.2));
    EXPECT_EQ(placed.size(), 3u);
}

TEST_F(TrapPetalTest, TwinkleWithAColourOfAlphaZeroMakesInvisibleCrosses) {
    efEffect::CTwinkle twinkle(&at, 1.0f, 0x00FFFFFFu, true);
    Step(&twinkle, 0, 0.2);
    ASSERT_EQ(placed.size(), 1u);
    // The colour's own alpha is a factor of the peak, so 0 there gives 0 whatever the random
    // factor is, though the billboard is still made.
    EXPECT_EQ(P1(At(0), kTrackAlpha)[0], 0.0f);
}

TEST_F(TrapPetalTest, AnUnheldTwinkleIsInTheTableAndEndsAtAlphaZero) {
    auto* twinkle = new efEffect::CTwinkle(&at, 1.0f, 0xFFFFFFFFu, false);
    EXPECT_TRUE(twinkle->registered());
    // Taken while the twinkle is alive: once it has ended, the handle can still be looked up but
    // the pointer must not be used.
    const EffectHandle h = twinkle->handle();
    UpdateEffects(0.1);
    UpdateEffects(0.1);
    EXPECT_NE(FindEffect(h), nullptr);
    twinkle->SetAlpha(0);
    UpdateEffects(0.1);
    EXPECT_EQ(FindEffect(h), nullptr);
}

TEST_F(TrapPetalTest, APausedTwinkleMakesNothing) {
    efEffect::CTwinkle twinkle(&at, 1.0f, 0xFFFFFFFFu, true);
    SetEffectPauseMask(~1u);
    EXPECT_TRUE(Step(&twinkle, 0, 1.0));
    EXPECT_TRUE(placed.empty());
}

// ---- the simple heal

TEST_F(TrapPetalTest, SimpleHealRainsCrossesAndTwoSparklePairsForFourTenths) {
    efEffect::CSimpleHeal heal(&at, 1.0f, true);
    EXPECT_FALSE(heal.registered());
    EXPECT_TRUE(Step(&heal, 0, 0));
    EXPECT_TRUE(Step(&heal, 0, 0.125));
    EXPECT_TRUE(Step(&heal, 0.125, 0.25));
    EXPECT_TRUE(Step(&heal, 0.25, 0.375));
    // The ending frame still emits its share first: the boundaries after 0.375 up to 0.5 are
    // needed to reach the fifty crosses counted below.
    EXPECT_FALSE(Step(&heal, 0.375, 0.5));
    // One cross per 0.01 s boundary up to 0.5 s.
    EXPECT_EQ(Count("cross_00"), 50u);
    // Two waves (0.1 and 0.2 s) of two sparkles, then no more.
    EXPECT_EQ(heal.sparkle_count, 2);
    const std::vector<CBillboard*> stars = PlacedOf("cross_01");  // the sparkles' crosses
    ASSERT_EQ(stars.size(), 4u);
    for (CBillboard* star : stars) {
        EXPECT_EQ(star->initial.color, 0xFF5050F0u);
        EXPECT_FLOAT_EQ(star->initial.rotation, 0.7853982f);
        EXPECT_EQ(star->depth_test, 0);
    }
    CBillboard* cross = PlacedOf("cross_00")[0];
    EXPECT_EQ(cross->initial.color, 0x005050F0u);
    EXPECT_EQ(Curve(cross, kTrackPosition), &t_pow2);
    EXPECT_EQ(Curve(cross, kTrackAlpha), &EasePulse10);
    // The product is divided as integers before it becomes a float: 128 x 200 / 255 gives 100, a
    // peak of about 0.39, and 254 gives 199, about 0.78.
    EXPECT_GE(P1(cross, kTrackAlpha)[0], float(128 * 200 / 255) / 255 - 1e-6f);
    EXPECT_LE(P1(cross, kTrackAlpha)[0], float(254 * 200 / 255) / 255 + 1e-6f);
}

TEST_F(TrapPetalTest, SimpleHealStopsAtAlphaZeroAndGoesOnOtherwise) {
    efEffect::CSimpleHeal heal(&at, 1.0f, true);
    heal.SetAlpha(0);
    // The zero set just before is overwritten before an update sees it, so it ends nothing; the
    // value standing at the update decides.
    heal.SetAlpha(7);
    EXPECT_TRUE(Step(&heal, 0, 0.1));
    heal.SetAlpha(0);
    // Alpha 0 ends the heal even though it is held, unlike a held twinkle, which stays and goes
    // silent.
    EXPECT_FALSE(Step(&heal, 0.1, 0.2));
}

// ---- the petals

TEST_F(TrapPetalTest, SakuraThrowsTenPetalsEachHundredthUntilItsTotal) {
    efEffect::CSakura sakura(D3DXVECTOR3(0, 3, 0), 2.0f, 25, 0.5f, 0.2);
    UnregisterEffect(&sakura);
    // The delay of 0.2 is kept as a negative start time.
    EXPECT_EQ(sakura.time, -0.2);
    EXPECT_EQ(sakura.kind, 16);
    EXPECT_TRUE(Step(&sakura, 0, 0.02));  // twenty
    // The third boundary would bring ten more petals, but the total of 25 cuts the batch after
    // five.
    EXPECT_FALSE(Step(&sakura, 0.02, 0.03));  // five more: the last ends it at once
    EXPECT_EQ(sakura.emitted, 25);
    ASSERT_EQ(Count("leaf00"), 25u);
    for (const PlacedBillboard& p : placed) {
        CBillboard* b = p.billboard;
        EXPECT_EQ(b->kind, 2);
        EXPECT_EQ(b->initial.color, 0xD2FFFFFFu);
        EXPECT_GE(b->duration, 2.7);
        EXPECT_LT(b->duration, 3.3);
        // Thrown from one unit off the origin, upwards.
        const D3DXVECTOR3 off = b->initial.position - D3DXVECTOR3(0, 3, 0);
        EXPECT_NEAR(D3DXVec3Length(&off), 1.0f, 1e-5f);
        EXPECT_GE(off.y, 0);
        // A quarter either way around 0.5.
        EXPECT_GE(b->initial.size.x, 0.375f);
        EXPECT_LT(b->initial.size.x, 0.625f);
        EXPECT_EQ(Fn(b, kTrackPosition), &TrackRiseFloat);
        EXPECT_EQ(P2(b, kTrackPosition)[1], 0.5f);  // down to the ground height
        EXPECT_EQ(Fn(b, kTrackSize), &TrackSinePulse2);
        EXPECT_EQ(P1(b, kTrackSize)[1], b->initial.size.x);
        EXPECT_EQ(Fn(b, kTrackAlpha), &TrackFadeEnvelope);
        EXPECT_EQ(P2(b, kTrackAlpha)[0], 0.9f);
    }
}

TEST_F(TrapPetalTest, SakuraWithATotalOfZeroEndsOnItsFirstPetal) {
    efEffect::CSakura sakura(D3DXVECTOR3(0, 0, 0), 0.0f, 0, 0.0f, 0);
    UnregisterEffect(&sakura);
    EXPECT_TRUE(Step(&sakura, 0, 0));  // no boundary yet
    // Five boundaries pass here, yet one petal is made: the total is compared after a petal is
    // thrown, so even a total of 0 lets the first one out.
    EXPECT_FALSE(Step(&sakura, 0, 0.05));
    EXPECT_EQ(sakura.emitted, 1);
}

}  // namespace
