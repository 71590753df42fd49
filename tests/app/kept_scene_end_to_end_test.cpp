// The built program on a game whose first script puts 40 colour layers on the
// scene, leaves them unchanged for some 200 frames, and then moves one: the
// unchanged scene is shown from its kept picture, and the frames captured
// before and after the move must be the very frames the program draws when it
// draws every frame whole (ORVEN4_DRAW_EVERY_FRAME=1).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/program_run.h"

namespace {

constexpr char kKeptSceneLine[] = "The scene of 40 layers is kept as a picture while it stays unchanged";

// Layer i (1 to 40) in its own colour at its own place; at step 200 the
// first goes to the middle of the screen.
constexpr char kManyLayersStart[] = R"(local step = 0
function _start_jump_(label)
  step = 0
end
function _start_loop_(label)
  step = step + 1
  if step == 1 then
    _setbgcolor(24, 40, 72)
    for i = 1, 40 do
      local name = "L" .. i
      _layer("", name, 255, (i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 10, 64, 64)
      _effect(2, ((i * 37) % 940) / 1024, ((i * 53) % 520) / 576, 0, 0, 0, 0, "", 0, 0)
      _effect(0, 0, 0, 0, 0, 0, 0, name, 0, 0)
    end
  elseif step == 200 then
    _effect(2, 0.5, 0.5, 0, 0, 0, 0, "", 0, 0)
    _effect(0, 0, 0, 0, 0, 0, 0, "L1", 0, 0)
  end
  return nil
end
function _start_exist_(label)
  return label == "top"
end
)";

struct KeptSceneRun {
    std::string log;
    testsupport::CapturedFrame still, moved;
};

void RunManyLayers(bool every_frame, KeptSceneRun* run) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/start.scb", kManyLayersStart);
    // The input only puts the run on the fixed step (the same frames in both
    // runs); its key comes after the last capture.
    ASSERT_TRUE(testsupport::RunCapturingTwoFrames(scratch, every_frame, "400 Down\n", 180, 260, &run->still,
                                                   &run->moved, &run->log))
        << run->log;
}

int PixelsDiffering(const testsupport::CapturedFrame& a, const testsupport::CapturedFrame& b) {
    if (a.image.pixels.size() != b.image.pixels.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.image.pixels.size(); ++i) n += a.image.pixels[i] != b.image.pixels[i];
    return n;
}

TEST(KeptSceneEndToEnd, TheKeptSceneAndItsChangeShowAsTheFramesDrawnWhole) {
    KeptSceneRun kept, drawn;
    ASSERT_NO_FATAL_FAILURE(RunManyLayers(false, &kept));
    ASSERT_NO_FATAL_FAILURE(RunManyLayers(true, &drawn));
    EXPECT_NE(kept.log.find(kKeptSceneLine), std::string::npos) << kept.log;
    EXPECT_EQ(drawn.log.find(kKeptSceneLine), std::string::npos) << drawn.log;
    // After some 170 unchanged frames, and after the move, each frame is the
    // frame drawn whole, pixel for pixel.
    EXPECT_EQ(PixelsDiffering(kept.still, drawn.still), 0);
    EXPECT_EQ(PixelsDiffering(kept.moved, drawn.moved), 0);
    // The move shows: the layer (64 x 64 of the scene's units) left its
    // place and stands in the middle.
    EXPECT_GT(PixelsDiffering(kept.still, kept.moved), 1000);
}

}  // namespace
