// A pre-transformed picture drawn texel for pixel, white and opaque, is
// copied onto the target by the OpenGL backend instead of drawn: the frame
// must be the one the draw gives, and pictures that are not plain copies
// (translucent texels, a tinted colour, a picture made translucent after it
// was copied) must still blend and tint as drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/support/rendered_frame.h"

using namespace win;

namespace {


class GLCopyDraw : public testsupport::OffscreenDeviceTest {
protected:
    static constexpr UINT kW = 32, kH = 24;
    // A picture of a quarter of the target: large enough to be copied.
    static constexpr UINT kTexW = 16, kTexH = 12;

    GLCopyDraw() : OffscreenDeviceTest(kW, kH, false) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenDeviceTest::SetUp());
        dev_->SetFVF(testsupport::kScreenFVF);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        ASSERT_EQ(dev_->CreateTexture(kTexW, kTexH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex_, nullptr), D3D_OK);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    }

    void TearDown() override {
        if (tex_) tex_->Release();
        OffscreenDeviceTest::TearDown();
    }

    // Texel (x, y) of the picture: a colour of its own, opaque.
    static uint32_t Texel(UINT x, UINT y) {
        return 0xFF000000u | ((x * 30 + 10) & 0xFF) << 16 | ((y * 50 + 20) & 0xFF) << 8 | (x + y) * 9;
    }

    // The picture, its texel (tx, ty) given the alpha `alpha` when tx is set.
    void Fill(int tx = -1, int ty = -1, uint32_t alpha = 0xFF) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(tex_->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < kTexH; ++y)
            for (UINT x = 0; x < kTexW; ++x) {
                uint32_t c = Texel(x, y);
                if (int(x) == tx && int(y) == ty) c = (c & 0xFFFFFFu) | alpha << 24;
                static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = c;
            }
        tex_->UnlockRect(0);
    }

    // Texels [u0, u0 + w) x [v0, v0 + h) drawn at pixel (x, y) as the
    // engine's drawers do: a strip moved by -0.5, in colour `c`.
    void Draw(int x, int y, int u0, int v0, int w, int h, D3DCOLOR c = 0xFFFFFFFFu) {
        const float x0 = float(x) - 0.5f, y0 = float(y) - 0.5f, x1 = x0 + float(w), y1 = y0 + float(h);
        const float s0 = float(u0) / kTexW, t0 = float(v0) / kTexH;
        const float s1 = float(u0 + w) / kTexW, t1 = float(v0 + h) / kTexH;
        const testsupport::ScreenVertex v[4] = {{x0, y0, 0.5f, 1.0f, c, s0, t0},
                                 {x1, y0, 0.5f, 1.0f, c, s1, t0},
                                 {x0, y1, 0.5f, 1.0f, c, s0, t1},
                                 {x1, y1, 0.5f, 1.0f, c, s1, t1}};
        ASSERT_EQ(dev_->SetTexture(0, tex_), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(testsupport::ScreenVertex)), D3D_OK);
    }

    // An untextured quad of one colour over [x0, x1) x [y0, y1).
    void Box(int x0, int y0, int x1, int y1, D3DCOLOR c) {
        const float a = float(x0) - 0.5f, b = float(y0) - 0.5f, e = float(x1) - 0.5f, f = float(y1) - 0.5f;
        const testsupport::ScreenVertex v[4] = {{a, b, 0.5f, 1.0f, c, 0, 0}, {e, b, 0.5f, 1.0f, c, 0, 0},
                                 {a, f, 0.5f, 1.0f, c, 0, 0}, {e, f, 0.5f, 1.0f, c, 0, 0}};
        ASSERT_EQ(dev_->SetTexture(0, nullptr), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(testsupport::ScreenVertex)), D3D_OK);
    }

    // Every colour channel within one of the other's.
    static bool Near(uint32_t got, uint32_t want) {
        for (int sh = 0; sh <= 16; sh += 8) {
            const int d = int(got >> sh & 0xFF) - int(want >> sh & 0xFF);
            if (d < -1 || d > 1) return false;
        }
        return true;
    }

    static uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; }

    IDirect3DTexture9* tex_ = nullptr;
};

