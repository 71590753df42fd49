/*
 * Runs the whole of shell::WinMain against fake windows, input and clock, and checks start-up, the
 * message loop and shut-down. A TestProcess put on the process list before the call acts from
 * inside the loop: its update counts frames, looks at live state and posts the quit message.
 * Afterwards the tests read the traced steps, the shared shell and pending state, the stored
 * settings and the log file. Settings and faked results have to be in place before the run,
 * because start-up reads them.
 */
#include <string>
#include <vector>

#include "foundation/system/log.h"
#include "foundation/system/settings.h"
#include "media/input/di_application.h"
#include "media/input/pad_identity.h"
#include "platform/dinput/fake/fake_input.h"
#include "shell/game_settings.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/pending_services.h"
#include "shell/seam_log.h"
#include "shell/shell_state.h"
#include "tests/shell/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;
using platform::fake::Windows;
namespace P = shell::pending;

// The stored value, -999 when none is stored.
int Stored(const char* name) {
    DWORD v = 0, got = 0;
    return read_setting("main", name, &v, 4, &got) ? int(v) : -999;
}
// A negative number is stored as its DWORD bit pattern, -5 as 0xFFFFFFFB, and Stored() turns it
// back into -5.
void Store(const char* name, int v) { write_setting_dword("main", name, DWORD(v)); }

// Holds the driver process's frame count and hook. Run() does not reset the count, so a test that
// calls it more than once has to do so itself.
class StartupTest : public ShellTest {
protected:
    // Runs WinMain with a process that ends the run after `frames` polled frames.
    int Run(int frames = 3) {
        // Made before WinMain so that it is already on the list when the first frame runs.
        auto* driver = new TestProcess("Driver");
        driver->on_update = [this, frames](double) {
            // Sampled during the loop, because a normal end writes 0 and the value can no longer
            // be seen afterwards.
            if (++frames_seen_ == 1) safety_quit_in_loop_ = Stored("SafetyQuit");
            if (on_frame_) on_frame_(frames_seen_);
            // The hook has already run for this frame, so it also sees the last one. The test is
            // for equality: if the count starts at or above `frames`, the quit is never posted.
            if (frames_seen_ == frames) PostMessageA(shell::shell_state().main_window, shell::kMsgQuitNow, 0, 0);
            return true;
        };
        return shell::WinMain(reinterpret_cast<HINSTANCE>(uintptr_t(0x400000)), nullptr, "", SW_SHOWDEFAULT);
    }
    std::vector<std::string> Steps() { return shell::traced_steps(); }


    int frames_seen_ = 0;
    // Stays -1 when no frame ran.
    int safety_quit_in_loop_ = -1;
    // Called in each frame with its number, counted from 1; used to inspect state that exists only
    // during the run or to inject messages.
    std::function<void(int)> on_frame_;
};

// Traced step names of a full start-up and loop. "SafetyQuit 1" comes after the launch dialog and
// before the main window, and "SafetyQuit 0" comes after the loop. This decides which value a
// failed start leaves stored.
const std::vector<std::string> kStartUpOrder = {
    "CoInitializeEx", "install_path_keys", "save_file(log)", "mount_archives", "get_system_info",
    "locate_file(append.pak)", "D3DApplication::Create", "read_startup_settings", "volume levels",
    "SetMovieRenderer", "load cursor table", "update check", "control hosting", "read_launch_settings",
    "launch dialog (dialog 220)", "load message font", "SafetyQuit 1", "main window", "apply window mode",
    "restore window placement", "DirectSound::Create", "Music_Create", "D3DApp::SetDevice",
    "D3DApplication::Report", "D3D Clear", "DIApplication::Create", "DIApplication open mouse",
    "DIApplication open keyboard", "DIApplication open pad", "GdiplusStartup", "CFrameWindow::LoadSkin",
    "CFrameWindow::SetDefaultStyle", "set cursor shape", "read_texture_filter_settings", "InitScriptHost",
    "LoadVoiceSettings", "ExecScript", "read_adv_nude_setting", "message loop", "message loop ended",
    "SafetyQuit 0"};

