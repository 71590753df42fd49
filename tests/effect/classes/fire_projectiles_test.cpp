#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "effect/billboard.h"
#include "effect/classes/fire_balls.h"
#include "effect/classes/ground_fire.h"
#include "effect/effect_model.h"
#include "effect/spawners/spawn_conventions.h"
#include "tests/effect/classes/class_support.h"

namespace {

constexpr double kFireBallPi = 3.14159265358979323846;

class FireProjectileTest : public effecttest::ClassTest {
protected:
    // Refuses every CBillboard allocation while it lives.
    struct NoBillboards {
        SpawnObjectGates old;
        NoBillboards() {
            old = SetSpawnObjectGates({[](const char* what) { return std::strcmp(what, "CBillboard") != 0; }, {}, {}});
        }
        ~NoBillboards() { SetSpawnObjectGates(old); }
    };
    static void ExpectPoint(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-4f) {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }
};

TEST_F(FireProjectileTest, FireBallFliesDownItsDirectionToTheGround) {
    const D3DXVECTOR3 p(0, 10, 5);
    auto* f = new efEffect::CFireBall(&p, 1.0f, 2.0f, 0xC8FF0000u, -1.0f, 0);
    EXPECT_EQ(f->kind, 5);
    EXPECT_EQ(f->pause_group, 1u);
    EXPECT_EQ(f->draw_mask, 1u);
    EXPECT_TRUE(f->registered());  // nobody holds it: the table frees it
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef064", "ef063"}));
    ExpectPoint(f->start, D3DXVECTOR3(0, 10, 4));
    // Along (1, -1) normalised: 10 down and 10 across, 14.14 units at 20 a second.
    ExpectPoint(f->end, D3DXVECTOR3(10, 0, 4));
    EXPECT_NEAR(f->flight_time, std::sqrt(2.0) / 2, 1e-5);
    ASSERT_NE(f->ball, nullptr);
    EXPECT_EQ(f->ball->kind, 5);
    EXPECT_EQ(f->ball->initial.color, 0xC8FF0000u);
    EXPECT_FLOAT_EQ(f->ball->initial.size.x, 2);
    EXPECT_FLOAT_EQ(f->ball->initial.size.y, 2);
    EXPECT_EQ(Fn(f->ball, kTrackPosition), &TrackBlendVec3);
    // The trail alone goes to the manager.
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].texture, "smoke");
    auto* trail = dynamic_cast<CBBAfter*>(placed[0].billboard);
    ASSERT_NE(trail, nullptr);
    EXPECT_DOUBLE_EQ(trail->interval, 0.033);
    EXPECT_DOUBLE_EQ(trail->lifetime, 0.3);
    EXPECT_EQ(trail->depth_test, 0);
    EXPECT_EQ(Fn(trail, kTrackSize), &TrackBlendVec2);
    EXPECT_EQ(P1(trail, kTrackSize)[0], 0.0f);
    EXPECT_EQ(Fn(trail, kTrackAlpha), &TrackFadeEnvelope);
    EXPECT_FLOAT_EQ(P1(trail, kTrackAlpha)[0], 0.1f);
    EXPECT_FLOAT_EQ(P2(trail, kTrackAlpha)[0], 1.0f);
    EXPECT_FLOAT_EQ(P1(trail, kTrackPosition)[0], 10);

    // Run by the table, it is gone once the flight is over.
    const effecttest::ClassRun run = effecttest::RunUntilGone(f->handle(), 0.05);
    EXPECT_NEAR(run.end_time, 0.75, 1e-9);  // the first frame at or past 0.707 s
}

