// Text drawn on the OpenGL backend (Mesa llvmpipe, offscreen) with the
// installed Japanese faces, read back: glyph pixels where the text is,
// nothing outside its measured box.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/text/d3d_font.h"
#include "media/text/d3d_font_device.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/win32/windows.h"
#include "tests/media/text/device_fonts.h"
#include "tests/media/text/preset_faces.h"
#include "tests/support/rendered_frame.h"

namespace {

class RenderedText : public testsupport::OffscreenDeviceTest {
protected:
    static constexpr UINT kW = 160, kH = 64;

    RenderedText() : OffscreenDeviceTest(kW, kH, false) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OffscreenDeviceTest::SetUp());
        ASSERT_TRUE(fonts_.Start(dev_));
    }

    void TearDown() override {
        fonts_.Stop();
        OffscreenDeviceTest::TearDown();
    }

    fonttest::DeviceFonts fonts_;
};

TEST_F(RenderedText, GlyphsLieInsideTheMeasuredBox) {
    struct Case { const char* face; BYTE charset; BYTE quality; const char* text; } cases[] = {
        // The fixed-pitch gothic: Latin from the atlas, kanji and kana from the cache.
        {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", SHIFTJIS_CHARSET, 4,
         "Ag\x93\xFA\x96\x7B\x82\xA0\n[ff8000]xyz"},
        {"\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", SHIFTJIS_CHARSET, 3, "W\x8C\xEA"},
        {"Arial", ANSI_CHARSET, 4, "Hello, World"},
    };
    for (const Case& c : cases) {
        D3DFontDesc d;
        std::strcpy(d.logfont.lfFaceName, c.face);
        d.logfont.lfHeight = 24;
        d.logfont.lfWeight = 400;
        d.logfont.lfCharSet = c.charset;
        d.logfont.lfQuality = c.quality;
        D3DFont* font = nullptr;
        ASSERT_GE(D3D_CreateFont(&font, &d, 0), 0) << c.text;
        int w = 0, h = 0;
        font->MeasureString(c.text, &w, &h);
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        const int x0 = 6, y0 = 4;
        ASSERT_EQ(font->DrawString(x0, y0, c.text, nullptr), 0) << c.text;
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        const int top = y0 + font->shared->baseline_offset;
        auto px = Read();
        int inside = 0, outside = 0;
        for (UINT y = 0; y < kH; ++y)
            for (UINT x = 0; x < kW; ++x) {
                if ((px[y * kW + x] & 0xFFFFFF) == 0) continue;
                bool in = int(x) >= x0 && int(x) < x0 + w && int(y) >= top && int(y) < top + h;
                (in ? inside : outside)++;
            }
        EXPECT_GT(inside, 100) << c.text;
        EXPECT_EQ(outside, 0) << c.text;
        font->Release();
    }
}

TEST_F(RenderedText, ColourTagTintsItsGlyphs) {
    D3DFontDesc d;
    std::strcpy(d.logfont.lfFaceName, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
    d.logfont.lfHeight = 24;
    d.logfont.lfCharSet = SHIFTJIS_CHARSET;
    d.logfont.lfQuality = 3;
    D3DFont* font = nullptr;
    ASSERT_GE(D3D_CreateFont(&font, &d, 0), 0);
    dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    dev_->BeginScene();
    font->DrawString(0, 0, "\x81\xA1[ff0000]\x81\xA1", nullptr);  // two filled squares, white then red
    dev_->EndScene();
    auto px = Read();
    int white = 0, red = 0, other = 0;
    for (UINT y = 0; y < 24; ++y)
        for (UINT x = 0; x < 48; ++x) {
            uint32_t c = px[y * kW + x] & 0xFFFFFF;
            if (c == 0) continue;
            if (c == 0xFFFFFF && x < 24) ++white;
            else if (c == 0xFF0000 && x >= 24) ++red;
            else ++other;
        }
    EXPECT_GT(white, 100);
    EXPECT_GT(red, 100);
    EXPECT_EQ(other, 0);  // aliased glyphs: full coverage only
    font->Release();
}

// The first and last column where [0, width) x [0, height) holds ink (any
// channel above 0x60); (INT32_MAX, -1) without ink.
std::pair<int, int> InkColumns(const std::vector<uint32_t>& px, UINT width, UINT height) {
    std::pair<int, int> span{INT32_MAX, -1};
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            const uint32_t c = px[size_t(y) * width + x];
            if ((c >> 16 & 0xFF) <= 0x60 && (c >> 8 & 0xFF) <= 0x60 && (c & 0xFF) <= 0x60) continue;
            span.first = std::min(span.first, int(x));
            span.second = std::max(span.second, int(x));
        }
    return span;
}

