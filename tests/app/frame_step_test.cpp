#include <string>
#include <vector>

#include "app/allocator.h"
#include "app/frame_step.h"
#include "foundation/files/file_io.h"
#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/movie/ds_movie9.h"
#include "platform/win32/time.h"
#include "media/d3d/presentation_parameters.h"
#include "media/input/di_application.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/dinput/fake/fake_input.h"
#include "scenario/scenario_services.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"
#include "tests/support/fake_application.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;
using platform::fake::Clock;
using app::frame_clock;
using app::frame_step;
using app::kLongestFrameTime;
using app::kShortestFrameTime;
using platform::fake::D3D9;
using testsupport::D3DCallCount;

class FrameStepTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        main_ = MakeMainWindow();
        testsupport::MakeFakeDevice();
        D3D9().ClearCalls();
        shell::shell_state().windowed = 1;
    }
    static int Presents() { return D3DCallCount("Present"); }
    static int Clears() { return D3DCallCount("Clear"); }
    // The arguments of each device reset.
    static std::vector<std::string> Resets() {
        std::vector<std::string> out;
        for (const platform::fake::D3DCall& c : D3D9().calls())
            if (c.name == "Reset") out.push_back(c.args);
        return out;
    }
    // A first frame, so that the clock runs; then `gap` seconds pass.
    void Warm(TestProcess* p, double gap) {
        frame_step(1);
        Clock().AdvanceSeconds(0.01);
        frame_step(1);
        p->updates.clear();
        Clock().AdvanceSeconds(gap);
    }
    HWND main_ = nullptr;
};

TEST_F(FrameStepTest, FirstFrameHasNoTimeButAPolledFrameGetsTheLeastPositive) {
    auto* p = new TestProcess("A");
    int64_t slept = Clock().sleeps_ms();
    frame_step(1);
    ASSERT_EQ(p->updates.size(), 1u);
    EXPECT_EQ(p->updates[0], app::kLeastPolledFrameTime);
    EXPECT_EQ(Clock().sleeps_ms() - slept, 1);
    frame_step(0);  // the paint handler's frame: no time
    EXPECT_EQ(p->updates.back(), 0.0);
}

struct TimingCase {
    const char* what;
    double gap;        // seconds between the readings of two frames
    double expected;   // frame time the process sees
    int sleeps;        // ms slept by the second frame
};

class FrameTimingTest : public FrameStepTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(FrameTimingTest, ClampsTheMeasuredTime) {
    const TimingCase& c = GetParam();
    auto* p = new TestProcess("A");
    frame_step(1);                 // starts the clock (and sleeps 1 ms)
    Clock().AdvanceSeconds(0.01);  // a steady frame
    frame_step(1);
    p->updates.clear();
    Clock().AdvanceSeconds(c.gap);
    int64_t slept = Clock().sleeps_ms();
    frame_step(1);
    ASSERT_EQ(p->updates.size(), 1u) << c.what;
    EXPECT_NEAR(p->updates[0], c.expected, 1e-9) << c.what;
    EXPECT_EQ(Clock().sleeps_ms() - slept, c.sleeps) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTimingTest,
    ::testing::Values(TimingCase{"0.2 ms apart: sleep, then the floor", 0.0002, kShortestFrameTime, 1},
                      TimingCase{"ordinary 10 ms", 0.010, 0.010, 0},
                      TimingCase{"a 0.5 s stall: the ceiling", 0.5, kLongestFrameTime, 0},
                      TimingCase{"exactly 1/15 s", 0.0666667, kLongestFrameTime, 0}));

TEST_F(FrameStepTest, TheSleepCountsTowardTheNextFrame) {
    auto* p = new TestProcess("A");
    Warm(p, 0.0002);
    frame_step(1);  // reads t, sleeps 1 ms
    Clock().AdvanceSeconds(0.002);
    frame_step(1);
    ASSERT_EQ(p->updates.size(), 2u);
    EXPECT_NEAR(p->updates[1], 0.003, 1e-9);  // 1 ms sleep + 2 ms
}

