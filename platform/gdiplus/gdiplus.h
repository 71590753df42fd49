// GDI+-shaped text rasterising: fonts from LOGFONTA, memory bitmaps (16bpp
// RGB565 and 32bpp ARGB) with LockBits, graphics that fill, draw lines and
// draw and measure strings, brushes, pens and string formats.
//
// Coordinates are pixels (page unit and scale are kept but only pixel unit,
// scale 1 is used). Strings are UTF-16; each code point is one glyph; "\n"
// breaks a line and "\r" is ignored. Layout rectangles give the origin only:
// text neither wraps nor clips. The default format keeps em/6 of padding left
// of the first glyph (drawing, character ranges) and on both sides (measuring).
// Hint 1 draws one-bit glyphs with whole-pixel advances, hint 4 greyscale
// glyphs with fractional advances; no kerning.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdiplus/wingdi.h"

namespace win::backend {
class RasterFont;
}

namespace win::Gdiplus {

using REAL = float;
using ARGB = DWORD;
using PixelFormat = INT;
using LANGID = WORD;

enum Status : int {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
    ProfileNotFound = 21,
};
// "Ok", "Generic Error", ... "Profile Not Found"; "Unknown Status" otherwise.
const char* StatusName(int status);

enum Unit : int {
    UnitWorld = 0,
    UnitDisplay = 1,
    UnitPixel = 2,
    UnitPoint = 3,
    UnitInch = 4,
    UnitDocument = 5,
    UnitMillimeter = 6,
};

enum TextRenderingHint : int {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit = 1,
    TextRenderingHintSingleBitPerPixel = 2,
    TextRenderingHintAntiAliasGridFit = 3,
    TextRenderingHintAntiAlias = 4,
    TextRenderingHintClearTypeGridFit = 5,
};

enum FontStyle : int {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

inline constexpr PixelFormat PixelFormat16bppRGB565 = 0x21006;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x26200A;

inline constexpr UINT ImageLockModeRead = 1;
inline constexpr UINT ImageLockModeWrite = 2;
inline constexpr UINT ImageLockModeUserInputBuf = 4;

inline constexpr LANGID LANG_NEUTRAL = 0x0000;
inline constexpr LANGID LANG_NEUTRAL_DEFAULT = 0x0400;  // MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};
// Each successful start-up gives a new non-zero token.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

struct PointF {
    REAL X = 0, Y = 0;
    PointF() = default;
    PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct SizeF {
    REAL Width = 0, Height = 0;
};
struct Rect {
    INT X = 0, Y = 0, Width = 0, Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
};
struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    RectF() = default;
    RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
};
struct CharacterRange {
    INT First = 0, Length = 0;
    CharacterRange() = default;
    CharacterRange(INT first, INT length) : First(first), Length(length) {}
};

class Color {
public:
    Color() = default;
    explicit Color(ARGB argb) : argb_(argb) {}
    Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_((DWORD(a) << 24) | (DWORD(r) << 16) | (DWORD(g) << 8) | b) {}
    ARGB GetValue() const { return argb_; }
    BYTE GetA() const { return BYTE(argb_ >> 24); }
    BYTE GetR() const { return BYTE(argb_ >> 16); }
    BYTE GetG() const { return BYTE(argb_ >> 8); }
    BYTE GetB() const { return BYTE(argb_); }

private:
    ARGB argb_ = 0xFF000000u;
};

class Brush {
public:
    virtual ~Brush() = default;
    Status GetLastStatus() const { return Ok; }
    virtual ARGB ColorValue() const = 0;
};
class SolidBrush : public Brush {
public:
    explicit SolidBrush(const Color& c) : color_(c) {}
    Status GetColor(Color* c) const;
    Status SetColor(const Color& c);
    ARGB ColorValue() const override { return color_.GetValue(); }

private:
    Color color_;
};

class Pen {
public:
    explicit Pen(const Color& c, REAL width = 1.0f) : color_(c), width_(width) {}
    Status GetLastStatus() const { return Ok; }
    ARGB ColorValue() const { return color_.GetValue(); }
    REAL GetWidth() const { return width_; }

private:
    Color color_;
    REAL width_;
};

class StringFormat {
public:
    explicit StringFormat(INT flags = 0, LANGID language = LANG_NEUTRAL);
    Status SetMeasurableCharacterRanges(INT count, const CharacterRange* ranges);
    INT GetMeasurableCharacterRangeCount() const { return INT(ranges_.size()); }
    INT GetFormatFlags() const { return flags_; }
    LANGID GetLanguage() const { return language_; }
    Status GetLastStatus() const { return last_; }
    const std::vector<CharacterRange>& Ranges() const { return ranges_; }

private:
    INT flags_;
    LANGID language_;
    std::vector<CharacterRange> ranges_;
    Status last_ = Ok;
};

class Graphics;

class Font {
public:
    // A font of the face and size of the LOGFONTA (the DC only supplies the
    // 96 dpi); FontFamilyNotFound when the backend can make no face.
    Font(HDC dc, const LOGFONTA* lf);
    Status GetLastStatus() const { return last_; }
    BOOL IsAvailable() const { return raster_ != nullptr; }
    REAL GetSize() const;  // em in pixels
    Unit GetUnit() const;
    INT GetStyle() const;
    REAL GetHeight(const Graphics* graphics) const;  // line spacing in pixels
    REAL GetHeight(REAL dpi) const;
    Status GetLogFontA(const Graphics* graphics, LOGFONTA* lf) const;

