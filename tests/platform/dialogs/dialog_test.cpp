#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/dialogs/answers.h"
#include "platform/dialogs/dialog.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/message_box.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace win;

std::string Sjis(const char* utf8) { return text::Utf8ToCp932(utf8); }

// Records what the dialog procedure is told.
class Recorder : public DialogController {
public:
    void OnInit(Dialog& d, LPARAM param) override {
        events.push_back("init " + std::to_string(param));
        if (on_init) on_init(d);
    }
    void OnCommand(Dialog& d, int id, int notify) override {
        events.push_back("command " + std::to_string(id) + " " + std::to_string(notify));
        if (id == 1) d.End(11);
    }
    void OnNotify(Dialog&, int id, int code) override {
        events.push_back("notify " + std::to_string(id) + " " + std::to_string(code));
    }
    void OnScroll(Dialog&, int id, int code, int pos) override {
        events.push_back("scroll " + std::to_string(id) + " " + std::to_string(code) + " " + std::to_string(pos));
    }
    void OnTimer(Dialog&, UINT_PTR timer) override { events.push_back("timer " + std::to_string(timer)); }
    void OnDestroy(Dialog&) override { events.push_back("destroy"); }
    std::vector<std::string> events;
    std::function<void(Dialog&)> on_init;
};

class DialogTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        host_ = &platform::fake::InstallFakeDialogHost();
    }
    platform::fake::FakeDialogHost* host_ = nullptr;
};

TEST_F(DialogTest, ATemplateBecomesControlsByIdWithTheirTextsInCp932) {
    const DialogTemplate* t = FindDialogTemplate(kLaunchSettingsPage);
    ASSERT_NE(t, nullptr);
    Recorder r;
    Dialog d(*t, r, nullptr);
    ASSERT_NE(d.Item(1069), nullptr);
    EXPECT_EQ(d.Item(1069)->kind, ControlKind::Checkbox);
    EXPECT_EQ(d.ItemText(1069), Sjis("フルスクリーンで起動する(&F)"));
    EXPECT_FALSE(d.IsItemEnabled(1168)) << "the pad list starts disabled";
    EXPECT_EQ(d.Item(4242), nullptr);
    d.SetItemText(4242, "x");  // a missing control is no fault
    EXPECT_FALSE(d.IsItemChecked(4242));
    Dialog* owner = nullptr;
    EXPECT_EQ(ControlFromHandle(d.Item(1070)->handle, &owner), d.Item(1070));
    EXPECT_EQ(owner, &d);
    HWND gone = d.Item(1070)->handle;
    d.DestroyItem(1070);
    EXPECT_EQ(d.Item(1070), nullptr);
    EXPECT_EQ(ControlFromHandle(gone), nullptr);
    EXPECT_EQ(FindDialogTemplate(9999), nullptr);
}

