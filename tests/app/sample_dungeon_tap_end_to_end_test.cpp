// The built program on a copy of the built sample, started in the old
// cellar with the party made: after the first page the player taps the right
// arrow four times (each a press and release shorter than a frame, as a
// quick key press gives them). Each tap is one step east, and the fourth
// step meets the cellar's group: the dungeon hands the encounter to the
// script, whose battle starts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/app/sample_dungeon_view.h"
#include "tests/support/program_run.h"

namespace sampledungeontap {

namespace fs = std::filesystem;

TEST(SampleDungeonTap, FourTapsAreFourStepsAndMeetTheGroup) {
    testsupport::ScratchDir scratch;
    sampledungeon::WriteCellarStart(scratch);
    // The page, then a tap every 80 frames (a step takes less).
    const std::string input = "100 Return\n250 tap Right\n330 tap Right\n410 tap Right\n490 tap Right\n";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(scratch, input, "620:" + scratch.path() + "/end.png", &status))
        << "the program did not end after its capture";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    // DUNRSL_ENCOUNT is 2; the group met is 2.
    testsupport::ExpectInOrder(log, {"cellar\tdungeon\ttrue", "cellar\tdungeon result\t2\t2\n",
                                     "cellar\tencounter\ttrue\ttrue\n"});
}

}  // namespace sampledungeontap
