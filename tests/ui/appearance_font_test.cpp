/*
 * Checks the menu's standard appearances and its font requests against a fake device. Skin images
 * are written to the fake file system first, and the appearances built from them are then compared
 * by texture, geometry and offsets. The lifetime checks rely on scope and reset: shared textures,
 * the cursor's registry entry and live fonts must all disappear with their last holder.
 */
#include <cstring>

#include "media/d3d/d3d_texture.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/media/text/device_fonts.h"
#include "tests/media/d3d/image_fixtures.h"
#include "tests/ui/widget_fixture.h"
#include "ui/menu2_appearance.h"
#include "ui/menu2_font.h"

using namespace widgettest;
using namespace menu2;

namespace {

class AppearanceTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        MakeDevice();
    }
    // The size matters to the tests, because the rectangles cut from a skin follow from its width
    // and height.
    void PutSkin(const char* name, uint32_t w, uint32_t h) {
        platform::fake::Files().WriteFile(std::string("\\game\\bmp\\") + name + ".png",
                                          imagetest::Str(imagetest::Png(w, h, true)));
    }
};

TEST_F(AppearanceTest, SkinTexturesAreSharedWhileHeldAndLoadedAgainAfterwards) {
    for (const char* n : {"frame0", "frame1", "frame2", "frame3", "frame4"}) PutSkin(n, 32, 16);
    auto f1 = MakeStandardFrame();
    auto f2 = MakeStandardFrame();
    ASSERT_TRUE(f1->parts[0].texture);
    EXPECT_EQ(f1->parts[0].texture, f2->parts[0].texture);
    // One holder for each frame: the lookup that shares the texture does not count as an owner
    // itself.
    EXPECT_EQ(f1->parts[0].texture.use_count(), 2);
    D3DTexture* first = f1->parts[0].texture.get();
    const LONG refs = first->refs;
    EXPECT_EQ(refs, 1);  // one reference for all its holders

    // Quads per part, white, with the shared index pattern.
    const size_t quads[4] = {1, 2, 2, 4};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(f1->parts[p].vertices.size(), quads[p] * 4);
        EXPECT_EQ(f1->parts[p].vertices[0].color, 0xFFFFFFFFu);
    }
    // Six indices draw each quad as two triangles, and every quad adds 4 to the one before: the
    // third uses 8, 9, 10, 10, 11, 8.
    EXPECT_EQ(f1->parts[3].indices, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4, 8, 9, 10, 10, 11, 8,
                                                           12, 13, 14, 14, 15, 12}));
    EXPECT_EQ(f1->margin_left, INT32_MIN);
    EXPECT_EQ(f1->count, 1);

    // Both frames must let go, or the next one would share the texture still held instead of
    // loading it again.
    f1.reset();
    f2.reset();
    EXPECT_FALSE(GetSkinTexture(-1));
    auto f3 = MakeStandardFrame();
    ASSERT_TRUE(f3->parts[0].texture);
    EXPECT_EQ(f3->parts[0].texture->refs, 1);  // a new load, not a leaked old one
}

