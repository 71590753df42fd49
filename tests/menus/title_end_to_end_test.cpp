// The built program on a copy of the sample game: the start script shows the
// title page as the process "Title"; Down moves the cursor onto the start
// button, Return chooses it, and the scene goes on beneath with the answer 1.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/d3dx/image_codec.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

struct TitleFrame {
    win::dximage::DecodedImage image;
    uint32_t At(int x, int y) const { return image.pixels[size_t(y) * image.width + size_t(x)] & 0xFFFFFFu; }
    int NotBlack() const {
        int n = 0;
        for (int y = 0; y < int(image.height); ++y)
            for (int x = 0; x < int(image.width); ++x) n += At(x, y) != 0;
        return n;
    }
};

bool ReadTitleFrame(const testsupport::ScratchDir& scratch, const std::string& name, TitleFrame* frame) {
    const std::string bytes = scratch.Read(name);
    return !bytes.empty() && win::dximage::DecodeImage(bytes.data(), bytes.size(), &frame->image);
}

TEST(TitleEndToEnd, TheSampleShowsItsTitleAndStartGoesOnIntoTheScene) {
    testsupport::ScratchDir scratch;
    const fs::path sample = fs::path(testsupport::ProgramBinary(ORVEN4_BINARY_DIR)).parent_path();
    fs::create_directories(fs::path(scratch.path()) / "game");
    for (const char* folder : {"script", "data", "bmp"})
        fs::copy(sample / folder, fs::path(scratch.path()) / "game" / folder, fs::copy_options::recursive);
    // The scene's picture lies in the sample's archive.
    fs::copy_file(sample / "game01.pak", fs::path(scratch.path()) / "game/game01.pak");
    const std::string title = scratch.path() + "/title.png", scene = scratch.path() + "/scene.png";
    // The player presses Down at frame 60 and Return at frame 70.
    scratch.Write("input.txt", "60 Down\n70 Return\n");
    setenv("ORVEN4_CAPTURE", ("50:" + title + ",130:" + scene).c_str(), 1);
    setenv("ORVEN4_INPUT", (scratch.path() + "/input.txt").c_str(), 1);
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game");
    unsetenv("ORVEN4_CAPTURE");
    unsetenv("ORVEN4_INPUT");
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status, testsupport::HangGuardMs(130)))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    const size_t started = log.find("Title: the process \"Title\" starts.");
    ASSERT_NE(started, std::string::npos) << log;
    // The start button answered "Result" 1 and started the scene.
    EXPECT_NE(log.find("start\tscene\t1\n", started), std::string::npos) << log;
    EXPECT_EQ(log.find("Title: AddItem error."), std::string::npos) << log;

    TitleFrame a, b;
    ASSERT_TRUE(ReadTitleFrame(scratch, "title.png", &a)) << log;
    ASSERT_TRUE(ReadTitleFrame(scratch, "scene.png", &b)) << log;
    ASSERT_EQ(a.image.width, 1024u);
    ASSERT_EQ(a.image.height, 576u);
    // The title page: not black, and the start button's frame (light) on the
    // background below the glow.
    EXPECT_GT(a.NotBlack(), 1024 * 576 / 2);
    EXPECT_NE(a.At(386, 430), a.At(300, 430));
    // The scene: its picture (the gate) where the title's was: the night
    // sky above, the dark ground under the start button's place.
    EXPECT_EQ(b.At(100, 100), 0x101C3Cu);
    EXPECT_EQ(b.At(386, 430), 0x201C18u);
}

}  // namespace
