// The ice needles: the first needle on the first update, several needles in
// one long update with their catch-up ages, the growing sizes and the fanned
// spikes, the pause, the end, the trackers' rectangles; the second needle
// row's boundaries, upright spikes and delayed facing rings; the special
// marker's registration and tracker.
#include "effect/classes/ice_needles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effect/effect_lightning.h"
#include "effect/effect_model.h"
#include "effect/effect_tracks.h"
#include "tests/effect/classes/class_run_support.h"
#include "tests/effect/classes/class_support.h"

namespace {

using efEffect::CIceNeedle;
using efEffect::CIceNeedle2;
using efEffect::CIceSpecial;

class IceNeedleTest : public effecttest::EffectClassRunTest {
protected:
    void SetUp() override {
        EffectClassRunTest::SetUp();
        saved_mask_ = GetEffectPauseMask();
        SetEffectPauseMask(0xFFFFFFFFu);
    }
    void TearDown() override {
        for (CEffect* e : held_) delete e;
        SetEffectPauseMask(saved_mask_);
        DeleteAllEffects();
        EffectClassRunTest::TearDown();
    }
    // A needle effect that its creator holds (deleted by the fixture).
    CIceNeedle* HeldNeedle(const D3DXVECTOR3& p, float tilt, float size, int32_t count) {
        auto* e = new CIceNeedle(&p, tilt, size, count, 0, false);
        held_.push_back(e);
        return e;
    }
    // Spike models in table order.
    static std::vector<CEffectModel*> Spikes() { return Models(); }
    static std::vector<EffectRect> Rects(CEffect* e) {
        std::vector<EffectRect> rects;
        e->AddScreenRect(rects);
        return rects;
    }

private:
    std::vector<CEffect*> held_;
    uint32_t saved_mask_ = 0;
};

TEST_F(IceNeedleTest, RegistersOnlyWhenAskedAndTakesACountBelowOneAsOne) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* registered = new CIceNeedle(&p, 0, 5, 0, -0.25, true);
    EXPECT_TRUE(registered->registered());
    EXPECT_EQ(registered->kind, 5);
    EXPECT_DOUBLE_EQ(registered->time, -0.25);
    EXPECT_EQ(registered->count, 1u);
    CIceNeedle* held = HeldNeedle(p, 4, 5, -3);
    EXPECT_FALSE(held->registered());
    EXPECT_EQ(held->count, 1u);
    // The direction is (tilt, 3, 0) normalised: (4, 3, 0) / 5.
    ExpectNear(held->direction, D3DXVECTOR3(0.8f, 0.6f, 0));
}