TEST_F(DialogTest, AnEditSelectionFollowsTheRulesOfEmSetSel) {
    DialogController silent;
    Dialog d(*FindDialogTemplate(kDisguiseEditorWindowDialog), silent, nullptr);
    d.SetItemText(1097, "abcdef");  // 6 bytes
    struct Case {
        int start, end;
        int want_start, want_end;
    } cases[] = {
        {-1, -1, 6, 6},  // nothing selected, the caret at the end
        {-1, 2, 6, 6},   {0, -1, 0, 6},  // to the end
        {2, 4, 2, 4},    {4, 2, 4, 4},   // an end before the start is the start
        {9, 12, 6, 6},   {1, 99, 1, 6},  // past the text: its end
    };
    for (const Case& c : cases) {
        d.SetEditSelection(1097, c.start, c.end);
        EXPECT_EQ(d.Item(1097)->selection_start, c.want_start) << c.start << " " << c.end;
        EXPECT_EQ(d.Item(1097)->selection_end, c.want_end) << c.start << " " << c.end;
    }
    EXPECT_TRUE(d.Item(1097)->caret_requested) << "the host moves its caret to the selection";
    d.Item(1097)->caret_requested = false;
    d.ScrollToCaret(1097);
    EXPECT_TRUE(d.Item(1097)->caret_requested);
    // Text typed shorter than the selection ends it with the text.
    d.SetEditSelection(1097, 3, 5);
    EXPECT_TRUE(d.Type(1097, "ab"));
    EXPECT_EQ(d.Item(1097)->selection_start, 2);
    EXPECT_EQ(d.Item(1097)->selection_end, 2);
    EXPECT_EQ(d.focused_item(), 1097) << "the field typed into has the keys";
    EXPECT_FALSE(d.TakeFocusRequest()) << "and the host need not move them";
    // Typing that leaves a selection: in order, held to the text.
    struct Typed {
        int start, end;
        int want_start, want_end;
    } typed[] = {{2, 2, 2, 2}, {3, 1, 1, 3}, {-4, 9, 0, 4}};
    for (const Typed& t : typed) {
        EXPECT_TRUE(d.Type(1097, "wxyz", t.start, t.end));
        EXPECT_EQ(d.Item(1097)->selection_start, t.want_start) << t.start << " " << t.end;
        EXPECT_EQ(d.Item(1097)->selection_end, t.want_end) << t.start << " " << t.end;
    }
    // The focus is asked for once.
    d.FocusItem(1097);
    EXPECT_EQ(d.focused_item(), 1097);
    EXPECT_TRUE(d.TakeFocusRequest());
    EXPECT_FALSE(d.TakeFocusRequest());
}

// An edit field with a text limit of 4 characters (a double-byte character
// counts as one): of what typing puts in, only what fits is kept, wherever
// it was put, and the caret goes after it; a key that does not fit changes
// nothing and sends no EN_CHANGE. Text the program sets is not held to it.
TEST_F(DialogTest, AnEditFieldKeepsWhatFitsItsTextLimit) {
    Recorder r;
    Dialog d(*FindDialogTemplate(kDisguiseEditorWindowDialog), r, nullptr);
    d.LimitText(1097, 4);
    const std::string a = Sjis("あ");  // 2 bytes, one character
    struct Case {
        std::string before, typed;
        std::string after;
        int caret;  // bytes
        bool changed;
    } cases[] = {
        {"", "abc", "abc", 3, true},                    // within the limit
        {"", "abcdef", "abcd", 4, true},                // a paste cut to the limit
        {"abcd", "abcde", "abcd", 4, false},            // a key at the limit
        {"abcd", "abXcd", "abcd", 2, false},            // in the middle too
        {"ab", "aXYZb", "aXYb", 3, true},               // a paste in the middle: what fits of it
        {"ab", "a" + a + a + a + "b", "a" + a + a + "b", 5, true},  // double-byte characters count as one
        {a + a + a, a + a + a + a + a, a + a + a + a, 8, true},     // never split
        {"abcd", "xy", "xy", 2, true},                   // a replacement that fits
    };
    for (const Case& c : cases) {
        d.SetItemText(1097, c.before);
        d.Item(1097)->caret_requested = false;
        r.events.clear();
        EXPECT_TRUE(d.Type(1097, c.typed)) << c.typed;
        EXPECT_EQ(d.ItemText(1097), c.after) << c.typed;
        if (c.typed != c.after) {
            EXPECT_EQ(d.Item(1097)->selection_start, c.caret) << c.typed;
            EXPECT_EQ(d.Item(1097)->selection_end, c.caret) << c.typed;
            EXPECT_TRUE(d.Item(1097)->caret_requested) << "the host takes back what did not fit: " << c.typed;
        }
        EXPECT_EQ(r.events, c.changed ? std::vector<std::string>{"command 1097 768"} : std::vector<std::string>{})
            << c.typed;
    }
    // The form with the typing's own selection is held alike.
    d.SetItemText(1097, "ab");
    EXPECT_TRUE(d.Type(1097, "abcdef", 6, 6));
    EXPECT_EQ(d.ItemText(1097), "abcd");
    EXPECT_EQ(d.Item(1097)->selection_end, 4);
    d.SetItemText(1097, "abcdefgh");
    EXPECT_EQ(d.ItemText(1097), "abcdefgh") << "the program's own text is not cut";
    d.LimitText(1097, 0);
    EXPECT_TRUE(d.Type(1097, "abcdefghij"));
    EXPECT_EQ(d.ItemText(1097), "abcdefghij") << "no limit";
}

