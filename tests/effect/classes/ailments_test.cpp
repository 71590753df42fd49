// Blind, failed item, poison, stat-down and curse rain: when each ends, how
// many clouds, puffs, bubbles, sparks and drops it makes, and the curse's
// sound score scheduled at construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effect/billboard.h"
#include "effect/classes/ailments.h"
#include "effect/effect_sound.h"
#include "effect/effect_tracks.h"
#include "tests/effect/classes/heal_aura_support.h"

namespace {

using heal_aura_test::Advance;
using heal_aura_test::kFrame;
using heal_aura_test::RunToEnd;

class AilmentTest : public effecttest::BuilderTest {
protected:
    const D3DXVECTOR3 at{0, 0, 0};
};

TEST_F(AilmentTest, BlindMakesItsFirstCloudOnTheFirstUpdate) {
    auto* e = new efEffect::CBatBlind(&at, 1.0f);
    EXPECT_EQ(e->colour, 0xA0C86432u);
    EXPECT_TRUE(e->Update(0));
    EXPECT_EQ(e->clouds_made, 1);
    const size_t one = placed.size();
    EXPECT_GT(one, 0u);
    // No boundary crossed: no cloud.
    EXPECT_TRUE(Advance(e, 0.05));
    EXPECT_EQ(e->clouds_made, 1);
    // A frame crossing several boundaries makes one cloud.
    EXPECT_TRUE(Advance(e, 0.2));
    EXPECT_EQ(e->clouds_made, 2);
    DeleteAllEffects();

    auto* f = new efEffect::CBatBlind(&at, 1.0f);
    // The tenth cloud on the frame that crosses 0.9 s: 58/64 s.
    EXPECT_DOUBLE_EQ(RunToEnd(f), 58 * kFrame);
    EXPECT_EQ(f->clouds_made, 10);
}

TEST_F(AilmentTest, FailedItemPlumeAndSounds) {
    auto* e = new efEffect::CBatFailItem(&at, 1.0f, 0.8f, 0xA0B4B4B4u);
    e->Update(0);
    EXPECT_TRUE(Sounds().empty());
    Advance(e, kFrame);  // reaches 0.01 s
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef072", "ef103", "ef098"}));
    while (Advance(e, kFrame)) {
    }
    // Ends on the first frame at or past 1.2 s.
    EXPECT_DOUBLE_EQ(e->time, 77 * kFrame);
    EXPECT_EQ(Sounds().size(), 3u);
    // Three puffs per 0.02-s boundary up to 77/64 s: 60 boundaries.
    EXPECT_EQ(Count("smoke_00"), 180u);
    EXPECT_EQ(placed.size(), 180u);
    for (const auto& p : placed) {
        EXPECT_EQ(p.billboard->kind, 2);
        EXPECT_EQ(p.billboard->depth_test, 0);
        // Above the position: 0.8 x (q.y + 5) with |q.y| <= 3.
        EXPECT_GE(p.billboard->initial.position.y, 0.8f * 2.0f - 1e-4f);
    }
}

TEST_F(AilmentTest, PoisonSwitchesFromSmokeToBubblesAtSixTenths) {
    auto* e = new efEffect::CBatPoison(&at, 1.0f, 1.0f, 0xA0643296u, 0xC8643296u, 5);
    e->Update(0);
    e->time = 0.59;
    e->Update(0.59);  // 14 boundaries of 0.04 s, all smoke
    EXPECT_EQ(Count("smoke_00"), 42u);
    EXPECT_EQ(Count("bubble_00"), 0u);
    e->time = 0.7;
    e->Update(0.11);  // straddles 0.6 s: 3 boundaries, all bubbles
    EXPECT_EQ(Count("smoke_00"), 42u);
    ASSERT_EQ(Count("bubble_00"), 3u);
    auto* bubble = dynamic_cast<CBBSprite*>(placed.back().billboard);
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->kind, 5);
    EXPECT_EQ(bubble->initial.color, 0xC8643296u);
    EXPECT_EQ(bubble->sheet.loop_mode, kSpriteLoopHold);
    EXPECT_EQ(bubble->sheet.cell_count, 4u);
    EXPECT_EQ(bubble->sheet.columns, 2u);
    EXPECT_FLOAT_EQ(bubble->sheet.cell_width, 0.5f);
    EXPECT_EQ(bubble->duration, 1.0);
    EXPECT_EQ(bubble->depth_test, 0);
    const float rise = P1(bubble, kTrackPosition)[1] - bubble->initial.position.y;
    EXPECT_GE(rise, 1.5f - 1e-4f);
    EXPECT_LE(rise, 2.5f + 1e-4f);
    EXPECT_TRUE(e->Update(0));
    e->time = 1.2;
    EXPECT_FALSE(e->Update(0.5));
}

