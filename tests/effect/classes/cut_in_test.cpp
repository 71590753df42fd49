// The character cut-in: picture file names (and the numbers refused), the
// look of each picture, the timeline of the newest afterimage and the exit
// value, the hold by afterimage count, the streak planes and the flash, the
// afterimage shift, and the draw: nothing without intensity or picture, the
// grey copy and then the afterimages oldest first with their states
// restored, and the mirror.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effect/classes/cut_in.h"
#include "effect/effect_view.h"
#include "media/d3d/d3d_transforms.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/classes/class_support.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using efEffect::CCutIn;

struct PictureVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};

class CutInTest : public effecttest::ClassTest {
protected:
    void SetUp() override {
        ClassTest::SetUp();
        viewport_ = D3DVIEWPORT9{0, 0, 1024, 576, 0, 1};
        device->SetViewport(&viewport_);
        ApplicationCamera camera;
        camera.viewport = viewport_;
        SetApplicationCameraForTest(&camera);
    }
    static void WritePicture(const char* file, uint32_t w, uint32_t h) {
        platform::fake::Files().WriteFile(
            std::string("\\game\\bmp\\effect\\") + file,
            imagetest::Str(imagetest::Encode(win::dximage::kFilePng, w, h, imagetest::Pattern(w, h))));
    }
    static CCutIn* NewCutIn(int32_t picture, uint32_t count, float intensity = 1.0f, uint8_t mirror = 0) {
        return new CCutIn(picture, 0, intensity, nullptr, nullptr, count, mirror);
    }
    // The picture draws (pre-transformed strips of 28-byte vertices) since the last clear.
    static std::vector<std::vector<PictureVertex>> PictureDraws() {
        std::vector<std::vector<PictureVertex>> out;
        for (const auto& c : platform::fake::D3D9().calls()) {
            if (c.name != "DrawPrimitiveUP" || c.args != "5, 2, 28") continue;
            std::vector<PictureVertex> v(c.data.size() / sizeof(PictureVertex));
            std::memcpy(v.data(), c.data.data(), v.size() * sizeof(PictureVertex));
            out.push_back(v);
        }
        return out;
    }
    D3DVIEWPORT9 viewport_{};
};

TEST(CutInNames, PictureNumbersAndLettersMakeTheFileName) {
    struct Case {
        int32_t picture, letter;
        const char* name;
    };
    for (const Case& c : {Case{10, 0, "effect\\cutin10a"}, Case{5, 2, "effect\\cutin05c"},
                          Case{99, 25, "effect\\cutin99z"}, Case{100, 1, "effect\\cutin0100b"},
                          Case{9999, 0, "effect\\cutin9999a"}, Case{10000, 0, ""}, Case{-1, 0, ""},
                          Case{10, 26, ""}, Case{10, -1, ""}})
        EXPECT_EQ(efEffect::CutInPictureName(c.picture, c.letter), c.name) << c.picture << " " << c.letter;
}

TEST(CutInNames, EachPictureHasItsLook) {
    const efEffect::CutInLook a = efEffect::CutInLookOf(50);
    EXPECT_FLOAT_EQ(a.offset_x, 80);
    EXPECT_FLOAT_EQ(a.offset_y, 100);
    EXPECT_EQ(a.red, 200);
    EXPECT_EQ(a.green, 100);
    EXPECT_FLOAT_EQ(a.exit_x, -4);
    EXPECT_FLOAT_EQ(a.exit_y, -5);
    const efEffect::CutInLook other = efEffect::CutInLookOf(11);
    EXPECT_FLOAT_EQ(other.offset_y, 0);
    EXPECT_EQ(other.blue, 150);
    EXPECT_FLOAT_EQ(other.entry_y, -3);
}

TEST_F(CutInTest, PathSlidesInDriftsAndShootsOut) {
    CCutIn* cut = NewCutIn(10, 10);
    EXPECT_EQ(cut->kind, 8);
    EXPECT_DOUBLE_EQ(cut->TotalTime(), 4.0 / 15 + 0.6 + 4.0 / 15 + 10.0 / 15);
    const float d = std::sqrt(1024.0f * 1024.0f + 576.0f * 576.0f);
    const float r2 = std::sqrt(2.0f), r10 = std::sqrt(10.0f);
    struct Step {
        double t;
        float x, y, exit;
    };
    // Entry (1, -1) / sqrt 2, exit (-3, 1) / sqrt 10; P0 = -2 D e, P1 = -40 e,
    // P2 = 40 e, P3 = 2 D x.
    const Step steps[] = {
        {0, -2 * d / r2, 2 * d / r2, 0},
        {4.0 / 15 + 0.3, 0, 0, 0},  // half way through the drift
        {4.0 / 15 + 0.6 + 2.0 / 15, 40 / r2 + 0.25f * (2 * d * -3 / r10 - 40 / r2),
         -40 / r2 + 0.25f * (2 * d / r10 + 40 / r2), 0.5f},  // t_pow2 at one half: a quarter of the way
        {1.5, 2 * d * -3 / r10, 2 * d / r10, 1},  // the hold
    };
    for (const Step& s : steps) {
        cut->time = s.t;
        EXPECT_TRUE(cut->Update(0));
        EXPECT_NEAR(cut->afterimage_positions[0].x, s.x, 1e-2f) << s.t;
        EXPECT_NEAR(cut->afterimage_positions[0].y, s.y, 1e-2f) << s.t;
        EXPECT_NEAR(cut->exit_value, s.exit, 1e-5f) << s.t;
    }
    cut->time = 1.8 + 1e-9;
    EXPECT_FALSE(cut->Update(0));
}

