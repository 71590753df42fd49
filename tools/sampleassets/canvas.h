// The sample generator's drawing surface: an ARGB picture with the few
// shapes the sample's pictures are made of (boxes, frames, discs, lines,
// gradients, letters of a 5 x 7 pixel font), written as PNG.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sampleart {

inline constexpr double kPi = 3.14159265358979323846;

// 0xAARRGGBB from channels 0..255 (held to the range, rounded).
uint32_t Argb(double a, double r, double g, double b);
inline uint32_t Rgb(double r, double g, double b) { return Argb(255, r, g, b); }
inline int Alpha(uint32_t c) { return int(c >> 24); }
inline int Red(uint32_t c) { return int(c >> 16 & 0xFF); }
inline int Green(uint32_t c) { return int(c >> 8 & 0xFF); }
inline int Blue(uint32_t c) { return int(c & 0xFF); }
// The colour with its alpha replaced.
inline uint32_t WithAlpha(uint32_t c, int a) { return uint32_t(a & 0xFF) << 24 | (c & 0xFFFFFFu); }
// a + (b - a) * t per channel, alpha too.
uint32_t Mix(uint32_t a, uint32_t b, double t);

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;

    Picture() = default;
    Picture(int w, int h, uint32_t fill = 0) : width(w), height(h), argb(size_t(w) * size_t(h), fill) {}

    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    uint32_t At(int x, int y) const { return Inside(x, y) ? argb[size_t(y) * size_t(width) + size_t(x)] : 0; }
    // Replaces the pixel.
    void Set(int x, int y, uint32_t c) {
        if (Inside(x, y)) argb[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    // Lays the colour over the pixel by its alpha ("over" compositing).
    void Blend(int x, int y, uint32_t c);
    // [x0, x1) x [y0, y1) replaced.
    void Fill(int x0, int y0, int x1, int y1, uint32_t c);
    // A frame `thickness` pixels wide just inside [x0, x1) x [y0, y1).
    void Frame(int x0, int y0, int x1, int y1, int thickness, uint32_t c);
    // A filled ellipse of centre (cx, cy) and radii (rx, ry), replaced.
    void Ellipse(double cx, double cy, double rx, double ry, uint32_t c);
    // The same laid over with a soft edge of `soft` pixels.
    void SoftEllipse(double cx, double cy, double rx, double ry, double soft, uint32_t c);
    // A line of the given width from (x0, y0) to (x1, y1), laid over.
    void Line(double x0, double y0, double x1, double y1, double width, uint32_t c);
    // A filled triangle, laid over.
    void Triangle(double x0, double y0, double x1, double y1, double x2, double y2, uint32_t c);
    // The other picture laid over at (x, y).
    void Paste(const Picture& other, int x, int y);
    // The picture mirrored left to right.
    Picture Mirrored() const;
};

// The 5 x 7 pixel letters: A-Z, a-z (drawn as small capitals), 0-9 and
// . , : ; ! ? ' " - + / % ( ) < > = * # and the blank.
// Width of a text in pixels at a scale (letters 6 * scale apart, no trailing gap).
int TextWidth(const std::string& text, int scale);
// Draws the text with its top left at (x, y), each font pixel a square of
// `scale` pixels; letters outside the font show as a box.
void DrawText(Picture& p, const std::string& text, int x, int y, int scale, uint32_t colour);
// Centred on (cx, cy), with an optional shadow one font pixel down right.
void DrawTextCentred(Picture& p, const std::string& text, int cx, int cy, int scale, uint32_t colour,
                     uint32_t shadow = 0);

// The picture as PNG bytes; false when it cannot be encoded.
bool EncodePng(const Picture& p, std::vector<uint8_t>* png);

}  // namespace sampleart