TEST_F(FrameStepTest, PausedOrInactiveFramesHaveNoTimeAndSleep) {
    for (int paused : {1, 0}) {
        auto* p = new TestProcess("A");
        Warm(p, 0.05);
        shell::shell_state().paused = paused;
        shell::shell_state().active = paused ? 1 : 0;
        int64_t slept = Clock().sleeps_ms();
        frame_step(1);
        Clock().AdvanceSeconds(0.05);
        frame_step(1);
        EXPECT_EQ(Clock().sleeps_ms() - slept, 2) << "paused " << paused;
        ASSERT_EQ(p->updates.size(), 2u);
        // Paused: zero; inactive: the clock restarts, a polled frame gets the least positive time.
        double want = paused ? 0.0 : app::kLeastPolledFrameTime;
        EXPECT_EQ(p->updates[0], want);
        EXPECT_EQ(p->updates[1], want);
        shell::shell_state().paused = 0;
        shell::shell_state().active = 1;
        pop_all_processes();
    }
}

TEST_F(FrameStepTest, SingleStepAdvancesOneFrameAndStaysPaused) {
    auto* p = new TestProcess("A");
    Warm(p, 0.05);
    shell::shell_state().paused = 0;  // as the Space key leaves it
    frame_clock().single_step = 1;
    frame_step(1);
    ASSERT_EQ(p->updates.size(), 1u);
    EXPECT_DOUBLE_EQ(p->updates[0], app::kSingleStepFrameTime);
    EXPECT_EQ(shell::shell_state().paused, 1);
    EXPECT_EQ(frame_clock().single_step, 0);
    frame_step(1);
    EXPECT_EQ(p->updates.back(), 0.0);
}

TEST_F(FrameStepTest, DialogBoxModeGivesZero) {
    auto* p = new TestProcess("A");
    Warm(p, 0.05);
    shell::shell_state().dialog_box_mode = 1;
    frame_step(1);
    EXPECT_EQ(p->updates.at(0), 0.0);
}

TEST_F(FrameStepTest, GameSpeedMultipliesTheFrameTime) {
    ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
    auto* p = new TestProcess("A");
    Warm(p, 0.02);
    shell::shell_state().game_speed = 2.5;
    double input_clock = g_DIApplication->clock;
    frame_step(1);
    EXPECT_NEAR(p->updates.at(0), 0.05, 1e-9);
    EXPECT_NEAR(g_DIApplication->clock - input_clock, 0.02, 1e-9);  // input time is not scaled
}

struct SystemMenuCase {
    bool menu_result;
    bool below_update_switch;
    int expected_below_updates;
};

class SystemMenuTest : public FrameStepTest, public ::testing::WithParamInterface<SystemMenuCase> {};

