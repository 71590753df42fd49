/*
 * Draws and measures text and simple shapes on memory bitmaps, with glyphs supplied by the raster
 * that backend::text_raster() returns. GdiplusStartup has to succeed before a Font or Bitmap is
 * built, since both check the start-up count and keep a failure in their last status. Text passes
 * through CodePoints and LayOut, and drawing, measuring and character ranges all read the
 * resulting Layout, so they agree on positions. Glyphs, lines and translucent fills reach the
 * pixels through BlendPixel, while Clear, opaque fills and DrawImage write rows directly. Graphics
 * only borrows its bitmap, which must outlive it.
 */
#include "platform/gdiplus/gdiplus.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/gdiplus/text_raster.h"

namespace win::Gdiplus {

namespace {

// Guards both the start-up count and the next token.
std::mutex g_startup_lock;
int g_startups = 0;
// Starts at 1 because GdiplusShutdown ignores a zero token.
ULONG_PTR g_next_token = 1;

bool Started() {
    std::lock_guard<std::mutex> hold(g_startup_lock);
    return g_startups > 0;
}

// UTF-16 to code points; a lone surrogate stands for itself.
std::vector<char32_t> CodePoints(const WCHAR* text, INT length) {
    std::vector<char32_t> out;
    if (!text) return out;
    // A negative length means the text ends at its first zero unit.
    if (length < 0) {
        length = 0;
        while (text[length]) ++length;
    }
    out.reserve(size_t(length));
    for (INT i = 0; i < length; ++i) {
        char32_t c = text[i];
        // The i + 1 < length test keeps a high surrogate at the very end from reading past the
        // text. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        out.push_back(c);
    }
    return out;
}

// Used to leave blanks out of character ranges; drawing and layout treat these characters like the
// rest.
bool IsWhite(char32_t c) {
    return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B);
}

// One glyph of a laid-out string: its pen position relative to the layout
// origin (padding included) and its advance.
struct Placed {
    char32_t ch;
    // Counts the skipped "\r" and "\n" too, so it can be compared directly with the First and
    // Length of a CharacterRange.
    size_t index;  // in code points
    double x;
    int line;
    double advance;
};

// line_widths leaves the padding out and has one entry per line, at least one even for empty text.
struct Layout {
    std::vector<Placed> glyphs;
    std::vector<double> line_widths;
    double pad = 0;
    double line_height = 0;
};

Layout LayOut(const std::vector<char32_t>& cps, const Font& font, bool grid_fit) {
    Layout l;
    backend::RasterFont& raster = *font.Raster();
    l.pad = raster.Metrics().em / 6.0;
    l.line_height = raster.Metrics().line_height;
    double pen = 0;
    int line = 0;
    l.line_widths.push_back(0);
    for (size_t i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        if (c == '\r') continue;
        if (c == '\n') {
            pen = 0;
            ++line;
            l.line_widths.push_back(0);
            continue;
        }
        double adv = raster.Advance(c, grid_fit);
        l.glyphs.push_back(Placed{c, i, l.pad + pen, line, adv});
        pen += adv;
        // Taken after every glyph, so trailing spaces widen the line.
        l.line_widths[size_t(line)] = pen;
    }
    return l;
}

// The system default hint counts as grid-fitted, so a Graphics whose hint was never set uses
// whole-pixel advances where the raster rounds them.
bool GridFit(TextRenderingHint h) {
    return h == TextRenderingHintSingleBitPerPixelGridFit || h == TextRenderingHintAntiAliasGridFit ||
           h == TextRenderingHintClearTypeGridFit || h == TextRenderingHintSystemDefault;
}
bool Mono(TextRenderingHint h) {
    return h == TextRenderingHintSingleBitPerPixelGridFit || h == TextRenderingHintSingleBitPerPixel;
}

}  // namespace