// Input, graphics and sound are let go before CoUninitialize, since COM objects must be released
// while COM is still initialised. The archives are unmounted last.
const std::vector<std::string> kShutDownOrder = {
    "shut-down", "ResetScenarioState", "DestroyScriptHost", "release cursor", "release fonts", "GdiplusShutdown",
    "DIApplication release", "D3DApplication::Destroy", "DirectSound::Release", "CoUninitialize",
    "unmount_archives"};

TEST_F(StartupTest, StartsRunsAndShutsDownInOrder) {
    EXPECT_EQ(Run(), 0);
    auto steps = Steps();
    std::vector<std::string> all = kStartUpOrder;
    all.insert(all.end(), kShutDownOrder.begin(), kShutDownOrder.end());
    EXPECT_TRUE(InOrder(steps, all));
    EXPECT_EQ(frames_seen_, 3);
    EXPECT_EQ(safety_quit_in_loop_, 1);
    EXPECT_EQ(Stored("SafetyQuit"), 0);
    EXPECT_EQ(process_count(), 0u);
    EXPECT_EQ(shell::shell_state().quitting, 1);
    // The handle is still kept in the shell state, but the window behind it is gone.
    EXPECT_FALSE(IsWindow(shell::shell_state().main_window));
    EXPECT_FALSE(P::pending_state().d3d_application);
    EXPECT_FALSE(P::pending_state().input);
    // The window is hidden with ShowWindow 0 before it is destroyed.
    EXPECT_TRUE(InOrder(Windows().calls(), {"RegisterClassExA orven4", "CreateWindowExA orven4 1024x576",
                                            "ShowWindow 5", "ShowWindow 0", "DestroyWindow"}));

    std::string log = ReadLog();
    size_t at = 0;
    for (const char* line : {"Product:         orven4 Ver.", "Time:            ", "ExecutePath:     ",
                             "WritePath:       ", "LogPath:         ", "\r\n\r\n[DirectSound]\r\n",
                             "\r\n\r\n[Direct3D]\r\n", "\r\n\r\n[DirectInput]\r\n"}) {
        // Each search starts at the previous hit, so the lines must not only exist but also follow
        // one another in this order.
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << log;
        at = found;
    }
}

TEST_F(StartupTest, WindowIsTheProductsWithItsClientSize) {
    // Checked from the frame hook, because the window and the ready devices exist only while the
    // loop runs.
    on_frame_ = [](int) {
        HWND h = shell::shell_state().main_window;
        RECT rc;
        GetClientRect(h, &rc);
        EXPECT_EQ(rc.right, 1024);
        EXPECT_EQ(rc.bottom, 576);
        // Masking first means that all of these style bits must be set while other bits do not
        // matter.
        EXPECT_EQ(DWORD(GetWindowLongPtrA(h, GWL_STYLE)) & 0x00CA0000u, 0x00CA0000u);
        char title[64];
        GetWindowTextA(h, title, sizeof title);
        EXPECT_STREQ(title, "orven4");
        EXPECT_EQ(shell::shell_state().windowed, 1);
        EXPECT_EQ(shell::shell_state().devices_ready, 1);
        EXPECT_EQ(shell::shell_state().base_font_size, 20);
    };
    EXPECT_EQ(Run(1), 0);
}

// One way for start-up to fail: `arrange` sets the fake failure before WinMain runs, and the other
// fields give the expected outcome.
struct FailureCase {
    const char* what;
    std::function<void()> arrange;
    bool window_created;
    bool shuts_down;
    int safety_quit_after;  // -999: never stored
    const char* last_step;  // the last start-up step reached
};

