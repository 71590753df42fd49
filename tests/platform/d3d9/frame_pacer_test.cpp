#include "platform/d3d9/frame_pacer.h"

#include <gtest/gtest.h>

namespace {

using win::d3d9core::FramePacer;

constexpr int64_t kMs = 1000000;

TEST(FramePacer, WaitsForGridTimesAndNeverDrifts) {
    FramePacer p;
    p.SetRate(50);  // 20 ms
    ASSERT_EQ(p.period_ns(), 20 * kMs);
    EXPECT_EQ(p.Next(1000 * kMs), 0);  // the first frame starts the grid
    // Short frames wait for start + k * period, whatever the work took.
    EXPECT_EQ(p.Next(1003 * kMs), 1020 * kMs);
    EXPECT_EQ(p.Next(1020 * kMs + 300000), 1040 * kMs);  // a sleep that woke late does not shift the grid
    EXPECT_EQ(p.Next(1059 * kMs), 1060 * kMs);
}

TEST(FramePacer, LateFrameGoesAtOnceAndTheNextStaysOnTheGrid) {
    FramePacer p;
    p.SetRate(50);
    p.Next(0);
    EXPECT_EQ(p.Next(5 * kMs), 20 * kMs);
    // 27 ms of work: past 40, presented at once; the next waits for 80, not
    // for 60 (early) nor 107 (drift).
    EXPECT_EQ(p.Next(67 * kMs), 0);
    EXPECT_EQ(p.Next(70 * kMs), 80 * kMs);
}

TEST(FramePacer, UnknownRateIsSixtyAndRestartTakesANewGrid) {
    FramePacer p;
    p.SetRate(0);
    EXPECT_EQ(p.period_ns(), 1000000000 / 60);
    p.Next(0);
    p.Restart();
    EXPECT_EQ(p.Next(7 * kMs), 0);
    EXPECT_EQ(p.Next(8 * kMs), 7 * kMs + p.period_ns());
}

}  // namespace
