// The built program keeps the pages it showed and draws them again on the
// backlog view: a voiced page and a silent one, the view opened with the Up
// key, and the voiced page's row marked with the note sign (the game has no
// "voice" sprite).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/d3dx/image_codec.h"
#include "tests/scenario/sound_fixture.h"
#include "tests/scenario/step_game.h"
#include "tests/support/program_run.h"
#include "tests/support/rendered_frame.h"

namespace {

using testsupport::kProgramLog;

// Pixels of [x0, x1) x [y0, y1) in the mark's yellow (red and green high, blue low).
int YellowPixels(const testsupport::CapturedFrame& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t c = f.At(x, y);
            n += ((c >> 16) & 0xFF) > 160 && ((c >> 8) & 0xFF) > 160 && (c & 0xFF) < 96;
        }
    return n;
}

TEST(BacklogEndToEnd, TheViewShowsThePagesAndMarksTheVoicedOne) {
    testsupport::ScratchDir scratch;
    // Step 20 shows the voiced page; the step after the click the silent one.
    stepgame::WriteStepGame(scratch,
                            "  if step == 1 then _setbgcolor(0, 64, 0) end\n"
                            "  if step == 20 then\n"
                            "    print('voice ' .. tostring(_playvoice('BR0001')))\n"
                            "    _text('WWWWWWWWWWWWWWWWWWWW')\n"
                            "    _page(1, 0, false)\n"
                            "  end\n"
                            "  if step == 21 then\n"
                            "    print('second page')\n"
                            "    _text('MMMMMMMMMMMMMMMMMMMM')\n"
                            "    _page(1, 0, false)\n"
                            "  end\n");
    scratch.Write("game/voice/BR0001.wav", soundscene::Wave(160000));
    // BRANDEL's voices at full volume.
    stepgame::WriteInstantTextSettings(scratch, "[Software\\Quellmoor\\orven4\\voice]\n\"BRANDEL\"=dword:00000064\n");
    const std::string page = scratch.path() + "/page.png", view = scratch.path() + "/view.png";
    int status = 0;
    const bool ran = stepgame::RunWithInput(scratch, "40 Return\n60 Up\n", "55:" + page + ",90:" + view, &status);
    ASSERT_TRUE(ran) << "the program did not end after its captures";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    EXPECT_NE(log.find("voice true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("second page\n"), std::string::npos) << log;

    testsupport::CapturedFrame before, after;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "page.png", &before)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "view.png", &after)) << log;
    ASSERT_EQ(after.image.width, 1024u);
    ASSERT_EQ(after.image.height, 576u);
    const uint32_t green = 0x004000u;
    // Before the view: the second page in the message window, nothing above it.
    EXPECT_EQ(before.Differing(0, 0, 1024, 400, green), 0);
    // The view: four rows of Q = 144 pixels; the text column starts at
    // x0 = (1024 - 31 x 22) / 2 = 171, a row's text at y0 = (144 - 4 x 28) / 2 = 16
    // below the row's top, its lines int(4 x S) + int(1.3 x L) = 32 lower.
    // The two pages fill the lower two rows, oldest first.
    EXPECT_EQ(after.Differing(0, 0, 1024, 288, after.At(5, 5)), 0) << "the upper rows are empty";
    EXPECT_LT(after.At(5, 5) >> 8 & 0xFF, 0x30u) << "the scene is darkened";
    EXPECT_GT(after.Differing(150, 288 + 40, 700, 288 + 90, after.At(5, 5)), 200) << "row 2 shows its line";
    EXPECT_GT(after.Differing(150, 432 + 40, 700, 432 + 90, after.At(5, 5)), 200) << "row 3 shows its line";
    // Lines begin at x0 - L = 149 with the message window's indent of one
    // full-width space: the letters start at the message window's column.
    EXPECT_EQ(after.Differing(130, 288 + 40, 166, 288 + 70, after.At(5, 5)), 0) << "row 2 is indented";
    EXPECT_GT(after.Differing(166, 288 + 40, 200, 288 + 70, after.At(5, 5)), 20) << "row 2 starts after its indent";
    // The note sign at (x0 - 3 x L, row top + y0 + int(1.3 x L)) = (105, row top + 44),
    // in yellow on the voiced page's row only.
    EXPECT_GT(YellowPixels(after, 95, 288 + 30, 140, 288 + 80), 10) << "row 2 has a voice";
    EXPECT_EQ(YellowPixels(after, 95, 432 + 30, 140, 432 + 80), 0) << "row 3 has none";
    EXPECT_EQ(YellowPixels(after, 0, 0, 1024, 288), 0);
}

// The "frame4" picture, 32 x 32: the thumb in its upper half (red), the down
// arrow in the left half of its lower half (cyan), the up arrow in the right (magenta).
std::string Frame4Png() {
    std::vector<uint32_t> argb(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            argb[size_t(y * 32 + x)] = y < 16 ? 0xFFFF0000u : x < 16 ? 0xFF00FFFFu : 0xFFFF00FFu;
    std::vector<uint8_t> png;
    EXPECT_TRUE(win::dximage::EncodeImage(3, 32, 32, argb.data(), 32, true, &png));
    return std::string(png.begin(), png.end());
}

TEST(BacklogEndToEnd, MoreThanFourPagesShowTheScrollBarAndTheUpArrow) {
    testsupport::ScratchDir scratch;
    // Six pages, from step 20 on, one after each click.
    stepgame::WriteStepGame(scratch,
                            "  if step == 1 then _setbgcolor(0, 64, 0) end\n"
                            "  if step >= 20 and step < 26 then\n"
                            "    print('page ' .. step)\n"
                            "    _text('WWWWWWWWWW')\n"
                            "    _page(1, 0, false)\n"
                            "  end\n");
    scratch.Write("game/bmp/frame4.png", Frame4Png());
    stepgame::WriteInstantTextSettings(scratch);
    const std::string view = scratch.path() + "/view.png";
    int status = 0;
    const bool ran = stepgame::RunWithInput(scratch, "40 Return\n50 Return\n60 Return\n70 Return\n80 Return\n100 Up\n",
                                            "130:" + view, &status);
    ASSERT_TRUE(ran) << "the program did not end after its captures";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_NE(log.find("page 25\n"), std::string::npos) << log;
    testsupport::CapturedFrame f;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "view.png", &f)) << log;
    ASSERT_EQ(f.image.width, 1024u);
    // Six pages: the view shows the newest four (position 2 of range 2). The
    // arrows are w / 2 x h / 2 = 16 x 16 at the right edge, inset by a pixel:
    // the up arrow at the top (shown: there are older pages), the down arrow
    // at the bottom (hidden: the newest page is in view).
    EXPECT_TRUE(testsupport::Near(f.At(1016, 8), 0xFF00FF, 16)) << std::hex << f.At(1016, 8);
    EXPECT_FALSE(testsupport::Near(f.At(1016, 568), 0x00FFFF, 64)) << std::hex << f.At(1016, 568);
    // The thumb: track top h / 2 = 16, track length 576 - 3 x 16 = 528, at
    // 528 x 2 / 2 + 16 = 544, 16 high, in the thumb's red.
    EXPECT_TRUE(testsupport::Near(f.At(1016, 552), 0xFF0000, 16)) << std::hex << f.At(1016, 552);
    EXPECT_FALSE(testsupport::Near(f.At(1016, 300), 0xFF0000, 64)) << std::hex << f.At(1016, 300);
}

}  // namespace
