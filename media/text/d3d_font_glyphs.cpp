// The shared font objects' glyph textures: the ASCII atlas, laid out once,
// and the glyph cache, a grid of equal cells filled on demand with the oldest
// entry replaced. Glyphs are drawn white on black into one RGB565 scratch
// bitmap whose green field becomes the coverage of white texels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/system/log.h"
#include "media/text/d3d_font.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/win32/windows.h"

using namespace win::Gdiplus;

namespace {

// The largest glyph cache texture a font may grow to.
constexpr int kMaxCacheSize = 4096;
// The ASCII atlas stops doubling here.
constexpr int kMaxAtlasSize = 4096;

std::string FaceName(const LOGFONTA& lf) { return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)); }

// Integer bounds of a measured character (outward), or of the MeasureString
// box when the range is empty (white space). That box holds a padding of a
// sixth of the em on either side, which is no part of the space's width.
bool GlyphBox(Graphics* g, const Font* font, const StringFormat* format, WCHAR ch, const RectF& layout, int* left,
              int* top, int* w, int* h) {
    Region region;
    if (g->MeasureCharacterRanges(&ch, 1, font, layout, format, 1, &region) != Ok) return false;
    if (!region.IsEmpty(g)) {
        RectF b;
        if (region.GetBounds(&b, g) != Ok) return false;
        *left = int(std::floor(b.X));
        *top = int(std::floor(b.Y));
        *w = int(std::ceil(b.X + b.Width)) - *left;
        *h = int(std::ceil(b.Y + b.Height)) - *top;
        return true;
    }
    RectF box;
    if (g->MeasureString(&ch, 1, font, layout, format, &box) != Ok) return false;
    *left = int(box.X);
    *top = int(box.Y);
    *w = std::max(int(box.Width - font->GetSize() / 3 + 0.5f), 0);
    *h = int(box.Height + 0.5f);
    return true;
}

void SetUpGraphics(Graphics* g, TextRenderingHint hint) {
    g->SetTextRenderingHint(hint);
    g->SetPageUnit(UnitPixel);
    g->SetPageScale(1.0f);
}

// The smallest box (placed at x, y) holding every pixel of the RGB565 glyph
// bitmap that gives a texel any coverage (a non-zero green field, as
// CopyCoverage reads it); empty when there is none.
win::RECT InkBox(const BitmapData& data, LONG x, LONG y) {
    LONG left = LONG(data.Width), top = LONG(data.Height), right = 0, bottom = 0;
    for (LONG row = 0; row < LONG(data.Height); ++row) {
        const uint8_t* line = static_cast<const uint8_t*>(data.Scan0) + std::ptrdiff_t(row) * data.Stride;
        for (LONG col = 0; col < LONG(data.Width); ++col) {
            uint16_t pixel;
            std::memcpy(&pixel, line + col * 2, 2);
            if (!(pixel & 0x7E0u)) continue;
            left = std::min(left, col);
            right = std::max(right, col + 1);
            top = std::min(top, row);
            bottom = row + 1;
        }
    }
    if (right <= left) return win::RECT{x, y, x, y};
    return win::RECT{x + left, y + top, x + right, y + bottom};
}

bool IsWhiteSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x3000 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B);
}

}  // namespace

