// Number popups, element balls and ball streaks: the ball colours by element
// type, the ten balls on their ring, the burst's streaks and balls in order,
// the streak's geometry for a fixed seed and its colour cycle, the smoke
// puff, the dungeon's element balls through the effect contract, and the
// magnitude of the most negative number.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "effect/effect_contract.h"
#include "effect/effect_random.h"
#include "effect/popups.h"
#include "effect/spawners/popup_ball_spawners.h"
#include "foundation/system/state_reset.h"
#include "tests/effect/builder_support.h"

namespace {

// Builds on the fixture that records each placed billboard in order; At(i) reads one back and
// Textures() lists their names.
class PopupBallSpawnersTest : public effecttest::BuilderTest {
protected:
    // Leaves out y, so a ring radius can be checked whatever the height of the balls.
    static float DistanceXZ(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
        return std::hypot(a.x - b.x, a.z - b.z);
    }
};

TEST_F(PopupBallSpawnersTest, ElementBallColoursByType) {
    struct Case {
        uint32_t element;
        D3DCOLOR colour;
    };
    // Types 0, 1, 7 and the wrapped -1 share one colour, so a number outside the known types gets
    // that default. Type 3 differs in alpha as well, 0x30 instead of 0x3C.
    for (const Case& c : {Case{0, 0x3CC85032u}, Case{1, 0x3CC85032u}, Case{2, 0x3C6464C8u}, Case{3, 0x3064FA14u},
                          Case{4, 0x3C969632u}, Case{5, 0x3C643296u}, Case{6, 0x3CC86432u}, Case{7, 0x3CC85032u},
                          Case{uint32_t(-1), 0x3CC85032u}})
        EXPECT_EQ(ElementBallColour(c.element), c.colour) << c.element;
}

TEST_F(PopupBallSpawnersTest, TenElementBallsStartOnTheRingOfSixTenthsOfTheSpread) {
    const D3DXVECTOR3 p(1, 2, 3);
    SpawnElementBalls(p, 5.0f, 0.5f, 3);
    // Comparing the whole list fixes the count at ten as well as the texture, before the loop
    // reads the balls.
    ASSERT_EQ(Textures(), std::vector<std::string>(10, "ball_02"));
    for (size_t i = 0; i < placed.size(); ++i) {
        const CBillboard* b = At(i);
        EXPECT_EQ(b->initial.color, 0x3064FA14u) << i;
        EXPECT_NEAR(DistanceXZ(b->initial.position, p), 3.0f, 1e-4f) << i;  // 0.6 x 5
        EXPECT_EQ(b->initial.position.y, 2.0f);
        EXPECT_EQ(b->duration, 1.0);
        EXPECT_EQ(b->kind, 5);
        // Size b x [0.8, 1].
        EXPECT_GE(b->initial.size.x, 0.4f - 1e-6f);
        // The factor is random, so just its range is checked: with b = 0.5 the size lies between
        // 0.4 and 0.5, with a small margin for float rounding.
        EXPECT_LE(b->initial.size.x, 0.5f + 1e-6f);
    }
}

TEST_F(PopupBallSpawnersTest, BallBurstMakesTwoStreaksAndSixAlternatingBalls) {
    const D3DXVECTOR3 p(0, 0, 0);
    SpawnBallBurst(p, 2.0f);
    ASSERT_EQ(placed.size(), 8u);
    // The streaks are placed before the balls, and the cast tells them apart: a streak is a
    // CPrimitive, not a plain billboard.
    EXPECT_NE(dynamic_cast<CPrimitive*>(At(0)), nullptr);
    EXPECT_NE(dynamic_cast<CPrimitive*>(At(1)), nullptr);
    EXPECT_EQ(At(0)->initial.color, 0x963232C8u);
    EXPECT_EQ(At(1)->initial.color, 0x64643296u);
    for (size_t i = 0; i < 6; ++i) {
        const CBillboard* b = At(2 + i);
        // The balls start at index 2; even ones take the first colour and odd ones the second.
        EXPECT_EQ(b->initial.color, i % 2 ? 0x3C643296u : 0x5A3232C8u) << i;
        EXPECT_NEAR(DistanceXZ(b->initial.position, p), 2.0f, 1e-4f) << i;  // on the ring of radius s
    }
}

// The streak's draws in the order given (w, r, the direction, h, then g
// after the quad), worked through the same generator from the same seed.
TEST_F(PopupBallSpawnersTest, StreakGoldenTraceForAFixedSeed) {
    Seed(5, 6, 7, 8);
    // The generator is global, so its state is saved, the draws are made by hand, and the state is
    // put back for the spawner to make the same ones. The order of these statements is the order
    // under test; swapping two would change the numbers.
    const xorshift128_t start_state = global_xorshift128();
    const float w = RandomFloat(0.4f, 0.8f) * 2.0f;
    const float r = RandomFloat(0.5f, 0.8f);
    D3DXVECTOR3 d;
    RandomDirectionXZ(&d);
    const float h = RandomFloat(0, 0.5f) * 2.0f;
    const float g = RandomFloat(1.0f, 1.5f);
    const xorshift128_t after_trace = global_xorshift128();
    // Without this rewind the streak would draw the numbers after the trace and nothing below
    // would match.
    global_xorshift128() = start_state;

    const D3DXVECTOR3 p(10, 1, -4);
    CPrimitive* q = EmitBallStreak(p, 2.0f, 0x64C83232u);
    ASSERT_NE(q, nullptr);
    // The start lies r x 2 out from p along the drawn direction and h above it; the 2 is the scale
    // passed in.
    const D3DXVECTOR3 s = p + d * (r * 2.0f) + D3DXVECTOR3(0, h, 0);
    EXPECT_NEAR(q->initial.position.x, s.x, 1e-5f);
    EXPECT_NEAR(q->initial.position.y, s.y, 1e-5f);
    EXPECT_NEAR(q->initial.position.z, s.z, 1e-5f);
    EXPECT_NEAR(q->initial.size.x, 0.8f * w, 1e-6f);
    EXPECT_NEAR(q->initial.size.y, 2 * w, 1e-6f);
    EXPECT_EQ(q->initial.color, 0x64C83232u);
    EXPECT_EQ(q->duration, 0.4);
    EXPECT_EQ(q->kind, 5);
    // m lies on the same bearing, 1.25 times as far out as the start and g x 2 above p.
    const D3DXVECTOR3 m(p.x + 1.25f * r * 2 * d.x, p.y + g * 2, p.z + 1.25f * r * 2 * d.z);
    // The flight runs on past m by 0.8 of the way from s to m, so it covers 1.8 times that
    // distance.
    const D3DXVECTOR3 end = m + (m - s) * 0.8f;
    const float* to = P1(q, kTrackPosition);
    EXPECT_NEAR(to[0], end.x, 1e-4f);
    EXPECT_NEAR(to[1], end.y, 1e-4f);
    EXPECT_NEAR(to[2], end.z, 1e-4f);
    // The quad is aligned with its path, so the expected axis is the unit vector from start to
    // end.
    D3DXVECTOR3 axis = end - s;
    D3DXVec3Normalize(&axis, &axis);
    EXPECT_NEAR(q->axis.x, axis.x, 1e-5f);
    EXPECT_NEAR(q->axis.y, axis.y, 1e-5f);
    EXPECT_EQ(q->orient, 1);
    EXPECT_EQ(q->face_camera, 1);
    EXPECT_FLOAT_EQ(P1(q, kTrackAlpha)[0], 0.3f);
    EXPECT_FLOAT_EQ(P2(q, kTrackAlpha)[0], 0.7f);
    // Five draws in all: the generator stands where the trace left it.
    const float next = RandomFloat(0, 1);
    // Going back to the end of the trace and drawing again gives the first number after it; one
    // draw more or fewer in the streak would make the two differ.
    global_xorshift128() = after_trace;
    EXPECT_EQ(next, RandomFloat(0, 1));
}

TEST_F(PopupBallSpawnersTest, ABlackStreakTakesTheCycleColourWithItsAlpha) {
    // The cycle index is kept between calls, so it is set to 0 first, or earlier streaks would
    // shift the colours expected here.
    foundation::reset_state("effect.ball_streak_cycle");
    // These entries carry no alpha; it comes from the colour passed in.
    const D3DCOLOR cycle[7] = {0xC83232u, 0xC86432u, 0x969632u, 0x32C832u, 0x5FBEFFu, 0x3232C8u, 0x643296u};
    EXPECT_EQ(BallStreakCycleIndex(), 0);
    // Eight streaks go once round the seven colours and one further, so the last takes cycle[0]
    // again and the index ends at 8 mod 7 = 1.
    for (int i = 0; i < 8; ++i) {
        CPrimitive* q = EmitBallStreak(D3DXVECTOR3(0, 0, 0), 1.0f, 0x64000000u);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->initial.color, 0x64000000u | cycle[i % 7]) << i;
    }
    EXPECT_EQ(BallStreakCycleIndex(), 1);
    // Colour 0: invisible, still advancing the cycle.
    CPrimitive* q = EmitBallStreak(D3DXVECTOR3(0, 0, 0), 1.0f, 0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->initial.color, cycle[1]);
    EXPECT_EQ(BallStreakCycleIndex(), 2);
    // A coloured streak leaves the cycle alone; a refused one stops after the quad.
    EmitBallStreak(D3DXVECTOR3(0, 0, 0), 1.0f, 0x64C83232u);
    EXPECT_EQ(BallStreakCycleIndex(), 2);
    refuse_all = true;
    EXPECT_EQ(EmitBallStreak(D3DXVECTOR3(0, 0, 0), 1.0f, 0x64000000u), nullptr);
    // Puts the index back to 0, so no later test starts in the middle of the cycle.
    foundation::reset_state("effect.ball_streak_cycle");
    EXPECT_EQ(BallStreakCycleIndex(), 0);
}

