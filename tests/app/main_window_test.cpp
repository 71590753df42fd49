/*
 * Drives the application's main window with messages and checks what they change: the shell's
 * pause and active state, the messages that reach a process, the input devices, and the music and
 * sounds. A base fixture creates the window on the fake platform, and a second one adds the input
 * object on top of it. Sent messages have been handled by the time the call returns, so the checks
 * follow directly. Posted messages and timers need the queue to be drained first, and timers also
 * need the virtual clock moved on.
 */
#include <string>

#include "app/frame_step.h"
#include "app/main_window.h"
#include "contracts/menus.h"
#include "media/input/di_application.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "media/sound/sound_names.h"
#include "platform/dinput/fake/fake_input.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/fake/virtual_clock.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/support/fake_application.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;

class MainWindowTest : public ShellTest {
protected:
    // A failed ASSERT here makes gtest skip the test body, so tests may use hwnd_ without checking
    // it for null.
    void SetUp() override {
        ShellTest::SetUp();
        testsupport::MakeFakeDevice();
        hwnd_ = app::create_main_window();
        ASSERT_NE(hwnd_, nullptr);
        shell::shell_state().main_window = hwnd_;
        // Windowed is the starting state; tests of full screen set this to 0 themselves before
        // sending anything.
        shell::shell_state().windowed = 1;
    }
    LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(hwnd_, msg, wp, lp); }
    // The loop variable is unsigned so that a character above 127 reaches WPARAM as 128 to 255 and
    // is not sign-extended.
    void Type(const std::string& text) {
        for (unsigned char c : text) Send(WM_CHAR, c);
    }
    HWND hwnd_ = nullptr;
};

// SetUp has already made the first window, so this call is the second one.
TEST_F(MainWindowTest, ASecondWindowIsRefused) {
    EXPECT_EQ(app::create_main_window(), nullptr);
}

TEST_F(MainWindowTest, TheWindowSetsNoUpperSizeLimit) {
    bool seen = false;
    // The call log is searched because the limits were set while SetUp created the window, before
    // the test body began. 2147483647 is the 0x7FFFFFFF expected below.
    for (const std::string& call : platform::fake::Windows().calls())
        seen = seen || call == "SizeLimits 1x1-2147483647x2147483647";
    EXPECT_TRUE(seen);
    MINMAXINFO info{};
    EXPECT_EQ(Send(WM_GETMINMAXINFO, 0, LPARAM(reinterpret_cast<intptr_t>(&info))), 0);
    EXPECT_EQ(info.ptMaxSize.x, 0x7FFFFFFF);
    EXPECT_EQ(info.ptMaxTrackSize.y, 0x7FFFFFFF);
}

// Space during a pause lifts the pause and arms single_step. The next frame_step then updates with
// the fixed step time instead of the measured one and restores the pause.
TEST_F(MainWindowTest, PauseTogglesAndSpaceStepsOneFrame) {
    auto& s = shell::shell_state();
    EXPECT_EQ(Send(WM_KEYDOWN, VK_PAUSE), 0);
    EXPECT_EQ(s.paused, 1);
    EXPECT_EQ(Send(WM_KEYDOWN, VK_SPACE), 0);
    EXPECT_EQ(s.paused, 0);
    EXPECT_EQ(app::frame_clock().single_step, 1);
    // Constructing the process is enough for frame_step to update it; at(0) throws if no update
    // arrived.
    auto* p = new TestProcess("A");
    app::frame_step(1);
    EXPECT_DOUBLE_EQ(p->updates.at(0), app::kSingleStepFrameTime);
    EXPECT_EQ(s.paused, 1);  // stays paused
    Send(WM_KEYDOWN, VK_PAUSE);
    EXPECT_EQ(s.paused, 0);
    Send(WM_KEYDOWN, VK_SPACE);  // not paused: nothing
    EXPECT_EQ(app::frame_clock().single_step, 0);
}