TEST_P(SystemMenuTest, TheSystemMenuDecidesAboutTheProcessBelow) {
    const SystemMenuCase& c = GetParam();
    auto* bottom = new TestProcess("Bottom");
    auto* below = new TestProcess("Script");
    below->update_enabled = c.below_update_switch;
    auto* menu = new TestProcess("SystemMenu");
    menu->update_enabled = 0;  // updated whatever its switch says
    menu->update_result = c.menu_result;
    frame_step(1);
    EXPECT_EQ(menu->updates.size(), 1u);
    EXPECT_EQ(int(below->updates.size()), c.expected_below_updates);
    EXPECT_TRUE(bottom->updates.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SystemMenuTest,
                         ::testing::Values(SystemMenuCase{false, true, 0}, SystemMenuCase{true, true, 1},
                                           SystemMenuCase{true, false, 0}));

TEST_F(FrameStepTest, SystemMenuBelowTheTopStillRules) {
    auto* menu = new TestProcess("SystemMenu");
    menu->update_result = true;
    auto* top = new TestProcess("Script");
    frame_step(1);
    EXPECT_EQ(menu->updates.size(), 1u);
    EXPECT_TRUE(top->updates.empty());  // position 1 from the top is the menu itself
}

TEST_F(FrameStepTest, ANewTopProcessIsUpdatedInTheSameFrameWithZeroTime) {
    std::vector<std::string> events;
    auto* a = new TestProcess("A", &events);
    Warm(a, 0.02);
    events.clear();
    TestProcess* b = nullptr;
    a->on_update = [&](double) {
        if (!b) b = new TestProcess("B", &events);
        return true;
    };
    frame_step(1);
    EXPECT_EQ(events, (std::vector<std::string>{"update A", "update B"}));
    EXPECT_NEAR(a->updates.at(0), 0.02, 1e-9);
    EXPECT_EQ(b->updates.at(0), 0.0);
    EXPECT_EQ(Presents(), 3);
    pop_all_processes();  // before `events` goes
}

TEST_F(FrameStepTest, AProcessThatEndsItselfUncoversTheOneBelow) {
    auto* a = new TestProcess("A");
    auto* b = new TestProcess("B");
    Warm(b, 0.02);
    a->updates.clear();
    b->on_update = [&](double) {
        b->Release();
        return true;
    };
    frame_step(1);
    ASSERT_EQ(a->updates.size(), 1u);
    EXPECT_EQ(a->updates[0], 0.0);
}

TEST_F(FrameStepTest, ReplacementOfTheSameNameRunsNoSecondPass) {
    auto* a = new TestProcess("Script");
    TestProcess* replacement = nullptr;
    a->on_update = [&](double) {
        a->Release();
        replacement = new TestProcess("Script");
        return true;
    };
    frame_step(1);
    ASSERT_NE(replacement, nullptr);
    EXPECT_TRUE(replacement->updates.empty());
}

TEST_F(FrameStepTest, ClearsWithoutAScriptElseTheTopDraws) {
    auto* p = new TestProcess("A");
    frame_step(1);
    EXPECT_EQ(Clears(), 1);
    EXPECT_EQ(p->draws, 0);
    scenario_seam::SetScriptRunning(true);
    frame_step(1);
    EXPECT_EQ(Clears(), 1);
    EXPECT_EQ(p->draws, 1);
    p->draw_enabled = 0;
    frame_step(1);
    EXPECT_EQ(p->draws, 1);
    EXPECT_EQ(Presents(), 3);
}

TEST_F(FrameStepTest, DrawSkipEndsTheSceneWithoutDrawingOrPresenting) {
    auto* p = new TestProcess("A");
    shell::shell_state().draw_skip = 1;
    frame_step(1);
    EXPECT_EQ(p->updates.size(), 1u);
    EXPECT_EQ(Clears(), 0);
    EXPECT_EQ(Presents(), 0);
    EXPECT_EQ(shell::shell_state().draw_skip, 0);
}

TEST_F(FrameStepTest, NoDeviceOrAHiddenOrMinimisedWindowEndsTheFrame) {
    auto* p = new TestProcess("A");
    D3DApplication::Delete();
    frame_step(1);
    testsupport::MakeFakeDevice();
    ShowWindow(main_, SW_MINIMIZE);
    frame_step(1);
    ShowWindow(main_, SW_HIDE);
    frame_step(1);
    EXPECT_TRUE(p->updates.empty());
    EXPECT_EQ(Presents(), 0);
}

TEST_F(FrameStepTest, LostDeviceSkipsAndANeededResetSwitchesInTheCurrentMode) {
    auto* p = new TestProcess("A");
    D3D9().ScriptCooperativeLevel({D3DERR_DEVICELOST});
    frame_step(1);
    EXPECT_TRUE(p->updates.empty());
    EXPECT_EQ(Presents(), 0);

    D3D9().ScriptCooperativeLevel({D3DERR_DEVICENOTRESET});
    frame_step(1);
    ASSERT_EQ(Resets().size(), 1u);                                // one switch
    EXPECT_NE(Resets()[0].find("windowed 1"), std::string::npos);  // to windowed mode
    EXPECT_EQ(p->updates.size(), 1u);
    EXPECT_EQ(Presents(), 1);
    EXPECT_TRUE(platform::fake::Windows().posted().empty());
}

TEST_F(FrameStepTest, AFailedSwitchIsReportedOnceWithMessage1043) {
    new TestProcess("A");
    shell::shell_state().windowed = 0;
    shell::pending_mode_switch() = -1;  // the switch to windowed mode failed before
    frame_step(1);
    ASSERT_EQ(Resets().size(), 1u);
    EXPECT_NE(Resets()[0].find("windowed 0"), std::string::npos);  // to full screen
    auto posted = platform::fake::Windows().posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, 1043u);
    EXPECT_EQ(posted[0].lParam, 1);
    EXPECT_EQ(shell::pending_mode_switch(), 0);
    frame_step(1);
    EXPECT_EQ(Resets().size(), 1u);
}

