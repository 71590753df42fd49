/*
 * Draws a line of text with the program's own font into a coverage picture in memory, then finds
 * that shape on a captured frame. DrawWithProgramFont installs a font device for the length of one
 * call; the glyph textures that device hands out write into a canvas they share with it. The
 * canvas gets its size between measuring and drawing. CropToCoverage cuts the result to its ink
 * and records the offset from the drawing point, which FindDrawnText uses to turn a matching box
 * back into that point.
 */
#include "tests/support/drawn_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "media/text/d3d_font.h"
#include "media/text/font_device.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/win32/text.h"

namespace testsupport {

namespace {

// The memory the glyphs are drawn into: the coverage of each pixel.
struct Canvas {
    // Both stay 0 until the text has been measured, and a draw before that is clipped to nothing.
    int width = 0, height = 0;
    std::vector<uint8_t> coverage;
    // Counts draws that leave no ink as well, so a failure message can tell a font that never drew
    // from one that drew blank or outside.
    int draws = 0;
};

// A glyph texture of A8L8 texels whose draws land on the canvas, each
// pixel taking the texel under its centre (the glyphs are drawn at their
// own size), its alpha scaled by the colour's.
class CanvasGlyphTexture final : public glyph_texture_t {
public:
    CanvasGlyphTexture(int size, std::shared_ptr<Canvas> canvas)
        : size_(size), texels_(size_t(size) * size_t(size), 0), canvas_(std::move(canvas)) {}
    uint32_t format() const override { return glyph_format::A8L8; }
    int width() const override { return size_; }
    int height() const override { return size_; }
    // Gives direct access to the texels, so unlock has nothing to copy back. A null rectangle
    // means the whole texture, and the pitch is in bytes, two per texel: a size of 256 gives 512.
    win::HRESULT lock(const win::RECT* r, void** bits, int* pitch) override {
        const win::RECT whole{0, 0, size_, size_};
        const win::RECT& rect = r ? *r : whole;
        if (rect.left < 0 || rect.top < 0 || rect.right > size_ || rect.bottom > size_) return win::D3DERR_INVALIDCALL;
        *bits = texels_.data() + size_t(rect.top) * size_t(size_) + size_t(rect.left);
        *pitch = size_ * 2;
        return 0;
    }
    win::HRESULT unlock() override { return 0; }
    win::HRESULT draw(const float_rect_t& s, const float_rect_t& d, uint32_t colour) override {
        Canvas& c = *canvas_;
        ++c.draws;
        const float dw = d.right - d.left, dh = d.bottom - d.top;
        // Written as a negation so that a NaN size is turned away too; dw and dh are divisors
        // below.
        if (!(dw > 0) || !(dh > 0)) return 0;
        const unsigned alpha = colour >> 24;
        // Rounding outward takes in every pixel the rectangle touches, and the clamp keeps the
        // writes inside the canvas.
        const int top = std::max(0, int(std::floor(d.top))), bottom = std::min(c.height, int(std::ceil(d.bottom)));
        const int left = std::max(0, int(std::floor(d.left))), right = std::min(c.width, int(std::ceil(d.right)));
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                // The right and bottom edges are exclusive, so two glyphs that share an edge do
                // not both claim a pixel. With d.right = 20.5, pixel 20 has its centre at 20.5 and
                // is left out.
                if (cx < d.left || cx >= d.right || cy < d.top || cy >= d.bottom) continue;
                // With d from 10 to 18 and s from 0 to 8, pixel 12 has its centre at 12.5 and
                // takes texel 2.
                const int u = int(std::floor(s.left + (cx - d.left) * (s.right - s.left) / dw));
                const int v = int(std::floor(s.top + (cy - d.top) * (s.bottom - s.top) / dh));
                if (u < 0 || v < 0 || u >= size_ || v >= size_) continue;
                // The high byte of an A8L8 texel is its alpha. A texel alpha of 200 under a colour
                // alpha of 128 gives 200 * 128 / 255 = 100.
                const unsigned a = unsigned(texels_[size_t(v) * size_t(size_) + size_t(u)] >> 8) * alpha / 255u;
                uint8_t& p = c.coverage[size_t(y) * size_t(c.width) + size_t(x)];
                // Keeping the larger value stops a glyph's empty margin from erasing the neighbour
                // it overlaps.
                p = uint8_t(std::max<unsigned>(p, a));
            }
        return 0;
    }

private:
    int size_;
    std::vector<uint16_t> texels_;
    // Shared ownership keeps the canvas valid for a texture that outlives the device.
    std::shared_ptr<Canvas> canvas_;
};

// The font device over the canvas: glyph textures of A8L8 only (the fonts
// fall back to it from the other formats), no icons.
class CanvasFontDevice final : public font_device_t {
public:
    explicit CanvasFontDevice(std::shared_ptr<Canvas> canvas) : canvas_(std::move(canvas)) {}
    win::HRESULT create_texture(int size, uint32_t format, const std::string&,
                                std::shared_ptr<glyph_texture_t>* out) override {
        if (format != glyph_format::A8L8) return win::D3DERR_WRONGTEXTUREFORMAT;
        *out = std::make_shared<CanvasGlyphTexture>(size, canvas_);
        return 0;
    }
    // Reads the canvas at the time of the call, so the size set after measuring is the one
    // reported while drawing.
    win::HRESULT render_target_size(int* width, int* height) override {
        *width = canvas_->width;
        *height = canvas_->height;
        return 0;
    }
    win::HRESULT load_icon_image(const std::string&, std::shared_ptr<icon_texture_t>*) override {
        return win::D3DERR_INVALIDCALL;
    }
    bool mip_map_setting() override { return false; }

private:
    std::shared_ptr<Canvas> canvas_;
};

}  // namespace

