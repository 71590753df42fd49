// The launcher and its settings page against the fake dialog host, over the
// fake adapter (desktop 1920 x 1080; modes 640 x 480 to 1920 x 1080 in
// X8R8G8B8 and one R5G6B5 mode).
#include <string>
#include <vector>

#include "foundation/files/path_keys.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "platform/d3d9/fake/fake_d3d9.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "platform/win32/fake/recording_shell.h"
#include "shell/dialogs/launch_dialog.h"
#include "shell/game_settings.h"
#include "tests/support/shell_fixture.h"
#include "platform/win32/fake/fake_windows.h"

namespace shelltest {
namespace {

using namespace win;

std::string LaunchSjis(const char* utf8) { return text::Utf8ToCp932(utf8); }
int StoredMain(const char* name) {
    DWORD v = 0, got = 0;
    return read_setting("main", name, &v, 4, &got) ? int(v) : -999;
}
void StoreMain(const char* name, int v) { write_setting_dword("main", name, DWORD(v)); }

class LaunchDialogTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        install_path_keys(path_key_table, "Quellmoor\\orven4", "");
        ASSERT_TRUE(D3DApplication::Create());
        host_ = &platform::fake::InstallFakeDialogHost();
    }
    // The settings page as the launcher makes it.
    std::unique_ptr<Dialog> MakePage() {
        auto page = std::make_unique<Dialog>(*FindDialogTemplate(kLaunchSettingsPage), page_controller_, nullptr);
        page_controller_.OnInit(*page, 0);
        return page;
    }
    static std::vector<std::string> Lines(Dialog& d, int id) {
        std::vector<std::string> out;
        for (const DialogItem& it : d.Item(id)->items) out.push_back(text::Cp932ToUtf8(it.text));
        return out;
    }
    static std::string Selected(Dialog& d, int id) {
        int sel = d.ItemSelection(id);
        return sel < 0 ? "<none>" : text::Cp932ToUtf8(d.Item(id)->items[size_t(sel)].text);
    }
    platform::fake::FakeDialogHost* host_ = nullptr;
    shell::LaunchMainPageController page_controller_;
};

TEST_F(LaunchDialogTest, WindowedListHoldsTheSizesSmallerThanTheDesktopInTheListOrder) {
    auto page = MakePage();
    EXPECT_FALSE(page->IsItemChecked(1069));
    EXPECT_FALSE(page->IsItemEnabled(1070)) << "full colour is a full-screen choice";
    // 1024 x 576 is lower than 600 lines, so no adapter mode: it is added
    // for the window, and no full-screen mode has its size.
    EXPECT_EQ(Lines(*page, 1071),
              (std::vector<std::string>{" 800 x  600（普通より縦長）", "1024 x  576（フルスクリーン不可）",
                                        "1024 x  768（普通より縦長）", "1280 x  720"}));
    EXPECT_EQ(Selected(*page, 1071), "1024 x  576（フルスクリーン不可）");
    EXPECT_EQ(presentation_parameters().Windowed, TRUE);
    EXPECT_EQ(presentation_parameters().BackBufferWidth, 1024u);
    EXPECT_EQ(presentation_parameters().BackBufferHeight, 576u);
    EXPECT_EQ(shell::page_mode_list().size(), 4u);
    EXPECT_EQ(shell::fullscreen_mode_list().size(), 4u) << "800 x 600 and up, X8R8G8B8 only";
}

// A window size stored by hand that the adapter does not list (1152 x 648,
// smaller than the 1920 x 1080 desktop) is offered in its place in the
// list and shown as the one chosen; one as large as the desktop is not.
TEST_F(LaunchDialogTest, AStoredWindowSizeTheAdapterLacksIsShownChosen) {
    StoreMain("ScreenWidth", 1152);
    StoreMain("ScreenHeight", 648);
    auto page = MakePage();
    EXPECT_EQ(Lines(*page, 1071),
              (std::vector<std::string>{" 800 x  600（普通より縦長）", "1024 x  576（フルスクリーン不可）",
                                        "1024 x  768（普通より縦長）", "1152 x  648（フルスクリーン不可）",
                                        "1280 x  720"}));
    EXPECT_EQ(Selected(*page, 1071), "1152 x  648（フルスクリーン不可）");
    EXPECT_EQ(presentation_parameters().BackBufferWidth, 1152u);
    EXPECT_EQ(presentation_parameters().BackBufferHeight, 648u);

    StoreMain("ScreenWidth", 1920);
    StoreMain("ScreenHeight", 1080);
    auto whole = MakePage();
    EXPECT_EQ(Lines(*whole, 1071).size(), 4u);
}

