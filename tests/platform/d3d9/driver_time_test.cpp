// The drawing thread's CPU told apart: samples taken while a thread is
// marked inside the driver against the others.
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "platform/d3d9/driver_time.h"

namespace {

using namespace win;

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Keeps the thread busy for `seconds` of its own CPU time.
void Spin(double seconds) {
    volatile double x = 0;
    const double until = ThreadCpuSeconds() + seconds;
    while (ThreadCpuSeconds() < until)
        for (int i = 0; i < 1000; ++i) x = x + 1;
}

TEST(DriverTime, TheMarkHoldsOnlyInsideACall) {
    EXPECT_EQ(drivertime::t_in_driver, 0);
    EXPECT_EQ(drivertime::Call([](int a) { return drivertime::t_in_driver * 10 + a; }, 3), 13);
    EXPECT_EQ(drivertime::t_in_driver, 0);
}

TEST(DriverTime, SamplesFindTheThreadInsideTheDriverForItsShareOfTheTime) {
    bool started = false;
    drivertime::Samples inside, outside, other_thread;
    // A thread of its own: the sampler stays with the thread that starts it.
    std::thread([&] {
        started = drivertime::StartSampling();
        if (!started) return;
        drivertime::TakeSamples();
        {
            drivertime::InDriver in;
            Spin(0.3);
        }
        inside = drivertime::TakeSamples();
        Spin(0.1);
        outside = drivertime::TakeSamples();
    }).join();
    if (!started) GTEST_SKIP() << "no per-thread CPU sampling here";
    // About one sample a millisecond of the thread's CPU time.
    EXPECT_GE(inside.driver, 150u);
    EXPECT_LE(inside.other, 5u);
    EXPECT_GE(outside.other, 50u);
    EXPECT_EQ(outside.driver, 0u);
    // The main thread's time is not sampled: its 0.1 s would give about 100
    // samples. A few may still come from the sampled thread's own end (its
    // timer's last signals, later on a busy machine).
    Spin(0.1);
    other_thread = drivertime::TakeSamples();
    EXPECT_LE(other_thread.driver + other_thread.other, 10u);
    // Only once a process.
    EXPECT_FALSE(drivertime::StartSampling());
}

}  // namespace