DrawnText DrawWithProgramFont(const D3DFontDesc& description, const std::string& utf8) {
    DrawnText out;
    out.text = utf8;
    // Remembered so that only a GDI+ session begun here is shut down below; one that was already
    // running stays up.
    const bool started = GDIPLUS::Initialize();
    if (!GDIPLUS::Started()) {
        ADD_FAILURE() << "GDI+ does not start: \"" << utf8 << "\" cannot be drawn";
        return out;
    }
    auto canvas = std::make_shared<Canvas>();
    CanvasFontDevice device(canvas);
    set_font_device(&device);
    const std::string text = win::text::Utf8ToCp932(utf8);
    // A margin on each side for glyphs that reach outside the measured box. The font height may be
    // negative, hence the absolute value: -24 gives 24, and small fonts get at least 8.
    const int pad = std::max(8, std::abs(int(description.logfont.lfHeight)));
    if (D3DFont* font = D3D_CreateFontOrNull(description)) {
        int w = 0, h = 0;
        font->MeasureString(text.c_str(), &w, &h);
        canvas->width = w + 2 * pad;
        canvas->height = h + 2 * pad;
        canvas->coverage.assign(size_t(canvas->width) * size_t(canvas->height), 0);
        // Opaque white has alpha 255, which leaves the glyph coverage unscaled.
        font->color = 0xFFFFFFFFu;
        font->DrawString(pad, pad, text.c_str(), nullptr);
        out.measured_width = w;
        out.line_height = font->shared ? font->shared->line_height() : 0;
        font->Release();
    }
    // The device is a local object, so it must be taken out before the function returns, and only
    // after the font has been released.
    set_font_device(nullptr);
    if (started) GDIPLUS::Shutdown();

    // This also covers a font that could not be made: the canvas is then still 0 x 0, nothing is
    // found and the failure is reported with 0 draws.
    if (!CropToCoverage(canvas->coverage, canvas->width, canvas->height, pad, pad, &out))
        ADD_FAILURE() << "the program's font drew nothing of \"" << utf8 << "\" (" << canvas->draws << " draws)";
    return out;
}

