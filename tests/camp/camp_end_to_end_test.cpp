// The built program opens the camp from a scenario script: before the call
// the frames show the scenario's background colour, after it the camp's
// field picture fills the screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "battle/data/master_tables.h"
#include "platform/d3dx/image_codec.h"
#include "platform/win32/menu.h"
#include "tests/battle/data/battle_fixture.h"
#include "tests/support/program_run.h"

namespace {

// The start script: `first` on its first step, `tenth` on its tenth, which
// opens the camp over the field and runs it.
void WriteStartScript(testsupport::ScratchDir& scratch, const std::string& first, const std::string& tenth,
                      int32_t field) {
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then " + first + " end\n"
                  "  if step == 10 then\n" + tenth +
                  "    print('camp made ' .. tostring(camp_initialize_(" + std::to_string(field) + ")))\n"
                  "    print('camp runs ' .. tostring(camp_run_()))\n"
                  "  end\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
}

// The script sets a green background at once and opens the camp over field 5
// on its tenth step; the camp's picture is a red 1024 x 576 image.
TEST(CampEndToEnd, AScriptOpensTheCampOverItsFieldPicture) {
    testsupport::ScratchDir scratch;
    WriteStartScript(scratch, "_setbgcolor(0, 64, 0)", "", 5);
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

// A solid 64 x 64 picture of one colour, written as the PNG "bmp\\<name>".
void WriteSolidPicture(testsupport::ScratchDir& scratch, const std::string& name, uint32_t argb) {
    std::vector<uint32_t> pixels(64 * 64, argb);
    std::vector<uint8_t> png;
    ASSERT_TRUE(win::dximage::EncodeImage(win::dximage::kFilePng, 64, 64, pixels.data(), 64, false, &png));
    scratch.Write("game/bmp/camp/" + name + ".png", std::string(png.begin(), png.end()));
}

ronsel::bt_image_t Picture(int32_t id, const std::string& file) {
    ronsel::bt_image_t r{};
    r.id = id;
    r.origin_x = r.origin_y = NAN;  // centred
    r.rect[2] = r.rect[3] = 64;
    file.copy(r.texture, file.size());
    return r;
}

// With one unit in the party the player clicks the equipment command: the
// equipment phase shows the enlarged equipment panel in the middle of the
// screen and dims the status panel; Escape (no pointer needed) closes it.
// A scripted click moves the pointer there first; keys alone find no
// pointer to put on a command in a window without a display.
TEST(CampEndToEnd, TheEquipmentCommandOpensItsPhaseAndEscapeClosesIt) {
    testsupport::ScratchDir scratch;
    WriteStartScript(scratch, "", "    print('member ' .. tostring(user_data():set_exist(1, true)))\n", 0);
    ronsel::bt_race_t race{};
    race.id = 1;
    race.element = 1;
    race.base[0] = 100;
    race.flags = 1;
    scratch.Write("game/data/btRace.dat", battletest::Table<ronsel::bt_race_t>({race}));
    // The enlarged equipment panel (green), the status panel (white) and the
    // command buttons (blue; a button without a picture has no area to hover).
    std::vector<ronsel::bt_image_t> pictures = {Picture(2001, "camp\\green"), Picture(2003, "camp\\white")};
    for (int32_t id : {2020, 2021, 2023, 2024, 2026, 2027}) pictures.push_back(Picture(id, "camp\\blue"));
    scratch.Write("game/data/btImage.dat", battletest::Table<ronsel::bt_image_t>(pictures));
    WriteSolidPicture(scratch, "green", 0xFF00FF00u);
    WriteSolidPicture(scratch, "white", 0xFFFFFFFFu);
    WriteSolidPicture(scratch, "blue", 0xFF0000FFu);
    // The camp opens about 100 frames after the start; the equipment command
    // stands at (512 - 148, 288 + 130) of the picture, which lies below the
    // window's menu strip.
    scratch.Write("input.txt", "250 click 364 " + std::to_string(418 + win::kMenuStripHeight) + "\n320 Escape\n");

    const std::string main = scratch.path() + "/main.png", equip = scratch.path() + "/equip.png",
                      back = scratch.path() + "/back.png";
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    int status = 0;
    const bool ended = testsupport::RunUntilCaptured(scratch, "200:" + main + ",300:" + equip + ",360:" + back, &status);
    unsetenv("ORVEN4_INPUT");
    ASSERT_TRUE(ended) << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_NE(log.find("member true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("camp runs true\n"), std::string::npos) << log;

    testsupport::CapturedFrame a, b, c;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "main.png", &a)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "equip.png", &b)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "back.png", &c)) << log;
    // The status panel's centre stands at (512 + 395, 288 - 88); the
    // equipment viewer at (512 - 394, 288 - 199) on the main screen, at
    // (512 - 125, 288 - 8) enlarged by 1.4 in the equipment phase.
    EXPECT_EQ(a.At(907, 200), 0xFFFFFFu) << "the status panel";
    EXPECT_NE(a.At(387, 280), 0x00FF00u) << "no enlarged panel on the main screen";
    EXPECT_EQ(b.At(387, 280), 0x00FF00u) << "the enlarged equipment panel: " << log;
    EXPECT_EQ(b.Differing(387 - 31, 280 - 31, 387 + 31, 280 + 31, 0x00FF00u), 0) << "the whole enlarged panel";
    // 255 x 0.65 = 165.75: the status panel dimmed.
    EXPECT_EQ(b.At(907, 200), 0xA6A6A6u);
    // Back on the main screen: the panel small again and the status panel bright.
    EXPECT_NE(c.At(387, 280), 0x00FF00u);
    EXPECT_EQ(c.At(907, 200), 0xFFFFFFu);
}