TEST_F(DialogTest, WhatThePlayerDoesReachesTheControllerAsNotifications) {
    Recorder r;
    Dialog d(*FindDialogTemplate(kLaunchSettingsPage), r, nullptr);
    EXPECT_TRUE(d.Click(1069));
    EXPECT_TRUE(d.IsItemChecked(1069)) << "a check box toggles before it is clicked";
    EXPECT_TRUE(d.SetCheck(1069, true));
    EXPECT_TRUE(d.IsItemChecked(1069));
    d.AddItem(1071, "a", 5);
    d.AddItem(1071, "b", 7);
    EXPECT_TRUE(d.Choose(1071, 1));
    EXPECT_EQ(d.ItemData(1071, d.ItemSelection(1071)), 7);
    EXPECT_FALSE(d.Choose(1071, 2)) << "no such line";
    EXPECT_FALSE(d.Click(1168)) << "a disabled control takes no click";
    EXPECT_EQ(r.events, (std::vector<std::string>{"command 1069 0", "command 1069 0", "command 1071 1"}));
}

TEST_F(DialogTest, TabsAndLinksNotifyAndAPageEndsItsDialog) {
    Recorder launcher, page;
    Dialog d(*FindDialogTemplate(kLaunchDialog), launcher, nullptr);
    d.AddItem(1067, "one", 0);
    d.AddItem(1067, "two", 1);
    EXPECT_TRUE(d.Choose(1067, 1));
    EXPECT_TRUE(d.Click(41034));
    Dialog* p = d.CreatePage(kLaunchSettingsPage, page, 9);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(page.events, (std::vector<std::string>{"init 9"}));
    EXPECT_EQ(&p->root(), &d);
    p->End(2);
    EXPECT_TRUE(d.ended());
    EXPECT_EQ(d.result(), 2);
    d.DestroyPage(p);
    EXPECT_EQ(page.events.back(), "destroy");
    EXPECT_EQ(launcher.events, (std::vector<std::string>{"notify 1067 -551", "notify 41034 -2"}));
}