// A window must fit the screen's work area with its menu strip (22 pixels)
// and the window manager's frame: on a work area 730 high, 1280 x 720 (742
// with the strip) and 1024 x 768 are not offered, 1152 x 648 (670) is; a
// stored 1280 x 720 opens at the standard size; leaving full screen at a
// size that does not fit takes the standard size too.
TEST_F(LaunchDialogTest, OnlyWindowsThatFitTheWorkAreaAreOffered) {
    platform::fake::Windows().SetWorkAreas({RECT{0, 30, 1920, 760}});
    StoreMain("ScreenWidth", 1152);
    StoreMain("ScreenHeight", 648);
    auto page = MakePage();
    EXPECT_EQ(Lines(*page, 1071),
              (std::vector<std::string>{" 800 x  600（普通より縦長）", "1024 x  576（フルスクリーン不可）",
                                        "1152 x  648（フルスクリーン不可）"}));
    EXPECT_EQ(Selected(*page, 1071), "1152 x  648（フルスクリーン不可）");
    EXPECT_TRUE(shell::window_fits_work_area(1152, 708));
    EXPECT_FALSE(shell::window_fits_work_area(1152, 709));
    EXPECT_FALSE(shell::window_fits_work_area(1921, 600));

    StoreMain("ScreenWidth", 1280);
    StoreMain("ScreenHeight", 720);
    auto stored = MakePage();
    EXPECT_EQ(Selected(*stored, 1071), "1024 x  576（フルスクリーン不可）");
    EXPECT_EQ(presentation_parameters().BackBufferWidth, 1024u);
    EXPECT_EQ(presentation_parameters().BackBufferHeight, 576u);

    StoreMain("Fullscreen", 1);
    auto full = MakePage();
    ASSERT_TRUE(full->SetCheck(1069, false));
    EXPECT_EQ(StoredMain("ScreenWidth"), 1024);
    EXPECT_EQ(StoredMain("ScreenHeight"), 576);
}

TEST_F(LaunchDialogTest, AStoredFullScreenSizeTheAdapterLacksGrowsTowardsIt) {
    StoreMain("Fullscreen", 1);
    StoreMain("ScreenWidth", 1280);
    StoreMain("ScreenHeight", 800);
    auto page = MakePage();
    EXPECT_TRUE(page->IsItemChecked(1069));
    EXPECT_TRUE(page->IsItemChecked(1070));
    // Built order 800x600, 1024x768, 1280x720, 1920x1080: the last
    // one still grows towards the stored height.
    EXPECT_EQ(Selected(*page, 1071), "1920 x 1080 60Hz");
    EXPECT_EQ(shell::game_settings().ScreenWidth, 1920);
    EXPECT_EQ(presentation_parameters().FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(Lines(*page, 1071).front(), " 800 x  600 60Hz（普通より縦長）");
}

TEST_F(LaunchDialogTest, ASmallDesktopOffersEightHundredBySixHundred) {
    platform::fake::D3D9().SetDesktopMode(D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8});
    auto page = MakePage();
    EXPECT_EQ(Lines(*page, 1071), (std::vector<std::string>{" 800 x  600（普通より縦長）"}));
    EXPECT_EQ(Selected(*page, 1071), " 800 x  600（普通より縦長）");
    EXPECT_EQ(shell::game_settings().ScreenWidth, 800);
    EXPECT_EQ(shell::game_settings().ScreenHeight, 600);
}

TEST_F(LaunchDialogTest, ModeLinesNameWideAndTallShapes) {
    const std::vector<D3DDISPLAYMODE> none;
    auto line = [&](UINT w, UINT h) {
        return text::Cp932ToUtf8(shell::display_mode_line(D3DDISPLAYMODE{w, h, 75, D3DFMT_X8R8G8B8}, false, none));
    };
    EXPECT_EQ(line(1280, 800), "1280 x  800 75Hz（普通より縦長）");
    EXPECT_EQ(line(1920, 1080), "1920 x 1080 75Hz");
    EXPECT_EQ(line(2560, 1080), "2560 x 1080 75Hz（ワイド）");
    EXPECT_EQ(text::Cp932ToUtf8(shell::display_mode_line(D3DDISPLAYMODE{1366, 768, 60, D3DFMT_X8R8G8B8}, true, none)),
              "1366 x  768（フルスクリーン不可）") << "1.7786 is within 0.01 of 16:9";
}

