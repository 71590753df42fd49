// The pictures of art/pictures.json: each entry names the file it becomes
// ("file", under the game folder), its "kind" and the kind's values.
#include <cmath>
#include <functional>
#include <map>
#include <utility>

#include "tools/sampleassets/art.h"

namespace sampleart {

namespace {


struct Size {
    int w, h;
};

Size SizeOf(const json& d, Size fallback) {
    if (!d.contains("size")) return fallback;
    const json& s = d.at("size");
    return Size{s.at(0).get<int>(), s.at(1).get<int>()};
}

std::vector<uint32_t> ColoursOf(const json& d, const char* key, const Output& o) {
    std::vector<uint32_t> out;
    if (!d.contains(key)) return out;
    for (const json& c : d.at(key)) {
        uint32_t v = 0;
        if (!ParseColour(c, o.colours, &v)) throw std::runtime_error(std::string("\"") + key + "\" holds no colour: " + c.dump());
        out.push_back(v);
    }
    return out;
}

// ---- plain shapes

// A box of one fill inside a frame, with optional "labels": words placed
// like the texts the game draws over the picture, by a point relative to the
// picture's centre ("at" [x, y]: the left end of the word, y its bottom
// line), each with an optional round "disc" of a colour in front of it.
Picture Panel(const json& d, const Output& o) {
    const Size s = SizeOf(d, {64, 64});
    Picture p(s.w, s.h, ColourOf(d, "fill", o));
    const int t = IntOf(d, "frame_width", 2);
    if (t > 0) p.Frame(0, 0, s.w, s.h, t, ColourOf(d, "frame", o));
    if (d.contains("labels"))
        for (const json& l : d.at("labels")) {
            const int scale = IntOf(l, "scale", 2);
            int x = s.w / 2 + l.at("at").at(0).get<int>();
            const int bottom = s.h / 2 + l.at("at").at(1).get<int>();
            if (l.contains("disc")) {
                const int r = 4 * scale;
                p.Ellipse(x + r, bottom - 7 * scale / 2.0, r, r, 0xFF101010u);
                p.Ellipse(x + r, bottom - 7 * scale / 2.0, r - 1, r - 1, ColourOf(l, "disc", o));
                x += 2 * r + 2 * scale;
            }
            const std::string word = TextOf(l, "word");
            const uint32_t ink = ColourOf(l, "ink", o, ColourOf(d, "ink", o, 0xFFFFF0C0u));
            DrawText(p, word, x + scale, bottom - 7 * scale + scale, scale, 0xFF000000u);
            DrawText(p, word, x, bottom - 7 * scale, scale, ink);
        }
    return p;
}

// A bar with a lighter top line.
Picture Gauge(const json& d, const Output& o) {
    const Size s = SizeOf(d, {60, 6});
    Picture p(s.w, s.h, ColourOf(d, "colour", o));
    p.Fill(0, 0, s.w, 1, ColourOf(d, "light", o, ColourOf(d, "colour", o)));
    return p;
}

// Buttons of one or more states stacked from the top, each a panel with a
// centred word (and an optional arrow at its left).
Picture Button(const json& d, const Output& o) {
    const Size s = SizeOf(d, {128, 40});
    const json& states = d.at("states");
    Picture p(s.w, s.h * int(states.size()));
    const std::string word = TextOf(d, "word");
    const int scale = IntOf(d, "scale", 3);
    for (size_t i = 0; i < states.size(); ++i) {
        const json& st = states[i];
        const int top = int(i) * s.h;
        const uint32_t frame = ColourOf(st, "frame", o), ink = ColourOf(st, "ink", o, frame);
        const int t = IntOf(d, "frame_width", 3);
        p.Fill(0, top, s.w, top + s.h, frame);
        p.Fill(t, top + t, s.w - t, top + s.h - t, ColourOf(st, "fill", o));
        DrawTextCentred(p, word, s.w / 2, top + s.h / 2, scale, ink, ColourOf(st, "shadow", o));
    }
    return p;
}

// A panel with a cross of the frame's colour in its middle.
Picture CrossButton(const json& d, const Output& o) {
    Picture p = Panel(d, o);
    const uint32_t c = ColourOf(d, "frame", o);
    const double cx = p.width / 2.0, cy = p.height / 2.0, r = std::min(p.width, p.height) / 4.0;
    p.Line(cx - r, cy - r, cx + r, cy + r, 2.0, c);
    p.Line(cx + r, cy - r, cx - r, cy + r, 2.0, c);
    return p;
}

// A triangle pointing "direction" (left, right, up or down) with an outline.
Picture Arrow(const json& d, const Output& o) {
    const Size s = SizeOf(d, {24, 24});
    Picture p(s.w, s.h);
    const std::string dir = TextOf(d, "direction", "right");
    auto triangle = [&](double inset, uint32_t c) {
        const double l = inset, t = inset, r = s.w - inset, b = s.h - inset, cx = s.w / 2.0, cy = s.h / 2.0;
        if (dir == "left") p.Triangle(r, t, r, b, l, cy, c);
        else if (dir == "up") p.Triangle(l, b, r, b, cx, t, c);
        else if (dir == "down") p.Triangle(l, t, r, t, cx, b, c);
        else p.Triangle(l, t, l, b, r, cy, c);
    };
    triangle(1, ColourOf(d, "outline", o, 0xFF101010u));
    triangle(3.5, ColourOf(d, "colour", o));
    return p;
}

// A word alone, with an optional shadow and an optional plate behind it.
Picture Word(const json& d, const Output& o) {
    const std::string word = TextOf(d, "word");
    const int scale = IntOf(d, "scale", 3);
    const Size s = SizeOf(d, {TextWidth(word, scale) + 2 * scale + 4, 7 * scale + 2 * scale + 4});
    Picture p(s.w, s.h, ColourOf(d, "fill", o));
    if (d.contains("frame")) p.Frame(0, 0, s.w, s.h, IntOf(d, "frame_width", 2), ColourOf(d, "frame", o));
    const uint32_t outline = ColourOf(d, "outline", o);
    if (outline)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) DrawTextCentred(p, word, s.w / 2 + dx * scale / 2 + dx, s.h / 2 + dy * scale / 2 + dy, scale, outline);
    DrawTextCentred(p, word, s.w / 2, s.h / 2, scale, ColourOf(d, "ink", o, 0xFFFFFFFFu), ColourOf(d, "shadow", o));
    return p;
}

// A round glow: the colour at the centre fading to clear at the rim.
Picture Glow(const json& d, const Output& o) {
    const Size s = SizeOf(d, {64, 64});
    const uint32_t c = ColourOf(d, "colour", o, 0xFFFFFFFFu);
    const double power = RealOf(d, "falloff", 1.5), core = RealOf(d, "core", 0.0);
    Picture p(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const double dx = (x + 0.5) / s.w * 2 - 1, dy = (y + 0.5) / s.h * 2 - 1;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r >= 1) continue;
            double k = r <= core ? 1.0 : std::pow(1 - (r - core) / (1 - core), power);
            p.Set(x, y, WithAlpha(c, int(std::lround(Alpha(c) * k))));
        }
    return p;
}

