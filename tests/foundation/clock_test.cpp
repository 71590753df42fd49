#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/system/clock.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/fake/virtual_clock.h"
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