HRESULT D3DFont::SSharedObject::BuildAsciiAtlas(int W, int H, Graphics* g, const Font* font,
                                                const StringFormat* format, const Brush* brush) {
    int fixed = 0;
    LOGFONTA lf;
    if (font->GetLogFontA(g, &lf) == Ok) fixed = D3DFont_GetFixedPitch(lf);
    const int gap = W / 40 + 2;
    int x = 0, y = 0;
    const RectF layout(0, 0, REAL(W), REAL(H));
    for (int code = 32; code <= 126; ++code) {
        WCHAR ch = WCHAR(code);
        int left, top, w, h;
        if (!GlyphBox(g, font, format, ch, layout, &left, &top, &w, &h)) return E_FAIL;
        w = (fixed ? fixed : w) + 2;
        tallest_glyph_height = std::max<uint32_t>(tallest_glyph_height, uint32_t(std::max(h, 0)));
        const int tallest = int(tallest_glyph_height);
        int next = x + gap + w;
        if (next > W) {
            y += tallest;
            x = 0;
            next = gap + w;
        }
        if (y + tallest > H) return win::D3DERR_MOREDATA;
        if (brush) {
            int dx = x - left + 1, dy = y - top;
            if (g->DrawString(&ch, 1, font, RectF(REAL(std::max(dx, 0)), REAL(std::max(dy, 0)), 0, 0), format,
                              brush) != Ok)
                return E_FAIL;
            RECT& m = ascii_metrics[code - 32];
            m.left = x + std::max(-dx, 0);
            m.top = y + std::max(-dy, 0);
            m.right = m.left + w;
            m.bottom = m.top + h;
            y = m.top;
        }
        x = next;
    }
    return S_OK;
}