const char* StatusName(int status) {
    static const char* const kNames[] = {
        "Ok", "Generic Error", "Invalid Parameter", "Out Of Memory", "Object Busy", "Insufficient Buffer",
        "Not Implemented", "Win32 Error", "Wrong State", "Aborted", "File Not Found", "Value Overflow",
        "Access Denied", "Unknown Image Format", "Font Family Not Found", "Font Style Not Found",
        "Not True Type Font", "Unsupported Gdiplus Version", "Gdiplus Not Initialized", "Property Not Found",
        "Property Not Supported", "Profile Not Found",
    };
    if (status < 0 || status > 21) return "Unknown Status";
    return kNames[status];
}

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
    if (!token || !input) return InvalidParameter;
    if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
    // The backend starts first, and its error status is passed on with the count and the token
    // left untouched.
    int s = backend::text_raster().Startup();
    if (s != Ok) return Status(s);
    std::lock_guard<std::mutex> hold(g_startup_lock);
    ++g_startups;
    *token = g_next_token++;
    if (output) *output = GdiplusStartupOutput{};
    return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
    if (!token) return;
    {
        std::lock_guard<std::mutex> hold(g_startup_lock);
        // A shutdown without a matching start-up stops here, so the count cannot go below zero and
        // the backend sees no extra Shutdown.
        if (g_startups == 0) return;
        --g_startups;
    }
    // Called once the lock is released, and once per counted start-up rather than only for the
    // last one.
    backend::text_raster().Shutdown();
}

Status SolidBrush::GetColor(Color* c) const {
    if (!c) return InvalidParameter;
    *c = color_;
    return Ok;
}
Status SolidBrush::SetColor(const Color& c) {
    color_ = c;
    return Ok;
}

StringFormat::StringFormat(INT flags, LANGID language) : flags_(flags), language_(language) {}

Status StringFormat::SetMeasurableCharacterRanges(INT count, const CharacterRange* ranges) {
    // At most 32 ranges are taken. A refused call keeps the earlier ranges, while a count of 0
    // clears them.
    if (count < 0 || count > 32 || (count > 0 && !ranges)) return last_ = InvalidParameter;
    ranges_.assign(ranges, ranges + count);
    return last_ = Ok;
}

// ---------------------------------------------------------------- Font

Font::Font(HDC, const LOGFONTA* lf) {
    if (!lf) {
        last_ = InvalidParameter;
        return;
    }
    // Checked before the backend is asked, so no font is created ahead of start-up.
    if (!Started()) {
        last_ = GdiplusNotInitialized;
        return;
    }
    logfont_ = *lf;
    raster_ = backend::text_raster().CreateFont(*lf);
    if (!raster_) {
        last_ = FontFamilyNotFound;
        return;
    }
    // Stored as a negative em height whatever the caller passed, so GetLogFontA reports the real
    // size: an em of 15.6 becomes -16.
    logfont_.lfHeight = -LONG(std::floor(raster_->Metrics().em + 0.5));
}

REAL Font::GetSize() const { return raster_ ? REAL(raster_->Metrics().em) : 0.0f; }

// A font that failed to load reports UnitWorld.
Unit Font::GetUnit() const { return raster_ && !raster_->Metrics().world_unit ? UnitPixel : UnitWorld; }

INT Font::GetStyle() const {
    if (!raster_) return FontStyleRegular;
    INT s = 0;
    if (logfont_.lfWeight >= 600) s |= FontStyleBold;
    if (logfont_.lfItalic) s |= FontStyleItalic;
    if (logfont_.lfUnderline) s |= FontStyleUnderline;
    if (logfont_.lfStrikeOut) s |= FontStyleStrikeout;
    return s;
}

REAL Font::GetHeight(const Graphics*) const { return raster_ ? REAL(raster_->Metrics().line_height) : 0.0f; }

REAL Font::GetHeight(REAL dpi) const {
    // The raster's line height is taken as being at 96 dpi: 16 becomes 24 at 144 dpi.
    return raster_ ? REAL(raster_->Metrics().line_height * dpi / 96.0) : 0.0f;
}

Status Font::GetLogFontA(const Graphics*, LOGFONTA* lf) const {
    if (!lf) return InvalidParameter;
    // A font without a raster hands back the reason its construction failed and leaves the output
    // alone.
    if (!raster_) return last_ == Ok ? GenericError : last_;
    *lf = logfont_;
    return Ok;
}

