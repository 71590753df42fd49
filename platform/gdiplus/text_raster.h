// The backend under GDI text and GDI+: faces by LOGFONTA, their metrics, glyph
// advances and coverage bitmaps. The real one reads installed fonts through
// FreeType and fontconfig; the fake has fixed metrics and box glyphs.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdiplus/wingdi.h"

namespace win::backend {

// Pixel metrics of one face at one size.
struct RasterFontMetrics {
    double em = 0;           // pixels per em (GDI+ font size)
    double ascent = 0;       // above the baseline
    double descent = 0;      // below the baseline
    double line_height = 0;  // GDI+ GetHeight: ascent + descent
    int ave_char_width = 0;
    int max_char_width = 0;
    bool variable_pitch = true;
    bool world_unit = true;  // the GDI+ font reports UnitWorld (else UnitPixel)
    int weight = 400;
    bool italic = false;
    unsigned units_per_em = 2048;
    int ascender_units = 0;   // design units, positive up
    int descender_units = 0;  // design units, negative
    int line_gap_units = 0;
    std::string family;  // CP932 face name the DC reports
    std::string style;   // "Regular", "Bold", ...
};

// One glyph's coverage, 0 to 255, rows top first; left and top place its top
// left pixel relative to the pen on the baseline (top = rows above it).
struct GlyphCoverage {
    int left = 0;
    int top = 0;
    int width = 0;
    int rows = 0;
    std::vector<uint8_t> coverage;
};

class RasterFont {
public:
    virtual ~RasterFont() = default;
    virtual const RasterFontMetrics& Metrics() const = 0;
    // Horizontal advance in pixels; grid_fit rounds it to whole pixels.
    virtual double Advance(char32_t ch, bool grid_fit) = 0;
    // mono: coverage only 0 or 255. False when the glyph cannot be rendered.
    virtual bool Render(char32_t ch, bool mono, GlyphCoverage* out) = 0;
};

struct RasterFace {
    std::string face;  // CP932
    BYTE charset = 0;
    bool variable_pitch = true;
};

class TextRaster {
public:
    virtual ~TextRaster() = default;
    // A GDI+ Status value (0 = Ok).
    virtual int Startup() = 0;
    // Starts what Startup does (the font configuration) on a thread of its
    // own, so that a later Startup finds it done.
    virtual void Prepare() {}
    // Opens the font of lf, with the advances and glyphs of the printable
    // ASCII range, on a thread of its own, so that a later CreateFont of the
    // same font (face, height, weight, italic) finds it ready. One font per
    // run; later calls do nothing.
    virtual void PrepareFont(const LOGFONTA&) {}
    virtual void Shutdown() = 0;
    // Null when no face can be made.
    virtual std::shared_ptr<RasterFont> CreateFont(const LOGFONTA& lf) = 0;
    virtual std::vector<RasterFace> Faces() = 0;
};

TextRaster& text_raster();
void set_text_raster(TextRaster* r);  // nullptr restores the real backend
TextRaster& real_text_raster();

}  // namespace win::backend
