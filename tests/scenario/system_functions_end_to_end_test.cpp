// The built program runs the system functions from a scenario script: the
// metrics, a system flag, a debug line written as it stands, a recorded
// backlog line, and the direct quit that ends the program cleanly.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/scenario/step_game.h"
#include "tests/support/program_run.h"

namespace {

using testsupport::kProgramLog;

TEST(SystemFunctionsEndToEnd, AScriptReadsTheMetricsSetsAFlagLogsAndQuits) {
    testsupport::ScratchDir scratch;
    stepgame::WriteStepGame(scratch,
                            "  if step == 2 then\n"
                            "    print('base ' .. _ClientWidthBase() .. 'x' .. _ClientHeightBase())\n"
                            "    print('flag ' .. tostring(_SetSystemFlag(3, true)) .. ' ' .. "
                            "tostring(_GetSystemFlag(3)) .. ' ' .. tostring(_SetSystemFlag(7, true)))\n"
                            "    print('column ' .. _GetTextColumn() .. ' length ' .. _GetMsgLength('{ab/cd}e'))\n"
                            "    _DispDebugMsg('debug 100% %s %d')\n"
                            "    _RecordLog('recorded', '', '', '')\n"
                            "  end\n"
                            "  if step == 4 then _QuitGame(true) end\n");
    stepgame::WriteInstantTextSettings(scratch);
    // The script quits at its fourth step, within the first frames.
    constexpr int kFrames = 600;
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                          "null", kFrames);
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status, testsupport::HangGuardMs(kFrames))) << "the program did not end";
    const std::string log = scratch.Read(kProgramLog);
    EXPECT_FALSE(testsupport::ReachedFrameLimit(scratch)) << "the script did not quit\n" << log;
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::ExpectInOrder(log, {"base 1024x576\n", "flag false true false\n", "column 31 length 3\n",
                                     "debug 100% %s %d"});
}

}  // namespace
