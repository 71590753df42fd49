// The sample game's battle (group 1: Ilse against the gate's two shades) played by
// the automatic battle through the built program: a copy of the built sample
// with the start script of the battle tests' game (battle_game_fixture.h)
// that lets the party continue ("ContinueFlag" 1, which shows the automatic
// battle's buttons) and starts the battle. The player presses Up (from Ilse's cell up to the automatic
// battle's button), Return (the question) and Return ("Yes"), and no other
// order: the battle plays itself to its result, whose pages Returns close,
// and the script prints it. The same battle is also won with the mouse alone
// in a window of 1280x720.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "tests/app/sample_battle_screen.h"
#include "tests/app/sample_digits.h"
#include "tests/battle/presentation/battle_game_fixture.h"
#include "tests/support/program_run.h"

namespace samplebattle {

namespace fs = std::filesystem;
using testsupport::Blue;
using testsupport::CapturedFrame;
using testsupport::Green;
using testsupport::Red;

// A copy of the built sample with the start script that starts group 1's battle.
void WriteSampleBattle(testsupport::ScratchDir& scratch, const std::string& before_battle) {
    const fs::path sample = fs::path(testsupport::ProgramBinary(ORVEN4_BINARY_DIR)).parent_path();
    fs::create_directories(fs::path(scratch.path()) / "game");
    for (const char* folder : {"script", "data", "bmp", "mesh", "music", "sprite"})
        if (fs::is_directory(sample / folder))
            fs::copy(sample / folder, fs::path(scratch.path()) / "game" / folder, fs::copy_options::recursive);
    scratch.Write("game/script/start.scb", battlegame::StartScript(before_battle, ""));
}

TEST(SampleBattleEndToEnd, TheAutomaticBattleChosenWithUpReturnReturnEndsWithAResult) {
    testsupport::ScratchDir scratch;
    WriteSampleBattle(scratch, "    SetVar('ContinueFlag', 1)\n");
    int status = 0;
    // The result's pages wait for a key: Returns from frame 1200 on, once
    // after the battle has gone automatic, close them.
    std::string keys = "200 Up\n260 Return\n320 Return\n";
    for (int frame = 1200; frame <= 2200; frame += 100) keys += std::to_string(frame) + " Return\n";
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(scratch, keys, "2400:" + scratch.path() + "/end.png", &status));
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    testsupport::ExpectInOrder(log, {"battle\tstart\ttrue\ttrue\n", "battle\tresult\t", "battle\tover\n"});
    const size_t result = log.find("battle\tresult\t");
    ASSERT_NE(result, std::string::npos);
    const std::string value = log.substr(result + 14, log.find('\n', result) - result - 14);
    EXPECT_TRUE(value == "1" || value == "-1" || value == "0") << "a decided result, not " << value;
    EXPECT_EQ(log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << log;
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{}) << log;
}