bool CropToCoverage(const std::vector<uint8_t>& coverage, int width, int height, int origin_x, int origin_y,
                    DrawnText* out) {
    // The bounds start inside out so that the first covered pixel sets all four; x1 still at -1
    // means there was none.
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (coverage[size_t(y) * size_t(width) + size_t(x)])
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    if (x1 < 0) return false;
    out->left = x0 - origin_x;
    out->top = y0 - origin_y;
    // Both bounds are inclusive: ink from column 3 to column 7 is 5 wide.
    out->width = x1 - x0 + 1;
    out->height = y1 - y0 + 1;
    out->coverage.resize(size_t(out->width) * size_t(out->height));
    for (int y = 0; y < out->height; ++y)
        std::memcpy(&out->coverage[size_t(y) * size_t(out->width)], &coverage[size_t(y0 + y) * size_t(width) + size_t(x0)],
                    size_t(out->width));
    return true;
}

std::optional<FoundText> FindDrawnText(const CapturedFrame& frame, int x0, int y0, int x1, int y1,
                                       const std::function<bool(uint32_t)>& ink, const DrawnText& text,
                                       double allowed_share) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, int(frame.image.width)), y1 = std::min(y1, int(frame.image.height));
    const int w = x1 - x0, h = y1 - y0;
    if (text.width == 0 || w < text.width || h < text.height) return std::nullopt;
    std::vector<uint8_t> inked(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) inked[size_t(y) * size_t(w) + size_t(x)] = ink(frame.At(x0 + x, y0 + y));
    // The glyphs' solid pixels and the untouched ones, as offsets into the region.
    std::vector<size_t> solid, clear;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x) {
            const uint8_t c = text.At(x, y);
            // Offsets are built with the region's width w, not the text's, so adding the box's
            // start offset gives the pixel in the region directly. Coverage from 1 to 191 goes in
            // neither list, and those edge pixels never count against a match.
            if (c >= 192) solid.push_back(size_t(y) * size_t(w) + size_t(x));
            else if (c == 0) clear.push_back(size_t(y) * size_t(w) + size_t(x));
        }
    if (solid.empty()) return std::nullopt;
    // Rounded down: 130 solid pixels at 0.05 allow 6, and fewer than 20 allow none. Pixels wrong
    // in either list draw on this one allowance.
    const int allowed = int(double(solid.size()) * std::max(allowed_share, 0.0));
    // Every ink pixel of the frame is tried as the first solid pixel's place.
    const int ax = int(solid.front() % size_t(w)), ay = int(solid.front() / size_t(w));
    std::optional<FoundText> best;
    // The limits keep the whole text box inside the region, not just its first solid pixel.
    for (int py = ay; py + text.height - ay <= h; ++py)
        for (int px = ax; px + text.width - ax <= w; ++px) {
            if (!inked[size_t(py) * size_t(w) + size_t(px)]) continue;
            const size_t at = size_t(py - ay) * size_t(w) + size_t(px - ax);
            int bad = 0;
            // Counting stops once the allowance is passed, so most wrong places cost only a few
            // comparisons.
            for (size_t i = 0; i < solid.size() && bad <= allowed; ++i) bad += !inked[at + solid[i]];
            for (size_t i = 0; i < clear.size() && bad <= allowed; ++i) bad += inked[at + clear[i]];
            // On a tie the earlier place stays, which is the topmost and then the leftmost.
            if (bad > allowed || (best && bad >= best->disagreeing)) continue;
            const int bx = x0 + px - ax, by = y0 + py - ay;
            // Undoes the crop: a box found at 40 with left = -1 was drawn at 41, and a measured
            // width of 60 puts the middle at 71.
            best = FoundText{bx - text.left, by - text.top, bx - text.left + text.measured_width / 2, bad};
        }
    return best;
}

}  // namespace testsupport
