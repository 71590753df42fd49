// Composite impact builders and effect-object makers: the thunder grid's
// cells, bolts and ring alphas (and sizes from data clamped), the heavy
// impact's trail angle and parts, the flame grid's diamond, the
// concentration burst by size, the volt fan, drain orbs, the fire shot's
// values and the rotate hit's colour.
#include <gtest/gtest.h>

#include <cfloat>

#include "effect/builders/composite_builders.h"
#include "effect/builders/object_makers.h"
#include "effect/classes/charge_auras.h"
#include "effect/classes/combo_hits.h"
#include "effect/classes/dark_holes.h"
#include "effect/classes/slashes.h"
#include "effect/classes/sword_skills.h"
#include "effect/classes/thrust_hits.h"
#include "effect/effect_lightning.h"
#include "tests/effect/builder_support.h"

namespace {

// Adds nothing to BuilderTest beyond a suite name of its own. `placed` and the effect table both
// build up over the calls of one test, so a test that counts per case has to empty whichever of
// the two it reads.
class CompositeBuildersTest : public effecttest::BuilderTest {};

TEST_F(CompositeBuildersTest, ThunderGridRingsGetFainterWithTheGridSize) {
    const uint32_t expected[] = {180, 180, 180, 128, 96, 64, 32, 32};  // n = 0 .. 7, clamped to 1 .. 6
    // The clamp shows at both ends of the table: 0 gives the alpha of 1, which is 180, and 7 gives
    // the alpha of 6, which is 32.
    for (int32_t n = 0; n <= 7; ++n) EXPECT_EQ(ThunderGridRingAlpha(n), expected[n]) << n;
}

TEST_F(CompositeBuildersTest, ThunderGridCellsAndBolts) {
    struct Case {
        int32_t n;
        uint8_t diamond;
        size_t cells, bolts;
    };
    // A square of size n has (2n - 1)^2 cells with two bolts each: n = 2 gives 3 x 3 = 9 cells and
    // 18 bolts. The diamond keeps 1 + 3 + 1 = 5 of those cells and gives each three bolts, so 15.
    // Size 100 is clamped to 6, hence 11 x 11 = 121 cells, and -5 is clamped to 1, a single cell.
    for (const Case& c : {Case{2, 1, 5, 15}, Case{2, 0, 9, 18}, Case{1, 0, 1, 2}, Case{100, 0, 121, 242},
                          Case{-5, 1, 1, 3}}) {
        // Count reads the recorded billboards and InTable the live effects, so both are emptied or
        // the previous case would be counted again.
        placed.clear();
        DeleteAllEffects();
        EmitThunderGrid(D3DXVECTOR3(0, 0, 0), 2.0f, c.n, 1, c.diamond);
        EXPECT_EQ(Count("circle_11"), c.cells) << c.n;
        EXPECT_EQ(InTable<CThunderBall>().size(), c.cells) << c.n;
        EXPECT_EQ(InTable<CLightningVolt>().size(), c.bolts) << c.n;
        if (c.n == 2) {
            EXPECT_EQ(At(0)->initial.color, 0xB46464C8u);  // alpha 180, plain colour
            EXPECT_FLOAT_EQ(P1(At(0), kTrackSize)[0], 20.0f);  // 5 x x x x
        }
    }
    // The loop empties the table at the start of a pass, not at its end, so these are the three
    // bolts of the last case, the single diamond cell. The first is twice as wide as the second.
    const std::vector<CLightningVolt*> bolts = InTable<CLightningVolt>();
    EXPECT_FLOAT_EQ(bolts[0]->width, 1.6f);
    EXPECT_FLOAT_EQ(bolts[1]->width, 0.8f);
    EXPECT_FLOAT_EQ(bolts[0]->start.y, 40.0f);
}

TEST_F(CompositeBuildersTest, HeavyImpactTrailAngleAndOptionalParts) {
    // With the no-angle marker and three zeros at the end, the impact keeps its two hit1
    // billboards, its two models and its sound, but has neither trail nor lightning.
    EmitHeavyImpact(D3DXVECTOR3(0, 0, 0), 1.0f, kNoTrailAngle, 1, 1, 0, 0, 0);
    EXPECT_EQ(Count("spark_ball"), 0u);
    EXPECT_EQ(Count("hit1"), 2u);
    EXPECT_EQ(Models().size(), 2u);
    EXPECT_TRUE(InTable<CLightningRun>().empty());
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef909"}));

    struct Case {
        float mirror;
        float degrees;
    };
    // The mirror factor multiplies the angle and the result is brought into one positive turn: -30
    // x 1 = -30 becomes 330, and -30 x -1 = 30 stays as it is.
    for (const Case& c : {Case{1, 330}, Case{-1, 30}}) {
        placed.clear();
        EmitHeavyImpact(D3DXVECTOR3(0, 0, 0), 1.0f, -30.0f, c.mirror, 1, 1.5f, 1, 1);
        ASSERT_EQ(Count("spark_ball"), 3u);
        EXPECT_NEAR(At(0)->initial.rotation, c.degrees * 0.017453292f, 1e-5f);
        EXPECT_EQ(Count("circle_11"), 2u);
        EXPECT_EQ(Count("circle_04"), 1u);
    }
    // Only `placed` is cleared in the loop, so the table holds the bolts of both mirrored calls,
    // 30 from each; the first call of the test added none.
    EXPECT_EQ(InTable<CLightningRun>().size(), 60u);
}

TEST_F(CompositeBuildersTest, FlameGridIsADiamond) {
    EmitFlameGrid(D3DXVECTOR3(0, 0, 0), 10.0f, 1, 0);
    // The billboards of a single cell are the unit here, so the test doesn't depend on how many
    // parts a flame has.
    const size_t one = placed.size();
    ASSERT_GT(one, 0u);
    placed.clear();
    EmitFlameGrid(D3DXVECTOR3(0, 0, 0), 10.0f, 3, 0);
    // A diamond of size 3 has rows of 1, 3, 5, 3 and 1 cells, 13 in all.
    EXPECT_EQ(placed.size(), 13 * one);
    placed.clear();
    // Size 0 places nothing, unlike the thunder grid, which raises small sizes to 1.
    EmitFlameGrid(D3DXVECTOR3(0, 0, 0), 10.0f, 0, 0);
    EXPECT_TRUE(placed.empty());
}

TEST_F(CompositeBuildersTest, ConcentrateBurstDoublesWhenBig) {
    for (const uint8_t big : {uint8_t(0), uint8_t(1)}) {
        placed.clear();
        EmitConcentrateBurst(D3DXVECTOR3(0, 0, 0), big);
        EXPECT_EQ(Count("circle_30"), big ? 6u : 3u);
        EXPECT_EQ(Count("ball_02"), big ? 64u : 32u);
        // 16 sparks and the flash core of the spark pop, then the lines.
        EXPECT_EQ(Count("ball_03"), 17u + (big ? 6u : 3u));
        // The size flag doubles the billboards but not the CConcentrate object: there is one
        // either way, with the same ray length. The table is emptied at the end of each pass to
        // keep this count at 1.
        ASSERT_EQ(InTable<efEffect::CConcentrate>().size(), 1u);
        EXPECT_FLOAT_EQ(InTable<efEffect::CConcentrate>()[0]->ray_length, 49.0f);
        DeleteAllEffects();
    }
}

TEST_F(CompositeBuildersTest, WindStrikeWaitsForTheFlightExceptTheWind) {
    EmitWindStrike(0.5, D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(0, 0, 0), 1);
    // A negative time is a wait before the part starts. The wind starts at 0, during the flight,
    // while the other parts wait at least the 0.5 of the flight; the bound is one-sided because
    // parts may also start later than the arrival.
    for (const auto& b : placed) {
        if (b.texture == "wind_00") {
            EXPECT_EQ(b.billboard->time, 0.0);
        } else {
            EXPECT_LE(b.billboard->time, -0.5) << b.texture;
        }
    }
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef907"}));
}

TEST_F(CompositeBuildersTest, VoltBurstFansEightBoltsAndMakesTheVolt) {
    SpawnRequest r;
    r.position = D3DXVECTOR3(1, 2, 3);
    r.scale = 1.0f;
    r.value_a = 10.0f;  // the volt's length
    // The last argument decides who owns the volt. With 1 it is registered in the effect table;
    // with 0 it is only returned and the caller has to delete it, as the end of this test does.
    efEffect::CLightningVolt* volt = EmitVoltBurst(r, 1);
    ASSERT_NE(volt, nullptr);
    EXPECT_TRUE(volt->registered());
    // The eight fan bolts, then the volt's own three.
    const std::vector<CLightningRun*> bolts = InTable<CLightningRun>();
    ASSERT_EQ(bolts.size(), 11u);
    EXPECT_EQ(bolts[0]->segments, 3);
    // The fan bolts don't all start together: the seventh waits 0.06.
    EXPECT_EQ(bolts[6]->time, -0.06);
    // Facing +z, the bolts fan out backwards.
    for (size_t i = 0; i < 8; ++i) EXPECT_LE(bolts[i]->end.z, 3.0f + 1e-5f);
    // The volt starts one unit behind the position and runs its length along -z.
    ASSERT_NE(volt->tracker, nullptr);
    EXPECT_EQ(volt->tracker->initial.position, D3DXVECTOR3(1, 2, 2));
    EXPECT_EQ(bolts[8]->start, D3DXVECTOR3(1, 2, 2));
    // The start at z = 2 less the length of 10 gives -8.
    EXPECT_NEAR(bolts[8]->end.z, -8.0f, 1e-5f);
    EXPECT_EQ(bolts[8]->segments, 5);

    efEffect::CLightningVolt* held = EmitVoltBurst(r, 0);
    ASSERT_NE(held, nullptr);
    EXPECT_FALSE(held->registered());
    delete held;
}

TEST_F(CompositeBuildersTest, DrainOrbsPlayTheirSoundsAtTheirTimes) {
    EmitDrainOrbsPurple(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 5), 1.0f, 0.5);
    const auto orbs = InTable<efEffect::CDrain>();
    ASSERT_EQ(orbs.size(), 3u);
    for (size_t i = 0; i < orbs.size(); ++i) {
        EXPECT_EQ(orbs[i]->colour_variant, 0);  // purple
        EXPECT_FLOAT_EQ(orbs[i]->size, 0.3f);
        EXPECT_DOUBLE_EQ(orbs[i]->homing_rate, 1.0);
        EXPECT_EQ(orbs[i]->target, D3DXVECTOR3(0, 0, 5));
        // The orbs leave one after another, 0.1 apart, after the common delay: at 0.5, 0.6 and
        // 0.7.
        EXPECT_NEAR(orbs[i]->time, -(0.5 + 0.1 * double(i)), 1e-12);
        EXPECT_NEAR(D3DXVec3Length(&orbs[i]->launch_direction), 1.0f, 1e-6f);
        EXPECT_GT(orbs[i]->launch_direction.y, 0.0f);  // it leaves upwards
    }
    const auto delayed = DelayedSounds();
    ASSERT_EQ(delayed.size(), 5u);
    EXPECT_EQ(delayed[0], (std::pair<std::string, double>{"ef048", 0.5}));
    // The third sound falls at 0.7, the moment the third orb starts, so a change to the spacing of
    // the orbs has to move the sounds too.
    EXPECT_NEAR(delayed[2].second, 0.7, 1e-12);
    EXPECT_EQ(delayed[4].first, "ef103");
}