TEST_F(GLCopyDraw, APictureDrawnTexelForPixelLandsWhereDrawnBetweenTheDrawsAroundIt) {
    // Cases: the whole picture at (3, 5), copied; texels 2..15 x 1..11 at
    // (14, 10), less than a quarter of the target, drawn.
    struct Case {
        int x, y, u0, v0, w, h;
    };
    const Case cases[] = {{3, 5, 0, 0, int(kTexW), int(kTexH)}, {14, 10, 2, 1, 14, 11}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x);
        Fill();
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        // A red box under the picture's left half, a green one over its top
        // right corner pixel.
        Box(k.x, k.y, k.x + k.w / 2, k.y + k.h, 0xFFFF0000u);
        Draw(k.x, k.y, k.u0, k.v0, k.w, k.h);
        Box(k.x + k.w - 1, k.y, k.x + k.w, k.y + 1, 0xFF00FF00u);
        const auto px = Read();
        for (int y = 0; y < int(kH); ++y)
            for (int x = 0; x < int(kW); ++x) {
                const bool in = x >= k.x && x < k.x + k.w && y >= k.y && y < k.y + k.h;
                uint32_t want = in ? Texel(UINT(k.u0 + x - k.x), UINT(k.v0 + y - k.y)) & 0xFFFFFFu : 0u;
                if (x == k.x + k.w - 1 && y == k.y) want = 0x00FF00u;
                EXPECT_EQ(At(px, x, y), want) << "pixel " << x << "," << y;
            }
    }
}

TEST_F(GLCopyDraw, TranslucentTintedOrLaterChangedPicturesStillBlend) {
    // Over a grey of 0x40: a texel of alpha 0x80 blends (c * 128 + 0x40 *
    // 127) / 255 per channel; a picture tinted half grey (0xFF808080) halves
    // each texel (c * 128 / 255) before it covers the grey.
    const auto blend = [](uint32_t c, uint32_t a) {
        uint32_t out = 0;
        for (int sh = 0; sh <= 16; sh += 8) {
            const uint32_t s = c >> sh & 0xFF;
            out |= ((s * a + 0x40 * (255 - a) + 127) / 255) << sh;
        }
        return out;
    };
    const auto tint = [](uint32_t c) {
        uint32_t out = 0;
        for (int sh = 0; sh <= 16; sh += 8) out |= (((c >> sh & 0xFF) * 128 + 127) / 255) << sh;
        return out;
    };
    // The picture drawn opaque first, then made translucent at texel (5, 2):
    // the second draw must not take it for opaque still.
    Fill();
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040u, 1.0f, 0), D3D_OK);
    Draw(0, 0, 0, 0, int(kTexW), int(kTexH));
    Fill(5, 2, 0x80);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040u, 1.0f, 0), D3D_OK);
    Draw(0, 0, 0, 0, int(kTexW), int(kTexH));
    Draw(10, 10, 0, 0, int(kTexW), int(kTexH), 0xFF808080u);
    const auto px = Read();
    EXPECT_TRUE(Near(At(px, 5, 2), blend(Texel(5, 2) & 0xFFFFFFu, 0x80))) << std::hex << At(px, 5, 2);
    EXPECT_EQ(At(px, 4, 2), Texel(4, 2) & 0xFFFFFFu);
    EXPECT_TRUE(Near(At(px, 13, 11), tint(Texel(3, 1) & 0xFFFFFFu))) << std::hex << At(px, 13, 11);
    EXPECT_EQ(At(px, 30, 2), 0x404040u);
}

TEST_F(GLCopyDraw, DrawsWaitingToBeDrawnShowThePictureAsItWasBeforeACopyOfItsNewContents) {
    // Two of the picture's texels drawn small at (1, 20) (too small to be
    // copied: they wait for the draws that may join them); the picture is
    // then filled with one grey and copied whole to (16, 0). The small draw
    // shows the texels it was given, the copy the grey.
    Fill();
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    Draw(1, 20, 3, 4, 2, 1);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex_->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < kTexH; ++y)
        for (UINT x = 0; x < kTexW; ++x) static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF808080u;
    tex_->UnlockRect(0);
    Draw(16, 0, 0, 0, int(kTexW), int(kTexH));
    const auto px = Read();
    EXPECT_EQ(At(px, 1, 20), Texel(3, 4) & 0xFFFFFFu);
    EXPECT_EQ(At(px, 2, 20), Texel(4, 4) & 0xFFFFFFu);
    EXPECT_EQ(At(px, 16, 0), 0x808080u);
    EXPECT_EQ(At(px, 31, 11), 0x808080u);
}

