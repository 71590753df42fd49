/*
 * Runs effects built around a tracker billboard, plus a spark that calls down beams and bombs, and
 * checks what their constructors set up and how long they live. Each test creates an effect, reads
 * its recorded sounds and track parameters, then moves it through time with consecutive Step
 * calls, whose result says whether the effect goes on. Step does not free the object, so the tests
 * delete it themselves even after a false result. Effects spawned on the way are found by type
 * with InTable. The pause mask is global state, shared with the effects, and the fixture puts it
 * back after each test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "effect/classes/explode_strike.h"
#include "effect/classes/lightning_volt.h"
#include "effect/classes/thunder.h"
#include "effect/effect_lightning.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

class TrackerEffectTest : public effecttest::EffectClassTest {
protected:
    void TearDown() override {
        SetEffectPauseMask(saved_mask_);
        effecttest::EffectClassTest::TearDown();
    }
    // Read while the fixture object is being built, before SetUp, and GoogleTest builds a new
    // fixture for each test. TearDown restores it even when an ASSERT has left the test body
    // early, so no group stays paused for the next test.
    uint32_t saved_mask_ = GetEffectPauseMask();
};

TEST_F(TrackerEffectTest, VoltOfLength50LivesOneSecondWithBoltsOf25Segments) {
    const D3DXVECTOR3 start(1, 0, 2);
    // Angle pi / 2: the volt runs along -x.
    auto* v = new efEffect::CLightningVolt(start, 1.5707964f, 50, 2, 1, 0, 1);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef153", "ef931"}));
    EXPECT_EQ(v->kind, 5);
    EXPECT_TRUE(v->registered());
    ASSERT_NE(v->tracker, nullptr);
    EXPECT_FALSE(v->tracker->registered());
    EXPECT_DOUBLE_EQ(v->tracker->duration, 0.02 * 50);
    EXPECT_EQ(v->tracker->initial.size.x, 0);
    EXPECT_EQ(v->tracker->initial.size.y, 1);
    EXPECT_FLOAT_EQ(v->tracker->initial.pivot.x, -1.5707964f);
    EXPECT_EQ(Fn(v->tracker, kTrackPosition), &TrackBlendVec3);
    // The far end of the volt: x = 1 - 50 = -49, while z stays at the start's 2.
    EXPECT_NEAR(P1(v->tracker, kTrackPosition)[0], -49.0f, 1e-4f);
    EXPECT_NEAR(P1(v->tracker, kTrackPosition)[2], 2.0f, 1e-4f);
    EXPECT_EQ(Curve(v->tracker, kTrackSize), &EasePlateau50_85);
    EXPECT_EQ(P1(v->tracker, kTrackSize)[0], 25);
    EXPECT_FLOAT_EQ(P1(v->tracker, kTrackPivot)[0], 1.5707964f);

    const auto bolts = InTable<CLightningRun>();
    ASSERT_EQ(bolts.size(), 3u);
    const float widths[] = {0.7f, 0.3f, 0.3f};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(bolts[k]->segments, 25);
        EXPECT_DOUBLE_EQ(bolts[k]->duration, 1.0);
        EXPECT_FLOAT_EQ(bolts[k]->tail, 5.0f);
        EXPECT_FLOAT_EQ(bolts[k]->width, widths[k]);
        EXPECT_TRUE(bolts[k]->tapered);
        // Half-way between the start at x = 1 and the far end at -49: (1 - 49) / 2 = -24.
        EXPECT_NEAR(bolts[k]->middle.x, -24.0f, 1e-4f);
    }

    // Ends with its tracker.
    EXPECT_TRUE(Step(v, 0, 0.5));
    EXPECT_TRUE(Step(v, 0.5, 0.99));
    // The tracker's second is up inside this step, since 0.99 < 1.0 < 1.01, and the volt reports
    // its own end with it.
    EXPECT_FALSE(Step(v, 0.99, 1.01));
    delete v;

    // Without the register flag its creator holds it.
    auto* held = new efEffect::CLightningVolt(start, 0, 10, 1, 0, -0.5, 0);
    EXPECT_FALSE(held->registered());
    // The start time is taken over unchanged, so a negative one puts the clock before zero.
    EXPECT_EQ(held->time, -0.5);
    delete held;
}

TEST_F(TrackerEffectTest, ScreenRectsWidenByClass) {
    const D3DXVECTOR3 at(0, 0, 10);
    auto* v = new efEffect::CLightningVolt(at, 0, 10, 4, 0, 0, 1);
    auto* f = new efEffect::CFlareBurst(1.0, at, 1, 10, 0);
    auto* t = new efEffect::CMoveTornado(at, 1, 5, 0xFFFFFFFFu, 15, 0);
    // The trackers must have run once before their rectangles are compared; the volt's, for one,
    // starts with width 0.
    for (CEffect* e : std::initializer_list<CEffect*>{v, f, t}) Step(e, 0, 0.1);

    // Returns the rectangle by value, so the result outlives the local r that GetScreenRect is
    // given to fill.
    auto rect_of = [](CBillboard* b) {
        EffectRect r;
        return *b->GetScreenRect(&r);
    };
    std::vector<EffectRect> rects;
    v->AddScreenRect(rects);
    ASSERT_EQ(rects.size(), 1u);
    EffectRect r = rect_of(v->tracker);
    float h = r.bottom - r.top;
    EXPECT_FLOAT_EQ(rects[0].left, r.left);
    EXPECT_FLOAT_EQ(rects[0].right, r.right);
    // Half the height is added above and below, which doubles it: a tracker from 100 to 140 gives
    // 80 to 160. The sides are left as they are.
    EXPECT_FLOAT_EQ(rects[0].top, r.top - h / 2);
    EXPECT_FLOAT_EQ(rects[0].bottom, r.bottom + h / 2);

    rects.clear();
    f->AddScreenRect(rects);
    ASSERT_EQ(rects.size(), 1u);
    r = rect_of(f->tracker);
    EXPECT_EQ(rects[0].left, r.left);
    EXPECT_EQ(rects[0].bottom, r.bottom);

    rects.clear();
    t->AddScreenRect(rects);
    ASSERT_EQ(rects.size(), 1u);
    r = rect_of(t->tracker);
    const float w = r.right - r.left;
    h = r.bottom - r.top;
    // A fifth is cut from each side, leaving the middle 60 %: an extent from 100 to 200 becomes
    // 120 to 180.
    EXPECT_FLOAT_EQ(rects[0].left, r.left + 0.2f * w);
    EXPECT_FLOAT_EQ(rects[0].right, r.right - 0.2f * w);
    EXPECT_FLOAT_EQ(rects[0].top, r.top + 0.2f * h);
    EXPECT_FLOAT_EQ(rects[0].bottom, r.bottom - 0.2f * h);
    delete v;
    delete f;
    delete t;
}

TEST_F(TrackerEffectTest, FlareBurstIsRegisteredUnlessHeld) {
    const D3DXVECTOR3 at(1, 2, 3);
    auto* f = new efEffect::CFlareBurst(0.4, at, 2, 10, 0);
    EXPECT_EQ(f->kind, 16);
    EXPECT_TRUE(f->registered());
    ASSERT_NE(f->tracker, nullptr);
    EXPECT_EQ(f->tracker->initial.size.x, 14);
    EXPECT_EQ(f->tracker->initial.size.y, 12);
    EXPECT_FLOAT_EQ(f->tracker->initial.pivot.x, -1.2f);
    EXPECT_DOUBLE_EQ(f->tracker->duration, 0.4);
    EXPECT_TRUE(Step(f, 0, 0.3));
    EXPECT_FALSE(Step(f, 0.3, 0.5));
    delete f;
    // The trailing true says that a holder takes the burst. It stays out of the table, so the
    // holder must delete it.
    auto* held = new efEffect::CFlareBurst(0.4, at, 2, 10, 0, true);
    EXPECT_FALSE(held->registered());
    delete held;
}

TEST_F(TrackerEffectTest, TornadoTravelsAlongXAndHoldsWhilePaused) {
    const D3DXVECTOR3 at(0, 0, 0);
    // Speed 5: travel time 3 s, over 15 * 2 along x.
    auto* t = new efEffect::CMoveTornado(at, 2, 5, 0x80FF0000u, 5, 0);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef940", "ef077b", "ef048", "ef064"}));
    EXPECT_TRUE(t->registered());
    ASSERT_NE(t->tracker, nullptr);
    EXPECT_DOUBLE_EQ(t->tracker->duration, 3.0);
    EXPECT_EQ(t->tracker->initial.position, D3DXVECTOR3(0, 0, -1));
    EXPECT_EQ(t->tracker->initial.size.x, 6);
    EXPECT_EQ(t->tracker->initial.size.y, 12);
    EXPECT_EQ(t->tracker->initial.pivot.y, 0.5f);
    EXPECT_EQ(t->tracker->initial.color, 0x80FF0000u);
    EXPECT_EQ(P1(t->tracker, kTrackPosition)[0], 30);
    EXPECT_EQ(P1(t->tracker, kTrackSize)[0], 3);
    EXPECT_EQ(Curve(t->tracker, kTrackSize), &t_pow2);

    EXPECT_TRUE(Step(t, 0, 1.5));
    // Half of the 3 s has passed, and the position track is linear: half of 30 is 15.
    EXPECT_NEAR(t->tracker->position.x, 15.0f, 1e-4f);
    // Paused: the tracker stays where it is.
    SetEffectPauseMask(GetEffectPauseMask() & ~t->pause_group);
    // The effect's clock advances by a second here, but its tracker does not, and the effect must
    // still report that it is alive.
    EXPECT_TRUE(Step(t, 1.5, 2.5));
    EXPECT_NEAR(t->tracker->position.x, 15.0f, 1e-4f);
    SetEffectPauseMask(saved_mask_);
    // The paused second is not made up. At 3.0 the tracker has run 1.5 + 0.5 = 2 s, so the tornado
    // is still going; the next step adds 1.6 s and takes it past its 3 s.
    EXPECT_TRUE(Step(t, 2.5, 3.0));
    EXPECT_FALSE(Step(t, 3.0, 4.6));
    delete t;
}

TEST_F(TrackerEffectTest, PlanetThunderSparkCallsDownFourBeamsThenBombs) {
    const D3DXVECTOR3 at(0, 0, 4);
    auto* e = new efEffect::CPlanetThunderSpark(at, 1.0f, 0);
    EXPECT_TRUE(e->registered());  // nobody holds it
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef075", "ef077b", "ef940"}));
    EXPECT_EQ(InTable<efEffect::CThunderBeam>().size(), 1u);
    // One more beam per update, even when the update crosses several 0.2 s boundaries.
    EXPECT_TRUE(Step(e, 0, 0.65));
    // The first beam came from the constructor. This step crosses 0.2, 0.4 and 0.6 but adds one
    // beam, which makes two.
    EXPECT_EQ(e->beams_made, 2);
    EXPECT_TRUE(Step(e, 0.65, 0.7));
    EXPECT_EQ(e->beams_made, 2);
    EXPECT_TRUE(Step(e, 0.7, 0.85));
    EXPECT_TRUE(Step(e, 0.85, 1.05));
    EXPECT_TRUE(Step(e, 1.05, 1.25));
    // Crossing 0.8 and 1.0 brought the third and fourth beams; crossing 1.2 adds no fifth.
    EXPECT_EQ(e->beams_made, 4);
    const auto beams = InTable<efEffect::CThunderBeam>();
    ASSERT_EQ(beams.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {  // 0, 10, 20 and 30 degrees, 1.2 s sweeps of radius 20
        EXPECT_NEAR(beams[i]->start_angle, 0.17453292f * float(i), 1e-5f);
        EXPECT_DOUBLE_EQ(beams[i]->duration, 1.2);
        EXPECT_FLOAT_EQ(beams[i]->radius, 20.0f);
    }
    // Clears the launch sounds so that the list below holds just those of the bombs.
    ForgetSounds();
    EXPECT_TRUE(Step(e, 1.25, 1.45));
    EXPECT_EQ(InTable<efEffect::CThunderBomb>().size(), 2u);
    EXPECT_EQ(InTable<efEffect::CExplode>().size(), 2u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef146b", "ef153", "ef931", "ef803"}));
    EXPECT_TRUE(Step(e, 1.45, 3.1));
    EXPECT_FALSE(Step(e, 3.1, 3.3));
    delete e;
    auto* held = new efEffect::CPlanetThunderSpark(at, 1.0f, 0, true);
    EXPECT_FALSE(held->registered());
    delete held;
}

}  // namespace
