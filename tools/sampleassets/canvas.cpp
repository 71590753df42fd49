/*
 * Draws simple shapes and pixel lettering into a Picture's row-by-row array of 0xAARRGGBB values
 * and hands the result over for PNG encoding. Curved and slanted shapes walk a bounding box and
 * test each pixel's centre, at x + 0.5 and y + 0.5. Fill, Frame, Ellipse and Mirrored replace
 * pixels, while SoftEllipse, Line, Triangle, Paste and the text functions go through Blend, so
 * what is already there shows through by alpha. Calls therefore have to come in back-to-front
 * order. Shapes may hang over the picture's border, since every write is clipped.
 */
#include "tools/sampleassets/canvas.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/d3dx/image_codec.h"

namespace sampleart {

namespace {

constexpr uint32_t kPngFormat = 3;  // D3DXIFF_PNG

// Clamping comes before the conversion, so the result fits one byte and Argb can OR the shifted
// channels together without one spilling into the next. Halves round up: 127.5 gives 128.
uint32_t ChannelByte(double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 255.0))); }

// Rows of five columns, '#' for a lit pixel.
const char* Glyph(char c) {
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the cast. DrawText indexes the result up to 6 * 5 + 4 = 34, so a new glyph needs
    // exactly 35 characters.
    switch (std::toupper(static_cast<unsigned char>(c))) {
    case 'A': return " ### #   ##   #######   ##   ##   #";
    case 'B': return "#### #   ##   ##### #   ##   ##### ";
    case 'C': return " ### #   ##    #    #    #   # ### ";
    case 'D': return "#### #   ##   ##   ##   ##   ##### ";
    case 'E': return "######    #    #### #    #    #####";
    case 'F': return "######    #    #### #    #    #    ";
    case 'G': return " ### #   ##    # ####   ##   # ####";
    case 'H': return "#   ##   ##   #######   ##   ##   #";
    case 'I': return " ###   #    #    #    #    #   ### ";
    case 'J': return "  ###   #    #    #    ##   # ###  ";
    case 'K': return "#   ##  # # #  ##   # #  #  # #   #";
    case 'L': return "#    #    #    #    #    #    #####";
    case 'M': return "#   ### ### # ##   ##   ##   ##   #";
    case 'N': return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O': return " ### #   ##   ##   ##   ##   # ### ";
    case 'P': return "#### #   ##   ##### #    #    #    ";
    case 'Q': return " ### #   ##   ##   ## # ##  #  ## #";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'S': return " #####    #     ###     #    ##### ";
    case 'T': return "#####  #    #    #    #    #    #  ";
    case 'U': return "#   ##   ##   ##   ##   ##   # ### ";
    case 'V': return "#   ##   ##   ##   ##   # # #   #  ";
    case 'W': return "#   ##   ##   ## # ## # ## # # # # ";
    case 'X': return "#   ##   # # #   #   # # #   ##   #";
    case 'Y': return "#   ##   # # #   #    #    #    #  ";
    case 'Z': return "#####    #   #   #   #   #    #####";
    case '0': return " ### #   ##  ### # ###  ##   # ### ";
    case '1': return "  #   ##    #    #    #    #   ### ";
    case '2': return " ### #   #    #   #   #   #   #####";
    case '3': return "#####   #   #     #    ##   # ###  ";
    case '4': return "   #   ##  # # #  # #####   #    # ";
    case '5': return "######    ####     #    ##   # ### ";
    case '6': return "  ##  #   #    #### #   ##   # ### ";
    case '7': return "#####    #   #   #   #    #    #   ";
    case '8': return " ### #   ##   # ### #   ##   # ### ";
    case '9': return " ### #   ##   # ####    #   #  ##  ";
    case '.': return "                         ##   ##   ";
    case ',': return "                    ##   ##  #     ";
    case ':': return "      ##   ##        ##   ##       ";
    case ';': return "      ##   ##        ##   ##  #    ";
    case '!': return "  #    #    #    #    #         #  ";
    case '?': return " ### #   #    #   #   #         #  ";
    case '\'': return "  #    #   #                       ";
    case '"': return " # #  # #                          ";
    case '-': return "               ###                 ";
    case '+': return "       #    #  #####  #    #       ";
    case '/': return "    #    #   #   #   #   #    #    ";
    case '%': return "##   ##  #   #   #   #   #  ##   ##";
    case '(': return "   #   #   #    #    #     #     # ";
    case ')': return " #     #     #    #    #   #   #   ";
    case '<': return "   #   #   #   #     #     #     # ";
    case '>': return " #     #     #     #   #   #   #   ";
    case '=': return "          #####     #####          ";
    case '*': return "       # # # ### ##### ### # # #   ";
    case '#': return " # # ##### # # # # ##### # #       ";
    case ' ': return "                                   ";
    // Null makes DrawText draw a box, unlike the blank, which has a glyph with no lit pixels. Text
    // is read byte by byte, so a two-byte UTF-8 letter shows as two boxes.
    default: return nullptr;
    }
}