// ---------------------------------------------------------------- Bitmap

Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
        (format != PixelFormat16bppRGB565 && format != PixelFormat32bppARGB)) {
        last_ = InvalidParameter;
        return;
    }
    if (!Started()) {
        last_ = GdiplusNotInitialized;
        return;
    }
    int bpp = format == PixelFormat32bppARGB ? 4 : 2;
    // Rows are padded to a multiple of 4 bytes: three RGB565 pixels take 6 bytes and get a stride
    // of 8.
    stride_ = (width * bpp + 3) & ~3;
    try {
        // The largest allowed 32bpp size needs almost 4 GiB, so a failed allocation is turned into
        // a status instead of an exception.
        pixels_.assign(size_t(stride_) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        last_ = OutOfMemory;
        stride_ = 0;
        return;
    }
    // Set only after the allocation worked, so a failed bitmap has zero size and format.
    width_ = UINT(width);
    height_ = UINT(height);
    format_ = format;
}

Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
    if (!data || pixels_.empty()) return InvalidParameter;
    if (locked_) return WrongState;
    // Pixels are never converted, as the caller works on the bitmap's own memory.
    if (format != format_) return NotImplemented;
    if (flags & ImageLockModeUserInputBuf) return NotImplemented;
    Rect r = rect ? *rect : Rect(0, 0, INT(width_), INT(height_));
    if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > INT(width_) ||
        r.Y + r.Height > INT(height_))
        return InvalidParameter;
    int bpp = format_ == PixelFormat32bppARGB ? 4 : 2;
    data->Width = UINT(r.Width);
    data->Height = UINT(r.Height);
    data->Stride = stride_;
    data->PixelFormat = format_;
    // Points at the rectangle's first pixel, but the stride stays that of the whole bitmap. For
    // (2, 3) in an RGB565 bitmap 100 wide the offset is 3 * 200 + 2 * 2 = 604.
    data->Scan0 = Row(r.Y) + size_t(r.X) * size_t(bpp);
    data->Reserved = 0;
    locked_ = true;
    return Ok;
}

Status Bitmap::UnlockBits(BitmapData* data) {
    if (!data) return InvalidParameter;
    if (!locked_) return WrongState;
    // Nothing is copied back, because writes through Scan0 went straight into the bitmap; data is
    // only checked for null.
    locked_ = false;
    return Ok;
}

Status Region::GetBounds(RectF* rect, const Graphics*) const {
    if (!rect) return InvalidParameter;
    *rect = empty_ ? RectF() : bounds_;
    return Ok;
}

// ---------------------------------------------------------------- Graphics

Graphics::Graphics(HDC) {}

// For anything but a valid Bitmap the target stays null: the error is kept in the last status, and
// drawing calls with valid arguments then return Ok without drawing.
Graphics::Graphics(Image* image) {
    auto* bitmap = dynamic_cast<Bitmap*>(image);
    if (!bitmap || bitmap->GetLastStatus() != Ok) {
        last_ = InvalidParameter;
        return;
    }
    target_ = bitmap;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
    // Fail stores the status as well as returning it, and later successes do not clear it, so
    // GetLastStatus gives the most recent failure.
    if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit) return Fail(InvalidParameter);
    hint_ = hint;
    return Ok;
}

Status Graphics::SetPageUnit(Unit unit) {
    if (unit < UnitWorld || unit > UnitMillimeter || unit == UnitWorld) return Fail(InvalidParameter);
    unit_ = unit;
    return Ok;
}

Status Graphics::SetPageScale(REAL scale) {
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0)) return Fail(InvalidParameter);
    scale_ = scale;
    return Ok;
}

