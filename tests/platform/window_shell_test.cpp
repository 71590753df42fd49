// Notification-area icons, window animation, enabling, class icons and
// modeless dialogs over the fakes, and the real window system's missing
// notification area.
#include <string>

#include "platform/dialogs/dialog.h"
#include "platform/dialogs/fake/fake_dialog_host.h"
#include "platform/dialogs/templates.h"
#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/shell.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace win;
using platform::fake::Windows;

LRESULT ShellTestProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// Gives a test one window, hwnd_, which the tests use as the owner of the tray icon, the target of
// the animation and enabling calls, and the parent of the modeless dialogs. The base SetUp runs
// before any window call here, and a failed ASSERT in SetUp keeps the test body from running with
// a null hwnd_.
class WindowShellTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        // No icon is given to the class, and ClassIconsAreReplacedAndGivenBack relies on that: it
        // expects to find icon 1 there.
        WNDCLASSEXA wc;
        wc.lpfnWndProc = ShellTestProc;
        wc.lpszClassName = "shell-test";
        RegisterClassExA(&wc);
        hwnd_ = CreateWindowExA(0, "shell-test", "t", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
    }
    // Window and uID are the same in what it returns, so an NIM_MODIFY or NIM_DELETE built from a
    // second call still reaches the icon added with the first.
    NOTIFYICONDATAA Icon(int resource, const char* tip) {
        NOTIFYICONDATAA d;
        d.hWnd = hwnd_;
        d.uID = 1;
        d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        d.uCallbackMessage = 1035;
        // The resource number travels inside the pointer argument, so it has to fit a WORD.
        d.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(WORD(resource)));
        // The size bound cuts a tip that is too long and still leaves it terminated.
        snprintf(d.szTip, sizeof d.szTip, "%s", tip);
        return d;
    }
    HWND hwnd_ = nullptr;
};

TEST_F(WindowShellTest, TrayIconsAreAddedChangedAndRemovedOnce) {
    NOTIFYICONDATAA d = Icon(237, "tip");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &d));  // already there
    EXPECT_EQ(Windows().tray_icon(), 237);
    EXPECT_EQ(Windows().tray_tip(), "tip");
    // A new structure with the same window and uID: 243 replaces 237 without a delete in between.
    d = Icon(243, "other");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &d));
    EXPECT_EQ(Windows().tray_icon(), 243);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &d));
    // 3 is none of the three messages used above, and a null structure is refused as well; both
    // answer FALSE.
    EXPECT_FALSE(Shell_NotifyIconA(3, &d));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, nullptr));
    // The icon was deleted above, so the refused add here comes from the missing tray and not from
    // a duplicate. tray_icon() reading 0 shows that the failed add left nothing behind.
    Windows().SetTrayAvailable(false);
    d = Icon(237, "tip");
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &d));
    EXPECT_EQ(Windows().tray_icon(), 0);
}

TEST_F(WindowShellTest, TheDesktopWindowSystemHasNoNotificationArea) {
    // Asks the real backend directly, past the fake that Shell_NotifyIconA reaches in the test
    // above. The values are the ones that succeed there, so the refusal comes from the backend.
    EXPECT_FALSE(backend::real_windows().TrayIcon(NIM_ADD, hwnd_, 1, 237, "tip"));
}

TEST_F(WindowShellTest, ClassIconsAreReplacedAndGivenBack) {
    // An unknown resource gives null, so the icons loaded below are known to exist.
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(999)), nullptr);
    EXPECT_EQ(IconResourceId(reinterpret_cast<HICON>(GetClassLongPtrA(hwnd_, GCLP_HICON))), 1);
    // The call answers the value it replaced. That old handle has to be kept, as it is what puts
    // the class back to icon 1 further down.
    ULONG_PTR old = SetClassLongPtrA(hwnd_, GCLP_HICON,
                                     LONG_PTR(reinterpret_cast<uintptr_t>(LoadIconA(nullptr, MAKEINTRESOURCEA(243)))));
    EXPECT_EQ(IconResourceId(reinterpret_cast<HICON>(old)), 1);
    EXPECT_EQ(IconResourceId(reinterpret_cast<HICON>(GetClassLongPtrA(hwnd_, GCLP_HICON))), 243);
    SetClassLongPtrA(hwnd_, GCLP_HICON, LONG_PTR(old));
    EXPECT_EQ(IconResourceId(reinterpret_cast<HICON>(GetClassLongPtrA(hwnd_, GCLP_HICON))), 1);
}