// Twice the signed area of the triangle a, b, p; the sign tells on which side of the line a-b the
// point lies. With a (0, 0), b (4, 0) and p (0, 4) it is 16.
double EdgeFunction(double ax, double ay, double bx, double by, double px, double py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

}  // namespace

uint32_t Argb(double a, double r, double g, double b) {
    return ChannelByte(a) << 24 | ChannelByte(r) << 16 | ChannelByte(g) << 8 | ChannelByte(b);
}

uint32_t Mix(uint32_t a, uint32_t b, double t) {
    // Works in double because the difference can be negative. A t outside 0..1 extrapolates, and
    // Argb then holds the channels to their range.
    auto ch = [&](int shift) { return double(a >> shift & 0xFF) + (double(b >> shift & 0xFF) - double(a >> shift & 0xFF)) * t; };
    return Argb(ch(24), ch(16), ch(8), ch(0));
}

void Picture::Blend(int x, int y, uint32_t c) {
    if (!Inside(x, y)) return;
    uint32_t& d = argb[size_t(y) * size_t(width) + size_t(x)];
    const double sa = Alpha(c) / 255.0, da = Alpha(d) / 255.0;
    // Half-transparent red 0x80FF0000 over opaque blue 0xFF0000FF gives oa = 1, red 128 and blue
    // 127, so 0xFF80007F.
    const double oa = sa + da * (1 - sa);
    // Both colours are fully transparent here; leaving early avoids dividing by zero below.
    if (oa <= 0) {
        d = 0;
        return;
    }
    // Stored colours are not multiplied by their alpha, so the weighted sum is divided by oa. Over
    // an empty pixel this gives back c's own channels.
    auto ch = [&](int shift) {
        return (double(c >> shift & 0xFF) * sa + double(d >> shift & 0xFF) * da * (1 - sa)) / oa;
    };
    d = Argb(oa * 255, ch(16), ch(8), ch(0));
}

void Picture::Fill(int x0, int y0, int x1, int y1, uint32_t c) {
    // The loop bounds do the clipping, so the write needs no Inside test. An empty or reversed
    // range draws nothing.
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, width); ++x) argb[size_t(y) * size_t(width) + size_t(x)] = c;
}

void Picture::Frame(int x0, int y0, int x1, int y1, int t, uint32_t c) {
    Fill(x0, y0, x1, y0 + t, c);
    Fill(x0, y1 - t, x1, y1, c);
    // The side bars span only the rows between the top and bottom bars: a 10 x 10 box with t = 2
    // has sides in rows 2 to 7.
    Fill(x0, y0 + t, x0 + t, y1 - t, c);
    Fill(x1 - t, y0 + t, x1, y1 - t, c);
}

void Picture::Ellipse(double cx, double cy, double rx, double ry, uint32_t c) {
    for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); ++y)
        for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            if (dx * dx + dy * dy <= 1.0) Set(x, y, c);
        }
}

void Picture::SoftEllipse(double cx, double cy, double rx, double ry, double soft, uint32_t c) {
    for (int y = int(std::floor(cy - ry - 1)); y <= int(std::ceil(cy + ry + 1)); ++y)
        for (int x = int(std::floor(cx - rx - 1)); x <= int(std::ceil(cx + rx + 1)); ++x) {
            const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
            // Scales the normalised distance so that the rim lies at the smaller radius. The fade
            // is thus `soft` pixels wide along the shorter axis and proportionally wider along the
            // longer one.
            const double r = std::sqrt(dx * dx + dy * dy) * std::min(rx, ry);
            const double edge = std::min(rx, ry);
            // The fade runs inwards from the rim. With both radii 22 and soft 18, the colour is
            // full up to r = 4, half at 13 and gone at 22. A soft of 0 gives a hard edge without
            // dividing by it.
            double k = soft > 0 ? (edge - r) / soft : (r <= edge ? 1.0 : 0.0);
            // Without the upper limit, the alpha could pass 255 and be wrapped by the mask in
            // WithAlpha.
            k = std::clamp(k, 0.0, 1.0);
            if (k > 0) Blend(x, y, WithAlpha(c, int(std::lround(Alpha(c) * k))));
        }
}