class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailureTest, GoesToShutDown) {
    const FailureCase& c = GetParam();
    c.arrange();
    // A failed start also returns 0, so the exit code tells nothing and the traced steps have to
    // show where it stopped.
    EXPECT_EQ(Run(), 0);
    auto steps = Steps();
    EXPECT_EQ(frames_seen_, 0) << c.what;
    EXPECT_FALSE(Contains(steps, "message loop")) << c.what;
    EXPECT_TRUE(Contains(steps, c.last_step)) << c.what;
    EXPECT_EQ(Contains(steps, "main window"), c.window_created) << c.what;
    // Shut-down skips the objects that were never made.
    if (c.shuts_down)
        EXPECT_TRUE(InOrder(steps, {"shut-down", "ResetScenarioState", "DestroyScriptHost", "release cursor",
                                    "release fonts", "GdiplusShutdown", "CoUninitialize"}))
            << c.what;
    else EXPECT_FALSE(Contains(steps, "shut-down")) << c.what;
    // A failure after "SafetyQuit 1" leaves 1 stored, because the 0 is written only after the
    // message loop. An earlier failure leaves no value at all.
    EXPECT_EQ(Stored("SafetyQuit"), c.safety_quit_after) << c.what;
    EXPECT_FALSE(P::pending_state().d3d_application) << c.what;
    EXPECT_FALSE(P::pending_state().input) << c.what;
    EXPECT_FALSE(P::pending_state().sound) << c.what;
}

// The rows follow the order of the start-up steps. From the second-instance row on, the expected
// SafetyQuit changes from -999 to 1, since the mark is set just before the main window is made.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupFailureTest,
    ::testing::Values(
        FailureCase{"Direct3D application cannot be created",
                    [] { P::pending_state().d3d_application_create_ok = false; }, false, true, -999,
                    "D3DApplication::Create"},
        FailureCase{"update check started an installer",
                    [] {
                        // With the network answer stored no question is asked, and the update
                        // check runs; its result 1 then ends the start.
                        Store("ConnectNetwork", 1);
                        Store("AutoUpdate", 1);
                        P::pending_state().update_check_result = 1;
                    },
                    false, true, -999, "update check"},
        FailureCase{"launch dialog cancelled", [] { P::pending_state().launch_dialog_result = 2; }, false, true,
                    -999, "launch dialog (dialog 220)"},
        FailureCase{"second instance", [] { Windows().SetOtherInstance(true); }, false, true, 1, "no main window"},
        FailureCase{"window cannot be created", [] { Windows().SetNativeCreateFails(true); }, false, true, 1,
                    "no main window"},
        FailureCase{"device cannot be created", [] { P::pending_state().set_device_result = E_FAIL; }, true, true,
                    1, "D3DApp::SetDevice"},
        FailureCase{"GDI+ fails", [] { P::pending_state().gdiplus_ok = false; }, true, true, 1, "GdiplusStartup"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(StartupTest, DeviceFailureShowsTheErrorBoxOwnedByTheWindow) {
    P::pending_state().set_device_result = E_FAIL;
    Run();
    auto boxes = Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 2u);  // the network question, then the error
    // The device is set up after the main window, so the box has an owner. The network question
    // comes before the window and has none.
    EXPECT_NE(boxes[1].owner, nullptr);
    EXPECT_EQ(boxes[1].type, MB_ICONERROR | MB_OK);
    EXPECT_EQ(boxes[1].caption, text::Utf8ToCp932("エラー"));
    // Only the beginning of the text is compared, so more may follow the first sentence.
    EXPECT_EQ(boxes[1].text.rfind(text::Utf8ToCp932("Direct3Dの初期化に失敗しました。"), 0), 0u);
}

TEST_F(StartupTest, OtherFailuresShowNoMessage) {
    // Stores the network answer, because the question would otherwise add a message box of its
    // own.
    Store("ConnectNetwork", 0);
    P::pending_state().gdiplus_ok = false;
    Run();
    EXPECT_TRUE(Windows().message_boxes().empty());
}

TEST_F(StartupTest, CancelledSafetyNoticeEndsAtOnceAndLeavesTheOldLog) {
    // A stored 1 is what a run leaves behind when it did not reach its normal end.
    Store("SafetyQuit", 1);
    Store("SafetyPause", 1);
    P::pending_state().safety_notice_result = 2;
    // The previous run's log.
    std::string path = get_log_path();
    std::string folder = path.substr(0, path.find_last_of('\\'));
    // CreateDirectoryA makes one level at a time, so the path is cut at each backslash and at its
    // end: C:\a\b gives C:, C:\a and C:\a\b. Levels that exist already fail, and that result is
    // ignored.
    for (size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '\\') CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, "old run\r\n", 9, &n, nullptr);
    // Opened without sharing, so the handle must be closed before the run or ReadLog() can open
    // the file.
    CloseHandle(h);

    EXPECT_EQ(Run(), 0);
    // Cancelling with SafetyPause stored as 1 turns PauseInactive on, both in the stored settings
    // and in the live ones.
    EXPECT_EQ(Stored("PauseInactive"), 1);
    EXPECT_EQ(shell::game_settings().PauseInactive, 1);
    EXPECT_TRUE(Contains(Steps(), "safety notice (dialog 144)"));
    // The notice comes before the log is written and before anything is made that needs shut-down,
    // so neither step is traced.
    EXPECT_FALSE(Contains(Steps(), "save_file(log)"));
    EXPECT_FALSE(Contains(Steps(), "shut-down"));
    EXPECT_EQ(ReadLog(), "old run\r\n");
}

