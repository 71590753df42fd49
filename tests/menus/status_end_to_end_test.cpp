// The built program runs a script that opens the command menu; Enter on
// "ステータス" hands "Result" 8 to the script, which refreshes the status menu
// and its panels (MENU_UpdateStatusMenu, no stand-in any more) and brings
// the menus back; Escape closes them. The captured frames hold the command
// menu, the menu brought back, then nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/program_run.h"

namespace status_end_to_end_test {

int StatusNotBackground(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1) {
    return f.Differing(x0, y0, x1, y1, 0x000040u);
}

TEST(StatusEndToEnd, TheStatusRowGoesToTheScriptWhichRefreshesTheStatusMenu) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "local last = ''\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then _setbgcolor(0, 0, 64) end\n"
                  "  if step == 10 then\n"
                  "    SetVar('Result', 7)\n"
                  "    print('menu', 'command', tostring(GM_Command('', false)))\n"
                  "  end\n"
                  "  local now = tostring(GetVar('Result'))\n"
                  "  if now ~= last then\n"
                  "    print('menu', 'result', now) last = now\n"
                  "    if now == '8' then\n"
                  "      MENU_UpdateStatusMenu() MENU_Return() MENU_UpdateStatusMenu()\n"
                  "      print('menu', 'status', 'refreshed')\n"
                  "    end\n"
                  "  end\n"
                  "  if step == 100 then MENU_Release() print('menu', 'released') end\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
    // The cursor starts on "ステータス"; Escape closes the menu brought back.
    scratch.Write("input.txt", "50 Return\n100 Escape\n");
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    const std::string menu = scratch.path() + "/menu.png", back = scratch.path() + "/back.png",
                      after = scratch.path() + "/after.png";
    int status = 0;
    const bool ended =
        testsupport::RunUntilCaptured(scratch, "40:" + menu + ",80:" + back + ",140:" + after, &status);
    unsetenv("ORVEN4_INPUT");
    ASSERT_TRUE(ended) << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::ExpectInOrder(log, {"menu\tresult\t0", "menu\tcommand\ttrue", "menu\tresult\t8",
                                     "menu\tstatus\trefreshed"});
    EXPECT_TRUE(testsupport::UnlistedStandIns(log).empty()) << log;
    EXPECT_EQ(log.find("MENU_UpdateStatusMenu"), std::string::npos) << log;

    testsupport::CapturedFrame a, b, c;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "menu.png", &a)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "back.png", &b)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &c)) << log;
    ASSERT_EQ(a.image.width, 1024u);
    // The command menu: column 23, row 13 (x 460, y 312).
    EXPECT_GT(StatusNotBackground(a, 460, 312, 560, 400), 300);
    // Brought back by MENU_Return after the choice.
    EXPECT_GT(StatusNotBackground(b, 460, 312, 560, 400), 300);
    // Closed by Escape.
    EXPECT_EQ(StatusNotBackground(c, 300, 250, 800, 500), 0);
}

// The smith's weapon list, opened by Enter, shows the comparison panel of
// the equipment menu beside it (column 31, row 4, 18 characters wide, 11
// rows: x 620 to 980, y 96 to 360); Escape closes both.
TEST(StatusEndToEnd, TheSmithsWeaponListShowsTheComparisonPanel) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then _setbgcolor(0, 0, 64) end\n"
                  "  if step == 10 then\n"
                  "    GM_ClearItemList() GM_AddItemList(16777217)\n"
                  "    print('menu', 'smith', tostring(GM_Smith('', false)))\n"
                  "  end\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
    // "買う" (the cursor starts there): the weapons; Escape leaves the list.
    scratch.Write("input.txt", "50 Return\n100 Escape\n");
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    const std::string before = scratch.path() + "/before.png", list = scratch.path() + "/list.png",
                      after = scratch.path() + "/after.png";
    int status = 0;
    const bool ended =
        testsupport::RunUntilCaptured(scratch, "40:" + before + ",80:" + list + ",140:" + after, &status);
    unsetenv("ORVEN4_INPUT");
    ASSERT_TRUE(ended) << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::ExpectInOrder(log, {"menu\tsmith\ttrue"});
    EXPECT_TRUE(testsupport::UnlistedStandIns(log).empty()) << log;

    testsupport::CapturedFrame a, b, c;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "before.png", &a)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "list.png", &b)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &c)) << log;
    EXPECT_EQ(StatusNotBackground(a, 620, 96, 980, 360), 0);
    EXPECT_GT(StatusNotBackground(b, 620, 96, 980, 360), 3000);
    EXPECT_EQ(StatusNotBackground(c, 620, 96, 980, 360), 0);
}

}  // namespace status_end_to_end_test
