/*
 * Takes a fire shot from its constructor to its end through hand-made time steps. The constructor
 * works out the landing point and creates the flying ball and, when asked, two flame rows; updates
 * then shed trail puffs and run the rows, and the shot ends once the rows are done. The shot owns
 * its rows, so they are not registered themselves and go when it is deleted.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "effect/billboard.h"
#include "effect/classes/fire_balls.h"
#include "effect/classes/ground_fire.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

class FireShootTest : public effecttest::EffectClassTest {
protected:
    const D3DXVECTOR3 p{3, 4, 5};
};

TEST_F(FireShootTest, DefaultsFlyTwentyUnitsInOneSecondToTheGround) {
    // Zeros for distance and flight time select the defaults of 20 units and 1 s, so the end's x
    // is 3 + 20 = 23.
    auto* s = new efEffect::CFireShoot(&p, 1.0f, 2.0f, 0xC8FF0000u, 0, 0, 2.0f, 0, 0);
    EXPECT_EQ(s->kind, 5);
    EXPECT_TRUE(s->registered());
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef064", "ef063"}));
    EXPECT_DOUBLE_EQ(s->flight_time, 1.0);
    EXPECT_EQ(s->start, D3DXVECTOR3(3, 4, 4));
    // Direction 1: angle 0, along +x; the apex above 0 puts the landing on y = 0.
    EXPECT_FLOAT_EQ(s->end.x, 23);
    EXPECT_EQ(s->end.y, 0);
    EXPECT_FLOAT_EQ(s->end.z, 4);
    ASSERT_NE(s->ball, nullptr);
    EXPECT_EQ(s->ball->initial.color, 0xC8C85032u);  // whatever the colour argument
    EXPECT_EQ(Fn(s->ball, kTrackPosition), &TrackArc);
    EXPECT_NE(s->ball->persistence & TrackBit(kTrackPosition), 0u);
    EXPECT_TRUE(s->children.empty());
    ASSERT_EQ(Count("smoke"), 1u);  // the trail, in the argument's colour
    EXPECT_EQ(placed[0].billboard->initial.color, 0xC8FF0000u);
    EXPECT_EQ(placed[0].billboard->depth_test, 1);
    delete s;
}

TEST_F(FireShootTest, WithoutApexTheLandingKeepsItsHeight) {
    // Direction 2: angle pi / 2, straight up by distance x flight time.
    efEffect::CFireShoot s(&p, 2.0f, 1.0f, 0xC8FF0000u, 5, 2, 0, 0, 0);
    // Five units a second for 2 s lift the end from y = 4 to 14. The x check needs a tolerance
    // because the cosine of a rounded pi / 2 is not exactly zero.
    EXPECT_NEAR(s.end.x, 3, 1e-5f);
    EXPECT_FLOAT_EQ(s.end.y, 14);
}

TEST_F(FireShootTest, AFrameOfATenthShedsFourPuffs) {
    efEffect::CFireShoot s(&p, 1.0f, 1.0f, 0xC8FF0000u, 20, 1, 2, 0, 0);
    EXPECT_TRUE(Step(&s, 0, 0.01));
    placed.clear();
    EXPECT_TRUE(Step(&s, 0.01, 0.11));
    EXPECT_EQ(placed.size(), 4u);
}

TEST_F(FireShootTest, FlameRowsStartBeforeLandingAndKeepItAlive) {
    auto* s = new efEffect::CFireShoot(&p, 1.0f, 2.0f, 0xC8FF0000u, 20, 1, 2, 1, 0);
    ASSERT_EQ(s->children.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        auto* row = dynamic_cast<efEffect::CGroundFlame*>(s->children[i]);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->registered());  // held by the shot
        EXPECT_NEAR(row->time, -0.9, 1e-9);
        EXPECT_FLOAT_EQ(row->step, i == 0 ? 1.0f : -1.0f);
        EXPECT_FLOAT_EQ(row->size, 1.0f);
        EXPECT_EQ(row->colour, 0xC8643296u);
        EXPECT_EQ(row->flame_count, 3u);
        EXPECT_EQ(row->origin, s->end);
    }
    // Rows start at 0.9 s and end 1.0 s later (two more flames 0.1 s apart, 0.8 s each).
    double t = 0;
    bool alive = true;
    for (int i = 1; i <= 108; ++i) {  // to 1.8 s
        const double next = i / 60.0;
        alive = Step(s, t, next);
        t = next;
        ASSERT_TRUE(alive) << t;
    }
    // The rows are over at 0.9 + 1.0 = 1.9 s, so the shot must stop between 1.8 and 2.0 s; the
    // loop leaves at the first false so that a finished shot is not updated again.
    for (int i = 109; i <= 120 && alive; ++i) {
        const double next = i / 60.0;
        alive = Step(s, t, next);
        t = next;
    }
    EXPECT_FALSE(alive);
    EXPECT_TRUE(s->children.empty());
    delete s;
}

TEST_F(FireShootTest, WithoutABallItEndsAtOnce) {
    // Refuses CBillboard alone, so the ball is null while the rows can still be made. The old
    // gates return right after construction.
    const SpawnObjectGates old =
        SetSpawnObjectGates({[](const char* what) { return std::strcmp(what, "CBillboard") != 0; }, {}, {}});
    auto* s = new efEffect::CFireShoot(&p, 1.0f, 2.0f, 0xC8FF0000u, 20, 1, 2, 1, 0);
    SetSpawnObjectGates(old);
    EXPECT_EQ(s->ball, nullptr);
    EXPECT_FALSE(Step(s, 0, 0.1));
    delete s;  // the rows go with it
}

}  // namespace
