// One frame of billboards on the OpenGL device (SDL_VIDEODRIVER=offscreen,
// Mesa): screen quads, screen-pixel planes and world quads through their
// managers, blended as alpha, additive and darkening (kind 6, premultiplied).
#include <gtest/gtest.h>

#include "effect/billboard.h"
#include "tests/effect/effect_frame.h"

namespace {

using testsupport::Near;

class BillboardFrame : public effecttest::EffectFrame {
protected:
    template <class B>
    B* Add(B* b) {
        white_->AddRef();
        b->texture = white_;
        b->depth_test = 0;
        return static_cast<B*>(RegisterBillboard(b, false));
    }
    static BillboardRecord Record(D3DXVECTOR3 p, float half, D3DCOLOR c) {
        BillboardRecord r;
        const float whole[4] = {0, 0, 1, 1};
        return *MakeBillboardRecord(&r, p, D3DXVECTOR2{half, half}, 0, c, whole);
    }
};

TEST_F(BillboardFrame, EachVertexFormatAndBlendLandsWhereItsWriterPutIt) {
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080u, 1.0f, 0), D3D_OK);
    // Alpha blended (pass 0 sets its own blend): a screen quad around (16, 16).
    Add(new CBillboard(Record({-1, 1, 2}, 0.25f, 0x80FF0000u), 10, 0));
    // Additive (kind 8): a pixel plane around (48, 16) and a world quad
    // around (48, 48), turned to face the camera.
    Add(new C2DPlane(Record({48, 16, 0.5f}, 4, 0x80004000u), 10, 8));
    Add(new CPrimitive(Record({1, -1, 2}, 0.25f, 0xFF0000FFu), 10, 8, true, {0, 0, 1}, false));
    // Darkening (kind 6): white at alpha 0.5 halves what is below.
    Add(new CBillboard(Record({-1, -1, 2}, 0.25f, 0x80FFFFFFu), 10, 6));
    UpdateEffects(0);
    DrawEffects(0, 0xFFFFFFFFu, true);
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
    DrawEffects(8, 0xFFFFFFFFu, true);
    Blend(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR);
    DrawEffects(6, 0xFFFFFFFFu, true);
    auto px = Read();

    EXPECT_TRUE(Near(Pixel(px, 16, 16), 0xC04040u, 3)) << std::hex << Pixel(px, 16, 16);
    EXPECT_TRUE(Near(Pixel(px, 48, 16), 0x80A080u, 3)) << std::hex << Pixel(px, 48, 16);
    EXPECT_TRUE(Near(Pixel(px, 48, 48), 0x8080FFu, 3)) << std::hex << Pixel(px, 48, 48);
    EXPECT_TRUE(Near(Pixel(px, 16, 48), 0x404040u, 3)) << std::hex << Pixel(px, 16, 48);
    // Each quad's corners lie on whole pixels 12 and 20 (44 and 52): as on a
    // Direct3D 9 device, the columns 12 to 19 (44 to 51) are covered exactly.
    // (Rows are checked inside and outside only: a pixel centre lying on a
    // horizontal edge is not decided the same way on the OpenGL layer.)
    for (UINT c : {12u, 19u}) {
        EXPECT_TRUE(Near(Pixel(px, c, 16), 0xC04040u, 3)) << c;
        EXPECT_TRUE(Near(Pixel(px, 32 + c, 16), 0x80A080u, 3)) << c;
        EXPECT_TRUE(Near(Pixel(px, 32 + c, 48), 0x8080FFu, 3)) << c;
        EXPECT_TRUE(Near(Pixel(px, c, 48), 0x404040u, 3)) << c;
    }
    for (UINT c : {11u, 20u}) {
        EXPECT_EQ(Pixel(px, c, 16), 0x808080u) << c;
        EXPECT_EQ(Pixel(px, 32 + c, 16), 0x808080u) << c;
        EXPECT_EQ(Pixel(px, 32 + c, 48), 0x808080u) << c;
        EXPECT_EQ(Pixel(px, c, 48), 0x808080u) << c;
    }
    for (UINT c : {13u, 18u}) {
        EXPECT_TRUE(Near(Pixel(px, 16, c), 0xC04040u, 3)) << c;
        EXPECT_TRUE(Near(Pixel(px, 16, 32 + c), 0x404040u, 3)) << c;
    }
    for (UINT c : {10u, 21u}) {
        EXPECT_EQ(Pixel(px, 16, c), 0x808080u) << c;
        EXPECT_EQ(Pixel(px, 48, 32 + c), 0x808080u) << c;
    }
    EXPECT_EQ(Pixel(px, 32, 32), 0x808080u);
}

}  // namespace
