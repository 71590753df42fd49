// The settings dialog and its pages against the fake dialog host.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/path_keys.h"
#include "foundation/system/font_offsets.h"
#include "foundation/system/log.h"
#include "foundation/system/settings.h"
#include "media/sound/direct_sound.h"
#include "platform/win32/fake/memory_files.h"
#include "media/d3d/d3d_application.h"
#include "platform/dialogs/choose_font.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/gdiplus/fake/fixed_raster.h"
#include "platform/dialogs/templates.h"
#include "media/text/font_presets.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "shell/dialogs/message_page.h"
#include "shell/dialogs/settings_dialog.h"
#include "shell/dialogs/sound_page.h"
#include "shell/dialogs/system_info_page.h"
#include "shell/dialogs/voice_page.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;

// Dialog texts are held in CP932 while the expected texts in this source are UTF-8, so texts with
// Japanese in them pass through here before they are compared.
std::string U(const std::string& cp932) { return text::Cp932ToUtf8(cp932); }
// An absent value gives -999, which lets a test tell "nothing stored" from a stored 0. The result
// is signed, so a stored colour such as 0x80FFFFFF has to be compared with int(0x80FFFFFFu).
int StoredValue(const char* section, const char* name) {
    DWORD v = 0, got = 0;
    return read_setting(section, name, &v, 4, &got) ? int(v) : -999;
}
int Stored(const char* name) { return StoredValue("main", name); }
// The warning sounds (MessageBeep with MB_ICONHAND) asked of the sound device.
int HandBeeps() {
    // The device keeps a running list of beeps, so a test takes the count before an action and
    // compares it with the count afterwards.
    const std::vector<UINT> beeps = platform::fake::DSound().beeps();
    return int(std::count(beeps.begin(), beeps.end(), UINT(MB_ICONHAND)));
}

// Dialogs run through the fake host: on_run is called with the dialog and acts as the player,
// box_answers holds the replies to message boxes, and record and boxes keep what happened. Pages
// can also be made alone with MakePage, and then the test itself calls OnDestroy when it wants to
// see what the page stores.
class SettingsDialogTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        host_ = &platform::fake::InstallFakeDialogHost();
        shell::shell_state().windowed = 1;
    }
    void TearDown() override {
        platform::fake::UninstallFakeDialogHost();
        // The hooks are shared by the whole process and would otherwise still be called by the
        // pages of the next test.
        shell::install_settings_page_hooks({});
        ShellTest::TearDown();
    }
    // A page made alone, as the dialog makes it.
    std::unique_ptr<Dialog> MakePage(int template_id, DialogController& c) {
        // No dialog runs here, so OnInit is called by hand. The page refers to the controller,
        // which therefore has to outlive it; tests declare the controller first for that reason.
        auto page = std::make_unique<Dialog>(*FindDialogTemplate(template_id), c, nullptr);
        c.OnInit(*page, 0);
        return page;
    }
    platform::fake::FakeDialogHost* host_ = nullptr;
};

// ---- the dialog and its tabs

TEST_F(SettingsDialogTest, OpensAtTheTabOfItsCommandAndKeepsTheLastTab) {
    // Filled inside on_run, once per opened dialog, and compared after the last one has closed.
    std::vector<std::pair<int, int>> seen;  // (selected tab, page template)
    host_->on_run = [&](Dialog& d) {
        ASSERT_EQ(d.pages().size(), 1u);
        seen.emplace_back(d.ItemSelection(shell::kSettingsTab), d.pages()[0]->template_id());
        EXPECT_EQ(U(d.title()), "環境設定");
        d.Click(1);
    };
    // Command 41014 leads to tab 3, 41012 to tab 0 and 41011 to tab 4. The order jumps about so
    // that a dialog which ignored its command and kept the previous tab would be noticed.
    shell::open_settings_dialog(41014);
    shell::open_settings_dialog(41012);
    shell::open_settings_dialog(41011);
    shell::open_settings_dialog(12345);  // no tab: the last one again
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{3, 145}, {0, 137}, {4, 167}, {4, 167}}));
    EXPECT_EQ(host_->record.back(), "end 163 = 0");
}

TEST_F(SettingsDialogTest, TheFiveTabsAndTheirPagesInOrder) {
    host_->on_run = [&](Dialog& d) {
        std::vector<std::string> labels;
        for (const DialogItem& it : d.Item(shell::kSettingsTab)->items) labels.push_back(U(it.text));
        EXPECT_EQ(labels, (std::vector<std::string>{"サウンド", "メッセージ", "ボイス", "その他", "動作環境"}));
        // The page templates in tab order; index i is both the tab chosen and the value
        // last_settings_tab has to report.
        const int templates[] = {137, 166, 253, 145, 167};
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(d.Choose(shell::kSettingsTab, i));
            ASSERT_EQ(d.pages().size(), 1u) << "one page at a time";
            EXPECT_EQ(d.pages()[0]->template_id(), templates[i]);
            EXPECT_EQ(shell::last_settings_tab(), i);
        }
        d.Close();
    };
    shell::open_settings_dialog(41013);
    EXPECT_EQ(host_->record.back(), "end 163 = 0");
    // A page stores its values when another tab replaces it.
    EXPECT_EQ(shell::settings_tab_of_command(41015), 2);
    // The mapping in the other direction: 41011 is also the command that opens tab 4.
    EXPECT_EQ(shell::settings_tab_command(4), 41011);
}

TEST_F(SettingsDialogTest, TheAnswersFileDrivesThePages) {
    // A line names the dialog's template, the action, the control and the value. The dialog opens
    // at tab 3, so the first line has to bring up the sound page before page 137 exists to be
    // typed into. The last line closes the dialog, which destroys the page and stores the 40.
    host_->Script("163 choose 1067 0\n137 type 1034 40\n163 click 1\n");
    shell::open_settings_dialog(41014);
    EXPECT_EQ(shell::game_settings().MasterVolume, 40);
    EXPECT_EQ(Stored("MasterVolume"), 40) << "stored when the page was destroyed";
}

// ---- page 145

TEST_F(SettingsDialogTest, OtherPageLabelsFollowTheSliders) {
    // The balloon slider moves in steps of half a second: 1500 ms is position 3 and is shown as
    // 1.5 seconds. The cursor slider runs against its setting, speed 2 being position 3 and speed
    // 1 position 4.
    shell::game_settings().BalloonTime = 1500;
    shell::game_settings().CursorSpeed = 2;
    shell::OtherPageController c;
    auto page = MakePage(kOtherPage, c);
    EXPECT_EQ(U(page->ItemText(1007)), "表示まで 1.5秒");
    EXPECT_EQ(page->Item(1008)->position, 3);
    EXPECT_EQ(U(page->ItemText(1004)), "速度(高速)");
    EXPECT_EQ(page->Item(1005)->position, 3);
    page->Slide(1005, 4);
    EXPECT_EQ(shell::game_settings().CursorSpeed, 1);
    EXPECT_EQ(U(page->ItemText(1004)), "速度(瞬時)");
    page->Slide(1008, 0);
    EXPECT_EQ(U(page->ItemText(1007)), "表示まで 0.0秒");
    // The box starts checked, so one click clears it: the cursor no longer moves by itself and its
    // speed slider is greyed.
    page->Click(1003);
    EXPECT_FALSE(page->IsItemEnabled(1005));
    EXPECT_EQ(shell::game_settings().CursorAutoMove, 0);
}

