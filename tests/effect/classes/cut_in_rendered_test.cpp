// Spot frames of the cut-in on the OpenGL device (SDL_VIDEODRIVER=offscreen,
// Mesa): a picture red on its left half and blue on its right shows the
// right way round, and flipped with the mirror flag; the streak planes
// repeat their texture twice (and one and a half times) across and once
// along; the grey copy sweeps behind the picture at its shadow offset.
#include <gtest/gtest.h>

#include "effect/classes/cut_in.h"
#include "effect/effect_view.h"
#include "shell/shell_state.h"
#include "tests/effect/effect_frame.h"

namespace {

using testsupport::Near;

class CutInFrame : public effecttest::EffectFrame {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EffectFrame::SetUp());
        saved_scale_ = shell::shell_state().view_scale;
        // 1024 x 1.2 / 32 = 38.4 pixels high for the 64 x 64 frame.
        shell::shell_state().view_scale = 1.0 / 32;
        ApplicationCamera camera;
        camera.viewport = D3DVIEWPORT9{0, 0, kW, kH, 0, 1};
        SetApplicationCameraForTest(&camera);
    }
    void TearDown() override {
        SetApplicationCameraForTest(nullptr);
        shell::shell_state().view_scale = saved_scale_;
        EffectFrame::TearDown();
    }
    // A 16 x 16 texture whose colour is picked by the quarter a texel lies in.
    static D3DTexture* Quarters(uint32_t top_left, uint32_t top_right, uint32_t bottom_left, uint32_t bottom_right) {
        std::vector<uint32_t> px(16 * 16);
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x)
                px[y * 16 + x] = y < 8 ? (x < 8 ? top_left : top_right) : (x < 8 ? bottom_left : bottom_right);
        imagetest::Bytes png = imagetest::Encode(win::dximage::kFilePng, 16, 16, px, true);
        D3DTexture* texture = nullptr;
        EXPECT_EQ(D3D_CreateTextureFromMemory(png.data(), UINT(png.size()), &texture, 0, D3DFMT_A8R8G8B8,
                                              D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        return texture;
    }
    // A cut-in of a picture without a row, its picture the given texture (its
    // one reference goes with the cut-in).
    static efEffect::CCutIn* NewCutIn(D3DTexture* picture, uint32_t afterimages, uint8_t mirror = 0) {
        auto* cut = new efEffect::CCutIn(11, 0, 1.0f, nullptr, nullptr, afterimages, mirror);
        if (cut->picture) cut->picture->Release();
        cut->picture = picture;
        return cut;
    }
    static void KeepOnlyStreak(efEffect::CCutIn* cut, int keep) {
        for (int j = 0; j < 2; ++j) {
            if (j == keep) continue;
            delete cut->streaks[j];
            cut->streaks[j] = nullptr;
        }
    }
    std::vector<uint32_t> DrawFrame(efEffect::CCutIn* cut, uint32_t background) {
        EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0), D3D_OK);
        Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        EffectView().Prepare();
        cut->Draw();
        EffectView().EndFrame();
        return Read();
    }
    // Draws the newest afterimage alone, at the screen centre, untinted.
    std::vector<uint32_t> DrawPicture(uint8_t mirror) {
        efEffect::CCutIn* cut = NewCutIn(Quarters(0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu), 1, mirror);
        KeepOnlyStreak(cut, -1);
        cut->afterimage_positions[0] = D3DXVECTOR3(0, 0, 0);
        cut->exit_value = 0;
        cut->shadow_alpha = 0;
        return DrawFrame(cut, 0xFF808080u);
    }
    double saved_scale_ = 0;
};

TEST_F(CutInFrame, MirrorShowsThePictureFlipped) {
    const auto plain = DrawPicture(0);
    EXPECT_TRUE(Near(Pixel(plain, 22, 32), 0xFF0000u, 2)) << std::hex << Pixel(plain, 22, 32);
    EXPECT_TRUE(Near(Pixel(plain, 42, 32), 0x0000FFu, 2)) << std::hex << Pixel(plain, 42, 32);
    EXPECT_EQ(Pixel(plain, 4, 32), 0x808080u);  // outside the 38-pixel square
    DeleteAllEffects();
    const auto mirrored = DrawPicture(1);
    EXPECT_TRUE(Near(Pixel(mirrored, 22, 32), 0x0000FFu, 2)) << std::hex << Pixel(mirrored, 22, 32);
    EXPECT_TRUE(Near(Pixel(mirrored, 42, 32), 0xFF0000u, 2)) << std::hex << Pixel(mirrored, 42, 32);
    EXPECT_EQ(Pixel(mirrored, 4, 32), 0x808080u);
}

