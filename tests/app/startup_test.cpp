/*
 * Runs the program's WinMain from start-up to shut-down on fake windows, files, graphics, sound,
 * input and network, and compares what happened with the expected order, settings, log and
 * dialogs. A test first stores settings and scripts answers, then calls Run, which adds a driver
 * process that counts frames, calls the test's on_frame_ and asks for the end. Devices exist only
 * while WinMain runs, so tests copy their state inside on_frame_ and check it afterwards. The
 * traced steps show how far a start got, which the table of failures relies on. The last tests
 * write their own processes to check how the message loop mixes messages and frames.
 */
#include <sodium.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/main_window.h"
#include "contracts/menus.h"
#include "menus/messagebox.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_plane.h"
#include "media/input/di_application.h"
#include "media/input/pad_identity.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "media/sound/sound_names.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "platform/dinput/fake/fake_input.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/gdiplus/fake/fixed_raster.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/recording_shell.h"
#include "platform/wininet/fake/scripted_http.h"
#include "shell/game_settings.h"
#include "shell/net/info_service.h"
#include "shell/shell_state.h"
#include "shell/volume_levels.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;
using platform::fake::Windows;

// The stored value, -999 when none is stored.
int Stored(const char* name) {
    // The marker -999 differs from every value the tests store, -5 among them, so a missing
    // setting cannot be taken for a stored one.
    DWORD v = 0, got = 0;
    return read_setting("main", name, &v, 4, &got) ? int(v) : -999;
}
// A negative number is stored as its 32-bit pattern, -5 as 0xFFFFFFFB, and Stored turns it back
// into -5.
void Store(const char* name, int v) { write_setting_dword("main", name, DWORD(v)); }
// A base address of the update service: only then is there a network to ask about.
void ConfigureUpdateServer() {
    // The top-level domain .invalid is reserved and does not resolve, so a request that slipped
    // past the fake would reach no real server.
    const char address[] = "https://updates.invalid/orven4/";
    write_setting("net", "UpdateServer", REG_SZ, address, 0);
}

// The answers the fake dialog host gives the start's dialogs, in place of
// any given before (the launcher starts the game unless a test says otherwise).
void StartupAnswers(const char* lines) { platform::fake::InstallFakeDialogHost().Script(lines); }

// An update server that offers a signed update of one file, which the
// program downloads, checks and starts (a person says yes to it).
void ArrangeSignedUpdate() {
    // With the network answer already stored the network question is not asked, which leaves the
    // Yes given below for the question about the update itself.
    Store("ConnectNetwork", 1);
    Store("AutoUpdate", 1);
    ConfigureUpdateServer();
    // sodium_init returns 1 when the library was already initialised and -1 when it fails, so 0
    // and 1 both pass.
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    // A new key pair for each call: the public half goes into the settings the program reads, the
    // secret half signs the reply below.
    crypto_sign_keypair(pk, sk);
    auto base64 = [](const unsigned char* b, size_t n) {
        // The encoded length includes the closing zero, so the buffer can be read as a C string.
        std::vector<char> out(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL));
        sodium_bin2base64(out.data(), out.size(), b, n, sodium_base64_VARIANT_ORIGINAL);
        return std::string(out.data());
    };
    const std::string key = base64(pk, sizeof pk);
    write_setting("net", "UpdateKey", REG_SZ, key.c_str(), 0);
    unsigned char digest[crypto_hash_sha256_BYTES];
    // The hash and the size 3 in the reply must fit the content "abc" that the fake serves for
    // setup.bin; change one and the others must follow.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>("abc"), 3);
    // Two hex digits for each of the 32 bytes and a closing zero: 65 characters.
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    // The signature covers exactly these bytes, the last line break included. The sig line is
    // added afterwards and is not part of what is signed.
    const std::string body = "101 x\nname=Patch\nmajor=1\nminor=5\nrevision=2\nfile=setup.bin 3 " + std::string(hex) +
                             " https://updates.invalid/setup.bin\nexec=setup.bin\n";
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(), sk);
    platform::fake::Http().ReplyText("https://updates.invalid/orven4/?" + shell::build_service_query(),
                                     body + "sig=" + base64(sig, sizeof sig) + "\n");
    platform::fake::Http().ReplyText("https://updates.invalid/setup.bin", "abc");
    Windows().AnswerMessageBox(IDYES);
    std::string ticks;
    // Fifty equal lines give dialog 249 up to fifty timer ticks to get through the update. They
    // replace the launcher's answer from SetUp, which this start does not reach.
    for (int i = 0; i < 50; ++i) ticks += "249 timer 1\n";
    StartupAnswers(ticks.c_str());
}

// Common ground of the start-up tests: SetUp has the launcher (dialog 220) answered with button 1,
// so that a plain Run gets as far as the game. Tests with other dialogs replace the whole script
// and must then answer 220 themselves if the start is to reach the loop.
class StartupTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartupAnswers("220 click 1\n");
    }
    // A log left by another run.
    static void WriteOldLog(const std::string& text) {
        std::string path = get_log_path();
        std::string folder = path.substr(0, path.find_last_of('\\'));
        // CreateDirectory makes one level at a time, so each prefix ending before a backslash is
        // made in turn: for \a\b first \a, then \a\b. Starting at 1 skips the leading backslash.
        for (size_t i = 1; i <= folder.size(); ++i)
            if (i == folder.size() || folder[i] == '\\') CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, text.data(), DWORD(text.size()), &n, nullptr);
        CloseHandle(h);
    }
    // Runs WinMain with a process that ends the run after `frames` polled frames.
    int Run(int frames = 3) {
        // The driver is made before WinMain and not deleted here; it is updated with the game's
        // other processes, and the process count is 0 after a normal run.
        auto* driver = new TestProcess("Driver");
        driver->on_update = [this, frames](double seconds) {
            // The time is noted before on_frame_ runs, so frame_times_ already holds the current
            // frame's entry there.
            frame_times_.push_back(seconds);
            // Shut-down sets SafetyQuit back to 0, so its value while running has to be read from
            // inside a frame.
            if (++frames_seen_ == 1) safety_quit_in_loop_ = Stored("SafetyQuit");
            if (on_frame_) on_frame_(frames_seen_);
            // The comparison is for equality, so the message is posted once. The loop handles it
            // before another frame, which is why tests can expect exactly `frames` updates.
            if (frames_seen_ == frames) PostMessageA(shell::shell_state().main_window, app::kMsgQuitNow, 0, 0);
            return true;
        };
        WriteStartScript();
        return app::WinMain(reinterpret_cast<HINSTANCE>(uintptr_t(0x400000)), nullptr, "", SW_SHOWDEFAULT);
    }
    // The least start script a game needs to start; `returns`: it ends in its
    // first frame, leaving the game's processes alone.
    static void WriteStartScript(bool returns = false) {
        // A start script that the test wrote itself is kept.
        if (!platform::fake::Files().ReadFile("\\game\\script\\start.scb"))
            platform::fake::Files().WriteFile("\\game\\script\\start.scb",
                                              std::string("function _start_jump_(label) end\n") +
                                                  (returns ? "function _start_loop_(label) return 'r' end\n"
                                                           : "function _start_loop_(label) return nil end\n"));
    }
    std::vector<std::string> Steps() { return foundation::traced_steps(); }


    int frames_seen_ = 0;
    std::vector<double> frame_times_;  // what the driver process was updated with
    // Stays -1 when no frame has run.
    int safety_quit_in_loop_ = -1;
    std::function<void(int)> on_frame_;
};

