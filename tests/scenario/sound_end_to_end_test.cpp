// The built program runs a script that lists the game folder, asks for a
// character's voice volume, plays the voice and measures it; the voice heard
// is remembered for the next run in the settings.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/scenario/sound_fixture.h"
#include "tests/scenario/step_game.h"
#include "tests/support/program_run.h"

namespace {

using testsupport::kProgramLog;

TEST(SoundEndToEnd, ScriptsListFilesAndPlayAVoiceThatTheNextRunRemembers) {
    testsupport::ScratchDir scratch;
    stepgame::WriteStepGame(scratch,
                            "  if step ~= 1 then return end\n"
                            "  for _, n in ipairs(_find_file('data\\\\*.txt')) do print('file ' .. n) end\n"
                            "  for _, n in ipairs(_find_dir()) do print('dir ' .. n) end\n"
                            "  print('outside ' .. #_find_file('/etc/*') .. ' ' .. #_find_dir('..\\\\*'))\n"
                            "  print('exists ' .. tostring(_is_exist('data\\\\notes.txt', 1)) .. ' ' ..\n"
                            "        tostring(_is_exist('/etc/passwd', 1)) .. ' ' .. tostring(_is_exist('..\\\\game\\\\data\\\\notes.txt', 1)))\n"
                            "  print('volume ' .. _getvoicevolume('BR0001'))\n"
                            "  print('once ' .. tostring(_is_onceplayvoice('BH0001')))\n"
                            "  print('voice ' .. tostring(_playvoice('BR0001')))\n"
                            "  print('length ' .. _getvoicetime('BR0001'))\n");
    scratch.Write("game/data/notes.txt", "n");
    // Hidden entries (a leading dot on this system) are never listed.
    scratch.Write("game/data/.draft.txt", "d");
    scratch.Write("game/.cache/x", "x");
    scratch.Write("game/voice/BR0001.wav", soundscene::Wave(16000));
    scratch.Write("config/Quellmoor/registry.reg",
                  "REGEDIT4\n[Software\\Quellmoor\\orven4\\voice]\n\"BRANDEL\"=dword:00000032\n");
    int status = 0;
    ASSERT_TRUE(testsupport::RunUntilCaptured(scratch, "10:" + scratch.path() + "/frame.png", &status))
        << "the program did not end after its capture";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("file notes.txt\n"), std::string::npos) << log;
    EXPECT_NE(log.find("dir data\n"), std::string::npos) << log;
    EXPECT_NE(log.find("dir script\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("file .draft.txt"), std::string::npos) << log;
    EXPECT_EQ(log.find("dir .cache"), std::string::npos) << log;
    // Absolute names and names that climb out of the game folder find nothing.
    EXPECT_NE(log.find("outside 0 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("exists true false false\n"), std::string::npos) << log;
    EXPECT_NE(log.find("volume 50\n"), std::string::npos) << log;
    EXPECT_NE(log.find("once false\n"), std::string::npos) << log;
    // 16000 bytes at 16000 bytes a second.
    EXPECT_NE(log.find("length 1\n"), std::string::npos) << log;
    const std::string settings = scratch.Read(testsupport::GameSettingsFile(scratch));
    EXPECT_NE(settings.find("\"S_BRANDEL\"=\"BR0001\""), std::string::npos) << settings;
}

}  // namespace