TEST_F(IceNeedleTest, TheFirstNeedleShowsOnAFirstUpdateWithDtZero) {
    // Count 1: the needle has the full size h = 3.3.
    const D3DXVECTOR3 p(10, 2, -4);
    CIceNeedle* e = HeldNeedle(p, 0, 3.3f, 1);
    EXPECT_TRUE(Step(e, 0, 0));
    EXPECT_EQ(e->needles_made, 1u);
    EXPECT_EQ(Played("ef051"), 1);
    const D3DXVECTOR3 base(10, 2.3f, -4);

    ASSERT_EQ(e->trackers.items.size(), 1u);
    CBillboard* tracker = e->trackers.items[0].get();
    EXPECT_EQ(tracker->texture, nullptr);
    EXPECT_FALSE(tracker->registered());  // no manager draws it
    ExpectNear(tracker->initial.position, base);  // untilted: at the base
    EXPECT_FLOAT_EQ(tracker->initial.size.x, 3.3f);
    EXPECT_FLOAT_EQ(tracker->initial.size.y, 0);
    EXPECT_EQ(tracker->initial.pivot.x, 0);
    EXPECT_EQ(tracker->initial.pivot.y, 1);
    EXPECT_EQ(tracker->initial.color, 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(tracker->duration, 0.8);
    EXPECT_FLOAT_EQ(P1(tracker, kTrackSize)[0], 1.5f * 3.3f);
    EXPECT_FLOAT_EQ(P1(tracker, kTrackSize)[1], 3.45f * 3.3f);
    EXPECT_EQ(Curve(tracker, kTrackSize), EaseSqrtIn20);

    const auto spikes = Spikes();
    ASSERT_EQ(spikes.size(), 5u);
    for (CEffectModel* m : spikes) {
        EXPECT_EQ(m->kind, 5);
        EXPECT_DOUBLE_EQ(m->duration, 0.8);
        ExpectNear(m->params.position, base);
        EXPECT_EQ(m->params.scale, D3DXVECTOR3(3.3f, 0, 3.3f));
        EXPECT_EQ(m->params.color0, 0x006464C8u);
        EXPECT_EQ(m->params.color1, 0x006464C8u);
        EXPECT_EQ(m->end_callback, &ShatterModelEndIce);
        EXPECT_EQ(m->spark_radius, 7u);  // 2 h = 6.6, rounded to the nearest
        EXPECT_TRUE(m->aim);
        EXPECT_EQ(m->model.rows, 2u);
        EXPECT_GE(m->model.columns, 3u);
        EXPECT_LT(m->model.columns, 5u);
        EXPECT_FLOAT_EQ(m->tracks[kModelAlpha].p1[0], 1.0f);
        EXPECT_EQ(m->tracks[kModelRect].p1[2], 2.0f);
        EXPECT_EQ(m->tracks[kModelRect].p1[3], 3.0f);
        EXPECT_DOUBLE_EQ(m->time, 0);
        // The tip row opaque, the base row clear.
        EXPECT_EQ(VertexColour(m, 0) >> 24, 255u);
        EXPECT_EQ(VertexColour(m, -1) >> 24, 0u);
    }
    // Straight up (direction (0, 1, 0)): the lengths 2.3, 1.5, 1.5, 1, 1 x 3h.
    const float lengths[5] = {2.3f, 1.5f, 1.5f, 1.0f, 1.0f};
    for (size_t j = 0; j < 5; ++j) {
        ExpectNear(spikes[j]->axis, D3DXVECTOR3(0, 1, 0));
        EXPECT_FLOAT_EQ(spikes[j]->tracks[kModelScale].p1[1], lengths[j] * 3 * 3.3f);
    }

    const auto glows = PlacedOf("ball_02");
    ASSERT_EQ(glows.size(), 2u);
    EXPECT_EQ(glows[0]->initial.color, 0xA0643296u);
    EXPECT_EQ(glows[1]->initial.color, 0xA06464C8u);
    for (CBillboard* g : glows) {
        EXPECT_FLOAT_EQ(g->initial.size.x, 1.4f * 3.3f);
        EXPECT_EQ(g->depth_test, 0);
        EXPECT_DOUBLE_EQ(g->duration, 0.8);
    }
    const auto rings = PlacedOf("wind_00");
    ASSERT_EQ(rings.size(), 2u);
    for (CBillboard* r : rings) {
        EXPECT_EQ(r->kind, 2);
        EXPECT_EQ(r->initial.color, 0xB4FFFFFFu);
    }
    // The first grows from 0.4 s to s, the second from 0.2 s to 0.7 s.
    const float s = P1(rings[0], kTrackSize)[0];
    EXPECT_GE(s, 0.8f * 3.3f * 2.8f - 1e-4f);
    EXPECT_LE(s, 1.2f * 3.3f * 2.8f + 1e-4f);
    EXPECT_FLOAT_EQ(rings[0]->initial.size.x, 0.4f * s);
    EXPECT_FLOAT_EQ(rings[1]->initial.size.x, 0.2f * s);
    EXPECT_FLOAT_EQ(P1(rings[1], kTrackSize)[0], 0.7f * s);
}

TEST_F(IceNeedleTest, ALongUpdateMakesSeveralNeedlesEachAgedByItsLateness) {
    // Count 3, size 9: h = 9 (i + 4) / 6 = 6, 7.5, 9; tilt 2 steps each
    // needle sideways by 2 x h x 1.5 x i.
    const D3DXVECTOR3 p(0, 0, 0);
    CIceNeedle* e = HeldNeedle(p, 2, 9, 3);
    EXPECT_TRUE(Step(e, 0, 0));
    EXPECT_TRUE(Step(e, 0, 0.40));  // the 0.18 and 0.36 boundaries: two more
    EXPECT_EQ(e->needles_made, 3u);
    ASSERT_EQ(e->trackers.items.size(), 3u);
    const float h[3] = {6, 7.5f, 9};
    const double age[3] = {0.40, 0.40 - 0.18, 0.40 - 0.36};  // the first advanced by 0.40
    for (size_t i = 0; i < 3; ++i) {
        CBillboard* t = e->trackers.items[i].get();
        const float bx = 2 * h[i] * 1.5f * float(i);
        // Tilted: the tracker stands 0.8 tilt h to the side and widens to 2.1 h.
        ExpectNear(t->initial.position, D3DXVECTOR3(bx + 2 * h[i] * 0.8f, 0.3f, 0));
        EXPECT_FLOAT_EQ(P1(t, kTrackSize)[0], 2.1f * h[i]);
        EXPECT_NEAR(t->time, age[i], 1e-9);
    }
    const auto spikes = Spikes();
    ASSERT_EQ(spikes.size(), 15u);
    EXPECT_NEAR(spikes[5]->time, 0.22, 1e-9);
    EXPECT_NEAR(spikes[10]->time, 0.04, 1e-9);
    EXPECT_FLOAT_EQ(spikes[14]->params.scale.x, 9);  // the last needle has the full size
    EXPECT_EQ(Played("ef051"), 1);  // a sound asked again at once plays once
}

TEST_F(IceNeedleTest, SpikesFanOutFromTheTiltedDirection) {
    const D3DXVECTOR3 p(0, 0, 0);
    CIceNeedle* e = HeldNeedle(p, 4, 1, 1);  // direction (0.8, 0.6, 0), h = 1
    EXPECT_TRUE(Step(e, 0, 0));
    const auto spikes = Spikes();
    ASSERT_EQ(spikes.size(), 5u);
    const float x_factors[5] = {0, -1, 1, -2, 2};
    const float a = -0.3f * 4;  // every axis leans about z by -0.3 tilt
    for (size_t j = 0; j < 5; ++j) {
        const float x = 0.8f * x_factors[j], y = 0.6f;
        const D3DXVECTOR3 turned(x * std::cos(a) - y * std::sin(a), x * std::sin(a) + y * std::cos(a), 0);
        ExpectNear(spikes[j]->axis, turned, 1e-5f);
    }
}

TEST_F(IceNeedleTest, RandomFloatReachesTheTopOfItsRange) {
    // The first draw picks the columns, the second u0 of the texture slide;
    // a generator whose second output has all top 24 bits set gives 0.1 itself.
    Seed(0, 0, 0, 0xFFFFFFFFu);
    const D3DXVECTOR3 p(0, 0, 0);
    CIceNeedle* e = HeldNeedle(p, 0, 1, 1);
    EXPECT_TRUE(Step(e, 0, 0));
    const auto spikes = Spikes();
    ASSERT_FALSE(spikes.empty());
    EXPECT_EQ(spikes[0]->model.columns, 3u);
    EXPECT_EQ(spikes[0]->tracks[kModelRect].p1[0], 0.1f);
}

TEST_F(IceNeedleTest, APausedNeedleNeitherStepsItsTrackersNorMakesNeedles) {
    const D3DXVECTOR3 p(0, 0, 0);
    CIceNeedle* e = HeldNeedle(p, 0, 2, 3);
    SetEffectPauseMask(~1u);
    EXPECT_TRUE(Step(e, 0, 0));
    EXPECT_EQ(e->needles_made, 0u);
    SetEffectPauseMask(0xFFFFFFFFu);
    EXPECT_TRUE(Step(e, 0, 0));
    ASSERT_EQ(e->needles_made, 1u);
    SetEffectPauseMask(~1u);
    EXPECT_TRUE(Step(e, 0, 0.2));  // a holder's dt while paused is not taken
    EXPECT_EQ(e->needles_made, 1u);
    EXPECT_DOUBLE_EQ(e->trackers.items[0]->time, 0);
}

TEST_F(IceNeedleTest, EndsAfterTheLastNeedlesLifeAndTheTrackersGoBeforeIt) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* e = new CIceNeedle(&p, 0, 2, 3, 0, true);
    const EffectHandle handle = e->handle();
    EXPECT_TRUE(Step(e, 0, 0));
    EXPECT_EQ(Rects(e).size(), 1u);
    EXPECT_TRUE(Step(e, 0, 0.40));
    EXPECT_EQ(Rects(e).size(), 3u);
    ForgetSounds();
    EXPECT_TRUE(Step(e, 0.40, 0.79));
    EXPECT_EQ(Played("ef095"), 0);
    EXPECT_TRUE(Step(e, 0.79, 0.85));  // the first tracker (0.85 s old) has gone
    EXPECT_EQ(Rects(e).size(), 2u);
    EXPECT_EQ(Played("ef095"), 1);
    // (3 - 1) x 0.18 + 0.8 = 1.16 s.
    EXPECT_TRUE(Step(e, 0.85, 1.159));
    EXPECT_FALSE(Step(e, 1.159, 1.161));
    EXPECT_NE(FindEffect(handle), nullptr);  // still the table's to delete
}

