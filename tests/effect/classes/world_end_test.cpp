// The world's end on its double-speed clock (inflow, flames, implosions, the
// burst and the screen fade, each once) and the tempest (its mesh fades, the
// field darkening, lightning and stones by the time, the camera hold and the
// closing field fade).
#include "effect/classes/world_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "contracts/field.h"
#include "effect/classes/catastrophe.h"
#include "effect/effect_camera.h"
#include "effect/effect_lightning.h"
#include "effect/screen_effects.h"
#include "tests/effect/classes/class_run_support.h"
#include "tests/effect/classes/class_support.h"
#include "tests/effect/classes/field_mesh_fakes.h"

namespace {

using efEffect::CTempest;
using efEffect::CWorldEnd;

class WorldEndTest : public effecttest::EffectClassRunTest {
protected:
    void SetUp() override {
        EffectClassRunTest::SetUp();
        field.log->box_min = D3DXVECTOR3(-3, 1, -4);
        field.log->box_max = D3DXVECTOR3(3, 11, 4);
    }
    void TearDown() override {
        DeleteAllEffects();
        contracts::install_field(nullptr);
        EffectClassTest::TearDown();
    }
    size_t Allocated(const std::string& what) const {
        return size_t(std::count(allocations.begin(), allocations.end(), what));
    }
    // One frame of the world's end by hand: the table's advance, then its own.
    static bool Frame(CWorldEnd* w, double dt) {
        w->time += dt;
        return w->Update(dt);
    }
    effecttest::RecordingField field{"eftest_tornad"};
};

// ---- the world's end

TEST_F(WorldEndTest, SteadyRunFiresEveryEventOnceAndEndsAfterThreeAndAQuarterSeconds) {
    const D3DXVECTOR3 centre(1, 2, 3);
    auto* w = new CWorldEnd(&centre, 1.5f, 0xFFA0D2F0u, 0x00FFFFFFu);
    EXPECT_EQ(w->kind, 16);
    EXPECT_TRUE(w->registered());
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef075", "ef104"}));
    const EffectHandle handle = w->handle();
    // The first update gets dt 0; each further frame adds 2 x 0.05 to the
    // show's clock, which ends at 6.5: 65 frames after the first.
    const int frames = UpdatesUntilGone(handle, 0.05, 200);
    EXPECT_NEAR(frames, 66, 1);

    EXPECT_EQ(Played("ef104"), 3);  // construction, 1.0 and 2.0
    EXPECT_EQ(Played("ef082"), 3);  // the three implosions
    EXPECT_EQ(Allocated("CEffectModel"), 3u);
    EXPECT_EQ(Count("circle_17"), 1u);
    EXPECT_EQ(Count("ring00"), 1u);
    // The screen fades to the second colour (made opaque) and is still on.
    const auto fades = InTable<efEffect::CScreenFade>();
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(fades[0]->colour, 0xFFFFFFFFu);
    EXPECT_EQ(fades[0]->blend, 2);
    EXPECT_DOUBLE_EQ(fades[0]->duration, 1.5);
    EXPECT_FLOAT_EQ(fades[0]->fade_in_end, 0.333f);
    EXPECT_FLOAT_EQ(fades[0]->fade_out_start, 0.666f);
}

TEST_F(WorldEndTest, ByHandTheShowEndsAtSixAndAHalfOnItsClockAfterAHundredInflowBalls) {
    const D3DXVECTOR3 centre(1, 2, 3);
    auto* w = new CWorldEnd(&centre, 1.5f, 0xFFA0D2F0u, 0x00FFFFFFu);
    // Frames of 1/16 s move the clock by 1/8: it reaches 6.5 on frame 52.
    int frames = 0;
    bool alive = Frame(w, 0);
    while (alive && frames < 100) {
        alive = Frame(w, 0.0625);
        ++frames;
    }
    EXPECT_EQ(frames, 52);
    EXPECT_DOUBLE_EQ(w->time, 6.5);
    // Inflow on the 0.03 grid of the clock until 3.0 (the billboards are
    // still alive: no manager ran).
    size_t inflow = 0;
    for (CBillboard* b : PlacedOf("ball_02")) inflow += b->initial.color == 0xC8A0D2F0u && b->initial.pivot.y == 0;
    EXPECT_NEAR(double(inflow), 100, 1);
    CBillboard* first = PlacedOf("ball_02")[0];
    EXPECT_EQ(first->kind, 2);
    EXPECT_EQ(first->depth_test, 0);
    EXPECT_EQ(Curve(first, kTrackPosition), &t_pow2);
    EXPECT_EQ(P1(first, kTrackPosition)[1], 2.0f);
    const D3DXVECTOR3 offset = first->initial.position - centre;
    const float d = D3DXVec3Length(&offset);
    EXPECT_GE(d, 15.0f - 1e-3f);
    EXPECT_LE(d, 22.5f + 1e-3f);
    delete w;
}

TEST_F(WorldEndTest, FlamesJoinAtOneAndWhirlBothWays) {
    const D3DXVECTOR3 centre(0, 10, 0);
    auto* w = new CWorldEnd(&centre, 1.0f, 0x141450u, 0);
    // Frames of 1/16 s: the clock goes 1/8 a frame.
    const double dt = 0.0625;
    EXPECT_TRUE(Frame(w, 0));
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(Frame(w, dt));  // clock 0.375
    EXPECT_EQ(Count("ball_03"), 0u);
    EXPECT_TRUE(Frame(w, dt));  // clock 0.5: the two glows
    ASSERT_EQ(Count("ball_03"), 2u);
    EXPECT_DOUBLE_EQ(PlacedOf("ball_03")[0]->duration, 4.2);
    EXPECT_EQ(P1(PlacedOf("ball_03")[0], kTrackSize)[0], 5.0f);
    EXPECT_EQ(P1(PlacedOf("ball_03")[1], kTrackSize)[0], 10.0f);
    EXPECT_EQ(Curve(PlacedOf("ball_03")[0], kTrackSize), &t_sqrt);
    EXPECT_EQ(w->phase, 0);
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(Frame(w, dt));  // clock 1.0
    EXPECT_EQ(w->phase, 1);
    std::vector<CBillboard*> flames;
    auto collect = [&] {
        flames.clear();
        for (CBillboard* b : PlacedOf("ball_02"))
            if (b->initial.pivot.y == -1) flames.push_back(b);
    };
    // The frame that reaches 1.0 also crossed the 0.3 boundary at 0.9: two tongues.
    collect();
    EXPECT_EQ(flames.size(), 2u);
    EXPECT_TRUE(Frame(w, dt));  // 1.125: none more
    collect();
    EXPECT_EQ(flames.size(), 2u);
    EXPECT_TRUE(Frame(w, dt));  // 1.25 crosses 1.2: two more
    collect();
    ASSERT_EQ(flames.size(), 4u);
    flames.erase(flames.begin(), flames.begin() + 2);
    EXPECT_EQ(P1(flames[0], kTrackRotation)[0], -3.1415927f);
    EXPECT_EQ(P1(flames[1], kTrackRotation)[0], 3.1415927f);
    EXPECT_EQ(Curve(flames[0], kTrackRotation), &t_sqrt);
    EXPECT_EQ(flames[0]->initial.position, D3DXVECTOR3(0, 8, 0));
    // f = ((1.25 - 1) / 6 + 1) x 2.5; the tongue grows from (0.5 k, 0) to (1.25 k, 5 k).
    const float f = float((0.25 / 6 + 1) * 2.5);
    const float k = flames[0]->initial.size.x / 0.5f;
    EXPECT_EQ(flames[0]->initial.size.y, 0.0f);
    EXPECT_GE(k, 0.9f * f - 1e-4f);
    EXPECT_LE(k, 1.1f * f + 1e-4f);
    EXPECT_NEAR(P1(flames[0], kTrackSize)[1], 5 * k, 1e-4f);
    delete w;
}

TEST_F(WorldEndTest, BurstAtFourAndAHalfDelaysItsLinesAndItsSound) {
    const D3DXVECTOR3 centre(0, 0, 0);
    auto* w = new CWorldEnd(&centre, 2.0f, 0xA0D2F0u, 0xFFFFFFu);
    w->time = 4.375;
    placed.clear();
    EXPECT_TRUE(Frame(w, 0.0625));  // clock 4.5
    std::vector<double> starts;
    for (CBillboard* b : PlacedOf("ball_02")) starts.push_back(b->time);
    EXPECT_EQ(starts, (std::vector<double>{-1.0, -1.0}));
    ASSERT_EQ(Count("ball_03"), 3u);
    EXPECT_EQ(PlacedOf("ball_03")[2]->time, -0.1);
    EXPECT_EQ(PlacedOf("ball_02")[1]->initial.size.y, 8.0f);
    EXPECT_EQ(PlacedOf("ball_03")[1]->initial.size.x, 60.0f);
    const auto delayed = DelayedSounds();
    ASSERT_EQ(delayed.size(), 1u);
    EXPECT_EQ(delayed[0].first, "ef933");
    EXPECT_NEAR(delayed[0].second, 0.1, 1e-9);
    delete w;
}

TEST_F(WorldEndTest, ScaleZeroStillPlaysAndSpawnsEverything) {
    const D3DXVECTOR3 centre(0, 0, 0);
    size_t counts[2];
    std::vector<std::string> sounds[2];
    for (int run = 0; run < 2; ++run) {
        Seed();
        placed.clear();
        ForgetSounds();
        auto* w = new CWorldEnd(&centre, run == 0 ? 0.0f : 1.5f, 0xA0D2F0u, 0xFFFFFFu);
        bool alive = Frame(w, 0);
        int n = 0;
        while (alive && n++ < 100) alive = Frame(w, 0.05);
        EXPECT_FALSE(alive);
        counts[run] = placed.size();
        sounds[run] = Sounds();
        delete w;
    }
    EXPECT_EQ(counts[0], counts[1]);
    EXPECT_EQ(sounds[0], sounds[1]);
    EXPECT_GT(counts[0], 100u);
}

// ---- the tempest

TEST_F(WorldEndTest, TempestWithoutItsMeshEndsAtOnceAndStillGivesBackTheCamera) {
    const D3DXVECTOR3 centre(0, 0, 0);
    auto* t = new CTempest(&centre, 1);
    EXPECT_EQ(t->tornado.mesh, nullptr);
    EXPECT_EQ(GetEffectCamera().users, 1);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_FALSE(t->Update(0));
    delete t;
    EXPECT_EQ(GetEffectCamera().users, 0);
    EXPECT_EQ(InTable<efEffect::CFieldFade>().size(), 1u);
}

TEST_F(WorldEndTest, TempestPlacesItsInvisibleMeshAndMeasuresIt) {
    contracts::install_field(&field);
    const D3DXVECTOR3 centre(5, 0, 7);
    auto* t = new CTempest(&centre, 2);
    ASSERT_NE(t->tornado.mesh, nullptr);
    ASSERT_EQ(field.paths.size(), 1u);
    EXPECT_NE(field.paths[0].find("eftest_tornad"), std::string::npos);
    // Invisible at first: one walk with alpha 0 and no band.
    ASSERT_EQ(field.log->visits.size(), 1u);
    EXPECT_EQ(field.log->visits[0].alpha_max, 0.0f);
    EXPECT_FALSE(field.log->visits[0].eased);
    ASSERT_EQ(field.log->matrices.size(), 1u);
    const D3DXMATRIX& m = field.log->matrices[0];
    EXPECT_EQ(m._11, 2.0f);
    EXPECT_EQ(m._22, 2.0f);
    EXPECT_EQ(m._41, 5.0f);
    EXPECT_EQ(m._43, 7.0f);
    EXPECT_EQ(field.log->animation_sets, std::vector<int>{0});
    // Box 6 x 10 x 8: radius sqrt(36 + 64) x 2 / 2 = 10, height 20.
    EXPECT_FLOAT_EQ(t->radius, 10.0f);
    EXPECT_FLOAT_EQ(t->height, 20.0f);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef077b"});
    EXPECT_EQ(GetEffectCamera().users, 1);
    delete t;
}

TEST_F(WorldEndTest, TempestFadesInFromTheTopStandsAndFadesOutFromTheBottom) {
    contracts::install_field(&field);
    const D3DXVECTOR3 centre(0, 0, 0);
    auto* t = new CTempest(&centre, 1);
    EXPECT_TRUE(t->Update(0));
    field.log->visits.clear();
    EXPECT_TRUE(Step(t, 0, 0.5));
    EXPECT_TRUE(field.log->visits.empty());  // invisible until 0.8
    EXPECT_TRUE(Step(t, 0.5, 1.8));          // f = 1: a = 1.5
    ASSERT_EQ(field.log->visits.size(), 1u);
    EXPECT_FLOAT_EQ(field.log->visits[0].alpha_max, 1.5f);
    EXPECT_FLOAT_EQ(field.log->visits[0].alpha_min, -0.5f);
    EXPECT_TRUE(field.log->visits[0].eased);
    EXPECT_TRUE(Step(t, 1.8, 1.8));  // the same band: no new walk
    EXPECT_EQ(field.log->visits.size(), 1u);
    EXPECT_TRUE(Step(t, 1.8, 3.0));  // standing: one alpha of 1
    ASSERT_EQ(field.log->visits.size(), 2u);
    EXPECT_EQ(field.log->visits[1].alpha_max, 1.0f);
    EXPECT_FALSE(field.log->visits[1].eased);
    EXPECT_TRUE(Step(t, 3.0, 5.0));
    EXPECT_EQ(field.log->visits.size(), 2u);
    EXPECT_TRUE(Step(t, 5.0, 6.8));  // f = 6: a = 1.5
    ASSERT_EQ(field.log->visits.size(), 3u);
    EXPECT_FLOAT_EQ(field.log->visits[2].alpha_max, 1.5f);
    EXPECT_FLOAT_EQ(field.log->visits[2].alpha_min, -0.5f);
    EXPECT_FALSE(Step(t, 6.8, 7.0));
    delete t;
}

TEST_F(WorldEndTest, TempestDarkensTheFieldStrikesAndRaisesStonesByTheTime) {
    contracts::install_field(&field);
    const D3DXVECTOR3 centre(0, 0, 0);
    auto* t = new CTempest(&centre, 1);
    EXPECT_TRUE(t->Update(0));
    ForgetSounds();
    double before = 0;
    int fades_at_1_6 = -1;
    for (int k = 0; k <= 139; ++k) {
        const double now = 0.001 + 0.05 * k;
        ClearEffectSounds();  // no frame runs the repeat guard's clock here
        EXPECT_TRUE(Step(t, before, now)) << now;
        before = now;
        if (k == 32) fades_at_1_6 = int(InTable<efEffect::CFieldFade>().size());  // t = 1.601
    }
    // The field darkens once, just after f = 0.7.
    EXPECT_EQ(fades_at_1_6, 1);
    EXPECT_EQ(InTable<efEffect::CFieldFade>().size(), 1u);
    // Lightning at f = 1.4, 1.6, ... 4.8: two bolts each.
    const auto bolts = InTable<::CLightningVolt>();
    EXPECT_EQ(bolts.size(), 36u);
    ASSERT_FALSE(bolts.empty());
    EXPECT_DOUBLE_EQ(bolts[0]->duration, 0.7);
    EXPECT_EQ(bolts[0]->width, 1.0f);
    EXPECT_EQ(bolts[1]->width, 0.5f);
    EXPECT_NEAR(bolts[0]->start.y - bolts[0]->end.y, t->height, 1e-4f);
    // Stones on the 0.1 grid of the time from 2.2 (f 1.4) while f < 3.5.
    const auto stones = InTable<efEffect::CCatasStone>();
    EXPECT_EQ(stones.size(), 21u);
    for (const auto* s : stones) {
        EXPECT_NEAR(s->rise - 120, -(s->start.y) , 1e-3f);
        EXPECT_GE(s->life, 2.4 - 1e-9);
        EXPECT_LE(s->life, 3.6 + 1e-9);
    }
    EXPECT_EQ(Played("ef073") + Played("ef060"), 21);
    for (const char* name : {"ef117b", "ef940b"}) EXPECT_GE(Played(name), 1) << name;
    EXPECT_EQ(Played("ef077b"), 2);
    delete t;
}

TEST_F(WorldEndTest, TwoTempestsHoldTheCameraUntilBothAreGone) {
    const D3DXVECTOR3 centre(0, 0, 0);
    auto* first = new CTempest(&centre, 1);
    auto* second = new CTempest(&centre, 1);
    EXPECT_EQ(GetEffectCamera().users, 2);
    delete first;
    EXPECT_EQ(GetEffectCamera().users, 1);
    delete second;
    EXPECT_EQ(GetEffectCamera().users, 0);
    EXPECT_EQ(InTable<efEffect::CFieldFade>().size(), 2u);
}

}  // namespace
