// The window layer over the fake backend: queue order, filters, timers,
// accelerators, message boxes.
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system/log.h"
#include "platform/gdiplus/wingdi.h"
#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace win;
using platform::fake::Windows;

// Each test drives the window functions as a program would, over a fake backend and a virtual
// clock. The fixture registers a class whose procedure records what it is handed, creates one
// visible window and empties the queue, so that a test starts from silence. Native input enters
// through Inject and time through AdvanceSeconds; results are read from pulled messages, from the
// recording vectors and from the text log of backend calls. The vectors are globals because a
// window procedure is a plain function that gets no fixture pointer, so SetUp has to clear them
// between tests.
std::vector<UINT> g_seen_messages;
// The wParam is kept because it packs the command id and its source, which the accelerator test
// checks.
std::vector<std::pair<UINT, WPARAM>> g_commands;

// Records before handing on, so a message is listed even when the default handling destroys the
// window, and messages sent from inside that handling come after it.
LRESULT RecordingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    g_seen_messages.push_back(m);
    if (m == WM_COMMAND) g_commands.emplace_back(m, w);
    return DefWindowProcA(h, m, w, l);
}

class WindowQueueTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        g_seen_messages.clear();
        g_commands.clear();
        WNDCLASSEXA wc;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "rec";
        ASSERT_NE(RegisterClassExA(&wc), 0);
        hwnd_ = CreateWindowExA(0, "rec", "title", WS_VISIBLE, 10, 20, 320, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}  // the first paint
        // Creating the window already calls the procedure. Without this second clear, the exact
        // list in the destroy test would begin with creation messages.
        g_seen_messages.clear();
    }
    HWND hwnd_ = nullptr;
};

// The width and height given at creation are the client size in this layer: 320 x 200 comes back
// whole, with nothing taken off for a frame.
TEST_F(WindowQueueTest, CreationSendsCreateAndRectsFollow) {
    RECT rc;
    ASSERT_TRUE(GetClientRect(hwnd_, &rc));
    EXPECT_EQ(rc.right, 320);
    EXPECT_EQ(rc.bottom, 200);
    ASSERT_TRUE(GetWindowRect(hwnd_, &rc));
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 1234);
    EXPECT_EQ(GetWindowLongPtrA(hwnd_, GWLP_USERDATA), 1234);
    // Failure is told by the return value alone: atom 0 for a null class, a null handle for a
    // class name nobody registered.
    EXPECT_EQ(RegisterClassExA(nullptr), 0);
    EXPECT_EQ(CreateWindowExA(0, "missing", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// Answers WM_GETMINMAXINFO with g_min_track and no upper limit.
POINT g_min_track{1, 1};
// The global is read at each question, so a test can change the answer between two calls on the
// same window.
LRESULT LimitsProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(l);
        info->ptMinTrackSize = g_min_track;
        info->ptMaxTrackSize = POINT{0x7FFFFFFF, 0x7FFFFFFF};
        return 0;
    }
    return DefWindowProcA(h, m, w, l);
}

TEST_F(WindowQueueTest, AWindowTakesOverItsRegionAndANullRegionShowsItWhole) {
    HRGN dot = CreateRectRgn(0, 0, 1, 1);
    ASSERT_NE(dot, nullptr);
    // Empties the call log, so that the comparison with the whole list further down covers only
    // the region calls.
    Windows().Reset();
    EXPECT_NE(SetWindowRgn(hwnd_, dot, TRUE), 0);
    RECT box{};
    // 2 is the Win32 answer for a region that is one plain rectangle; the 0 after the null region
    // says the window has none.
    EXPECT_EQ(GetWindowRgnBox(hwnd_, &box), 2);
    EXPECT_EQ(box.right - box.left, 1);
    EXPECT_EQ(box.bottom - box.top, 1);
    // The window owns it now: the caller may not delete it nor give it again.
    EXPECT_FALSE(DeleteObject(dot));
    EXPECT_EQ(SetWindowRgn(hwnd_, dot, TRUE), 0);
    EXPECT_NE(SetWindowRgn(hwnd_, nullptr, TRUE), 0);
    EXPECT_EQ(GetWindowRgnBox(hwnd_, &box), 0);
    // Three calls were made on this window but only two are logged: the refused second use of the
    // same region does not reach the backend.
    EXPECT_EQ(Windows().calls(), (std::vector<std::string>{"SetWindowRgn 0,0 1x1", "SetWindowRgn none"}));

    // A region never given away is deleted by its maker; a bad window keeps nothing.
    HRGN spare = CreateRectRgn(4, 4, 2, 2);
    // A failed call does not take ownership, so the region is still the caller's to delete, and
    // only once.
    EXPECT_EQ(SetWindowRgn(nullptr, spare, TRUE), 0);
    EXPECT_TRUE(DeleteObject(spare));
    EXPECT_FALSE(DeleteObject(spare));
}

