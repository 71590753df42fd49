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

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "tests/battle/presentation/battle_game_fixture.h"
#include "tests/support/program_run.h"

namespace samplebattle {

namespace fs = std::filesystem;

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
// 1.25): each turn a click on Ilse's cell opens her command menu, a click on
// "Attack" its first row, and a click on a shade's floor cell (where the
// target cursor stands, below and right of the figure) strikes it. Two
// attacks fell a shade (50 HP, about 36 a blow): the front one in turns 1
// and 2, the back one in turns 3 and 4; a fifth turn's clicks are spare and
// close the result's pages once the battle is won. A turn's blows and the
// shades' answer take about 250 frames; the turns are 600 apart.
TEST(SampleBattleEndToEnd, TheMouseAloneWinsTheBattleAt1280x720) {
    testsupport::ScratchDir scratch;
    WriteSampleBattle(scratch, "");
    testsupport::WriteScreenSize(scratch, 1280, 720);
    // The picture's points (a click lands the window's menu strip lower).
    struct Point {
        int x, y;
    };
    const Point ilse{800, 525}, attack{636, 320}, front_shade{363, 545}, back_shade{311, 497};
    std::string clicks;
    auto click = [&clicks](int frame, Point p) {
        clicks += std::to_string(frame) + " click " + std::to_string(p.x) + " " +
                  std::to_string(p.y + win::kMenuStripHeight) + "\n";
    };
    for (int turn = 0; turn < 5; ++turn) {
        const int frame = 400 + 600 * turn;
        click(frame, ilse);
        click(frame + 100, attack);
        click(frame + 250, turn < 2 ? front_shade : back_shade);
    }
    int status = 0;
    setenv("ORVEN4_DISPLAY_SIZE", "1280x720", 1);
    const bool ended =
        testsupport::RunWithInputUntilCaptured(scratch, clicks, "3400:" + scratch.path() + "/end.png", &status);
    unsetenv("ORVEN4_DISPLAY_SIZE");
    ASSERT_TRUE(ended) << "the program did not end after its capture";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_NE(log.find("Changed windowed mode: 1280x720"), std::string::npos) << log;
    // Won (1): both shades fell to Ilse's attacks.
    testsupport::ExpectInOrder(log, {"battle\tstart\ttrue\ttrue\n", "battle\tresult\t1\n", "battle\tover\n"});
    EXPECT_EQ(log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << log;
}

}  // namespace samplebattle
