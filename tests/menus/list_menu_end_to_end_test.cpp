// The built program runs a script that opens the quest board and, after a
// quest is accepted, the command menu; the keys come from the test input
// script. The script is held back while a menu window is active, so its
// steps stop from the board's opening (step 10, frame 10 or 11) until the
// quest is accepted (frame 71) and go on from there. The frames it presents hold the board and the command menu over
// the script's background, and the choices reach the script as "Result" and
// "Code".
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/program_run.h"

namespace {

using testsupport::kProgramLog;

// Pixels of the rectangle that are not the background's dark blue.
int NotBackground(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1) {
    return f.Differing(x0, y0, x1, y1, 0x000040u);
}

TEST(ListMenuEndToEnd, QuestBoardAndCommandMenuAnswerTheScript) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "local last = ''\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then _setbgcolor(0, 0, 64) end\n"
                  "  if step == 10 then\n"
                  "    GM_ClearQuestList() GM_AddQuestList(5) GM_AddQuestList(0) GM_AddQuestList(7) GM_AddQuestList(0)\n"
                  "    print('menu', 'board', tostring(GM_Quest('', 2)))\n"
                  "  end\n"
                  "  if step == 20 then print('menu', 'command', tostring(GM_Command('Town', false))) end\n"
                  "  local now = GetVar('Result') .. '/' .. GetVar('Code')\n"
                  "  if now ~= last then print('menu', 'choice', now) last = now end\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
    // On the board: Return on quest 5, Up onto "はい", Return. In the command
    // menu: Down, Down onto "ロード", Return.
    scratch.Write("input.txt", "50 Return\n60 Up\n70 Return\n120 Down\n130 Down\n140 Return\n");
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    const std::string board = scratch.path() + "/board.png", command = scratch.path() + "/command.png",
                      after = scratch.path() + "/after.png";
    int status = 0;
    const bool ended = testsupport::RunUntilCaptured(scratch, "40:" + board + ",110:" + command + ",170:" + after,
                                                     &status);
    unsetenv("ORVEN4_INPUT");
    ASSERT_TRUE(ended) << "the program did not end after its captures";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::ExpectInOrder(log, {"menu\tboard\ttrue", "menu\tchoice\t5/", "menu\tcommand\ttrue",
                                     "menu\tchoice\t0/0", "menu\tchoice\t10/1"});
    EXPECT_TRUE(testsupport::UnlistedStandIns(log).empty()) << log;

    testsupport::CapturedFrame a, b, c;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "board.png", &a)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "command.png", &b)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &c)) << log;
    ASSERT_EQ(a.image.width, 1024u);
    ASSERT_EQ(a.image.height, 576u);
    // The board: column 28, row 4, 17 characters wide (x 560 to 900, from y 96).
    EXPECT_GT(NotBackground(a, 560, 96, 900, 300), 2000);
    // Nothing left of the board's help balloon's column and right of the board.
    EXPECT_EQ(NotBackground(a, 0, 0, 30, 576), 0);
    EXPECT_EQ(NotBackground(a, 910, 0, 1024, 576), 0);
    // The command menu: column 23, row 13 (x 460, y 312); its title at column 20, row 2.
    EXPECT_GT(NotBackground(b, 460, 312, 560, 400), 500);
    EXPECT_GT(NotBackground(b, 400, 48, 600, 72), 100);
    // The board is gone there.
    EXPECT_EQ(NotBackground(b, 620, 420, 900, 560), 0);
    // After "ロード" the menus are hidden but still drawn where they were (passive windows).
    EXPECT_GT(NotBackground(c, 460, 312, 560, 400), 500);
}

}  // namespace
