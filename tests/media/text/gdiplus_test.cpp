// GDI text and GDI+ over the fixed-metric fake, and the FreeType backend.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/gdiplus/fake/fixed_raster.h"
#include "platform/gdiplus/text_raster.h"
#include "platform/win32/windows.h"
#include "tests/media/text/preset_faces.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace win::Gdiplus;

using fonttest::kGothic;
using fonttest::kMincho;

// Checks GDI text functions and GDI+ objects over two text backends. The fake gives glyph cells
// that follow from the font height, so extents and pixels can be worked out by hand; the FreeType
// tests mostly check ranges and relations, because real faces differ in their shapes. Both
// fixtures start GDI+ in SetUp and keep the token for TearDown, since fonts and bitmaps get an
// error status without a running GDI+. Drawing tests put white text on a bitmap and read the
// coverage back from its pixels.
LOGFONTA MakeLogFont(const char* face, LONG height, BYTE quality = 4, LONG weight = 400) {
    LOGFONTA lf;
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = quality;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return lf;
}

// A pixel takes two bytes, hence x * 2; memcpy reads them without relying on the alignment of the
// row pointer.
uint16_t Pixel565(Bitmap& b, int x, int y) {
    uint16_t p;
    std::memcpy(&p, b.Row(y) + x * 2, 2);
    return p;
}

class GdiPlusFake : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        GdiplusStartupInput in;
        ASSERT_EQ(GdiplusStartup(&token_, &in, nullptr), Ok);
    }
    void TearDown() override {
        GdiplusShutdown(token_);
        FakePlatformTest::TearDown();
    }
    ULONG_PTR token_ = 0;
};

// The values just outside the named range, -1 and 22, fall back to the unknown name.
TEST(GdiPlusStatus, NamesOfEveryValue) {
    struct Case { int status; const char* name; } cases[] = {
        {0, "Ok"}, {1, "Generic Error"}, {2, "Invalid Parameter"}, {7, "Win32 Error"},
        {14, "Font Family Not Found"}, {17, "Unsupported Gdiplus Version"}, {18, "Gdiplus Not Initialized"},
        {21, "Profile Not Found"}, {22, "Unknown Status"}, {-1, "Unknown Status"},
    };
    for (const Case& c : cases) EXPECT_STREQ(StatusName(c.status), c.name) << c.status;
}

TEST_F(GdiPlusFake, StartupFailureIsReportedAndNothingIsMadeWithoutStartup) {
    // The fixture has already started GDI+, so it must be stopped before a failing start can be
    // tried.
    GdiplusShutdown(token_);
    token_ = 0;
    platform::fake::TextRaster().FailStartup(Win32Error);
    GdiplusStartupInput in;
    ULONG_PTR token = 0;
    EXPECT_EQ(GdiplusStartup(&token, &in, nullptr), Win32Error);
    LOGFONTA lf = MakeLogFont(kGothic, -20);
    Font font(nullptr, &lf);
    // A constructor cannot return an error, so the object keeps the status for GetLastStatus().
    EXPECT_EQ(font.GetLastStatus(), GdiplusNotInitialized);
    Bitmap bitmap(8, 8, PixelFormat16bppRGB565);
    EXPECT_EQ(bitmap.GetLastStatus(), GdiplusNotInitialized);
    // The injected failure does not last, and the new token goes into token_ so that TearDown
    // stops this second start.
    EXPECT_EQ(GdiplusStartup(&token_, &in, nullptr), Ok);
    EXPECT_NE(token_, 0u);
}

TEST_F(GdiPlusFake, FontFromLogFontReportsFixedMetrics) {
    LOGFONTA lf = MakeLogFont(kGothic, -20);
    Font font(nullptr, &lf);
    ASSERT_EQ(font.GetLastStatus(), Ok);
    Graphics g(static_cast<HDC>(nullptr));
    // A negative lfHeight asks for an em height, so -20 gives a size of 20.
    EXPECT_EQ(font.GetSize(), 20.0f);
    EXPECT_EQ(font.GetHeight(&g), 20.0f);
    EXPECT_EQ(font.GetUnit(), UnitWorld);
    LOGFONTA back;
    ASSERT_EQ(font.GetLogFontA(&g, &back), Ok);
    // The conversion back keeps the negative sign, so the result again asks for an em height.
    EXPECT_EQ(back.lfHeight, -20);
    EXPECT_STREQ(back.lfFaceName, kGothic);

    platform::fake::TextRaster().FailCreateFont("", 1);
    Font missing(nullptr, &lf);
    EXPECT_EQ(missing.GetLastStatus(), FontFamilyNotFound);
    EXPECT_FALSE(missing.IsAvailable());
}

