// Rendered frames on the OpenGL backend (Mesa llvmpipe, offscreen), read back
// pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/support/rendered_frame.h"

using namespace win;

namespace {

using testsupport::Near;

// One corner of a quad already in screen space. The field order and the 28 bytes (four floats, a
// colour, two floats) are what kFVF_TL tells the device to read, and sizeof is passed as the
// stride, so a field added here needs the matching flag there.
struct TLVertUV {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
// XYZRHW says that positions are screen coordinates, so the world, view and projection transforms
// and the lighting do not touch them. Tests that need those set another FVF before they draw.
constexpr DWORD kFVF_TL = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // 0x144

// The device and drawing helpers the tests share. SetUp leaves a scene open with kFVF_TL set; a
// test then clears, sets states, draws, and takes the frame from Read() as one 0xAARRGGBB value
// per pixel, the pixel (x, y) at index y * kW + x. GLFixedFunction builds on it for vertices that
// go through the transforms.
class GLRender : public testsupport::OffscreenDeviceTest {
protected:
    // Several tests write 32 out in their quads and rectangles, or place their pixels for a target
    // of this size, so a change here has to be carried into them.
    static constexpr UINT kW = 32, kH = 32;

    GLRender() : OffscreenDeviceTest(kW, kH, true) {}

    // The scene is open when a test body starts. A test that calls Reset or Present therefore ends
    // it first and begins it again afterwards.
    void SetUp() override {
        // A fatal failure inside the base SetUp returns from that function only. The macro makes
        // this one return as well, so that dev_ is not used after a failed start.
        ASSERT_NO_FATAL_FAILURE(OffscreenDeviceTest::SetUp());
        dev_->SetFVF(kFVF_TL);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    }

    // Clears the colour alone: what the depth and stencil buffers hold stays as it was, and a test
    // that depends on them clears them itself. A failed ASSERT leaves this helper only; the test
    // body goes on with the failure recorded.
    void Clear(D3DCOLOR c) { ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0), D3D_OK); }

    // A screen quad over the pixels [x0, x1) x [y0, y1), corners moved by -0.5 as the engine does.
    void Quad(float x0, float y0, float x1, float y1, D3DCOLOR c, float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
        // A pixel's centre lies on whole coordinates in D3D9, so the shift of half a pixel puts
        // the edges between pixels. The strip starts top left, top right, bottom left, which is
        // clockwise on screen and so survives the default culling of counter-clockwise triangles.
        TLVertUV v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, c, u0, v0},
                         {x1 - 0.5f, y0 - 0.5f, 0.5f, 1.0f, c, u1, v0},
                         {x0 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, c, u0, v1},
                         {x1 - 0.5f, y1 - 0.5f, 0.5f, 1.0f, c, u1, v1}};
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertUV)), D3D_OK);
    }

    // Drops the top byte, so that comparisons are about the colour and not about the alpha the
    // target happens to hold.
    static uint32_t Rgb(uint32_t c) { return c & 0x00FFFFFF; }

    // World and view identity; the projection maps [0, kW] x [0, kH] onto the
    // target, y down, with eye depth scaled by z_scale.
    void ScreenTransforms(float z_scale) {
        // Matrices multiply row vectors, so the translation sits in the fourth row. x becomes x *
        // 2 / 32 - 1: 0 goes to -1, 16 to 0 and 32 to 1. y is negated, so 0 is the top edge at 1.
        // w stays 1, and z * z_scale has to lie within 0..1 or the vertex is clipped.
        D3DMATRIX ident{}, proj{};
        ident._11 = ident._22 = ident._33 = ident._44 = 1;
        proj._11 = 2.0f / kW;
        proj._22 = -2.0f / kH;
        proj._33 = z_scale;
        proj._41 = -1;
        proj._42 = 1;
        proj._44 = 1;
        // With world and view both identity, a vertex's z is its depth from the eye as well, which
        // the light and fog tests rely on for their expected values.
        dev_->SetTransform(D3DTS_WORLD, &ident);
        dev_->SetTransform(D3DTS_VIEW, &ident);
        dev_->SetTransform(D3DTS_PROJECTION, &proj);
    }

    // The frame is white over the pixels [x0, x1) x [y0, y1) and black elsewhere.
    static void ExpectWhiteOnlyIn(const std::vector<uint32_t>& px, UINT x0, UINT y0, UINT x1, UINT y1) {
        // Goes over the whole frame, so a quad that is a row too large fails as surely as one too
        // small. EXPECT lets the loop carry on and name each differing pixel.
        for (UINT y = 0; y < kH; ++y)
            for (UINT x = 0; x < kW; ++x) {
                bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
                EXPECT_EQ(Rgb(px[y * kW + x]), inside ? 0xFFFFFFu : 0u) << x << "," << y;
            }
    }

    // Makes a managed texture of one level from w * h texels given row by row as 0xAARRGGBB. The
    // caller owns the reference returned and has to release it. The checks are EXPECT because the
    // fatal ASSERT macros need a function that returns void.
    IDirect3DTexture9* MakeTexture(UINT w, UINT h, const std::vector<uint32_t>& texels) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // Copied row by row because Pitch, the distance in bytes between rows, may be larger than
        // w * 4.
        for (UINT y = 0; y < h; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, &texels[y * w], w * 4);
        t->UnlockRect(0);
        return t;
    }
};

TEST_F(GLRender, ScreenQuadCoversExactlyItsPixels) {
    Clear(0xFF000000);
    // The corners land at 1.5, 2.5 and 9.5, 6.5, so the centres inside are x 2 to 9 and y 3 to 6:
    // 8 by 4 pixels, with the right and bottom ends left out.
    Quad(2, 3, 10, 7, 0xFFFFFFFF);
    ExpectWhiteOnlyIn(Read(), 2, 3, 10, 7);
}

TEST_F(GLRender, PointSampledTextureLandsTexelPerPixel) {
    std::vector<uint32_t> texels(16);
    // Gives each texel a colour of its own, with red rising while green falls, so a flip, a shift
    // or a swap of channels changes the result. Texel 5, for example, has red 80, green 175 and
    // blue 35.
    for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | uint32_t(i * 16) << 16 | uint32_t(255 - i * 16) << 8 | uint32_t(i * 7);
    IDirect3DTexture9* t = MakeTexture(4, 4, texels);
    Clear(0xFF000000);
    dev_->SetTexture(0, t);
    // Four texels over four pixels. Pixel 8 has its centre half a pixel from the quad's edge, so
    // its u is 0.5 / 4 = 0.125, the exact middle of the first texel.
    Quad(8, 8, 12, 12, 0xFFFFFFFF);
    dev_->SetTexture(0, nullptr);
    t->Release();
    auto px = Read();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Rgb(px[(8 + y) * kW + 8 + x]), Rgb(texels[y * 4 + x])) << x << "," << y;
    // The rows just above and just below the quad, which spans rows 8 to 11, have to stay black.
    EXPECT_EQ(Rgb(px[7 * kW + 8]), 0u);
    EXPECT_EQ(Rgb(px[12 * kW + 8]), 0u);
}