TEST_F(AppearanceTest, ArrowButtonsCutTheirHalvesAndAMissingImageLeavesThemEmpty) {
    PutSkin("frame4", 40, 20);
    struct Case {
        int kind;
        float l, t, r, b;
    } cases[] = {{0, 21, 11, 39, 19}, {2, 1, 11, 19, 19}};
    for (const Case& c : cases) {
        auto button = MakeStandardButton(c.kind);
        const CImageAppearance& i0 = button->images[0];
        ASSERT_TRUE(i0.texture) << c.kind;
        EXPECT_EQ(i0.left, c.l);
        EXPECT_EQ(i0.top, c.t);
        EXPECT_EQ(i0.right, c.r);
        EXPECT_EQ(i0.bottom, c.b);
        // Half the width to the left centres the image: for kind 0, -(39 - 21) / 2 is -9, and the
        // second image then sits at -8.
        EXPECT_EQ(i0.dx, -(c.r - c.l) / 2);
        EXPECT_EQ(button->images[1].dx, i0.dx + 1);
        EXPECT_EQ(button->images[2].dy, i0.dy - 2);
    }
    // "frame5" is missing: kinds 1 and 3 have no texture; an unknown kind sets nothing up.
    EXPECT_FALSE(MakeStandardButton(1)->images[0].texture);
    EXPECT_FALSE(MakeStandardButton(7)->images[0].texture);

    auto bar = MakeStandardScrollBar(1, 0);
    EXPECT_EQ(bar->range_min, 0);
    EXPECT_EQ(bar->range_max, 100);
    EXPECT_EQ(bar->position, 0);
    EXPECT_EQ(bar->axis, 1);
    // "frame4" is the only skin this test writes, so the bar has to find its texture there.
    EXPECT_TRUE(bar->texture);
    // Three quads of six indices each.
    EXPECT_EQ(CStandardScrollBarAppearance::Indices().size(), 18u);
}

TEST_F(AppearanceTest, TheCursorClockRunsInTheAdvancableRegistry) {
    auto cursor = MakeStandardCursor();
    EXPECT_EQ(cursor->colors[0], 0xFF0000A0u);
    TestWidget w("w");  // the pump runs only with widgets
    registry().UpdateAll(0.25);
    registry().UpdateAll(0.5);
    // The two steps add up: 0.25 + 0.5 is 0.75, which binary floating point holds exactly.
    EXPECT_DOUBLE_EQ(cursor->elapsed, 0.75);
    cursor.reset();
    // Destroying the cursor must also take it out of the registry, or the next update would reach
    // a dead object.
    EXPECT_TRUE(GetAdvancableRegistry().empty());
}

using FontTest = WidgetTest;

TEST_F(FontTest, RequestsPickTheFaceTableVariant) {
    D3DFontDesc d;
    ASSERT_TRUE(MenuFontDesc(&d, 20, 1, false, true, 0, 0));
    // A regular, antialiased request of kind 1 picks variant 0, and only the height is then
    // changed from the preset.
    D3DFontDesc expected = font_presets[1][0];
    expected.logfont.lfHeight = 20;
    EXPECT_TRUE(SameFontDesc(d, expected));

    struct Case {
        int kind;
        bool bold, antialiased;
        int variant;
    } cases[] = {{0, false, true, 0}, {0, true, true, 1}, {3, false, false, 2}, {3, true, false, 3}};
    for (const Case& c : cases) {
        ASSERT_TRUE(MenuFontDesc(&d, 14, c.kind, c.bold, c.antialiased, 0, 4));
        EXPECT_EQ(d.logfont.lfWeight, font_presets[c.kind][c.variant].logfont.lfWeight);
        EXPECT_EQ(d.logfont.lfQuality, font_presets[c.kind][c.variant].logfont.lfQuality);
        EXPECT_EQ(std::strcmp(d.logfont.lfFaceName, font_presets[c.kind][c.variant].logfont.lfFaceName), 0);
        // The last argument of the request comes back unchanged as the flags.
        EXPECT_EQ(d.flags, 4u);
    }
    // Kinds just outside the table, 4 and -1, are refused and not clamped to a neighbour.
    EXPECT_FALSE(MenuFontDesc(&d, 20, 4, false, true, 0, 0));
    EXPECT_FALSE(MakeFont(20, -1, false, true));

    fonttest::DeviceFonts fonts;
    ASSERT_TRUE(fonts.Start(MakeDevice()->device));
    {
        FontPtr font = MakeFont(20, 1, false, true);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->reference_count, 1);
        EXPECT_EQ(D3DFont_LiveFontCount(), 1u);
    }
    EXPECT_EQ(D3DFont_LiveFontCount(), 0u);  // the last owner released it
    fonts.Stop();
}

}  // namespace