TEST_F(WindowQueueTest, SizeLimitsFollowTheMinMaxAnswer) {
    // The default answer: the screen.
    std::vector<std::string> calls = Windows().calls();
    // This entry dates from SetUp: RecordingProc passes WM_GETMINMAXINFO to the default procedure,
    // whose upper limit is the fake screen's 1920 x 1080.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SizeLimits 1x1-1920x1080"), calls.end());

    WNDCLASSEXA wc;
    wc.lpfnWndProc = LimitsProc;
    wc.lpszClassName = "limits";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    // Must be set before the window is created, because the procedure is asked during
    // CreateWindowExA.
    g_min_track = POINT{320, 200};
    Windows().Reset();
    HWND h = CreateWindowExA(0, "limits", "", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    calls = Windows().calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "SizeLimits 320x200-2147483647x2147483647"), calls.end());
    // Asked again when the size changes, handed on only when the answer changed.
    SetWindowPos(h, nullptr, 0, 0, 800, 600, SWP_NOMOVE);
    g_min_track = POINT{400, 300};
    // The answer has just changed, but a move without a resize hands nothing on. The count stays
    // at the one entry from creation, as the resize to 800 x 600 got the same 320 x 200 answer.
    SetWindowPos(h, nullptr, 5, 5, 0, 0, SWP_NOSIZE);
    std::vector<std::string> limits;
    for (const std::string& c : Windows().calls())
        if (c.rfind("SizeLimits", 0) == 0) limits.push_back(c);
    EXPECT_EQ(limits.size(), 1u);
    SetWindowPos(h, nullptr, 0, 0, 900, 700, SWP_NOMOVE);
    // The log runs on from the last Reset, so the list is rebuilt from its start: the creation
    // entry is counted again and the resize to 900 x 700 adds the second.
    limits.clear();
    for (const std::string& c : Windows().calls())
        if (c.rfind("SizeLimits", 0) == 0) limits.push_back(c);
    ASSERT_EQ(limits.size(), 2u);
    EXPECT_EQ(limits[1], "SizeLimits 400x300-2147483647x2147483647");
}

TEST_F(WindowQueueTest, PostedMessagesComeInOrderThenQuitThenTimers) {
    SetTimer(hwnd_, 7, 10, nullptr);
    // The timer is set first and is due before anything is posted, yet it must come last: timers
    // rank below posted messages and the quit.
    platform::fake::Clock().AdvanceSeconds(1.0);  // the timer is due
    PostMessageA(hwnd_, WM_USER + 1, 1, 0);
    PostMessageA(hwnd_, WM_USER + 2, 2, 0);
    PostQuitMessage(3);
    MSG m;
    std::vector<UINT> got;
    while (GetMessageA(&m, nullptr, 0, 0)) got.push_back(m.message);
    EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    // GetMessageA returns 0 for WM_QUIT, which ends the loop with the exit code still in m.wParam.
    EXPECT_EQ(m.wParam, 3u);
    // Now the queue is empty: the due timer comes, once.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 7u);
    // One second spans a hundred periods of 10 ms, but they fold into a single WM_TIMER.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(KillTimer(hwnd_, 7));
    EXPECT_FALSE(KillTimer(hwnd_, 7));
}

// With nothing queued, the wait moves the virtual clock to the timer's due time, so the difference
// is exactly 250 ms in nanoseconds.
TEST_F(WindowQueueTest, GetMessageWaitsForTheNextTimerOnTheVirtualClock) {
    SetTimer(hwnd_, 1, 250, nullptr);
    int64_t before = platform::fake::Clock().MonotonicNs();
    MSG m;
    ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(platform::fake::Clock().MonotonicNs() - before, 250000000);
}

TEST_F(WindowQueueTest, RangeFiltersAndNoRemove) {
    Windows().Inject(hwnd_, WM_MOUSEMOVE, 0, 0);
    Windows().Inject(hwnd_, WM_KEYDOWN, 'A', 0);
    MSG m;
    // The filter passes over the mouse move that was queued earlier, and PM_NOREMOVE leaves the
    // key in place for the next call to take.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_KEYDOWN);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
    // The range starts one above WM_MOUSEMOVE (0x200), so the move still waiting must not match.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0x201, 0x20D, PM_NOREMOVE) == FALSE);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_MOUSEMOVE);
}

