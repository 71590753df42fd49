// Streak and flare builders: streak counts and lives, their flight and
// orientation, flares' texture quarter and pivot, and the flare spray.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/builders/streak_builders.h"
#include "effect/effect_sound.h"
#include "media/sound/sound_names.h"
#include "tests/effect/spawn_support.h"

namespace {

std::vector<std::string> g_sounds;
// Takes the place of the sound player and notes each name in order. It is a plain function handed
// over by address, so it cannot carry state and writes to the file-level list, which a test must
// clear first.
int32_t RecordSound(const char* name, int32_t) {
    g_sounds.emplace_back(name);
    return 1;
}

// Calls the streak and flare builders directly and checks the billboards that they leave in
// placed. Many values are drawn at random within a range, so the tests either check bounds or take
// the drawn value from the billboard and derive the others from it. Before a second builder call
// whose billboards are counted, placed is cleared.
class StreakBuildersTest : public effecttest::SpawnTest {};

TEST_F(StreakBuildersTest, NoStreaksForACountBelowOne) {
    // Zero here and -3 below: a negative count must not turn into a huge one through an unsigned
    // conversion.
    EmitStreakBurstFlat({0, 0, 0}, 1, 0xF0C83232u, 0.8, 0, 1, 0);
    EmitStreakBurstUpright({0, 0, 0}, 1, 0xF0C83232u, 0.8, -3, 1, 0);
    EXPECT_TRUE(placed.empty());
}

TEST_F(StreakBuildersTest, StreaksLiveAThirdOfTheLifeAndFlyOut) {
    EmitStreakBurstUpright({1, 2, 3}, 2, 0xF0C83232u, 0.8, 6, 1.5f, 0.1);
    ASSERT_EQ(placed.size(), 6u);
    for (const auto& p : placed) {
        auto* q = dynamic_cast<CPrimitive*>(p.billboard);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(p.texture, "hit2");
        // 0.35 x 0.8 gives a life of 0.28 seconds.
        EXPECT_DOUBLE_EQ(q->duration, 0.35 * 0.8);
        const float g = q->initial.rotation;
        const float r_width = q->initial.size.x;  // 0.21 r f
        EXPECT_FLOAT_EQ(P1(q, kTrackSize)[0], r_width / 3.0f);
        // The drawn length, 0.8 to 1.2 times the size of 2. The width must follow this same draw,
        // which is why it is checked against r and not against a range.
        const float r = P1(q, kTrackSize)[1];
        EXPECT_GE(r, 0.8f * 2 - 1e-5f);
        EXPECT_LE(r, 1.2f * 2 + 1e-5f);
        EXPECT_NEAR(r_width, 0.21f * r * 1.5f, 1e-5f);
        // Flight in the x-y plane, along (sin g, cos g) by d in [-3.6, -2.4].
        const float* to = P1(q, kTrackPosition);
        EXPECT_FLOAT_EQ(to[2], 3.0f);
        // Solves x = 1 + d sin g for d, as only the end point is stored and not the distance.
        const float d = (to[0] - 1.0f) / std::sin(g);
        EXPECT_GE(d, -3.6f - 1e-3f);
        EXPECT_LE(d, -2.4f + 1e-3f);
        EXPECT_EQ(q->orient, 1);
        EXPECT_EQ(q->face_camera, 1);
        EXPECT_NEAR(q->axis.x, std::sin(g), 1e-6f);
        EXPECT_NEAR(q->axis.y, std::cos(g), 1e-6f);
        EXPECT_EQ(q->axis.z, 0.0f);
        // The delay of 0.1 is the least wait, and each streak may add up to 0.04 of its own.
        EXPECT_LE(q->time, -0.1);
        EXPECT_GE(q->time, -0.1 - 0.04 - 1e-9);
        EXPECT_EQ(q->depth_test, 0);
    }
    placed.clear();
    EmitStreakBurstFlat({0, 0, 0}, 1, 0xF0C83232u, 1, 1, 1, 0);
    ASSERT_EQ(placed.size(), 1u);
    auto* flat = dynamic_cast<CPrimitive*>(At(0));
    // The flat form keeps both the axis and the flight level, where the upright one uses x and y.
    EXPECT_EQ(flat->axis.y, 0.0f);
    EXPECT_EQ(P1(flat, kTrackPosition)[1], 0.0f);
}

TEST_F(StreakBuildersTest, FlaresUseTheLeftQuarterOfTheTexture) {
    CBillboard* grow = EmitFlareGrow(0.5, {0, 0, 0}, 2, 0.1f, 0xFFFFFFFFu, 0.3f, 2.8f);
    ASSERT_NE(grow, nullptr);
    EXPECT_FLOAT_EQ(grow->initial.size.x, 0.07f);
    EXPECT_FLOAT_EQ(grow->initial.size.y, 1.4f);
    EXPECT_EQ(grow->initial.rect[2], 0.25f);
    EXPECT_EQ(grow->initial.rect[3], 1.0f);
    EXPECT_EQ(P1(grow, kTrackPivot)[1], 2.8f);
    EXPECT_EQ(Curve(grow, kTrackPivot), t_sqrt);
    CBillboard* shrink = EmitFlareShrink(0.5, {0, 0, 0}, 2, 0.1f, 0xFFFFFFFFu, 0.3f, 2.8f);
    ASSERT_NE(shrink, nullptr);
    // Shrink runs the other way: its pivot starts at the 2.8 where grow's ends, and goes down to
    // 0.4.
    EXPECT_EQ(shrink->initial.pivot.y, 2.8f);
    EXPECT_EQ(shrink->initial.rect[1], 1.0f);  // flipped vertically
    EXPECT_EQ(shrink->initial.rect[3], 0.0f);
    EXPECT_FLOAT_EQ(P1(shrink, kTrackSize)[1], 0.8f);
    EXPECT_FLOAT_EQ(P1(shrink, kTrackPivot)[1], 0.4f);
    EXPECT_EQ(Curve(shrink, kTrackPivot), t_pow2);
    EXPECT_EQ(P2(shrink, kTrackAlpha)[0], 0.9f);
}

TEST_F(StreakBuildersTest, FlareSprayColoursAndDelays) {
    EmitFlareSprayAt({0, 0, 0}, 1, 0);
    ASSERT_EQ(placed.size(), 24u);
    for (const auto& p : placed) {
        const D3DCOLOR c = p.billboard->initial.color;
        // Colour 0 means white here, with alpha drawn from 160 to 239.
        EXPECT_EQ(c & 0x00FFFFFFu, 0x00FFFFFFu);
        EXPECT_GE(c >> 24, 160u);
        EXPECT_LT(c >> 24, 240u);
        EXPECT_LE(p.billboard->time, 0.0);
        EXPECT_GE(p.billboard->time, -0.2);
        EXPECT_GE(p.billboard->duration, 0.4);
        EXPECT_LE(p.billboard->duration, 0.5);
    }
    placed.clear();
    EmitFlareSprayAt({0, 0, 0}, 1, 0x40FF0000u);
    ASSERT_EQ(placed.size(), 24u);
    EXPECT_EQ(At(0)->initial.color & 0x00FFFFFFu, 0x00FF0000u);
    // Only the red is taken from the given colour. Its alpha of 0x40 is 64, below the least drawn
    // alpha of 160, so it cannot have been kept.
    EXPECT_GE(At(0)->initial.color >> 24, 160u);
}

TEST_F(StreakBuildersTest, FlareSprayPlaysItsSounds) {
    g_sounds.clear();
    const int saved_sound = ronsel::sound::effective_sound_volume();
    // Fixes the effect volume, so the sounds do not depend on the current setting. The old value
    // and the default player are put back before the checks, as both are shared with other tests.
    ronsel::sound::set_effective_volumes(10000, ronsel::sound::effective_voice_volume());
    SetEffectSoundPlayer(RecordSound);
    ClearEffectSounds();
    SpawnRequest r;
    r.position = {0, 1, 0};
    r.scale = 2;
    EmitFlareSpray(r);
    SetEffectSoundPlayer(nullptr);
    ronsel::sound::set_effective_volumes(saved_sound, ronsel::sound::effective_voice_volume());
    EXPECT_EQ(placed.size(), 24u);
    EXPECT_EQ(At(0)->initial.position, D3DXVECTOR3(0, 1, 0));
    EXPECT_EQ(g_sounds, (std::vector<std::string>{"ef061", "sb006"}));
}

}  // namespace