TEST_F(SettingsDialogTest, TextureFilterListsFollowTheDeviceCaps) {
    struct Case {
        DWORD caps, anisotropy;
        std::vector<std::string> min_lines;
    };
    // Point and linear filtering for both directions. No case adds the anisotropic bit for
    // magnification, so the second list stays at two lines whatever the greatest anisotropy is.
    const DWORD base = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                       D3DPTFILTERCAPS_MAGFLINEAR;
    // Anisotropy steps double from 2 up to the device's limit, so a limit of 4 adds two lines and
    // 16 adds four. Without the capability bit the limit counts for nothing, as the first case
    // shows with its 16.
    const Case cases[] = {
        {base, 16, {"なし", "線形"}},
        {base | D3DPTFILTERCAPS_MINFANISOTROPIC, 4, {"なし", "線形", "異方性(x2)", "異方性(x4)"}},
        {base | D3DPTFILTERCAPS_MINFANISOTROPIC, 16,
         {"なし", "線形", "異方性(x2)", "異方性(x4)", "異方性(x8)", "異方性(x16)"}},
    };
    // Static, so that the hook can count without capturing anything. It keeps its value when the
    // test is repeated in one process, hence the reset below.
    static int redrawn = 0;
    redrawn = 0;
    shell::SettingsPageHooks hooks;
    hooks.redraw_game_screen = [] { ++redrawn; };
    shell::install_settings_page_hooks(hooks);
    shell::OtherPageController c;
    auto page = MakePage(kOtherPage, c);
    for (const Case& k : cases) {
        shell::fill_texture_filter_list(*page, 1015, k.caps, k.anisotropy, true, 3);
        std::vector<std::string> lines;
        for (const DialogItem& it : page->Item(1015)->items) lines.push_back(U(it.text));
        EXPECT_EQ(lines, k.min_lines);
        shell::fill_texture_filter_list(*page, 1016, k.caps, k.anisotropy, false, 1);
        EXPECT_EQ(page->Item(1016)->items.size(), 2u) << "no magnification anisotropy in the caps";
    }
    // Filling the lists and selecting a line from code must not redraw the game; a choice by the
    // player does.
    EXPECT_EQ(redrawn, 0);
    // The list still holds the six lines of the last case, so index 3 exists and is the x4 line.
    // The setting stores this index, not the factor 4.
    page->Choose(1015, 3);
    EXPECT_EQ(shell::game_settings().TextureFilterMin, 3);
    EXPECT_EQ(Stored("TextureFilterMin"), 3) << "stored at once";
    EXPECT_EQ(redrawn, 1) << "the game screen is drawn again at once";
    page->Choose(1016, 0);
    EXPECT_EQ(redrawn, 2);
}

// The effects box tells the game when the player switched the effects:
// the scenario's flag 9 follows it; an unchanged box tells nothing.
TEST_F(SettingsDialogTest, OtherPageTellsTheGameWhenTheEffectsChange) {
    // Static for the hook's sake, and cleared because it outlives a single run of the test.
    static std::vector<bool> told;
    told.clear();
    shell::SettingsPageHooks hooks;
    hooks.effects_setting_changed = [](bool on) { told.push_back(on); };
    shell::install_settings_page_hooks(hooks);
    shell::game_settings().AdvEffectEnable = 1;
    // The setting starts at 1. The first round leaves it there and says nothing, the second
    // switches it off and tells false, the third repeats off and says nothing, the fourth tells
    // true. Two messages come out of four rounds.
    for (bool checked : {true, false, false, true}) {
        shell::OtherPageController c;
        auto page = MakePage(kOtherPage, c);
        // The page takes over the box when it is destroyed, so both steps are needed before the
        // setting is looked at.
        page->SetCheck(1013, checked);
        c.OnDestroy(*page);
        EXPECT_EQ(shell::game_settings().AdvEffectEnable, checked ? 1 : 0);
    }
    EXPECT_EQ(told, (std::vector<bool>{false, true}));
}

TEST_F(SettingsDialogTest, OtherPageResetLeavesTheValuesOfOtherPagesAlone) {
    // The values are put both in the store and in the running settings, because a reset has to
    // spare the other pages' values in both places.
    write_setting_dword("main", "LimitDifferenceCG", 1);
    write_setting_dword("main", "AdvNude", 1);
    write_setting_dword("main", "BalloonTime", 1500);
    shell::game_settings().LimitDifferenceCG = 1;
    shell::game_settings().AdvNude = 1;
    shell::game_settings().BalloonTime = 1500;
    shell::OtherPageController c;
    auto page = MakePage(kOtherPage, c);
    // The answer has to be queued before the click, since the confirmation box is answered while
    // the click is handled.
    host_->box_answers.push_back(IDYES);
    page->Click(1017);
    EXPECT_EQ(U(host_->boxes.at(0).text), "このページの設定を全て初期設定に戻しますか？");
    // The running setting falls back to its default of 500 ms and the stored value is removed, not
    // overwritten with 500.
    EXPECT_EQ(shell::game_settings().BalloonTime, 500);
    EXPECT_EQ(Stored("BalloonTime"), -999);
    // Destroying the page stores its values once more. This must neither bring BalloonTime back
    // nor drop the values belonging to other pages.
    c.OnDestroy(*page);
    EXPECT_EQ(Stored("LimitDifferenceCG"), 1);
    EXPECT_EQ(Stored("AdvNude"), 1);
    EXPECT_EQ(shell::game_settings().LimitDifferenceCG, 1);
    EXPECT_EQ(shell::game_settings().AdvNude, 1);
    EXPECT_EQ(Stored("BalloonTime"), -999) << "the default is not written";
}

TEST_F(SettingsDialogTest, OtherPageResetOnNoChangesNothing) {
    shell::game_settings().BalloonTime = 1500;
    shell::OtherPageController c;
    auto page = MakePage(kOtherPage, c);
    page->Click(1017);  // the default button is No
    EXPECT_EQ(shell::game_settings().BalloonTime, 1500);
}

// ---- the sound page

class SoundPageTest : public SettingsDialogTest {
protected:
    // The base comes first because the page needs the fake host and a fresh set of settings.
    void SetUp() override {
        SettingsDialogTest::SetUp();
        page_ = MakePage(kSoundPage, controller_);
    }
    void TearDown() override {
        // The page is destroyed before the base takes the host away. A test that already called
        // OnDestroy on its last page gets a second call here, so the controller has to bear being
        // destroyed twice.
        controller_.OnDestroy(*page_);
        page_.reset();
        SettingsDialogTest::TearDown();
    }
    // One controller serves each page the test makes, one after the other. It is declared before
    // page_, so it is still there when the page goes.
    shell::SoundPageController controller_;
    std::unique_ptr<Dialog> page_;
};

TEST_F(SoundPageTest, TheNumberBoxIsHeldToAHundredAndAnEmptyBoxGetsTheValueBack) {
    EXPECT_EQ(page_->ItemText(1042), "95");
    // 250 is held to 100, and the corrected number goes to three places: the setting, the box
    // itself and the slider beside it.
    page_->Type(1042, "250");
    EXPECT_EQ(shell::game_settings().SoundVolume, 100);
    EXPECT_EQ(page_->ItemText(1042), "100");
    EXPECT_EQ(page_->Item(1041)->position, 100);
    // An empty box holds no number, so the setting stays at 100 and is written back into the box.
    page_->Type(1042, "");
    EXPECT_EQ(page_->ItemText(1042), "100");
    // The slider is held to the same limit as the box: 120 arrives as 100 in both the setting and
    // the number.
    page_->Slide(1037, 120);
    EXPECT_EQ(shell::game_settings().MusicVolume, 100);
    EXPECT_EQ(page_->ItemText(1038), "100");
}

