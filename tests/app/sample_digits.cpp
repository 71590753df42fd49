/*
 * Turns coloured pixels of a frame back into text by sampling each glyph's ink box on a 3 x 5
 * grid. ReadGlyphs splits one row of ink at its empty columns and compares the sampled cells with
 * a table. ReadNumbers first finds connected pieces of ink anywhere in an area, hands each piece's
 * box to ReadGlyphs, and then joins neighbouring glyphs into numbers.
 */
#include "tests/app/sample_digits.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace sampledigits {

using testsupport::CapturedFrame;

int Matching(const CapturedFrame& f, int x0, int y0, int x1, int y1, const PixelTest& test) {
    const int w = int(f.image.width), h = int(f.image.height);
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) n += test(f.At(x, y));
    return n;
}

namespace {

// Each string is five rows of three cells, top row first; the index is the digit, and index 10 is
// the slash.
constexpr const char* kGlyphs[11] = {"#### ## ## ####", "  #  #  #  #  #", "###  #####  ###", "###  ####  ####",
                                     "# ## ####  #  #", "####  ###  ####", "####  #### ####", "###  #  #  #  #",
                                     "#### ##### ####", "#### ####  ####", "  #  # #  # #  "};

struct Box {
    int x0, y0, x1, y1;  // inclusive
};

}  // namespace

std::string ReadGlyphs(const CapturedFrame& f, int x0, int y0, int x1, int y1, const PixelTest& ink) {
    std::vector<Box> boxes;
    bool in = false;
    for (int x = x0; x <= x1; ++x) {
        const bool has = x < x1 && Matching(f, x, y0, x + 1, y1, ink) > 0;
        if (has && !in) boxes.push_back({x, 0, x, 0});
        if (has) boxes.back().x1 = x;
        in = has;
    }
    std::string out;
    for (Box& b : boxes) {
        // Starts inside out, so the first row with ink sets both ends.
        b.y0 = y1, b.y1 = y0;
        for (int y = y0; y < y1; ++y)
            if (Matching(f, b.x0, y, b.x1 + 1, y + 1, ink) > 0) b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
        // The ink is taken to be five cells high, so its height gives the cell size: 20 rows make
        // a cell of 4. Ink of 7 rows gives 1.4 and is dropped, 8 rows give 1.6 and are read.
        const double cell = (b.y1 - b.y0 + 1) / 5.0;
        if (cell < 1.5) continue;  // a speck, no glyph
        const int columns = int(std::lround((b.x1 - b.x0 + 1) / cell));
        std::string cells;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col) {
                // A glyph narrower than three cells holds its ink on the right.
                const int shift = 3 - std::clamp(columns, 1, 3);
                // A "1" that is 4 wide and 20 high has one column, so shift is 2: the first two
                // cells of each row stay blank and the third samples the ink, as in the table.
                const int c = col - shift;
                if (c < 0) {
                    cells += ' ';
                    continue;
                }
                // The half cell added puts the sample at the cell's middle, away from its edges.
                const int x = int(b.x0 + (c + 0.5) * cell), y = int(b.y0 + (row + 0.5) * cell);
                cells += ink(f.At(x, y)) ? '#' : ' ';
            }
        char glyph = '?';
        for (int g = 0; g < 11; ++g)
            if (cells == kGlyphs[g]) glyph = g == 10 ? '/' : char('0' + g);
        out += glyph;
    }
    return out;
}

std::vector<ShownNumber> ReadNumbers(const CapturedFrame& f, int x0, int y0, int x1, int y1, const PixelTest& ink) {
    const int w = x1 - x0, h = y1 - y0;
    std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
    struct Piece {
        Box box;
        int pixels;
        char glyph;
    };
    std::vector<Piece> pieces;
    std::vector<std::pair<int, int>> stack;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (seen[size_t(y - y0) * w + size_t(x - x0)] || !ink(f.At(x, y))) continue;
            Piece piece{{x, y, x, y}, 0, '?'};
            stack.assign(1, {x, y});
            // Marked when pushed, not when popped, so that a pixel reached from several neighbours
            // is stacked and counted once.
            seen[size_t(y - y0) * w + size_t(x - x0)] = 1;
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++piece.pixels;
                piece.box = {std::min(piece.box.x0, px), std::min(piece.box.y0, py), std::max(piece.box.x1, px),
                             std::max(piece.box.y1, py)};
                // Diagonal neighbours count too: some of the slash's cells meet only at their
                // corners, and it would fall apart otherwise.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < x0 || ny < y0 || nx >= x1 || ny >= y1) continue;
                        uint8_t& s = seen[size_t(ny - y0) * w + size_t(nx - x0)];
                        if (s || !ink(f.At(nx, ny))) continue;
                        s = 1;
                        stack.push_back({nx, ny});
                    }
            }
            const Box& b = piece.box;
            if (b.y1 - b.y0 < 9 || piece.pixels < 20) continue;
            // The result has at least one glyph: a connected piece leaves no empty column in its
            // box, and its 10 or more rows give a cell of at least 2, above the limit for specks.
            piece.glyph = ReadGlyphs(f, b.x0, b.y0, b.x1 + 1, b.y1 + 1, ink).substr(0, 1)[0];
            pieces.push_back(piece);
        }
    // Left to right, so that appending a glyph below keeps the digits in reading order.
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.box.x0 < b.box.x0; });
    std::vector<ShownNumber> numbers;
    std::vector<Box> spans;
    for (const Piece& p : pieces) {
        const int height = p.box.y1 - p.box.y0 + 1;
        bool joined = false;
        for (size_t i = 0; i < numbers.size() && !joined; ++i) {
            const Box& s = spans[i];
            const int sh = s.y1 - s.y0 + 1;
            // For a number whose first glyph is 20 high, a piece joins when its top and its height
            // each differ by at most 4 and it starts less than its own height past the number's
            // right end. The first number that fits takes it.
            if (std::abs(s.y0 - p.box.y0) * 4 < sh && std::abs(sh - height) * 4 < sh && p.box.x0 - s.x1 < height) {
                numbers[i].text += p.glyph;
                numbers[i].ink += p.pixels;
                numbers[i].height = std::max(numbers[i].height, height);
                // Just the right end grows; top and height stay those of the first glyph, so later
                // pieces are all measured against it.
                spans[i].x1 = std::max(s.x1, p.box.x1);
                joined = true;
            }
        }
        if (!joined) {
            numbers.push_back({std::string(1, p.glyph), 0, p.pixels, height});
            spans.push_back(p.box);
        }
    }
    // Set last, because a span is complete only after every piece has been placed.
    for (size_t i = 0; i < numbers.size(); ++i) numbers[i].middle = (spans[i].x0 + spans[i].x1) / 2;
    return numbers;
}

}  // namespace sampledigits
