// The built program on a copy of the sample game, on its title page, which
// stands still until the player presses Down at frame 150: the frames in
// between draw nothing new and are presented without drawing. The still
// frame captured after them must be the very frame the program draws when it
// draws every frame (ORVEN4_DRAW_EVERY_FRAME=1), and the key's change must
// show at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;

struct TitleRun {
    std::string log;
    testsupport::CapturedFrame still, moved;
};

void RunTitle(bool every_frame, TitleRun* run) {
    testsupport::ScratchDir scratch;
    const fs::path sample = fs::path(testsupport::ProgramBinary(ORVEN4_BINARY_DIR)).parent_path();
    fs::create_directories(fs::path(scratch.path()) / "game");
    for (const char* folder : {"script", "data", "bmp"})
        fs::copy(sample / folder, fs::path(scratch.path()) / "game" / folder, fs::copy_options::recursive);
    fs::copy_file(sample / "game01.pak", fs::path(scratch.path()) / "game/game01.pak");
    ASSERT_TRUE(testsupport::RunCapturingTwoFrames(scratch, every_frame, "150 Down\n", 140, 170, &run->still,
                                                   &run->moved, &run->log))
        << run->log;
}

// Pixels of the frame's rows [y0, y1) between x 400 and 624 (the title's
// buttons, 240 wide from x 392) within 24 of `want` in each channel.
int ButtonPixels(const testsupport::CapturedFrame& f, int y0, int y1, uint32_t want) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 400; x < 624; ++x) {
            const uint32_t c = f.At(x, y);
            bool near = true;
            for (int shift : {0, 8, 16}) near = near && std::abs(int(c >> shift & 0xFF) - int(want >> shift & 0xFF)) <= 24;
            n += near;
        }
    return n;
}

// The count of frames the log says were presented without drawing.
int KeptFrames(const std::string& log) {
    const size_t end = log.find(" frames presented drew nothing new");
    const size_t start = end == std::string::npos ? end : log.rfind("OpenGL: ", end);
    return start == std::string::npos ? -1 : std::atoi(log.c_str() + start + 8);
}

TEST(KeptFramesEndToEnd, FramesAfterUnchangedOnesAreTheFramesDrawnEveryTime) {
    TitleRun kept, drawn;
    ASSERT_NO_FATAL_FAILURE(RunTitle(false, &kept));
    ASSERT_NO_FATAL_FAILURE(RunTitle(true, &drawn));
    // Most of the title's frames before the key drew nothing new; with every
    // frame drawn none is.
    EXPECT_GT(KeptFrames(kept.log), 60) << kept.log;
    EXPECT_EQ(KeptFrames(drawn.log), 0) << drawn.log;
    // The still title after the frames that drew nothing new is the frame
    // drawn every time, pixel for pixel.
    ASSERT_EQ(kept.still.image.width, 1024u);
    ASSERT_EQ(kept.still.image.height, 576u);
    ASSERT_EQ(kept.still.image.pixels.size(), drawn.still.image.pixels.size());
    int differing = 0;
    for (size_t i = 0; i < kept.still.image.pixels.size(); ++i)
        differing += kept.still.image.pixels[i] != drawn.still.image.pixels[i];
    EXPECT_EQ(differing, 0);
    // And it is the title: the top lines of its five buttons' frames, 54
    // apart from y 296, in the sample's sand (#C8B890).
    for (int k = 0; k < 5; ++k)
        EXPECT_GT(ButtonPixels(kept.still, 296 + 54 * k, 299 + 54 * k, 0xC8B890u), 300) << "button " << k;
    // The key moved the cursor onto the start button, and the frames after
    // it show that (the button's glow then follows the clock, so these
    // frames are compared with the still one only).
    for (const TitleRun* run : {&kept, &drawn}) {
        int moved = 0;
        for (size_t i = 0; i < run->still.image.pixels.size(); ++i)
            moved += run->still.image.pixels[i] != run->moved.image.pixels[i];
        EXPECT_GT(moved, 1000) << (run == &kept ? "kept" : "drawn");
    }
}

}  // namespace