TEST_F(SoundPageTest, MutingTheMasterDisablesEveryChannel) {
    // The master's mute greys the master slider and the three channel sliders. A channel's own
    // mute, box 1040 further down, greys just that channel and leaves its neighbour 1045 usable.
    page_->SetCheck(1032, true);
    EXPECT_EQ(shell::game_settings().MasterMute, 1);
    for (int slider : {1033, 1037, 1041, 1045}) EXPECT_FALSE(page_->IsItemEnabled(slider)) << slider;
    page_->SetCheck(1032, false);
    for (int slider : {1033, 1037, 1041, 1045}) EXPECT_TRUE(page_->IsItemEnabled(slider)) << slider;
    page_->SetCheck(1040, true);
    EXPECT_FALSE(page_->IsItemEnabled(1041));
    EXPECT_TRUE(page_->IsItemEnabled(1045));
}

TEST_F(SoundPageTest, ResetRestoresTheDefaultsAndLeavesNothingStored) {
    // Two volumes and two boxes are moved off their defaults, so that the reset has something to
    // undo.
    page_->Type(1034, "10");
    page_->Type(1038, "10");
    page_->SetCheck(1044, true);
    page_->SetCheck(1048, true);
    // The values reach the store when the page is destroyed, so this has to come before they are
    // read there.
    controller_.OnDestroy(*page_);
    EXPECT_EQ(Stored("MasterVolume"), 10);
    EXPECT_EQ(Stored("VoiceMute"), 1);
    EXPECT_EQ(Stored("VoicePower"), 1);
    // The new page is built and initialised before the old one is released, and both use the same
    // controller.
    page_ = MakePage(kSoundPage, controller_);
    host_->box_answers.push_back(IDYES);
    page_->Click(1049);
    const shell::GameSettings& g = shell::game_settings();
    // In the order master, music, sound, voice; the four defaults differ, so a pair that was
    // swapped would mostly show.
    EXPECT_EQ(std::vector<int>({g.MasterVolume, g.MusicVolume, g.SoundVolume, g.VoiceVolume}),
              std::vector<int>({100, 35, 95, 100}));
    EXPECT_EQ(g.VoiceMute, 0);
    EXPECT_EQ(g.VoicePower, 0);
    EXPECT_FALSE(page_->IsItemChecked(1048));
    for (const char* name : {"MasterVolume", "MusicVolume", "VoiceMute", "VoicePower", "MusicDevice"})
        EXPECT_EQ(Stored(name), -999) << name;
    // The page is destroyed with every control at its default. Writing these values would undo the
    // removal and pin today's defaults in the store.
    controller_.OnDestroy(*page_);
    EXPECT_EQ(Stored("MasterVolume"), -999) << "defaults are not written";
}

// ---- the message page

TEST_F(SettingsDialogTest, AutoSpeedPositionsFromTheStoredUnit) {
    struct Case {
        int unit, position;
    };
    // The first five units are the slider's own steps. A unit that is none of them still needs a
    // position: 5 lands on the middle one, 2, and 200 on the slowest, 0.
    for (Case k : {Case{100, 0}, Case{90, 1}, Case{60, 2}, Case{35, 3}, Case{10, 4}, Case{5, 2}, Case{200, 0}})
        EXPECT_EQ(shell::auto_speed_position(k.unit), k.position) << k.unit;
    // A unit that is no step of the slider: the page has to open on the middle position, with the
    // label that belongs to it.
    shell::game_settings().MsgAutoUnit = 5;
    shell::MessagePageController c;
    auto page = MakePage(kMessagePage, c);
    EXPECT_EQ(page->Item(1057)->position, 2);
    EXPECT_EQ(U(page->ItemText(1056)), "速度（普通）");
    // One slider sets two values, the time per character and the pause: position 4 gives unit 10
    // and interval 300.
    page->Slide(1057, 4);
    EXPECT_EQ(shell::game_settings().MsgAutoUnit, 10);
    EXPECT_EQ(shell::game_settings().MsgAutoInterval, 300);
    EXPECT_EQ(U(page->ItemText(1056)), "速度（超速）");
    c.OnDestroy(*page);
    EXPECT_EQ(Stored("MsgAutoUnit"), 10);
}

TEST_F(SettingsDialogTest, TextSpeedSampleSteps) {
    // The arguments are the state, the length of the sentence (15 characters), the seconds per
    // character and the seconds passed since the last call. The result is the number of characters
    // to show.
    shell::TextSpeedSample s;
    // t <= 0: the whole sentence at once.
    EXPECT_EQ(shell::advance_text_speed_sample(s, 15, 0.0, 0.0), 15);
    // The call above left its state behind, so the timed steps start from an empty one.
    s = {};
    EXPECT_EQ(shell::advance_text_speed_sample(s, 15, 0.1, 0.0), 0) << "a fresh sample starts at 0";
    // 0.25 seconds at 0.1 per character are two whole characters; the 0.05 left over is kept for
    // the next call.
    EXPECT_EQ(shell::advance_text_speed_sample(s, 15, 0.1, 0.25), 2);
    // In all 1.55 seconds have passed, enough for fifteen characters, which is the whole sentence.
    EXPECT_EQ(shell::advance_text_speed_sample(s, 15, 0.1, 1.3), 15);
    // 0.25 + 1.3 - 1.5 = 0.05 carried; 0.5 more restarts.
    EXPECT_EQ(shell::advance_text_speed_sample(s, 15, 0.1, 0.45), 0);
}

TEST_F(SettingsDialogTest, TheSampleShowsTheWholeSentenceAtTheFastestSpeed) {
    shell::SettingsPageHooks hooks;
    // Zero seconds per character shows all 15 characters at once, so the full sentence is there
    // after OnInit without any timer having fired.
    hooks.text_seconds_per_character = [] { return 0.0; };
    shell::install_settings_page_hooks(hooks);
    shell::MessagePageController c;
    auto page = MakePage(kMessagePage, c);
    EXPECT_EQ(U(page->ItemText(1053)), "メッセージ表示のサンプルです。");
    // The page starts its sample timer in OnInit and has to stop it in OnDestroy, or it would go
    // on firing for a page that is gone.
    EXPECT_EQ(page->timers().count(shell::kMessagePageSampleTimer), 1u);
    c.OnDestroy(*page);
    EXPECT_EQ(page->timers().count(shell::kMessagePageSampleTimer), 0u);
}

