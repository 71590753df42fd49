// The builder calls of the effect classes reach the shared builders: each
// bound call makes what its builder makes, with the arguments in place.
#include <gtest/gtest.h>

#include "effect/effect_builders.h"
#include "effect/effect_model.h"
#include "tests/effect/spawn_support.h"

namespace {

// The placed list records billboards in the order they are made and is emptied by hand between
// groups, so a count or an index in these tests refers to the calls since the last clear.
// Neighbouring arguments mostly get different values, so that two swapped ones show up in a field
// or a total.
class BuilderSeamBinding : public effecttest::SpawnTest {};

TEST_F(BuilderSeamBinding, RingsAndFlashes) {
    const D3DXVECTOR3 p(1, 2, 3);
    CBillboard* ring = SpawnGrowingRing("circle_11", 0.4, &p, 2.8f, 0x643232C8u, 5);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->depth_test, 0);
    EXPECT_EQ(Curve(ring, kTrackSize), t_sqrt);
    EXPECT_EQ(Curve(SpawnRingSprite("circle_10", 1, &p, 1, 0xFFFFFFFFu, 5), kTrackSize), t_sqrt2);
    EXPECT_TRUE(SpawnFlatRingFromTo("circle_02", 1, &p, 1, 2, 0xFFFFFFFFu, 5, t_pow2, 0));
    EXPECT_EQ(placed.back().billboard->depth_test, 0);
    SpawnSparkle(0.3, &p, 2, 0, 0xFF6464C8u, 1, 0);
    // The sparkle's last billboard carries a third of the alpha passed in: 0xFF is 255, and 255 /
    // 3 = 85 = 0x55. The colour bytes come through unchanged.
    EXPECT_EQ(placed.back().billboard->initial.color, 0x556464C8u);
    placed.clear();
    SpawnShineFlash(0.2, &p, 1, 0x00C86432u, 0x00C83232u, 0);
    SpawnRingPulse(&p, 1, 0xC8643296u, 0);
    SpawnImpactRings(&p, 1, 0xC8643296u, 1, 1, 0);
    // The terms stand for the three calls above in their order, thirteen billboards in all. The
    // clear before them keeps the earlier rings and the sparkle out of the total.
    EXPECT_EQ(placed.size(), 3u + 2u + 8u);
    placed.clear();
    SpawnWarpCircleParticles(1.0, 1.0, &p, 2, 0xFF6464C8u, 255, 5, 1);
    EXPECT_EQ(placed.size(), 5u + 10u + 1u + 10u + 4u);
}

TEST_F(BuilderSeamBinding, SmokeAndFireKeepTheirArgumentOrder) {
    const D3DXVECTOR3 p(0, 0, 0), drift(1, 0, 0);
    // The negative time is a delay: the puff has a quarter second to wait before its own zero. The
    // 3, 0 and 2 that follow must reach the pause group, the depth test and the kind; the compiler
    // would accept these small integers in any order.
    CBillboard* puff = SpawnSmokePuff(1, &p, 1, 0xA0C85032u, &drift, 0, -0.25, 3, 0, 2);
    ASSERT_NE(puff, nullptr);
    EXPECT_EQ(puff->kind, 2);
    EXPECT_EQ(puff->time, -0.25);
    EXPECT_EQ(puff->pause_group, 3u);
    EXPECT_EQ(puff->depth_test, 0);
    EXPECT_EQ(P1(puff, kTrackPosition)[0], 2.0f);
    CBillboard* ember = SpawnEmberPuff(1, &p, 1, 0xFFC86432u, nullptr, 0, -0.5, 1);
    ASSERT_NE(ember, nullptr);
    EXPECT_EQ(placed.back().texture, "ball_02");
    EXPECT_EQ(ember->time, -0.5);
    EXPECT_EQ(ember->depth_test, 0);
    EXPECT_EQ(SpawnRisingFlameKind2(1, &p, 1, 2, 0x80808080u, -0.1)->kind, 2);
    placed.clear();
    SpawnFireGeyser(0.6, &p, 1, 18);
    EXPECT_EQ(placed.size(), 9u);
    placed.clear();
    SpawnSmokeTriple(&p, 1, 0xC0808080u, nullptr, 0, 5, 1, 2.0);
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_LE(At(0)->duration, 0.6);
}

