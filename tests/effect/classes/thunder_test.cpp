// The thunder beam (its own beams out of the table, the sweep's points, its
// end once the beams have faded), the thunder bomb (its grids and 0.7-s life)
// and the thunder volt (its wait, its glow, its timer and screen rectangle).
#include "effect/classes/thunder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect/effect_model.h"
#include "tests/effect/classes/class_run_support.h"

namespace {

using efEffect::CThunderBeam;
using efEffect::CThunderBomb;
using efEffect::CThunderVolt;

class ThunderTest : public effecttest::EffectClassRunTest {
protected:
    // The path the test expects of the first beam: one and a half turns, with the distance from
    // the centre growing evenly. u = 0 gives the centre and u = 1 gives (0, 0, -radius).
    static D3DXVECTOR3 Spiral(float u, float radius) {
        const float theta = 1.5707964f - 9.424778f * u;
        return D3DXVECTOR3(std::cos(theta) * radius * u, 0, std::sin(theta) * radius * u);
    }
};

// ---- the thunder beam

TEST_F(ThunderTest, TheBeamKeepsItsTwoBeamsOutOfTheTable) {
    const D3DXVECTOR3 centre(1, 0, 2);
    // The two looks use neighbouring quarters of the texture's width: 0.5 to 0.75 for blue and
    // 0.75 to 1 for the other.
    struct Case {
        uint8_t blue;
        float u_left, u_right;
        D3DCOLOR colour;
    };
    for (const Case& k : {Case{1, 0.5f, 0.75f, 0xFF6464C8u}, Case{0, 0.75f, 1.0f, 0xFF969632u}}) {
        auto* beam = new CThunderBeam(1.0, &centre, 0.35f, 20, 0, k.blue, 1);
        EXPECT_TRUE(beam->registered());
        EXPECT_EQ(beam->kind, 5);
        // The thunder beam is in the table but its two beams are not. It owns, updates and deletes
        // them itself, and a beam that was also registered would be stepped twice.
        EXPECT_TRUE(InTable<CEffectBeam>().empty());
        for (CEffectBeam* b : beam->beams) {
            ASSERT_NE(b, nullptr);
            EXPECT_FALSE(b->registered());
            EXPECT_NE(b->flags & kEffectUnregisterOnly, 0u);
            EXPECT_EQ(b->color, 0x96FFFFFFu);
            EXPECT_FLOAT_EQ(b->width, 0.35f);
            EXPECT_DOUBLE_EQ(b->lifetime, 0.7);
            EXPECT_FLOAT_EQ(b->v_speed, -20.0f);
            EXPECT_TRUE(b->fade);
            EXPECT_FALSE(b->depth_test);
            EXPECT_FLOAT_EQ(b->u_left, k.u_left);
            EXPECT_FLOAT_EQ(b->u_right, k.u_right);
            ASSERT_EQ(b->billboards.size(), 2u);
            for (const CBillboard* bb : b->billboards) {
                EXPECT_DOUBLE_EQ(bb->duration, 1.5);
                EXPECT_EQ(bb->initial.color, k.colour);
                // Eight times the beam width of 0.35.
                EXPECT_FLOAT_EQ(bb->initial.size.x, 2.8f);
                EXPECT_EQ(bb->depth_test, 0);
                EXPECT_FALSE(bb->registered());
            }
        }
        delete beam;  // deletes its beams once; nothing of them is left in the table
        EXPECT_TRUE(InTable<CEffectBeam>().empty());
    }
}

TEST_F(ThunderTest, AFrameLongerThanThePointPeriodFeedsSeveralPointsAlongTheSpiral) {
    const D3DXVECTOR3 centre(0, 0, 0);
    auto* beam = new CThunderBeam(1.0, &centre, 0.35f, 20, 0, 1, 1);
    // The first update carries no time, so no boundary is crossed and the beams are still empty.
    UpdateEffects(0.125);  // t = 0: no step
    EXPECT_EQ(beam->beams[0]->point_count(), 0);
    UpdateEffects(0.125);  // (0, 0.125]: four boundaries of the 0.03-s grid
    // Four boundaries give the points at u = 0, 0.03 and 0.06 and a head at the frame's own time.
    // As the sweep lasts 1.0 s, u equals the time in seconds.
    ASSERT_EQ(beam->beams[0]->point_count(), 4);
    ASSERT_EQ(beam->beams[1]->point_count(), 4);
    ExpectNear(beam->beams[0]->points[0], centre);
    ExpectNear(beam->beams[0]->points[1], Spiral(0.03f, 20));
    // The second beam is the first mirrored through the centre, so the two arms stay opposite each
    // other.
    ExpectNear(beam->beams[1]->points[1], -Spiral(0.03f, 20));
    ExpectNear(beam->beams[0]->points[2], Spiral(0.06f, 20));
    // The head follows the time: u = 0.125.
    ExpectNear(beam->beams[0]->points[3], Spiral(0.125f, 20));
    ExpectNear(beam->beams[1]->points[3], -Spiral(0.125f, 20));
}

TEST_F(ThunderTest, TheSweepNeverGoesPastItsEndAndTheBeamLivesUntilItsBeamsHaveFaded) {
    const D3DXVECTOR3 centre(0, 0, 0);
    auto* beam = new CThunderBeam(1.0, &centre, 0.35f, 20, 0, 0, 0);
    const EffectHandle h = beam->handle();
    const double dt = 0.125;
    int swept_update = 0, end_update = 0;
    for (int n = 1; n <= 200 && !end_update; ++n) {
        UpdateEffects(dt);
        // The handle is asked before the beam is touched, because the table deletes the beam on
        // its last update and the pointer would then dangle.
        if (!FindEffect(h)) {
            end_update = n;
            break;
        }
        // Checked on every update for both beams: a frame that runs past the end of the sweep must
        // not carry a point beyond the radius of 20.
        for (CEffectBeam* b : beam->beams)
            for (int i = 0; i < b->point_count(); ++i) EXPECT_LE(D3DXVec3Length(&b->points[i]), 20.0f + 1e-3f);
        // Only the first update that reports the sweep as done is noted, and there the newest
        // point must lie exactly at u = 1, whatever the frame overshot.
        if (beam->swept && !swept_update) {
            swept_update = n;
            ExpectNear(beam->beams[0]->points[beam->beams[0]->last_index], Spiral(1.0f, 20));
        }
    }
    ASSERT_GT(swept_update, 0);
    ASSERT_GT(end_update, 0);
    // The last points (made on the swept update) fade over 0.7 s, seen on the
    // sixth update after it; the billboards go at 1.5 s (the 13th update).
    EXPECT_EQ(end_update, std::max(swept_update + 6, 13));
}

TEST_F(ThunderTest, AMissingBeamEndsTheThunderBeamAtOnceAndStopsItsDrawing) {
    fail_allocation_at = 0;  // the first beam
    const D3DXVECTOR3 centre(0, 0, 0);
    auto* beam = new CThunderBeam(1.0, &centre, 0.35f, 20, 0, 1, 1);
    EXPECT_EQ(beam->beams[0], nullptr);
    ASSERT_NE(beam->beams[1], nullptr);
    // One beam is still there, yet Draw reports failure, so the missing one must be noticed before
    // it is used.
    EXPECT_FALSE(beam->Draw());
    // The very first update ends it, although that update carries no time.
    EXPECT_EQ(UpdatesUntilGone(beam->handle(), 0.125), 1);
}

// ---- the thunder bomb

TEST_F(ThunderTest, TheBombMakesItsRingModelPlaysItsSoundsWithTheFlagAndLastsSevenTenths) {
    const D3DXVECTOR3 centre(0, 1, 0);
    // The last argument switches the sounds only: the ring model is made with the flag at 0 as
    // well.
    auto* quiet = new CThunderBomb(&centre, 1.0f, 0);
    EXPECT_EQ(quiet->kind, 16);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(Models().size(), 1u);
    delete quiet;
    auto* bomb = new CThunderBomb(&centre, 1.0f, 1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef153", "ef931", "ef933", "ef060", "ef073"}));
    // 0.625 s goes on; 0.75 s (the seventh update) ends it.
    EXPECT_EQ(UpdatesUntilGone(bomb->handle(), 0.125), 7);
}

TEST_F(ThunderTest, TheBombsArcsAndSparksFollowTheirGrids) {
    const D3DXVECTOR3 centre(0, 0, 0);
    auto* bomb = new CThunderBomb(&centre, 1.0f, 0);
    // Arcs are told from other lightning runs in the table by their 15 segments. The comparison
    // adds 1 for each match.
    auto runs_of = [](int32_t segments) {
        size_t n = 0;
        for (CLightningRun* r : InTable<CLightningRun>()) n += r->segments == segments;
        return n;
    };
    // The times end in 0.0023 so that no frame stops on a boundary of the 0.005-s or 0.02-s grid,
    // where rounding could decide whether a spark is made.
    bomb->time = 0.0123;
    EXPECT_TRUE(bomb->Update(0.0123));  // sparks: 0.005 and 0.01; no arc yet
    EXPECT_EQ(runs_of(15), 0u);
    ASSERT_EQ(Count("ball_02"), 2u);
    for (const auto& p : placed) {
        if (p.texture == "ball_02") {
            EXPECT_EQ(p.billboard->initial.color & 0x00FFFFFFu, 0xC85032u);
        }
    }
    placed.clear();
    bomb->time = 0.0323;
    EXPECT_TRUE(bomb->Update(0.02));  // the 0.02 arc; sparks 0.015 ... 0.03
    EXPECT_EQ(runs_of(15), 1u);
    std::vector<D3DCOLOR> colours;
    // Collects the colours in the order of placing, without alpha. The sparks at 0.015 and 0.02
    // still have the first colour, and those at 0.025 and 0.03 have the second.
    for (const auto& p : placed)
        if (p.texture == "ball_02") colours.push_back(p.billboard->initial.color & 0x00FFFFFFu);
    EXPECT_EQ(colours, (std::vector<D3DCOLOR>{0xC85032u, 0xC85032u, 0x969632u, 0x969632u}));
    bomb->time = 0.7;
    // The end is tested with "at or past": a time of exactly 0.7 already returns false.
    EXPECT_FALSE(bomb->Update(0.01));
}

// ---- the thunder volt

TEST_F(ThunderTest, TheVoltWaitsItsDelayAndThenLivesOneSecond) {
    const D3DXVECTOR3 p(1, 2, 3);
    auto* volt = new CThunderVolt(&p, 2, 0, 0.5, 0);
    // Updates 2 to 5 wait out 0.5 s; the timer's second ends on update 13.
    EXPECT_EQ(UpdatesUntilGone(volt->handle(), 0.125), 13);
    // The last argument is the start time. Two updates bring -0.25 to 0, and the twelve that wait
    // out the delay and run the timer follow, 2 + 12 = 14.
    auto* late = new CThunderVolt(&p, 2, 0, 0.5, -0.25);
    // A start delay of 0.25 s: the update that reaches 0 is its first (no step).
    EXPECT_EQ(UpdatesUntilGone(late->handle(), 0.125), 14);
}

TEST_F(ThunderTest, TheVoltsPartsWaitWithItAndADelayAddsAGlow) {
    WriteEffectTexture("thunder_04");
    const D3DXVECTOR3 p(1, 2, 3);
    auto* volt = new CThunderVolt(&p, 2, 0, 0.5, 0);
    EXPECT_EQ(volt->kind, 5);
    ASSERT_NE(volt->timer, nullptr);
    EXPECT_DOUBLE_EQ(volt->timer->time, -0.5);
    // The timer belongs to the volt and stays out of the table, so it moves only when the volt
    // steps it.
    EXPECT_FALSE(volt->timer->registered());
    const auto strikes = InTable<CLightningVolt>();
    ASSERT_EQ(strikes.size(), 3u);
    // One strike of half the scale of 2 and two of a quarter. All three fall on the same line,
    // from 40 above p down to p.
    const float widths[3] = {1.0f, 0.5f, 0.5f};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(strikes[i]->time, -0.5);
        EXPECT_TRUE(strikes[i]->tapered);
        EXPECT_FLOAT_EQ(strikes[i]->width, widths[i]);
        EXPECT_NE(strikes[i]->texture, nullptr);  // "thunder_04" unless blue
        ExpectNear(strikes[i]->end, p);
        ExpectNear(strikes[i]->start, p + D3DXVECTOR3(0, 40, 0));
    }
    const auto balls = InTable<CThunderBall>();
    ASSERT_EQ(balls.size(), 1u);
    EXPECT_DOUBLE_EQ(balls[0]->time, -0.5);
    EXPECT_FLOAT_EQ(balls[0]->radius, 8.0f);
    EXPECT_EQ(balls[0]->second_color, 0);
    ASSERT_EQ(Count("circle_11"), 1u);
    ASSERT_EQ(Count("ball_02"), 1u);  // the glow
    for (const auto& b : placed) {
        if (b.texture == "circle_11") {
            EXPECT_DOUBLE_EQ(b.billboard->time, -0.5);
            EXPECT_DOUBLE_EQ(b.billboard->duration, double(0.7f));
        }
        if (b.texture == "ball_02") {
            EXPECT_DOUBLE_EQ(b.billboard->duration, 1.5);
            // The glow starts at once while the other parts wait, and its fade points stand for
            // 0.5 s, the end of the wait, and 1.0 s of its 1.5 s.
            EXPECT_FLOAT_EQ(P1(b.billboard, kTrackAlpha)[0], float(0.5 / 1.5));
            EXPECT_FLOAT_EQ(P2(b.billboard, kTrackAlpha)[0], float(1.0 / 1.5));
            EXPECT_EQ(b.billboard->initial.color, 0xFFC86432u);
        }
    }
    EXPECT_EQ(DelayedSounds(), (std::vector<std::pair<std::string, double>>{{"ef153", 0.5}, {"ef931", 0.5}}));

    placed.clear();
    auto* blue = new CThunderVolt(&p, 2, 0x101, 0, 0);  // only the low byte counts: blue
    EXPECT_EQ(Count("ball_02"), 0u);                    // no delay, no glow
    const auto blue_strikes = InTable<CLightningVolt>();
    // The first volt is still in the table, so its three strikes come first and the blue ones are
    // numbers 3 to 5. The second ball is number 1 for the same reason.
    ASSERT_EQ(blue_strikes.size(), 6u);
    for (size_t i = 3; i < 6; ++i) EXPECT_EQ(blue_strikes[i]->texture, nullptr);
    EXPECT_EQ(InTable<CThunderBall>()[1]->second_color, 1);
    delete blue;
}

TEST_F(ThunderTest, APausedVoltKeepsItsTimerAndOutlivesItsStrikes) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* volt = new CThunderVolt(&p, 2, 0, 0.5, 0);
    volt->pause_group = 4;
    // Clears the bit of group 4, which stops the volt but not its strikes, as the pause group was
    // set on the volt alone.
    SetEffectPauseMask(~4u);
    // Five seconds, far longer than the strikes need to wait and fade, while the volt's timer must
    // not move at all.
    Run(40, 0.125);
    EXPECT_TRUE(InTable<CLightningVolt>().empty());
    EXPECT_EQ(FindEffect(volt->handle()), volt);
    EXPECT_DOUBLE_EQ(volt->timer->time, -0.5);
    // Even a direct call with a real step leaves the timer at -0.5, so the pause is applied inside
    // the volt and not only by the table.
    EXPECT_TRUE(volt->Update(0.125));  // a step while masked out is 0
    EXPECT_DOUBLE_EQ(volt->timer->time, -0.5);
}

TEST_F(ThunderTest, TheVoltsScreenRectangleIsTheTimersWidenedOnceTheWaitIsOver) {
    const D3DXVECTOR3 p(1, 2, 3);
    auto* volt = new CThunderVolt(&p, 2, 0, 0.5, 0);
    std::vector<EffectRect> rects;
    volt->AddScreenRect(rects);
    // While the timer is below 0 there is nothing on screen, so no rectangle is added.
    EXPECT_TRUE(rects.empty());
    // Ends the wait by hand. Time 0 already counts as started.
    volt->timer->time = 0;
    volt->AddScreenRect(rects);
    ASSERT_EQ(rects.size(), 1u);
    // Half-size (1, 40) with pivot (0, 1): x 0 to 2, widened by 1 on each side.
    EXPECT_FLOAT_EQ(rects[0].left, -1.0f);
    EXPECT_FLOAT_EQ(rects[0].right, 3.0f);
    // The height is not widened: it runs from p's y = 2 up by twice the half-size of 40, to 82.
    // The top is the larger number here.
    EXPECT_FLOAT_EQ(rects[0].top, 82.0f);
    EXPECT_FLOAT_EQ(rects[0].bottom, 2.0f);
}

}  // namespace