// A sampler state set while its stage has no texture holds for the next
// draw that binds one: u from 0 to 2 over four pixels repeats the two
// texels (red, blue, red, blue) or clamps past the edge (red, blue, blue, blue).
TEST_F(GLRender, SamplerStatesSetWithoutATextureHoldWhenOneIsBound) {
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    IDirect3DTexture9* t = MakeTexture(2, 1, {red, blue});
    Clear(0xFF000000);
    // Point filtering keeps red and blue from mixing near a texel's edge, so the expected colours
    // can be compared exactly.
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    dev_->SetTexture(0, t);
    Quad(0, 0, 4, 1, 0xFFFFFFFF, 0, 0, 2, 1);  // wrapped, the default
    dev_->SetTexture(0, nullptr);
    // Set while the stage is empty on purpose: the states have to be remembered for the stage,
    // since there is no texture here for them to be applied to.
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    Quad(0, 4, 4, 5, 0xFF00FF00);  // a draw without a texture between
    dev_->SetTexture(0, t);
    Quad(0, 2, 4, 3, 0xFFFFFFFF, 0, 0, 2, 1);
    dev_->SetTexture(0, nullptr);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    dev_->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    t->Release();
    auto px = Read();
    // The pixel centres have u = 0.25, 0.75, 1.25 and 1.75. Wrapped, the last two become 0.25 and
    // 0.75 again; clamped, they stay at the right edge, inside the blue texel.
    const uint32_t wrapped[4] = {red, blue, red, blue}, clamped[4] = {red, blue, blue, blue};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(Rgb(px[0 * kW + x]), Rgb(wrapped[x])) << x;
        EXPECT_EQ(Rgb(px[2 * kW + x]), Rgb(clamped[x])) << x;
    }
}

TEST_F(GLRender, VertexColoursAreBgra) {
    Clear(0xFF000000);
    // Three different bytes, so that red and blue read in the other order would show as 0x302010.
    Quad(0, 0, 4, 4, 0xFF102030);
    auto px = Read();
    EXPECT_EQ(Rgb(px[1 * kW + 1]), 0x102030u);
}

TEST_F(GLRender, StreamedVerticesStayRightOverManyLapsOfTheStreamBuffer) {
    // 48 draws of 1 MiB each (48 MiB of streamed vertices, several laps of the
    // largest stream buffer): zero-area triangles, then one pixel of its own
    // colour. A lap that overwrote vertices before their draw read them would
    // leave a pixel wrong.
    Clear(0xFF000000);
    // With the six vertices of the visible pixel this makes 37446 * 28 = 1048488 bytes, just under
    // 1 MiB. The count has to stay a multiple of 3, or the visible vertices would no longer begin
    // on a triangle boundary.
    constexpr UINT kPadding = 37440;  // vertices of zero-area triangles
    std::vector<TLVertUV> v(kPadding + 6);
    for (UINT k = 0; k < 48; ++k) {
        // Draw k owns one pixel, filling rows from the left: draw 40 goes to column 8 of row 1.
        const float x = float(k % kW), y = float(k / kW);
        // For k up to 47 each channel fits in its byte: red reaches 240, green falls to 153 and
        // blue reaches 141. The limits matter if the number of draws is raised, as a larger value
        // would spill into the next channel.
        const D3DCOLOR c = 0xFF000000u | (k + 1) * 5u << 16 | (200u - k) << 8 | k * 3u;
        // All padding vertices of a draw share one point, so its triangles have no area and cover
        // nothing. They are white, unlike any of the expected colours.
        for (UINT i = 0; i < kPadding; ++i) v[i] = {x, y, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0};
        const float x0 = x - 0.5f, y0 = y - 0.5f, x1 = x + 0.5f, y1 = y + 0.5f;
        // A triangle list this time, so the two shared corners are repeated. Both triangles run
        // clockwise on screen, and the square reaches half a pixel each way from the centre,
        // covering that pixel alone.
        const TLVertUV quad[6] = {{x0, y0, 0.5f, 1, c, 0, 0}, {x1, y0, 0.5f, 1, c, 0, 0}, {x0, y1, 0.5f, 1, c, 0, 0},
                                  {x1, y0, 0.5f, 1, c, 0, 0}, {x1, y1, 0.5f, 1, c, 0, 0}, {x0, y1, 0.5f, 1, c, 0, 0}};
        // Placed at the end, so the visible pixel depends on the last bytes streamed for the draw.
        std::copy(quad, quad + 6, v.begin() + kPadding);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(v.size() / 3), v.data(), sizeof(TLVertUV)), D3D_OK);
    }
    // Read once after all the draws: a read between them could make the device finish its earlier
    // work and so hide an overwrite.
    auto px = Read();
    for (UINT k = 0; k < 48; ++k) {
        const uint32_t expected = (k + 1) * 5u << 16 | (200u - k) << 8 | k * 3u;
        EXPECT_EQ(Rgb(px[(k / kW) * kW + k % kW]), expected) << k;
    }
    // The 48 pixels fill row 0 and half of row 1, so row 2 has to be untouched.
    EXPECT_EQ(Rgb(px[2 * kW]), 0u);
}

// One blend setup: the target is cleared to dest, a quad of colour source is blended over it with
// the factors src and dst, and expected is the resulting 0xRRGGBB without alpha.
struct BlendCase {
    DWORD src, dst, op;
    D3DCOLOR dest, source;
    uint32_t expected;
};

TEST_F(GLRender, BlendFactorsAndOperations) {
    // dest (0x40, 0x80, 0xC0), source (0xFF, 0x80, 0x00) with alpha 0x80 (≈0.502).
    const D3DCOLOR dest = 0xFF4080C0, src = 0x80FF8000;
    // Works out one channel, with colours in 0..255 and factors in 0..1. op 0 adds, anything else
    // is the reversed subtraction, destination minus source. The result is clamped, then rounded
    // to nearest. Case one's red is 255 * 0.502 + 64 * 0.498 = 159.9, so 160; under REVSUBTRACT it
    // is 64 - 128, held at 0.
    auto mix = [](double s, double d, double fs, double fd, int op) {
        double r = op == 0 ? s * fs + d * fd : d * fd - s * fs;
        r = r < 0 ? 0 : r > 255 ? 255 : r;
        return uint32_t(r + 0.5);
    };
    const double a = 128.0 / 255.0;
    // Factors taken from a colour differ per channel, so each channel is given its own. With
    // INVSRCCOLOR and the source (255, 128, 0), red is multiplied by 0, green by 1 - 128 / 255 and
    // blue by 1.
    const BlendCase cases[] = {
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, dest, src,
         mix(255, 0x40, a, 1 - a, 0) << 16 | mix(128, 0x80, a, 1 - a, 0) << 8 | mix(0, 0xC0, a, 1 - a, 0)},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, dest, src,
         mix(255, 0x40, a, 1, 0) << 16 | mix(128, 0x80, a, 1, 0) << 8 | mix(0, 0xC0, a, 1, 0)},
        {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR, D3DBLENDOP_ADD, dest, src,
         mix(255, 0x40, 0, 0.0, 0) << 16 | mix(128, 0x80, 0, 1 - 128 / 255.0, 0) << 8 | mix(0, 0xC0, 0, 1, 0)},
        {D3DBLEND_ZERO, D3DBLEND_INVDESTCOLOR, D3DBLENDOP_ADD, dest, src,
         mix(0, 0x40, 0, 1 - 0x40 / 255.0, 0) << 16 | mix(0, 0x80, 0, 1 - 0x80 / 255.0, 0) << 8 |
             mix(0, 0xC0, 0, 1 - 0xC0 / 255.0, 0)},
        {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, dest, src,
         mix(0, 0x40, 0, 1, 0) << 16 | mix(0, 0x80, 0, 128 / 255.0, 0) << 8 | mix(0, 0xC0, 0, 0, 0)},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, dest, src,
         mix(255, 0x40, a, 1, 1) << 16 | mix(128, 0x80, a, 1, 1) << 8 | mix(0, 0xC0, a, 1, 1)},
        {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, dest, src, 0xFF8000},
    };
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    int i = 0;
    for (const BlendCase& c : cases) {
        // The result depends on what is already in the target, so each case starts from a new
        // clear; a clear is not blended itself.
        Clear(c.dest);
        dev_->SetRenderState(D3DRS_SRCBLEND, c.src);
        dev_->SetRenderState(D3DRS_DESTBLEND, c.dst);
        dev_->SetRenderState(D3DRS_BLENDOP, c.op);
        Quad(0, 0, 8, 8, c.source);
        auto px = Read();
        EXPECT_TRUE(Near(px[4 * kW + 4], c.expected)) << "case " << i << ": got " << std::hex << Rgb(px[4 * kW + 4])
                                                      << " want " << c.expected;
        // Column 20 is outside the 8 by 8 quad and has to show the clear colour exactly, which
        // proves that the case started from the intended destination.
        EXPECT_EQ(Rgb(px[4 * kW + 20]), Rgb(c.dest)) << "case " << i;
        ++i;
    }
}