TEST_F(GLCopyDraw, ACulledPictureIsNotCopied) {
    // The strip turns clockwise on the screen: culling clockwise triangles
    // leaves the clear colour; culling the other way draws the picture.
    Fill();
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040u, 1.0f, 0), D3D_OK);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    Draw(0, 0, 0, 0, int(kTexW), int(kTexH));
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    Draw(10, 10, 0, 0, int(kTexW), int(kTexH));
    const auto px = Read();
    EXPECT_EQ(At(px, 3, 2), 0x404040u);
    EXPECT_EQ(At(px, 13, 12), Texel(3, 2) & 0xFFFFFFu);
}

// A picture drawn texel for pixel shows exactly its texels whatever filter
// and addressing are set (the device then samples it with one sampler for
// all such draws); moved half a pixel, the same picture drawn right after
// with the same states (a draw that may join the first) is still filtered.
TEST_F(GLCopyDraw, FilteredOrWrappedPicturesDrawnTexelForPixelShowTheirTexels) {
    struct Case {
        const char* what;
        DWORD filter, address;
        bool list;  // two rectangles in one triangle list, as text is drawn
        bool moved_first;  // the filtered draw first: the texel-for-pixel one joins its batch
    };
    const Case cases[] = {
        {"linear, wrapped, strip", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, false, false},
        {"linear, clamped, list", D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, true, false},
        {"point, mirrored, list", D3DTEXF_POINT, D3DTADDRESS_MIRROR, true, false},
        {"linear, wrapped, list after the moved strip", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, true, true},
        {"point, clamped, strip after the moved strip", D3DTEXF_POINT, D3DTADDRESS_CLAMP, false, true},
    };
    // Texels 2..15 x 1..11 at (1, 2) (the list: texels 2..8 there and 9..15 at
    // (8, 2)); then the same texels with the left edge at 16 instead of
    // 15.5, each pixel halfway between two texels: pixel (16 + i, 2 + j)
    // is the mean of texels (1 + i, 1 + j) and (2 + i, 1 + j) (the first
    // column, its centres on the edge, left out).
    const auto vertex = [](float x, float y, int u, int v) {
        return testsupport::ScreenVertex{x, y, 0.5f, 1.0f, 0xFFFFFFFFu, float(u) / kTexW, float(v) / kTexH};
    };
    const auto mean = [](uint32_t a, uint32_t b) {
        uint32_t out = 0;
        for (int sh = 0; sh <= 16; sh += 8) out |= (((a >> sh & 0xFF) + (b >> sh & 0xFF) + 1) / 2) << sh;
        return out;
    };
    Fill();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        dev_->SetSamplerState(0, D3DSAMP_MINFILTER, k.filter);
        dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, k.filter);
        dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, k.address);
        dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, k.address);
        ASSERT_EQ(dev_->SetTexture(0, tex_), D3D_OK);
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
        const testsupport::ScreenVertex moved[4] = {vertex(16.0f, 1.5f, 2, 1), vertex(30.0f, 1.5f, 16, 1),
                                                    vertex(16.0f, 12.5f, 2, 12), vertex(30.0f, 12.5f, 16, 12)};
        if (k.moved_first) {
            ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, moved, sizeof moved[0]), D3D_OK);
        }
        if (k.list) {
            const testsupport::ScreenVertex v[12] = {
                vertex(0.5f, 1.5f, 2, 1),  vertex(7.5f, 1.5f, 9, 1),   vertex(0.5f, 12.5f, 2, 12),
                vertex(0.5f, 12.5f, 2, 12), vertex(7.5f, 1.5f, 9, 1),   vertex(7.5f, 12.5f, 9, 12),
                vertex(7.5f, 1.5f, 9, 1),  vertex(14.5f, 1.5f, 16, 1), vertex(7.5f, 12.5f, 9, 12),
                vertex(7.5f, 12.5f, 9, 12), vertex(14.5f, 1.5f, 16, 1), vertex(14.5f, 12.5f, 16, 12)};
            ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 4, v, sizeof v[0]), D3D_OK);
        } else {
            const testsupport::ScreenVertex v[4] = {vertex(0.5f, 1.5f, 2, 1), vertex(14.5f, 1.5f, 16, 1),
                                                    vertex(0.5f, 12.5f, 2, 12), vertex(14.5f, 12.5f, 16, 12)};
            ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof v[0]), D3D_OK);
        }
        if (!k.moved_first) {
            ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, moved, sizeof moved[0]), D3D_OK);
        }
        const auto px = Read();
        for (int j = 0; j < 11; ++j)
            for (int i = 0; i < 14; ++i)
                ASSERT_EQ(At(px, 1 + i, 2 + j), Texel(UINT(2 + i), UINT(1 + j)) & 0xFFFFFFu) << i << "," << j;
        if (k.filter == D3DTEXF_LINEAR) {
            for (int j = 0; j < 11; ++j)
                for (int i = 1; i < 14; ++i) {
                    const uint32_t want = mean(Texel(UINT(1 + i), UINT(1 + j)), Texel(UINT(2 + i), UINT(1 + j)));
                    ASSERT_TRUE(Near(At(px, 16 + i, 2 + j), want))
                        << i << "," << j << ": " << std::hex << At(px, 16 + i, 2 + j) << " for " << want;
                }
        }
    }
}