// A soft puff of smoke: overlapping glows on a fixed pattern.
Picture Puff(const json& d, const Output& o) {
    const Size s = SizeOf(d, {64, 64});
    const uint32_t c = ColourOf(d, "colour", o, 0xC0FFFFFFu);
    Picture p(s.w, s.h);
    const double k = s.w / 64.0;
    const double blobs[][3] = {{32, 32, 18}, {22, 26, 12}, {42, 26, 12}, {24, 40, 11}, {40, 41, 12}, {32, 20, 10}};
    for (const auto& b : blobs) p.SoftEllipse(b[0] * k, b[1] * k, b[2] * k, b[2] * k, b[2] * k * 0.9, WithAlpha(c, Alpha(c) / 2));
    return p;
}

// A four-pointed sparkle over a small glow.
Picture Sparkle(const json& d, const Output& o) {
    Picture p = Glow(d, o);
    const uint32_t c = ColourOf(d, "colour", o, 0xFFFFFFFFu);
    const double cx = p.width / 2.0, cy = p.height / 2.0;
    for (int i = 0; i < p.width / 2; ++i) {
        const double a = 1.0 - double(i) / (p.width / 2.0);
        const uint32_t ray = WithAlpha(c, int(Alpha(c) * a));
        p.Blend(int(cx + i), int(cy), ray), p.Blend(int(cx - i - 1), int(cy), ray);
        p.Blend(int(cx), int(cy + i), ray), p.Blend(int(cx), int(cy - i - 1), ray);
    }
    return p;
}

// A ring: a band of the colour `width` (a fraction of the radius) wide,
// fading at both edges.
Picture Ring(const json& d, const Output& o) {
    const Size s = SizeOf(d, {64, 64});
    const uint32_t c = ColourOf(d, "colour", o, 0xFFFFFFFFu);
    const double width = RealOf(d, "width", 0.15);
    Picture p(s.w, s.h);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const double dx = (x + 0.5) / s.w * 2 - 1, dy = (y + 0.5) / s.h * 2 - 1;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double k = 1 - std::fabs(r - (1 - width)) / width;
            if (k > 0) p.Set(x, y, WithAlpha(c, int(std::lround(Alpha(c) * std::min(1.0, k)))));
        }
    return p;
}

