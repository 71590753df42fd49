// Menus as a data model on the fake window backend: the built-in window menu,
// item states, the strip that a menu bar takes from the client area, the menu
// loop and accelerators that follow greyed items; monitors.
#include <string>
#include <vector>

#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace win;
using platform::fake::Windows;

struct Seen {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};
std::vector<Seen> g_seen;
// Set by the test: what WM_INITMENUPOPUP does to the popup.
UINT g_grey_on_init = 0;

LRESULT MenuProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    g_seen.push_back({m, w, l});
    if (m == WM_INITMENUPOPUP && g_grey_on_init)
        EnableMenuItem(reinterpret_cast<HMENU>(w), g_grey_on_init, MF_BYCOMMAND | MF_GRAYED);
    if (m == WM_CLOSE) return 0;  // as the game's window, which asks first: the window stays
    return DefWindowProcA(h, m, w, l);
}

std::string Text(HMENU menu, UINT item, UINT flags) {
    char buf[128];
    GetMenuStringA(menu, item, buf, sizeof buf, flags);
    return text::Cp932ToUtf8(buf);
}

class WindowMenuTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        g_seen.clear();
        g_grey_on_init = 0;
        WNDCLASSEXA wc;
        wc.lpfnWndProc = MenuProc;
        wc.lpszClassName = "menu";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        hwnd_ = CreateWindowExA(0, "menu", "t", WS_VISIBLE, 100, 50, 640, 360, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        menu_ = LoadMenuA(nullptr, MAKEINTRESOURCEA(102));
        ASSERT_NE(menu_, nullptr);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
        g_seen.clear();
    }
    std::vector<UINT> Messages() {
        std::vector<UINT> out;
        for (const Seen& s : g_seen) out.push_back(s.msg);
        return out;
    }
    HWND hwnd_ = nullptr;
    HMENU menu_ = nullptr;
};

