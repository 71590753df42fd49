// Text drawn on the OpenGL backend (Mesa llvmpipe, offscreen) with the
// installed Japanese faces, read back: glyph pixels where the text is,
// nothing outside its measured box.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/text/d3d_font.h"
#include "media/text/d3d_font_device.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/fake/install.h"
#include "platform/win32/windows.h"

namespace {

// Each test draws text into the back buffer and then takes its pixels through Read(), which copies
// them to a system-memory surface the CPU can lock. SetUp builds device, font device and GDI+ in
// that order, and TearDown undoes them.
class RenderedText : public ::testing::Test {
protected:
    // Shared by the back buffer and the readback surface: GetRenderTargetData needs both to have
    // the same size and format.
    static constexpr UINT kW = 160, kH = 64;

    void SetUp() override {
        platform::fake::Uninstall();
        SetDebugOutputEnabled(false);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr) << "no OpenGL context (SDL_VIDEODRIVER=offscreen with Mesa expected)";
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = kW;
        pp.BackBufferHeight = kH;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_),
                  D3D_OK);
        ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kW, kH, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readback_, nullptr),
                  D3D_OK);
        // Lighting and depth testing are off so that neither can change or reject a text pixel;
        // the colour test compares exact values.
        dev_->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
        device_ = std::make_unique<d3d_font_device_t>(dev_);
        // The font code gets a plain pointer while device_ keeps ownership, so TearDown has to
        // clear it before device_ is destroyed.
        set_font_device(device_.get());
        D3DFont_ResetMetricCaches();
        ASSERT_TRUE(GDIPLUS::Initialize());
    }

    void TearDown() override {
        // Fonts go first, while the font device and GDI+ are still there. The null checks below
        // matter because gtest runs TearDown even when an ASSERT in SetUp has stopped it half way.
        D3DFont_ReleaseAll();
        GDIPLUS::Shutdown();
        set_font_device(nullptr);
        device_.reset();
        if (readback_) readback_->Release();
        if (dev_) dev_->Release();
        if (d3d_) d3d_->Release();
        SetDebugOutputEnabled(true);
    }

    std::vector<uint32_t> Read() {
        IDirect3DSurface9* bb = nullptr;
        EXPECT_EQ(dev_->GetRenderTarget(0, &bb), D3D_OK);
        EXPECT_EQ(dev_->GetRenderTargetData(bb, readback_), D3D_OK);
        // GetRenderTarget adds a reference to the surface it hands out, so it is given back here.
        bb->Release();
        D3DLOCKED_RECT lr;
        EXPECT_EQ(readback_->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> px(kW * kH);
        // Rows are copied one at a time because Pitch may be larger than the 640 bytes that 160
        // pixels take.
        for (UINT y = 0; y < kH; ++y)
            std::memcpy(&px[y * kW], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, kW * 4);
        readback_->UnlockRect();
        return px;
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DSurface9* readback_ = nullptr;
    std::unique_ptr<d3d_font_device_t> device_;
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
        // On a black ground, a pixel with any colour bits left must come from the text.
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        const int x0 = 6, y0 = 4;
        ASSERT_EQ(font->DrawString(x0, y0, c.text, nullptr), 0) << c.text;
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        // The measured box starts baseline_offset below the y given to DrawString, so its top is
        // not simply y0.
        const int top = y0 + font->shared->baseline_offset;
        auto px = Read();
        int inside = 0, outside = 0;
        for (UINT y = 0; y < kH; ++y)
            for (UINT x = 0; x < kW; ++x) {
                if ((px[y * kW + x] & 0xFFFFFF) == 0) continue;
                // The box is half open: with x0 = 6 and w = 50, columns 6 to 55 are inside and 56
                // is outside.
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
    // At height 24 a full-width square has a cell 24 pixels wide, and the tag itself takes no
    // width: the first square lies in columns 0 to 23, the second in 24 to 47.
    for (UINT y = 0; y < 24; ++y)
        for (UINT x = 0; x < 48; ++x) {
            uint32_t c = px[y * kW + x] & 0xFFFFFF;
            if (c == 0) continue;
            // Colour and column must agree. A red pixel in column 23, or a blended shade anywhere,
            // counts as other.
            if (c == 0xFFFFFF && x < 24) ++white;
            else if (c == 0xFF0000 && x >= 24) ++red;
            else ++other;
        }
    EXPECT_GT(white, 100);
    EXPECT_GT(red, 100);
    EXPECT_EQ(other, 0);  // aliased glyphs: full coverage only
    font->Release();
}

}  // namespace
