// animtool render: one frame of a project drawn by the player on llvmpipe,
// centred by its bounds, read back from the PNG it writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/d3dx/image_codec.h"
#include "tests/sprite/articulated/articulated_fixture.h"
#include "tests/support/fake_platform.h"
#include "tests/support/run_command.h"
#include "tests/media/d3d/image_fixtures.h"

namespace {

using namespace articulatedtest;

// Runs the built tool as a separate process on a small project written to a scratch folder, then
// probes single pixels of the picture. The second half checks exit codes: 2 for arguments that
// cannot be used and 1 for names or paths that do not exist.
TEST(AnimtoolRender, DrawsTheFrameCentredByItsBounds) {
    struct stat st;
    // The tool is a separate executable, so a build without it skips the test instead of failing
    // it.
    if (stat(testsupport::ToolPath("animtool").c_str(), &st) != 0) GTEST_SKIP() << "animtool not built";
    testsupport::ScratchDir dir;
    std::vector<uint32_t> px(32 * 16);
    // Colours are 0xAARRGGBB: the left 16 columns are red and the right 16 green, matching the two
    // cell rectangles in the cell map below.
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
    // The arguments hero and WALK differ in case from Hero and walk in the pack, so the run
    // succeeds only if names are matched without regard to case. The project string already
    // carries its own quotes for the shell, while out is quoted here.
    ASSERT_EQ(testsupport::RunCommand(testsupport::ToolPath("animtool") + " render " + project + " hero WALK 0 '" + out + "' --size 64x32 --game-dir '" +
                                          dir.path() + "/g'",
                                      &text),
              0)
        << text;
    std::ifstream file(out, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    win::dximage::DecodedImage image;
    ASSERT_TRUE(win::dximage::DecodeImage(png.data(), png.size(), &image));
    ASSERT_EQ(image.width, 64u);
    ASSERT_EQ(image.height, 32u);
    // Alpha is masked off, so an untouched pixel reads as 0 whether it is transparent or opaque
    // black.
    auto at = [&](int x, int y) { return image.pixels[size_t(y) * 64 + size_t(x)] & 0x00FFFFFFu; };
    // Bounds -8 .. 40 by -8 .. 8: shifted by (16, 16).
    EXPECT_EQ(at(16, 16), 0xFF0000u);
    // Each square is 16 wide about its position: red covers 8 to 24 across and green 40 to 56,
    // both 8 to 24 down. The three points after this one fall in the gap, to the left of red and
    // above it.
    EXPECT_EQ(at(48, 16), 0x00FF00u);
    EXPECT_EQ(at(32, 16), 0u);
    EXPECT_EQ(at(4, 16), 0u);
    EXPECT_EQ(at(16, 4), 0u);

    // Wrong arguments and missing things.
    EXPECT_EQ(testsupport::RunCommand(testsupport::ToolPath("animtool") + " render " + project + " hero walk 20 '" + out + "'", &text), 2) << text;
    // The animation has 20 frames numbered from 0, so 20 is one too many and the message must name
    // 19.
    EXPECT_NE(text.find("last frame 19"), std::string::npos) << text;
    EXPECT_EQ(testsupport::RunCommand(testsupport::ToolPath("animtool") + " render " + project + " hero walk x '" + out + "'", &text), 2);
    // A width of 0 is refused as a wrong argument, before any question of drawing.
    EXPECT_EQ(testsupport::RunCommand(testsupport::ToolPath("animtool") + " render " + project + " hero walk 0 '" + out + "' --size 0x5", &text), 2);
    EXPECT_EQ(testsupport::RunCommand(testsupport::ToolPath("animtool") + " render " + project + " hero run 0 '" + out + "'", &text), 1);
    EXPECT_NE(text.find("no animation \"run\""), std::string::npos) << text;
    EXPECT_EQ(testsupport::RunCommand(testsupport::ToolPath("animtool") + " render " + project + " villain walk 0 '" + out + "'", &text), 1);
    EXPECT_EQ(testsupport::RunCommand(testsupport::ToolPath("animtool") + " render " + project + " hero walk 0 '" + dir.path() + "/no/such/x.png'", &text),
              1);
    // The message has to carry the system's own reason for the failed write.
    EXPECT_NE(text.find("x.png: No such file or directory"), std::string::npos) << text;
    // Both the frame number and the output path are left out here.
    EXPECT_EQ(testsupport::RunCommand(testsupport::ToolPath("animtool") + " render " + project + " hero walk", &text), 2);
}

// A project of one red-and-green pack over cells.png; `before` goes into the
// project's cell map list ahead of cells.ssce.
std::string WriteRedGreen(testsupport::ScratchDir& dir, const std::string& before, float green_x) {
    std::vector<uint32_t> px(32 * 16);
    for (int i = 0; i < 32 * 16; ++i) px[size_t(i)] = (i % 32) < 16 ? 0xFFFF0000u : 0xFF00FF00u;
    dir.Write("g/articulated/t/cells.png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 32, 16, px, true)));
    // The text in before is pasted in as raw XML, so a caller passes a complete value element or
    // an empty string.
    dir.Write("g/articulated/t/t.sspj", "<SpriteStudioProject><cellmapNames>" + before +
                                            "<value>cells.ssce</value></cellmapNames><animepackNames>"
                                            "<value>t.ssae</value></animepackNames></SpriteStudioProject>");
    dir.Write("g/articulated/t/cells.ssce", CellMapXml({{"red", 0, 0, 16, 16}, {"green", 16, 0, 16, 16}}));
    // Green has a single key at frame 0, with green_x cut to a whole number. That is enough for
    // RenderFrame, which asks for frame 0.
    dir.Write("g/articulated/t/t.ssae",
              PackXml("Hero", {{"red"}, {"green"}},
                      {{"walk", 30, 20,
                        {{"red", Shown("red")},
                         {"green", Shown("green", {{"POSX", {{0, std::to_string(int(green_x)), "none"}}}})}}}}));
    return "'" + dir.path() + "/g/articulated/t/t.sspj'";
}

// The result of one run. The status stays -1 until the command has returned, and the image is
// filled only when it is 0, so check the status before calling At, which indexes the pixels
// without a range check.
struct Picture {
    int status = -1;
    std::string text;
    win::dximage::DecodedImage image;
    uint32_t At(int x, int y) const { return image.pixels[size_t(y) * image.width + size_t(x)] & 0x00FFFFFFu; }
    // A pixel counts when each of its three colour channels is less than 64 away from the wanted
    // one. For 0xFF0000 that means red of 192 or more and green and blue of 63 or less; alpha is
    // ignored.
    int Count(uint32_t colour) const {
        int n = 0;
        for (uint32_t p : image.pixels) {  // near the colour: scaled edges blend
            bool near = true;
            for (int shift : {0, 8, 16}) near &= std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) < 64;
            n += near;
        }
        return n;
    }
};

Picture RenderFrame(testsupport::ScratchDir& dir, const std::string& project, const std::string& size) {
    Picture p;
    const std::string out = dir.path() + "/frame.png";
    // An earlier picture at the same path is removed, so one left over cannot pass for the result
    // of this run.
    std::remove(out.c_str());
    p.status = testsupport::RunCommand(testsupport::ToolPath("animtool") + " render " + project + " hero walk 0 '" + out + "' --size " + size +
                                           " --game-dir '" + dir.path() + "/g'",
                                       &p.text);
    std::ifstream file(out, std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (p.status == 0) {
        // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in
        // a function that returns a Picture.
        EXPECT_TRUE(win::dximage::DecodeImage(png.data(), png.size(), &p.image)) << p.text;
    }
    return p;
}

// Two cell maps carrying the same inner name: the pack's own file is drawn,
// not the first map of that name.
TEST(AnimtoolRender, DrawsThePacksOwnCellMapWhenTwoShareAName) {
    struct stat st;
    if (stat(testsupport::ToolPath("animtool").c_str(), &st) != 0) GTEST_SKIP() << "animtool not built";
    testsupport::ScratchDir dir;
    const std::string project = WriteRedGreen(dir, "<value>other.ssce</value>", 32);
    std::vector<uint32_t> blue(16 * 16, 0xFF0000FFu);
    dir.Write("g/articulated/t/other.png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 16, 16, blue, true)));
    std::string other = CellMapXml({{"blue", 0, 0, 16, 16}});
    // CellMapXml names cells.png as its picture. Swapping only those 9 characters points this map
    // at other.png and leaves its inner name equal to that of cells.ssce.
    other.replace(other.find("cells.png"), 9, "other.png");
    dir.Write("g/articulated/t/other.ssce", other);
    Picture p = RenderFrame(dir, project, "64x32");
    ASSERT_EQ(p.status, 0) << p.text;
    // The other picture is solid blue, so red and green here can only have come from cells.png.
    EXPECT_EQ(p.At(16, 16), 0xFF0000u);
    EXPECT_EQ(p.At(48, 16), 0x00FF00u);
}

TEST(AnimtoolRender, RefusesAPackWhoseCellMapTheProjectLacks) {
    struct stat st;
    if (stat(testsupport::ToolPath("animtool").c_str(), &st) != 0) GTEST_SKIP() << "animtool not built";
    testsupport::ScratchDir dir;
    std::string project = WriteRedGreen(dir, "", 32);
    // Rewrites the project with an empty cell map list. The file cells.ssce is still on disk, so
    // the tool must go by the list, and its message must name the file the pack asks for.
    dir.Write("g/articulated/t/t.sspj", "<SpriteStudioProject><cellmapNames></cellmapNames><animepackNames>"
                                        "<value>t.ssae</value></animepackNames></SpriteStudioProject>");
    Picture p = RenderFrame(dir, project, "64x32");
    EXPECT_EQ(p.status, 1);
    EXPECT_NE(p.text.find("cells.ssce"), std::string::npos) << p.text;
}

// A figure 128 wide (red at -8..8, green at 104..120) drawn 64 wide: made half
// as large, so both squares show whole, 8 by 8 each.
TEST(AnimtoolRender, FitsAFigureLargerThanThePicture) {
    struct stat st;
    if (stat(testsupport::ToolPath("animtool").c_str(), &st) != 0) GTEST_SKIP() << "animtool not built";
    testsupport::ScratchDir dir;
    Picture p = RenderFrame(dir, WriteRedGreen(dir, "", 112), "64x32");
    ASSERT_EQ(p.status, 0) << p.text;
    // Half size turns a 16 by 16 square into 8 by 8 = 64 pixels, and the margin of 12 allows for
    // blended edges. A whole square at full size would hold 256.
    EXPECT_NEAR(p.Count(0xFF0000u), 64, 12);
    EXPECT_NEAR(p.Count(0x00FF00u), 64, 12);
}

}  // namespace

