// Fonts over the fixed-metric rasteriser and a memory device: exact layouts,
// colours, icons, the glyph cache and the glyph textures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/gdiplus/fake/fixed_raster.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/windows.h"
#include "tests/media/text/memory_font_test.h"
#include "tests/media/text/preset_faces.h"
#include "tests/support/fake_platform.h"

namespace {

using fonttest::kGothic;
using fonttest::kMincho;
// Hiragana a, i, u, e, o.
const char* const kKana[] = {"\x82\xA0", "\x82\xA2", "\x82\xA4", "\x82\xA6", "\x82\xA8"};

class FontTest : public fonttest::MemoryFontTest {
protected:

    // Builds a font from a few fields. A cache of 0 asks for the automatic size. The font is
    // returned even when creation fails, since a failed font can still be called; tests that
    // expect a failure pass result to receive the code.
    D3DFont* Make(const char* face, int height, unsigned cache = 0, uint32_t flags = 0, BYTE quality = 4,
                  BYTE charset = SHIFTJIS_CHARSET, HRESULT* result = nullptr) {
        D3DFontDesc d;
        d.logfont.lfHeight = height;
        d.logfont.lfWeight = 400;
        d.logfont.lfCharSet = charset;
        d.logfont.lfQuality = quality;
        std::strncpy(d.logfont.lfFaceName, face, LF_FACESIZE - 1);
        d.flags = flags;
        D3DFont* font = nullptr;
        HRESULT hr = D3D_CreateFont(&font, &d, cache);
        // Without a result pointer a failure is a test error; with one the caller judges the code.
        if (result) *result = hr;
        else EXPECT_GE(hr, 0);
        return font;
    }

