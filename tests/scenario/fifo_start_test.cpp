// A start script that is a FIFO (or anything else but a regular file) once
// held the program in open() for good: it is refused, named as no regular
// file, before a window is made, and the program ends by itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/program_run.h"

namespace {

TEST(ScenarioEndToEnd, AStartScriptThatIsAFifoIsRefusedWithoutBlocking) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", "function init() end\n");
    ASSERT_EQ(mkfifo((scratch.path() + "/game/script/start.scb").c_str(), 0600), 0);
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game");
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end by itself";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 1) << log;
    EXPECT_NE(log.find("start.scb\" is not a regular file; it is not opened"), std::string::npos) << log;
    EXPECT_NE(log.find("start-up failed: the start script " + scratch.path() + "/game/script/start.scb is not a regular file"),
              std::string::npos)
        << log;
}

}  // namespace
