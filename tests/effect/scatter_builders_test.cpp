// Scatter and fragment builders: counts, textures, flights, alphas and
// sounds of the sparks, motes, shards, puffs and darts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "effect/builders/scatter_builders.h"
#include "tests/effect/builder_support.h"

namespace {

// Checks the emitters of sparks, motes, shards, puffs and darts by the billboards, sounds and
// lights they leave behind. Most checks follow one pattern: emit at the origin, count what was
// placed, then compare the initial state and track parameters with bounds worked out from the
// arguments. Placed billboards and played sounds add up over a test, so a second emission is
// either checked against the running total or made after a clear. Some emitters also change state
// outside the billboards, such as the puff's counter in its source or the light found by handle.
class ScatterBuildersTest : public effecttest::BuilderTest {};

TEST_F(ScatterBuildersTest, SparkFountainSoundDependsOnTheScale) {
    EmitSparkFountain({0, 0, 0}, 3, 0xC8FFC864u, 0x00C86432u, 0x00C83232u);
    EXPECT_EQ(Count("ball_03"), 16u + 1u);  // and the flash's core
    EXPECT_EQ(Count("shine_00"), 2u);
    CBillboard* b = At(0);
    EXPECT_EQ(Fn(b, kTrackPosition), TrackBallistic);
    EXPECT_EQ(Curve(b, kTrackPosition), t_sqrt);
    EXPECT_EQ(P2(b, kTrackPosition)[1], -20.0f);
    EXPECT_GE(b->initial.size.x, 0.25f);  // world units, whatever the scale
    EXPECT_LE(b->initial.size.x, 0.5f);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"sb002"});
    // Both the recorded names and the effect sound state are reset, so that the second expectation
    // sees the second call alone.
    effecttest::PlayedSoundNames().clear();
    ClearEffectSounds();
    // Scale 3 still belongs to the small sound; just above it the other one plays.
    EmitSparkFountain({0, 0, 0}, 3.01f, 0xC8FFC864u, 0x00C86432u, 0x00C83232u);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"sb000"});
}

TEST_F(ScatterBuildersTest, GlowScatterFliesOutAndShowsFromItsFirstUpdate) {
    CBillboard* b = EmitGlowScatter(0.5, {0, 0, 0}, 2, 0.3f, 0xFF102030u, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(placed[0].texture == "ball_03" || placed[0].texture == "ball_05");
    EXPECT_GE(b->initial.color >> 24, 128u);
    EXPECT_EQ(b->initial.color & 0x00FFFFFFu, 0x102030u);
    // The current colour starts with alpha 0 while the initial colour keeps the real one, so the
    // glow stays unseen until its first update computes the colour.
    EXPECT_EQ(b->color >> 24, 0u);
    const float* to = P1(b, kTrackPosition);
    const float reach = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    // The flight is 0.8 to 1.2 times the distance argument 2.
    EXPECT_GE(reach, 1.6f - 1e-5f);
    EXPECT_LE(reach, 2.4f + 1e-5f);
    EXPECT_EQ(b->depth_test, 0);
}

TEST_F(ScatterBuildersTest, BallScatterIsTwentySparksTenOfThemHalfSize) {
    EmitBallScatter(123.0, {0, 0, 0}, 0.6f, 0xA0C85032u);
    ASSERT_EQ(placed.size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
        const float s = At(i)->initial.size.x;
        // The first ten have the full size range and the last ten exactly half of it.
        const float lo = i < 10 ? 0.28f : 0.14f, hi = i < 10 ? 0.42f : 0.21f;
        EXPECT_GE(s, lo - 1e-6f) << i;
        EXPECT_LE(s, hi + 1e-6f) << i;
        EXPECT_EQ(At(i)->duration, 0.49);
        EXPECT_LE(At(i)->time, 0.0);
        // The start is delayed by up to 0.07 s, a seventh of the 0.49 s life.
        EXPECT_GE(At(i)->time, -0.07);
    }
}

TEST_F(ScatterBuildersTest, RisingMotesSquareTheirAlpha) {
    EmitRisingMotes({0, 0, 0}, 2, 0xFF6464C8u, 5);
    ASSERT_EQ(placed.size(), 120u);
    EXPECT_EQ(At(0)->initial.color, 0x996464C8u);  // 255 x 0.6 = 153
    // The delays reach 1.19 s at index 119, which fits a step of 0.01 s per mote.
    EXPECT_EQ(At(119)->time, -1.19);
    EXPECT_FLOAT_EQ(At(5)->initial.size.y, 2 * At(5)->initial.size.x);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef077b"});
    placed.clear();
    // Full alpha squares to itself, so the first call cannot show the squaring; the half alpha
    // here can.
    EmitRisingMotes({0, 0, 0}, 2, 0x806464C8u, 2);
    EXPECT_EQ(At(0)->initial.color >> 24, 38u);  // 128 x 128 / 255 = 64, x 0.6
}

TEST_F(ScatterBuildersTest, SparksWithLightAndTheSpray) {
    efEffect::CAutoLight* light = EmitSparksWithLight({0, 0, 0}, 2, 0xFFC86432u, 6);
    ASSERT_NE(light, nullptr);
    EXPECT_DOUBLE_EQ(light->hold_end, 0.35);
    EXPECT_EQ(placed.size(), 6u);
    for (const auto& p : placed) EXPECT_GE(P1(p.billboard, kTrackPosition)[1], 0.0f);  // never downward
    // The auto light holds a handle and not a pointer, so the light has to be looked up and may
    // come back null.
    auto* made = dynamic_cast<efEffect::CLight*>(FindEffect(light->light));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->intensity, 6.0f);  // 3 x scale
    placed.clear();
    EmitSparkSpray({0, 0, 0}, 2, 0xFFC86432u, 5);
    EXPECT_EQ(placed.size(), 5u);
    EXPECT_EQ(EffectLiveCount(16), 2);  // only the auto light and its light
    // A negative count places nothing, and the total stays at the five from the call before.
    EmitSparkSpray({0, 0, 0}, 2, 0xFFC86432u, -1);
    EXPECT_EQ(placed.size(), 5u);
}

