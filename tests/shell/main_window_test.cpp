/*
 * Sends Windows messages to the main window and checks how they change the shared shell state, the
 * settings and the running processes. A message is first offered to the top process, whose handler
 * lets it through with TRUE or stops it with FALSE; what passes reaches the window's own handling.
 * The fixture creates the window in windowed mode, and the full-screen tests change that flag
 * before they send anything. Posted messages, as in the closing sequence, have to be fetched and
 * dispatched by the test itself.
 */
#include <string>

#include "shell/frame_step.h"
#include "shell/game_settings.h"
#include "shell/main_window.h"
#include "shell/pending_services.h"
#include "shell/shell_state.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;
namespace P = shell::pending;

class MainWindowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Both flags are in place before the window is created, so its messages already find an
        // application and a device.
        P::pending_state().d3d_application = true;
        P::pending_state().device = true;
        hwnd_ = shell::create_main_window();
        ASSERT_NE(hwnd_, nullptr);
        shell::shell_state().main_window = hwnd_;
        shell::shell_state().windowed = 1;
    }
    // SendMessageA returns only after the window procedure has run, so the state can be checked
    // right after it.
    LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(hwnd_, msg, wp, lp); }
    void Type(const std::string& text) {
        // Going through unsigned char keeps bytes above 0x7F from being sign-extended into a huge
        // WPARAM.
        for (unsigned char c : text) Send(WM_CHAR, c);
    }
    HWND hwnd_ = nullptr;
};

TEST_F(MainWindowTest, ASecondWindowIsRefused) {
    EXPECT_EQ(shell::create_main_window(), nullptr);
}

// Space while paused lifts the pause and requests a single step. The next frame then runs with the
// fixed step time and sets the pause again.
TEST_F(MainWindowTest, PauseTogglesAndSpaceStepsOneFrame) {
    auto& s = shell::shell_state();
    EXPECT_EQ(Send(WM_KEYDOWN, VK_PAUSE), 0);
    EXPECT_EQ(s.paused, 1);
    EXPECT_EQ(Send(WM_KEYDOWN, VK_SPACE), 0);
    EXPECT_EQ(s.paused, 0);
    EXPECT_EQ(shell::frame_clock().single_step, 1);
    // Creating the process is enough to have it take part in frames and messages; it is not
    // registered separately.
    auto* p = new TestProcess("A");
    shell::frame_step(1);
    EXPECT_DOUBLE_EQ(p->updates.at(0), shell::kSingleStepFrameTime);
    EXPECT_EQ(s.paused, 1);  // stays paused
    Send(WM_KEYDOWN, VK_PAUSE);
    EXPECT_EQ(s.paused, 0);
    Send(WM_KEYDOWN, VK_SPACE);  // not paused: nothing
    EXPECT_EQ(shell::frame_clock().single_step, 0);
}

// Words are compared with the end of the typed text, ignoring case, so "xyzhello" matches "HELLO".
// typed_word_matches only looks, while typed_word_entered empties the buffer on a match.
TEST_F(MainWindowTest, TypedWords) {
    Type("xyzhello");
    EXPECT_TRUE(shell::typed_word_matches("HELLO", 0));
    EXPECT_TRUE(shell::typed_word_entered("HELLO"));
    EXPECT_FALSE(shell::typed_word_entered("HELLO"));  // the match emptied the buffer
    Type("abc");
    EXPECT_FALSE(shell::typed_word_entered("xabc"));  // longer than the text: no match, text kept
    EXPECT_TRUE(shell::typed_word_matches("abc", 0));
    // A null word matches nothing but still empties the buffer, as the next check shows.
    EXPECT_FALSE(shell::typed_word_entered(nullptr));
    EXPECT_FALSE(shell::typed_word_matches("abc", 0));
    // The 80th character drops the oldest one.
    Type("q" + std::string(78, 'a') + "z");
    EXPECT_FALSE(shell::typed_word_matches(("q" + std::string(78, 'a') + "z").c_str(), 0));
    EXPECT_TRUE(shell::typed_word_matches((std::string(78, 'a') + "z").c_str(), 0));
}

