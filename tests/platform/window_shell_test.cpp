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

class WindowShellTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        WNDCLASSEXA wc;
        wc.lpfnWndProc = ShellTestProc;
        wc.lpszClassName = "shell-test";
        RegisterClassExA(&wc);
        hwnd_ = CreateWindowExA(0, "shell-test", "t", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
    }
    NOTIFYICONDATAA Icon(int resource, const char* tip) {
        NOTIFYICONDATAA d;
        d.hWnd = hwnd_;
        d.uID = 1;
        d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        d.uCallbackMessage = 1035;
        d.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(WORD(resource)));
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
    d = Icon(243, "other");
    EXPECT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &d));
    EXPECT_EQ(Windows().tray_icon(), 243);
    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &d));
    EXPECT_FALSE(Shell_NotifyIconA(3, &d));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, nullptr));
    Windows().SetTrayAvailable(false);
    d = Icon(237, "tip");
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &d));
    EXPECT_EQ(Windows().tray_icon(), 0);
}

TEST_F(WindowShellTest, TheDesktopWindowSystemHasNoNotificationArea) {
    EXPECT_FALSE(backend::real_windows().TrayIcon(NIM_ADD, hwnd_, 1, 237, "tip"));
}

TEST_F(WindowShellTest, ClassIconsAreReplacedAndGivenBack) {
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(999)), nullptr);
    EXPECT_EQ(IconResourceId(reinterpret_cast<HICON>(GetClassLongPtrA(hwnd_, GCLP_HICON))), 1);
    ULONG_PTR old = SetClassLongPtrA(hwnd_, GCLP_HICON,
                                     LONG_PTR(reinterpret_cast<uintptr_t>(LoadIconA(nullptr, MAKEINTRESOURCEA(243)))));
    EXPECT_EQ(IconResourceId(reinterpret_cast<HICON>(old)), 1);
    EXPECT_EQ(IconResourceId(reinterpret_cast<HICON>(GetClassLongPtrA(hwnd_, GCLP_HICON))), 243);
    SetClassLongPtrA(hwnd_, GCLP_HICON, LONG_PTR(old));
    EXPECT_EQ(IconResourceId(reinterpret_cast<HICON>(GetClassLongPtrA(hwnd_, GCLP_HICON))), 1);
}

TEST_F(WindowShellTest, AnimationShowsOrHidesAtOnceAndEnablingAnswersThePreviousState) {
    EXPECT_TRUE(AnimateWindow(hwnd_, 1, AW_ACTIVATE | AW_CENTER));
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    EXPECT_EQ(GetForegroundWindow(), hwnd_);
    EXPECT_TRUE(AnimateWindow(hwnd_, 1, AW_HIDE));
    EXPECT_FALSE(IsWindowVisible(hwnd_));
    EXPECT_FALSE(AnimateWindow(nullptr, 1, AW_ACTIVATE));
    EXPECT_TRUE(IsWindowEnabled(hwnd_));
    EXPECT_FALSE(EnableWindow(hwnd_, FALSE));  // was enabled
    EXPECT_FALSE(IsWindowEnabled(hwnd_));
    EXPECT_TRUE(EnableWindow(hwnd_, TRUE));    // was disabled
    EXPECT_TRUE(IsWindowEnabled(hwnd_));
}

class ModelessRecorder final : public DialogController {
public:
    void OnInit(Dialog& d, LPARAM) override { d.SetItemText(1097, "init"); }
    void OnDestroy(Dialog& d) override {
        destroyed_text = d.ItemText(1097);
        // Destroying it again from inside does nothing.
        again = DestroyModelessDialog(d.handle());
    }
    std::string destroyed_text;
    BOOL again = TRUE;
};

TEST_F(WindowShellTest, ModelessDialogsLiveUntilDestroyed) {
    auto& host = platform::fake::InstallFakeDialogHost();
    ModelessRecorder r;
    HWND d = CreateDialogParamA(nullptr, kDisguiseEditorWindowDialog, hwnd_, r, 0);
    ASSERT_NE(d, nullptr);
    ASSERT_NE(ModelessDialog(d), nullptr);
    EXPECT_EQ(ModelessDialog(d)->ItemText(1097), "init");
    ModelessDialog(d)->Type(1097, "typed");
    EXPECT_TRUE(DestroyModelessDialog(d));
    EXPECT_EQ(r.destroyed_text, "typed");
    EXPECT_FALSE(r.again);
    EXPECT_EQ(ModelessDialog(d), nullptr);
    EXPECT_FALSE(DestroyModelessDialog(d));
    EXPECT_EQ(host.record, (std::vector<std::string>{"show 242", "hide 242"}));
    // No template, or a host that shows no modeless dialog: none.
    EXPECT_EQ(CreateDialogParamA(nullptr, 9999, hwnd_, r, 0), nullptr);
    host.modeless = false;
    EXPECT_EQ(CreateDialogParamA(nullptr, kDisguiseEditorWindowDialog, hwnd_, r, 0), nullptr);
    platform::fake::UninstallFakeDialogHost();
    EXPECT_EQ(CreateDialogParamA(nullptr, kDisguiseEditorWindowDialog, hwnd_, r, 0), nullptr);
}

}  // namespace