TEST_F(SettingsDialogTest, TheTransparencyBoxRecoloursTheWindowAndIsStored) {
    // Static so that the hook needs no capture, and set back to 0 because it survives a repeated
    // run.
    static int refreshed = 0;
    refreshed = 0;
    shell::SettingsPageHooks hooks;
    hooks.refresh_message_window_colour = [] { ++refreshed; };
    shell::install_settings_page_hooks(hooks);
    shell::MessagePageController c;
    auto page = MakePage(kMessagePage, c);
    EXPECT_EQ(page->ItemText(1051), "200");
    // 300 is held to 255, which becomes the top byte of the colour, 0xFF; the lower three bytes
    // stay white. Writing "255" back into the box must not count as a second edit, so the window
    // is recoloured once.
    page->Type(1051, "300");
    EXPECT_EQ(page->ItemText(1051), "255");
    EXPECT_EQ(shell::game_settings().WndColor, 0xFFFFFFFFu);
    EXPECT_EQ(refreshed, 1);
    // Here an empty box counts as 0 and is left empty, unlike the number boxes of the sound page,
    // which put their value back.
    page->Type(1051, "");
    EXPECT_EQ(page->ItemText(1051), "") << "an empty box stays empty while typing";
    EXPECT_EQ(shell::game_settings().WndColor, 0x00FFFFFFu);
    // 128 is 0x80 in the top byte. The slider also fills the box that was left empty.
    page->Slide(1125, 128);
    EXPECT_EQ(page->ItemText(1051), "128");
    EXPECT_EQ(shell::game_settings().WndColor, 0x80FFFFFFu);
    c.OnDestroy(*page);
    EXPECT_EQ(Stored("WndColor"), int(0x80FFFFFFu));
    host_->box_answers.push_back(IDYES);
    // A second page on the same controller, opened with 0x80FFFFFF in force, so the reset has a
    // changed colour to undo.
    auto again = MakePage(kMessagePage, c);
    again->Click(1062);
    // The default 200 is 0xC8 in the top byte, and nothing remains stored for it.
    EXPECT_EQ(shell::game_settings().WndColor, 0xC8FFFFFFu);
    EXPECT_EQ(Stored("WndColor"), -999);
}

// The message page's font button opens the font chooser on the message
// font; the chooser shows no vertical face and no slanted style, its size
// and script lists are greyed, and OK stores the chosen font (or forgets it
// when it is the default one again).
class MessageFontTest : public SettingsDialogTest {
protected:
    void SetUp() override {
        SettingsDialogTest::SetUp();
        // Faces registered by an earlier test would otherwise turn up in the chooser's list.
        platform::fake::TextRaster().Reset();
        // Two families, each with its vertical twin, whose name starts with "@". The chooser has
        // to leave out the twins, so two of the four names remain in the list. The names are
        // registered in CP932, as the dialogs hold them.
        for (const char* face : {"Noto Sans CJK JP", "@Noto Sans CJK JP", "ＭＳ ゴシック", "@ＭＳ ゴシック"})
            platform::fake::TextRaster().SetFace(text::Utf8ToCp932(face), {});
    }
    void TearDown() override {
        platform::fake::TextRaster().Reset();
        SettingsDialogTest::TearDown();
    }
    static std::vector<std::string> Lines(Dialog& d, int id) {
        std::vector<std::string> out;
        for (const DialogItem& it : d.Item(id)->items) out.push_back(U(it.text));
        return out;
    }
    // Finds a line by its text, so the tests do not depend on the order of the list; -1 means that
    // it is not there.
    static int Index(Dialog& d, int id, const std::string& utf8) {
        const std::vector<std::string> lines = Lines(d, id);
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == utf8) return int(i);
        return -1;
    }
    // The buffer is larger than the 60 bytes expected, so a record that is somewhat too long shows
    // up as a wrong size. An absent value gives an empty vector.
    std::vector<uint8_t> StoredFont() {
        std::vector<uint8_t> bytes(80);
        DWORD got = 0;
        if (!read_setting("main", "MessageFont", bytes.data(), DWORD(bytes.size()), &got)) return {};
        bytes.resize(got);
        return bytes;
    }
};

TEST_F(MessageFontTest, TheChooserFiltersItsListsAndOkStoresTheFont) {
    shell::MessagePageController c;
    auto page = MakePage(kMessagePage, c);
    // Called while the click on the font button is being handled; the page's click returns after
    // the chooser has ended.
    host_->on_run = [&](Dialog& d) {
        ASSERT_EQ(d.template_id(), kFontChooserDialog);
        EXPECT_EQ(Lines(d, kFontFaceList), (std::vector<std::string>{"Noto Sans CJK JP", "ＭＳ ゴシック"}));
        EXPECT_EQ(U(d.Item(kFontFaceList)->items[size_t(d.ItemSelection(kFontFaceList))].text), "ＭＳ ゴシック")
            << "the message font's face is selected";
        EXPECT_EQ(Lines(d, kFontStyleList), (std::vector<std::string>{"標準", "太字"}));
        EXPECT_FALSE(d.IsItemEnabled(kFontSizeList));
        EXPECT_FALSE(d.IsItemEnabled(kFontScriptList));
        // The style is chosen before the face on purpose: the change of face fills the style list
        // again, and bold has to survive that.
        ASSERT_TRUE(d.Choose(kFontStyleList, Index(d, kFontStyleList, "太字")));
        ASSERT_TRUE(d.Choose(kFontFaceList, Index(d, kFontFaceList, "Noto Sans CJK JP")));
        EXPECT_EQ(Lines(d, kFontStyleList), (std::vector<std::string>{"標準", "太字"}))
            << "a face change filters the styles again";
        EXPECT_EQ(d.ItemSelection(kFontStyleList), 1) << "the bold style stays chosen";
        d.Click(IDOK);
    };
    page->Click(1164);
    const std::vector<uint8_t> stored = StoredFont();
    // 60 bytes is a whole LOGFONTA: five 4-byte numbers, eight single bytes and a face name of 32.
    ASSERT_EQ(stored.size(), 60u);
    LOGFONTA lf;
    // Copied out of the byte vector, so that the fields are read from a real structure and not
    // through a cast pointer.
    std::memcpy(&lf, stored.data(), 60);
    EXPECT_STREQ(lf.lfFaceName, "Noto Sans CJK JP");
    // 700 is the weight of the bold style chosen above.
    EXPECT_EQ(lf.lfWeight, 700);
    EXPECT_EQ(lf.lfItalic, 0);
    EXPECT_EQ(lf.lfUnderline, 0);
    EXPECT_EQ(page->ItemText(1165), "Noto Sans CJK JP") << "the page shows the new face";

    // The default face at its own weight again: nothing stays stored.
    host_->on_run = [&](Dialog& d) {
        // Both face and weight have to return to the default; bold MS Gothic would still differ
        // from it and be stored.
        ASSERT_TRUE(d.Choose(kFontFaceList, Index(d, kFontFaceList, "ＭＳ ゴシック")));
        ASSERT_TRUE(d.Choose(kFontStyleList, Index(d, kFontStyleList, "標準")));
        d.Click(IDOK);
    };
    page->Click(1164);
    EXPECT_TRUE(StoredFont().empty());
    EXPECT_EQ(U(page->ItemText(1165)), "ＭＳ ゴシック");
}

TEST_F(MessageFontTest, CancelLeavesTheFontAlone) {
    shell::MessagePageController c;
    auto page = MakePage(kMessagePage, c);
    host_->on_run = [&](Dialog& d) {
        // The choice is changed before cancelling, so a chooser that applied changes at once would
        // be caught.
        ASSERT_TRUE(d.Choose(kFontFaceList, Index(d, kFontFaceList, "Noto Sans CJK JP")));
        d.Click(IDCANCEL);
    };
    page->Click(1164);
    EXPECT_TRUE(StoredFont().empty());
    EXPECT_EQ(U(page->ItemText(1165)), "ＭＳ ゴシック");
    CHOOSEFONTA broken;
    broken.lStructSize = 3;
    EXPECT_FALSE(ChooseFontA(&broken)) << "a structure of the wrong size is refused";
    EXPECT_FALSE(ChooseFontA(nullptr));
}

