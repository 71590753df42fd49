// The built program on a game that ships no menu skin: the quit confirmation
// (Alt+F4) shows its text and buttons inside the engine's own frame, a light
// line around a dark centre, over the game's dimmed picture; under a window
// manager that takes Alt+F4 for itself it opens alone and answers the keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/program_run.h"

namespace {

// The frame line of the engine's own menu look (opaque, so exact on any picture).
constexpr uint32_t kFrameLine = 0xB8C0D8u;

int CountColour(const testsupport::CapturedFrame& f, uint32_t colour) {
    int n = 0;
    for (int y = 0; y < int(f.image.height); ++y)
        for (int x = 0; x < int(f.image.width); ++x) n += f.At(x, y) == colour;
    return n;
}

// A game that shows a green background and waits, with the player's input.
void WriteGreenGame(const testsupport::ScratchDir& scratch, const std::string& input) {
    scratch.Write("game/script/start.scb",
                  "function _start_jump_(label) _setbgcolor(0, 64, 0) end\n"
                  "function _start_loop_(label) return nil end\n");
    scratch.Write("input.txt", input);
}

TEST(MessageBoxEndToEnd, TheQuitConfirmationShowsTheEngineFrameWithoutASkin) {
    testsupport::ScratchDir scratch;
    WriteGreenGame(scratch, "20 Left Alt\n20 F4\n");
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    int status = 0;
    const bool ended = testsupport::RunUntilCaptured(
        scratch, "10:" + scratch.path() + "/before.png,60:" + scratch.path() + "/box.png", &status);
    unsetenv("ORVEN4_INPUT");
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(ended) << log;
    testsupport::CapturedFrame before, box;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "before.png", &before)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "box.png", &box)) << log;
    EXPECT_EQ(CountColour(before, kFrameLine), 0);
    // A box of at least 200 by 40 pixels drawn with a two-pixel line.
    EXPECT_GT(CountColour(box, kFrameLine), 2 * 2 * (200 + 40)) << log;
    // The picture is dimmed around the box (still green), and the box's
    // centre is its own colour, not the dimmed picture.
    EXPECT_EQ(before.At(20, 20), 0x004000u);
    EXPECT_EQ(box.At(20, 20) & 0xFF00FFu, 0u);
    EXPECT_LT(box.At(20, 20), 0x004000u);
    EXPECT_GT(box.At(20, 20), 0u);
    EXPECT_NE(box.At(512, 288), box.At(20, 20));
}

// A window manager keeps F4 of Alt+F4 to itself: the game sees Alt go down,
// the request to close the window, then Alt come up. The quit question opens
// and nothing else does: Return answers its first button, はい, and the game
// ends by itself (a window menu opened by the lone Alt would take the key).
TEST(MessageBoxEndToEnd, AltF4OfAWindowManagerOpensOnlyTheQuitQuestion) {
    testsupport::ScratchDir scratch;
    WriteGreenGame(scratch, "20 press Left Alt\n21 close\n23 release Left Alt\n60 Return\n");
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    // Ten times the frames it needs: a run that reaches its limit never ended by itself.
    constexpr int kFrames = 600;
    const pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                                "null", kFrames);
    unsetenv("ORVEN4_INPUT");
    ASSERT_NE(pid, 0);
    int status = 0;
    const bool ended = testsupport::WaitForExit(pid, &status, testsupport::HangGuardMs(kFrames));
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(ended) << log;
    ASSERT_FALSE(testsupport::ReachedFrameLimit(scratch)) << "the question did not take Return\n" << log;
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
}

}  // namespace