// Light text: every channel at 0xB0 or more (the letters, not their dark
// shadows, the panel's brown or its gold frame), as runs of columns.
std::vector<std::pair<int, int>> LightRuns(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1) {
    return testsupport::LightColumnRuns(f, x0, y0, x1, y1, 0xAF);
}
using testsupport::DescribeRuns;

// The sample game's camp (Ilse and Bram, field 1) in the built program: the
// status panel stands at (512 + 395, 288 - 88) and its value column ends at
// x = 907 + 90 = 997. Ilse's current HP "300 /" and MP "24 /" stand 44 left
// of that column and end there, so the slash keeps clear of the maximum
// beside it, and her attack element "{icon}Water" ends on the column too, so
// that it stays inside the panel and the screen. (Centred on those places,
// as the panel's layout would have them, "300 /" runs into the "300" beside
// it and "Water" is cut off at the screen's right edge.)
TEST(CampEndToEnd, TheStatusPanelKeepsItsVitalsApartAndItsElementOnTheScreen) {
    testsupport::ScratchDir scratch;
    testsupport::CopyBuiltSample(scratch, ORVEN4_BINARY_DIR);
    WriteStartScript(scratch, "",
                     "    user_data():set_exist(1, true)\n"
                     "    user_data():set_exist(2, true)\n"
                     "    user_data():all_repair()\n",
                     1);
    int status = 0;
    ASSERT_TRUE(testsupport::RunUntilCaptured(scratch, "90:" + scratch.path() + "/camp.png", &status))
        << "the program did not end after its capture";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_NE(log.find("camp runs true\n"), std::string::npos) << log;
    testsupport::CapturedFrame f;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "camp.png", &f)) << log;
    ASSERT_EQ(f.image.width, 1024u);

    // The HP row (its text's bottom at 288 - 88 - 122 = 78) and the MP row
    // (101): the current value and its slash, a gap, then the maximum's
    // digits, which end on the column.
    const struct {
        const char* row;
        int bottom;
        size_t digits;
    } vitals[] = {{"HP", 78, 3}, {"MP", 101, 2}};
    for (const auto& v : vitals) {
        const auto runs = LightRuns(f, 880, v.bottom - 16, 1000, v.bottom + 1);
        ASSERT_GE(runs.size(), 2 * v.digits + 1) << v.row << ": " << DescribeRuns(runs);
        const auto& slash = runs[runs.size() - v.digits - 1];
        const auto& maximum = runs[runs.size() - v.digits];
        EXPECT_GE(maximum.first - slash.second, 5) << v.row << ": the slash against the maximum: " << DescribeRuns(runs);
        EXPECT_GE(runs.back().second, 990) << v.row << ": the maximum ends on the column: " << DescribeRuns(runs);
        EXPECT_LE(runs.back().second, 998) << v.row << ": " << DescribeRuns(runs);
    }
    // The element row (its bottom at 288 - 88 - 76 = 124): "Water" ends on
    // the column, none of it right of the panel's frame.
    const auto element = LightRuns(f, 900, 108, 1024, 125);
    ASSERT_FALSE(element.empty());
    EXPECT_LE(element.back().second, 998) << "the element's name: " << DescribeRuns(element);
}

// Ilse carries the sample's Lantern Staff with its Ember Gem in the first
// socket. The player clicks the equipment command and then that socket: the
// gem list opens and the socket's glowing marker (the sample's small marker
// picture) is drawn over the gem, so a few pixels of the gem's cell light up
// against the frame before the click. Were the gem drawn over the marker,
// the cell would not change.
TEST(CampEndToEnd, TheSocketMarkerGlowsOverTheGemInTheSocket) {
    testsupport::ScratchDir scratch;
    testsupport::CopyBuiltSample(scratch, ORVEN4_BINARY_DIR);
    WriteStartScript(scratch, "",
                     "    user_data():set_exist(1, true)\n"
                     "    user_data():set_exist(2, true)\n"
                     "    user_data():all_repair()\n"
                     "    user_data():add_item(0x0B000002, 1)\n"
                     "    user_data():add_item(0x0B020100, 1)\n"
                     "    print('equip', user_data():unit(1):equip(0x0B000002))\n"
                     "    print('gem', user_data():unit(1):equip_gem(0x0B020100, 1, 1))\n",
                     1);
    const int strip = win::kMenuStripHeight;
    const std::string input = "100 click 364 " + std::to_string(418 + strip) + "\n200 click 329 " +
                              std::to_string(246 + strip) + "\n";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, input, "190:" + scratch.path() + "/before.png,300:" + scratch.path() + "/list.png", &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    testsupport::ExpectInOrder(log, {"equip\t0\t0\n", "gem\t0\t0\n", "camp runs true\n"});
    testsupport::CapturedFrame before, list;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "before.png", &before)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "list.png", &list)) << log;
    ASSERT_EQ(list.image.width, 1024u);
    // The gem's cell in the enlarged equipment panel: (318, 234) to (342, 258).
    int lit = 0;
    for (int y = 234; y < 258; ++y)
        for (int x = 318; x < 342; ++x) {
            const uint32_t a = before.At(x, y), b = list.At(x, y);
            int change = 0;
            for (int shift : {0, 8, 16}) change += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF));
            lit += change > 60;
        }
    EXPECT_GE(lit, 4) << "the marker over the gem";
}

}  // namespace
