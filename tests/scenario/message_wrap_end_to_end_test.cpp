// The built program shows every row of a page longer than the window holds,
// each on its own and inside the text area on every edge: a page with a
// name, a short line and a line that needs three, four or five more rows
// (English and Japanese), at 1024x576 and at 1280x720, in the message window
// and again on the backlog view (opened with the Up key). The window holds
// three rows under the name: the rows after them wait for the player's click
// and show as the page's next part, under the name again. A backlog row
// holds the name and three lines: a longer page goes on in the next row. A
// question longer than the window shows its parts the same way, its choices
// with the last one. The click-wait mark is switched off, so every pixel the
// page leaves alone keeps the background.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/scenario/step_game.h"
#include "tests/support/program_run.h"

namespace {

using testsupport::kProgramLog;

// 160 letters, 70 after the first 90: three rows.
constexpr char kEnglish[] =
    "The lantern by the gate is lit again, and someone came back tonight from the far side of the hills, "
    "where the old road ends in the marsh and nobody goes.";
// The five kana a to o, `n` times: 5 n full-width characters, 31 a row.
std::string Japanese(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8";
    return s;
}

struct Case {
    const char* name;
    int width, height;
    std::string text;
    int text_rows;     // rows of the page: the short line and the long one's
    int backlog_rows;  // rows of the view the page takes (three lines a row)
    // Hand-worked from the screen scale S = min(w / 1024, h / 576):
    // L = int(1.1 x int(20 S)), P = int(1.4 L), X0 = (w - 31 L) / 2. A line
    // starts at X0 - L and holds the indent and 31 full-width characters (62
    // half-width ones), so the text area runs from X0 - L to X0 + 32 L; the
    // third row's top is h - P / 2 - 3 P + L / 2 + 2 P, and a longer page's
    // rows stand P apart above it, its name P above its first row.
    int L, P, X0;
    int third_row_top;
};

const Case kCases[] = {
    // L 22, P 30, X0 171: third row 576 - 15 - 90 + 11 + 60.
    {"four_rows_at1024x576", 1024, 576, kEnglish, 4, 2, 22, 30, 171, 542},
    {"five_rows_at1024x576", 1024, 576, Japanese(20), 5, 2, 22, 30, 171, 542},
    {"six_rows_at1024x576", 1024, 576, Japanese(31), 6, 2, 22, 30, 171, 542},
    // L 27, P 37, X0 221: third row 720 - 18 - 111 + 13 + 74.
    {"four_rows_at1280x720", 1280, 720, kEnglish, 4, 2, 27, 37, 221, 678},
    {"six_rows_at1280x720", 1280, 720, Japanese(31), 6, 2, 27, 37, 221, 678},
};

// The runs of scanlines of [y0, y1) with a pixel in [x0, x1) that `inked`
// tells from the ground, gaps of up to two scanlines joined: each a row of
// text (its glyphs, outline and shadow).
struct Band {
    int top, bottom;  // [top, bottom)
};
template <class Inked>
std::vector<Band> Bands(int x0, int y0, int x1, int y1, Inked inked) {
    std::vector<Band> bands;
    for (int y = y0; y < y1; ++y) {
        bool ink = false;
        for (int x = x0; x < x1 && !ink; ++x) ink = inked(x, y);
        if (!ink) continue;
        // A glyph's stray pixel a line or two below the rest belongs to its row.
        if (!bands.empty() && bands.back().bottom + 2 >= y) bands.back().bottom = y + 1;
        else bands.push_back({y, y + 1});
    }
    return bands;
}

std::string Describe(const std::vector<Band>& bands) {
    std::string s;
    for (const Band& b : bands) s += std::to_string(b.top) + "-" + std::to_string(b.bottom) + " ";
    return s;
}

// The step game: the background, the mark off, and at step 20 the page
// (Ilse's name, a short line, the case's long text) ended by `end`; `more`
// after it. The case's window size; runs it with the input and the
// captures; false when it did not run to its end.
bool RunPage(const testsupport::ScratchDir& scratch, const Case& c, const std::string& end, const std::string& more,
             const std::string& input, const std::string& captures) {
    stepgame::WriteStepGame(scratch, "  if step == 1 then _setbgcolor(0, 64, 0) _SetEnterCursor(false, false, false) end\n"
                                     "  if step == 20 then\n"
                                     "    _name('Ilse')\n"
                                     "    _text('Short first line.')\n"
                                     "    _text('" + c.text + "')\n    " + end + "\n  end\n" + more);
    char size[160];
    std::snprintf(size, sizeof size, "\"ScreenWidth\"=dword:%08x\n\"ScreenHeight\"=dword:%08x\n", unsigned(c.width),
                  unsigned(c.height));
    stepgame::WriteInstantTextSettings(scratch, size);
    setenv("ORVEN4_DISPLAY_SIZE", "1280x720", 1);
    int status = 0;
    const bool ran = stepgame::RunWithInput(scratch, input, captures, &status);
    unsetenv("ORVEN4_DISPLAY_SIZE");
    return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class MessageWrap : public ::testing::TestWithParam<Case> {};

TEST_P(MessageWrap, EveryRowStaysInsideTheTextArea) {
    const Case& c = GetParam();
    testsupport::ScratchDir scratch;
    // Step 20 shows the long page; a click shows its next part, another one
    // ends it and step 21 shows a second page.
    const bool ran = RunPage(scratch, c, "_page(1, 0, false)",
                             "  if step == 21 then _text('Second page.') _page(2, 0, false) end\n",
                             "60 Return\n90 Return\n120 Up\n",
                             "55:" + scratch.path() + "/first.png,85:" + scratch.path() + "/second.png,160:" +
                                 scratch.path() + "/view.png");
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(ran) << "the program did not run to its end: " << log;

    const uint32_t green = 0x004000u;
    const int W = c.width, H = c.height, L = c.L, P = c.P;
    const int area_left = c.X0 - L, area_right = c.X0 + 32 * L;

    // The window, in two parts: the name and three rows, then the name and
    // the rows left; each a band of its own where its row stands (P apart,
    // the name P above the first row); nothing outside the text area.
    int reaching_the_end = 0;
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part == 0 ? "first part" : "second part");
        testsupport::CapturedFrame shown;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, part == 0 ? "first.png" : "second.png", &shown)) << log;
        ASSERT_EQ(shown.image.width, unsigned(c.width));
        ASSERT_EQ(shown.image.height, unsigned(c.height));
        const auto inked = [&](int x, int y) { return shown.At(x, y) != green; };
        const std::vector<Band> bands = Bands(0, 0, W, H, inked);
        const int rows = part == 0 ? 3 : c.text_rows - 3;
        ASSERT_EQ(int(bands.size()), 1 + rows) << "the name and every row apart: " << Describe(bands);
        for (int k = 0; k <= rows; ++k) {
            // Row k (0 the name) is laid out at this top; its ink lies within a line height of it.
            const int top = c.third_row_top - 3 * P + k * P;
            EXPECT_GE(bands[size_t(k)].top, top - 2) << "row " << k << ": " << Describe(bands);
            EXPECT_LE(bands[size_t(k)].bottom, top + L + 6) << "row " << k << ": " << Describe(bands);
        }
        reaching_the_end += shown.Differing(area_right - 4 * L, 0, area_right, H, green);
        EXPECT_EQ(shown.Differing(area_right, 0, W, H, green), 0) << "text right of the text area";
        EXPECT_EQ(shown.Differing(0, 0, area_left, H, green), 0) << "text left of the text area";
        EXPECT_EQ(shown.Differing(0, c.third_row_top + L + 6, W, H, green), 0) << "text below the third row";
    }
    EXPECT_GT(reaching_the_end, 40) << "the long rows reach the end of the text area";

    // The backlog view lays the page out again in the same column: four rows
    // Q = (h / 4) high, the newest page lowest; the text starts (Q - 4 x
    // int(1.3 L)) / 2 into a row, the name first and the lines int(4 S) +
    // int(1.3 L) below it, int(1.3 L) apart: at 1024 x 576 16, 48, 76, 104
    // (ending at 126 of 144), so a row holds three lines; at 1280 x 720 20,
    // 60, 95, 130 (ending at 157 of 180). The page takes `backlog_rows` rows,
    // the second page the row under them.
    {
        testsupport::CapturedFrame backlog;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "view.png", &backlog)) << log;
        ASSERT_EQ(backlog.image.width, unsigned(c.width));
        EXPECT_NE(backlog.At(5, 5), green) << "the view is open";
        // The highlight lies over whole rows of the screen: a pixel is text
        // where it differs from its row's colour at the right edge.
        const auto inked = [&](int x, int y) { return backlog.At(x, y) != backlog.At(W - 1, y); };
        const int Q = H / 4;
        const int pages = c.backlog_rows + 1;
        // Every band of text lies within one row: none runs into the next.
        std::vector<int> per_row(4, 0);
        const std::vector<Band> bands = Bands(0, 0, W, H, inked);
        for (const Band& b : bands) {
            EXPECT_EQ(b.top / Q, (b.bottom - 1) / Q) << "a band across two rows: " << Describe(bands);
            ++per_row[size_t(std::min(3, b.top / Q))];
        }
        for (int row = 0; row < 4; ++row) {
            // Empty rows on top; the long page's rows hold the name and up to
            // three lines each; the second page (no name) one line.
            const int first_of_page = 4 - pages;
            int expected = 0;
            if (row == 3) expected = 1;
            else if (row >= first_of_page) expected = 1 + std::min(3, c.text_rows - 3 * (row - first_of_page));
            EXPECT_EQ(per_row[size_t(row)], expected) << "row " << row << ": " << Describe(bands);
        }
        int at_end = 0, outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                if (!inked(x, y)) continue;
                if (x < area_left || x >= area_right) ++outside;
                else if (x >= area_right - 4 * L) ++at_end;
            }
        EXPECT_GT(at_end, 40) << "the long rows reach the end of the text area";
        EXPECT_EQ(outside, 0) << "backlog text outside the text area";
    }
}

