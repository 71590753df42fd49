// The built program plays a movie that a script starts: the scene's pictures
// go, the script waits while it plays (no step runs), and goes on when the
// movie has ended, with the movie closed. A missing movie does not start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "tests/media/movie/clip_maker.h"
#include "tests/scenario/step_game.h"
#include "tests/support/program_run.h"

namespace {

using testsupport::kProgramLog;

TEST(MovieEndToEnd, AScriptsMovieHoldsTheScriptUntilItEnds) {
    testsupport::ScratchDir scratch;
    stepgame::WriteStepGame(scratch,
                            "  if step == 2 then\n"
                            "    print('missing ' .. tostring(_playmovie('none')) .. ' ' .. tostring(_waitmovie()))\n"
                            "    print('movie ' .. tostring(_playmovie('clip')) .. ' ' .. tostring(_waitmovie()))\n"
                            "  elseif step == 3 then\n"
                            "    print('after ' .. tostring(_waitmovie()))\n"
                            "  end\n");
    movietest::ClipSpec spec;
    spec.colours = {0x0000FF, 0x0000FF, 0x0000FF};
    const std::string clip = movietest::MakeClip(spec);
    ASSERT_FALSE(clip.empty());
    scratch.Write("game/movie/clip.avi", clip);

    // Presented frames are counted besides the movie's; the steps come in the first few.
    constexpr int kFrames = 600;
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                          "null", kFrames);
    ASSERT_NE(pid, 0);
    const bool after =
        testsupport::WaitForLogText(scratch, kProgramLog, "after ", pid, testsupport::HangGuardMs(kFrames));
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(after) << log;
    // The movie plays from the step that started it; the next step runs once it has ended.
    testsupport::ExpectInOrder(log, {"missing false false\n", "movie true true\n", "after false\n"});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
}

}  // namespace
