// The built program with an update server that answers slowly on purpose:
// the window appears and the game runs while the server still sends, and
// the program still ends when asked, cutting the exchange off.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/loopback_server.h"
#include "tests/support/program_run.h"

namespace {

using testsupport::ExpectInOrder;
using testsupport::kProgramLog;
using wininettest::LoopbackServer;

TEST(SlowUpdateServer, TheGameStartsWhileTheServerStillSendsAndEndsWhenAsked) {
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    // 100,000 bytes announced, one sent every half second: 14 hours.
    LoopbackServer server;
    server.ServeTrickle("/check", 500, 240);
    testsupport::ScratchDir scratch;
    // The game's own settings: the network answers are never copied from the
    // settings all games shared.
    scratch.Write(testsupport::GameUserFolder(scratch, "game") + "/registry.reg",
                  "REGEDIT4\n"
                  "[Software\\Quellmoor\\orven4\\main]\n"
                  "\"ConnectNetwork\"=dword:00000001\n"
                  "\"AutoUpdate\"=dword:00000001\n"
                  "[Software\\Quellmoor\\orven4\\net]\n"
                  "\"AllowPlainHttp\"=dword:00000001\n"
                  "\"UpdateServer\"=\"" + server.url("/check") + "\"\n");
    scratch.Write("game/script/_global.scb", "function reload() end\nfunction init() end\n");
    scratch.Write("game/script/start.scb",
                  "local shown = false\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label) if not shown then shown = true print('first step') end end\n"
                  "function _start_exist_(label) return label == 'top' end\n");
    // The first step comes with the first frames; the run is limited to 600.
    const pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                                "null", 600);
    ASSERT_NE(pid, 0);
    const bool stepped = testsupport::WaitForLogText(scratch, kProgramLog, "first step\n", pid,
                                                     testsupport::HangGuardMs(600));
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(stepped) << log;
    ASSERT_EQ(server.requests().size(), 1u) << "the update server was asked";
    // The window and the first script step came while the reply, which takes
    // hours, was still coming: the log says the game started meanwhile.
    ExpectInOrder(log, {"update: the update server has not answered yet; the game starts meanwhile", "first step\n"});
    EXPECT_TRUE(WIFEXITED(status)) << log;
}

}  // namespace