TEST_F(GdiPlusFake, MeasureStringAddsPaddingOnBothSides) {
    LOGFONTA lf = MakeLogFont(kGothic, -24);
    Font font(nullptr, &lf);
    Graphics g(static_cast<HDC>(nullptr));
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    StringFormat format(0, LANG_NEUTRAL_DEFAULT);
    // A half-width character takes 12, a full-width one 24, and the widest line counts: "AB\nC" is
    // 2 * 12 + 8 = 32 wide and 2 * 24 = 48 high. A line break at the end still adds a line, while
    // empty text gets no padding at all.
    struct Case { std::u16string text; float width, height; } cases[] = {
        {u"A", 12 + 8, 24},            // 24/6 = 4 on each side
        {u"A\u3042", 12 + 24 + 8, 24},
        {u"AB\nC", 24 + 8, 48},
        {u"\u3042\r\n", 24 + 8, 48},
        {u"", 0, 0},
    };
    for (const Case& c : cases) {
        RectF box;
        ASSERT_EQ(g.MeasureString(reinterpret_cast<const WCHAR*>(c.text.c_str()), INT(c.text.size()), &font,
                                  RectF(3, 5, 512, 512), &format, &box),
                  Ok);
        EXPECT_FLOAT_EQ(box.Width, c.width);
        EXPECT_FLOAT_EQ(box.Height, c.height);
        // The box keeps the origin of the layout rectangle; the padding is part of the width and
        // does not shift it.
        EXPECT_EQ(box.X, 3.0f);
        EXPECT_EQ(box.Y, 5.0f);
    }
}

TEST_F(GdiPlusFake, CharacterRangesStartAfterTheLeftPaddingAndSpacesAreEmpty) {
    LOGFONTA lf = MakeLogFont(kGothic, -18);
    Font font(nullptr, &lf);
    Graphics g(static_cast<HDC>(nullptr));
    StringFormat format;
    // Each range is a start and a length, so every character gets its own region.
    CharacterRange ranges[3] = {{0, 1}, {1, 1}, {2, 1}};
    ASSERT_EQ(format.SetMeasurableCharacterRanges(3, ranges), Ok);
    std::u16string text = u"a \u65E5";
    Region regions[3];
    ASSERT_EQ(g.MeasureCharacterRanges(reinterpret_cast<const WCHAR*>(text.c_str()), 3, &font,
                                       RectF(0, 0, 256, 256), &format, 3, regions),
              Ok);
    RectF r;
    regions[0].GetBounds(&r, &g);
    EXPECT_FALSE(regions[0].IsEmpty(&g));
    EXPECT_FLOAT_EQ(r.X, 3);  // 18/6
    EXPECT_FLOAT_EQ(r.Width, 9);
    EXPECT_FLOAT_EQ(r.Height, 18);
    // The space has an empty region but still takes up its advance, as the next character's
    // position shows.
    EXPECT_TRUE(regions[1].IsEmpty(&g));
    regions[2].GetBounds(&r, &g);
    // Left padding 3, then 9 for the "a" and 9 for the space, puts the ideograph at 21.
    EXPECT_FLOAT_EQ(r.X, 3 + 9 + 9);
    EXPECT_FLOAT_EQ(r.Width, 18);

    // The format still holds three ranges, so room for two regions is refused.
    EXPECT_EQ(g.MeasureCharacterRanges(reinterpret_cast<const WCHAR*>(text.c_str()), 3, &font,
                                       RectF(0, 0, 256, 256), &format, 2, regions),
              InvalidParameter);
}

