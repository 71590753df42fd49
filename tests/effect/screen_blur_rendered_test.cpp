// One frame of the zoom blur on the OpenGL device (SDL_VIDEODRIVER=offscreen,
// Mesa): the screen is copied into the effect render target and drawn back
// enlarged and faint over itself.
#include <gtest/gtest.h>

#include "effect/effect_view.h"
#include "effect/screen_effects.h"
#include "media/d3d/d3d_application.h"
#include "tests/support/rendered_frame.h"

namespace {

using testsupport::Near;

class ScreenBlurFrame : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 64, kH = 64;

    ScreenBlurFrame() : OffscreenApplicationTest(kW, kH) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenApplicationTest::SetUp());
        dev_->SetRenderState(D3DRS_FOGENABLE, FALSE);
        // The scene renderers blend by the vertex alpha.
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    }
    void TearDown() override {
        DeleteAllEffects();
        OffscreenApplicationTest::TearDown();
    }
};

TEST_F(ScreenBlurFrame, TheEnlargedCopyBlendsOverTheScreen) {
    // Red left of x = 16, blue from there on.
    const D3DRECT red{0, 0, 16, LONG(kH)}, blue{16, 0, LONG(kW), LONG(kH)};
    ASSERT_EQ(dev_->Clear(1, &red, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->Clear(1, &blue, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    // Spread 16 / 1024: 16 pixels; two copies: one layer of alpha 64.
    efEffect::CScreenBlear* blur = SpawnScreenBlear(1.0, 0.3, 0.7, 16.0f / 1024, 2);
    ASSERT_NE(blur, nullptr);
    UpdateEffects(0);
    blur->time = 0.5;  // full envelope
    DrawEffects(kScreenBlearPass, 1, true);
    ASSERT_NE(blur->frame_copy, nullptr);
    // The layer spans -16..80: screen x shows the copy at (x + 16) x 2 / 3,
    // so red reaches only to x = 8 and pixels 8 to 15 take a quarter blue.
    EXPECT_TRUE(Near(Pixel(4, 32), 0xFF0000u, 3)) << std::hex << Pixel(4, 32);
    const uint32_t mixed = (255u * 191 / 255) << 16 | 64u;  // red x (1 - 64 / 255) + blue x 64 / 255
    EXPECT_TRUE(Near(Pixel(12, 32), mixed, 3)) << std::hex << Pixel(12, 32);
    EXPECT_TRUE(Near(Pixel(12, 4), mixed, 3)) << std::hex << Pixel(12, 4);
    EXPECT_TRUE(Near(Pixel(40, 32), 0x0000FFu, 3)) << std::hex << Pixel(40, 32);
}

}  // namespace