TEST_F(WindowMenuTest, TheWindowMenuHasItsLayout) {
    ASSERT_EQ(GetMenuItemCount(menu_), 4);
    EXPECT_EQ(Text(menu_, 0, MF_BYPOSITION), "ファイル(&F)");
    EXPECT_EQ(Text(menu_, 3, MF_BYPOSITION), "ヘルプ(&H)");
    HMENU file = GetSubMenu(menu_, 0);
    ASSERT_EQ(GetMenuItemCount(file), 9);
    // Positions the menu states rely on.
    const UINT file_ids[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 41000, 41001, 0, 41002, 0, 41003};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(GetMenuItemID(file, i), file_ids[i]) << i;
    EXPECT_EQ(GetMenuState(file, 2, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(Text(file, 41003, MF_BYCOMMAND), "終了(&X)\tAlt+F4");
    // Load: ten groups of ten and the automatic slots; Save: ten groups.
    HMENU load = GetSubMenu(file, 0), save = GetSubMenu(file, 1);
    EXPECT_EQ(GetMenuItemCount(load), 11);
    EXPECT_EQ(GetMenuItemCount(save), 10);
    EXPECT_EQ(Text(load, 9, MF_BYPOSITION), "ロード項目 1&0");
    EXPECT_EQ(Text(load, 10, MF_BYPOSITION), "ロード項目 &Auto");
    EXPECT_EQ(Text(menu_, 40200, MF_BYCOMMAND), "00");
    EXPECT_NE(Text(menu_, 41032, MF_BYCOMMAND).find("パス"), std::string::npos) << "the mail carries local paths";
    EXPECT_EQ(Text(menu_, 40299, MF_BYCOMMAND), "99");
    EXPECT_EQ(Text(menu_, 40309, MF_BYCOMMAND), "109");
    EXPECT_EQ(Text(menu_, 40499, MF_BYCOMMAND), "99");
    EXPECT_EQ(GetMenuState(menu_, 40310, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(GetMenuState(menu_, 40500, MF_BYCOMMAND), 0xFFFFFFFFu);
    for (UINT id : {41004u, 41005u, 41006u, 41007u, 41008u, 41010u, 41012u, 41021u, 41022u, 41023u, 41024u, 41025u,
                    41026u, 41027u, 41029u, 41032u, 41033u, 41034u, 41035u})
        EXPECT_NE(GetMenuState(menu_, id, MF_BYCOMMAND), 0xFFFFFFFFu) << id;
    // The editor disguise's bar: three inert items with 65535 on the bar.
    HMENU editor = LoadMenuA(nullptr, MAKEINTRESOURCEA(241));
    ASSERT_EQ(GetMenuItemCount(editor), 5);
    EXPECT_EQ(GetMenuItemID(editor, 1), 65535u);
    EXPECT_NE(GetMenuState(editor, 41038, MF_BYCOMMAND), 0xFFFFFFFFu);
    HMENU tray = LoadMenuA(nullptr, MAKEINTRESOURCEA(239));
    EXPECT_NE(GetMenuState(tray, 41037, MF_BYCOMMAND), 0xFFFFFFFFu);
    EXPECT_EQ(LoadMenuA(nullptr, MAKEINTRESOURCEA(103)), nullptr);
}

TEST_F(WindowMenuTest, ItemStatesByCommandReachIntoSubMenus) {
    EXPECT_EQ(EnableMenuItem(menu_, 41007, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(menu_, 41007, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(CheckMenuItem(menu_, 41008, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(GetMenuState(menu_, 41008, MF_BYCOMMAND), MF_CHECKED);
    EXPECT_EQ(EnableMenuItem(menu_, 12345, MF_BYCOMMAND | MF_GRAYED), 0xFFFFFFFFu);
    HMENU view = GetSubMenu(menu_, 1);
    // Position 4 of the view popup is the format sub-menu.
    EnableMenuItem(view, 4, MF_BYPOSITION | MF_GRAYED);
    EXPECT_EQ(GetMenuState(view, 4, MF_BYPOSITION), MF_GRAYED | MF_POPUP);
    // A new text keeps the item where it was.
    ASSERT_TRUE(ModifyMenuA(view, 41004, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 41004, "mode\tAlt+Enter"));
    EXPECT_EQ(Text(view, 0, MF_BYPOSITION), "mode\tAlt+Enter");
    EXPECT_EQ(GetMenuState(view, 41004, MF_BYCOMMAND), MF_GRAYED);
    // Deleting an item in a sub-menu by command.
    HMENU web = GetSubMenu(GetSubMenu(menu_, 3), 0);
    ASSERT_TRUE(DeleteMenu(GetSubMenu(menu_, 3), 41027, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuItemCount(web), 3);
    EXPECT_FALSE(DeleteMenu(menu_, 41027, MF_BYCOMMAND));
    // Destroying the bar destroys its popups.
    ASSERT_TRUE(DestroyMenu(menu_));
    EXPECT_FALSE(IsMenu(web));
    menu_ = nullptr;
}

TEST_F(WindowMenuTest, AnItemKeepsItsPictureAndOnlyThePictureCanBeSet) {
    MENUITEMINFOA set;
    set.fMask = MIIM_BITMAP;
    set.hbmpItem = HBMMENU_POPUP_CLOSE;
    ASSERT_TRUE(SetMenuItemInfoA(menu_, 41003, FALSE, &set)) << "by command, inside the File popup";
    MENUITEMINFOA got;
    got.fMask = MIIM_BITMAP | MIIM_ID | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoA(GetSubMenu(menu_, 0), 41003, FALSE, &got));
    EXPECT_EQ(got.hbmpItem, HBMMENU_POPUP_CLOSE);
    EXPECT_EQ(got.wID, 41003u);
    EXPECT_EQ(got.fState, 0u);
    std::vector<MenuItemView> file = MenuItems(GetSubMenu(menu_, 0));
    int pictures = 0;
    for (const MenuItemView& v : file) pictures += v.bitmap == HBMMENU_POPUP_CLOSE && v.id == 41003 ? 1 : 0;
    EXPECT_EQ(pictures, 1) << "the drawing code sees it";

    struct Refused {
        UINT item, mask, size;
        DWORD error;
        const char* what;
    };
    const Refused refused[] = {
        {41003, MIIM_BITMAP | MIIM_STRING, sizeof(MENUITEMINFOA), 87, "a text with the picture"},
        {41003, MIIM_BITMAP, 12, 87, "a structure of the wrong size"},
        {12345, MIIM_BITMAP, sizeof(MENUITEMINFOA), 1456, "no such item"},
    };
    for (const Refused& r : refused) {
        MENUITEMINFOA bad;
        bad.cbSize = r.size;
        bad.fMask = r.mask;
        bad.hbmpItem = HBMMENU_POPUP_MINIMIZE;
        SetLastError(0);
        EXPECT_FALSE(SetMenuItemInfoA(menu_, r.item, FALSE, &bad)) << r.what;
        EXPECT_EQ(GetLastError(), r.error) << r.what;
    }
    EXPECT_FALSE(SetMenuItemInfoA(menu_, 41003, FALSE, nullptr));
    ASSERT_TRUE(GetMenuItemInfoA(menu_, 41003, FALSE, &got));
    EXPECT_EQ(got.hbmpItem, HBMMENU_POPUP_CLOSE) << "a refused call changes nothing";
    set.hbmpItem = nullptr;
    ASSERT_TRUE(SetMenuItemInfoA(menu_, 41003, FALSE, &set));
    ASSERT_TRUE(GetMenuItemInfoA(menu_, 41003, FALSE, &got));
    EXPECT_EQ(got.hbmpItem, nullptr) << "the picture taken off again";
}

TEST_F(WindowMenuTest, TheMenuStripIsNotClientArea) {
    RECT rc{0, 0, 640, 360};
    AdjustWindowRectEx(&rc, WS_CAPTION, TRUE, 0);
    EXPECT_EQ(rc.top, -kMenuStripHeight);
    ASSERT_TRUE(SetMenu(hwnd_, menu_));
    EXPECT_EQ(GetMenu(hwnd_), menu_);
    // The outer size stays; the client area loses the strip and is told so.
    RECT client;
    GetClientRect(hwnd_, &client);
    EXPECT_EQ(client.bottom, 360 - kMenuStripHeight);
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.back().msg, WM_SIZE);
    EXPECT_EQ(HIWORD(DWORD_PTR(g_seen.back().lp)), 360 - kMenuStripHeight);
    POINT p{0, 0};
    ClientToScreen(hwnd_, &p);
    EXPECT_EQ(p.y, 50 + kMenuStripHeight);
    ScreenToClient(hwnd_, &p);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), kMenuStripHeight);

    // Native mouse positions count from the window's top.
    g_seen.clear();
    Windows().Inject(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(30, 5));
    Windows().Inject(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(30, 40));
    Windows().Inject(hwnd_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 400));
    MSG m;
    std::vector<MSG> got;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE))
        if (m.message != WM_PAINT) got.push_back(m);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_NCMOUSEMOVE);
    EXPECT_EQ(got[0].wParam, HTMENU);
    EXPECT_EQ(GET_X_LPARAM(got[0].lParam), 130);  // screen coordinates
    EXPECT_EQ(GET_Y_LPARAM(got[0].lParam), 55);
    EXPECT_EQ(got[1].message, WM_MOUSEMOVE);
    EXPECT_EQ(GET_Y_LPARAM(got[1].lParam), 40 - kMenuStripHeight);
    EXPECT_EQ(HIWORD(DWORD_PTR(got[2].lParam)), 400 - kMenuStripHeight);

    ASSERT_TRUE(SetMenu(hwnd_, nullptr));
    GetClientRect(hwnd_, &client);
    EXPECT_EQ(client.bottom, 400);
}

TEST_F(WindowMenuTest, AClickOnTheStripRunsTheMenuLoop) {
    ASSERT_TRUE(SetMenu(hwnd_, menu_));
    UINT answer = 41023;
    POINT started{};
    backend::SetMenuTracker([&](HWND, HMENU bar, POINT pt, const std::function<void(int)>& opening) {
        started = pt;
        EXPECT_EQ(bar, menu_);
        opening(2);
        return answer;
    });
    g_seen.clear();
    Windows().Inject(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 10));
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(started.x, 200);
    EXPECT_EQ(started.y, 10 - kMenuStripHeight);
    std::vector<UINT> want = {WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP,
                              WM_COMMAND};
    EXPECT_EQ(Messages(), want);
    ASSERT_EQ(g_seen.size(), want.size());
    EXPECT_EQ(reinterpret_cast<HMENU>(g_seen[3].wp), GetSubMenu(menu_, 2));
    EXPECT_EQ(LOWORD(DWORD_PTR(g_seen[3].lp)), 2);
    EXPECT_EQ(g_seen[5].wp, MAKEWPARAM(41023, 0));

    // An item the popup greyed sends nothing.
    g_grey_on_init = 41023;
    g_seen.clear();
    Windows().Inject(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 10));
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(Messages().back(), WM_EXITMENULOOP);
}

