// Fonts on the scriptable Direct3D fake: glyph textures, the format chain
// through the device, quads batched per texture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/text/d3d_font.h"
#include "media/text/d3d_font_device.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/win32/windows.h"
#include "tests/fonts/device_fonts.h"
#include "tests/support/fake_device.h"

namespace {

using platform::fake::D3D9;
using platform::fake::D3DCall;

// Each test runs on a fresh fake device with the fonts started and a scene already open, so test
// bodies can draw at once and never open or close a scene themselves.
class FontOnFakeDevice : public testsupport::FakeD3DDeviceTest {
protected:
    void SetUp() override {
        // A fatal failure inside the base SetUp only leaves that function; the wrapper makes this
        // one return too, before it uses a dev_ that was never made.
        ASSERT_NO_FATAL_FAILURE(FakeD3DDeviceTest::SetUp());
        ASSERT_TRUE(fonts_.Start(dev_));
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    }
    void TearDown() override {
        fonts_.Stop();
        // gtest runs TearDown even after SetUp has failed, so dev_ may still be null here.
        if (dev_) dev_->EndScene();
        FakeD3DDeviceTest::TearDown();
    }
    // The font comes back even when creation fails; the result code goes to hr if the caller
    // passes one. Quality 4 is ANTIALIASED_QUALITY, 3 NONANTIALIASED_QUALITY.
    D3DFont* Make(BYTE quality, HRESULT* hr = nullptr, LONG height = 24) {
        D3DFontDesc d;
        std::strcpy(d.logfont.lfFaceName, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
        d.logfont.lfHeight = height;
        d.logfont.lfCharSet = SHIFTJIS_CHARSET;
        d.logfont.lfQuality = quality;
        D3DFont* font = nullptr;
        HRESULT r = D3D_CreateFont(&font, &d, 0);
        if (hr) *hr = r;
        return font;
    }
    // Counts over the whole call log, so a test that wants only the calls of its own drawing
    // clears the log first.
    int Count(const std::string& name) {
        int n = 0;
        for (const auto& c : D3D9().calls()) n += c.name == name;
        return n;
    }
    fonttest::DeviceFonts fonts_;
};

TEST_F(FontOnFakeDevice, GlyphTexturesAreManagedOneLevelTexturesOfTheFirstWorkingFormat) {
    D3DFont* font = Make(4);
    ASSERT_TRUE(font->shared->ascii_atlas && font->shared->glyph_cache);
    EXPECT_EQ(font->shared->glyph_cache->format(), uint32_t(D3DFMT_A8L8));
    bool seen = false;
    for (const auto& c : D3D9().calls())
        if (c.name == "CreateTexture") {
            // The arguments end in levels 1, usage 0, format 51 (D3DFMT_A8L8) and pool 1
            // (D3DPOOL_MANAGED).
            EXPECT_NE(c.args.find(", 1, 0x0, 51, 1"), std::string::npos) << c.args;
            seen = true;
        }
    // Without this the loop would also pass if no texture had been created.
    EXPECT_TRUE(seen);

    // Both failures are spent on the atlas, which is created first. The cache then starts again at
    // the head of the chain instead of taking over the atlas's format.
    D3D9().FailNext("CreateTexture", D3DERR_NOTAVAILABLE, 2);  // the atlas falls back, then the cache
    D3DFont* aliased = Make(3);
    // Aliased: A4L4, A8L8, A4R4G4B4; the atlas took the third, the cache the first.
    EXPECT_EQ(aliased->shared->ascii_atlas->format(), uint32_t(D3DFMT_A4R4G4B4));
    EXPECT_EQ(aliased->shared->glyph_cache->format(), uint32_t(D3DFMT_A4L4));

    D3D9().FailAlways("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    HRESULT hr = 0;
    // A height not used so far: a font that took over the first one's shared data would create no
    // texture and so meet no failure.
    D3DFont* none = Make(4, &hr, 30);
    EXPECT_EQ(hr, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(none->shared->glyph_cache);
}

TEST_F(FontOnFakeDevice, QuadsOfOneTextureGoInOneDraw) {
    D3DFont* font = Make(4);
    D3D9().ClearCalls();
    // Latin from the atlas, kana from the cache: three runs.
    ASSERT_EQ(font->DrawString(0, 0, "AB\x82\xA0\x82\xA2[ff0000]C", nullptr), 0);
    // A run ends where the texture changes. C uses the atlas again but cannot join AB, because the
    // kana lie between them in drawing order.
    EXPECT_EQ(Count("DrawPrimitiveUP"), 3);
    size_t vertices = 0;
    for (const auto& c : D3D9().calls())
        if (c.name == "DrawPrimitiveUP") vertices += c.data.size() / sizeof(d3d_font_device_t::vertex_t);
    // Five glyphs with two triangles each; the characters of the colour tag make no quads.
    EXPECT_EQ(vertices, 5u * 6u);
    // The last quad carries the tag's colour and starts at the pen, half a pixel up and left.
    auto calls = D3D9().calls();
    // Points into the local copy of the log, which must outlive it.
    const D3DCall* last = nullptr;
    for (const auto& c : calls)
        if (c.name == "DrawPrimitiveUP") last = &c;
    ASSERT_NE(last, nullptr);
    d3d_font_device_t::vertex_t v;
    std::memcpy(&v, last->data.data(), sizeof v);
    EXPECT_EQ(v.color, 0xFFFF0000u);
    EXPECT_EQ(v.x, 72 - 0.5f);  // A, B: 12 each; two kana: 24 each
    EXPECT_EQ(v.y, -0.5f);
}

TEST_F(FontOnFakeDevice, ADrawFailureIsReturned) {
    D3DFont* font = Make(4);
    D3D9().FailNext("DrawPrimitiveUP", D3DERR_INVALIDCALL);
    EXPECT_EQ(font->DrawString(0, 0, "A", nullptr), D3DERR_INVALIDCALL);
    // The same call succeeds once the single scripted failure is used up, so a failed draw does
    // not stop later ones.
    EXPECT_EQ(font->DrawString(0, 0, "A", nullptr), 0);
}

// The vertices of every DrawPrimitiveUP so far.
std::vector<d3d_font_device_t::vertex_t> DrawnVertices() {
    // Vertices are joined in drawing order, six to a quad, so quad q starts at index q * 6
    // whichever draw call it was in.
    std::vector<d3d_font_device_t::vertex_t> out;
    for (const auto& c : D3D9().calls()) {
        if (c.name != "DrawPrimitiveUP") continue;
        const size_t n = c.data.size() / sizeof(d3d_font_device_t::vertex_t);
        const size_t at = out.size();
        out.resize(at + n);
        std::memcpy(out.data() + at, c.data.data(), n * sizeof(d3d_font_device_t::vertex_t));
    }
    return out;
}

TEST_F(FontOnFakeDevice, AGlyphQuadCoversItsInkWithTheCellsTexelsOnTheSamePixels) {
    D3DFont* font = Make(4);
    D3D9().ClearCalls();
    ASSERT_EQ(font->DrawString(0, 0, "\x82\xA0", nullptr), 0);  // a hiragana
    const auto& so = *font->shared;
    // The two bytes 82 A0 form the key with the lead byte in the low half, hence 0xA082.
    const int index = font->shared->FindGlyph(0xA082);
    ASSERT_GE(index, 0);
    const glyph_slot& slot = so.slots[size_t(index)];
    const RECT& ink = slot.ink;
    ASSERT_LT(ink.left, ink.right);
    ASSERT_LT(ink.top, ink.bottom);
    EXPECT_GE(ink.left, slot.rect.left);
    EXPECT_GE(ink.top, slot.rect.top);
    EXPECT_LE(ink.right, slot.rect.right);
    EXPECT_LE(ink.bottom, slot.rect.bottom);
    // Strictly smaller, or an ink rectangle equal to the whole cell would satisfy the checks
    // above.
    EXPECT_LT((ink.right - ink.left) * (ink.bottom - ink.top),
              (slot.rect.right - slot.rect.left) * (slot.rect.bottom - slot.rect.top));

    // Every texel of the cell outside the ink is empty; each edge of the ink has one that is not.
    void* bits = nullptr;
    int pitch = 0;
    ASSERT_EQ(so.glyph_cache->lock(&slot.rect, &bits, &pitch), 0);
    // Only the cell is locked, so bits points at its top left texel and texture coordinates must
    // be made relative to it: the texel 3 right and 2 down lies at 2 * pitch + 6 bytes.
    auto texel = [&](LONG x, LONG y) {
        uint16_t t;  // A8L8
        std::memcpy(&t, static_cast<uint8_t*>(bits) + (y - slot.rect.top) * pitch + (x - slot.rect.left) * 2, 2);
        return t;
    };
    bool left = false, right = false, top = false, bottom = false;
    for (LONG y = slot.rect.top; y < slot.rect.bottom; ++y)
        for (LONG x = slot.rect.left; x < slot.rect.right; ++x) {
            const bool inside = x >= ink.left && x < ink.right && y >= ink.top && y < ink.bottom;
            if (!inside) {
                EXPECT_EQ(texel(x, y), 0) << x << "," << y;
            }
            if (!texel(x, y)) continue;
            left |= x == ink.left;
            right |= x == ink.right - 1;
            top |= y == ink.top;
            bottom |= y == ink.bottom - 1;
        }
    // The checks since the lock are EXPECTs, which do not return, so the unlock is reached even
    // when one fails.
    so.glyph_cache->unlock();
    EXPECT_TRUE(left && right && top && bottom);

    // One quad, on the ink's pixels: the pen is at 0, 0, so a texel (u, v)
    // of the cell lies on pixel (u - cell left, v - cell top), half a pixel up and left.
    const auto v = DrawnVertices();
    ASSERT_EQ(v.size(), 6u);
    // The width scales both u and v below, so the cache texture is taken to be square.
    const float size = float(so.glyph_cache->width());
    for (const auto& p : v) {
        // With the cell at 48 and the ink at 51, u * size is 51 and x is 2.5: both sides give 3.
        // Direct3D 9 puts pixel centres on whole coordinates, so the half pixel shift lines texels
        // up with pixels.
        EXPECT_FLOAT_EQ(p.u * size - float(slot.rect.left), p.x + 0.5f);
        EXPECT_FLOAT_EQ(p.v * size - float(slot.rect.top), p.y + 0.5f);
    }
    // Vertex 0 is the quad's top left corner and vertex 5 its bottom right.
    EXPECT_EQ(v[0].x + 0.5f, float(ink.left - slot.rect.left));
    EXPECT_EQ(v[0].y + 0.5f, float(ink.top - slot.rect.top));
    EXPECT_EQ(v[5].x + 0.5f, float(ink.right - slot.rect.left));
    EXPECT_EQ(v[5].y + 0.5f, float(ink.bottom - slot.rect.top));
}

TEST_F(FontOnFakeDevice, AGlyphWithoutInkDrawsNothing) {
    D3DFont* font = Make(4);
    D3D9().ClearCalls();
    ASSERT_EQ(font->DrawString(0, 0, "\x81\x40", nullptr), 0);  // the ideographic space
    EXPECT_EQ(Count("DrawPrimitiveUP"), 0);
}

// Where a transparent texel could change the target, the whole cell is drawn.
TEST_F(FontOnFakeDevice, UnderStatesWhereTransparentTexelsCountTheWholeCellIsDrawn) {
    struct Case {
        const char* what;
        bool render_state;
        DWORD state, value;
    };
    // Minimum blending ignores the blend factors, so an empty texel can still darken the target;
    // subtracting takes the target away from the source, so a source of 0 can leave 0. Stencil
    // operations act on covered pixels whatever their colour, and a second stage can change what
    // an empty texel yields.
    const Case cases[] = {
        {"minimum blending", true, D3DRS_BLENDOP, D3DBLENDOP_MIN},
        {"subtracting blending", true, D3DRS_BLENDOP, D3DBLENDOP_SUBTRACT},
        {"separate alpha blending", true, D3DRS_SEPARATEALPHABLENDENABLE, TRUE},
        {"stencil", true, D3DRS_STENCILENABLE, TRUE},
        {"a second texture stage", false, D3DTSS_COLOROP, D3DTOP_MODULATE},
    };
    D3DFont* font = Make(4);
    const auto& so = *font->shared;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old value is put back at the end of the pass, so each case tests one changed state
        // alone.
        DWORD before = 0;
        if (c.render_state) {
            dev_->GetRenderState(D3DRENDERSTATETYPE(c.state), &before);
            dev_->SetRenderState(D3DRENDERSTATETYPE(c.state), c.value);
        } else {
            dev_->GetTextureStageState(1, D3DTEXTURESTAGESTATETYPE(c.state), &before);
            dev_->SetTextureStageState(1, D3DTEXTURESTAGESTATETYPE(c.state), c.value);
        }
        D3D9().ClearCalls();
        ASSERT_EQ(font->DrawString(0, 0, "\x82\xA0\x81\x40", nullptr), 0);  // the hiragana and the space
        const auto v = DrawnVertices();
        // Two quads: the space, which draws nothing under the default states, now gets one as
        // well.
        ASSERT_EQ(v.size(), 12u);
        for (size_t q = 0; q < 2; ++q) {
            // The half pixel shift is in both corners and cancels out, leaving the full cell size.
            EXPECT_EQ(v[q * 6 + 5].x - v[q * 6].x, float(so.cell_width));
            EXPECT_EQ(v[q * 6 + 5].y - v[q * 6].y, float(so.cell_height));
        }
        if (c.render_state) dev_->SetRenderState(D3DRENDERSTATETYPE(c.state), before);
        else dev_->SetTextureStageState(1, D3DTEXTURESTAGESTATETYPE(c.state), before);
    }
}

}  // namespace
