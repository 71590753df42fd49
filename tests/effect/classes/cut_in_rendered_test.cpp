// A spot frame of the cut-in on the OpenGL device (SDL_VIDEODRIVER=offscreen,
// Mesa): a picture red on its left half and blue on its right shows the
// right way round, and flipped with the mirror flag.
#include <gtest/gtest.h>

#include "effect/classes/cut_in.h"
#include "effect/effect_view.h"
#include "shell/shell_state.h"
#include "tests/effect/effect_frame.h"

namespace {

using testsupport::Near;

class CutInFrame : public effecttest::EffectFrame {
protected:
    void TearDown() override {
        shell::shell_state().view_scale = saved_scale_;
        EffectFrame::TearDown();
    }
    // Draws the newest afterimage alone, at the screen centre, untinted.
    std::vector<uint32_t> DrawPicture(uint8_t mirror) {
        saved_scale_ = shell::shell_state().view_scale;
        // 1024 x 1.2 / 32 = 38.4 pixels high for the 64 x 64 frame.
        shell::shell_state().view_scale = 1.0 / 32;
        auto* cut = new efEffect::CCutIn(11, 0, 1.0f, nullptr, nullptr, 1, mirror);
        for (C2DPlane*& p : cut->streaks) {
            delete p;
            p = nullptr;
        }
        std::vector<uint32_t> halves(16 * 16);
        for (UINT y = 0; y < 16; ++y)
            for (UINT x = 0; x < 16; ++x) halves[y * 16 + x] = x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
        imagetest::Bytes png = imagetest::Encode(win::dximage::kFilePng, 16, 16, halves, true);
        D3DTexture* picture = nullptr;
        EXPECT_EQ(D3D_CreateTextureFromMemory(png.data(), UINT(png.size()), &picture, 0, D3DFMT_A8R8G8B8,
                                              D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        cut->picture = picture;  // its one reference goes with the cut-in
        cut->afterimage_positions[0] = D3DXVECTOR3(0, 0, 0);
        cut->exit_value = 0;
        EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.0f, 0), D3D_OK);
        Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        EffectView().Prepare();
        cut->Draw();
        EffectView().EndFrame();
        return Read();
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

}  // namespace
