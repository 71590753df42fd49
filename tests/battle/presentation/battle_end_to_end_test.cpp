// Battles that must end, through the built program on a small game folder
// (battle_game_fixture.h): the automatic battle of a game whose configured
// speed is 0, chosen with the keys a player presses (Up to the automatic
// battle's button, Return, Return on the question's "Yes"), and a battle
// whose party has no live member when it starts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/battle/presentation/battle_game_fixture.h"
#include "tests/support/program_run.h"

namespace battlee2e {

using testsupport::CapturedFrame;

using battlegame::Blue;
using battlegame::Green;
using battlegame::Matching;
using battlegame::Red;

// Runs the program with the keys and captures; the log and the wait status.
void Play(testsupport::ScratchDir& scratch, const std::string& input, const std::string& captures, std::string* log,
          int* status) {
    const bool ended = testsupport::RunWithInputUntilCaptured(scratch, input, captures, status);
    *log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(ended) << "the program did not end after its captures: " << *log;
    ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *log;
    EXPECT_NE(log->find("battle\tstart\ttrue\ttrue\n"), std::string::npos) << *log;
    EXPECT_EQ(testsupport::UnlistedStandIns(*log), std::vector<std::string>{}) << *log;
}

// The small game with the given settings and the sample's pictures.
void WriteGameWithPictures(testsupport::ScratchDir& scratch, const battlegame::game_t& game) {
    battlegame::WriteGame(scratch, game);
    battlegame::CopySamplePictures(scratch);
}

// The configured speed of the automatic battle is 0, which would stop the
// battle's clock: the battle refuses it with one line and plays itself at the
// normal speed to its result. The player presses Up (from the only member's
// cell to the automatic battle's button), Return (the question shows, its
// title in the menus' title colour over its "Yes" row, which is selected)
// and Return ("Yes").
TEST(BattleEndToEnd, TheAutomaticBattleOfAGameWithSpeedZeroPlaysToItsResult) {
    testsupport::ScratchDir scratch;
    battlegame::game_t game;
    game.foe_hp = 10.0f;  // a few of the member's attacks
    game.config = {{5, "0"}};
    game.before_battle = "    SetVar('ContinueFlag', 1)\n";
    WriteGameWithPictures(scratch, game);
    std::string log;
    int status = 0;
    // The question's frames: ten, eight frames apart, so that a stretch of
    // them longer than the pulse's period shows the bar whatever the frames'
    // spacing on a busy machine.
    constexpr int kQuestionFrames = 10;
    std::string captures;
    for (int k = 0; k < kQuestionFrames; ++k)
        captures += std::to_string(290 + 8 * k) + ":" + scratch.path() + "/question" + std::to_string(k + 1) + ".png,";
    Play(scratch, "200 Up\n260 Return\n400 Return\n", captures + "1800:" + scratch.path() + "/end.png", &log,
         &status);
    testsupport::ExpectInOrder(log, {"battle\tresult\t1\n", "battle\tover\n"});
    const std::string refused = "the automatic battle's speed (btConfig 5) is 0";
    const size_t line = log.find(refused);
    EXPECT_NE(line, std::string::npos) << log;
    EXPECT_EQ(log.find(refused, line + 1), std::string::npos) << "said once: " << log;

    CapturedFrame question[kQuestionFrames];
    for (int k = 0; k < kQuestionFrames; ++k)
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "question" + std::to_string(k + 1) + ".png", &question[k]))
            << log;
    // The title, "Fight on by yourselves?", in 0x40FF9F across the top of the
    // menu in the middle; below it the selected "Yes" on the blue selection
    // bar, and "No" in white without it: three rows of 24 from y = 252 (the
    // box of the three rows centred on the screen's middle). The bar pulses,
    // so it is looked for on all the question's frames
    // (battlegame::MostLitBar).
    EXPECT_GT(Matching(question[0], 390, 252, 640, 276,
                       [](uint32_t c) { return Green(c) > 0xC0 && Red(c) < 0x90 && Blue(c) > 0x60 && Blue(c) < 0xD0; }),
              100);
    const int yes = battlegame::MostLitBar(question, 396, 277, 626, 298);
    const int no = battlegame::MostLitBar(question, 396, 301, 626, 322);
    EXPECT_GT(yes, 2000) << "Yes is selected";
    EXPECT_EQ(no, 0);
    EXPECT_GT(Matching(question[0], 396, 301, 460, 322,
                       [](uint32_t c) { return Red(c) > 0xE0 && Green(c) > 0xE0 && Blue(c) > 0xE0; }),
              20)
        << "No";
    // The box holds those rows and no empty one: its gold frame's bottom line
    // lies within a few pixels under the "No" row, above y = 336.
    const auto gold = [](uint32_t c) { return Red(c) > 0xB0 && Green(c) > 0x90 && Blue(c) < 0x80; };
    EXPECT_GT(Matching(question[0], 400, 324, 620, 336, gold), 200) << "the frame's bottom line under the rows";
    EXPECT_EQ(Matching(question[0], 400, 336, 620, 380, gold), 0) << "the box goes on under its rows";
}

