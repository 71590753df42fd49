#include "tests/app/sample_result_balloon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>

#include "tests/support/drawn_text.h"
#include "ui/menu2_font.h"

namespace sampleresult {
namespace {

using testsupport::Blue;
using testsupport::Green;
using testsupport::Red;

// The lines' ink, alone or mixed with the paper at a glyph's edge: dark, and
// as much redder than blue as both the ink (28, 14, 0) and the paper are, so
// that a black or grey field around the balloon is not taken for it.
bool Ink(uint32_t c) { return Red(c) < 0x70 && Green(c) < 0x50 && Blue(c) < 0x40 && Red(c) - Blue(c) >= 16; }
bool Paper(uint32_t c) { return Red(c) > 0xD0 && Green(c) > 0xC8 && Blue(c) > 0xB0; }

// A line as the result font draws it; each line is drawn once.
const testsupport::DrawnText& Drawn(const std::string& line) {
    static std::map<std::string, testsupport::DrawnText> drawn;
    auto it = drawn.find(line);
    if (it == drawn.end()) {
        D3DFontDesc font;
        EXPECT_TRUE(menu2::MenuFontDesc(&font, 20, 2, false, true, 0.0f, 0)) << "no face of kind 2";
        it = drawn.emplace(line, testsupport::DrawWithProgramFont(font, line)).first;
    }
    return it->second;
}

}  // namespace

Reading Read(const testsupport::CapturedFrame& frame, const std::vector<std::string>& lines) {
    Reading r;
    std::vector<testsupport::FoundText> at;
    for (const std::string& line : lines) {
        // The paper is plain: every pixel of the line agrees with the font's
        // drawing, so that a line one character or digit away is not taken
        // for it.
        const std::optional<testsupport::FoundText> f =
            testsupport::FindDrawnText(frame, 300, 150, 724, 450, Ink, Drawn(line), 0.0);
        if (!f) continue;
        at.push_back(*f);
        r.seen += " \"" + line + "\" at " + std::to_string(f->x) + "," + std::to_string(f->y);
    }
    r.all_lines = !lines.empty() && at.size() == lines.size();
    if (!r.all_lines) return r;
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, Drawn(line).measured_width);
    r.placed = std::abs(at.front().x + widest / 2 - 512) <= 4;
    for (size_t i = 1; i < at.size(); ++i)
        r.placed = r.placed && at[i].x == at[0].x && at[i].y - at[i - 1].y == 24;
    // The paper's extent: from a point left of the first line, along its
    // row and its column to the balloon's edges, less a margin for the
    // rounded corners. On it nothing but the lines: no line more, no
    // character past a line's end.
    const int px = at.front().x - 6, py = at.front().y;
    if (!Paper(frame.At(px, py))) return r;
    int x0 = px, x1 = px, y0 = py, y1 = py;
    while (x0 > 0 && Paper(frame.At(x0 - 1, py))) --x0;
    while (x1 < 1023 && Paper(frame.At(x1 + 1, py))) ++x1;
    while (y0 > 0 && Paper(frame.At(px, y0 - 1))) --y0;
    while (y1 < 575 && Paper(frame.At(px, y1 + 1))) ++y1;
    x0 += 6, y0 += 6, x1 -= 5, y1 -= 5;
    auto in_a_line = [&](int x, int y) {
        for (size_t i = 0; i < at.size(); ++i) {
            const testsupport::DrawnText& t = Drawn(lines[i]);
            const int left = at[i].x + t.left, top = at[i].y + t.top;
            if (x >= left && x < left + t.width && y >= top && y < top + t.height) return true;
        }
        return false;
    };
    int other = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) other += !in_a_line(x, y) && !Paper(frame.At(x, y));
    const bool around = x0 <= at.front().x && x1 >= at.front().x + widest && y0 <= at.front().y &&
                        y1 >= at.back().y + Drawn(lines.back()).line_height;
    r.alone = around && other == 0;
    r.seen += " (paper " + std::to_string(x0) + "," + std::to_string(y0) + " to " + std::to_string(x1) + "," + std::to_string(y1) + ", " + std::to_string(other) + " other pixels)";
    return r;
}

bool ShowsExperience(const testsupport::CapturedFrame& frame, std::string* seen) {
    const Reading r = Read(frame, kExperienceLines);
    if (!r.seen.empty()) *seen = r.seen;
    return r.all_lines && r.placed && r.alone;
}

}  // namespace sampleresult
