// The built program opens the camp from a scenario script: before the call
// the frames show the scenario's background colour, after it the camp's
// field picture fills the screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "battle/data/master_tables.h"
#include "platform/d3dx/image_codec.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/support/program_run.h"

namespace {

// The script sets a green background at once and opens the camp over field 5
// on its tenth step; the camp's picture is a red 1024 x 576 image.
TEST(CampEndToEnd, AScriptOpensTheCampOverItsFieldPicture) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then _setbgcolor(0, 64, 0) end\n"
                  "  if step == 10 then\n"
                  "    print('camp made ' .. tostring(camp_initialize_(5)))\n"
                  "    print('camp runs ' .. tostring(camp_run_()))\n"
                  "  end\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
    ronsel::bt_field_t field{};
    field.id = 5;
    const std::string picture = "camp\\field05";
    picture.copy(field.camp_picture, picture.size());
    scratch.Write("game/data/btField.dat", battletest::Table<ronsel::bt_field_t>({field}));
    std::vector<uint32_t> red(1024 * 576, 0xFFFF0000u);
    std::vector<uint8_t> png;
    ASSERT_TRUE(win::dximage::EncodeImage(win::dximage::kFilePng, 1024, 576, red.data(), 1024, false, &png));
    scratch.Write("game/bmp/camp/field05.png", std::string(png.begin(), png.end()));

    const std::string before = scratch.path() + "/before.png", after = scratch.path() + "/after.png";
    int status = 0;
    ASSERT_TRUE(testsupport::RunUntilCaptured(scratch, "5:" + before + ",40:" + after, &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(log.find("camp made true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("camp runs true\n"), std::string::npos) << log;

    testsupport::CapturedFrame a, b;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "before.png", &a)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &b)) << log;
    ASSERT_EQ(b.image.width, 1024u);
    ASSERT_EQ(b.image.height, 576u);
    EXPECT_EQ(a.Differing(0, 0, 1024, 576, 0x004000u), 0) << "the scenario's green";
    // The camp: its field picture over the whole screen (an empty party
    // shows nothing else).
    EXPECT_LT(b.Differing(0, 0, 1024, 576, 0xFF0000u), 1024 * 576 / 10) << log;
}

}  // namespace