    // Picks the recorded draws by the start of their texture's name: "ANSI:" is the atlas of ASCII
    // characters, "SJIS:" the glyph cache.
    std::vector<fonttest::DrawCall> DrawsOf(const std::string& prefix) {
        std::vector<fonttest::DrawCall> out;
        for (const auto& d : device_.draws_)
            if (d.texture.rfind(prefix, 0) == 0) out.push_back(d);
        return out;
    }

};

// The variant number works as two bits: the low one picks weight 700 over 400, the high one
// quality 3 over 4. Variant 2 is therefore weight 400 with quality 3.
TEST(FontPresets, FourFacesInFourVariants) {
    const char* faces[4] = {"Arial", kGothic, kMincho, "\x83\x81\x83\x43\x83\x8A\x83\x49"};
    const BYTE charsets[4] = {0, 128, 128, 128};
    const LONG weights[4] = {400, 700, 400, 700};
    const BYTE qualities[4] = {4, 4, 3, 3};
    for (int g = 0; g < 4; ++g)
        for (int v = 0; v < 4; ++v) {
            const D3DFontDesc& d = font_presets[g][v];
            EXPECT_STREQ(d.logfont.lfFaceName, faces[g]);
            EXPECT_EQ(d.logfont.lfCharSet, charsets[g]);
            EXPECT_EQ(d.logfont.lfWeight, weights[v]);
            EXPECT_EQ(d.logfont.lfQuality, qualities[v]);
            // Presets carry no height; whoever uses one has to fill it in.
            EXPECT_EQ(d.logfont.lfHeight, 0);
            EXPECT_EQ(d.shift, 0.0f);
            EXPECT_EQ(d.flags, 0u);
        }
    // Compared by address, as the default group is the second row itself, while the default font
    // is compared by content.
    EXPECT_EQ(default_font_group, font_presets[1]);
    EXPECT_TRUE(SameFontDesc(default_font, font_presets[1][0]));
    EXPECT_TRUE(SameFontDesc(message_font, default_font));
    LOGFONTA style = default_window_text_style();
    EXPECT_EQ(style.lfWeight, 700);
    EXPECT_EQ(style.lfHeight, 20);
    EXPECT_EQ(&overlay_font_preset(), &font_presets[0][2]);
}

TEST(GlyphCoverage, EveryFormatFromOneRow) {
    // Green fields 0, 1/63, 32/63 and full, with and without a gain of 150.
    const uint16_t row[4] = {0xF81F, 1 << 5, 32 << 5, 0x07E0};
    // Coverage c of 0 to 63 becomes alpha 4c + 3 in eight bits, so 32 gives 131, 0x83; the
    // four-bit formats keep c / 4, so 32 gives 8. Zero coverage clears the whole texel, yet any
    // other value sets full white, even where the alpha rounds down to 0 as in 0x0FFF. The gain is
    // a percentage: 32 x 150 / 100 = 48, and full coverage stays at 63.
    struct Case {
        uint32_t format;
        int gain;
        uint32_t expect[4];
    } cases[] = {
        {glyph_format::A8R8G8B8, 0, {0, 0x07FFFFFF, 0x83FFFFFF, 0xFFFFFFFF}},
        {glyph_format::A8L8, 0, {0, 0x07FF, 0x83FF, 0xFFFF}},
        {glyph_format::A4R4G4B4, 0, {0, 0x0FFF, 0x8FFF, 0xFFFF}},
        {glyph_format::A4L4, 0, {0, 0x0F, 0x8F, 0xFF}},
        {glyph_format::A8L8, 150, {0, 0x07FF, 0xC3FF, 0xFFFF}},  // c6 32 -> 48; 1 stays 1
        {glyph_format::A4L4, 150, {0, 0x0F, 0xCF, 0xFF}},
    };
    for (const Case& c : cases) {
        uint32_t texels[4] = {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA};
        int bpp = c.format == glyph_format::A4L4 ? 1 : c.format == glyph_format::A8R8G8B8 ? 4 : 2;
        uint8_t bytes[16] = {};
        // The target pitch is 16 bytes; the source pitch is 8, four pixels of two bytes.
        CopyCoverage(c.format, bytes, 16, row, 8, 4, 1, c.gain);
        for (int i = 0; i < 4; ++i) {
            // Cleared first because a narrow format fills just the low bytes of the word.
            texels[i] = 0;
            std::memcpy(&texels[i], bytes + i * bpp, size_t(bpp));
            EXPECT_EQ(texels[i], c.expect[i]) << "format " << c.format << " gain " << c.gain << " pixel " << i;
        }
    }
    uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // A format the copy does not handle must leave the target as it was.
    CopyCoverage(50 /* L8 */, untouched, 8, row, 8, 4, 1, 0);
    EXPECT_EQ(untouched[0], 1);
}

TEST(GlyphRasterizer, ScratchBitmapSizes) {
    // The expected sizes are the text size plus 32, with the width rounded up to a multiple of 4
    // and 256 as the minimum: 250 + 32 = 282 becomes 284, 300 + 32 = 332, and 513 + 32 = 545
    // becomes 548 in width.
    struct Case { int w, h, ew, eh; } cases[] = {{24, 25, 256, 256}, {250, 300, 284, 332}, {513, 513, 548, 545}};
    for (const Case& c : cases) {
        int w, h;
        ScratchBitmapSize(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.ew);
        EXPECT_EQ(h, c.eh);
    }
}

// The cache is trimmed at the start of a lookup, not after an insertion, so it can hold 33 fonts
// between calls. The counts below depend on that order.
TEST_F(FontTest, GdiplusFontCacheDropsTheLeastRecentlyUsedBeyond32) {
    auto& clock = platform::fake::Clock();
    auto& raster = platform::fake::TextRaster();
    std::vector<LOGFONTA> fonts;
    for (int i = 0; i < 34; ++i) {
        LOGFONTA lf;
        lf.lfHeight = 10 + i;
        std::strcpy(lf.lfFaceName, kGothic);
        fonts.push_back(lf);
    }
    std::shared_ptr<Gdiplus::Font> fifth;
    for (int i = 0; i < 33; ++i) {
        // Every lookup gets its own second, so the ages differ and the oldest font is certain.
        clock.AdvanceSeconds(1);
        auto f = GDIPLUS::GetFont(&fonts[size_t(i)]);
        ASSERT_TRUE(f);
        if (i == 5) fifth = f;
    }
    EXPECT_EQ(GDIPLUS::CachedFontCount(), 33u);
    // Over 32: the oldest (fonts[0]) goes before the lookup, which hits.
    clock.AdvanceSeconds(1);
    EXPECT_EQ(GDIPLUS::GetFont(&fonts[5]), fifth);
    EXPECT_EQ(GDIPLUS::CachedFontCount(), 32u);
    raster.ClearCalls();
    clock.AdvanceSeconds(1);
    // With 32 fonts held nothing is dropped first. This is a miss, so one font is created and the
    // count is back at 33.
    GDIPLUS::GetFont(&fonts[0]);
    EXPECT_EQ(raster.Calls().size(), 1u);
    clock.AdvanceSeconds(1);
    GDIPLUS::GetFont(&fonts[2]);  // drops fonts[1], now the oldest
    EXPECT_EQ(raster.Calls().size(), 1u);
    // Height 11 was dropped by the lookup before, so it is created again; the rasteriser receives
    // the height negated, as -11.
    GDIPLUS::GetFont(&fonts[1]);
    ASSERT_EQ(raster.Calls().size(), 2u);
    EXPECT_EQ(raster.Calls()[1], std::string("CreateFont ") + kGothic + " -11");
    LOGFONTA missing;
    raster.FailCreateFont("", 1);
    std::strcpy(missing.lfFaceName, "None");
    EXPECT_FALSE(GDIPLUS::GetFont(&missing));
}

// Tells hits from misses by the number of rasteriser calls: a hit makes none.
TEST_F(FontTest, OutlineMetricsKeepTwoEntries) {
    auto& raster = platform::fake::TextRaster();
    LOGFONTA a, b, c;
    std::strcpy(a.lfFaceName, kGothic);
    a.lfHeight = 20;
    b = a;
    b.lfHeight = -22;
    c = a;
    c.lfHeight = 30;
    raster.ClearCalls();
    auto ma = D3DFont_GetOutlineMetrics(a);
    ASSERT_TRUE(ma);
    EXPECT_EQ(ma->otmTextMetrics.tmAscent, 16);
    D3DFont_GetOutlineMetrics(b);
    // This hit also refreshes a. If it did not, the request for c would throw out a, the first one
    // loaded, instead of b.
    EXPECT_EQ(D3DFont_GetOutlineMetrics(a), ma);
    LOGFONTA negative = a;
    negative.lfHeight = -20;
    EXPECT_EQ(D3DFont_GetOutlineMetrics(negative), ma);  // the height's sign does not matter
    EXPECT_EQ(raster.Calls().size(), 2u);
    D3DFont_GetOutlineMetrics(c);  // replaces b, the older one
    D3DFont_GetOutlineMetrics(a);
    EXPECT_EQ(raster.Calls().size(), 3u);
    D3DFont_GetOutlineMetrics(b);
    EXPECT_EQ(raster.Calls().size(), 4u);
}

// The fixture has started GDI+ already, so the first call here returns false. After a shutdown a
// failed startup must leave the state as not started, so that the next call can succeed.
TEST_F(FontTest, InitializeTwiceKeepsTheFirstStartup) {
    EXPECT_FALSE(GDIPLUS::Initialize());
    GDIPLUS::Shutdown();
    platform::fake::TextRaster().FailStartup(Gdiplus::OutOfMemory);
    EXPECT_FALSE(GDIPLUS::Initialize());
    EXPECT_FALSE(GDIPLUS::Started());
    EXPECT_TRUE(GDIPLUS::Initialize());
}

TEST_F(FontTest, NormalisingAndAutomaticCacheSizes) {
    // Gives this face a variable pitch; automatic pitch resolves differently for it than for the
    // fixed-pitch kGothic.
    platform::fake::TextRaster().SetFace(kMincho, {true});
    // Heights lose their sign, a width of 0 becomes half the height but at least 1, and qualities
    // 0 and 5 become 4. Drawing flags such as 0x300 and 0x800 are split off from the style.
    // Automatic pitch disappears from the style: a fixed face gets nothing for it, a variable one
    // becomes proportional without an atlas, and an explicit proportional flag keeps the atlas.
    struct Case {
        const char* face;
        LONG height, width;
        BYTE quality;
        uint32_t flags;
        LONG eh, ew;
        BYTE eq;
        uint32_t estyle, edraw;
        unsigned ecache;
    } cases[] = {
        {kGothic, -20, 0, 0, 0x304, 20, 10, 4, 0, 0x300, 256},
        {kGothic, 1, 0, 3, 0, 1, 1, 3, 0, 0, 256},
        {kGothic, 40, 7, 5, D3DFONT_PROPORTIONAL, 40, 7, 4, D3DFONT_PROPORTIONAL, 0, 1024},
        {kGothic, 24, 0, 4, D3DFONT_AUTO_PITCH, 24, 12, 4, 0, 0, 256},
        {kMincho, 24, 0, 4, D3DFONT_AUTO_PITCH | 0x800, 24, 12, 4, D3DFONT_NO_ASCII_ATLAS | D3DFONT_PROPORTIONAL,
         0x800, 512},
        {kMincho, 60, 0, 4, D3DFONT_AUTO_PITCH | D3DFONT_PROPORTIONAL, 60, 30, 4, D3DFONT_PROPORTIONAL, 0, 1024},
    };
    for (const Case& c : cases) {
        D3DFontDesc d;
        std::strcpy(d.logfont.lfFaceName, c.face);
        d.logfont.lfHeight = c.height;
        d.logfont.lfWidth = c.width;
        d.logfont.lfQuality = c.quality;
        d.flags = c.flags;
        uint32_t draw = 0;
        D3DFontDesc n = D3DFont_NormalizeDesc(d, &draw);
        EXPECT_EQ(n.logfont.lfHeight, c.eh);
        EXPECT_EQ(n.logfont.lfWidth, c.ew);
        EXPECT_EQ(n.logfont.lfQuality, c.eq);
        EXPECT_EQ(n.flags, c.estyle) << c.height;
        EXPECT_EQ(draw, c.edraw);
        EXPECT_EQ(D3DFont_AutoCacheSize(n), c.ecache) << c.height;
    }
}

TEST_F(FontTest, HintAndCoverageGainFollowQualityWeightAndHeight) {
    // The gain falls as the height grows, from 168 at 5 through 127 at 20 to 102 at 29, and is off
    // from 30 on. Weight 700 and quality 3 get none at any height tried here.
    struct Case { int height; BYTE quality; LONG weight; int hint, gain; } cases[] = {
        {20, 4, 400, 4, 127}, {5, 4, 400, 4, 168}, {29, 4, 400, 4, 102}, {30, 4, 400, 4, 0},
        {20, 4, 700, 4, 0}, {20, 3, 400, 1, 0},
    };
    for (const Case& c : cases) {
        D3DFontDesc d;
        std::strcpy(d.logfont.lfFaceName, kGothic);
        d.logfont.lfHeight = c.height;
        d.logfont.lfWeight = c.weight;
        d.logfont.lfQuality = c.quality;
        d.logfont.lfCharSet = SHIFTJIS_CHARSET;
        D3DFont* font = nullptr;
        ASSERT_GE(D3D_CreateFont(&font, &d, 0), 0);
        EXPECT_EQ(int(font->shared->hint), c.hint);
        EXPECT_EQ(font->shared->coverage_gain, c.gain) << c.height << " " << c.weight;
        font->Release();
    }
}

TEST_F(FontTest, AtlasGrowsUntilTheAsciiCharactersFitAndCellsFillTheCache) {
    D3DFont* font = Make(kGothic, 24);
    auto& so = *font->shared;
    ASSERT_TRUE(so.ascii_atlas);
    // The atlas side doubles until the characters fit: 256 for height 24, and 1024 for the font of
    // height 64 at the end.
    EXPECT_EQ(so.ascii_atlas->width(), 256);  // 128 holds 16 rows of 24 pixels only
    // The creation order is fixed, atlas first and glyph cache second. The number after the slash
    // is the texture format, 51 being D3DFMT_A8L8.
    EXPECT_EQ(device_.created_[0], std::string("ANSI:") + kGothic + "(24)/51");
    EXPECT_EQ(device_.created_[1], std::string("SJIS:") + kGothic + "(12,24)/51");
    // A cell is twice the font's width of 12, room for a full-width character.
    EXPECT_EQ(so.cell_width, 24);
    EXPECT_EQ(so.cell_height, 24);
    EXPECT_EQ(so.cache_size, 256);
    // 256 / 24 is 10 whole cells each way, so 10 x 10 slots; the remaining 16 pixels stay unused.
    EXPECT_EQ(so.slot_count, 100);
    EXPECT_EQ(so.tallest_glyph_height, 24u);
    // Space: its own width, the measured box without its padding of 24 / 6
    // on either side, plus 2; '!': its glyph plus 2, after a gap of
    // 256 / 40 + 2 = 8.
    EXPECT_EQ(so.ascii_metrics[0].left, 0);
    EXPECT_EQ(so.ascii_metrics[0].right, 14);
    EXPECT_EQ(so.ascii_metrics[0].bottom, 24);
    EXPECT_EQ(so.ascii_metrics[1].left, 22);
    EXPECT_EQ(so.ascii_metrics[1].right, 36);
    // The ink of '!' starts one pixel inside its box (and the fake glyph has
    // its own empty border): texel 23 is empty, 24 is covered.
    auto atlas = device_.Find("ANSI:");
    EXPECT_EQ(atlas->Texel(23, 5), 0u);
    EXPECT_EQ(atlas->Texel(24, 5), 0xFFFFu);
    EXPECT_EQ(atlas->Texel(33, 5), 0xFFFFu);
    EXPECT_EQ(atlas->Texel(34, 5), 0u);

    D3DFont* big = Make(kGothic, 64, 0, 0, 4, SHIFTJIS_CHARSET);
    EXPECT_EQ(big->shared->ascii_atlas->width(), 1024);
}

TEST_F(FontTest, TextureFormatsFallBackInOrder) {
    // Quality 4 tries A8L8 before A4L4 and quality 3 the other way round; after these two both go
    // on to A4R4G4B4 and then A8R8G8B8.
    struct Case { BYTE quality; std::set<uint32_t> refused; uint32_t expect; } cases[] = {
        {4, {}, glyph_format::A8L8},
        {3, {}, glyph_format::A4L4},
        {4, {glyph_format::A8L8}, glyph_format::A4L4},
        {3, {glyph_format::A4L4}, glyph_format::A8L8},
        {4, {glyph_format::A8L8, glyph_format::A4L4}, glyph_format::A4R4G4B4},
        {3, {glyph_format::A8L8, glyph_format::A4L4, glyph_format::A4R4G4B4}, glyph_format::A8R8G8B8},
    };
    // Raised for each case: fonts of equal description share their data, and a repeated height
    // could return a texture made in an earlier case.
    int height = 20;
    for (const Case& c : cases) {
        device_.refused_ = c.refused;
        D3DFont* font = Make(kGothic, height++, 0, 0, c.quality);
        ASSERT_TRUE(font->shared->glyph_cache);
        EXPECT_EQ(font->shared->glyph_cache->format(), c.expect);
        // Full coverage in every format is the format's opaque white.
        font->DrawString(0, 0, kKana[0], nullptr);
        auto cache = std::static_pointer_cast<fonttest::MemoryGlyphTexture>(font->shared->glyph_cache);
        uint32_t white = c.expect == glyph_format::A8R8G8B8 ? 0xFFFFFFFFu : c.expect == glyph_format::A4L4 ? 0xFFu : 0xFFFFu;
        EXPECT_EQ(cache->Texel(2, 2), white);
        // The corner lies outside the glyph's ink and must stay wholly clear, colour included.
        EXPECT_EQ(cache->Texel(0, 0), 0u);
    }
    device_.refused_ = {glyph_format::A8L8, glyph_format::A4L4, glyph_format::A4R4G4B4, glyph_format::A8R8G8B8};
    HRESULT hr = 0;
    D3DFont* none = Make(kGothic, 40, 0, 0, 4, SHIFTJIS_CHARSET, &hr);
    EXPECT_EQ(hr, win::D3DERR_WRONGTEXTUREFORMAT);
    // The caller still gets a font, and drawing with it reports success while it draws nothing.
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->shared->glyph_cache);
    EXPECT_EQ(none->DrawString(0, 0, "A\x82\xA0", nullptr), 0);
}

