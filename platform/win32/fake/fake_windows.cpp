/*
 * Stands in for the native window layer with plain queues, flags and lists under one recursive
 * lock. A test fills the script side (injected messages, answers, failure flags), the window code
 * takes from it through Pump, Wait and MessageBox, and the test then reads back what was recorded.
 * Pump hands over what is queued, while Wait is meant for an empty queue: it is where virtual time
 * moves and where an idle queue can end in a quit message. Reset empties the queues and records so
 * that one test doesn't see the leftovers of another.
 */
#include "platform/win32/fake/fake_windows.h"

#include "platform/win32/fake/virtual_clock.h"

namespace platform::fake {

using namespace win;

void FakeWindows::Inject(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wp;
    m.lParam = lp;
    injected_.push_back(m);
}

void FakeWindows::AnswerMessageBox(int answer) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    answers_.push_back(answer);
}

void FakeWindows::SetScreenSize(int width, int height) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    screen_ = SIZE{width, height};
}

void FakeWindows::SetMonitors(std::vector<RECT> monitors) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    monitors_ = std::move(monitors);
}

void FakeWindows::SetWorkAreas(std::vector<RECT> areas) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    work_areas_ = std::move(areas);
}

std::vector<RECT> FakeWindows::WorkAreas() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Falls back in two steps: no work areas gives the monitors, and no monitors gives the screen.
    // Monitors takes the lock again while it is held here, which needs the mutex to be recursive.
    if (work_areas_.empty()) return Monitors();
    return work_areas_;
}

std::vector<RECT> FakeWindows::Monitors() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // After Reset this is one display of {0, 0, 1920, 1080}. SetScreenSize shows up here only as
    // long as no monitors are set.
    if (monitors_.empty()) return {RECT{0, 0, screen_.cx, screen_.cy}};
    return monitors_;
}

void FakeWindows::SetOtherInstance(bool running) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    other_instance_ = running;
}

void FakeWindows::SetNativeCreateFails(bool fails) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    create_fails_ = fails;
}

void FakeWindows::SetQuitWhenIdle(bool on) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    quit_when_idle_ = on;
}

void FakeWindows::OnIdle(std::function<void()> f) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    on_idle_ = std::move(f);
}

// Returns a copy made under the lock, as the other list getters do, so the caller's list doesn't
// change when more is recorded.
std::vector<FakeWindows::Box> FakeWindows::message_boxes() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return boxes_;
}

std::vector<MSG> FakeWindows::posted() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return posted_;
}

std::vector<std::string> FakeWindows::calls() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return calls_;
}

std::vector<win::TestInputEvent> FakeWindows::fed_input() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return fed_;
}

// Goes to its own list and not to injected_, so Pump doesn't deliver it as a message.
bool FakeWindows::FeedInput(HWND, const win::TestInputEvent& event) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    fed_.push_back(event);
    return true;
}

int FakeWindows::idle_quits() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return idle_quits_;
}

// The values set here repeat the member initialisers in the class; a change to a default has to be
// made in both places.
void FakeWindows::Reset() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    injected_.clear();
    answers_.clear();
    boxes_.clear();
    posted_.clear();
    calls_.clear();
    fed_.clear();
    on_idle_ = nullptr;
    screen_ = SIZE{1920, 1080};
    monitors_.clear();
    work_areas_.clear();
    other_instance_ = create_fails_ = false;
    quit_when_idle_ = true;
    idle_quits_ = 0;
    tray_available_ = true;
    tray_icon_ = 0;
    tray_tip_.clear();
}

void FakeWindows::SetTrayAvailable(bool available) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    tray_available_ = available;
}

int FakeWindows::tray_icon() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return tray_icon_;
}

std::string FakeWindows::tray_tip() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return tray_tip_;
}

bool FakeWindows::TrayIcon(DWORD message, HWND, UINT, int icon_resource, const std::string& tip) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!tray_available_) return false;
    // 2 deletes, 0 adds and any other value modifies.
    if (message == 2) {
        if (!tray_icon_) return false;
        calls_.push_back("Tray delete");
        tray_icon_ = 0;
        tray_tip_.clear();
        return true;
    }
    // The two sides are equal exactly in the refused cases: adding (true) while icon 5 is shown
    // (true), and modifying (false) while none is shown (false). A refused call leaves no record.
    if ((message == 0) == (tray_icon_ != 0)) return false;  // add twice, or change a missing one
    calls_.push_back(std::string(message == 0 ? "Tray add " : "Tray modify ") + std::to_string(icon_resource));
    tray_icon_ = icon_resource;
    tray_tip_ = tip;
    return true;
}

bool FakeWindows::CreateNativeWindow(HWND, const std::string&, const RECT&, DWORD, DWORD) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Only the scripted flag decides the result; the arguments are ignored and nothing is
    // recorded.
    return !create_fails_;
}

void FakeWindows::DestroyNativeWindow(HWND) {}
void FakeWindows::ShowNativeWindow(HWND, int) {}

void FakeWindows::SetNativeSizeLimits(win::HWND, win::SIZE min, win::SIZE max) {
    NoteCall("SizeLimits " + std::to_string(min.cx) + "x" + std::to_string(min.cy) + "-" + std::to_string(max.cx) +
             "x" + std::to_string(max.cy));
}

void FakeWindows::SetNativeTitle(HWND, const std::string& title) { NoteCall("SetWindowTextA " + title); }

void FakeWindows::SetNativeRect(HWND, const RECT&) {}

// Appends in the order of injection, keeps what out already holds, and empties the queue in one
// call.
void FakeWindows::Pump(std::vector<MSG>& out) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    while (!injected_.empty()) {
        out.push_back(injected_.front());
        injected_.pop_front();
    }
}

void FakeWindows::Wait(DWORD ms) {
    std::function<void()> idle;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (!injected_.empty()) return;
        // Copied so that the callback runs without the lock: other threads can inject meanwhile,
        // and a callback that calls OnIdle doesn't destroy the function being run.
        idle = on_idle_;
    }
    if (idle) {
        idle();
        std::lock_guard<std::recursive_mutex> g(lock_);
        // A message injected by the callback ends the wait at once, before the clock moves.
        if (!injected_.empty()) return;
    }
    if (ms != INFINITE) {
        // Widened before multiplying: 5000 ms is 5,000,000,000 ns, more than 32 bits hold. No real
        // time passes.
        Clock().Advance(int64_t(ms) * 1000000LL);
        return;
    }
    bool quit;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        quit = quit_when_idle_;
        if (quit) ++idle_quits_;
    }
    // Called after the lock is released, so the queue code isn't entered with it held. With the
    // idle quit off, an endless wait simply returns.
    if (quit) PostQuitMessage(0);
}

SIZE FakeWindows::ScreenSize() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return screen_;
}

int FakeWindows::MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type,
                            bool& by_person) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    int answer = MessageBoxDefaultButton(type);
    // Has to be read before the pop below, which may empty the list.
    by_person = !answers_.empty();
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    boxes_.push_back(Box{owner, text, caption, type, answer});
    return answer;
}

bool FakeWindows::OtherInstanceRunning(const std::string&) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return other_instance_;
}

void FakeWindows::NotePosted(const MSG& msg) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    posted_.push_back(msg);
}

void FakeWindows::NoteCall(const std::string& call) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    calls_.push_back(call);
}

FakeWindows& Windows() {
    // Built on first use and shared by all callers, so its state lasts until Reset.
    static FakeWindows w;
    return w;
}

}  // namespace platform::fake