TEST_F(IceNeedleTest, InTheTableItRunsToItsEnd) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* e = new CIceNeedle(&p, 0.5f, 2, 2, 0, true);
    // (2 - 1) x 0.18 + 0.8 = 0.98 s: at 1/64 s a frame the last update is at 63/64 s.
    const effecttest::ClassRun run = effecttest::RunUntilGone(e->handle(), 0.015625);
    EXPECT_DOUBLE_EQ(run.end_time, 0.984375);
    EXPECT_EQ(Played("ef051"), 2);
}

// ---- CIceNeedle2

TEST_F(IceNeedleTest, TheSecondRowWaitsForABoundaryAndKeepsOneSize) {
    const D3DXVECTOR3 p(1, 2, 3), d(0, 0, 2);
    auto* e = new CIceNeedle2(&p, &d, 4, 5);
    EXPECT_TRUE(e->registered());
    EXPECT_EQ(e->kind, 5);
    EXPECT_EQ(e->direction, d);  // kept as given
    EXPECT_TRUE(Step(e, 0, 0));
    EXPECT_EQ(e->needles_made, 0u);
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(Step(e, 0, 0.05));
    EXPECT_EQ(e->needles_made, 1u);
    const auto spikes = Spikes();
    ASSERT_EQ(spikes.size(), 2u);
    for (CEffectModel* m : spikes) {
        ExpectNear(m->params.position, D3DXVECTOR3(1, 2.3f, 3));
        ExpectNear(m->axis, D3DXVECTOR3(0, 1, 0));
        EXPECT_DOUBLE_EQ(m->duration, 0.5);
        EXPECT_EQ(m->tracks[kModelScale].p1[0], 4.0f);
        EXPECT_EQ(m->tracks[kModelScale].p1[1], 12.0f);
        EXPECT_EQ(std::get<curve_t>(m->tracks[kModelScale].easing), EaseSqrtIn25);
        EXPECT_EQ(m->spark_radius, 8u);
    }
    const auto winds = PlacedOf("wind_00");
    ASSERT_EQ(winds.size(), 4u);  // twice two rings, each pair with its own s
    for (CBillboard* w : winds) {
        EXPECT_EQ(w->initial.color, 0x64FFFFFFu);
        EXPECT_DOUBLE_EQ(w->duration, 0.5);
    }
    const auto facing = PlacedOf("circle_04");
    ASSERT_EQ(facing.size(), 2u);
    const float s0 = P1(winds[0], kTrackSize)[0], s1 = P1(winds[2], kTrackSize)[0];
    EXPECT_FLOAT_EQ(P1(facing[0], kTrackSize)[0], 1.2f * s0);
    EXPECT_FLOAT_EQ(P1(facing[1], kTrackSize)[0], 1.2f * s1);
    EXPECT_EQ(facing[0]->initial.color, 0x3CFFFFFFu);
    EXPECT_DOUBLE_EQ(facing[0]->duration, 0.4);
    EXPECT_EQ(PlacedOf("ball_02").size(), 2u);
    EXPECT_TRUE(InTable<CIceNeedle>().empty());
}