TEST_F(MainWindowTest, PointerFollowsMouseMoves) {
    int x = 0, y = 0;
    EXPECT_FALSE(app::main_window_pointer(&x, &y));  // not moved yet
    // The low word carries -3 as 0xFFFD. The window has to read it back as a signed 16-bit value,
    // or x would come out as 65533.
    Send(WM_MOUSEMOVE, 0, win::MAKELPARAM(win::WORD(win::SHORT(-3)), 40));
    ASSERT_TRUE(app::main_window_pointer(&x, &y));
    EXPECT_EQ(x, -3);  // left of the client area
    EXPECT_EQ(y, 40);
}

// Words are compared with the end of the typed text, ignoring case, so the leading "xyz" does no
// harm. typed_word_matches leaves the text alone, while typed_word_entered empties it on a match.
TEST_F(MainWindowTest, TypedWords) {
    Type("xyzhello");
    EXPECT_TRUE(app::typed_word_matches("HELLO", 0));
    EXPECT_TRUE(app::typed_word_entered("HELLO"));
    EXPECT_FALSE(app::typed_word_entered("HELLO"));  // the match emptied the buffer
    Type("abc");
    EXPECT_FALSE(app::typed_word_entered("xabc"));  // longer than the text: no match, text kept
    EXPECT_TRUE(app::typed_word_matches("abc", 0));
    // A null word matches nothing but still empties the buffer, which is why "abc" is gone on the
    // next line.
    EXPECT_FALSE(app::typed_word_entered(nullptr));
    EXPECT_FALSE(app::typed_word_matches("abc", 0));
    // The 80th character drops the oldest one.
    Type("q" + std::string(78, 'a') + "z");
    // The text is 1 + 78 + 1 = 80 characters and the buffer keeps the newest 79. The whole string
    // therefore fails, and the same string without its "q" matches.
    EXPECT_FALSE(app::typed_word_matches(("q" + std::string(78, 'a') + "z").c_str(), 0));
    EXPECT_TRUE(app::typed_word_matches((std::string(78, 'a') + "z").c_str(), 0));
}

// Text being composed by the input method is dropped when the window is
// activated and when message 1045 asks for it; with nothing composed nothing
// is done, and under the disguise it stays.
TEST_F(MainWindowTest, TheInputMethodsCompositionIsClosedOnActivationAnd1045) {
    auto& ws = platform::fake::Windows();
    // Counts over the whole call log, so the expected numbers below are running totals and not the
    // closes since the last check.
    auto closes = [&ws] {
        int n = 0;
        for (const std::string& c : ws.calls()) n += c == "CloseTextComposition";
        return n;
    };
    Send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(closes(), 0) << "nothing composed, nothing closed";
    ws.composition_open = true;
    Send(WM_ACTIVATE, WA_ACTIVE);
    EXPECT_EQ(closes(), 1);
    EXPECT_FALSE(ws.composition_open);
    // Opened again because the close before it cleared the flag; otherwise 1045 would find nothing
    // to close.
    ws.composition_open = true;
    EXPECT_EQ(Send(1045), 1);
    EXPECT_EQ(closes(), 2);
    ws.composition_open = true;
    contracts::menus_seam::SetDisguiseActive(true);
    Send(1045);
    Send(WM_ACTIVATE, WA_ACTIVE);
    // The disguise is switched by a free-standing call and not by the fixture, so the test puts it
    // back itself.
    contracts::menus_seam::SetDisguiseActive(false);
    EXPECT_EQ(closes(), 2) << "the disguise keeps it";
    EXPECT_TRUE(ws.composition_open);
    ws.composition_open = false;
}

