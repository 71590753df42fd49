// Hit flash, knife, splash, impact, fire and projectile builders: the colours
// of the kill strike, strike chains, the triple slash through the camera, the
// bubble cloud, the rain splash, the stone impact, the fireball rows, the
// flame carpet's count and the spear's control point.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/builders/hit_builders.h"
#include "effect/builders/impact_builders.h"
#include "effect/classes/fire_breath_spear.h"
#include "effect/builders/splash_builders.h"
#include "effect/classes/fire_pillar_storm.h"
#include "effect/classes/skill_hits.h"
#include "effect/classes/smoke_wind.h"
#include "tests/effect/builder_support.h"

namespace {

// Checks builders that mix plain billboards with effect objects of their own classes and with
// sounds. The results are therefore read from three places: the recorded billboards, the table of
// live effects through InTable, and the lists of immediate and delayed sounds. Clearing `placed`
// empties only the billboard record, so a test that counts objects over several runs has to delete
// the effects as well. Positions and values that vary from run to run are checked by their
// distance or range. Delays show up as negative clocks throughout.
class HitImpactBuildersTest : public effecttest::BuilderTest {};

TEST_F(HitImpactBuildersTest, KillHitTakesFourAndThreeFifthsOfTheAlpha) {
    EmitKillHit(D3DXVECTOR3(1, 2, 3), 2.0f, 0xFF6464C8u, 0xC8FFFFFFu);
    const std::vector<std::string> all = Textures();
    // Only the first six layers are compared; whatever follows them in the record is left open
    // here.
    const std::vector<std::string> first(all.begin(), all.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::string>{"ball_03", "circle_11", "ball_03", "circle_11", "hit1", "hit1"}));
    // Half of the alpha, cut to a whole number: 255 / 2 = 127 = 0x7F.
    EXPECT_EQ(At(1)->initial.color, 0x7F6464C8u);
    EXPECT_EQ(At(4)->initial.color, 0xCC6464C8u);  // 4 x (255 / 5)
    EXPECT_EQ(At(5)->time, -0.05);
    EXPECT_FLOAT_EQ(P1(At(4), kTrackSize)[0], 3.2f);  // d = 2 x 0.8a
    const auto cuts = InTable<efEffect::CKillHit>();
    ASSERT_EQ(cuts.size(), 1u);
    EXPECT_EQ(cuts[0]->colour, 0x996464C8u);  // 3 x 51
    // At the size 2 the cut is six times the size long.
    EXPECT_FLOAT_EQ(cuts[0]->length, 12.0f);
    EXPECT_FLOAT_EQ(cuts[0]->rotation, -0.1f);
    EXPECT_FLOAT_EQ(cuts[0]->thickness_factor, 1.0f);
    EXPECT_EQ(cuts[0]->kind, 16);
    EXPECT_TRUE(cuts[0]->registered());
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"sb021", "sb023"}));
}

TEST_F(HitImpactBuildersTest, KnifeHitChainStrikesAboutThePointOneIntervalApart) {
    // A count of 0 must stay silent too: no billboard, no cut and no sound.
    EmitKnifeHitChain(D3DXVECTOR3(0, 0, 0), 2.0f, 0, 1, 0.2);
    EXPECT_TRUE(placed.empty());
    EXPECT_TRUE(Sounds().empty());
    EXPECT_TRUE(InTable<efEffect::CKnifeSkill>().empty());

    const D3DXVECTOR3 p(1, 0, -1);
    EmitKnifeHitChain(p, 2.0f, 3, 0, 0.2);
    const auto cuts = InTable<efEffect::CKnifeSkill>();
    ASSERT_EQ(cuts.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const D3DXVECTOR3 q = cuts[k]->position;
        // Only the distance in the ground plane is checked, 1.4 x 2 = 2.8, so the strikes may lie
        // in whatever direction about the point.
        EXPECT_NEAR(std::hypot(q.x - p.x, q.z - p.z), 2.8f, 1e-5f);  // 1.4a
        EXPECT_FLOAT_EQ(q.y, 1.4f);                                    // 0.7a above
        EXPECT_EQ(cuts[k]->colour, 0x786464C8u);
        EXPECT_FLOAT_EQ(cuts[k]->thickness_factor, 0.7f);
    }
    EXPECT_DOUBLE_EQ(cuts[0]->time, 0.0);
    // Strike k waits k intervals: 2 x 0.2 = 0.4 for the third.
    EXPECT_DOUBLE_EQ(cuts[2]->time, -0.4);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef908"}));
    const auto delayed = DelayedSounds();
    // The first strike sounds at once, so three strikes leave two delayed sounds. The last of them
    // waits 0.4 s, just like its cut.
    ASSERT_EQ(delayed.size(), 2u);
    EXPECT_DOUBLE_EQ(delayed[1].second, 0.4);
}

