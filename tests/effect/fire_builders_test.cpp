// Smoke, fire and bubble builders: the flame column's billboards, puffs'
// flight, the drifting pair, the smoke trio's lives and the rising bubble.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/builders/fire_builders.h"
#include "tests/effect/spawn_support.h"

namespace {

// Runs each smoke, fire and bubble builder and inspects the billboards it leaves behind. The
// placed list keeps them in the order they were made, so the tests pick out parts by index and
// then read their start values and track parameters. Randomised values are checked as ranges,
// fixed ones exactly. The list grows with every builder call, so a test clears it before counting
// a second group.
class FireBuildersTest : public effecttest::SpawnTest {};

TEST_F(FireBuildersTest, FlameColumnAndEmbers) {
    EmitFlameColumn(0.6, {0, 0, 0}, 1, 18);
    // One column at index 0, then eight embers.
    ASSERT_EQ(placed.size(), 9u);
    CBillboard* column = At(0);
    EXPECT_EQ(placed[0].texture, "ball_05");
    EXPECT_EQ(column->initial.pivot.y, 1.0f);
    EXPECT_EQ(column->initial.size.x, 2.0f);
    EXPECT_EQ(column->initial.color, 0x64C86432u);
    EXPECT_EQ(P1(column, kTrackSize)[1], 18.0f);
    EXPECT_EQ(Curve(column, kTrackSize), t_sqrt2);
    for (size_t i = 1; i < 9; ++i) {
        CBillboard* e = At(i);
        EXPECT_EQ(placed[i].texture, "ball_02");
        // Masks off the alpha: the embers share one colour, while their opacity may vary from 140
        // upwards.
        EXPECT_EQ(e->initial.color & 0x00FFFFFFu, 0x00C86432u);
        EXPECT_GE(e->initial.color >> 24, 140u);
        EXPECT_EQ(Fn(e, kTrackPosition), TrackBallistic);
        EXPECT_EQ(P2(e, kTrackPosition)[1], -30.0f);
        EXPECT_GE(e->duration, 0.8);
        EXPECT_LE(e->duration, 1.2);
        EXPECT_EQ(e->depth_test, 1);
    }
}

TEST_F(FireBuildersTest, RingedColumnDelaysAllElevenBillboards) {
    EXPECT_TRUE(EmitFlameColumnRinged(1, {0, 0, 0}, 1, 18, 0, -0.5));
    ASSERT_EQ(placed.size(), 11u);
    EXPECT_EQ(placed[1].texture, "circle_02");
    EXPECT_EQ(placed[10].texture, "circle_04");
    EXPECT_EQ(At(1)->duration, 1.2);
    EXPECT_FLOAT_EQ(P1(At(1), kTrackSize)[0], 1.7f);
    EXPECT_EQ(At(10)->initial.color, 0x64C89664u);
    // Index 5 lies between the two circles at 1 and 10. Its downward pull is 10, against 30 for
    // the plain column's embers.
    EXPECT_EQ(P2(At(5), kTrackPosition)[1], -10.0f);
    for (const auto& p : placed) {
        // The delay must reach every part, or some would show before the rest.
        EXPECT_EQ(p.billboard->time, -0.5);
        EXPECT_EQ(p.billboard->depth_test, 0);
    }
}

TEST_F(FireBuildersTest, SmokePuffFlight) {
    // A size of 0 still yields a billboard, just one without extent, and the life passed in is
    // used unchanged.
    CBillboard* zero = EmitSmokePuff(0.7, {0, 0, 0}, 0, 0x80FFFFFFu, nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->initial.size.x, 0.0f);
    EXPECT_EQ(zero->duration, 0.7);
    const D3DXVECTOR3 up(0, 3, 0);
    CBillboard* b = EmitSmokePuff(1, {0, 0, 0}, 1, 0x80FFFFFFu, &up);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(placed[1].texture, "smoke");
    EXPECT_EQ(P1(b, kTrackPosition)[1], 3.0f);  // the throw is horizontal
    EXPECT_GE(P2(b, kTrackPosition)[1], 1.5f);  // lift o s in [1.5, 2]
    EXPECT_LE(P2(b, kTrackPosition)[1], 2.0f);
    // Drag pulls back: the acceleration opposes the horizontal velocity.
    EXPECT_LE(P1(b, kTrackPosition)[0] * P2(b, kTrackPosition)[0], 0.0f);
    CBillboard* kinded = EmitSmokePuffKind(1, {0, 0, 0}, 1, 0x80FFFFFFu, nullptr, 2);
    ASSERT_NE(kinded, nullptr);
    EXPECT_EQ(kinded->kind, 2);
    const float* v = P1(kinded, kTrackPosition);
    // Compares squared lengths, so the limit 2 * 1 becomes 4, plus a little for rounding.
    EXPECT_LE(v[0] * v[0] + v[2] * v[2], 4.0f + 1e-4f);  // a throw of at most 2 x size
}

TEST_F(FireBuildersTest, DriftSmokeAndThePair) {
    const D3DXVECTOR3 wind(0.5f, 0, 0);
    CBillboard* b = EmitDriftSmoke({0, 0, 0}, 1, 0x60FFFFFFu, &wind);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, 2);
    EXPECT_EQ(Fn(b, kTrackPosition), TrackRateVec3);
    EXPECT_EQ(P1(b, kTrackPosition)[0], 0.5f);
    EXPECT_GE(b->duration, 0.7);
    EXPECT_LE(b->duration, 0.9);
    // The start size is taken from the billboard itself; the end size must be twice that.
    EXPECT_FLOAT_EQ(P1(b, kTrackSize)[0], 2.0f * b->initial.size.x);
    CBillboard* still = EmitDriftSmoke({0, 0, 0}, 1, 0x60FFFFFFu, nullptr);
    ASSERT_NE(still, nullptr);
    // Without wind the position track is the constant one, which writes nothing, so the smoke
    // stays where it was placed.
    EXPECT_EQ(Fn(still, kTrackPosition), TrackConstant);