// The activation by mouse swallows one click and is then used up: the first button press stays
// hidden from the process, the second reaches it.
TEST_F(MainWindowTest, AClickThatActivatesIsNotPassedOn) {
    auto* p = new TestProcess("A");
    int clicks = 0;
    p->on_message = [&](HWND, UINT m, WPARAM, LPARAM) {
        if (m == WM_LBUTTONDOWN) ++clicks;
        return TRUE;
    };
    Send(WM_ACTIVATE, WA_CLICKACTIVE);
    Send(WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_EQ(clicks, 0);
    Send(WM_LBUTTONDOWN, MK_LBUTTON);
    EXPECT_EQ(clicks, 1);
}

TEST_F(MainWindowTest, TopProcessConsumingAMessageStopsIt) {
    // The menus' stand-in counts the quit confirmation as confirmed.
    contracts::install_menus(nullptr);
    auto* p = new TestProcess("A");
    // A handler returning FALSE stops the message before the window acts on it, and TRUE lets it
    // go on. Here just WM_CLOSE is held, so the window survives.
    p->on_message = [](HWND, UINT m, WPARAM, LPARAM) { return m == WM_CLOSE ? FALSE : TRUE; };
    Send(WM_CLOSE);
    EXPECT_TRUE(IsWindow(hwnd_));
    p->on_message = nullptr;
    Send(WM_CLOSE);  // asks the (not yet built) in-game confirmation, which posts 1034
    MSG m;
    // Peeking returns at once on an empty queue, so a quit message that was not posted fails the
    // test instead of hanging it.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    while (m.message == WM_PAINT) ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, app::kMsgQuitNow);
    // Handling the quit message destroys the window, marks the shell as quitting and leaves
    // WM_QUIT in the queue for the check below.
    DispatchMessageA(&m);
    EXPECT_FALSE(IsWindow(hwnd_));
    EXPECT_EQ(shell::shell_state().quitting, 1);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
}

// One row of the activation table: the window mode, the setting and the WM_ACTIVATEAPP flag go in,
// and the expect_ fields are compared afterwards. The text is printed when a check fails.
struct ActivationCase {
    const char* what;
    int windowed, pause_inactive, active;
    int expect_active, expect_paused, expect_safety_pause;
};

// WithParamInterface is used because the fixture already brings in testing::Test through its base;
// TestWithParam would add a second one.
class ActivationTest : public MainWindowTest, public ::testing::WithParamInterface<ActivationCase> {};

// Windowed with PauseInactive 0, a deactivation leaves active at 1 and paused at 0 and sets
// SafetyPause to 1. In full screen the same setting does not help: active drops to 0 and paused
// becomes 1.
TEST_P(ActivationTest, PausesAndRemembersTheBackgroundState) {
    const ActivationCase& c = GetParam();
    shell::shell_state().windowed = c.windowed;
    shell::game_settings().PauseInactive = c.pause_inactive;
    Send(WM_ACTIVATEAPP, c.active);
    EXPECT_EQ(shell::shell_state().active, c.expect_active) << c.what;
    EXPECT_EQ(shell::shell_state().paused, c.expect_paused) << c.what;
    EXPECT_EQ(shell::game_settings().SafetyPause, c.expect_safety_pause) << c.what;
}

// Cases are named by index, such as "case0", because the descriptions contain spaces and commas,
// which gtest does not accept in test names.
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
    EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
    auto* p = new TestProcess("A");
    int closes = 0;
    // Holding WM_CLOSE here keeps the quit confirmation from starting, so the test just counts
    // that the command arrived.
    p->on_message = [&](HWND, UINT m, WPARAM, LPARAM) {
        if (m != WM_CLOSE) return TRUE;
        ++closes;
        return FALSE;  // holds the close
    };
    Send(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_EQ(closes, 1);  // the close command went through as WM_CLOSE
}

// ---- input and music ----

class MainWindowInputTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
        app_ = g_DIApplication;
        ASSERT_EQ(app_->SetMouseDevice(hwnd_, 6), S_OK);
        ASSERT_EQ(app_->SetKeyboardDevice(hwnd_, 6), S_OK);
        shell::shell_state().input_application = app_;
        // Cleared after the devices are set, so that a later 1 comes from the message under test.
        app_->mouseButtonChanged = 0;
    }
    // Runs for every input test, including those that made no music or sound and the one that has
    // already destroyed the input object. Music goes before DirectSound, the reverse of the order
    // in which they are created.
    void TearDown() override {
        DIApplication::Destroy();
        Music_Destroy();
        DirectSound::Destroy();
        MainWindowTest::TearDown();
    }
    platform::fake::FakeInput& fake() { return platform::fake::Input(); }
    // A total since the fake began counting; tests take the difference from an earlier reading.
    int Acquires() {
        return fake().calls(win::backend::DeviceKind::Keyboard, win::backend::DeviceOp::Acquire);
    }
    // A poll acquires the keyboard again when it was released: whether it had to.
    bool KeyboardAcquired() {
        int before = Acquires();
        app_->Poll(kInputKeyboard);
        return Acquires() == before;
    }
    // The left button held on the system; a refresh reads it into the raw mouse.
    void HoldLeftButton(bool down) { fake().SetMouseButton(VK_LBUTTON, down); }
    // Both signs are needed: the pressed bit 0x80 in the raw mouse and the change flag. Holding
    // the button on the fake system alone sets neither.
    bool Refreshed() { return app_->rawMouse->rgbButtons[0] == 0x80 && app_->mouseButtonChanged == 1; }
    // Runs the timers due after `ms` milliseconds of the virtual clock.
    void Pump(int ms) {
        // Dividing by 1000.0 keeps the fraction; with integers, 5 ms would become 0 seconds.
        platform::fake::Clock().AdvanceSeconds(ms / 1000.0);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    DIApplication* app_ = nullptr;
};