// Mixes one pixel towards the colour by its alpha times the coverage. Pixels outside the target
// are dropped here, so lines and glyphs may run over the edges without clipping of their own.
void Graphics::BlendPixel(int x, int y, ARGB color, unsigned coverage) {
    if (!target_ || x < 0 || y < 0 || x >= INT(target_->GetWidth()) || y >= INT(target_->GetHeight())) return;
    // Alpha 128 at full coverage gives 32640 out of 65025, about half: a channel going from 0 to
    // 255 ends at 128.
    unsigned a = (color >> 24) * coverage;  // 0 .. 255*255
    if (a == 0) return;
    const unsigned kMax = 255u * 255u;
    auto mix = [&](unsigned dst, unsigned src, unsigned full) -> unsigned {
        // dst + (src - dst) * a / kMax, rounded to nearest
        double v = double(dst) + (double(src) - double(dst)) * double(a) / double(kMax);
        unsigned r = unsigned(std::floor(v + 0.5));
        return std::min(r, full);
    };
    uint8_t* row = target_->Row(y);
    if (target_->GetPixelFormat() == PixelFormat16bppRGB565) {
        uint16_t p;
        std::memcpy(&p, row + x * 2, 2);
        // The source channel is scaled down to the 5 or 6 bits of the target before mixing: red
        // 200 becomes 200 * 31 / 255 = 24.
        unsigned r = mix((p >> 11) & 31, ((color >> 16) & 255) * 31 / 255, 31);
        unsigned g = mix((p >> 5) & 63, ((color >> 8) & 255) * 63 / 255, 63);
        unsigned b = mix(p & 31, (color & 255) * 31 / 255, 31);
        p = uint16_t((r << 11) | (g << 5) | b);
        std::memcpy(row + x * 2, &p, 2);
    } else {
        uint32_t p;
        std::memcpy(&p, row + x * 4, 4);
        unsigned r = mix((p >> 16) & 255, (color >> 16) & 255, 255);
        unsigned g = mix((p >> 8) & 255, (color >> 8) & 255, 255);
        unsigned b = mix(p & 255, color & 255, 255);
        // Alpha moves towards 255, not towards the colour's own alpha, so drawing over a
        // transparent pixel makes it more opaque.
        unsigned al = mix(p >> 24, 255, 255);
        p = (al << 24) | (r << 16) | (g << 8) | b;
        std::memcpy(row + x * 4, &p, 4);
    }
}

Status Graphics::Clear(const Color& color) {
    // A Graphics made from a DC has no target, and drawing on it succeeds without effect.
    if (!target_) return Ok;
    if (target_->Locked()) return Fail(WrongState);
    ARGB c = color.GetValue();
    // Packs the colour once for all pixels: 0xFF8000 scales to red 31, green 31 and blue 0, which
    // is 0xFBE0.
    uint16_t p565 = uint16_t(((((c >> 16) & 255) * 31 / 255) << 11) | ((((c >> 8) & 255) * 63 / 255) << 5) |
                             ((c & 255) * 31 / 255));
    for (INT y = 0; y < INT(target_->GetHeight()); ++y) {
        uint8_t* row = target_->Row(y);
        // Pixels are replaced, not blended, so a 32bpp bitmap takes the colour's alpha as it is.
        // Clearing to a transparent colour really empties it, whereas a fill with alpha 0 changes
        // nothing.
        for (INT x = 0; x < INT(target_->GetWidth()); ++x) {
            if (target_->GetPixelFormat() == PixelFormat16bppRGB565)
                std::memcpy(row + x * 2, &p565, 2);
            else
                std::memcpy(row + x * 4, &c, 4);
        }
    }
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
    if (!brush) return Fail(InvalidParameter);
    if (width < 0 || height < 0) return Fail(InvalidParameter);
    if (!target_) return Ok;
    ARGB c = brush->ColorValue();
    // The rectangle is cut to the target: x = -3 with width 10 fills columns 0 to 6. One that lies
    // fully outside leaves the loops empty.
    INT x0 = std::max(0, x), y0 = std::max(0, y);
    INT x1 = std::min<INT>(INT(target_->GetWidth()), x + width);
    INT y1 = std::min<INT>(INT(target_->GetHeight()), y + height);
    // Gives the same pixels as BlendPixel at full alpha and coverage, without the arithmetic for
    // each pixel.
    if ((c >> 24) == 255) {
        // An opaque brush gives every pixel it covers the brush's own value,
        // whatever was there: the value is made once.
        const bool rgb565 = target_->GetPixelFormat() == PixelFormat16bppRGB565;
        const uint16_t p565 = uint16_t(((((c >> 16) & 255) * 31 / 255) << 11) | ((((c >> 8) & 255) * 63 / 255) << 5) |
                                       ((c & 255) * 31 / 255));
        for (INT yy = y0; yy < y1; ++yy) {
            uint8_t* row = target_->Row(yy);
            for (INT xx = x0; xx < x1; ++xx) {
                if (rgb565) std::memcpy(row + xx * 2, &p565, 2);
                else std::memcpy(row + xx * 4, &c, 4);
            }
        }
        return Ok;
    }
    for (INT yy = y0; yy < y1; ++yy)
        for (INT xx = x0; xx < x1; ++xx) BlendPixel(xx, yy, c, 255);
    return Ok;
}

Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
    // The edges are rounded, not the size, so neighbours leave no gap: a rectangle ending at 1.6
    // and one starting there both put that edge at 2.
    INT x0 = INT(std::floor(r.X + 0.5f)), y0 = INT(std::floor(r.Y + 0.5f));
    INT x1 = INT(std::floor(r.X + r.Width + 0.5f)), y1 = INT(std::floor(r.Y + r.Height + 0.5f));
    return FillRectangle(brush, x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
    auto* source = dynamic_cast<Bitmap*>(image);
    if (!source) return Fail(InvalidParameter);
    if (!target_) return Ok;
    // Rows are copied byte for byte, alpha included and without blending, which works only when
    // both sides are 32bpp.
    if (source->GetPixelFormat() != PixelFormat32bppARGB || target_->GetPixelFormat() != PixelFormat32bppARGB)
        return Fail(NotImplemented);
    const INT x0 = std::max(0, x), y0 = std::max(0, y);
    const INT x1 = std::min<INT>(INT(target_->GetWidth()), x + INT(source->GetWidth()));
    const INT y1 = std::min<INT>(INT(target_->GetHeight()), y + INT(source->GetHeight()));
    // Source positions are offset by the clipped part: with x = -5, target column 0 takes source
    // column 5. The x1 > x0 test keeps a negative width from becoming a huge size_t.
    for (INT yy = y0; yy < y1; ++yy)
        if (x1 > x0) std::memcpy(target_->Row(yy) + x0 * 4, source->Row(yy - y) + (x0 - x) * 4, size_t(x1 - x0) * 4);
    return Ok;
}