TEST_F(MainWindowTest, AClickThatActivatesIsNotPassedOn) {
    auto* p = new TestProcess("A");
    int clicks = 0;
    p->on_message = [&](HWND, UINT m, WPARAM, LPARAM) {
        if (m == WM_LBUTTONDOWN) ++clicks;
        return TRUE;
    };
    // Activation by mouse makes the window swallow the next button press, and only that one; the
    // second press arrives.
    Send(WM_ACTIVATE, WA_CLICKACTIVE);
    Send(WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_EQ(clicks, 0);
    Send(WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_EQ(clicks, 1);
}

TEST_F(MainWindowTest, TopProcessConsumingAMessageStopsIt) {
    auto* p = new TestProcess("A");
    p->on_message = [](HWND, UINT m, WPARAM, LPARAM) { return m == WM_CLOSE ? FALSE : TRUE; };
    Send(WM_CLOSE);
    EXPECT_TRUE(IsWindow(hwnd_));
    p->on_message = nullptr;
    // With no handler in the way, the close leads to a posted message, so the window still exists
    // until that is dispatched.
    Send(WM_CLOSE);  // asks the (not yet built) in-game confirmation, which posts 1034
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    while (m.message == WM_PAINT) ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, shell::kMsgQuitNow);
    // Dispatching it destroys the window, sets quitting and posts WM_QUIT, which is fetched below.
    DispatchMessageA(&m);
    EXPECT_FALSE(IsWindow(hwnd_));
    EXPECT_EQ(shell::shell_state().quitting, 1);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
}

// One row of the table: the first three numbers are set or sent, the last three are expected
// afterwards.
struct ActivationCase {
    const char* what;
    int windowed, pause_inactive, active;
    int expect_active, expect_paused, expect_safety_pause;
};

// WithParamInterface adds only GetParam; TestWithParam would bring in a second Test base beside
// the fixture's.
class ActivationTest : public MainWindowTest, public ::testing::WithParamInterface<ActivationCase> {};

// Losing the focus pauses the game, except in a window with PauseInactive off. There it stays
// active and SafetyPause becomes 1, recording that it ran in the background.
TEST_P(ActivationTest, PausesAndRemembersTheBackgroundState) {
    const ActivationCase& c = GetParam();
    shell::shell_state().windowed = c.windowed;
    shell::game_settings().PauseInactive = c.pause_inactive;
    Send(WM_ACTIVATEAPP, c.active);
    EXPECT_EQ(shell::shell_state().active, c.expect_active) << c.what;
    EXPECT_EQ(shell::shell_state().paused, c.expect_paused) << c.what;
    EXPECT_EQ(shell::game_settings().SafetyPause, c.expect_safety_pause) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ActivationTest,
    ::testing::Values(ActivationCase{"windowed, runs in the background", 1, 0, 0, 1, 0, 1},
                      ActivationCase{"windowed, pauses when inactive", 1, 1, 0, 0, 1, 0},
                      ActivationCase{"windowed, activated", 1, 1, 1, 1, 0, 0},
                      ActivationCase{"full screen, deactivated", 0, 0, 0, 0, 1, 0},
                      ActivationCase{"full screen, activated", 0, 0, 1, 1, 0, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(MainWindowTest, FullScreenDeactivationMinimises) {
    shell::shell_state().windowed = 0;
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_TRUE(IsIconic(hwnd_));
    Send(WM_ACTIVATEAPP, 1);
    EXPECT_EQ(shell::shell_state().active, 1);
}

TEST_F(MainWindowTest, FullScreenRefusesSystemCommandsButClose) {
    shell::shell_state().windowed = 0;
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_MINIMIZE), 0);
    EXPECT_FALSE(IsIconic(hwnd_));
    // The screen saver command is answered with 0 as well, so it does not start over a full-screen
    // game.
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
    auto* p = new TestProcess("A");
    int closes = 0;
    p->on_message = [&](HWND, UINT m, WPARAM, LPARAM) {
        if (m != WM_CLOSE) return TRUE;
        ++closes;
        // Stopping the message here keeps the window alive, so the test counts the close without
        // starting the quit sequence.
        return FALSE;  // holds the close
    };
    Send(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_EQ(closes, 1);  // the close command went through as WM_CLOSE
}

}  // namespace
}  // namespace shelltest