// A question of six rows shows them as the page's parts too, each waiting for
// a click; its choices come with the last part, above the question, and are
// taken (the script sees the choice).
class LongQuestion : public ::testing::TestWithParam<Case> {};

TEST_P(LongQuestion, ShowsItsChoicesWithItsLastPart) {
    const Case& c = GetParam();
    testsupport::ScratchDir scratch;
    // A click shows the last part with the choices; Down and Return choose "Stay".
    const bool ran = RunPage(
        scratch, c, "_select(1, false, 0, 'Go', 'Stay', '', '', '', '', '', '', '', '', '', '', '', '', '', '')",
        "  if step == 21 then print('chosen ' .. GetVar('Result')) end\n", "50 Return\n90 Down\n110 Return\n",
        "45:" + scratch.path() + "/first.png,85:" + scratch.path() + "/last.png,140:" + scratch.path() + "/end.png");
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(ran) << "the program did not run to its end: " << log;
    EXPECT_NE(log.find("chosen 1"), std::string::npos) << log;
    const uint32_t green = 0x004000u;
    const int W = c.width, H = c.height, L = c.L, P = c.P;
    const int area_left = c.X0 - L, area_right = c.X0 + 32 * L;
    for (int part = 0; part < 2; ++part) {
        SCOPED_TRACE(part == 0 ? "first part" : "last part");
        testsupport::CapturedFrame shown;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, part == 0 ? "first.png" : "last.png", &shown)) << log;
        const auto inked = [&](int x, int y) { return shown.At(x, y) != green; };
        // The rows in a column at the text area's left, where the centred choice window is not.
        const std::vector<Band> bands = Bands(area_left, 0, area_left + 4 * L, H, inked);
        ASSERT_EQ(int(bands.size()), 1 + 3) << Describe(bands);
        for (int k = 0; k <= 3; ++k) {
            const int top = c.third_row_top - 3 * P + k * P;
            EXPECT_GE(bands[size_t(k)].top, top - 2) << "row " << k << ": " << Describe(bands);
            EXPECT_LE(bands[size_t(k)].bottom, top + L + 6) << "row " << k << ": " << Describe(bands);
        }
        EXPECT_EQ(shown.Differing(area_right, 0, W, H, green), 0) << "text right of the text area";
        EXPECT_EQ(shown.Differing(0, 0, area_left, H, green), 0) << "text left of the text area";
        // The choice window: in the screen's middle above the question, with the last part only.
        const int choices = shown.Differing(W / 2 - 100, 0, W / 2 + 100, bands[0].top - 1, green);
        if (part == 0) EXPECT_EQ(choices, 0) << "no choices before the question's last part";
        else EXPECT_GT(choices, 200) << "the choices with the question's last part";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MessageWrap, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Sizes, LongQuestion, ::testing::Values(kCases[2], kCases[4]),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