// The steps of a complete start in the order they must appear; other steps may lie between them.
// "update check" appears only when a server address is set and the network is allowed, so a test
// using this list has to arrange both.
const std::vector<std::string> kStartUpOrder = {
    "CoInitializeEx", "install_path_keys", "start_log", "mount_archives", "get_system_info",
    "locate_file(append.pak)", "D3DApplication::Create", "read_startup_settings", "volume levels",
    "SetMovieRenderer", "load cursor table", "update check", "read_launch_settings",
    "launch dialog", "load message font", "SafetyQuit 1", "main window", "apply window mode",
    "restore window placement", "DirectSound::Create", "Music_Create", "D3DApp::SetDevice",
    "D3DApplication::Report", "D3D Clear", "DIApplication::Create", "DIApplication::SetMouseDevice",
    "DIApplication::SetKeyboardDevice", "open pad: first", "GDIPLUS::Initialize", "CFrameWindow::LoadSkin",
    "CFrameWindow::SetDefaultStyle", "set cursor shape", "read_texture_filter_settings", "InitScriptHost",
    "LoadVoiceSettings", "ExecScript", "read_adv_nude_setting", "message loop", "message loop ended",
    "SafetyQuit 0"};

// Fonts go before GDI+, and the music player before the sound device it plays on. COM is closed
// after the objects that use it.
const std::vector<std::string> kShutDownOrder = {
    "shut-down", "ResetScenarioState", "DestroyScriptHost", "release cursor", "D3DFont_ReleaseAll",
    "GDIPLUS::Shutdown", "DIApplication::Destroy", "D3DApplication::Destroy", "Music_Destroy",
    "DirectSound::Destroy", "CoUninitialize", "unmount_archives"};

TEST_F(StartupTest, StartsRunsAndShutsDownInOrder) {
    ConfigureUpdateServer();
    Windows().AnswerMessageBox(IDYES);  // a person allows the network: the update check runs
    EXPECT_EQ(Run(), 0);
    auto steps = Steps();
    // Checked as one list, so a shut-down step that came during the start would not satisfy it.
    std::vector<std::string> all = kStartUpOrder;
    all.insert(all.end(), kShutDownOrder.begin(), kShutDownOrder.end());
    EXPECT_TRUE(InOrder(steps, all));
    EXPECT_EQ(frames_seen_, 3);
    EXPECT_EQ(safety_quit_in_loop_, 1);
    EXPECT_EQ(Stored("SafetyQuit"), 0);
    EXPECT_EQ(process_count(), 0u);
    EXPECT_EQ(shell::shell_state().quitting, 1);
    EXPECT_FALSE(IsWindow(shell::shell_state().main_window));
    EXPECT_EQ(D3DApplication::Get(), nullptr);
    EXPECT_EQ(g_DIApplication, nullptr);
    // The window is shown (5) and hidden again (0) before it is destroyed.
    EXPECT_TRUE(InOrder(Windows().calls(), {"RegisterClassExA orven4", "CreateWindowExA orven4 1024x576",
                                            "ShowWindow 5", "ShowWindow 0", "DestroyWindow"}));

    std::string log = ReadLog();
    // Each search starts where the last line was found, so the lines must also stand in this
    // order.
    size_t at = 0;
    for (const char* line : {"Product:         orven4 Ver.", "Time:            ", "ExecutePath:     ",
                             "WritePath:       ", "LogPath:         ", "\n\n[DirectSound]\n",
                             "\n\n[Direct3D]\n", "\n\n[DirectInput]\n"}) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << log;
        at = found;
    }
}

// The test acts in two places: on_frame_ while the game runs, and the idle hook while the disguise
// holds the game and no frame comes.
TEST_F(StartupTest, F1HidesTheGameBehindTheBlackScreenUntilThePlayerTakesItBack) {
    Store("WindowDisguiseType", 1);
    auto& host = platform::fake::InstallFakeDialogHost();
    // Button 1 starts the game from the launcher. Dialog 239 asks whether to take the game back: 7
    // is No and 6 is Yes.
    host.Script("220 click 1\n239 click 7\n239 click 6\n");
    HWND main = nullptr;
    // DirectSound volumes are 0 or below, so 1 cannot be mistaken for a real one.
    int32_t master_before = 1;
    bool back_as_before = false;
    on_frame_ = [&](int frame) {
        main = shell::shell_state().main_window;
        if (frame == 1) {
            // The volume is noted before F1 is sent, as the disguise turns it down.
            master_before = g_directSound ? g_directSound->masterVolume : 1;
            Windows().Inject(main, WM_KEYDOWN, VK_F1);
        }
        if (frame == 3) {
            char title[64] = {};
            GetWindowTextA(main, title, sizeof title);
            back_as_before = std::string(title) == "orven4" && g_directSound &&
                             g_directSound->masterVolume == master_before && Music_GetVolumeCap() == 10000;
        }
    };
    int idles = 0;
    bool dark_and_silent = false;
    // Otherwise the fake ends the run as soon as no message waits, and the disguise waits for
    // messages.
    Windows().SetQuitWhenIdle(false);
    Windows().OnIdle([&] {
        if (++idles > 3) {
            PostQuitMessage(0);  // a test never hangs
            return;
        }
        if (!contracts::menus().IsDisguiseActive()) return;
        char title[64] = {};
        GetWindowTextA(main, title, sizeof title);
        // Written again at each idle under the disguise, so the value left at the end is that
        // after the answer No: the game must still be hidden then. -10000 is DirectSound's
        // silence.
        dark_and_silent = title[0] == 0 && shell::shell_state().paused && g_directSound &&
                          g_directSound->masterVolume == -10000 && Music_GetVolumeCap() == 0;
        // F1 again: answered No, then Yes.
        Windows().Inject(main, WM_KEYDOWN, VK_F1);
    });
    EXPECT_EQ(Run(3), 0);
    EXPECT_TRUE(dark_and_silent);
    EXPECT_TRUE(back_as_before);
    EXPECT_EQ(frames_seen_, 3);  // the game ran on once the disguise had gone
    // The first idle sends the F1 answered No, the second the F1 answered Yes. A third would mean
    // that the disguise had outlived the Yes.
    EXPECT_EQ(idles, 2);
    EXPECT_EQ(std::count(host.runs.begin(), host.runs.end(), 239), 2);
}