TEST_F(GLRender, AlphaTestComparesWithReference) {
    struct Case { DWORD func; DWORD ref; bool drawn; };
    // The quad's alpha is 0x80, so these references sit on the boundary: 0x80 passes GREATEREQUAL
    // 0x80 and fails GREATER 0x80, and one step up, at 0x81, it passes LESS.
    const Case cases[] = {{D3DCMP_GREATEREQUAL, 0x80, true}, {D3DCMP_GREATER, 0x80, false},
                          {D3DCMP_LESS, 0x81, true}, {D3DCMP_EQUAL, 0x80, true}, {D3DCMP_NOTEQUAL, 0x80, false}};
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    for (const Case& c : cases) {
        Clear(0xFF000000);
        dev_->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        dev_->SetRenderState(D3DRS_ALPHAREF, c.ref);
        Quad(0, 0, 4, 4, 0x80FFFFFF);
        auto px = Read();
        // This test enables no blending, so a fragment that passes is written as full white in
        // spite of its alpha, and one that fails leaves the black clear.
        EXPECT_EQ(Rgb(px[kW + 1]), c.drawn ? 0xFFFFFFu : 0u) << "func " << c.func << " ref " << c.ref;
    }
}

TEST_F(GLRender, StageOperations) {
    // The alpha of 0x80 plays no part in the first two draws; it becomes the blend weight once
    // stage 1 is in use.
    IDirect3DTexture9* t = MakeTexture(1, 1, {0x80C06020});
    dev_->SetTexture(0, t);
    // MODULATE(TEXTURE, DIFFUSE)
    Clear(0xFF000000);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Each channel is multiplied by 128 / 255: 192 gives 96 (0x60), 96 gives 48 (0x30) and 32
    // gives 16 (0x10).
    Quad(0, 0, 4, 4, 0xFF808080);
    auto px = Read();
    EXPECT_TRUE(Near(px[kW + 1], 0x603010)) << std::hex << px[kW + 1];
    // SELECTARG1(TEXTURE) ignores the vertex colour.
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // A black vertex colour, so any share it still had in the result would darken the texel.
    Quad(0, 0, 4, 4, 0xFF000000);
    px = Read();
    EXPECT_TRUE(Near(px[kW + 1], 0xC06020)) << std::hex << px[kW + 1];
    // Stage 1 BLENDCURRENTALPHA(CURRENT, TFACTOR): current alpha 0x80 from the texture.
    dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // BLENDCURRENTALPHA in the next stage weighs by the alpha stage 0 hands on, so stage 0 has to
    // pass the texture's alpha through rather than the vertex's, which is 0xFF in this draw.
    dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF0000FF);
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    px = Read();
    const double a = 128.0 / 255.0;
    // The texel counts for 128 / 255 and the blue factor for the rest: red 96, green 48, and blue
    // 16 + 127 = 143.
    uint32_t want = uint32_t(0xC0 * a + 0.5) << 16 | uint32_t(0x60 * a + 0.5) << 8 | uint32_t(0x20 * a + 255 * (1 - a) + 0.5);
    EXPECT_TRUE(Near(px[kW + 1], want)) << std::hex << px[kW + 1] << " want " << want;
    // A disabled colour operation ends the chain of stages, so the draw below depends on stage 0
    // alone.
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev_->SetTexture(0, nullptr);
    t->Release();
    // Untextured MODULATE gives the diffuse colour (TEXTURE reads 1).
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // In stage 0 there is no earlier result, so CURRENT stands for the diffuse colour.
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    Quad(0, 0, 4, 4, 0xFF336699);
    px = Read();
    EXPECT_EQ(Rgb(px[kW + 1]), 0x336699u);
}