TEST_F(SettingsDialogTest, TextPositionTexts) {
    struct Case {
        const char* text;
        bool valid, number;
        int value;
    };
    // Valid and number are separate answers: "" and "-" have to be let through because they come
    // up while a number is typed, yet they are not numbers. A minus is accepted at the front
    // alone, so "1-" and "--1" fail both.
    const Case cases[] = {{"", true, false, 0},     {"-", true, false, 0},  {"12", true, true, 12},
                          {"-45", true, true, -45}, {"a", false, false, 0}, {"1-", false, false, 0},
                          {"--1", false, false, 0}};
    for (const Case& k : cases) {
        EXPECT_EQ(shell::text_position_text_valid(k.text), k.valid) << k.text;
        int v = 0;
        EXPECT_EQ(shell::parse_text_position(k.text, &v), k.number) << k.text;
        // The value is compared only where a number was found; for the others no result is
        // promised.
        if (k.number) {
            EXPECT_EQ(v, k.value) << k.text;
        }
    }
}

TEST_F(SettingsDialogTest, TheTextPositionBoxRefusesLettersAndOkNeedsANumber) {
    shell::TextPositionController c;
    auto d = std::make_unique<Dialog>(*FindDialogTemplate(kTextPositionDialog), c, nullptr);
    c.OnInit(*d, 0);
    // A baseline, since the count runs on. One beep is added by the letter and one by OK without a
    // number; the lone "-" typed between them adds none.
    const int beeps = HandBeeps();
    d->Type(1166, "a");
    EXPECT_EQ(HandBeeps(), beeps + 1);
    EXPECT_NE(d->ItemText(1166), "a");
    d->Type(1166, "-");
    EXPECT_EQ(d->ItemText(1166), "-");
    // "-" may stand in the box but cannot be stored, so OK beeps and leaves the dialog open.
    d->Click(1);
    EXPECT_FALSE(d->ended());
    EXPECT_EQ(HandBeeps(), beeps + 2);
    // Too large for the range but still a number, so OK accepts it.
    d->Type(1166, "2000");
    d->Click(1);
    EXPECT_TRUE(d->ended());
    EXPECT_EQ(d->result(), 1);
}

// The text position dialog's preview and its up-down. The preview is 568 x
// 120 pixels at the 1024 x 576 screen: message text 20 pixels, the sample
// font 22 (the fake's em, ascent 18); mid 60, lower line 71, top line 49.
// The sample measures 2 x 11 + 7 x 22 = 176 plus 22/6 padding on each side,
// so it starts trunc(183.3 / 2) = 91 left of its centre; the left sample
// (centre 142) has its first glyph at floor(51 + 3.67 + 0.5) = 55, inked
// from column 56, the right one (centre 426) from column 340. A glyph at top
// y is inked on rows y + 1 to y + 20.
class TextPositionTest : public SettingsDialogTest {
protected:
    void SetUp() override {
        SettingsDialogTest::SetUp();
        platform::fake::TextRaster().Reset();
        // The message font is made the default one, so both samples use the same face and any
        // difference between them comes from the edited offset.
        message_font = default_font_preset();
        shell::game_settings().ScreenWidth = 1024;
        shell::game_settings().ScreenHeight = 576;
        face_ = std::string(message_font.logfont.lfFaceName);
        // The offset is stored per face. One left from before would shift the text and fail the
        // pixel checks.
        delete_font_vertical_offset(face_.c_str());
    }
    void TearDown() override {
        delete_font_vertical_offset(face_.c_str());
        platform::fake::TextRaster().Reset();
        SettingsDialogTest::TearDown();
    }
    std::unique_ptr<Dialog> Open() {
        auto d = std::make_unique<Dialog>(*FindDialogTemplate(kTextPositionDialog), controller_, nullptr);
        controller_.OnInit(*d, 0);
        return d;
    }
    // Drops the top byte, so that pixels can be compared with the plain colours below.
    static uint32_t Rgb(const platform::fake::FakeDialogHost::Picture& p, int x, int y) { return p.At(x, y) & 0xFFFFFFu; }
    shell::TextPositionController controller_;
    std::string face_;
};

constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000, kRed = 0xFF0000;

TEST_F(TextPositionTest, ThePreviewShowsBothSamplesBetweenTheRedLines) {
    auto d = Open();
    EXPECT_EQ(d->ItemText(1166), "0");
    // Opening the dialog asks for a first painting, and Paint fulfils it, so the flag is clear
    // further down.
    EXPECT_TRUE(d->Item(1171)->needs_paint);
    const auto p = host_->Paint(*d, 1171);
    ASSERT_EQ(p.width, 568);
    ASSERT_EQ(p.height, 120);
    EXPECT_FALSE(d->Item(1171)->needs_paint);
    struct Case {
        int x, y;
        uint32_t rgb;
        const char* what;
    };
    // With offset 0 the glyph's top is row 49, so it is inked on rows 50 to 69, and row 70 is
    // white again. Each sample is probed just outside its first inked column (55 and 339) and
    // within its ink (56, 60 and 344), which pins its horizontal place as well.
    const Case cases[] = {
        {2, 2, kWhite, "the ground"},          {0, 71, kRed, "the lower line"},
        {567, 49, kRed, "the top line"},       {60, 48, kWhite, "above the top line"},
        {55, 60, kWhite, "the glyph's border"}, {56, 50, kBlack, "the left sample's first inked pixel"},
        {60, 69, kBlack, "its last inked row"}, {60, 70, kWhite, "below it"},
        {344, 60, kBlack, "the right sample"},  {339, 60, kWhite, "the right sample's border"},
    };
    for (const Case& c : cases) EXPECT_EQ(Rgb(p, c.x, c.y), c.rgb) << c.what << " at " << c.x << "," << c.y;
}

TEST_F(TextPositionTest, TheEditedOffsetMovesOnlyTheLeftSample) {
    auto d = Open();
    // This first painting clears the flag, so that needs_paint below can come from the typing
    // alone.
    host_->Paint(*d, 1171);
    ASSERT_TRUE(d->Type(1166, "50"));
    EXPECT_TRUE(d->Item(1171)->needs_paint) << "typing redraws the preview";
    // 0.5 of the 22-pixel font: 11 pixels lower, inked on rows 61 to 80.
    const auto p = host_->Paint(*d, 1171);
    EXPECT_EQ(Rgb(p, 60, 55), kWhite);
    EXPECT_EQ(Rgb(p, 60, 61), kBlack);
    EXPECT_EQ(Rgb(p, 60, 71), kRed) << "the line is drawn over the text";
    EXPECT_EQ(Rgb(p, 60, 80), kBlack);
    // The right sample stays on rows 50 to 69: black at row 55 and white at row 75, the reverse of
    // what the moved sample shows.
    EXPECT_EQ(Rgb(p, 344, 55), kBlack) << "the default face keeps its own (stored) offset";
    EXPECT_EQ(Rgb(p, 344, 75), kWhite);
    // Beyond the range the number is held to 9.99: the sample leaves the picture.
    d->Type(1166, "-2000");
    // -9.99 times the 22-pixel font is about 220 pixels upwards, far outside a picture 120 high.
    // Row 55 on the left is white because nothing is left there to draw.
    const auto q = host_->Paint(*d, 1171);
    EXPECT_EQ(Rgb(q, 60, 55), kWhite);
    EXPECT_EQ(Rgb(q, 344, 55), kBlack);
}