TEST_F(ScatterBuildersTest, BallisticShardsClampTheirAlpha) {
    EXPECT_TRUE(EmitBallisticShards("stone_01", {0, 0, 0}, 1, 2, 0.1f, 0xFFC86432u, 5, 40, 0));
    ASSERT_EQ(placed.size(), 40u);
    bool above_alpha_seen = false;
    for (const auto& p : placed) {
        const D3DXVECTOR3 o = p.billboard->initial.position;
        const float r = std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z);
        EXPECT_GE(r, 0.2f - 1e-5f);
        EXPECT_LE(r, 1.0f + 1e-5f);
        EXPECT_LE(p.billboard->initial.color >> 24, 255u);
        // With 40 shards at full argument alpha, at least one must reach 255.
        above_alpha_seen |= (p.billboard->initial.color >> 24) == 255u;
        EXPECT_EQ(P2(p.billboard, kTrackPosition)[1], -4.0f);
        EXPECT_EQ(p.billboard->depth_test, 0);
    }
    EXPECT_TRUE(above_alpha_seen);
    // A count of zero still reports success.
    EXPECT_TRUE(EmitBallisticShards("stone_01", {0, 0, 0}, 1, 2, 0.1f, 0xFFC86432u, 5, 0, 0));
}

TEST_F(ScatterBuildersTest, ExplodePuffCountsEvenWhenRefused) {
    ExplodePuffSource explosion;
    explosion.particle_size = 2;
    explosion.colour = 0xFFC85032u;
    explosion.pause_group = 4;
    explosion.depth_test = 0;
    EmitExplodePuff(explosion, {1, 1, 1});
    ASSERT_EQ(placed.size(), 1u);
    CBillboard* b = At(0);
    EXPECT_EQ(placed[0].texture, "explo_00");
    EXPECT_GE(b->initial.color >> 24, 100u);
    EXPECT_LT(b->initial.color >> 24, 200u);
    // The source's pause group goes to both the billboard's pause group and its draw mask.
    EXPECT_EQ(b->pause_group, 4u);
    EXPECT_EQ(b->draw_mask, 4u);
    EXPECT_EQ(b->depth_test, 0);
    EXPECT_EQ(Curve(b, kTrackSize), t_sqrt2);
    EXPECT_EQ(explosion.emitted, 1);
    // With placement refused, the counter still goes from 1 to 2: it counts tries and not
    // billboards placed.
    refuse_all = true;
    EmitExplodePuff(explosion, {1, 1, 1});
    EXPECT_EQ(explosion.emitted, 2);
}

TEST_F(ScatterBuildersTest, FlickerDartBlinksToTheTarget) {
    CBillboard* b = EmitFlickerDart("ball_02", 1, {0, 0, 0}, {2, 0, 0}, 0.5f, 0x80FFFFFFu, t_lerp);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->initial.color, 0x00FFFFFFu);
    EXPECT_EQ(Curve(b, kTrackAlpha), t_lerp);
    EXPECT_FLOAT_EQ(P1(b, kTrackAlpha)[0], 128 / 255.0f);
    EXPECT_EQ(Curve(b, kTrackPosition), t_sqrt);
    std::set<curve_t> seen;
    // Without a curve the emitter picks one of three blink curves. If they are equally likely, 40
    // darts miss one with a chance of about 3 x (2/3)^40, or 3 in 10 million.
    for (int i = 0; i < 40; ++i) seen.insert(Curve(EmitFlickerDart("ball_02", 1, {0, 0, 0}, {2, 0, 0}, 1, 0xFFFFFFFFu, nullptr), kTrackAlpha));
    EXPECT_EQ(seen, (std::set<curve_t>{t_pi2, t_pi3, t_pi4}));
}

}  // namespace