TEST_F(GLRender, StagesSaturateWhatLeavesTheUnitRange) {
    // Each stage's result is held within 0..1 before the next stage reads
    // it. Stage 0 gives 0.75 + 0.75 (ADD of the diffuse colour and the
    // factor), or a floating-point texel of 2 (MODULATE with white); stage 1
    // halves what it is given (MODULATE with grey): 0.5 either way, where
    // the unsaturated sums would give 0.75 and 1.
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFC0C0C0);
    // Stage 1 is set up once and serves both quads; only the input of stage 0 changes between
    // them.
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CONSTANT);
    dev_->SetTextureStageState(1, D3DTSS_CONSTANT, 0xFF808080);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    Clear(0xFF000000);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    // 0xC0 + 0xC0 is 384 of 255, about 1.5. Held at 1 and then multiplied by 0x80 / 255, it gives
    // 0x80.
    Quad(0, 0, 4, 4, 0xFFC0C0C0);
    IDirect3DTexture9* t = nullptr;
    // A floating-point format is needed here, because an 8-bit texel cannot hold a value above 1.
    ASSERT_EQ(dev_->CreateTexture(1, 1, 1, 0, D3DFMT_R16F, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    const uint16_t two = 0x4000;  // 2.0 as a half float
    std::memcpy(lr.pBits, &two, 2);
    t->UnlockRect(0);
    dev_->SetTexture(0, t);
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // Drawn beside the first quad instead of over it, so that one read-back checks both.
    Quad(8, 0, 12, 4, 0xFFFFFFFF);
    const auto px = Read();
    EXPECT_TRUE(Near(px[kW + 1], 0x808080)) << std::hex << px[kW + 1];
    // R16F stores a red channel only, so the check is limited to red.
    EXPECT_TRUE(Near(Rgb(px[kW + 9]) >> 16, 0x80)) << std::hex << px[kW + 9];
    dev_->SetTexture(0, nullptr);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    t->Release();
}

TEST_F(GLRender, ScissorLimitsDrawing) {
    Clear(0xFF000000);
    // The right and bottom sides are exclusive: columns 4 to 8 and rows 5 to 10 stay open, while
    // the quad below covers the whole target.
    RECT r{4, 5, 9, 11};
    dev_->SetScissorRect(&r);
    dev_->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    Quad(0, 0, 32, 32, 0xFFFFFFFF);
    dev_->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    ExpectWhiteOnlyIn(Read(), 4, 5, 9, 11);
}

TEST_F(GLRender, StencilWriteThenTest) {
    // The stencil starts at 0, so that a pixel holds 1 afterwards only where the first quad put
    // it.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0), D3D_OK);
    dev_->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    dev_->SetRenderState(D3DRS_STENCILREF, 1);
    // With colour writes off, the first quad leaves its mark in the stencil buffer and nothing in
    // the picture; any green found later must come from the second quad.
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    Quad(2, 2, 6, 6, 0xFFFFFFFF);
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The reference is still 1, so the full-screen quad passes only on the marked pixels, 2 to 5
    // each way. KEEP leaves those marks as they are.
    dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev_->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    Quad(0, 0, 32, 32, 0xFF00FF00);
    dev_->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    auto px = Read();
    EXPECT_EQ(Rgb(px[3 * kW + 3]), 0x00FF00u);
    EXPECT_EQ(Rgb(px[1 * kW + 1]), 0u);
    // Pixel (6, 6) is the first one past the marked square's exclusive corner.
    EXPECT_EQ(Rgb(px[6 * kW + 6]), 0u);
}

// The depth buffer is made at its first use: a clear of the whole of it
// before then is what the first depth test meets, the last one counting, also
// after passes that went without depth. A quad at depth 0.5 under LESS passes
// where the depth is 0.75 and fails where it is 0.25. Each case has a new
// depth surface.
TEST_F(GLRender, WholeDepthClearsBeforeTheFirstDepthTestHold) {
    // Two clear depths, in the order they are asked for. The pairs are mirrored, so keeping the
    // first clear instead of the last would turn both outcomes round.
    struct Case {
        float first, last;
        bool drawn;
    } cases[] = {{0.25f, 0.75f, true}, {0.75f, 0.25f, false}};
    for (const Case& c : cases) {
        // Made anew in each pass, because the behaviour under test belongs to a surface's first
        // use; a surface already tested against would not show it.
        IDirect3DSurface9* depth = nullptr;
        ASSERT_EQ(dev_->CreateDepthStencilSurface(kW, kH, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
                  D3D_OK);
        ASSERT_EQ(dev_->SetDepthStencilSurface(depth), D3D_OK);
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, c.first, 0), D3D_OK);
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, c.last, 0), D3D_OK);
        Clear(0xFF000000);
        // Draws once with depth off between the clears and the first depth test. The pending depth
        // has to survive this, and the white square at the top left shows that the draw itself
        // took place.
        dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        Quad(0, 0, 4, 4, 0xFFFFFFFF);
        dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        Quad(8, 8, 16, 16, 0xFFFFFFFF);
        auto px = Read();
        EXPECT_EQ(Rgb(px[1 * kW + 1]), 0xFFFFFFu) << c.last;
        EXPECT_EQ(Rgb(px[10 * kW + 10]), c.drawn ? 0xFFFFFFu : 0u) << c.last;
        EXPECT_EQ(Rgb(px[20 * kW + 20]), 0u) << c.last;
        depth->Release();
    }
}

// A clear of part of the depth buffer before its first use goes over the
// whole clear asked before it: 0.75 everywhere, then 0.25 on the left half;
// a quad at 0.5 under LESS shows on the right half only.
TEST_F(GLRender, PartialDepthClearGoesOverAnEarlierWholeOne) {
    Clear(0xFF000000);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.75f, 0), D3D_OK);
    // The rectangle's right and bottom are exclusive, so it covers columns 0 to 15 over the full
    // height.
    D3DRECT left{0, 0, LONG(kW / 2), LONG(kH)};
    ASSERT_EQ(dev_->Clear(1, &left, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), D3D_OK);
    dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    Quad(0, 0, 32, 32, 0xFFFFFFFF);
    ExpectWhiteOnlyIn(Read(), kW / 2, 0, kW, kH);
}

// The first colour clear of the back buffer, of every pixel: the clear
// colour everywhere.
TEST_F(GLRender, FirstColourClearOfTheWholeTarget) {
    Clear(0xFF102030);
    auto px = Read();
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint32_t p) { return Rgb(p) == 0x102030u; }));
}

// The first colour clear of the back buffer, of its left half: the rest
// reads black (a surface never written holds zeros).
TEST_F(GLRender, FirstColourClearOfPartOfTheTarget) {
    D3DRECT left{0, 0, LONG(kW / 2), LONG(kH)};
    ASSERT_EQ(dev_->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    ExpectWhiteOnlyIn(Read(), 0, 0, kW / 2, kH);
}

TEST_F(GLRender, ColourWriteMaskKeepsMaskedChannels) {
    Clear(0xFF102030);
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED);
    // White over 0x102030 with only red writable: red becomes 0xFF, and 0x20 and 0x30 stay.
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    auto px = Read();
    EXPECT_EQ(Rgb(px[kW + 1]), 0xFF2030u);
}

TEST_F(GLRender, CullCounterClockwiseKeepsClockwiseTriangles) {
    // On screen (y down) this triangle runs clockwise.
    TLVertUV cw[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {16, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {0, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
    // Swapping the last two corners reverses the direction and keeps the same area, so culling
    // alone decides whether it is drawn.
    TLVertUV ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case { DWORD cull; bool cw_drawn, ccw_drawn; };
    // The state names the winding that is thrown away, so D3DCULL_CCW keeps the clockwise
    // triangle. Pixel (2, 2) lies well inside both triangles, and the clear between the two draws
    // keeps one from standing in for the other.
    for (Case c : {Case{D3DCULL_CCW, true, false}, Case{D3DCULL_CW, false, true}, Case{D3DCULL_NONE, true, true}}) {
        dev_->SetRenderState(D3DRS_CULLMODE, c.cull);
        Clear(0xFF000000);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, cw, sizeof(TLVertUV));
        EXPECT_EQ(Rgb(Read()[2 * kW + 2]) != 0, c.cw_drawn) << "cull " << c.cull;
        Clear(0xFF000000);
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, ccw, sizeof(TLVertUV));
        EXPECT_EQ(Rgb(Read()[2 * kW + 2]) != 0, c.ccw_drawn) << "cull " << c.cull;
    }
}

TEST_F(GLRender, ProjectedQuadFollowsHalfPixelRule) {
    // Orthographic projection of [0, 32] x [0, 32] onto the 32x32 target: a
    // quad from -0.5 to 7.5 covers pixels 0..7 exactly, as a D3D device draws it.
    ScreenTransforms(1);
    // Without rhw in the vertex the positions pass through the matrices set above. The layout has
    // to match the XYZ and DIFFUSE flags given to SetFVF.
    struct V { float x, y, z; D3DCOLOR c; } v[4] = {{-0.5f, -0.5f, 0.5f, 0xFFFFFFFF}, {7.5f, -0.5f, 0.5f, 0xFFFFFFFF},
                                                  {-0.5f, 7.5f, 0.5f, 0xFFFFFFFF}, {7.5f, 7.5f, 0.5f, 0xFFFFFFFF}};
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    Clear(0xFF000000);
    ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK);
    auto px = Read();
    EXPECT_EQ(Rgb(px[0]), 0xFFFFFFu);
    // Pixel 7 is the last one inside the edge at 7.5; the next two checks look at pixel 8 below it
    // and to its right.
    EXPECT_EQ(Rgb(px[7 * kW + 7]), 0xFFFFFFu);
    EXPECT_EQ(Rgb(px[8 * kW + 7]), 0u);
    EXPECT_EQ(Rgb(px[7 * kW + 8]), 0u);
}

