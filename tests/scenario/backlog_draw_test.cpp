// The backlog view drawn by the OpenGL device: the scene under it darkened
// by half, the selected row lit in blue, and the view gone once its closing
// fade ends.
#include <gtest/gtest.h>

#include "media/d3d/d3d_application.h"
#include "scenario/backlog.h"
#include "scenario/message_window.h"
#include "scenario/scenario_state.h"
#include "shell/shell_state.h"
#include "tests/media/text/device_fonts.h"
#include "tests/support/rendered_frame.h"

namespace {

using namespace scenario;

class BacklogDrawn : public testsupport::OffscreenApplicationTest {
protected:
    BacklogDrawn() : OffscreenApplicationTest(256, 144) {}
    void SetUp() override {
        OffscreenApplicationTest::SetUp();
        ASSERT_TRUE(fonts_.Start(dev_));
        shell::shell_state().view_scale = 0.25;
        shell::shell_state().view_rect = {0, 0, 256, 144};
        scenario_state() = ScenarioState{};
        ResetMessageWindows(false);
        ResetBacklog();
    }
    void TearDown() override {
        // The fonts and planes go while their device is still there.
        ResetBacklog();
        ResetMessageWindows(false);
        fonts_.Stop();
        scenario_state() = ScenarioState{};
        shell::shell_state().view_scale = 0;
        OffscreenApplicationTest::TearDown();
    }
    fonttest::DeviceFonts fonts_;
    void ClearWhite() { D3D_CurrentDevice()->Clear(0, nullptr, win::D3DCLEAR_TARGET, 0xFFFFFFFFu, 0.0f, 0); }
};

TEST_F(BacklogDrawn, TheSceneIsDarkenedAndTheSelectedRowLitInBlue) {
    AddBacklogLine("a");
    CommitBacklogPage();
    OpenBacklogView(false);
    ASSERT_TRUE(IsBacklogViewOpen());
    GetBacklog().view->fadeTime = 0;  // the opening fade is over
    ClearWhite();
    DrawBacklog();
    // Rows are 36 pixels high; the one page sits in row 3, which is selected.
    // White under black at alpha 128: 255 x 127 / 255 = 127, kept in the
    // 16-bit snapshot as 5-6-5 bits: red and blue 127 >> 3 = 15 -> 123,
    // green 127 >> 2 = 31 -> 125.
    EXPECT_EQ(Pixel(250, 10), 0x7B7D7Bu);
    // The highlight adds 0xA0 x 192 / 255 = 120 to blue only: 123 + 120 = 243.
    EXPECT_EQ(Pixel(250, 130), 0x7B7DF3u);
}

TEST_F(BacklogDrawn, AClosedViewIsDeletedWhenItsFadeReachesZero) {
    AddBacklogLine("a");
    CommitBacklogPage();
    OpenBacklogView(false);
    CloseBacklogView();
    GetBacklog().view->fadeTime = 0;
    ClearWhite();
    DrawBacklog();
    EXPECT_EQ(GetBacklog().view, nullptr);
    EXPECT_EQ(Pixel(250, 10), 0xFFFFFFu) << "nothing drawn";
}

}  // namespace