TEST_F(CompositeBuildersTest, FireShootValuesByStrength) {
    SpawnRequest r;
    r.direction = 1;
    r.scale = 1;
    r.value_b = 5;
    efEffect::CFireShoot* strong = EmitFireShoot(r, 0xC86464C8u, 1, 0);
    ASSERT_NE(strong, nullptr);
    // Strong: flight time b / 10, apex height b (the landing point on the ground).
    EXPECT_DOUBLE_EQ(strong->flight_time, 0.5);
    EXPECT_EQ(strong->end.y, 0.0f);
    efEffect::CFireShoot* plain = EmitFireShoot(r, 0xC86464C8u, 0, 0);
    ASSERT_NE(plain, nullptr);
    // Plain: value_b is the flight time itself, 5 rather than 5 / 10.
    EXPECT_DOUBLE_EQ(plain->flight_time, 5.0);
    EXPECT_FALSE(placed.empty());  // the smoke fan
}

TEST_F(CompositeBuildersTest, RotateHitColourFromComponents) {
    efEffect::CRotateHit* hit = MakeRotateHit(D3DXVECTOR3(0, 0, 0), 1, 1.2f, 0.5f, -0.1f, 1, 0.4);
    ASSERT_NE(hit, nullptr);
    // Each component is clamped to 0 .. 1 before it is scaled to a byte: red 1.2 becomes FF, green
    // 0.5 is 127.5 and rounds up to 80, blue -0.1 becomes 00, and alpha 1 is FF.
    EXPECT_EQ(hit->color, 0xFFFF8000u);
    EXPECT_DOUBLE_EQ(hit->duration, 0.4);
    EXPECT_EQ(InTable<efEffect::CRotateHit>().size(), 1u);
}

}  // namespace

