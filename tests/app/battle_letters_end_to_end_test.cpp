// The built program on a copy of the built sample game, played by keys to
// its first battle's command menu (as the sample's road goes: the title's
// start button, the scene's page and choice, then Return on Ilse): the menu
// writes its commands in the proportional mincho, each letter at its own
// width, and Ilse's status panel writes "300/300" and "24/24" in digit and
// slash pictures, each in a cell of its own. On the captured frame every
// letter of "Skills", "Magic", "Wait" and "Escape" stands apart from the
// next (a column without white between them), and every digit and slash of
// the panel's numbers is one run of white columns no wider than its
// 8-pixel picture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/battle/presentation/battle_game_fixture.h"
#include "tests/support/program_run.h"

namespace battleletters {

namespace fs = std::filesystem;

using testsupport::DescribeRuns;

TEST(BattleLettersEndToEnd, MenuLettersAndPanelDigitsEachKeepTheirOwnPlace) {
    testsupport::ScratchDir scratch;
    const fs::path sample = fs::path(testsupport::ProgramBinary(ORVEN4_BINARY_DIR)).parent_path();
    const fs::path game = fs::path(scratch.path()) / "game";
    fs::create_directories(game);
    for (const char* folder : {"script", "data", "bmp", "mesh", "music", "sprite"})
        fs::copy(sample / folder, game / folder, fs::copy_options::recursive);
    fs::copy_file(sample / "game01.pak", game / "game01.pak");
    // Down and Return on the title (as the road's test presses them), Returns
    // through the gate's first page, the choice (its question under it) and
    // the page after it; the battle starts; Return takes Ilse and opens her
    // command menu.
    const std::string input = "190 Down\n200 Return\n450 Return\n750 Return\n900 Return\n1300 Return\n";
    int status = 0;
    const bool ended =
        testsupport::RunWithInputUntilCaptured(scratch, input, "1340:" + scratch.path() + "/command.png", &status);
    ASSERT_TRUE(ended) << "the program did not end after its capture";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::CapturedFrame f;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "command.png", &f)) << log;
    ASSERT_EQ(f.image.width, 1024u);

    // The menu's rows are 24 high, read from where the menu stands: its
    // first row's word, "Attack", found in the menus' font; the others' words
    // start where it starts, their capitals as high as its. In each of the
    // other rows the white of each letter is a run of its own.
    const std::optional<battlegame::MenuWord> attack = battlegame::FindMenuWord(f, "Attack", [](uint32_t c) {
        return (c >> 16 & 0xFF) > 0x9F && (c >> 8 & 0xFF) > 0x9F && (c & 0xFF) > 0x9F;
    });
    ASSERT_TRUE(attack) << "no command menu read";
    const struct {
        const char* word;
        int row;
    } rows[] = {{"Skills", 1}, {"Magic", 2}, {"Wait", 3}, {"Escape", 4}};
    for (const auto& r : rows) {
        const int shift = 24 * r.row;
        const auto runs = testsupport::LightColumnRuns(f, attack->left - 4, attack->top + shift - 1, attack->left + 100,
                                                       attack->bottom + shift + 1, 0xA0);
        EXPECT_EQ(runs.size(), std::string(r.word).size()) << r.word << ": " << DescribeRuns(runs);
    }

    // Ilse's panel, the left one of the two at the bottom (x 293 to 493):
    // "300/" right-aligned beside "300", "24/" beside "24", twelve pictures
    // 8 wide on one line under the gauges' tops; each is one run of white,
    // none reaching into its neighbour.
    const auto numbers = testsupport::LightColumnRuns(f, 295, 552, 491, 572, 0xC0);
    ASSERT_EQ(numbers.size(), 12u) << DescribeRuns(numbers);
    for (const auto& [a, b] : numbers) EXPECT_LE(b - a + 1, 8) << DescribeRuns(numbers);
}

}  // namespace battleletters