TEST_F(FontTest, ColourTagsPendingAndCurrentColour) {
    D3DFont* font = Make(kGothic, 24);
    font->color = 0x80FFFFFF;
    // A tag of six digits has no alpha of its own and takes that of the font's colour, so ff0000
    // becomes 0x80FF0000. The empty tag returns to the font's colour.
    ASSERT_EQ(font->DrawString(100, 50, "A[ff0000]B[]C", nullptr), 0);
    auto draws = DrawsOf("ANSI:");
    ASSERT_EQ(draws.size(), 3u);
    const float xs[3] = {100, 112, 124};
    const uint32_t colours[3] = {0x80FFFFFF, 0x80FF0000, 0x80FFFFFF};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[size_t(i)].destination.left, xs[i]);
        EXPECT_EQ(draws[size_t(i)].destination.top, 50);
        // The quad is 14 wide although the text advances by 12: the two extra pixels belong to the
        // glyph's box, so neighbouring quads overlap.
        EXPECT_EQ(draws[size_t(i)].destination.right - draws[size_t(i)].destination.left, 14);
        EXPECT_EQ(draws[size_t(i)].colour, colours[i]);
    }
    EXPECT_EQ(font->current_color, 0x80FFFFFFu);

    device_.draws_.clear();
    // With raw colours the tag has no effect on the glyphs that follow it.
    font->draw_flags = D3DFONT_RAW_COLOR;
    font->DrawString(0, 0, "A[ff0000]B", nullptr);
    for (const auto& d : device_.draws_) EXPECT_EQ(d.colour, 0x80FFFFFFu);

    device_.draws_.clear();
    font->draw_flags = 0;
    // A pending colour replaces the font's colour from the first glyph until a tag changes it. One
    // call uses it up and resets it to 0, while current_color keeps the colour the text ended
    // with.
    font->pending_color = 0x80FF0000;
    font->DrawString(0, 0, "AB[4000ff00]C", nullptr);
    ASSERT_EQ(device_.draws_.size(), 3u);
    EXPECT_EQ(device_.draws_[0].colour, 0x80FF0000u);
    EXPECT_EQ(device_.draws_[1].colour, 0x80FF0000u);
    EXPECT_EQ(device_.draws_[2].colour, 0x2000FF00u);  // 0x40 x 0x80 / 255
    EXPECT_EQ(font->pending_color, 0u);
    EXPECT_EQ(font->current_color, 0x2000FF00u);
}

