// The save slots in the main window: the slot items of the File popup, the
// quick-load item, and the slot commands that scripts post.
#include <cstring>

#include "app/main_window.h"
#include "app/script_commands.h"
#include "foundation/files/save_slots.h"
#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/text.h"
#include "scenario/scenario_state.h"
#include "shell/script_services.h"
#include "shell/shell_state.h"
#include "tests/support/fake_application.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;

// Tests here run against a real main window with its menu attached, on the fake platform. PutSlot
// makes the slot files, OpenFile has the window refill the File popup, and Text and
// CommandsPostedSince read back what came of it.
class SaveSlotMenuTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        reset_save_slots_for_tests();
        scenario::scenario_state() = scenario::ScenarioState{};
        testsupport::MakeFakeDevice();
        // The trailing backslash matters: without it the call takes the last part for a file name
        // and leaves that folder unmade.
        MakeSureDirectoryPathExists("\\documents\\Quellmoor\\orven4\\save\\");
        hwnd_ = app::create_main_window();
        ASSERT_NE(hwnd_, nullptr);
        shell::shell_state().main_window = hwnd_;
        app::attach_window_menu(true);
        menu_ = GetMenu(hwnd_);
    }
    void TearDown() override {
        reset_save_slots_for_tests();
        scenario::scenario_state() = scenario::ScenarioState{};
        ShellTest::TearDown();
    }
    // A failed assertion leaves this helper alone, not the calling test, which then runs on
    // without the slot.
    void PutSlot(int slot, const char* description) {
        game_data_t d;
        std::strcpy(d.header.build, "release");
        std::strcpy(d.header.description, description);
        ASSERT_TRUE(write_game_data_file(slot_data_path(slot).c_str(), d));
    }
    // Sends WM_INITMENUPOPUP as Windows does before a popup opens. SendMessage returns after the
    // window has handled it, so the items can be read at once.
    HMENU OpenFile() {
        HMENU popup = GetSubMenu(menu_, 0);
        SendMessageA(hwnd_, WM_INITMENUPOPUP, WPARAM(reinterpret_cast<uintptr_t>(popup)), MAKELPARAM(0, FALSE));
        return popup;
    }
    std::string Text(UINT id) {
        char buf[200] = {};
        GetMenuStringA(menu_, id, buf, sizeof buf, MF_BYCOMMAND);
        return buf;
    }
    // The WM_COMMAND messages posted after the first `before` ones.
    static std::vector<MSG> CommandsPostedSince(size_t before) {
        // `before` is the length of the posted list noted earlier, so messages from creating the
        // window are left out.
        std::vector<MSG> posted;
        const std::vector<MSG> all = platform::fake::Windows().posted();
        for (size_t i = before; i < all.size(); ++i)
            if (all[i].message == WM_COMMAND) posted.push_back(all[i]);
        return posted;
    }
    HWND hwnd_ = nullptr;
    HMENU menu_ = nullptr;
};

// Load items have the id 40200 + slot and save items 40400 + slot, so auto slot 101 is found at
// 40301.
TEST_F(SaveSlotMenuTest, FileMenuListsTheSlots) {
    PutSlot(0, "quick");
    PutSlot(101, "auto");
    HMENU file = OpenFile();
    // Quick load needs slot 0 in use.
    EXPECT_EQ(GetMenuState(file, 3, MF_BYPOSITION) & MF_GRAYED, 0u);
    EXPECT_NE(Text(40200).find(" quick"), std::string::npos);
    EXPECT_NE(Text(40400).find(" quick"), std::string::npos);
    EXPECT_EQ(Text(40201), text::Utf8ToCp932("データ無し"));
    EXPECT_NE(GetMenuState(menu_, 40201, MF_BYCOMMAND) & MF_GRAYED, 0u);
    // Slots 0 and 101 are the used ones of their groups, and both are marked as the default item.
    EXPECT_NE(GetMenuState(menu_, 40200, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    EXPECT_NE(GetMenuState(menu_, 40301, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    EXPECT_NE(Text(40301).find(" auto"), std::string::npos);
}

// Slot -1 loads the newest auto slot, here 103: 40200 + 103 = 40303. The second argument goes into
// the high word: -1 gives 0x7F01, 0 gives 0 and 1 gives 0x7F00.
TEST_F(SaveSlotMenuTest, ScriptsPostSlotCommands) {
    PutSlot(103, "auto");
    const size_t before = platform::fake::Windows().posted().size();
    app::script_load_game_file(-1, -1);
    app::script_load_game_file(5, 0);
    app::script_save_game_file(2, 1);
    const std::vector<MSG> posted = CommandsPostedSince(before);
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].wParam, MAKEWPARAM(40303, 0x7F01));  // the newest auto slot
    EXPECT_EQ(posted[1].wParam, MAKEWPARAM(40205, 0));
    EXPECT_EQ(posted[2].wParam, MAKEWPARAM(40402, 0x7F00));
}

// Slots end at 109, so 110 is the first one refused. Slot -1 has a meaning for loading but not for
// saving.
TEST_F(SaveSlotMenuTest, SlotCommandsOutsideTheSlotsPostNothing) {
    const size_t before = platform::fake::Windows().posted().size();
    struct Case {
        int slot;
        bool save;
    } refused[] = {{110, true}, {-1, true}, {-2, false}, {110, false}, {200, true}, {-200, false}};
    for (const Case& c : refused) {
        if (c.save)
            app::script_save_game_file(c.slot, 0);
        else
            app::script_load_game_file(c.slot, 0);
    }
    // Two valid saves follow the refused ones, so the test would notice if nothing could be posted
    // at all; 109 gives 40400 + 109 = 40509.
    app::script_save_game_file(3, -1);
    app::script_save_game_file(109, 0);
    const std::vector<MSG> posted = CommandsPostedSince(before);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].wParam, MAKEWPARAM(40403, 0x7F01));
    EXPECT_EQ(posted[1].wParam, MAKEWPARAM(40509, 0));
}

}  // namespace
}  // namespace shelltest
