// The launcher of the built program answered through ORVEN4_DIALOG_ANSWERS:
// what it chooses is stored and the game starts, or it ends the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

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

// Runs the waiting game with the answers until its window and devices are
// made, then ends it; its log, or "" (a failure said) when it did not get there.
std::string RunUntilTheGameRuns(const testsupport::ScratchDir& scratch, const std::string& answers) {
    WriteWaitingGame(scratch);
    pid_t pid = StartAnswered(scratch, answers);
    EXPECT_NE(pid, 0);
    if (!pid) return {};
    const bool running = testsupport::WaitForLogText(scratch, testsupport::kProgramLog, "[DirectInput]", pid);
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    EXPECT_TRUE(running) << log;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    return running ? log : std::string();
}

TEST(LauncherEndToEnd, AnsweredSettingsAreStoredAndTheGameStarts) {
    testsupport::ScratchDir scratch;
    const std::string log = RunUntilTheGameRuns(scratch,
                                                "# the settings tab, no movies, the standard size, then start\n"
                                                "220 choose 1067 1\n221 check 1082 1\n221 click 1072\n220 click 1\n");
    ASSERT_FALSE(log.empty());
    testsupport::ExpectInOrder(log, {"Dialog 220: answered from the answers file", "Dialog answers: 220 choose 1067 1",
                                     "Dialog answers: 221 check 1082 1", "Dialog answers: 221 click 1072",
                                     "Dialog answers: 220 click 1", "Dialog 220: ended with 1", "[DirectSound]"});
    EXPECT_EQ(log.find("cannot be done"), std::string::npos) << log;
    const std::string settings = scratch.Read(testsupport::GameSettingsFile(scratch));
    EXPECT_NE(settings.find("\"MovieSkip\"=dword:00000001"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"ScreenWidth\"=dword:00000400"), std::string::npos) << settings;
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{});
}

// The cancel button clicked, or reached from the keyboard (Shift+Tab from
// nowhere goes to the last button, キャンセル, and Space presses it), or
// Escape: the program ends before its window.
TEST(LauncherEndToEnd, CancellingTheLauncherEndsTheProgramBeforeItsWindow) {
    for (const char* answers : {"220 click 2\n", "220 key Shift+Tab\n220 key Space\n", "220 key Escape\n"}) {
        testsupport::ScratchDir scratch;
        WriteWaitingGame(scratch);
        pid_t pid = StartAnswered(scratch, answers);
        ASSERT_NE(pid, 0);
        int status = 0;
        ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end by itself: " << answers;
        const std::string log = scratch.Read(testsupport::kProgramLog);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
        EXPECT_NE(log.find("Dialog 220: ended with 2"), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot be done"), std::string::npos) << log;
        EXPECT_EQ(log.find("[DirectSound]"), std::string::npos) << "no main window, no devices:\n" << log;
    }
}

// The settings tab reached by keys alone: Tab puts the focus on the tabs,
// Right shows the settings page, whose check box then takes an answer.
TEST(LauncherEndToEnd, RightOnTheFocusedTabsShowsTheSettingsPage) {
    testsupport::ScratchDir scratch;
    const std::string log =
        RunUntilTheGameRuns(scratch, "220 key Tab\n220 key Right\n221 check 1082 1\n220 key Return\n");
    ASSERT_FALSE(log.empty());
    testsupport::ExpectInOrder(log, {"Dialog answers: 220 key Right", "Dialog answers: 221 check 1082 1",
                                     "Dialog 220: ended with 1", "[DirectSound]"});
    const std::string settings = scratch.Read(testsupport::GameSettingsFile(scratch));
    EXPECT_NE(settings.find("\"MovieSkip\"=dword:00000001"), std::string::npos) << settings;
}

// Return presses the start button once it is enabled (the data are read).
TEST(LauncherEndToEnd, ReturnStartsTheGame) {
    testsupport::ScratchDir scratch;
    const std::string log = RunUntilTheGameRuns(scratch, "220 key Return\n");
    ASSERT_FALSE(log.empty());
    testsupport::ExpectInOrder(log, {"Dialog answers: 220 key Return", "Dialog 220: ended with 1"});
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
    const bool closed = testsupport::WaitForLogText(scratch, testsupport::kProgramLog, "Dialog 163: ended with 0", pid);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(closed) << log;
    testsupport::ExpectInOrder(log, {"Dialog answers: 137 type 1034 40", "Dialog answers: 163 choose 1067 3",
                                     "Dialog answers: 145 check 1013 0", "Dialog answers: 163 click 1"});
    const std::string settings = scratch.Read(testsupport::GameSettingsFile(scratch));
    EXPECT_NE(settings.find("\"MasterVolume\"=dword:00000028"), std::string::npos) << settings;
    EXPECT_NE(settings.find("\"AdvEffectEnable\"=dword:00000000"), std::string::npos) << settings;
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{});
}

// The manual link opens what the game ships, named as the disk names it
// ("Doc/Manual.PDF" for the engine's "doc\manual.pdf"): the desktop's
// handler (here a stand-in on the PATH that notes what it is given) gets the
// native path. The news page shows the local page ("Doc/Index.HTML") in the
// launcher itself, by its native file address; nothing opens it outside.
TEST(LauncherEndToEnd, TheManualOpensOutsideAndTheNewsPageInsideTheLauncher) {
    testsupport::ScratchDir scratch;
    WriteWaitingGame(scratch);
    scratch.Write("game/Doc/Manual.PDF", "%PDF-1.4\n");
    scratch.Write("game/Doc/Index.HTML", "<html><body>news</body></html>\n");
    scratch.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/../opened.txt\"\n");
    ASSERT_EQ(::chmod((scratch.path() + "/bin/xdg-open").c_str(), 0755), 0);
    const char* path = std::getenv("PATH");
    const std::string old_path = path ? path : "";
    setenv("PATH", (scratch.path() + "/bin:" + old_path).c_str(), 1);
    pid_t pid = StartAnswered(scratch, "220 click 41034\n220 click 2\n");
    setenv("PATH", old_path.c_str(), 1);
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end by itself";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    EXPECT_EQ(log.find("ShellExecuteA"), std::string::npos) << log;
    EXPECT_EQ(log.find("cannot be done"), std::string::npos) << log;
    const std::string doc = std::filesystem::canonical(scratch.path() + "/game/Doc").string();
    EXPECT_NE(log.find("Web browser: loading file://" + doc + "/Index.HTML?product=orven4"), std::string::npos)
        << log;
    // The stand-in runs on its own: wait for its line.
    std::string opened;
    testsupport::WaitUntil(
        [&] {
            opened = scratch.Read("opened.txt");
            return !opened.empty();
        },
        0, testsupport::kStartGuardMs);
    EXPECT_EQ(opened, doc + "/Manual.PDF\n");
}

// A game that ships no news page: the page says so in words, with no raw
// address and nothing to open.
TEST(LauncherEndToEnd, WithoutANewsPageTheLauncherSaysThereIsNoNews) {
    testsupport::ScratchDir scratch;
    WriteWaitingGame(scratch);
    pid_t pid = StartAnswered(scratch, "220 click 2\n");
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end by itself";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    EXPECT_NE(log.find("News page: お知らせはありません。"), std::string::npos) << log;
    EXPECT_EQ(log.find("file://"), std::string::npos) << log;
}

}  // namespace
