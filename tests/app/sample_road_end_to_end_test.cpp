// The built program on a copy of the built sample game, played by keys along
// its road: the title's start button, the scene's two pages, the choice's
// first row ("Go to the gate"), the page after it, then the battle the script
// starts (group 1 of the sample's battle data, written at build time by
// fldtool and vtree): Return takes Ilse, Return her first command (the
// attack), Return the shade's cell; the shade falls and the script reads the
// result, won (1), and goes on to its last page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"

namespace sampleroad {

namespace fs = std::filesystem;

constexpr uint32_t kSceneBackground = 0x182848u;  // the scene's _setbgcolor(24, 40, 72)

TEST(SampleRoadEndToEnd, TitleSceneChoiceAndABattleWonByKeys) {
    testsupport::ScratchDir scratch;
    const fs::path sample = fs::path(testsupport::ProgramBinary(ORVEN4_BINARY_DIR)).parent_path();
    fs::create_directories(fs::path(scratch.path()) / "game");
    for (const char* folder : {"script", "data", "bmp"})
        fs::copy(sample / folder, fs::path(scratch.path()) / "game" / folder, fs::copy_options::recursive);
    // Title (Down, Return), two pages, the choice's first row, the page after
    // it; then a Return every second for the battle's orders, and the result
    // page clicked away. A Return before the command input waits is lost.
    std::string keys = "60 Down\n70 Return\n200 Return\n320 Return\n440 Return\n560 Return\n";
    for (int frame = 700; frame <= 1300; frame += 60) keys += std::to_string(frame) + " Return\n";
    scratch.Write("input.txt", keys);
    const std::string scene = scratch.path() + "/scene.png", battle = scratch.path() + "/battle.png";
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    setenv("ORVEN4_CAPTURE", ("300:" + scene + ",650:" + battle + ",1400:" + scratch.path() + "/after.png").c_str(),
           1);
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game");
    unsetenv("ORVEN4_CAPTURE");
    unsetenv("ORVEN4_INPUT");
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status, 120000)) << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;

    testsupport::ExpectInOrder(log, {"Title: the process \"Title\" starts.", "start\tscene\t1\n",
                                     "start\tchoice\t0\n", "start\tbattle\ttrue\ttrue\n", "start\tresult\t1\n",
                                     "start\tend\n"});
    // The battle's data is whole: no table or tree of the sample is refused,
    // and the game's set-up functions are there.
    EXPECT_EQ(log.find("btConfig(70): error"), std::string::npos) << log;
    EXPECT_EQ(log.find("is not defined"), std::string::npos) << log;
    for (const char* made : {"btRace", "btUnit", "btSkill", "btExp", "btActive", "btConfig", "btText", "btG00001"})
        EXPECT_EQ(log.find(std::string("/data/") + made + ".dat is not found"), std::string::npos) << made;
    EXPECT_EQ(testsupport::UnlistedStandIns(log), std::vector<std::string>{}) << log;
    // The menus' inline icon sheet is asked for by its name below the game
    // folder, never refused as an absolute path.
    EXPECT_EQ(log.find("refused name"), std::string::npos) << log;
    EXPECT_NE(log.find("icons.jpg is not found."), std::string::npos) << log;

    testsupport::CapturedFrame s, b, a;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "scene.png", &s)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "battle.png", &b)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &a)) << log;
    ASSERT_EQ(b.image.width, 1024u);
    ASSERT_EQ(b.image.height, 576u);
    // The scene: its background, and its page's text in the message area at
    // the bottom left.
    EXPECT_EQ(s.At(100, 100), kSceneBackground);
    EXPECT_GT(s.Differing(0, 400, 700, 576, kSceneBackground), 100);
    // The battle covers the scene whole: neither its background nor its
    // message text shows through (the sample's battle has no field picture
    // and no unit sprites yet, so what it draws is its cleared screen).
    EXPECT_EQ(b.Differing(0, 0, 1024, 576, kSceneBackground), 1024 * 576);
    EXPECT_EQ(b.Differing(0, 400, 700, 576, b.At(0, 0)), 0);
    // After the battle the scene is back: the script cleared the battle's
    // last picture, which the battle leaves as a layer of the scene, and set
    // its colour again.
    EXPECT_EQ(a.At(100, 100), kSceneBackground);
    EXPECT_EQ(a.At(900, 300), kSceneBackground);
}

}  // namespace sampleroad
