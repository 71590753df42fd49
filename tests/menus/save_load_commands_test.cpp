// The save and load commands against a fake save layer: who asks, what the
// save layer is called with, what the callback hears and which notice shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "media/d3d/save_slot_services.h"
#include "menus/messagebox.h"
#include "platform/win32/text.h"
#include "menus/save_load_commands.h"
#include "tests/menus/fake_save_layer.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace menus;

// Menu texts are CP932.
std::string CommandText(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

using menustest::FakeSaveLayer;

// Runs the save and load commands against a fake layer that logs each call as text, such as "save
// 40404", and checks the questions, callback results and notices around it. Command numbers are a
// base plus the slot: 40400 for saving and 40200 for loading, so loading slot 102 is logged as
// "load 40302". Questions and notices share the top-level menu stack and stay there until answered
// or closed, so a test with several steps clears it in between.
class SaveLoadCommands : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        SetSaveLayer(&fake);
    }
    // Boxes still open are closed while the fake is installed, and the layer's pointer is cleared
    // before the fixture that owns the fake is destroyed.
    void TearDown() override {
        CloseAllTopLevelMenus(1);
        SetSaveLayer(nullptr);
        UiTest::TearDown();
    }
    // The texts of the boxes on the stack, oldest first (lines joined by "|").
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& entry : toplevel_menu_stack()) {
            std::string s;
            // Items with owner_value 0 are the text lines; the others, such as the buttons, are
            // left out.
            for (const auto& item : entry->menu()->CurrentGroupItems())
                if (item.owner_value == 0) s += (s.empty() ? "" : "|") + item.text;
            out.push_back(s);
        }
        return out;
    }
    // The stack must not be empty, as back() has no meaning then. The result is null if the newest
    // menu is no message box.
    std::shared_ptr<messagebox_t> Top() {
        return std::dynamic_pointer_cast<messagebox_t>(toplevel_menu_stack().back());
    }
    // Appends instead of overwriting, so a callback that ran twice would show as two entries.
    SaveLoadCallback Record() {
        return [this](int r) { results.push_back(r); };
    }
    FakeSaveLayer fake;
    std::vector<int> results;
};

TEST_F(SaveLoadCommands, QuickSaveNeverAsksAndShowsNoNotice) {
    // Slot 0 is in use, so this is an overwrite, the case in which another slot might ask.
    fake.Use(0, "old");
    EXPECT_TRUE(ExecuteSaveLoadCommand(40400, -1, -1));
    EXPECT_EQ(fake.calls, std::vector<std::string>{"save 40400"});
    EXPECT_TRUE(toplevel_menu_stack().empty());
}

TEST_F(SaveLoadCommands, QuickLoadAsksWithTheSlotTitleAndShowsNoSuccessNotice) {
    fake.Use(0, "Chapter 2");
    EXPECT_TRUE(ExecuteSaveLoadCommand(40200, 1, -1));
    // Nothing may be loaded while the question is still open.
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(Boxes(), std::vector<std::string>{CommandText("『Chapter 2』を|ロードします。よろしいですか？")});
    Top()->Finish(6);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"load 40200"});
    EXPECT_TRUE(toplevel_menu_stack().empty());
}

TEST_F(SaveLoadCommands, SavingIntoAnUnusedSlotDoesNotAskAndOverASlotAsksWithBothTitles) {
    SaveAndNotify(4, 0, true, 0, 0, Record());
    EXPECT_EQ(fake.calls, std::vector<std::string>{"save 40404"});
    EXPECT_EQ(results, std::vector<int>{0});
    EXPECT_EQ(Boxes(), std::vector<std::string>{CommandText("ゲームデータを保存しました。")});
    // Removes the notice of the first save, so that the next count sees the question alone.
    CloseAllTopLevelMenus(1);

    fake.Use(4, "slot five");
    SaveAndNotify(4, 0, true, 0, 0, Record());
    ASSERT_EQ(Boxes().size(), 1u);
    // The number shown is the slot plus one in three digits: slot 4 reads 005.
    EXPECT_NE(Boxes()[0].find(CommandText("005『slot five』に")), std::string::npos) << Boxes()[0];
}

