// The fake window backend: scripted native events, recorded window calls,
// posted messages and message boxes, scripted answers, timers on the virtual clock.
#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/window.h"

namespace platform::fake {

class FakeWindows final : public win::backend::WindowSystem {
public:
    struct Box {
        win::HWND owner;
        std::string text, caption;  // CP932
        win::UINT type;
        int answer;
    };

    // A native event, read by the next Peek/Get as the real backend would translate it.
    void Inject(win::HWND hwnd, win::UINT message, win::WPARAM wp = 0, win::LPARAM lp = 0);
    // Answers for the next message boxes, in order; the default button otherwise.
    void AnswerMessageBox(int answer);
    void SetScreenSize(int width, int height);
    // Displays other than the screen (primary first); empty: the screen alone.
    void SetMonitors(std::vector<win::RECT> monitors);
    // The displays' work areas (as Monitors); empty: the displays whole.
    void SetWorkAreas(std::vector<win::RECT> areas);
    void SetOtherInstance(bool running);
    void SetNativeCreateFails(bool fails);
    // When a wait would block forever with nothing scripted, the queue gets
    // WM_QUIT (on by default), so that a test never hangs.
    void SetQuitWhenIdle(bool on);
    // Runs when the queue waits with nothing scripted, before the idle rule.
    void OnIdle(std::function<void()> f);

    // The input method composes text in a window until it is closed
    // (recorded as "CloseTextComposition").
    bool composition_open = false;
    bool TextCompositionOpen(win::HWND) override { return composition_open; }
    void CloseTextComposition(win::HWND) override {
        NoteCall("CloseTextComposition");
        composition_open = false;
    }

    std::vector<Box> message_boxes();
    std::vector<win::MSG> posted();
    std::vector<std::string> calls();
    // The scripted input events fed through FeedTestInput, oldest first.
    std::vector<win::TestInputEvent> fed_input();
    int idle_quits();
    // The notification area: present (default) or missing, and the icon
    // shown now (0: none) with its tip.
    void SetTrayAvailable(bool available);
    int tray_icon();
    std::string tray_tip();
    void Reset();

    bool CreateNativeWindow(win::HWND hwnd, const std::string& title, const win::RECT& rc, win::DWORD style,
                            win::DWORD ex_style) override;
    void DestroyNativeWindow(win::HWND hwnd) override;
    void ShowNativeWindow(win::HWND hwnd, int command) override;
    void SetNativeTitle(win::HWND hwnd, const std::string& title) override;
    void SetNativeRect(win::HWND hwnd, const win::RECT& rc) override;
    void Pump(std::vector<win::MSG>& out) override;
    void Wait(win::DWORD ms) override;
    void Wake() override {}
    win::SIZE ScreenSize() override;
    std::vector<win::RECT> Monitors() override;
    std::vector<win::RECT> WorkAreas() override;
    // A scripted answer stands for a person; without one nobody answers and the
    // default button stands.
    int MessageBox(win::HWND owner, const std::string& text, const std::string& caption, win::UINT type,
                   bool& by_person) override;
    bool OtherInstanceRunning(const std::string& class_name) override;
    void NotePosted(const win::MSG& msg) override;
    void NoteCall(const std::string& call) override;
    // Recorded as "SizeLimits MINWxMINH-MAXWxMAXH".
    void SetNativeSizeLimits(win::HWND hwnd, win::SIZE min, win::SIZE max) override;
    // Recorded only (fed_input): the real backend's translation is its own tests'.
    bool FeedInput(win::HWND hwnd, const win::TestInputEvent& event) override;
    // Recorded as "Tray add ICON", "Tray modify ICON", "Tray delete".
    bool TrayIcon(win::DWORD message, win::HWND hwnd, win::UINT id, int icon_resource,
                  const std::string& tip) override;

private:
    std::recursive_mutex lock_;
    std::deque<win::MSG> injected_;
    std::deque<int> answers_;
    std::vector<Box> boxes_;
    std::vector<win::MSG> posted_;
    std::vector<std::string> calls_;
    std::vector<win::TestInputEvent> fed_;
    std::function<void()> on_idle_;
    win::SIZE screen_{1920, 1080};
    std::vector<win::RECT> monitors_;
    std::vector<win::RECT> work_areas_;
    bool other_instance_ = false, create_fails_ = false, quit_when_idle_ = true;
    int idle_quits_ = 0;
    bool tray_available_ = true;
    int tray_icon_ = 0;
    std::string tray_tip_;
};

FakeWindows& Windows();

}  // namespace platform::fake
