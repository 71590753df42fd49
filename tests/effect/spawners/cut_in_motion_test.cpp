// The cut-in's flight: key lists against an 800 x 600 viewport (diagonal
// 1000), the entry direction normalised, the exit and sweep directions
// replacing the entry's only where they belong, the shadow's keys followed by
// the update, a trail of 0 ending the cut-in once its picture has left, the
// planes made again in place of the old ones, and a refused glow plane.
#include <gtest/gtest.h>

#include <cmath>

#include "effect/classes/cut_in.h"
#include "effect/effect_view.h"
#include "effect/spawners/cut_in_motion.h"
#include "tests/effect/builder_support.h"

namespace {

using efEffect::CCutIn;

bool Near(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = 1e-3f) {
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps && std::fabs(a.z - b.z) < eps;
}

class CutInMotionTest : public effecttest::BuilderTest {
protected:
    void SetUp() override {
        BuilderTest::SetUp();
        ApplicationCamera camera;
        camera.viewport = D3DVIEWPORT9{0, 0, 800, 600, 0, 1};
        SetApplicationCameraForTest(&camera);
    }
    // A cut-in of a picture without a row (entry (1, -3), exit (-3, 1)), its
    // constructor's flight replaced by the test's.
    CCutIn* NewCutIn(uint32_t trail) {
        CCutIn* cut = new CCutIn(11, 0, 1.0f, nullptr, nullptr, trail, 0);
        placed.clear();
        return cut;
    }
};

TEST_F(CutInMotionTest, KeyListsAgainstTheViewportDiagonal) {
    CCutIn* cut = NewCutIn(10);
    const D3DXVECTOR3 entry(1, -1, 0);
    C2DPlane* glow = cut->SetupCutInMotion(&entry, nullptr, nullptr);
    ASSERT_NE(glow, nullptr);
    const float r = 1 / std::sqrt(2.0f);
    const D3DXVECTOR3 d(r, -r, 0);
    // Key times, easings, picture offsets (exit = entry), shadow offsets
    // (sweep = entry), exit levels and shadow alphas.
    const double times[4] = {4.0 / 15, 0.6, 4.0 / 15, 10.0 / 15};
    const curve_t easings[4] = {t_sqrt, t_lerp, t_pow2, nullptr};
    const D3DXVECTOR3 offsets[4] = {d * -2000.0f, D3DXVECTOR3(-28.284f, 28.284f, 0), D3DXVECTOR3(28.284f, -28.284f, 0),
                                    d * 2000.0f};
    const float shadows[4] = {-120, -60, 60, 120};
    const float exits[4] = {0, 0, 0, 1}, alphas[4] = {0, 1, 1, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_DOUBLE_EQ(cut->segment_durations[k], times[k]) << k;
        EXPECT_EQ(cut->segment_easing[k], easings[k]) << k;
        EXPECT_TRUE(Near(cut->path_points[k], offsets[k])) << k;
        EXPECT_TRUE(Near(cut->shadow_keys[k], d * shadows[k])) << k;
        EXPECT_EQ(cut->exit_keys[k], exits[k]) << k;
        EXPECT_EQ(cut->shadow_alpha_keys[k], alphas[k]) << k;
    }
    EXPECT_DOUBLE_EQ(cut->TotalTime(), 1.8);
    for (uint32_t k = 0; k < cut->afterimage_count; ++k) {
        EXPECT_TRUE(Near(cut->afterimage_positions[k], offsets[0])) << k;
        EXPECT_EQ(cut->afterimage_scales[k].x, 1.0f);
        EXPECT_EQ(cut->afterimage_scales[k].y, 1.0f);
    }
    // Planes: size 0.6 D = 600 at the centre, turned by atan2(d.y, d.x) + pi / 2.
    const float angle = float(std::atan2(-1.0, 1.0));
    for (int j = 0; j < 2; ++j) {
        ASSERT_NE(cut->streaks[j], nullptr);
        EXPECT_FLOAT_EQ(cut->streaks[j]->initial.size.x, 600);
        EXPECT_EQ(cut->streaks[j]->initial.position, D3DXVECTOR3(400, 300, 5));
        EXPECT_NEAR(cut->streaks[j]->initial.rotation, angle + 1.5707964f, 1e-6f);
        EXPECT_DOUBLE_EQ(cut->streaks[j]->duration, kCutInPlaneLife);
    }
    EXPECT_EQ(cut->streaks[0]->initial.color, 0xC8FFFFFFu);
    EXPECT_EQ(cut->streaks[1]->initial.color, 0x64FFFFFFu);
    EXPECT_EQ(cut->streaks[0]->time, 0.0);
    EXPECT_DOUBLE_EQ(cut->streaks[1]->time, 0.1);
    EXPECT_FLOAT_EQ(cut->streaks[0]->tracks[kTrackRect].p1[1], 1.0f);
    EXPECT_FLOAT_EQ(cut->streaks[1]->tracks[kTrackRect].p1[3], 1.5f);
    EXPECT_EQ(cut->streaks[1]->tracks[kTrackRect].fn, &TrackRateVec4);
    // The glow: alpha 0x80 with the cut-in's colour (100, 50, 150), kind 5, "effect06".
    ASSERT_EQ(Textures(), std::vector<std::string>{"effect06"});
    EXPECT_EQ(At(0), glow);
    EXPECT_EQ(glow->initial.color, 0x80643296u);
    EXPECT_FLOAT_EQ(glow->initial.size.x, 600);
    EXPECT_NEAR(glow->initial.rotation, angle + 3.1415927f, 1e-6f);
    EXPECT_EQ(glow->initial.position.z, 0.0f);
    EXPECT_FLOAT_EQ(glow->initial.rect[1], 0.6f);
    EXPECT_FLOAT_EQ(glow->initial.rect[3], 1.4f);
    EXPECT_EQ(glow->kind, 5);
}

TEST_F(CutInMotionTest, ExitMovesTheLastOffsetAndSweepTheShadowOnly) {
    CCutIn* cut = NewCutIn(10);
    const D3DXVECTOR3 entry(0, -2, 0), exit(3, 0, 0), sweep(0, 0, 5);
    cut->SetupCutInMotion(&entry, &exit, &sweep);
    EXPECT_TRUE(Near(cut->path_points[0], D3DXVECTOR3(0, 2000, 0)));
    EXPECT_TRUE(Near(cut->path_points[2], D3DXVECTOR3(0, -40, 0)));
    EXPECT_TRUE(Near(cut->path_points[3], D3DXVECTOR3(2000, 0, 0)));
    EXPECT_TRUE(Near(cut->shadow_keys[0], D3DXVECTOR3(0, 0, -120)));
    EXPECT_TRUE(Near(cut->shadow_keys[3], D3DXVECTOR3(0, 0, 120)));
    // The planes turn by the exit direction.
    EXPECT_NEAR(cut->streaks[0]->initial.rotation, 1.5707964f, 1e-6f);
}

TEST_F(CutInMotionTest, TheUpdateFollowsTheShadowKeysLinearly) {
    CCutIn* cut = NewCutIn(10);
    const D3DXVECTOR3 entry(1, 0, 0);
    cut->SetupCutInMotion(&entry, nullptr, nullptr);
    struct Step {
        double t;
        float x, alpha;
    };
    const Step steps[] = {
        {0, -120, 0},
        {2.0 / 15, -90, 0.5f},           // half way through the slide in
        {4.0 / 15 + 0.3, 0, 1},          // half way through the drift
        {4.0 / 15 + 0.6 + 2.0 / 15, 90, 0.5f},
        {1.5, 120, 0},                   // the hold keeps the last key
    };
    for (const Step& s : steps) {
        cut->time = s.t;
        EXPECT_TRUE(cut->Update(0));
        EXPECT_NEAR(cut->shadow_offset.x, s.x, 1e-3f) << s.t;
        EXPECT_NEAR(cut->shadow_alpha, s.alpha, 1e-5f) << s.t;
    }
}

TEST_F(CutInMotionTest, ATrailOfZeroEndsOnceThePictureHasLeft) {
    CCutIn* cut = NewCutIn(0);
    EXPECT_EQ(cut->segment_durations[3], 0.0);
    EXPECT_NEAR(cut->TotalTime(), 1.1333, 1e-4);
    cut->time = 1.14;
    EXPECT_FALSE(cut->Update(0));
}

TEST_F(CutInMotionTest, PlanesAreMadeAgainAndARefusedGlowGivesNothing) {
    CCutIn* cut = NewCutIn(10);
    const D3DXVECTOR3 entry(1, 0, 0);
    // The old planes are deleted (LeakSanitizer sees none left) and new ones made.
    cut->SetupCutInMotion(&entry, nullptr, nullptr);
    ASSERT_NE(cut->streaks[0], nullptr);
    EXPECT_EQ(cut->streaks[0]->initial.rotation, 1.5707964f);
    refuse_all = true;
    EXPECT_EQ(cut->SetupCutInMotion(&entry, nullptr, nullptr), nullptr);
    EXPECT_NE(cut->streaks[1], nullptr);  // the streak planes are not handed to a manager
    // A streak plane that cannot be allocated leaves its slot empty; the rest is made.
    refuse_all = false;
    fail_allocation_at = int(allocations.size());
    EXPECT_NE(cut->SetupCutInMotion(&entry, nullptr, nullptr), nullptr);
    EXPECT_EQ(cut->streaks[0], nullptr);
    EXPECT_NE(cut->streaks[1], nullptr);
}

}  // namespace
