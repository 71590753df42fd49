// Uppers and the twinkle burst: the upper's rings and sparks on their grids
// to the sixtieth spark at either frame rate, their shape and colours, the
// rainbow cycle going on from one upper to the next (reset before each
// test), the knock-up hit's parts, burst chain and rays, and the twinkle
// burst's sprites and late sparks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/classes/smoke_wind.h"
#include "effect/classes/uppers.h"
#include "effect/effect_model.h"
#include "tests/effect/classes/class_run_support.h"
#include "tests/effect/classes/class_support.h"

namespace {

using efEffect::CTwinkleBom;
using efEffect::CUpper;
using efEffect::CUpperHitEx;

// The rainbow counters are static members of CUpper, so they outlive each upper and would carry
// one test's colours into the next. Resetting them in TearDown as well leaves them at their start
// for whatever runs afterwards.
class UppersTest : public effecttest::EffectClassRunTest {
protected:
    void SetUp() override {
        EffectClassRunTest::SetUp();
        CUpper::ResetRainbowCycles();
    }
    void TearDown() override {
        CUpper::ResetRainbowCycles();
        EffectClassRunTest::TearDown();
    }
    const D3DXVECTOR3 p{1, 0, 2};
};

TEST_F(UppersTest, AnUpperMakesSixtySparksAndARingEveryTwentiethOfASecondAtEitherFrameRate) {
    // Both frame lengths are exact binary fractions, so the summed times carry no rounding error
    // and the two runs can be compared exactly.
    for (const double dt : {1.0 / 64, 1.0 / 32}) {
        // Each pass counts from nothing, so the first run's sparks, rings and sounds must be
        // cleared before the next upper is made.
        placed.clear();
        DeleteAllEffects();
        ForgetSounds();
        auto* u = new CUpper(&p, 1.0f, 0xC8C83232u, 1.0f, 1, 5);
        EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef064", "ef109", "ef802"}));
        // The sixtieth spark falls due at 60 x 0.005 = 0.3. The first frame at or after that is
        // 20/64 or 10/32, which is 0.3125 both times.
        EXPECT_DOUBLE_EQ(effecttest::StepByHand(u, dt), 0.3125) << dt;  // the 0.005-s grid reaches 60 after 0.3
        EXPECT_EQ(u->sparks_made, 60) << dt;
        EXPECT_EQ(PlacedOf("ball_02").size(), 60u) << dt;
        EXPECT_EQ(Models().size(), 6u) << dt;  // 0.05 ... 0.3
    }
}

TEST_F(UppersTest, ARingStandsUpTurningAndFadesAndAHeightFactorOfZeroIsOne) {
    auto* u = new CUpper(&p, 2.0f, 0xC8643296u, 0.0f, 0, 5);
    EXPECT_FLOAT_EQ(u->height_factor, 1.0f);
    EXPECT_FALSE(u->rainbow());
    // The fifth argument is 0 here and 1 in the test above: it switches the sounds.
    EXPECT_TRUE(Sounds().empty());
    u->Update(0);
    EXPECT_TRUE(Step(u, 0, 0.05));
    const auto rings = Models();
    ASSERT_EQ(rings.size(), 1u);
    CEffectModel* m = rings[0];
    EXPECT_EQ(m->kind, 5);
    EXPECT_DOUBLE_EQ(m->duration, 0.3);
    EXPECT_EQ(m->params.position, p);
    EXPECT_EQ(m->params.scale, D3DXVECTOR3(1.4f, 8.0f, 1.4f));
    EXPECT_EQ(m->params.color0, 0x00643296u);
    EXPECT_EQ(m->params.color1, 0xA0643296u);  // 200 x 0.8
    EXPECT_EQ(m->params.rect[2], 3.0f);
    EXPECT_EQ(m->params.rect[3], 1.0f);
    EXPECT_EQ(m->model.columns, 12u);
    EXPECT_FALSE(m->cull_back);
    EXPECT_EQ(m->tracks[kModelScale].fn, TrackBlendVec3);
    // Against the starting scale of (1.4, 8, 1.4), the target widens the ring to 2 while its
    // height sinks to 0.
    EXPECT_EQ(m->tracks[kModelScale].p1[0], 2.0f);
    EXPECT_EQ(m->tracks[kModelScale].p1[1], 0.0f);
    // The added angle is pi / 20, or 9 degrees, over the ring's life.
    EXPECT_FLOAT_EQ(m->tracks[kModelAngle].p1[0], m->params.angle + 0.15707964f);
    EXPECT_EQ(m->tracks[kModelAlpha].fn, TrackFadeEnvelope);
    EXPECT_FLOAT_EQ(m->tracks[kModelAlpha].p1[0], 0.2f);
    EXPECT_FLOAT_EQ(m->tracks[kModelAlpha].p2[0], 0.6f);
    delete u;
}

TEST_F(UppersTest, ASparkFliesFromTheRingUpAndOutAlongItsOwnAxis) {
    const float s = 2.0f, f = 1.5f;
    auto* u = new CUpper(&p, s, 0xC8969632u, f, 0, 5);
    u->Update(0);
    EXPECT_TRUE(Step(u, 0, 0.05));
    const auto sparks = PlacedOf("ball_02");
    ASSERT_EQ(sparks.size(), 10u);
    for (CBillboard* b : sparks) {
        auto* q = static_cast<CPrimitive*>(b);
        const D3DXVECTOR3 P = b->initial.position;
        // The horizontal distance from the centre in units of s, which makes the bounds below
        // independent of the size.
        const float m = std::hypot(P.x - p.x, P.z - p.z) / s;
        EXPECT_GE(m, 0.3f - 1e-4f);
        EXPECT_LE(m, 1.0f + 1e-4f);
        EXPECT_FLOAT_EQ(P.y, 0.0f);
        // The width is 0.3 of the height: with s = 2 the heights run from 1.6 to 3.2 and the
        // widths from 0.48 to 0.96.
        EXPECT_NEAR(b->initial.size.y / b->initial.size.x, 2 / 0.6f, 1e-4f);
        EXPECT_GE(b->initial.size.y, 2 * 0.4f * s - 1e-4f);
        EXPECT_LE(b->initial.size.y, 2 * 0.8f * s + 1e-4f);
        EXPECT_EQ(b->initial.color, 0xC8969632u);
        EXPECT_DOUBLE_EQ(b->duration, 0.3);
        const D3DXVECTOR3 T(P1(b, kTrackPosition)[0], P1(b, kTrackPosition)[1], P1(b, kTrackPosition)[2]);
        // Lifted by 1 to 1.5 s f and pushed out to three times the offset.
        EXPECT_GE(T.y, 3 * 1.0f * s * f - 1e-3f);
        EXPECT_LE(T.y, 3 * 1.5f * s * f + 1e-3f);
        // The target lies 1.75 times as far out as the start: with m = 0.6 and s = 2 the spark
        // goes from 1.2 to 2.1.
        EXPECT_NEAR(std::hypot(T.x - p.x, T.z - p.z), 1.75f * m * s, 1e-3f);
        // The billboard's axis has to be the unit vector from start to target, so that the long
        // side of the spark points along its flight.
        D3DXVECTOR3 axis = T - P;
        D3DXVec3Normalize(&axis, &axis);
        EXPECT_NEAR(q->axis.x, axis.x, 1e-5f);
        EXPECT_NEAR(q->axis.y, axis.y, 1e-5f);
        EXPECT_EQ(q->orient, 1);
        EXPECT_EQ(q->face_camera, 1);
        EXPECT_FLOAT_EQ(P1(b, kTrackAlpha)[0], 0.2f);
        EXPECT_FLOAT_EQ(P2(b, kTrackAlpha)[0], 0.8f);
    }
    delete u;
}

TEST_F(UppersTest, TheRainbowCyclesGoOnFromOneUpperToTheNext) {
    auto* first = new CUpper(&p, 1.0f, 0xC8000000u, 1.0f, 0, 5);
    EXPECT_TRUE(first->rainbow());
    first->Update(0);
    EXPECT_TRUE(Step(first, 0, 0.05));  // one ring, ten sparks
    // The counters hold the next colour's index, and the spark counter wraps at seven: ten sparks
    // leave it at 3.
    EXPECT_EQ(CUpper::ring_cycle, 1);
    EXPECT_EQ(CUpper::spark_cycle, 10 % 7);
    auto* second = new CUpper(&p, 1.0f, 0xC8000000u, 1.0f, 0, 5);
    second->Update(0);
    EXPECT_TRUE(Step(second, 0, 0.05));
    const auto rings = Models();
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0]->params.color1, 0xA0C83232u);
    EXPECT_EQ(rings[1]->params.color1, 0xA0C86432u);  // the next colour, not the first again
    const auto sparks = PlacedOf("ball_02");
    ASSERT_EQ(sparks.size(), 20u);
    // One running index covers both uppers: the second one's first spark is number 10 and takes
    // colour 3, where a restarted cycle would give colour 0.
    for (size_t i = 0; i < sparks.size(); ++i)
        EXPECT_EQ(sparks[i]->initial.color, 0xC8000000u | efEffect::kUpperRainbow[i % 7]) << i;
    // A black upper of another part kind is not a rainbow.
    auto* black = new CUpper(&p, 1.0f, 0xC8000000u, 1.0f, 0, 2);
    // Black alone is not enough: the rainbow needs the part kind 5 as well, passed as the last
    // argument.
    EXPECT_FALSE(black->rainbow());
    delete first;
    delete second;
    delete black;
}