// A burst: `rays` rays of the colour from the centre, long and short by
// turns, over a small glow.
Picture Burst(const json& d, const Output& o) {
    Picture p = Glow(d, o);
    const uint32_t c = ColourOf(d, "colour", o, 0xFFFFFFFFu);
    const int rays = IntOf(d, "rays", 8);
    const double cx = p.width / 2.0, cy = p.height / 2.0;
    for (int i = 0; i < rays; ++i) {
        const double a = 2 * kPi * i / rays, len = (i % 2 ? 0.6 : 0.95) * std::min(cx, cy);
        p.Line(cx, cy, cx + std::cos(a) * len, cy + std::sin(a) * len, std::max(2.0, p.width / 24.0), c);
    }
    return p;
}

// ---- paintings

// A gradient from `base` at the top, each channel growing by `slope` to the
// bottom, lit by a round glow of `glow` at the middle of row `glow_y`.
void PaintGlowGradient(Picture& p, const double (&base)[3], const double (&slope)[3], const double (&glow)[3],
                       double glow_y, double radius) {
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const double t = y / double(p.height - 1);
            const double dx = x - p.width / 2.0, dy = y - glow_y;
            const double g = std::exp(-(dx * dx + dy * dy) / (2 * radius * radius));
            p.Set(x, y, Rgb(base[0] + slope[0] * t + glow[0] * g, base[1] + slope[1] * t + glow[1] * g,
                            base[2] + slope[2] * t + glow[2] * g));
        }
}

// A night sky from deep blue to violet with a warm glow and a name in large
// letters with a shadow.
Picture TitleSky(const json& d, const Output& o) {
    const Size s = SizeOf(d, {1024, 576});
    Picture p(s.w, s.h);
    PaintGlowGradient(p, {14, 22, 58}, {40, 10, 40}, {200, 150, 60}, 250, 90);
    const std::string name = TextOf(d, "name");
    const int scale = IntOf(d, "scale", 10), top = IntOf(d, "top", 90);
    const int x = s.w / 2 - TextWidth(name, scale) / 2;
    DrawText(p, name, x + 4, top + 4, scale, ColourOf(d, "shadow", o, 0xFF101020u));
    DrawText(p, name, x, top, scale, ColourOf(d, "letters", o, 0xFFF4E6C0u));
    return p;
}

// The town gate at night: a flat sky over dark ground, two stone pillars
// under a lintel, and a lantern glowing on the left pillar. Drawn for
// 1024 x 576 and scaled to the picture's size (the gallery's tile is the
// same gate, a quarter as wide), with an optional caption low on the ground.
Picture Gate(const json& d, const Output& o) {
    const Size s = SizeOf(d, {1024, 576});
    const double sx = s.w / 1024.0, sy = s.h / 576.0;
    auto X = [sx](double x) { return int(std::lround(x * sx)); };
    auto Y = [sy](double y) { return int(std::lround(y * sy)); };
    Picture p(s.w, s.h, ColourOf(d, "sky", o));
    p.Fill(0, Y(400), s.w, s.h, ColourOf(d, "ground", o));
    const uint32_t stone = ColourOf(d, "stone", o);
    p.Fill(X(380), Y(140), X(440), Y(400), stone);
    p.Fill(X(584), Y(140), X(644), Y(400), stone);
    p.Fill(X(360), Y(110), X(664), Y(150), ColourOf(d, "lintel", o));
    p.Fill(X(440), Y(150), X(584), Y(400), ColourOf(d, "way", o));
    const double gx = 390.0 * sx, gy = 260.0 * sy, radius = 20.0 * sx;
    for (int y = Y(200); y < Y(320); ++y)
        for (int x = X(330); x < X(450); ++x) {
            const double dx = x - gx, dy = y - gy;
            const double glow = std::exp(-(dx * dx + dy * dy) / (2 * radius * radius));
            const uint32_t under = p.At(x, y);
            auto mix = [&](int shift, double warm) { return double(under >> shift & 0xFF) * (1 - glow) + warm * glow; };
            p.Set(x, y, Rgb(mix(16, 255), mix(8, 218), mix(0, 122)));
        }
    const std::string caption = TextOf(d, "caption");
    if (!caption.empty())
        DrawTextCentred(p, caption, s.w / 2, s.h - Y(88), IntOf(d, "caption_scale", 3),
                        ColourOf(d, "letters", o, 0xFFF4E6C0u), 0xFF101020u);
    return p;
}