TEST_F(GLRender, EachProgramDrawsWithTheTransformsSetLast) {
    // The world transform reaches every program the device draws with, also
    // one that was not current when it was set: white quads untextured, red
    // ones through a red texture (another program), each step moving the
    // quad or switching the texture.
    ScreenTransforms(1);
    struct V { float x, y, z; D3DCOLOR c; float u, v; } v[4] = {
        {-0.5f, -0.5f, 0.5f, 0xFFFFFFFF, 0, 0}, {7.5f, -0.5f, 0.5f, 0xFFFFFFFF, 1, 0},
        {-0.5f, 7.5f, 0.5f, 0xFFFFFFFF, 0, 1}, {7.5f, 7.5f, 0.5f, 0xFFFFFFFF, 1, 1}};
    dev_->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    IDirect3DTexture9* red = MakeTexture(1, 1, {0xFFFF0000u});
    // Replaces the world matrix with a translation. Nothing is added to the earlier one, so the
    // offsets are absolute positions on the target.
    auto move = [&](float x, float y) {
        D3DMATRIX m{};
        m._11 = m._22 = m._33 = m._44 = 1;
        m._41 = x;
        m._42 = y;
        dev_->SetTransform(D3DTS_WORLD, &m);
    };
    auto draw = [&] { ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(V)), D3D_OK); };
    Clear(0xFF000000);
    move(0, 0);
    draw();  // white at (0, 0)
    move(16, 0);
    draw();  // white at (16, 0)
    dev_->SetTexture(0, red);
    // The matrix was set while the untextured draw was current. The textured draw has to pick it
    // up as well, or its red would miss the white at (16, 0).
    draw();  // red over it
    move(8, 16);
    draw();  // red at (8, 16)
    dev_->SetTexture(0, nullptr);
    // The untextured program last drew at (16, 0). Were its matrix not brought up to date, this
    // white would land there and the red at (8, 16) would stay.
    draw();  // white over it
    auto px = Read();
    for (UINT y = 0; y < kH; ++y)
        for (UINT x = 0; x < kW; ++x) {
            // What remains at the end: white at (0, 0) from the first draw and at (8, 16) from the
            // last, and red at (16, 0), where it covered the second white quad.
            const bool white = (y < 8 && x < 8) || (y >= 16 && y < 24 && x >= 8 && x < 16);
            const bool redder = y < 8 && x >= 16 && x < 24;
            EXPECT_EQ(Rgb(px[y * kW + x]), white ? 0xFFFFFFu : redder ? 0xFF0000u : 0u) << x << "," << y;
        }
    red->Release();
}

TEST_F(GLRender, ChecksRefuseFormatsGLCannotGive) {
    // D24X4S4 and D15S1 are refused and D24S8 accepted, so a caller that tries formats in turn
    // ends up with one that can be created. The texture formats below follow the same pattern.
    EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24X4S4),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D15S1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24S8), D3D_OK);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8), D3D_OK);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(2, 0));
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    // A missing POW2 flag tells the caller that texture sizes need not be powers of two.
    EXPECT_FALSE(caps.TextureCaps & D3DPTEXTURECAPS_POW2);
}

TEST_F(GLRender, ResetRefusedWhileDefaultPoolResourcesLive) {
    // Reset is called outside a scene; the scene is opened again at the end, as SetUp left it.
    dev_->EndScene();
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr), D3D_OK);
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = kW;
    pp.BackBufferHeight = kH;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    // The render target in the default pool is still alive, so Reset has to fail. With its one
    // reference given up, the same parameters succeed.
    EXPECT_EQ(dev_->Reset(&pp), D3DERR_INVALIDCALL);
    rt->Release();
    EXPECT_EQ(dev_->Reset(&pp), D3D_OK);
    dev_->BeginScene();
}

TEST_F(GLRender, RenderToTextureThenSampleIt) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr), D3D_OK);
    IDirect3DSurface9* level = nullptr, *bb = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    // Kept so that the back buffer can be put back afterwards. This call and GetSurfaceLevel each
    // hand out a reference, which is why both surfaces are released at the end.
    dev_->GetRenderTarget(0, &bb);
    ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    // Paints the left half, columns 0 to 3, over the green clear, so that the copy on the back
    // buffer has two sides to tell apart.
    Quad(0, 0, 4, 8, 0xFFFF0000);
    // The texture has to stop being the render target before it is sampled, as reading from a
    // surface while drawing into it has no defined result.
    dev_->SetRenderTarget(0, bb);
    Clear(0xFF000000);
    dev_->SetTexture(0, rt);
    Quad(0, 0, 8, 8, 0xFFFFFFFF);
    dev_->SetTexture(0, nullptr);
    auto px = Read();
    EXPECT_EQ(Rgb(px[2 * kW + 1]), 0xFF0000u);
    EXPECT_EQ(Rgb(px[2 * kW + 6]), 0x00FF00u);
    level->Release();
    bb->Release();
    rt->Release();
}

}  // namespace

namespace {

TEST_F(GLRender, OtherThreadsCreateAndLockButDoNotDraw) {
    // Each value starts as the opposite of what is expected below, so a call that never ran cannot
    // pass for one that gave the right answer.
    HRESULT create = E_FAIL, lock = E_FAIL, state = S_OK, draw = S_OK;
    IDirect3DTexture9* t = nullptr;
    std::thread worker([&] {
        create = dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
        if (SUCCEEDED(create)) {
            D3DLOCKED_RECT lr;
            lock = t->LockRect(0, &lr, nullptr, 0);
            if (SUCCEEDED(lock)) {
                // Pitch is in bytes and the pointer steps in texels of four bytes, hence the
                // division by 4.
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x) static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF00FFFF;
                t->UnlockRect(0);
            }
        }
        // Changing a state is refused on this thread just as drawing is; the check after the join
        // makes sure that the refused value was not stored either.
        state = dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        TLVertUV v[3] = {};
        draw = dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(TLVertUV));
    });
    // The worker writes to locals captured by reference, so nothing may read them before this.
    worker.join();
    EXPECT_EQ(create, D3D_OK);
    EXPECT_EQ(lock, D3D_OK);
    EXPECT_EQ(state, D3DERR_INVALIDCALL);
    EXPECT_EQ(draw, D3DERR_INVALIDCALL);
    DWORD cull = 0;
    dev_->GetRenderState(D3DRS_CULLMODE, &cull);
    // Still the default CCW, not the NONE the worker asked for.
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
    // The texture made on the worker draws on the main thread.
    Clear(0xFF000000);
    dev_->SetTexture(0, t);
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    dev_->SetTexture(0, nullptr);
    t->Release();
    EXPECT_EQ(Rgb(Read()[kW + 1]), 0x00FFFFu);
}

TEST_F(GLRender, PresentWithoutAWindowSucceeds) {
    // The frame has to be ended before it is presented. The scene is then begun again to leave the
    // device as SetUp did.
    dev_->EndScene();
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
    dev_->BeginScene();
}

}  // namespace

namespace {

// A vertex for the transformed and lit path: position, normal, colour. The order has to match the
// XYZ, NORMAL and DIFFUSE flags that LitQuad sets.
struct LitVertex {
    float x, y, z, nx, ny, nz;
    D3DCOLOR c;
};

// Draws through the transforms with positions still given in pixels. LitQuad changes the FVF and
// does not put it back, so a test here that uses Quad after it, or wants the screen-space layout
// for certain, sets kFVF_TL itself.
class GLFixedFunction : public GLRender {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GLRender::SetUp());
        // The scale keeps eye depths from 0 to 20 inside the clip range: a quad at z = 5 ends up
        // at 0.25.
        ScreenTransforms(0.05f);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    // A quad over pixels [0, 8) x [0, 8) at eye depth z, facing the viewer.
    void LitQuad(float z, D3DCOLOR c) {
        // The viewer looks along +z, so a normal of (0, 0, -1) points back at the eye. Light
        // travelling along (0, 0, 1) meets it head on, with a cosine of 1.
        LitVertex v[4] = {{-0.5f, -0.5f, z, 0, 0, -1, c}, {7.5f, -0.5f, z, 0, 0, -1, c},
                          {-0.5f, 7.5f, z, 0, 0, -1, c}, {7.5f, 7.5f, z, 0, 0, -1, c}};
        dev_->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
        ASSERT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LitVertex)), D3D_OK);
    }
};

