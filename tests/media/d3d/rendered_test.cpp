// Rendered frames on the OpenGL device (SDL_VIDEODRIVER=offscreen, Mesa):
// a plane drawn with each blend preset, and the grey-scale effect's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "media/d3d/graphic_objects.h"
#include "media/d3d/raw_render_states.h"
#include "media/d3d/d3d_texture.h"
#include "platform/d3dx/d3dx9effect.h"
#include "tests/support/rendered_frame.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace imagetest;
using testsupport::Near;

// Draws textured planes into a 64 by 64 offscreen frame and compares single pixels with colours
// worked out on the CPU. SolidPlane makes the one-colour picture most tests draw; Factor and Blend
// redo the device's blending in floating point, and the grey tests mix their expected colours
// themselves. Render states and the frame's contents carry over from one draw to the next, so each
// test sets alpha blending as it needs it and clears before drawing.
class RenderedTest : public testsupport::OffscreenApplicationTest {
protected:
    static constexpr UINT kW = 64, kH = 64;
    RenderedTest() : OffscreenApplicationTest(kW, kH) {}

    // A plane over a solid picture at (x, y).
    D3DPlane* SolidPlane(uint32_t argb, UINT side, float x, float y) {
        Bytes png = Encode(win::dximage::kFilePng, side, side, Solid(side, side, argb), true);
        D3DTexture* t = nullptr;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(D3D_CreateTextureFromMemory(png.data(), UINT(png.size()), &t, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                              D3DX_FILTER_NONE, 0),
                  D3D_OK);
        D3DPlane* p = nullptr;
        EXPECT_EQ(D3D_CreateSubPlane(t, &p, nullptr, 0, D3DPOOL_SYSTEMMEM), D3D_OK);
        // Only the test's own reference goes here. The plane draws with the texture later, so it
        // has to hold one itself. The caller releases the plane.
        t->Release();
        p->x = x, p->y = y;
        // x and y are written straight into the plane, so the flag has to be raised by hand to
        // mark the position as changed.
        p->PlaneFlags |= kPlanePositionDirty;
        return p;
    }

};

// One channel of a blend, as Direct3D computes it (values 0..1).
double Factor(DWORD f, double s, double sa, double d) {
    switch (f) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return 1;
        case D3DBLEND_SRCCOLOR: return s;
        case D3DBLEND_INVSRCCOLOR: return 1 - s;
        case D3DBLEND_SRCALPHA: return sa;
        case D3DBLEND_INVSRCALPHA: return 1 - sa;
        case D3DBLEND_INVDESTCOLOR: return 1 - d;
        // No real factor is negative, so one missing from the switch gives a wrong expected colour
        // instead of passing for ZERO.
        default: return -1;
    }
}

// Works channel by channel. With SRCALPHA, INVSRCALPHA and ADD, 0x80C06020 over 0x4080C0 has sa =
// 128/255, so red is 192 * 0.502 + 64 * 0.498 = 128, and the whole result is 0x807070. The top
// byte stays 0, as in the masked colours Pixel is compared with.
uint32_t Blend(const ronsel::graphic::raw_blend_t& b, uint32_t src, uint32_t dst) {
    double sa = double(src >> 24) / 255.0;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        double s = double((src >> shift) & 0xFF) / 255.0, d = double((dst >> shift) & 0xFF) / 255.0;
        double fs = Factor(b.src, s, sa, d), fd = Factor(b.dest, s, sa, d);
        // REVSUBTRACT is destination minus source; any other operation is worked out as ADD.
        double v = b.op == D3DBLENDOP_REVSUBTRACT ? d * fd - s * fs : s * fs + d * fd;
        // The frame holds 0..1 only. ONE with ONE gives red 192 + 64 = 256, which has to stop at
        // 255; unclamped it would carry into the next channel, and a negative difference would
        // wrap.
        v = std::clamp(v, 0.0, 1.0);
        out |= uint32_t(std::lround(v * 255.0)) << shift;
    }
    return out;
}