// A party whose only member falls before the battle runs (the script takes
// its HP to 0 once the battle is made: the member then stands on its cell
// without a live point) cannot fight: the opening's outcome test finds no
// live unit on the party's side and the battle closes lost (-1) within a few
// seconds, with nothing pressed; the program ends cleanly.
TEST(BattleEndToEnd, APartyWithoutALiveMemberLosesAtOnce) {
    testsupport::ScratchDir scratch;
    battlegame::game_t game;
    game.before_run = "    user_data():unit(1):set_hp(0)\n";
    WriteGameWithPictures(scratch, game);
    std::string log;
    int status = 0;
    Play(scratch, "", "600:" + scratch.path() + "/end.png", &log, &status);
    testsupport::ExpectInOrder(log, {"battle\tresult\t-1\n", "battle\tover\n"});
}

// An attack whose motion flashes the screen white (btMotion command 20: 1.5
// s in all, 0.05 s fading in and out) played by the automatic battle between
// two units that cannot fall. While the flash stands at full strength the
// whole screen is white: its four corners and its upper middle, not the
// lower right quarter alone. Frames are taken every tenth from the first
// attack on; at least one of them catches the flash whole, and every frame
// whose lower right corner is white shows the other places white too.
TEST(BattleEndToEnd, TheWhiteFlashOfAnAttackCoversTheWholeScreen) {
    testsupport::ScratchDir scratch;
    battlegame::game_t game;
    game.before_battle = "    SetVar('ContinueFlag', 1)\n";
    WriteGameWithPictures(scratch, game);
    // The attack (0x01000001) lasts 2 s, hits at 0.5 s and flashes from its start.
    scratch.Write("game/data/btMotion.dat",
                  battletest::Tree(R"({"16777217": [[2.0, 0.5], "ATTACK", [20, 1.5, 0.05, 0.05]]})"));
    std::string captures;
    std::vector<int> frames;
    for (int n = 450; n <= 1400; n += 10) {
        frames.push_back(n);
        captures += std::to_string(n) + ":" + scratch.path() + "/f" + std::to_string(n) + ".png,";
    }
    std::string log;
    int status = 0;
    Play(scratch, "200 Up\n260 Return\n400 Return\n", captures + "1420:" + scratch.path() + "/end.png", &log,
         &status);
    // Patches of 60 x 40 pixels: the corners (the lower right one first) and the upper middle.
    struct Patch {
        const char* name;
        int x, y;
    };
    const Patch patches[] = {{"lower right", 950, 520}, {"upper left", 14, 16},  {"upper right", 950, 16},
                             {"lower left", 14, 520},   {"upper middle", 482, 150}};
    const auto white = [](uint32_t c) { return Red(c) >= 0xF0 && Green(c) >= 0xF0 && Blue(c) >= 0xF0; };
    int whole = 0;
    std::string partial;
    for (int n : frames) {
        CapturedFrame f;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "f" + std::to_string(n) + ".png", &f)) << n << log;
        ASSERT_EQ(f.image.width, 1024u);
        auto shows_white = [&](const Patch& p) { return Matching(f, p.x, p.y, p.x + 60, p.y + 40, white) >= 2300; };
        if (!shows_white(patches[0])) continue;
        bool all = true;
        for (const Patch& p : patches)
            if (!shows_white(p)) {
                all = false;
                partial += " frame " + std::to_string(n) + ": " + p.name + " not white;";
            }
        whole += all;
    }
    EXPECT_GT(whole, 0) << "no frame shows the flash whole";
    EXPECT_EQ(partial, "") << "frames whose flash covers only part of the screen";
}

}  // namespace battlee2e