TEST_F(LaunchDialogTest, LeavingFullScreenAtTheDesktopSizeTakesTheStandardSize) {
    StoreMain("Fullscreen", 1);
    StoreMain("ScreenWidth", 1920);
    StoreMain("ScreenHeight", 1080);
    auto page = MakePage();
    ASSERT_TRUE(page->SetCheck(1069, false));
    EXPECT_EQ(StoredMain("Fullscreen"), 0);
    EXPECT_EQ(StoredMain("ScreenWidth"), 1024);
    EXPECT_EQ(StoredMain("ScreenHeight"), 576);
    EXPECT_EQ(Selected(*page, 1071), "1024 x  576（フルスクリーン不可）");
}

TEST_F(LaunchDialogTest, CheckBoxesStoreTheirValuesAgainstTheirDefaults) {
    auto page = MakePage();
    ASSERT_TRUE(page->SetCheck(1082, true));
    EXPECT_EQ(StoredMain("MovieSkip"), 1);
    EXPECT_EQ(StoredMain("Vsync"), -999) << "on, as by default, and not stored before: not written";
    EXPECT_EQ(StoredMain("EvrMode2"), 1) << "checked, since the system report allows the newer renderer";
    ASSERT_TRUE(page->SetCheck(1083, false));
    EXPECT_EQ(StoredMain("EvrMode2"), -1) << "unchecked is -1";
    EXPECT_EQ(StoredMain("Fullcolor"), 1) << "always written";
    ASSERT_TRUE(page->SetCheck(1075, false));
    EXPECT_EQ(StoredMain("Vsync"), 0);
    EXPECT_EQ(presentation_parameters().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(shell::game_settings().MovieSkip, 1);
    ASSERT_TRUE(page->Choose(1071, 3));
    EXPECT_EQ(StoredMain("ScreenWidth"), 1280);
    EXPECT_EQ(StoredMain("ScreenHeight"), 720);
    ASSERT_TRUE(page->Click(1072));
    EXPECT_EQ(StoredMain("ScreenWidth"), 1024);
    ASSERT_TRUE(page->Click(1073));
    EXPECT_EQ(StoredMain("Fullscreen"), 1);
    EXPECT_EQ(StoredMain("ScreenWidth"), 1920);
    EXPECT_EQ(StoredMain("RefreshRate"), 60);
    ASSERT_TRUE(page->Click(1074));
    EXPECT_EQ(StoredMain("Fullscreen"), 0);
    EXPECT_EQ(StoredMain("ScreenHeight"), 576);
    EXPECT_EQ(StoredMain("RefreshRate"), 0);
}

TEST_F(LaunchDialogTest, NetworkChoicesAreStoredAndUpdatesFollowTheConnection) {
    shell::game_settings().ConnectNetwork = 1;
    shell::game_settings().AutoUpdate = 1;
    auto page = MakePage();
    EXPECT_TRUE(page->IsItemEnabled(1085));
    ASSERT_TRUE(page->SetCheck(1084, false));
    EXPECT_EQ(StoredMain("ConnectNetwork"), 0);
    EXPECT_FALSE(page->IsItemEnabled(1085));
    ASSERT_TRUE(page->SetCheck(1084, true));
    ASSERT_TRUE(page->SetCheck(1085, false));
    EXPECT_EQ(StoredMain("AutoUpdate"), 0);
    // No update service is configured: turning updates on checks nothing.
    ASSERT_TRUE(page->SetCheck(1085, true));
    EXPECT_FALSE(page->ended());
}

TEST_F(LaunchDialogTest, ThePageResetAsksAndPutsTheDefaultsBack) {
    StoreMain("MovieSkip", 1);
    StoreMain("ScreenWidth", 1280);
    StoreMain("PadEnable", 0);
    auto page = MakePage();
    host_->box_answers = {IDNO};
    ASSERT_TRUE(page->Click(1092));
    EXPECT_EQ(StoredMain("MovieSkip"), 1) << "No keeps everything";
    host_->box_answers = {IDYES};
    ASSERT_TRUE(page->Click(1092));
    ASSERT_EQ(host_->boxes.size(), 2u);
    EXPECT_EQ(host_->boxes[1].caption, LaunchSjis("確認"));
    EXPECT_EQ(host_->boxes[1].type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(StoredMain("MovieSkip"), -999);
    EXPECT_EQ(StoredMain("ScreenWidth"), 1024);
    EXPECT_EQ(StoredMain("PadEnable"), -999);
    EXPECT_EQ(StoredMain("ConnectNetwork"), 1);
    EXPECT_EQ(StoredMain("DrawMode"), 0);
    EXPECT_TRUE(page->IsItemChecked(1080)) << "pads on again";
}

TEST_F(LaunchDialogTest, HelpTooltipsAreAttachedToThePageControls) {
    auto page = MakePage();
    EXPECT_TRUE(page->Item(1069)->tooltip_attached);
    EXPECT_EQ(page->Item(1069)->tooltip, LaunchSjis("画面全体を使ってゲームをプレイします。"));
    EXPECT_TRUE(page->Item(1092)->tooltip_attached);
    EXPECT_EQ(page->Item(1092)->tooltip, "");
    EXPECT_EQ(page->Item(1069)->tooltip_delay_ms, 500);
}

TEST_F(LaunchDialogTest, TheLauncherStartsOnTheNewsAndEndsWithItsChoice) {
    foundation::clear_traced_steps();
    host_->on_run = [](Dialog& d) {
        EXPECT_EQ(d.ItemText(1), LaunchSjis("データを読み込んでいます...")) << "before the loading timer";
        EXPECT_FALSE(d.IsItemEnabled(1));
        EXPECT_EQ(d.ItemSelection(1067), 0);
        EXPECT_NE(FindOpenDialog(d, kNewsPage), nullptr);
    };
    host_->Script("220 choose 1067 1\n221 check 1082 1\n220 click 1\n");
    EXPECT_EQ(shell::show_launch_dialog(), 1);
    EXPECT_EQ(StoredMain("MovieSkip"), 1);
    host_->on_run = nullptr;
    host_->Script("220 click 2\n");
    EXPECT_EQ(shell::show_launch_dialog(), 2);
    host_->Script("220 close\n");
    EXPECT_EQ(shell::show_launch_dialog(), 2);
    EXPECT_EQ(shell::show_launch_dialog(), 2) << "no answer left: cancelled";
}

TEST_F(LaunchDialogTest, WithoutAnyModeTheStartButtonAsksFirstOnTheSettingsTab) {
    platform::fake::D3D9().SetModes({});
    platform::fake::D3D9().SetDesktopMode(D3DDISPLAYMODE{640, 480, 60, D3DFMT_X8R8G8B8});
    StoreMain("Fullscreen", 1);
    host_->box_answers = {IDNO, IDYES};
    // No keeps the launcher open; the page reset makes it windowed, where a
    // small desktop still offers 800 x 600, so the second start asks nothing.
    host_->Script("220 click 1\n221 click 1092\n220 click 1\n");
    EXPECT_EQ(shell::show_launch_dialog(), 1);
    ASSERT_EQ(host_->boxes.size(), 2u);
    EXPECT_EQ(host_->boxes[0].type, UINT(MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2));
    EXPECT_EQ(host_->boxes[0].caption, "");
    EXPECT_EQ(host_->boxes[1].caption, LaunchSjis("確認")) << "the settings tab was opened by the first question";
}

TEST_F(LaunchDialogTest, AMissingKeyConfigurationToolIsReported) {
    host_->Script("220 click 1068\n220 click 2\n");
    EXPECT_EQ(shell::show_launch_dialog(), 2);
    ASSERT_EQ(host_->boxes.size(), 1u);
    EXPECT_EQ(host_->boxes[0].text, LaunchSjis("キーカスタマイズを起動できませんでした。"));
    EXPECT_EQ(host_->boxes[0].caption, LaunchSjis("エラー"));
    EXPECT_TRUE(platform::fake::ShellOpens().starts.empty());
}

}  // namespace
}  // namespace shelltest
