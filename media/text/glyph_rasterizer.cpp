// The glyph rasteriser's shared pieces: GDI+ start-up, fonts and the scratch
// bitmap, cached outline metrics and fixed pitches, the coverage copy into
// glyph textures.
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
#include "foundation/system/state_reset.h"
#include "platform/gdiplus/text_raster.h"
#include "platform/win32/windows.h"

using namespace win::Gdiplus;

namespace {

// A non-zero token means GDI+ is running; the brushes exist only between a successful Initialize
// and Shutdown.
struct gdiplus_state_t {
    std::mutex lock;
    ULONG_PTR token = 0;
    std::unique_ptr<SolidBrush> white, black;
};
gdiplus_state_t& gdiplus_state() {
    static gdiplus_state_t s;
    return s;
}
// Made during static initialisation, so the GDI+ lock exists before any thread does.
[[maybe_unused]] gdiplus_state_t& g_gdiplus_at_start = gdiplus_state();

// Main thread only, like the rest of rasterising.
struct font_cache_entry_t {
    // The description as the caller passed it, height sign included, although the font itself is
    // made with a negative height.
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
// Two entries are enough for least-recently-used replacement with one index: outline_recent names
// the last one used, and the other is overwritten next.
outline_entry_t outline_metrics_cache[2];
int outline_recent = 0;

std::vector<std::pair<LOGFONTA, int>> fixed_pitch_cache;

}  // namespace

// ---------------------------------------------------------------- GDIPLUS

void GDIPLUS::Prepare() { win::backend::text_raster().Prepare(); }

void GDIPLUS::PrepareFont(const LOGFONTA* logfont) {
    if (!logfont) return;
    LOGFONTA lf = *logfont;
    lf.lfHeight = -std::abs(lf.lfHeight);  // as GetFont asks for it
    win::backend::text_raster().PrepareFont(lf);
}

// Returns true only for the call that starts GDI+; false means either that it was already running
// or that start-up failed. The brushes are GDI+ objects, so they are made after start-up.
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

// Brushes, cached fonts and the scratch bitmap are released before GdiplusShutdown, because GDI+
// objects must not outlive the library. A caller still holding a shared font or bitmap keeps that
// object alive past this point, so such references have to be dropped first.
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

// The state owns the brushes: callers get a borrowed pointer, null before Initialize and after
// Shutdown.
const Brush* GDIPLUS::WhiteBrush() { return gdiplus_state().white.get(); }
const Brush* GDIPLUS::BlackBrush() { return gdiplus_state().black.get(); }
size_t GDIPLUS::CachedFontCount() { return gdiplus_font_cache.size(); }

std::shared_ptr<Font> GDIPLUS::GetFont(const LOGFONTA* logfont) {
    if (!logfont) return nullptr;
    // The limit is applied before the lookup: a cache of 33 entries first loses its least recently
    // used one, so it never holds more than 33. An evicted font lives on while a caller holds it.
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
        // A negative lfHeight asks GDI for the character height instead of the cell height, so 20
        // and -20 give the same size of font.
        lf.lfHeight = -std::abs(lf.lfHeight);
        HDC dc = CreateCompatibleDC(nullptr);
        auto font = std::make_shared<Font>(dc, &lf);
        DeleteDC(dc);
        // A failed font is not cached, so the next request tries again.
        if (font->GetLastStatus() != Ok) return nullptr;
        gdiplus_font_cache.push_back({*logfont, std::move(font), 0});
        entry = &gdiplus_font_cache.back();
    }
    entry->last_use = get_time_seconds();
    return entry->font;
}

// Rounds the width up to a multiple of 4, adds a margin of 32 to both sides and keeps at least 256
// each way. A request of 301 by 100 gives 304 + 32 = 336 by 256.
void ScratchBitmapSize(int w, int h, int* width, int* height) {
    *width = std::max((w + 3) / 4 * 4 + 32, 256);
    *height = std::max(h + 32, 256);
}

