/*
 * Implements the font side of GDI on top of the text raster: fonts and device contexts are heap
 * objects kept in two maps, and a handle is simply the object's address. CreateFontIndirectA gets
 * a raster font and registers it, SelectObject points a DC at it, and the metrics calls read it
 * through the DC. One lock guards both maps and the selections; the metrics calls copy what they
 * need under it and compute after letting go. Font enumeration bypasses the maps and asks the
 * raster for its faces.
 */
#include "platform/gdiplus/wingdi.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/gdiplus/text_raster.h"
#include "platform/win32/backend_switch.h"
#include "platform/win32/results.h"
#include "platform/win32/window.h"

namespace win {

namespace backend {
namespace {
BackendSwitch<TextRaster, real_text_raster> g_raster;
}
TextRaster& text_raster() { return g_raster.get(); }
void set_text_raster(TextRaster* r) { g_raster.set(r); }
}  // namespace backend

// Compares field by field because bytes after the name's terminator may differ between equal
// fonts. Italic counts by raw value here, so 1 and 255 are different.
bool SameLogFont(const LOGFONTA& a, const LOGFONTA& b) {
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
           a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
           a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
           a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
           a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily &&
           std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

namespace {

struct GdiFont {
    // Kept as the caller gave it: GetObjectA returns it, and underline, strikeout and charset in
    // the text metrics come from here, not from the raster.
    LOGFONTA lf;
    std::shared_ptr<backend::RasterFont> raster;
};
struct GdiDc {
    // Not owned; g_fonts owns the font. Null stands for the stock font.
    GdiFont* font = nullptr;
};

// The DC's own font until one is selected; selecting it back clears the selection.
char g_stock_font_marker;
// Its address serves as a unique non-null handle. It isn't in g_fonts, so GetObjectA returns 0 for
// it.
HGDIOBJ const kStockFont = &g_stock_font_marker;

std::mutex g_lock;
std::unordered_map<const void*, std::unique_ptr<GdiFont>> g_fonts;
std::unordered_map<const void*, std::unique_ptr<GdiDc>> g_dcs;

// The caller must hold g_lock, and the pointer is good just while it does. Unknown handles give
// null.
GdiDc* FindDc(HDC dc) {
    auto it = g_dcs.find(dc);
    return it == g_dcs.end() ? nullptr : it->second.get();
}

std::shared_ptr<backend::RasterFont> SelectedFont(HDC dc, LOGFONTA* lf) {
    std::lock_guard<std::mutex> hold(g_lock);
    GdiDc* d = FindDc(dc);
    if (!d || !d->font) return nullptr;
    if (lf) *lf = d->font->lf;
    // Returning a shared pointer keeps the raster font alive for the caller even if another thread
    // deletes the GDI font right after the lock is released.
    return d->font->raster;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
LONG Round(double v) { return LONG(std::floor(v + 0.5)); }

TEXTMETRICA MakeTextMetrics(const backend::RasterFontMetrics& m, const LOGFONTA& lf) {
    TEXTMETRICA tm;
    tm.tmAscent = Round(m.ascent);
    tm.tmDescent = Round(m.descent);
    // Summed from the rounded parts so that the three values agree: 10.4 and 3.4 give 10 + 3 = 13,
    // where rounding the sum would give 14.
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - Round(m.em));
    tm.tmExternalLeading = 0;
    tm.tmAveCharWidth = m.ave_char_width;
    tm.tmMaxCharWidth = m.max_char_width;
    tm.tmWeight = m.weight;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = m.italic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    // Despite its name, TMPF_FIXED_PITCH is set for variable-pitch fonts; that is how Windows
    // defines the bit.
    tm.tmPitchAndFamily = BYTE((m.variable_pitch ? TMPF_FIXED_PITCH : 0) | TMPF_VECTOR | TMPF_TRUETYPE);
    tm.tmCharSet = lf.lfCharSet;
    return tm;
}

}  // namespace

HDC CreateCompatibleDC(HDC) {
    auto dc = std::make_unique<GdiDc>();
    // The handle is taken before the move, which leaves dc empty.
    HDC handle = reinterpret_cast<HDC>(dc.get());
    std::lock_guard<std::mutex> hold(g_lock);
    g_dcs.emplace(handle, std::move(dc));
    return handle;
}

BOOL DeleteDC(HDC dc) {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_dcs.erase(dc) ? TRUE : FALSE;
}

HDC GetDC(HWND hwnd) {
    if (hwnd && !IsWindow(hwnd)) return nullptr;
    // Each call makes a fresh DC that ReleaseDC destroys, so a selected font doesn't carry over to
    // the next GetDC of the same window.
    return CreateCompatibleDC(nullptr);
}

int ReleaseDC(HWND, HDC dc) { return DeleteDC(dc) ? 1 : 0; }

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard<std::mutex> hold(g_lock);
    GdiDc* d = FindDc(dc);
    if (!d) return nullptr;
    HGDIOBJ previous = d->font ? HGDIOBJ(d->font) : kStockFont;
    if (object == kStockFont) {
        d->font = nullptr;
        return previous;
    }
    auto it = g_fonts.find(object);
    // An unknown object leaves the current selection as it was.
    if (it == g_fonts.end()) return nullptr;
    d->font = it->second.get();
    return previous;
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_fonts.find(object);
    if (it == g_fonts.end()) return 0;
    // A null buffer asks for the size needed. Otherwise at most that many bytes are copied, and a
    // negative size copies none.
    if (!out) return int(sizeof(LOGFONTA));
    const int n = std::clamp(size, 0, int(sizeof(LOGFONTA)));
    std::memcpy(out, &it->second->lf, size_t(n));
    return n;
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_fonts.find(object);
    // Handles that aren't fonts are tried as regions, with g_lock still held during that call.
    if (it == g_fonts.end()) return window_detail::DeleteRegion(object) ? TRUE : FALSE;
    // A font still selected somewhere stays valid there until deselected, as
    // with GDI; here it is simply deselected.
    for (auto& [handle, dc] : g_dcs)
        if (dc->font == it->second.get()) dc->font = nullptr;
    // Erasing comes after the loop, since a DC still pointing at the font would otherwise be left
    // with a dangling pointer.
    g_fonts.erase(it);
    return TRUE;
}

int GetDeviceCaps(HDC, int index) {
    return (index == LOGPIXELSX || index == LOGPIXELSY) ? 96 : 0;
}

HFONT CreateFontIndirectA(const LOGFONTA* lf) {
    if (!lf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Opening a font can be slow, so it is done before g_lock is taken and doesn't hold up other
    // GDI calls.
    auto raster = backend::text_raster().CreateFont(*lf);
    if (!raster) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto font = std::make_unique<GdiFont>();
    font->lf = *lf;
    font->raster = std::move(raster);
    HFONT handle = reinterpret_cast<HFONT>(font.get());
    std::lock_guard<std::mutex> hold(g_lock);
    g_fonts.emplace(handle, std::move(font));
    return handle;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* tm) {
    LOGFONTA lf;
    auto raster = SelectedFont(dc, &lf);
    if (!raster || !tm) return FALSE;
    *tm = MakeTextMetrics(raster->Metrics(), lf);
    return TRUE;
}

UINT GetOutlineTextMetricsA(HDC dc, UINT cb, OUTLINETEXTMETRICA* otm) {
    LOGFONTA lf;
    auto raster = SelectedFont(dc, &lf);
    if (!raster) return 0;
    const backend::RasterFontMetrics& m = raster->Metrics();
    const std::string& family = m.family;
    const std::string& style = m.style;
    std::string full = family + (style.empty() || style == "Regular" ? "" : " " + style);
    // The family is stored twice, as family name and as face name. For "Arial" and "Bold" the
    // strings take 6 * 2 + 5 + 11 = 28 bytes after the structure.
    size_t need = sizeof(OUTLINETEXTMETRICA) + (family.size() + 1) * 2 + style.size() + 1 + full.size() + 1;
    // A null buffer or zero size is a query for the space needed, while a real buffer that is too
    // small gets 0 and is left alone.
    if (!otm || cb == 0) return UINT(need);
    if (cb < need) return 0;

    OUTLINETEXTMETRICA o;
    o.otmSize = UINT(need);
    o.otmTextMetrics = MakeTextMetrics(m, lf);
    // Uses the same 600 threshold by which the raster picks its bold style name.
    o.otmfsSelection = (m.italic ? 1u : 0u) | (m.weight >= 600 ? 0x20u : 0u);
    o.otmItalicAngle = m.italic ? -120 : 0;  // tenths of a degree
    o.otmsCharSlopeRun = m.italic ? 1 : 0;
    o.otmEMSquare = m.units_per_em;
    o.otmAscent = o.otmTextMetrics.tmAscent;
    o.otmDescent = -o.otmTextMetrics.tmDescent;
    // A negative gap counts as none. A gap of 200 units at em 20 with 1000 units per em gives 4
    // pixels.
    o.otmLineGap = UINT(std::max(0, m.line_gap_units) * m.em / std::max(1u, m.units_per_em) + 0.5);
    o.otmsCapEmHeight = UINT(Round(m.em * 0.7));
    o.otmsXHeight = UINT(Round(m.em * 0.5));
    // The y axis points up here, so the bottom edge is negative.
    o.otmrcFontBox = RECT{0, o.otmTextMetrics.tmAscent, o.otmTextMetrics.tmMaxCharWidth, -o.otmTextMetrics.tmDescent};
    o.otmMacAscent = o.otmAscent;
    o.otmMacDescent = o.otmDescent;
    o.otmMacLineGap = o.otmLineGap;
    o.otmusMinimumPPEM = 9;
    o.otmsStrikeoutSize = UINT(std::max<LONG>(1, Round(m.em / 20)));
    o.otmsStrikeoutPosition = Round(m.em * 0.3);
    o.otmsUnderscoreSize = int(o.otmsStrikeoutSize);
    o.otmsUnderscorePosition = -std::max<LONG>(1, Round(m.em / 10));

    char* base = reinterpret_cast<char*>(otm);
    size_t at = sizeof(OUTLINETEXTMETRICA);
    // Appends a string with its terminator and returns its offset from the start of the buffer,
    // which is what the name fields hold instead of real pointers. The order of the four calls
    // below sets the layout.
    auto put = [&](const std::string& s) {
        DWORD_PTR offset = at;
        std::memcpy(base + at, s.c_str(), s.size() + 1);
        at += s.size() + 1;
        return offset;
    };
    o.otmpFamilyName = put(family);
    o.otmpFaceName = put(family);
    o.otmpStyleName = put(style);
    o.otmpFullName = put(full);
    // The finished structure goes in last; it covers just the space before the strings, so they
    // stay intact.
    std::memcpy(otm, &o, sizeof(o));
    return UINT(need);
}

int EnumFontFamiliesExA(HDC, LOGFONTA* lf, FONTENUMPROCA proc, LPARAM param, DWORD) {
    if (!proc) return 0;
    int result = 1;
    // The list is a copy and g_lock isn't held, so the callback may itself call the GDI functions
    // here.
    for (const backend::RasterFace& face : backend::text_raster().Faces()) {
        if (lf) {
            // DEFAULT_CHARSET lets all charsets through, and an empty name all faces. A given name
            // must match exactly, including case.
            if (lf->lfCharSet != DEFAULT_CHARSET && lf->lfCharSet != face.charset) continue;
            if (lf->lfFaceName[0] && std::strncmp(lf->lfFaceName, face.face.c_str(), LF_FACESIZE) != 0) continue;
        }
        ENUMLOGFONTEXA e;
        e.elfLogFont.lfHeight = 16;
        e.elfLogFont.lfWeight = FW_NORMAL;
        e.elfLogFont.lfCharSet = face.charset;
        e.elfLogFont.lfOutPrecision = 3;
        e.elfLogFont.lfClipPrecision = 2;
        e.elfLogFont.lfQuality = 1;
        e.elfLogFont.lfPitchAndFamily = face.variable_pitch ? VARIABLE_PITCH : FIXED_PITCH;
        std::strncpy(e.elfLogFont.lfFaceName, face.face.c_str(), LF_FACESIZE - 1);
        std::strncpy(reinterpret_cast<char*>(e.elfFullName), face.face.c_str(), LF_FULLFACESIZE - 1);
        std::strncpy(reinterpret_cast<char*>(e.elfStyle), "Regular", LF_FACESIZE - 1);
        const char* script = face.charset == SHIFTJIS_CHARSET ? "Japanese" : "Western";
        std::strncpy(reinterpret_cast<char*>(e.elfScript), script, LF_FACESIZE - 1);
        // Nominal numbers rather than measurements, as no font is opened here; pitch and charset
        // are what varies from face to face.
        NEWTEXTMETRICEXA ntm;
        ntm.ntmTm.tm.tmHeight = 16;
        ntm.ntmTm.tm.tmAscent = 13;
        ntm.ntmTm.tm.tmDescent = 3;
        ntm.ntmTm.tm.tmAveCharWidth = 8;
        ntm.ntmTm.tm.tmMaxCharWidth = 16;
        ntm.ntmTm.tm.tmWeight = FW_NORMAL;
        ntm.ntmTm.tm.tmPitchAndFamily =
            BYTE((face.variable_pitch ? TMPF_FIXED_PITCH : 0) | TMPF_VECTOR | TMPF_TRUETYPE);
        ntm.ntmTm.tm.tmCharSet = face.charset;
        ntm.ntmTm.ntmSizeEM = 2048;
        ntm.ntmTm.ntmCellHeight = 2048;
        result = proc(&e.elfLogFont, &ntm.ntmTm.tm, TRUETYPE_FONTTYPE, param);
        // A zero from the callback stops the enumeration and becomes the result. If no face passes
        // the filter, the initial 1 is returned.
        if (result == 0) break;
    }
    return result;
}

}  // namespace win
