// Words read off a captured frame: a text is drawn in memory by the program's
// own fonts (media/text's D3DFont over the real text raster, as the program
// draws it), and the frame is searched for the place where its ink has the
// shape of that drawing, pixel by pixel. The glyphs' shapes, sizes and
// spacing are the fonts' own; no picture of the expected output is kept.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/text/font_desc.h"
#include "tests/support/program_run.h"

namespace testsupport {

// A text as a font draws it: the coverage (0 to 255) of each pixel of the box
// around its glyphs, which lies at (left, top) from the point the font was
// asked to draw at.
struct DrawnText {
    std::string text;  // UTF-8, for messages
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;
    int measured_width = 0;  // the line's width as the font measures it (what centring uses)
    int line_height = 0;     // the font's
    uint8_t At(int x, int y) const { return coverage[size_t(y) * size_t(width) + size_t(x)]; }
};

// Draws the UTF-8 text in one line with a font of the description, in
// memory; GDI+ is started for it when it is not running. Empty (width 0),
// with a test failure, when the font cannot be made or draws nothing.
DrawnText DrawWithProgramFont(const D3DFontDesc& font, const std::string& utf8);

// Keeps of a coverage picture (`width` x `height`, row by row) the smallest
// box holding all its covered pixels: out's coverage, width and height, its
// left and top from the point (origin_x, origin_y) the text was drawn at.
// False, out's box left empty, when nothing is covered.
bool CropToCoverage(const std::vector<uint8_t>& coverage, int width, int height, int origin_x, int origin_y,
                    DrawnText* out);

// Where a drawn text stands on a frame: the point the font drew it at, and
// how many of its pixels the frame disagrees with.
struct FoundText {
    int x = 0, y = 0;
    int middle_x = 0;  // the middle of the line as the font measures it
    int disagreeing = 0;
};

// Looks for the drawn text in [x0, x1) x [y0, y1) of the frame (its whole
// box inside), `ink` telling the text's colour from the rest. A place
// matches when the frame has ink on the glyphs' solid pixels (coverage of
// three quarters or more) and none where the glyphs leave a pixel untouched,
// but for at most `allowed_share` of the solid pixels (by default one in
// twenty, for antialiased edges drawn over other colours; a text on a plain
// ground can be asked to agree on every pixel, so that a line differing by
// one character does not pass). The place with the fewest disagreeing
// pixels, or none.
std::optional<FoundText> FindDrawnText(const CapturedFrame& frame, int x0, int y0, int x1, int y1,
                                       const std::function<bool(uint32_t)>& ink, const DrawnText& text,
                                       double allowed_share = 0.05);

}  // namespace testsupport
