// The built program on a copy of the built sample, started in the old
// cellar with the party made: what the player sees of the floor, and that
// it moves with Ilse. The camera of mesh/map/cellar_env.txt stands behind
// and above her; from her first cell (cell 01, three cells south of the
// north wall and six west of the lantern) the picture shows:
//   - the north wall's brick face as a band across the picture above her
//     head, and the west wall's face running down the left of the room;
//   - the lantern's yellow lamp on its post to her right, on her row.
// One step east (a tap of the right arrow) takes the lantern a cell's width
// closer to the middle; two steps north bring the wall's band down toward
// her. Three steps in all: the fourth would meet the cellar's group.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <string>

#include "tests/app/sample_dungeon_view.h"
#include "tests/support/program_run.h"

namespace sampledungeonview {

using testsupport::Blue;
using testsupport::CapturedFrame;
using testsupport::Green;
using testsupport::Red;

using sampledungeon::Brick;
using sampledungeon::Find;
using sampledungeon::LampOf;
using sampledungeon::Spot;
using sampledungeon::WallBand;

// Ilse's green cloak.
bool Cloak(uint32_t c) { return Green(c) > Red(c) + 20 && Green(c) > Blue(c) + 10; }

TEST(SampleDungeonView, TheWallsAndTheLanternAreSeenAndMoveWithIlse) {
    testsupport::ScratchDir scratch;
    sampledungeon::WriteCellarStart(scratch);
    // The page; one step east, then two north, each tap 80 frames after the
    // last (a step takes a quarter of a second).
    const std::string input = "100 Return\n250 tap Right\n330 tap Up\n410 tap Up\n";
    const std::string dir = scratch.path() + "/";
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(
        scratch, input, "240:" + dir + "start.png,320:" + dir + "east.png,490:" + dir + "north.png", &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log;
    testsupport::ExpectInOrder(log, {"cellar\tdungeon\ttrue\tThe Old Cellar\n"});
    EXPECT_EQ(log.find("cellar\tdungeon result\t"), std::string::npos) << "three steps met nothing:\n" << log;

    CapturedFrame start, east, north;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "start.png", &start));
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "east.png", &east));
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "north.png", &north));
    ASSERT_EQ(start.image.width, 1024u);

    // Ilse in the middle, where the camera follows her.
    const Spot ilse = Find(start, 312, 150, 712, 450, Cloak);
    ASSERT_GT(ilse.points, 300) << "Ilse is not seen";
    EXPECT_NEAR(ilse.x, 512, 20);

    // The north wall above her head, the west wall on the left.
    const std::optional<double> wall = WallBand(start);
    ASSERT_TRUE(wall) << "no wall's brick face runs across the picture";
    EXPECT_LT(*wall, ilse.y - 60) << "the wall's face is not above Ilse";
    EXPECT_GT(Find(start, 0, *wall + 20, 300, 450, Brick).points, 1000) << "no west wall on the left";

    // The lantern's lamp right of her, on her row.
    const Spot lamp = LampOf(start);
    ASSERT_GT(lamp.points, 100) << "no lantern right of Ilse";
    EXPECT_GT(lamp.x, ilse.x + 250);
    EXPECT_NEAR(lamp.y, ilse.y, 80);

    // A step east: Ilse stays in the middle, the lantern comes a cell's
    // width (some 70 points) toward her.
    const Spot lamp_east = LampOf(east);
    ASSERT_GT(lamp_east.points, 100) << "the lantern is gone after a step east";
    EXPECT_GT(lamp.x - lamp_east.x, 35) << "the picture did not move with the step";
    EXPECT_LT(lamp.x - lamp_east.x, 120);
    EXPECT_NEAR(Find(east, 312, 150, 712, 450, Cloak).x, 512, 20);

    // Two steps north: the wall's face comes down toward her.
    const std::optional<double> wall_north = WallBand(north);
    ASSERT_TRUE(wall_north) << "the wall is gone after two steps north";
    EXPECT_GT(*wall_north - *wall, 60) << "the wall did not come closer";
    EXPECT_LT(*wall_north, Find(north, 312, 150, 712, 450, Cloak).y) << "the wall's face is not above Ilse";
}

}  // namespace sampledungeonview
