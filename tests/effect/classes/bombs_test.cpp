/*
 * Follows a chain of effects in which one makes the next: a bomb lays ground marks and then fires,
 * a fire turns into a meteor when it burns out, and a meteor lands in a blast. A separate effect
 * throws rings, sparks and smoke. Objects are stepped by hand over intervals that straddle a
 * threshold, and what they make is looked up in the effect table or among the recorded billboards.
 * A false return marks the end of an effect, but the tests still delete the ones they made. Passes
 * that repeat a scene first clear what the last one left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/classes/bombs.h"
#include "effect/classes/explode_strike.h"
#include "effect/classes/combo_hits.h"
#include "effect/effect_lightning.h"
#include "effect/effect_model.h"
#include "tests/effect/classes/class_support.h"

namespace {

class BombTest : public effecttest::ClassTest {
protected:
    // Keeps the order of placement, so an index into the result tells earlier billboards of a
    // texture from later ones.
    std::vector<CBillboard*> PlacedOf(const std::string& texture) const {
        std::vector<CBillboard*> out;
        for (const effecttest::PlacedBillboard& p : placed)
            if (p.texture == texture) out.push_back(p.billboard);
        return out;
    }
    static efEffect::MolotovRecord Molotov(const D3DXVECTOR3* at, float ring, double interval, int32_t count) {
        efEffect::MolotovRecord r;
        // The record keeps the address and not a copy, so the caller's vector must still exist
        // when the effect is built from it.
        r.position = at;
        r.size = 1;
        r.ring_size = ring;
        r.spark_interval = interval;
        r.spark_life = 0.8;
        r.spark_size = 0.5f;
        r.spark_speed = 2;
        r.spark_count = count;
        r.colour = 0xC8C85032u;
        r.spark_colour = 0xFFFFC864u;
        return r;
    }
};

TEST_F(BombTest, GroundMarkShrinksAndWarms) {
    const D3DXVECTOR3 p(1, 0, 2);
    auto* bomb = new efEffect::CBrisaBomb(2.0, &p, 3);
    EXPECT_EQ(bomb->kind, 16);
    EXPECT_TRUE(bomb->registered());
    ASSERT_EQ(Count("s_ring0"), 1u);
    CBillboard* mark = PlacedOf("s_ring0")[0];
    EXPECT_EQ(mark->initial.position, D3DXVECTOR3(1, 0.1f, 2));
    // The mark starts at six times the bomb's radius, 6 x 3 = 18, and its size track below brings
    // it down to the radius itself, 3.
    EXPECT_EQ(mark->initial.size.x, 18.0f);
    EXPECT_EQ(mark->initial.color, 0xB4286408u);
    EXPECT_DOUBLE_EQ(mark->duration, 2.0);
    EXPECT_EQ(Curve(mark, kTrackColor), &EaseRampFrom20);
    EXPECT_EQ(P1(mark, kTrackColor)[3], 1.0f);
    EXPECT_EQ(Curve(mark, kTrackSize), &EaseSqrtIn20);
    EXPECT_EQ(P1(mark, kTrackSize)[0], 3.0f);
    EXPECT_FLOAT_EQ(P1(mark, kTrackRotation)[0], 0.2199f);
    // At 0.2 L the second ring.
    EXPECT_TRUE(Step(bomb, 0, 0.39));
    EXPECT_EQ(Count("s_ring0"), 1u);
    // The bomb is given 2 s, so 0.2 of it is 0.4 s, between the two steps.
    EXPECT_TRUE(Step(bomb, 0.39, 0.41));
    ASSERT_EQ(Count("s_ring0"), 2u);
    CBillboard* ring = PlacedOf("s_ring0")[1];
    EXPECT_EQ(ring->initial.color, 0x50286408u);
    EXPECT_EQ(Curve(ring, kTrackSize), &t_sqrt);
    EXPECT_FLOAT_EQ(P1(ring, kTrackSize)[0], 5.4f);
    delete bomb;
}

TEST_F(BombTest, OneBombMakesThirtyThreeFiresAndThroughThemThirtyThreeMeteors) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* bomb = new efEffect::CBrisaBomb(1.0, &p, 10);
    EXPECT_TRUE(Step(bomb, 0, 0.29));
    EXPECT_TRUE(InTable<efEffect::CBrisaBombFire>().empty());
    // The bomb is over in the same update that makes its fires, at 0.3 of its length. From there
    // on the fires run by themselves.
    EXPECT_FALSE(Step(bomb, 0.29, 0.31));
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef063", "ef064", "ef077"}));
    const auto fires = InTable<efEffect::CBrisaBombFire>();
    ASSERT_EQ(fires.size(), 33u);
    int loud = 0, quiet = 0;
    for (const auto* f : fires) {
        loud += f->loud;
        quiet += f->quiet;
    }
    EXPECT_EQ(loud, 17);
    // The one quiet fire is the centre, which is loud as well. That leaves sixteen loud ones among
    // the thirty-two around it.
    EXPECT_EQ(quiet, 1);
    // The first outer fire at angle 0, radius b; the first inner at b / 2.
    EXPECT_EQ(fires[0]->position, D3DXVECTOR3(10, 0, 0));
    EXPECT_EQ(fires[1]->position, D3DXVECTOR3(5, 0, 0));
    EXPECT_FLOAT_EQ(fires[0]->size, 1.0f);
    EXPECT_GE(fires[0]->burn_time, 0.3);
    EXPECT_LT(fires[0]->burn_time, 0.7);
    const auto* centre = fires.back();
    EXPECT_EQ(centre->position, p);
    // The outer fires burn for less than 0.7 s, so the centre at 0.8 s is the last to go out.
    EXPECT_DOUBLE_EQ(centre->burn_time, 0.8);
    EXPECT_FLOAT_EQ(centre->size, 3.0f);
    EXPECT_TRUE(centre->quiet && centre->loud);

    for (auto* f : fires) {
        EXPECT_TRUE(f->Update(0));
        // Moves the clock straight to the end of the burn, so one update carries the fire over its
        // end and makes its meteor. The fires were collected beforehand, so the new table entries
        // don't disturb the loop.
        f->time = f->burn_time;
        EXPECT_FALSE(f->Update(f->burn_time));
    }
    const auto meteors = InTable<efEffect::CBrisaBombMeteo>();
    ASSERT_EQ(meteors.size(), 33u);
    int loud_meteors = 0, falling = 0;
    for (const auto* m : meteors) {
        loud_meteors += m->loud;
        falling += m->from_above;
        EXPECT_DOUBLE_EQ(m->life, 1.0);
        EXPECT_EQ(m->height, 30.0f);
    }
    EXPECT_EQ(loud_meteors, 17);
    EXPECT_EQ(falling, 1);
    // A meteor has 0.7 of its fire's size. The meteors come in the order of their fires, so the
    // last one belongs to the centre of size 3 and measures 2.1.
    EXPECT_FLOAT_EQ(meteors.back()->size, 0.7f * 3);
    delete bomb;
}

TEST_F(BombTest, FireEmbersUnlessQuietAndGlowsHalfASecondBeforeItsEnd) {
    const D3DXVECTOR3 p(0, 0, 0);
    for (uint8_t quiet : {0, 1}) {
        placed.clear();
        auto* f = new efEffect::CBrisaBombFire(1.0, p, 2, quiet, 0);
        EXPECT_TRUE(f->Update(0));
        EXPECT_TRUE(Step(f, 0, 0.49));
        const size_t embers = placed.size();
        EXPECT_EQ(embers == 0, quiet == 1) << int(quiet);
        EXPECT_EQ(Count("ball_03"), 0u);
        // The glow is due half a second before the end: 1.0 - 0.5 = 0.5 s, between these two
        // steps.
        EXPECT_TRUE(Step(f, 0.49, 0.51));
        size_t glows = 0;
        // The glow is picked out by its colour, because other billboards may use the same texture.
        for (CBillboard* b : PlacedOf("ball_03")) glows += b->initial.color == 0xFFC86432u;
        EXPECT_EQ(glows, 1u);
        EXPECT_TRUE(InTable<efEffect::CBrisaBombMeteo>().empty());
        EXPECT_FALSE(Step(f, 0.51, 1.0));
        const auto meteors = InTable<efEffect::CBrisaBombMeteo>();
        ASSERT_EQ(meteors.size(), 1u);
        EXPECT_EQ(meteors[0]->from_above, quiet);
        EXPECT_FLOAT_EQ(meteors[0]->size, 1.4f);
        // The meteor must go before the next pass, which again expects to find exactly one in the
        // table.
        delete meteors[0];
        delete f;
    }
}

TEST_F(BombTest, MeteorFromAboveHoldsItsBeamAtTheRaisedPointForHalfItsFlight) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* m = new efEffect::CBrisaBombMeteo(1.0, &p, 2, 30, 1, 1);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef933"});
    CEffectBeam* beam = m->Beam();
    ASSERT_NE(beam, nullptr);
    EXPECT_TRUE(beam->registered());
    EXPECT_EQ(beam->color, 0xFFB47832u);
    EXPECT_EQ(beam->u_left, 0.5f);
    EXPECT_EQ(beam->u_right, 0.75f);
    EXPECT_FALSE(beam->depth_test);
    ASSERT_EQ(beam->point_count(), 1);
    EXPECT_EQ(beam->points[0], D3DXVECTOR3(0, 30, 0));
    ASSERT_EQ(beam->billboards.size(), 1u);
    EXPECT_DOUBLE_EQ(beam->billboards[0]->duration, 1.6);
    // The beam's billboard lasts 0.6 s longer than the flight. The landing at 1 s is therefore 1 /
    // 1.6 = 0.625 of its life, and that is the second value of its alpha track.
    EXPECT_FLOAT_EQ(P2(beam->billboards[0], kTrackAlpha)[0], float(1.0 / 1.6));

    EXPECT_TRUE(Step(m, 0, 0.25));
    EXPECT_TRUE(Step(m, 0.25, 0.45));
    EXPECT_EQ(beam->point_count(), 1);
    // Second half: the head falls from the height, a point per 1/60 s.
    EXPECT_TRUE(Step(m, 0.45, 0.75));
    EXPECT_GT(beam->point_count(), 1);
    // The height follows half a sine wave over the flight. At half time it is the full 30, the
    // point where the beam was held, so the fall starts without a jump; at 0.75 it is 30 x 0.707 =
    // 21.2.
    const float h = 30 * std::fabs(std::sin(3.1415927f * 0.75f));
    EXPECT_NEAR(beam->points[beam->last_index].y, h, 1e-3f);
    EXPECT_EQ(beam->points[beam->last_index].x, 0.0f);

    // The landing from above: two glows and the explosion with its flash.
    EXPECT_TRUE(InTable<efEffect::CExplosion>().empty());
    EXPECT_TRUE(Step(m, 0.75, 1.01));
    const auto blasts = InTable<efEffect::CExplosion>();
    ASSERT_EQ(blasts.size(), 1u);
    EXPECT_EQ(blasts[0]->size, 10.0f);
    EXPECT_EQ(blasts[0]->flash_alpha, 1.0f);
    EXPECT_EQ(blasts[0]->sound, 1);
    EXPECT_EQ(blasts[0]->centre, D3DXVECTOR3(0, 0.1f, 0));
    EXPECT_EQ(Count("circle_11"), 1u);
    EXPECT_TRUE(InTable<efEffect::CExplode>().empty());
    EXPECT_TRUE(Step(m, 1.01, 1.59));
    // The meteor ends at 1.6 s, together with its beam's billboard and well after the blast.
    EXPECT_FALSE(Step(m, 1.59, 1.61));
    delete m;
}

TEST_F(BombTest, LeapingMeteorLandsInAnExplodeAndIsLoudOnlyWhenAsked) {
    const D3DXVECTOR3 p(0, 0, 0);
    for (uint8_t loud : {0, 1}) {
        // Empties the table so that the single explode expected below can't be one from the pass
        // before.
        DeleteAllEffects();
        ForgetSounds();
        auto* m = new efEffect::CBrisaBombMeteo(1.0, &p, 2, 30, 0, loud);
        EXPECT_TRUE(Step(m, 0, 0.25));
        CEffectBeam* beam = m->Beam();
        ASSERT_NE(beam, nullptr);
        EXPECT_GT(beam->point_count(), 1);  // leaps from the start
        EXPECT_NEAR(beam->points[beam->last_index].y, 30 * std::sin(3.1415927f * 0.25f), 1e-3f);
        // Sounds from the flight are dropped, which leaves those of the landing to count. The
        // count must then equal the flag, 0 or 1.
        ForgetSounds();
        EXPECT_TRUE(Step(m, 0.25, 1.0));
        ASSERT_EQ(InTable<efEffect::CExplode>().size(), 1u);
        EXPECT_EQ(InTable<efEffect::CExplode>()[0]->duration, 0.5);
        EXPECT_EQ(InTable<efEffect::CExplode>()[0]->colour, D3DCOLOR(0x8CC85032u));
        EXPECT_EQ(Played("ef060"), loud);
        EXPECT_EQ(Played("ef061"), loud);
        EXPECT_TRUE(InTable<efEffect::CExplosion>().empty());
        delete m;
    }
}

TEST_F(BombTest, MeteorOutlivedByNothingWhenItsBeamIsGone) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* m = new efEffect::CBrisaBombMeteo(1.0, &p, 2, 30, 0, 0);
    // Once the beam is deleted the lookup gives null, so code using it has to test the result each
    // time. The steps below cross the landing and the end without a beam.
    DeleteEffect(m->beam);
    EXPECT_EQ(m->Beam(), nullptr);
    EXPECT_TRUE(Step(m, 0, 0.5));
    EXPECT_TRUE(Step(m, 0.5, 1.2));
    EXPECT_FALSE(Step(m, 1.2, 1.7));
    delete m;
}

TEST_F(BombTest, MolotovMakesAtMostTwoRings) {
    const D3DXVECTOR3 p(0, 0, 0);
    auto* m = new efEffect::CMolotov(Molotov(&p, 5, 0.1, 3));
    EXPECT_TRUE(m->Update(0));
    // One long step across 0.1 ... 0.4: still only two rings, and three sparks.
    EXPECT_TRUE(Step(m, 0, 0.45));
    EXPECT_EQ(m->rings_made, 2);
    EXPECT_EQ(Count("circle_18"), 2u);
    const auto models = Models();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0]->params.scale, D3DXVECTOR3(0.3f * 13, 10, 0.3f * 13));
    // The colour's alpha 0xC8 is 200, and 200 x 0.625 = 125.
    EXPECT_EQ(AlphaOf(models[0]->params.color0), uint32_t(200 * 0.625f));
    EXPECT_FALSE(models[0]->cull_back);
    EXPECT_EQ(models[0]->kind, 5);
    EXPECT_EQ(m->sparks_made, 3);
    size_t sparks = 0;
    // Sparks share their texture with other billboards, so they are recognised by the bouncing
    // function on their position track.
    for (CBillboard* b : PlacedOf("ball_03")) sparks += Fn(b, kTrackPosition) == &TrackBounceHop;
    EXPECT_EQ(sparks, 3u);
    EXPECT_FALSE(Step(m, 0.45, 0.5));
    delete m;

    // No ring size, no rings; a spark interval past 0.5 s, no sparks; kind 3 with the flag.
    placed.clear();
    auto r = Molotov(&p, 0, 0.6, 10);
    r.kind_flag = 1;
    auto* quiet = new efEffect::CMolotov(r);
    EXPECT_TRUE(quiet->Update(0));
    double t = 0;
    bool alive = true;
    // The limit on t lets a molotov that fails to end show up as a failed check after the loop
    // instead of a hang.
    while (alive && t < 1) {
        const double before = t;
        t += 0.05;
        alive = Step(quiet, before, t);
    }
    EXPECT_FALSE(alive);
    EXPECT_EQ(quiet->rings_made, 0);
    EXPECT_EQ(quiet->sparks_made, 0);
    // Makes sure there is smoke to look at; without it the loop over the kinds would pass on an
    // empty list.
    EXPECT_GT(Count("smoke_00"), 0u);
    for (CBillboard* b : PlacedOf("smoke_00")) EXPECT_EQ(b->kind, 3);
    delete quiet;
}

}  // namespace
