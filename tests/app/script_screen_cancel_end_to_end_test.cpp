// The built program returns to the script when the player closes a save or
// load screen that the script opened after its save point: Escape closes the
// screen, the script's next step writes its next page, and Return advances
// past that page; no blank page waits without an answer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/program_run.h"

namespace scriptscreencancel {

std::string StartScript(const std::string& open_screen) {
    return "local step = 0\n"
           "function _start_jump_(label) step = 0 print('enter ' .. label) end\n"
           "function _start_loop_(label)\n"
           "  step = step + 1\n"
           "  if step == 1 then _save('By the gate', '', false) _setbgcolor(24, 40, 72)\n"
           "    _text('The lantern by the gate.') _page(1, 0, true) return nil end\n"
           "  if step == 2 then print('screen') " + open_screen + " return nil end\n"
           "  if step == 3 then print('back in the script') _text('Back on the road.') _page(2, 0, true) return nil end\n"
           "  if step == 4 then print('page answered') end\n"
           "  return nil\n"
           "end\n"
           "function _start_exist_(label) return label == 'top' end\n";
}

struct Screen {
    const char* name;
    const char* call;
};

class ScriptScreenCancel : public ::testing::TestWithParam<Screen> {};

TEST_P(ScriptScreenCancel, EscapeReturnsToTheScript) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", StartScript(GetParam().call));
    // Return answers the first page; Escape closes the screen; Return answers the next page.
    const std::string input = "40 Return\n100 Escape\n160 Return\n";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, input, "150:" + scratch.path() + "/back.png,220:" + scratch.path() + "/end.png", &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    testsupport::ExpectInOrder(log, {"enter top\n", "screen\n", "back in the script\n", "page answered\n"});

    // Back in the script its page shows: "Back on the road." in the message
    // window's first row (x from 173, y 482..504) over the scene's colour;
    // the rest of the scene is the colour alone (no screen left over it).
    testsupport::CapturedFrame back;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "back.png", &back)) << log;
    const uint32_t kScene = 0x182848;  // _setbgcolor(24, 40, 72)
    EXPECT_GT(back.Differing(170, 480, 360, 506, kScene), 300) << "the page's text";
    EXPECT_EQ(back.Differing(100, 60, 900, 400, kScene), 0) << "nothing over the scene";
}

INSTANTIATE_TEST_SUITE_P(Screens, ScriptScreenCancel,
                         ::testing::Values(Screen{"Load", "_LoadMenu()"}, Screen{"Save", "_SaveMenu(false)"}),
                         [](const ::testing::TestParamInfo<Screen>& info) { return std::string(info.param.name); });

}  // namespace scriptscreencancel
