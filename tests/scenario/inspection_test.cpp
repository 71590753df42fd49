// The inspection aids: the variable list file, the "Value List" window on a
// recording dialog host, and the backlog part of the situation dump.
#include <map>
#include <string>
#include <vector>

#include "platform/dialogs/dialog.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/windows.h"
#include "scenario/inspection.h"
#include "scenario/later_hooks.h"
#include "scenario/script_variables.h"
#include "tests/scenario/scenario_fixture.h"

namespace {

using namespace scenario;
using win::HWND;

// "グローバル変数インデックス" in CP932.
const std::string kMarker =
    "\x83\x4F\x83\x8D\x81\x5B\x83\x6F\x83\x8B\x95\xCF\x90\x94\x83\x43\x83\x93\x83\x66\x83\x62\x83\x4E\x83\x58";

// The length is passed along with the pointer, so the empty case reaches the parser as a length of
// zero.
std::vector<VariableListEntry> Parse(const std::string& text) { return ParseVariableList(text.data(), text.size()); }

TEST(VariableList, NamesAndCommentsFollowTheMarkerUpToEnd) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    // Each text stands with the name and comment pairs expected from it, in order. In the first,
    // the line led by a slash and the one after "end" give nothing. In the second, "more" shares
    // the marker's line and is no name, "  lvl3/x" gives lvl3 with comment x after a single slash,
    // and "9bad" gives nothing because a name does not begin with a digit. That text has no "end",
    // so the list runs to its last line.
    const Case cases[] = {
        {"intro text\r\n" + kMarker + "\r\nhp // hit points\r\n/ a comment line\r\n_flag2\r\nend\r\nafter\r\n",
         {{"hp", "hit points"}, {"_flag2", ""}}},
        // The marker is a token between tabs; a tab and slashes lead the comment.
        {"x\t" + kMarker + "\tmore\nmoney\t/\t/ gold\n  lvl3/x\n9bad\n", {{"money", "gold"}, {"lvl3", "x"}}},
        // Without the marker the list is empty.
        {"hp // hit points\nend\n", {}},
        // The marker must be a whole token.
        {"a" + kMarker + "\nhp\n", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const std::vector<VariableListEntry> got = Parse(c.text);
        // A wrong count stops the test here, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(got.size(), c.entries.size()) << c.text;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.entries[i].first);
            EXPECT_EQ(got[i].comment, c.entries[i].second);
        }
    }
}

TEST(VariableList, TheDialogSitsAtTheBottomRightOfTheWorkArea) {
    // 1928 - 2 x 4 - 300, 1048 - 2 x 4 - 200.
    const win::POINT p = VariableDialogCorner(1928, 4, 1048, 4, 300, 200);
    EXPECT_EQ(p.x, 1620);
    EXPECT_EQ(p.y, 840);
}

// The window is a plain one, so messages the dialog procedure is not given must go to
// DefWindowProcA. WM_SIZE is among those, which is why the list's resizing is tested on the live
// dialog further down.
win::LRESULT DialogWindowProc(HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
    if (m == win::WM_INITDIALOG || m == win::WM_USER || m == win::WM_CLOSE || m == win::WM_DESTROY)
        return VariableDialogProc(h, m, w, l);
    return win::DefWindowProcA(h, m, w, l);
}

// Makes a plain window for the dialog and keeps the cells of its list.
class Host : public VariableDialogHost {
public:
    int created = 0;
    std::vector<std::string> columns;
    // Keyed by row and column: a later SetCell replaces the earlier text, so after a refresh the
    // map holds what the list would show.
    std::map<std::pair<int, int>, std::string> cells;
    HWND CreateDialog(HWND) override {
        ++created;
        win::WNDCLASSEXA wc{};
        wc.lpfnWndProc = DialogWindowProc;
        wc.lpszClassName = "value-list-test";
        win::RegisterClassExA(&wc);
        HWND h = win::CreateWindowExA(0, "value-list-test", "", 0, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        // The system sends WM_INITDIALOG only to real dialogs. The host sends it by hand, so the
        // dialog procedure has handled it before the caller receives the handle.
        win::SendMessageA(h, win::WM_INITDIALOG, 0, 0);
        return h;
    }
    void InsertColumn(HWND, int, const char* title, int width) override {
        // Title and width are joined, as in "Name 120", so one comparison covers text, width and
        // order.
        columns.push_back(std::string(title) + " " + std::to_string(width));
    }
    void InsertRow(HWND, int) override {}
    void SetCell(HWND, int row, int column, const char* text) override { cells[{row, column}] = text; }
};

class ValueList : public scenariotest::ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        set_variable_dialog_host(&host);
        platform::fake::Files().WriteFile("\\game\\script\\_variable.esc",
                                          kMarker + "\r\nhp // hit points\r\nunset\r\nend\r\n");
    }
    void TearDown() override {
        // A test stopped by a failed ASSERT can leave the dialog open. It is closed while the
        // recording host is still installed.
        if (HWND h = variable_dialog_state().variableDialog) win::SendMessageA(h, win::WM_CLOSE, 0, 0);
        // The host is a member of the fixture, so the pointer to it must not outlive the test.
        set_variable_dialog_host(nullptr);
        ScenarioTest::TearDown();
    }
    Host host;
};

