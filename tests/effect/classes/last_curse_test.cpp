#include <gtest/gtest.h>

#include <cmath>

#include "effect/classes/explode_strike.h"
#include "effect/classes/last_curse.h"
#include "effect/screen_effects.h"
#include "tests/effect/classes/class_test_support.h"

namespace {

class LastCurseTest : public effecttest::EffectClassTest {
protected:
    const D3DXVECTOR3 p{0, 0, 5};
    // One table step of dt: the table adds dt to the time, then updates.
    static bool Tick(CEffect* e, double dt) {
        e->time += dt;
        return e->Update(dt);
    }
    size_t Screens() const {
        size_t n = 0;
        for (const auto& b : placed) n += b.billboard->kind == 2 && b.billboard->depth_test == 0;
        return n;
    }
};

TEST_F(LastCurseTest, ConstructionAndTheFirstZeroStep) {
    auto* c = new efEffect::CLastCurse(p, 1.0f);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef075", "ef104"}));
    EXPECT_EQ(c->kind, 16);
    EXPECT_TRUE(c->registered());
    EXPECT_EQ(c->phase, 0);
    EXPECT_TRUE(Tick(c, 0));
    EXPECT_EQ(c->time, 0);
    EXPECT_TRUE(placed.empty());
    delete c;
}

TEST_F(LastCurseTest, ClockRunsAtTwiceTheRealRate) {
    auto* c = new efEffect::CLastCurse(p, 1.0f);
    ForgetSounds();
    // 0.015 s of real time is 0.03 of the curse's time: one mote.
    EXPECT_TRUE(Tick(c, 0.015));
    EXPECT_DOUBLE_EQ(c->time, 0.03);
    EXPECT_EQ(Count("ball_02"), 1u);
    EXPECT_EQ(placed[0].billboard->kind, 2);
    EXPECT_EQ(placed[0].billboard->depth_test, 0);
    EXPECT_EQ(placed[0].billboard->initial.color, 0xC8141450u);
    // The glows at 0.5, the phase and "ef104" at 1.0 (real 0.5 s).
    while (c->time < 0.49) Tick(c, 0.01);
    EXPECT_EQ(Count("ball_03"), 0u);
    Tick(c, 0.01);
    EXPECT_EQ(Count("ball_03"), 2u);
    while (c->time < 0.99) Tick(c, 0.01);
    EXPECT_EQ(c->phase, 0);
    Tick(c, 0.01);
    EXPECT_EQ(c->phase, 1);
    EXPECT_EQ(Played("ef104"), 1);
    // Ends at 6.5, 3.25 s of real time: steps of 1/16 s of real time move it by 1/8.
    c->time = 6.25;
    EXPECT_TRUE(Tick(c, 0.0625));
    EXPECT_EQ(c->time, 6.375);
    EXPECT_FALSE(Tick(c, 0.0625));
    delete c;
}

TEST_F(LastCurseTest, PillarsReachGrowsWithTime) {
    auto* c = new efEffect::CLastCurse(p, 2.0f);
    c->phase = 1;
    c->time = 1.2;
    placed.clear();
    // A step from 1.2 to 1.4 crosses no 0.3 boundary; the next one, to 1.6, crosses 1.5.
    EXPECT_TRUE(Tick(c, 0.1));
    const size_t motes_only = Count("ball_02");
    EXPECT_TRUE(Tick(c, 0.1));
    ASSERT_GE(Count("ball_02"), motes_only + 2);
    // The two pillars are the last two billboards: foot 2 s below P,
    // pivot (0, -1), turning opposite ways.
    CBillboard* a = placed[placed.size() - 2].billboard;
    CBillboard* b = placed[placed.size() - 1].billboard;
    EXPECT_EQ(a->initial.position, D3DXVECTOR3(0, -4, 5));
    EXPECT_EQ(a->initial.pivot.y, -1);
    EXPECT_FLOAT_EQ(P1(a, kTrackRotation)[0], -3.1415927f);
    EXPECT_FLOAT_EQ(P1(b, kTrackRotation)[0], 3.1415927f);
    // r = ((1.6 - 1) / 6 + 2) * 2.5 = 5.25; b within 0.9 r to 1.1 r, start width b / 2.
    const float r = 5.25f;
    EXPECT_GE(a->initial.size.x, 0.45f * r - 1e-4f);
    EXPECT_LE(a->initial.size.x, 0.55f * r + 1e-4f);
    EXPECT_FLOAT_EQ(P1(a, kTrackSize)[1], 10 * a->initial.size.x);
    delete c;
}

struct CurseStep {
    double from, to;  // the curse's own times
    int rings;
    bool burst;
};

TEST_F(LastCurseTest, CollapseBurstAndFadeByStep) {
    const CurseStep cases[] = {
        {2.9, 3.85, 0, false},  // previous time below 3.0: only gathering
        {3.7, 3.85, 1, false},
        {3.7, 4.05, 1, false},  // crosses three ring marks: one ring
        {3.95, 4.6, 1, false},  // a ring and 4.5 at once: the burst is lost
        {4.4, 4.6, 0, true},
    };
    for (const CurseStep& k : cases) {
        auto* c = new efEffect::CLastCurse(p, 1.0f);
        c->phase = 1;
        ForgetSounds();
        placed.clear();
        const double dt = (k.to - k.from) / 2;
        c->time = k.from + dt;
        EXPECT_TRUE(c->Update(dt));
        EXPECT_NEAR(c->time, k.to, 1e-12);
        EXPECT_EQ(Models().size(), size_t(k.rings)) << k.from;
        EXPECT_EQ(Played("ef082"), k.rings) << k.from;
        EXPECT_EQ(Played("ef929"), k.burst ? 1 : 0) << k.from;
        EXPECT_EQ(InTable<efEffect::CExplode>().size(), k.burst ? 1u : 0u) << k.from;
        for (CEffectModel* m : Models()) {
            EXPECT_FALSE(m->depth_test);
            EXPECT_TRUE(m->face_viewer);
            EXPECT_EQ(m->kind, 2);
            EXPECT_DOUBLE_EQ(m->duration, 0.5);
            EXPECT_EQ(m->params.scale, D3DXVECTOR3(40, 0, 40));
            delete m;
        }
        if (k.burst) {
            EXPECT_EQ(Count("circle_17"), 1u);
            EXPECT_EQ(Count("ring00"), 1u);
            const auto ex = InTable<efEffect::CExplode>();
            ASSERT_EQ(ex.size(), 1u);
            EXPECT_EQ(ex[0]->centre, D3DXVECTOR3(0, 5, 5));
        }
        delete c;
    }
}

TEST_F(LastCurseTest, FadeToBlackAt55) {
    auto* c = new efEffect::CLastCurse(p, 1.0f);
    c->time = 5.45 + 0.05;
    EXPECT_TRUE(c->Update(0.05));
    const auto fades = InTable<efEffect::CScreenFade>();
    ASSERT_EQ(fades.size(), 1u);
    c->time = 6.45 + 0.05;
    EXPECT_FALSE(c->Update(0.05));
    delete c;
}

}  // namespace
