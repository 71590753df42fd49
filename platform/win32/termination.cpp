#include "platform/win32/termination.h"

#include <atomic>
#include <csignal>

#include "platform/win32/window.h"

namespace win {
namespace {

std::atomic<int> g_term_signals{0};
std::atomic<bool> g_term_posted{false};
std::atomic<HWND> g_term_target{nullptr};
std::atomic<UINT> g_term_message{0};

// Only async-signal-safe work here: count, and on the second signal end.
void TermHandler(int sig) {
    int n = g_term_signals.fetch_add(1) + 1;
    if (n > 1) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
}

}  // namespace

void InstallTerminationSignals() {
    struct sigaction sa {};
    sa.sa_handler = TermHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

void SetTerminationTarget(HWND target, UINT message) {
    g_term_message.store(message);
    g_term_target.store(target);
    if (target) window_detail::PostPendingTermination();
}

void RaiseTerminationRequest() { g_term_signals.fetch_add(1); }

namespace window_detail {

bool TerminationRequested() { return g_term_signals.load() > 0; }

// A termination signal becomes one posted message to its target.
void PostPendingTermination() {
    if (g_term_signals.load() == 0 || g_term_posted.load()) return;
    HWND target = g_term_target.load();
    if (!target) return;
    if (g_term_posted.exchange(true)) return;
    PostMessageA(target, g_term_message.load(), 0, 0);
}

void ForgetTerminationTarget(HWND hwnd) {
    HWND expected = hwnd;
    g_term_target.compare_exchange_strong(expected, nullptr);
}

void ResetTerminationForTests() {
    g_term_signals.store(0);
    g_term_posted.store(false);
    g_term_target.store(nullptr);
    g_term_message.store(0);
}

}  // namespace window_detail
}  // namespace win
