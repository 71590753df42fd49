// The built program on a copy of the built sample, started at the gate: the
// player reads three pages (choosing "Go to the gate"), saves on the third
// ("At the gate two shades rise from the dark.") and loads that save again.
// The load brings back the page that was saved, not the scene's first page
// ("The lantern by the gate is lit again."), whether the save and the load
// go through the system menu's save and load screens or through the message
// window's QSAVE and QLOAD buttons.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "platform/win32/menu.h"
#include "tests/app/sample_road_start.h"
#include "tests/support/program_run.h"

namespace sampleloadpage {

namespace fs = std::filesystem;
using testsupport::CapturedFrame;

// Pixels that differ between two frames in the lines of the lower message
// window (the speaker's name and the text, left of the click-wait mark).
int DifferingText(const CapturedFrame& a, const CapturedFrame& b) {
    int n = 0;
    for (int y = 444; y < 530; ++y)
        for (int x = 150; x < 860; ++x) n += a.At(x, y) != b.At(x, y);
    return n;
}

using sampleroad::ClickLine;

struct Route {
    const char* name;
    std::string save_and_load;  // from frame 300 on, with the third page shown; done by frame 640
};

class SampleLoadPage : public ::testing::TestWithParam<Route> {};

TEST_P(SampleLoadPage, ALoadComesBackAtThePageThatWasSaved) {
    testsupport::ScratchDir scratch;
    // A copy of the built sample whose start script goes straight to the gate.
    sampleroad::CopySampleStartingAt(scratch, "return 'e', 'gate', 'top'");
    // The first page, then the question under its choice: the choice's first
    // row gives the next page, the one that is saved.
    const std::string input = "100 Return\n160 Return\n" + GetParam().save_and_load;
    int status = 0;
    ASSERT_TRUE(testsupport::RunWithInputUntilCaptured(scratch, input,
                                                       "90:" + scratch.path() + "/first.png,280:" + scratch.path() +
                                                           "/third.png,720:" + scratch.path() + "/loaded.png",
                                                       &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(testsupport::kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    // The gate entered twice (the start, the load), the choice made once by
    // the player and once again by the load's replay.
    testsupport::ExpectInOrder(log, {"gate\ttop\n", "gate\tchoice\t0\n", "gate\ttop\n", "gate\tchoice\t0\n"});

    CapturedFrame first, third, loaded;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "first.png", &first)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "third.png", &third)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "loaded.png", &loaded)) << log;
    ASSERT_GT(DifferingText(first, third), 500) << "the first and the third page show different lines";
    EXPECT_LT(DifferingText(third, loaded), 50) << "the loaded game shows the page that was saved";
    EXPECT_GT(DifferingText(first, loaded), 500) << "not the scene's first page";
}

// The system menu (F6): セーブ opens the save screen, a click on slot 001
// saves, Return closes the notice; ロード (a row down) opens the load screen,
// a click on slot 001 asks, a click on はい loads.
const Route kSystemMenu{"SystemMenu", "300 F6\n340 Return\n" + ClickLine(390, 380, 113) + "440 Return\n" +
                                          "480 F6\n510 Down\n520 Return\n" + ClickLine(570, 380, 113) +
                                          ClickLine(620, 512, 298)};

// The message window's buttons (the bar over the frame's top right, each
// 62 wide from x 520): QSAVE saves slot 001 at once, QLOAD asks, a click on
// はい loads.
const Route kQuickButtons{"QuickSaveAndLoad",
                          ClickLine(300, 861, 393) + ClickLine(400, 985, 393) + ClickLine(460, 512, 298)};

INSTANTIATE_TEST_SUITE_P(Routes, SampleLoadPage, ::testing::Values(kSystemMenu, kQuickButtons),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

}  // namespace sampleloadpage