TEST_F(FontTest, LineBreaksEscapesAndMeasuring) {
    D3DFont* font = Make(kGothic, 24);
    struct Case { const char* text; float x_of_last, y_of_last; } cases[] = {
        {"A\r\nB", 0, 24}, {"A\nB", 0, 24}, {"A\rB", 0, 24}, {"A\n\nB", 0, 48}, {"A\n\r\nB", 0, 48},
        {"\\[B", 12, 0},  // the bracket is a glyph
        {"\\\\B", 12, 0},
        {"A[12\x82\xA0]B", 24, 0},  // the tag ends with the first other character, "]" is a glyph
    };
    for (const Case& c : cases) {
        device_.draws_.clear();
        font->DrawString(0, 0, c.text, nullptr);
        ASSERT_FALSE(device_.draws_.empty()) << c.text;
        EXPECT_EQ(device_.draws_.back().destination.left, c.x_of_last) << c.text;
        EXPECT_EQ(device_.draws_.back().destination.top, c.y_of_last) << c.text;
    }
    // Measuring differs from drawing on blank lines: B in "A\n\nB" is drawn at 48, where three
    // lines would need 72, but the measured height is 48 because the empty line is not counted. A
    // trailing break or a lone colour tag adds nothing either.
    struct Measure { const char* text; int w, h; } measures[] = {
        {"A\n\nB", 12, 48}, {"", 0, 0}, {"[ff0000]", 0, 0}, {"AB\r\nABC", 36, 48},
        {"\x82\xA0" "A", 36, 24}, {"A\n", 12, 24},
    };
    for (const Measure& m : measures) {
        int w = -1, h = -1;
        font->MeasureString(m.text, &w, &h);
        EXPECT_EQ(w, m.w) << m.text;
        EXPECT_EQ(h, m.h) << m.text;
    }
    // A Latin font takes advances from the metric boxes and measures them whole.
    D3DFont* latin = Make("Arial", 24, 0, 0, 4, ANSI_CHARSET);
    EXPECT_FALSE(latin->shared->glyph_cache);
    int w, h;
    latin->MeasureString("AB", &w, &h);
    // Two advances of 12 plus the 2 extra pixels of the last glyph's box.
    EXPECT_EQ(w, 12 + 12 + 2);
    EXPECT_EQ(h, 24);
    latin->MeasureString("A\x82\xA0\x01", &w, &h);  // no slots for these: no reads outside the metrics
    EXPECT_EQ(w, 12 + 2);
}