TEST_F(StartupTest, WindowIsTheProductsWithItsClientSize) {
    on_frame_ = [](int) {
        HWND h = shell::shell_state().main_window;
        RECT rc;
        GetClientRect(h, &rc);
        EXPECT_EQ(rc.right, 1024);
        EXPECT_EQ(rc.bottom, 576);
        // 0x00CA0000 is WS_CAPTION, WS_SYSMENU and WS_MINIMIZEBOX together; comparing with the
        // whole mask requires all of them.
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

// One way for a start to end before the first frame. `arrange` is a function because the table is
// built before any fixture: its work has to wait until SetUp has put the fakes in place.
struct FailureCase {
    const char* what;
    std::function<void()> arrange;
    bool window_created;
    bool shuts_down;
    int safety_quit_after;  // -999: never stored
    const char* last_step;  // the last start-up step reached
    int exit_code;          // a failed start is non-zero; a choice of the player is 0
};

class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailureTest, GoesToShutDown) {
    const FailureCase& c = GetParam();
    // Runs after SetUp, so answers it scripts replace those of the fixture.
    c.arrange();
    EXPECT_EQ(Run(), c.exit_code) << c.what;
    auto steps = Steps();
    EXPECT_EQ(frames_seen_, 0) << c.what;
    EXPECT_FALSE(Contains(steps, "message loop")) << c.what;
    EXPECT_TRUE(Contains(steps, c.last_step)) << c.what;
    EXPECT_EQ(Contains(steps, "main window"), c.window_created) << c.what;
    // Shut-down skips the objects that were never made.
    if (c.shuts_down)
        EXPECT_TRUE(InOrder(steps, {"shut-down", "ResetScenarioState", "DestroyScriptHost", "release cursor",
                                    "D3DFont_ReleaseAll", "GDIPLUS::Shutdown", "CoUninitialize"}))
            << c.what;
    else EXPECT_FALSE(Contains(steps, "shut-down")) << c.what;
    // The marker is set just before the window is made. A start that ends earlier leaves it
    // unstored (-999), a later failure must clear it to 0, or the next start would show the safety
    // notice.
    EXPECT_EQ(Stored("SafetyQuit"), c.safety_quit_after) << c.what;
    EXPECT_EQ(D3DApplication::Get(), nullptr) << c.what;
    EXPECT_EQ(g_DIApplication, nullptr) << c.what;
    EXPECT_EQ(g_directSound, nullptr) << c.what;
    EXPECT_FALSE(Music_GetStatus().window) << c.what;
}

// The cases follow the order of the start, each failing later than the one before. The installer
// and the cancelled launcher are choices of the player and end with 0, the failures with 1.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupFailureTest,
    ::testing::Values(
        FailureCase{"Direct3D application cannot be created",
                    [] { platform::fake::D3D9().FailCreateDirect3D(true); }, false, true, -999,
                    "D3DApplication::Create", 1},
        FailureCase{"update check started an installer",
                    [] { ArrangeSignedUpdate(); },
                    false, true, -999, "update check", 0},
        FailureCase{"launch dialog cancelled", [] { StartupAnswers("220 click 2\n"); }, false, true, -999,
                    "launch dialog", 0},
        FailureCase{"window cannot be created", [] { Windows().SetNativeCreateFails(true); }, false, true, 0,
                    "no main window", 1},
        FailureCase{"device cannot be created", [] { platform::fake::D3D9().FailAlways("IDirect3D9::CreateDevice", E_FAIL); }, true, true,
                    0, "D3DApp::SetDevice", 1},
        FailureCase{"GDI+ fails", [] { platform::fake::TextRaster().FailStartup(Gdiplus::GenericError); }, true, true,
                    0, "GDIPLUS::Initialize", 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The device is made after the window, so the box has an owner.
TEST_F(StartupTest, DeviceFailureShowsTheErrorBoxOwnedByTheWindow) {
    platform::fake::D3D9().FailAlways("IDirect3D9::CreateDevice", E_FAIL);
    Run();
    auto boxes = Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 1u);  // the error (no service address: no network question)
    EXPECT_NE(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].type, MB_ICONERROR | MB_OK);
    EXPECT_EQ(boxes[0].caption, text::Utf8ToCp932("エラー"));
    EXPECT_EQ(boxes[0].text.rfind(text::Utf8ToCp932("Direct3Dの初期化に失敗しました。"), 0), 0u);
}

// No answer is scripted for the network question; it counts as No and the start goes on to the
// device failure, which puts the error at index 1.
TEST_F(StartupTest, WithTheNetworkQuestionTheErrorBoxComesSecond) {
    ConfigureUpdateServer();
    platform::fake::D3D9().FailAlways("IDirect3D9::CreateDevice", E_FAIL);
    Run();
    auto boxes = Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 2u);  // the network question, then the error
    EXPECT_NE(boxes[1].owner, nullptr);
    EXPECT_EQ(boxes[1].type, MB_ICONERROR | MB_OK);
    EXPECT_EQ(boxes[1].caption, text::Utf8ToCp932("エラー"));
    EXPECT_EQ(boxes[1].text.rfind(text::Utf8ToCp932("Direct3Dの初期化に失敗しました。"), 0), 0u);
}