// The keyboard of the three dialogs a player meets without a game running:
// Return presses the default button, Tab moves the focus from control to
// control (a tab strip's page after the strip, disabled and hidden controls
// passed over, round at the end), Space presses what has the focus.
TEST_F(DialogTest, ReturnTabAndSpaceWorkTheDialogsAsOnAnyDesktop) {
    struct Ender : public Recorder {
        void OnCommand(Dialog& d, int id, int notify) override {
            events.push_back("command " + std::to_string(id) + " " + std::to_string(notify));
            if (id == 1 || id == 2 || id == 7) d.End(id);
        }
    };
    auto focused = [](Dialog& d) {
        Dialog* holder = nullptr;
        const DialogControl* c = d.KeyFocusControl(&holder);
        return c ? std::to_string(holder->template_id()) + ":" + std::to_string(c->id) : std::string("none");
    };
    // The version dialog: its one button is the default.
    {
        Ender r;
        Dialog d(*FindDialogTemplate(kVersionDialog), r, nullptr);
        EXPECT_EQ(focused(d), "none");
        EXPECT_FALSE(d.PressKey(VK_SPACE)) << "nothing has the focus yet";
        EXPECT_TRUE(d.PressKey(VK_RETURN));
        EXPECT_EQ(d.result(), 1);
    }
    // The mode-switch failure: Tab to "ゲームを終了", Space presses it; the
    // hidden third button is never reached.
    {
        Ender r;
        Dialog d(*FindDialogTemplate(kModeSwitchFailedDialog), r, nullptr);
        std::vector<std::string> stops;
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(d.PressKey(VK_TAB));
            stops.push_back(focused(d));
        }
        EXPECT_EQ(stops, (std::vector<std::string>{"256:1", "256:7", "256:1"}));
        EXPECT_TRUE(d.PressKey(VK_TAB, true));
        EXPECT_EQ(focused(d), "256:7");
        EXPECT_TRUE(d.HasKeyFocus(7));
        EXPECT_FALSE(d.HasKeyFocus(1));
        EXPECT_TRUE(d.PressKey(VK_SPACE));
        EXPECT_EQ(d.result(), 7);
    }
    // Return on a focused push button presses it, not the default one.
    {
        Ender r;
        Dialog d(*FindDialogTemplate(kModeSwitchFailedDialog), r, nullptr);
        d.PressKey(VK_TAB, true);
        EXPECT_TRUE(d.PressKey(VK_RETURN));
        EXPECT_EQ(d.result(), 7);
    }
    // The launcher with its settings page: the page's controls come after the
    // tab strip; the start button is the default only once it is enabled.
    {
        Ender launcher;
        Recorder page;
        Dialog d(*FindDialogTemplate(kLaunchDialog), launcher, nullptr);
        d.EnableItem(1, false);
        Dialog* p = d.CreatePage(kLaunchSettingsPage, page, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(d.PressKey(VK_RETURN)) << "the start button is still disabled";
        EXPECT_TRUE(d.PressKey(VK_TAB));
        EXPECT_EQ(focused(d), "220:1067");
        EXPECT_TRUE(d.PressKey(VK_TAB));
        EXPECT_EQ(focused(d), "221:1069");
        EXPECT_TRUE(p->HasKeyFocus(1069));
        EXPECT_FALSE(d.HasKeyFocus(1069));
        EXPECT_TRUE(d.PressKey(VK_SPACE));
        EXPECT_TRUE(p->IsItemChecked(1069)) << "Space toggles the focused check box";
        EXPECT_TRUE(d.PressKey(VK_TAB));
        EXPECT_EQ(focused(d), "221:1070");
        p->EnableItem(1070, false);
        EXPECT_TRUE(d.PressKey(VK_TAB));
        EXPECT_EQ(focused(d), "221:1071") << "a control disabled meanwhile lets the focus go on";
        EXPECT_FALSE(d.PressKey(VK_SPACE)) << "Space does nothing to a list";
        // Shift+Tab from the first stop goes round to the last: キャンセル.
        d.PressKey(VK_TAB);
        while (focused(d) != "220:1067") d.PressKey(VK_TAB);
        // On the focused tab strip Right and Left choose the page beside,
        // and go no further than its ends.
        DialogControl* tabs = d.Item(1067);
        tabs->items.resize(2);
        tabs->selection = 0;
        launcher.events.clear();
        EXPECT_TRUE(d.PressKey(VK_RIGHT));
        EXPECT_EQ(tabs->selection, 1);
        EXPECT_TRUE(d.PressKey(VK_RIGHT));
        EXPECT_EQ(tabs->selection, 1);
        EXPECT_TRUE(d.PressKey(VK_LEFT));
        EXPECT_EQ(tabs->selection, 0);
        EXPECT_EQ(launcher.events, (std::vector<std::string>{"notify 1067 -551", "notify 1067 -551"}));
        EXPECT_EQ(focused(d), "220:1067");
        EXPECT_TRUE(d.PressKey(VK_TAB, true));
        EXPECT_EQ(focused(d), "220:2");
        // A click gives the focus too; Return then presses the default button.
        d.EnableItem(1, true);
        EXPECT_TRUE(p->Click(1082));
        EXPECT_EQ(focused(d), "221:1082");
        EXPECT_TRUE(d.PressKey(VK_RETURN));
        EXPECT_EQ(d.result(), 1);
        d.DestroyPage(p);
    }
    // Escape is the close box.
    {
        Ender r;
        Dialog d(*FindDialogTemplate(kVersionDialog), r, nullptr);
        EXPECT_TRUE(d.PressKey(VK_ESCAPE));
        EXPECT_EQ(d.result(), IDCANCEL);
    }
}