TEST_F(WindowMenuTest, AcceleratorsFollowTheStateOfTheirMenuItem) {
    HACCEL table = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(104));
    MSG f3;
    f3.hwnd = hwnd_;
    f3.message = WM_KEYDOWN;
    f3.wParam = VK_F3;
    // No menu bar: the command goes out as an accelerator (notification 1).
    EXPECT_EQ(TranslateAcceleratorA(hwnd_, table, &f3), 1);
    ASSERT_EQ(Messages(), std::vector<UINT>{WM_COMMAND});
    EXPECT_EQ(g_seen[0].wp, MAKEWPARAM(41021, 1));
    // With the menu: the popup holding the item is initialised first.
    ASSERT_TRUE(SetMenu(hwnd_, menu_));
    g_seen.clear();
    EXPECT_EQ(TranslateAcceleratorA(hwnd_, table, &f3), 1);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_INITMENUPOPUP, WM_COMMAND}));
    EXPECT_EQ(reinterpret_cast<HMENU>(g_seen[0].wp), GetSubMenu(menu_, 2));
    // Greyed there, the key is taken and nothing is sent.
    g_grey_on_init = 41021;
    g_seen.clear();
    EXPECT_EQ(TranslateAcceleratorA(hwnd_, table, &f3), 1);
    EXPECT_EQ(Messages(), std::vector<UINT>{WM_INITMENUPOPUP});
    // F2 has no item: always sent.
    f3.wParam = VK_F2;
    g_seen.clear();
    EXPECT_EQ(TranslateAcceleratorA(hwnd_, table, &f3), 1);
    EXPECT_EQ(Messages(), std::vector<UINT>{WM_COMMAND});
}