TEST_F(StartupTest, AcceptedSafetyNoticeGoesOn) {
    Store("SafetyQuit", 1);
    EXPECT_EQ(Run(1), 0);
    EXPECT_EQ(Stored("PauseInactive"), -999);
    EXPECT_TRUE(Contains(Steps(), "message loop"));
    // The normal end replaces the 1 stored above with 0, so the mark does not carry over to the
    // next start.
    EXPECT_EQ(Stored("SafetyQuit"), 0);
}

TEST_F(StartupTest, OutOfRangeVolumesTakeTheirDefaults) {
    // Sound and music fall back to their own defaults, 95 and 35, and are not cut to 100.
    // MasterVolume 150 is left as it is.
    struct { const char* name; int stored, expected; } cases[] = {
        {"SoundVolume", 150, 95}, {"MusicVolume", 150, 35}, {"VoiceVolume", 101, 100},
        {"MasterVolume", 150, 150}};
    for (auto& c : cases) Store(c.name, c.stored);
    Store("ConnectNetwork", 0);
    Run(1);
    const shell::GameSettings& g = shell::game_settings();
    // Must list the volumes in the same order as `cases`, because the two are paired by index.
    int got[] = {g.SoundVolume, g.MusicVolume, g.VoiceVolume, g.MasterVolume};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], cases[i].expected) << cases[i].name;
}

TEST_F(StartupTest, NegativeVolumeIsKept) {
    Store("SoundVolume", -5);
    Run(1);
    // Only values that are too high are replaced; -5 survives the way through the DWORD setting
    // unchanged.
    EXPECT_EQ(shell::game_settings().SoundVolume, -5);
}

TEST_F(StartupTest, NetworkQuestionIsAskedOnceAndStored) {
    // The answer must be queued before the run, since the question comes up during start-up.
    Windows().AnswerMessageBox(IDNO);
    Run(1);
    auto boxes = Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONINFORMATION);
    EXPECT_EQ(boxes[0].caption, text::Utf8ToCp932("確認"));
    EXPECT_EQ(Stored("ConnectNetwork"), 0);
    // The answer No is written to AutoUpdate as well, and the update check is then left out.
    EXPECT_EQ(Stored("AutoUpdate"), 0);
    EXPECT_FALSE(Contains(Steps(), "update check"));
}

TEST_F(StartupTest, StoredNetworkAnswerIsNotAskedAgain) {
    Store("ConnectNetwork", 1);
    Run(1);
    EXPECT_TRUE(Windows().message_boxes().empty());
    // Nothing was stored for AutoUpdate; the earlier Yes to the network is enough to switch it on.
    EXPECT_EQ(Stored("AutoUpdate"), 1);
    EXPECT_TRUE(Contains(Steps(), "update check"));
}