// The answers file presses keys as the player does.
TEST_F(DialogTest, AnswerLinesPressKeys) {
    auto a = ParseDialogAnswers("220 key Tab\n220 key Shift+Tab\n220 key Return\n220 key Space\n220 key Escape\n"
                                "220 key F4\n220 key\n220 key Tab Tab\n");
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[1].verb, "key");
    EXPECT_EQ(a[1].text, "Shift+Tab");
    struct Ender : public Recorder {
        void OnCommand(Dialog& d, int id, int notify) override {
            events.push_back("command " + std::to_string(id) + " " + std::to_string(notify));
            if (id == 1 || id == 7) d.End(id);
        }
    } r;
    host_->Script("256 key Shift+Tab\n256 key Space\n");
    EXPECT_EQ(DialogBoxParamA(nullptr, kModeSwitchFailedDialog, nullptr, r, 0), 7);
}

TEST_F(DialogTest, AnswerLinesAreParsedAndBadLinesSkipped) {
    auto a = ParseDialogAnswers(
        "# comment\n220 click 1\r\n221 check 1069 0\n221 choose 1071 2\n221 type 1000 two words\n"
        "bad line\n220 click\n220 frobnicate 3\n221 slide 5 x\n220 answer 6\n  220 close\n");
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0].verb, "click");
    EXPECT_EQ(a[0].id, 1);
    EXPECT_EQ(a[1].value, 0);
    EXPECT_EQ(a[2].value, 2);
    EXPECT_EQ(a[3].text, "two words");
    EXPECT_EQ(a[4].verb, "answer");
    EXPECT_EQ(a[4].value, 6);
    EXPECT_EQ(a[5].verb, "close");
}

TEST_F(DialogTest, TheFakeHostTakesTheLinesOfTheOpenDialogsAndCancelsWhenTheyRunOut) {
    Recorder r;
    r.on_init = [](Dialog& d) { d.SetTimer(3, 100); };
    host_->Script("105 click 1000\n105 click 1\n144 click 2\n");
    EXPECT_EQ(DialogBoxParamA(nullptr, kVersionDialog, nullptr, r, 4), 11);
    EXPECT_EQ(r.events, (std::vector<std::string>{"init 4", "timer 3", "command 1000 0", "timer 3", "command 1 0",
                                                  "destroy"}))
        << "timers fire before each line";
    Recorder other;
    // The next line is for dialog 144: dialog 256 has no answer and is cancelled.
    EXPECT_EQ(DialogBoxParamA(nullptr, kModeSwitchFailedDialog, nullptr, other, 0), IDCANCEL);
    EXPECT_EQ(host_->runs, (std::vector<int>{kVersionDialog, kModeSwitchFailedDialog}));
}

TEST_F(DialogTest, MessageBoxesOfADialogTakeTheirAnswerLineElseTheDefaultButton) {
    class Asking : public DialogController {
    public:
        void OnCommand(Dialog& d, int id, int) override {
            if (id == 1000) answers.push_back(d.MessageBox("q", "c", MB_YESNO | MB_DEFBUTTON2));
            if (id == 1) d.End(1);
        }
        std::vector<int> answers;
    } asking;
    host_->Script("105 click 1000\n105 answer 6\n105 click 1000\n105 click 1\n");
    EXPECT_EQ(DialogBoxParamA(nullptr, kVersionDialog, nullptr, asking, 0), 1);
    EXPECT_EQ(asking.answers, (std::vector<int>{IDYES, IDNO}));
    ASSERT_EQ(host_->boxes.size(), 2u);
    EXPECT_EQ(host_->boxes[0].owner_template, kVersionDialog);
}

TEST_F(DialogTest, WithoutADisplayADialogIsCancelledAsItsCloseBoxDoes) {
    class ClosesWith7 : public DialogController {
    public:
        void OnClose(Dialog& d) override { d.End(7); }
    } closes;
    set_dialog_host(&cancelling_dialog_host());
    EXPECT_EQ(DialogBoxParamA(nullptr, kVersionDialog, nullptr, closes, 0), 7);
    Recorder r;
    EXPECT_EQ(DialogBoxParamA(nullptr, kVersionDialog, nullptr, r, 0), IDCANCEL);
    EXPECT_EQ(DialogBoxParamA(nullptr, 9999, nullptr, r, 0), -1) << "no such template";
    EXPECT_FALSE(cancelling_dialog_host().Interactive());
}

