// Message boxes: their lines and buttons, the answers of confirm and cancel,
// the key machine, and the close command the quit box greys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menus/messagebox.h"
#include "platform/win32/text.h"
#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/menu.h"
#include "tests/ui/ui_fixture.h"

namespace {

using namespace menus;

// Menu texts are CP932.
std::string BoxText(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

// Each test opens a box through Open, which files every answer in results, then feeds it either by
// calling the box directly or by running frames of the menu layer with LayerFrame. The answers are
// the Win32 button ids, such as 6 for yes and 7 for no, so an empty results means the box has not
// answered. Open boxes live in the shared menu layer, which is why they are closed between cases
// and at teardown.
class MessageBoxes : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        results.clear();
    }
    void TearDown() override {
        // Boxes go before the base fixture is torn down, since their callbacks point into this
        // object.
        CloseAllTopLevelMenus(1);
        UiTest::TearDown();
    }
    std::shared_ptr<messagebox_t> Open(const char* text, UINT type) {
        // The callback captures this, so a box must not answer after the fixture is gone.
        return OpenMessageBox(text, nullptr, type, [this](int r) { results.push_back(r); });
    }
    std::vector<std::string> Texts(const messagebox_t& box) {
        std::vector<std::string> out;
        for (const auto& item : box.menu()->CurrentGroupItems()) out.push_back(item.text);
        return out;
    }
    // One frame of the layer with these keyboard codes down.
    bool LayerFrame(std::initializer_list<BYTE> keys) {
        // Clearing the whole table first makes a key that is left out count as released, so
        // LayerFrame({}) is a frame with nothing held.
        for (auto& k : in->keys) k = 0;
        for (BYTE k : keys) in->keys[k] = 0x80;
        return top_process()->Update(uitest::kStep);
    }
    std::vector<int> results;
};

// Type 4 adds two button rows after the text rows. The empty line between A and B gets no row, and
// an empty text, unlike a null one, gives no text row at all.
TEST_F(MessageBoxes, LinesSkipEveryLineBreakAndAMissingTextIsOneSpace) {
    auto box = Open("A\r\n\r\nB", 4);
    EXPECT_EQ(Texts(*box), (std::vector<std::string>{"A", "B", BoxText("はい"), BoxText("いいえ")}));
    box->Close(0);
    auto none = Open(nullptr, 0);
    // Type 0 adds no button row, so the text stands alone.
    EXPECT_EQ(Texts(*none), (std::vector<std::string>{" "}));
    none->Close(0);
    auto empty = Open("", 1);
    EXPECT_EQ(Texts(*empty), (std::vector<std::string>{BoxText("ＯＫ"), BoxText("キャンセル")}));
}

// Cancel picks by the buttons present: type 3 has both No and Cancel and answers 7, type 1 has
// only Cancel and answers 2, and type 2 has neither, so results stays empty.
TEST_F(MessageBoxes, CancelAnswersNoThenCancelElseNothingAndOkOnlyAnswersOne) {
    struct Case {
        UINT type;
        bool confirmed;
        std::vector<int> expected;
    } cases[] = {{0, false, {1}}, {0, true, {1}}, {3, false, {7}}, {1, false, {2}}, {2, false, {}}, {5, false, {2}}};
    for (const Case& c : cases) {
        results.clear();
        auto box = Open("q", c.type);
        box->OnInput(*box->menu(), c.confirmed, nullptr);
        EXPECT_EQ(results, c.expected) << "type " << c.type;
        // The next case must start without this box, which may still be open when it gave no
        // answer.
        CloseAllTopLevelMenus(1);
    }
}

TEST_F(MessageBoxes, DefaultButtonPlacesTheCursorAndClampsToTheLast) {
    auto box = Open("q", 4 | 0x100);  // MB_YESNO | MB_DEFBUTTON2
    EXPECT_EQ(box->menu()->cursor.y, 2);  // one text line, then はい, いいえ
    box->Close(0);
    // The fourth button would be row 4, but the last row is 2, so the cursor stops there.
    auto clamped = Open("q", 4 | 0x300);  // MB_DEFBUTTON4 on two buttons
    EXPECT_EQ(clamped->menu()->cursor.y, 2);
}