TEST_F(HitImpactBuildersTest, HitFlashLayersStartTogetherAfterTheDelay) {
    EmitHitFlash(D3DXVECTOR3(0, 0, 0), 10.0f, 0x80FFFFFFu, 0.3);
    EXPECT_EQ(Textures(), (std::vector<std::string>{"ball_02", "ball_02", "hit1"}));
    // 0.4, 0.9 and 1.2 times the size of 10.
    const float sizes[3] = {4, 9, 12};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(At(i)->time, -0.3);
        EXPECT_FLOAT_EQ(P1(At(i), kTrackSize)[0], sizes[i]);
        EXPECT_EQ(At(i)->depth_test, 0);
    }
}

TEST_F(HitImpactBuildersTest, TripleSlashRunsAcrossTheViewAndGivesTheNextDelay) {
    SetCamera(D3DXVECTOR3(0, 0.5f, 1));  // the view's height is ignored
    const D3DXVECTOR3 p(0, 0, 0);
    // At the angle 0.4 pi the offset is straight up the screen: 0.6a.
    EXPECT_EQ(EmitTripleSlash(p, 2.0f, 1.2566371f, 0x80FFFFFFu, 0xFFFFFFFFu), 0.025);
    // The ball_03 glows stand for the slashes: there is one for each of the three, placed at its
    // centre.
    std::vector<CBillboard*> glows;
    for (const auto& b : placed)
        if (b.texture == "ball_03") glows.push_back(b.billboard);
    ASSERT_EQ(glows.size(), 3u);
    // The three centres lie on one line through the point: 0.6 x 2 = 1.2 below it, on it, and 1.2
    // above it.
    EXPECT_NEAR(glows[0]->initial.position.y, -1.2f, 1e-5f);
    EXPECT_NEAR(glows[1]->initial.position.y, 0.0f, 1e-5f);
    EXPECT_NEAR(glows[2]->initial.position.y, 1.2f, 1e-5f);
    EXPECT_NEAR(glows[2]->initial.position.x, 0.0f, 1e-5f);
    // The second slash starts one step of 0.025 s after the call, the same value that the builder
    // returned.
    EXPECT_EQ(glows[1]->time, -0.025);
}

TEST_F(HitImpactBuildersTest, SkillHit10FillsItsObject) {
    MakeSkillHit10(D3DXVECTOR3(0, 1, 0), 10.0f, 0.5);
    EXPECT_EQ(Count("circle_04"), 2u);
    // This circle waits 0.08 s beyond the delay of 0.5 that the object itself gets.
    EXPECT_EQ(At(1)->time, -0.58);
    const auto hits = InTable<efEffect::CSkillHit10>();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0]->position, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(hits[0]->direction, D3DXVECTOR3(0, 1, 0));
    // The object is given 1.2 times the size of the request: 1.2 x 10 = 12.
    EXPECT_FLOAT_EQ(hits[0]->size, 12.0f);
    EXPECT_FLOAT_EQ(hits[0]->ring_scale, 1.0f);
    EXPECT_EQ(hits[0]->sound, 1);
    EXPECT_DOUBLE_EQ(hits[0]->time, -0.5);
}

TEST_F(HitImpactBuildersTest, KnifeBurstReturnsItsCutOrNothing) {
    efEffect::CKnifeSkill* cut = EmitKnifeBurst(D3DXVECTOR3(0, 0, 0), 1.0f, 7.5f, 0.3f, 0xC86464C8u);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->colour, 0x786464C8u);  // 3 x (200 / 5) = 120
    EXPECT_FLOAT_EQ(cut->rotation, 0.3f);
    EXPECT_EQ(Count("circle_30"), 3u);
    EXPECT_EQ(Count("ball_02"), 32u);

    // Billboards and allocation records of the first burst are dropped, and no allocation is
    // picked by index any more; the failure below is picked by class name.
    placed.clear();
    allocations.clear();
    fail_allocation_at = -1;
    SpawnObjectGates gates;
    // Only the cut is refused and the rest of the burst can still be allocated. The name is
    // wrapped in a string so that the text is compared and not the pointers.
    gates.allocate = [](const char* what) { return std::string(what) != "efEffect::CKnifeSkill"; };
    // The gates are replaced as a whole, so the former ones are kept and have to be put back
    // before the test ends.
    const SpawnObjectGates old = SetSpawnObjectGates(gates);
    EXPECT_EQ(EmitKnifeBurst(D3DXVECTOR3(0, 0, 0), 1.0f, 7.5f, 0.3f, 0xC86464C8u), nullptr);
    SetSpawnObjectGates(old);
}