TEST_F(RenderedTest, PlaneWithEachBlendPreset) {
    // The three channels differ within and between the two colours, so swapped channels show up.
    // The half alpha keeps the SRCALPHA factors apart from ZERO and ONE.
    const uint32_t background = 0xFF4080C0u, picture = 0x80C06020u;
    D3DPlane* p = SolidPlane(picture, 16, 8, 8);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (int id = 0; id < ronsel::graphic::kBlendPresetCount; ++id) {
        auto preset = ronsel::graphic::blend_preset(id);
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), D3D_OK);
        // The factors are set on the plane, but the operation is set on the device.
        p->src_blend = D3DBLEND(preset->src);
        p->dest_blend = D3DBLEND(preset->dest);
        dev_->SetRenderState(D3DRS_BLENDOP, preset->op);
        ASSERT_EQ(p->Draw(true), D3D_OK);
        uint32_t want = Blend(*preset, picture, background);
        EXPECT_TRUE(Near(Pixel(16, 16), want)) << "preset " << id << std::hex << ": got " << Pixel(16, 16)
                                                << " want " << want;
        EXPECT_EQ(Pixel(4, 4), background & 0xFFFFFF) << "outside the plane, preset " << id;
        // The plane covers pixels 8 to 23, so 23 must have changed and 24 must not. This needs
        // every preset to alter this background with this picture.
        EXPECT_EQ(Pixel(23, 23) == (background & 0xFFFFFF), false) << "last pixel of the plane, preset " << id;
        EXPECT_EQ(Pixel(24, 24), background & 0xFFFFFF) << "first pixel past the plane, preset " << id;
    }
    // The operation is device state and would otherwise stay at the last preset's.
    dev_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    p->Release();
}

TEST_F(RenderedTest, PlaneMirrorAndColour) {
    // Left half red, right half blue; mirrored left to right about its centre.
    std::vector<uint32_t> px(16 * 16);
    for (UINT y = 0; y < 16; ++y)
        for (UINT x = 0; x < 16; ++x) px[y * 16 + x] = x < 8 ? 0xFFFF0000u : 0xFF0000FFu;
    Bytes png = Encode(win::dximage::kFilePng, 16, 16, px, true);
    D3DTexture* t = nullptr;
    ASSERT_EQ(D3D_CreateTextureFromMemory(png.data(), UINT(png.size()), &t, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                          D3DX_FILTER_NONE, 0),
              D3D_OK);
    D3DPlane* p = nullptr;
    ASSERT_EQ(D3D_CreateSubPlane(t, &p, nullptr, 0, D3DPOOL_SYSTEMMEM), D3D_OK);
    t->Release();
    // With the origin at the picture's centre, column c lands at 32 - (c - 8), so the plane still
    // covers 24 to 39. Pixel 26 then shows a column near 13, which is blue, and pixel 37 one near
    // 2, which is red.
    p->origin_x = 8, p->origin_y = 8, p->x = 32, p->y = 32, p->scale_x = -1;
    // Multiplies the picture by 128/255, so 255 becomes 128, or 0x80.
    p->color = 0xFF808080u;
    p->PlaneFlags |= kPlanePositionDirty | kPlaneColorDirty;
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    ASSERT_EQ(p->Draw(false), D3D_OK);
    EXPECT_TRUE(Near(Pixel(26, 32), 0x000080)) << std::hex << Pixel(26, 32);  // blue now on the left, halved
    EXPECT_TRUE(Near(Pixel(37, 32), 0x800000)) << std::hex << Pixel(37, 32);
    p->Release();
}