// The battle won with the mouse alone at 1280x720 (the picture at scale
// 1.25): each turn a click on Ilse's cell opens her command menu beside
// her, a click on "Attack" its first row (where a first run's frame shows
// it), and a click on a shade's floor cell (where the target cursor stands,
// right of the figure's foot) strikes it. Two attacks
// fell a shade (50 HP, about 41 a blow): the front one in turns 1 and 2,
// the back one in turns 3 and 4; a fifth turn's clicks are spare and close
// the result's pages once the battle is won. A turn's blows and the shades'
// answer take about 250 frames; the turns are 600 apart. In the first turn
// a click on "Skills" opens her skill list and a right click closes it
// again before "Attack".
//
// The frames of the first turn show the battle screen at this size:
//   - before any click, the camera frames both grids across the middle: the
//     floor's slabs from high on the screen (row 312 = 250 x 1.25), Ilse's
//     green cloak and the shades' dark violet bodies standing across it;
//     the element guide's dark disc inside the screen's top-right corner;
//   - the skill list centred across the picture, above Ilse's panel (x 515
//     on, 250 wide);
//   - while the attack picks its target, the factor of fire against the
//     shades' wind (btConfig 41, 0.1) over both shades: 10;
//   - Ilse's attack's number: her attack 40 less half the shade's defense 6,
//     37, times 1.1 for the element: 40.7, give or take its one-point
//     spread (40 to 42), resting at the size its Parts give it: the digit
//     cell 1.953 world units seen from 40 under the field's 24-degree view,
//     1.953 x 360 / (40 x tan 12 degrees) = 83 pixels of the 720, the digit's
//     ink 25 of its 38 rows: 54 pixels, give or take the number's depth;
//   - the caption "Attack" on its plate whenever the plate shows.
TEST(SampleBattleEndToEnd, TheMouseAloneWinsTheBattleAt1280x720) {
    testsupport::ScratchDir scratch;
    WriteSampleBattle(scratch, "");
    testsupport::WriteScreenSize(scratch, 1280, 720);
    // The picture's points (a click lands the window's menu strip lower).
    struct Point {
        int x, y;
    };
    const Point ilse{820, 430}, front_shade{600, 485}, back_shade{505, 385};
    // Where the command menu's rows stand: read on a first run's frame
    // after the click on Ilse's cell.
    Point skills{}, attack{};
    {
        testsupport::ScratchDir first;
        WriteSampleBattle(first, "");
        testsupport::WriteScreenSize(first, 1280, 720);
        int status = 0;
        setenv("ORVEN4_DISPLAY_SIZE", "1280x720", 1);
        const bool ended = testsupport::RunWithInputUntilCaptured(
            first, "400 click " + std::to_string(ilse.x) + " " + std::to_string(ilse.y + win::kMenuStripHeight) + "\n",
            "470:" + first.path() + "/menu.png", &status);
        unsetenv("ORVEN4_DISPLAY_SIZE");
        ASSERT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        CapturedFrame menu;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(first, "menu.png", &menu));
        for (auto [word, at] : {std::pair<const char*, Point*>{"Attack", &attack}, {"Skills", &skills}}) {
            const std::optional<battlegame::MenuWord> row = battlegame::FindMenuWord(menu, word, samplescreen::kLight);
            ASSERT_TRUE(row) << word;
            *at = Point{(row->left + row->right) / 2, (row->top + row->bottom) / 2};
        }
    }
    std::string clicks;
    auto click = [&clicks](int frame, Point p, const char* kind = "click") {
        clicks += std::to_string(frame) + " " + kind + " " + std::to_string(p.x) + " " +
                  std::to_string(p.y + win::kMenuStripHeight) + "\n";
    };
    for (int turn = 0; turn < 5; ++turn) {
        const int frame = 400 + 600 * turn;
        click(frame, ilse);
        if (turn == 0) {
            click(frame + 40, skills);
            click(frame + 80, Point{640, 200}, "rclick");
        }
        click(frame + 100, attack);
        click(frame + 250, turn < 2 ? front_shade : back_shade);
    }
    std::string captures = "300:" + scratch.path() + "/framed.png,470:" + scratch.path() + "/skills.png,640:" +
                           scratch.path() + "/target.png,";
    std::vector<int> blows;
    // Every tenth frame: the battle's steps go by the clock, so on a slow
    // machine the number rests for fewer frames.
    for (int n = 650; n <= 890; n += 10) {
        blows.push_back(n);
        captures += std::to_string(n) + ":" + scratch.path() + "/f" + std::to_string(n) + ".png,";
    }
    int status = 0;
    setenv("ORVEN4_DISPLAY_SIZE", "1280x720", 1);
    const bool ended = testsupport::RunWithInputUntilCaptured(scratch, clicks, captures + "3400:" + scratch.path() +
                                                                                 "/end.png", &status);
    unsetenv("ORVEN4_DISPLAY_SIZE");
    ASSERT_TRUE(ended) << "the program did not end after its capture";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_NE(log.find("Changed windowed mode: 1280x720"), std::string::npos) << log;
    // Won (1): both shades fell to Ilse's attacks.
    testsupport::ExpectInOrder(log, {"battle\tstart\ttrue\ttrue\n", "battle\tresult\t1\n", "battle\tover\n"});
    EXPECT_EQ(log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << log;

    CapturedFrame framed, skill_list, target;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "framed.png", &framed));
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "skills.png", &skill_list));
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "target.png", &target));
    ASSERT_EQ(framed.image.width, 1280u);
    const auto floor = [](uint32_t c) { return Red(c) > 150 && Red(c) >= Green(c) && Green(c) >= Blue(c); };
    EXPECT_GT(samplescreen::Matching(framed, 0, 312, 1280, 313, floor), 1000) << "the floor does not reach row 312";
    for (const auto& [name, test] : {std::pair<const char*, samplescreen::PixelTest>{"Ilse", samplescreen::kIlse},
                                     {"the shades", samplescreen::kShade}}) {
        std::string why;
        EXPECT_TRUE(samplescreen::StandsAcross(framed, test, 250, &why)) << name << ": " << why;
    }
    std::string guide;
    EXPECT_TRUE(samplescreen::GuideStaysInsideTheScreen(framed, &guide)) << "the element guide: " << guide;
    std::string why;
    EXPECT_TRUE(samplescreen::SkillListStandsAbovePanels(skill_list, "Lantern Flare", {412}, &why)) << why;
    EXPECT_EQ(samplescreen::FactorLabels(target, "10"), 2) << "the element factor over both shades";
    int resting = 720, plates = 0;
    std::string seen, bare;
    for (int n : blows) {
        CapturedFrame f;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "f" + std::to_string(n) + ".png", &f)) << n;
        for (const sampledigits::ShownNumber& shown : sampledigits::ReadNumbers(f, 0, 50, 1280, 590, [](uint32_t c) {
                 return Red(c) > 0xC0 && Green(c) > 0x70 && Green(c) < 0xD0 && Blue(c) < 0x70;
             })) {
            seen += " " + shown.text + "(" + std::to_string(shown.height) + ")";
            if (shown.text == "40" || shown.text == "41" || shown.text == "42") resting = std::min(resting, shown.height);
        }
        if (!samplescreen::ShowsCaptionPlate(f)) continue;
        ++plates;
        if (!samplescreen::CaptionRead(f, {"Attack"})) bare += " " + std::to_string(n);
    }
    EXPECT_GE(resting, 45) << "Ilse's attack's number; read:" << seen;
    EXPECT_LE(resting, 63) << seen;
    EXPECT_GT(plates, 0) << "no caption";
    EXPECT_EQ(bare, "") << "frames whose caption plate shows no words";
}