TEST_F(IceNeedleTest, TheSecondRowStepsAlongItsDirectionAndDelaysLaterRings) {
    const D3DXVECTOR3 p(0, 0, 0), d(1, 0, 0);
    auto* e = new CIceNeedle2(&p, &d, 2, 4);
    EXPECT_TRUE(Step(e, 0, 0.05));
    placed.clear();
    EXPECT_TRUE(Step(e, 0.05, 0.20));  // 0.10, 0.15 and 0.20 boundaries: needles 1, 2, 3
    EXPECT_EQ(e->needles_made, 4u);
    const auto spikes = Spikes();
    ASSERT_EQ(spikes.size(), 8u);
    for (size_t i = 1; i < 4; ++i) {
        // position + direction x 1.5 h i + (0, 0.3, 0), aged by its lateness.
        ExpectNear(spikes[2 * i]->params.position, D3DXVECTOR3(3.0f * float(i), 0.3f, 0));
        EXPECT_NEAR(spikes[2 * i]->time, 0.20 - 0.05 * double(i), 1e-9);
    }
    const auto facing = PlacedOf("circle_04");
    ASSERT_EQ(facing.size(), 6u);
    const double delays[3] = {0, 0.08, 0.16};  // the needles made before it in this update
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(facing[k]->time, -delays[k / 2], 1e-12);
    EXPECT_TRUE(Step(e, 0.20, 0.40));
    EXPECT_EQ(e->needles_made, 4u);  // no more than the count
}