TEST_F(BuilderSeamBinding, StreaksAndFlares) {
    const D3DXVECTOR3 p(0, 0, 0);
    SpawnHitStreaks(&p, 1, 0xF0C83232u, 0.8, 3, 1, 0);
    SpawnGroundStreaks(&p, 1, 0xF0C83232u, 0.8, 2, 1, 0);
    // The three upright streaks come first and the two flat ones after them, so index 0 is an
    // upright streak and index 4 the last flat one.
    ASSERT_EQ(placed.size(), 5u);
    EXPECT_EQ(dynamic_cast<CPrimitive*>(At(0))->axis.z, 0.0f);  // upright: (sin, cos, 0)
    EXPECT_EQ(dynamic_cast<CPrimitive*>(At(4))->axis.y, 0.0f);  // flat: (sin, 0, cos)
    CBillboard* ray = SpawnSlidingRay(0.5, &p, 2, 0.1f, 0xFFFFFFFFu, 0, 2.8f);
    ASSERT_NE(ray, nullptr);
    // The last argument is used differently by the two rays: here 2.8 is halved into the size,
    // while the spark ray below puts the whole 2.8 into its pivot.
    EXPECT_FLOAT_EQ(ray->initial.size.y, 1.4f);
    CBillboard* spark = SpawnSparkRay(0.5, &p, 2, 0.1f, 0xFFFFFFFFu, 0, 2.8f);
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->initial.pivot.y, 2.8f);
    placed.clear();
    SpawnSparkStarBurst(&p, 1, 0);
    EXPECT_EQ(placed.size(), 24u);
}

TEST_F(BuilderSeamBinding, ModelsSparksAndOrbitsKeepTheirArgumentOrder) {
    const D3DXVECTOR3 p(0, 0, 0), axis(1, 0, 0);
    CEffectModel* ring = SpawnModelBlast(0.4, &p, 2, 0xFFFFFFFFu, 0x00FFFFFFu, &axis, 0.5f);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->face_viewer);
    EXPECT_EQ(ring->axis, axis);
    EXPECT_EQ(ring->params.rect[3], 0.5f);
    EXPECT_FALSE(SpawnModelBlastFlat(0.4, &p, 2, 0, 0, nullptr, 1)->face_viewer);
    EXPECT_EQ(SpawnModelDome(0.6, &p, 3, 0xC8C86432u, 2)->kind, 2);
    CEffectModel* cone = SpawnSpinCone(1, &p, 2, 3, 1.5f, 0xFFFFFFFFu);
    ASSERT_NE(cone, nullptr);
    // The 2 serves both x and z and the 3 goes to y, so swapped arguments would give (3, 2, 3).
    EXPECT_EQ(cone->params.scale, D3DXVECTOR3(2, 3, 2));
    EXPECT_EQ(cone->tracks[kModelAngle].p1[0], 1.5f);
    const float colour[4] = {1, 1, 1, 1};
    EXPECT_NE(SpawnAutoLight(0.05, 0.3, 0.2, &p, colour, 3, t_lerp), nullptr);
    placed.clear();
    SpawnBallSparks(&p, 1, 0xFFFFFFFFu, 3);
    SpawnImpactSparks(&p, 1, 0xFFFFFFFFu, 2);
    SpawnLightSparks(&p, 1, 0xFFFFFFFFu, 4);
    SpawnSlashStreaks(&p, 0.1f, 1, 0xFFFFFFFFu, 1, 5, 0);
    SpawnSparkBurst(&p, 0.1f, 1, 0xFFFFFFFFu, 1, 6, 0);
    EXPECT_EQ(placed.size(), 3u + 2u + 4u + 5u + 6u);
    // Index 14 is the first billboard of the last call, since the four calls before it placed 3 +
    // 2 + 4 + 5 = 14.
    EXPECT_EQ(placed[14].texture, "ball_03");
    placed.clear();
    EXPECT_TRUE(SpawnRubbleBurst("stone_01", &p, 1, 2, 0.1f, 0xFFC86432u, 5, 7, 0));
    EXPECT_EQ(placed.size(), 7u);
    EXPECT_EQ(At(0)->depth_test, 0);
    EXPECT_EQ(SpawnScatterSpark(0.5, &p, 1, 0.2f, 0xFFFFFFFFu, 1)->depth_test, 1);
    EXPECT_NE(dynamic_cast<CBBAfter*>(SpawnSparkTrail("cross_00", 1, &p, &axis, 0.5f, 0x80FFFFFFu, nullptr)), nullptr);
    EXPECT_EQ(P1(SpawnFlyingSpark("ball_02", 1, &p, &axis, 0.5f, 0x80FFFFFFu, t_lerp), kTrackPosition)[0], 1.0f);
    EXPECT_TRUE(SpawnSwirlRing(1.0, &p, 1, 2, 0xFFFFFFFFu, 1, 0, 2));
    EXPECT_EQ(placed.back().billboard->kind, 2);
    SpawnTornadoRing(1.0, &p, 1, 2, 0xA0FFFFFFu, 0.5f, 0, 3);
    EXPECT_EQ(P2(placed.back().billboard, kTrackPosition)[1], 3.0f);
    EXPECT_NE(SpawnWindRing(1.0, &p, 1, 2, 0xFFFFFFFFu, 5), nullptr);
    placed.clear();
    SpawnStreakSpark(&p, &axis, 2, 1, 1, 1, 1, 1);
    SpawnFlameLick(1, &p, 1, 0xFFC86432u);
    EXPECT_EQ(Textures(), (std::vector<std::string>{"effect06", "effect06"}));
    // Comes after the texture list has been compared, so that nothing it places can upset that
    // list.
    SpawnModelFlash(&p, &axis, 2, 1, 1, 1, 0);
}

}  // namespace