TEST_F(CutInTest, AfterimageCountSetsTheHold) {
    struct Case {
        uint32_t count, kept;
    };
    for (const Case& c : {Case{20, 16}, Case{0, 0}, Case{3, 3}}) {
        for (const double dt : {1.0 / 60, 1.0 / 30}) {
            CCutIn* cut = NewCutIn(20, c.count);
            EXPECT_EQ(cut->afterimage_count, c.kept);
            const double end = effecttest::StepByHand(cut, dt);
            const double hold_end = 4.0 / 15 + 0.6 + 4.0 / 15 + c.kept / 15.0;
            EXPECT_GE(end, hold_end - 1e-9) << c.count << " " << dt;
            EXPECT_LT(end, hold_end + dt + 1e-9) << c.count << " " << dt;
        }
    }
}

TEST_F(CutInTest, AfterimagesMoveOnePlaceOlderEachFifteenth) {
    CCutIn* cut = NewCutIn(10, 4);
    cut->Update(0);
    cut->time = 0.05;
    cut->Update(0.05);  // no boundary yet
    const D3DXVECTOR3 newest = cut->afterimage_positions[0];
    EXPECT_EQ(cut->afterimage_positions[1], cut->path_points[0]);
    cut->time = 0.07;
    cut->Update(0.02);  // crosses 1/15
    EXPECT_EQ(cut->afterimage_positions[1], cut->afterimage_positions[0]);
    EXPECT_NE(cut->afterimage_positions[1], newest);  // this frame's point was shifted
    EXPECT_EQ(cut->afterimage_positions[2], cut->path_points[0]);
}

TEST_F(CutInTest, StreakPlanesAndTheFlash) {
    CCutIn* cut = NewCutIn(40, 10);
    ASSERT_NE(cut->streaks[0], nullptr);
    ASSERT_NE(cut->streaks[1], nullptr);
    const double life = 4.0 / 15 + 0.6 + 4.0 / 15;
    const float d = std::sqrt(1024.0f * 1024.0f + 576.0f * 576.0f);
    // Exit (-3, 1): the planes turn by atan2(1, -3) + pi / 2.
    const float angle = float(std::atan2(1.0, -3.0));
    for (int i = 0; i < 2; ++i) {
        const C2DPlane* p = cut->streaks[i];
        EXPECT_DOUBLE_EQ(p->duration, life);
        EXPECT_EQ(p->initial.position, D3DXVECTOR3(512, 288, 5));
        EXPECT_FLOAT_EQ(p->initial.size.x, 0.6f * d);
        EXPECT_NEAR(p->initial.rotation, angle + 1.5707964f, 1e-6f);
        EXPECT_EQ(p->tracks[kTrackRect].fn, &TrackRateVec4);
    }
    EXPECT_EQ(cut->streaks[0]->initial.color, 0xC8FFFFFFu);
    // UV (0, 0)-(2, 1) and (0, 0)-(1.5, 1): the streaks repeat across the
    // plane and scroll along it, 1.0 and 1.5 x s^2 in v.
    const float uv0[4] = {0, 0, 2, 1}, uv1[4] = {0, 0, 1.5f, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(cut->streaks[0]->initial.rect[k], uv0[k]) << k;
        EXPECT_FLOAT_EQ(cut->streaks[1]->initial.rect[k], uv1[k]) << k;
    }
    EXPECT_FLOAT_EQ(cut->streaks[0]->tracks[kTrackRect].p1[1], 1.0f);
    EXPECT_FLOAT_EQ(cut->streaks[1]->tracks[kTrackRect].p1[1], 1.5f);
    EXPECT_DOUBLE_EQ(cut->streaks[1]->time, 0.1);
    ASSERT_EQ(Textures(), std::vector<std::string>{"effect06"});
    CBillboard* flash = At(0);
    EXPECT_EQ(flash->initial.color, 0x80C83232u);  // picture 40's tint
    EXPECT_NEAR(flash->initial.rotation, angle + 3.1415927f, 1e-6f);
    EXPECT_FLOAT_EQ(flash->initial.position.z, 0);
    // The planes end with their life; the cut-in goes on.
    effecttest::StepByHand(cut, 1.0 / 60, int(life * 60) + 2);
    EXPECT_EQ(cut->streaks[0], nullptr);
    EXPECT_EQ(cut->streaks[1], nullptr);
}