// A stored size that fails is retried once at the default; the start still
// fails here, so the program ends with a non-zero status and a clear marker.
void ExpectRetryAtTheDefault(int exit_code, const std::string& log, const char* what) {
    // `what` is also the first words of the log line, so callers must pass it as the program
    // writes it, such as "Window creation".
    EXPECT_EQ(exit_code, 1) << what;
    EXPECT_NE(log.find(std::string(what) + " failed at the screen size 1280x720; trying 1024x576\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("start-up failed: "), std::string::npos) << log;
    EXPECT_EQ(Stored("SafetyQuit"), 0) << what;
}

TEST_F(StartupTest, AWindowThatFailsAtTheStoredSizeIsRetriedAtTheDefault) {
    Store("ScreenWidth", 1280);
    Store("ScreenHeight", 720);
    // The fake refuses every window, so the second attempt at 1024x576 fails too and the fallback
    // can be seen in the log alone.
    Windows().SetNativeCreateFails(true);
    const int code = Run();
    ExpectRetryAtTheDefault(code, ReadLog(), "Window creation");
}

TEST_F(StartupTest, ADeviceThatFailsAtTheStoredSizeIsRetriedAtTheDefault) {
    Store("ScreenWidth", 1280);
    Store("ScreenHeight", 720);
    // FailAlways covers the retry as well; with a single failure the second attempt could succeed
    // and the start would not end with 1.
    platform::fake::D3D9().FailAlways("IDirect3D9::CreateDevice", E_FAIL);
    const int code = Run();
    ExpectRetryAtTheDefault(code, ReadLog(), "Device creation");
}

// Stores the largest signed 32-bit number for both sides. The limits come from the display size in
// the shell state, so the test does not depend on a certain display.
TEST_F(StartupTest, TheScreenSizeIsHeldToTheDisplay) {
    Store("ScreenWidth", 0x7FFFFFFF);
    Store("ScreenHeight", 0x7FFFFFFF);
    EXPECT_EQ(Run(1), 0);
    const shell::ShellState& st = shell::shell_state();
    EXPECT_LE(shell::game_settings().ScreenWidth, st.screen_width);
    EXPECT_LE(shell::game_settings().ScreenHeight, st.screen_height);
    EXPECT_NE(ReadLog().find("The screen size is held to"), std::string::npos) << ReadLog();
}

// A GDI+ failure goes to the log alone, unlike a failed device. The stored network answer keeps
// the question from adding a box of its own.
TEST_F(StartupTest, OtherFailuresShowNoMessage) {
    Store("ConnectNetwork", 0);
    platform::fake::TextRaster().FailStartup(Gdiplus::GenericError);
    Run();
    EXPECT_TRUE(Windows().message_boxes().empty());
    EXPECT_NE(ReadLog().find("GDIPLUS::Initialize: Generic Error\n"), std::string::npos) << ReadLog();
    EXPECT_FALSE(GDIPLUS::Started());
}

TEST_F(StartupTest, AGameFolderThatCannotBeReadEndsTheStartWithAMessage) {
    Store("ConnectNetwork", 0);
    // The failure is set for 1000 listings, not one, so the folder stays unreadable however often
    // the start looks at it.
    platform::fake::Files().Fail(platform::fake::MemoryFiles::Op::List, 1000, ERROR_ACCESS_DENIED, "\\game");
    EXPECT_EQ(Run(), 1);
    const std::string line = "start-up failed: the game folder \"/game\" cannot be read (ERROR_ACCESS_DENIED)\n";
    const std::string log = ReadLog();
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The first and the last find agree, so the line was written exactly once.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
    auto boxes = Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].type, MB_ICONERROR | MB_OK);
    EXPECT_NE(boxes[0].text.find("The game folder /game cannot be read."), std::string::npos) << boxes[0].text;
    EXPECT_FALSE(Contains(Steps(), "main window"));
}

TEST_F(StartupTest, GdiPlusRunsUntilShutDownReleasesTheFontsBeforeIt) {
    bool started = false;
    HRESULT created = E_FAIL;
    size_t live = 0;
    on_frame_ = [&](int) {
        started = GDIPLUS::Started();
        D3DFont* font = nullptr;
        // The font is not released here on purpose: shut-down has to find it and release it while
        // GDI+ still runs.
        created = D3D_CreateFont(&font, &default_font, 0);
        live = D3DFont_LiveFontCount();
    };
    EXPECT_EQ(Run(1), 0);
    EXPECT_TRUE(started);
    EXPECT_EQ(created, S_OK);
    EXPECT_EQ(live, 1u);
    // Shut-down released the font left behind, then stopped GDI+.
    EXPECT_EQ(D3DFont_LiveFontCount(), 0u);
    EXPECT_FALSE(GDIPLUS::Started());
    EXPECT_TRUE(InOrder(platform::fake::TextRaster().Calls(), {"Startup", "Shutdown"}));
    EXPECT_TRUE(InOrder(Steps(), {"D3DFont_ReleaseAll", "GDIPLUS::Shutdown", "D3DApplication::Destroy"}));
}

namespace {
// The user pointer is the test's vector of times, so that vector has to outlive the plane.
int RecordPlaneTime(D3DPlane*, double elapsed, void* times) {
    static_cast<std::vector<double>*>(times)->push_back(elapsed);
    return 1;
}
}  // namespace

