/*
 * Tests small shell services one at a time against the fake platform, without running WinMain. A
 * test usually writes settings or files, calls one service, and then reads the effect from the
 * recorded shell opens, the clipboard, the stored settings or the global message_font. The
 * settings persist through a test, so the order of writes and calls within it matters.
 */
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/settings.h"
#include "media/input/pad_identity.h"
#include "media/text/font_presets.h"
#include "platform/win32/fake/recording_shell.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;

class SmallServicesTest : public ShellTest {
protected:
    // WinMain has its own start-up step for the path keys; these tests do not run it, so the
    // fixture installs them after the base set-up.
    void SetUp() override {
        ShellTest::SetUp();
        install_path_keys(path_key_table, "Quellmoor\\orven4", "");
    }
    void SetText(const char* section, const char* name, const std::string& value) {
        // The size counts the terminating zero as well. A failed assert marks the test as failed
        // but returns from this helper only.
        ASSERT_TRUE(write_setting(section, name, REG_SZ, value.c_str(), DWORD(value.size() + 1)));
    }
    std::vector<std::string>& Opens() { return platform::fake::ShellOpens().opens; }
};

TEST_F(SmallServicesTest, WebPagesComeFromTheSettingsAndOnlyWebAddressesOpen) {
    EXPECT_FALSE(shell::open_web_site(1, nullptr)) << "nothing set";
    SetText("net", "HomePage", "https://maker.example/");
    SetText("net", "ShopPage", "http://shop.example/item?id=3");
    SetText("net", "ProductPage", "file:///etc/passwd");
    SetText("net", "AddonPage", "mailto:someone@example.org");
    // For a numbered page the address comes from the settings and the second argument is not used:
    // page 1 opens HomePage and page 5 ShopPage.
    EXPECT_TRUE(shell::open_web_site(1, "ignored"));
    EXPECT_TRUE(shell::open_web_site(5, nullptr));
    EXPECT_FALSE(shell::open_web_site(2, nullptr)) << "a page must be a web address";
    EXPECT_FALSE(shell::open_web_site(3, nullptr)) << "a page must be a web address";
    // No setting was written for this page, and the valid address passed along is not taken as a
    // fallback.
    EXPECT_FALSE(shell::open_web_site(4, "https://example.org"));
    EXPECT_FALSE(shell::open_web_site(6, "https://example.org"));
    // Page 0 takes its address from the argument. The scheme must be a web one, and a space
    // refuses even an https address, as the third call shows.
    EXPECT_FALSE(shell::open_web_site(0, "mailto:x@example.org")) << "scripts open web addresses only";
    EXPECT_FALSE(shell::open_web_site(0, "xdg-open; rm -rf ~"));
    EXPECT_FALSE(shell::open_web_site(0, "https://example.org/a b"));
    EXPECT_EQ(Opens(), (std::vector<std::string>{"https://maker.example/", "http://shop.example/item?id=3"}));
}

TEST_F(SmallServicesTest, SupportMailCopiesTheLogAndOpensAnEncodedMail) {
    ASSERT_TRUE(save_file(get_log_path(), "log line\n", 9));
    const char* support = make_path(4, "support.txt");
    ASSERT_NE(support, nullptr);
    ASSERT_TRUE(save_file(support, "support text", 12));
    SetText("net", "SupportMail", "help@maker.example");
    shell::send_support_mail(nullptr);
    auto& clip = platform::fake::ClipboardTexts();
    // The log comes first and the support text follows directly; the line break between them is
    // the log's own.
    EXPECT_EQ(clip.text, "log line\nsupport text");
    ASSERT_EQ(Opens().size(), 1u);
    const std::string& mail = Opens()[0];
    EXPECT_EQ(mail.rfind("mailto:help@maker.example?subject=", 0), 0u) << mail;
    // The body opens with an encoded carriage return and line feed, so its text starts on a new
    // line.
    EXPECT_NE(mail.find("&body=%0D%0ACtrl"), std::string::npos) << mail;
    // The body is the message table's text [153] and nothing more: its last
    // words "ます。" and a line end close the mail.
    const std::string end = "%E3%81%BE%E3%81%99%E3%80%82%0D%0A";
    EXPECT_EQ(mail.compare(mail.size() - end.size(), end.size(), end), 0) << mail;
    EXPECT_EQ(mail.find("%E3%83%91%E3%82%B9"), std::string::npos) << "no line beyond [153]: " << mail;
    // The whole link must be printable ASCII without spaces, so a Japanese byte or line break left
    // unencoded fails here.
    for (unsigned char c : mail) EXPECT_TRUE(c > 0x20 && c < 0x7F) << mail;
}

TEST_F(SmallServicesTest, SupportMailWithoutALogEmptiesTheClipboardAndStillOpens) {
    SetText("net", "SupportMail", "help@maker.example");
    shell::send_support_mail(nullptr);
    auto& clip = platform::fake::ClipboardTexts();
    // Without a log the clipboard is still written once, with an empty text, which replaces what
    // it held before.
    EXPECT_EQ(clip.texts, (std::vector<std::string>{""}));
    EXPECT_EQ(Opens().size(), 1u);
}

TEST_F(SmallServicesTest, SupportMailRefusesAnAddressThatWouldChangeTheMail) {
    // A refused address comes back as an empty string. A question mark or ampersand would add
    // fields of its own to the mailto link.
    for (const char* bad : {"", "a@b?cc=x@y", "a b@c", "x@y&body=z", "no-at-sign"})
        EXPECT_EQ(shell::support_mail_address(bad, "p"), "") << bad;
}