TEST_F(StartupTest, TimeLineCarriesTheStandardOffset) {
    // Offsets are in minutes. In the second row the current offset is -150 but the standard -210
    // counts: midnight UTC less 3:30 is 20:30 the day before. The third row keeps the minus sign
    // although its hour part is 0. Without a time zone the line ends in Z.
    struct { int standard, current; bool available; const char* expected; } cases[] = {
        {330, 330, true, "Time:            2026-01-01T05:30:00+05:30\r\n"},
        {-210, -150, true, "Time:            2025-12-31T20:30:00-03:30\r\n"},
        {-30, -30, true, "Time:            2025-12-31T23:30:00-00:30\r\n"},
        {0, 0, false, "Time:            2026-01-01T00:00:00Z\r\n"},
    };
    for (auto& c : cases) {
        // Four runs share one test body, so the fixture is torn down and set up by hand to start
        // each from a fresh state. The clock is set after that.
        ShellTest::TearDown();
        ShellTest::SetUp();
        // 1767225600 seconds after the Unix epoch is 2026-01-01T00:00:00Z, given here in
        // nanoseconds.
        platform::fake::Clock().Set(platform::fake::Clock().MonotonicNs(), 1767225600LL * 1000000000LL);
        platform::fake::Clock().SetUtcOffset(c.standard, c.standard, c.available);
        // The count would otherwise start at 1 in the second run, go straight to 2 and never equal
        // the 1 that posts the quit.
        frames_seen_ = 0;
        Run(1);
        EXPECT_NE(ReadLog().find(c.expected), std::string::npos) << c.expected << "\n" << ReadLog();
    }
}

// One set of stored pad settings with the open attempts and the availability expected from it.
struct PadCase {
    const char* what;
    int enable, state;
    // Raw bytes whose length decides their meaning: 4 bytes are an XInput index, 16 a device
    // instance, and other sizes are ignored.
    std::string identity;
    bool identity_attached;  // a pad with that identity is attached
    std::vector<std::string> opens;
    int available;
};

class PadStartupTest : public StartupTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(PadStartupTest, OpensTheRememberedPadOrTheFirst) {
    const PadCase& c = GetParam();
    Store("PadEnable", c.enable);
    Store("PadState", c.state);
    if (!c.identity.empty())
        write_setting("main", "PadIdentity", REG_BINARY, c.identity.data(), DWORD(c.identity.size()));
    if (c.identity_attached) {
        win::backend::PadDescription pad;
        // Decoded from the same bytes that were stored, so the attached pad is the remembered one.
        pad.instance = decode_pad_identity(c.identity.data(), c.identity.size()).instance;
        platform::fake::Input().AttachPad(pad);
    }
    int available = -1;
    // Read during a frame; -1 would mean that the loop was never reached.
    on_frame_ = [&](int) { available = shell::shell_state().pad_available; };
    Run(1);
    // The record holds attempts, including failed ones: a remembered pad that is gone gives "guid"
    // and then "first".
    EXPECT_EQ(P::pending_state().pad_opens, c.opens) << c.what;
    EXPECT_EQ(available, c.available) << c.what;
}