struct KeyMenuCase {
    const char* name;
    std::vector<Seen> keys;  // native events, in order
    bool opens;
};

class KeyMenuTest : public WindowMenuTest, public ::testing::WithParamInterface<KeyMenuCase> {};

TEST_P(KeyMenuTest, AltAloneAndF10OpenTheMenuFromTheKeyboard) {
    const KeyMenuCase& c = GetParam();
    ASSERT_TRUE(SetMenu(hwnd_, menu_));
    int loops = 0;
    POINT started{};
    backend::SetMenuTracker([&](HWND, HMENU, POINT pt, const std::function<void(int)>& opening) {
        ++loops;
        started = pt;
        opening(0);
        return UINT(41003);
    });
    g_seen.clear();
    for (const Seen& k : c.keys) Windows().Inject(hwnd_, k.msg, k.wp, k.lp);
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (!c.opens) {
        EXPECT_EQ(loops, 0);
        for (UINT msg : Messages()) EXPECT_NE(msg, UINT(WM_SYSCOMMAND));
        return;
    }
    ASSERT_EQ(loops, 1);
    EXPECT_TRUE(MenuLoopFromKeyboard(started));
    std::vector<UINT> tail = Messages();
    ASSERT_GE(tail.size(), 5u);
    tail.erase(tail.begin(), tail.end() - 5);
    EXPECT_EQ(tail, (std::vector<UINT>{WM_SYSCOMMAND, WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}));
    EXPECT_EQ(g_seen[g_seen.size() - 5].wp, SC_KEYMENU);
    EXPECT_EQ(g_seen.back().wp, MAKEWPARAM(41003, 0));
}