// The menus of the battle and the camp write Latin words and numbers in the
// proportional mincho with the fixed style (no style bits, as the menu font
// factory makes it), the message window may take a proportional font: in
// both, each letter advances by its own width, so no letter of "Attack" or
// "Magic" reaches into the next one (no column holds ink of both; the
// face's own serifs and crossbars may meet in neighbouring columns, as "A",
// "t" and "t" do at this size) and none stands more than a fifth of the
// 20-pixel height from it, the slash of "300/300" keeps a cell of its
// own between the digits, and the space of "Old Knife" is a space's width.
TEST_F(RenderedText, ProportionalLettersAdvanceByTheirOwnWidths) {
    struct Case { const char* what; uint32_t flags; } cases[] = {
        {"menu font", 0},
        {"proportional font", D3DFONT_NO_ASCII_ATLAS | D3DFONT_PROPORTIONAL},
    };
    for (const Case& c : cases) {
        D3DFontDesc d;
        std::strcpy(d.logfont.lfFaceName, fonttest::kMincho);
        d.logfont.lfHeight = 20;
        d.logfont.lfWeight = 400;
        d.logfont.lfCharSet = SHIFTJIS_CHARSET;
        d.logfont.lfQuality = 4;
        d.flags = c.flags;
        D3DFont* font = nullptr;
        ASSERT_GE(D3D_CreateFont(&font, &d, 0), 0) << c.what;
        for (const std::string word : {"Attack", "Magic", "300/300", "Old Knife"}) {
            SCOPED_TRACE(std::string(c.what) + ": " + word);
            // The word drawn once per letter, that letter white and the
            // others all but transparent: the letters stand where they stand
            // in the word, and each one's ink is its own.
            std::vector<std::pair<int, int>> ink;
            for (size_t k = 0; k < word.size(); ++k) {
                std::string tagged;
                for (size_t i = 0; i < word.size(); ++i) tagged += (i == k ? "[ffffffff]" : "[01ffffff]") + word.substr(i, 1);
                ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
                ASSERT_EQ(dev_->BeginScene(), D3D_OK);
                ASSERT_EQ(font->DrawString(4, 10, tagged.c_str(), nullptr), 0);
                ASSERT_EQ(dev_->EndScene(), D3D_OK);
                ink.push_back(InkColumns(Read(), kW, kH));
            }
            size_t before = 0;
            for (size_t i = 0; i < ink.size(); ++i) {
                if (word[i] == ' ') continue;
                ASSERT_LE(ink[i].first, ink[i].second) << "letter " << i << " has ink";
                if (i > 0) {
                    // Across a space, the space's own width more: a quarter
                    // of the height here.
                    const int most = word[i - 1] == ' ' ? 4 + 5 : 4;
                    EXPECT_GT(ink[i].first, ink[before].second) << "letter " << i << " runs into the one before";
                    EXPECT_LE(ink[i].first - ink[before].second - 1, most) << "letter " << i << " stands apart";
                }
                before = i;
            }
            // The measured width covers the ink.
            int w = 0, h = 0;
            font->MeasureString(word.c_str(), &w, &h);
            EXPECT_GE(4 + w, ink.back().second);
        }
        font->Release();
    }
}

}  // namespace