TEST_F(WindowQueueTest, PostFromAnotherThreadIsRecordedAndDelivered) {
    std::thread t([this] { PostMessageA(hwnd_, WM_USER + 9, 5, 6); });
    // Joined before peeking, so the post has certainly happened and the result does not hang on
    // thread timing.
    t.join();
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 9);
    ASSERT_EQ(Windows().posted().size(), 1u);
    EXPECT_EQ(Windows().posted()[0].wParam, 5u);
    EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(uintptr_t(0x99)), WM_USER, 0, 0));
}

TEST_F(WindowQueueTest, SizeMessagesKeepTheWindowState) {
    Windows().Inject(hwnd_, WM_SIZE, SIZE_MINIMIZED, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // The message is only peeked and not dispatched, so the minimized state does not depend on the
    // window procedure.
    EXPECT_TRUE(IsIconic(hwnd_));
    // The low word carries the width and the high word the height; they become the new client
    // rectangle.
    Windows().Inject(hwnd_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 360));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(IsIconic(hwnd_));
    RECT rc;
    GetClientRect(hwnd_, &rc);
    EXPECT_EQ(rc.right, 640);
    EXPECT_EQ(rc.bottom, 360);
}

TEST_F(WindowQueueTest, DestroyWindowSendsDestroyAndDropsItsMessages) {
    PostMessageA(hwnd_, WM_USER, 0, 0);
    SetTimer(hwnd_, 1, 10, nullptr);
    ASSERT_TRUE(DestroyWindow(hwnd_));
    EXPECT_EQ(g_seen_messages, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(hwnd_));
    // Goes well past the 10 ms period, so a timer that outlived its window would show up in the
    // peek, as would the posted WM_USER.
    platform::fake::Clock().AdvanceSeconds(1.0);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(DestroyWindow(hwnd_));
}

TEST_F(WindowQueueTest, DefWindowProcClosesOnWmClose) {
    // A sent message runs the procedure before the call returns, so the window is gone without
    // pumping the queue.
    SendMessageA(hwnd_, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd_));
}

TEST_F(WindowQueueTest, AcceleratorTable104) {
    HACCEL accel = LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(104));
    ASSERT_NE(accel, nullptr);
    EXPECT_EQ(LoadAcceleratorsA(nullptr, MAKEINTRESOURCEA(5)), nullptr);
    // Bit 29 of lParam says that Alt is held, which tells the two F4 rows apart: 41022 without it,
    // 41003 with it. A command of 0 marks a key the table must leave alone.
    struct { std::vector<MSG> before; UINT msg; WPARAM vk; LPARAM lp; int command; } cases[] = {
        {{}, WM_KEYDOWN, VK_F6, 0, 41024},
        {{}, WM_KEYDOWN, VK_F4, 0, 41022},
        {{}, WM_SYSKEYDOWN, VK_F4, LPARAM(1) << 29, 41003},
        {{}, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1) << 29, 41004},
        {{}, WM_KEYDOWN, 'I', 0, 0},
        {{}, WM_KEYDOWN, VK_F12, 0, 0},
        {{}, WM_KEYUP, VK_F6, 0, 0},
    };
    for (auto& c : cases) {
        g_commands.clear();
        MSG m;
        m.hwnd = hwnd_;
        m.message = c.msg;
        m.wParam = c.vk;
        m.lParam = c.lp;
        int took = TranslateAcceleratorA(hwnd_, accel, &m);
        EXPECT_EQ(took, c.command ? 1 : 0) << c.vk;
        if (c.command) {
            ASSERT_EQ(g_commands.size(), 1u);
            // The high word 1 names an accelerator as the source, and the low word is the command
            // id. It is already recorded here without a peek, so the command is sent, not posted.
            EXPECT_EQ(g_commands[0].second, MAKEWPARAM(WORD(c.command), 1));
        }
    }
    // Shift+I: the Shift key-down is read from the queue first.
    Windows().Inject(hwnd_, WM_KEYDOWN, VK_SHIFT, 0);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    // Turns the Shift message just read into a press of I, keeping its window. The same key
    // without Shift gave no command in the table above.
    m.message = WM_KEYDOWN;
    m.wParam = 'I';
    g_commands.clear();
    EXPECT_EQ(TranslateAcceleratorA(hwnd_, accel, &m), 1);
    EXPECT_EQ(g_commands.at(0).second, MAKEWPARAM(41016, 1));
    // The top bit of the 16-bit key state means "down", which makes the value negative.
    EXPECT_LT(GetKeyState(int(VK_SHIFT)), 0);
}