TEST_F(TextPositionTest, ThePreviewStartsAtTheStoredPosition) {
    // Stored before the dialog opens. The box shows hundredths of the font size, so 0.5 reads
    // "50".
    ASSERT_EQ(set_font_vertical_offset(face_.c_str(), 0.5f), 1);
    auto d = Open();
    EXPECT_EQ(d->ItemText(1166), "50");
    const auto p = host_->Paint(*d, 1171);
    // With the stored offset both samples move 11 pixels down to rows 61 to 80. Without any typing
    // the two still agree.
    for (int x : {60, 344}) {
        EXPECT_EQ(Rgb(p, x, 55), kWhite) << x;
        EXPECT_EQ(Rgb(p, x, 75), kBlack) << x;
    }
}

TEST_F(TextPositionTest, TheUpArrowLowersTheNumberWithinItsRange) {
    auto d = Open();
    struct Step {
        const char* typed;  // null: the box as it is
        bool up;
        const char* shown;
    };
    // The steps build on one another: the box goes 0, -1, 0, 1. Typing 2000 counts as 999, so the
    // up arrow gives 998, and the empty box then continues from that 998 to 997.
    const Step steps[] = {
        {nullptr, true, "-1"}, {nullptr, false, "0"}, {nullptr, false, "1"},
        {"-999", true, "-999"},  // the end of the range: nothing moves
        {"999", false, "999"},   {"2000", true, "998"},  // from the number held to the range
        {"", true, "997"},       // no number: from the control's own position
    };
    for (const Step& s : steps) {
        if (s.typed) d->Type(1166, s.typed);
        ASSERT_TRUE(d->Spin(1167, s.up));
        EXPECT_EQ(d->ItemText(1166), s.shown) << (s.typed ? s.typed : "(as it was)");
    }
    // From 997 two steps down the screen reach 999, the end of the range.
    d->Spin(1167, false);
    d->Spin(1167, false);
    EXPECT_EQ(d->ItemText(1166), "999");
    d->Click(1);
    ASSERT_TRUE(d->ended());
    // Rounded, because 9.99 has no exact float and its product with 100 may lie just below 999.
    EXPECT_EQ(std::lround(get_font_vertical_offset(face_.c_str(), true) * 100.0f), 999) << "OK stores 9.99";
    EXPECT_FALSE(d->Spin(1171, true)) << "only an up-down spins";
}

TEST_F(TextPositionTest, TheAnswersFileSpinsTheUpDown) {
    // A spin of -1 is the down arrow, which raises the number: two of them take the box from 0 to
    // 2, and button 1 stores 0.02.
    host_->Script("258 spin 1167 -1\n258 spin 1167 -1\n258 click 1\n");
    shell::TextPositionController c;
    // The dialog runs as a real modal one here, made by DialogBoxParamA and driven by the script;
    // the 1 returned is that of its OK button.
    EXPECT_EQ(DialogBoxParamA(nullptr, kTextPositionDialog, nullptr, c, 0), 1);
    EXPECT_EQ(std::lround(get_font_vertical_offset(face_.c_str(), true) * 100.0f), 2);
}

// A refused key: the last valid text comes back, the box keeps the focus,
// and the selection the key left moves back by one (not below 0): collapsed
// there when nothing was selected, else ending where it ended.
TEST_F(TextPositionTest, ARefusedKeyPutsTheTextBackAndStepsTheCaretBack) {
    auto d = Open();
    // Gives the box a last valid text to fall back on, with the caret at its end.
    ASSERT_TRUE(d->Type(1166, "123", 3, 3));
    ASSERT_EQ(d->ItemText(1166), "123");
    // The new start is the old one less 1, held at 0. For "1a23" with 2..9 that gives 1, and the
    // end 9 is cut to 3, the length of "123". A selection given backwards, 4..2, is first put in
    // order as 2..4 and comes out as 1..3.
    struct Case {
        const char* typed;
        int start, end;            // the selection the key left
        int want_start, want_end;  // the selection afterwards
    } cases[] = {
        {"1a23", 2, 2, 1, 1},  // typed in the middle: the caret goes back before it
        {"a123", 1, 1, 0, 0},  {"123a", 4, 4, 3, 3},  {"12-3", 3, 3, 2, 2},
        {"x123", 0, 0, 0, 0},  // not below the start of the text
        {"1a23", 2, 3, 1, 3},  // a selection keeps its end
        {"x123", 0, 2, 0, 2},  {"1a23", 4, 2, 1, 3}, {"1a23", 2, 9, 1, 3},  // ends past the text stop at it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.start) + ".." + std::to_string(c.end));
        // The focus is sent to OK, the request this makes is taken away, and the caret flag is
        // cleared, so what is found afterwards was caused by this refusal and not by the case
        // before.
        d->FocusItem(1);
        d->TakeFocusRequest();
        d->Item(1166)->caret_requested = false;
        const int beeps = HandBeeps();
        ASSERT_TRUE(d->Type(1166, c.typed, c.start, c.end));
        EXPECT_EQ(d->ItemText(1166), "123");
        EXPECT_EQ(d->focused_item(), 1166);
        EXPECT_EQ(d->Item(1166)->selection_start, c.want_start);
        EXPECT_EQ(d->Item(1166)->selection_end, c.want_end);
        EXPECT_TRUE(d->Item(1166)->caret_requested) << "the host moves its caret there";
        EXPECT_EQ(HandBeeps(), beeps + 1);
    }
    // An accepted key keeps the text and the caret where the typing left them.
    d->Item(1166)->caret_requested = false;
    const int beeps = HandBeeps();
    // A minus typed at the front makes a valid text. No beep, no caret request and an untouched
    // selection show that the box was left alone.
    ASSERT_TRUE(d->Type(1166, "-123", 1, 1));
    EXPECT_EQ(d->ItemText(1166), "-123");
    EXPECT_EQ(d->Item(1166)->selection_start, 1);
    EXPECT_EQ(d->Item(1166)->selection_end, 1);
    EXPECT_FALSE(d->Item(1166)->caret_requested);
    EXPECT_EQ(HandBeeps(), beeps);
    // The text put back is the last valid one, now "-123".
    ASSERT_TRUE(d->Type(1166, "-1b23", 3, 3));
    EXPECT_EQ(d->ItemText(1166), "-123");
    // The caret stood at 3, after the refused letter, and goes back to 2, between the 1 and the 2
    // of "-123".
    EXPECT_EQ(d->Item(1166)->selection_start, 2);
}

TEST_F(TextPositionTest, TheDefaultButtonGivesTheFocusBackToTheBoxEitherWay) {
    auto d = Open();
    // The box shows whole hundredths, so the expected text is the offset times 100 with its
    // fraction cut off.
    const std::string builtin = std::to_string(int(std::trunc(get_font_vertical_offset(face_.c_str(), false) * 100.0)));
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        // Typed again in each round, so the round answered with Yes also starts from a text that
        // differs from the default.
        d->Type(1166, "77", 2, 2);
        // The focus is moved to OK and its request used up; a request found after the click is
        // then the dialog's own.
        d->FocusItem(1);
        d->TakeFocusRequest();
        host_->box_answers.push_back(answer);
        ASSERT_TRUE(d->Click(1170));
        EXPECT_EQ(d->ItemText(1166), answer == IDYES ? builtin : "77");
        EXPECT_EQ(d->focused_item(), 1166);
        EXPECT_TRUE(d->TakeFocusRequest()) << "the host is asked to move the focus";
    }
    // One question for each click, whatever the answer was.
    EXPECT_EQ(host_->boxes.size(), 2u);
}