TEST_F(FrameStepTest, DriverInternalErrorAtPresentResetsTheDevice) {
    save_file(get_log_path(), "", 0);
    new TestProcess("A");
    D3D9().FailNext("Present", D3DERR_DRIVERINTERNALERROR);
    frame_step(1);
    EXPECT_EQ(Resets().size(), 1u);
    D3D9().FailNext("Present", E_FAIL);
    frame_step(1);
    EXPECT_EQ(Resets().size(), 1u);
    EXPECT_NE(ReadLog().find("D3D_Present E_FAIL\n"), std::string::npos);
}

// An input object with a pad whose buttons `down` are pressed from the next poll on.
void OpenTestPad(HWND main) {
    win::backend::PadDescription pad;
    pad.instance.Data1 = 0x5AD;
    pad.buttons = 12;
    platform::fake::Input().AttachPad(pad);
    ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
    ASSERT_EQ(g_DIApplication->SetPadDevice(main, nullptr, 0xFFFFFFFFu, 5), S_OK);
    ASSERT_NE(g_DIApplication->pad, nullptr);
}
void PressPadButton(int button) {
    win::backend::PadReading reading;
    reading.buttons[button] = 0x80;
    win::GUID instance;
    instance.Data1 = 0x5AD;
    platform::fake::Input().SetPad(instance, reading);
}

TEST_F(FrameStepTest, PadButtonEightOrNineOpensTheSystemMenu) {
    OpenTestPad(main_);
    for (int button : {8, 9, 3}) {
        platform::fake::Windows().Reset();
        PressPadButton(button);
        frame_step(1);
        auto posted = platform::fake::Windows().posted();
        if (button == 3) {
            EXPECT_TRUE(posted.empty());
        } else {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].message, WM_COMMAND);
            EXPECT_EQ(posted[0].wParam, 41024u);
        }
    }
    DIApplication::Destroy();
}

TEST_F(FrameStepTest, WhileAMoviePlaysPadButtonsActAsReturnAndNothingUpdates) {
    auto* p = new TestProcess("A");
    shell::shell_state().pad_available = 1;
    PlayTestMovie(main_);
    D3D9().ClearCalls();
    OpenTestPad(main_);
    PressPadButton(2);
    frame_step(1);
    DIApplication::Destroy();
    EXPECT_TRUE(p->updates.empty());
    EXPECT_EQ(Presents(), 0);
    EXPECT_EQ(D3DCallCount("SetDialogBoxMode", "1"), 1);  // the dialog-box mode entered once
    auto posted = platform::fake::Windows().posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, WM_KEYDOWN);
    EXPECT_EQ(posted[0].wParam, WPARAM(VK_RETURN));
    EXPECT_EQ(posted[0].lParam, 0);
}