TEST_F(PopupBallSpawnersTest, BallStreakAndElementSmoke) {
    SpawnBallStreak(D3DXVECTOR3(0, 0, 0), 1.0f);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(At(0)->initial.color, 0x64C83232u);
    // Emptying the record makes the count below refer to the smoke puff alone.
    placed.clear();
    SpawnElementSmoke(D3DXVECTOR3(0, 0, 0), 1.5f, 0x80FF0000u, 0.6);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(At(0)->duration, 0.6);
    EXPECT_EQ(At(0)->kind, 5);
    EXPECT_EQ(At(0)->depth_test, 1);
    EXPECT_EQ(At(0)->time, 0.0);
}

TEST_F(PopupBallSpawnersTest, TheDungeonsElementBallsThroughTheContract) {
    const float p[3] = {1, 0, 1};
    effect::services().SpawnElementBalls(p, 2.0f, 1.0f, 5);
    ASSERT_EQ(Textures(), std::vector<std::string>(10, "ball_02"));
    EXPECT_EQ(At(0)->initial.color, 0x3C643296u);
    // A null position is ignored: the record still holds the ten balls of the first call.
    effect::services().SpawnElementBalls(nullptr, 2.0f, 1.0f, 5);
    EXPECT_EQ(placed.size(), 10u);
}

TEST_F(PopupBallSpawnersTest, MagnitudeInSixtyFourBits) {
    EXPECT_EQ(PopupMagnitude(0), 0u);
    EXPECT_EQ(PopupMagnitude(-345), 345u);
    EXPECT_EQ(PopupMagnitude(INT_MAX), 2147483647u);
    // The magnitude of INT_MIN is one more than INT_MAX, so it cannot be had by negating within 32
    // bits; the result is unsigned.
    EXPECT_EQ(PopupMagnitude(INT_MIN), 2147483648u);
    efEffect::CPopup* popup = SpawnPopupNumber1(D3DXVECTOR3(0, 0, 0), INT_MIN, true);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->digit_count, 10u);
    const int32_t expected[10] = {8, 4, 6, 3, 8, 4, 7, 4, 1, 2};  // 2147483648, least significant first
    for (int i = 0; i < 10; ++i) EXPECT_EQ(popup->digits[i], expected[i]) << i;
    // The flag passed as true arrives as big.
    EXPECT_EQ(popup->big, 1);
    EXPECT_EQ(popup->style, 1);
}

}  // namespace