TEST_F(HitImpactBuildersTest, BubbleCloudWithoutBubblesStillMakesItsSmoke) {
    EmitBubbleCloud(D3DXVECTOR3(0, 0, 0), 3.0f, 0x80FFFFFFu, 0);
    EXPECT_EQ(Count("bubble_00"), 0u);
    const auto rings = InTable<efEffect::CSmoke>();
    ASSERT_EQ(rings.size(), 4u);
    // For x = 3 the radii are 0.6, 0.8, 1 and 1 times x. Each ring is lifted by a quarter of its
    // radius, for example 1.8 / 4 = 0.45.
    const float radii[4] = {1.8f, 2.4f, 3.0f, 3.0f};
    const float lifts[4] = {0.45f, 0.6f, 0.75f, 0.75f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(rings[i]->end_radius, radii[i]);
        EXPECT_FLOAT_EQ(rings[i]->start_radius, 0.0f);
        EXPECT_FLOAT_EQ(rings[i]->position.y, lifts[i]);
        EXPECT_DOUBLE_EQ(rings[i]->period, 0.015);
        EXPECT_EQ(rings[i]->drift_flag, 0);
        // A positive clock: the smoke starts as if it had already been running for 0.4 s.
        EXPECT_DOUBLE_EQ(rings[i]->time, 0.4);
    }
    EXPECT_FALSE(placed.empty());  // the smoke pair
}

TEST_F(HitImpactBuildersTest, BubbleCloudSpreadsItsBubblesOutward) {
    EmitBubbleCloud(D3DXVECTOR3(0, 0, 0), 3.0f, 0x80FFFFFFu, 4);
    std::vector<CBillboard*> bubbles;
    for (const auto& b : placed)
        if (b.texture == "bubble_00") bubbles.push_back(b.billboard);
    ASSERT_EQ(bubbles.size(), 4u);
    // The squares of the radii are 0, 4, 8 and 12. Equal steps in the square mean equal areas, so
    // the bubbles do not crowd at the centre.
    const float radii[4] = {0, 2, 2.8284271f, 3.4641016f};  // sqrt(i / 4) x 4, times x / 3 = 1
    for (size_t i = 0; i < 4; ++i) {
        const D3DXVECTOR3 o = bubbles[i]->initial.position;
        EXPECT_NEAR(std::hypot(o.x, o.z), radii[i], 1e-5f);
        // The bubbles appear one after another, 0.02 s apart, from the centre outwards.
        EXPECT_DOUBLE_EQ(bubbles[i]->time, -0.02 * double(i));
    }
}