constexpr LPARAM kUp = LPARAM(LONG(0xC0000001u)), kRepeat = LPARAM(LONG(0x40000001u));
INSTANTIATE_TEST_SUITE_P(
    Table, KeyMenuTest,
    ::testing::Values(
        KeyMenuCase{"AltAlone", {{WM_SYSKEYDOWN, VK_MENU, 1}, {WM_SYSKEYUP, VK_MENU, kUp}}, true},
        KeyMenuCase{"AltHeldAndRepeating",
                    {{WM_SYSKEYDOWN, VK_MENU, 1},
                     {WM_SYSKEYDOWN, VK_MENU, kRepeat},
                     {WM_SYSKEYUP, VK_MENU, kUp}},
                    true},
        KeyMenuCase{"F10", {{WM_SYSKEYDOWN, VK_F10, 1}, {WM_SYSKEYUP, VK_F10, kUp}}, true},
        // Alt with another key is a shortcut, not the menu.
        KeyMenuCase{"AltWithAKey",
                    {{WM_SYSKEYDOWN, VK_MENU, 1},
                     {WM_SYSKEYDOWN, VK_RETURN, 1},
                     {WM_SYSKEYUP, VK_RETURN, kUp},
                     {WM_SYSKEYUP, VK_MENU, kUp}},
                    false},
        KeyMenuCase{"AltWithAClick",
                    {{WM_SYSKEYDOWN, VK_MENU, 1},
                     {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 100)},
                     {WM_SYSKEYUP, VK_MENU, kUp}},
                    false},
        KeyMenuCase{"AltThenAnotherWindow",
                    {{WM_SYSKEYDOWN, VK_MENU, 1},
                     {WM_ACTIVATEAPP, FALSE, 0},
                     {WM_SYSKEYUP, VK_MENU, kUp}},
                    false},
        // Alt+F4 under a window manager that takes F4 for itself: Alt, the
        // close request, Alt's release; the close asks, the menu stays shut.
        KeyMenuCase{"AltThenACloseRequest",
                    {{WM_SYSKEYDOWN, VK_MENU, 1}, {WM_CLOSE, 0, 0}, {WM_SYSKEYUP, VK_MENU, kUp}},
                    false},
        // A release whose press was never seen.
        KeyMenuCase{"AltReleaseAlone", {{WM_SYSKEYUP, VK_MENU, kUp}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowMenuTest, KeysThatAnAcceleratorTakesOpenNoMenu) {
    ASSERT_TRUE(SetMenu(hwnd_, menu_));
    int loops = 0;
    backend::SetMenuTracker([&](HWND, HMENU, POINT, const std::function<void(int)>&) {
        ++loops;
        return UINT(0);
    });
    // F10 is a settings page in table 104; Alt+Enter switches the window mode.
    HACCEL table = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(104));
    Windows().Inject(hwnd_, WM_SYSKEYDOWN, VK_F10, 1);
    Windows().Inject(hwnd_, WM_SYSKEYUP, VK_F10, kUp);
    Windows().Inject(hwnd_, WM_SYSKEYDOWN, VK_MENU, 1);
    Windows().Inject(hwnd_, WM_SYSKEYDOWN, VK_RETURN, 1 | (1 << 29));
    Windows().Inject(hwnd_, WM_SYSKEYUP, VK_MENU, kUp);
    g_seen.clear();
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE))
        if (!TranslateAcceleratorA(hwnd_, table, &m)) DispatchMessageA(&m);
    EXPECT_EQ(loops, 0);
    std::vector<WPARAM> commands;
    for (const Seen& s : g_seen)
        if (s.msg == WM_COMMAND) commands.push_back(LOWORD(s.wp));
    EXPECT_EQ(commands, (std::vector<WPARAM>{41014, 41004}));
}