// The fixed step of a scripted run: each presented frame is one period of the
// game's time, however much wall time went by, and no frame sleeps for it.
TEST_F(FrameStepTest, OnTheFixedStepEachPresentedFrameIsOnePeriodWhateverTheWallTime) {
    for (int rate : {60, 24}) {
        win::SetFixedStep(rate);
        foundation::reset_state("foundation.clock");
        frame_clock() = app::FrameClock{};
        auto* p = new TestProcess("A");
        frame_step(1);  // the clock's first reading: no time yet
        const int64_t slept = Clock().sleeps_ms();
        for (double gap : {0.0002, 0.010, 0.5, 3.0, 0.0}) {
            Clock().AdvanceSeconds(gap);
            frame_step(1);
        }
        ASSERT_EQ(p->updates.size(), 6u) << rate;
        EXPECT_EQ(p->updates[0], app::kLeastPolledFrameTime) << rate;
        for (size_t i = 1; i < p->updates.size(); ++i)
            EXPECT_NEAR(p->updates[i], 1.0 / rate, 1e-12) << rate << " frame " << i + 1;
        EXPECT_EQ(Clock().sleeps_ms(), slept) << rate;
        EXPECT_EQ(Presents(), 6 * (rate == 60 ? 1 : 2));
        pop_all_processes();
    }
}

// On the fixed step the game speed scales the period, and a frame that is
// not presented (a draw-skip) moves the game's clock no further: the frame
// after it gets no time.
TEST_F(FrameStepTest, OnTheFixedStepGameSpeedScalesThePeriodAndAnUnpresentedFrameAddsNone) {
    win::SetFixedStep(60);
    foundation::reset_state("foundation.clock");
    auto* p = new TestProcess("A");
    frame_step(1);
    frame_step(1);
    shell::shell_state().game_speed = 2.0;
    Clock().AdvanceSeconds(1.0);
    frame_step(1);
    shell::shell_state().game_speed = 1.0;
    shell::shell_state().draw_skip = 1;
    frame_step(1);  // takes the period the frame before it was shown for, presents nothing
    frame_step(1);
    ASSERT_EQ(p->updates.size(), 5u);
    EXPECT_NEAR(p->updates[1], 1.0 / 60, 1e-12);
    EXPECT_NEAR(p->updates[2], 2.0 / 60, 1e-12);
    EXPECT_NEAR(p->updates[3], 1.0 / 60, 1e-12);
    EXPECT_EQ(p->updates[4], app::kLeastPolledFrameTime);
    EXPECT_EQ(Presents(), 4);
    EXPECT_NEAR(get_time_seconds(), 5.0 / 60, 1e-12);
}

// While a movie plays on the fixed step each frame of it is one period of
// the game's time (the movie's clock too), at the frame rate of the wall
// clock: a frame waits for the rest of its period.
TEST_F(FrameStepTest, OnTheFixedStepAMoviesFramesArePeriodsOfTheGamesTime) {
    win::SetFixedStep(60);
    foundation::reset_state("foundation.clock");
    PlayTestMovie(main_);
    const double start = get_time_seconds();
    const int64_t slept = Clock().sleeps_ms();
    for (int i = 0; i < 3; ++i) {
        frame_step(1);
        Clock().AdvanceSeconds(0.004);  // the rest of the pass
    }
    EXPECT_NEAR(get_time_seconds() - start, 3.0 / 60, 1e-12);
    LONGLONG position = 0;
    ASSERT_EQ(CurrentMovie()->mediaSeeking->GetCurrentPosition(&position), S_OK);
    EXPECT_NEAR(double(position), 3.0 / 60 * 1e7, 1.0);
    // The first frame waits a period (in whole milliseconds), the others
    // what the 4 ms of their pass left of theirs: 33.3 - 20 and 50 - 37.
    EXPECT_EQ(Clock().sleeps_ms() - slept, 16 + 13 + 13);
    EXPECT_EQ(Presents(), 0);
}

