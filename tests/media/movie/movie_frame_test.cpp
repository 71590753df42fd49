// A movie picture drawn by the real device: a 4:3 clip in a 16:9 back buffer
// shows black bars left and right, the picture's halves where they belong.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "media/movie/ds_movie9.h"
#include "tests/media/movie/clip_maker.h"
#include "tests/support/rendered_frame.h"

namespace {

class MovieFrameTest : public testsupport::OffscreenApplicationTest {
protected:
    MovieFrameTest() : OffscreenApplicationTest(256, 144) {}
};

TEST_F(MovieFrameTest, APictureIsFittedWithBlackBars) {
    movietest::ClipSpec spec;
    spec.colours = {0x0000FF, 0x0000FF, 0x0000FF};
    spec.split = true;
    spec.left_colour = 0xFF0000;
    std::string clip = movietest::MakeClip(spec);
    ASSERT_FALSE(clip.empty());
    scratch_->Write("clip.avi", clip);

    SetMovieRenderer(false);
    const RECT area{0, 0, 256, 144};
    ASSERT_EQ(PlayMovie(resource_path_t::program_built(scratch_->path() + "/clip.avi"), nullptr, &area), S_OK);
    ASSERT_GE(DSMovie9::Play(false), 0);
    IVMRWindowlessControl9* control = CurrentMovie()->windowlessControl;
    ASSERT_NE(control, nullptr);

    // The renderer begins its own scene.
    dev_->EndScene();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < until) {
        ASSERT_EQ(control->RepaintVideo(nullptr, nullptr), S_OK);
        shown = testsupport::Near(Pixel(80, 72), 0xFF0000, 12);
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(shown) << std::hex << Pixel(80, 72);

    // 64 x 48 into 256 x 144: 192 wide at x 32, full height.
    const struct {
        UINT x, y;
        uint32_t colour;
    } probes[] = {
        {2, 72, 0x000000},   {29, 72, 0x000000},  {36, 2, 0xFF0000},   {36, 141, 0xFF0000},
        {120, 72, 0xFF0000}, {136, 72, 0x0000FF}, {219, 72, 0x0000FF}, {227, 72, 0x000000},
        {253, 140, 0x000000},
    };
    for (const auto& p : probes)
        EXPECT_TRUE(testsupport::Near(Pixel(p.x, p.y), p.colour, 12))
            << p.x << "," << p.y << ": " << std::hex << Pixel(p.x, p.y);

    CloseMovie();
    dev_->BeginScene();
}

}  // namespace
