// The built program on a copy of the built sample whose start script opens
// the gallery with the gate's picture seen. A click on the gate's tile shows
// the picture with its line; the click that closes that page lands where the
// gallery's BACK button stands once the gallery is back (the middle of the
// message window, as a player clicks it). The page closes and the gallery
// comes back and stays: that one click does not also choose BACK, which
// would leave for the title. Whether the gallery would see the closing
// press depends on the frame the page closes in, so the player looks at the
// picture five times.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/win32/menu.h"
#include "tests/app/sample_road_screens.h"
#include "tests/app/sample_road_start.h"
#include "tests/support/program_run.h"

namespace samplegallery {

using testsupport::CapturedFrame;

using sampleroad::ClickLine;

TEST(SampleGallery, TheClickThatClosesThePictureDoesNotAlsoLeaveTheGallery) {
    testsupport::ScratchDir scratch;
    // The gallery's data, the gate's picture marked seen, and the gallery.
    sampleroad::CopySampleStartingAt(scratch,
                                     "    if not ROAD_GALLERY then\n"
                                     "      ROAD_GALLERY = true\n"
                                     "      load_gallery_data()\n"
                                     "      _SetMemory('gate')\n"
                                     "      show_gallery()\n"
                                     "    end\n"
                                     "    return nil\n");
    // The gate's tile (256 x 144 at (384, 200)); the page's click on BACK's
    // place (240 x 44 at (392, 440)).
    std::string input;
    for (int round = 0; round < 5; ++round)
        input += ClickLine(100 + 450 * round, 512, 272) + ClickLine(400 + 450 * round, 512, 462);
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(scratch, input,
                                                       "90:" + scratch.path() + "/gallery.png,350:" + scratch.path() +
                                                           "/picture.png,2350:" + scratch.path() + "/after.png",
                                                       &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    std::vector<std::string> pictures;
    for (int round = 0; round < 5; ++round) pictures.insert(pictures.end(), {"start\tvisual\t", "title_cg\tgate\n"});
    testsupport::ExpectInOrder(log, pictures);
    // BACK was not chosen: the start script's title label was not entered.
    EXPECT_EQ(log.find("start\ttitle\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << log;

    CapturedFrame gallery, picture, after;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "gallery.png", &gallery)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "picture.png", &picture)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &after)) << log;
    std::string why;
    EXPECT_TRUE(sampleroadscreens::ShowsGallery(gallery, &why)) << "before the click:" << why;
    // The gate's picture over the whole picture: its sky (#101C3C) where the
    // gallery's heading stood.
    EXPECT_EQ(picture.At(100, 100), 0x101C3Cu) << "the gate's picture is not shown";
    why.clear();
    EXPECT_FALSE(sampleroadscreens::ShowsGallery(picture, &why)) << "the picture:" << why;
    why.clear();
    EXPECT_TRUE(sampleroadscreens::ShowsGallery(after, &why)) << "after the page:" << why;
}

}  // namespace samplegallery
