// The pad area of the launcher's settings page over the fake XInput ports and
// DirectInput pads.
#include <string>
#include <vector>

#include "foundation/system/settings.h"
#include "media/input/pad_identity.h"
#include "platform/dinput/fake/fake_input.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "shell/dialogs/pad_settings.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;

// The fixture builds the settings page from its template but does not initialise the pad area. A
// test first arranges the fake ports, the pads and the stored settings and then calls
// init_pad_controls, which picks them up. After that, Choose and SetCheck on the page reach
// pad_command through controller_, so a test drives the lists as a player would and reads the
// outcome from the page and the store.
class PadSettingsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        page_ = std::make_unique<Dialog>(*FindDialogTemplate(kLaunchSettingsPage), controller_, nullptr);
    }
    // The number goes into the first field and the last byte, so two pads with different small
    // numbers differ at both ends of the identifier.
    static GUID Guid(DWORD n) {
        GUID g;
        g.Data1 = n;
        g.Data4[7] = BYTE(n);
        return g;
    }
    // The product is the same for all pads attached here, which makes them one model; the instance
    // and the joystick id tell them apart.
    void Attach(DWORD n, const char* name, DWORD joystick_id) {
        win::backend::PadDescription pad;
        pad.instance = Guid(n);
        pad.product = Guid(99);
        std::snprintf(pad.instanceName, sizeof pad.instanceName, "%s", name);
        pad.joystickId = joystick_id;
        pad.buttons = 8;
        platform::fake::Input().AttachPad(pad);
    }
    // A missing value gives -999, because 0 and 1 are values the tests expect to find stored.
    int Stored(const char* name) {
        DWORD v = 0, got = 0;
        return read_setting("main", name, &v, 4, &got) ? int(v) : -999;
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const DialogItem& it : page_->Item(shell::kPadDeviceList)->items) out.push_back(text::Cp932ToUtf8(it.text));
        return out;
    }
    // A negative selection means that no line is chosen and must not be used as an index into the
    // lines.
    std::string Selected() {
        int sel = page_->ItemSelection(shell::kPadDeviceList);
        return sel < 0 ? "<none>" : Lines()[size_t(sel)];
    }
    // The page's own commands, as its procedure passes them on.
    class PadPage : public DialogController {
    public:
        void OnCommand(Dialog& d, int id, int notify) override { shell::pad_command(d, id, notify); }
    } controller_;
    // Declared after controller_, which the page was built with, so the page is destroyed first.
    std::unique_ptr<Dialog> page_;
};

TEST_F(PadSettingsTest, AutomaticModeListsNoDevices) {
    shell::init_pad_controls(*page_);
    EXPECT_TRUE(page_->IsItemChecked(shell::kPadEnableBox));
    EXPECT_EQ(page_->ItemSelection(shell::kPadModeList), 0);
    EXPECT_EQ(text::Cp932ToUtf8(page_->Item(shell::kPadModeList)->items[1].text), "選ぶ");
    EXPECT_FALSE(page_->IsItemEnabled(shell::kPadDeviceList));
    EXPECT_TRUE(Lines().empty());
}

TEST_F(PadSettingsTest, ChoosingListsEveryPortAndThePadsInJoystickOrder) {
    // Ports count from 0 here and from 1 in the list: port 1 is the line "Port 2".
    platform::fake::Input().ConnectXInput(1, true);
    // Attached in the opposite order to the joystick ids, so a list in order of attachment would
    // fail the identity check at the end.
    Attach(1, "Pad A", 5);
    Attach(2, "Pad A", 2);  // the same model twice, told apart by the instance
    shell::init_pad_controls(*page_);
    ASSERT_TRUE(page_->Choose(shell::kPadModeList, 1));
    EXPECT_EQ(Stored("PadState"), 1);
    EXPECT_TRUE(page_->IsItemEnabled(shell::kPadDeviceList));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"XInput: Port 1　", "XInput: Port 2　接続中", "XInput: Port 3　",
                                                 "XInput: Port 4　", "Pad A", "Pad A", "選択してください"}));
    EXPECT_EQ(Selected(), "選択してください");
    EXPECT_EQ(Stored("PadIdentity"), -999) << "nothing is written until a pad is picked";
    // The second "Pad A" line is the pad of joystick id 5, instance 1.
    ASSERT_TRUE(page_->Choose(shell::kPadDeviceList, 5));
    // A DirectInput pad is stored as 16 bytes, an XInput port as a number, both under the same
    // name.
    uint8_t bytes[16];
    DWORD got = 0;
    ASSERT_TRUE(read_setting("main", "PadIdentity", bytes, sizeof bytes, &got));
    ASSERT_EQ(got, 16u);
    // The length is given because the bytes may contain zeros, which would end a C string early.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 16), encode_pad_identity(Guid(1)));
}

TEST_F(PadSettingsTest, TheStoredPadIsSelectedAgainAndAutomaticKeepsIt) {
    platform::fake::Input().ConnectXInput(1, true);
    write_setting_dword("main", "PadState", 1);
    write_setting_dword("main", "PadIdentity", 1);  // XInput port 1 (the second)
    shell::init_pad_controls(*page_);
    EXPECT_EQ(Selected(), "XInput: Port 2　接続中");
    ASSERT_TRUE(page_->Choose(shell::kPadModeList, 0));
    EXPECT_EQ(Stored("PadState"), 0);
    EXPECT_EQ(Stored("PadIdentity"), 1) << "kept, not consulted";
    EXPECT_FALSE(page_->IsItemEnabled(shell::kPadDeviceList));
    ASSERT_TRUE(page_->Choose(shell::kPadModeList, 1));
    EXPECT_EQ(Selected(), "XInput: Port 2　接続中");
}

TEST_F(PadSettingsTest, APortAnsweringAnotherErrorIsLeftOutAndPadsCanBeSwitchedOff) {
    // Port 2 answers with an error, while ports 0, 1 and 3 are merely empty. The empty ones keep
    // their lines and their numbers, so the third line reads "Port 4".
    platform::fake::Input().FailXInput(2, ERROR_BAD_ARGUMENTS, 10);
    write_setting_dword("main", "PadState", 1);
    shell::init_pad_controls(*page_);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"XInput: Port 1　", "XInput: Port 2　", "XInput: Port 4　",
                                                 "選択してください"}));
    ASSERT_TRUE(page_->SetCheck(shell::kPadEnableBox, false));
    EXPECT_EQ(Stored("PadEnable"), 0);
    EXPECT_FALSE(page_->IsItemEnabled(shell::kPadModeList));
    EXPECT_TRUE(Lines().empty());
}

}  // namespace
}  // namespace shelltest