// PadEnable 0 opens nothing, and PadState 0 skips the stored identity even though that pad is
// attached. The XInput bytes need an explicit length of 4 because they contain zeros. Identities
// of 8 or 20 bytes go to the first pad without a "guid" attempt.
INSTANTIATE_TEST_SUITE_P(
    Table, PadStartupTest,
    ::testing::Values(PadCase{"pad off", 0, 1, std::string(16, 'g'), true, {}, 0},
                      PadCase{"no pad chosen", 1, 0, std::string(16, 'g'), true, {"first"}, 1},
                      PadCase{"XInput index", 1, 1, std::string("\x02\0\0\0", 4), false, {"xinput:2"}, 1},
                      PadCase{"device identity", 1, 1, std::string(16, 'g'), true, {"guid"}, 1},
                      PadCase{"identity gone: first pad", 1, 1, std::string(16, 'g'), false, {"guid", "first"}, 1},
                      PadCase{"identity of another size", 1, 1, std::string(8, 'g'), false, {"first"}, 1},
                      PadCase{"identity too long", 1, 1, std::string(20, 'g'), false, {"first"}, 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(StartupTest, NoInputApplicationMeansNoPad) {
    // Makes the creation of the input system fail. Unlike a graphics device or GDI+ failure this
    // does not end the start: the frame still runs, only without mouse and pad.
    platform::fake::Input().FailNext(win::backend::DeviceKind::System, win::backend::DeviceOp::Create, E_FAIL);
    int available = -1;
    on_frame_ = [&](int) { available = shell::shell_state().pad_available; };
    EXPECT_EQ(Run(1), 0);
    EXPECT_EQ(available, 0);
    EXPECT_FALSE(Contains(Steps(), "DIApplication open mouse"));
}

TEST(ViewGeometry, ScaleRectangleAndFontSize) {
    // For 1280x1024 the scale is 1280 / 1024 = 1.25 and the picture 576 * 1.25 = 720 high, so
    // (1024 - 720) / 2 = 152 lines stay free above and below. For 800x600 the font is 20 * 0.78125
    // = 15.625, cut to 15.
    struct { int w, h; double scale; RECT rc; int font; } cases[] = {
        {1024, 576, 1.0, {0, 0, 1024, 576}, 20},
        {1280, 720, 1.25, {0, 0, 1280, 720}, 25},
        {1280, 1024, 1.25, {0, 152, 1280, 872}, 25},
        {800, 600, 800.0 / 1024, {0, 75, 800, 525}, 15},
    };
    for (auto& c : cases) {
        EXPECT_DOUBLE_EQ(shell::compute_view_scale(c.w, c.h), c.scale) << c.w << "x" << c.h;
        RECT rc = shell::compute_view_rect(c.w, c.h);
        EXPECT_EQ(rc.left, c.rc.left);
        EXPECT_EQ(rc.top, c.rc.top);
        EXPECT_EQ(rc.right, c.rc.right);
        EXPECT_EQ(rc.bottom, c.rc.bottom);
        EXPECT_EQ(shell::compute_base_font_size(c.w, c.h), c.font);
    }
}

// ---- the message loop ----

TEST_F(StartupTest, WhileMessagesWaitOnlyAMouseButtonChangeRunsAFrame) {
    // Update names and message names go into this one list, so it shows between which messages a
    // frame ran.
    std::vector<std::string> events;
    auto* watcher = new TestProcess("Watcher", &events);
    int changed_in_second_frame = -1;
    watcher->on_update = [&](double) {
        ++frames_seen_;
        // Read inside the frame that the click caused; the loop must already have taken the flag
        // back to 0 by then.
        if (frames_seen_ == 2) changed_in_second_frame = g_DIApplication->mouseButtonChanged;
        if (frames_seen_ == 1) {
            HWND h = shell::shell_state().main_window;
            // All four messages are queued in one frame. The click is the second, so a frame is
            // expected after it, while key-up and move are handled together before the next one.
            Windows().Inject(h, WM_KEYDOWN, 'A', 0x001E0001);
            Windows().Inject(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
            Windows().Inject(h, WM_KEYUP, 'A', LPARAM(0xC01E0001u));
            Windows().Inject(h, WM_MOUSEMOVE, 0, MAKELPARAM(11, 10));
        }
        if (frames_seen_ == 3) PostMessageA(shell::shell_state().main_window, shell::kMsgQuitNow, 0, 0);
        return true;
    };
    watcher->on_message = [&](HWND, UINT msg, WPARAM, LPARAM) {
        if (msg == WM_KEYDOWN) events.push_back("keydown");
        if (msg == WM_KEYUP) events.push_back("keyup");
        if (msg == WM_MOUSEMOVE) events.push_back("move");
        if (msg == WM_LBUTTONDOWN) {
            events.push_back("click");
            // As the raw input of the click reaches the input object.
            g_DIApplication->OnRawInput(platform::fake::Input().Mouse(0, 0, RI_MOUSE_LEFT_BUTTON_DOWN));
        }
        return TRUE;
    };
    // Called directly and not through Run(), whose driver process would add a quit and a frame
    // count of its own.
    EXPECT_EQ(shell::WinMain(nullptr, nullptr, "", SW_SHOWDEFAULT), 0);
    EXPECT_TRUE(InOrder(events, {"update Watcher", "keydown", "click", "update Watcher", "keyup", "move",
                                 "update Watcher"}));
    // Between the key-down and the click no frame ran.
    auto k = std::find(events.begin(), events.end(), "keydown");
    // Checked on its own, because InOrder accepts other entries between the ones it is given.
    EXPECT_EQ(*(k + 1), "click");
    EXPECT_EQ(changed_in_second_frame, 0);  // the loop took the change
}

TEST_F(StartupTest, RepeatStepRunsASecondFrame) {
    auto* p = new TestProcess("Rep");
    int n = 0;
    p->on_update = [&](double) {
        ++n;
        // Raised in the second update only; it reads 0 after the run, so the loop clears it once
        // it has acted on it.
        if (n == 2) shell::shell_state().repeat_step = 1;
        if (n == 4) PostMessageA(shell::shell_state().main_window, shell::kMsgQuitNow, 0, 0);
        return true;
    };
    EXPECT_EQ(shell::WinMain(nullptr, nullptr, "", SW_SHOWDEFAULT), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(shell::shell_state().repeat_step, 0);
}

TEST_F(StartupTest, AltF4AsksTheQuitConfirmationAndEnds) {
    on_frame_ = [](int frame) {
        if (frame != 1) return;
        HWND h = shell::shell_state().main_window;
        Windows().Inject(h, WM_SYSKEYDOWN, VK_F4, LPARAM(0x203E0001));  // Alt held: bit 29
    };
    // The 1000 frames are a backstop: if Alt+F4 did not end the run, the driver's quit would, and
    // the check below would fail.
    EXPECT_EQ(Run(1000), 0);
    EXPECT_LT(frames_seen_, 1000);
    EXPECT_TRUE(Contains(Steps(), "in-game quit confirmation"));
    EXPECT_EQ(Stored("SafetyQuit"), 0);
}

TEST_F(StartupTest, WindowCloseEndsThroughTheNormalPath) {
    on_frame_ = [](int frame) {
        // No quit message is posted here, so the whole shut-down has to follow from WM_CLOSE
        // itself.
        if (frame == 1) Windows().Inject(shell::shell_state().main_window, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(Run(1000), 0);
    EXPECT_LT(frames_seen_, 1000);
    EXPECT_TRUE(InOrder(Steps(), kShutDownOrder));
    EXPECT_EQ(Stored("SafetyQuit"), 0);
}

TEST_F(StartupTest, TerminationSignalEndsThroughTheNormalPath) {
    on_frame_ = [](int frame) {
        if (frame == 2) RaiseTerminationRequest();
    };
    EXPECT_EQ(Run(1000), 0);
    // The request is seen before another frame starts, so the count stays at the frame that raised
    // it.
    EXPECT_EQ(frames_seen_, 2);
    EXPECT_TRUE(InOrder(Steps(), kShutDownOrder));
    EXPECT_EQ(Stored("SafetyQuit"), 0);
}

TEST_F(StartupTest, PausedLoopBlocksUntilAMessageArrives) {
    on_frame_ = [](int frame) {
        // From here the loop waits in a blocking get and runs no further frame, which is why the
        // count stays at 2.
        if (frame == 2) shell::shell_state().paused = 1;
    };
    // Nothing else arrives: the blocking get ends with the idle quit of the fake.
    EXPECT_EQ(Run(1000), 0);
    EXPECT_EQ(frames_seen_, 2);
    EXPECT_EQ(Windows().idle_quits(), 1);
}

}  // namespace
}  // namespace shelltest