    // For the layout code.
    const std::shared_ptr<backend::RasterFont>& Raster() const { return raster_; }

private:
    std::shared_ptr<backend::RasterFont> raster_;
    LOGFONTA logfont_;
    Status last_ = Ok;
};

struct BitmapData {
    UINT Width = 0;
    UINT Height = 0;
    INT Stride = 0;
    Gdiplus::PixelFormat PixelFormat = 0;
    void* Scan0 = nullptr;
    UINT_PTR Reserved = 0;
};

class Image {
public:
    virtual ~Image() = default;
    UINT GetWidth() const { return width_; }
    UINT GetHeight() const { return height_; }
    PixelFormat GetPixelFormat() const { return format_; }
    Status GetLastStatus() const { return last_; }

protected:
    UINT width_ = 0, height_ = 0;
    PixelFormat format_ = 0;
    Status last_ = Ok;
};

class Bitmap : public Image {
public:
    // 16bppRGB565 or 32bppARGB, zero-filled (black); other formats and
    // sizes outside 1..32767 give InvalidParameter.
    Bitmap(INT width, INT height, PixelFormat format);
    // The locked rows are the bitmap's own (Stride its pitch); the format must
    // be the bitmap's. One lock at a time (WrongState otherwise).
    Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data);
    Status UnlockBits(BitmapData* data);

    // For the drawing code.
    uint8_t* Row(int y) { return pixels_.data() + size_t(y) * size_t(stride_); }
    int Stride() const { return stride_; }
    bool Locked() const { return locked_; }

private:
    std::vector<uint8_t> pixels_;
    int stride_ = 0;
    bool locked_ = false;
};

class Region {
public:
    Region() = default;
    Status GetBounds(RectF* rect, const Graphics* graphics) const;
    BOOL IsEmpty(const Graphics* graphics) const { return empty_; }

    void SetBounds(const RectF& r, bool empty) {
        bounds_ = r;
        empty_ = empty;
    }

private:
    RectF bounds_;
    bool empty_ = true;
};

class Graphics {
public:
    // Measuring only: drawing on a DC draws nothing.
    explicit Graphics(HDC dc);
    explicit Graphics(Image* image);
    static Graphics* FromImage(Image* image) { return new Graphics(image); }

    Status GetLastStatus() const { return last_; }
    Status SetTextRenderingHint(TextRenderingHint hint);
    TextRenderingHint GetTextRenderingHint() const { return hint_; }
    Status SetPageUnit(Unit unit);
    Status SetPageScale(REAL scale);
    Unit GetPageUnit() const { return unit_; }
    REAL GetPageScale() const { return scale_; }
    REAL GetDpiY() const { return 96.0f; }
    void Flush() {}

    Status Clear(const Color& color);
    Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
    Status FillRectangle(const Brush* brush, const RectF& rect);
    Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
    // The image's pixels copied unscaled with their top-left corner at
    // (x, y), clipped to the target; both 32bppARGB (else NotImplemented).
    Status DrawImage(Image* image, INT x, INT y);
    Status DrawString(const WCHAR* text, INT length, const Font* font, const PointF& origin, const Brush* brush);
    Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                      const StringFormat* format, const Brush* brush);
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                         const StringFormat* format, RectF* bounding_box, INT* code_points_fitted = nullptr,
                         INT* lines_filled = nullptr);
    Status MeasureString(const WCHAR* text, INT length, const Font* font, const PointF& origin,
                         const StringFormat* format, RectF* bounding_box);
    // One region per measurable range of the format (region_count must be at
    // least their number); a range of only white space gives an empty region.
    Status MeasureCharacterRanges(const WCHAR* text, INT length, const Font* font, const RectF& layout,
                                  const StringFormat* format, INT region_count, Region* regions);

private:
    Status Fail(Status s) { return last_ = s; }
    void BlendPixel(int x, int y, ARGB color, unsigned coverage);

    Bitmap* target_ = nullptr;
    TextRenderingHint hint_ = TextRenderingHintSystemDefault;
    Unit unit_ = UnitDisplay;
    REAL scale_ = 1.0f;
    Status last_ = Ok;
};

}  // namespace win::Gdiplus