TEST_F(FontTest, TheShiftMovesTheWholeTextDown) {
    D3DFontDesc d;
    std::strcpy(d.logfont.lfFaceName, kGothic);
    d.logfont.lfHeight = 24;
    d.logfont.lfCharSet = SHIFTJIS_CHARSET;
    d.shift = 0.3f;  // trunc(24 x 0.3) = 7
    D3DFont* font = nullptr;
    ASSERT_GE(D3D_CreateFont(&font, &d, 0), 0);
    font->DrawString(5, 10, "A\nB", nullptr);
    ASSERT_EQ(device_.draws_.size(), 2u);
    // 10 + 7. The shift is applied once to the whole text, so the second line is just one line
    // height of 24 lower, at 41.
    EXPECT_EQ(device_.draws_[0].destination.top, 17);
    EXPECT_EQ(device_.draws_[1].destination.top, 41);
    EXPECT_EQ(D3DFont_GetBaselineOffset(&d.logfont), 0);  // the reference face itself
}

TEST_F(FontTest, ClippingAndTheRenderTarget) {
    D3DFont* font = Make(kGothic, 24);
    // Starting points beyond the right or bottom edge of the render target draw nothing, and that
    // counts as success.
    EXPECT_EQ(font->DrawString(1025, 0, "A", nullptr), 0);
    EXPECT_EQ(font->DrawString(0, 577, "A", nullptr), 0);
    EXPECT_TRUE(device_.draws_.empty());
    // Cuts the letter on the left by 5 and at the top by 10.
    RECT clip{5, 10, 100, 20};
    font->DrawString(0, 0, "A\x82\xA0", &clip);
    ASSERT_EQ(device_.draws_.size(), 2u);
    const auto& a = device_.draws_[0];
    EXPECT_EQ(a.destination.left, 5);
    EXPECT_EQ(a.destination.top, 10);
    EXPECT_EQ(a.destination.bottom, 20);
    // The source has to move by the same amounts as the destination, or the clipped glyph would be
    // stretched rather than cut.
    EXPECT_EQ(a.source.left - float(font->shared->ascii_metrics['A' - 32].left), 5);
    EXPECT_EQ(a.source.top - float(font->shared->ascii_metrics['A' - 32].top), 10);
    const auto& kana = device_.draws_[1];
    // The kana starts at 12, inside the clip, so it keeps its left edge and loses rows alone: 10
    // remain, from 10 to 20.
    EXPECT_EQ(kana.destination.left, 12);
    EXPECT_EQ(kana.source.bottom - kana.source.top, 10);
    device_.draws_.clear();
    RECT away{200, 200, 300, 300};
    font->DrawString(0, 0, "A", &away);
    EXPECT_TRUE(device_.draws_.empty());
    // Each glyph once per offset.
    const float offsets[4] = {1, 1, 0, 0};
    // The offsets are x, y pairs, and the count is that of pairs. The copy at (1, 1) is drawn
    // first, so the one at (0, 0) lies on top of it.
    font->Draw(0, 0, offsets, 2, "A", nullptr, nullptr, 0, 0xFFFFFFFF, nullptr, nullptr, nullptr);
    ASSERT_EQ(device_.draws_.size(), 2u);
    EXPECT_EQ(device_.draws_[0].destination.left, 1);
    EXPECT_EQ(device_.draws_[1].destination.left, 0);
}