// A warm dark room lit by a fire low in the middle.
Picture FireRoom(const json& d, const Output&) {
    const Size s = SizeOf(d, {1024, 576});
    Picture p(s.w, s.h);
    PaintGlowGradient(p, {40, 22, 18}, {20, 8, 4}, {190, 90, 20}, 520, 160);
    return p;
}

// A picture of the gallery: a lantern on its post at dusk.
Picture Lantern(const json& d, const Output& o) {
    const Size s = SizeOf(d, {1024, 576});
    Picture p(s.w, s.h);
    const uint32_t top = ColourOf(d, "sky_top", o), bottom = ColourOf(d, "sky_bottom", o);
    for (int y = 0; y < s.h; ++y) p.Fill(0, y, s.w, y + 1, Mix(top, bottom, y / double(s.h - 1)));
    p.Fill(0, s.h * 3 / 4, s.w, s.h, ColourOf(d, "ground", o));
    const int cx = s.w / 2;
    p.Fill(cx - 8, s.h / 3, cx + 8, s.h * 3 / 4 + 20, ColourOf(d, "post", o));
    p.SoftEllipse(cx, s.h / 3.0 - 30, 160, 160, 150, WithAlpha(ColourOf(d, "light", o), 120));
    p.Fill(cx - 30, s.h / 3 - 70, cx + 30, s.h / 3, ColourOf(d, "post", o));
    p.Fill(cx - 24, s.h / 3 - 64, cx + 24, s.h / 3 - 6, ColourOf(d, "light", o));
    DrawTextCentred(p, TextOf(d, "caption"), cx, s.h - 40, 4, ColourOf(d, "letters", o, 0xFFF4E6C0u), 0xFF101020u);
    return p;
}

// The dungeon's title bar: a dark band with thin gold lines above and below,
// its ends fading out.
Picture TitleBar(const json& d, const Output& o) {
    const Size s = SizeOf(d, {512, 32});
    Picture p(s.w, s.h);
    const uint32_t band = ColourOf(d, "band", o), line = ColourOf(d, "line", o);
    for (int x = 0; x < s.w; ++x) {
        const double edge = std::fmin(1.0, std::fmin(x, s.w - 1 - x) / 96.0);
        for (int y = 0; y < s.h; ++y) {
            const uint32_t c = (y == 2 || y == s.h - 3) ? line : band;
            p.Set(x, y, WithAlpha(c, int(std::lround(Alpha(c) * edge))));
        }
    }
    return p;
}

// The shadow under a unit: a soft pale ellipse on black, opaque. The battle
// subtracts the shadow's colour from the floor under the figure, so the
// ellipse darkens it and the black around it changes nothing.
Picture Shadow(const json& d, const Output&) {
    const Size s = SizeOf(d, {64, 24});
    Picture p(s.w, s.h, 0xFF000000u);
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
            const double dx = (x + 0.5 - s.w / 2.0) / (s.w / 2.0), dy = (y + 0.5 - s.h / 2.0) / (s.h / 2.0);
            const double r = dx * dx + dy * dy;
            if (r < 1.0) {
                const uint32_t v = uint32_t(std::lround(200 * (1.0 - r)));
                p.Set(x, y, 0xFF000000u | v << 16 | v << 8 | v);
            }
        }
    return p;
}

// A face in a frame: head, hair or eyes on a dark square.
Picture Face(const json& d, const Output& o) {
    const Size s = SizeOf(d, {48, 48});
    const double k = s.w / 48.0;
    Picture p(s.w, s.h, ColourOf(d, "frame", o));
    p.Fill(int(2 * k), int(2 * k), s.w - int(2 * k), s.h - int(2 * k), ColourOf(d, "back", o));
    p.Ellipse(24 * k, 26 * k, 13 * k, 15 * k, ColourOf(d, "skin", o));
    if (d.contains("hair")) p.Fill(int(12 * k), int(9 * k), int(36 * k), int(15 * k), ColourOf(d, "hair", o));
    const uint32_t eyes = ColourOf(d, "eyes", o, 0xFF302018u);
    p.Ellipse(19 * k, 25 * k, 2.5 * k, 2 * k, eyes);
    p.Ellipse(29 * k, 25 * k, 2.5 * k, 2 * k, eyes);
    return p;
}

// A round icon with a dark rim and a highlight in a square of `n` pixels.
void RoundIcon(Picture& p, int x, int y, int n, uint32_t colour) {
    const double c = n / 2.0;
    p.Ellipse(x + c, y + c, c - 2, c - 2, 0xFF101010u);
    p.Ellipse(x + c, y + c, c - 4, c - 4, colour);
    p.Ellipse(x + c - 2, y + c - 3, n / 8.0, n / 10.0, 0xFFFFFFFFu);
}

