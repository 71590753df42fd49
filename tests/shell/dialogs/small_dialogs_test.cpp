// The safety notice, the version dialog, the mode-switch failure dialog, the
// help tooltips, the font filter and the temporary folder's clean-up.
#include <string>
#include <vector>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "platform/win32/fake/memory_files.h"
#include "shell/dialogs/small_dialogs.h"
#include "shell/game_settings.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;

// The literals here are UTF-8, while dialog text is compared as CP932 bytes, so Japanese
// expectations must be converted before they can match.
std::string SmallSjis(const char* utf8) { return text::Utf8ToCp932(utf8); }

class SmallDialogsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        install_path_keys(path_key_table, "Quellmoor\\orven4", "");
        // The fixture borrows the host by address and does not delete it; each test sets its hook
        // and script through this pointer.
        host_ = &platform::fake::InstallFakeDialogHost();
    }
    platform::fake::FakeDialogHost* host_ = nullptr;
};

TEST_F(SmallDialogsTest, TheSafetyNoticeShowsTheEmergencyTextAndStartsOrEnds) {
    const std::string text = SmallSjis("前回は正常に終了しませんでした。\r\n");
    ASSERT_TRUE(save_file(make_path(4, "emergency.txt"), text.data(), DWORD(text.size())));
    // Starts the marker at 1, so the 0 read back later must have been written by the notice.
    write_setting_dword("main", "SafetyQuit", 1);
    std::string shown, title;
    // Copies the text and title out while the dialog runs, because the checks come after the call
    // has returned.
    host_->on_run = [&](Dialog& d) {
        shown = d.ItemText(1064);
        title = d.title();
    };
    // The script has to be in place before the call: it clicks button 1 of dialog 144, and the
    // notice returns that button's number.
    host_->Script("144 click 1\n");
    EXPECT_EQ(shell::show_safety_notice(), 1);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(title, get_product_description());
    // The fallback is 9, so a stored 0 cannot be confused with a missing value.
    EXPECT_EQ(read_setting_dword_or("main", "SafetyQuit", 9), 0u);
    host_->Script("144 click 2\n");
    EXPECT_EQ(shell::show_safety_notice(), 2);
}

TEST_F(SmallDialogsTest, WithoutTheEmergencyTextTheNoticeIsEmptyAndItsButtonsWork) {
    // These start as the opposite of what is expected, so a hook that never ran would fail the
    // checks.
    std::string shown = "unset";
    bool manual = true, mail = true;
    host_->on_run = [&](Dialog& d) {
        shown = d.ItemText(1064);
        manual = d.IsItemEnabled(41034);
        mail = d.IsItemEnabled(1063);
    };
    host_->Script("144 click 2\n");
    EXPECT_EQ(shell::show_safety_notice(), 2);
    EXPECT_EQ(shown, "");
    // This test never sets SafetyQuit, so getting the fallback 9 back means leaving through button
    // 2 stored nothing.
    EXPECT_EQ(read_setting_dword_or("main", "SafetyQuit", 9), 9u) << "only the start button clears the marker";
    // Without a manual or a support address their buttons are greyed; with them, they work.
    EXPECT_FALSE(manual);
    EXPECT_FALSE(mail);
    ASSERT_TRUE(save_file(make_path(4, "manual.pdf"), "%PDF", 4));
    write_setting("net", "SupportMail", REG_SZ, "help@example.org", 0);
    // The same hook runs again and overwrites both flags; they were false after the first run, so
    // true can come only from this one.
    host_->Script("144 click 2\n");
    EXPECT_EQ(shell::show_safety_notice(), 2);
    EXPECT_TRUE(manual);
    EXPECT_TRUE(mail);
}

TEST_F(SmallDialogsTest, TheVersionDialogNamesTheProgramAndItsVersion) {
    std::string title, about;
    host_->on_run = [&](Dialog& d) {
        title = d.title();
        about = d.ItemText(1000);
    };
    host_->Script("105 click 1\n");
    shell::show_version_dialog(nullptr);
    EXPECT_EQ(title, get_product_description() + SmallSjis("について"));
    EXPECT_EQ(about, text::Utf16ToCp932(build_about_text(true)));
    EXPECT_NE(about.find("\r\n"), std::string::npos) << "two lines";
    // Button 1 was clicked, yet the dialog ends with 0, unlike the safety notice, which returns
    // the button's number.
    EXPECT_EQ(host_->record.back(), "end 105 = 0");
}

