// animtool render: one frame of a project drawn by the player on llvmpipe,
// centred by its bounds, read back from the PNG it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "platform/d3dx/image_codec.h"
#include "tests/articulated/articulated_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/run_command.h"
#include "tests/textures/image_fixtures.h"

namespace {

using namespace articulatedtest;

// Runs the animtool program as a shell command on a small project written to a scratch folder,
// then decodes the PNG it writes and samples single pixels. The same project and output path serve
// the failing calls afterwards, which are told apart by exit status and message. The path built
// here is both what the test looks for before running and the start of each command line.
std::string Tool() { return std::string(ORVEN4_BINARY_DIR) + "/tools/animtool"; }

TEST(AnimtoolRender, DrawsTheFrameCentredByItsBounds) {
    struct stat st;
    // Without the tool on disk the test is skipped, not failed, so a build that leaves it out
    // still passes.
    if (stat(Tool().c_str(), &st) != 0) GTEST_SKIP() << "animtool not built";
    testsupport::ScratchDir dir;
    std::vector<uint32_t> px(32 * 16);
    // i % 32 is the column, so columns 0 to 15 are red and 16 to 31 green, matching the two 16 x
    // 16 cells of the cell map.
    for (int i = 0; i < 32 * 16; ++i) px[size_t(i)] = (i % 32) < 16 ? 0xFFFF0000u : 0xFF00FF00u;
    dir.Write("g/articulated/t/cells.png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 32, 16, px, true)));
    dir.Write("g/articulated/t/t.sspj",
              "<SpriteStudioProject><cellmapNames><value>cells.ssce</value></cellmapNames><animepackNames>"
              "<value>t.ssae</value></animepackNames></SpriteStudioProject>");
    dir.Write("g/articulated/t/cells.ssce", CellMapXml({{"red", 0, 0, 16, 16}, {"green", 16, 0, 16, 16}}));
    // Red at the origin, green 32 to the right at frame 0 and 16 at frame 10.
    dir.Write("g/articulated/t/t.ssae",
              PackXml("Hero", {{"red"}, {"green"}},
                      {{"walk", 30, 20,
                        {{"red", Shown("red")}, {"green", Shown("green", {{"POSX", {{0, "32", "none"}, {10, "16", "none"}}}})}}}}));
    const std::string project = "'" + dir.path() + "/g/articulated/t/t.sspj'";
    const std::string out = dir.path() + "/frame.png";
    std::string text;
    // The project declares "Hero" and "walk"; asking for hero and WALK shows that both names are
    // matched without regard to case.
    ASSERT_EQ(testsupport::RunCommand(Tool() + " render " + project + " hero WALK 0 '" + out + "' --size 64x32 --game-dir '" +
                                          dir.path() + "/g'",
                                      &text),
              0)
        << text;
    std::ifstream file(out, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    win::dximage::DecodedImage image;
    ASSERT_TRUE(win::dximage::DecodeImage(png.data(), png.size(), &image));
    // The size must hold before any sample, because the reader below indexes with a fixed row
    // length of 64.
    ASSERT_EQ(image.width, 64u);
    ASSERT_EQ(image.height, 32u);
    auto at = [&](int x, int y) { return image.pixels[size_t(y) * 64 + size_t(x)] & 0x00FFFFFFu; };
    // Bounds -8 .. 40 by -8 .. 8: shifted by (16, 16).
    EXPECT_EQ(at(16, 16), 0xFF0000u);
    // Green's centre 32 plus the shift of 16 gives 48. With the key of frame 10 the bounds would
    // be -8 .. 24 and the shift 24, leaving this pixel empty.
    EXPECT_EQ(at(48, 16), 0x00FF00u);
    // Red covers 8 .. 24 and green 40 .. 56, so 32 lies in the gap between them.
    EXPECT_EQ(at(32, 16), 0u);
    EXPECT_EQ(at(4, 16), 0u);
    EXPECT_EQ(at(16, 4), 0u);

    // Wrong arguments and missing things.
    EXPECT_EQ(testsupport::RunCommand(Tool() + " render " + project + " hero walk 20 '" + out + "'", &text), 2) << text;
    // Status 2 stands for unusable arguments, 1 for names or paths that cannot be found. The
    // animation has 20 frames counted from 0, so 20 is the first number out of range.
    EXPECT_NE(text.find("last frame 19"), std::string::npos) << text;
    EXPECT_EQ(testsupport::RunCommand(Tool() + " render " + project + " hero walk x '" + out + "'", &text), 2);
    EXPECT_EQ(testsupport::RunCommand(Tool() + " render " + project + " hero walk 0 '" + out + "' --size 0x5", &text), 2);
    EXPECT_EQ(testsupport::RunCommand(Tool() + " render " + project + " hero run 0 '" + out + "'", &text), 1);
    EXPECT_NE(text.find("no animation \"run\""), std::string::npos) << text;
    EXPECT_EQ(testsupport::RunCommand(Tool() + " render " + project + " villain walk 0 '" + out + "'", &text), 1);
    EXPECT_EQ(testsupport::RunCommand(Tool() + " render " + project + " hero walk 0 '" + dir.path() + "/no/such/x.png'", &text),
              1);
    EXPECT_NE(text.find("x.png: No such file or directory"), std::string::npos) << text;
    EXPECT_EQ(testsupport::RunCommand(Tool() + " render " + project + " hero walk", &text), 2);
}

}  // namespace