TEST_F(StartupTest, PlanesAreUpdatedWithTheFrameTimeAndDrawnEachFrame) {
    const PlaneVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {8, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                 {0, 8, 0, 1, 0xFFFFFFFFu, 0, 1}, {8, 8, 0, 1, 0xFFFFFFFFu, 1, 1}};
    D3DPlane* plane = nullptr;
    std::vector<double> plane_times;
    int draws_before_release = -1;
    // Counts the draws since the calls were last cleared, which is done in frame 1 when the plane
    // is made.
    auto draws = [] {
        int n = 0;
        for (const auto& call : platform::fake::D3D9().calls()) n += call.name == "DrawPrimitive";
        return n;
    };
    on_frame_ = [&](int frame) {
        // The clock is a fake one and is moved on by hand, so that the frames have a length to
        // pass on to the plane.
        platform::fake::Clock().AdvanceSeconds(0.02);
        if (frame == 1) {
            plane = new D3DPlane();
            ASSERT_EQ(plane->CreateVB(D3DPT_TRIANGLESTRIP, kPlaneFVF1, quad, 4, 0, D3DPOOL_SYSTEMMEM), D3D_OK);
            plane->update_callback = RecordPlaneTime;
            plane->update_user_data = &plane_times;
            // Without this flag the plane would not take part in the common drawing that the test
            // counts.
            plane->PlaneFlags |= kPlaneDrawnByDrawAll;
            // Cleared during the process update, before this frame draws, so the draw of frame 1
            // is still counted.
            platform::fake::D3D9().ClearCalls();
        }
        if (frame == 3) {
            // Processes are updated before the frame draws, so here the draws of frames 1 and 2
            // are counted and that of frame 3 is still to come.
            draws_before_release = draws();
            plane->Release();
        }
    };
    EXPECT_EQ(Run(3), 0);
    // Made in the first frame's process update: updated in frames 2 and 3 with the
    // processes' frame time, drawn in frames 1 and 2.
    ASSERT_EQ(frame_times_.size(), 3u);
    // The first entry is dropped because the plane did not exist when frame 1's planes were
    // updated. It still gets frame 3's time although it is released in that frame: planes are
    // updated before the processes.
    EXPECT_EQ(plane_times, std::vector<double>(frame_times_.begin() + 1, frame_times_.end()));
    EXPECT_GT(plane_times.at(0), 0.02);
    EXPECT_EQ(draws_before_release, 2);
}

// A marker left at 1 means that the last run did not end normally, and the start asks first.
// Button 2 of dialog 144 ends it before the log is opened, so the old run's log survives for
// whoever looks into the failure.
TEST_F(StartupTest, CancelledSafetyNoticeEndsAtOnceAndLeavesTheOldLog) {
    Store("SafetyQuit", 1);
    Store("SafetyPause", 1);
    StartupAnswers("144 click 2\n");
    WriteOldLog("old run\n");  // the previous run's log

    EXPECT_EQ(Run(), 0);
    // With SafetyPause stored as 1, PauseInactive is set in the settings and in memory even though
    // the start is cancelled.
    EXPECT_EQ(Stored("PauseInactive"), 1);
    EXPECT_EQ(shell::game_settings().PauseInactive, 1);
    EXPECT_TRUE(Contains(Steps(), "safety notice"));
    EXPECT_FALSE(Contains(Steps(), "start_log"));
    EXPECT_FALSE(Contains(Steps(), "shut-down"));
    EXPECT_EQ(ReadLog(), "old run\n");
}

// The save folder of the game in the fake user's documents: the game's own
// sub-folder, named after its program folder.
std::string StartupSaveFolder() {
    // The sub-folder comes from the program folder's identity, so the path follows the folder the
    // fake program runs from.
    return "\\documents\\Quellmoor\\orven4\\" + game_folder_identity(program_folder_path()) + "\\save\\";
}

// Three names fit the temporary files of a save: TRV with four hex digits and .tmp twice, and the
// .trv-copy- one. The others each miss in one way, such as notes.tmp without the prefix and
// TRV1A2B.dat with another ending, and must be kept.
TEST_F(StartupTest, TemporaryFilesOfSavesKilledHalfWayAreRemoved) {
    const std::string folder = StartupSaveFolder();
    for (const char* name :
         {"TRV1A2B.tmp", "TRVFFFF.tmp", "save001.dat", "notes.tmp", "TRV1A2B.dat", ".trv-copy-0aZ9yX"})
        platform::fake::Files().WriteFile(folder + name, "x");
    EXPECT_EQ(Run(1), 0);
    EXPECT_FALSE(platform::fake::Files().Exists(folder + "TRV1A2B.tmp"));
    EXPECT_FALSE(platform::fake::Files().Exists(folder + "TRVFFFF.tmp"));
    EXPECT_FALSE(platform::fake::Files().Exists(folder + ".trv-copy-0aZ9yX"));
    for (const char* kept : {"save001.dat", "notes.tmp", "TRV1A2B.dat"})
        EXPECT_TRUE(platform::fake::Files().Exists(folder + kept)) << kept;
    // The count in the log must agree with the three files removed above.
    EXPECT_NE(ReadLog().find("3 stale temporary file(s) of an interrupted save removed"), std::string::npos);
}

TEST_F(StartupTest, SecondStartLeavesTheRunningGamesFilesAlone) {
    // The running game may be saving: its temporary file stays.
    platform::fake::Files().WriteFile(StartupSaveFolder() + "TRV0001.tmp", "x");
    WriteOldLog("running\n");
    Store("SafetyQuit", 1);  // the running game's marker
    // Makes the start find another instance; it must then stop before it touches the log, the
    // marker or the save folder.
    Windows().SetOtherInstance(true);

    ::testing::internal::CaptureStderr();
    // The message goes to standard error because the log belongs to the game that is running.
    EXPECT_EQ(Run(), 1);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("already running"), std::string::npos) << err;
    EXPECT_EQ(ReadLog(), "running\n");
    EXPECT_EQ(Stored("SafetyQuit"), 1);
    EXPECT_FALSE(Contains(Steps(), "start_log"));
    EXPECT_FALSE(Contains(Steps(), "safety notice"));
    EXPECT_TRUE(Windows().message_boxes().empty());
    EXPECT_TRUE(platform::fake::Files().Exists(StartupSaveFolder() + "TRV0001.tmp"));
}

TEST_F(StartupTest, AcceptedSafetyNoticeGoesOn) {
    Store("SafetyQuit", 1);
    // Two dialogs come in this start, the notice and then the launcher, so both need an answer.
    StartupAnswers("144 click 1\n220 click 1\n");
    EXPECT_EQ(Run(1), 0);
    // Accepting the notice leaves PauseInactive unstored, unlike the cancelled start with
    // SafetyPause set.
    EXPECT_EQ(Stored("PauseInactive"), -999);
    EXPECT_TRUE(Contains(Steps(), "message loop"));
    EXPECT_EQ(Stored("SafetyQuit"), 0);
}