TEST_F(WindowShellTest, AnimationShowsOrHidesAtOnceAndEnablingAnswersThePreviousState) {
    // The state is checked on the very next lines, with no waiting and no message loop, so the
    // change must be complete when AnimateWindow returns.
    EXPECT_TRUE(AnimateWindow(hwnd_, 1, AW_ACTIVATE | AW_CENTER));
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    EXPECT_EQ(GetForegroundWindow(), hwnd_);
    EXPECT_TRUE(AnimateWindow(hwnd_, 1, AW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd_));
    EXPECT_FALSE(AnimateWindow(nullptr, 1, AW_ACTIVATE));
    EXPECT_TRUE(IsWindowEnabled(hwnd_));
    // The result tells whether the window was disabled before, not whether the call worked, so
    // FALSE is the expected answer here.
    EXPECT_FALSE(EnableWindow(hwnd_, FALSE));  // was enabled
    EXPECT_FALSE(IsWindowEnabled(hwnd_));
    EXPECT_TRUE(EnableWindow(hwnd_, TRUE));    // was disabled
    EXPECT_TRUE(IsWindowEnabled(hwnd_));
}

class ModelessRecorder final : public DialogController {
public:
    void OnInit(Dialog& d, LPARAM) override { d.SetItemText(1097, "init"); }
    void OnDestroy(Dialog& d) override {
        // Reading the item here shows that the controls and their text still exist while OnDestroy
        // runs.
        destroyed_text = d.ItemText(1097);
        // Destroying it again from inside does nothing.
        again = DestroyModelessDialog(d.handle());
    }
    std::string destroyed_text;
    // Starts as TRUE so that the FALSE checked by the test can only come from the nested destroy
    // call.
    BOOL again = TRUE;
};

TEST_F(WindowShellTest, ModelessDialogsLiveUntilDestroyed) {
    auto& host = platform::fake::InstallFakeDialogHost();
    // The dialog calls back into r, so r has to outlive it.
    ModelessRecorder r;
    HWND d = CreateDialogParamA(nullptr, kDisguiseEditorWindowDialog, hwnd_, r, 0);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(ModelessDialog(d), nullptr);
    EXPECT_EQ(ModelessDialog(d)->ItemText(1097), "init");
    // Changes the text after creation, so destroyed_text tells the state at the end, "typed", from
    // the one OnInit set, "init".
    ModelessDialog(d)->Type(1097, "typed");
    EXPECT_TRUE(DestroyModelessDialog(d));
    EXPECT_EQ(r.destroyed_text, "typed");
    EXPECT_FALSE(r.again);
    EXPECT_EQ(ModelessDialog(d), nullptr);
    EXPECT_FALSE(DestroyModelessDialog(d));
    // Destroying was tried three times, once from inside OnDestroy and once afterwards, yet the
    // host hid the dialog once.
    EXPECT_EQ(host.record, (std::vector<std::string>{"show 242", "hide 242"}));
    EXPECT_FALSE(IsWindow(d)) << "the dialog's window goes with it";
    // No template, or a host that shows no modeless dialog: none.
    EXPECT_EQ(CreateDialogParamA(nullptr, 9999, hwnd_, r, 0), nullptr);
    host.modeless = false;
    EXPECT_EQ(CreateDialogParamA(nullptr, kDisguiseEditorWindowDialog, hwnd_, r, 0), nullptr);
    // The last case is a valid template with no host installed at all.
    platform::fake::UninstallFakeDialogHost();
    EXPECT_EQ(CreateDialogParamA(nullptr, kDisguiseEditorWindowDialog, hwnd_, r, 0), nullptr);
}

