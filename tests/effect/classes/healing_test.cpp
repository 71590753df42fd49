// The area healing, the cure and the bad-status cure: end times, how many
// crosses, sparkles, swirls and trail pieces they emit, their colours and
// tracks, and their sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "effect/billboard.h"
#include "effect/classes/healing.h"
#include "effect/effect_tracks.h"
#include "tests/effect/classes/heal_aura_support.h"

namespace {

using heal_aura_test::Advance;
using heal_aura_test::kFrame;
using heal_aura_test::RunToEnd;

// Billboards and sounds recorded through this fixture pile up during a test, so tests that loop
// over several cases empty the records before each one.
class HealingTest : public effecttest::BuilderTest {};

// Leaves out y, because the radius limits checked below apply on the ground plane while pieces may
// sit at different heights.
float HealHorizontalDistance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

TEST_F(HealingTest, AreaHealingWithoutWavesEndsAtTheEndOfTheCrossRain) {
    const D3DXVECTOR3 c(1, 0, 2);
    // The wave count is 0 while the sparkle size is 10.8, so this also shows that the size alone
    // brings no stars.
    auto* e = new efEffect::CAreaHealing(&c, 9.0f, 4.0f, 1.0f, 0xC86464C8u, 1, 0, 10.8f);
    EXPECT_TRUE(e->registered());
    EXPECT_FLOAT_EQ(e->size, 2.0f);  // (9 - 3) / 6 + 1
    EXPECT_EQ(e->alpha, 0xC8);
    // 7/15 s is first reached at 30/64 s.
    EXPECT_DOUBLE_EQ(RunToEnd(e), 30 * kFrame);
    // Two crosses per 1/150-s boundary up to 30/64 s: 70 boundaries.
    EXPECT_EQ(Count("cross_00"), 140u);
    EXPECT_EQ(Count("cross_01"), 0u);  // no big sparkle
    EXPECT_EQ(Sounds(), std::vector<std::string>{"ef071"});

    CBillboard* cross = At(0);
    // The colour starts with alpha 0 and the alpha track supplies the visibility, so the effect's
    // own alpha of 200 shows up only in that track's target.
    EXPECT_EQ(cross->initial.color, 0x006464C8u);
    EXPECT_EQ(cross->speed, 1.5);
    EXPECT_EQ(cross->kind, 5);
    EXPECT_EQ(cross->depth_test, 1);
    EXPECT_EQ(Curve(cross, kTrackAlpha), EasePulse10);
    // The peak is a random 128 to 255 scaled by the effect's alpha in integer arithmetic: 128 x
    // 200 / 255 gives 100 and 255 x 200 / 255 gives 200, so the target lies between 100 / 255 and
    // 200 / 255.
    EXPECT_GE(P1(cross, kTrackAlpha)[0], float(128 * 200 / 255) / 255.0f);
    EXPECT_LE(P1(cross, kTrackAlpha)[0], float(255 * 200 / 255) / 255.0f);
    EXPECT_EQ(Curve(cross, kTrackPosition), t_pow2);
    // The cross may turn either way, so only the amount is checked: between half a turn and a full
    // one.
    const float turn = std::fabs(P1(cross, kTrackRotation)[0] - cross->initial.rotation);
    EXPECT_GE(turn, 3.14159f);
    EXPECT_LE(turn, 6.28319f);
    for (const auto& p : placed) {
        EXPECT_LE(HealHorizontalDistance(p.billboard->initial.position, c), 9.0f + 1e-4f);
        EXPECT_GE(p.billboard->initial.size.x, 0.4f * 2.0f - 1e-5f);
        EXPECT_LE(p.billboard->initial.size.x, 2.0f + 1e-5f);
    }
}

TEST_F(HealingTest, AreaHealingSparkleWaves) {
    struct Case {
        float big;
        size_t stars;
        const char* chime;
    };
    // Six waves of two stars make 12. A big sparkle adds one more star and replaces the chime, so
    // a size of 0 changes both the count and the sound.
    for (const Case& k : {Case{1.2f, 13, "ef112"}, Case{0, 12, "ef108"}}) {
        placed.clear();
        effecttest::PlayedSoundNames().clear();
        ClearEffectSounds();
        const D3DXVECTOR3 c(0, 0, 0);
        auto* e = new efEffect::CAreaHealing(&c, 3.0f, 2.0f, 1.0f, 0xC86464C8u, 1, 6, k.big);
        // The waves start on the 30/64 frame; the sparkle clock reaches 0.3 s
        // (the sixth wave) 20 frames later.
        EXPECT_DOUBLE_EQ(RunToEnd(e), 49 * kFrame) << k.big;
        // RunToEnd only calls Update and does not delete the effect, so it can still be read here.
        // DeleteAllEffects frees it at the end of the case.
        EXPECT_EQ(e->waves_made, 6);
        EXPECT_EQ(Count("cross_01"), k.stars) << k.big;
        EXPECT_EQ(Count("circle_01"), k.stars) << k.big;
        EXPECT_EQ(Sounds(), (std::vector<std::string>{"ef071", k.chime})) << k.big;
        DeleteAllEffects();
    }
}

TEST_F(HealingTest, AreaHealingWithoutSoundIsSilent) {
    const D3DXVECTOR3 c(0, 0, 0);
    // Waves and a big sparkle are both on, so the opening sound and the chime would each be heard
    // if the sound flag were ignored.
    auto* e = new efEffect::CAreaHealing(&c, 3.0f, 2.0f, 1.0f, 0xC86464C8u, 0, 2, 1.2f);
    // RunToEnd returns -1 when the effect outlasts its time limit, so a positive result proves
    // that it really ended.
    EXPECT_GT(RunToEnd(e), 0);
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(HealingTest, AreaHealingFollowsItsCentre) {
    const D3DXVECTOR3 c(0, 0, 0), moved(100, 0, 0);
    auto* e = new efEffect::CAreaHealing(&c, 3.0f, 2.0f, 1.0f, 0xC86464C8u, 0, 6, 0);
    e->Update(0);
    for (int i = 0; i < 10; ++i) Advance(e, kFrame);
    const size_t before = placed.size();
    // The move is far larger than the area, so a piece still placed around the old centre fails
    // the distance check. Ten frames are about 0.16 s, which is still during the cross rain.
    e->SetPosition(moved);
    while (Advance(e, kFrame)) {
    }
    // Without this the loop below could pass with nothing to check. Pieces placed before the move
    // are left out, as they belong to the old centre.
    ASSERT_GT(placed.size(), before);
    for (size_t i = before; i < placed.size(); ++i) {
        // Crosses within the radius, sparkles within 1.3 radii (and their glow).
        EXPECT_LE(HealHorizontalDistance(placed[i].billboard->initial.position, moved), 1.3f * 3.0f + 1e-3f)
            << placed[i].texture;
    }
}

TEST_F(HealingTest, CureSwirlsThenBurstsAndEnds) {
    struct Case {
        int32_t large;
        size_t flashes, rings;
        const char* sound;
    };
    for (const Case& k : {Case{0, 1, 0, "ef228"}, Case{1, 2, 1, "ef014"}}) {
        placed.clear();
        effecttest::PlayedSoundNames().clear();
        ClearEffectSounds();
        const D3DXVECTOR3 p(0, 1, 0);
        auto* e = new efEffect::CCure(&p, 2.0f, 0xC8C86496u, k.large);
        EXPECT_EQ(Sounds(), std::vector<std::string>{"ef70z"});
        // The burst on the first frame at or past 0.4 s.
        EXPECT_DOUBLE_EQ(RunToEnd(e), 26 * kFrame);
        // Swirls on the 0.03-s boundaries before 0.3 s: 9 of them.
        EXPECT_EQ(Count("wind_00"), 9u);
        EXPECT_EQ(Count("ball_03"), 32u);
        EXPECT_EQ(Count("cross_01"), k.flashes);
        EXPECT_EQ(Count("circle_30"), k.rings);
        // Only the effect is stepped, so the burst's sound is still waiting with its full delay.
        const auto delayed = DelayedSounds();
        ASSERT_EQ(delayed.size(), 1u);
        EXPECT_EQ(delayed[0].first, k.sound);
        EXPECT_DOUBLE_EQ(delayed[0].second, 0.1);

        auto* swirl = dynamic_cast<CPrimitive*>(At(0));
        ASSERT_NE(swirl, nullptr);
        EXPECT_EQ(swirl->orient, 1);
        EXPECT_EQ(swirl->initial.position, D3DXVECTOR3(0, 3, 0));  // raised by the size
        EXPECT_FLOAT_EQ(P1(swirl, kTrackSize)[0], 2.8f);
        EXPECT_FLOAT_EQ(P1(swirl, kTrackRotation)[0], 6.2831855f);
        // Pieces are indexed in the order they were placed: swirls 0 to 8, glitter 9 to 40, then
        // the flash at 41. Halving the alpha 0xC8 (200) gives 0x64 (100).
        EXPECT_EQ(At(9)->initial.color, 0x64C86496u);  // glitter: alpha halved
        CBillboard* flash = At(9 + 32);
        // The flash is fully opaque whatever alpha the cure's colour carries.
        EXPECT_EQ(flash->initial.color, 0xFFC86496u);
        EXPECT_EQ(Curve(flash, kTrackSize), t_rsin);
        EXPECT_EQ(flash->depth_test, 0);
        DeleteAllEffects();
    }
}

TEST_F(HealingTest, CureSetAlphaReplacesTheColoursAlpha) {
    const D3DXVECTOR3 p(0, 0, 0);
    efEffect::CCure e(&p, 1.0f, 0xC8C86496u, 0);
    e.SetAlpha(0x40);
    EXPECT_EQ(e.colour, 0x40C86496u);
    // Values above 255 are clamped: keeping just the low byte of 1000 would give 0xE8 instead of
    // 0xFF.
    e.SetAlpha(1000);
    EXPECT_EQ(e.colour, 0xFFC86496u);
}

TEST_F(HealingTest, BadStatusCurePiecesAndSpread) {
    struct Case {
        float spread;
        D3DCOLOR colour;
        size_t pieces;
        int32_t kind;
    };
    // 7/17 s is first reached at 27/64 s; 17 boundaries of 2/85 s by then.
    for (const Case& k : {Case{1.0f, 0x78FFFFFFu, 34, 5}, Case{3.0f, 0x78FFFFFFu, 102, 5},
                          Case{1.0f, 0x78000000u, 34, 2}}) {
        placed.clear();
        effecttest::PlayedSoundNames().clear();
        ClearEffectSounds();
        const D3DXVECTOR3 c(0, 0, 0);
        auto* e = new efEffect::CCureBadStatus(&c, 4.0f, k.colour, k.spread);
        EXPECT_FLOAT_EQ(e->size, 1.0f);
        EXPECT_DOUBLE_EQ(RunToEnd(e), 27 * kFrame);
        ASSERT_EQ(placed.size(), k.pieces) << k.spread;
        EXPECT_EQ(Sounds(), std::vector<std::string>{"ef109"});
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_EQ(placed[i].texture, i % 2 == 0 ? "cross_00" : "ball_03");
            auto* trail = dynamic_cast<CBBAfter*>(placed[i].billboard);
            // The cast gives null for a plain billboard, so this must stop the test before the
            // trail's own fields are read.
            ASSERT_NE(trail, nullptr);
            EXPECT_EQ(trail->kind, k.kind);
            EXPECT_DOUBLE_EQ(trail->interval, 1.0 / 17.0);
            EXPECT_DOUBLE_EQ(trail->lifetime, trail->duration);
            EXPECT_EQ(trail->depth_test, 0);
            EXPECT_FLOAT_EQ(P1(trail, kTrackRotation)[0], 3 * 6.2831855f);
            // Within the spread (or four times the size) and lifted by 0.7 x 4s at least.
            EXPECT_LE(HealHorizontalDistance(trail->initial.position, c), std::max(k.spread, 4.0f) + 1e-4f);
            // A spread above 1 keeps pieces at or above the lift of 2.8; otherwise they may lie up
            // to four sizes lower, down to -1.2.
            EXPECT_GE(trail->initial.position.y, k.spread > 1 ? 2.8f - 1e-4f : 2.8f - 4.0f - 1e-4f);
        }
        DeleteAllEffects();
    }
}

}  // namespace
