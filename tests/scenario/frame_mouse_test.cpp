// The scenario frame's mouse: a right click inside the window cancels a
// waiting page towards the cancel label, a left click inside it or the
// wheel turned down advances, and a click outside the window does nothing.
#include "media/input/di_application.h"
#include "platform/win32/windows.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "scenario/script_process.h"
#include "tests/scenario/scenario_fixture.h"

namespace {

using namespace win;
using scenario::scenario_state;
using scenariotest::ScenarioTest;

class FrameMouseTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        window = scenariotest::MakePlainWindow("scenario-mouse-test");
        fake.main_window = window;
        fake.cursor_known = true;
        fake.cursor = POINT{10, 10};
        AnswerScript("a", "{}");
        ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
        ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
        Events();
    }
    void TearDown() override {
        DIApplication::Destroy();
        DestroyWindow(window);
        ScenarioTest::TearDown();
    }
    // This frame's mouse buttons (pressed now, up before) and wheel sum.
    void Mouse(bool left, bool right) {
        DIApplication* in = g_DIApplication;
        std::fill(std::begin(in->keys), std::end(in->keys), 0);
        std::fill(std::begin(in->prevKeys), std::end(in->prevKeys), 0);
        in->mouseState = {};
        in->prevMouseState = {};
        in->mouseState.rgbButtons[0] = left ? 0x80 : 0;
        in->mouseState.rgbButtons[1] = right ? 0x80 : 0;
    }
    // A page that waits for a click with its window shown.
    static void WaitingPage() {
        auto& s = scenario_state();
        s.waitingForClick = true;
        s.windows[0].display_state = 2;
        s.windows[0].line_count = 3;
        s.waitMs = 0;
    }
    HWND window = nullptr;
};

TEST_F(FrameMouseTest, ARightClickInsideTheWindowCancelsTowardsTheLabel) {
    auto* top = scenario::top_script_process();
    ASSERT_NE(top, nullptr);
    top->cancelLabel = "cancelled";
    fake.cursor = POINT{200, 10};  // outside the 64 x 64 client area
    WaitingPage();
    Mouse(false, true);
    Frame();
    EXPECT_FALSE(top->cancelInput);
    fake.cursor = POINT{10, 10};
    WaitingPage();
    Mouse(false, true);
    Frame();
    EXPECT_TRUE(top->cancelInput);
    EXPECT_FALSE(scenario_state().waitingForClick);
    EXPECT_EQ(fake.sounds_played, std::vector<std::string>{"se002"});
}

TEST_F(FrameMouseTest, ALeftClickInsideTheWindowOrTheWheelDownAdvances) {
    auto& s = scenario_state();
    fake.cursor = POINT{-5, 10};
    WaitingPage();
    Mouse(true, false);
    Frame();
    EXPECT_TRUE(s.waitingForClick) << "a click outside the window is not an advance";
    fake.cursor = POINT{10, 10};
    Mouse(true, false);
    Frame();
    EXPECT_FALSE(s.waitingForClick);
    EXPECT_EQ(s.windows[0].line_count, -1);
    // The wheel turned down past its threshold.
    WaitingPage();
    Mouse(false, false);
    s.wheelAccumulator = -(g_DIApplication->wheelThreshold + 1);
    s.wheelAdvanceLock = 0;
    Frame();
    EXPECT_FALSE(s.waitingForClick);
}

// Without a cancel label a right click inside the window hides both message
// windows of the waiting page (and shows them again on the next one).
TEST_F(FrameMouseTest, ARightClickWithoutACancelLabelHidesTheWindows) {
    auto& s = scenario_state();
    WaitingPage();
    s.autoMode = true;
    Mouse(false, true);
    Frame();
    EXPECT_NE(s.windows[0].display_state, 2) << "hidden";
    EXPECT_TRUE(s.waitingForClick) << "the page still waits";
    EXPECT_FALSE(s.autoMode) << "hiding the windows ends automatic mode";
    // The next right click shows it again.
    Mouse(false, true);
    Frame();
    EXPECT_EQ(s.windows[0].display_state, 2);
}

}  // namespace
