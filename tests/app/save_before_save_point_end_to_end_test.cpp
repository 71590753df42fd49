// The built program refuses a save before the running game has reached a
// save point (a title, a story's first frames): F6, セーブ, a click on slot
// 002 of the save screen shows the notice "セーブ禁止です。" over the grid and
// writes no slot file, so no slot is left that could not be loaded.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "platform/win32/menu.h"
#include "tests/support/program_run.h"

namespace savebeforesavepoint {

const char* kTitle =
    "function _start_jump_(label) print('enter ' .. label) end\n"
    "function _start_loop_(label) _setbgcolor(24, 40, 72) return nil end\n"
    "function _start_exist_(label) return label == 'top' end\n";

// Pixels of [x0, x1) x [y0, y1) that differ between two frames.
int Changed(const testsupport::CapturedFrame& a, const testsupport::CapturedFrame& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
}

TEST(SaveBeforeASavePoint, IsRefusedWithTheNoticeOfASaveNotAllowed) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", kTitle);
    // Slot 002's cell spans (204, 180)-(564, 268) of the picture at scale 1.
    const std::string input =
        "40 F6\n80 Return\n140 click 384 " + std::to_string(224 + win::kMenuStripHeight) + "\n";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, input, "130:" + scratch.path() + "/before.png,200:" + scratch.path() + "/after.png", &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    std::error_code ec;
    for (const auto& game : std::filesystem::directory_iterator(scratch.path() + "/data/Quellmoor/orven4", ec))
        EXPECT_FALSE(std::filesystem::exists(game.path() / "save" / "save002.dat")) << game.path();

    // The notice is an OK-only box of one 24-pixel line, centred: its row
    // spans y 276..300. "セーブ禁止です。" is 8 characters of 20 pixels, so the
    // box covers about x 432..592 and leaves the grid beside it as it was
    // (the 17 characters of the failure notice would reach x 342..682).
    testsupport::CapturedFrame before, after;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "before.png", &before)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &after)) << log;
    EXPECT_GT(Changed(before, after, 436, 278, 588, 298), 600) << "the notice's text and box";
    EXPECT_LT(Changed(before, after, 330, 278, 415, 298), 10) << "left of the notice";
    EXPECT_LT(Changed(before, after, 610, 278, 694, 298), 10) << "right of the notice";
}

}  // namespace savebeforesavepoint
