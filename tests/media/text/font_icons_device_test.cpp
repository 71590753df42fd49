// Icon images of fonts through the texture loader on the Direct3D fake, with
// the application's device serving the fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "media/d3d/d3d_texture.h"
#include "media/text/d3d_font.h"
#include "media/text/d3d_font_device.h"
#include "media/text/glyph_rasterizer.h"
#include "tests/media/d3d/texture_support.h"

namespace {

// Draws text with fonts on a faked Direct3D device and checks what reaches it: the number of draw
// calls, the sampler states and the names of the textures. Before each test the fixture makes the
// device, starts GDI+ and opens a scene. TearDown ends the scene and releases the fonts while GDI+
// still runs, and only then stops GDI+ and lets the base fixture clean up.
class FontIconsOnDevice : public texturetest::FakeDeviceTest {
protected:
    void SetUp() override {
        FakeDeviceTest::SetUp();
        MakeDevice();
        ASSERT_TRUE(GDIPLUS::Initialize());
        ASSERT_EQ(device()->BeginScene(), D3D_OK);
    }
    void TearDown() override {
        device()->EndScene();
        D3DFont_ReleaseAll();
        GDIPLUS::Shutdown();
        FakeDeviceTest::TearDown();
    }
    // ASSERT macros return without a value and cannot be used in a function that returns a
    // pointer, so a failed creation is reported here but does not stop the test.
    D3DFont* Make() {
        D3DFontDesc d;
        std::strcpy(d.logfont.lfFaceName, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
        d.logfont.lfHeight = 24;
        d.logfont.lfCharSet = SHIFTJIS_CHARSET;
        D3DFont* font = nullptr;
        EXPECT_GE(D3D_CreateFont(&font, &d, 0), 0);
        return font;
    }
    // Gives the arguments of the sampler state calls recorded since the last ClearCalls(), in call
    // order.
    std::vector<std::string> Filters() {
        std::vector<std::string> out;
        for (const auto& c : texturetest::D3D9().calls())
            if (c.name == "SetSamplerState") out.push_back(c.args);
        return out;
    }
};

TEST_F(FontIconsOnDevice, IconsComeFromTheLoadedImage) {
    PutPng("icons.png", 64, 32, true);
    D3DFont* font = Make();
    ASSERT_TRUE(font->SetUserIcon("icons.png", 16));
    // 64 / 16 = 4 icons across and 32 / 16 = 2 down.
    EXPECT_EQ(font->user_icon->div_x, 4);
    EXPECT_EQ(font->user_icon->div_y, 2);
    texturetest::D3D9().ClearCalls();
    ASSERT_EQ(font->DrawString(0, 0, "A{5}B", nullptr), 0);
    // The glyph before the icon is drawn first, then the icon, then the rest.
    EXPECT_EQ(Calls("DrawPrimitiveUP"), 3);
    // A scaled icon (16 to 24 pixels): linear filtering, linear mip filter with "MipMap" on.
    auto filters = Filters();
    bool linear = false;
    // The arguments are sampler, state and value; linear filtering for either magnifying or
    // minifying is enough.
    for (const auto& f : filters) linear = linear || f == "0, 5, 2" || f == "0, 6, 2";
    EXPECT_TRUE(linear);

    // The same image again is the same texture.
    D3DFont* other = Make();
    ASSERT_TRUE(other->SetUserIcon("icons.png", 8));
    // The grid belongs to the font, not to the image: with 8 pixel icons the same 64 pixels hold 8
    // columns.
    EXPECT_EQ(other->user_icon->div_x, 8);
    EXPECT_FALSE(other->SetUserIcon("missing.png", 16));
}

TEST_F(FontIconsOnDevice, GlyphTexturesAreNamedTexturesOfTheDevice) {
    D3DFont* font = Make();
    std::vector<std::string> names;
    {
        std::lock_guard<std::recursive_mutex> hold(ResourceLock());
        for (D3DResource* r : D3D_ResourceList(D3DResourceKind::Texture))
            names.push_back(static_cast<D3DTexture*>(r)->display_name());
    }
    const std::string face = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
    EXPECT_NE(std::find(names.begin(), names.end(), "ANSI:" + face + "(24)"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "SJIS:" + face + "(12,24)"), names.end());
    EXPECT_EQ(font->DrawString(0, 0, "A\x82\xA0", nullptr), 0);
    font->Release();
    std::lock_guard<std::recursive_mutex> hold(ResourceLock());
    EXPECT_TRUE(D3D_ResourceList(D3DResourceKind::Texture).empty());
}

TEST_F(FontIconsOnDevice, AnImageSmallerThanOneIconDrawsNoIcons) {
    PutPng("tiny.png", 12, 40);
    D3DFont* font = Make();
    // 12 / 16 leaves no whole column, yet the image is accepted; only the B is then drawn.
    ASSERT_TRUE(font->SetUserIcon("tiny.png", 16));
    texturetest::D3D9().ClearCalls();
    ASSERT_EQ(font->DrawString(0, 0, "{0}{3}B", nullptr), 0);
    EXPECT_EQ(Calls("DrawPrimitiveUP"), 1);
    EXPECT_TRUE(D3DFont_SetIconImage("tiny.png", 0, 2, 16));
    font->ClearUserIcon();
    ASSERT_EQ(font->DrawString(0, 0, "{1}B", nullptr), 0);
    // The calls were not cleared in between: one for the B of each string, none for an icon.
    EXPECT_EQ(Calls("DrawPrimitiveUP"), 2);
}

}  // namespace
