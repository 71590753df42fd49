// Numbers the sample game draws with its blocky digits (a 3 x 5 grid per
// glyph, tools/sampleassets/pictures.cpp: the damage numbers, the panels'
// and labels' digits), read back from a captured frame: each glyph is its
// ink's box sampled at the grid's cells.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace sampledigits {

using PixelTest = std::function<bool(uint32_t)>;

// Pixels of [x0, x1) x [y0, y1), within the frame, whose colour passes `test`.
int Matching(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1, const PixelTest& test);

// The glyphs of a row of ink in [x0, x1) x [y0, y1): columns with ink,
// split where a column has none, each box trimmed to its rows of ink; read
// as digits ('/' for the slash, '?' for a glyph that matches none). Empty
// when there is no ink.
std::string ReadGlyphs(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1, const PixelTest& ink);

// A number drawn with those glyphs somewhere in a frame: its text, the x of
// its middle, its glyphs' pixels and the height of its tallest glyph.
struct ShownNumber {
    std::string text;
    int middle = 0;
    int ink = 0;
    int height = 0;
};

// The numbers of [x0, x1) x [y0, y1) in the ink: its pieces (8-connected)
// read as glyphs, the glyphs side by side on one line joined into numbers.
std::vector<ShownNumber> ReadNumbers(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1,
                                     const PixelTest& ink);

}  // namespace sampledigits
