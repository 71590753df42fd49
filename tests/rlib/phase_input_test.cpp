/*
 * Tests the input helpers of the phases: the decide and cancel tests, the direction input with its
 * repeat, and the default cancel and finish callables. Presses are written straight into the
 * polled DirectInput state by the fixture, then an input pass runs and the helper under test is
 * asked what it sees. The default callables are run directly on a phase, and the fixture's log
 * shows the order of the hooks they cause. Timing comes from the virtual clock, so the repeat test
 * moves time forward by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "foundation/system/clock.h"
#include "rlib/phase_input.h"
#include "tests/rlib/phase_fixture.h"

namespace phase_test {
namespace {

using namespace common::phase;
using P = press_t;

constexpr double kPi = std::numbers::pi;

struct press_case_t {
    const char* what;
    P press;
    bool pad_available;
    int pointer_x;  // 2000: outside the game viewport
    // The device each test must report for this one press; none means that the press does not
    // count for it.
    device cancel;
    device choice;
};

TEST_F(PhaseTest, DecideAndCancelTestsReportTheDeviceOfTheNewPress) {
    // The pointer matters for one side only: a left click outside the viewport is no choice, while
    // a right click out there still cancels. Pad buttons count only while a pad is available.
    const press_case_t cases[] = {
        {"Return", {P::key, 28}, false, 500, device::none, device::keyboard},
        {"keypad Enter", {P::key, 156}, false, 500, device::none, device::keyboard},
        {"Escape", {P::key, 1}, false, 500, device::keyboard, device::none},
        {"Backspace", {P::key, 14}, false, 500, device::keyboard, device::none},
        {"Space", {P::key, 57}, false, 500, device::keyboard, device::none},
        {"left click", {P::mouse, 0}, false, 500, device::none, device::mouse},
        {"left click outside", {P::mouse, 0}, false, 2000, device::none, device::none},
        {"right click", {P::mouse, 1}, false, 500, device::mouse, device::none},
        {"right click outside", {P::mouse, 1}, false, 2000, device::mouse, device::none},
        {"pad 0", {P::pad, 0}, true, 500, device::none, device::pad},
        {"pad 1", {P::pad, 1}, true, 500, device::pad, device::none},
        {"pad 0 without a pad", {P::pad, 0}, false, 500, device::none, device::none},
        {"pad 1 without a pad", {P::pad, 1}, false, 500, device::none, device::none},
        {"another key", {P::key, 30}, false, 500, device::none, device::none},
    };
    has_cancel_input_t cancel;
    has_choice_input_t choice(mode->input_root);
    for (const auto& c : cases) {
        shell::shell_state().pad_available = c.pad_available;
        g_pointer_x = c.pointer_x;
        press(c.press);
        input_pass();  // the pointer is read again
        EXPECT_EQ(cancel.test(), c.cancel) << c.what;
        EXPECT_EQ(choice.test(), c.choice) << c.what;
    }
}

TEST_F(PhaseTest, AHeldKeyIsReportedInItsFirstPollOnly) {
    has_choice_input_t choice(mode->input_root);
    press({P::key, 28});
    EXPECT_EQ(choice.test(), device::keyboard);
    // A new poll that leaves the previous state alone, unlike press(), so the key counts as held
    // and not as newly pressed.
    new_poll();
    down({P::key, 28});
    EXPECT_EQ(choice.test(), device::none);
}

TEST_F(PhaseTest, ButtonIndicesOutOfRangeNeverCount) {
    shell::shell_state().pad_available = 1;
    // Every key and button is set as down below, so an index that was used despite being out of
    // range would be likely to report a device.
    common::phase::detail::has_ok_cancel_input_t odd(256, 300, -1, 128, 8);
    new_poll();
    DIApplication& in = *g_DIApplication;
    std::fill(std::begin(in.keys), std::end(in.keys), 0x80);
    std::fill(std::begin(in.padState.rgbButtons), std::end(in.padState.rgbButtons), 0x80);
    std::fill(std::begin(in.mouseState.rgbButtons), std::end(in.mouseState.rgbButtons), 0x80);
    EXPECT_EQ(odd.test(), device::none);
}

TEST_F(PhaseTest, QuarterTurnsRoundHalfToEven) {
    struct {
        double angle;
        int32_t direction;
    } cases[] = {
        {0.0, 0},           {kPi / 2, 1},          {kPi, 2},          {3 * kPi / 2, 3},
        {7 * kPi / 4, 0},   // 3.5 quarter turns: 4, direction 0
        {7 * kPi / 4 + 1e-6, 0},
        {3 * kPi / 4, 2},   // 1.5 goes to 2
        {kPi / 4, 0},       // 0.5 goes to 0
        {-kPi / 2, 3},      {5 * kPi / 2, 1},
    };
    // The result wraps into 0 to 3 in both directions: -1 quarter turn becomes 3, and 5 quarter
    // turns become 1.
    for (const auto& c : cases) EXPECT_EQ(has_dir_input_t<0>::quarter(c.angle), c.direction) << c.angle;
}

TEST_F(PhaseTest, ADirectionFiresOnceThenAfterTheDelayThenPerInterval) {
    g_DIApplication->repeatDelay = 0.5;
    g_DIApplication->repeatInterval = 0.1;
    auto& clock = platform::fake::Clock();
    // The global timer never goes back: move the virtual clock past what an
    // earlier test left it at, so that each advance below counts.
    const double start = get_time_seconds();
    // The step doubles until the timer passes its old value, so even a large lead from earlier
    // tests is made up in few rounds.
    for (double step = 1.0; get_time_seconds() <= start; step *= 2.0) clock.AdvanceSeconds(step);
    constexpr int kRight = 0xCD;
    has_dir_input_t<4> dir(false);
    // NaN stands for no repeat being due.
    EXPECT_TRUE(std::isnan(dir.next_repeat));
    // One frame: time moves first, then a poll with the key held or not, then the test. The pair
    // is the kind and the direction: 1 for a first press, -1 for a repeat, and 0 with direction -1
    // for nothing.
    auto step = [&](bool held, double seconds) {
        clock.AdvanceSeconds(seconds);
        new_poll();
        if (held) down({P::key, kRight});
        inputter::state_t s = input_pass();
        auto r = dir.test(s);
        return std::pair(r.kind, r.direction);
    };
    using R = std::pair<int32_t, int32_t>;
    EXPECT_EQ(step(true, 0.0), R(0, -1));  // held when the phase was made: not armed
    EXPECT_EQ(step(true, 1.0), R(0, -1));
    EXPECT_EQ(step(false, 0.0), R(0, -1));  // released: armed
    EXPECT_EQ(step(true, 0.0), R(1, 1));    // right is a quarter turn
    EXPECT_EQ(step(true, 0.25), R(0, -1));
    // 0.25 + 0.3 = 0.55 seconds since the press, past the delay of 0.5. From here the shorter
    // interval counts: 0.05 is too early, and 0.05 + 0.06 = 0.11 is past 0.1.
    EXPECT_EQ(step(true, 0.3), R(-1, 1));   // past the delay
    EXPECT_EQ(step(true, 0.05), R(0, -1));
    EXPECT_EQ(step(true, 0.06), R(-1, 1));  // past one interval
    EXPECT_EQ(step(false, 0.0), R(0, -1));
    // Letting go for one poll arms it again, so this is a first press and not a repeat.
    EXPECT_EQ(step(true, 0.0), R(1, 1));
}

TEST_F(PhaseTest, ADirectionNeedsAvailableInputAndItsModifiers) {
    constexpr int kUp = 0xC8, kShift = 0x2A;
    has_dir_input_t<4> plain(false), shifted(true);
    EXPECT_EQ(plain.sources[0], 0x10000);
    EXPECT_EQ(shifted.sources[1], 1);
    new_poll();
    input_pass();
    // A direction must be seen released once before it can fire, so both are tested with nothing
    // down.
    plain.test(frame_state());
    shifted.test(frame_state());  // both armed
    new_poll();
    down({P::key, kUp});
    inputter::state_t s = input_pass();
    inputter::state_t consumed = s;
    consumed.input_available = false;
    // Unavailable input reports nothing but does not use up the press: the same poll still fires
    // below, once the state allows input.
    EXPECT_EQ(plain.test(consumed).kind, 0);
    EXPECT_EQ(shifted.test(s).kind, 0);  // Shift not held
    auto r = plain.test(s);
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.direction, 0);
    new_poll();
    down({P::key, kUp});
    down({P::key, kShift});
    s = input_pass();
    EXPECT_EQ(shifted.test(s).kind, 1);
    EXPECT_EQ(plain.test(s).kind, 0);  // Shift held: released for the plain one
}

TEST_F(PhaseTest, TheDefaultCancelPlaysConsumesAndClosesThePhaseAndThoseAboveIt) {
    auto t = top("T");
    auto a = push(t, "A");
    auto b = push(t, "B");
    auto c = push(t, "C");
    take();
    inputter::state_t s = frame_state();
    // Aimed at B, the middle phase, to show that C above it closes as well.
    make_default_cancel()(*b, device::pad, s);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se002"});
    EXPECT_FALSE(s.input_available);
    // Only C was active, so only C is deactivated. The depth of 1 shows that B and C had already
    // left the stack by then, and A is activated last.
    EXPECT_EQ(take(), (V{"deactivate C 2 depth 1", "close C 2", "close B 2", "activate A 2"}));
}

TEST_F(PhaseTest, TheDefaultFinishPlaysConsumesAndEndsTheStage) {
    auto t = top("T");
    auto a = push(t, "A");
    // Drops the test's own pointer, so the "~T" at the end of the log shows that finishing the
    // stage released it.
    t.reset();
    take();
    inputter::state_t s = frame_state();
    make_default_finish()(*a, device::mouse, s);
    EXPECT_EQ(g_sounds, std::vector<std::string>{"se001"});
    EXPECT_FALSE(s.input_available);
    // The stage is asked for its successor after the phase has closed, and is destroyed since it
    // offers none.
    EXPECT_EQ(take(), (V{"deactivate A 0 depth 0", "close A 0", "next T 0", "~T"}));
}

TEST_F(PhaseTest, ADefaultCallableWithoutASoundPlaysNothing) {
    auto t = top("T");
    auto a = push(t, "A");
    auto b = push(t, "B");
    inputter::state_t s = frame_state();
    // Without a sound name play_se is not called, but the phase still closes, so the one below it
    // becomes active.
    make_default_cancel("")(*b, device::keyboard, s);
    EXPECT_TRUE(g_sounds.empty());
    EXPECT_TRUE(a->is_active());
}

}  // namespace
}  // namespace phase_test