TEST_F(GLFixedFunction, DirectionalLightWithMaterialAndVertexColour) {
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATERIAL9 m;
    // With white light head on, the result is the material itself: 1, 0.5 and 0.25 come out as
    // 0xFF, 0x80 and 0x40.
    m.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    dev_->SetMaterial(&m);
    D3DLIGHT9 l;
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 1, 1, 1};
    l.Direction = {0, 0, 1};
    dev_->SetLight(0, &l);
    dev_->LightEnable(0, TRUE);
    Clear(0xFF000000);
    // The vertex colour is green, so any use of it here would show against the material's orange.
    dev_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    LitQuad(1.0f, 0xFF00FF00);
    EXPECT_TRUE(Near(Read()[2 * kW + 2], 0xFF8040)) << std::hex << Read()[2 * kW + 2];
    // COLORVERTEX with the diffuse from COLOR1: the vertex colour lights.
    dev_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    LitQuad(1.0f, 0xFF00FF00);
    EXPECT_TRUE(Near(Read()[2 * kW + 2], 0x00FF00)) << std::hex << Read()[2 * kW + 2];
}

TEST_F(GLFixedFunction, PointLightReachesNothingBeyondItsRange) {
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Ambient light times the material's white ambient gives 0x404040, the level left when the
    // point light does not reach the quad.
    dev_->SetRenderState(D3DRS_AMBIENT, 0x00404040);
    D3DMATERIAL9 m;
    m.Diffuse = {1, 1, 1, 1};
    m.Ambient = {1, 1, 1, 1};
    dev_->SetMaterial(&m);
    dev_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    D3DLIGHT9 l;
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = {1, 1, 1, 1};
    // The light is 3 in front of the quad, and the corners are about 5.8 to 7.0 away from it. A
    // range of 1 therefore reaches none of them, and a range of 10 reaches all four. Lighting is
    // worked out at the corners, which is why the middle gets about 0.47 and not full light.
    l.Position = {4, 4, -2};
    // A constant attenuation of 1, so distance does not dim the light within its range.
    l.Attenuation0 = 1;
    struct Case { float range; bool lit; };
    for (Case c : {Case{1.0f, false}, Case{10.0f, true}}) {
        l.Range = c.range;
        dev_->SetLight(0, &l);
        dev_->LightEnable(0, TRUE);
        Clear(0xFF000000);
        LitQuad(1.0f, 0xFFFFFFFF);
        uint32_t px = Rgb(Read()[4 * kW + 4]);
        if (c.lit) EXPECT_GT(px & 0xFF, 0x90u) << std::hex << px;  // ambient 0x40 plus about 0.47 diffuse
        else EXPECT_TRUE(Near(px, 0x404040)) << std::hex << px;
    }
}

TEST_F(GLFixedFunction, LinearTableFogAndSpotLightsCompile) {
    dev_->SetRenderState(D3DRS_FOGENABLE, TRUE);
    dev_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    dev_->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    float start = 0.0f, end = 10.0f;
    DWORD bits;
    // Render states are DWORDs, so a float is handed over as its bit pattern; a plain conversion
    // would turn 10.0 into the integer 10.
    std::memcpy(&bits, &start, 4);
    dev_->SetRenderState(D3DRS_FOGSTART, bits);
    std::memcpy(&bits, &end, 4);
    dev_->SetRenderState(D3DRS_FOGEND, bits);
    Clear(0xFF000000);
    // Fog keeps (10 - 5) / (10 - 0) = 0.5 of the white and fills the rest with red, giving
    // 0xFF8080. That takes the eye depth of 5; the projected depth of 0.25 would give almost no
    // fog.
    LitQuad(5.0f, 0xFFFFFFFF);  // lighting off: the vertex colour
    EXPECT_TRUE(Near(Read()[2 * kW + 2], 0xFF8080)) << std::hex << Read()[2 * kW + 2];
    // Every light type at once, vertex fog, range fog, specular and a clip plane.
    dev_->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    dev_->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_EXP2);
    dev_->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    dev_->SetRenderState(D3DRS_LIGHTING, TRUE);
    dev_->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    dev_->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    // Keeps what has y >= 0, which cuts off only the half-pixel strip of the quad above the
    // target.
    const float plane[4] = {0, 1, 0, 0};
    dev_->SetClipPlane(0, plane);
    dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    // The type doubles as the light's index, so the three lights take separate slots and are all
    // enabled together for the draw below.
    for (DWORD type : {D3DLIGHT_POINT, D3DLIGHT_SPOT, D3DLIGHT_DIRECTIONAL}) {
        D3DLIGHT9 l;
        l.Type = D3DLIGHTTYPE(type);
        l.Diffuse = {1, 1, 1, 1};
        l.Specular = {1, 1, 1, 1};
        l.Position = {4, 4, -2};
        l.Direction = {0, 0, 1};
        l.Range = 100;
        l.Attenuation0 = 1;
        l.Theta = 0.5f;
        l.Phi = 1.0f;
        l.Falloff = 1;
        dev_->SetLight(type, &l);
        dev_->LightEnable(type, TRUE);
    }
    // No pixel is compared here: the check is the one inside LitQuad, that the draw with all of
    // this combined returns D3D_OK.
    LitQuad(5.0f, 0xFFFFFFFF);
    dev_->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

