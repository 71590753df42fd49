// The heal spirals: the two looks of the heal, the burst and the sparkle
// cycles, the particle size growing with the radius, the helix pairs a long
// frame lays, and the end on alpha 0.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/billboard.h"
#include "effect/classes/heal_spirals.h"
#include "effect/effect_tracks.h"
#include "tests/effect/classes/heal_aura_support.h"

namespace {

using heal_aura_test::Advance;
using heal_aura_test::kFrame;
using heal_aura_test::RunToEnd;

class HealSpiralTest : public effecttest::BuilderTest {
protected:
    void Restart() {
        placed.clear();
        effecttest::PlayedSoundNames().clear();
        ClearEffectSounds();
        DeleteAllEffects();
    }
    const D3DXVECTOR3 foot{0, 0, 0};
};

TEST_F(HealSpiralTest, BallLookIgnoresTheCyclesAndEndsAfterTheHelix) {
    auto* e = new efEffect::CHeal(&foot, 1.0f, 0.5f, 0xC86464C8u, 1, 3, 0);
    // 0.7 s is first reached at 45/64 s; a pair per 0.02-s boundary: 35 pairs.
    EXPECT_DOUBLE_EQ(RunToEnd(e), 45 * kFrame);
    EXPECT_EQ(Count("ball_05"), 70u);
    EXPECT_EQ(placed.size(), 70u);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef071"});
    CBillboard* ball = At(0);
    EXPECT_EQ(ball->initial.color, 0xC86464C8u);  // the full colour
    EXPECT_EQ(Fn(ball, kTrackAlpha), TrackFadeEnvelope);
    EXPECT_EQ(Fn(ball, kTrackPosition), TrackRateVec3);
    EXPECT_EQ(Curve(ball, kTrackPosition), t_pow2);
    EXPECT_LE(P1(ball, kTrackPosition)[1], -0.5f);
    EXPECT_GE(P1(ball, kTrackPosition)[1], -1.0f);
}

TEST_F(HealSpiralTest, CrossLookWithoutCyclesEndsOnTheBurstFrame) {
    auto* e = new efEffect::CHeal(&foot, 1.0f, 0.5f, 0xC86464C8u, 1, 0, 1);
    EXPECT_DOUBLE_EQ(RunToEnd(e), 45 * kFrame);
    EXPECT_EQ(Count("cross_00"), 70u + 32u);
    EXPECT_EQ(Count("cross_01"), 0u);
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef071"});  // no "ef108"
    // The burst leaves from the top of the helix, 5 x size up, on a ballistic path.
    CBillboard* burst = At(70);
    EXPECT_EQ(burst->initial.position, D3DXVECTOR3(0, 5, 0));
    EXPECT_EQ(Fn(burst, kTrackPosition), TrackBallistic);
    EXPECT_EQ(P2(burst, kTrackPosition)[1], -10.0f);
    EXPECT_GE(P1(burst, kTrackPosition)[1], 5.0f);
    EXPECT_EQ(burst->initial.color, 0x006464C8u);
    EXPECT_EQ(Curve(burst, kTrackAlpha), EasePulse10);
}

TEST_F(HealSpiralTest, CrossLookRestartsItsClockForTheSparkleCycles) {
    auto* e = new efEffect::CHeal(&foot, 1.0f, 0.5f, 0xC86464C8u, 1, 2, 1);
    e->Update(0);
    while (e->phase == 0) ASSERT_TRUE(Advance(e, kFrame));
    EXPECT_EQ(e->time, 0.0);
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef071", "ef108"}));
    // Two cycles, one per 0.05 s boundary: the second at 7/64 s.
    int frames = 0;
    while (Advance(e, kFrame)) ++frames;
    EXPECT_EQ(frames + 1, 7);
    EXPECT_EQ(Count("cross_01"), 4u);
    EXPECT_EQ(Count("circle_01"), 4u);
}

TEST_F(HealSpiralTest, HelixClosesInWhileItRises) {
    auto* e = new efEffect::CHeal(&foot, 1.0f, 0.5f, 0xC86464C8u, 0, 0, 0);
    e->Update(0);
    e->time = 0.35;
    e->Update(0.35);  // 17 pairs from g = 0 on
    ASSERT_EQ(placed.size(), 34u);
    // g = 0: radius 3 x size at the foot, the pair on opposite sides.
    const D3DXVECTOR3 a = At(0)->initial.position, b = At(1)->initial.position;
    EXPECT_NEAR(std::hypot(a.x, a.z), 3.0f, 1e-4f);
    EXPECT_NEAR(a.x + b.x, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(a.y, 0.0f);
    // k = 16: g = 0.32 / 0.7, height 5 g, radius 3 (1 - g)^(1/4).
    const float g = float(0.32 / 0.7);
    const D3DXVECTOR3 c = At(32)->initial.position;
    EXPECT_NEAR(c.y, 5.0f * g, 1e-4f);
    EXPECT_NEAR(std::hypot(c.x, c.z), 3.0f * std::pow(1.0f - g, 0.25f), 1e-4f);
}

TEST_F(HealSpiralTest, HealingParticleSizeGrowsWithTheRadius) {
    struct Case {
        float radius, particle;
    };
    for (const Case& k : {Case{9, 1.0f}, Case{3, 0.5f}, Case{1, 0.5f}}) {
        efEffect::CHealing e(&foot, k.radius, 5.0f, 0.5f, 0xC86464C8u, 0, 0, 0);
        EXPECT_FLOAT_EQ(e.particle_size, k.particle) << k.radius;
    }
}

TEST_F(HealSpiralTest, HealingLongFrameLaysFifteenPairsAtTheirOwnProgress) {
    auto* e = new efEffect::CHealing(&foot, 3.0f, 7.0f, 0.5f, 0xC86464C8u, 0, 0, 0);
    e->Update(0);
    e->time = 0.1;
    e->Update(0.1);
    ASSERT_EQ(placed.size(), 30u);
    for (size_t k = 0; k < 15; ++k) {
        // g = (k / 150) / (7 / 15) = k / 70.
        EXPECT_NEAR(At(2 * k)->initial.position.y, 7.0f * float(k) / 70.0f, 1e-4f) << k;
        EXPECT_EQ(At(2 * k)->speed, 1.5);
        EXPECT_EQ(Curve(At(2 * k), kTrackAlpha), EasePulse10);
    }
}

TEST_F(HealSpiralTest, HealingBurstSparkleAndCycles) {
    struct Case {
        float sparkle;
        int32_t cycles;
        size_t stars;
        std::vector<std::string> sounds;
        double end;
    };
    // The helix ends at 30/64 s; the cycle clock crosses 0.3 s 20 frames later.
    for (const Case& k : {Case{1.2f, 6, 13, {"ef071", "ef112"}, 49 * kFrame},
                          Case{0, 6, 12, {"ef071", "ef108"}, 49 * kFrame},
                          Case{1.2f, 0, 0, {"ef071"}, 30 * kFrame}}) {
        Restart();
        auto* e = new efEffect::CHealing(&foot, 3.0f, 5.0f, 0.5f, 0xC86464C8u, 1, k.cycles, k.sparkle);
        EXPECT_DOUBLE_EQ(RunToEnd(e), k.end) << k.cycles;
        EXPECT_EQ(Count("cross_01"), k.stars) << k.cycles;
        EXPECT_EQ(Sounds(), k.sounds) << k.cycles;
        // The helix while t < 7/15 s: 67 boundaries of 1/150 s up to 29/64 s.
        EXPECT_EQ(Count("cross_00"), 2u * 67u + 32u) << k.cycles;
    }
}

TEST_F(HealSpiralTest, AlphaZeroEndsEitherAtTheNextUpdate) {
    auto* heal = new efEffect::CHeal(&foot, 1.0f, 0.5f, 0xC86464C8u, 0, 0, 1);
    auto* healing = new efEffect::CHealing(&foot, 3.0f, 5.0f, 0.5f, 0xC86464C8u, 0, 3, 1.0f);
    UpdateEffects(0);
    for (int i = 0; i < 10; ++i) UpdateEffects(kFrame);
    const size_t made = placed.size();
    ASSERT_GT(made, 0u);
    EXPECT_EQ(EffectLiveCount(16), 2);
    heal->SetAlpha(0);
    healing->SetAlpha(0);
    UpdateEffects(kFrame);
    EXPECT_EQ(EffectLiveCount(16), 0);
    EXPECT_EQ(placed.size(), made);
}

}  // namespace
