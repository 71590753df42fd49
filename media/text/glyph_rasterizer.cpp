// Glyph textures of the shared font objects: the ASCII atlas, laid out once,
// and the glyph cache, a grid of equal cells filled on demand with the oldest
// entry replaced. Glyphs are drawn white on black into one RGB565 scratch
// bitmap whose green field becomes the coverage of white texels.
#include "media/text/glyph_rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "media/text/d3d_font.h"
#include "platform/win32/windows.h"

using namespace win::Gdiplus;

namespace {

// The largest glyph cache texture a font may grow to.
constexpr int kMaxCacheSize = 4096;
// The ASCII atlas stops doubling here.
constexpr int kMaxAtlasSize = 4096;

struct gdiplus_state_t {
    std::mutex lock;
    ULONG_PTR token = 0;
    std::unique_ptr<SolidBrush> white, black;
};
gdiplus_state_t& gdiplus_state() {
    static gdiplus_state_t s;
    return s;
}

// Main thread only, like the rest of rasterising.
struct font_cache_entry_t {
    LOGFONTA key;
    std::shared_ptr<Font> font;
    double last_use = 0;
};
std::vector<font_cache_entry_t> gdiplus_font_cache;
std::shared_ptr<Bitmap> scratch_bitmap;

struct outline_entry_t {
    bool used = false;
    LOGFONTA key;
    std::shared_ptr<const OUTLINETEXTMETRICA> metrics;
};
outline_entry_t outline_metrics_cache[2];
int outline_recent = 0;

std::vector<std::pair<LOGFONTA, int>> fixed_pitch_cache;

std::string FaceName(const LOGFONTA& lf) { return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)); }

// Integer bounds of a measured character (outward), or of the MeasureString
// box when the range is empty (white space).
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
    *w = int(box.Width + 0.5f);
    *h = int(box.Height + 0.5f);
    return true;
}

void SetUpGraphics(Graphics* g, TextRenderingHint hint) {
    g->SetTextRenderingHint(hint);
    g->SetPageUnit(UnitPixel);
    g->SetPageScale(1.0f);
}

bool IsWhiteSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 0x3000 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B);
}

}  // namespace

// ---------------------------------------------------------------- GDIPLUS

bool GDIPLUS::Initialize() {
    gdiplus_state_t& s = gdiplus_state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.token) return false;
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    Status status = GdiplusStartup(&token, &input, nullptr);
    if (status != Ok) {
        log_printf("%s: %s", "GDIPLUS::Initialize", GdiplusStatusName(status));
        return false;
    }
    s.token = token;
    s.white = std::make_unique<SolidBrush>(Color(0xFFFFFFFFu));
    s.black = std::make_unique<SolidBrush>(Color(0xFF000000u));
    return true;
}

void GDIPLUS::Shutdown() {
    gdiplus_state_t& s = gdiplus_state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.white.reset();
    s.black.reset();
    gdiplus_font_cache.clear();
    scratch_bitmap.reset();
    if (s.token) {
        GdiplusShutdown(s.token);
        s.token = 0;
    }
}

bool GDIPLUS::Started() {
    gdiplus_state_t& s = gdiplus_state();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.token != 0;
}

const Brush* GDIPLUS::WhiteBrush() { return gdiplus_state().white.get(); }
const Brush* GDIPLUS::BlackBrush() { return gdiplus_state().black.get(); }
size_t GDIPLUS::CachedFontCount() { return gdiplus_font_cache.size(); }

std::shared_ptr<Font> GDIPLUS::GetFont(const LOGFONTA* logfont) {
    if (!logfont) return nullptr;
    if (gdiplus_font_cache.size() > 32) {
        auto oldest = gdiplus_font_cache.begin();
        for (auto it = gdiplus_font_cache.begin(); it != gdiplus_font_cache.end(); ++it)
            if (it->last_use < oldest->last_use) oldest = it;
        gdiplus_font_cache.erase(oldest);
    }
    font_cache_entry_t* entry = nullptr;
    for (auto& e : gdiplus_font_cache)
        if (SameLogFont(e.key, *logfont)) entry = &e;
    if (!entry) {
        LOGFONTA lf = *logfont;
        lf.lfHeight = -std::abs(lf.lfHeight);
        HDC dc = CreateCompatibleDC(nullptr);
        auto font = std::make_shared<Font>(dc, &lf);
        DeleteDC(dc);
        if (font->GetLastStatus() != Ok) return nullptr;
        gdiplus_font_cache.push_back({*logfont, std::move(font), 0});
        entry = &gdiplus_font_cache.back();
    }
    entry->last_use = get_time_seconds();
    return entry->font;
}

void ScratchBitmapSize(int w, int h, int* width, int* height) {
    *width = std::max((w + 3) / 4 * 4 + 32, 256);
    *height = std::max(h + 32, 256);
}

std::shared_ptr<Bitmap> GDIPLUS::GetScratchBitmap(int width, int height) {
    if (!scratch_bitmap || int(scratch_bitmap->GetWidth()) < width || int(scratch_bitmap->GetHeight()) < height) {
        int w, h;
        ScratchBitmapSize(width, height, &w, &h);
        auto bitmap = std::make_shared<Bitmap>(w, h, PixelFormat16bppRGB565);
        if (bitmap->GetLastStatus() != Ok) return nullptr;
        scratch_bitmap = std::move(bitmap);
    }
    return scratch_bitmap;
}

const char* GdiplusStatusName(int status) { return StatusName(status); }

// ---------------------------------------------------------------- GDI metrics