TEST(FpsOverlay, TextUsesAtLeastATenthOfASecond) {
    // 3 frames in 0.05 s would be 60 per second, but the time is raised to 0.1 s, which gives 3 /
    // 0.1 = 30.00.
    EXPECT_EQ(shell::format_fps_overlay(3, 0.05, 1280, 720, true, 60, D3DFMT_X8R8G8B8, D3DFMT_D24S8),
              "FPS=30.00\r\n1280x720(Win:60Hz)\r\nX8R8G8B8(D24S8)");
    // Here 2.0 s is above the minimum: 120 / 2.0 = 60.00. The 24 characters end just after
    // "(Full".
    EXPECT_EQ(shell::format_fps_overlay(120, 2.0, 1024, 576, false, 75, D3DFMT_R5G6B5, D3DFMT_D16).substr(0, 24),
              "FPS=60.00\r\n1024x576(Full");
}

TEST_F(SmallServicesTest, MessageFontNeedsExactlySixtyBytes) {
    LOGFONTA lf = default_font_preset().logfont;
    uint8_t bytes[60] = {};
    bytes[0] = 24;            // height
    bytes[16] = 0xBC;         // weight 700
    bytes[17] = 0x02;
    bytes[23] = 128;          // character set
    std::memcpy(bytes + 28, "Face", 4);
    // One byte short of the full record, so the value is ignored and the preset stays in force.
    ASSERT_TRUE(write_setting("main", "MessageFont", REG_BINARY, bytes, 59));
    shell::load_message_font();
    EXPECT_TRUE(SameFontDesc(message_font, default_font_preset()));

    ASSERT_TRUE(write_setting("main", "MessageFont", REG_BINARY, bytes, 60));
    shell::load_message_font();
    // The stored height of 24 is not taken over, while weight, character set and face name are.
    EXPECT_EQ(message_font.logfont.lfHeight, 0);
    EXPECT_EQ(message_font.logfont.lfWeight, 700);
    EXPECT_EQ(message_font.logfont.lfCharSet, 128);
    EXPECT_STREQ(message_font.logfont.lfFaceName, "Face");
    EXPECT_EQ(message_font.flags, D3DFONT_NO_ASCII_ATLAS | D3DFONT_PROPORTIONAL) << "another weight than the preset";

    // The weight is stored low byte first, as 700 = 0x02BC is stored as BC 02. With the preset's
    // own weight the flags become D3DFONT_AUTO_PITCH.
    bytes[16] = uint8_t(lf.lfWeight & 0xFF);
    bytes[17] = uint8_t(lf.lfWeight >> 8);
    ASSERT_TRUE(write_setting("main", "MessageFont", REG_BINARY, bytes, 60));
    shell::load_message_font();
    EXPECT_EQ(message_font.flags, D3DFONT_AUTO_PITCH);
    // message_font is global and outlives this test, so the default is put back for the tests that
    // follow.
    message_font = default_font;
}

TEST_F(SmallServicesTest, PadIdentityRoundTrips) {
    EXPECT_EQ(shell::read_pad_identity(0).kind, 0);
    // With nothing stored, argument 1 gives kind 1. A stored XInput user then gives kind 2 and a
    // device instance kind 3.
    EXPECT_EQ(shell::read_pad_identity(1).kind, 1);
    PadChoice x;
    x.xinputUser = 2;
    ASSERT_TRUE(shell::store_pad_identity(x));
    shell::PadIdentity id = shell::read_pad_identity(1);
    EXPECT_EQ(id.kind, 2);
    EXPECT_EQ(id.index, 2u);
    PadChoice d;
    d.hasInstance = true;
    d.instance.Data1 = 0x01020304;
    ASSERT_TRUE(shell::store_pad_identity(d));
    id = shell::read_pad_identity(1);
    ASSERT_EQ(id.kind, 3);
    EXPECT_EQ(decode_pad_identity(id.identity, 16).instance.Data1, 0x01020304u);
    // A choice with neither an XInput user nor an instance has nothing to store and is refused.
    EXPECT_FALSE(shell::store_pad_identity(PadChoice{}));

    EXPECT_TRUE(shell::store_pad_state(0));
    DWORD size = 0, type = 0;
    EXPECT_FALSE(query_setting(HKEY_CURRENT_USER, "main", "PadState", &size, &type)) << "the default is not stored";
    EXPECT_TRUE(shell::store_pad_state(1));
    bool enabled = false, state = false;
    shell::read_pad_flags(&enabled, &state);
    // No enable value was written in this test, so the pad counts as enabled by default.
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(state);
    // The reset clears the state and also the identity, which falls back from kind 3 to kind 1.
    shell::reset_pad_settings();
    shell::read_pad_flags(&enabled, &state);
    EXPECT_FALSE(state);
    EXPECT_EQ(shell::read_pad_identity(1).kind, 1);
}

TEST_F(SmallServicesTest, MainWindowActivity) {
    EXPECT_FALSE(shell::IsMainWindowActive());
    HWND main = MakeMainWindow();
    SetForegroundWindow(main);
    EXPECT_TRUE(shell::IsMainWindowActive());
}

}  // namespace
}  // namespace shelltest
