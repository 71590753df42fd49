// The built program draws the message window's background picture under a
// page, tinted by the window colour setting, and takes it away with the page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/media/d3d/image_fixtures.h"
#include "tests/scenario/step_game.h"
#include "tests/support/program_run.h"

namespace {

using testsupport::kProgramLog;

// Each channel of 0xRRGGBB within `slack` of the expected one.
bool Near(uint32_t got, uint32_t want, int slack) {
    for (int shift : {16, 8, 0})
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > slack) return false;
    return true;
}

TEST(MessageBackgroundEndToEnd, ThePageStandsOnTheTintedBackgroundWhichGoesWithIt) {
    testsupport::ScratchDir scratch;
    stepgame::WriteStepGame(scratch,
                            "  if step == 1 then _setbgcolor(0, 64, 0) end\n"
                            "  if step == 20 then\n"
                            "    _text('WWWWWWWWWWWWWWWWWWWW')\n"
                            "    _page(1, 0, false)\n"
                            "  end\n");
    // A white picture 120 pixels high: at scale 1 it stands on the screen's
    // bottom edge, from y = 456 down.
    scratch.Write("game/sprite/MsgBack.png",
                  imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 1024, 120,
                                                   imagetest::Solid(1024, 120, 0xFFFFFFFFu), true)));
    // The window colour: red at alpha 128.
    stepgame::WriteInstantTextSettings(scratch, "\"WndColor\"=dword:80ff0000\n");
    const std::string page = scratch.path() + "/page.png", after = scratch.path() + "/after.png";
    int status = 0;
    const bool ran = stepgame::RunWithInput(scratch, "60 Return\n", "55:" + page + ",80:" + after, &status);
    ASSERT_TRUE(ran) << "the program did not end after its captures";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;

    testsupport::CapturedFrame shown, gone;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "page.png", &shown)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &gone)) << log;
    ASSERT_EQ(shown.image.width, 1024u);
    ASSERT_EQ(shown.image.height, 576u);
    const uint32_t green = 0x004000u;
    // Above the picture the scene's colour.
    EXPECT_EQ(shown.Differing(0, 0, 1024, 450, green), 0);
    // On it, away from the text: red at alpha 128 over (0, 64, 0):
    // red 255 x 128 / 255 = 128, green 64 x 127 / 255 = 32, blue 0.
    for (int y : {460, 520, 575})
        for (int x : {2, 60, 1020}) EXPECT_TRUE(Near(shown.At(x, y), 0x802000u, 2)) << x << "," << y << " "
                                                                                     << std::hex << shown.At(x, y);
    // The click ends the page: the window and its background are gone (the
    // click-wait mark near the right edge is not the window's).
    EXPECT_EQ(gone.Differing(0, 0, 1024, 450, green), 0);
    EXPECT_EQ(gone.Differing(0, 450, 840, 576, green), 0);
}

}  // namespace