std::shared_ptr<const OUTLINETEXTMETRICA> D3DFont_GetOutlineMetrics(const LOGFONTA& logfont) {
    LOGFONTA key = logfont;
    key.lfHeight = -std::abs(key.lfHeight);
    for (int k = 0; k < 2; ++k) {
        int i = k == 0 ? outline_recent : 1 - outline_recent;
        if (outline_metrics_cache[i].used && SameLogFont(outline_metrics_cache[i].key, key)) {
            outline_recent = i;
            return outline_metrics_cache[i].metrics;
        }
    }
    int slot = 1 - outline_recent;
    HFONT font = CreateFontIndirectA(&key);
    if (!font) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    std::shared_ptr<const OUTLINETEXTMETRICA> result;
    UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
    if (size >= sizeof(OUTLINETEXTMETRICA)) {
        // Kept in 8-byte units so the structure's alignment holds.
        auto buffer = std::shared_ptr<uint64_t[]>(new uint64_t[(size + 7) / 8]());
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.get());
        if (GetOutlineTextMetricsA(dc, size, otm) == size) {
            result = std::shared_ptr<const OUTLINETEXTMETRICA>(buffer, otm);
            outline_metrics_cache[slot] = {true, key, result};
            outline_recent = slot;
        }
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return result;
}

int D3DFont_GetFixedPitch(const LOGFONTA& logfont) {
    for (const auto& [lf, advance] : fixed_pitch_cache)
        if (SameLogFont(lf, logfont)) return advance;
    int advance = 0;
    if (HFONT font = CreateFontIndirectA(&logfont)) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm;
        if (GetTextMetricsA(dc, &tm)) {
            DWORD diff = DWORD(tm.tmMaxCharWidth) - DWORD(tm.tmAveCharWidth);
            if (diff <= 1) advance = tm.tmAveCharWidth;
        }
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
    }
    fixed_pitch_cache.emplace_back(logfont, advance);
    return advance;
}

void GlyphRasterizer_ResetCaches() {
    for (auto& e : outline_metrics_cache) e = outline_entry_t{};
    outline_recent = 0;
    fixed_pitch_cache.clear();
}

// ---------------------------------------------------------------- coverage

void CopyCoverage(uint32_t format, void* texture_bits, int texture_pitch, const void* bitmap_bits, int bitmap_pitch,
                  int width, int height, int gain) {
    if (format != glyph_format::A8R8G8B8 && format != glyph_format::A8L8 && format != glyph_format::A4R4G4B4 &&
        format != glyph_format::A4L4)
        return;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(bitmap_bits) + std::ptrdiff_t(y) * bitmap_pitch;
        uint8_t* dst = static_cast<uint8_t*>(texture_bits) + std::ptrdiff_t(y) * texture_pitch;
        for (int x = 0; x < width; ++x) {
            uint16_t pixel;
            std::memcpy(&pixel, src + x * 2, 2);
            unsigned c = pixel & 0x7E0u;
            unsigned c6 = 0;
            if (c != 0) {
                if (gain) c = std::min(c * unsigned(gain) / 100u, 2016u);
                c6 = c / 32;
            }
            switch (format) {
                case glyph_format::A8R8G8B8: {
                    uint32_t t = c ? ((uint32_t(c6 * 4 + 3) << 24) | 0xFFFFFFu) : 0;
                    std::memcpy(dst + x * 4, &t, 4);
                    break;
                }
                case glyph_format::A8L8: {
                    uint16_t t = c ? uint16_t((c6 * 4 + 3) << 8 | 0xFF) : 0;
                    std::memcpy(dst + x * 2, &t, 2);
                    break;
                }
                case glyph_format::A4R4G4B4: {
                    uint16_t t = c ? uint16_t((c6 / 4) << 12 | 0xFFF) : 0;
                    std::memcpy(dst + x * 2, &t, 2);
                    break;
                }
                default:  // A4L4
                    dst[x] = c ? uint8_t((c6 / 4) << 4 | 0xF) : 0;
                    break;
            }
        }
    }
}

HRESULT CreateGlyphTexture(int size, bool antialiased, const std::string& name,
                           std::shared_ptr<glyph_texture_t>* out) {
    const uint32_t order[4] = {antialiased ? glyph_format::A8L8 : glyph_format::A4L4,
                               antialiased ? glyph_format::A4L4 : glyph_format::A8L8, glyph_format::A4R4G4B4,
                               glyph_format::A8R8G8B8};
    HRESULT hr = E_FAIL;
    for (uint32_t format : order) {
        std::shared_ptr<glyph_texture_t> texture;
        hr = font_device().create_texture(size, format, name, &texture);
        if (SUCCEEDED(hr) && texture && texture->format() != format) hr = win::D3DERR_WRONGTEXTUREFORMAT;
        if (SUCCEEDED(hr) && texture) {
            *out = std::move(texture);
            return hr;
        }
        if (SUCCEEDED(hr)) hr = E_FAIL;
    }
    return hr;
}

// ---------------------------------------------------------------- shared object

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
        advance = std::min(std::floor(measured.Width), float(cell_width));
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
        void* bits = nullptr;
        int pitch = 0;
        if (SUCCEEDED(glyph_cache->lock(&slot.rect, &bits, &pitch))) {
            CopyCoverage(glyph_cache->format(), bits, pitch, data.Scan0, data.Stride, int(data.Width),
                         int(data.Height), coverage_gain);
            glyph_cache->unlock();
        }
        slot.age = 32766;
        slot.code = code;
        bitmap->UnlockBits(&data);
    }
    return index;
}

int D3DFont::SSharedObject::FindGlyph(uint32_t code) {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].age > 0 && (slots[i].code & 0xFFFF) == (code & 0xFFFF)) return int(i);
    return RasterizeGlyph(code);
}