TEST_F(IceNeedleTest, TheSecondRowEndsAndPlaysItsClosingSounds) {
    const D3DXVECTOR3 p(0, 0, 0), d(1, 0, 0);
    auto* e = new CIceNeedle2(&p, &d, 2, 4);
    EXPECT_TRUE(Step(e, 0, 0.49));
    EXPECT_EQ(Played("ef095"), 0);
    ForgetSounds();
    EXPECT_TRUE(Step(e, 0.49, 0.5));
    EXPECT_EQ(Played("ef095"), 1);
    EXPECT_EQ(Played("ef376"), 1);
    // (4 - 1) x 0.05 + 0.5 = 0.65 s.
    EXPECT_TRUE(Step(e, 0.5, 0.649));
    EXPECT_FALSE(Step(e, 0.649, 0.65));
}

TEST_F(IceNeedleTest, ASecondRowCountOfZeroOrLessIsOneNeedleNotAnEndlessRow) {
    const D3DXVECTOR3 p(0, 0, 0), d(1, 0, 0);
    for (int32_t count : {0, -1}) {
        auto* e = new CIceNeedle2(&p, &d, 2, count);
        EXPECT_EQ(e->count, 1u);
        EXPECT_TRUE(Step(e, 0, 0.49));
        EXPECT_FALSE(Step(e, 0.49, 0.5));
        EXPECT_EQ(e->needles_made, 1u);
    }
}

// ---- CIceSpecial

TEST_F(IceNeedleTest, TheSpecialMarkerIsRegisteredWhenNobodyHoldsIt) {
    const D3DXVECTOR3 p(5, 1, -2);
    auto* e = new CIceSpecial(&p, 2, -0.125);  // a = 3
    EXPECT_TRUE(e->registered());
    EXPECT_EQ(e->kind, 5);
    EXPECT_EQ(e->pause_group, 1u);
    EXPECT_DOUBLE_EQ(e->time, -0.125);
    ExpectNear(e->position, D3DXVECTOR3(5, 106, -2));
    EXPECT_FLOAT_EQ(e->height, 105);
    EXPECT_FLOAT_EQ(e->width, 4.5f);
    auto* held = new CIceSpecial(&p, 2, 0, true);
    EXPECT_FALSE(held->registered());
    delete held;
    // Through the table at 1/16 s a frame it waits out its delay (the second
    // frame starts it with dt 0), then lives until its time first reaches
    // 1.2 s: 20 frames later, at 1.25 s.
    const effecttest::ClassRun run = effecttest::RunUntilGone(e->handle(), 0.0625);
    EXPECT_DOUBLE_EQ(run.end_time, 1.25);
    EXPECT_EQ(run.frames, 22);
}

TEST_F(IceNeedleTest, TheSpecialMarkerKeepsOneUndrawnTrackerAndReportsItsRectangle) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* e = new CIceSpecial(&p, 2, 0);
    EXPECT_TRUE(Rects(e).empty());
    EXPECT_TRUE(Step(e, 0, 0));
    ASSERT_EQ(e->trackers.items.size(), 1u);
    CBillboard* t = e->trackers.items[0].get();
    EXPECT_EQ(t->texture, nullptr);
    EXPECT_FALSE(t->registered());
    ExpectNear(t->initial.position, D3DXVECTOR3(0, 105.3f, 0));
    EXPECT_FLOAT_EQ(t->initial.size.x, 6.75f);
    EXPECT_FLOAT_EQ(t->initial.size.y, 0);
    EXPECT_EQ(t->initial.pivot.x, 0);
    EXPECT_EQ(t->initial.pivot.y, -1);
    EXPECT_FLOAT_EQ(P1(t, kTrackSize)[0], 13.5f);
    EXPECT_FLOAT_EQ(P1(t, kTrackSize)[1], 52.5f);
    EXPECT_EQ(Curve(t, kTrackSize), EaseSqrtIn40);
    EXPECT_EQ(Rects(e).size(), 1u);
    EXPECT_TRUE(Step(e, 0, 0.6));
    EXPECT_EQ(e->trackers.items.size(), 1u);
    EXPECT_DOUBLE_EQ(e->trackers.items[0]->time, 0.6);
    EXPECT_TRUE(placed.empty());  // it shows nothing
    EXPECT_FALSE(Step(e, 0.6, 1.2));
}

}  // namespace