// Steps along the line with an integer error term and one blended pixel per step; the pen's width
// plays no part.
Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
    if (!pen) return Fail(InvalidParameter);
    if (!target_) return Ok;
    // dy is held negative so that one error term serves both axes. From (0, 0) to (4, 2), dx = 4,
    // dy = -2 and err starts at 2, which draws (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
    INT dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    INT sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    INT err = dx + dy;
    // Each pass draws one pixel, so this bound also ends lines longer than 70000 pixels early.
    for (int guard = 0; guard < 70000; ++guard) {
        BlendPixel(x1, y1, pen->ColorValue(), 255);
        if (x1 == x2 && y1 == y2) break;
        INT e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
    return Ok;
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush) {
    return DrawString(text, length, font, RectF(origin.X, origin.Y, 0, 0), nullptr, brush);
}

Status Graphics::DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                            const StringFormat*, const Brush* brush) {
    // A length of -1 stands for zero-terminated text; anything lower is refused.
    if (!text || !font || !brush || length < -1) return Fail(InvalidParameter);
    if (!font->Raster()) return Fail(InvalidParameter);
    if (!target_) return Ok;
    if (target_->Locked()) return Fail(WrongState);
    auto cps = CodePoints(text, length);
    Layout l = LayOut(cps, *font, GridFit(hint_));
    backend::RasterFont& raster = *font->Raster();
    bool mono = Mono(hint_);
    ARGB color = brush->ColorValue();
    backend::GlyphCoverage g;
    for (const Placed& p : l.glyphs) {
        // A glyph that cannot be rendered is left out, but its advance is already in the layout,
        // so the following glyphs keep their places.
        if (!raster.Render(p.ch, mono, &g)) continue;
        double baseline = layout.Y + p.line * l.line_height + raster.Metrics().ascent;
        int ox = int(std::floor(layout.X + p.x + 0.5)) + g.left;
        int oy = int(std::floor(baseline + 0.5)) - g.top;
        for (int row = 0; row < g.rows; ++row)
            for (int col = 0; col < g.width; ++col) {
                unsigned cov = g.coverage[size_t(row) * size_t(g.width) + size_t(col)];
                // One-bit hints draw a pixel fully or not at all, even if the raster returned grey
                // levels.
                if (mono) cov = cov >= 128 ? 255 : 0;
                if (cov) BlendPixel(ox + col, oy + row, color, cov);
            }
    }
    return Ok;
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                               const StringFormat*, RectF* box, INT* fitted, INT* lines) {
    if (!text || !font || !box || length < -1) return Fail(InvalidParameter);
    if (!font->Raster()) return Fail(InvalidParameter);
    auto cps = CodePoints(text, length);
    Layout l = LayOut(cps, *font, GridFit(hint_));
    double width = 0;
    // The box is as wide as the widest line, not the last one.
    for (double w : l.line_widths) width = std::max(width, w);
    // Lines that hold nothing at the end still count once a break made them.
    int line_count = cps.empty() ? 0 : int(l.line_widths.size());
    box->X = layout.X;
    box->Y = layout.Y;
    // The padding counts on both sides: em 12 with a widest line of 12 gives 12 + 2 * 2 = 16.
    // Empty text has no width, not even padding.
    box->Width = cps.empty() ? 0.0f : REAL(width + 2 * l.pad);
    box->Height = REAL(line_count * l.line_height);
    // Nothing is cut off by the layout rectangle, so the whole text fits; line breaks count, and a
    // surrogate pair counts as one.
    if (fitted) *fitted = INT(cps.size());
    if (lines) *lines = line_count;
    return Ok;
}

