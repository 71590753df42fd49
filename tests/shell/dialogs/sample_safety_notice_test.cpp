// The sample game's safety notice as a player meets it after a run that did
// not end normally, drawn by the Dear ImGui host (offscreen video): its text
// box holds the sample's words (doc/emergency.txt), not an empty white box.
#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/settings.h"
#include "platform/dialogs/real/imgui_dialog_host.h"
#include "platform/dialogs/templates.h"
#include "shell/dialogs/small_dialogs.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;

class SampleSafetyNoticeTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        install_path_keys(path_key_table, "Quellmoor\\orven4", "");
    }
    void TearDown() override {
        set_dialog_host(nullptr);
        ShellTest::TearDown();
    }
};

TEST_F(SampleSafetyNoticeTest, TheSamplesNoticeShowsItsWordsInTheTextBox) {
    std::ifstream in(ORVEN4_SOURCE_DIR "/sample/doc/emergency.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(text.empty()) << "the sample ships doc/emergency.txt";
    ASSERT_TRUE(save_file(make_path(4, "emergency.txt"), text.data(), DWORD(text.size())));
    write_setting_dword("main", "SafetyQuit", 1);
    dialogs_real::ImGuiDialogHost& host = dialogs_real::imgui_dialog_host();
    set_dialog_host(&host);
    int ink = -1;
    host.after_frame = [&](Dialog& d, int frame) {
        RECT r{};
        if (frame < 3 || !host.ControlRect(kSafetyNoticeDialog, 1064, &r)) return;
        // Dark pixels in the box's upper half: its first lines of text.
        ink = 0;
        for (int y = int(r.top) + 4; y < int(r.top + r.bottom) / 2; ++y)
            for (int x = int(r.left) + 4; x < int(r.right) - 4; x += 2) {
                const uint32_t c = dialogs_real::ImGuiDialogHost::ReadPixel(x, y);
                ink += (c >> 16 & 0xFF) < 0x60 && (c >> 8 & 0xFF) < 0x60 && (c & 0xFF) < 0x60;
            }
        d.End(1);
    };
    EXPECT_EQ(shell::show_safety_notice(), 1);
    host.after_frame = nullptr;
    EXPECT_GT(ink, 200) << "the notice's text box shows no words";
}

}  // namespace
}  // namespace shelltest