TEST_F(AilmentTest, DownerEndsAtItsSixtiethSpark) {
    auto* e = new efEffect::CDowner(&at, 3.0f, 2.0f, 0xC8643296u);
    // 0.015-s boundaries: the sixtieth at 0.9 s, first passed at 58/64 s.
    EXPECT_DOUBLE_EQ(RunToEnd(e), 58 * kFrame);
    EXPECT_EQ(e->sparks_made, 60);
    EXPECT_EQ(Count("ball_02"), 60u);
    auto* spark = dynamic_cast<CPrimitive*>(At(0));
    ASSERT_NE(spark, nullptr);
    EXPECT_EQ(spark->kind, 2);
    EXPECT_EQ(spark->orient, 1);
    EXPECT_EQ(spark->face_camera, 1);
    EXPECT_EQ(spark->duration, 0.8);
    // Starts above the target, falls below it, along its axis.
    EXPECT_GE(spark->initial.position.y, 9.0f);
    D3DXVECTOR3 to(P1(spark, kTrackPosition)[0], P1(spark, kTrackPosition)[1], P1(spark, kTrackPosition)[2]);
    EXPECT_LE(to.y, -3.0f);
    D3DXVECTOR3 fall = to - spark->initial.position;
    D3DXVec3Normalize(&fall, &fall);
    EXPECT_NEAR(D3DXVec3Dot(&fall, &spark->axis), 1.0f, 1e-5f);
}

TEST_F(AilmentTest, DownerFrameOverItsLastSparkMakesOne) {
    auto* e = new efEffect::CDowner(&at, 3.0f, 2.0f, 0xC8643296u);
    e->Update(0);
    e->sparks_made = 59;
    e->time = 0.045;
    EXPECT_FALSE(e->Update(0.045));  // three boundaries
    EXPECT_EQ(placed.size(), 1u);
    EXPECT_EQ(e->sparks_made, 60);
}

TEST_F(AilmentTest, CurseRainSchedulesItsScoreAtConstruction) {
    efEffect::CCurseRain e(&at, 1.0f, 1);
    // Two now, 87 waiting: 89 in all.
    EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef940", "ef077"}));
    const auto delayed = DelayedSounds();
    ASSERT_EQ(delayed.size(), 87u);
    std::vector<std::pair<std::string, double>> fixed(delayed.begin(), delayed.begin() + 7);
    EXPECT_EQ(fixed, (std::vector<std::pair<std::string, double>>{{"ef077", 1.0},
                                                                   {"ef077", 2.0},
                                                                   {"ef807z", 0.75},
                                                                   {"ef807z", 1.25},
                                                                   {"ef807z", 1.75},
                                                                   {"ef807z", 2.25},
                                                                   {"ef807z", 2.75}}));
    for (size_t i = 7; i < delayed.size(); ++i) {
        EXPECT_EQ(delayed[i].first, (i - 7) % 2 == 0 ? "ef703" : "ef704");
        EXPECT_GE(delayed[i].second, 0.75);
        EXPECT_LE(delayed[i].second, 2.75);
    }
}

TEST_F(AilmentTest, CurseRainEndsAfterSevenHundredDrops) {
    for (const uint8_t side : {uint8_t(0), uint8_t(1)}) {
        placed.clear();
        auto* e = new efEffect::CCurseRain(&at, 1.0f, side);
        const double end = RunToEnd(e);
        EXPECT_GE(end, 2.0 - 1e-9);
        EXPECT_LE(end, 2.0 + kFrame);
        EXPECT_EQ(e->drops_made, 700);
        EXPECT_EQ(Count("hit2"), 700u);
        for (const auto& p : placed) {
            if (p.texture != "hit2") continue;
            // Every drop lands within 22 of the centre.
            const D3DXVECTOR3 land(P1(p.billboard, kTrackPosition)[0], 0, P1(p.billboard, kTrackPosition)[2]);
            EXPECT_LE(D3DXVec3Length(&land), 22.0f + 1e-3f);
            // Every drop falls from 30 back along its slant, 0.1 pi off the
            // vertical (28.5 above the ground), onto its landing point:
            // towards +x with the side flag (1.6 pi), towards -x without (1.4 pi).
            const D3DXVECTOR3 start = p.billboard->initial.position;
            EXPECT_NEAR(start.y - at.y, 30.0f * std::cos(0.1f * D3DX_PI), 1e-3f);
            const float dx = land.x - start.x;
            EXPECT_NEAR(std::fabs(dx), 30.0f * std::sin(0.1f * D3DX_PI), 1e-3f);
            EXPECT_TRUE(side ? dx > 0 : dx < 0) << dx;
        }
        DeleteAllEffects();
    }
}

}  // namespace