TEST_F(UppersTest, TheKnockUpHitMakesItsRingSmokeEmbersAndSounds) {
    const float s = 4.0f;
    auto* hit = new CUpperHitEx(&p, 1.0f, s, 1, 1, 1);
    const auto ring = PlacedOf("circle_11");
    ASSERT_EQ(ring.size(), 1u);
    EXPECT_EQ(ring[0]->initial.color, 0xC8C86432u);
    EXPECT_DOUBLE_EQ(ring[0]->duration, 0.7);
    const auto smoke = InTable<efEffect::CSmoke>();
    ASSERT_EQ(smoke.size(), 1u);
    EXPECT_EQ(smoke[0]->position, p + D3DXVECTOR3(0, 0.5f, 0));
    EXPECT_DOUBLE_EQ(smoke[0]->period, 0.012);
    EXPECT_FLOAT_EQ(smoke[0]->end_radius, s);
    // A positive start time puts the smoke 0.2 s into its run at once, where a negative one would
    // delay it.
    EXPECT_DOUBLE_EQ(smoke[0]->time, 0.2);
    const auto embers = PlacedOf("ball_02");
    ASSERT_EQ(embers.size(), 24u);
    // The embers' downward pull scales with the hit: s = 4 gives h = 1 and a pull of -15.
    const float h = 0.25f * s;
    for (CBillboard* b : embers) {
        EXPECT_LE(std::hypot(b->initial.position.x - p.x, b->initial.position.z - p.z), 0.5f * s + 1e-4f);
        EXPECT_EQ(b->initial.color & 0xFFFFFFu, 0xC86432u);
        EXPECT_GE(b->initial.color >> 24, 140u);
        EXPECT_EQ(Fn(b, kTrackPosition), TrackBallistic);
        EXPECT_FLOAT_EQ(P2(b, kTrackPosition)[1], -15 * h);
        EXPECT_GT(P1(b, kTrackPosition)[1], 0.0f);  // thrown up
    }
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef073", "ef060", "ef061", "ef064", "ef933"}));
    delete hit;

    placed.clear();
    DeleteAllEffects();
    ForgetSounds();
    // The direction and all three switches change together, so the checks below describe the
    // combination and not the effect of a single switch.
    auto* down = new CUpperHitEx(&p, -1.0f, s, 0, 0, 0);
    EXPECT_TRUE(InTable<efEffect::CSmoke>().empty());
    EXPECT_EQ(PlacedOf("circle_11")[0]->initial.color, 0xC8643296u);
    for (CBillboard* b : PlacedOf("ball_02")) {
        EXPECT_EQ(b->initial.color & 0xFFFFFFu, 0x643296u);
        EXPECT_LT(P1(b, kTrackPosition)[1], 0.0f);  // thrown down
    }
    EXPECT_TRUE(Sounds().empty());
    delete down;
}