TEST_F(FontTest, IconsFromTheFontOrTheGlobalImage) {
    D3DFont* font = Make(kGothic, 24);
    font->color = 0x80FFFFFF;
    // No image: the tag neither draws nor advances.
    font->DrawString(0, 0, "A{3}B", nullptr);
    ASSERT_EQ(device_.draws_.size(), 2u);
    EXPECT_EQ(device_.draws_[1].destination.left, 12);

    device_.images_["icons.png"] = {64, 64};
    // Icons of 16 in an image of 64 make four columns, so number 5 is column 1 of row 1 and its
    // source starts at (16, 16). It is drawn as a square of the font's height, 24, which moves B
    // to 12 + 24 = 36.
    ASSERT_TRUE(font->SetUserIcon("icons.png", 16));
    device_.draws_.clear();
    font->DrawString(0, 0, "A{5}B", nullptr);
    ASSERT_EQ(device_.draws_.size(), 3u);
    const auto& icon = device_.draws_[1];
    EXPECT_EQ(icon.texture, "icons.png");
    EXPECT_EQ(icon.source.left, 16);
    EXPECT_EQ(icon.source.top, 16);
    EXPECT_EQ(icon.source.right, 32);
    EXPECT_EQ(icon.destination.left, 12);
    EXPECT_EQ(icon.destination.right, 36);
    EXPECT_EQ(icon.colour, 0x80FFFFFFu);
    EXPECT_FALSE(icon.point);
    EXPECT_EQ(device_.draws_[2].destination.left, 36);

    device_.draws_.clear();
    // A hidden icon is not drawn but keeps its place, so B still starts at 24.
    font->draw_flags = D3DFONT_HIDE_ICONS | D3DFONT_GREY_ICONS;
    font->DrawString(0, 0, "{5}B", nullptr);
    ASSERT_EQ(device_.draws_.size(), 1u);
    EXPECT_EQ(device_.draws_[0].destination.left, 24);
    int w, h;
    font->draw_flags = 0;
    font->MeasureString("{5}B", &w, &h);
    // Measuring leaves icons out unless the flag is set, although drawing advances past them; with
    // the flag the width is 24 + 12 = 36. A lone icon adds no height even then.
    EXPECT_EQ(w, 12);
    font->draw_flags = D3DFONT_MEASURE_ICONS;
    font->MeasureString("{5}B", &w, &h);
    EXPECT_EQ(w, 36);
    font->MeasureString("{5}", &w, &h);
    EXPECT_EQ(h, 0);

    // The global image serves fonts without their own.
    font->ClearUserIcon();
    device_.images_["global.png"] = {32, 16};
    // Two columns and one row of 16-pixel icons, so {1} is the second column and starts at 16.
    ASSERT_TRUE(D3DFont_SetIconImage("global.png", 2, 1, 16));
    int dx, dy, size;
    EXPECT_STREQ(D3DFont_GetIconImage(&dx, &dy, &size), "global.png");
    EXPECT_EQ(dx, 2);
    device_.draws_.clear();
    font->draw_flags = D3DFONT_GREY_ICONS;
    font->DrawString(0, 0, "[ff0000]{1}", nullptr);
    ASSERT_EQ(device_.draws_.size(), 1u);
    EXPECT_EQ(device_.draws_[0].source.left, 16);
    // A grey icon ignores the red tag: its channels are 0x7F, and the alpha is the font's 0x80.
    EXPECT_EQ(device_.draws_[0].colour, 0x807F7F7Fu);
    EXPECT_FALSE(D3DFont_SetIconImage("missing.png", 2, 1, 16));
    // The failed load has also removed the previous global image. Callers that want just the name
    // may pass null for the numbers.
    EXPECT_EQ(D3DFont_GetIconImage(nullptr, nullptr, nullptr), nullptr);
    D3DFont_ClearIconImage();
    D3DFont_GetIconImage(&dx, &dy, &size);
    EXPECT_EQ(dx + dy + size, 48);
}