TEST_F(RenderedTest, GrayscaleEffectOutput) {
    const uint32_t picture = 0xFFC86432u;  // 200, 100, 50
    D3DPlane* p = SolidPlane(picture, 16, 8, 8);
    ID3DXEffect* fx = nullptr;
    ASSERT_EQ(D3DXCreateEffectFromFileA(dev_, "effect\\grayscale.fx", nullptr, nullptr, 0, nullptr, &fx, nullptr),
              D3D_OK);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // 59.78 + 58.66 + 5.72 = 124.17. At strength 0.5 the expected colour is therefore 162, 112,
    // 87.
    const double grey = 0.29891 * 200 + 0.58661 * 100 + 0.11448 * 50;
    struct Case { float strength; double r, g, b; } cases[] = {
        {1.0f, grey, grey, grey},
        {0.0f, 200, 100, 50},
        {0.5f, (200 + grey) / 2, (100 + grey) / 2, (50 + grey) / 2},
    };
    for (const auto& c : cases) {
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        // Set before BeginPass: a parameter changed inside a pass takes effect only after
        // CommitChanges.
        fx->SetFloat("Strength", c.strength);
        UINT passes = 0;
        // Flags of 0 make the effect save the device state here and restore it in End, which the
        // plain draw after the loop depends on.
        ASSERT_EQ(fx->Begin(&passes, 0), D3D_OK);
        ASSERT_EQ(fx->BeginPass(0), D3D_OK);
        ASSERT_EQ(p->Draw(false), D3D_OK);
        fx->EndPass();
        fx->End();
        uint32_t want = uint32_t(std::lround(c.r)) << 16 | uint32_t(std::lround(c.g)) << 8 | uint32_t(std::lround(c.b));
        EXPECT_TRUE(Near(Pixel(16, 16), want, 4)) << "strength " << c.strength << std::hex << ": got " << Pixel(16, 16)
                                                  << " want " << want;
    }
    // After the pass the plane draws in colour again.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(p->Draw(false), D3D_OK);
    EXPECT_TRUE(Near(Pixel(16, 16), picture & 0xFFFFFF));
    fx->Release();
    p->Release();
}

// Direct3D 9 default-pool resources are lost in a reset, so the texture object held across it must
// come back with its picture.
TEST_F(RenderedTest, DefaultPoolTextureSurvivesAReset) {
    const uint32_t picture = 0xFF20A040u;
    Bytes png = Encode(win::dximage::kFilePng, 8, 8, Solid(8, 8, picture), true);
    D3DTexture* t = nullptr;
    ASSERT_EQ(D3D_CreateTextureFromMemory(png.data(), UINT(png.size()), &t, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT,
                                          D3DX_FILTER_NONE, 0),
              D3D_OK);
    // The reset happens between scenes: the open one is ended first and a new one begun before
    // drawing.
    dev_->EndScene();
    ASSERT_EQ(D3DApplication::Get()->Reset(nullptr), D3D_OK);
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    // A reset puts render states back to their defaults, lighting on among them, so the 2D states
    // are set again.
    dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(D3DTexture::DrawAt(t, 4, 4, nullptr, 0xFFFFFFFFu), D3D_OK);
    EXPECT_TRUE(Near(Pixel(6, 6), picture & 0xFFFFFF)) << std::hex << Pixel(6, 6);
    // The 8 by 8 picture at (4, 4) ends at pixel 11, so 12 is still the cleared black.
    EXPECT_EQ(Pixel(12, 12), 0u);
    t->Release();
}

}  // namespace

namespace {

TEST_F(RenderedTest, MonochromePixelShaderOutput) {
    const uint32_t picture = 0xFFC86432u;  // 200, 100, 50
    D3DPlane* p = SolidPlane(picture, 16, 8, 8);
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const double grey = 0.29891 * 200 + 0.58661 * 100 + 0.11448 * 50;
    for (float strength : {1.0f, 0.5f}) {
        // Strength is fixed at construction, so each value gets a new object.
        ronsel::graphic::monochrome_t m(strength);
        ASSERT_EQ(m.shader_state, 3);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        m.begin();
        ASSERT_EQ(p->Draw(false), D3D_OK);
        m.end();
        // The grey weights add up to 1, so the mix stays within 0..255 and the shifted channels
        // cannot overlap.
        auto mix = [&](double c) { return uint32_t(std::lround(strength * grey + (1 - strength) * c)); };
        uint32_t want = mix(200) << 16 | mix(100) << 8 | mix(50);
        EXPECT_TRUE(Near(Pixel(16, 16), want, 3)) << "strength " << strength << std::hex << ": got " << Pixel(16, 16)
                                                  << " want " << want;
    }
    // After end the plane draws in colour again.
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(p->Draw(false), D3D_OK);
    EXPECT_TRUE(Near(Pixel(16, 16), picture & 0xFFFFFF));
    p->Release();
}

}  // namespace