TEST_F(GdiPlusFake, DrawStringWhiteOnBlackLeavesCoverageInGreen) {
    LOGFONTA lf = MakeLogFont(kGothic, -12, 3);
    Font font(nullptr, &lf);
    Bitmap bitmap(40, 20, PixelFormat16bppRGB565);
    Graphics g(&bitmap);
    g.SetTextRenderingHint(TextRenderingHintSingleBitPerPixelGridFit);
    g.SetPageUnit(UnitPixel);
    SolidBrush black(Color(0xFF000000)), white(Color(0xFFFFFFFF));
    ASSERT_EQ(g.FillRectangle(&black, 0, 0, 40, 20), Ok);
    std::u16string text = u"\u3042";
    ASSERT_EQ(g.DrawString(reinterpret_cast<const WCHAR*>(text.c_str()), 1, &font, RectF(-2, 0, 12, 12), nullptr,
                           &white),
              Ok);
    // The box starts at -2 + 12/6 = 0 and is 12 x 12 with an empty border.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // The outermost pixel on each side of the 12 x 12 cell is blank, which leaves ink in
            // columns and rows 1 to 10.
            bool inside = x >= 1 && x <= 10 && y >= 1 && y <= 10;
            uint16_t p = Pixel565(bitmap, x, y);
            EXPECT_EQ(p, inside ? 0xFFFF : 0) << x << "," << y;
        }
    BitmapData data;
    Rect whole(0, 0, 12, 12);
    ASSERT_EQ(bitmap.LockBits(&whole, ImageLockModeRead, PixelFormat16bppRGB565, &data), Ok);
    // The bitmap is still locked by the call before, and a second lock is refused until
    // UnlockBits.
    EXPECT_EQ(bitmap.LockBits(&whole, ImageLockModeRead, PixelFormat16bppRGB565, &data), WrongState);
    // 40 pixels of two bytes each make a row of 80 bytes.
    EXPECT_EQ(data.Stride, 80);
    // Stride counts bytes and the pointer steps in 16-bit pixels, so Stride / 2 + 1 is pixel (1,
    // 1), the first one with ink. Green holds six bits, so full coverage reads 63.
    EXPECT_EQ((static_cast<uint16_t*>(data.Scan0)[data.Stride / 2 + 1] & 0x7E0) >> 5, 63);
    EXPECT_EQ(bitmap.UnlockBits(&data), Ok);
    // Columns 30 to 49 run past the 40 pixel width.
    Rect outside(30, 0, 20, 4);
    EXPECT_EQ(bitmap.LockBits(&outside, ImageLockModeRead, PixelFormat16bppRGB565, &data), InvalidParameter);
    // The bitmap is unlocked by now, so this call is refused for its format, which differs from
    // the bitmap's own.
    EXPECT_EQ(bitmap.LockBits(&whole, ImageLockModeRead, PixelFormat32bppARGB, &data), NotImplemented);
}

// An opaque fill gives the pixels it covers the brush's value over anything
// there, clipped to the bitmap: 0xFF336699 is 0xFF336699 in 32 bits and, in
// 5-6-5, r = 0x33 * 31 / 255 = 6, g = 0x66 * 63 / 255 = 25, b = 0x99 * 31 / 255
// = 18, so (6 << 11) | (25 << 5) | 18 = 0x3332.
TEST_F(GdiPlusFake, OpaqueFillReplacesWhatItCovers) {
    // The first fill is half transparent and leaves something other than the opaque colour below,
    // so the pixels outside the second fill can be told apart.
    SolidBrush under(Color(0x80FFFFFF)), fill(Color(0xFF336699));
    Bitmap argb(8, 4, PixelFormat32bppARGB);
    Graphics g(&argb);
    ASSERT_EQ(g.FillRectangle(&under, 0, 0, 8, 4), Ok);
    // The rectangle spans columns 6 to 15 and rows -2 to 1; clipping leaves columns 6 to 7 and
    // rows 0 to 1. Pixel (7, 1) is therefore covered, while (7, 2) and (5, 0) lie just outside.
    ASSERT_EQ(g.FillRectangle(&fill, 6, -2, 10, 4), Ok);
    uint32_t p, before;
    std::memcpy(&p, argb.Row(1) + 7 * 4, 4);
    EXPECT_EQ(p, 0xFF336699u);
    std::memcpy(&before, argb.Row(2) + 7 * 4, 4);
    EXPECT_NE(before, 0xFF336699u);
    std::memcpy(&before, argb.Row(0) + 5 * 4, 4);
    EXPECT_NE(before, 0xFF336699u);

    Bitmap rgb(8, 4, PixelFormat16bppRGB565);
    Graphics h(&rgb);
    SolidBrush white(Color(0xFFFFFFFF));
    ASSERT_EQ(h.FillRectangle(&white, 0, 0, 8, 4), Ok);
    ASSERT_EQ(h.FillRectangle(&fill, 2, 1, 3, 2), Ok);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            // The right and bottom edges are exclusive: a 3 x 2 fill at (2, 1) covers columns 2 to
            // 4 and rows 1 to 2.
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(Pixel565(rgb, x, y), inside ? 0x3332 : 0xFFFF) << x << "," << y;
        }
}