TEST_F(MainWindowInputTest, ActivationSetsTheAcquisitionAndRefreshesWhenActive) {
    shell::game_settings().PauseInactive = 1;
    HoldLeftButton(true);
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(KeyboardAcquired());
    EXPECT_FALSE(Refreshed());
    // Read after KeyboardAcquired, whose own poll has just added an acquire that must not be
    // counted.
    int before = Acquires();
    Send(WM_ACTIVATEAPP, 1);
    EXPECT_EQ(Acquires() - before, 1);
    EXPECT_TRUE(Refreshed());
    EXPECT_TRUE(KeyboardAcquired());
}

TEST_F(MainWindowInputTest, MenuLoopPausesReleasesInputAndRefreshesAfter) {
    auto& s = shell::shell_state();
    EXPECT_EQ(Send(WM_ENTERMENULOOP), 0);
    EXPECT_EQ(s.paused, 1);
    EXPECT_FALSE(KeyboardAcquired());
    // Pressed while the menu loop has the input released, so the state can come in just through
    // the refresh on leaving.
    HoldLeftButton(true);
    EXPECT_EQ(Send(WM_EXITMENULOOP), 0);
    EXPECT_EQ(s.paused, 0);
    EXPECT_TRUE(Refreshed());
}

TEST_F(MainWindowInputTest, ReacquireMessageWaitsForTheActiveApplication) {
    DIApplication::SetAcquire(kInputAll, false);
    shell::shell_state().active = 0;
    int before = Acquires();
    HoldLeftButton(true);
    EXPECT_EQ(Send(app::kMsgReacquireInput), 0);
    Pump(5);
    Pump(20);  // due, but the application is not active
    EXPECT_EQ(Acquires(), before);
    EXPECT_FALSE(Refreshed());
    shell::shell_state().active = 1;
    // The timer outlived the inactive spell, so the request is carried out on a later tick without
    // being sent again.
    Pump(11);
    EXPECT_EQ(Acquires() - before, 1);
    EXPECT_TRUE(Refreshed());
    EXPECT_TRUE(KeyboardAcquired());
    Pump(50);  // the timer has stopped
    EXPECT_EQ(Acquires() - before, 1);
}

TEST_F(MainWindowInputTest, RawInputGoesToTheInputObjectOnly) {
    auto* p = new TestProcess("A");
    int raw_seen = 0;
    p->on_message = [&](HWND, UINT m, WPARAM, LPARAM) {
        if (m == WM_INPUT) ++raw_seen;
        return TRUE;
    };
    HRAWINPUT record = fake().Mouse(3, -4, RI_MOUSE_LEFT_BUTTON_DOWN);
    EXPECT_EQ(Send(WM_INPUT, 0, reinterpret_cast<LPARAM>(record)), 1);
    EXPECT_EQ(app_->rawMouse->lX, 3);
    EXPECT_EQ(app_->rawMouse->lY, -4);
    EXPECT_EQ(app_->rawMouse->rgbButtons[0], 0x80);
    EXPECT_EQ(app_->mouseButtonChanged, 1);
    EXPECT_EQ(raw_seen, 0);
    // Without an input object the message goes on.
    DIApplication::Destroy();
    // The shell state holds its own copy of the pointer, which would otherwise still name the
    // destroyed object.
    shell::shell_state().input_application = nullptr;
    Send(WM_INPUT, 0, reinterpret_cast<LPARAM>(fake().Mouse(1, 1)));
    EXPECT_EQ(raw_seen, 1);
}