void Picture::Line(double x0, double y0, double x1, double y1, double w, uint32_t c) {
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    const int left = int(std::floor(std::min(x0, x1) - w)), right = int(std::ceil(std::max(x0, x1) + w));
    const int top = int(std::floor(std::min(y0, y1) - w)), bottom = int(std::ceil(std::max(y0, y1) + w));
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Position of the nearest point along the segment. Clamping it to 0..1 gives round
            // ends, and a segment of no length becomes a disc of diameter w.
            double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
            if (ex * ex + ey * ey <= w * w / 4) Blend(x, y, c);
        }
}

void Picture::Triangle(double x0, double y0, double x1, double y1, double x2, double y2, uint32_t c) {
    const int left = int(std::floor(std::min({x0, x1, x2}))), right = int(std::ceil(std::max({x0, x1, x2})));
    const int top = int(std::floor(std::min({y0, y1, y2}))), bottom = int(std::ceil(std::max({y0, y1, y2})));
    const double area = EdgeFunction(x0, y0, x1, y1, x2, y2);
    // Corners on one line enclose nothing, and the weights below divide by this value.
    if (area == 0) return;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Dividing by the signed area makes the three weights positive inside for either
            // corner order. A centre exactly on an edge counts as inside, so two triangles sharing
            // that edge both blend it.
            const double a = EdgeFunction(x1, y1, x2, y2, px, py) / area;
            const double b = EdgeFunction(x2, y2, x0, y0, px, py) / area;
            const double g = EdgeFunction(x0, y0, x1, y1, px, py) / area;
            if (a >= 0 && b >= 0 && g >= 0) Blend(x, y, c);
        }
}

void Picture::Paste(const Picture& other, int x, int y) {
    for (int j = 0; j < other.height; ++j)
        for (int i = 0; i < other.width; ++i) Blend(x + i, y + j, other.At(i, j));
}

Picture Picture::Mirrored() const {
    Picture m(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) m.Set(width - 1 - x, y, At(x, y));
    return m;
}

int TextWidth(const std::string& text, int scale) {
    // Each letter takes 6 * scale, less the last gap: two letters at scale 2 give 24 - 2 = 22. The
    // empty case would otherwise be negative.
    return text.empty() ? 0 : int(text.size()) * 6 * scale - scale;
}

void DrawText(Picture& p, const std::string& text, int x, int y, int scale, uint32_t colour) {
    for (char c : text) {
        const char* g = Glyph(c);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (!g ? (row == 0 || row == 6 || col == 0 || col == 4) : g[row * 5 + col] == '#')
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) p.Blend(x + col * scale + dx, y + row * scale + dy, colour);
        x += 6 * scale;
    }
}

void DrawTextCentred(Picture& p, const std::string& text, int cx, int cy, int scale, uint32_t colour, uint32_t shadow) {
    // Two letters at scale 2 centred on (50, 20) start at x = 50 - 11 = 39 and y = 20 - 7 = 13.
    // The shadow does not count towards the centring.
    const int x = cx - TextWidth(text, scale) / 2, y = cy - 7 * scale / 2;
    // Drawn first so that the letters cover it; a colour of 0 means no shadow.
    if (shadow) DrawText(p, text, x + scale, y + scale, scale, shadow);
    DrawText(p, text, x, y, scale, colour);
}

bool EncodePng(const Picture& p, std::vector<uint8_t>* png) {
    // The pixels go over as a bare pointer beside the sizes, so argb must still hold width *
    // height entries.
    return win::dximage::EncodeImage(kPngFormat, uint32_t(p.width), uint32_t(p.height), p.argb.data(),
                                     size_t(p.width), true, png);
}

}  // namespace sampleart