TEST_F(FontTest, AnIconImageSmallerThanOneIconMeansNoIcons) {
    D3DFont* font = Make(kGothic, 24);
    device_.images_["tiny.png"] = {8, 40};
    ASSERT_TRUE(font->SetUserIcon("tiny.png", 16));
    // 8 / 16 gives no whole column. The icon's column and row come from dividing by this count, so
    // 0 has to be caught before any icon is placed.
    EXPECT_EQ(font->user_icon->div_x, 0);
    font->draw_flags = D3DFONT_MEASURE_ICONS;
    font->DrawString(0, 0, "{0}{7}B", nullptr);
    ASSERT_EQ(device_.draws_.size(), 1u);
    // Neither tag advances the text, and measuring agrees: just the 12 of B, even with icons
    // counted.
    EXPECT_EQ(device_.draws_[0].destination.left, 0);
    int w, h;
    font->MeasureString("{0}B", &w, &h);
    EXPECT_EQ(w, 12);
    // An icon size of 0 is refused outright, since the image could not be divided into icons by
    // it.
    EXPECT_FALSE(font->SetUserIcon("tiny.png", 0));
    // A global image with no columns draws no icons either.
    font->ClearUserIcon();
    device_.images_["global.png"] = {64, 64};
    D3DFont_SetIconImage("global.png", 0, 4, 16);
    device_.draws_.clear();
    font->DrawString(0, 0, "{9}B", nullptr);
    ASSERT_EQ(device_.draws_.size(), 1u);
    EXPECT_EQ(device_.draws_[0].destination.left, 0);
}

TEST_F(FontTest, GlyphCacheEvictsTheOldestGlyph) {
    // A cache of 64 holds 64 / 24 = 2 cells each way, so four slots; five characters are enough to
    // force one out.
    D3DFont* font = Make(kGothic, 24, 64);
    auto& so = *font->shared;
    ASSERT_EQ(so.slot_count, 4);
    auto& raster = platform::fake::TextRaster();
    raster.ClearCalls();
    for (const char* k : kKana) font->DrawString(0, 0, k, nullptr);
    EXPECT_EQ(raster.RenderCount(), 5);
    // The fifth character took the first one's slot, and is found there.
    EXPECT_EQ(so.slots[0].code, 0x82u + 256u * 0xA8u);
    EXPECT_EQ(so.FindGlyph(0x82u + 256u * 0xA8u), 0);
    EXPECT_EQ(raster.RenderCount(), 5);
    // The slots run left to right and then down, in steps of one cell.
    const LONG lefts[4] = {0, 24, 0, 24}, tops[4] = {0, 0, 24, 24};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(so.slots[size_t(i)].rect.left, lefts[i]);
        EXPECT_EQ(so.slots[size_t(i)].rect.top, tops[i]);
        EXPECT_EQ(so.slots[size_t(i)].advance, 24.0f);
    }
    // Hits do not rasterise and do not refresh ages.
    font->DrawString(0, 0, kKana[1], nullptr);
    EXPECT_EQ(raster.RenderCount(), 5);
    // The first character again: rasterised anew, into the oldest slot (1).
    font->DrawString(0, 0, kKana[0], nullptr);
    EXPECT_EQ(raster.RenderCount(), 6);
    EXPECT_EQ(so.slots[1].code, 0x82u + 256u * 0xA0u);
    // Measuring fills the cache too.
    int w, h;
    // Still in slot 2, so measuring it rasterises nothing. The character measured next lost slot 1
    // just above and has to be rendered again.
    font->MeasureString(kKana[2], &w, &h);
    EXPECT_EQ(raster.RenderCount(), 6);
    font->MeasureString(kKana[1], &w, &h);
    EXPECT_EQ(raster.RenderCount(), 7);
    EXPECT_EQ(w, 24);
}

TEST_F(FontTest, CellSizeForAPixelUnitFontAndTheSlotCountOfTheExample) {
    platform::fake::FakeFaceOptions pixel;
    // Makes the face report pixel units, the other case in the calculation of the cell size.
    pixel.world_unit = false;
    platform::fake::TextRaster().SetFace(kGothic, pixel);
    D3DFontDesc d;
    std::strcpy(d.logfont.lfFaceName, kGothic);
    d.logfont.lfHeight = 25;
    d.logfont.lfWidth = 12;
    d.logfont.lfCharSet = SHIFTJIS_CHARSET;
    D3DFont* font = nullptr;
    ASSERT_GE(D3D_CreateFont(&font, &d, 512), 0);
    EXPECT_EQ(font->shared->cell_width, 24);
    EXPECT_EQ(font->shared->cell_height, 25);
    // 512 / 24 = 21 columns and 512 / 25 = 20 rows.
    EXPECT_EQ(font->shared->slot_count, 420);
}