// While the party gives its orders the battle shows the comment area (the
// sample's bmp/camp/comment.png, a 528 x 138 panel with a gold frame, its
// origin 264 and 66 inside it) drawn over the field, its y offset
// 146 - (scale - 1) x 8 below the picture's middle. At 1280 x 720 (scale
// 1.25): 146 - 2 = 144, so its middle lies 180 below the picture's middle,
// at y = 540, its frame's top line at 540 - 66 x 1.25 = 457.5 and its bottom
// line at 540 + 72 x 1.25 = 630, from x = 640 - 330 = 310 to 970.
TEST(SampleBattleEndToEnd, TheOrdersShowTheCommentAreaInItsPlace) {
    testsupport::ScratchDir scratch;
    WriteSampleBattle(scratch, "");
    testsupport::WriteScreenSize(scratch, 1280, 720);
    int status = 0;
    setenv("ORVEN4_DISPLAY_SIZE", "1280x720", 1);
    const bool ended = testsupport::RunWithInputUntilCaptured(scratch, "", "300:" + scratch.path() + "/orders.png", &status);
    unsetenv("ORVEN4_DISPLAY_SIZE");
    ASSERT_TRUE(ended) << "the program did not end after its capture";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    CapturedFrame f;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "orders.png", &f)) << log;
    ASSERT_EQ(f.image.width, 1280u);
    // Rows with the frame's gold across most of the panel's width.
    const std::vector<int> lines =
        samplescreen::Rows(f, 330, 400, 950, 700, [](uint32_t c) { return samplescreen::Near(c, samplescreen::kGold); }, 500);
    std::string seen;
    for (int y : lines) seen += " " + std::to_string(y);
    ASSERT_FALSE(lines.empty()) << "no comment area";
    EXPECT_GE(lines.front(), 456) << seen;
    EXPECT_LE(lines.front(), 459) << seen;
    EXPECT_GE(lines.back(), 628) << seen;
    EXPECT_LE(lines.back(), 631) << seen;
}

}  // namespace samplebattle

