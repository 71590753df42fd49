#include "platform/win32/termination.h"

#include <dirent.h>
#include <semaphore.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/window.h"

namespace win {
namespace {

std::atomic<int> g_term_signals{0};
std::atomic<bool> g_term_posted{false};
std::atomic<HWND> g_term_target{nullptr};
std::atomic<UINT> g_term_message{0};

// The watchdog: woken by the first signal.
sem_t g_watch_wake;
std::atomic<bool> g_watch_running{false};
std::atomic<int> g_watch_signal{0};
std::atomic<void (*)(const char*)> g_watch_report{nullptr};
int g_take_ms = kTerminationTakeMs;
int g_shut_down_ms = kTerminationShutDownMs;

// The program file of a process ("" when it cannot be read).
std::string ProcessImage(const char* exe_link) {
    char buffer[4096];
    ssize_t n = ::readlink(exe_link, buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// Sends `sig` to every child process of this process that runs this
// program's own image: a fork that did not start another program (the
// window system shows a message box in one). Programs it started (a browser
// through the desktop's handler, a helper tool) are left alone.
void EndChildProcesses(int sig) {
    const std::string self = ProcessImage("/proc/self/exe");
    if (self.empty()) return;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return;
    while (dirent* t = ::readdir(tasks)) {
        if (t->d_name[0] == '.') continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/self/task/%s/children", t->d_name);
        FILE* f = std::fopen(path, "r");
        if (!f) continue;
        long pid = 0;
        while (std::fscanf(f, "%ld", &pid) == 1) {
            char exe[64];
            std::snprintf(exe, sizeof exe, "/proc/%ld/exe", pid);
            if (pid > 1 && ProcessImage(exe) == self) ::kill(pid_t(pid), sig);
        }
        std::fclose(f);
    }
    ::closedir(tasks);
}

// Says why through the report (given a second, since it may wait for what
// the stuck thread holds), else on standard error, and ends the process
// with the status, running nothing of the shut-down.
[[noreturn]] void EndWithReport(const char* reason, int status) {
    std::atomic<bool> reported{false};
    if (auto report = g_watch_report.load()) {
        std::thread([report, reason, &reported] {
            report(reason);
            reported.store(true);
        }).detach();
        for (int i = 0; i < 100 && !reported.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!reported.load()) {
        char line[300];
        std::snprintf(line, sizeof line, "%s\n", reason);
        if (::write(STDERR_FILENO, line, std::strlen(line)) < 0) {
            // Nothing more to say it with.
        }
    }
    ::_exit(status);
}

void Watch() {
    while (::sem_wait(&g_watch_wake) != 0) {
    }
    const int sig = g_watch_signal.load();
    // A child of the program (a message box's process, a helper it started)
    // does not outlive the request to end.
    EndChildProcesses(SIGTERM);
    const auto signalled = std::chrono::steady_clock::now();
    const auto waited = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled)
            .count();
    };
    while (!g_term_posted.load() && waited() < g_take_ms) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char reason[200];
    if (!g_term_posted.load()) {
        std::snprintf(reason, sizeof reason,
                      "The program did not take the termination signal within %d ms (its main thread is stuck); "
                      "it ends now",
                      g_take_ms);
        EndWithReport(reason, 128 + sig);
    }
    while (waited() < g_take_ms + g_shut_down_ms) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::snprintf(reason, sizeof reason,
                  "The shut-down did not end within %d ms of the termination signal (its main thread is stuck); "
                  "the program ends now",
                  g_shut_down_ms);
    EndWithReport(reason, 128 + sig);
}

// Only async-signal-safe work here: count, wake the watchdog on the first
// signal, and on the second end.
void TermHandler(int sig) {
    int n = g_term_signals.fetch_add(1) + 1;
    if (n == 1 && g_watch_running.load()) {
        g_watch_signal.store(sig);
        ::sem_post(&g_watch_wake);
    }
    if (n > 1) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
    }
}

}  // namespace

void InstallTerminationSignals(int take_ms, int shut_down_ms) {
    if (!g_watch_running.load() && ::sem_init(&g_watch_wake, 0, 0) == 0) {
        g_take_ms = take_ms;
        g_shut_down_ms = shut_down_ms;
        std::thread(Watch).detach();
        g_watch_running.store(true);
    }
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

void SetTerminationWatchdogReport(void (*report)(const char* reason)) { g_watch_report.store(report); }

void EndForLostDisplay(const char* reason) { EndWithReport(reason, 1); }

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