// One bitmap is shared by all callers and replaced only when it is too small in either direction.
// It may be larger than asked for and still hold earlier drawing, so callers clear the area they
// use and finish with it before the next request. When a larger one cannot be made, the old one
// stays and null is returned.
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
    // The height sign is normalised in the key, so 20 and -20 share one entry.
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
    // The first call, without a buffer, only asks for the size, which covers the strings stored
    // behind the structure too. A font without outline metrics gives 0, and the result stays null
    // and uncached.
    UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
    if (size >= sizeof(OUTLINETEXTMETRICA)) {
        // Kept in 8-byte units so the structure's alignment holds.
        auto buffer = std::shared_ptr<uint64_t[]>(new uint64_t[(size + 7) / 8]());
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.get());
        if (GetOutlineTextMetricsA(dc, size, otm) == size) {
            // The pointer shares ownership of the whole buffer while pointing at the structure, so
            // the trailing strings live as long as the metrics do.
            result = std::shared_ptr<const OUTLINETEXTMETRICA>(buffer, otm);
            outline_metrics_cache[slot] = {true, key, result};
            outline_recent = slot;
        }
    }
    // The font must be deselected before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return result;
}

// Gives the average character width when the widest character exceeds it by at most one pixel,
// else 0 for a proportional face. Average 10 and maximum 11 give 10; average 9 and maximum 20 give
// 0. The subtraction is unsigned, so a maximum below the average wraps to a huge difference and
// also gives 0.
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
    // A result of 0 is remembered too, so proportional faces are not measured again.
    fixed_pitch_cache.emplace_back(logfont, advance);
    return advance;
}

namespace {
// Forgets the GDI metric caches (outline metrics, fixed pitch).
void reset_metric_caches() {
    for (auto& e : outline_metrics_cache) e = outline_entry_t{};
    outline_recent = 0;
    fixed_pitch_cache.clear();
}
const foundation::StateReset kMetricCacheReset("media.glyph_rasterizer", foundation::kMediaLayer, reset_metric_caches);
}  // namespace

// ---------------------------------------------------------------- coverage

void CopyCoverage(uint32_t format, void* texture_bits, int texture_pitch, const void* bitmap_bits, int bitmap_pitch,
                  int width, int height, int gain) {
    // An unknown format leaves the texture untouched, since its texel size would not be known.
    if (format != glyph_format::A8R8G8B8 && format != glyph_format::A8L8 && format != glyph_format::A4R4G4B4 &&
        format != glyph_format::A4L4)
        return;
    for (int y = 0; y < height; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(bitmap_bits) + std::ptrdiff_t(y) * bitmap_pitch;
        uint8_t* dst = static_cast<uint8_t*>(texture_bits) + std::ptrdiff_t(y) * texture_pitch;
        for (int x = 0; x < width; ++x) {
            uint16_t pixel;
            std::memcpy(&pixel, src + x * 2, 2);
            // The green field stays in place at bits 5 to 10, so c runs from 0 to 63 * 32 = 2016.
            unsigned c = pixel & 0x7E0u;
            unsigned c6 = 0;
            if (c != 0) {
                // The gain is a percentage, and 0 means no change. With 150, c = 1024 becomes 1536
                // and c6 = 48; larger results stop at 2016 so that c6 fits six bits.
                if (gain) c = std::min(c * unsigned(gain) / 100u, 2016u);
                c6 = c / 32;
            }
            switch (format) {
                case glyph_format::A8R8G8B8: {
                    // Six bits widen to eight as c6 * 4 + 3, so 63 gives 255 and 1 gives 7. The
                    // test is on c, not c6: green 1 with gain 50 leaves c = 16 and c6 = 0, which
                    // still gives alpha 3.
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
                    // Four bits of alpha drop the low two of c6: 63 gives 15, while 1 to 3 give a
                    // white texel with alpha 0.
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

// Tries the two-channel formats first, the one matching the antialiasing wish ahead of the other,
// then the four-channel ones. On failure out is left alone and the error of the last attempt is
// returned.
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
        // A device reporting success without a texture counts as a failure, so success always
        // comes with a texture in out.
        if (SUCCEEDED(hr)) hr = E_FAIL;
    }
    return hr;
}