TEST_F(GdiPlusFake, HalfTransparentBrushGivesHalfCoverage) {
    LOGFONTA lf = MakeLogFont(kGothic, -10);
    Font font(nullptr, &lf);
    Bitmap bitmap(16, 16, PixelFormat32bppARGB);
    Graphics g(&bitmap);
    SolidBrush brush(Color(0x80FFFFFF));
    std::u16string text = u"W";
    ASSERT_EQ(g.DrawString(reinterpret_cast<const WCHAR*>(text.c_str()), 1, &font, PointF(0, 0), &brush), Ok);
    uint32_t p;
    // Pixel (3, 3) is inside the letter: the left padding is 10 / 6, about 1.7, and the cell is 5
    // wide. Both its blue and its alpha byte hold the brush's alpha.
    std::memcpy(&p, bitmap.Row(3) + 3 * 4, 4);
    EXPECT_EQ(p & 0xFF, 0x80u);
    EXPECT_EQ(p >> 24, 0x80u);
}

TEST_F(GdiPlusFake, GdiMetricsOfSelectedFonts) {
    platform::fake::FakeFaceOptions variable;
    variable.variable_pitch = true;
    platform::fake::TextRaster().SetFace(kMincho, variable);

    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA fixed_lf = MakeLogFont(kGothic, -20);
    LOGFONTA var_lf = MakeLogFont(kMincho, -20);
    HFONT fixed = CreateFontIndirectA(&fixed_lf);
    HFONT var = CreateFontIndirectA(&var_lf);
    ASSERT_TRUE(fixed && var);
    TEXTMETRICA tm;
    // No font has been selected into the new context yet, so there are no metrics to give.
    EXPECT_FALSE(GetTextMetricsA(dc, &tm));
    HGDIOBJ stock = SelectObject(dc, fixed);
    ASSERT_NE(stock, nullptr);
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    // Ascent and descent share the height of 20 as 16 and 4; the average width is the half-width
    // cell and the maximum the full-width one.
    EXPECT_EQ(tm.tmAscent, 16);
    EXPECT_EQ(tm.tmDescent, 4);
    EXPECT_EQ(tm.tmAveCharWidth, 10);
    EXPECT_EQ(tm.tmMaxCharWidth, 20);
    // Despite its name, TMPF_FIXED_PITCH is set for a variable-pitch font and clear for a
    // fixed-pitch one.
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
    EXPECT_EQ(SelectObject(dc, var), fixed);
    ASSERT_TRUE(GetTextMetricsA(dc, &tm));
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, TMPF_FIXED_PITCH);

    // With no buffer the call returns the size needed, which exceeds the structure because the
    // name strings follow it.
    UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
    ASSERT_GT(size, sizeof(OUTLINETEXTMETRICA));
    std::string buffer(size, '\0');
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
    // A buffer one byte too short gives 0 instead of a shortened result.
    EXPECT_EQ(GetOutlineTextMetricsA(dc, size - 1, otm), 0u);
    ASSERT_EQ(GetOutlineTextMetricsA(dc, size, otm), size);
    EXPECT_EQ(otm->otmTextMetrics.tmAscent, 16);
    // otmpFaceName holds an offset from the start of the buffer, not an address.
    EXPECT_STREQ(buffer.data() + otm->otmpFaceName, kMincho);

    // Puts the first object back, so that neither font is selected when it is deleted.
    EXPECT_EQ(SelectObject(dc, stock), var);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_TRUE(DeleteObject(fixed));
    // The handle is no longer valid after the first deletion.
    EXPECT_FALSE(DeleteObject(fixed));
    EXPECT_TRUE(DeleteObject(var));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(SelectObject(dc, stock), nullptr);

    platform::fake::TextRaster().FailCreateFont(kGothic, 1);
    EXPECT_EQ(CreateFontIndirectA(&fixed_lf), nullptr);
    EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