TEST_F(TextPositionTest, ALargeScreenWidensThePreviewAndTheDialog) {
    // Twice the usual screen in both directions, so the message text doubles to 40 pixels and the
    // preview needs more width.
    shell::game_settings().ScreenWidth = 2048;
    shell::game_settings().ScreenHeight = 1152;
    auto d = Open();
    // 427 x 2 = 854 pixels wanted, 568 there: 286 pixels, 143 units more.
    EXPECT_EQ(d->Item(1171)->w, 284 + 143);
    // The preview's 568 pixels are 284 units, two pixels to a unit. The dialog and the controls to
    // the right of the preview all take the same 143 units, so their distances do not change.
    EXPECT_EQ(d->Size().cx, 300 + 143);
    EXPECT_EQ(d->Item(1172)->x, 200 + 143);
    EXPECT_EQ(d->Item(1)->x, 186 + 143);
    EXPECT_EQ(d->Item(2)->x, 242 + 143);
    EXPECT_EQ(d->Item(1170)->x, 120) << "the controls left of it stay";
    // Message text 40 pixels: lines at 60 + 44 / 2 = 82 and 82 - 44 = 38.
    const auto p = host_->Paint(*d, 1171);
    ASSERT_EQ(p.width, 854);
    EXPECT_EQ(Rgb(p, 0, 82), kRed);
    // Column 853 is the last one of the 854: the line has to reach across the widened picture.
    EXPECT_EQ(Rgb(p, 853, 38), kRed);
}

// ---- the voice page

std::vector<shell::VoicePageRow> TestVoiceRows() {
    // Two men, then two women; FENWICK and LISETTE are secret. The position in this list is the
    // row number used by g_words, by the state hook and by the volume buttons, which count up from
    // 1200: FENWICK is row 1 with button 1201.
    return {{1303, false, false, "BRANDEL", "BR0001"},
            {1312, true, false, "FENWICK", ""},
            {1305, true, true, "LISETTE", ""},
            {1302, false, true, "LADIES", "LA0001"}};
}
// One word per row, as it is also stored: the volume in the low bits, bit 16 set when the
// character is switched off, bit 17 when the whole group of men or women is.
uint32_t g_words[4] = {100, 100, 100, 100};
// Plays the engine's part: it finds the row by its control id and rebuilds that row's word. An id
// without a row changes nothing.
void TestSetVoice(int id, int volume, bool on) {
    const auto rows = TestVoiceRows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].id == id) {
            g_words[i] = uint32_t(volume) | (on ? 0 : 1u << 16);
            // The group switch is read from the store at this moment, and an absent one counts as
            // on. The page therefore has to store its "female" or "male" switch before it sets the
            // characters, or their words would lack the group's bit.
            const bool group = read_setting_dword_or("voice", rows[i].female ? "female" : "male", 1) != 0;
            if (!group) g_words[i] |= 1u << 17;
        }
}

class VoicePageTest : public SettingsDialogTest {
protected:
    void SetUp() override {
        SettingsDialogTest::SetUp();
        // The words are global and keep what an earlier test set.
        for (uint32_t& w : g_words) w = 100;
        shell::SettingsPageHooks hooks;
        hooks.voice_rows = TestVoiceRows;
        hooks.set_character_voice = TestSetVoice;
        // Takes the row number, whereas set_character_voice takes the control's id.
        hooks.character_voice_state = [](int row) { return g_words[row]; };
        shell::install_settings_page_hooks(hooks);
    }
};

TEST_F(VoicePageTest, ASecretCharacterNeverHeardShowsQuestionMarks) {
    shell::VoicePageController c;
    auto page = MakePage(kVoicePage, c);
    EXPECT_EQ(U(page->ItemText(1312)), "？？？");
    // The box looks checked but is greyed, so an unknown character can be neither switched off nor
    // given a volume.
    EXPECT_TRUE(page->IsItemChecked(1312));
    EXPECT_FALSE(page->IsItemEnabled(1312));
    EXPECT_FALSE(page->IsItemEnabled(1201));
    EXPECT_EQ(page->ItemText(1303), "BRANDEL");
    EXPECT_EQ(page->ItemText(1200), "100 %");
    EXPECT_EQ(page->Item(1304), nullptr) << "a box without a row is gone";
    // A stored word is what makes the secret character known. g_words[1] is not touched here, so
    // the 40 % shown below comes from this stored value.
    write_setting_dword("voice", "FENWICK", 40);
    shell::show_voice_row(*page, 1, true, true);
    EXPECT_EQ(page->ItemText(1312), "FENWICK");
    EXPECT_TRUE(page->IsItemEnabled(1312));
    EXPECT_EQ(page->ItemText(1201), "40 %");
}

TEST_F(VoicePageTest, TheWomenSwitchMarksOnlyStoredRows) {
    write_setting_dword("voice", "LADIES", 80);
    // The word is set by hand beside the stored value, because nothing in this test loads the one
    // from the other.
    g_words[3] = 80;  // the engine read it
    shell::VoicePageController c;
    auto page = MakePage(kVoicePage, c);
    page->SetCheck(shell::kVoiceFemaleBox, false);
    EXPECT_EQ(StoredValue("voice", "female"), 0);
    // The volume 80 is kept and bit 17 added, so switching the women on again can restore it.
    // LISETTE is a woman too, but had nothing stored.
    EXPECT_EQ(StoredValue("voice", "LADIES"), int(80u | 1u << 17));
    EXPECT_EQ(StoredValue("voice", "LISETTE"), -999) << "an absent row stays absent";
    EXPECT_FALSE(page->IsItemEnabled(1302));
    EXPECT_FALSE(page->IsItemEnabled(1203));
    EXPECT_TRUE(page->IsItemEnabled(1303)) << "the men stay on";
    // Reset: everything on, only the stored rows rewritten.
    host_->box_answers.push_back(IDYES);
    page->Click(shell::kVoiceResetButton);
    EXPECT_EQ(StoredValue("voice", "female"), -999);
    // LADIES had a word, so it is rewritten as a plain 100 with both switch bits clear; the group
    // switch itself is removed, since absent means on.
    EXPECT_EQ(StoredValue("voice", "LADIES"), 100);
    EXPECT_EQ(StoredValue("voice", "LISETTE"), -999);
    EXPECT_EQ(StoredValue("voice", "BRANDEL"), -999);
    EXPECT_TRUE(page->IsItemEnabled(1302));
}

TEST_F(VoicePageTest, UncheckingACharacterStoresItsWordAndTheSkipBoxIsStored) {
    shell::VoicePageController c;
    auto page = MakePage(kVoicePage, c);
    page->SetCheck(1303, false);
    // 100 with bit 16 set: the volume survives while the character is off.
    EXPECT_EQ(StoredValue("voice", "BRANDEL"), int(100u | 1u << 16));
    EXPECT_FALSE(page->IsItemEnabled(1200));
    page->SetCheck(shell::kVoiceSkipBox, true);
    // The skip box is stored when the page is destroyed, and in the "main" section, unlike the
    // characters' words.
    c.OnDestroy(*page);
    EXPECT_EQ(Stored("VoiceSkip"), 1);
}

