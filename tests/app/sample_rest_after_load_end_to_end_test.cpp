// The built program on a copy of the built sample whose start script makes
// the party, marks a save point, saves the game and loads it back at once;
// the loaded game goes on to the cellar's rest as the story goes there from
// the camp. A load made before the rest does not take its save point away:
// the rest's page, then the save screen (its title SAVE and its empty slots'
// words), not the page the story shows after a load made at the rest itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "tests/app/sample_road_screens.h"
#include "tests/app/sample_road_start.h"
#include "tests/support/program_run.h"

namespace samplerestafterload {

using testsupport::CapturedFrame;

// The start script, at its "top", saves at a save point of its own
// ("loaded") and loads that save (slot 1); the load enters "loaded", which
// hands over to the cellar's rest.
const char* kSaveAndLoad =
    "if label == 'loaded' then return 'e', 'cellar', 'rest' end\n"
    "ROAD_STEP = (ROAD_STEP or 0) + 1\n"
    "if ROAD_STEP == 1 then make_party() _save('Before the cellar', 'loaded', false)\n"
    "elseif ROAD_STEP == 2 then _SaveGameFile(1, -1)\n"
    "elseif ROAD_STEP == 3 then _LoadGameFile(1, -1) end\n"
    "return nil";

TEST(SampleRestAfterLoad, TheRestOpensItsSaveScreenAfterALoadMadeBeforeIt) {
    testsupport::ScratchDir scratch;
    sampleroad::CopySampleStartingAt(scratch, kSaveAndLoad, {"top", "loaded"});
    // Return closes the save's notice (frame 60) and the rest's page (200).
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, "60 Return\n200 Return\n",
        "150:" + scratch.path() + "/page.png,300:" + scratch.path() + "/after.png", &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    testsupport::ExpectInOrder(log, {"start\tloaded\t", "cellar\trest\n", "cellar\trest\t"});
    EXPECT_EQ(log.find("cellar\tresumed"), std::string::npos) << "the rest went on as after its own load\n" << log;
    EXPECT_EQ(log.find("SCRIPT RUNTIME ERROR"), std::string::npos) << log;

    CapturedFrame page, after;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "page.png", &page)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &after)) << log;
    std::string why;
    EXPECT_FALSE(sampleroadscreens::ShowsSaveScreen(page, &why)) << "the save screen before the rest's page:" << why;
    why.clear();
    EXPECT_TRUE(sampleroadscreens::ShowsSaveScreen(after, &why)) << "no save screen after the rest's page:" << why;
}

}  // namespace samplerestafterload