namespace {

class EffectObjectMakersTest : public effecttest::BuilderTest {};

TEST_F(EffectObjectMakersTest, ExplosionHitThrustAndSwordSkillObjects) {
    MakeExplosion(D3DXVECTOR3(1, 0, 0), 2.0f, 0.25);
    const auto explosion = InTable<efEffect::CExplosion>();
    ASSERT_EQ(explosion.size(), 1u);
    EXPECT_EQ(explosion[0]->centre, D3DXVECTOR3(1, 0, 0));
    EXPECT_FLOAT_EQ(explosion[0]->size, 2.0f);
    EXPECT_EQ(explosion[0]->sound, 1);
    EXPECT_FLOAT_EQ(explosion[0]->flash_alpha, 1.0f);
    EXPECT_EQ(explosion[0]->started_flag, 0);
    // A delay is stored as a negative start time, so 0.25 becomes -0.25.
    EXPECT_DOUBLE_EQ(explosion[0]->time, -0.25);
    EXPECT_EQ(Count("circle_11"), 2u);
    EXPECT_EQ(Count("circle_04"), 1u);

    MakeHitThrust3(D3DXVECTOR3(0, 0, 0), 4.0f, 1.5707964f, 0.1);
    const auto thrust = InTable<efEffect::CHitThrust3>();
    ASSERT_EQ(thrust.size(), 1u);
    // The angle of a quarter turn points the thrust along +x. The comparison allows a small error
    // because the float is only close to pi / 2.
    EXPECT_NEAR(thrust[0]->direction.x, 1.0f, 1e-6f);
    EXPECT_NEAR(thrust[0]->direction.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(thrust[0]->size, 2.0f);
    EXPECT_EQ(thrust[0]->blue_look, 0);
    EXPECT_DOUBLE_EQ(thrust[0]->time, -0.1);  // delayed like its sounds
    const auto delayed = DelayedSounds();
    // Both delayed sounds are the thrust's. The explosion made earlier keeps its sound as a flag
    // on the object and has queued nothing here.
    ASSERT_EQ(delayed.size(), 2u);
    EXPECT_EQ(delayed[0], (std::pair<std::string, double>{"ef704", 0.1}));

    EmitSwordSkill05Burst(D3DXVECTOR3(0, 0, 0), 3.0f);
    const auto spins = InTable<efEffect::CRotateAttack>();
    ASSERT_EQ(spins.size(), 1u);
    EXPECT_DOUBLE_EQ(spins[0]->life, 1.3);
    EXPECT_FLOAT_EQ(spins[0]->size, 1.0f);
    EXPECT_EQ(spins[0]->colour, 0xC8C83232u);
    const auto sword = InTable<efEffect::CSwordSkill05>();
    ASSERT_EQ(sword.size(), 1u);
    EXPECT_DOUBLE_EQ(sword[0]->duration, 1.0);
    EXPECT_FLOAT_EQ(sword[0]->radius, 3.0f);
    EXPECT_FLOAT_EQ(sword[0]->puff_size, 0.6f);
    EXPECT_FLOAT_EQ(sword[0]->turns, 2.0f);
    // Models counts over the whole test, so a total of ten also shows that the explosion and the
    // thrust add no models.
    EXPECT_EQ(Models().size(), 6u + 2u + 2u);  // its rings, the two spin cones and the rotate hit's cylinders
}

}  // namespace
