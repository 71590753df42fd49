// The built program switches to full screen and back from the system menu:
// F6, フルスクリーンにする; the device is reset with the menu's frozen picture
// of the game kept (its snapshot is unbound and restored around the reset),
// the mode changes, and choosing the item again returns to the window.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/program_run.h"
#include "tests/support/rendered_frame.h"

namespace systemmenufullscreen {

const char* kStart =
    "local step = 0\n"
    "function _start_jump_(label) step = 0 print('enter ' .. label) end\n"
    "function _start_loop_(label)\n"
    "  step = step + 1\n"
    "  if step == 1 then _setbgcolor(24, 40, 72) _text('The lantern by the gate.') _page(1, 0, true) end\n"
    "  return nil\n"
    "end\n"
    "function _start_exist_(label) return label == 'top' end\n";

TEST(SystemMenuFullScreen, SwitchesToFullScreenAndBackKeepingThePicture) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", kStart);
    // F6; down to the third row; Return switches; Return again switches back.
    const std::string input = "40 F6\n70 Down\n74 Down\n90 Return\n160 Return\n";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, input, "150:" + scratch.path() + "/full.png,230:" + scratch.path() + "/back.png", &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(log.find("D3DApplication::Reset: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Dialog 256"), std::string::npos) << "the mode-failure dialog\n" << log;
    testsupport::ExpectInOrder(log, {"Changed windowed mode", "Changed fullscreen mode", "Changed windowed mode"});

    // In full screen the frozen picture is still behind the menu: the page's
    // text dimmed (no white) where it stood, x 173.., y 482..504; the menu's
    // rows in white over it.
    for (const char* name : {"full.png", "back.png"}) {
        testsupport::CapturedFrame f;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, name, &f)) << log;
        const uint32_t backdrop = f.At(100, 100);
        EXPECT_GT(f.Differing(170, 480, 440, 506, backdrop), 150) << name << ": the dimmed page text";
        int white = 0;
        for (int y = 480; y < 506; ++y)
            for (int x = 170; x < 440; ++x) white += testsupport::Near(f.At(x, y), 0xFFFFFF, 40);
        EXPECT_EQ(white, 0) << name << ": the text is dimmed, not a white box";
        EXPECT_GT(f.Differing(420, 218, 610, 360, backdrop), 800) << name << ": the menu's rows";
    }
}

}  // namespace systemmenufullscreen