TEST_F(ValueList, OpensOnceShowsTheValuesAndRefreshesThem) {
    SetScriptVar("hp", 300);
    later().OpenVariableDialog();
    ASSERT_TRUE(later().VariableDialogOpen());
    later().OpenVariableDialog();
    EXPECT_EQ(host.created, 1) << "a second opening opens nothing";
    HWND h = variable_dialog_state().variableDialog;
    char title[32] = {};
    win::GetWindowTextA(h, title, sizeof title);
    EXPECT_STREQ(title, "Value List");
    EXPECT_EQ(host.columns, (std::vector<std::string>{"No. 0", "Name 120", "Dec 40", "Hex 80", "Comment 200"}));
    // 300 is 256 + 44, hence 12c, padded to eight digits. The name "unset" has no value set and no
    // comment, so it reads as 0 with an empty last cell.
    const std::map<std::pair<int, int>, std::string> shown = {
        {{0, 0}, "0"}, {{0, 1}, "hp"}, {{0, 2}, "300"}, {{0, 3}, "0000012c"}, {{0, 4}, "hit points"},
        {{1, 0}, "1"}, {{1, 1}, "unset"}, {{1, 2}, "0"}, {{1, 3}, "00000000"}, {{1, 4}, ""},
    };
    // Comparing whole maps also catches a cell written outside the two rows.
    EXPECT_EQ(host.cells, shown);
    // Before a script step the values are read again.
    SetScriptVar("hp", -1);
    later().NotifyVariableDialog();
    // The extra parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    EXPECT_EQ((host.cells[{0, 2}]), "-1");
    // The hex column shows the 32-bit two's complement pattern, so -1 becomes eight f digits.
    EXPECT_EQ((host.cells[{0, 3}]), "ffffffff");
    // Closed, it lets go of the names and can open again.
    win::SendMessageA(h, win::WM_CLOSE, 0, 0);
    EXPECT_FALSE(later().VariableDialogOpen());
    EXPECT_TRUE(variable_dialog_state().variableNames.empty());
    EXPECT_TRUE(variable_dialog_state().variableFile.empty());
}

// The installed host: the platform's modeless dialog with its report list.
class LiveValueList : public scenariotest::ScenarioTest {
protected:
    // No host is set here, so opening the list goes through the one already installed.
    void SetUp() override {
        ScenarioTest::SetUp();
        platform::fake::Files().WriteFile("\\game\\script\\_variable.esc",
                                          kMarker + "\r\nhp // hit points\r\nunset\r\nend\r\n");
    }
    void TearDown() override {
        if (HWND h = variable_dialog_state().variableDialog) win::SendMessageA(h, win::WM_CLOSE, 0, 0);
        ScenarioTest::TearDown();
    }
};

