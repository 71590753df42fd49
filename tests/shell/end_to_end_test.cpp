// The built program, started headless and ended by a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/fake_platform.h"

// unistd.h declares this only as an extension, so it is declared here. It is read when the child
// is spawned, which is how the setenv calls in the test reach the program.
extern char** environ;

namespace {

// The environment variable wins over the directory compiled in, so the same test binary can be
// pointed at another build tree.
std::string Binary() {
    const char* dir = std::getenv("ORVEN4_TEST_BINARY_DIR");
    return std::string(dir ? dir : ORVEN4_BINARY_DIR) + "/game/orven4";
}

class EndToEndTest : public ::testing::TestWithParam<int> {};

TEST_P(EndToEndTest, SignalEndsTheProgramThroughItsShutDown) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/readme.txt", "test game folder\n");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ORVEN4_QUIET", "1", 1);
    std::string game = scratch.path() + "/game";
    std::string bin = Binary();
    // Checked before the spawn because posix_spawn may report success for a file it cannot run and
    // let the child exit with 127 instead.
    ASSERT_EQ(access(bin.c_str(), X_OK), 0) << bin;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {bin.data(), const_cast<char*>("--game-dir"), game.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Running: the device sections of the start-up are in the log.
    const std::string log_rel = "data/Quellmoor/orven4/orven4.log";
    bool running = false;
    // At most 1000 rounds of 20 ms, so about 20 seconds for the start-up before the signal is sent
    // anyway.
    for (int i = 0; i < 1000 && !running; ++i) {
        running = scratch.Read(log_rel).find("[DirectInput]") != std::string::npos;
        if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // into the loop
    kill(pid, GetParam());

    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1000 && done == 0; ++i) {
        // WNOHANG makes waitpid return 0 while the child still runs, which keeps the loop polling
        // for another 20 seconds at most.
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        // SIGKILL cannot be handled, so the blocking wait after it returns and no child outlives
        // the test.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the program did not end";
    }
    // Asserted only now, after the child has been reaped: a fatal assertion before the wait would
    // leave the program running.
    ASSERT_TRUE(running) << scratch.Read(log_rel);
    // A signal left to its default action ends the process without an exit status. WIFEXITED
    // therefore shows that the program took the signal and returned by itself.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string log = scratch.Read(log_rel);
    size_t at = 0;
    for (const char* line : {"Product:         orven4 Ver.", "\r\nTime:            ", "\r\nExecutePath:     ",
                             "\r\nWritePath:       ", "\r\nLogPath:         ", "[DirectSound]", "[Direct3D]",
                             "[DirectInput]"}) {
        // Each search starts where the previous text was found, so the list also fixes the order
        // of the log's sections.
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << log;
        at = found;
    }
    EXPECT_NE(log.find("\\game\\orven4\r\n"), std::string::npos) << log;  // ExecutePath in the game folder
    EXPECT_NE(log.find("\\Quellmoor\\orven4\\orven4.log\r\n"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndToEndTest, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return info.param == SIGTERM ? "SIGTERM" : "SIGINT"; });

}  // namespace