TEST_F(FireProjectileTest, HeldBallsStayOutOfTheTable) {
    const D3DXVECTOR3 p(0, 10, 5);
    efEffect::CFireBall a(&p, 1.0f, 2.0f, 0xC8FF0000u, -1.0f, 0, true);
    efEffect::CFireBreath2 b(&p, 1.0f, 2.0f, 0xC8FF0000u, 0.25f, 0, true);
    efEffect::CRotateFireBall c(&p, 0, 2.0f, 0xC8FF0000u, 0.25f, 0, true);
    efEffect::CFireBurst d(&p, 1.0f, 2.0f, 0xC8FF0000u, 0.25f, 0, true);
    for (const CEffect* e : std::initializer_list<const CEffect*>{&a, &b, &c, &d}) EXPECT_FALSE(e->registered());
}

TEST_F(FireProjectileTest, BallsAimedUpOrAlongTheGroundEndOnTheirFirstUpdate) {
    const D3DXVECTOR3 p(1, 10, 5);
    struct Case {
        const char* what;
        efEffect::CFlyingFireBall* ball;
    };
    const Case cases[] = {
        {"up", new efEffect::CFireBall(&p, 1.0f, 1.0f, 0xC8FF0000u, 1.0f, 0)},
        {"level", new efEffect::CFireBall(&p, 1.0f, 1.0f, 0xC8FF0000u, 0.0f, 0)},
        {"no direction", new efEffect::CFireBall(&p, 0.0f, 1.0f, 0xC8FF0000u, 0.0f, 0)},
        {"breath up", new efEffect::CFireBreath2(&p, 1.0f, 1.0f, 0xC8FF0000u, -0.25f, 0)},
        {"breath level", new efEffect::CFireBreath2(&p, 1.0f, 1.0f, 0xC8FF0000u, 0.0f, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.ball->flight_time, 0.0);
        EXPECT_TRUE(std::isfinite(c.ball->end.x));
        ExpectPoint(c.ball->end, c.ball->start);
        EXPECT_FALSE(Step(c.ball, 0, 0));  // only the sounds remain
        delete c.ball;
    }
}

// A shallow throw flies on until it reaches the ground, however long that
// takes: along (1, -0.25) from a height of 10 the ball comes down 40 across
// after 10 / (20 x 0.2425) = 2.06 s, and it is still in the air at 1.5 s.
TEST_F(FireProjectileTest, AShallowThrowFliesOnToTheGround) {
    const D3DXVECTOR3 p(1, 10, 5);
    const double dy = 0.25 / std::sqrt(1 + 0.25 * 0.25);
    efEffect::CFireBall ball(&p, 1.0f, 1.0f, 0xC8FF0000u, -0.25f, 0, true);
    EXPECT_NEAR(ball.flight_time, 10 / (20 * dy), 1e-5);
    ExpectPoint(ball.end, D3DXVECTOR3(41, 0, 4), 1e-3f);
    EXPECT_TRUE(Step(&ball, 0, 1.5));
    EXPECT_GT(ball.ball->position.y, 2.0f) << "in the air at 1.5 s";
    EXPECT_FALSE(Step(&ball, 1.5, 2.1));
    // A breath at b = 0.1 (18 degrees down) from 10: 1.62 s, 30.8 across.
    efEffect::CFireBreath2 breath(&p, 1.0f, 1.0f, 0xC8FF0000u, 0.1f, 0, true);
    EXPECT_NEAR(breath.flight_time, 0.5 / std::sin(kFireBallPi * 0.1), 1e-5);
    EXPECT_NEAR(breath.end.x, 1 + 10 / std::tan(kFireBallPi * 0.1), 1e-3);
    EXPECT_EQ(breath.end.y, 0.0f);
}

// A ball thrown nearly level, whose ground lies more than 200 units away,
// flies 200 units in 10 s and ends there instead of flying on for as long as
// it takes to come down: along (1, -0.01) from a height of 10 it would take 50 s.
TEST_F(FireProjectileTest, ABallThrownNearlyLevelFliesTwoHundredUnitsAtMost) {
    const D3DXVECTOR3 p(1, 10, 5);
    const float n = std::sqrt(1 + 0.01f * 0.01f);
    efEffect::CFireBall ball(&p, 1.0f, 1.0f, 0xC8FF0000u, -0.01f, 0, true);
    EXPECT_DOUBLE_EQ(ball.flight_time, 10.0);
    ExpectPoint(ball.end, D3DXVECTOR3(1 + 200 / n, 10 - 2.0f / n, 4), 1e-3f);
    EXPECT_TRUE(Step(&ball, 0, 5));
    EXPECT_FALSE(Step(&ball, 5, 10.05));
    // The same for a breath thrown at pi (b = -1), level but for rounding.
    efEffect::CFireBreath2 breath(&p, 1.0f, 1.0f, 0xC8FF0000u, -1.0f, 0, true);
    EXPECT_DOUBLE_EQ(breath.flight_time, 10.0);
    EXPECT_NEAR(breath.end.x, 1 - 200, 1e-2f);
}

TEST_F(FireProjectileTest, FireBreathTakesItsAngleFromTheFractionAndTheSide) {
    const D3DXVECTOR3 p(0, 10, 5);
    struct Case {
        float side, b;
        float end_x;
    };
    // b = 0.25: -45 degrees, down to the right; a side below 0 mirrors it to the left.
    for (const Case& c : {Case{1.0f, 0.25f, 10.0f}, Case{-1.0f, 0.25f, -10.0f}, Case{0.0f, 0.5f, 0.0f}}) {
        efEffect::CFireBreath2 f(&p, c.side, 1.0f, 0xC8FF0000u, c.b, 0);
        EXPECT_EQ(f.kind, 5);
        EXPECT_NEAR(f.end.x, c.end_x, 1e-4f);
        EXPECT_EQ(f.end.y, 0);
        EXPECT_FLOAT_EQ(f.end.z, 4);
        // 10 down at 20 units a second along the direction.
        EXPECT_NEAR(f.flight_time, 0.5 / std::sin(kFireBallPi * c.b), 1e-5);
    }
}

TEST_F(FireProjectileTest, RotateFireBallTurnsOnceInTheSenseOfItsFraction) {
    const D3DXVECTOR3 p(1, 2, 3);
    struct Case {
        float b;
        D3DXVECTOR3 halfway;  // at 1.5 s: half a turn on, 2.5 size out
    };
    // b = 0.25 starts at 90 degrees and turns on by half a turn to 270 (down);
    // b = -0.25 starts at -90 degrees and turns back by half a turn to -270 (up).
    for (const Case& c : {Case{0.25f, D3DXVECTOR3(1, 2 - 5, 3)}, Case{-0.25f, D3DXVECTOR3(1, 2 + 5, 3)}}) {
        efEffect::CRotateFireBall f(&p, 99.0f, 2.0f, 0xC8FF0000u, c.b, 0);
        EXPECT_DOUBLE_EQ(f.flight_time, 3.0);
        EXPECT_EQ(f.start, p);  // not lowered
        ASSERT_NE(f.ball, nullptr);
        EXPECT_EQ(Fn(f.ball, kTrackPosition), &TrackSpiral);
        EXPECT_TRUE(Step(&f, 0, 1.5));
        ExpectPoint(f.ball->position, c.halfway);
        // A whole turn: back on the start angle, 5 size out.
        EXPECT_TRUE(Step(&f, 1.5, 2.999));
        const float a = float(2 * kFireBallPi * c.b);
        ExpectPoint(f.ball->position, p + D3DXVECTOR3(std::cos(a), std::sin(a), 0) * 10.0f, 0.05f);
        EXPECT_FALSE(Step(&f, 2.999, 3.0));
    }
}

TEST_F(FireProjectileTest, SpFireFallsOntoItsTargetFromAboveAndBeside) {
    const D3DXVECTOR3 target(4, 0, 7);
    auto* f = new efEffect::CSpFire(0.8, &target, 30, 4, 0xC8C85032u, 3.9269909858703613f);
    EXPECT_EQ(f->kind, 16);
    EXPECT_TRUE(f->registered());
    EXPECT_DOUBLE_EQ(f->flight_time, 0.8);
    ExpectPoint(f->end, D3DXVECTOR3(4, 0, 6));
    const float k = 30 / std::sqrt(10.0f);
    ExpectPoint(f->start, D3DXVECTOR3(4 - k, 3 * k, 6));
    EXPECT_FLOAT_EQ(f->ball->initial.size.x, 4);
    EXPECT_FLOAT_EQ(f->ball->initial.size.y, 4);
    std::vector<EffectRect> rects;
    f->AddScreenRect(rects);
    EXPECT_TRUE(rects.empty());  // it reports no rectangle
    EXPECT_TRUE(Step(f, 0, 0.4));
    ExpectPoint(f->ball->position, (f->start + f->end) * 0.5f);
    delete f;
}

TEST_F(FireProjectileTest, AFrameOfATenthShedsFourPuffsWithoutDepthTest) {
    const D3DXVECTOR3 p(0, 40, 5);
    efEffect::CFireBall f(&p, 0.0f, 2.0f, 0xC8FF0000u, -1.0f, 0);  // 2 s straight down
    EXPECT_TRUE(Step(&f, 0, 0.01));
    placed.clear();
    EXPECT_TRUE(Step(&f, 0.01, 0.11));
    ASSERT_EQ(placed.size(), 4u);
    for (const auto& puff : placed) {
        EXPECT_EQ(puff.texture, "smoke");
        EXPECT_EQ(puff.billboard->depth_test, 0);
        EXPECT_EQ(puff.billboard->initial.color, 0xC8FF0000u);
        // The fire-puff builder takes 0.4 to 0.6 of the size it is given: 0.7 to 0.8 of 2.
        EXPECT_GE(puff.billboard->initial.size.x, 0.4f * 1.4f - 1e-5f);
        EXPECT_LE(puff.billboard->initial.size.x, 0.6f * 1.6f + 1e-5f);
    }
    // While its pause group is paused nothing moves and nothing is shed.
    const uint32_t mask = GetEffectPauseMask();
    SetEffectPauseMask(0);
    placed.clear();
    const D3DXVECTOR3 before = f.ball->position;
    const double ball_time = f.ball->time;
    EXPECT_TRUE(Step(&f, 0.11, 0.21));
    SetEffectPauseMask(mask);
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(f.ball->position, before);
    EXPECT_EQ(f.ball->time, ball_time);
}

TEST_F(FireProjectileTest, WithoutABallTheyEndAtOnce) {
    const D3DXVECTOR3 p(0, 9, 5);
    NoBillboards gate;
    efEffect::CFireBall a(&p, 1.0f, 2.0f, 0xC8FF0000u, -1.0f, 0);
    efEffect::CRotateFireBall b(&p, 0, 2.0f, 0xC8FF0000u, 0.25f, 0);
    efEffect::CFireBurst c(&p, 1.0f, 2.0f, 0xC8FF0000u, 0.5f, 0);
    EXPECT_EQ(a.ball, nullptr);
    EXPECT_FALSE(Step(&a, 0, 0.1));
    EXPECT_FALSE(Step(&b, 0, 0.1));
    EXPECT_FALSE(Step(&c, 0, 0.1));  // straight to the fragment phase, with none
    EXPECT_TRUE(c.fragments.empty());
}

TEST_F(FireProjectileTest, FireBurstFliesThenBurstsIntoAStarOfEight) {
    const D3DXVECTOR3 p(2, 9, 5);
    // b = 0.5: straight down; 9 high: 0.5 s, a distance of 9.
    auto* f = new efEffect::CFireBurst(&p, 1.0f, 2.0f, 0xC8FF0000u, 0.5f, 0);
    EXPECT_EQ(f->kind, 5);
    EXPECT_TRUE(f->registered());
    EXPECT_EQ(f->position, D3DXVECTOR3(2, 9, 4));
    EXPECT_FLOAT_EQ(f->angle, float(-kFireBallPi / 2));
    ASSERT_NE(f->ball, nullptr);
    EXPECT_DOUBLE_EQ(f->ball->duration, 0.5);
    EXPECT_NEAR(P1(f->ball, kTrackPosition)[1], 0, 1e-5f);
    EXPECT_NEAR(P1(f->ball, kTrackPosition)[0], 2, 1e-5f);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef064", "ef063"}));

    EXPECT_TRUE(Step(f, 0, 0.49));
    EXPECT_TRUE(f->fragments.empty());
    // The burst comes where the ball was last placed, 0.18 above the ground.
    const D3DXVECTOR3 last = f->ball->position;
    ExpectPoint(last, D3DXVECTOR3(2, 0.18f, 4), 1e-3f);
    ForgetSounds();
    placed.clear();
    EXPECT_TRUE(Step(f, 0.49, 0.5));  // the ball lands: the burst
    EXPECT_EQ(f->ball, nullptr);
    ASSERT_EQ(f->fragments.size(), 8u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef060", "ef061", "ef064", "ef063"}));
    const auto models = Models();
    ASSERT_EQ(models.size(), 1u);  // the blast
    EXPECT_DOUBLE_EQ(models[0]->duration, 0.7);
    // Fragments 45 degrees apart, 30 out, the whole star turned by 0 or 22.5 degrees.
    std::set<int> eighths;
    double turn = -1;
    for (CBillboard* frag : f->fragments) {
        EXPECT_DOUBLE_EQ(frag->duration, 1.5);
        EXPECT_FLOAT_EQ(frag->initial.size.x, 0.6f);
        EXPECT_EQ(frag->initial.position, last);
        const float* to = P1(frag, kTrackPosition);
        const double a = std::atan2(double(to[1]) - frag->initial.position.y, double(to[0]) - frag->initial.position.x);
        EXPECT_NEAR(std::hypot(double(to[1]) - frag->initial.position.y, double(to[0]) - frag->initial.position.x), 30,
                    1e-3);
        const double from_eighth = std::fmod(a + 4 * kFireBallPi, kFireBallPi / 4);
        if (turn < 0) turn = from_eighth < 0.1 || from_eighth > kFireBallPi / 4 - 0.1 ? 0 : kFireBallPi / 8;
        EXPECT_NEAR(std::fmod(from_eighth - turn + kFireBallPi / 4 + 1e-6, kFireBallPi / 4), 1e-6, 1e-4);
        eighths.insert(int(std::lround((a - turn) / (kFireBallPi / 4)) + 8) % 8);
    }
    EXPECT_EQ(eighths.size(), 8u);
    // On the burst frame the puffs come from the fragments: one boundary (0.5) x 8.
    EXPECT_EQ(Count("smoke"), 8u);

    // The fragments fly 1.5 s; the burst ends with the last of them.
    EXPECT_TRUE(Step(f, 0.5, 1.9));
    EXPECT_EQ(f->fragments.size(), 8u);
    EXPECT_FALSE(Step(f, 1.9, 2.0));
    EXPECT_TRUE(f->fragments.empty());
    delete f;
}

TEST_F(FireProjectileTest, BurstStarTurnsOnHalfTheDraws) {
    // RandomInt(2) picks the turn: over a few seeds both stars show up.
    const D3DXVECTOR3 p(0, 1.8f, 5);
    std::set<bool> turned;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        efEffect::CFireBurst f(&p, 1.0f, 1.0f, 0xC8FF0000u, 0.5f, 0, true);
        Seed(seed, 2 * seed + 1, 77, 5);
        EXPECT_TRUE(Step(&f, 0, 0.1));  // 0.1 s flight: lands now
        ASSERT_EQ(f.fragments.size(), 8u);
        const float* to = P1(f.fragments[0], kTrackPosition);
        const double a = std::atan2(double(to[1]) - f.fragments[0]->initial.position.y,
                                    double(to[0]) - f.fragments[0]->initial.position.x);
        turned.insert(std::fabs(a) > 0.1);
    }
    EXPECT_EQ(turned.size(), 2u);
}

TEST_F(FireProjectileTest, LevelBurstStaysWhereItIs) {
    // b = 0 would fly infinitely far along the ground; the ball bursts where it starts.
    const D3DXVECTOR3 p(0, 3.6f, 5);
    efEffect::CFireBurst f(&p, 1.0f, 1.0f, 0xC8FF0000u, 0.0f, 0, true);
    ASSERT_NE(f.ball, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(P1(f.ball, kTrackPosition)[i]));
    EXPECT_TRUE(Step(&f, 0, 0.2));
    ASSERT_EQ(f.fragments.size(), 8u);
    ExpectPoint(f.fragments[0]->initial.position, D3DXVECTOR3(0, 3.6f, 4));
}

TEST_F(FireProjectileTest, GroupTwoBurstMakesGroupTwoPuffsAndClearsTheSwitch) {
    const D3DXVECTOR3 p(0, 9, 5);
    efEffect::CFireBurst* f;
    {
        Group2CreationScope group2;
        f = new efEffect::CFireBurst(&p, 1.0f, 1.0f, 0xC8FF0000u, 0.5f, 0, true);
    }
    EXPECT_EQ(f->pause_group, kPauseGroupLinked);
    const uint32_t mask = GetEffectPauseMask();
    SetEffectPauseMask(0xFFFFFFFFu);
    placed.clear();
    EXPECT_TRUE(Step(f, 0, 0.1));
    ASSERT_FALSE(placed.empty());
    for (const auto& puff : placed) EXPECT_EQ(puff.billboard->pause_group, kPauseGroupLinked);
    EXPECT_FALSE(EffectGroup2Updating());
    SetEffectPauseMask(mask);
    delete f;
}

TEST_F(FireProjectileTest, RectanglesAreTheMiddleOfTheirBillboards) {
    const D3DXVECTOR3 p(0, 10, 30);
    auto inner = [](CBillboard* b) {
        EffectRect r;
        b->GetScreenRect(&r);
        const float w = r.right - r.left, h = r.bottom - r.top;
        return EffectRect{r.left + 0.2f * w, r.top + 0.2f * h, r.right - 0.2f * w, r.bottom - 0.2f * h};
    };
    auto same = [](const EffectRect& a, const EffectRect& b) {
        EXPECT_FLOAT_EQ(a.left, b.left);
        EXPECT_FLOAT_EQ(a.top, b.top);
        EXPECT_FLOAT_EQ(a.right, b.right);
        EXPECT_FLOAT_EQ(a.bottom, b.bottom);
    };
    efEffect::CFireBall ball(&p, 1.0f, 2.0f, 0xC8FF0000u, -1.0f, 0, true);
    std::vector<EffectRect> rects;
    ball.AddScreenRect(rects);
    ASSERT_EQ(rects.size(), 1u);
    same(rects[0], inner(ball.ball));

    const D3DXVECTOR3 q(0, 1.8f, 30);
    efEffect::CFireBurst burst(&q, 1.0f, 2.0f, 0xC8FF0000u, 0.5f, 0, true);
    EXPECT_TRUE(Step(&burst, 0, 0.1));  // the burst
    rects.clear();
    burst.AddScreenRect(rects);
    ASSERT_EQ(rects.size(), 8u);
    same(rects[3], inner(burst.fragments[3]));

    // The fire shot: the ball while it flies, then the started flame rows.
    efEffect::CFireShoot shot(&p, 1.0f, 2.0f, 0xC8FF0000u, 20, 1, 2, 1, 0);
    rects.clear();
    shot.AddScreenRect(rects);
    ASSERT_EQ(rects.size(), 1u);
    same(rects[0], inner(shot.ball));
    double t = 0;
    for (int i = 1; i <= 75; ++i) {  // to 1.25 s: the rows have laid flames
        const double next = i / 60.0;
        Step(&shot, t, next);
        t = next;
    }
    rects.clear();
    shot.AddScreenRect(rects);
    std::vector<EffectRect> rows;
    for (CEffect* c : shot.children) c->AddScreenRect(rows);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(rects.size(), rows.size());
}

}  // namespace