TEST_F(DialogTest, EveryTemplateHasDistinctControlIds) {
    for (int id : {kVersionDialog, kSafetyNoticeDialog, kLaunchDialog, kLaunchSettingsPage, kNewsPage,
                   kModeSwitchFailedDialog}) {
        const DialogTemplate* t = FindDialogTemplate(id);
        ASSERT_NE(t, nullptr) << id;
        std::set<int> seen;
        for (size_t i = 0; i < t->count; ++i) {
            if (t->controls[i].id != kUnnumbered) {
                EXPECT_TRUE(seen.insert(t->controls[i].id).second) << id;
            }
        }
    }
}

// A modeless dialog's procedure that records the messages and handles the ones a test names.
std::vector<std::string> g_modeless_events;
bool g_modeless_handles_close = false;
INT_PTR RecordingDialogProc(HWND window, UINT msg, WPARAM, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            g_modeless_events.push_back("init " + std::to_string(lp));
            // The controls exist while the dialog starts.
            Dialog* d = ModelessDialog(window);
            g_modeless_events.push_back(d && d->Item(kValueListControl) ? "list" : "no list");
            return 0;
        }
        case WM_USER: g_modeless_events.push_back("user"); return 1;
        case WM_CLOSE:
            g_modeless_events.push_back("close");
            if (g_modeless_handles_close) return 1;
            return 0;
        case WM_DESTROY: g_modeless_events.push_back("destroy"); return 1;
        default: return 0;
    }
}

TEST_F(DialogTest, AModelessDialogIsAWindowOfItsOwnThatACloseDestroys) {
    g_modeless_events.clear();
    g_modeless_handles_close = false;
    EXPECT_EQ(CreateDialogParamA(nullptr, 9999, nullptr, &RecordingDialogProc, 0), nullptr) << "no such template";
    HWND w = CreateDialogParamA(nullptr, kValueListDialog, nullptr, &RecordingDialogProc, 7);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_FALSE(IsWindowVisible(w)) << "hidden until shown";
    ASSERT_NE(ModelessDialog(w), nullptr);
    EXPECT_EQ(ModelessDialog(w)->handle(), w);
    EXPECT_EQ(ModelessDialogs(), std::vector<HWND>{w});
    // 230 x 120 dialog units, two pixels each, and the 16-pixel margin.
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.right - r.left, 476);
    EXPECT_EQ(r.bottom - r.top, 256);
    SendMessageA(w, WM_USER, 0, 0);
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    EXPECT_TRUE(IsWindowVisible(w));
    // A close the procedure leaves alone destroys the window and its dialog.
    SendMessageA(w, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(ModelessDialog(w), nullptr);
    EXPECT_TRUE(ModelessDialogs().empty());
    EXPECT_EQ(g_modeless_events, (std::vector<std::string>{"init 7", "list", "user", "close", "destroy"}));
    // A close it handles leaves the window.
    g_modeless_handles_close = true;
    HWND kept = CreateDialogParamA(nullptr, kValueListDialog, nullptr, &RecordingDialogProc, 0);
    SendMessageA(kept, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(kept));
    DestroyWindow(kept);
    EXPECT_EQ(ModelessDialog(kept), nullptr);
}

