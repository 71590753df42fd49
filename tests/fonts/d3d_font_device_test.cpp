// Fonts on the scriptable Direct3D fake: glyph textures, the format chain
// through the device, quads batched per texture.
#include <gtest/gtest.h>

#include <cstring>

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

class FontOnFakeDevice : public testsupport::FakeD3DDeviceTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FakeD3DDeviceTest::SetUp());
        ASSERT_TRUE(fonts_.Start(dev_));
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    }
    void TearDown() override {
        fonts_.Stop();
        if (dev_) dev_->EndScene();
        FakeD3DDeviceTest::TearDown();
    }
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
            EXPECT_NE(c.args.find(", 1, 0x0, 51, 1"), std::string::npos) << c.args;
            seen = true;
        }
    EXPECT_TRUE(seen);

    D3D9().FailNext("CreateTexture", D3DERR_NOTAVAILABLE, 2);  // the atlas falls back, then the cache
    D3DFont* aliased = Make(3);
    // Aliased: A4L4, A8L8, A4R4G4B4; the atlas took the third, the cache the first.
    EXPECT_EQ(aliased->shared->ascii_atlas->format(), uint32_t(D3DFMT_A4R4G4B4));
    EXPECT_EQ(aliased->shared->glyph_cache->format(), uint32_t(D3DFMT_A4L4));

    D3D9().FailAlways("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    HRESULT hr = 0;
    D3DFont* none = Make(4, &hr, 30);
    EXPECT_EQ(hr, D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(none->shared->glyph_cache);
}

TEST_F(FontOnFakeDevice, QuadsOfOneTextureGoInOneDraw) {
    D3DFont* font = Make(4);
    D3D9().ClearCalls();
    // Latin from the atlas, kana from the cache: three runs.
    ASSERT_EQ(font->DrawString(0, 0, "AB\x82\xA0\x82\xA2[ff0000]C", nullptr), 0);
    EXPECT_EQ(Count("DrawPrimitiveUP"), 3);
    size_t vertices = 0;
    for (const auto& c : D3D9().calls())
        if (c.name == "DrawPrimitiveUP") vertices += c.data.size() / sizeof(d3d_font_device_t::vertex_t);
    EXPECT_EQ(vertices, 5u * 6u);
    // The last quad carries the tag's colour and starts at the pen, half a pixel up and left.
    auto calls = D3D9().calls();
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
    EXPECT_EQ(font->DrawString(0, 0, "A", nullptr), 0);
}

}  // namespace