TEST_F(UppersTest, TheBurstChainClimbsAndShrinksAndEndsAtTheSameBurstAtEitherFrameRate) {
    for (const double dt : {1.0 / 64, 1.0 / 32}) {
        DeleteAllEffects();
        placed.clear();
        auto* hit = new CUpperHitEx(&p, 1.0f, 2.0f, 0, 1, 1);
        const double end = effecttest::StepByHand(hit, dt);
        // Bursts come every 0.05 s. The tenth is due at 0.5 and the boundary at 0.55 ends the
        // chain without a burst, so the end may lie up to one frame after 0.55.
        EXPECT_GT(end, 0.5) << dt;
        EXPECT_LE(end, 0.55 + dt) << dt;
        EXPECT_EQ(hit->bursts, 10) << dt;
        const auto bursts = InTable<CTwinkleBom>();
        ASSERT_EQ(bursts.size(), 10u) << dt;
        for (size_t i = 1; i < bursts.size(); ++i) {
            EXPECT_GT(bursts[i]->position.y, bursts[i - 1]->position.y);
            EXPECT_GT(bursts[i]->position.x, bursts[i - 1]->position.x);
            EXPECT_LT(bursts[i]->size, bursts[i - 1]->size);
        }
        EXPECT_EQ(bursts[0]->colour, 0x80C84146u);
        EXPECT_DOUBLE_EQ(bursts[0]->duration, 0.4);
        EXPECT_FLOAT_EQ(bursts[0]->reach, 1.1f * bursts[0]->size);
        // Rays on the 0.01-s grid through the first quarter second.
        EXPECT_NEAR(double(PlacedOf("spark_ball").size()), 25.0, 1.0) << dt;
    }
}

