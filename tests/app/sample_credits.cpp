/*
 * Recognises the credits by drawing four of their lines with the program's own font code and
 * searching the frame for each. The drawn lines also supply the line heights from which Read works
 * out how far apart the found lines should stand.
 */
#include "tests/app/sample_credits.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "media/text/font_presets.h"
#include "tests/support/drawn_text.h"

namespace samplecredits {
namespace {

struct Lines {
    testsupport::DrawnText road, bearer, warden, thanks;
};

// The lines as the program's fonts draw them; drawn once, they are the same
// for every frame.
const Lines& Drawn() {
    static const Lines lines = [] {
        auto line = [](int height, const char* text) {
            D3DFontDesc font = default_font_preset();
            font.logfont.lfHeight = height;
            return testsupport::DrawWithProgramFont(font, text);
        };
        return Lines{line(60, "The Lantern Road"), line(20, "the lantern bearer"), line(20, "the gate warden"),
                     line(28, "Thank you for playing")};
    }();
    return lines;
}

}  // namespace

Reading Read(const testsupport::CapturedFrame& frame) {
    const Lines& d = Drawn();
    const auto black = [](uint32_t c) { return (c >> 16 & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60 && (c & 0xFF) < 0x60; };
    Reading r;
    std::vector<testsupport::FoundText> at;
    for (const testsupport::DrawnText* t : {&d.road, &d.bearer, &d.warden, &d.thanks}) {
        const std::optional<testsupport::FoundText> f = testsupport::FindDrawnText(frame, 0, 0, 1024, 576, black, *t);
        if (!f) continue;
        at.push_back(*f);
        r.seen += " \"" + t->text + "\" at " + std::to_string(f->x) + "," + std::to_string(f->y);
    }
    r.all_lines = at.size() == 4;
    // The loop skips a line it does not find, so the indexes below mean road, bearer, warden and
    // thanks only when all four are there.
    if (!r.all_lines) return r;
    // The two names are not searched for; the closing line, drawn 28 high like them, gives the
    // height each adds between found tops.
    const int big = d.road.line_height, name = d.thanks.line_height, role = d.bearer.line_height;
    r.placed = std::abs(at[1].y - at[0].y - (big + 40 + name)) <= 2 &&
               std::abs(at[2].y - at[1].y - (role + 20 + name)) <= 2 && std::abs(at[3].y - at[2].y - (role + 40)) <= 2;
    // A middle at 516 still passes, one at 517 does not.
    for (const testsupport::FoundText& f : at) r.placed = r.placed && std::abs(f.middle_x - 512) <= 4;
    return r;
}

}  // namespace samplecredits
