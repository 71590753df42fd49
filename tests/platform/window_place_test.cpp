// Where a window goes once its frame is known: the window manager's frame
// and the window inside it lie wholly on the work area.
#include "platform/win32/real/window_place.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using win::POINT;
using win::RECT;
using win::backend::FrameExtents;
using win::backend::PlaceInWorkArea;

struct PlaceCase {
    const char* name;
    RECT wanted;
    POINT placed;
};

// A 1600 x 1000 screen with a 30-pixel panel at its bottom; a frame with a
// 20-pixel title bar and 1-pixel borders; a 1024 x 598 window (a 1024 x 576
// picture under the 22-pixel menu strip) and a 1280 x 742 one.
class PlaceInWorkAreaTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceInWorkAreaTest, TheFrameAndTheWindowLieOnTheWorkArea) {
    const FrameExtents frame{1, 20, 1, 1};
    const RECT work{0, 0, 1600, 970};
    const PlaceCase& c = GetParam();
    const POINT p = PlaceInWorkArea(c.wanted, frame, work);
    EXPECT_EQ(p.x, c.placed.x);
    EXPECT_EQ(p.y, c.placed.y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceInWorkAreaTest,
    ::testing::Values(
        // In the middle: where it was asked, so a stored place comes back as it was.
        PlaceCase{"Inside", RECT{288, 201, 1312, 799}, POINT{288, 201}},
        // The stored place of the report, whose bottom was at 1003: up until
        // the bottom border sits on the panel's edge (970 - 1 - 598 = 371).
        PlaceCase{"BelowTheWorkArea", RECT{291, 405, 1315, 1003}, POINT{291, 371}},
        PlaceCase{"LargerOneBelow", RECT{292, 278, 1572, 1020}, POINT{292, 227}},
        // Its title bar above the screen's top: down by the title bar.
        PlaceCase{"TitleBarAboveTheScreen", RECT{100, 0, 1124, 598}, POINT{100, 20}},
        PlaceCase{"OffTheLeftAndRight", RECT{-50, 100, 974, 698}, POINT{1, 100}},
        PlaceCase{"OffTheRight", RECT{700, 100, 1724, 698}, POINT{575, 100}},
        // Larger than the work area: its frame's top left at the area's.
        PlaceCase{"LargerThanTheArea", RECT{40, 40, 1740, 1040}, POINT{1, 20}}),
    [](const ::testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.name); });

// A work area that does not start at the screen's corner (a panel on the
// left and one on top): the frame stays right of and below them.
TEST(PlaceInWorkArea, AWorkAreaAfterPanels) {
    const POINT p = PlaceInWorkArea(RECT{0, 0, 1024, 598}, FrameExtents{2, 24, 2, 2}, RECT{64, 28, 1600, 1000});
    EXPECT_EQ(p.x, 66);
    EXPECT_EQ(p.y, 52);
}

}  // namespace
