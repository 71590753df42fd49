// The launcher of the built program answered through ORVEN4_DIALOG_ANSWERS:
// what it chooses is stored and the game starts, or it ends the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/program_run.h"

namespace {

// A game folder whose start script waits.
void WriteWaitingGame(const testsupport::ScratchDir& scratch) {
    scratch.Write("game/script/start.scb", "function _start_jump_(label) end\n"
                                           "function _start_loop_(label) return nil end\n"
                                           "function _start_exist_(label) return label == 'top' end\n");
}

pid_t StartAnswered(const testsupport::ScratchDir& scratch, const std::string& answers) {
    scratch.Write("answers.txt", answers);
    setenv("ORVEN4_DIALOG_ANSWERS", (scratch.path() + "/answers.txt").c_str(), 1);
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game");
    unsetenv("ORVEN4_DIALOG_ANSWERS");
    return pid;
}

TEST(LauncherEndToEnd, AnsweredSettingsAreStoredAndTheGameStarts) {
    testsupport::ScratchDir scratch;
    WriteWaitingGame(scratch);
    pid_t pid = StartAnswered(scratch,
                              "# the settings tab, no movies, the standard size, then start\n"
                              "220 choose 1067 1\n221 check 1082 1\n221 click 1072\n220 click 1\n");
    ASSERT_NE(pid, 0);
    const bool running = testsupport::WaitForLogText(scratch, testsupport::kProgramLog, "[DirectInput]");
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(running) << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    testsupport::ExpectInOrder(log, {"Dialog 220: answered from the answers file", "Dialog answers: 220 choose 1067 1",
                                     "Dialog answers: 221 check 1082 1", "Dialog answers: 221 click 1072",
                                     "Dialog answers: 220 click 1", "Dialog 220: ended with 1", "[DirectSound]"});
    EXPECT_EQ(log.find("cannot be done"), std::string::npos) << log;
    const std::string settings = scratch.Read("config/Quellmoor/registry.reg");
    EXPECT_NE(settings.find("\"MovieSkip\"=dword:00000001"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"ScreenWidth\"=dword:00000400"), std::string::npos) << settings;
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{});
}

TEST(LauncherEndToEnd, CancellingTheLauncherEndsTheProgramBeforeItsWindow) {
    testsupport::ScratchDir scratch;
    WriteWaitingGame(scratch);
    pid_t pid = StartAnswered(scratch, "220 click 2\n");
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end by itself";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    EXPECT_NE(log.find("Dialog 220: ended with 2"), std::string::npos) << log;
    EXPECT_EQ(log.find("[DirectSound]"), std::string::npos) << "no main window, no devices:\n" << log;
}

// The script's _OpenConfig opens the settings dialog at the sound tab; what
// the answers change there is stored when the dialog closes.
TEST(LauncherEndToEnd, TheScriptOpensTheSettingsDialogAndItsValuesAreStored) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", "function _start_jump_(label) _OpenConfig() end\n"
                                           "function _start_loop_(label) return nil end\n"
                                           "function _start_exist_(label) return label == 'top' end\n");
    pid_t pid = StartAnswered(scratch, "220 click 1\n137 type 1034 40\n163 choose 1067 3\n145 check 1013 0\n"
                                       "163 click 1\n");
    ASSERT_NE(pid, 0);
    const bool closed = testsupport::WaitForLogText(scratch, testsupport::kProgramLog, "Dialog 163: ended with 0");
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(closed) << log;
    testsupport::ExpectInOrder(log, {"Dialog answers: 137 type 1034 40", "Dialog answers: 163 choose 1067 3",
                                     "Dialog answers: 145 check 1013 0", "Dialog answers: 163 click 1"});
    const std::string settings = scratch.Read("config/Quellmoor/registry.reg");
    EXPECT_NE(settings.find("\"MasterVolume\"=dword:00000028"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"AdvEffectEnable\"=dword:00000000"), std::string::npos) << settings;
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{});
}

}  // namespace