TEST_F(LiveValueList, TheModelessDialogListsTheVariablesAndACloseDestroysIt) {
    SetScriptVar("hp", 300);
    later().OpenVariableDialog();
    HWND h = variable_dialog_state().variableDialog;
    ASSERT_NE(h, nullptr);
    win::Dialog* d = win::ModelessDialog(h);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->template_id(), 114);
    EXPECT_TRUE(win::IsWindowVisible(h)) << "shown without taking the activation";
    char title[32] = {};
    win::GetWindowTextA(h, title, sizeof title);
    EXPECT_STREQ(title, "Value List");
    const win::DialogControl* list = d->Item(1002);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columns.size(), 5u);
    const char* titles[] = {"No.", "Name", "Dec", "Hex", "Comment"};
    const int widths[] = {0, 120, 40, 80, 200};
    for (size_t c = 0; c < 5; ++c) {
        EXPECT_EQ(list->columns[c].text, titles[c]);
        EXPECT_EQ(list->columns[c].width, widths[c]);
    }
    const std::vector<std::vector<std::string>> rows = {{"0", "hp", "300", "0000012c", "hit points"},
                                                        {"1", "unset", "0", "00000000", ""}};
    ASSERT_EQ(d->ItemCount(1002), 2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_EQ(d->ListCell(1002, r, c), rows[size_t(r)][size_t(c)]) << r << "," << c;
    SetScriptVar("hp", 16);
    later().NotifyVariableDialog();
    EXPECT_EQ(d->ListCell(1002, 0, 2), "16");
    EXPECT_EQ(d->ListCell(1002, 0, 3), "00000010");
    // A new size: the list fills the client area.
    win::SetWindowPos(h, nullptr, 0, 0, 400, 300, win::SWP_NOMOVE | win::SWP_NOZORDER);
    // The message carries a size of zero, so the expected width is taken from GetClientRect.
    win::SendMessageA(h, win::WM_SIZE, 0, 0);
    win::RECT client{};
    win::GetClientRect(h, &client);
    // The control's width is in dialog units, two pixels each here: a client area 390 pixels wide
    // would give 195.
    EXPECT_EQ(d->Item(1002)->w, (client.right - client.left) / 2);
    // The close box destroys the window, so its data are let go.
    win::SendMessageA(h, win::WM_CLOSE, 0, 0);
    EXPECT_FALSE(win::IsWindow(h));
    EXPECT_EQ(win::ModelessDialog(h), nullptr);
    EXPECT_FALSE(later().VariableDialogOpen());
    EXPECT_TRUE(variable_dialog_state().variableNames.empty());
    EXPECT_TRUE(variable_dialog_state().variableFile.empty());
}

// Pages handed to the dump by the test.
class Pages : public BacklogDumpSource {
public:
    std::vector<BacklogPageText> rows;
    BacklogPageText newest;
    // The count, the open flag and the rows are set independently, so a test can claim five pages
    // while fewer rows are filled.
    int count = 0;
    bool open = false;
    int PageCount() override { return count; }
    bool ViewOpen() override { return open; }
    // The comma expression copies the page and then returns true, whatever the count says.
    bool NewestPage(BacklogPageText* page) override { return *page = newest, true; }
    bool ViewRowPage(int row, BacklogPageText* page) override {
        // A row past the end is refused and the caller's page left untouched.
        if (row >= int(rows.size())) return false;
        *page = rows[size_t(row)];
        return true;
    }
};

class BacklogDump : public scenariotest::ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        set_backlog_dump_source(&pages);
        // The tests compare the whole log, so anything written during set-up has to go first.
        ClearLog();
    }
    void TearDown() override {
        set_backlog_dump_source(nullptr);
        ScenarioTest::TearDown();
    }
    Pages pages;
};

TEST_F(BacklogDump, NoPagesShowNone) {
    DumpBacklog();
    EXPECT_EQ(Log(), "<none>\n");
}

TEST_F(BacklogDump, ThePageShowsNameFaceVoicesAndLines) {
    pages.count = 1;
    pages.newest = BacklogPageText{"Mira", "mira01", {"v001", "v002"}, {"first", "second"}};
    DumpBacklog();
    // Each voice repeats its label, while only the first message line has one; later lines are
    // indented to stand under it.
    EXPECT_EQ(Log(), " name  : Mira\n face  : mira01\n voice : v001\n voice : v002\n msg   : first\n"
                     "         second\n");
}

TEST_F(BacklogDump, AnOpenViewWithFourRowsListsThemBeforeTheNewest) {
    pages.count = 5;
    pages.open = true;
    // These rows have no face, voices or lines, and the dump leaves out the labels of empty parts.
    for (const char* n : {"a", "b", "c", "d"}) pages.rows.push_back(BacklogPageText{n, "", {}, {}});
    pages.newest = BacklogPageText{"e", "", {}, {"x"}};
    DumpBacklog();
    EXPECT_EQ(Log(), "<back 0>\n name  : a\n<back 1>\n name  : b\n<back 2>\n name  : c\n<back 3>\n name  : d\n"
                     "<new>\n name  : e\n msg   : x\n");
    // With only three rows filled the view is not listed.
    ClearLog();
    // Row 3 is now refused although the view is still open and the count still 5. The newest page
    // is then printed alone, without the "<new>" heading.
    pages.rows.pop_back();
    DumpBacklog();
    EXPECT_EQ(Log(), " name  : e\n msg   : x\n");
}

}  // namespace