TEST_F(WindowQueueTest, MessageBoxesAnswerAsScriptedElseTheDefault) {
    foundation::start_log();
    Windows().AnswerMessageBox(IDNO);
    EXPECT_EQ(MessageBoxA(hwnd_, "q", "c", MB_YESNO), IDNO);
    // The scripted answer was used up by the first box. This one falls to its default, the second
    // button, and the next to the first.
    EXPECT_EQ(MessageBoxA(hwnd_, "q", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "q", "c", MB_YESNO), IDYES);
    auto boxes = Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].owner, hwnd_);
    EXPECT_EQ(boxes[2].text, "q");
    // The answers nobody gave are logged by name; a person's answer is not.
    const std::string log = testsupport::LogText();
    const std::string no = "MessageBox \"c\": nobody can answer; answered No\n";
    const std::string yes = "MessageBox \"c\": nobody can answer; answered Yes\n";
    EXPECT_NE(log.find(no), std::string::npos) << log;
    EXPECT_LT(log.find(no), log.find(yes)) << log;
    EXPECT_EQ(log.find("answered", log.find(yes) + yes.size()), std::string::npos) << log;
    // The first "answered" in the log has to be the one inside the No line, so the scripted box
    // before it wrote none.
    EXPECT_EQ(log.find("answered"), log.find(no) + no.find("answered")) << log;
}

TEST_F(WindowQueueTest, ConsentIsGivenOnlyByAPerson) {
    // Nobody answers: the default "Yes" does not stand for consent.
    EXPECT_EQ(AskConsentA(nullptr, "q", "c", MB_YESNO), IDNO);
    EXPECT_EQ(AskConsentA(nullptr, "q", "c", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(AskConsentA(nullptr, "q", "c", MB_OKCANCEL), IDCANCEL);
    // A person's answer stands, either way.
    Windows().AnswerMessageBox(IDYES);
    EXPECT_EQ(AskConsentA(nullptr, "q", "c", MB_YESNO), IDYES);
    Windows().AnswerMessageBox(IDNO);
    EXPECT_EQ(AskConsentA(nullptr, "q", "c", MB_YESNO), IDNO);
    // Questions that nobody answers are recorded as boxes too: three of those and two answered
    // ones.
    EXPECT_EQ(Windows().message_boxes().size(), 5u);
}

TEST(MessageBoxDefaults, DefaultButtonByTypeAndDefButton) {
    // The icon bits do not affect the choice. A default position beyond the last button falls back
    // to the last: the third button of a Yes/No box gives No.
    struct { UINT type; int expected; } cases[] = {
        {MB_OK, IDOK}, {MB_OKCANCEL, IDOK}, {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES}, {MB_YESNO | MB_DEFBUTTON2, IDNO}, {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY}, {MB_RETRYCANCEL, IDRETRY},
        {MB_ICONERROR | MB_OK, IDOK}, {MB_YESNO | MB_DEFBUTTON3, IDNO},
    };
    for (auto& c : cases) EXPECT_EQ(MessageBoxDefaultButton(c.type), c.expected) << std::hex << c.type;
}

TEST_F(WindowQueueTest, ScreenSizeAndSecondInstance) {
    Windows().SetScreenSize(1280, 800);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 800);
    EXPECT_EQ(FindWindowA("rec", "title"), hwnd_);
    EXPECT_EQ(FindWindowA("other", nullptr), nullptr);
    Windows().SetOtherInstance(true);
    // A null title leaves the class name alone to decide. Just before, the same search found
    // nothing.
    EXPECT_NE(FindWindowA("other", nullptr), nullptr);
}

TEST_F(WindowQueueTest, TerminationRequestBecomesOneMessageToTheTarget) {
    RaiseTerminationRequest();
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // no target yet: it waits
    SetTerminationTarget(hwnd_, WM_USER + 10);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER + 10);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace

namespace {

// The mouse capture belongs to one existing window at a time: setting it
// returns the holder before, releasing and destroying the holder end it, and
// the backend is told only on a change.
TEST_F(WindowQueueTest, TheMouseCaptureHasOneHolderAndEndsWithIt) {
    // The log already holds the calls made by SetUp; they are cut off before counting.
    const size_t before = Windows().calls().size();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SetCapture(reinterpret_cast<HWND>(0x4321)), nullptr);  // no such window
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SetCapture(hwnd_), nullptr);
    EXPECT_EQ(SetCapture(hwnd_), hwnd_);
    EXPECT_EQ(GetCapture(), hwnd_);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(ReleaseCapture());  // nothing held: no change
    SetCapture(hwnd_);
    DestroyWindow(hwnd_);
    EXPECT_EQ(GetCapture(), nullptr);
    std::vector<std::string> calls = Windows().calls();
    calls.erase(calls.begin(), calls.begin() + std::ptrdiff_t(before));
    // Of the four SetCapture calls, the bad handle and the repeat by the holder are not passed on.
    // Likewise the release with nothing held is not, and the end of the capture through
    // DestroyWindow adds no ReleaseCapture entry.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetCapture"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ReleaseCapture"), 1);
}

}  // namespace
