// The built program's system menu on a first play (no load before): a page
// waits, F6 opens the system menu, and "タイトルに戻る" is offered in white as
// at any later time (returning to the title is allowed from the start);
// choosing it and answering はい runs the start script from "restart".
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/program_run.h"
#include "tests/support/rendered_frame.h"

namespace firstplay {

const char* kStart =
    "local step = 0\n"
    "function _start_jump_(label) step = 0 print('enter ' .. label) end\n"
    "function _start_loop_(label)\n"
    "  step = step + 1\n"
    "  if step == 1 and label == 'top' then\n"
    "    _setbgcolor(24, 40, 72) _text('The lantern by the gate.') _page(1, 0, true)\n"
    "  end\n"
    "  return nil\n"
    "end\n"
    "function _start_exist_(label) return label == 'top' or label == 'restart' end\n";

// White text pixels in a band of the frame.
int WhitePixels(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += testsupport::Near(f.At(x, y), 0xFFFFFF, 24);
    return n;
}

TEST(FirstPlaySystemMenu, ReturningToTheTitleIsOfferedAndWorksBeforeAnyLoad) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", kStart);
    // F6; four rows down to タイトルに戻る; Return; Return answers はい.
    const std::string input = "40 F6\n80 Down\n84 Down\n88 Down\n92 Down\n110 Return\n150 Return\n";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, input, "70:" + scratch.path() + "/menu.png,200:" + scratch.path() + "/end.png", &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    testsupport::ExpectInOrder(log, {"enter top\n", "enter restart\n"});

    // The six rows of 24 pixels (a 20-pixel font) stand centred: 144 high
    // from y = trunc((576 - 144) / 2 + 0.5) = 216, so the fifth row,
    // タイトルに戻る, spans y 312..336; it is drawn in white, not grey
    // (0x808080) as a refused item is.
    testsupport::CapturedFrame menu;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "menu.png", &menu)) << log;
    EXPECT_GT(WhitePixels(menu, 420, 314, 610, 334), 60) << "タイトルに戻る in white";
    EXPECT_GT(WhitePixels(menu, 420, 242, 610, 262), 30) << "ロード in white";
}

}  // namespace firstplay