// The icon sheet of the battle's and camp's texts: square cells of "cell"
// pixels, "columns" across; icon n at column n % columns, row n / columns.
// "elements" (five colours) fill icons 40 + element % 5 with round icons and
// 48 to 52 with plain discs, 56 to 60 with small dots; "icons" lists further
// ones: {"at": n, "shape": "disc" | "ring" | "star" | "drop" | "bolt" | "blade" |
// "cross" | "up" | "down", "colour": c}.
Picture IconSheet(const json& d, const Output& o) {
    const int n = IntOf(d, "cell", 24), columns = IntOf(d, "columns", 16), rows = IntOf(d, "rows", 16);
    Picture p(n * columns, n * rows);
    auto at = [&](int i) { return std::pair<int, int>{i % columns * n, i / columns * n}; };
    const std::vector<uint32_t> elements = ColoursOf(d, "elements", o);
    for (size_t e = 1; e <= elements.size() && e <= 5; ++e) {
        const auto [x, y] = at(40 + int(e % 5));
        RoundIcon(p, x, y, n, elements[e - 1]);
        const auto [dx, dy] = at(47 + int(e));
        p.Ellipse(dx + n / 2.0, dy + n / 2.0, n / 2.0 - 1, n / 2.0 - 1, 0xFF101010u);
        p.Ellipse(dx + n / 2.0, dy + n / 2.0, n / 2.0 - 2, n / 2.0 - 2, elements[e - 1]);
        const auto [sx, sy] = at(55 + int(e));
        p.Ellipse(sx + n / 2.0, sy + n / 2.0, n / 6.0, n / 6.0, elements[e - 1]);
    }
    if (d.contains("icons"))
        for (const json& icon : d.at("icons")) {
            const auto [x, y] = at(icon.at("at").get<int>());
            const uint32_t c = ColourOf(icon, "colour", o, 0xFFFFFFFFu);
            const std::string shape = TextOf(icon, "shape", "disc");
            const double cx = x + n / 2.0, cy = y + n / 2.0, r = n / 2.0 - 2;
            if (shape == "disc") {
                RoundIcon(p, x, y, n, c);
            } else if (shape == "ring") {
                p.Ellipse(cx, cy, r, r, 0xFF101010u);
                p.Ellipse(cx, cy, r - 2, r - 2, c);
                p.Ellipse(cx, cy, r / 2, r / 2, 0xFF101010u);
            } else if (shape == "star") {
                for (int k = 0; k < 5; ++k) {
                    const double a0 = -kPi / 2 + k * 2 * kPi / 5, a1 = a0 + 2 * kPi / 5 * 2;
                    p.Triangle(cx, cy, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * 0.4 * std::cos(a0 + kPi / 5),
                               cy + r * 0.4 * std::sin(a0 + kPi / 5), c);
                    p.Triangle(cx, cy, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * 0.4 * std::cos(a0 - kPi / 5),
                               cy + r * 0.4 * std::sin(a0 - kPi / 5), c);
                    (void)a1;
                }
            } else if (shape == "drop") {
                p.Ellipse(cx, cy + r * 0.3, r * 0.6, r * 0.6, c);
                p.Triangle(cx - r * 0.55, cy + r * 0.1, cx + r * 0.55, cy + r * 0.1, cx, cy - r, c);
            } else if (shape == "bolt") {
                p.Triangle(cx + r * 0.2, cy - r, cx - r * 0.6, cy + r * 0.1, cx + r * 0.1, cy + r * 0.1, c);
                p.Triangle(cx - r * 0.1, cy - r * 0.1, cx + r * 0.6, cy - r * 0.1, cx - r * 0.2, cy + r, c);
            } else if (shape == "blade") {
                p.Line(cx - r * 0.7, cy + r * 0.7, cx + r * 0.7, cy - r * 0.7, n / 6.0, c);
                p.Line(cx - r * 0.6, cy + r * 0.2, cx - r * 0.2, cy + r * 0.6, n / 8.0, 0xFF806040u);
            } else if (shape == "cross") {
                p.Fill(int(cx - r * 0.25), int(cy - r), int(cx + r * 0.25), int(cy + r), c);
                p.Fill(int(cx - r), int(cy - r * 0.25), int(cx + r), int(cy + r * 0.25), c);
            } else if (shape == "up" || shape == "down") {
                const double s = shape == "up" ? -1 : 1;
                p.Triangle(cx - r, cy - s * r * 0.2, cx + r, cy - s * r * 0.2, cx, cy + s * r, c);
                p.Triangle(cx, cy - s * r * 0.2, cx, cy - s * r * 0.2, cx, cy - s * r, c);
                p.Fill(int(cx - r * 0.3), int(std::min(cy - s * r, cy - s * r * 0.2)), int(cx + r * 0.3),
                       int(std::max(cy - s * r, cy - s * r * 0.2)), c);
            } else {
                throw std::runtime_error("unknown icon shape " + shape);
            }
        }
    return p;
}