HRESULT D3DFont::SSharedObject::Build() {
    const LOGFONTA& lf = description.logfont;
    const bool antialiased = lf.lfQuality != NONANTIALIASED_QUALITY;
    // GDI marks a variable-pitch face with the bit named TMPF_FIXED_PITCH.
    if (auto otm = D3DFont_GetOutlineMetrics(lf))
        variable_pitch_face = (otm->otmTextMetrics.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0;
    std::shared_ptr<Font> font = GDIPLUS::GetFont(&lf);
    if (!font) {
        log_printf("D3DFont::Create: no GDI+ font for \"%s\" (%d)", FaceName(lf).c_str(), int(lf.lfHeight));
        return E_FAIL;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    Graphics window(dc);
    SetUpGraphics(&window, hint);
    StringFormat format(0, LANG_NEUTRAL_DEFAULT);
    CharacterRange range(0, 1);
    format.SetMeasurableCharacterRanges(1, &range);
    HRESULT result = S_OK;

    if (!(description.flags & D3DFONT_NO_ASCII_ATLAS)) {
        int S = 128;
        HRESULT hr;
        while ((hr = BuildAsciiAtlas(S, S, &window, font.get(), &format, nullptr)) == win::D3DERR_MOREDATA &&
               S < kMaxAtlasSize)
            S *= 2;
        if (SUCCEEDED(hr)) {
            char name[96];
            std::snprintf(name, sizeof name, "ANSI:%s(%d)", FaceName(lf).c_str(), int(lf.lfHeight));
            hr = CreateGlyphTexture(S, antialiased, name, &ascii_atlas);
        }
        std::shared_ptr<Bitmap> bitmap;
        if (SUCCEEDED(hr)) {
            bitmap = GDIPLUS::GetScratchBitmap(S, S);
            if (!bitmap) hr = E_OUTOFMEMORY;
        }
        if (SUCCEEDED(hr)) {
            Graphics painter(bitmap.get());
            SetUpGraphics(&painter, hint);
            if (painter.FillRectangle(GDIPLUS::BlackBrush(), 0, 0, S, S) != Ok) hr = E_FAIL;
            if (SUCCEEDED(hr))
                hr = BuildAsciiAtlas(S, S, &painter, font.get(), &format, GDIPLUS::WhiteBrush());
            painter.Flush();
        }
        if (SUCCEEDED(hr)) {
            BitmapData data;
            Rect whole(0, 0, S, S);
            if (bitmap->LockBits(&whole, ImageLockModeRead, PixelFormat16bppRGB565, &data) == Ok) {
                void* bits = nullptr;
                int pitch = 0;
                hr = ascii_atlas->lock(nullptr, &bits, &pitch);
                if (SUCCEEDED(hr)) {
                    CopyCoverage(ascii_atlas->format(), bits, pitch, data.Scan0, data.Stride, S, S, coverage_gain);
                    ascii_atlas->unlock();
                }
                bitmap->UnlockBits(&data);
            } else {
                result = HRESULT(0x1000001);
            }
        }
        if (FAILED(hr)) ascii_atlas.reset();
    }

    if (!ascii_atlas) {
        const RectF layout(0, 0, REAL(cache_size), REAL(cache_size));
        for (int code = 32; code <= 126; ++code) {
            int left, top, w, h;
            RECT& m = ascii_metrics[code - 32];
            if (!GlyphBox(&window, font.get(), &format, WCHAR(code), layout, &left, &top, &w, &h)) {
                m = RECT{};
                continue;
            }
            m = RECT{0, 0, w + 2, h};
            tallest_glyph_height = std::max<uint32_t>(tallest_glyph_height, uint32_t(std::max(h, 0)));
        }
    }

    if (shift_jis() || !ascii_atlas) {
        if (font->GetUnit() == UnitWorld) {
            cell_width = int32_t(font->GetSize() + 0.99f);
            cell_height = std::max<int32_t>(int32_t(font->GetHeight(&window) + 0.99f), int32_t(tallest_glyph_height));
        } else {
            cell_width = 2 * (lf.lfWidth ? lf.lfWidth : lf.lfHeight);
            cell_height = std::max<int32_t>(lf.lfHeight, int32_t(tallest_glyph_height));
        }
        if (lf.lfWeight >= 600) cell_width += 1;
        if (lf.lfItalic) {
            WCHAR ideographic_space = 0x3000;
            RectF box;
            if (window.MeasureString(&ideographic_space, 1, font.get(), RectF(), &format, &box) == Ok)
                cell_width += int32_t(0.25f * box.Width);
        }
        cell_width = std::max(cell_width, 1);
        cell_height = std::max(cell_height, 1);
        // A cell larger than the cache texture would leave no slot at all:
        // grow the cache to hold at least one cell, within bounds.
        if (cell_width > cache_size || cell_height > cache_size) {
            int grown = std::max(cache_size, 1);
            while (grown < cell_width || grown < cell_height) grown *= 2;
            if (grown > kMaxCacheSize) {
                log_printf("D3DFont::Create: a glyph cell of %dx%d does not fit a glyph cache of at most %d pixels \"%s\"",
                           int(cell_width), int(cell_height), kMaxCacheSize, FaceName(lf).c_str());
                DeleteDC(dc);
                return E_INVALIDARG;
            }
            log_printf("D3DFont::Create: glyph cache grown from %d to %d for a %dx%d cell \"%s\"", int(cache_size),
                       grown, int(cell_width), int(cell_height), FaceName(lf).c_str());
            cache_size = grown;
        }
        char name[96];
        std::snprintf(name, sizeof name, "SJIS:%s(%d,%d)", FaceName(lf).c_str(), int(lf.lfWidth), int(lf.lfHeight));
        HRESULT hr = CreateGlyphTexture(cache_size, antialiased, name, &glyph_cache);
        if (FAILED(hr)) {
            DeleteDC(dc);
            return hr;
        }
        slot_count = (cache_size / cell_height) * (cache_size / cell_width);
        slots.assign(size_t(slot_count), glyph_slot{});
        slot_of_code.clear();
        tallest_glyph_height = std::max<uint32_t>(tallest_glyph_height, uint32_t(cell_height));
    }
    DeleteDC(dc);
    return result;
}

int D3DFont::SSharedObject::RasterizeGlyph(uint32_t code) {
    if (slots.empty() || !glyph_cache) return -1;
    for (glyph_slot& s : slots)
        if (s.age > 0) --s.age;
    int index = -1;
    for (size_t i = 0; i < slots.size() && index < 0; ++i)
        if (slots[i].age == 0) index = int(i);
    if (index < 0) {
        index = 0;
        for (size_t i = 1; i < slots.size(); ++i)
            if (slots[i].age < slots[size_t(index)].age) index = int(i);
    }
    glyph_slot& slot = slots[size_t(index)];
    if (slot_of_code.empty()) slot_of_code.assign(0x10000, -1);
    const int columns = glyph_cache->width() / cell_width;
    const int x = (index % columns) * cell_width;
    const int y = (index / columns) * cell_height;

    char bytes[2] = {char(code & 0xFF), char((code >> 8) & 0xFF)};
    WCHAR wide[4] = {};
    int wide_length = MultiByteToWideChar(CP_ACP, 0, bytes, code > 255 ? 2 : 1, wide, 4);
    if (wide_length <= 0) return -1;

    std::shared_ptr<Font> font = GDIPLUS::GetFont(&description.logfont);
    std::shared_ptr<Bitmap> bitmap = GDIPLUS::GetScratchBitmap(cell_width, cell_height);
    if (!font || !bitmap) return -1;
    Graphics g(bitmap.get());
    SetUpGraphics(&g, hint);
    StringFormat format(0, LANG_NEUTRAL);
    const float x0 = -float(description.logfont.lfHeight) / 6.0f;

    float advance = float(cell_width);
    RectF layout(x0, 0, REAL(cell_width), REAL(cell_height));
    RectF measured;
    if (IsWhiteSpace(wide[0])) {
        if (g.MeasureString(wide, wide_length, font.get(), RectF(), &format, &measured) == Ok) {
            advance = std::min(std::floor(2 * x0 + measured.Width), float(cell_width));
            layout = RectF(x0, 0, measured.Width, measured.Height);
        }
    } else if (proportional() &&
               g.MeasureString(wide, wide_length, font.get(), RectF(), &format, &measured) == Ok) {
        // The measured box holds the padding on both sides (x0 each): the
        // glyph advances by its own width, rounded up to whole pixels (a
        // 64th less, for the measure's own rounding), so that letters
        // neither spread apart nor run into each other.
        advance = std::clamp(std::ceil(2 * x0 + measured.Width - 1.0f / 64), 0.0f, float(cell_width));
        layout = RectF(x0, 0, measured.Width, measured.Height);
    } else {
        advance = code > 255 ? float(cell_width) : float(cell_width) / 2;
        layout = RectF(x0, 0, advance, REAL(cell_height));
    }
    slot.advance = advance;

    if (g.FillRectangle(GDIPLUS::BlackBrush(), 0, 0, cell_width, cell_height) != Ok ||
        g.DrawString(wide, wide_length, font.get(), layout, &format, GDIPLUS::WhiteBrush()) != Ok) {
        // The slot keeps what it held; the caller must not draw from it.
        return -1;
    }
    g.Flush();
    BitmapData data;
    Rect cell(0, 0, cell_width, cell_height);
    if (bitmap->LockBits(&cell, ImageLockModeRead, PixelFormat16bppRGB565, &data) == Ok) {
        slot.rect = RECT{x, y, x + LONG(data.Width), y + LONG(data.Height)};
        slot.ink = InkBox(data, x, y);
        void* bits = nullptr;
        int pitch = 0;
        if (SUCCEEDED(glyph_cache->lock(&slot.rect, &bits, &pitch))) {
            CopyCoverage(glyph_cache->format(), bits, pitch, data.Scan0, data.Stride, int(data.Width),
                         int(data.Height), coverage_gain);
            glyph_cache->unlock();
        }
        slot.age = 32766;
        slot.code = code;
        slot_of_code[code & 0xFFFF] = index;
        bitmap->UnlockBits(&data);
    }
    return index;
}

int D3DFont::SSharedObject::FindGlyph(uint32_t code) {
    // A code has at most one live slot (it is rasterised only when none holds
    // it); the index names the slot it went to last, which may since have aged
    // out or been taken by another code.
    if (!slot_of_code.empty()) {
        const int32_t i = slot_of_code[code & 0xFFFF];
        if (i >= 0 && size_t(i) < slots.size() && slots[size_t(i)].age > 0 &&
            (slots[size_t(i)].code & 0xFFFF) == (code & 0xFFFF))
            return i;
    }
    return RasterizeGlyph(code);
}
