// The built program wraps a message longer than the window within the
// window's text area on every row: a page with a name, a short line and a
// line that needs three more rows, English and Japanese, at 1024x576 and at
// 1280x720, in the message window and again on the backlog view (opened with
// the Up key). The click-wait mark is switched off, so every pixel right of
// the text area would be text.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/scenario/step_game.h"
#include "tests/support/program_run.h"

namespace {

using testsupport::kProgramLog;

// 160 letters, 70 after the first 90.
constexpr char kEnglish[] =
    "The lantern by the gate is lit again, and someone came back tonight from the far side of the hills, "
    "where the old road ends in the marsh and nobody goes.";
// The five kana a to o, 20 times: 100 full-width characters.
std::string Japanese() {
    std::string s;
    for (int i = 0; i < 20; ++i) s += "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8";
    return s;
}

struct Case {
    const char* name;
    int width, height;
    std::string text;
    // Hand-worked from the screen scale S = min(w / 1024, h / 576):
    // L = int(1.1 x int(20 S)), P = int(1.4 L), X0 = (w - 31 L) / 2. A line
    // starts at X0 - L and holds the indent and 31 full-width characters (62
    // half-width ones), so the text area ends at X0 + 32 L; the third row's
    // top is h - P / 2 - 3 P + L / 2 + 2 P.
    int area_right;
    int third_row_top;
    int L;
};

const Case kCases[] = {
    // L 22, P 30, X0 171: right 875, third row 576 - 15 - 90 + 11 + 60.
    {"english_at1024x576", 1024, 576, kEnglish, 875, 542, 22},
    {"japanese_at1024x576", 1024, 576, Japanese(), 875, 542, 22},
    // L 27, P 37, X0 221: right 1085, third row 720 - 18 - 111 + 13 + 74.
    {"english_at1280x720", 1280, 720, kEnglish, 1085, 678, 27},
};

// Pixels of [x0, x1) x [y0, y1) that differ from their row's colour at the
// right edge: the backlog's highlight lies over whole rows of the screen.
int DifferingFromRowEnd(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    const int last = int(f.image.width) - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += f.At(x, y) != f.At(last, y);
    return n;
}

class MessageWrap : public ::testing::TestWithParam<Case> {};

TEST_P(MessageWrap, EveryRowStaysInsideTheTextArea) {
    const Case& c = GetParam();
    testsupport::ScratchDir scratch;
    // Step 20 shows the long page; after the click, step 21 a second one.
    stepgame::WriteStepGame(scratch,
                            "  if step == 1 then _setbgcolor(0, 64, 0) _SetEnterCursor(false, false, false) end\n"
                            "  if step == 20 then\n"
                            "    _name('Ilse')\n"
                            "    _text('Short first line.')\n"
                            "    _text('" +
                                c.text +
                                "')\n"
                                "    _page(1, 0, false)\n"
                                "  end\n"
                                "  if step == 21 then _text('Second page.') _page(2, 0, false) end\n");
    char size[160];
    std::snprintf(size, sizeof size, "\"ScreenWidth\"=dword:%08x\n\"ScreenHeight\"=dword:%08x\n", unsigned(c.width),
                  unsigned(c.height));
    stepgame::WriteInstantTextSettings(scratch, size);
    setenv("ORVEN4_DISPLAY_SIZE", "1280x720", 1);
    const std::string page = scratch.path() + "/page.png", view = scratch.path() + "/view.png";
    int status = 0;
    const bool ran = stepgame::RunWithInput(scratch, "60 Return\n80 Up\n", "55:" + page + ",120:" + view, &status);
    unsetenv("ORVEN4_DISPLAY_SIZE");
    ASSERT_TRUE(ran) << "the program did not end after its captures";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;

    testsupport::CapturedFrame shown, backlog;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "page.png", &shown)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "view.png", &backlog)) << log;
    ASSERT_EQ(shown.image.width, unsigned(c.width));
    ASSERT_EQ(shown.image.height, unsigned(c.height));
    const uint32_t green = 0x004000u;
    const int W = c.width, H = c.height, L = c.L;
    // The window: the third row is full up to the end of the text area, and
    // nothing lies right of it.
    EXPECT_GT(shown.Differing(c.area_right - 4 * L, c.third_row_top, c.area_right, c.third_row_top + L, green), 20)
        << "the third row reaches the end of the text area";
    EXPECT_EQ(shown.Differing(c.area_right, 0, W, H, green), 0) << "text right of the text area";
    // The backlog view lays the page out again in the same column.
    ASSERT_EQ(backlog.image.width, unsigned(c.width));
    EXPECT_NE(backlog.At(5, 5), green) << "the view is open";
    EXPECT_GT(DifferingFromRowEnd(backlog, c.area_right - 4 * L, 0, c.area_right, H), 40)
        << "the long rows reach the end of the text area";
    EXPECT_EQ(DifferingFromRowEnd(backlog, c.area_right, 0, W, H), 0) << "backlog text right of the text area";
}

INSTANTIATE_TEST_SUITE_P(Sizes, MessageWrap, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