// A colour clear of the whole target is held until something uses the
// target, and a copy of an opaque picture over every pixel replaces it. Each
// case clears to a dark blue, then does one thing that must see the clear
// (or, for the whole opaque copy, must not), and reads the frame.
class GLHeldClear : public GLCopyDraw {
protected:
    static constexpr uint32_t kBlue = 0x000030u;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GLCopyDraw::SetUp());
        ASSERT_EQ(dev_->CreateTexture(kW, kH, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &whole_, nullptr), D3D_OK);
    }
    void TearDown() override {
        if (whole_) whole_->Release();
        GLCopyDraw::TearDown();
    }

    // The kW x kH picture: texel (x, y) is Texel(x % 8, y % 4) with alpha `alpha`.
    void FillWhole(uint32_t alpha) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(whole_->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < kH; ++y)
            for (UINT x = 0; x < kW; ++x)
                static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] =
                    (Texel(x % kTexW, y % kTexH) & 0xFFFFFFu) | alpha << 24;
        whole_->UnlockRect(0);
    }

    // The kW x kH picture over the whole target, texel for pixel.
    void DrawWhole() {
        const float x0 = -0.5f, y0 = -0.5f, x1 = float(kW) - 0.5f, y1 = float(kH) - 0.5f;
        const testsupport::ScreenVertex v[4] = {{x0, y0, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0},
                                                {x1, y0, 0.5f, 1.0f, 0xFFFFFFFFu, 1, 0},
                                                {x0, y1, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 1},
                                                {x1, y1, 0.5f, 1.0f, 0xFFFFFFFFu, 1, 1}};
        ASSERT_EQ(dev_->SetTexture(0, whole_), D3D_OK);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(testsupport::ScreenVertex)), D3D_OK);
    }

    void Clear(uint32_t rgb) {
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | rgb, 1.0f, 0), D3D_OK);
    }

    IDirect3DTexture9* whole_ = nullptr;
};