// The drop starts b back from p along its pitch direction v = (cos d, sin d,
// 0) and shoots into p along v: at a pitch of 1.5 pi it falls straight down
// from b above p.
TEST_F(HitImpactBuildersTest, RainSplashAlphasAndAStraightDrop) {
    const D3DXVECTOR3 p(0, 0, 0);
    // The drop takes 0.5 s over the distance of 4. The pitch 4.712389 is 1.5 pi, which makes v =
    // (0, -1, 0).
    EmitRainSplash(0.5, 4.0f, p, 1.0f, 4.712389f, 0xFF6464C8u, 0.1);
    ASSERT_EQ(Textures().front(), "hit2");
    EXPECT_NEAR(At(0)->initial.position.y, 4.0f, 1e-5f);  // falls from b above p
    EXPECT_NEAR(At(0)->initial.position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(static_cast<CPrimitive*>(At(0))->axis.y, 1.0f, 1e-5f);  // turned along its fall: -v
    EXPECT_EQ(At(0)->time, -0.1);
    EXPECT_EQ(Count("wind_00"), 6u);
    EXPECT_EQ(Count("ball_03"), 4u);
    for (const auto& b : placed) {
        if (b.texture == "wind_00") {
            // A quarter of the alpha, cut to a whole number: 255 / 4 = 63 = 0x3F.
            EXPECT_EQ(b.billboard->initial.color >> 24, 0x3Fu);
            // The splash waits for the drop to land: the delay of 0.1 plus the fall of 0.5 s.
            EXPECT_EQ(b.billboard->time, -0.6);
        }
        if (b.texture == "ball_03") {
            // Only an upper bound is checked, since these alphas are not expected to be one fixed
            // value.
            EXPECT_LE(b.billboard->initial.color >> 24, 165u);
        }
    }
}

TEST_F(HitImpactBuildersTest, StoneImpactHeavyThrowsStonesAndNoEmbers) {
    // The last two arguments are 1, 0 here and 0, 1 in the second call; between them they decide
    // whether the column and the embers appear.
    EXPECT_TRUE(EmitStoneImpact(1.0, D3DXVECTOR3(0, 0, 0), 2.0f, 10.0f, 1, 0));
    EXPECT_EQ(Count("circle_10"), 0u);
    EXPECT_EQ(Count("ball_02"), 0u);
    EXPECT_EQ(Count("stone_01"), 16u);
    const auto explode = InTable<efEffect::CExplode>();
    ASSERT_EQ(explode.size(), 1u);
    EXPECT_EQ(explode[0]->colour, 0x00C85032u);

    // The explosion of the first call may still be in the table. The checks that follow read
    // billboards only, so clearing the record is enough.
    placed.clear();
    EXPECT_TRUE(EmitStoneImpact(1.0, D3DXVECTOR3(0, 0, 0), 2.0f, 10.0f, 0, 1));
    EXPECT_EQ(Count("circle_10"), 1u);
    EXPECT_EQ(Count("ball_02"), 8u);
    EXPECT_EQ(At(0)->initial.pivot.y, 1.0f);  // the column stands on the point
}

TEST_F(HitImpactBuildersTest, FireballRowsSpreadAlongZ) {
    // One call and the fires it must leave: their places along z and their clocks, in the order of
    // the table. The two lists have the same length.
    struct Case {
        int32_t rows;
        std::vector<float> z;
        std::vector<double> clock;
    };
    // Fires beyond the first come in pairs to both sides, so two rows give no more than one. Five
    // rows give the centre and pairs at 7 and 14, each pair 0.15 s later than the one before.
    const Case cases[] = {{0, {}, {}},
                          {1, {0}, {-1.0}},
                          {2, {0}, {-1.0}},
                          {5, {0, 7, -7, 14, -14}, {-1.0, -1.15, -1.15, -1.3, -1.3}}};
    for (const Case& c : cases) {
        // InTable counts everything alive, so the fires of the case before have to go first.
        DeleteAllEffects();
        EmitFireballCast(1.0, D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 0), 1, c.rows);
        const auto fires = InTable<efEffect::CFire>();
        ASSERT_EQ(fires.size(), c.z.size()) << c.rows;
        for (size_t i = 0; i < fires.size(); ++i) {
            EXPECT_FLOAT_EQ(fires[i]->position.z, c.z[i]);
            // The fires wait out the flight time of 1.0 s, so the first one starts as the ball
            // arrives. The tolerance absorbs the rounding of the 0.15 steps.
            EXPECT_NEAR(fires[i]->time, c.clock[i], 1e-12);
            EXPECT_FLOAT_EQ(fires[i]->puff_size, i == 0 ? 4.0f : 3.0f);
            // Only the centre fire throws embers; the rows beside it have smaller puffs and a
            // limit of 0.
            EXPECT_EQ(fires[i]->ember_limit, i == 0 ? 18 : 0);
            EXPECT_EQ(fires[i]->ember_colour, 0xC8F0321Fu);
        }
        const auto balls = InTable<efEffect::CFireball>();
        // The ball flies even with zero rows, where no fire follows it.
        ASSERT_EQ(balls.size(), 1u);
        EXPECT_DOUBLE_EQ(balls[0]->flight_time, 1.0);
        EXPECT_FLOAT_EQ(balls[0]->end.z, 0.0f);
        EXPECT_EQ(balls[0]->colour, 0xC8C85032u);
    }
}

TEST_F(HitImpactBuildersTest, FlameCarpetCountAndDirectionFromParameterA) {
    // The same magnitude with both signs: the fraction is dropped to give three flames, and the
    // sign only turns the direction of the step.
    for (const float a : {-3.7f, 3.7f}) {
        SpawnRequest r;
        r.direction = 2.0f;
        r.value_a = a;
        efEffect::CGroundFlame* carpet = MakeFlameCarpet(r, 0xC8C85032u, 1);
        ASSERT_NE(carpet, nullptr);
        EXPECT_TRUE(carpet->registered());  // nobody keeps it: the table frees it
        EXPECT_EQ(carpet->flame_count, 3u);
        // The step is the request's direction of 2, negated when value_a is negative.
        EXPECT_FLOAT_EQ(carpet->step, a < 0 ? -2.0f : 2.0f);
        EXPECT_EQ(carpet->upper, 1);
        delete carpet;
    }
}

TEST_F(HitImpactBuildersTest, SpearControlPointRisesBehindTheThrower) {
    // The height varies between 4.5 and 6.5, so several launches are needed to test the range
    // rather than one lucky value.
    for (int i = 0; i < 20; ++i) {
        efEffect::CFireSpear* spear = LaunchSpear("spear_n", D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(10, 0, 0));
        ASSERT_NE(spear, nullptr);
        const D3DXVECTOR3 c = spear->poise;
        // The target lies towards +x, so a negative x is behind the thrower. The flight has no z
        // part, and z stays 0 below.
        EXPECT_FLOAT_EQ(c.x, -5.75f);
        EXPECT_GE(c.y, 4.5f);
        EXPECT_LE(c.y, 6.5f);
        EXPECT_EQ(c.z, 0.0f);
    }
}

}  // namespace
