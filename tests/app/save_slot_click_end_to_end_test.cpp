// The built program's save screen takes a click on the slot under the
// pointer at every window size: a script saves at a save point and opens the
// save screen twice; the player clicks slot 008 and then slot 003. The files
// written are save008.dat and save003.dat, and the reopened screen shows the
// saved picture in the cell of 008 (not in that of 007). Run at 1024x576 and
// at 1280x720, where the screen lays itself out at scale 1.25.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/win32/menu.h"
#include "tests/support/program_run.h"

namespace saveslotclick {

const char* kStart =
    "local step = 0\n"
    "function _start_jump_(label) step = 0 print('enter ' .. label) end\n"
    "function _start_loop_(label)\n"
    "  step = step + 1\n"
    "  if step == 1 then _save('By the gate', '', false) return nil end\n"
    "  if step == 2 then _setbgcolor(24, 40, 72) _text('The lantern by the gate.') _page(1, 0, true) return nil end\n"
    "  if step == 3 then print('save screen') _SaveMenu(false) return nil end\n"
    "  if step == 4 then print('save screen again') _SaveMenu(false) return nil end\n"
    "  return nil\n"
    "end\n"
    "function _start_exist_(label) return label == 'top' end\n";

// The screen's geometry at scale s (window pixels): cell w x h =
// round(360 s) x round(88 s); panel X = trunc(s (1024 - 2w / s) 0.67 + 0.5),
// Y = trunc((576 - (5h + t) / s) s 0.5 + 12 s + 0.5) with t = round(24 s); the
// grid starts at round(Y + t). Slot 8 is page 1's right column, third row;
// slot 3 the left column, third row. A cell's thumbnail is tw x th =
// round(h 16/9 0.85) x round(0.85 h) at (w - tw - m, m), m = (h - th) / 2.
struct Size {
    const char* name;
    int width, height;
    int slot8_x, slot8_y;  // the centre of slot 008's cell
    int slot3_x, slot3_y;  // the centre of slot 003's cell
    int thumb8[4];         // inside slot 008's thumbnail: x0, y0, x1, y1
    int thumb7[4];         // the same place in slot 007's cell, one row up
};

// s = 1: w 360, h 88, t 24, X 204, Y 68, grid top 92; cells of the third row
// span y 268..356, the right column x 564..924; thumbnail 133 x 75 at m 6.5.
// s = 1.25: w 450, h 110, t 30, X 255, Y 85, grid top 115; the third row
// spans y 335..445, the right column x 705..1155; thumbnail 166 x 94 at m 8.
const Size kSizes[] = {
    {"at1024x576", 1024, 576, 744, 312, 384, 312, {790, 280, 912, 344}, {790, 192, 912, 256}},
    {"at1280x720", 1280, 720, 930, 390, 480, 390, {987, 349, 1141, 431}, {987, 239, 1141, 321}},
};

class SaveSlotClick : public ::testing::TestWithParam<Size> {};

TEST_P(SaveSlotClick, AClickSavesIntoTheSlotUnderThePointer) {
    const Size& z = GetParam();
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", kStart);
    testsupport::WriteScreenSize(scratch, z.width, z.height);
    // Return clicks the page away; slot 008; Return clears the notice, the
    // script opens the screen again; slot 003.
    const int strip = win::kMenuStripHeight;
    const std::string input = "40 Return\n100 click " + std::to_string(z.slot8_x) + " " +
                              std::to_string(z.slot8_y + strip) + "\n160 Return\n240 click " +
                              std::to_string(z.slot3_x) + " " + std::to_string(z.slot3_y + strip) + "\n";
    int status = 0;
    setenv("ORVEN4_DISPLAY_SIZE", "1280x720", 1);
    const bool ended = testsupport::RunWithInputUntilCaptured(
        scratch, input, "230:" + scratch.path() + "/again.png,300:" + scratch.path() + "/end.png", &status);
    unsetenv("ORVEN4_DISPLAY_SIZE");
    ASSERT_TRUE(ended) << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::ExpectInOrder(log, {"save screen\n", "save screen again\n"});

    // The slot files written: exactly 008 and 003.
    std::set<std::string> slots;
    for (const auto& game : std::filesystem::directory_iterator(scratch.path() + "/data/Quellmoor/orven4"))
        if (game.is_directory() && std::filesystem::exists(game.path() / "save"))
            for (const auto& f : std::filesystem::directory_iterator(game.path() / "save")) {
                const std::string name = f.path().filename().string();
                if (name.size() == 11 && name.compare(7, 4, ".dat") == 0 && name < "save111") slots.insert(name);
            }
    EXPECT_EQ(slots, (std::set<std::string>{"save003.dat", "save008.dat"})) << log;

    // The reopened screen at the window's size shows the saved picture in
    // 008's cell; 007's cell is empty there.
    testsupport::CapturedFrame again;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "again.png", &again)) << log;
    ASSERT_EQ(int(again.image.width), z.width);
    ASSERT_EQ(int(again.image.height), z.height);
    const int* t8 = z.thumb8;
    const int* t7 = z.thumb7;
    const uint32_t empty_cell = again.At(t7[0], t7[1]);
    const int area = (t8[2] - t8[0]) * (t8[3] - t8[1]);
    EXPECT_GT(again.Differing(t8[0], t8[1], t8[2], t8[3], empty_cell), area / 2) << "the picture in 008";
    EXPECT_LT(again.Differing(t7[0], t7[1], t7[2], t7[3], empty_cell), area / 50) << "007 stays empty";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SaveSlotClick, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<Size>& info) { return std::string(info.param.name); });

}  // namespace saveslotclick
