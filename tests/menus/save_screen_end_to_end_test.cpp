// The built program opens the save screen from its start script
// (_SaveMenu) and presents it: the frame it presents holds the screen's grid
// lines in the save screen's colour over the frozen game.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/program_run.h"

namespace {

using testsupport::kProgramLog;

TEST(SaveScreenEndToEnd, TheScriptOpensTheSaveScreenAndItsFrameIsPresented) {
    testsupport::ScratchDir scratch;
    // The script paints the game dark green, opens the save screen on its
    // tenth step and then waits.
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then _setbgcolor(0, 64, 0) end\n"
                  "  if step == 10 then _SaveMenu(false) end\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
    const std::string shot = scratch.path() + "/save.png";
    int status = 0;
    ASSERT_TRUE(testsupport::RunUntilCaptured(scratch, "40:" + shot, &status))
        << "the program did not end after its capture";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_EQ(log.find("error in function '_SaveMenu'"), std::string::npos) << log;

    testsupport::CapturedFrame frame;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "save.png", &frame)) << log;
    ASSERT_EQ(frame.image.width, 1024u);
    ASSERT_EQ(frame.image.height, 576u);
    auto at = [&](int x, int y) { return frame.At(x, y); };
    // Not blank: the screen differs from one colour over the panel.
    EXPECT_GT(frame.Differing(204, 64, 924, 532, at(0, 0)), 1000);
    // The grid's centre line (x = 564, from y = 92 to 532) in the save screen's line colour.
    int line = 0;
    for (int y = 100; y < 520; ++y)
        for (int x = 563; x <= 565; ++x) line += at(x, y) == 0x72869Eu;
    EXPECT_GT(line, 300) << "centre line pixels";
    // The game is frozen behind it: the green is dimmed, not gone and not drawn at full strength.
    const uint32_t behind = at(10, 300);
    EXPECT_NE(behind, 0x004000u);
    EXPECT_GT((behind >> 8) & 0xFF, 0u);
}

}  // namespace
