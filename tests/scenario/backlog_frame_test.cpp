// The backlog view in the scenario frame: the wheel turned up while a page
// waits opens it at the newest pages; turned down on the newest page it
// closes again, and that same turn does not advance the page.
#include "media/input/di_application.h"
#include "platform/win32/windows.h"
#include "scenario/backlog.h"
#include "scenario/later_hooks.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "scenario/script_process.h"
#include "tests/scenario/scenario_fixture.h"

namespace {

using namespace win;
using scenario::scenario_state;
using scenariotest::ScenarioTest;

class BacklogFrameTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        window = scenariotest::MakePlainWindow("scenario-backlog-test");
        fake.main_window = window;
        fake.cursor_known = true;
        fake.cursor = POINT{2000, 2000};  // away from every row
        fake.wheel = true;
        AnswerScript("a", "{}");
        ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
        ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
        g_DIApplication->wheelThreshold = 60;
        g_DIApplication->wheelRestart = 59;
        Events();
    }
    void TearDown() override {
        scenario::ResetBacklog();
        DIApplication::Destroy();
        DestroyWindow(window);
        ScenarioTest::TearDown();
    }
    // A frame with the wheel turned by `movement` and nothing else pressed.
    void WheelFrame(int movement, double seconds = 0.016) {
        DIApplication* in = g_DIApplication;
        std::fill(std::begin(in->keys), std::end(in->keys), 0);
        std::fill(std::begin(in->prevKeys), std::end(in->prevKeys), 0);
        in->mouseState = {};
        in->prevMouseState = {};
        in->mouseState.lZ = movement;
        Frame(seconds);
    }
    HWND window = nullptr;
};

TEST_F(BacklogFrameTest, WheelUpOpensTheViewAndWheelDownOnTheNewestPageClosesIt) {
    for (const char* line : {"p0", "p1"}) {
        scenario::AddBacklogLine(line);
        scenario::CommitBacklogPage();
    }
    auto& s = scenario_state();
    s.waitingForClick = true;
    s.windows[0].display_state = 2;
    s.windows[0].line_count = 1;
    s.wheelAccumulator = 59;
    WheelFrame(120);
    ASSERT_TRUE(scenario::IsBacklogViewOpen());
    EXPECT_EQ(scenario::GetBacklog().view->top, 0u);
    EXPECT_EQ(scenario::GetBacklog().view->highlight, 3);
    EXPECT_EQ(fake.sounds_played, std::vector<std::string>{"se001"});
    // The opening locks the input for 0.2 seconds.
    WheelFrame(0, 0.25);
    fake.sounds_played.clear();
    WheelFrame(-120);
    EXPECT_FALSE(scenario::IsBacklogViewOpen());
    EXPECT_EQ(fake.sounds_played, std::vector<std::string>{"se002"});
    EXPECT_TRUE(s.waitingForClick) << "the turn that closed the view does not advance";
    EXPECT_NEAR(s.wheelAdvanceLock, 0.5, 1e-9);
}

TEST_F(BacklogFrameTest, TheWheelAdvanceTestHoldsForAPendingOrFreshWheelDown) {
    auto& s = scenario_state();
    struct Case {
        bool pending;
        int accumulator;
        double lock;
        bool holds;
    };
    // The threshold is 60: only a sum below -60 counts, and not while the lock runs.
    const Case cases[] = {
        {false, 0, 0, false}, {false, -60, 0, false}, {false, -61, 0, true},
        {false, -61, 0.3, false}, {true, 0, 0.3, true}, {false, 200, 0, false},
    };
    for (const Case& c : cases) {
        s.wheelAdvancePending = c.pending;
        s.wheelAccumulator = c.accumulator;
        s.wheelAdvanceLock = c.lock;
        EXPECT_EQ(scenario::later().WheelAdvanceHolds(), c.holds) << c.pending << " " << c.accumulator << " " << c.lock;
    }
    s.wheelAdvancePending = false;
    s.wheelAccumulator = 0;
    s.wheelAdvanceLock = 0;
}

}  // namespace