// Blocky digits on a grid of 3 x 5 cells ('#' lit), one pattern per digit 0
// to 9, then the slash, the plus, the minus and a blank; the sheet draws
// them `dot` pixels a cell in cells of `size` side by side, ink with a dark
// shadow.
constexpr int kDigitGlyphs = 14;
const char* const kDigitPatterns[kDigitGlyphs] = {
    "#### ## ## ####", "  #  #  #  #  #", "###  #####  ###", "###  ####  ####", "# ## ####  #  #",
    "####  ###  ####", "####  #### ####", "###  #  #  #  #", "#### ##### ####", "#### ####  ####",
    "  #  # #  # #  ", "    # ### #    ", "      ###      ", "               "};

Picture Digits(const json& d, const Output& o) {
    const Size cell = SizeOf(d, {8, 12});
    const int dot = IntOf(d, "dot", 2);
    Picture p(cell.w * kDigitGlyphs, cell.h);
    const uint32_t ink = ColourOf(d, "ink", o, 0xFFFFFFFFu), shadow = ColourOf(d, "shadow", o, 0xFF000000u);
    for (int i = 0; i < kDigitGlyphs; ++i)
        for (int pass = 0; pass < 2; ++pass)
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (kDigitPatterns[i][row * 3 + col] == '#') {
                        const int x = i * cell.w + (cell.w - 3 * dot) / 2 + col * dot + (pass ? 0 : 1);
                        const int y = (cell.h - 5 * dot) / 2 + row * dot + (pass ? 0 : 1);
                        p.Fill(x, y, x + dot, y + dot, pass ? ink : shadow);
                    }
    return p;
}

// The popup numbers of the battle ("bt_number"): rows of ten digits in cells
// of 32 x 40 pixels (the fifth row 32 high), one row a style, each row's
// digits of one colour with a dark outline. The digits are the blocky 3 x 5
// patterns above, each pattern cell a square of "dot" pixels, so that their
// cells can be read back from a captured frame.
Picture PopupDigits(const json& d, const Output& o) {
    Picture p(320, 192);
    const std::vector<uint32_t> rows = ColoursOf(d, "rows", o);
    const uint32_t outline = ColourOf(d, "outline", o, 0xFF000000u);
    const int dot = IntOf(d, "dot", 6);
    for (size_t r = 0; r < rows.size() && r < 5; ++r) {
        const int top = 40 * int(r) + 1, height = r == 4 ? 31 : 38;
        for (int i = 0; i < 10; ++i) {
            const int left = 32 * i + 1;
            const int x0 = left + (30 - 3 * dot) / 2, y0 = top + (height - 5 * dot) / 2;
            for (int pass = 0; pass < 2; ++pass)
                for (int row = 0; row < 5; ++row)
                    for (int col = 0; col < 3; ++col)
                        if (kDigitPatterns[i][row * 3 + col] == '#') {
                            const int x = x0 + col * dot, y = y0 + row * dot;
                            if (pass == 0) p.Fill(x - 2, y - 2, x + dot + 2, y + dot + 2, outline);
                            else p.Fill(x, y, x + dot, y + dot, rows[r]);
                        }
        }
    }
    return p;
}

// The marks of the faces in the order bar, one a row: none for no element
// (row 0), else a round badge of the element 1 to 5.
Picture OrderMarks(const json& d, const Output& o) {
    const std::vector<uint32_t> elements = ColoursOf(d, "elements", o);
    Picture p(24, 24 * 6);
    for (size_t e = 1; e <= elements.size() && e <= 5; ++e) {
        p.Ellipse(12, e * 24 + 12.0, 9, 9, 0xFF101010u);
        p.Ellipse(12, e * 24 + 12.0, 7, 7, elements[e - 1]);
    }
    return p;
}

// A square filled to the tint it is drawn with, its outer `edge` pixels fainter.
Picture CellFill(const json& d, const Output&) {
    const Size s = SizeOf(d, {64, 64});
    const int e = IntOf(d, "edge", 3);
    Picture p(s.w, s.h, 0x60FFFFFFu);
    p.Fill(e, e, s.w - e, s.h - e, 0xFFFFFFFFu);
    return p;
}

Picture CellFrame(const json& d, const Output&) {
    const Size s = SizeOf(d, {64, 64});
    Picture p(s.w, s.h);
    p.Frame(0, 0, s.w, s.h, IntOf(d, "frame_width", 6), 0xFFFFFFFFu);
    return p;
}

