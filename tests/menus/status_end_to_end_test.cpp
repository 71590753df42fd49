// The built program runs scripts that open the in-game menus; the keys of
// the test input pick their rows. Enter on the command menu's "ステータス"
// hands "Result" 8 to the script, which refreshes the status menu and its
// panels (MENU_UpdateStatusMenu, no stand-in any more) and brings the menus
// back; the smith's weapon list shows the comparison panel of the equipment
// menu beside it under its title. Escape closes them; the captured frames
// show each state.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/program_run.h"

namespace status_end_to_end_test {

int StatusNotBackground(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1) {
    return f.Differing(x0, y0, x1, y1, 0x000040u);
}

struct StatusRun {
    std::string log;
    testsupport::CapturedFrame frames[3];
};

// Runs a start script whose loop body is `body` (after the background is
// set at step 1) with the input keys, capturing frames 40, 80 and 140.
void RunMenuScript(const std::string& body, const std::string& input, StatusRun* run) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "local last = ''\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then _setbgcolor(0, 0, 64) end\n" +
                      body +
                      "end\n"
                      "function _start_exist_(label) return true end\n");
    const std::string names[3] = {"first.png", "second.png", "third.png"};
    int status = 0;
    const bool ended = testsupport::RunWithInputUntilCaptured(
        scratch, input,
        "40:" + scratch.path() + "/" + names[0] + ",80:" + scratch.path() + "/" + names[1] + ",140:" +
            scratch.path() + "/" + names[2],
        &status);
    ASSERT_TRUE(ended) << "the program did not end after its captures";
    run->log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << run->log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << run->log;
    EXPECT_TRUE(testsupport::UnlistedStandIns(run->log).empty()) << run->log;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, names[i], &run->frames[i])) << run->log;
    ASSERT_EQ(run->frames[0].image.width, 1024u);
}

TEST(StatusEndToEnd, TheStatusRowGoesToTheScriptWhichRefreshesTheStatusMenu) {
    StatusRun run;
    // The cursor starts on "ステータス"; Escape closes the menu brought back.
    RunMenuScript("  if step == 10 then\n"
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
                  "  end\n",
                  "50 Return\n100 Escape\n", &run);
    testsupport::ExpectInOrder(run.log, {"menu\tresult\t0", "menu\tcommand\ttrue", "menu\tresult\t8",
                                         "menu\tstatus\trefreshed"});
    EXPECT_EQ(run.log.find("MENU_UpdateStatusMenu"), std::string::npos) << run.log;
    // The command menu: column 23, row 13 (x 460, y 312); brought back by
    // MENU_Return after the choice; closed by Escape.
    EXPECT_GT(StatusNotBackground(run.frames[0], 460, 312, 560, 400), 300);
    EXPECT_GT(StatusNotBackground(run.frames[1], 460, 312, 560, 400), 300);
    EXPECT_EQ(StatusNotBackground(run.frames[2], 300, 250, 800, 500), 0);
}

// The smith's weapon list, opened by Enter on "買う", shows the comparison
// panel (column 31, row 4, 18 characters wide, 11 rows: x 620 to 980, y 96
// to 360); Escape closes both.
TEST(StatusEndToEnd, TheSmithsWeaponListShowsTheComparisonPanel) {
    StatusRun run;
    RunMenuScript("  if step == 10 then\n"
                  "    GM_ClearItemList() GM_AddItemList(16777217)\n"
                  "    print('menu', 'smith', tostring(GM_Smith('', false)))\n"
                  "  end\n",
                  "50 Return\n100 Escape\n", &run);
    testsupport::ExpectInOrder(run.log, {"menu\tsmith\ttrue"});
    EXPECT_EQ(StatusNotBackground(run.frames[0], 620, 96, 980, 360), 0);
    EXPECT_GT(StatusNotBackground(run.frames[1], 620, 96, 980, 360), 3000);
    EXPECT_EQ(StatusNotBackground(run.frames[2], 620, 96, 980, 360), 0);
    // The panel's title "のつよさ" (no member in a shop) stands in the
    // labels' green (0x80FF80) in its own row above the HP row, over the
    // panel's left part; nothing else is drawn in that row.
    const auto green = [&](int x0, int y0, int x1, int y1) {
        return (x1 - x0) * (y1 - y0) - run.frames[1].Differing(x0, y0, x1, y1, 0x80FF80u);
    };
    EXPECT_GE(green(612, 94, 760, 124), 100);
    EXPECT_EQ(StatusNotBackground(run.frames[1], 760, 94, 980, 124), 0);
}

}  // namespace status_end_to_end_test
