// The title, system-reader, GM_ and MENU_ script functions called from Lua:
// registration, the restricted patterns of _AddTitleItem, bare names, pages
// and the flag table.
#include <cstring>
#include <string>

#include "contracts/scenario.h"
#include "foundation/files/path_keys.h"
#include "menus/list_menus.h"
#include "menus/title_data.h"
#include "menus/title_items.h"
#include "menus/title_screen.h"
#include "platform/win32/fake/memory_files.h"
#include "scenario/scenario_contract.h"
#include "tests/support/script_fixture.h"

namespace {

// Stands in for the picture loader and reports success, so items are built from their records
// alone and no image files are needed.
bool NoTitlePictures(menus::CTitleItem&) { return true; }

class TitleFunctions : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The loader is a static member shared by every item list, so TearDown must put the real
        // one back or later tests would build items without pictures.
        menus::CTitleItemList::pictureLoader = NoTitlePictures;
    }
    void TearDown() override {
        menus::CTitleItemList::pictureLoader = menus::LoadTitleItemPictures;
        ScriptTest::TearDown();
    }
    // Writes an item file holding one raw record: a single row of count cells with maxCells also
    // count, so loading it yields exactly count items. flagMode -1 keeps the gallery flags from
    // filtering cells.
    static void WriteItems(const char* name, int count) {
        menus::STitleItemRecord r{};
        r.id = 1, r.columns = count, r.rows = 1, r.maxCells = count, r.layout = 1;
        r.width = r.height = 10, r.stepX = 10;
        std::strcpy(r.script, "*");
        r.leftBase = 1, r.rightBase = -1, r.flagMode = -1;
        platform::fake::Files().WriteFile(make_path(10, name),
                                          std::string(reinterpret_cast<const char*>(&r), sizeof r));
    }
    // Counts 0 when no list exists, so a failed InitTitle shows up as a wrong count and not as a
    // null access.
    size_t ItemCount() { return menus::title_items() ? menus::title_items()->items.size() : 0; }
};

TEST_F(TitleFunctions, SystemReadersAreRegistered) {
    EXPECT_EQ(Eval("type(GetTimer())"), "number");
    EXPECT_EQ(Eval("GetTimer() <= GetTimer()"), "true");
    EXPECT_EQ(Eval("CheckTypeName('RELEASE')"), "true");
    EXPECT_EQ(Eval("CheckTypeName(nil)"), "false");
    EXPECT_EQ(Eval("tostring(IsDebug()) .. tostring(IsSkipBattle()) .. tostring(IsSkipTrain())"), "falsefalsefalse");
    EXPECT_TRUE(Run("InterruptSkip() CaptureVisual(3)"));
    // Called without its argument, the reader must raise a Lua error; select(2, ...) takes the
    // message from pcall, which has to name the function.
    EXPECT_EQ(Eval("select(2, pcall(GetSave99Flag))").find("GetSave99Flag") != std::string::npos, true);
}

TEST_F(TitleFunctions, PatternsAreFormattedOnlyThroughTheRestrictedFormatter) {
    WriteItems("item03", 2);
    // The number 3 turns item%02d into item03, the file written above.
    ASSERT_TRUE(Run("InitTitle() BeginAddTitleItem() _AddTitleItem('item%02d', 3, '') EndAddTitleItem()"));
    EXPECT_EQ(ItemCount(), 2u);
    // A conversion that does not take the number stays as it is: no such file.
    ClearLog();
    ASSERT_TRUE(Run("_AddTitleItem('item%s', 3, '')"));
    EXPECT_NE(Log().find("Title: AddItem error."), std::string::npos);
    // With a negative number the text is the name as it stands.
    WriteItems("it%em", 1);
    // The Begin/End pair replaces the earlier batch, so the count drops from 2 to 1 and does not
    // grow to 3.
    ASSERT_TRUE(Run("BeginAddTitleItem() _AddTitleItem('it%em', -1, '') EndAddTitleItem()"));
    EXPECT_EQ(ItemCount(), 1u);
    // A name that climbs out of the data folder is refused.
    ClearLog();
    // Two levels of escaping, C++ and then Lua, leave single backslashes in the name.
    ASSERT_TRUE(Run("_AddTitleItem('..\\\\..\\\\secret', -1, '')"));
    EXPECT_NE(Log().find("refused name"), std::string::npos);
    EXPECT_NE(Log().find("Title: AddItem error."), std::string::npos);
}

TEST_F(TitleFunctions, ModesPagesAndFlags) {
    // In mode -1 the page reads as -1, whatever was set before.
    EXPECT_EQ(Eval("(function() SetTitleMode(-1) SetTitlePage(3) return GetTitlePage() end)()"), "-1");
    // Page 4 is the last of 4, so the next page wraps round to 1.
    EXPECT_EQ(Eval("(function() SetTitleMode(2) SetTitlePageMax(4) SetTitlePage(4) NextTitlePage() "
                   "return GetTitleMode() .. ',' .. GetTitlePage() end)()"),
              "2,1");
    menus::title_data().names = {"a+b"};
    menus::title_data().flags = {0};
    // A flag entry is one byte: 0x102 is stored as 2. Index 5 is past the single entry and reads
    // 0, and the two join as the text "20".
    EXPECT_EQ(Eval("(function() SetSave99Flag(0, 0x102) return GetSave99Flag(0) .. GetSave99Flag(5) end)()"), "20");
    // Value 2 has only bit 1 set, which belongs to the second name of "a+b"; bit 0, for a, is
    // clear.
    EXPECT_EQ(Eval("CheckFlag('b')"), "true");
    EXPECT_EQ(Eval("CheckFlag('a')"), "false");
    ClearLog();
    EXPECT_EQ(Eval("LoadTitleNameData('missing')"), "false");
    EXPECT_NE(Log().find("Title: LoadName error."), std::string::npos);
}

TEST_F(TitleFunctions, GameMenuListsAndTheirSeams) {
    contracts::install_scenario(&scenario::services());
    ASSERT_TRUE(Run("GM_AddItemList(5) GM_AddItemList(6) GM_AddQuestList(9) GM_ClearQuestList()"));
    EXPECT_EQ(menus::game_menu_offers().items, (std::vector<int32_t>{5, 6}));
    EXPECT_TRUE(menus::game_menu_offers().quests.empty());
    // Both start at 4 to show which call resets which: GM_Store clears Result and leaves Code,
    // giving "04", then GM_Command clears Code.
    ASSERT_TRUE(Run("SetVar('Result', 4) SetVar('Code', 4)"));
    EXPECT_EQ(Eval("GM_Store('', false)"), "true");
    EXPECT_EQ(Eval("GetVar('Result') .. GetVar('Code')"), "04");
    EXPECT_EQ(Eval("GM_Command('', false)"), "true");
    EXPECT_EQ(Eval("GetVar('Code')"), "0");
    EXPECT_TRUE(Run("MENU_SetBalloon('a') MENU_SetBalloon('b') MENU_ClearBalloon() MENU_Release() MENU_Return() "
                    "MENU_UpdateUseSkillMenu()"));
    contracts::install_scenario(nullptr);
}

}  // namespace