Picture Disc(const json& d, const Output& o) {
    const Size s = SizeOf(d, {128, 128});
    Picture p(s.w, s.h);
    p.Ellipse(s.w / 2.0, s.h / 2.0, s.w / 2.0 - 1, s.h / 2.0 - 1, ColourOf(d, "colour", o));
    return p;
}

// An arrow button of the menus in a 16-pixel square at (x, y): a dark face
// inside a light line (the menu cuts the square one pixel in on each side)
// and a pale triangle pointing (dx, dy).
void ArrowButton(Picture& p, int x, int y, int dx, int dy, uint32_t line, uint32_t face, uint32_t arrow) {
    p.Fill(x + 1, y + 1, x + 15, y + 15, line);
    p.Fill(x + 2, y + 2, x + 14, y + 14, face);
    for (int k = 0; k < 5; ++k) {
        const int at = dx + dy < 0 ? 4 + k : 11 - k;
        for (int across = 7 - k; across < 9 + k; ++across)
            p.Set(x + (dx != 0 ? at : across), y + (dx != 0 ? across : at), arrow);
    }
}

// "frame4" (32 x 32): in its upper half the scroll bar's thumb, its two ends
// in the left half (the top end in the first 8 rows, the bottom end in the
// next 8) and its stretched body in the right half; in its lower half the
// down arrow (left) and the up arrow (right).
Picture SkinArrowsAndThumb(const json& d, const Output& o) {
    Picture p(32, 32);
    const uint32_t edge = ColourOf(d, "edge", o), gold = ColourOf(d, "thumb", o);
    p.Fill(3, 2, 13, 8, edge);
    p.Fill(4, 1, 12, 2, edge);
    p.Fill(4, 2, 12, 8, gold);
    p.Set(4, 2, edge), p.Set(11, 2, edge);
    p.Fill(3, 8, 13, 14, edge);
    p.Fill(4, 14, 12, 15, edge);
    p.Fill(4, 8, 12, 14, gold);
    p.Set(4, 13, edge), p.Set(11, 13, edge);
    p.Fill(19, 0, 29, 16, edge);
    p.Fill(20, 0, 28, 16, gold);
    const uint32_t line = ColourOf(d, "line", o), face = ColourOf(d, "face", o), arrow = ColourOf(d, "arrow", o);
    ArrowButton(p, 0, 16, 0, 1, line, face, arrow);
    ArrowButton(p, 16, 16, 0, -1, line, face, arrow);
    return p;
}

// "frame5" (32 x 16): the left arrow and the right arrow side by side.
Picture SkinSideArrows(const json& d, const Output& o) {
    Picture p(32, 16);
    const uint32_t line = ColourOf(d, "line", o), face = ColourOf(d, "face", o), arrow = ColourOf(d, "arrow", o);
    ArrowButton(p, 0, 0, -1, 0, line, face, arrow);
    ArrowButton(p, 16, 0, 1, 0, line, face, arrow);
    return p;
}

// The parts of the menus' frame ("frame0" to "frame3"), each a square of
// `size` pixels: 0 the centre (tiled), 1 the left and right edges (the left
// and right halves, stretched down), 2 the top and bottom edges (the upper
// and lower halves, stretched across), 3 the corners (the quarters). The
// frame's line lies `inset` pixels in from the outer edge, `line` wide, with
// a darker rim outside it.
Picture SkinPart(const json& d, const Output& o) {
    const int n = IntOf(d, "size", 16), part = IntOf(d, "part", 0);
    const int inset = IntOf(d, "inset", 2), width = IntOf(d, "line", 2);
    const uint32_t centre = ColourOf(d, "centre", o), line = ColourOf(d, "line_colour", o), rim = ColourOf(d, "rim", o);
    Picture p(n, n);
    auto ring = [&](int v) {  // distance from the nearer outer edge along one axis
        return std::min(v, n - 1 - v);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (part == 0) {
                p.Set(x, y, centre);
                continue;
            }
            const int ax = ring(x), ay = ring(y);
            // Distance to the frame's outer edge through the parts that have one.
            int dist = n;
            if (part == 1) dist = ax;
            if (part == 2) dist = ay;
            if (part == 3) dist = std::min(ax, ay);
            uint32_t c = 0;
            if (dist < inset) c = dist == inset - 1 ? rim : 0;
            else if (dist < inset + width) c = line;
            else c = centre;
            // The corners round off their outermost pixel.
            if (part == 3 && ax == 0 && ay == 0) c = 0;
            p.Set(x, y, c);
        }
    return p;
}

