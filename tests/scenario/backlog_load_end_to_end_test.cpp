// The built program's backlog after a load: a page by Ilse, a question by
// Bram with its choice, Ilse's answer, a save there and a load; the load plays
// the pages since the save point through again, and the backlog (opened with
// the Up key) shows each of them under its own speaker, the choice as the
// player made it, as before the save.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "media/text/font_presets.h"
#include "tests/scenario/step_game.h"
#include "tests/support/drawn_text.h"
#include "tests/support/program_run.h"

namespace {

using testsupport::CapturedFrame;
using testsupport::kProgramLog;

const char kStep[] =
    "  if step == 1 then\n"
    "    _setbgcolor(0, 64, 0) _SetEnterCursor(false, false, false)\n"
    "    _save('here', '', false) _name('Ilse') _text('Ilse one.') _page(1, 0, true)\n"
    "  elseif step == 2 then\n"
    "    _name('Bram') _text('Bram asks?')\n"
    "    _select(1, false, 0, 'Go', 'Stay', '', '', '', '', '', '', '', '', '', '', '', '', '', '')\n"
    "  elseif step == 3 then _name('Ilse') _text('Ilse answers.') _page(2, 0, true)\n"
    "  elseif step == 4 then\n"
    "    if GetGlobalVar('loaded') == 0 then SetGlobalVar('loaded', 1) print('saving') _SaveGameFile(0, -1) end\n"
    "  elseif step == 5 then\n"
    "    if GetGlobalVar('loaded') == 1 then SetGlobalVar('loaded', 2) print('loading') _LoadGameFile(0, -1) end\n"
    "  end\n";

struct Size {
    const char* name;
    int width, height;
    int L;
};

class BacklogAfterLoad : public ::testing::TestWithParam<Size> {};

TEST_P(BacklogAfterLoad, ShowsEveryPageSinceTheSavePointUnderItsOwnSpeaker) {
    const Size& size = GetParam();
    testsupport::ScratchDir scratch;
    stepgame::WriteStepGame(scratch, kStep);
    char screen[160];
    std::snprintf(screen, sizeof screen, "\"ScreenWidth\"=dword:%08x\n\"ScreenHeight\"=dword:%08x\n",
                  unsigned(size.width), unsigned(size.height));
    stepgame::WriteInstantTextSettings(scratch, screen);
    setenv("ORVEN4_DISPLAY_SIZE", "1280x720", 1);
    // Return on the first page, on the choice's first row (Go), on Ilse's
    // answer and on the "saved" notice; the load shows the answer again; Up
    // opens the backlog.
    int status = 0;
    const bool ran = stepgame::RunWithInput(scratch, "20 Return\n40 Return\n60 Return\n100 Return\n150 Up\n",
                                            "180:" + scratch.path() + "/view.png", &status);
    unsetenv("ORVEN4_DISPLAY_SIZE");
    ASSERT_TRUE(ran) << "the program did not end after its captures";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    testsupport::ExpectInOrder(log, {"saving\n", "loading\n"});
    CapturedFrame view;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "view.png", &view)) << log;
    ASSERT_EQ(view.image.width, unsigned(size.width));

    // The four pages fill the view's four rows (Q = h / 4 each), oldest on
    // top: the name plate, then the line.
    D3DFontDesc font = default_font_preset();
    font.logfont.lfHeight = size.L;
    const auto white = [](uint32_t c) {
        return testsupport::Red(c) > 0xC0 && testsupport::Green(c) > 0xC0 && testsupport::Blue(c) > 0xC0;
    };
    struct Row {
        const char* name;
        const char* line;
    } rows[] = {{"Ilse", "Ilse one."}, {"Bram", "Bram asks?"}, {"選択", " Go "}, {"Ilse", "Ilse answers."}};
    const int W = size.width, Q = size.height / 4;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].line);
        const int top = i * Q, bottom = (i + 1) * Q;
        const std::optional<testsupport::FoundText> name =
            testsupport::FindDrawnText(view, 0, top, W, bottom, white, testsupport::DrawWithProgramFont(font, rows[i].name));
        const std::optional<testsupport::FoundText> line =
            testsupport::FindDrawnText(view, 0, top, W, bottom, white, testsupport::DrawWithProgramFont(font, rows[i].line));
        ASSERT_TRUE(name) << "row " << i << " names its speaker";
        ASSERT_TRUE(line) << "row " << i << " holds its line";
        EXPECT_LT(name->y, line->y) << "the name stands above the line";
    }
    // Bram's question is not under Ilse's name: Ilse's last row holds only her answer.
    EXPECT_FALSE(testsupport::FindDrawnText(view, 0, 3 * Q, W, 4 * Q, white,
                                            testsupport::DrawWithProgramFont(font, "Bram asks?")));
}

INSTANTIATE_TEST_SUITE_P(Sizes, BacklogAfterLoad,
                         ::testing::Values(Size{"at1024x576", 1024, 576, 22}, Size{"at1280x720", 1280, 720, 27}),
                         [](const ::testing::TestParamInfo<Size>& info) { return std::string(info.param.name); });

}  // namespace