// A volume above 100 falls back to its own default, not to 100: 150 becomes 95 for sound and 35
// for music. 101 is the first value too high for the voice. The master volume is kept at 150.
TEST_F(StartupTest, OutOfRangeVolumesTakeTheirDefaults) {
    struct { const char* name; int stored, expected; } cases[] = {
        {"SoundVolume", 150, 95}, {"MusicVolume", 150, 35}, {"VoiceVolume", 101, 100},
        {"MasterVolume", 150, 150}};
    for (auto& c : cases) Store(c.name, c.stored);
    Store("ConnectNetwork", 0);
    Run(1);
    const shell::GameSettings& g = shell::game_settings();
    // The values stand in the order of the cases, since both are read with the same index.
    int got[] = {g.SoundVolume, g.MusicVolume, g.VoiceVolume, g.MasterVolume};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], cases[i].expected) << cases[i].name;
}

TEST_F(StartupTest, SoundDeviceAndMusicPlayerLiveFromStartUpToShutDown) {
    Store("MasterVolume", 50);
    Store("SoundVolume", 100);
    Store("VoiceVolume", 50);
    Store("MusicMute", 1);
    HWND device_window = nullptr;
    bool shell_holds_it = false;
    MusicStatus music;
    // The device and player are gone once Run returns, so the frame copies what the checks below
    // need.
    on_frame_ = [&](int) {
        ASSERT_NE(g_directSound, nullptr);
        device_window = g_directSound->window;
        shell_holds_it = shell::shell_state().sound_device == g_directSound;
        music = Music_GetStatus();
    };
    EXPECT_EQ(Run(1), 0);
    EXPECT_NE(device_window, nullptr);
    EXPECT_TRUE(shell_holds_it);
    EXPECT_TRUE(music.window);
    EXPECT_EQ(music.mode, 1);
    EXPECT_TRUE(music.ready);
    // The levels the sound layer started with.
    EXPECT_EQ(ronsel::sound::effective_sound_volume(), 9001);
    EXPECT_EQ(ronsel::sound::effective_voice_volume(), 8002);
    // The mute setting brings the music to 0, whatever its volume is.
    EXPECT_EQ(shell::music_effective_volume(), 0);
    // Shut-down: the player first, then the device.
    EXPECT_TRUE(InOrder(Steps(), {"volume levels", "DirectSound::Create", "Music_Create", "D3DApp::SetDevice",
                                  "D3DApplication::Destroy", "Music_Destroy", "DirectSound::Destroy"}));
    EXPECT_EQ(g_directSound, nullptr);
    // The shell keeps its own pointer to the device, which must be cleared too or it would point
    // to a destroyed object.
    EXPECT_EQ(shell::shell_state().sound_device, nullptr);
    EXPECT_FALSE(Music_GetStatus().window);
}

TEST_F(StartupTest, WithoutASoundDeviceTheGameRunsSilently) {
    // The player depends on the device as well as on the setting: without a device there is none
    // even when mode 1 is asked for, and the unknown mode 7 counts as no player. None of this
    // stops the game.
    struct Case {
        const char* what;
        bool no_device;
        int music_device;
        bool device, player;
    } cases[] = {
        {"no sound device", true, 1, false, false},
        {"no music player asked", false, 0, true, false},
        {"unknown music mode", false, 7, true, false},
    };
    for (const Case& c : cases) {
        // The test framework calls these once per test, so the loop does it itself to give each
        // case new fakes and settings. The last case is cleaned up by the framework.
        ShellTest::TearDown();
        StartupTest::SetUp();
        platform::fake::DSound().SetNoDevice(c.no_device);
        Store("MusicDevice", c.music_device);
        // `player` starts as the opposite of what is expected, so a case whose frames never ran
        // would fail.
        bool device = false, player = true, sound_device = false;
        // The frame count belongs to the fixture and would go on from the last case; Run compares
        // it with its limit and would then never ask for the end.
        frames_seen_ = 0;
        on_frame_ = [&](int) {
            device = g_directSound != nullptr;
            sound_device = shell::shell_state().sound_device != nullptr;
            player = Music_GetStatus().window;
        };
        EXPECT_EQ(Run(2), 0) << c.what;
        EXPECT_EQ(frames_seen_, 2) << c.what;
        EXPECT_EQ(device, c.device) << c.what;
        EXPECT_EQ(sound_device, c.device) << c.what;
        EXPECT_EQ(player, c.player) << c.what;
        EXPECT_EQ(Contains(Steps(), "DirectSound::Destroy"), c.device) << c.what;
        EXPECT_EQ(g_directSound, nullptr) << c.what;
    }
}

// The shell state and the global must name the same object while the game runs, and both must be
// null after shut-down.
TEST_F(StartupTest, InputApplicationIsTheInputObject) {
    DIApplication* seen = nullptr;
    bool same = false;
    on_frame_ = [&](int) {
        seen = g_DIApplication;
        same = shell::shell_state().input_application == g_DIApplication;
    };
    EXPECT_EQ(Run(1), 0);
    EXPECT_NE(seen, nullptr);
    EXPECT_TRUE(same);
    EXPECT_EQ(g_DIApplication, nullptr);
    EXPECT_EQ(shell::shell_state().input_application, nullptr);
}

// The range check has no lower limit: -5 comes through storage and start-up unchanged.
TEST_F(StartupTest, NegativeVolumeIsKept) {
    Store("SoundVolume", -5);
    Run(1);
    EXPECT_EQ(shell::game_settings().SoundVolume, -5);
}

// Without an address there is nothing to ask about, and the answer stays unstored so that the
// question can still come once an address is set.
TEST_F(StartupTest, WithoutAServiceAddressNothingAsksAndNothingConnects) {
    Run(1);
    EXPECT_TRUE(Windows().message_boxes().empty());
    EXPECT_EQ(Stored("ConnectNetwork"), -999) << "the question stays unasked";
    EXPECT_FALSE(Contains(Steps(), "update check"));
}

TEST_F(StartupTest, NetworkQuestionIsAskedOnceAndStored) {
    ConfigureUpdateServer();
    // One No settles both settings, and each is stored as 0, so a later start does not ask again.
    Windows().AnswerMessageBox(IDNO);
    Run(1);
    auto boxes = Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The question comes before the main window exists, so the box has no owner.
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].type, MB_YESNO | MB_ICONINFORMATION);
    EXPECT_EQ(boxes[0].caption, text::Utf8ToCp932("確認"));
    EXPECT_EQ(Stored("ConnectNetwork"), 0);
    EXPECT_EQ(Stored("AutoUpdate"), 0);
    EXPECT_FALSE(Contains(Steps(), "update check"));
}