// The switch: ORVEN4_FIXED_STEP as given (",unpaced" after the number: no
// pacing), else 60 frames a second with a script of input, else off.
TEST(FixedStepChoice, TheSwitchAndItsDefault) {
    struct Case {
        const char* fixed_step;
        const char* input;
        int frames_per_second;
        bool reads;
        bool paced = true;
    } cases[] = {
        {nullptr, nullptr, 0, true},   {nullptr, "input.txt", 60, true}, {"", "input.txt", 60, true},
        {"", nullptr, 0, true},        {"0", "input.txt", 0, true},      {"30", nullptr, 30, true},
        {"1000", "input.txt", 1000, true}, {"1", nullptr, 1, true},
        {"1001", nullptr, 0, false},   {"-1", nullptr, 0, false},        {"sixty", nullptr, 0, false},
        {"60fps", nullptr, 0, false},  {" 60", nullptr, 0, false},       {"99999999999", nullptr, 0, false},
        {"60,unpaced", nullptr, 60, true, false}, {"0,unpaced", "input.txt", 0, true, false},
        {",unpaced", nullptr, 0, false}, {"60,unpaced,unpaced", nullptr, 0, false}, {"60,paced", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        const app::FixedStepChoice choice = app::choose_fixed_step(c.fixed_step, c.input);
        const std::string what =
            std::string(c.fixed_step ? c.fixed_step : "(unset)") + " / " + (c.input ? c.input : "(no input)");
        EXPECT_EQ(choice.frames_per_second, c.frames_per_second) << what;
        EXPECT_EQ(choice.paced, c.paced) << what;
        EXPECT_EQ(choice.error.empty(), c.reads) << what;
        if (!c.reads) {
            EXPECT_NE(choice.error.find("ORVEN4_FIXED_STEP"), std::string::npos) << what;
        }
    }
}

TEST_F(FrameStepTest, FrameRateWindowClosesAfterOneSecond) {
    new TestProcess("A");
    frame_step(1);
    EXPECT_EQ(frame_clock().frames_of_previous_window, 1);
    EXPECT_EQ(frame_clock().previous_window_length, 0.0);
    for (int i = 0; i < 10; ++i) {
        Clock().AdvanceSeconds(0.1);
        frame_step(1);
    }
    // 1.0 s + the 1 ms sleep of the first frame > 1 s: the window closed on the last frame.
    EXPECT_EQ(frame_clock().frames_of_previous_window, 11);
    EXPECT_NEAR(frame_clock().previous_window_length, 1.001, 1e-9);
    EXPECT_EQ(frame_clock().frames_in_window, 1);
}

TEST_F(FrameStepTest, TheDisguisePausesNothingWithoutOne) {
    // No disguise exists yet: the frame is presented and the game is not paused.
    new TestProcess("A");
    frame_step(1);
    EXPECT_EQ(shell::shell_state().paused, 0);
    EXPECT_EQ(Presents(), 1);
}

// The heap goes back once per settled scene, on its 30th presented settled
// frame in a row; a scene left sooner gives nothing back.
TEST(SettledSceneGiveBack, OnceAfterThirtySettledFramesInARow) {
    struct Run {
        bool settled;
        int frames;
    };
    struct Case {
        const char* what;
        std::vector<Run> runs;
        std::vector<int> give_backs;  // the 1-based frames that give back
    };
    const Case cases[] = {
        {"a scene that stays", {{false, 2}, {true, 100}}, {32}},
        {"left after 29 frames", {{true, 29}, {false, 1}, {true, 29}}, {}},
        {"two scenes that stay", {{true, 30}, {false, 3}, {true, 40}}, {30, 63}},
        {"settled from the first frame", {{true, 30}}, {30}},
    };
    for (const Case& c : cases) {
        app::SettledSceneGiveBack g;
        std::vector<int> seen;
        int frame = 0;
        for (const Run& r : c.runs)
            for (int i = 0; i < r.frames; ++i)
                if (g.Presented(r.settled)) seen.push_back(++frame);
                else ++frame;
        EXPECT_EQ(seen, c.give_backs) << c.what;
    }
}

}  // namespace
}  // namespace shelltest