TEST_F(UppersTest, ALongFrameMakesSeveralBurstsAndEndsInTheMiddleOfItsList) {
    const float s = 2.0f;
    auto* hit = new CUpperHitEx(&p, 1.0f, s, 0, 1, 0);
    hit->Update(0);
    // The time is set by hand before the update because the update works from it; one frame then
    // has to serve all boundaries since 0.
    hit->time = 0.6;
    EXPECT_FALSE(hit->Update(0.6));  // twelve boundaries, a = 0.1 k: ten bursts, then a = 1
    const auto bursts = InTable<CTwinkleBom>();
    // The eleventh boundary reaches a = 1 and ends the hit, so the twelfth is left unserved and no
    // eleventh burst appears.
    ASSERT_EQ(bursts.size(), 10u);
    EXPECT_EQ(bursts[0]->position, p);  // a = 0
    EXPECT_FLOAT_EQ(bursts[0]->size, 0.75f * s);
    // The last argument is 0 here and 1 in the chain test above, which expects another burst
    // colour.
    EXPECT_EQ(bursts[0]->colour, 0x80964B96u);
    // a = 0.9: (0.55 g s a, 1.5 s sqrt(a)), size from 0.75 s towards 0.35 s.
    ExpectNear(bursts[9]->position, p + D3DXVECTOR3(0.55f * s * 0.9f, 1.5f * s * std::sqrt(0.9f), 0));
    // With s = 2 this is -0.8 x 0.9 + 1.5 = 0.78, just above the 0.7 it would reach at a = 1.
    EXPECT_NEAR(bursts[9]->size, (0.35f - 0.75f) * s * 0.9f + 0.75f * s, 1e-5f);
    delete hit;
}

TEST_F(UppersTest, ATwinkleBurstShowsTwoSpritesThenSparksFromSixtyPercentAtEitherFrameRate) {
    for (const double dt : {1.0 / 64, 1.0 / 32}) {
        placed.clear();
        auto* b = new CTwinkleBom(0.4, p, 2.0f, 0x80C86432u, 2.2f);
        EXPECT_TRUE(b->Update(0));
        const auto sprites = PlacedOf("explo_00");
        ASSERT_EQ(sprites.size(), 2u);
        // The sprite starts at half the burst's size of 2 and grows to the whole of it.
        EXPECT_EQ(sprites[0]->initial.size.x, 1.0f);
        EXPECT_EQ(Curve(sprites[0], kTrackSize), t_sqrt);
        EXPECT_EQ(P1(sprites[0], kTrackSize)[0], 2.0f);
        EXPECT_EQ(sprites[0]->depth_test, 0);
        EXPECT_DOUBLE_EQ(sprites[0]->duration, 0.4);
        EXPECT_TRUE(PlacedOf("ball_02").empty());
        double t = 0;
        // Looks one frame ahead so that the loop stops short of 0.24, which is 60 percent of 0.4.
        // The last time stepped is 15/64 or 7/32, and the sparks must still be missing there.
        while (b->time + dt < 0.24) {
            t += dt;
            b->time = t;
            EXPECT_TRUE(b->Update(dt));
        }
        EXPECT_TRUE(PlacedOf("ball_02").empty());  // nothing before 60 %
        // The burst ends with its third batch, due at 0.36, and not at its duration of 0.4: the
        // first frame past 0.36 is 24/64 or 12/32, both 0.375.
        EXPECT_DOUBLE_EQ(effecttest::StepByHand(b, dt), 0.375) << dt;
        const auto sparks = PlacedOf("ball_02");
        // Three batches of twenty; a frame rate that skipped or doubled a boundary would change
        // this number.
        EXPECT_EQ(sparks.size(), 60u) << dt;  // at 0.24, 0.30 and 0.36
        for (CBillboard* s : sparks) {
            EXPECT_DOUBLE_EQ(s->duration, 0.6 * 0.4);
            const D3DXVECTOR3 to(P1(s, kTrackPosition)[0], P1(s, kTrackPosition)[1], P1(s, kTrackPosition)[2]);
            const D3DXVECTOR3 d = to - p;
            // The sparks' targets stay within nine tenths of the reach, here 1.98 from the centre.
            EXPECT_LE(D3DXVec3Length(&d), 0.9f * 2.2f + 1e-4f);
        }
        // The sprites belong to the first update, so the count is still two after the whole run.
        EXPECT_EQ(PlacedOf("explo_00").size(), 2u);
        delete b;
    }
}

}  // namespace