TEST_F(VoicePageTest, TheVolumeDialogSetsTheCharactersVolume) {
    shell::VoicePageController c;
    auto page = MakePage(kVoicePage, c);
    host_->on_run = [](Dialog& d) {
        // Lets any other dialog pass untouched.
        if (d.template_id() != kCharacterVolumeDialog) return;
        EXPECT_EQ(d.title(), "BRANDEL");
        d.Type(1046, "45");
        EXPECT_EQ(d.Item(1045)->position, 45);
        d.Click(1);
    };
    page->Click(1200);
    // The new volume has to arrive in three places: the engine's word, the store and the text of
    // the button.
    EXPECT_EQ(g_words[0], 45u);
    EXPECT_EQ(StoredValue("voice", "BRANDEL"), 45);
    EXPECT_EQ(page->ItemText(1200), "45 %");
}

// ---- the system information page

TEST_F(SettingsDialogTest, ClockAndDriverVersionTexts) {
    // The clock is given in hundredths of a megahertz: 340000 is 3400 MHz and is shown in GHz,
    // while 99999 is 999.99 MHz and still falls below the change of unit.
    EXPECT_EQ(shell::processor_clock_text(340000), "3.40GHz");
    EXPECT_EQ(shell::processor_clock_text(99999), "999.99MHz");
    EXPECT_EQ(shell::processor_clock_text(150), "1.50MHz");
    // Each number holds two 16-bit parts: 0x0006000E is 6 and 14, 0x000B1234 is 11 and 4660. The
    // parts after the first are padded to two, two and four digits, as the zeros show.
    EXPECT_EQ(shell::driver_version_text(0x0006000E, 0x000B1234), "6.14.11.4660");
    EXPECT_EQ(shell::driver_version_text(0, 0), "0.00.00.0000");
}

TEST_F(SettingsDialogTest, SystemPageSwitchesToTheLogAndBack) {
    shell::SystemInfoPageController c;
    auto page = MakePage(kSystemInfoPage, c);
    EXPECT_FALSE(page->Item(1031)->visible);
    EXPECT_EQ(page->ItemText(1028), "0.00.00.0000") << "no sound device";
    // The same button switches both ways: the log box replaces the information controls, of which
    // 1018 is one, and then gives way to them again.
    page->Click(1029);
    EXPECT_TRUE(page->Item(1031)->visible);
    EXPECT_FALSE(page->Item(1018)->visible);
    page->Click(1029);
    EXPECT_FALSE(page->Item(1031)->visible);
    EXPECT_TRUE(page->IsItemEnabled(1025));
}

// The log box gets the UI font at 12 pixels while the page lives, and the
// repaint hook once it is shown.
TEST_F(SettingsDialogTest, TheLogBoxHasItsOwnFontAndRepaintsWhole) {
    const char* log = get_log_path();
    ASSERT_TRUE(log && log[0]);
    // Written before the page is made, because the page reads the log while it is initialised.
    platform::fake::Files().WriteFile(log, "log line\r\n");
    shell::SystemInfoPageController c;
    auto page = MakePage(kSystemInfoPage, c);
    DialogControl* box = page->Item(1031);
    ASSERT_EQ(page->ItemText(1031), "log line\r\n");
    ASSERT_NE(box->font, nullptr);
    EXPECT_EQ(box->font_size, 12);
    // The window has to report the font too, not just the control's own record.
    EXPECT_EQ(SendMessageA(box->handle, WM_GETFONT, 0, 0), LRESULT(box->font));
    LOGFONTA lf;
    // GetObjectA returns the number of bytes it copied, so a full structure shows that the font
    // handle is alive.
    ASSERT_EQ(GetObjectA(box->font, int(sizeof lf), &lf), int(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, default_font_preset().logfont.lfFaceName);
    EXPECT_EQ(box->hook, nullptr) << "hooked only when shown";

    page->Click(1029);
    ASSERT_EQ(box->hook, shell::repaint_subclass_proc);
    // Cleared so that the flag found after WM_PAINT must have been set by the hook.
    box->needs_paint = false;
    EXPECT_EQ(SendMessageA(box->handle, WM_PAINT, 0, 0), 0);
    EXPECT_TRUE(box->needs_paint) << "a paint first invalidates the whole box";
    // A marker: hooking the box a second time would overwrite it. The two clicks below hide the
    // log and show it again.
    box->hook_data = 5;
    page->Click(1029);
    page->Click(1029);
    EXPECT_EQ(box->hook, shell::repaint_subclass_proc);
    EXPECT_EQ(box->hook_data, 5) << "a hooked box is not hooked again";

    // The handle is remembered because OnDestroy clears it from the box, and the last check still
    // needs it.
    const HFONT font = box->font;
    c.OnDestroy(*page);
    EXPECT_EQ(box->font, nullptr) << "the font is taken back";
    // A deleted handle no longer describes an object, so nothing is copied and the result is 0.
    EXPECT_EQ(GetObjectA(font, int(sizeof lf), &lf), 0) << "and deleted";
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// Dragging the sound-effect slider loops "se109" at the volume being set;
// letting go releases it.
TEST_F(SettingsDialogTest, DraggingTheSoundSliderLoopsItsSample) {
    // make_path below needs the path keys to find the folder of the sound files.
    install_path_keys(path_key_table, "Quellmoor\\orven4", "");
    // Its address gives DirectSound::Create a window handle that is not null.
    static char w;
    ASSERT_EQ(DirectSound::Create(reinterpret_cast<HWND>(&w), nullptr), S_OK);
    // WAV headers store numbers with the lowest byte first: 1600, or 0x640, becomes 40 06 00 00.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // A small valid WAV: PCM, mono, 8000 samples a second of 16 bits, hence 16000 bytes a second
    // and 2 per sample. The 1600 data bytes last a tenth of a second. The RIFF size adds 36 to
    // them: 4 for "WAVE", 24 for the format chunk and 8 for the data chunk's header.
    const std::string wave = "RIFF" + u32(36 + 1600) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
                             u32(16000) + u16(2) + u16(16) + "data" + u32(1600) + std::string(1600, '\x03');
    platform::fake::Files().WriteFile(make_path(14, "se109.wav"), wave);
    shell::SoundPageController c;
    auto page = MakePage(kSoundPage, c);
    // Counts the device's sounds that carry userFlag 1, as the looping sample does.
    auto samples = [] {
        int n = 0;
        for (DSSound* s : g_directSound->sounds) n += s->userFlag == 1 ? 1 : 0;
        return n;
    };
    // OnScroll is called directly here, so the slider's position has to be set by hand first.
    page->Item(1041)->position = 50;
    c.OnScroll(*page, 1041, SB_THUMBTRACK, 50);
    EXPECT_TRUE(shell::sound_volume_channel().previewing());
    ASSERT_EQ(samples(), 1);
    EXPECT_EQ(shell::game_settings().SoundVolume, 50);
    // A second tracking message belongs to the same drag and must go on using the running loop
    // instead of starting another.
    c.OnScroll(*page, 1041, SB_THUMBTRACK, 60);
    EXPECT_EQ(samples(), 1) << "one loop while dragging";
    // SB_THUMBPOSITION is the message for letting go, and the sample is released at once.
    c.OnScroll(*page, 1041, SB_THUMBPOSITION, 60);
    EXPECT_FALSE(shell::sound_volume_channel().previewing());
    EXPECT_EQ(samples(), 0);
    // The page goes before the sound device, so it never has to deal with a device that is already
    // destroyed.
    c.OnDestroy(*page);
    DirectSound::Destroy();
}

}  // namespace
}  // namespace shelltest