TEST_F(GdiPlusFake, EnumerationFiltersByFaceAndCharset) {
    platform::fake::TextRaster().SetFace(kGothic, {});
    platform::fake::TextRaster().SetFace("Arial", {true});
    std::vector<std::string> seen;
    // The lambda captures nothing, so it converts to a plain callback pointer, and the list
    // travels through the LPARAM instead. Returning 0 would end the enumeration.
    auto proc = [](const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM p) -> int {
        reinterpret_cast<std::vector<std::string>*>(p)->push_back(lf->lfFaceName);
        return type == TRUETYPE_FONTTYPE ? 1 : 0;
    };
    LOGFONTA lf;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    // The result is the callback's last return value, so 1 also shows that the face was reported
    // as TrueType.
    EXPECT_EQ(EnumFontFamiliesExA(nullptr, &lf, proc, LPARAM(&seen), 0), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], kGothic);
    seen.clear();
    // DEFAULT_CHARSET does not filter by character set, so here the face name alone narrows the
    // result.
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "Arial");
    EnumFontFamiliesExA(nullptr, &lf, proc, LPARAM(&seen), 0);
    ASSERT_EQ(seen.size(), 1u);
}

// The FreeType backend with the installed Japanese faces, started as the
// program starts it: the font configuration loads in the background first.
class GdiPlusReal : public ::testing::Test {
protected:
    void SetUp() override {
        win::backend::text_raster().Prepare();
        GdiplusStartupInput in;
        ASSERT_EQ(GdiplusStartup(&token_, &in, nullptr), Ok);
    }
    void TearDown() override { GdiplusShutdown(token_); }
    ULONG_PTR token_ = 0;
};

TEST_F(GdiPlusReal, PresetFacesHaveTheirPitchAndEmSize) {
    struct Case { const char* face; bool variable; } cases[] = {
        {kGothic, false}, {kMincho, true}, {"Arial", true}, {"\x83\x81\x83\x43\x83\x8A\x83\x49", true},
        {"No Such Face Anywhere", true},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        LOGFONTA lf = MakeLogFont(c.face, -20);
        HFONT f = CreateFontIndirectA(&lf);
        ASSERT_NE(f, nullptr) << c.face;
        SelectObject(dc, f);
        TEXTMETRICA tm;
        ASSERT_TRUE(GetTextMetricsA(dc, &tm));
        // An unknown face gets a substitute, and its pitch depends on the installed fonts, so only
        // its size is checked.
        if (std::strcmp(c.face, "No Such Face Anywhere") != 0) {
            EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0, c.variable) << c.face;
        }
        // The negative height fixes the em at 20, while tmHeight is ascent plus descent and varies
        // with the face, hence the range.
        EXPECT_GE(tm.tmHeight, 19);
        EXPECT_LE(tm.tmHeight, 30);
        Font font(dc, &lf);
        ASSERT_EQ(font.GetLastStatus(), Ok);
        EXPECT_EQ(font.GetSize(), 20.0f);
        DeleteObject(f);
    }
    DeleteDC(dc);
}