TEST_F(MainWindowInputTest, ActivatingClickIsSwallowedAfterARefresh) {
    Send(WM_ACTIVATE, WA_CLICKACTIVE);
    // Both signs of a refresh are wiped after the activation, so that Refreshed() below can be
    // true through the click alone.
    app_->mouseButtonChanged = 0;
    app_->rawMouse->rgbButtons[0] = 0;
    HoldLeftButton(true);
    EXPECT_EQ(Send(WM_LBUTTONDOWN, MK_LBUTTON), 0);
    EXPECT_TRUE(Refreshed());
}

TEST_F(MainWindowInputTest, MusicFollowsThePauseState) {
    // DirectSound comes first, then the music that plays through it.
    ASSERT_EQ(DirectSound::Create(hwnd_, nullptr), S_OK);
    ASSERT_TRUE(Music_Create(hwnd_, 1));
    shell::game_settings().PauseInactive = 1;
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_TRUE(Music_GetStatus().paused);
    Send(WM_ACTIVATEAPP, 1);
    EXPECT_FALSE(Music_GetStatus().paused);
    // Running in the background keeps the music going.
    shell::game_settings().PauseInactive = 0;
    Send(WM_ACTIVATEAPP, 0);
    EXPECT_FALSE(Music_GetStatus().paused);
}

// A short 16-bit mono PCM file in the fake file system.
void WriteWave(const char* path) {
    // Writes the low byte first, as RIFF files need: 22050 is 0x5622 and becomes 22 56 00 00.
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
    };
    auto u16 = [](std::string& s, uint16_t v) {
        s.push_back(char(v));
        s.push_back(char(v >> 8));
    };
    const std::string pcm(400, '\0');
    std::string f = "RIFF";
    // The size excludes the first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for the
    // data header make 36, so 436 with the samples.
    u32(f, uint32_t(36 + pcm.size()));
    f += "WAVEfmt ";
    u32(f, 16);
    u16(f, 1);
    u16(f, 1);
    u32(f, 22050);
    // Bytes per second: 22050 samples of one channel at 2 bytes each.
    u32(f, 44100);
    u16(f, 2);
    u16(f, 16);
    f += "data";
    u32(f, uint32_t(pcm.size()));
    f += pcm;
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failure here returns from this helper alone; the calling test carries on.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD n = 0;
    WriteFile(h, f.data(), DWORD(f.size()), &n, nullptr);
    CloseHandle(h);
}

TEST_F(MainWindowInputTest, SystemMenuCommandPlaysItsSoundAtTheEffectLevel) {
    CreateDirectoryA("\\game\\sound", nullptr);
    WriteWave("\\game\\sound\\se003.wav");
    ASSERT_EQ(DirectSound::Create(hwnd_, nullptr), S_OK);
    // The two levels differ so that the volume shows which was used: 9001 - 10000 = -999, while
    // the second level would give 0.
    ronsel::sound::set_effective_volumes(9001, 10000);
    auto& fake_sound = platform::fake::DSound();
    int buffers = fake_sound.buffer_count();
    EXPECT_EQ(Send(WM_COMMAND, 41024), 0);  // the menu closed (it was not open): "se003"
    ASSERT_EQ(fake_sound.buffer_count(), buffers + 1);
    // The fake numbers its buffers from 1, so the newest one's number equals the new count.
    platform::fake::FakeSoundBufferState b = fake_sound.buffer(buffers + 1);
    // The sample data alone, without the 44 bytes of headers before it.
    EXPECT_EQ(b.size, 400u);
    EXPECT_EQ(b.volume, -999);
    EXPECT_EQ(b.plays, 1);
    // DirectSound accepts a volume change just on buffers created with this flag.
    EXPECT_TRUE(b.flags & DSBCAPS_CTRLVOLUME);
}

}  // namespace
}  // namespace shelltest