TEST_F(FontTest, ACellLargerThanTheCacheGrowsItOrRefusesTheFont) {
    // The requested 16 is too small for a cell of 40, so the side doubles to 32 and then 64, which
    // holds exactly one cell.
    D3DFont* font = Make(kGothic, 40, 16, D3DFONT_NO_ASCII_ATLAS);
    auto& so = *font->shared;
    EXPECT_EQ(so.cache_size, 64);
    EXPECT_EQ(so.glyph_cache->width(), 64);
    EXPECT_EQ(so.slot_count, 1);
    ASSERT_EQ(so.slots.size(), 1u);
    // Both characters use the single slot in turn, so the first must be drawn before the second
    // overwrites it.
    font->DrawString(0, 0, "\x82\xA0\x82\xA2", nullptr);
    EXPECT_EQ(device_.draws_.size(), 2u);

    HRESULT hr = 0;
    // No cache is grown this far: creation fails, and the font is left without slots, which
    // drawing and measuring have to cope with.
    D3DFont* huge = Make(kGothic, 5000, 256, D3DFONT_NO_ASCII_ATLAS, 4, SHIFTJIS_CHARSET, &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
    ASSERT_NE(huge, nullptr);
    EXPECT_TRUE(huge->shared->slots.empty());
    EXPECT_EQ(huge->DrawString(0, 0, "\x82\xA0", nullptr), 0);
    int w, h;
    // No size is checked; the call must simply return with no slots to use.
    huge->MeasureString("\x82\xA0", &w, &h);
}

TEST_F(FontTest, FontsOfEqualDescriptionShareTheirData) {
    D3DFont* a = Make(kGothic, 24, 256);
    D3DFont* b = Make(kGothic, 24, 256);
    D3DFont* c = Make(kGothic, 24, 512);
    D3DFont* d = Make(kGothic, 24, 128);
    EXPECT_EQ(a->shared, b->shared);
    EXPECT_NE(a->shared, c->shared);
    EXPECT_EQ(d->shared, a->shared);  // a larger cache serves a smaller request
    EXPECT_EQ(D3DFont_SharedRegistrySize(), 2u);
    D3DFont* clone = nullptr;
    ASSERT_EQ(c->Clone(&clone), 0);
    EXPECT_EQ(clone->shared, c->shared);
    // The clone shares c's data, so both have to be released before the entry expires.
    c->Release();
    clone->Release();
    // The expired entry goes at the next creation that finds no match.
    Make(kGothic, 30, 256);
    // The new font adds one entry and the expired one of size 512 goes, so the count stays at 2.
    EXPECT_EQ(D3DFont_SharedRegistrySize(), 2u);
    // Adds a reference, not a font: the live ones are a, b, d and the one of height 30. ReleaseAll
    // must let go of a in spite of the extra reference.
    a->AddRef();
    EXPECT_EQ(D3DFont_LiveFontCount(), 4u);
    D3DFont_ReleaseAll();
    EXPECT_EQ(D3DFont_LiveFontCount(), 0u);
}

TEST_F(FontTest, VariablePitchFaceWithAutoPitchIsProportional) {
    platform::fake::TextRaster().SetFace(kMincho, {true});
    D3DFont* font = Make(kMincho, 24, 0, D3DFONT_AUTO_PITCH);
    auto& so = *font->shared;
    // Automatic pitch on a variable face turns the atlas off, so the letters share the glyph cache
    // with the kana.
    EXPECT_FALSE(so.ascii_atlas);
    EXPECT_TRUE(so.proportional());
    EXPECT_EQ(so.cache_size, 512);
    // Without an atlas the metrics are the measured boxes.
    EXPECT_EQ(so.ascii_metrics['A' - 32].right, 12 + 2);
    // Proportional advances: each character's own width, the measured one
    // without its padding of 24 / 6 on either side, at most a cell: 12 for
    // the letters and the space, 24 for the kana.
    font->DrawString(0, 0, "A B\x82\xA0" "C", nullptr);
    // The space is drawn as a glyph of its own, hence five draws for five characters.
    ASSERT_EQ(device_.draws_.size(), 5u);
    const float xs[5] = {0, 12, 24, 36, 60};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(device_.draws_[size_t(i)].destination.left, xs[i]) << i;
}

TEST_F(FontTest, CreationFailuresAreReportedAndTheFontStaysUsable) {
    device_.fail_all_ = true;
    HRESULT hr = 0;
    D3DFont* font = Make(kGothic, 24, 0, 0, 4, SHIFTJIS_CHARSET, &hr);
    EXPECT_EQ(hr, win::D3DERR_NOTAVAILABLE);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->DrawString(0, 0, "A\x82\xA0", nullptr), 0);
    // Data that failed to build is not registered, so a later font of the same description starts
    // afresh instead of sharing it.
    EXPECT_EQ(D3DFont_SharedRegistrySize(), 0u);
    device_.fail_all_ = false;

    // The count leaves failures over for both font requests below.
    platform::fake::TextRaster().FailCreateFont("", 100);
    D3DFont* none = Make("Other", 24, 0, 0, 4, SHIFTJIS_CHARSET, &hr);
    EXPECT_LT(hr, 0);
    EXPECT_EQ(none->DrawString(0, 0, "A", nullptr), 0);
    // Callers that want only a working font get null, and nothing stays alive.
    LOGFONTA lf{};
    lf.lfHeight = 24;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = 4;
    std::strncpy(lf.lfFaceName, "Other", LF_FACESIZE - 1);
    // Taken here because the two failed fonts above are still alive; what matters is that the next
    // call adds none.
    const size_t live = D3DFont_LiveFontCount();
    EXPECT_EQ(D3D_CreateFontIndirectOrNull(lf), nullptr);
    EXPECT_EQ(D3DFont_LiveFontCount(), live);

    D3DFont* out = nullptr;
    EXPECT_EQ(D3D_CreateFont(&out, nullptr, 0), E_INVALIDARG);
}

TEST_F(FontTest, AFailingGlyphDrawStopsTheText) {
    D3DFont* font = Make(kGothic, 24);
    // Makes the atlas alone fail; the kana's texture would still work.
    device_.Find("ANSI:")->fail_draws_ = true;
    EXPECT_EQ(font->DrawString(0, 0, "AB\x82\xA0", nullptr), win::D3DERR_INVALIDCALL);
    // The attempt at A is recorded and its error returned at once, so neither B nor the kana is
    // tried.
    EXPECT_EQ(device_.draws_.size(), 1u);
}

}  // namespace