TEST_F(GdiPlusReal, MonochromeGlyphsAreTwoLevelAndAntialiasedOnesAreNot) {
    LOGFONTA lf = MakeLogFont(kGothic, -24);
    Font font(nullptr, &lf);
    ASSERT_EQ(font.GetLastStatus(), Ok);
    SolidBrush white(Color(0xFFFFFFFF));
    std::u16string text = u"\u6F22";  // a dense ideograph
    for (TextRenderingHint hint : {TextRenderingHintSingleBitPerPixelGridFit, TextRenderingHintAntiAlias}) {
        // Each hint gets a new bitmap, so ink from the first pass cannot count in the second.
        Bitmap bitmap(48, 32, PixelFormat16bppRGB565);
        Graphics g(&bitmap);
        g.SetTextRenderingHint(hint);
        // Starting at -4 cancels the left padding of 24 / 6, so the em box covers columns 0 to 23
        // and the limit of 26 leaves a little room for overhang.
        ASSERT_EQ(g.DrawString(reinterpret_cast<const WCHAR*>(text.c_str()), 1, &font, PointF(-4, 0), &white), Ok);
        int ink = 0, partial = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x) {
                int c6 = (Pixel565(bitmap, x, y) & 0x7E0) >> 5;
                if (c6) ++ink;
                // Coverage strictly between 0 and 63 comes only from smoothed edges.
                if (c6 && c6 != 63) ++partial;
                if (c6) {
                    EXPECT_LT(x, 26) << "ink right of the em box";
                }
            }
        // Without a minimum of ink, a blank glyph would pass the two-level check.
        EXPECT_GT(ink, 40);
        if (hint == TextRenderingHintSingleBitPerPixelGridFit) {
            EXPECT_EQ(partial, 0);
        } else {
            EXPECT_GT(partial, 0);
        }
    }
}

// A font prepared in the background is the one every later CreateFont of
// the same face, height, weight and italic gives (the width plays no part),
// and its kept ASCII glyphs and advances are those of a font opened before.
TEST_F(GdiPlusReal, PreparedFontIsTheOneMadeNextAndDrawsAlike) {
    win::backend::TextRaster& raster = win::backend::text_raster();
    const LOGFONTA lf = MakeLogFont(kMincho, -27);
    // Opened before PrepareFont, so it gives an independent font to compare the prepared one with.
    std::shared_ptr<win::backend::RasterFont> before = raster.CreateFont(lf);
    ASSERT_TRUE(before);
    raster.PrepareFont(lf);
    LOGFONTA wider = lf;
    wider.lfWidth = 13;
    std::shared_ptr<win::backend::RasterFont> prepared = raster.CreateFont(lf);
    ASSERT_TRUE(prepared);
    // Compares the pointers: a request that differs only in width must return the same shared
    // object.
    EXPECT_EQ(raster.CreateFont(wider), prepared);
    EXPECT_EQ(prepared->Metrics().em, 27.0);
    LOGFONTA taller = lf;
    taller.lfHeight = -28;
    // The height does tell fonts apart, so -28 must not return the font prepared for -27.
    EXPECT_NE(raster.CreateFont(taller), prepared);
    // The ideograph is not ASCII, so the comparison also covers a glyph outside the kept set.
    for (char32_t ch : {U'A', U'g', U'~', U'\u6F22'}) {
        EXPECT_EQ(prepared->Advance(ch, false), before->Advance(ch, false));
        EXPECT_EQ(prepared->Advance(ch, true), before->Advance(ch, true));
        for (bool mono : {false, true}) {
            win::backend::GlyphCoverage a, b;
            ASSERT_TRUE(prepared->Render(ch, mono, &a));
            ASSERT_TRUE(before->Render(ch, mono, &b));
            EXPECT_EQ(a.left, b.left);
            EXPECT_EQ(a.top, b.top);
            EXPECT_EQ(a.width, b.width);
            EXPECT_EQ(a.rows, b.rows);
            EXPECT_EQ(a.coverage, b.coverage);
        }
    }
}

TEST_F(GdiPlusReal, EnumerationListsTheMappedFaces) {
    bool found = false;
    // Always returns 1, so the enumeration goes on through the whole list, and the flag is set
    // through the LPARAM once the face turns up.
    auto proc = [](const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM p) -> int {
        if (std::strcmp(lf->lfFaceName, kGothic) == 0) *reinterpret_cast<bool*>(p) = true;
        return 1;
    };
    LOGFONTA lf;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    EnumFontFamiliesExA(nullptr, &lf, proc, LPARAM(&found), 0);
    EXPECT_TRUE(found);
}

}  // namespace
