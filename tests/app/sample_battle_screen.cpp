/*
 * Turns one captured frame into yes or no answers and counts about the battle screen. Each check
 * takes the window's scale from ScaleOf, turns distances of the 1024 x 576 picture into pixels
 * with At, and finds a landmark such as a word drawn by Words, a gold line or a figure's colour.
 * It then measures around that landmark, mostly by counting pixels in thin rectangles through
 * Matching and Rows. The checks with a `why` write there what they saw, on success as well as on
 * failure. The only state kept between calls is the cache of drawn words.
 */
#include "tests/app/sample_battle_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

#include "tests/battle/presentation/battle_game_fixture.h"
#include "ui/menu2_font.h"

namespace samplescreen {

using testsupport::Blue;
using testsupport::Green;
using testsupport::Red;

// The limit is inclusive and holds for each channel by itself: against kGold (0xD8B060) a red from
// 0xCC to 0xE4 passes.
bool Near(uint32_t c, uint32_t want) {
    return std::abs(Red(c) - Red(want)) <= 12 && std::abs(Green(c) - Green(want)) <= 12 &&
           std::abs(Blue(c) - Blue(want)) <= 12;
}

// Each row is counted as a rectangle one pixel high. The result runs from top to bottom, so
// callers take front() as the highest line and back() as the lowest; it is empty when no row
// reaches `least`, which they must check first.
std::vector<int> Rows(const CapturedFrame& f, int x0, int y0, int x1, int y1, const PixelTest& test, int least) {
    std::vector<int> rows;
    for (int y = y0; y < y1; ++y)
        if (Matching(f, x0, y, x1, y + 1, test) >= least) rows.push_back(y);
    return rows;
}

const PixelTest kLight = [](uint32_t c) { return Red(c) > 0x9F && Green(c) > 0x9F && Blue(c) > 0x9F; };
const PixelTest kWhite = [](uint32_t c) { return Red(c) > 0xE0 && Green(c) > 0xE0 && Blue(c) > 0xE0; };
const PixelTest kPanelFrame = [](uint32_t c) { return Near(c, kGold) || Near(c, 0xFFF0C0u) || Near(c, 0xC8B890u); };

// The shift is part of the key, since the same word at the same size is drawn differently for a
// menu (0.35) and for a caption (0).
testsupport::DrawnText Words(const std::string& text, int size, float shift) {
    // Drawn once per text, size and shift: the tests ask for the same words
    // on many frames.
    static std::map<std::pair<std::string, std::pair<int, float>>, testsupport::DrawnText> drawn;
    const auto key = std::make_pair(text, std::make_pair(size, shift));
    if (auto it = drawn.find(key); it != drawn.end()) return it->second;
    D3DFontDesc font;
    // A failed font description returns an empty drawing and stores nothing, so the next call
    // tries again.
    if (!menu2::MenuFontDesc(&font, size, 2, false, true, shift, 0)) return {};
    return drawn[key] = testsupport::DrawWithProgramFont(font, text);
}

// The smaller ratio decides, so the whole picture fits the window: 1280 x 720 gives 1.25, and 1280
// x 576 would give 1.
double ScaleOf(const CapturedFrame& f) {
    return std::min(double(f.image.width) / 1024.0, double(f.image.height) / 576.0);
}

namespace {

// Rounds to the nearest pixel, halves away from zero: at scale 1.25, 476 becomes 595 and 10
// becomes 13 (12.5).
int At(double s, double v) { return int(std::lround(v * s)); }

}  // namespace

bool SkillListStandsAbovePanels(const CapturedFrame& f, const std::string& skill, const std::vector<int>& panel_lefts,
                                std::string* why) {
    // Menu fonts grow half as fast as the picture: at s = 1.25, k is 1.125 and the font's size
    // int(22.5) = 22, while positions still use s.
    const double s = ScaleOf(f), k = (s - 1.0) * 0.5 + 1.0;
    const int w = int(f.image.width), h = int(f.image.height);
    const testsupport::DrawnText words = Words(skill, int(20.0 * k), 0.35f);
    const std::optional<testsupport::FoundText> found = testsupport::FindDrawnText(f, 0, 0, w, At(s, 476), kLight, words);
    if (!found) {
        *why = "no skill list read";
        return false;
    }
    const int left = found->x + words.left, top = found->y + words.top;
    const PixelTest gold = [](uint32_t c) { return Near(c, kGold); };
    // The list's frame: its lowest gold line across the words' column, and
    // its sides left and right of the words, down the words' row.
    const std::vector<int> lines = Rows(f, left - At(s, 10), top, left + At(s, 150), h, gold, At(s, 150));
    // -1 stands for a side not found. Each loop walks outwards from the words and stops at the
    // first column that is gold over their whole height.
    int side_left = -1, side_right = -1;
    for (int x = left - 1; x >= 0 && side_left < 0; --x)
        if (Matching(f, x, top, x + 1, top + words.height, gold) >= words.height) side_left = x;
    for (int x = left + words.width; x < w && side_right < 0; ++x)
        if (Matching(f, x, top, x + 1, top + words.height, gold) >= words.height) side_right = x;
    *why = "words at " + std::to_string(left) + "," + std::to_string(top) + ", sides " + std::to_string(side_left) +
           " " + std::to_string(side_right);
    if (lines.empty() || side_left < 0 || side_right < 0) return false;
    // The rows were searched from the words' top down to the picture's foot, so the panels' gold
    // lines may be in the list too; the first one is the nearest below the words.
    const int bottom = lines.front();
    *why += ", bottom line " + std::to_string(bottom) + ", panels' tops";
    // The middle between the two sides may miss the picture's middle by 2 pixels: sides at 500 and
    // 779 give 640, the middle of 1280.
    bool apart = std::abs((side_left + side_right + 1) / 2 - w / 2) <= 2;
    for (int x0 : panel_lefts) {
        // Starts one row below the list's bottom line, so that line cannot pass for a panel's top.
        // 190 of the panel's 200 units must show frame colour, which a partly covered top line
        // would not reach.
        const std::vector<int> tops = Rows(f, At(s, x0), bottom + 1, At(s, x0 + 200), h, kPanelFrame, At(s, 190));
        *why += " " + (tops.empty() ? std::string("none") : std::to_string(tops.front()));
        // The empty check has to come before front(). The loop goes on after a failure so that
        // `why` lists every panel.
        apart = apart && !tops.empty() && tops.front() - bottom >= At(s, 8);
    }
    return apart;
}

bool ShowsCaptionPlate(const CapturedFrame& f) {
    // The gold pixels are summed over the whole band, not row by row: at scale 1.25 the band is x
    // 390 to 890, y 545 to 565, and 375 of its pixels must be gold.
    const double s = ScaleOf(f);
    // The plate's top line across its middle; the panels' frames begin below it.
    return Matching(f, At(s, 312), At(s, 436), At(s, 712), At(s, 452), [](uint32_t c) { return Near(c, kGold); }) >=
           At(s, 300);
}

// Returns an index into `names`, the first that is found. Test the optional itself, since index 0
// is a valid answer.
std::optional<size_t> CaptionRead(const CapturedFrame& f, const std::vector<std::string>& names) {
    const double s = ScaleOf(f);
    for (size_t i = 0; i < names.size(); ++i) {
        const testsupport::DrawnText words = Words(names[i], int(std::trunc(20.0 * s + 0.5)));
        if (testsupport::FindDrawnText(f, At(s, 262), At(s, 440), At(s, 762), At(s, 484), kLight, words)) return i;
    }
    return std::nullopt;
}

bool QuestionHoldsItsRows(const CapturedFrame& f, const std::string& title, std::string* why) {
    const double s = ScaleOf(f), k = (s - 1.0) * 0.5 + 1.0;
    const int w = int(f.image.width), h = int(f.image.height);
    const testsupport::DrawnText asked = Words(title, int(20.0 * k), 0.35f);
    const PixelTest ink = [](uint32_t c) { return Green(c) > 0xC0 && Red(c) < 0x90 && Blue(c) > 0x60; };
    // Wider than Near(c, kGold): any strong red and green with little blue passes, kGold itself
    // included.
    const PixelTest gold = [](uint32_t c) { return Red(c) > 0xB0 && Green(c) > 0x90 && Blue(c) < 0x80; };
    // In the middle of the picture, where the menu stands.
    const std::optional<testsupport::FoundText> found =
        testsupport::FindDrawnText(f, w / 8, h / 8, w - w / 8, h - h / 8, ink, asked);
    if (!found) {
        *why = "no question read";
        return false;
    }
    const int left = found->x + asked.left, right = left + asked.width, top = found->y + asked.top;
    // At s = 1.25 a row is int(24 x 1.125) = 27 pixels, so the frame's height below must lie
    // between 81 and 81 + 20 = 101.
    const int line = int(24.0 * k);
    // The frame's lines across the title's columns, and its sides beside the
    // title. Only lines near the menu count: the battle's comment area, whose
    // frame is gold too, stands further down while the orders are given.
    const std::vector<int> lines = Rows(f, left, std::max(0, top - At(s, 32)), right,
                                        std::min(h, top + 3 * line + At(s, 24)), gold, asked.width * 9 / 10);
    // The sides are looked for only within 60 x s of the title, and must be gold over its whole
    // height.
    int side_left = -1, side_right = -1;
    for (int x = left - 1; x > left - At(s, 60) && side_left < 0; --x)
        if (Matching(f, x, top, x + 1, top + asked.height, gold) >= asked.height) side_left = x;
    for (int x = right; x < right + At(s, 60) && side_right < 0; ++x)
        if (Matching(f, x, top, x + 1, top + asked.height, gold) >= asked.height) side_right = x;
    *why = "title at " + std::to_string(left) + "," + std::to_string(top) + " sides " + std::to_string(side_left) + " " +
           std::to_string(side_right) + " lines";
    for (int y : lines) *why += " " + std::to_string(y);
    // With a single line front() and back() would be the same row and the height 0, so two are
    // required.
    if (lines.size() < 2 || side_left < 0 || side_right < 0) return false;
    const int height = lines.back() - lines.front();
    return height >= 3 * line && height <= 3 * line + At(s, 16) && top - lines.front() >= At(s, 4) &&
           left - side_left >= At(s, 6) && side_right - right >= At(s, 6);
}

// The area is given in units of the 1024 x 576 picture. Panels are found from left to right by
// their level text, and only those passing all three tests are counted. Unlike the other checks,
// this one appends to `why` without clearing it first.
int MiniPanelsApart(const CapturedFrame& f, int x0, int y0, int x1, int y1, std::string* why) {
    const double s = ScaleOf(f);
    const testsupport::DrawnText level = Words("Lv1", int(std::trunc(12.0 * s + 0.5)));
    const PixelTest ink = [](uint32_t c) { return Red(c) > 0xB0 && Green(c) > 0xB0 && Blue(c) > 0xB0; };
    const PixelTest hp = [](uint32_t c) { return Green(c) > Red(c) + 0x50 && Green(c) > Blue(c) + 0x50; };
    const PixelTest mp = [](uint32_t c) { return Blue(c) > Red(c) + 0x50 && Blue(c) > Green(c) + 0x30; };
    int panels = 0;
    for (int from = At(s, x0); from < At(s, x1);) {
        const std::optional<testsupport::FoundText> lv =
            testsupport::FindDrawnText(f, from, At(s, y0), At(s, x1), At(s, y1), ink, level, 0.1);
        if (!lv) break;
        const int left = lv->x + level.left, top = lv->y + level.top, bottom = top + level.height;
        // The next search begins 40 x s right of this level, so the same text is not found twice
        // and the loop moves on.
        from = left + level.width + At(s, 40);
        bool gap = false;
        // One column without any ink within 8 x s is enough to part the name from the level; the
        // name test then asks for more than 20 x s inked pixels further left.
        for (int x = left - 1; x >= left - At(s, 8) && !gap; --x)
            gap = Matching(f, x, top - At(s, 4), x + 1, bottom + 1, ink) == 0;
        const bool name = Matching(f, left - At(s, 60), top - At(s, 4), left - At(s, 8), bottom + 1, ink) > At(s, 20);
        // Below the level: the HP gauge's rows, then the MP digits', then the
        // MP gauge's, each below the one before.
        const int right = left + level.width;
        const std::vector<int> hp_rows = Rows(f, left - At(s, 60), bottom, right, bottom + At(s, 60), hp, At(s, 10));
        const std::vector<int> mp_rows = Rows(f, left - At(s, 60), bottom, right, bottom + At(s, 60), mp, At(s, 10));
        bool rows = false;
        if (!hp_rows.empty() && !mp_rows.empty()) {
            const int digits_left = left - At(s, 30);
            // Wants a row with at least 2 inked pixels strictly between the gauges, and no such
            // row within either. Should the MP colour start above the HP gauge's end, the first
            // range is empty and the panel fails.
            rows = !Rows(f, digits_left, hp_rows.back() + 1, right, mp_rows.front(), ink, 2).empty() &&
                   Rows(f, digits_left, hp_rows.front(), right, hp_rows.back() + 1, ink, 2).empty() &&
                   Rows(f, digits_left, mp_rows.front(), right, mp_rows.back() + 1, ink, 2).empty();
        }
        *why += " at " + std::to_string(left) + "," + std::to_string(top) + (gap ? "" : " touching") +
                (name ? "" : " no name") + (rows ? "" : " MP digits on a gauge");
        panels += gap && name && rows;
    }
    return panels;
}

// Compares channels with each other rather than with one fixed colour, so the cloak passes under
// different light: 0x306030 does, as its green 0x60 exceeds 0x58, 0x50 and 0x50.
const PixelTest kIlse = [](uint32_t c) { return Green(c) > Red(c) + 0x28 && Green(c) > Blue(c) + 0x20 && Green(c) > 0x50; };
const PixelTest kBram = [](uint32_t c) { return Near(c, 0x6A3A20u); };
const PixelTest kShade = [](uint32_t c) { return Blue(c) > Red(c) + 0x10 && Blue(c) > Green(c) + 0x18 && Red(c) < 0x60; };

// Only the first and last matching rows are compared, both strictly, so rows between them may be
// missing. At scale 1.25 a row needs 8 matching pixels, and y = 250 becomes row 313.
bool StandsAcross(const CapturedFrame& f, const PixelTest& test, int y, std::string* why) {
    const double s = ScaleOf(f);
    const std::vector<int> rows = Rows(f, 0, At(s, 100), At(s, 900), At(s, 470), test, At(s, 6));
    if (rows.empty()) {
        *why = "not seen";
        return false;
    }
    *why = "rows " + std::to_string(rows.front()) + " to " + std::to_string(rows.back());
    return rows.front() < At(s, y) && rows.back() > At(s, y);
}

bool GuideStaysInsideTheScreen(const CapturedFrame& f, std::string* why) {
    const double s = ScaleOf(f);
    const int w = int(f.image.width), y0 = At(s, 72), y1 = At(s, 100);
    const auto floor = [](uint32_t c) { return Red(c) > 150 && Red(c) >= Green(c) && Green(c) >= Blue(c); };
    // The floor's grid lines cross the columns now and then (up to a tenth
    // of the pixels while the camera settles); a disc running past the edge
    // darkens more than half of them.
    const int light = Matching(f, w - 2, y0, w, y1, floor), all = 2 * (y1 - y0);
    *why = std::to_string(light) + " of the " + std::to_string(all) + " pixels at the right edge are light floor";
    // Three quarters must be light, in whole numbers: at scale 1 that is 42 of 56 pixels, at 1.25
    // it is 53 of 70.
    return light * 4 >= all * 3;
}

int FactorLabels(const CapturedFrame& f, const std::string& value) {
    const double s = ScaleOf(f);
    int n = 0;
    // Only a number whose whole text equals `value` counts, so "10" does not match "100".
    for (const sampledigits::ShownNumber& shown : sampledigits::ReadNumbers(f, 0, At(s, 100), At(s, 900), At(s, 470), kWhite))
        n += shown.text == value;
    return n;
}

bool CommandMenuCoversNoFigure(const CapturedFrame& f, const PixelTest& shown, std::string* why) {
    const double s = ScaleOf(f);
    const int w = int(f.image.width), h = int(f.image.height);
    const std::optional<battlegame::MenuWord> attack = battlegame::FindMenuWord(f, "Attack", kLight);
    const std::optional<battlegame::MenuWord> escape = battlegame::FindMenuWord(f, "Escape", kLight);
    if (!attack || !escape) {
        *why = "no command menu read";
        return false;
    }
    // The frame: the nearest gold column on each side down the rows, the
    // nearest gold row above the title's row and below the last row.
    const PixelTest gold = [](uint32_t c) { return Near(c, kGold); };
    // The rows' span ends a quarter of the way from "Attack" to "Escape" below the latter's y:
    // with y at 200 and 320 it ends at 350.
    const int rows_top = attack->y, rows_bottom = escape->y + (escape->y - attack->y) / 4;
    int left = -1, right = -1, top = -1, bottom = -1;
    // Half of the span in gold is enough for a side here, and likewise half of the width for the
    // top and bottom lines.
    for (int x = attack->x - 1; x >= 0 && left < 0; --x)
        if (Matching(f, x, rows_top, x + 1, rows_bottom, gold) * 2 >= rows_bottom - rows_top) left = x;
    for (int x = escape->right; x < w && right < 0; ++x)
        if (Matching(f, x, rows_top, x + 1, rows_bottom, gold) * 2 >= rows_bottom - rows_top) right = x;
    *why = "rows at " + std::to_string(attack->x) + "," + std::to_string(attack->y) + ", frame sides " +
           std::to_string(left) + " " + std::to_string(right);
    // The top and bottom searches measure between the two sides, so they cannot run without both.
    if (left < 0 || right < 0) return false;
    for (int y = rows_top - 1; y >= 0 && top < 0; --y)
        if (Matching(f, left, y, right + 1, y + 1, gold) * 2 >= right - left) top = y;
    for (int y = escape->bottom; y < h && bottom < 0; ++y)
        if (Matching(f, left, y, right + 1, y + 1, gold) * 2 >= right - left) bottom = y;
    *why += ", top " + std::to_string(top) + ", bottom " + std::to_string(bottom);
    if (top < 0 || bottom < 0) return false;
    // The ring round the frame.
    const int m = At(s, 6);
    // Clamped to the picture, the outer rectangle still contains the frame, so subtracting the two
    // counts below leaves just the ring and never goes negative.
    const int x0 = std::max(0, left - m), x1 = std::min(w, right + 1 + m);
    const int y0 = std::max(0, top - m), y1 = std::min(h, bottom + 1 + m);
    bool clear = true;
    // Ilse's cloak lit or shaded (dark green while her menu is open).
    const PixelTest cloak = [](uint32_t c) {
        // The lower margins take in dark greens that kIlse refuses: 0x183818 passes here, but its
        // green 0x38 is below the 0x40 that kIlse asks for.
        return kIlse(c) || (Green(c) > Red(c) + 0x18 && Green(c) > Blue(c) + 0x10 && Green(c) > 0x28);
    };
    for (const auto& [name, test] :
         {std::pair<const char*, PixelTest>{"Ilse", cloak}, {"Bram", kBram}, {"a shade", kShade}}) {
        // Colours inside the frame are left out, as the menu's own pixels there could resemble a
        // figure's.
        const int around = Matching(f, x0, y0, x1, y1, test) - Matching(f, left, top, right + 1, bottom + 1, test);
        if (around > 0) {
            *why += std::string(", ") + name + "'s colours at its edge: " + std::to_string(around);
            clear = false;
        }
    }
    const int outside = Matching(f, 0, 0, w, h, shown) - Matching(f, left, top, right + 1, bottom + 1, shown);
    *why += ", the figure's pixels outside it " + std::to_string(outside);
    // The number of pixels is an area, so it grows with s squared: 600 at scale 1, 938 at 1.25.
    // Without this floor an empty field would pass as uncovered.
    return clear && outside >= At(s * s, 600);
}

}  // namespace samplescreen