namespace samplebattle {

// The command menu opens beside the member it asks for, over no figure: with
// the party of two (Bram beside Ilse) Return takes Ilse and opens her menu;
// at 1024x576 and at 1280x720 no pixel of Ilse's, Bram's or a shade's
// colours lies at the menu's frame, where a figure under it would show, and
// Bram shows.
TEST(SampleBattleEndToEnd, TheCommandMenuStandsBesideIlseOverNoFigure) {
    for (const auto& [width, height] : {std::pair<int, int>{1024, 576}, {1280, 720}}) {
        testsupport::ScratchDir scratch;
        WriteSampleBattle(scratch, "    make_party()\n");
        testsupport::WriteScreenSize(scratch, width, height);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        setenv("ORVEN4_DISPLAY_SIZE", size.c_str(), 1);
        int status = 0;
        const bool ended = testsupport::RunWithInputUntilCaptured(scratch, "300 Return\n",
                                                                  "400:" + scratch.path() + "/menu.png", &status);
        unsetenv("ORVEN4_DISPLAY_SIZE");
        ASSERT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << size;
        CapturedFrame menu;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "menu.png", &menu)) << size;
        ASSERT_EQ(menu.image.width, unsigned(width));
        std::string why;
        EXPECT_TRUE(samplescreen::CommandMenuCoversNoFigure(menu, samplescreen::kBram, &why)) << size << ": " << why;
    }
}

}  // namespace samplebattle

namespace samplebattle {

// The target is chosen with a click on the foe's figure, not only on its
// floor cell. With the sample's party of two, Ilse is taken and her attack chosen with Return (the target
// choice then stands on the front shade, the red cursor on its cell); the
// click lands on the shade's head, high above its cell, where the floor
// behind it holds no foe. The click orders the attack on that shade, and
// the next member to order, Bram, is offered at once: the cyan cursor of
// the member choice stands on his cell.
TEST(SampleBattleEndToEnd, AClickOnAFoesFigureChoosesItAsTheTarget) {
    testsupport::ScratchDir scratch;
    WriteSampleBattle(scratch, "    make_party()\n");
    // The front shade's head in the target choice's view (its floor cell's
    // red cursor some 125 points lower, at (460, 385)).
    const std::string input = "300 Return\n380 Return\n480 click 460 " + std::to_string(262 + win::kMenuStripHeight) + "\n";
    const std::string dir = scratch.path() + "/";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(scratch, input, "470:" + dir + "target.png,580:" + dir + "after.png",
                                                       &status));
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    CapturedFrame target, after;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "target.png", &target));
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &after));
    const auto red = [](uint32_t c) { return Red(c) > 0xC0 && Green(c) < 0x60 && Blue(c) < 0x60; };
    const auto cyan = [](uint32_t c) { return Red(c) < 0x60 && Green(c) > 0xC0 && Blue(c) > 0xC0; };
    // Before the click: the target cursor on the front shade's cell, below
    // the point clicked; no member cursor.
    EXPECT_GT(samplescreen::Matching(target, 400, 360, 520, 410, red), 200) << "the target cursor is not on the shade";
    EXPECT_LT(samplescreen::Matching(target, 0, 70, 1024, 470, cyan), 50);
    // After it: Bram's cell under the member cursor.
    EXPECT_GT(samplescreen::Matching(after, 600, 250, 800, 350, cyan), 300)
        << "the click on the shade's figure gave no order: Bram is not offered";
}

}  // namespace samplebattle
