/*
 * Checks a message phase that covers the phase below it, shows its lines while active and leaves
 * on a key, click or pad button. The fixture builds a top-level stage with one ordinary phase, and
 * each test pushes the message over it. Presses are queued first and take effect when input_pass()
 * runs, after which the tests read the shared event log, the sound list and the open and active
 * states. Reading the log with take() also empties it, so a call whose result is dropped marks the
 * start of what is compared.
 */
#include <gtest/gtest.h>

#include "rlib/phase_message.h"
#include "tests/rlib/phase_fixture.h"

namespace phase_test {
namespace {

using namespace common::phase;
using P = press_t;

class ModalMessage : public PhaseTest {
protected:
    // The message goes onto the fixture's stage with the keyboard as its opening device. Without
    // on_dismiss it falls back to its own close behaviour, which plays a sound.
    std::shared_ptr<show_modal_message_t> message(std::vector<basic_string_t<char>> lines,
                                                  input_callable_t on_dismiss = nullptr) {
        return pre_shared_make<show_modal_message_t>(
            stage, device::keyboard, "ep",
            show_modal_message_t::settings_t{std::move(lines), std::move(on_dismiss)}, false);
    }
    void SetUp() override {
        PhaseTest::SetUp();
        // The last two rows of kWaysOut press pad buttons, so a pad has to count as present.
        shell::shell_state().pad_available = 1;
        stage = top("T");
        below = push(stage, "below");
    }
    void TearDown() override {
        // The fixture's own references go before the base tears down, so that they do not keep the
        // phases alive beyond it.
        below.reset();
        stage.reset();
        PhaseTest::TearDown();
    }
    std::shared_ptr<test_top_t> stage;
    std::shared_ptr<test_phase_t> below;
};

// Each row pairs a press with the device that the close or the callable must report. Both loops
// below run over the whole table.
const struct {
    const char* what;
    P press;
    device by;
} kWaysOut[] = {
    {"Return", {P::key, 28}, device::keyboard},      {"keypad Enter", {P::key, 156}, device::keyboard},
    {"Space", {P::key, 57}, device::keyboard},       {"Backspace", {P::key, 14}, device::keyboard},
    {"Escape", {P::key, 1}, device::keyboard},       {"left click", {P::mouse, 0}, device::mouse},
    {"right click", {P::mouse, 1}, device::mouse},   {"pad 0", {P::pad, 0}, device::pad},
    {"pad 1", {P::pad, 1}, device::pad},
};

TEST_F(ModalMessage, ShowsItsLinesInOrderWhileActive) {
    take();
    auto m = message({"first", "second"});
    EXPECT_TRUE(m->is_active());
    EXPECT_EQ(take(), (V{"deactivate below 1 depth 1", "show first 0", "show second 0"}));
    EXPECT_EQ(m->keep_while_active.size(), 2u);
    // Covered: the lines vanish when the mode's next update starts.
    auto cover = push(stage, "cover");
    mode->update(0.0);
    EXPECT_EQ(take(), (V{"made cover", "activate cover 1", "hide first", "hide second"}));
    // Closing the cover makes the message active again, and its lines are shown anew, in the same
    // order.
    cover->switch_to(device::pad, nullptr);
    EXPECT_EQ(take(), (V{"deactivate cover 2 depth 2", "close cover 2", "show first 0", "show second 0"}));
}

TEST_F(ModalMessage, WithoutOnDismissEveryWayOutPlaysTheCloseSoundAndUncoversThePhaseBelow) {
    for (const auto& c : kWaysOut) {
        auto m = message({"notice"});
        take();
        // The sound list keeps growing across rounds of the loop, and each way out must add
        // exactly one entry.
        g_sounds.clear();
        press(c.press);
        inputter::state_t s = input_pass();
        EXPECT_FALSE(m->is_open()) << c.what;
        // The press is used up by closing the message, so the phase just uncovered cannot react to
        // it in the same pass.
        EXPECT_FALSE(s.input_available) << c.what;
        EXPECT_EQ(g_sounds, std::vector<std::string>{"se002"}) << c.what;
        EXPECT_TRUE(below->is_active()) << c.what;
        EXPECT_EQ(take().back(), "activate below " + dev(c.by)) << c.what;
    }
}

TEST_F(ModalMessage, WithOnDismissEveryWayOutCallsItOnceWithItsDevice) {
    for (const auto& c : kWaysOut) {
        std::vector<device> calls;
        phase_t* called_on = nullptr;
        auto m = message({"notice"}, [&](phase_t& p, device by, inputter::state_t& s) {
            calls.push_back(by);
            called_on = &p;
            // Using up the input here keeps one press to one call; a callable that leaves it
            // available can be called again in the same pass.
            s.input_available = false;
            p.switch_to(by, nullptr);
        });
        press(c.press);
        input_pass();
        EXPECT_EQ(calls, std::vector<device>{c.by}) << c.what;
        EXPECT_EQ(called_on, m.get());
        EXPECT_TRUE(g_sounds.empty());
        EXPECT_FALSE(m->is_open());
    }
}

TEST_F(ModalMessage, ALeftClickOutsideTheViewportDoesNothingAndARightClickThereCancels) {
    auto m = message({"notice"});
    // The pointer is put to the right of the viewport. Only the left click depends on where it is.
    g_pointer_x = 2000;
    press({P::mouse, 0});
    input_pass();
    EXPECT_TRUE(m->is_active());
    press({P::mouse, 1});
    input_pass();
    EXPECT_FALSE(m->is_open());
}

TEST_F(ModalMessage, InputConsumedEarlierIsNotSeen) {
    auto m = message({"notice"});
    press({P::key, 28});
    // False starts the pass with the input already used up, so the queued Return has no effect.
    input_pass(false);
    EXPECT_TRUE(m->is_active());
    EXPECT_TRUE(g_sounds.empty());
}

TEST_F(ModalMessage, ACallableThatLeavesTheInputAvailableLetsTheChoiceTestRun) {
    std::vector<device> calls;
    auto m = message({}, [&](phase_t&, device by, inputter::state_t&) { calls.push_back(by); });
    press({P::key, 1});
    down({P::mouse, 0});  // Escape and a left click in one poll
    input_pass();
    // The cancel test runs first and reports the keyboard, then the choice test reports the mouse.
    // The message stays because this callable does not close it.
    EXPECT_EQ(calls, (std::vector<device>{device::keyboard, device::mouse}));
    EXPECT_TRUE(m->is_active());
}

TEST_F(ModalMessage, ACoveredMessageTakesNoInput) {
    auto m = message({"notice"});
    auto cover = push(stage, "cover");
    press({P::key, 1});
    input_pass();
    EXPECT_TRUE(m->is_open());
    EXPECT_TRUE(cover->is_active());
}

}  // namespace
}  // namespace phase_test