// An unanswered box must count as a refusal. Storing a yes here would turn the network on without
// anyone having agreed.
TEST_F(StartupTest, NobodyToAskMeansNoNetworkAndNoUpdates) {
    ConfigureUpdateServer();
    Run(1);  // no scripted answer: nobody can press a button
    ASSERT_EQ(Windows().message_boxes().size(), 1u);
    EXPECT_EQ(Stored("ConnectNetwork"), 0);
    EXPECT_EQ(Stored("AutoUpdate"), 0);
    EXPECT_FALSE(Contains(Steps(), "update check"));
    EXPECT_NE(ReadLog().find("consent not given (answered No)"), std::string::npos) << ReadLog();
}

TEST_F(StartupTest, APersonsYesToTheNetworkIsStored) {
    ConfigureUpdateServer();
    Windows().AnswerMessageBox(IDYES);
    Run(1);
    EXPECT_EQ(Stored("ConnectNetwork"), 1);
    // The same Yes also turns on automatic updates.
    EXPECT_EQ(Stored("AutoUpdate"), 1);
}

// The installer takes over from the program: it is started once, the launcher is not shown, and
// the exit code is 0 because this is no failure.
TEST_F(StartupTest, ASignedUpdateIsDownloadedCheckedStartedAndTheProgramEnds) {
    ArrangeSignedUpdate();
    EXPECT_EQ(Run(), 0);
    const auto& starts = platform::fake::ShellOpens().starts;
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NE(starts[0].find("/setup.bin"), std::string::npos) << starts[0];
    EXPECT_FALSE(Contains(Steps(), "launch dialog"));
    // One request asks for the update and one fetches setup.bin.
    EXPECT_EQ(platform::fake::Http().requests.size(), 2u);
}

// Only ConnectNetwork is stored beforehand; the start fills in AutoUpdate as 1 and goes on to the
// check without a question.
TEST_F(StartupTest, StoredNetworkAnswerIsNotAskedAgain) {
    Store("ConnectNetwork", 1);
    Run(1);
    EXPECT_TRUE(Windows().message_boxes().empty());
    EXPECT_EQ(Stored("AutoUpdate"), 1);
    EXPECT_TRUE(Contains(Steps(), "update check"));
}

TEST_F(StartupTest, TimeLineCarriesTheStandardOffset) {
    // Offsets are in minutes. 330 moves midnight UTC to 05:30 with +05:30; -210 gives 20:30 of the
    // day before. -30 shows that the minus sign stays although the hour is zero, and an
    // unavailable offset gives UTC with a Z.
    struct { int standard, current; bool available; const char* expected; } cases[] = {
        {330, 330, true, "Time:            2026-01-01T05:30:00+05:30\n"},
        {-210, -150, true, "Time:            2025-12-31T20:30:00-03:30\n"},
        {-30, -30, true, "Time:            2025-12-31T23:30:00-00:30\n"},
        {0, 0, false, "Time:            2026-01-01T00:00:00Z\n"},
    };
    for (auto& c : cases) {
        ShellTest::TearDown();
        StartupTest::SetUp();
        // 1767225600 is the start of 2026 in UTC, in seconds since 1970, turned into nanoseconds.
        // The monotonic clock keeps its value.
        platform::fake::Clock().Set(platform::fake::Clock().MonotonicNs(), 1767225600LL * 1000000000LL);
        platform::fake::Clock().SetUtcOffset(c.standard, c.standard, c.available);
        frames_seen_ = 0;
        Run(1);
        EXPECT_NE(ReadLog().find(c.expected), std::string::npos) << c.expected << "\n" << ReadLog();
    }
}

// A remembered pad and what the start makes of it. `opens` lists the attempts in order, as written
// after "open pad: " in the traced steps.
struct PadCase {
    const char* what;
    int enable, state;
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
    // The attached pad gets its instance from the same identity bytes, so that the remembered pad
    // can be found.
    if (c.identity_attached) {
        win::backend::PadDescription pad;
        pad.instance = decode_pad_identity(c.identity.data(), c.identity.size()).instance;
        platform::fake::Input().AttachPad(pad);
    }
    int available = -1;
    on_frame_ = [&](int) { available = shell::shell_state().pad_available; };
    Run(1);
    std::vector<std::string> opens;
    // The prefix "open pad: " has 10 characters; what follows it names the way the pad was opened.
    for (const std::string& step : Steps())
        if (step.rfind("open pad: ", 0) == 0) opens.push_back(step.substr(10));
    EXPECT_EQ(opens, c.opens) << c.what;
    EXPECT_EQ(available, c.available) << c.what;
}