TEST_F(WindowMenuTest, WithoutAMenuBarTheKeysOpenNothing) {
    int loops = 0;
    backend::SetMenuTracker([&](HWND, HMENU, POINT, const std::function<void(int)>&) {
        ++loops;
        return UINT(0);
    });
    Windows().Inject(hwnd_, WM_SYSKEYDOWN, VK_MENU, 1);
    Windows().Inject(hwnd_, WM_SYSKEYUP, VK_MENU, kUp);
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(loops, 0);
}

TEST_F(WindowMenuTest, MonitorsNearestToARectangle) {
    Windows().SetMonitors({RECT{0, 0, 1920, 1080}, RECT{1920, 0, 3200, 1024}});
    MONITORINFO info;
    RECT inside_second{2000, 100, 2400, 400};
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromRect(&inside_second, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(info.rcMonitor.left, 1920);
    EXPECT_EQ(info.dwFlags, 0u);
    RECT beyond_right{5000, 50, 5100, 150};
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromRect(&beyond_right, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(info.rcMonitor.right, 3200);
    EXPECT_EQ(MonitorFromRect(&beyond_right, MONITOR_DEFAULTTONULL), nullptr);
    RECT left_above{-500, -500, -400, -400};
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromRect(&left_above, MONITOR_DEFAULTTONEAREST), &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
}

}  // namespace

namespace {

TEST_F(WindowMenuTest, AGreyedCloseInTheSystemMenuRefusesTheCloseCommand) {
    HMENU sys = GetSystemMenu(hwnd_, FALSE);
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(GetSystemMenu(hwnd_, FALSE), sys);
    EXPECT_FALSE(menu_detail::IsCloseGreyed(hwnd_));
    EnableMenuItem(sys, UINT(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
    EXPECT_TRUE(menu_detail::IsCloseGreyed(hwnd_));
    g_seen.clear();
    DefWindowProcA(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    for (UINT m : Messages()) EXPECT_NE(m, UINT(WM_CLOSE));
    // Reverting gives back the default menu, close enabled.
    EXPECT_EQ(GetSystemMenu(hwnd_, TRUE), nullptr);
    EXPECT_FALSE(menu_detail::IsCloseGreyed(hwnd_));
    g_seen.clear();
    DefWindowProcA(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
    bool closed = false;
    for (UINT m : Messages()) closed = closed || m == WM_CLOSE;
    EXPECT_TRUE(closed);
}

}  // namespace

namespace {

TEST_F(WindowMenuTest, APopupMenuAtAScreenPointSendsOrReturnsItsChoice) {
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 501, "one");
    AppendMenuA(popup, MF_STRING, 502, "two");
    // Without a tracker nothing is shown.
    EXPECT_FALSE(TrackPopupMenuEx(popup, TPM_CENTERALIGN, 300, 200, hwnd_, nullptr));
    EXPECT_TRUE(g_seen.empty());

    POINT at{};
    UINT flags_seen = 0;
    UINT answer = 502;
    backend::SetPopupTracker([&](HWND, HMENU menu, POINT pt, UINT flags) {
        EXPECT_EQ(menu, popup);
        at = pt;
        flags_seen = flags;
        return answer;
    });
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    g_seen.clear();
    EXPECT_TRUE(TrackPopupMenuEx(popup, TPM_CENTERALIGN, origin.x + 30, origin.y + 40, hwnd_, nullptr));
    EXPECT_EQ(at.x, 30);
    EXPECT_EQ(at.y, 40);
    EXPECT_EQ(flags_seen, TPM_CENTERALIGN);
    MSG m;
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(Messages(), (std::vector<UINT>{WM_ENTERMENULOOP, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND}));
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(reinterpret_cast<HMENU>(g_seen[1].wp), popup);
    EXPECT_EQ(g_seen[3].wp, MAKEWPARAM(502, 0));

    // TPM_RETURNCMD returns the command and posts nothing.
    g_seen.clear();
    EXPECT_EQ(TrackPopupMenuEx(popup, TPM_RETURNCMD, 0, 0, hwnd_, nullptr), 502);
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    EXPECT_EQ(Messages().back(), WM_EXITMENULOOP);

    // An item greyed as the popup opened, or a dismissed popup, chooses nothing.
    g_grey_on_init = 502;
    g_seen.clear();
    EXPECT_FALSE(TrackPopupMenuEx(popup, 0, 0, 0, hwnd_, nullptr));
    EXPECT_EQ(TrackPopupMenuEx(popup, TPM_RETURNCMD, 0, 0, hwnd_, nullptr), 0);
    g_grey_on_init = 0;
    answer = 0;
    EXPECT_FALSE(TrackPopupMenuEx(popup, 0, 0, 0, hwnd_, nullptr));
    while (PeekMessageA(&m, hwnd_, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    for (UINT msg : Messages()) EXPECT_NE(msg, UINT(WM_COMMAND));
    backend::SetPopupTracker(nullptr);
    DestroyMenu(popup);
}

}  // namespace

namespace {

// The strip shows a changed menu bar without waiting for the program's next
// frame: the painter gets the window as the queue is next read, once, and
// again only after another change.
TEST_F(WindowMenuTest, AChangedMenuBarIsPaintedAsTheQueueIsRead) {
    std::vector<std::string> painted;  // the bar's second title at each painting, "-" for no bar
    bool report = true;                // the painter shows the strip (else it could not, and it stays due)
    backend::SetMenuBarPainter([&](HWND h) {
        EXPECT_EQ(h, hwnd_);
        HMENU bar = GetMenu(h);
        painted.push_back(bar ? Text(bar, 1, MF_BYPOSITION) : "-");
        if (report) backend::MenuBarPainted(h);
    });
    MSG m;
    auto read = [&] { PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); };

    ASSERT_TRUE(SetMenu(hwnd_, menu_));
    EXPECT_TRUE(painted.empty());  // not inside SetMenu: when the queue is read
    // A read that cannot return a paint (keys only, another window's) paints nothing.
    PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE);
    PeekMessageA(&m, reinterpret_cast<HWND>(intptr_t(0x7777)), 0, 0, PM_NOREMOVE);
    EXPECT_TRUE(painted.empty());
    read();
    read();
    EXPECT_EQ(painted, (std::vector<std::string>{"表示(&V)"}));

    // A painter that could not paint leaves the bar due for the next read.
    painted.clear();
    report = false;
    HMENU editor = LoadMenuA(nullptr, MAKEINTRESOURCEA(241));
    ASSERT_TRUE(SetMenu(hwnd_, editor));
    read();
    report = true;
    read();
    read();
    EXPECT_EQ(painted, (std::vector<std::string>{"編集(&E)", "編集(&E)"}));

    // A frame presented with the strip meanwhile leaves nothing to paint.
    painted.clear();
    DrawMenuBar(hwnd_);
    backend::MenuBarPainted(hwnd_);
    read();
    EXPECT_TRUE(painted.empty());

    // DrawMenuBar and the bar's menu destroyed; a hidden window waits until it shows.
    DrawMenuBar(hwnd_);
    read();
    ShowWindow(hwnd_, SW_HIDE);
    DestroyMenu(editor);
    EXPECT_EQ(GetMenu(hwnd_), nullptr);
    read();
    ShowWindow(hwnd_, SW_SHOW);
    read();
    EXPECT_EQ(painted, (std::vector<std::string>{"編集(&E)", "-"}));

    // A window destroyed before its bar was painted is forgotten.
    painted.clear();
    ASSERT_TRUE(SetMenu(hwnd_, menu_));
    DestroyWindow(hwnd_);
    read();
    EXPECT_TRUE(painted.empty());
    backend::SetMenuBarPainter(nullptr);
}

}  // namespace
