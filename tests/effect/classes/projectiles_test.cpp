/*
 * Flies projectiles and fires guns, beams and a falling pan through hand-made time steps, and
 * checks what they place, play and spawn. Most tests create an effect, step it across a chosen
 * moment and then count the billboards recorded in placed, the models, or the effects in the
 * table. The step limits are picked to fall beside the effects' time marks rather than on them, so
 * that rounding does not decide whether a mark was crossed. Long steps check that marks are not
 * lost when a frame is slow. Effects that a holder keeps are stepped and deleted by the test
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/classes/explode_strike.h"
#include "effect/classes/projectiles.h"
#include "effect/effect_model.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/classes/class_support.h"

namespace {

using effecttest::StepByHand;

class ProjectileTest : public effecttest::ClassTest {
protected:
    void TearDown() override {
        SetEffectPauseMask(saved_mask_);
        effecttest::ClassTest::TearDown();
    }
    // A projectile flying straight along +x from the origin to (8, 0, 0).
    efEffect::CProjectile* Straight(int32_t type, double life, float size = 1.0f) {
        // The middle point is the exact midpoint, so the position at fraction u of the life is
        // simply (8u, 0, 0), which the expected values in the tests build on. The caller deletes
        // the result.
        const D3DXVECTOR3 s(0, 0, 0), m(4, 0, 0), e(8, 0, 0);
        return new efEffect::CProjectile(type, life, &s, &m, &e, size);
    }
    // Carries a point of the model through the projectile's world matrix to where it would be
    // drawn. The matrix belongs to the last Step, so step before asking.
    static D3DXVECTOR3 Placed(const efEffect::CProjectile* p, const D3DXVECTOR3& model_point) {
        D3DXVECTOR3 out;
        D3DXVec3TransformCoord(&out, &model_point, &p->world);
        return out;
    }
    static void Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-4f) {
        EXPECT_NEAR(a.x, b.x, eps);
        EXPECT_NEAR(a.y, b.y, eps);
        EXPECT_NEAR(a.z, b.z, eps);
    }
    // The billboards placed with the texture, in order.
    std::vector<CBillboard*> PlacedOf(const std::string& texture) const {
        // Keeps the order of placing, which the tests rely on when they take the first entry. The
        // pointers are borrowed from the record and not owned.
        std::vector<CBillboard*> out;
        for (const effecttest::PlacedBillboard& p : placed)
            if (p.texture == texture) out.push_back(p.billboard);
        return out;
    }
    uint32_t saved_mask_ = GetEffectPauseMask();
};

TEST_F(ProjectileTest, ShapesByType) {
    struct Case {
        int32_t type;
        const char* model;
        float lift;
    };
    for (const Case& c : {Case{0, "arrow01", 3}, Case{1, "arrow01", 3}, Case{2, "arrow01", 3}, Case{3, "kunai", 3},
                          Case{4, "syuriken", 0}, Case{5, "rock01", 2.5f}, Case{6, nullptr, 0}, Case{9, nullptr, 0}}) {
        const efEffect::ProjectileShape* shape = efEffect::ProjectileShapeOf(c.type);
        ASSERT_NE(shape, nullptr) << c.type;
        // A std::string must not be built from a null pointer, so a shape without a model is
        // compared as an empty string.
        EXPECT_EQ(shape->model ? std::string(shape->model) : std::string(), c.model ? std::string(c.model) : "");
        EXPECT_EQ(shape->lift, c.lift) << c.type;
    }
    // The table covers types 0 to 9; a type on either side of that range gives null and not some
    // default shape.
    EXPECT_EQ(efEffect::ProjectileShapeOf(10), nullptr);
    EXPECT_EQ(efEffect::ProjectileShapeOf(-1), nullptr);

    auto* p1 = Straight(1, 0.5, 2);
    EXPECT_EQ(p1->kind, 5);
    EXPECT_TRUE(p1->registered());
    ASSERT_NE(p1->sprite, nullptr);
    // The sprite belongs to the projectile and stays out of the table, so the table does not step
    // it as well.
    EXPECT_FALSE(p1->sprite->registered());
    EXPECT_EQ(p1->sprite->initial.color, 0xFF6464C8u);
    EXPECT_EQ(p1->sprite->initial.size.x, 3.0f);
    EXPECT_EQ(p1->sprite->kind, 5);
    EXPECT_DOUBLE_EQ(p1->sprite->duration, 0.5);
    delete p1;

    auto* p0 = Straight(0, 0.5);
    EXPECT_EQ(p0->kind, 0);
    EXPECT_EQ(p0->sprite, nullptr);
    delete p0;

    // Type 8: cell (3, 55)-(54, 93), width factor 1.4: 51 x 38 pixels.
    auto* p8 = Straight(8, 0.5, 2);
    ASSERT_NE(p8->sprite, nullptr);
    EXPECT_EQ(p8->sprite->kind, 0);
    EXPECT_FLOAT_EQ(p8->sprite->initial.size.x, 2.8f);
    // The height follows the cell's proportions: 2 x 1.4 = 2.8 wide, and 2.8 x 38 / 51 is about
    // 2.09 high.
    EXPECT_FLOAT_EQ(p8->sprite->initial.size.y, 2.8f * 38 / 51);
    EXPECT_FLOAT_EQ(p8->sprite->initial.pivot.y, 0.8f);
    // Pixel positions are divided by 128 to give texture coordinates, so the left edge is 3 / 128,
    // about 0.023.
    EXPECT_FLOAT_EQ(p8->sprite->initial.rect[0], 3 / 128.0f);
    EXPECT_FLOAT_EQ(p8->sprite->initial.rect[1], 55 / 128.0f);
    EXPECT_FLOAT_EQ(p8->sprite->initial.rect[2], 54 / 128.0f);
    EXPECT_FLOAT_EQ(p8->sprite->initial.rect[3], 93 / 128.0f);
    delete p8;
}

TEST_F(ProjectileTest, PathBendsThroughTheMiddleAndStaysStraightWhenCollinear) {
    const D3DXVECTOR3 s(0, 0, 0), m(4, 4, 0), e(8, 0, 0);
    efEffect::CProjectile arc(0, 1.0, &s, &m, &e, 1);
    Near(arc.PathPoint(0), s);
    // The middle point lies on the path itself; it is not just a control point that pulls the
    // curve towards it.
    Near(arc.PathPoint(0.5f), m);
    Near(arc.PathPoint(1), e);
    // k = (2, 0, 0); first half control (2, 4, 0) at s = 0.5: (2, 3, 0).
    Near(arc.PathPoint(0.25f), {2, 3, 0});
    // The second half mirrors the first. With its control at (6, 4, 0), the quarter, half and
    // quarter weights give x = 1 + 3 + 2 = 6 and y = 1 + 2 + 0 = 3.
    Near(arc.PathPoint(0.75f), {6, 3, 0});

    auto* line = Straight(0, 1.0);
    for (float u : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
        // On a straight path the position must grow evenly with u, also across the joint of the
        // two halves at 0.5.
        Near(line->PathPoint(u), {8 * u, 0, 0});
        Near(line->FlightDirection(u), {1, 0, 0});
    }
    delete line;
}

TEST_F(ProjectileTest, ArrowRollsThirtyTwoHalfTurnsAndLiftsTowardsTheFifth) {
    auto* a = Straight(0, 0.5, 2);
    // u = 1/64: the roll 32 pi u = pi / 2. The model point (1, 0, 0) is lifted
    // by 3 (1 - 0.8 u), scaled by 2, rolled about the model's y axis, which is
    // turned onto +x, and carried to the path point (8 u, 0, 0).
    const double t = 0.5 / 64;
    EXPECT_TRUE(Step(a, 0, t));
    const float u = 1 / 64.0f, lift = 3 * (1 - 0.8f * u);
    // Here lift = 3 x (1 - 0.0125) = 2.9625, so x = 0.125 + 5.925 = 6.05. The roll has carried the
    // model's sideways unit, doubled by the size, to z = -2.
    Near(Placed(a, {1, 0, 0}), {8 * u + 2 * lift, 0, -2}, 1e-3f);
    // At arrival the offset along the flight is 0.2 x lift x size.
    EXPECT_TRUE(Step(a, t, 0.5));
    Near(Placed(a, {0, 0, 0}), {8 + 0.2f * 3 * 2, 0, 0}, 1e-3f);
    delete a;
}

TEST_F(ProjectileTest, ShurikenSpinsEightHalfTurnsFlat) {
    auto* s = Straight(4, 0.5);
    // u = 1/16: the spin 8 pi u = pi / 2 about the vertical; no lift.
    EXPECT_TRUE(Step(s, 0, 0.5 / 16));
    // The path has reached x = 8 / 16 = 0.5, and the quarter turn puts this point one unit behind
    // it, at -0.5.
    Near(Placed(s, {1, 0, 0}), {0.5f - 1, 0, 0}, 1e-3f);
    Near(Placed(s, {0, 1, 0}), {0.5f, 1, 0}, 1e-3f);  // stays upright
    delete s;
}

TEST_F(ProjectileTest, LaunchSoundsAndEndsByType) {
    struct Case {
        int32_t type;
        std::vector<std::string> launch;
        bool bursts;
    };
    for (const Case& c : {Case{0, {}, false}, Case{1, {"ef933", "ef037"}, false}, Case{2, {"ef044", "ef037"}, true},
                          Case{6, {}, false}, Case{7, {}, true}}) {
        // Empties the table between cases. An explosion left over from type 2 would otherwise fail
        // the check, in a later case, that nothing has burst yet.
        DeleteAllEffects();
        auto* p = Straight(c.type, 0.5);
        // Drops whatever the constructor played, so the launch sounds checked below must come from
        // the two short steps, and once in total.
        ForgetSounds();
        EXPECT_TRUE(Step(p, 0, 0.005));
        EXPECT_TRUE(Step(p, 0.005, 0.015));
        EXPECT_EQ(Sounds(), c.launch) << c.type;
        EXPECT_TRUE(Step(p, 0.015, 0.49));
        EXPECT_TRUE(InTable<efEffect::CExplode>().empty());
        ForgetSounds();
        const bool at_life = Step(p, 0.49, 0.5);
        // Bursting types end on reaching their life. The others answer true here and stay for a
        // further 0.2 s, still there at 0.69 and gone by 0.71.
        EXPECT_EQ(at_life, !c.bursts) << c.type;
        if (c.bursts) {
            ASSERT_EQ(InTable<efEffect::CExplode>().size(), 1u) << c.type;
            const efEffect::CExplode* x = InTable<efEffect::CExplode>()[0];
            EXPECT_EQ(x->duration, c.type == 2 ? 0.1 : 0.8);
            // The explosion is centred one unit above the end of the path at (8, 0, 0).
            EXPECT_EQ(x->centre, D3DXVECTOR3(8, 1, 0));
            const std::vector<std::string> burst =
                c.type == 2 ? std::vector<std::string>{"ef803"} : std::vector<std::string>{"ef060", "ef061"};
            EXPECT_EQ(Sounds(), burst);
        } else {
            EXPECT_TRUE(Step(p, 0.5, 0.69));
            EXPECT_FALSE(Step(p, 0.69, 0.71)) << c.type;
        }
        delete p;
    }
    EXPECT_EQ(Count("circle_04"), 1u);  // the type-2 burst's ring
}

TEST_F(ProjectileTest, GlowingArrowTrailsOnceForEachTickCrossed) {
    auto* p = Straight(1, 1.0);
    EXPECT_TRUE(Step(p, 0, 0.01));
    const size_t balls = Count("ball_02"), crosses = Count("cross_00");
    EXPECT_EQ(balls, 0u);
    // (0.01, 0.05] crosses 0.02 and 0.04.
    EXPECT_TRUE(Step(p, 0.01, 0.05));
    EXPECT_EQ(Count("ball_02"), 2u);
    EXPECT_EQ(Count("cross_00"), crosses + 4);
    for (CBillboard* b : PlacedOf("cross_00")) {
        EXPECT_EQ(b->depth_test, 0);
        EXPECT_EQ(Fn(b, kTrackPosition), &TrackBallistic);
        EXPECT_EQ(P2(b, kTrackPosition)[1], -30.0f);
    }
    const CBillboard* glow = PlacedOf("ball_02")[0];
    EXPECT_EQ(glow->initial.color, 0xC86464C8u);
    EXPECT_DOUBLE_EQ(glow->duration, 0.7);
    delete p;
}

TEST_F(ProjectileTest, SheetSpriteIsDrawnAtThePlacement) {
    auto* p = Straight(6, 1.0);
    ASSERT_NE(p->sprite, nullptr);
    EXPECT_TRUE(Step(p, 0, 0.25));
    EXPECT_TRUE(p->Draw());
    // A quarter of the path is x = 8 x 0.25 = 2. The check follows Draw, by which time the sprite
    // must have been given the projectile's place.
    Near(p->sprite->position, {2, 0, 0});
    EXPECT_EQ(p->sprite->time, 0.0);  // its own tracks are never run
    delete p;
}

// ---- the machine gun

TEST_F(ProjectileTest, MachineGunEntersTheTableUnlessAHolderTakesIt) {
    const D3DXVECTOR3 at(1, 2, 3);
    auto* g = new efEffect::CMachineGun(0.4, at, -1, 0.5f, 10, -0.1);
    // Nobody holds it: it is registered, so it is stepped and freed.
    EXPECT_TRUE(g->registered());
    EXPECT_EQ(g->kind, 5);
    EXPECT_EQ(g->time, -0.1);
    // The shot is heard at construction, although the clock still stands at -0.1.
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef044"});
    ASSERT_NE(g->tracker, nullptr);
    EXPECT_FALSE(g->tracker->registered());
    EXPECT_EQ(g->tracker->initial.pivot.x, 1.0f);
    EXPECT_EQ(g->tracker->initial.color, 0xC8FFFFFFu);
    EXPECT_EQ(P1(g->tracker, kTrackSize)[0], 10.0f);
    ASSERT_EQ(Count("ball_03"), 1u);
    CBillboard* bullet = PlacedOf("ball_03")[0];
    EXPECT_EQ(bullet->depth_test, 0);
    // Direction -1 takes the bullet 10 units towards -x, from 1 to -9.
    EXPECT_EQ(P1(bullet, kTrackPosition)[0], 1 - 10.0f);
    // Taken before the run, because the gun is freed during it. The handle can still be looked up
    // afterwards, while g may no longer be used.
    const EffectHandle handle = g->handle();
    const effecttest::ClassRun run = effecttest::RunUntilGone(handle, 0.05);
    EXPECT_FALSE(FindEffect(handle));
    // The end is noticed at a frame boundary, so it may be off by one 0.05 s frame and a little
    // rounding.
    EXPECT_NEAR(run.end_time, 0.4, 0.051);

    auto* held = new efEffect::CMachineGun(0.4, at, 1, 0.5f, 10, 0, true);
    EXPECT_FALSE(held->registered());
    EXPECT_TRUE(held->Update(0));
    // Sets the clock by hand to the end of the life; the next Update must then report the end.
    held->time = 0.4;
    EXPECT_FALSE(held->Update(0.1));
    delete held;
}

TEST_F(ProjectileTest, MachineGunRectIsTheHalfBehindTheBullet) {
    const D3DXVECTOR3 at(0, 0, 10);
    for (float d : {-1.0f, 1.0f}) {
        auto* g = new efEffect::CMachineGun(1.0, at, d, 2, 8, 0, true);
        Step(g, 0, 0.5);
        EffectRect full;
        g->tracker->GetScreenRect(&full);
        std::vector<EffectRect> rects;
        g->AddScreenRect(rects);
        ASSERT_EQ(rects.size(), 1u);
        const float h = full.bottom - full.top, middle = (full.left + full.right) / 2;
        EXPECT_FLOAT_EQ(rects[0].top, full.top + 0.2f * h);
        EXPECT_FLOAT_EQ(rects[0].bottom, full.bottom - 0.2f * h);
        // The kept half lies behind the direction of flight. With a tracker from 100 to 300,
        // flying left keeps 200 to 300 and flying right keeps 100 to 200.
        EXPECT_FLOAT_EQ(rects[0].left, d < 0 ? middle : full.left);
        EXPECT_FLOAT_EQ(rects[0].right, d < 0 ? full.right : middle);
        delete g;
    }
}

// ---- the rail gun and the laser

TEST_F(ProjectileTest, RailgunBeamPulsesAndScrolls) {
    const D3DXVECTOR3 at(0, 1, 0);
    auto* r = new efEffect::CRailgun(1.0, at, -1, 2, 10, 1, 0);
    EXPECT_EQ(r->kind, 16);
    ASSERT_NE(r->tracker, nullptr);
    // The pivot has the opposite sign to the direction: 1 for a beam to the left, -1 for the one
    // to the right below. The rotation changes sign in the same way.
    EXPECT_EQ(r->tracker->initial.pivot.x, 1.0f);
    EXPECT_EQ(Curve(r->tracker, kTrackSize), &EasePlateau05_90);
    EXPECT_FLOAT_EQ(P1(r->tracker, kTrackSize)[1], 3.5f);
    ASSERT_EQ(Count("beam_00"), 1u);
    CBillboard* beam = PlacedOf("beam_00")[0];
    EXPECT_FLOAT_EQ(beam->initial.rotation, 1.5707964f);
    EXPECT_EQ(beam->initial.pivot.y, -1.0f);
    EXPECT_FLOAT_EQ(beam->initial.rect[3], 2 / 40.0f);
    EXPECT_EQ(beam->depth_test, 0);
    EXPECT_EQ(Fn(beam, kTrackRect), &TrackRateVec4);
    EXPECT_EQ(P1(beam, kTrackRect)[1], -5.0f);
    EXPECT_EQ(P1(beam, kTrackSize)[0], 5.0f);
    delete r;

    auto* right = new efEffect::CRailgun(1.0, at, 1, 2, 10, 0, 1);
    EXPECT_EQ(Count("beam_02"), 1u);
    EXPECT_EQ(right->tracker->initial.pivot.x, -1.0f);
    EXPECT_FLOAT_EQ(PlacedOf("beam_02")[0]->initial.rotation, -1.5707964f);
    delete right;
}

TEST_F(ProjectileTest, RailgunMakesRingsOnlyDuringNinetyPercentOfItsLife) {
    const D3DXVECTOR3 at(0, 0, 0);
    auto* r = new efEffect::CRailgun(1.0, at, 1, 1, 10, 0, 1);
    EXPECT_TRUE(r->Update(0));
    // Starting at 0.01 keeps the steps off the 0.05 s marks. Each step then crosses one mark, such
    // as 0.05 in (0.01, 0.06], and no rounding can move a mark into the next step.
    double t = 0.01, before = 0;
    r->time = t;
    EXPECT_TRUE(r->Update(t));
    bool alive = true;
    // The limit of 30 steps, up to 1.51 s, stops the loop should the beam fail to end. It is
    // expected to end at k = 20, where t = 1.01.
    for (int k = 1; alive && k <= 30; ++k) {
        before = t;
        t = 0.01 + 0.05 * k;
        alive = Step(r, before, t);
    }
    EXPECT_FALSE(alive);  // ends with its tracker
    // Boundaries 0.05 ... 0.90: 18 ring pairs.
    EXPECT_EQ(Count("circle_02"), 18u);
    const auto models = Models();
    ASSERT_EQ(models.size(), 18u);
    EXPECT_EQ(models[0]->params.color0, 0x64643296u);
    EXPECT_FALSE(models[0]->depth_test);
    EXPECT_FALSE(models[0]->cull_back);
    EXPECT_EQ(models[0]->params.scale, D3DXVECTOR3(0.7f * 8, 4 * 8, 0.7f * 8));
    EXPECT_EQ(PlacedOf("circle_02")[0]->initial.color, 0x78643296u);
    EXPECT_EQ(Curve(PlacedOf("circle_02")[0], kTrackSize), &t_sqrt2);
    delete r;
}

TEST_F(ProjectileTest, LaserLongStepMakesSeveralRingsUpToNinetyPercent) {
    const D3DXVECTOR3 at(0, 0, 0);
    auto* l = new efEffect::CLaser(1.0, at, 0, 1, 10, 0);
    ASSERT_EQ(Count("beam_02"), 1u);
    EXPECT_EQ(PlacedOf("beam_02")[0]->initial.pivot.y, 1.0f);
    EXPECT_TRUE(Step(l, 0, 0.01));
    // (0.01, 0.31] crosses six boundaries.
    EXPECT_TRUE(Step(l, 0.01, 0.31));
    EXPECT_EQ(Count("circle_02"), 6u);
    // (0.5, 1.2] crosses 14, but those past 0.9 are not made: i = 0 ... 8.
    EXPECT_TRUE(Step(l, 0.31, 0.5));
    const size_t before = Count("circle_02");
    // The limit is applied ring by ring: the step that ends the laser still makes its nine rings
    // before it returns false.
    EXPECT_FALSE(Step(l, 0.5, 1.2));
    EXPECT_EQ(Count("circle_02"), before + 9);
    const auto models = Models();
    // Stops the test here if nothing was made, since back() on an empty vector is undefined.
    ASSERT_FALSE(models.empty());
    EXPECT_TRUE(models.back()->depth_test);
    EXPECT_EQ(models.back()->params.color0, 0x64C86432u);
    EXPECT_TRUE(models.back()->aim);
    // Angle 0 points the laser along +z, and the ring models are aimed along the same axis.
    EXPECT_NEAR(models.back()->axis.z, 1.0f, 1e-6f);
    delete l;
}

// ---- the morning shot

TEST_F(ProjectileTest, MorningShotDropsThePanAndBurstsTwice) {
    const D3DXVECTOR3 target(1, 0, 2);
    auto* a = new efEffect::CMorningShot(&target, 2);
    ASSERT_EQ(Count("frypan"), 1u);
    CBillboard* pan = PlacedOf("frypan")[0];
    EXPECT_EQ(pan->initial.position, D3DXVECTOR3(1, 40, 2));
    EXPECT_EQ(pan->kind, 0);
    // The pan is placed 40 units up and its track brings it down to y = 0, the height of the
    // target.
    EXPECT_EQ(P1(pan, kTrackPosition)[1], 0.0f);
    EXPECT_TRUE(Step(a, 0, 0.49));
    EXPECT_TRUE(Sounds().empty());
    EXPECT_TRUE(Step(a, 0.49, 0.51));
    // Three violet and two white growing rings (the impact rings come beside them).
    std::vector<double> violet, white;
    // The impact rings use these textures too, so the colour picks out the growing ones. Their
    // negative start times spread them out, 0.05 s apart for the violet and 0.08 s for the white.
    for (CBillboard* b : PlacedOf("circle_11"))
        if (b->initial.color == 0x50644BC8u) violet.push_back(b->time);
    for (CBillboard* b : PlacedOf("circle_04"))
        if (b->initial.color == 0x50FFFFFFu) white.push_back(b->time);
    EXPECT_EQ(violet, (std::vector<double>{0, -0.05, -0.10}));
    EXPECT_EQ(white, (std::vector<double>{0, -0.08}));
    EXPECT_EQ(Sounds().size(), 7u);
    // The count now covers the pan and the whole first burst. Nothing may be added until the
    // second mark, which lies between 0.6 and 0.63.
    const size_t after_first = placed.size();
    EXPECT_TRUE(Step(a, 0.51, 0.6));
    EXPECT_EQ(placed.size(), after_first);
    // The second burst and the end fall into the same update, so the billboards must be placed
    // before it returns false.
    EXPECT_FALSE(Step(a, 0.6, 0.63));
    const size_t one_burst = placed.size() - after_first;
    EXPECT_GT(one_burst, 0u);
    delete a;

    // One update across both marks: both bursts, the sounds once, the end.
    placed.clear();
    ForgetSounds();
    auto* b = new efEffect::CMorningShot(&target, 2);
    EXPECT_FALSE(Step(b, 0, 0.7));
    // Seven is also the count after the first burst alone, so the second burst is silent.
    EXPECT_EQ(Sounds().size(), 7u);
    // Ties the single long step to the small ones: it must place as many billboards as the pan,
    // the first burst and the second burst did together.
    EXPECT_EQ(placed.size(), after_first + one_burst);
    delete b;
}

}  // namespace
