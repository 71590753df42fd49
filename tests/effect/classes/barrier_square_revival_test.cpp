// The magic barrier, the magic square and the revival: the barrier's pulses
// as its holder steps it, the square's rings and end, and the revival's
// columns, sparkles, burst and wind rings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/classes/barrier_square_revival.h"
#include "effect/effect_tracks.h"
#include "tests/effect/classes/class_run_support.h"
#include "tests/effect/classes/class_support.h"

namespace {

using effecttest::EffectClassRunTest;
using effecttest::StepByHand;

class BarrierTest : public EffectClassRunTest {
protected:
    // The height is zero while x and z are not, so a lift added by an effect can be read directly
    // from y, and a swap of x and z would show.
    const D3DXVECTOR3 at{2, 0, -1};
};

// ---- the barrier

TEST_F(BarrierTest, ABarrierStartsWithSixtyPulsesOfWhichFiftyFourEndAtOnce) {
    // The last argument says that a holder keeps the barrier. It then stays out of the effect
    // table, and can live on the stack and be stepped by hand.
    efEffect::CMagicBarrier barrier(&at, 1.5f, 0xC0FF8040u, true);
    EXPECT_FALSE(barrier.registered());
    EXPECT_EQ(barrier.kind, 16);
    const std::vector<CBillboard*> pulses = PlacedOf("mag_deff");
    ASSERT_EQ(pulses.size(), 60u);
    int ended = 0;
    for (size_t i = 0; i < pulses.size(); ++i) {
        CBillboard* b = pulses[i];
        EXPECT_NEAR(b->time, 0.3 * double(i), 1e-12);
        EXPECT_EQ(b->kind, 5);
        EXPECT_EQ(b->duration, 1.6);
        EXPECT_EQ(b->initial.color, 0xC0FF8040u);
        EXPECT_EQ(b->initial.position, D3DXVECTOR3(2, 1.5f, -1));
        EXPECT_EQ(b->initial.size.x, 1.5f);
        EXPECT_EQ(Curve(b, kTrackSize), &t_sqrt);
        EXPECT_FLOAT_EQ(P1(b, kTrackSize)[0], 1.7f * 1.5f);
        EXPECT_FLOAT_EQ(P1(b, kTrackAlpha)[0], 0.2f);
        EXPECT_FLOAT_EQ(P2(b, kTrackAlpha)[0], 0.7f);
        // Pulse i starts with 0.3 x i seconds already behind it and lasts 1.6 s. Pulses 0 to 5
        // stand at 0 to 1.5 s and go on; pulse 6 is at 1.8 s and ends on an update of no length,
        // as do those after it: 60 - 6 = 54.
        ended += b->Update(0) ? 0 : 1;
    }
    EXPECT_EQ(ended, 54);
}

TEST_F(BarrierTest, ABlackBarrierIsWhiteAtItsAlphaInThePremultipliedKind) {
    // With red, green and blue all zero the colour is replaced by white and the alpha 0x80 is
    // kept. The kind changes along with it, from the 5 of a coloured barrier to 6.
    efEffect::CMagicBarrier barrier(&at, 1.0f, 0x80000000u, true);
    EXPECT_EQ(barrier.colour, 0x80FFFFFFu);
    EXPECT_EQ(barrier.billboard_kind, 6);
    EXPECT_EQ(At(0)->kind, 6);
}

TEST_F(BarrierTest, ABarrierPulsesEveryThreeTenthsOnlyWhileItsTimeAdvances) {
    efEffect::CMagicBarrier barrier(&at, 1.0f, 0xFFFFFFFFu, true);
    // Forgets the sixty pulses of the constructor, so that the counts below cover stepping alone.
    placed.clear();
    EXPECT_TRUE(Step(&barrier, 0, 0));
    EXPECT_TRUE(Step(&barrier, 0, 1.0));  // 0.3, 0.6, 0.9
    EXPECT_EQ(placed.size(), 3u);
    // Pulses made while stepping start at zero, unlike those of the constructor, which are spread
    // over the past.
    EXPECT_EQ(At(0)->time, 0);
    // Its holder does not step it: no time, no pulse.
    EXPECT_TRUE(Step(&barrier, 1.0, 1.0));
    EXPECT_EQ(placed.size(), 3u);
    // Paused: nothing.
    SetEffectPauseMask(~1u);
    // This step would cross 1.2, 1.5 and 1.8 s. With bit 0 of the mask cleared none of them gives
    // a pulse.
    EXPECT_TRUE(Step(&barrier, 1.0, 2.0));
    EXPECT_EQ(placed.size(), 3u);
    // The mask must be restored before the alpha is tried, or the next step would place nothing
    // merely because of the pause.
    SetEffectPauseMask(0xFFFFFFFFu);
    // Alpha 0 stops new pulses; held, the barrier stays.
    barrier.SetAlpha(0);
    EXPECT_TRUE(Step(&barrier, 2.0, 3.0));
    EXPECT_EQ(placed.size(), 3u);
}

TEST_F(BarrierTest, AnUnheldBarrierEndsAtAlphaZero) {
    auto* barrier = new efEffect::CMagicBarrier(&at, 1.0f, 0xFFFFFFFFu, false);
    EXPECT_TRUE(barrier->registered());
    // Once the table has ended the barrier its pointer may no longer be used, so the end is looked
    // up through the handle.
    const EffectHandle h = barrier->handle();
    UpdateEffects(0.1);
    UpdateEffects(0.5);
    ASSERT_NE(FindEffect(h), nullptr);
    barrier->SetAlpha(0);
    UpdateEffects(0.1);
    EXPECT_EQ(FindEffect(h), nullptr);
}

// ---- the square

TEST_F(BarrierTest, ThePairOfSquaresTurnsOppositeWays) {
    efEffect::MakeMagicSquarePair(at, 2.0f);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef805"});
    const auto squares = InTable<efEffect::CMagicSquare>();
    ASSERT_EQ(squares.size(), 2u);
    // The first square is 1.3 times the size asked for, and its alpha 0x28 (40) is half the 0x50
    // (80) of the second.
    EXPECT_FLOAT_EQ(squares[0]->size, 2.6f);
    EXPECT_EQ(squares[0]->colour, 0x286464C8u);
    EXPECT_EQ(squares[0]->spin, -1.0f);
    EXPECT_FLOAT_EQ(squares[1]->size, 2.0f);
    EXPECT_EQ(squares[1]->colour, 0x506464C8u);
    EXPECT_EQ(squares[1]->spin, 1.0f);
    EXPECT_EQ(squares[1]->life, 1.0);
    EXPECT_TRUE(squares[1]->limited);
}

TEST_F(BarrierTest, ASquareLaysATurnedRingEachTenthUntilItsSecondIsOver) {
    efEffect::CMagicSquare square(at, 2.0f, 0x506464C8u, 2.0f);
    // The square is a local variable. It has to leave the table before the table could step it or
    // delete it.
    UnregisterEffect(&square);
    const double end = StepByHand(&square, 1.0 / 64);
    EXPECT_EQ(end, 1.0);
    // The boundaries 0.1 to 0.9 s; the update at 1 s ends it first.
    const std::vector<CBillboard*> rings = PlacedOf("s_ring0");
    ASSERT_EQ(rings.size(), 9u);
    // 6/64 s is 0.094 and 7/64 s is 0.109, so the boundary at 0.1 s is first crossed on the
    // seventh step. The starting rotation comes from that frame's time and not from the boundary:
    // 7/64 x spin 2 = 0.21875.
    CBillboard* first = rings[0];  // laid at 7/64 s
    EXPECT_FLOAT_EQ(first->initial.rotation, 7.0f / 64 * 2.0f);
    EXPECT_EQ(Fn(first, kTrackRotation), &TrackBlendFloat);
    EXPECT_FLOAT_EQ(P1(first, kTrackRotation)[0], 7.0f / 64 * 2.0f + 0.4f);
    EXPECT_EQ(first->initial.position, D3DXVECTOR3(2, 0.3f, -1));
    EXPECT_EQ(first->initial.size.x, 2.0f);
    EXPECT_EQ(first->duration, 0.5);
    EXPECT_EQ(static_cast<CPrimitive*>(first)->axis, D3DXVECTOR3(0, 1, 0));
    // Only the top byte is replaced: 0x50 becomes 0x10 and the colour bytes stay.
    square.SetAlpha(0x10);
    EXPECT_EQ(square.colour, 0x106464C8u);
}

// ---- the revival

TEST_F(BarrierTest, RevivalColumnsReachDownFromAboveAndScrollOppositeWays) {
    efEffect::CRevival revival(at, 2.0f, 3, 1.0f, 1);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef107"});
    const std::vector<CBillboard*> columns = PlacedOf("effect01");
    ASSERT_EQ(columns.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        auto* c = static_cast<CPrimitive*>(columns[i]);
        EXPECT_EQ(c->initial.position, D3DXVECTOR3(2, 19.2f, -1));
        EXPECT_EQ(c->initial.size.x, 1.0f);
        EXPECT_EQ(c->initial.size.y, 0);
        EXPECT_EQ(c->initial.pivot.x, 0);
        EXPECT_EQ(c->initial.pivot.y, 1);
        EXPECT_FLOAT_EQ(c->initial.rect[1], 0.01f);
        EXPECT_EQ(c->initial.color, 0x50FFFFFFu);
        EXPECT_EQ(c->duration, 1.8);
        EXPECT_EQ(c->depth_test, 0);
        EXPECT_EQ(c->face_camera, 1);
        EXPECT_EQ(Curve(c, kTrackSize), &t_sqrt2);
        EXPECT_FLOAT_EQ(P1(c, kTrackSize)[0], 2.4f);
        EXPECT_FLOAT_EQ(P1(c, kTrackSize)[1], -12.0f);
        EXPECT_EQ(Fn(c, kTrackRect), &TrackRateVec4);
        // The first and third rect entries move at the same rate, so the texture window slides
        // sideways without changing its width.
        EXPECT_EQ(P1(c, kTrackRect)[0], i == 0 ? 0.5f : -0.5f);
        EXPECT_EQ(P1(c, kTrackRect)[2], i == 0 ? 0.5f : -0.5f);
    }
    efEffect::CRevival blue(at, 1.0f, 0, 0, 0);
    // The first revival's two columns hold indices 0 and 1, so index 2 is the first column of this
    // one. The last constructor argument changes the tint, and the alpha stays 0x50.
    EXPECT_EQ(PlacedOf("effect01")[2]->initial.color, 0x505A5AE6u);
}

TEST_F(BarrierTest, RevivalFallsBurstsAndEndsWithItsTenthRingPair) {
    efEffect::CRevival revival(at, 1.0f, 3, 1.0f, 0);
    UnregisterEffect(&revival);
    // Construction already played ef107; forgetting it leaves the two sounds of the burst to
    // compare.
    ForgetSounds();
    const double end = StepByHand(&revival, 1.0 / 64);
    EXPECT_EQ(revival.rings_made, 10);
    // Pairs at the boundaries 1.2 to 2.1 s.
    EXPECT_GE(end, 2.1);
    EXPECT_LT(end, 2.1 + 1.0 / 64);
    // Sparkles every 0.02 s up to 1 s.
    EXPECT_EQ(Count("cross_00"), 50u);
    CBillboard* spark = PlacedOf("cross_00")[0];
    EXPECT_EQ(spark->initial.color, 0xC83232C8u);
    EXPECT_EQ(Curve(spark, kTrackPosition), &t_pow2);
    EXPECT_EQ(Curve(spark, kTrackAlpha), &EasePulse10);
    // The flash and three pairs of stars (each a cross and a halo), the later pairs late.
    EXPECT_EQ(Count("cross_01"), 7u);
    EXPECT_EQ(PlacedOf("cross_01")[0]->initial.color, 0xC8FFFFFFu);
    // Index 0 is the flash and the stars follow it. Entry 5 belongs to a later star, and its
    // negative time makes it wait a tenth of a second.
    EXPECT_EQ(PlacedOf("cross_01")[5]->time, -0.1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef108", "ef112"}));
    EXPECT_EQ(Count("wind_00"), 20u);
}

TEST_F(BarrierTest, RevivalWithoutStarsOrFlashIsSilentAtItsBurst) {
    // The two zeros are the star count and the flash strength. Without them both the seven
    // cross_01 billboards and the burst's sounds of the test before are gone.
    efEffect::CRevival revival(at, 1.0f, 0, 0, 1);
    UnregisterEffect(&revival);
    ForgetSounds();
    StepByHand(&revival, 1.0 / 64);
    EXPECT_EQ(Count("cross_01"), 0u);
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(BarrierTest, OneLargeUpdatePastTheBurstLaysSeveralPairsAndCanEndIt) {
    efEffect::CRevival revival(at, 1.0f, 0, 0, 1);
    UnregisterEffect(&revival);
    // Fifteen 0.1-s boundaries in (0, 1.5]: the update stops at the tenth pair and ends.
    EXPECT_FALSE(Step(&revival, 0, 1.5));
    // From 1.2 to 1.5 s there are at most four boundaries. Reaching ten shows that an update past
    // the burst also counts the boundaries before it, up to the limit.
    EXPECT_EQ(revival.rings_made, 10);
    EXPECT_EQ(Count("wind_00"), 20u);
}

}  // namespace