// Before any save point (the title, a story that has not reached one) there
// is nothing to save: every way to a save is refused with the notice of a
// save that is not allowed, before anything asks or writes.
TEST_F(SaveLoadCommands, WithoutASavePointEverySaveIsRefusedAsNotAllowed) {
    fake.has_save_point = false;
    // With slot 2 in use, an overwrite question would appear if the save point were checked too
    // late.
    fake.Use(2, "used");
    struct Way {
        const char* name;
        std::function<void()> save;
    } ways[] = {
        {"a slot of the save screen", [&] { SaveAndNotify(4, 0, true, 0, 0, Record()); }},
        {"over a used slot", [&] { SaveAndNotify(2, 0, true, 0, 0, Record()); }},
        {"quick save", [&] { ExecuteSaveLoadCommand(40400, -1, -1); }},
        {"a window save command", [&] { ExecuteSaveLoadCommand(40405, 1, 0); }},
    };
    for (const Way& w : ways) {
        results.clear();
        w.save();
        EXPECT_TRUE(fake.calls.empty()) << w.name;
        EXPECT_EQ(Boxes(), std::vector<std::string>{CommandText("セーブ禁止です。")}) << w.name;
        // Without this the next way would find two notices and fail.
        CloseAllTopLevelMenus(1);
    }
    SaveAndNotify(4, 0, true, 0, 0, Record());
    // The callback hears of the refusal too. The last way cleared the results and reports to no
    // callback, so this is the single entry.
    EXPECT_EQ(results, std::vector<int>{kSaveRefusedNoSavePoint});
    // Loading does not need one.
    CloseAllTopLevelMenus(1);
    // Slot 102 is on the Auto page, so the load runs without a question.
    LoadAndNotify(102, 0, true, 0, 0, Record());
    EXPECT_EQ(fake.calls, std::vector<std::string>{"load 40302"});
}

// Refusing is the player's own choice, so the callback gets -1 and no notice follows.
TEST_F(SaveLoadCommands, ARefusedConfirmationReportsMinusOneAndCallsNothing) {
    fake.Use(3, "t");
    LoadAndNotify(3, 0, true, 0, 0, Record());
    Top()->Finish(7);
    EXPECT_EQ(results, std::vector<int>{-1});
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(toplevel_menu_stack().empty());
}

TEST_F(SaveLoadCommands, AFailureReportsItsCodeBeforeTheWarningNotice) {
    fake.load_result = 1;
    std::vector<size_t> boxes_at_callback;
    LoadAndNotify(105, 0, true, 0, 0, [&](int r) {
        results.push_back(r);
        // Counts the boxes at the moment of the call; 0 shows that the callback ran before the
        // notice opened.
        boxes_at_callback.push_back(toplevel_menu_stack().size());
    });
    EXPECT_EQ(fake.calls, std::vector<std::string>{"load 40305"});  // the Auto page never asks
    EXPECT_EQ(results, std::vector<int>{1});
    EXPECT_EQ(boxes_at_callback, std::vector<size_t>{0});
    EXPECT_EQ(Boxes(), std::vector<std::string>{CommandText("ゲームデータのロードに失敗しました。")});
}

TEST_F(SaveLoadCommands, WindowSaveCommandAsksOnlyWhenTheAskCodeAllowsAnOverwrite) {
    fake.Use(7, "used");
    // The second argument decides here: -1 overwrites the used slot at once, while 1 below asks
    // first.
    ExecuteSaveLoadCommand(40407, -1, 0);  // 0x7F01
    EXPECT_EQ(fake.calls, std::vector<std::string>{"save 40407"});
    CloseAllTopLevelMenus(1);
    // The log keeps the first save, so it is emptied to show that the second command has written
    // nothing yet.
    fake.calls.clear();
    ExecuteSaveLoadCommand(40407, 1, 0);  // 0x7F00
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(Boxes().size(), 1u);
}

// A command of no slot starts nothing, and says so.
TEST_F(SaveLoadCommands, ACommandOfNoSlotDoesNothing) {
    EXPECT_FALSE(ExecuteSaveLoadCommand(41024, 0, 0));
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(toplevel_menu_stack().empty());
}

TEST_F(SaveLoadCommands, ATitleWithoutItsTerminatorIsPrintedBounded) {
    fake.Use(2, "x");
    // Fills the whole field and leaves no zero byte, so a plain C string read would run on into
    // the memory behind it.
    std::memset(fake.slots[2].header.description, 'A', sizeof fake.slots[2].header.description);
    LoadAndNotify(2, 0, true, 0, 0, nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    // Exactly 64 characters may appear, the size of the field, with the rest of the question
    // intact after them.
    EXPECT_EQ(Boxes()[0], CommandText("『") + std::string(64, 'A') + CommandText("』を|ロードします。よろしいですか？"));
}

}  // namespace