TEST_F(SmallDialogsTest, TheModeSwitchFailureShowsTheLinesOfItsCase) {
    // Controls in gone must be absent from the dialog, so looking them up gives null; those in
    // kept must still exist.
    struct Case {
        int windowed_failed;
        std::vector<int> gone, kept;
        const char* script;
        int result;
    };
    // A nonzero windowed_failed removes 1069 and 1112 and keeps 1111; zero does the reverse. The
    // last case has an empty script, so no button is clicked and the result is 2.
    for (const Case& c : {Case{1, {1069, 1112}, {1111}, "256 click 7\n", 7},
                          Case{0, {1111}, {1069, 1112}, "256 click 1\n", 1}, Case{0, {1111}, {1069}, "", 2}}) {
        // Set anew for each case, since the hook refers to the current case's lists.
        host_->on_run = [&](Dialog& d) {
            for (int id : c.gone) EXPECT_EQ(d.Item(id), nullptr) << id;
            for (int id : c.kept) EXPECT_NE(d.Item(id), nullptr) << id;
            EXPECT_EQ(d.title(), get_product_description());
        };
        host_->Script(c.script);
        EXPECT_EQ(shell::show_mode_switch_failed_dialog(nullptr, c.windowed_failed), c.result) << c.script;
    }
}

TEST_F(SmallDialogsTest, TooltipsFollowTheBalloonSettingsAndAttachOnce) {
    class Nothing : public DialogController {
    } nothing;
    // The dialog is built directly from its template and is never run, so no script is needed.
    Dialog d(*FindDialogTemplate(kLaunchSettingsPage), nothing, nullptr);
    shell::game_settings().BalloonTime = 750;
    shell::attach_tooltip(d, 1069, "help");
    EXPECT_TRUE(d.Item(1069)->tooltip_attached);
    EXPECT_EQ(d.Item(1069)->tooltip_delay_ms, 750);
    shell::attach_tooltip(d, 1069, "other");
    EXPECT_EQ(d.Item(1069)->tooltip, "help") << "a control keeps its first tooltip";
    shell::attach_tooltip(d, 4242, "missing");  // nothing happens
    // Switched off before a different control is used, because 1069 already has its tooltip and
    // would ignore a second attach.
    shell::game_settings().BalloonEnable = 0;
    shell::attach_tooltip(d.Item(1070)->handle, "");
    EXPECT_TRUE(d.Item(1070)->tooltip_attached) << "an empty help text still makes a tooltip";
    EXPECT_LT(d.Item(1070)->tooltip_delay_ms, 0) << "balloons off: never shown";
    // Has no expectation of its own; the call just has to return when given a null handle.
    shell::attach_tooltip(HWND(nullptr), "no control");
}

TEST_F(SmallDialogsTest, TheFontChooserLosesVerticalFacesAndSlantedStyles) {
    std::vector<std::string> faces = {"@IPAGothic", "IPAGothic", "IPAMincho", "@IPAMincho", "Sans"};
    // The result is the index in the filtered list: IPAMincho moves from 2 to 1 once @IPAGothic
    // ahead of it is gone.
    EXPECT_EQ(shell::filter_font_faces(&faces, "IPAMincho"), 1);
    EXPECT_EQ(faces, (std::vector<std::string>{"IPAGothic", "IPAMincho", "Sans"}));
    std::vector<std::string> plain = {"A", "B"};
    EXPECT_EQ(shell::filter_font_faces(&plain, "B"), 1);
    EXPECT_EQ(plain, (std::vector<std::string>{"A", "B"})) << "no vertical faces: unchanged";
    std::vector<std::string> styles = {"標準", "斜体", "太字 斜体", "Bold", "Italic", "Bold Oblique", "italic",
                                       "OBLIQUE", "Regular"};
    // Slanted styles go whatever their case or position in the name, in Japanese or English. Bold
    // moves from index 3 to 1, and Bold Oblique, which also starts with "Bol", is no longer there
    // to match.
    EXPECT_EQ(shell::filter_font_styles(&styles, "Bol"), 1) << "the first style starting with the remembered one";
    EXPECT_EQ(styles, (std::vector<std::string>{"標準", "Bold", "Regular"}));
    // No remaining style starts with "Light", which gives -1 rather than a default index.
    EXPECT_EQ(shell::filter_font_styles(&styles, "Light"), -1);
}

TEST_F(SmallDialogsTest, TheTemporaryFolderLosesItsFilesButNotItsFolders) {
    const std::string a = make_path(8, "orven4", "update");
    const std::string b = make_path(8, "orven4", "part");
    ASSERT_TRUE(save_file(a.c_str(), "x", 1));
    ASSERT_TRUE(save_file(b.c_str(), "y", 1));
    // Cuts at the last backslash and drops it, so the subfolder name below brings its own.
    const std::string folder = a.substr(0, a.find_last_of('\\'));
    ASSERT_TRUE(CreateDirectoryA((folder + "\\keep").c_str(), nullptr));
    shell::clear_temporary_folder();
    // INVALID_FILE_ATTRIBUTES is how a path that no longer exists shows up here.
    EXPECT_EQ(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA(b.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA((folder + "\\keep").c_str()), INVALID_FILE_ATTRIBUTES);
    // A folder of that name that is not this user's own keeps its files.
    ASSERT_TRUE(save_file(a.c_str(), "x", 1));
    // The file had to be written again because the first clearing deleted it; with the same folder
    // and call, the mark alone accounts for its survival.
    platform::fake::Files().MarkShared(folder);
    shell::clear_temporary_folder();
    EXPECT_NE(GetFileAttributesA(a.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace shelltest
