// The sample game's battle (group 1: Ilse against the gate shade) played by
// the automatic battle through the built program: a copy of the built sample
// with the start script of the battle tests' game (battle_game_fixture.h)
// that lets the party continue ("ContinueFlag" 1, which shows the automatic
// battle's buttons) and starts the battle. The player presses Up (from Ilse's cell up to the automatic
// battle's button), Return (the question) and Return ("Yes"), and no order:
// the battle plays itself to its end and shows its result page (Ilse's
// experience), which waits for the player as every result page does; a
// Return long after the battle's end confirms it, and the script prints the
// result. A battle that did not play itself would still be waiting for
// orders there, and the Return would only take Ilse.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/battle/presentation/battle_game_fixture.h"
#include "tests/support/program_run.h"

namespace samplebattle {

namespace fs = std::filesystem;

TEST(SampleBattleEndToEnd, TheAutomaticBattleChosenWithUpReturnReturnEndsWithAResult) {
    testsupport::ScratchDir scratch;
    const fs::path sample = fs::path(testsupport::ProgramBinary(ORVEN4_BINARY_DIR)).parent_path();
    fs::create_directories(fs::path(scratch.path()) / "game");
    for (const char* folder : {"script", "data", "bmp", "mesh", "music", "sprite"})
        if (fs::is_directory(sample / folder))
            fs::copy(sample / folder, fs::path(scratch.path()) / "game" / folder, fs::copy_options::recursive);
    scratch.Write("game/script/start.scb", battlegame::StartScript("    SetVar('ContinueFlag', 1)\n", ""));
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(scratch, "200 Up\n260 Return\n320 Return\n2400 Return\n",
                                                       "2700:" + scratch.path() + "/end.png", &status));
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

}  // namespace samplebattle