    // Drops the two billboards made above; otherwise the count would be four and the indexes would
    // point at the wrong ones.
    placed.clear();
    EXPECT_TRUE(EmitSmokePair({0, 0, 0}, 2, 0x60FFFFFFu, nullptr, -0.1));
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(At(0)->initial.position, D3DXVECTOR3(0, 0.5f, 0));
    EXPECT_EQ(At(1)->initial.position.y, 0.5f);
    EXPECT_EQ(At(0)->time, -0.1);
    EXPECT_EQ(At(1)->time, -0.1);
}

TEST_F(FireBuildersTest, SmokeTrioSpeedFactorHalvesTheLives) {
    // The last argument divides the lives: 0.8 to 1.2 becomes 0.4 to 0.6 at a factor of 2.
    EXPECT_TRUE(EmitSmokeTrio({0, 0, 0}, 1, 0xC0808080u, nullptr, -0.2, 5, 0, 2.0));
    ASSERT_EQ(placed.size(), 3u);
    for (const auto& p : placed) {
        EXPECT_EQ(p.texture, "smoke_00");
        EXPECT_GE(p.billboard->duration, 0.4);
        EXPECT_LE(p.billboard->duration, 0.6);
        // The current colour is separate from the initial one. During the 0.2 delay its alpha must
        // be 0, while the initial colour keeps the full value for the track to start from.
        EXPECT_EQ(p.billboard->color >> 24, 0u);  // nothing shows before the alpha track runs
        EXPECT_EQ(p.billboard->initial.color, 0xC0808080u);
        EXPECT_EQ(p.billboard->time, -0.2);
        EXPECT_EQ(p.billboard->depth_test, 0);
        const float* v = P1(p.billboard, kTrackPosition);
        const float speed = std::sqrt(v[0] * v[0] + v[2] * v[2]);
        EXPECT_GE(speed, 1.5f - 1e-4f);
        EXPECT_LE(speed, 2.5f + 1e-4f);
    }
    placed.clear();
    // A factor of 0 counts as none, so the lives stay at 0.8 to 1.2.
    EmitSmokeTrio({0, 0, 0}, 1, 0xC0808080u, nullptr, 0, 5, 1, 0.0);  // no factor: plain lives
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_GE(At(0)->duration, 0.8);
    EXPECT_LE(At(0)->duration, 1.2);
}

TEST_F(FireBuildersTest, RisingBubbleIsASpriteThatWobblesUp) {
    CBBSprite* b = EmitRisingBubble({1, 0, 0}, 2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Textures(), std::vector<std::string>{"bubble_00"});
    EXPECT_EQ(b->sheet.loop_mode, kSpriteLoopHold);
    EXPECT_EQ(b->sheet.period, 1.8);
    EXPECT_EQ(b->sheet.cell_count, 4u);
    EXPECT_EQ(b->sheet.columns, 2u);
    EXPECT_EQ(b->sheet.easing, t_pow3);
    EXPECT_EQ(b->initial.color, 0xC8C86496u);
    EXPECT_EQ(Fn(b, kTrackPosition), TrackBlendWobble);
    EXPECT_EQ(P1(b, kTrackPosition)[1], 8.0f);
    // The sway may go to either side, so only its magnitude is bounded: 1.2 to 2 for this size.
    const float sway = P2(b, kTrackPosition)[0];
    EXPECT_GE(std::fabs(sway), 0.6f * 2 - 1e-5f);
    EXPECT_LE(std::fabs(sway), 2.0f + 1e-5f);
    EXPECT_FLOAT_EQ(P1(b, kTrackSize)[0], 5.0f * b->initial.size.x);
    // Allocations are numbered from 0, so the count so far is the number of the next one, which is
    // made to fail.
    fail_allocation_at = int(allocations.size());
    EXPECT_EQ(EmitRisingBubble({0, 0, 0}, 1), nullptr);
    // The failed attempt is recorded too, which shows that the null came from the sprite's own
    // allocation.
    EXPECT_EQ(allocations.back(), "CBBSprite");
}

}  // namespace
