// The "main" values: defaults, order, range checks and the writes of start-up.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "foundation/system/report.h"
#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "foundation/system/version.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/memory_registry.h"
#include "platform/win32/fake/recording_shell.h"
#include "platform/win32/fake/scripted_sysinfo.h"
#include "platform/win32/real/native_path.h"
#include "platform/win32/shell.h"
#include "platform/win32/windows.h"
#include "shell/game_settings.h"
#include "shell/script_services.h"
#include "shell/small_services.h"
#include "tests/support/fake_platform.h"

namespace {

// The full path of the key that the settings helpers call "main". Tests put values in through this
// path and read them back through either name.
constexpr const char* kMain = "Software\\Quellmoor\\orven4\\main";

class GameSettingsTest : public testsupport::FakePlatformTest {
protected:
    // The settings record is shared by the whole process, so it goes back to its defaults before
    // each test and again after it. Without this a value read in one test would still be there in
    // the next.
    void SetUp() override {
        FakePlatformTest::SetUp();
        shell::reset_game_settings();
    }
    void TearDown() override {
        shell::reset_game_settings();
        FakePlatformTest::TearDown();
    }
    platform::fake::MemoryRegistry& reg() { return platform::fake::Registry(); }
    shell::GameSettings& s() { return shell::game_settings(); }
};

// With nothing stored, each reader has to leave its fields as the record's own initialisers set
// them. The literal numbers below pin those initialisers too, since comparing with a fresh record
// alone would not notice a changed default.
TEST_F(GameSettingsTest, EmptyStoreKeepsEveryDefault) {
    shell::read_crash_marker_settings();
    shell::read_startup_settings();
    shell::read_launch_settings();
    shell::read_message_font_setting();
    shell::read_texture_filter_settings();
    shell::read_adv_nude_setting();
    shell::read_pad_settings();
    EXPECT_FALSE(shell::read_window_rect_setting());
    const shell::GameSettings defaults;
    EXPECT_EQ(s().TextSpeed, 8);
    EXPECT_EQ(s().MsgAutoInterval, 1000);
    EXPECT_EQ(s().SoundVolume, 95);
    EXPECT_EQ(s().MusicVolume, 35);
    EXPECT_EQ(s().WndColor, 0xC8FFFFFFu);
    EXPECT_EQ(s().WndColorHSV, (shell::WndColorHsv{0, 0, 255, 200}));
    EXPECT_EQ(s().CursorImage, 2);
    EXPECT_EQ(s().ScreenWidth, 1024);
    EXPECT_EQ(s().ScreenHeight, 576);
    EXPECT_EQ(s().BalloonTime, 500);
    EXPECT_FALSE(s().message_font_stored);
    EXPECT_TRUE(s().PadIdentity.empty());
    // Compares raw bytes up to MessageFont, so a plain field added before that member is covered
    // without a new line here. A member that owns memory or points into itself must not be placed
    // before it, because its bytes would differ between two equal records.
    EXPECT_EQ(std::memcmp(&s(), &defaults, offsetof(shell::GameSettings, MessageFont)), 0);
    EXPECT_EQ(reg().writes(), 0) << "reading must not write";
    // Called after the write count is checked, because this reader can store AutoUpdate itself, as
    // NetworkQuestion shows.
    EXPECT_FALSE(shell::read_network_settings()) << "ConnectNetwork is to be asked";
}

// The start-up rows of the "main" table (the window colour and the memory
// dependent "EnableImageCache" aside): each default, and each read under its name.
TEST_F(GameSettingsTest, StartUpRowsOfTheMainTable) {
    using G = shell::GameSettings;
    // The pointer to member ties a stored name to its field, so one loop can check all rows. It
    // fits int32_t fields only; a setting of another type needs its own test.
    struct Row {
        const char* name;
        int32_t G::*field;
        int32_t default_value;
    } rows[] = {
        {"MsgSkipUnseen", &G::MsgSkipUnseen, 0},
        {"MsgSkipLowCancel", &G::MsgSkipLowCancel, 0},
        {"TextSpeed", &G::TextSpeed, 8},
        {"MsgAutoInterval", &G::MsgAutoInterval, 1000},
        {"MsgAutoUnit", &G::MsgAutoUnit, 60},
        {"MsgAutoNoVoiceToSkip", &G::MsgAutoNoVoiceToSkip, 0},
        {"MsgUseRuby", &G::MsgUseRuby, 1},
        {"MsgAlreadyColor", &G::MsgAlreadyColor, 0},
        {"MsgBtnAutoHide", &G::MsgBtnAutoHide, 0},
        {"VoiceSkip", &G::VoiceSkip, 0},
        {"MasterVolume", &G::MasterVolume, 100},
        {"SoundVolume", &G::SoundVolume, 95},
        {"MusicVolume", &G::MusicVolume, 35},
        {"VoiceVolume", &G::VoiceVolume, 100},
        {"MasterMute", &G::MasterMute, 0},
        {"SoundMute", &G::SoundMute, 0},
        {"MusicMute", &G::MusicMute, 0},
        {"VoiceMute", &G::VoiceMute, 0},
        {"VoicePower", &G::VoicePower, 0},
        {"MusicDevice", &G::MusicDevice, 1},
        {"AdvEffectEnable", &G::AdvEffectEnable, 1},
        {"LimitDifferenceCG", &G::LimitDifferenceCG, 0},
        {"PauseInactive", &G::PauseInactive, 0},
        {"MipMap", &G::MipMap, 1},
        {"DwmComposition", &G::DwmComposition, 1},
        {"MovieSkip", &G::MovieSkip, 0},
        {"EvrMode2", &G::EvrMode2, 0},
        {"HSceneSkip", &G::HSceneSkip, 1},
        {"ShadowEnable", &G::ShadowEnable, 1},
        {"GlareEnable", &G::GlareEnable, 1},
        {"BumpEnable", &G::BumpEnable, 1},
        {"ReflectLevel", &G::ReflectLevel, 1},
        {"BalloonEnable", &G::BalloonEnable, 1},
        {"BalloonTime", &G::BalloonTime, 500},
        {"CursorAutoMove", &G::CursorAutoMove, 1},
        {"CursorSpeed", &G::CursorSpeed, 4},
        {"CursorImage", &G::CursorImage, 2},
        {"WindowDisguiseType", &G::WindowDisguiseType, 2},
        {"FullScreenDisguiseType", &G::FullScreenDisguiseType, 2},
        {"CaptureFormat", &G::CaptureFormat, 1},
    };
    shell::read_startup_settings();
    for (const Row& r : rows) EXPECT_EQ(s().*r.field, r.default_value) << r.name;

    constexpr int32_t kStored = 3;  // no row's default, inside every range
    for (const Row& r : rows) reg().PutDword(kMain, r.name, DWORD(kStored));
    // Puts the defaults back first, so a 3 found afterwards can only have come from the store.
    shell::reset_game_settings();
    shell::read_startup_settings();
    for (const Row& r : rows) EXPECT_EQ(s().*r.field, kStored) << r.name;
}

// A sound, music or voice volume above 100 is replaced by that setting's default, not cut to 100:
// 150 gives 95 for SoundVolume and 35 for MusicVolume. The limit itself is accepted. There is no
// lower check, so -5 stays -5, and MasterVolume has no upper one, so 150 stays 150.
TEST_F(GameSettingsTest, StoredValuesAndRangeChecks) {
    struct Case {
        const char* name;
        int32_t stored;
        int32_t shell::GameSettings::*field;
        int32_t expect;
    } cases[] = {
        {"SoundVolume", 150, &shell::GameSettings::SoundVolume, 95},
        {"MusicVolume", 150, &shell::GameSettings::MusicVolume, 35},
        {"VoiceVolume", 101, &shell::GameSettings::VoiceVolume, 100},
        {"MasterVolume", 150, &shell::GameSettings::MasterVolume, 150},
        {"SoundVolume", -5, &shell::GameSettings::SoundVolume, -5},
        {"MusicVolume", 100, &shell::GameSettings::MusicVolume, 100},
        {"TextSpeed", 3, &shell::GameSettings::TextSpeed, 3},
        {"CaptureFormat", 0, &shell::GameSettings::CaptureFormat, 0},
        {"EvrMode2", -1, &shell::GameSettings::EvrMode2, -1},
    };
    for (const Case& c : cases) {
        shell::reset_game_settings();
        // Empties the store between cases, so that the value under test is the only one there.
        reg().Clear();
        // The store holds unsigned values: -5 goes in as 0xFFFFFFFB and has to come back as -5
        // through the int32_t field.
        reg().PutDword(kMain, c.name, DWORD(c.stored));
        shell::read_startup_settings();
        EXPECT_EQ(s().*c.field, c.expect) << c.name << " " << c.stored;
    }
}

// The colour is stored twice, as packed ARGB and as a record of hue, saturation, value and alpha.
// A record of the right size wins and the packed colour is computed from it; otherwise the packed
// colour is used and the record computed.
TEST_F(GameSettingsTest, WindowColourForms) {
    // 12 bytes of HSV are ignored: the packed colour is used and the record derived from it.
    reg().Put(kMain, "WndColorHSV", REG_BINARY, std::string(12, '\x01'));
    reg().PutDword(kMain, "WndColor", 0xFF00FF00u);
    shell::read_startup_settings();
    EXPECT_EQ(s().WndColor, 0xFF00FF00u);
    // Alpha is 255 and green the only colour channel, which gives hue 120 with full saturation and
    // value.
    EXPECT_EQ(s().WndColorHSV, (shell::WndColorHsv{120, 255, 255, 255}));

    shell::reset_game_settings();
    // Four 32-bit integers in the order hue, saturation, value, alpha, 16 bytes together. The hue
    // is in degrees, the other three run from 0 to 255.
    const int32_t hsv[4] = {359, 255, 255, 0};
    reg().Put(kMain, "WndColorHSV", REG_BINARY, std::string(reinterpret_cast<const char*>(hsv), 16));
    shell::read_startup_settings();
    EXPECT_EQ(s().WndColorHSV, (shell::WndColorHsv{359, 255, 255, 0}));
    // Hue 359 is one degree short of full red, so blue is 255 * 1/60 = 4.25, cut to 4. Alpha 0
    // leaves the top byte empty.
    EXPECT_EQ(s().WndColor, 0x00FF0004u);
    // Without saturation the hue has no effect: all three channels take the value 128, which is
    // 0x80.
    EXPECT_EQ(shell::hsv_to_argb({77, 0, 128, 255}), 0xFF808080u);
    // White has no hue or saturation, so both come back as 0; alpha 0xC8 is 200.
    EXPECT_EQ(shell::argb_to_hsv(0xC8FFFFFFu), (shell::WndColorHsv{0, 0, 255, 200}));
}

// The hue wraps around 360 degrees while the other three parts are held to 0..255. For 0x7FFFFFFF
// the hue is 127, seven degrees past green, so blue is 255 * 7/60 = 29.75, cut to 0x1D. A hue of
// 720 wraps to 0, which is red; its value 1000 becomes 255 and its alpha -5 becomes 0.
TEST_F(GameSettingsTest, OutOfRangeWindowColourRecordsAreDefinedAndReplaced) {
    struct Case {
        int32_t hsv[4];
        win::DWORD argb;
    } cases[] = {
        {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 0xFF00FF1Du},  // hue 127
        {{INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, 0x00000000u},
        {{-60, 255, 255, 255}, 0xFFFF00FFu},  // hue -60 is 300
        {{720, 255, 1000, -5}, 0x00FF0000u},
    };
    for (const Case& c : cases) {
        shell::reset_game_settings();
        reg().Put(kMain, "WndColorHSV", REG_BINARY, std::string(reinterpret_cast<const char*>(c.hsv), 16));
        shell::read_startup_settings();
        EXPECT_EQ(s().WndColor, c.argb) << c.hsv[0];
        // The record in use is the in-range one of the colour it gives.
        EXPECT_EQ(s().WndColorHSV, shell::argb_to_hsv(c.argb)) << c.hsv[0];
    }
}

// Two rules apply in turn. A size of zero, or one negative as int32, gives way to the default
// 1024x576. A positive side that is too small is raised on its own, so 4x720 becomes 800x720 and
// keeps its height.
TEST_F(GameSettingsTest, StoredScreenSizesAreHeldToUsableValues) {
    testsupport::MakeUserFolder();  // where the log is written
    struct Case {
        win::DWORD w, h;
        int32_t want_w, want_h;
    } cases[] = {
        {1280, 720, 1280, 720},
        {0, 0, 1024, 576},
        {0x80000000u, 0xFFFFFFFFu, 1024, 576},  // negative as int32
        {0x7FFFFFFFu, 600, 0x7FFFFFFF, 600},    // only the display and device bound it
        // Each side at least 800 wide and 576 high.
        {4, 2, 800, 576},
        {799, 575, 800, 576},
        {800, 576, 800, 576},
        {4, 720, 800, 720},
    };
    for (const Case& c : cases) {
        shell::reset_game_settings();
        reg().PutDword(kMain, "ScreenWidth", c.w);
        reg().PutDword(kMain, "ScreenHeight", c.h);
        // No clearing of the store is needed between cases, since each one overwrites both values.
        shell::read_launch_settings();
        EXPECT_EQ(s().ScreenWidth, c.want_w) << c.w;
        EXPECT_EQ(s().ScreenHeight, c.want_h) << c.h;
    }
    // A corrected size is also reported in the log, with the stored numbers and the ones used
    // instead, so a player's odd window size can be traced.
    EXPECT_NE(testsupport::LogText().find("settings: the stored screen size 4x2 is unusable; 800x576 is used"),
              std::string::npos)
        << testsupport::LogText();
    int32_t w = 0x7FFFFFFF, h = 5000;
    // Both sizes are passed by pointer and changed in place; here 0x7FFFFFFF by 5000 shrinks to
    // the 1920x1080 limit and the result is true. With limits of 0 by 0 the answer is false.
    EXPECT_TRUE(shell::clamp_screen_size(&w, &h, 1920, 1080));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_FALSE(shell::clamp_screen_size(&w, &h, 0, 0));
}

// The record is not reset between the reads. The last step therefore shows that a stored 0
// actively sets the default again, where merely ignoring it would have left 0xFFFFFFFF in the
// field. That value also shows that the limit is unsigned and uses the full 32 bits.
TEST_F(GameSettingsTest, ScriptInstructionLimitIsReadAndZeroMeansTheDefault) {
    shell::read_startup_settings();
    EXPECT_EQ(s().ScriptInstructionLimit, 100000000u);
    reg().PutDword(kMain, "ScriptInstructionLimit", 0xFFFFFFFFu);
    shell::read_startup_settings();
    EXPECT_EQ(s().ScriptInstructionLimit, 0xFFFFFFFFu);
    reg().PutDword(kMain, "ScriptInstructionLimit", 0);
    shell::read_startup_settings();
    EXPECT_EQ(s().ScriptInstructionLimit, 100000000u);
}

// The steps build on each other in one store. Either address is enough alone, but it must be in
// the section "net" and must not be empty.
TEST_F(GameSettingsTest, TheNetworkIsConfiguredOnlyByANonEmptyServiceAddress) {
    EXPECT_FALSE(shell::network_configured());
    write_setting("net", "InfoServer", REG_SZ, "", 0);
    EXPECT_FALSE(shell::network_configured()) << "an empty address";
    write_setting("main", "UpdateServer", REG_SZ, "https://a.invalid/", 0);
    EXPECT_FALSE(shell::network_configured()) << "only the section \"net\" counts";
    write_setting("net", "UpdateServer", REG_SZ, "https://a.invalid/", 0);
    EXPECT_TRUE(shell::network_configured());
    // Removes the address that counted so far, so that the last check rests on InfoServer alone.
    delete_setting("net", "UpdateServer");
    write_setting("net", "InfoServer", REG_SZ, "https://b.invalid/", 0);
    EXPECT_TRUE(shell::network_configured());
}

// Storing an unchanged colour leaves no values behind, so a player who never touched it keeps
// following the built-in default.
TEST_F(GameSettingsTest, WindowColourStoresOnlyChanges) {
    shell::store_window_colour_settings();
    EXPECT_FALSE(reg().Get(kMain, "WndColor"));
    EXPECT_FALSE(reg().Get(kMain, "WndColorHSV"));
    s().WndColorHSV.alpha = 100;
    // The record and the packed colour describe the same colour, and whoever changes one must
    // update the other before storing. Here white with alpha 100 gives 0x64FFFFFF.
    s().WndColor = shell::hsv_to_argb(s().WndColorHSV);
    shell::store_window_colour_settings();
    EXPECT_EQ(read_setting_dword("main", "WndColor"), 0x64FFFFFFu);
    EXPECT_EQ(reg().Get(kMain, "WndColorHSV")->data.size(), 16u);
}

// Binary values are taken whole or not at all. The font needs exactly 60 bytes, so 59 leave
// message_font_stored false, and a rectangle of 15 bytes is one short of the four 32-bit sides. A
// refused value leaves the field as it was.
TEST_F(GameSettingsTest, SizedValuesTakenOnlyAtTheirSize) {
    reg().Put(kMain, "MessageFont", REG_BINARY, std::string(59, 'x'));
    reg().Put(kMain, "WindowRect", REG_BINARY, std::string(15, 'x'));
    reg().Put(kMain, "PadIdentity", REG_BINARY, std::string(8, 'x'));
    shell::read_message_font_setting();
    EXPECT_FALSE(s().message_font_stored);
    EXPECT_FALSE(shell::read_window_rect_setting());
    shell::read_pad_settings();
    EXPECT_TRUE(s().PadIdentity.empty());

    reg().Put(kMain, "MessageFont", REG_BINARY, std::string(60, 'y'));
    reg().Put(kMain, "PadIdentity", REG_BINARY, std::string(4, '\x02'));
    shell::read_message_font_setting();
    EXPECT_TRUE(s().message_font_stored);
    // The last byte is checked to show that the copy runs to the end of the value.
    EXPECT_EQ(s().MessageFont[59], 'y');
    shell::read_pad_settings();
    EXPECT_EQ(s().PadIdentity.size(), 4u);

    shell::store_window_rect_setting(RECT{-10, 20, 1034, 620});
    // Clears the record between storing and reading, so the rectangle has to come back from the
    // store. The negative left edge must survive the trip, since windows can lie partly off the
    // screen.
    shell::reset_game_settings();
    ASSERT_TRUE(shell::read_window_rect_setting());
    EXPECT_EQ(s().WindowRect.left, -10);
    EXPECT_EQ(s().WindowRect.bottom, 620);
}

// SafetyQuit left at 1 means that the previous run did not end in order. Only then is SafetyPause
// looked at, and if it is 1 too, PauseInactive is switched on both in the record and in the store,
// so the change outlasts this run.
TEST_F(GameSettingsTest, CrashMarker) {
    EXPECT_EQ(shell::read_crash_marker_settings(), 0);
    reg().PutDword(kMain, "SafetyPause", 1);
    EXPECT_EQ(shell::read_crash_marker_settings(), 0);
    EXPECT_EQ(s().SafetyPause, 0) << "SafetyPause is read only after a crash";
    EXPECT_FALSE(reg().Get(kMain, "PauseInactive"));

    reg().PutDword(kMain, "SafetyQuit", 1);
    EXPECT_EQ(shell::read_crash_marker_settings(), 1);
    EXPECT_EQ(s().PauseInactive, 1);
    EXPECT_EQ(read_setting_dword("main", "PauseInactive"), 1u);

    shell::store_safety_quit(0);
    // The fallback 9 is a value that is never stored here, so it tells a stored 0 apart from a
    // missing value.
    EXPECT_EQ(read_setting_dword_or("main", "SafetyQuit", 9), 0u);
}

// The marker set aside early in the start: kept, it is 1 in the store and
// the record; taken back, the store holds again what it held before (a value
// or none) and the record is untouched.
TEST_F(GameSettingsTest, CrashMarkerSetAsideIsKeptOrTakenBack) {
    // Stands for "not stored" in the table. It cannot collide with a marker, which is 0 or 1.
    constexpr int kNone = -1;
    struct Case {
        const char* what;
        int before;  // kNone: not stored
        bool kept;
        int after;   // in the store; kNone: not stored
    };
    const Case cases[] = {
        {"kept over none", kNone, true, 1},
        {"kept over a cleared marker", 0, true, 1},
        {"taken back to none", kNone, false, kNone},
        {"taken back to a cleared marker", 0, false, 0},
        {"taken back to the previous run's marker", 1, false, 1},
    };
    for (const Case& c : cases) {
        // Removes what the previous case left, so that a case starting from kNone really starts
        // without a value.
        reg().DeleteValue(kMain, "SafetyQuit");
        if (c.before != kNone) reg().PutDword(kMain, "SafetyQuit", DWORD(c.before));
        shell::reset_game_settings();
        // This has to come first: it notes what the store held, and the two calls below either
        // confirm the mark or restore that earlier state.
        shell::begin_safety_quit_mark();
        if (c.kept) shell::keep_safety_quit_mark();
        else shell::take_back_safety_quit_mark();
        DWORD v = 0;
        // A nonzero result means that the value exists; the 4 is the size of v in bytes.
        const bool stored = read_setting("main", "SafetyQuit", &v, 4, nullptr) != 0;
        EXPECT_EQ(stored ? int(v) : kNone, c.after) << c.what;
        // The record follows the decision, not the store. In the last case the store holds 1 again
        // from the previous run while the record stays 0.
        EXPECT_EQ(s().SafetyQuit, c.kept ? 1 : 0) << c.what;
    }
    // Without a mark begun, neither writes anything.
    reg().DeleteValue(kMain, "SafetyQuit");
    shell::keep_safety_quit_mark();
    shell::take_back_safety_quit_mark();
    EXPECT_FALSE(query_setting(HKEY_CURRENT_USER, "main", "SafetyQuit", nullptr, nullptr));
}

// read_network_settings returns false when the player still has to be asked. Storing the answer
// settles both values at once: a 1 is written to ConnectNetwork and to AutoUpdate.
TEST_F(GameSettingsTest, NetworkQuestion) {
    EXPECT_FALSE(shell::read_network_settings());
    shell::store_network_answer(1);
    EXPECT_EQ(read_setting_dword_or("main", "ConnectNetwork", 9), 1u);
    EXPECT_EQ(read_setting_dword_or("main", "AutoUpdate", 9), 1u);
    EXPECT_TRUE(shell::is_network_enabled());

    // A stored AutoUpdate is kept; a stored ConnectNetwork is not asked again.
    reg().Clear();
    shell::reset_game_settings();
    reg().PutDword(kMain, "ConnectNetwork", 1);
    reg().PutDword(kMain, "AutoUpdate", 0);
    EXPECT_TRUE(shell::read_network_settings());
    EXPECT_EQ(s().ConnectNetwork, 1);
    EXPECT_EQ(s().AutoUpdate, 0);

    reg().Clear();
    shell::reset_game_settings();
    // Only ConnectNetwork is stored here, so the reader fills in AutoUpdate with the same value
    // and writes it. The fallback 9 would show up if it had not.
    reg().PutDword(kMain, "ConnectNetwork", 0);
    EXPECT_TRUE(shell::read_network_settings());
    EXPECT_EQ(read_setting_dword_or("main", "AutoUpdate", 9), 0u) << "AutoUpdate follows ConnectNetwork";
}

// The old value is read before the mark is written, so the first call on an empty store answers 0
// and a later one answers 1. Calling it merely to look would use up that first answer.
TEST_F(GameSettingsTest, StaffSkipMarksItself) {
    EXPECT_EQ(shell::read_and_mark_staff_skip(), 0);
    EXPECT_EQ(read_setting_dword("main", "StaffSkip"), 1u);
    EXPECT_EQ(shell::read_and_mark_staff_skip(), 1);
}

TEST_F(GameSettingsTest, GettersAndImageCacheDefault) {
    // The cache is on by default from exactly 1 GiB of memory (0x40000000 bytes) upwards; one byte
    // less turns it off.
    EXPECT_EQ(shell::default_enable_image_cache(0x40000000ull), 1);
    EXPECT_EQ(shell::default_enable_image_cache(0x3FFFFFFFull), 0);
    // 512 MiB lies below that limit, so the default is 0 until the stored 1 further down overrides
    // it.
    platform::fake::SystemInfo().facts.total_physical = 512ull << 20;
    shell::read_startup_settings();
    EXPECT_EQ(s().EnableImageCache, 0);
    reg().PutDword(kMain, "EnableImageCache", 1);
    shell::read_startup_settings();
    EXPECT_EQ(s().EnableImageCache, 1);
    platform::fake::Files().WriteFile("\\documents\\Quellmoor\\orven4\\keep", "");
    foundation::reset_state("foundation.report");
    EXPECT_TRUE(shell::use_evr_renderer());
    // Written straight into the record: the function looks at the current field, so no new read of
    // the store is needed. At 0 the EVR renderer is used, at -1 it is not.
    s().EvrMode2 = -1;
    EXPECT_FALSE(shell::use_evr_renderer());
    EXPECT_FALSE(shell::can_switch_composition());
    reg().PutDword(kMain, "FieldReduce", 2);
    shell::read_reduce_settings();
    EXPECT_EQ(shell::get_field_reduce(), 2);
    // The report state is reset before and after the checks, so nothing it gathered in this test
    // carries over into another one.
    foundation::reset_state("foundation.report");
}

// Uses the same fixture because script values land in the same fake store and section as the
// engine's settings.
class ScriptServicesTest : public GameSettingsTest {};

// Scripts pass numbers as double, while the store holds 32-bit integers. Fractions are cut towards
// zero (12.9 gives 12, -3.5 gives -3), NaN becomes 0 and 1e12 stops at INT32_MAX. C++ leaves such
// out-of-range conversions undefined, so they must be caught before the cast.
TEST_F(ScriptServicesTest, RegistryThroughTheScriptSection) {
    // A missing value reads as 0, so a script cannot tell it from a stored 0.
    EXPECT_EQ(shell::script_get_registry("Flag"), 0);
    EXPECT_EQ(shell::script_set_registry("Flag", 12.9), 1);
    EXPECT_EQ(shell::script_get_registry("flag"), 12);
    EXPECT_EQ(read_setting_dword("main", "Flag"), 12u) << "\"Main\" is the same key as \"main\"";
    EXPECT_EQ(reg().Get(kMain, "Flag")->type, REG_DWORD);
    shell::script_set_registry("Neg", -3.5);
    EXPECT_EQ(shell::script_get_registry("Neg"), -3);
    shell::script_set_registry("Nan", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(shell::script_get_registry("Nan"), 0);
    shell::script_set_registry("Big", 1e12);
    EXPECT_EQ(shell::script_get_registry("Big"), INT32_MAX);
    // A name with a quotation mark is refused, and the 0 tells the script that nothing was set.
    EXPECT_EQ(shell::script_set_registry("bad\"name", 1), 0);
}

TEST_F(ScriptServicesTest, ScriptMadeNamesStopAtTheSectionsCap) {
    testsupport::MakeUserFolder();  // where the log is written
    // A script writing ever new names: every write rewrites the settings
    // file, so the section holds at most kMaxScriptSectionValues values.
    const int held = int(count_setting_values(shell::kScriptSection));
    const int writes_before = reg().writes();
    int written = 0;
    // Each call adds 1 when it writes and 0 when it is refused. 2000 names are well over the cap
    // of 512, so the refusals are certain to be reached.
    for (int i = 0; i < 2000; ++i) written += shell::script_set_registry(("Var" + std::to_string(i)).c_str(), i);
    EXPECT_EQ(written, int(shell::kMaxScriptSectionValues) - held);
    EXPECT_EQ(count_setting_values(shell::kScriptSection), shell::kMaxScriptSectionValues);
    EXPECT_LE(reg().writes() - writes_before, int(shell::kMaxScriptSectionValues));
    // The names are accepted in order from Var0, so the count of accepted ones is also the number
    // of the first refused one. From an empty section that is Var512.
    const std::string refused = "script: _setregistry: \"Var" + std::to_string(written) +
                                "\" is refused: \"Main\" holds 512 values already (at most 512)";
    EXPECT_NE(testsupport::LogText().find(refused), std::string::npos) << testsupport::LogText();
    EXPECT_EQ(shell::script_get_registry("Var1999"), 0);
    // A name the section holds is written as before, and the engine's own
    // settings (which share the section) are not held back.
    EXPECT_EQ(shell::script_set_registry("Var7", 70), 1);
    EXPECT_EQ(shell::script_get_registry("Var7"), 70);
    EXPECT_EQ(write_setting_dword("main", "ScreenWidth", 1280), 1);
}

TEST_F(ScriptServicesTest, Version) { EXPECT_EQ(shell::script_get_version(), get_script_version()); }

TEST_F(ScriptServicesTest, WebSitesOpenOnlyWebAddresses) {
    // The fake shell lists what it was asked to open. Comparing the whole list at the end shows
    // that no refused address got that far.
    auto& opens = platform::fake::ShellOpens().opens;
    EXPECT_TRUE(shell::open_web_site(0, "https://example.org/page?a=1"));
    EXPECT_TRUE(shell::open_web_site(0, "HTTP://example.org"));
    // The scheme must be http or https, in either letter case, with a host after it and no blanks
    // or line breaks anywhere. A leading option such as "-e" fails because the address has to
    // begin with the scheme.
    const char* refused[] = {"file:///etc/passwd", "javascript:alert(1)", "/bin/sh", "-e http://x", "http:// x",
                             "https://", "ftp://example.org", "http://exa mple.org", "http://a\nb", ""};
    for (const char* a : refused) EXPECT_FALSE(shell::open_web_site(0, a)) << a;
    EXPECT_FALSE(shell::open_web_site(0, nullptr));
    // The first argument selects the site. With 0 the given address is used; 4 is refused although
    // its address is valid.
    EXPECT_FALSE(shell::open_web_site(4, "https://example.org"));
    EXPECT_FALSE(shell::open_web_site(1, nullptr)) << "no maker page is set";
    EXPECT_EQ(opens, (std::vector<std::string>{"https://example.org/page?a=1", "HTTP://example.org"}));
}

// Works on real files, since whether a target opens depends on where it ends up on the disk. The
// result must lie in the program or user folder, and the folder itself counts as inside.
TEST(ShellTargets, Classification) {
    testsupport::ScratchDir scratch;
    std::string program = scratch.path() + "/game", user = scratch.path() + "/data/Quellmoor/orven4";
    std::filesystem::create_directories(program + "/manual");
    std::filesystem::create_directories(user + "/ss");
    scratch.Write("game/manual.pdf", "x");
    scratch.Write("outside.txt", "x");
    // A link that sits inside the program folder but leads out of it. It is refused below because
    // the resolved path counts, not the place where the link lies.
    std::filesystem::create_symlink(scratch.path() + "/outside.txt", program + "/link.txt");
    std::string arg;
    using win::shellexec::Target;
    EXPECT_EQ(win::shellexec::Classify("mailto:support@example.org?subject=x", program, user, &arg), Target::MailAddress);
    EXPECT_EQ(win::shellexec::Classify(program + "/manual.pdf", program, user, &arg), Target::LocalPath);
    EXPECT_EQ(win::shellexec::Classify(user + "/ss", program, user, &arg), Target::LocalPath);
    EXPECT_EQ(win::shellexec::Classify(user, program, user, &arg), Target::LocalPath);
    EXPECT_EQ(win::shellexec::Classify(scratch.path() + "/outside.txt", program, user, &arg), Target::Refused);
    EXPECT_EQ(win::shellexec::Classify(program + "/link.txt", program, user, &arg), Target::Refused);
    EXPECT_EQ(win::shellexec::Classify(program + "/../outside.txt", program, user, &arg), Target::Refused);
    EXPECT_EQ(win::shellexec::Classify(program + "/missing.pdf", program, user, &arg), Target::Refused);
    EXPECT_EQ(win::shellexec::Classify("C:\\Windows\\notepad.exe", program, user, &arg), Target::Refused);
    EXPECT_EQ(win::shellexec::Classify("smb://host/share", program, user, &arg), Target::Refused);
}

// The engine names the manual as it names every file, "<program>\doc\manual.pdf":
// it opens with the path of the file on the disk, whose letter case may
// differ (the game's data come from a system that ignores it).
TEST(ShellTargets, EnginePathsOpenWithTheNativePathOfTheFile) {
    testsupport::ScratchDir scratch;
    const std::string program = scratch.path() + "/game", user = scratch.path() + "/data/Quellmoor/orven4";
    std::filesystem::create_directories(program + "/Doc");
    std::filesystem::create_directories(user);
    scratch.Write("game/Doc/Manual.PDF", "x");
    const std::string engine = win::backend::EngineFromNative(program);
    // Ties the engine's form of the path to the native folder, so that Classify can turn a
    // backslash path back into one on the disk.
    win::backend::RememberRoot(engine, program, true);
    // The expected argument is the canonical path, because the scratch folder may itself be
    // reached through a link.
    const std::string real = std::filesystem::canonical(program + "/Doc/Manual.PDF").string();
    using win::shellexec::Target;
    std::string arg;
    EXPECT_EQ(win::shellexec::Classify(engine + "\\doc\\manual.pdf", program, user, &arg), Target::LocalPath);
    EXPECT_EQ(arg, real);
    // Emptied so that the next check cannot pass on the path left by the previous call.
    arg.clear();
    EXPECT_EQ(win::shellexec::Classify("file://" + program + "/doc/MANUAL.pdf?page=2", program, user, &arg),
              Target::LocalPage);
    EXPECT_EQ(arg, "file://" + real + "?page=2");
    EXPECT_EQ(win::shellexec::Classify(engine + "\\doc\\missing.pdf", program, user, &arg), Target::Refused);
}

// The path is unescaped to find the file and escaped again for the handler, so "my%20page.html"
// finds "my page.html" and is passed on as "my%20page.html". The query and fragment go through
// unchanged, and the scheme comes out in lower case. Unlike a plain path, a file address must name
// a file; a folder is refused.
TEST(ShellTargets, FileAddressesOpenOnlyPagesOfTheProgramWithTheirQuery) {
    testsupport::ScratchDir scratch;
    std::string program = scratch.path() + "/game", user = scratch.path() + "/data/Quellmoor/orven4";
    std::filesystem::create_directories(program + "/doc");
    std::filesystem::create_directories(user);
    scratch.Write("game/doc/index.html", "x");
    scratch.Write("game/doc/my page.html", "x");
    scratch.Write("outside.html", "x");
    std::filesystem::create_symlink(scratch.path() + "/outside.html", program + "/doc/link.html");
    const std::string real_doc = std::filesystem::canonical(program + "/doc").string();
    using win::shellexec::Target;
    struct Case {
        std::string target;
        Target expected;
        std::string argument;  // the handler's argument when opened
    } cases[] = {
        {"file://" + program + "/doc/index.html?product=orven4&title=orven4", Target::LocalPage,
         "file://" + real_doc + "/index.html?product=orven4&title=orven4"},
        {"FILE://" + program + "/doc/index.html", Target::LocalPage, "file://" + real_doc + "/index.html"},
        {"file://" + program + "/doc/my%20page.html#top", Target::LocalPage, "file://" + real_doc + "/my%20page.html#top"},
        {"file://" + program + "/doc/index.html?a=%E3%81%82", Target::LocalPage,
         "file://" + real_doc + "/index.html?a=%E3%81%82"},
        {"file:///etc/passwd", Target::Refused, ""},
        {"file://host" + program + "/doc/index.html", Target::Refused, ""},
        {"file://" + program + "/doc", Target::Refused, ""},                // a folder
        {"file://" + program + "/doc/link.html", Target::Refused, ""},      // leads outside
        {"file://" + program + "/doc/../../outside.html", Target::Refused, ""},
        {"file://" + program + "/doc/missing.html", Target::Refused, ""},
        {"file://" + program + "/doc/index.html?a b", Target::Refused, ""},  // a blank in the query
        {"file://" + program + "/doc/index.html?a\nb", Target::Refused, ""},
        {"file://" + program + "/doc/index%2", Target::Refused, ""},        // a broken escape
        {"file://" + program + "/doc/index%zz.html", Target::Refused, ""},
        {"file://" + program + "/doc/index.html%00.txt", Target::Refused, ""},
        {"file://", Target::Refused, ""},
    };
    for (const Case& c : cases) {
        std::string arg;
        EXPECT_EQ(win::shellexec::Classify(c.target, program, user, &arg), c.expected) << c.target;
        // The argument has a meaning only when something is opened, so it is not checked for a
        // refusal.
        if (c.expected != Target::Refused) {
            EXPECT_EQ(arg, c.argument) << c.target;
        }
    }
}

// ShellExecuteA reports success with a value above 32 and an error with a smaller one, cast to a
// handle. Empty parameters count as none, and a null operation is treated like "open".
TEST_F(ScriptServicesTest, ShellExecuteRefusesOtherOperationsAndParameters) {
    EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "print", "https://example.org", nullptr, nullptr, 1)),
              32);
    EXPECT_LE(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "https://example.org", "--x", nullptr, 1)),
              32);
    EXPECT_GT(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "https://example.org", "", nullptr, 1)), 32);
    // From here the fake reports that no handler could be started, which has to reach the caller
    // as SE_ERR_NOASSOC.
    platform::fake::ShellOpens().succeed = false;
    EXPECT_EQ(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, nullptr, "https://example.org", nullptr, nullptr, 1)),
              SE_ERR_NOASSOC);
}

}  // namespace
