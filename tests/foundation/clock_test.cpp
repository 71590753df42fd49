#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/system/clock.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/time.h"
#include "tests/support/fake_platform.h"

namespace {

using ClockTest = testsupport::FakePlatformTest;

double g_source_now = 0;
double ReadSource() { return g_source_now; }

TEST_F(ClockTest, TheTimeBaseStartsAtZeroAndFollowsThePlatformCounter) {
    platform::fake::Clock().AdvanceSeconds(500.0);  // the counter's origin is not the time base's
    EXPECT_EQ(get_time_seconds(), 0.0);
    platform::fake::Clock().AdvanceSeconds(1.25);
    EXPECT_DOUBLE_EQ(get_time_seconds(), 1.25);
}

TEST_F(ClockTest, TheResetStartsTheTimeBaseAgainAtZero) {
    get_time_seconds();
    platform::fake::Clock().AdvanceSeconds(30.0);
    EXPECT_DOUBLE_EQ(get_time_seconds(), 30.0);
    // The fake counter goes back to its start; the time base starts again with it.
    platform::fake::Clock().Reset();
    foundation::reset_all_state();
    EXPECT_EQ(get_time_seconds(), 0.0);
    platform::fake::Clock().AdvanceSeconds(0.5);
    EXPECT_DOUBLE_EQ(get_time_seconds(), 0.5);
}

TEST_F(ClockTest, AnInjectedSourceIsReadFromItsFirstReadingAndNeverGoesBack) {
    g_source_now = 1000.0;
    foundation::set_clock_source(ReadSource);
    EXPECT_EQ(get_time_seconds(), 0.0);
    g_source_now = 1002.5;
    EXPECT_DOUBLE_EQ(get_time_seconds(), 2.5);
    g_source_now = 1001.0;  // a source that steps back: the time base holds
    EXPECT_DOUBLE_EQ(get_time_seconds(), 2.5);
    g_source_now = 1004.0;
    EXPECT_DOUBLE_EQ(get_time_seconds(), 4.0);
    // The reset puts the platform's counter back as the source.
    foundation::reset_all_state();
    EXPECT_EQ(get_time_seconds(), 0.0);
    g_source_now = 2000.0;
    platform::fake::Clock().AdvanceSeconds(0.25);
    EXPECT_DOUBLE_EQ(get_time_seconds(), 0.25);
}

// A scripted run's fixed step: the time base is the frames shown over the
// rate, however much wall time passes between them.
TEST_F(ClockTest, OnTheFixedStepTheTimeBaseCountsFramesWhateverTheWallTime) {
    struct Case {
        int rate;
        double wall_gaps[4];  // seconds of wall time before each frame's advance
    } cases[] = {{60, {0.0, 0.5, 3.0, 0.001}}, {30, {2.0, 0.0, 0.0, 0.2}}, {1000, {0.1, 0.1, 0.1, 0.1}}};
    for (const Case& c : cases) {
        foundation::reset_all_state();
        win::SetFixedStep(c.rate);
        // It starts at one period: the first frame already has a time.
        EXPECT_DOUBLE_EQ(get_time_seconds(), 1.0 / c.rate) << c.rate;
        for (int frame = 0; frame < 4; ++frame) {
            platform::fake::Clock().AdvanceSeconds(c.wall_gaps[frame]);
            const double before = get_time_seconds();
            win::AdvanceFixedStep();
            EXPECT_NEAR(get_time_seconds() - before, 1.0 / c.rate, 1e-12) << c.rate << " frame " << frame;
        }
        EXPECT_DOUBLE_EQ(get_time_seconds(), 5.0 / c.rate) << c.rate;
        EXPECT_EQ(get_time_milliseconds(), uint32_t(5000 / c.rate)) << c.rate;
    }
    // Off again: the platform's counter is the source once more.
    win::SetFixedStep(0);
    foundation::reset_all_state();
    EXPECT_EQ(get_time_seconds(), 0.0);
    win::AdvanceFixedStep();
    platform::fake::Clock().AdvanceSeconds(0.75);
    EXPECT_DOUBLE_EQ(get_time_seconds(), 0.75);
    EXPECT_EQ(get_time_milliseconds(), 750u);
}

// Three resets of this test program's own, on two layers: each notes its name
// when it runs.
std::vector<std::string> g_ran;
void NoteUpper() { g_ran.push_back("test.upper"); }
void NoteLowerA() { g_ran.push_back("test.lower_a"); }
void NoteLowerB() { g_ran.push_back("test.lower_b"); }
const foundation::StateReset kLowerB("test.lower_b", foundation::kMediaLayer, NoteLowerB);
const foundation::StateReset kUpper("test.upper", foundation::kAppLayer, NoteUpper);
const foundation::StateReset kLowerA("test.lower_a", foundation::kMediaLayer, NoteLowerA);

using StateReset = testsupport::FakePlatformTest;

TEST_F(StateReset, ResetsRunFromTheHighestLayerDownAndByNameWithinALayer) {
    g_ran.clear();
    foundation::reset_all_state();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"test.upper", "test.lower_a", "test.lower_b"}));
    const std::vector<std::string> names = foundation::registered_state_resets();
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("test.upper"), at("test.lower_a"));
    EXPECT_LT(at("test.lower_b"), at("foundation.clock"));
    EXPECT_LT(at("foundation.clock"), long(names.size()));
}

TEST_F(StateReset, OneResetRunsByItsNameAndAnUnknownNameIsRefused) {
    g_source_now = 10.0;
    foundation::set_clock_source(ReadSource);
    get_time_seconds();
    g_source_now = 12.0;
    EXPECT_DOUBLE_EQ(get_time_seconds(), 2.0);
    EXPECT_TRUE(foundation::reset_state("foundation.clock"));
    EXPECT_FALSE(foundation::reset_state("foundation.no_such_state"));
    foundation::set_clock_source(ReadSource);
    EXPECT_EQ(get_time_seconds(), 0.0);
}

}  // namespace