// The length of the identity decides how it is read: 4 bytes are an XInput index, 16 a device
// instance, and other lengths such as 8 or 20 are ignored in favour of the first pad. If the
// remembered device is not found, the first pad is tried next. The index is built with an explicit
// length because it contains zero bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, PadStartupTest,
    ::testing::Values(PadCase{"pad off", 0, 1, std::string(16, 'g'), true, {}, 0},
                      PadCase{"no pad chosen", 1, 0, std::string(16, 'g'), true, {"first"}, 1},
                      PadCase{"XInput index", 1, 1, std::string("\x02\0\0\0", 4), false, {"XInput user"}, 1},
                      PadCase{"device identity", 1, 1, std::string(16, 'g'), true, {"instance identity"}, 1},
                      PadCase{"identity gone: first pad", 1, 1, std::string(16, 'g'), false, {"instance identity", "first"}, 1},
                      PadCase{"identity of another size", 1, 1, std::string(8, 'g'), false, {"first"}, 1},
                      PadCase{"identity too long", 1, 1, std::string(20, 'g'), false, {"first"}, 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Without the input system the mouse step is skipped and no pad is available, but the game still
// runs and ends with 0.
TEST_F(StartupTest, NoInputApplicationMeansNoPad) {
    platform::fake::Input().FailNext(win::backend::DeviceKind::System, win::backend::DeviceOp::Create, E_FAIL);
    int available = -1;
    on_frame_ = [&](int) { available = shell::shell_state().pad_available; };
    EXPECT_EQ(Run(1), 0);
    EXPECT_EQ(available, 0);
    EXPECT_FALSE(Contains(Steps(), "DIApplication::SetMouseDevice"));
}

// The scale is the smaller of w / 1024 and h / 576, and the view is centred in the rest. 1280x1024
// gives 1.25 and a view 720 high, so its top is (1024 - 720) / 2 = 152. The font is 20 times the
// scale, cut off: 800 wide gives 15.625, so 15.
TEST(ViewGeometry, ScaleRectangleAndFontSize) {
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
    std::vector<std::string> events;
    // The watcher writes "update Watcher" for each frame into the list that also takes the
    // messages, so their order can be compared.
    auto* watcher = new TestProcess("Watcher", &events);
    int changed_in_second_frame = -1;
    // The first frame is the start script's (it ends there); the count starts after it.
    watcher->on_update = [&](double) {
        ++frames_seen_;
        // Update 3 is the frame that the click brought on. If the change were still set here, the
        // messages behind the click would each bring a frame too.
        if (frames_seen_ == 3) changed_in_second_frame = g_DIApplication->mouseButtonChanged;
        // All four messages are put in the queue within one frame, so they wait together when the
        // loop comes back to it.
        if (frames_seen_ == 2) {
            HWND h = shell::shell_state().main_window;
            Windows().Inject(h, WM_KEYDOWN, 'A', 0x001E0001);
            // Native positions count from the top of the window, above the menu strip.
            const WORD y = WORD(10 + win::kMenuStripHeight);
            Windows().Inject(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, y));
            // The top two bits of 0xC01E0001 mark a key that was down and is now released.
            Windows().Inject(h, WM_KEYUP, 'A', LPARAM(0xC01E0001u));
            Windows().Inject(h, WM_MOUSEMOVE, 0, MAKELPARAM(11, y));
        }
        if (frames_seen_ == 4) PostMessageA(shell::shell_state().main_window, app::kMsgQuitNow, 0, 0);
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
    WriteStartScript(true);
    EXPECT_EQ(app::WinMain(nullptr, nullptr, "", SW_SHOWDEFAULT), 0);
    EXPECT_TRUE(InOrder(events, {"update Watcher", "keydown", "click", "update Watcher", "keyup", "move",
                                 "update Watcher"}));
    // Between the key-down and the click no frame ran.
    auto k = std::find(events.begin(), events.end(), "keydown");
    // The events next to each other prove it: a frame between them would have left an "update
    // Watcher" there.
    EXPECT_EQ(*(k + 1), "click");
    EXPECT_EQ(changed_in_second_frame, 0);  // the loop took the change
}

TEST_F(StartupTest, RepeatStepRunsASecondFrame) {
    auto* p = new TestProcess("Rep");
    int n = 0;
    p->on_update = [&](double) {
        ++n;
        // Asked for once; the loop has to clear the request itself, as the check for 0 after the
        // run shows.
        if (n == 2) shell::shell_state().repeat_step = 1;
        if (n == 4) PostMessageA(shell::shell_state().main_window, app::kMsgQuitNow, 0, 0);
        return true;
    };
    WriteStartScript(true);
    EXPECT_EQ(app::WinMain(nullptr, nullptr, "", SW_SHOWDEFAULT), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(shell::shell_state().repeat_step, 0);
}

TEST_F(StartupTest, AltF4AsksTheQuitConfirmationAndEnds) {
    static bool asked;
    // A static variable keeps its value when the test is repeated in one process, so it is reset
    // here.
    asked = false;
    on_frame_ = [](int frame) {
        if (frame == 1) {
            HWND h = shell::shell_state().main_window;
            Windows().Inject(h, WM_SYSKEYDOWN, VK_F4, LPARAM(0x203E0001));  // Alt held: bit 29
        } else if (auto box = menus::FindTopLevelMenu<menus::end_messagebox_t>()) {
            asked = true;
            // Finishing the box with IDYES stands for the player's answer; the game ends on its
            // own from there, without the driver's quit message.
            box->Finish(IDYES);
        }
    };
    // 1000 is a limit against a hang. Ending below it shows that the confirmation ended the run
    // and not the driver.
    EXPECT_EQ(Run(1000), 0);
    EXPECT_LT(frames_seen_, 1000);
    EXPECT_TRUE(asked);
    EXPECT_EQ(Stored("SafetyQuit"), 0);
}

// Closing the window must not destroy it at once: it leads to the same confirmation as Alt+F4 and
// then through the full shut-down.
TEST_F(StartupTest, WindowCloseEndsThroughTheNormalPath) {
    on_frame_ = [](int frame) {
        if (frame == 1) Windows().Inject(shell::shell_state().main_window, WM_CLOSE, 0, 0);
        else if (auto box = menus::FindTopLevelMenu<menus::end_messagebox_t>()) box->Finish(IDYES);
    };
    EXPECT_EQ(Run(1000), 0);
    EXPECT_LT(frames_seen_, 1000);
    EXPECT_TRUE(InOrder(Steps(), kShutDownOrder));
    EXPECT_EQ(Stored("SafetyQuit"), 0);
}

// A termination signal asks no question, since nobody may be there to answer. The frame it arrives
// in is the last one.
TEST_F(StartupTest, TerminationSignalEndsThroughTheNormalPath) {
    on_frame_ = [](int frame) {
        if (frame == 2) RaiseTerminationRequest();
    };
    EXPECT_EQ(Run(1000), 0);
    EXPECT_EQ(frames_seen_, 2);
    EXPECT_TRUE(InOrder(Steps(), kShutDownOrder));
    EXPECT_EQ(Stored("SafetyQuit"), 0);
}

TEST_F(StartupTest, PausedLoopBlocksUntilAMessageArrives) {
    on_frame_ = [](int frame) {
        // The pause is set inside frame 2, so that frame is finished and the loop then waits for a
        // message instead of starting frame 3.
        if (frame == 2) shell::shell_state().paused = 1;
    };
    // Nothing else arrives: the blocking get ends with the idle quit of the fake.
    EXPECT_EQ(Run(1000), 0);
    EXPECT_EQ(frames_seen_, 2);
    // One idle quit shows that the loop really waited; a loop that kept turning would have reached
    // 1000 frames.
    EXPECT_EQ(Windows().idle_quits(), 1);
}

}  // namespace
}  // namespace shelltest
