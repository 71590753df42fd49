// Slashes, impact bursts and spinning blows: three slashes (or crosses) and
// never more, however many boundaries a frame crosses; the one-shot bursts
// after their start delay; the spinning attack's cones, hit and streaks; the
// spinning blow's cylinders, blasts, smoke, climbing wind rings and rays.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect/classes/skill_hits.h"
#include "effect/classes/slashes.h"
#include "effect/classes/smoke_wind.h"
#include "effect/effect_math.h"
#include "effect/effect_model.h"
#include "tests/effect/classes/class_run_support.h"
#include "tests/effect/classes/class_support.h"

namespace {

using efEffect::CKillHit;
using efEffect::CKnifeSkill;
using efEffect::CKnifeSkill04;
using efEffect::CReppa;
using efEffect::CRotateAttack;
using efEffect::CRotateBlow;
using effect_math::kPi;

// Effects made here are driven in two ways. Tests that call Step or StepByHand move one effect's
// time directly, while those that call UpdateEffects or RunUntilGone go through the effect table
// and follow the effect by its handle.
class SlashesTest : public effecttest::EffectClassRunTest {
protected:
    // Works for a T with a default constructor and these five fields. The fields are set after
    // construction, so they must be filled in before the first update makes a slash from them.
    template <class T>
    static T* Filled(const D3DXVECTOR3& at) {
        auto* e = new T();
        e->position = at;
        e->length = 10.0f;
        e->colour = 0x786464C8u;
        e->rotation = 0.3f;
        e->thickness_factor = 0.7f;
        return e;
    }
    const D3DXVECTOR3 p{1, 2, 3};
};

TEST_F(SlashesTest, AKnifeSlashStretchesAndThinsThreeTimesAtEitherFrameRate) {
    // Both frame times are exact in binary, so the summed time carries no rounding and can be
    // compared exactly. Eight frames of 1/64 and four of 1/32 both reach 0.125, the first frame
    // time past 0.12.
    for (const double dt : {1.0 / 64, 1.0 / 32}) {
        placed.clear();
        auto* k = Filled<CKnifeSkill>(p);
        EXPECT_EQ(k->kind, 16);
        EXPECT_TRUE(k->registered());
        EXPECT_DOUBLE_EQ(effecttest::StepByHand(k, dt), 0.125) << dt;  // the third boundary, 0.12
        const auto slashes = PlacedOf("ball_03");
        ASSERT_EQ(slashes.size(), 3u) << dt;
        EXPECT_EQ(k->slashes_made, 3);
        CBillboard* b = slashes[0];
        EXPECT_EQ(b->initial.position, p);
        EXPECT_EQ(b->initial.size.x, 0.0f);
        // The thickness is length / 20 times the factor: 10 / 20 x 0.7 = 0.35. The width starts at
        // zero.
        EXPECT_FLOAT_EQ(b->initial.size.y, 10.0f / 20 * 0.7f);
        EXPECT_FLOAT_EQ(b->initial.rotation, 0.3f);
        EXPECT_EQ(b->initial.color, 0x786464C8u);
        EXPECT_DOUBLE_EQ(b->duration, 0.2);
        EXPECT_EQ(b->kind, 5);
        EXPECT_EQ(b->depth_test, 0);
        // The size track's target: the width grows from 0 to the full length of 10 while the
        // thickness shrinks from 0.35 to 0.
        EXPECT_EQ(P1(b, kTrackSize)[0], 10.0f);
        EXPECT_EQ(P1(b, kTrackSize)[1], 0.0f);
        EXPECT_FLOAT_EQ(P1(b, kTrackAlpha)[0], 0.1f);
        EXPECT_FLOAT_EQ(P2(b, kTrackAlpha)[0], 0.7f);
    }
}

TEST_F(SlashesTest, AFrameCrossingManyBoundariesMakesNoMoreThanThreeSlashes) {
    auto* k = Filled<CKnifeSkill>(p);
    // The update at time 0 makes no slash, so the two counted after the next step both come from
    // that step.
    EXPECT_TRUE(k->Update(0));
    EXPECT_TRUE(Step(k, 0, 0.09));  // two boundaries
    EXPECT_EQ(PlacedOf("ball_03").size(), 2u);
    // The limit counts slashes over the effect's whole run, not per frame. Making the third also
    // ends the effect, so this step returns false.
    EXPECT_FALSE(Step(k, 0.09, 0.4));  // seven more crossed, one made
    EXPECT_EQ(PlacedOf("ball_03").size(), 3u);
    delete k;
}

TEST_F(SlashesTest, AKillHitSlashesThreeCrosses) {
    auto* k = Filled<CKillHit>(p);
    EXPECT_TRUE(k->Update(0));
    EXPECT_FALSE(Step(k, 0, 0.2));
    const auto lines = PlacedOf("ball_03");
    ASSERT_EQ(lines.size(), 6u);
    // Each cross is two neighbouring entries, at 45 and 135 degrees from the effect's own rotation
    // and so at right angles to each other.
    for (size_t i = 0; i < 6; i += 2) {
        EXPECT_FLOAT_EQ(lines[i]->initial.rotation, 0.3f + kPi / 4);
        EXPECT_FLOAT_EQ(lines[i + 1]->initial.rotation, 0.3f + 3 * kPi / 4);
    }
    EXPECT_EQ(k->slashes_made, 3);
    // Step leaves a finished effect in memory, which is why slashes_made can still be read and the
    // test has to free it.
    delete k;
}

TEST_F(SlashesTest, AKnifeBurstWaitsOutItsDelayThenBurstsOnceAndEnds) {
    auto* late = new CKnifeSkill04(p, 2.0f, -0.15);
    // The handle is taken while the effect exists; later lookups go through it because the pointer
    // is no use once the effect has gone.
    const EffectHandle h = late->handle();
    // Frames of 0.05 s: nothing while the delay lasts.
    UpdateEffects(0.05);
    UpdateEffects(0.05);
    EXPECT_TRUE(PlacedOf("circle_11").empty());
    EXPECT_NE(FindEffect(h), nullptr);
    // Only an upper bound: adding 0.05 to -0.15 in binary need not land exactly on zero, so the
    // burst may come a frame later.
    EXPECT_LE(effecttest::RunUntilGone(h, 0.05).frames, 2);
    EXPECT_EQ(PlacedOf("circle_11").size(), 3u);

    // Without clearing both records, the second burst's counts and sound list would include those
    // of the delayed one.
    placed.clear();
    ForgetSounds();
    const float a = 2.0f;
    auto* now = new CKnifeSkill04(p, a, 0);
    EXPECT_EQ(effecttest::RunUntilGone(now->handle(), 1.0 / 60).frames, 1);
    const auto rings = PlacedOf("circle_11");
    ASSERT_EQ(rings.size(), 3u);
    // A negative time is a delayed start, so the third ring appears 0.1 s after the burst.
    EXPECT_DOUBLE_EQ(rings[2]->time, -0.1);
    EXPECT_EQ(rings[0]->initial.color, 0x50644BC8u);
    const auto white = PlacedOf("circle_04");
    ASSERT_EQ(white.size(), 2u);
    EXPECT_DOUBLE_EQ(white[1]->time, -0.08);
    EXPECT_EQ(PlacedOf("circle_30").size(), 3u);
    EXPECT_EQ(PlacedOf("hit2").size(), 24u);
    // The knife's sixteen sparks at once in 0xC8C86432, then their flash core.
    const auto sparks = PlacedOf("ball_03");
    ASSERT_EQ(sparks.size(), 17u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(sparks[i]->initial.color, 0xC8C86432u) << i;
        EXPECT_EQ(sparks[i]->initial.position, p) << i;
        EXPECT_EQ(sparks[i]->time, 0.0) << i;
    }
    EXPECT_EQ(PlacedOf("shine_00").size(), 2u);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef909", "ef933", "ef044", "ef703"}));
    const auto glints = PlacedOf("ball_02");
    ASSERT_EQ(glints.size(), 32u);
    for (CBillboard* g : glints) {
        const D3DXVECTOR3 from = g->initial.position - p;
        const D3DXVECTOR3 to = D3DXVECTOR3(P1(g, kTrackPosition)[0], P1(g, kTrackPosition)[1],
                                           P1(g, kTrackPosition)[2]) - p;
        EXPECT_LE(D3DXVec3Length(&from), 0.4f * a + 1e-4f);
        // Each glint moves outwards to 1.8 times its starting distance. With a = 2 it starts at
        // most 0.8 from the point and ends at most 1.44 away.
        EXPECT_NEAR(D3DXVec3Length(&to), 1.8f * D3DXVec3Length(&from), 1e-4f);
        EXPECT_EQ(g->initial.color, 0xC86464C8u);
        EXPECT_EQ(Curve(g, kTrackSize), t_sqrt);
        EXPECT_FLOAT_EQ(P1(g, kTrackSize)[0], 2 * g->initial.size.x);
        EXPECT_LE(g->time, 0.0);
        EXPECT_GE(g->time, -0.2);
    }
}

TEST_F(SlashesTest, ReppaIsSizeFiveWithItsOwnSoundsAndFlatStreaks) {
    auto* r = new CReppa(p, -0.1);
    EXPECT_FLOAT_EQ(r->size, 5.0f);
    EXPECT_DOUBLE_EQ(r->time, -0.1);
    EXPECT_DOUBLE_EQ(r->life, 1.0);
    // Skips the 0.1 s delay, so a single update makes the whole burst. It returns false at once
    // even though life is 1.0.
    r->time = 0;
    EXPECT_FALSE(r->Update(0));
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef933", "ef044", "ef703", "sb020"}));
    const auto streaks = PlacedOf("hit2");
    ASSERT_EQ(streaks.size(), 24u);
    for (CBillboard* s : streaks) EXPECT_NEAR(P1(s, kTrackPosition)[1], p.y, 1e-4f);  // in the horizontal plane
    EXPECT_FLOAT_EQ(PlacedOf("circle_11")[0]->tracks[kTrackSize].p1[0], 2.2f * 5);
    delete r;
}

TEST_F(SlashesTest, ARotateAttackSpinsTwoConesThrowsStreaksAndEndsBeforeItsLife) {
    auto* spin = new CRotateAttack(1.0, p, 2.0f, 3.0f, 0xC8C83232u, 0xC8C84132u, 0x80FFFFFFu);
    // The constructor makes these models itself, before any update, and the list includes those of
    // the rotate hit it starts.
    const auto cones = Models();
    ASSERT_EQ(cones.size(), 4u);  // two cones, then the rotate hit's two cylinders
    EXPECT_EQ(cones[0]->params.scale.x, 2.0f);
    // Two full turns, with the second cone turning the opposite way.
    EXPECT_FLOAT_EQ(cones[0]->tracks[kModelAngle].p1[0], 4 * kPi);
    EXPECT_FLOAT_EQ(cones[1]->tracks[kModelAngle].p1[0], -4 * kPi);
    EXPECT_EQ(cones[0]->params.color1, 0xC8C84132u);
    const auto hits = InTable<efEffect::CRotateHit>();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_DOUBLE_EQ(hits[0]->duration, 0.7);
    EXPECT_FLOAT_EQ(hits[0]->size, 3.0f);
    EXPECT_EQ(hits[0]->color, 0x80FFFFFFu);
    // Drops what construction placed, so the streak count below covers only the stepped frames.
    placed.clear();
    const double end = effecttest::StepByHand(spin, 1.0 / 32);
    // Frame 22 is at 0.6875, still short of 0.7; frame 23 is at 23/32 = 0.71875.
    EXPECT_DOUBLE_EQ(end, 0.71875);  // the first frame at or past 0.7
    EXPECT_EQ(PlacedOf("hit2").size(), 7u * 12);  // 0.1 ... 0.7
}

TEST_F(SlashesTest, ARotateBlowBuildsItsColumnAndThrowsWindRingsAndRays) {
    const float s = 2.0f, h = 3.0f;
    auto* blow = new CRotateBlow(1.0, p, s, h, 1);
    EXPECT_EQ(blow->colour, 0xC83232C8u);
    const auto models = Models();
    ASSERT_EQ(models.size(), 4u);  // two cylinders, two blasts
    for (int k = 0; k < 2; ++k) {
        CEffectModel* m = models[size_t(k)];
        // The cylinders start with no width and a height of 0.45, and their x scale grows to 1.2 x
        // 3 = 3.6. Both figures come from h, not s.
        EXPECT_EQ(m->params.scale, D3DXVECTOR3(0, 0.15f * h, 0));
        EXPECT_EQ(m->params.color0, 0xFF3232C8u);
        EXPECT_EQ(m->params.color1, 0x323232C8u);
        EXPECT_EQ(m->params.rect[2], 6.0f);
        EXPECT_FLOAT_EQ(m->params.rect[1], 0.01f);
        EXPECT_DOUBLE_EQ(m->duration, 0.6);
        EXPECT_FLOAT_EQ(m->tracks[kModelScale].p1[0], 1.2f * h);
        EXPECT_FLOAT_EQ(m->tracks[kModelAngle].p1[0], k == 0 ? 0.9425f : -0.9425f);
    }
    EXPECT_DOUBLE_EQ(models[3]->time, -0.05);
    const auto smoke = InTable<efEffect::CSmoke>();
    ASSERT_EQ(smoke.size(), 1u);
    EXPECT_EQ(smoke[0]->position, p + D3DXVECTOR3(0, 0.8f * s, 0));
    EXPECT_DOUBLE_EQ(smoke[0]->period, 0.012);
    EXPECT_FLOAT_EQ(smoke[0]->end_radius, 4 * s);
    EXPECT_EQ(smoke[0]->color, 0x50DCDCDCu);
    // Starting 0.2 s into smoke that runs to 0.6 s leaves only the last 0.4 s of puffs.
    EXPECT_DOUBLE_EQ(smoke[0]->time, 0.2);

    EXPECT_TRUE(blow->Update(0));  // time exactly 0: no wind rings
    EXPECT_TRUE(PlacedOf("wind_00").empty());
    EXPECT_TRUE(Step(blow, 0, 0.25));
    const auto rings = PlacedOf("wind_00");
    ASSERT_EQ(rings.size(), 10u);
    // Boundary i of the frame: c = 0.025 i, at 2 h c + 1 above the point.
    for (size_t i = 0; i < rings.size(); ++i)
        EXPECT_NEAR(rings[i]->initial.position.y, p.y + 2 * h * 0.025f * float(i) + 1, 1e-4f) << i;
    const auto rays = PlacedOf("spark_ball");
    // About one ray per 0.01 s over 0.25 s; the tolerance allows for a boundary gained or lost to
    // rounding.
    EXPECT_NEAR(double(rays.size()), 25.0, 1.0);
    for (CBillboard* r : rays) {
        EXPECT_EQ(r->initial.color & 0xFFFFFFu, 0x4641C8u);
        EXPECT_LE(std::fabs(r->initial.rotation), 0.62831855f + 1e-6f);
    }
    // No rays once the previous frame's time reached half the life.
    placed.clear();
    // The life is 1.0, so a previous time of 0.5 is exactly the cut-off for rays. Wind rings carry
    // on past it, until the blow ends in the next step.
    EXPECT_TRUE(Step(blow, 0.5, 0.6));
    EXPECT_TRUE(PlacedOf("spark_ball").empty());
    EXPECT_FALSE(PlacedOf("wind_00").empty());
    EXPECT_FALSE(Step(blow, 0.6, 0.7));
    delete blow;
}

}  // namespace