TEST_F(GLFixedFunction, EveryStageOperationDraws) {
    IDirect3DTexture9* t = MakeTexture(1, 1, {0xC0804020});
    dev_->SetTexture(0, t);
    // Quad sends screen-space vertices with texture coordinates, so the FVF is set explicitly
    // here.
    dev_->SetFVF(kFVF_TL);
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0x80FFFFFF);
    const D3DCOLOR diffuse = 0x40406080;
    // Takes the channel at bit s of a packed colour as a fraction of 1; the shifts used are 16 for
    // red, 8 for green and 0 for blue.
    auto ch = [](uint32_t c, int s) { return double((c >> s) & 0xFF) / 255.0; };
    // An operation with its formula for one channel, on fractions of 1: the texel, the vertex
    // colour and the factor's alpha. Those that can leave 0..1 clamp their result.
    struct Case { DWORD op; double (*f)(double tex, double dif, double tf); };
    const Case checked[] = {
        {D3DTOP_SELECTARG1, [](double t, double, double) { return t; }},
        {D3DTOP_SELECTARG2, [](double, double d, double) { return d; }},
        {D3DTOP_MODULATE, [](double t, double d, double) { return t * d; }},
        {D3DTOP_MODULATE2X, [](double t, double d, double) { return std::min(1.0, 2 * t * d); }},
        {D3DTOP_ADD, [](double t, double d, double) { return std::min(1.0, t + d); }},
        {D3DTOP_SUBTRACT, [](double t, double d, double) { return std::max(0.0, t - d); }},
        {D3DTOP_MULTIPLYADD, [](double t, double d, double tf) { return std::min(1.0, tf + t * d); }},
        {D3DTOP_LERP, [](double t, double d, double tf) { return tf * t + (1 - tf) * d; }},
    };
    dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // The third argument, read by MULTIPLYADD and LERP. ALPHAREPLICATE puts the factor's alpha of
    // 0x80 into each channel, so its white colour is not used. LERP's red is 0.502 * 128 + 0.498 *
    // 64, or 96.
    dev_->SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_TFACTOR | D3DTA_ALPHAREPLICATE);
    for (const Case& c : checked) {
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, c.op);
        Clear(0xFF000000);
        Quad(0, 0, 4, 4, diffuse);
        uint32_t want = 0;
        // For SUBTRACT, red is 128 - 64 = 64, while green, 64 - 96, and blue, 32 - 128, are both
        // held at 0.
        for (int s : {16, 8, 0})
            want |= uint32_t(c.f(ch(0xC0804020, s), ch(diffuse, s), 128.0 / 255.0) * 255.0 + 0.5) << s;
        EXPECT_TRUE(Near(Read()[kW + 1], want)) << "op " << c.op << std::hex << " got " << Read()[kW + 1] << " want " << want;
    }
    // DOTPRODUCT3 = saturate(4 * sum((a - 0.5)(b - 0.5))), replicated.
    dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
    // A white second argument makes each (b - 0.5) equal to 0.5, which is the constant in the sum
    // below.
    dev_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    dev_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    Clear(0xFF000000);
    Quad(0, 0, 4, 4, diffuse);
    // The three terms add up to about -0.31, so dp is about -1.24 and the clamp brings it to 0. It
    // is the lower end of the saturation that this case exercises.
    double dp = 4 * ((ch(0xC0804020, 16) - 0.5) * 0.5 + (ch(0xC0804020, 8) - 0.5) * 0.5 + (ch(0xC0804020, 0) - 0.5) * 0.5);
    uint32_t g = uint32_t(std::clamp(dp, 0.0, 1.0) * 255 + 0.5);
    EXPECT_TRUE(Near(Read()[kW + 1], g << 16 | g << 8 | g)) << std::hex << Read()[kW + 1];
    // The rest compile and draw, with temporary results and stage constants.
    dev_->SetTextureStageState(0, D3DTSS_RESULTARG, D3DTA_TEMP);
    dev_->SetTextureStageState(0, D3DTSS_CONSTANT, 0xFF336699);
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    // Stage 0 now writes to TEMP instead of CURRENT, so stage 1 has to read it from there; it
    // takes the complement and multiplies it by its own constant.
    dev_->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEMP | D3DTA_COMPLEMENT);
    dev_->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CONSTANT);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_SPECULAR);
    // Starts just after DISABLE, which would end the chain at stage 0. Each operation is used for
    // colour and alpha alike, and Quad's own check that the draw returns D3D_OK is the only one
    // made.
    for (DWORD op = D3DTOP_DISABLE + 1; op <= D3DTOP_LERP; ++op) {
        if (op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE) continue;
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, op);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
        Quad(0, 0, 4, 4, diffuse);
    }
    dev_->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev_->SetTexture(0, nullptr);
    t->Release();
}

TEST_F(GLFixedFunction, CubeTextureSamplesByDirection) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(dev_->CreateCubeTexture(1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    // In the order of the D3D face numbers: +X, -X, +Y, -Y, +Z, -Z. Each face is a single texel of
    // its own colour, so the colour read back names the face that was sampled.
    const D3DCOLOR faces[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (int f = 0; f < 6; ++f) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(f), 0, &lr, nullptr, 0), D3D_OK);
        *static_cast<uint32_t*>(lr.pBits) = faces[f];
        cube->UnlockRect(D3DCUBEMAP_FACES(f), 0);
    }
    struct V { float x, y, z, rhw; D3DCOLOR c; float u, v, w; };
    // The four corners carry the same direction, so the whole quad samples one face.
    auto quad = [&](float u, float v, float w) {
        V q[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, u, v, w}, {3.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, u, v, w},
                  {-0.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, u, v, w}, {3.5f, 3.5f, 0.5f, 1, 0xFFFFFFFF, u, v, w}};
        dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, q, sizeof(V));
    };
    // TEXCOORDSIZE3 makes the device read three floats for the coordinate; without it the set
    // would count as two and the direction's w would be lost.
    dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    dev_->SetTexture(0, cube);
    Clear(0xFF000000);
    quad(1, 0, 0);
    EXPECT_EQ(Rgb(Read()[kW + 1]), 0xFF0000u);
    // Straight along -Z, which is face 5, the magenta one.
    quad(0, 0, -1);
    EXPECT_EQ(Rgb(Read()[kW + 1]), 0xFF00FFu);
    dev_->SetTexture(0, nullptr);
    cube->Release();
}

}  // namespace

namespace {

TEST_F(GLRender, ColorFillAndStretchRectOnTheGpu) {
    IDirect3DSurface9 *plain = nullptr, *bb = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
    RECT left{0, 0, 2, 4}, right{2, 0, 4, 4};
    ASSERT_EQ(dev_->ColorFill(plain, &left, 0xFFFF0000), D3D_OK);
    ASSERT_EQ(dev_->ColorFill(plain, &right, 0xFF0000FF), D3D_OK);
    dev_->GetRenderTarget(0, &bb);
    Clear(0xFF000000);
    // Four columns stretch to eight, so each source column covers two pixels: red takes columns 8
    // to 11 and blue 12 to 15. The checks at 11 and 12 sit on either side of that seam.
    RECT dest{8, 8, 16, 16};
    ASSERT_EQ(dev_->StretchRect(plain, nullptr, bb, &dest, D3DTEXF_POINT), D3D_OK);
    auto px = Read();
    EXPECT_EQ(Rgb(px[8 * kW + 8]), 0xFF0000u);
    EXPECT_EQ(Rgb(px[15 * kW + 11]), 0xFF0000u);
    EXPECT_EQ(Rgb(px[15 * kW + 12]), 0x0000FFu);
    EXPECT_EQ(Rgb(px[8 * kW + 16]), 0u);
    EXPECT_EQ(Rgb(px[7 * kW + 8]), 0u);
    // Drawing afterwards still lands on the back buffer with its states.
    Quad(0, 0, 2, 2, 0xFF00FF00);
    EXPECT_EQ(Rgb(Read()[kW + 1]), 0x00FF00u);
    bb->Release();
    plain->Release();
}

// The back buffer stretches into a 16-bit render target without alpha (the
// save thumbnail's copy): the colours arrive at 5-6-5 precision.
TEST_F(GLRender, StretchRectConvertsIntoA16BitTarget) {
    IDirect3DSurface9* bb = nullptr;
    IDirect3DTexture9* small = nullptr;
    IDirect3DSurface9 *target = nullptr, *copy = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &small, nullptr),
              D3D_OK);
    ASSERT_EQ(small->GetSurfaceLevel(0, &target), D3D_OK);
    dev_->GetRenderTarget(0, &bb);
    // The two fills cover the top 16 rows of the back buffer, exactly the part that is copied from
    // below.
    RECT left{0, 0, 16, 16}, right{16, 0, 32, 16};
    ASSERT_EQ(dev_->ColorFill(bb, &left, 0xFFFF0000), D3D_OK);
    ASSERT_EQ(dev_->ColorFill(bb, &right, 0xFF0000FF), D3D_OK);
    RECT from{0, 0, 32, 16};
    ASSERT_EQ(dev_->StretchRect(bb, &from, target, nullptr, D3DTEXF_LINEAR), D3D_OK);
    // GetRenderTargetData copies without converting, so the destination has to be a system-memory
    // surface of the target's own size and format.
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(8, 4, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(dev_->GetRenderTargetData(target, copy), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pitch counts bytes, so it is added to a byte pointer before the cast; this gives row 1 of
    // the copy.
    const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(lr.pBits) + lr.Pitch);
    // Columns 0 and 7 are the outer ones, far from the middle, where linear filtering may mix the
    // two colours. Full red is 31 in the top five bits, 0xF800, and full blue is 31 in the lowest
    // five.
    EXPECT_EQ(row[0], 0xF800u);  // red
    EXPECT_EQ(row[7], 0x001Fu);  // blue
    copy->UnlockRect();
    copy->Release();
    target->Release();
    small->Release();
    bb->Release();
}

