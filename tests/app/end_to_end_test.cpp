// The built program, started headless and ended by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/program_run.h"

namespace {

class EndToEndTest : public ::testing::TestWithParam<int> {};

TEST_P(EndToEndTest, SignalEndsTheProgramThroughItsShutDown) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/readme.txt", "test game folder\n");
    // A start script that waits, so only the signal ends the run.
    scratch.Write("game/script/start.scb", "function _start_jump_(label) end\n"
                                           "function _start_loop_(label) return nil end\n"
                                           "function _start_exist_(label) return label == 'top' end\n");
    const std::string log_rel = testsupport::kProgramLog;
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game");
    ASSERT_NE(pid, 0);

    // Running: the device sections of the start-up are in the log.
    const bool running = testsupport::WaitForLogText(scratch, log_rel, "[DirectInput]", pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the loop
    kill(pid, GetParam());

    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    ASSERT_TRUE(running) << scratch.Read(log_rel);
    // What the program said, shown when it did not end cleanly.
    const std::string said = scratch.Read(testsupport::kProgramErrors);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n"
                                   << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;

    std::string log = scratch.Read(log_rel);
    size_t at = 0;
    for (const char* line : {"Product:         orven4 Ver.", "\nTime:            ", "\nExecutePath:     ",
                             "\nWritePath:       ", "\nLogPath:         ", "[DirectSound]", "[Direct3D]",
                             "[DirectInput]"}) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << log;
        at = found;
    }
    // UTF-8 text with "\n" line ends, paths as the system spells them.
    EXPECT_EQ(log.find('\r'), std::string::npos) << log;
    // Only stand-ins of services that no issue has built yet.
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{});
    // The program's own file, not a name in the game folder.
    std::error_code ec;
    const std::string program =
        std::filesystem::canonical(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), ec).string();
    ASSERT_FALSE(ec) << testsupport::ProgramBinary(ORVEN4_BINARY_DIR);
    EXPECT_NE(log.find("\nExecutePath:     " + program + "\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nWritePath:       " + scratch.path() + "/data/Quellmoor/orven4\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nLogPath:         " + scratch.path() + "/data/Quellmoor/orven4/orven4.log\n"),
              std::string::npos)
        << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndToEndTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