// The speech balloon: a 4 x 4 grid of cells of `cell` pixels; the upper
// left 3 x 3 cells are the rounded frame (corners, edges and fill), the
// fourth column's upper two cells the tail pointing down.
Picture Balloon(const json& d, const Output& o) {
    const int c = IntOf(d, "cell", 16);
    const uint32_t fill = ColourOf(d, "fill", o), frame = ColourOf(d, "frame", o);
    Picture p(4 * c, 4 * c);
    const double r = 3 * c / 2.0 - 1;
    // The frame: a rounded rectangle over the 3 x 3 cells with corners of one cell.
    for (int y = 0; y < 3 * c; ++y)
        for (int x = 0; x < 3 * c; ++x) {
            const double cx = std::clamp(x + 0.5, double(c), 2.0 * c), cy = std::clamp(y + 0.5, double(c), 2.0 * c);
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, dist = std::sqrt(dx * dx + dy * dy);
            const double radius = c - 1.0;
            if (dist > radius) continue;
            p.Set(x, y, dist > radius - 2 ? frame : fill);
        }
    (void)r;
    // The tail in the fourth column: a triangle from the top of the first
    // cell (under the balloon's bottom edge) to a point in the second.
    const int x0 = 3 * c;
    p.Triangle(x0 + 1, 0, x0 + c - 1.0, 0, x0 + c / 2.0, 2 * c - 2.0, frame);
    p.Triangle(x0 + 3.5, 0, x0 + c - 3.5, 0, x0 + c / 2.0, 2 * c - 6.0, fill);
    return p;
}

// A bin: a pale can with a lid and ribs.
Picture Bin(const json& d, const Output& o) {
    const Size s = SizeOf(d, {48, 48});
    const uint32_t c = ColourOf(d, "colour", o), dark = ColourOf(d, "dark", o);
    Picture p(s.w, s.h);
    const int w = s.w, h = s.h;
    p.Fill(w / 4, h / 4, w * 3 / 4, h - 3, c);
    p.Fill(w / 5, h / 6, w * 4 / 5, h / 4, c);
    p.Fill(w * 2 / 5, h / 10, w * 3 / 5, h / 6, c);
    for (int i = 1; i <= 3; ++i) p.Fill(w / 4 + i * w / 8 - 1, h / 4 + 4, w / 4 + i * w / 8 + 1, h - 7, dark);
    return p;
}

// A band that fades out towards both ends, with lines above and below.
Picture Plate(const json& d, const Output& o) {
    const Size s = SizeOf(d, {512, 40});
    const uint32_t band = ColourOf(d, "band", o), line = ColourOf(d, "line", o);
    const double fade = RealOf(d, "fade", 96);
    Picture p(s.w, s.h);
    for (int x = 0; x < s.w; ++x) {
        const double edge = std::fmin(1.0, std::fmin(x, s.w - 1 - x) / fade);
        for (int y = 0; y < s.h; ++y) {
            const uint32_t c = (y < 2 || y >= s.h - 2) ? line : band;
            p.Set(x, y, WithAlpha(c, int(std::lround(Alpha(c) * edge))));
        }
    }
    return p;
}

using Painter = std::function<Picture(const json&, const Output&)>;

const std::map<std::string, Painter>& Painters() {
    static const std::map<std::string, Painter> kinds = {
        {"panel", Panel},
        {"gauge", Gauge},
        {"button", Button},
        {"cross button", CrossButton},
        {"word", Word},
        {"arrow", Arrow},
        {"glow", Glow},
        {"puff", Puff},
        {"sparkle", Sparkle},
        {"ring", Ring},
        {"burst", Burst},
        {"title sky", TitleSky},
        {"gate", Gate},
        {"fire room", FireRoom},
        {"lantern", Lantern},
        {"title bar", TitleBar},
        {"shadow", Shadow},
        {"face", Face},
        {"icon sheet", IconSheet},
        {"digits", Digits},
        {"popup digits", PopupDigits},
        {"order marks", OrderMarks},
        {"cell fill", CellFill},
        {"cell frame", CellFrame},
        {"disc", Disc},
        {"skin arrows and thumb", SkinArrowsAndThumb},
        {"skin side arrows", SkinSideArrows},
        {"skin part", SkinPart},
        {"balloon", Balloon},
        {"bin", Bin},
        {"plate", Plate},
    };
    return kinds;
}

}  // namespace

bool WritePictures(Output& o) {
    const std::string file = "art/pictures.json";
    return ForEachEntry(o, file, "pictures", [&o, &file](const json& entry) {
        const std::string name = entry.at("file").get<std::string>(), kind = entry.at("kind").get<std::string>();
        auto painter = Painters().find(kind);
        if (painter == Painters().end()) return Fault(file, name + ": unknown kind \"" + kind + "\"");
        return o.WritePicture(name, painter->second(entry, o));
    });
}

}  // namespace sampleart