TEST_F(DialogTest, AReportListKeepsColumnsRowsAndCells) {
    HWND w = CreateDialogParamA(nullptr, kValueListDialog, nullptr, &RecordingDialogProc, 0);
    Dialog& d = *ModelessDialog(w);
    const int id = kValueListControl;
    EXPECT_EQ(d.InsertListColumn(id, 0, "A", 50), 0);
    EXPECT_EQ(d.InsertListColumn(id, 5, "C", 0), 1) << "past the end: appended";
    EXPECT_EQ(d.InsertListColumn(id, 1, "B", -3), 1);
    const std::vector<ListColumn>& cols = d.Item(id)->columns;
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].text + cols[1].text + cols[2].text, "ABC");
    EXPECT_EQ(cols[1].width, 0) << "a negative width hides the column";
    EXPECT_EQ(d.InsertListRow(id, 0), 0);
    EXPECT_EQ(d.InsertListRow(id, 9), 1);
    EXPECT_TRUE(d.SetListCell(id, 1, 2, "x"));
    EXPECT_TRUE(d.SetListCell(id, 1, 0, "first"));
    EXPECT_FALSE(d.SetListCell(id, 2, 0, "no row"));
    EXPECT_FALSE(d.SetListCell(id, 0, 3, "no column"));
    EXPECT_FALSE(d.SetListCell(id, -1, 0, "no row"));
    EXPECT_EQ(d.ListCell(id, 1, 2), "x");
    EXPECT_EQ(d.ListCell(id, 1, 0), "first");
    EXPECT_EQ(d.Item(id)->items[1].text, "first");
    EXPECT_EQ(d.ListCell(id, 0, 2), "");
    EXPECT_EQ(d.ListCell(id, 7, 0), "");
    // A row inserted in front moves the others down.
    EXPECT_EQ(d.InsertListRow(id, 0), 0);
    EXPECT_EQ(d.ListCell(id, 2, 2), "x");
    d.FitItemToClient(id, 301, 99);
    EXPECT_EQ(d.Item(id)->w, 150);
    EXPECT_EQ(d.Item(id)->h, 49);
    // Other controls are no lists.
    EXPECT_EQ(d.InsertListRow(1, 0), -1);
    DestroyWindow(w);
}

}  // namespace

namespace {

// A modal dialog opened over a window stands in the middle of that window,
// wherever the window is and however large (the settings dialog over a game
// window of 1024 x 576 or 1280 x 720), kept on the screen; a dialog of its
// own (the launcher) is told of no window.
TEST_F(DialogTest, AModalDialogIsToldTheWindowItOpensOverAndCentredOnIt) {
    WNDCLASSEXA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "owner";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    HWND owner = CreateWindowExA(0, "owner", "t", WS_VISIBLE, 100, 50, 1280, 742, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    std::vector<std::optional<RECT>> told;
    host_->on_run = [&told](Dialog& d) { told.push_back(d.owner_rect()); };
    Recorder r;
    DialogBoxParamA(nullptr, kVersionDialog, owner, r, 0);
    DialogBoxParamA(nullptr, kVersionDialog, nullptr, r, 0);
    ASSERT_EQ(told.size(), 2u);
    ASSERT_TRUE(told[0].has_value());
    RECT window{};
    ASSERT_TRUE(GetWindowRect(owner, &window));
    EXPECT_EQ(told[0]->left, window.left);
    EXPECT_EQ(told[0]->top, window.top);
    EXPECT_EQ(told[0]->right, window.right);
    EXPECT_EQ(told[0]->bottom, window.bottom);
    EXPECT_FALSE(told[1].has_value());
    DestroyWindow(owner);

    const RECT screen{0, 0, 1920, 1080};
    struct Case {
        RECT owner;
        SIZE size;
        LONG x, y;
    } cases[] = {
        // (100 + (1380 - 100 - 400) / 2, 50 + (792 - 50 - 300) / 2).
        {{100, 50, 1380, 792}, {400, 300}, 540, 271},
        // The same dialog over a smaller window elsewhere: its middle again.
        {{600, 400, 1624, 998}, {400, 300}, 912, 549},
        // A window partly off the screen: the dialog kept on it.
        {{-300, -200, 200, 100}, {400, 300}, 0, 0},
        {{1700, 900, 2300, 1300}, {400, 300}, 1520, 780},
    };
    for (const Case& c : cases) {
        const POINT at = DialogPositionOver(c.owner, c.size, screen);
        EXPECT_EQ(at.x, c.x) << c.owner.left;
        EXPECT_EQ(at.y, c.y) << c.owner.left;
    }
}

}  // namespace