// A surface reaches the GPU as its CPU copy: zeros when nothing was written
// to it, what a lock wrote otherwise.
TEST_F(GLRender, NewSurfacesReachTheGpuAsTheirCpuCopy) {
    IDirect3DSurface9 *untouched = nullptr, *written = nullptr, *bb = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &untouched, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &written, nullptr), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(written->LockRect(&lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 4; ++y)
        for (UINT x = 0; x < 4; ++x) reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = 0xFF00FF00;
    written->UnlockRect();
    dev_->GetRenderTarget(0, &bb);
    // White is neither of the two expected results, so a copy that did nothing could not pass for
    // the black or the green one.
    Clear(0xFFFFFFFF);
    RECT left{0, 0, 8, 8}, right{8, 0, 16, 8};
    ASSERT_EQ(dev_->StretchRect(untouched, nullptr, bb, &left, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(dev_->StretchRect(written, nullptr, bb, &right, D3DTEXF_POINT), D3D_OK);
    auto px = Read();
    EXPECT_EQ(Rgb(px[2 * kW + 2]), 0u);
    EXPECT_EQ(Rgb(px[2 * kW + 10]), 0x00FF00u);
    EXPECT_EQ(Rgb(px[2 * kW + 20]), 0xFFFFFFu);
    bb->Release();
    written->Release();
    untouched->Release();
}

// A texture level never written is zeros on the GPU as well: sampled whole,
// and around the part a copy wrote into a new render-target texture. A copy
// onto every pixel of a new one leaves nothing of the zeros.
TEST_F(GLRender, NewTexturesReachTheGpuAsZeros) {
    IDirect3DTexture9 *untouched = nullptr, *part = nullptr, *whole = nullptr;
    IDirect3DSurface9 *bb = nullptr, *part_level = nullptr, *whole_level = nullptr;
    dev_->GetRenderTarget(0, &bb);
    // Two levels, and neither is ever locked or written.
    ASSERT_EQ(dev_->CreateTexture(4, 4, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &untouched, nullptr), D3D_OK);
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &part, nullptr),
              D3D_OK);
    ASSERT_EQ(dev_->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &whole, nullptr),
              D3D_OK);
    ASSERT_EQ(part->GetSurfaceLevel(0, &part_level), D3D_OK);
    ASSERT_EQ(whole->GetSurfaceLevel(0, &whole_level), D3D_OK);
    Clear(0xFFFF0000);
    const RECT corner{0, 0, 4, 4}, eight{0, 0, 8, 8};
    // Fills only a quarter of the new target, so the other three quarters have to come out as
    // zeros and not as whatever the memory held.
    ASSERT_EQ(dev_->StretchRect(bb, &corner, part_level, &corner, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(dev_->StretchRect(bb, &eight, whole_level, nullptr, D3DTEXF_POINT), D3D_OK);
    // The red was only the source of the copies. White now makes the zeros visible as black where
    // the three results are drawn side by side.
    Clear(0xFFFFFFFF);
    dev_->SetTexture(0, untouched);
    Quad(0, 0, 8, 8, 0xFFFFFFFF);
    dev_->SetTexture(0, nullptr);
    const RECT middle{8, 0, 16, 8}, right{16, 0, 24, 8};
    ASSERT_EQ(dev_->StretchRect(part_level, nullptr, bb, &middle, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(dev_->StretchRect(whole_level, nullptr, bb, &right, D3DTEXF_POINT), D3D_OK);
    auto px = Read();
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 8; ++x) {
            EXPECT_EQ(Rgb(px[y * kW + x]), 0u) << "untouched " << x << "," << y;
            EXPECT_EQ(Rgb(px[y * kW + 8 + x]), x < 4 && y < 4 ? 0xFF0000u : 0u) << "part " << x << "," << y;
            EXPECT_EQ(Rgb(px[y * kW + 16 + x]), 0xFF0000u) << "whole " << x << "," << y;
        }
    // One row below the untouched texture's quad: still white, so the black above it was drawn.
    EXPECT_EQ(Rgb(px[8 * kW + 4]), 0xFFFFFFu);
    whole_level->Release();
    part_level->Release();
    whole->Release();
    part->Release();
    untouched->Release();
    bb->Release();
}

}  // namespace

#include "platform/d3d9/shader_tokens.h"

namespace {

TEST_F(GLRender, GreyScalePixelShaderBlendsTowardsGrey) {
    IDirect3DPixelShader9* ps = nullptr;
    const DWORD other[] = {0xFFFF0101u, 0x00000042u, 0xB00F0000u, 0x0000FFFFu};
    // Creation accepts the token stream it knows and refuses this one with D3DERR_INVALIDCALL.
    EXPECT_EQ(dev_->CreatePixelShader(other, &ps), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev_->CreatePixelShader(kGreyScalePixelShaderTokens, &ps), D3D_OK);
    IDirect3DTexture9* t = MakeTexture(1, 1, {0xFFFF0000});
    dev_->SetTexture(0, t);
    dev_->SetPixelShader(ps);
    struct Case { float strength; uint32_t want; };
    // The texel is pure red, so its grey is the weight of red alone: 0.29891 * 255 = 76.2, rounded
    // to 76.
    const uint32_t g = uint32_t(0.29891 * 255 + 0.5);
    for (Case c : {Case{1.0f, g << 16 | g << 8 | g}, Case{0.0f, 0xFF0000u},
                   Case{0.5f, uint32_t((255 + g) / 2.0 + 0.5) << 16 | uint32_t(g / 2.0 + 0.5) << 8 | uint32_t(g / 2.0 + 0.5)}}) {
        // The shader reads its strength from constant register 3: at 1 the result is fully grey,
        // at 0 the texel unchanged, and at 0.5 halfway, with red (255 + 76) / 2 rounded to 166 and
        // the others 38.
        const float c3[4] = {c.strength, c.strength, c.strength, 0.0f};
        dev_->SetPixelShaderConstantF(3, c3, 1);
        Clear(0xFF000000);
        Quad(0, 0, 4, 4, 0xFFFFFFFF);
        EXPECT_TRUE(Near(Read()[kW + 1], c.want)) << c.strength << std::hex << " got " << Read()[kW + 1];
    }
    // Without a pixel shader the texture stages take over again, and the red texel comes through
    // as it is over the last blended quad.
    dev_->SetPixelShader(nullptr);
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    EXPECT_EQ(Rgb(Read()[kW + 1]), 0xFF0000u);
    dev_->SetTexture(0, nullptr);
    t->Release();
    ps->Release();
}

}  // namespace