TEST_F(MessageBoxes, ALetterHeldAtOpenCountsOnlyAfterReleaseAndPressAgain) {
    constexpr BYTE kY = 21;
    auto box = Open("q", 4);
    // Gives up the test's share, so the menu layer alone decides how long the box lives.
    box.reset();
    EXPECT_TRUE(LayerFrame({kY}));
    EXPECT_TRUE(LayerFrame({kY}));
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(LayerFrame({}));
    EXPECT_FALSE(LayerFrame({kY}));  // the box ended and consumed the frame
    EXPECT_EQ(results, std::vector<int>{6});
    EXPECT_FALSE(IsMessageBoxOpen());
}

TEST_F(MessageBoxes, ALetterWithoutItsButtonDoesNothing) {
    constexpr BYTE kA = 30;
    auto box = Open("q", 4);
    // A frame without keys comes first, so that A counts as a fresh press and is ignored for
    // lacking a button, not for being held at open.
    EXPECT_TRUE(LayerFrame({}));
    EXPECT_TRUE(LayerFrame({kA}));
    EXPECT_TRUE(results.empty());
}

TEST_F(MessageBoxes, SpacePressedOnOneItemAndReleasedOnAnotherDoesNothing) {
    constexpr BYTE kSpace = 57;
    auto box = Open("q", 4);  // cursor on はい (row 1)
    EXPECT_TRUE(LayerFrame({}));
    EXPECT_TRUE(LayerFrame({kSpace}));
    EXPECT_EQ(box->pressed_item(), 1);
    // The cursor moves from row 1 to row 2 while Space is still down; the release then finds
    // another row than the one pressed.
    box->menu()->SetCursor(menu2::GridT{0, 2}, true);
    EXPECT_TRUE(LayerFrame({}));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(box->pressed_item(), -1);
    // Pressed and released on the same item: its id.
    EXPECT_TRUE(LayerFrame({kSpace}));
    box.reset();
    // Space answers on release, not on press: row 2 is いいえ, hence 7.
    EXPECT_FALSE(LayerFrame({}));
    EXPECT_EQ(results, std::vector<int>{7});
}

TEST_F(MessageBoxes, TheQuitBoxCountsAsAMessageBoxAndTheCloseCommandReturnsAfterAnOutsideClose) {
    HWND main = shell::shell_state().main_window;
    HMENU sys = GetSystemMenu(main, FALSE);
    ASSERT_NE(sys, nullptr);
    {
        auto box = std::make_shared<end_messagebox_t>(true, "quit?", nullptr, 4, nullptr);
        PushTopLevelMenu(box);
        // The test greys the command itself, as it pushes the box directly; closing the box has to
        // enable it again.
        EnableMenuItem(sys, UINT(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
    }
    EXPECT_TRUE(IsQuitConfirmationOpen());
    EXPECT_TRUE(IsMessageBoxOpen());
    EXPECT_TRUE(menu_detail::IsCloseGreyed(main));
    EXPECT_TRUE(CloseTopLevelMenus(0));  // F6: no answer, no callback
    EXPECT_FALSE(IsQuitConfirmationOpen());
    EXPECT_FALSE(menu_detail::IsCloseGreyed(main));
}

// While the program quits the real message box answers; the answer reaches
// the callback only when its posted result comes back through the layer.
TEST_F(MessageBoxes, WhileQuittingTheRealBoxAnswersThroughThePostedResult) {
    shell::shell_state().quitting = 1;
    platform::fake::Windows().AnswerMessageBox(7);
    platform::fake::Windows().posted();
    auto box = OpenMessageBox("Sure?", nullptr, 4, [this](int r) { results.push_back(r); });
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->native());
    EXPECT_TRUE(box->menu()->CurrentGroupItems().empty());
    auto shown = platform::fake::Windows().message_boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Sure?");
    EXPECT_EQ(shown[0].caption, BoxText("お知らせ"));  // the caption when none is given
    EXPECT_EQ(shown[0].type, 4u);
    EXPECT_EQ(shown[0].owner, shell::shell_state().main_window);
    EXPECT_TRUE(results.empty());  // not before the posted result
    int posted_results = 0;
    for (const auto& m : platform::fake::Windows().posted())
        if (m.message == WM_MESSAGEBOX_RESULT && m.hwnd == shell::shell_state().main_window) ++posted_results;
    EXPECT_EQ(posted_results, 1);
    box.reset();
    // Both message parameters are 0, yet the callback gets 7, so the answer is not carried by the
    // message.
    EXPECT_EQ(top_process()->WndProc(shell::shell_state().main_window, WM_MESSAGEBOX_RESULT, 0, 0), FALSE);
    EXPECT_EQ(results, std::vector<int>{7});
    EXPECT_FALSE(IsMessageBoxOpen());
    shell::shell_state().quitting = 0;
}

}  // namespace