TEST_F(GLHeldClear, WhatFollowsAClearSeesItUnlessAnOpaqueCopyCoversEveryPixel) {
    // A red frame first, so that a clear left undone shows.
    Clear(0xFF0000u);
    ASSERT_EQ(Read()[0] & 0xFFFFFFu, 0xFF0000u);

    // Read back at once: all blue.
    Clear(kBlue);
    for (uint32_t p : Read()) ASSERT_EQ(p & 0xFFFFFFu, kBlue);

    // A green box at (4..10) x (2..6), kept back to be drawn with what may
    // follow; or a white one drawn indexed, at once: blue around either.
    for (const bool indexed : {false, true}) {
        SCOPED_TRACE(indexed);
        Clear(0xFF0000u);
        Read();
        Clear(kBlue);
        if (indexed) {
            const testsupport::ScreenVertex v[4] = {{3.5f, 1.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0},
                                                    {9.5f, 1.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0},
                                                    {3.5f, 5.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0},
                                                    {9.5f, 5.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0}};
            const uint16_t index[6] = {0, 1, 2, 2, 1, 3};
            ASSERT_EQ(dev_->SetTexture(0, nullptr), D3D_OK);
            ASSERT_EQ(dev_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, index, D3DFMT_INDEX16, v,
                                                   sizeof(testsupport::ScreenVertex)),
                      D3D_OK);
        } else {
            Box(4, 2, 10, 6, 0xFF00FF00u);
        }
        const auto px = Read();
        EXPECT_EQ(At(px, 5, 3), indexed ? 0xFFFFFFu : 0x00FF00u);
        EXPECT_EQ(At(px, 0, 0), kBlue);
        EXPECT_EQ(At(px, 31, 23), kBlue);
    }

    // A second whole clear replaces the first; a clear of a part (the one
    // rectangle (0, 0)-(8, 8)) is drawn over it.
    Clear(0xFF0000u);
    Clear(kBlue);
    const D3DRECT part{0, 0, 8, 8};
    ASSERT_EQ(dev_->Clear(1, &part, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    {
        const auto px = Read();
        EXPECT_EQ(At(px, 7, 7), 0x00FF00u);
        EXPECT_EQ(At(px, 8, 8), kBlue);
    }

    // The picture (a quarter of the target) copied at (3, 5): blue outside it.
    Fill();
    Clear(0xFF0000u);
    Read();
    Clear(kBlue);
    Draw(3, 5, 0, 0, int(kTexW), int(kTexH));
    {
        const auto px = Read();
        EXPECT_EQ(At(px, 3, 5), Texel(0, 0) & 0xFFFFFFu);
        EXPECT_EQ(At(px, 2, 5), kBlue);
        EXPECT_EQ(At(px, 31, 23), kBlue);
    }

    // The whole opaque picture: only the picture.
    FillWhole(0xFF);
    Clear(kBlue);
    DrawWhole();
    {
        const auto px = Read();
        for (int y = 0; y < int(kH); ++y)
            for (int x = 0; x < int(kW); ++x)
                ASSERT_EQ(At(px, x, y), Texel(UINT(x) % kTexW, UINT(y) % kTexH) & 0xFFFFFFu) << x << "," << y;
    }

    // The whole picture with alpha 0: blended over the clear, which stays.
    FillWhole(0x00);
    Clear(0xFF0000u);
    Read();
    Clear(kBlue);
    DrawWhole();
    for (uint32_t p : Read()) ASSERT_EQ(p & 0xFFFFFFu, kBlue);
}

TEST_F(GLHeldClear, AClearedTargetIsClearedWhenCopiedFromOrDrawnWithAfterTheTargetChanges) {
    Fill();
    // A render-target texture cleared blue while it is the target, then drawn
    // onto the back buffer: blue, not its red from before.
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(dev_->CreateTexture(kTexW, kTexH, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt,
                                  nullptr),
              D3D_OK);
    IDirect3DSurface9* rt_surface = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &rt_surface), D3D_OK);
    ASSERT_EQ(dev_->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(dev_->SetRenderTarget(0, rt_surface), D3D_OK);
    Clear(0xFF0000u);
    Box(0, 0, int(kTexW), int(kTexH), 0xFFFF0000u);
    Clear(kBlue);
    ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
    Clear(0x000000u);
    std::swap(tex_, rt);
    Draw(0, 0, 0, 0, int(kTexW), int(kTexH));
    std::swap(tex_, rt);
    {
        const auto px = Read();
        EXPECT_EQ(At(px, 0, 0), kBlue);
        EXPECT_EQ(At(px, int(kTexW) - 1, int(kTexH) - 1), kBlue);
        EXPECT_EQ(At(px, int(kTexW), 0), 0u);
    }
    // The back buffer cleared blue and stretched into the texture at once.
    Clear(kBlue);
    ASSERT_EQ(dev_->StretchRect(back, nullptr, rt_surface, nullptr, D3DTEXF_POINT), D3D_OK);
    {
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kTexW, kTexH, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        ASSERT_EQ(dev_->GetRenderTargetData(rt_surface, copy), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < kTexH; ++y)
            for (UINT x = 0; x < kTexW; ++x)
                EXPECT_EQ(static_cast<const uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] & 0xFFFFFFu, kBlue);
        copy->UnlockRect();
        copy->Release();
    }
    back->Release();
    rt_surface->Release();
    rt->Release();
}

}  // namespace
