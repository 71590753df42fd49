/*
 * Drives the window-mode switch, the dialog-box pause bracket, window placement and the
 * display-mode ordering against a fake Direct3D and a fake window system. The fixture builds a
 * main window and a windowed device; the tests then change mode and compare the window's style and
 * rectangle, the presentation parameters and the shell state. Failures are scripted into the fake
 * device to see what a refused or failed switch leaves behind. The placement arithmetic and the
 * mode comparison are called directly with numbers, without the fixture.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/files/file_io.h"
#include "foundation/system/log.h"

#include "app/main_window.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"
#include "shell/window_mode.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;

// A main window and a windowed device on the fake Direct3D; the screen is 1920 x 1080.
class WindowModeTest : public ShellTest {
protected:
    // The screen size goes to both the fake window system and the shell state, since the tests
    // expect centring and clamping against 1920 x 1080. The window must exist before SetDevice,
    // which takes its handle, and the parameters are reset first because SetDevice takes them too.
    void SetUp() override {
        ShellTest::SetUp();
        platform::fake::Windows().SetScreenSize(1920, 1080);
        shell::shell_state().screen_width = 1920;
        shell::shell_state().screen_height = 1080;
        reset_presentation_parameters();
        main_ = MakeMainWindow();
        ASSERT_TRUE(D3DApplication::Create());
        app_ = D3DApplication::Get();
        // 3 allows both windowed and full screen; a later test sets 1 to take windowed mode away.
        app_->ModeSupport = 3;
        ASSERT_EQ(app_->SetDevice(main_, &presentation_parameters(), 0, D3DDEVTYPE_HAL, 0x46), D3D_OK);
        shell::shell_state().windowed = 1;
    }
    // The device goes before the base fixture is taken down, the reverse of the order in SetUp.
    void TearDown() override {
        D3DApplication::Delete();
        ShellTest::TearDown();
    }
    // Showing or minimising the window changes these two bits, so they are masked out. A
    // comparison with a style that includes WS_VISIBLE has to put that bit back.
    DWORD Style() { return DWORD(GetWindowLongA(main_, GWL_STYLE)) & ~(WS_VISIBLE | WS_MINIMIZE); }
    RECT WindowRect() {
        RECT r;
        GetWindowRect(main_, &r);
        return r;
    }
    // Counts over the whole call log of the fake device, so calls made before the checked step
    // count too.
    int DeviceCalls(const std::string& name) {
        int n = 0;
        for (const auto& c : platform::fake::D3D9().calls()) n += c.name == name;
        return n;
    }

    HWND main_ = nullptr;
    D3DApplication* app_ = nullptr;
};

TEST_F(WindowModeTest, FullScreenAndBackRestyleTheWindowAndResetTheDevice) {
    int resets = platform::fake::D3D9().resets();
    // Starts as true so that the check below proves the switch writes false, instead of leaving
    // the value alone.
    bool size_changed = true;
    ASSERT_TRUE(shell::switch_window_mode(shell::kModeFullScreen, &size_changed));
    EXPECT_FALSE(size_changed);
    EXPECT_EQ(platform::fake::D3D9().resets(), resets + 1);
    EXPECT_FALSE(presentation_parameters().Windowed);
    EXPECT_EQ(shell::shell_state().windowed, 0);
    EXPECT_TRUE(shell::is_fullscreen());
    EXPECT_EQ(Style() | WS_VISIBLE, shell::kFullScreenStyle);
    EXPECT_EQ(DWORD(GetWindowLongA(main_, GWL_EXSTYLE)), WS_EX_APPWINDOW | WS_EX_TOPMOST);
    RECT r = WindowRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right - r.left, 1024);
    EXPECT_EQ(shell::dialog_box_depth(), 0);
    EXPECT_EQ(shell::shell_state().paused, 0) << "the bracket around the switch leaves the game running";

    ASSERT_TRUE(shell::toggle_window_mode());
    EXPECT_TRUE(presentation_parameters().Windowed);
    EXPECT_EQ(Style(), shell::kWindowedStyle);
    EXPECT_EQ(DWORD(GetWindowLongA(main_, GWL_EXSTYLE)), WS_EX_APPWINDOW);
    r = WindowRect();
    // The width is taken from the window itself, so the check holds for whatever outer size the
    // switch chose.
    EXPECT_EQ(r.left, (1920 - (r.right - r.left)) / 2) << "centred without a stored rectangle";
    EXPECT_EQ(shell::pending_mode_switch(), 0);
}

TEST_F(WindowModeTest, AltEnterSavesThePlacementAndTogglesTheMode) {
    shell::shell_state().devices_ready = 1;
    // An off-centre place, so that a window put back by centring would fail the later check: (1920
    // - 1040) / 2 is 440, not 40.
    SetWindowPos(main_, nullptr, 40, 30, 1040, 620, SWP_NOZORDER);
    app::main_window_proc(main_, WM_COMMAND, 41004, 0);
    EXPECT_FALSE(presentation_parameters().Windowed);
    ASSERT_TRUE(shell::read_window_rect_setting());
    EXPECT_EQ(shell::game_settings().WindowRect.left, 40);
    app::main_window_proc(main_, WM_COMMAND, 41004, 0);
    EXPECT_TRUE(presentation_parameters().Windowed);
    EXPECT_EQ(WindowRect().left, 40) << "back where it was";
    app::main_window_proc(main_, WM_COMMAND, 41016, 0);
    EXPECT_EQ(shell::fps_overlay_switch(), 1);
}

// The pending field is the value a failed switch leaves in pending_mode_switch. Its sign does not
// follow from the target alone: desktop mode leaves +1 when asked from full screen and -1 when
// asked from windowed mode.
struct FailedSwitch {
    const char* what;
    bool start_full_screen;
    int mode;
    int pending;
};

class FailedSwitchTest : public WindowModeTest, public ::testing::WithParamInterface<FailedSwitch> {};

TEST_P(FailedSwitchTest, AFailedResetPutsTheWindowedFlagBackAndLeavesThePendingValue) {
    const FailedSwitch& c = GetParam();
    // The opening switch runs before the failure is armed, since its own Reset would use the
    // failure up.
    if (c.start_full_screen) {
        ASSERT_TRUE(shell::switch_window_mode(shell::kModeFullScreen, nullptr)) << c.what;
    }
    // Taken after the opening switch, so it holds the mode in force when the failure comes.
    const BOOL before = presentation_parameters().Windowed;
    platform::fake::D3D9().FailNext("Reset", D3DERR_INVALIDCALL);
    EXPECT_FALSE(shell::switch_window_mode(c.mode, nullptr)) << c.what;
    EXPECT_EQ(shell::pending_mode_switch(), c.pending) << c.what;
    EXPECT_EQ(presentation_parameters().Windowed, before) << c.what;
    // The flag must go back in both places, or they would disagree about the mode in force.
    EXPECT_EQ(app_->params.Windowed, before) << c.what;
    // The frame step's way back: the opposite switch, which works now.
    shell::pending_mode_switch() = 0;
    // FailNext spoiled one Reset only, so this one gets through. A negative value leads to full
    // screen and a positive one to windowed mode: after a failed switch from full screen to
    // windowed the value is -1, and the way back is full screen.
    EXPECT_TRUE(shell::switch_window_mode(c.pending < 0 ? shell::kModeFullScreen : shell::kModeWindowed, nullptr))
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, FailedSwitchTest,
                         ::testing::Values(FailedSwitch{"windowed to full screen", false, 1, +1},
                                           FailedSwitch{"full screen to windowed", true, 0, -1},
                                           FailedSwitch{"full screen to desktop mode", true, 2, +1},
                                           FailedSwitch{"desktop mode asked while windowed", false, 2, -1}),
                         [](const ::testing::TestParamInfo<FailedSwitch>& i) {
                             // Test names in gtest may hold only letters, digits and underscores,
                             // so the name is built from the fields and not from the text in what,
                             // which has spaces.
                             return "from_" + std::string(i.param.start_full_screen ? "full_screen" : "windowed") +
                                    "_to_mode_" + std::to_string(i.param.mode);
                         });

// Two flags part company here: the device is windowed, so presentation_parameters().Windowed is
// true, while shell_state().windowed is 0 because the window wears the full-screen style and fills
// the screen.
TEST_F(WindowModeTest, DesktopModeIsABorderlessDesktopSizedWindowOverAWindowedDevice) {
    ASSERT_TRUE(shell::switch_window_mode(shell::kModeFullScreen, nullptr));
    bool size_changed = false;
    ASSERT_TRUE(shell::switch_window_mode(shell::kModeDesktop, &size_changed));
    EXPECT_TRUE(size_changed);
    EXPECT_TRUE(presentation_parameters().Windowed);
    EXPECT_EQ(presentation_parameters().BackBufferWidth, 1920u);
    EXPECT_EQ(shell::shell_state().windowed, 0);
    EXPECT_EQ(Style() | WS_VISIBLE, shell::kFullScreenStyle);
    RECT r = WindowRect();
    EXPECT_EQ(r.right - r.left, 1920);
    EXPECT_EQ(r.bottom - r.top, 1080);
}

TEST_F(WindowModeTest, ALostDeviceOrAnAdapterWithoutWindowedModeRefusesTheSwitch) {
    int resets = platform::fake::D3D9().resets();
    // A device reported as lost must stop the switch before anything is touched: Windowed stays
    // set, the style stays as it was and no Reset is counted.
    platform::fake::D3D9().ScriptCooperativeLevel({D3DERR_DEVICELOST});
    EXPECT_FALSE(shell::switch_window_mode(shell::kModeFullScreen, nullptr));
    EXPECT_TRUE(presentation_parameters().Windowed);
    // Style 0 is what this window carries until a first switch restyles it.
    EXPECT_EQ(Style(), DWORD(0)) << "the window is left alone";
    platform::fake::D3D9().ScriptCooperativeLevel({D3D_OK});

    ASSERT_TRUE(shell::switch_window_mode(shell::kModeFullScreen, nullptr));
    app_->ModeSupport = 1;  // full screen only: Alt+Enter does nothing
    EXPECT_FALSE(shell::toggle_window_mode());
    EXPECT_FALSE(presentation_parameters().Windowed);
    EXPECT_EQ(platform::fake::D3D9().resets(), resets + 1);
    // A refusal leaves nothing pending, unlike a Reset that was tried and failed.
    EXPECT_EQ(shell::pending_mode_switch(), 0);
}

// The two reasons for the game to stay paused after the last dialog closes: it was paused before
// the first one opened, or the disguise hook reports true.
struct Bracket {
    int paused_before;
    bool disguise;
};

class DialogBoxTest : public WindowModeTest, public ::testing::WithParamInterface<Bracket> {};

// The hook lambda captures nothing, so the case's value reaches it through this variable.
bool g_disguise = false;

TEST_P(DialogBoxTest, NestedEntersPauseUntilTheLastLeaveWhichRestoresThePauseFromBefore) {
    const Bracket& c = GetParam();
    g_disguise = c.disguise;
    shell::WindowModeHooks hooks;
    hooks.disguise_active = [] { return g_disguise; };
    shell::install_window_mode_hooks(hooks);
    auto& s = shell::shell_state();
    // Set before the first enter, which is the one that remembers it. If the second enter saved
    // the pause again it would store the 1 set by the first, and a running game would stay paused
    // at the end.
    s.paused = c.paused_before;

    shell::EnableDialogBox(1);
    shell::EnableDialogBox(1);
    EXPECT_EQ(s.paused, 1);
    EXPECT_EQ(s.dialog_box_mode, 1);
    shell::EnableDialogBox(0);
    EXPECT_EQ(s.paused, 1) << "one dialog is still open";
    EXPECT_EQ(s.dialog_box_mode, 1);
    shell::EnableDialogBox(0);
    EXPECT_EQ(s.dialog_box_mode, 0);
    EXPECT_EQ(s.paused, (c.paused_before || c.disguise) ? 1 : 0);
    shell::EnableDialogBox(0);  // unmatched: ignored
    EXPECT_EQ(s.paused, (c.paused_before || c.disguise) ? 1 : 0);
    // The depth must stop at 0. If an unmatched leave took it to -1, the next enter would only
    // bring it back to 0 and would not count as the first.
    EXPECT_EQ(shell::dialog_box_depth(), 0);
    EXPECT_EQ(DeviceCalls("SetDialogBoxMode"), 2) << "on at the first enter, off at the last leave";

    // A movie enters and leaves once a frame: a pause from before survives it.
    for (int frame = 0; frame < 3; ++frame) {
        // Each round is a complete bracket from depth 0 to 1 and back, so the pause is saved and
        // restored three times over.
        shell::EnableDialogBox(1);
        shell::EnableDialogBox(0);
    }
    EXPECT_EQ(s.paused, (c.paused_before || c.disguise) ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DialogBoxTest,
                         ::testing::Values(Bracket{0, false}, Bracket{1, false}, Bracket{0, true}, Bracket{1, true}),
                         [](const ::testing::TestParamInfo<Bracket>& i) {
                             return std::string(i.param.paused_before ? "paused" : "running") +
                                    (i.param.disguise ? "_disguised" : "");
                         });

TEST_F(WindowModeTest, DialogBoxModeFailuresOfTheDeviceAreLoggedOnce) {
    // The log is emptied first, so the search below finds only lines from this test.
    save_file(get_log_path(), "", 0);
    platform::fake::D3D9().FailAlways("SetDialogBoxMode", D3DERR_INVALIDCALL);
    // Three rounds give three failed enters, yet a single log line is expected.
    for (int i = 0; i < 3; ++i) {
        shell::EnableDialogBox(1);
        shell::EnableDialogBox(0);
    }
    // The pause is lifted although the device refused each call.
    EXPECT_EQ(shell::shell_state().paused, 0);
    std::string log = ReadLog();
    size_t first = log.find("EnableDialogBox(true): D3DERR_INVALIDCALL");
    ASSERT_NE(first, std::string::npos) << log;
    // Searching from one past the first match would find a second line if there were one.
    EXPECT_EQ(log.find("EnableDialogBox(true)", first + 1), std::string::npos) << log;
}

// ---- placement

struct Placement {
    const char* what;
    int64_t w, h;
    bool stored;
    LONG x, y;
    LONG want_x, want_y;
};

// Without a stored position each axis is centred: (1920 - 1040) / 2 = 440 and (1080 - 620) / 2 =
// 230. A stored one is held between 0 and the screen size minus the window size, here 880 across
// and 460 down. For a window larger than the screen that upper limit is negative, 1920 - 2500 =
// -580, and 0 wins, so the top left corner stays in view.
TEST(WindowPlacement, ApplyingTheWindowedModeHoldsTheWindowOnTheScreen) {
    const Placement cases[] = {
        {"centred without a stored position", 1040, 620, false, 0, 0, 440, 230},
        {"stored inside", 1040, 620, true, 100, 50, 100, 50},
        {"far to the right: at the right edge", 1040, 620, true, 5000, 50, 880, 50},
        {"far below: at the bottom edge", 1040, 620, true, 10, 3000, 10, 460},
        {"negative: at the left and top edges", 1040, 620, true, -300, -20, 0, 0},
        {"wider and taller than the screen: at 0", 2500, 1200, true, 700, 100, 0, 0},
    };
    for (const Placement& c : cases) {
        // The stored x and y count only when stored is set; otherwise a null pointer asks for
        // centring.
        POINT stored{c.x, c.y};
        POINT at = shell::place_window(c.w, c.h, 1920, 1080, c.stored ? &stored : nullptr);
        EXPECT_EQ(at.x, c.want_x) << c.what;
        EXPECT_EQ(at.y, c.want_y) << c.what;
    }
}

// One axis at a time, with the monitor spanning 0 to 1920. A window of 1000 at 1500 would end at
// 2500, so it moves back to 1920 - 1000 = 920; one of 2400 cannot fit and starts at the near edge.
TEST(WindowPlacement, RestoringHoldsTheWindowInsideTheMonitor) {
    struct Case {
        const char* what;
        int64_t at, size;
        int64_t want;
    } cases[] = {
        {"inside", 300, 1000, 300},
        {"over the far edge", 1500, 1000, 920},
        {"over the near edge", -40, 1000, 0},
        {"larger than the monitor", 300, 2400, 0},
        {"exactly fitting", 0, 1920, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(shell::clamp_to_monitor(c.at, c.size, 0, 1920), c.want) << c.what;
}

TEST_F(WindowModeTest, WindowRectIsSavedWhenWindowedAndRestoredOnTheScreen) {
    shell::shell_state().devices_ready = 1;
    // The place is off the screen on purpose: the save keeps 5000 as it is, and only the restore
    // pulls it in, to 1920 - 1040 = 880 across and from -70 to 0 down.
    SetWindowPos(main_, nullptr, 5000, -70, 1040, 620, SWP_NOZORDER);
    shell::save_window_rect();
    ASSERT_TRUE(shell::read_window_rect_setting());
    EXPECT_EQ(shell::game_settings().WindowRect.left, 5000);
    shell::restore_window_position();
    RECT r = WindowRect();
    EXPECT_EQ(r.left, 1920 - 1040);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 1040) << "not resized";

    // Not stored while full screen or minimised.
    SetWindowPos(main_, nullptr, 10, 10, 1040, 620, SWP_NOZORDER);
    shell::shell_state().windowed = 0;
    shell::save_window_rect();
    // The flag is put back first, so that being minimised is the only thing left to stop the next
    // save.
    shell::shell_state().windowed = 1;
    ShowWindow(main_, SW_MINIMIZE);
    shell::save_window_rect();
    ASSERT_TRUE(shell::read_window_rect_setting());
    // The window had been moved to 10 before both saves were tried, so 5000 shows that neither got
    // through.
    EXPECT_EQ(shell::game_settings().WindowRect.left, 5000);
}

// ---- display modes

D3DDISPLAYMODE Mode(UINT w, UINT h, UINT hz, D3DFORMAT f = D3DFMT_X8R8G8B8) { return D3DDISPLAYMODE{w, h, hz, f}; }

// Bits per pixel weigh more than size: a 16-bit 1920 x 1080 mode comes before a 32-bit 640 x 480
// one.
TEST(DisplayModes, ResolutionListOrder) {
    using shell::compare_display_modes;
    EXPECT_TRUE(compare_display_modes(Mode(1280, 720, 60), Mode(1280, 1024, 60)));
    EXPECT_TRUE(compare_display_modes(Mode(1280, 1024, 60), Mode(1920, 1080, 60)));
    EXPECT_TRUE(compare_display_modes(Mode(1280, 720, 60), Mode(1280, 720, 75)));
    EXPECT_TRUE(compare_display_modes(Mode(1920, 1080, 60, D3DFMT_R5G6B5), Mode(640, 480, 60)))
        << "fewer bits per pixel first";
    EXPECT_FALSE(compare_display_modes(Mode(1280, 720, 60), Mode(1280, 720, 60)));
    // Two formats of 32 bits: the refresh rate decides before the format does.
    EXPECT_TRUE(compare_display_modes(Mode(1280, 720, 60, D3DFMT_X8R8G8B8), Mode(1280, 720, 75, D3DFMT_A8R8G8B8)));
    EXPECT_FALSE(compare_display_modes(Mode(1280, 720, 75, D3DFMT_A8R8G8B8), Mode(1280, 720, 60, D3DFMT_X8R8G8B8)));
    // Equal scale, one wider and the other taller: a consistent answer.
    EXPECT_NE(compare_display_modes(Mode(1280, 800, 60), Mode(1440, 720, 60)),
              compare_display_modes(Mode(1440, 720, 60), Mode(1280, 800, 60)));
}

// The grid holds 5 widths x 6 heights x 2 rates x 3 formats = 180 different modes. X8R8G8B8 and
// A8R8G8B8 both have 32 bits per pixel, so an order that looked at the depth but not the format
// would treat them as equal, which the pair check rejects.
TEST(DisplayModes, TheOrderIsAStrictTotalOrderOverEveryField) {
    std::vector<D3DDISPLAYMODE> modes;
    for (UINT w : {640u, 1024u, 1280u, 1440u, 1920u})
        for (UINT h : {480u, 576u, 720u, 800u, 1024u, 1080u})
            for (UINT hz : {60u, 75u})
                for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5}) modes.push_back(Mode(w, h, hz, f));
    auto less = shell::compare_display_modes;
    auto same = [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate && a.Format == b.Format;
    };
    for (const auto& a : modes)
        for (const auto& b : modes) {
            ASSERT_EQ(less(a, b) || less(b, a), !same(a, b)) << "distinct modes are ordered, equal ones are not";
            ASSERT_FALSE(less(a, b) && less(b, a));
        }
    // Transitivity over a sample of triples.
    for (size_t i = 0; i < modes.size(); i += 7)
        for (size_t j = 0; j < modes.size(); j += 5)
            for (size_t k = 0; k < modes.size(); k += 3)
                if (less(modes[i], modes[j]) && less(modes[j], modes[k])) {
                    // The steps of 7, 5 and 3 cut the 180 x 180 x 180 triples down to 26 x 36 x 60
                    // = 56160.
                    ASSERT_TRUE(less(modes[i], modes[k]));
                }
    // Sorting with an inconsistent comparison is undefined behaviour, so it comes after the checks
    // above, whose ASSERTs end the test first.
    std::vector<D3DDISPLAYMODE> sorted = modes;
    std::sort(sorted.begin(), sorted.end(), less);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), less));
}

}  // namespace
}  // namespace shelltest