Status Graphics::MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                               const StringFormat* format, RectF* box) {
    return MeasureString(text, length, font, RectF(origin.X, origin.Y, 0, 0), format, box);
}

// Gives each range one box around its visible glyphs, at the positions DrawString would use for
// the same layout origin and hint, before rounding to pixels. Ranges count code points, not UTF-16
// units.
Status Graphics::MeasureCharacterRanges(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                                        const StringFormat* format, INT region_count, Region* regions) {
    if (!text || !font || !format || !regions || length < -1) return Fail(InvalidParameter);
    if (!font->Raster()) return Fail(InvalidParameter);
    const auto& ranges = format->Ranges();
    if (region_count < INT(ranges.size())) return Fail(InvalidParameter);
    auto cps = CodePoints(text, length);
    // All ranges are checked before the first region is written, so a bad one leaves every region
    // as it was.
    for (const CharacterRange& r : ranges)
        if (r.First < 0 || r.Length < 0 || size_t(r.First) + size_t(r.Length) > cps.size())
            return Fail(InvalidParameter);
    Layout l = LayOut(cps, *font, GridFit(hint_));
    for (size_t k = 0; k < ranges.size(); ++k) {
        const CharacterRange& r = ranges[k];
        bool any = false;
        double x0 = 0, x1 = 0;
        int line0 = 0, line1 = 0;
        for (const Placed& p : l.glyphs) {
            // Blanks inside the range do not stretch the box: for " ab " it runs from the left of
            // a to the right of b.
            if (p.index < size_t(r.First) || p.index >= size_t(r.First + r.Length) || IsWhite(p.ch)) continue;
            if (!any) {
                x0 = p.x;
                x1 = p.x + p.advance;
                line0 = line1 = p.line;
                any = true;
            } else {
                // A range over several lines gets a single box, from its leftmost to its rightmost
                // glyph on any of them.
                x0 = std::min(x0, p.x);
                x1 = std::max(x1, p.x + p.advance);
                line0 = std::min(line0, p.line);
                line1 = std::max(line1, p.line);
            }
        }
        if (!any) {
            regions[k].SetBounds(RectF(), true);
            continue;
        }
        regions[k].SetBounds(RectF(REAL(layout.X + x0), REAL(layout.Y + line0 * l.line_height), REAL(x1 - x0),
                                   REAL((line1 - line0 + 1) * l.line_height)),
                             false);
    }
    return Ok;
}

}  // namespace win::Gdiplus
