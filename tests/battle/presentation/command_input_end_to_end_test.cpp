// The player's command input through the built program: a small game folder
// (battle_game_fixture.h) whose start script opens a battle of one party
// member against a foe that neither side can fell, and the keys (or a click
// on the member's cell) a player presses to give the escape: the member's
// cell is chosen, the command menu opens, Up moves to its last entry, the
// escape, and Return gives it. The battle then ends by the escape; without
// the input it would wait for an order for ever, as nothing gives the
// party's orders by itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/battle/presentation/battle_game_fixture.h"
#include "tests/support/program_run.h"

namespace cmdinput_e2e {

using testsupport::CapturedFrame;

using battlegame::Blue;
using battlegame::Green;
using battlegame::Matching;
using battlegame::Red;

void WriteEscapeGame(testsupport::ScratchDir& scratch) {
    battlegame::WriteGame(scratch, battlegame::game_t{});
    battlegame::CopySamplePictures(scratch);
}

// Runs the program with the input script until the battle reports its
// result, within 1800 frames (the input's last key comes by frame 750).
void ExpectEscape(testsupport::ScratchDir& scratch) {
    constexpr int kFrames = 1800;
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                          "null", kFrames);
    unsetenv("ORVEN4_INPUT");
    ASSERT_NE(pid, 0);
    const bool ended = testsupport::WaitForLogText(scratch, testsupport::kProgramLog, "battle\tresult\t0\n", pid,
                                                   testsupport::HangGuardMs(kFrames));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(ended) << log;
    EXPECT_NE(log.find("battle\tstart\ttrue\ttrue\n"), std::string::npos) << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{}) << log;
}

// Return, once the unit choice waits, chooses the member under the cyan
// cursor; the command menu opens with its first entry, the attack,
// selected; Up selects its last entry, the escape; Return gives it, and the
// battle ends by the escape (result 0). Each key is pressed once; each menu
// is checked on a frame captured while it shows.
TEST(CommandInputEndToEnd, KeysGiveTheEscapeOrderAndTheBattleEnds) {
    testsupport::ScratchDir scratch;
    WriteEscapeGame(scratch);
    const std::string dir = scratch.path() + "/";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, "200 Return\n300 Up\n400 Return\n",
        "190:" + dir + "users.png,250:" + dir + "commands.png,270:" + dir + "commands2.png,290:" + dir +
            "commands3.png,350:" + dir + "escape.png,370:" + dir + "escape2.png,390:" + dir + "escape3.png,1800:" +
            dir + "end.png",
        &status));
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    testsupport::ExpectInOrder(log, {"battle\tstart\ttrue\ttrue\n", "battle\tresult\t0\n", "battle\tover\n"});
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{}) << log;

    CapturedFrame users, commands[3], escape[3];
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "users.png", &users)) << log;
    for (int k = 0; k < 3; ++k) {
        const std::string suffix = k == 0 ? "" : std::to_string(k + 1);
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "commands" + suffix + ".png", &commands[k])) << log;
        ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "escape" + suffix + ".png", &escape[k])) << log;
    }
    // The unit choice: the member's cell, the party's front left, under the
    // cyan cursor (0x00FFFF).
    const auto cyan = [](uint32_t c) { return Red(c) < 0x40 && Green(c) > 0xC0 && Blue(c) > 0xC0; };
    EXPECT_GT(Matching(users, 190, 350, 430, 410, cyan), 1500);
    EXPECT_EQ(Matching(users, 440, 200, 600, 380, cyan), 0) << "no menu over the field yet";
    // The command menu: the rows Attack, Skills, Magic, Wait and Escape,
    // their names in white, read where the menu stands, each row 24 below
    // the one above it; the member's name in the title colour in the row
    // above them; the blue selection bar on one row.
    // Light ink: the letters' antialiased edges over the dark ground and the bar.
    const auto white = [](uint32_t c) { return Red(c) > 0x9F && Green(c) > 0x9F && Blue(c) > 0x9F; };
    const char* const words[] = {"Attack", "Skills", "Magic", "Wait", "Escape"};
    battlegame::MenuWord rows[5];
    for (const CapturedFrame* f : {&commands[0], &escape[0]}) {
        for (int n = 0; n < 5; ++n) {
            const std::optional<battlegame::MenuWord> word = battlegame::FindMenuWord(*f, words[n], white);
            ASSERT_TRUE(word) << words[n];
            rows[n] = *word;
            if (n > 0) {
                EXPECT_EQ(rows[n].x, rows[0].x) << words[n];
                EXPECT_EQ(rows[n].y - rows[n - 1].y, 24) << words[n];
            }
        }
        EXPECT_GT(Matching(*f, rows[0].x, rows[0].y - 24, rows[0].x + 60, rows[0].y,
                           [](uint32_t c) { return Green(c) > 0xC0 && Red(c) < 0x90 && Blue(c) > 0x60; }),
                  30)
            << "the title";
    }
    // The bar pulses (battlegame::MostLitBar): of three frames a third of a
    // second apart at least one shows it lit. A row's band: the row's 24
    // lines from the point its word is drawn at, across the words.
    const auto lit = [&](const CapturedFrame (&frames)[3], int n) {
        return battlegame::MostLitBar(frames, rows[0].x, rows[n].y + 2, rows[0].x + 64, rows[n].y + 22);
    };
    // First the attack's row is selected, after Up the escape's.
    EXPECT_GT(lit(commands, 0), 600);
    EXPECT_EQ(lit(commands, 4), 0);
    EXPECT_EQ(lit(escape, 0), 0);
    EXPECT_GT(lit(escape, 4), 600);
}

TEST(CommandInputEndToEnd, AClickChoosesThePartyMemberAndKeysGiveTheEscape) {
    testsupport::ScratchDir scratch;
    WriteEscapeGame(scratch);
    // Clicks sweep the part of the picture where the party's front column
    // lies, left of where the command menu opens beside the member (a click
    // there would choose a row); one on the member's cell chooses it. Then one Up and one
    // Return only: in the command menu they order the escape, whereas in the
    // unit choice they would merely open the command menu, and the battle
    // would not end.
    std::string input;
    int frame = 100;
    for (int y = 320; y <= 560; y += 8)
        for (int x = 240; x <= 336; x += 32, frame += 3)
            input += std::to_string(frame) + " click " + std::to_string(x) + " " + std::to_string(y + 22) + "\n";
    input += std::to_string(frame + 30) + " Up\n" + std::to_string(frame + 60) + " Return\n";
    scratch.Write("input.txt", input);
    ExpectEscape(scratch);
}

}  // namespace cmdinput_e2e