// The streak planes of a cut-in leaving straight up (picture 60: exit (0, -1),
// so the planes stand unturned) on the 64 x 64 viewport: diagonal D = 90.51,
// each plane 0.6 D = 54.31 to either side of the centre (32, 32), so it
// spans -22.31 to 86.31 both ways. A texture of four coloured quarters (red,
// green over blue, white) is added at the plane's alpha onto black.
TEST_F(CutInFrame, StreakPlanesRepeatTheirTextureAcrossAndScrollItAlong) {
    struct Sample {
        UINT x, y;
        uint32_t rgb;
    };
    // Plane 0 at 0.5 s: alpha 0xC8 (past its fade-in at 25 % of 1.1333 s);
    // UV (0, 0)-(2, 1) scrolled by 1.0 x 0.5^2 = 0.25 along v, so u = 2 (x +
    // 22.31) / 108.61 and v = 0.25 + (y + 22.31) / 108.61: u crosses a half
    // at x = 4.3, 31.5 and 58.7, v at y = 4.3 and 58.7. A colour at 0xC8 is 200.
    // Plane 1 at 0.6 s: alpha 0x64 (its fade-in ends at 50 % of the life);
    // UV (0, 0)-(1.5, 1) scrolled by 1.5 x 0.6^2 = 0.54: u = 1.5 (x + 22.31) /
    // 108.61 crosses halves at x = 13.4 and 49.6, v = 0.54 + (y + 22.31) /
    // 108.61 crosses 1 at y = 27.2. A colour at 0x64 is 100.
    struct Case {
        int plane;
        double time;
        std::vector<Sample> samples;
    };
    const Case cases[] = {
        {0, 0.5, {{1, 32, 0x0000C8u}, {16, 32, 0xC8C8C8u}, {45, 32, 0x0000C8u}, {63, 32, 0xC8C8C8u},
                  {16, 0, 0x00C800u}, {16, 63, 0x00C800u}, {45, 0, 0xC80000u}}},
        {1, 0.6, {{4, 45, 0x640000u}, {30, 45, 0x006400u}, {58, 45, 0x640000u}, {30, 10, 0x646464u},
                  {4, 10, 0x000064u}}},
    };
    for (const Case& c : cases) {
        auto* cut = new efEffect::CCutIn(60, 0, 1.0f, nullptr, nullptr, 0, 0);
        ASSERT_EQ(cut->picture, nullptr);  // no picture 60 here
        cut->picture = Quarters(0, 0, 0, 0);  // needed for anything to be drawn; no afterimage shows it
        KeepOnlyStreak(cut, c.plane);
        C2DPlane* plane = cut->streaks[c.plane];
        ASSERT_NE(plane, nullptr);
        if (plane->texture) plane->texture->Release();
        plane->texture = Quarters(0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu);
        plane->time = c.time;
        ASSERT_TRUE(plane->Update(0));
        const auto frame = DrawFrame(cut, 0xFF000000u);
        for (const Sample& s : c.samples)
            EXPECT_TRUE(Near(Pixel(frame, s.x, s.y), s.rgb, 3))
                << "plane " << c.plane << " at (" << s.x << ", " << s.y << "): " << std::hex << Pixel(frame, s.x, s.y);
        DeleteAllEffects();
    }
}

// The grey copy: the newest picture (white, 38.4 pixels square about the
// centre, 12.8 to 51.2) over its copy moved by the shadow offset (10, 6),
// 22.8 to 61.2 across and 18.8 to 57.2 down, in grey 0x80 at the shadow
// alpha times the intensity, on black.
TEST_F(CutInFrame, TheGreyCopySweepsBehindThePicture) {
    struct Case {
        float shadow_alpha, intensity;
        uint32_t copy;  // what shows where only the copy lies
    };
    for (const Case& c : {Case{1.0f, 1.0f, 0x808080u}, Case{0.5f, 1.0f, 0x404040u}, Case{1.0f, 0.5f, 0x404040u},
                          Case{0.0f, 1.0f, 0x000000u}}) {
        efEffect::CCutIn* cut = NewCutIn(Quarters(~0u, ~0u, ~0u, ~0u), 1);
        KeepOnlyStreak(cut, -1);
        cut->afterimage_positions[0] = D3DXVECTOR3(0, 0, 0);
        cut->exit_value = 0;
        cut->shadow_offset = D3DXVECTOR3(10, 6, 0);
        cut->shadow_alpha = c.shadow_alpha;
        cut->intensity = c.intensity;
        const auto frame = DrawFrame(cut, 0xFF000000u);
        EXPECT_TRUE(Near(Pixel(frame, 56, 40), c.copy, 2)) << c.shadow_alpha << " " << std::hex << Pixel(frame, 56, 40);
        EXPECT_TRUE(Near(Pixel(frame, 40, 54), c.copy, 2)) << c.shadow_alpha << " " << std::hex << Pixel(frame, 40, 54);
        // The picture alone, at the intensity; where it covers the copy, an
        // opaque picture hides it.
        const uint32_t picture = c.intensity == 1.0f ? 0xFFFFFFu : 0x808080u;
        EXPECT_TRUE(Near(Pixel(frame, 15, 15), picture, 2)) << std::hex << Pixel(frame, 15, 15);
        if (c.intensity == 1.0f) {
            EXPECT_EQ(Pixel(frame, 48, 48), 0xFFFFFFu);
        }
        // The copy ends where its rectangle ends.
        EXPECT_EQ(Pixel(frame, 56, 15), 0u);
        EXPECT_EQ(Pixel(frame, 63, 40), 0u);
        EXPECT_EQ(Pixel(frame, 5, 5), 0u);
        DeleteAllEffects();
    }
}

}  // namespace