// Records the events of a controller's modeless dialog.
class EventRecorder final : public DialogController {
public:
    // param is the last argument of CreateDialogParamA, so the 5 passed by the test is recorded as
    // "init 5".
    void OnInit(Dialog&, LPARAM param) override { events.push_back("init " + std::to_string(param)); }
    void OnCommand(Dialog&, int id, int notify) override {
        events.push_back("command " + std::to_string(id) + " " + std::to_string(notify));
    }
    void OnTimer(Dialog&, UINT_PTR timer) override { events.push_back("timer " + std::to_string(timer)); }
    void OnClose(Dialog& d) override {
        events.push_back("close");
        // Without End the dialog stays open, which is how a close is refused.
        if (end_on_close) d.End(IDCANCEL);
    }
    void OnDestroy(Dialog&) override { events.push_back("destroy"); }
    bool OnMessage(Dialog&, UINT msg, WPARAM wp, LPARAM lp) override {
        // False leaves a message unclaimed; WM_APP + 1 is the one message this controller takes
        // for itself.
        if (msg != WM_APP + 1) return false;
        events.push_back("app " + std::to_string(wp) + " " + std::to_string(lp));
        return true;
    }
    std::vector<std::string> events;
    bool end_on_close = false;
};

TEST_F(WindowShellTest, AControllersModelessDialogIsAWindowWhoseMessagesAreItsEvents) {
    auto& host = platform::fake::InstallFakeDialogHost();
    EventRecorder r;
    HWND d = CreateDialogParamA(nullptr, kVersionDialog, hwnd_, r, 5);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(IsWindow(d));
    EXPECT_TRUE(IsWindowVisible(d)) << "shown once initialised";
    EXPECT_EQ(ModelessDialog(d)->handle(), d);
    EXPECT_EQ(ModelessDialogs(), std::vector<HWND>{d});
    // Messages to the window: a command (an accelerator's, notification 1),
    // a message posted to itself, a timer of its own, a close it refuses.
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(41033, 1), 0);
    // A posted message waits in the queue, so "app 7 9" is not recorded until the loop below
    // dispatches it.
    PostMessageA(d, WM_APP + 1, 7, 9);
    MSG m;
    while (PeekMessageA(&m, d, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    // Timer 3 now belongs to the dialog. Timer 4 was never set, and its WM_TIMER leaves no entry
    // in the events.
    ModelessDialog(d)->SetTimer(3, 100);
    SendMessageA(d, WM_TIMER, 3, 0);
    SendMessageA(d, WM_TIMER, 4, 0);  // not the dialog's
    SendMessageA(d, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(d));
    // What the player does to a control comes as the same events.
    ModelessDialog(d)->Click(1);
    // A close that ends the dialog destroys it.
    r.end_on_close = true;
    SendMessageA(d, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(d));
    EXPECT_EQ(ModelessDialog(d), nullptr);
    // The first "close" has no "destroy" after it because end_on_close was still false; the second
    // one has.
    EXPECT_EQ(r.events, (std::vector<std::string>{"init 5", "command 41033 1", "app 7 9", "timer 3", "close",
                                                  "command 1 0", "close", "destroy"}));
    EXPECT_EQ(host.record, (std::vector<std::string>{"show 105", "hide 105"}));
    platform::fake::UninstallFakeDialogHost();
}

// A procedure's modeless dialog: what the player does comes as messages.
std::vector<std::string> g_proc_events;
INT_PTR ForwardedProc(HWND, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_COMMAND) {
        Dialog* owner = nullptr;
        // WM_COMMAND carries the control's handle in lp. The text says "from the control" only if
        // that handle resolves to a control whose id matches the low word of wp.
        const DialogControl* c = ControlFromHandle(reinterpret_cast<HWND>(lp), &owner);
        g_proc_events.push_back("command " + std::to_string(LOWORD(wp)) + " " + std::to_string(HIWORD(wp)) +
                                (c && c->id == LOWORD(wp) ? " from the control" : " from nowhere"));
        return 1;
    }
    if (msg == WM_CLOSE) g_proc_events.push_back("close");
    if (msg == WM_DESTROY) g_proc_events.push_back("destroy");
    return 0;
}

TEST_F(WindowShellTest, AProceduresModelessDialogGetsWhatThePlayerDoesAsMessages) {
    // The list is a global, so entries from an earlier run in the same process would otherwise
    // remain.
    g_proc_events.clear();
    HWND d = CreateDialogParamA(nullptr, kVersionDialog, hwnd_, &ForwardedProc, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(IsWindowVisible(d)) << "hidden until the procedure shows it";
    ShowWindow(d, SW_SHOW);
    EXPECT_TRUE(ModelessDialog(d)->Click(1));
    ModelessDialog(d)->Close();  // left alone by the procedure: the window goes
    EXPECT_FALSE(IsWindow(d));
    EXPECT_EQ(g_proc_events, (std::vector<std::string>{"command 1 0 from the control", "close", "destroy"}));
}

}  // namespace