TEST_F(CutInTest, NothingIsDrawnWithoutIntensityOrPicture) {
    WritePicture("cutin10a.png", 64, 128);
    CCutIn* quiet = NewCutIn(10, 10, 0.0f);
    CCutIn* missing = NewCutIn(11, 10);
    ASSERT_NE(quiet->picture, nullptr);
    EXPECT_EQ(missing->picture, nullptr);
    EffectView().Prepare();
    platform::fake::D3D9().ClearCalls();
    EXPECT_TRUE(quiet->Draw());
    EXPECT_TRUE(missing->Draw());
    EXPECT_EQ(Calls("DrawPrimitiveUP"), 0);
}

TEST_F(CutInTest, AfterimagesDrawOldestFirstAndStatesComeBack) {
    WritePicture("cutin10a.png", 64, 128);
    CCutIn* cut = NewCutIn(10, 4);
    ASSERT_NE(cut->picture, nullptr);
    cut->Update(0);
    cut->time = 4.0 / 15 + 0.6 + 2.0 / 15;  // exiting: the exit value is one half
    cut->Update(0);
    const DWORD dest_before = State(D3DRS_DESTBLEND);
    const DWORD z_before = State(D3DRS_ZENABLE);
    const DWORD op_before = Stage0(D3DTSS_COLOROP);
    D3D_SetDrawDepth(0.25f);
    EffectView().Prepare();
    platform::fake::D3D9().ClearCalls();
    EXPECT_TRUE(cut->Draw());
    const auto draws = PictureDraws();
    ASSERT_EQ(draws.size(), 9u);  // the grey copy, then four afterimages, each whitened once more
    // The grey copy first: half way through the exit its shadow alpha is
    // 1 - 0.5 = 0.5 (128) and its offset 60 + 0.5 x 60 = 90 pixels along the
    // entry direction (1, -1) / sqrt 2: (63.64, -63.64) from the newest image.
    EXPECT_EQ(draws[0][0].color, 0x80808080u);
    EXPECT_NEAR(draws[0][0].x - draws[7][0].x, 63.64f, 1e-2f);
    EXPECT_NEAR(draws[0][0].y - draws[7][0].y, -63.64f, 1e-2f);
    EXPECT_NEAR(draws[0][1].x - draws[0][0].x, draws[7][1].x - draws[7][0].x, 1e-3f);  // the same size
    // Oldest first: w = 1/4, alpha 0.4 x 255 x (2 - 2 x 0.5) x 1/4 = 25.5 -> 26.
    EXPECT_EQ(draws[1][0].color >> 24, 26u);
    // The newest: untinted white, alpha 255 x 1 x 1.
    EXPECT_EQ(draws[7][0].color, 0xFFFFFFFFu);
    EXPECT_EQ(draws[8][0].color, 0xFF808080u);  // whitening: exit value 0.5 x 255
    EXPECT_EQ(State(D3DRS_DESTBLEND), dest_before);
    EXPECT_EQ(State(D3DRS_ZENABLE), z_before);
    EXPECT_EQ(Stage0(D3DTSS_COLOROP), op_before);
    EXPECT_FLOAT_EQ(D3D_GetDrawDepth(), 0.25f);
    // The picture keeps its proportions: 1024 x 1.2 high, half as wide.
    const float height = draws[7][2].y - draws[7][0].y;
    const float width = draws[7][1].x - draws[7][0].x;
    EXPECT_NEAR(height, 1024 * 1.2f, 1e-2f);
    EXPECT_NEAR(width, 512 * 1.2f, 1e-2f);
}

TEST_F(CutInTest, MirrorFlipsThePictureOnly) {
    WritePicture("cutin10a.png", 64, 128);
    CCutIn* plain = NewCutIn(10, 1);
    CCutIn* mirrored = NewCutIn(10, 1, 1.0f, 1);
    for (CCutIn* c : {plain, mirrored}) {
        c->Update(0);
        c->time = 0.5;
        c->Update(0);
    }
    EXPECT_EQ(plain->afterimage_positions[0], mirrored->afterimage_positions[0]);
    EXPECT_FLOAT_EQ(plain->streaks[0]->initial.rotation, mirrored->streaks[0]->initial.rotation);
    EffectView().Prepare();
    platform::fake::D3D9().ClearCalls();
    plain->Draw();
    mirrored->Draw();
    const auto draws = PictureDraws();
    ASSERT_EQ(draws.size(), 4u);  // each: the grey copy (mid drift, shadow alpha 1), then the picture
    // The same texture coordinates on corners swapped left for right, for
    // the picture and its copy alike.
    for (int k = 0; k < 2; ++k) {
        const auto& a = draws[k];
        const auto& b = draws[2 + k];
        EXPECT_FLOAT_EQ(a[0].u, b[0].u) << k;
        EXPECT_FLOAT_EQ(a[1].u, b[1].u) << k;
        EXPECT_LT(a[0].x, a[1].x) << k;
        EXPECT_GT(b[0].x, b[1].x) << k;
        EXPECT_NEAR(a[0].x + a[1].x, b[0].x + b[1].x, 1e-3f) << k;  // same centre
    }
}

}  // namespace
