// The built program on a copy of the built sample whose start script makes
// the party and goes straight to the town square. The player goes through
// the square's pages and menus to the notice board and there saves with the
// system menu (F6, セーブ, slot 001), then loads the save with it (F6,
// ロード, slot 001, はい). The load screen shows the slot with a picture of
// the board, its question names the board's save point, and the load opens
// the board again over the square's colour, not the square's second page with the command menu,
// the shop and the smith to go through once more.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "platform/win32/menu.h"
#include "tests/app/sample_road_screens.h"
#include "tests/app/sample_road_start.h"
#include "tests/support/drawn_text.h"
#include "tests/support/program_run.h"
#include "ui/menu2_font.h"

namespace sampleboardsave {

using testsupport::Blue;
using testsupport::CapturedFrame;
using testsupport::Green;
using testsupport::Red;

using sampleroad::ClickLine;

TEST(SampleBoardSave, ASaveAtTheNoticeBoardLoadsAtTheBoardWithItsPicture) {
    testsupport::ScratchDir scratch;
    sampleroad::CopySampleStartingAt(scratch, "make_party() return 'e', 'town', 'top'");
    // The square's first page; its scene ends by itself; its second page;
    // Escape closes the command menu, the shop and the smith. At the board:
    // the system menu's セーブ, slot 001, Return on the notice; its ロード (a
    // row down), slot 001 and はい.
    const std::string input = "100 Return\n450 Return\n550 Escape\n650 Escape\n750 Escape\n"
                              "850 F6\n890 Return\n" +
                              ClickLine(940, 380, 113) + "1040 Return\n1150 F6\n1180 Down\n1190 Return\n" +
                              ClickLine(1240, 380, 113) + ClickLine(1300, 512, 298);
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, input, "1230:" + scratch.path() + "/load.png,1280:" + scratch.path() + "/question.png,1450:" + scratch.path() + "/loaded.png", &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    // The board, and after the load the board again: the square's pages are
    // not played a second time.
    testsupport::ExpectInOrder(log, {"town\ttop\n", "town\tsmith closed\t", "town\tquests\ttrue\n", "town\tboard\n",
                                     "town\tquests\ttrue\n"});
    EXPECT_EQ(log.find("town\ttop\n"), log.rfind("town\ttop\n")) << log;
    EXPECT_EQ(log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << log;

    CapturedFrame load, question, loaded;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "load.png", &load)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "question.png", &question)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "loaded.png", &loaded)) << log;
    std::string why;
    EXPECT_TRUE(sampleroadscreens::ShowsLoadScreen(load, &why)) << why;
    EXPECT_TRUE(sampleroadscreens::LoadQuestionNames(question, "The notice board", &why)) << why;
    // Slot 001's thumbnail (x 424 to 557, y 98 to 174) is the board a
    // seventh as large: its pale balloon (#E6DECB) over the left half.
    int balloon = 0;
    for (int y = 98; y < 175; ++y)
        for (int x = 424; x < 557; ++x) {
            const uint32_t c = load.At(x, y);
            balloon += Red(c) > 0xD0 && Green(c) > 0xC8 && Blue(c) > 0xB0 && Red(c) > Blue(c) + 16;
        }
    EXPECT_GT(balloon, 2000) << "slot 001's picture is not the board's";

    // The board after the load: its caption and its rows' words, over the
    // square's colour (40, 36, 60).
    why.clear();
    EXPECT_TRUE(sampleroadscreens::ShowsMenuTitle(loaded, "Notice board", &why)) << why;
    D3DFontDesc font;
    ASSERT_TRUE(menu2::MenuFontDesc(&font, 20, 1, false, true, 0.0f, 0));
    const auto white = [](uint32_t c) { return Red(c) > 0xC0 && Green(c) > 0xC0 && Blue(c) > 0xC0; };
    EXPECT_TRUE(testsupport::FindDrawnText(loaded, 556, 120, 904, 200, white,
                                           testsupport::DrawWithProgramFont(font, "-やめる-")))
        << "the board's rows";
    EXPECT_EQ(loaded.At(20, 20), 0x28243Cu) << "not the square's colour";
}

}  // namespace sampleboardsave
