#include "foundation/system/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/files/path_keys.h"
#include "platform/win32/windows.h"

namespace {

std::atomic<int> g_logging{1};
bool g_truncate_pending = true;
bool g_holding = false;
bool g_detached = false;  // a second instance: nothing reaches the file
std::string g_held;
// Start-up lines are few; a runaway start cannot grow the buffer without end.
constexpr size_t kMaxHeldBytes = 1u << 20;
std::string g_log_path;
bool g_log_path_made = false;
std::mutex g_path_lock;
thread_local bool t_making_path = false;

std::recursive_mutex& writer_lock() {
    static std::recursive_mutex m;
    return m;
}

// "orven4.log" in the user folder (path key 5). A line logged while the path
// is being made reaches only the debugger output.
std::string compute_log_path() {
    char name[64];
    std::snprintf(name, sizeof name, "%s.log", "orven4");
    t_making_path = true;
    std::string path = make_path(5, name);
    t_making_path = false;
    return path;
}

// The platform layers' log lines come here.
[[maybe_unused]] const bool g_sink_installed = (win::SetLogSink(&log_write), true);

}  // namespace

const char* get_log_path() {
    if (t_making_path) return "";
    std::lock_guard<std::mutex> g(g_path_lock);
    if (!g_log_path_made) {
        g_log_path = compute_log_path();
        g_log_path_made = true;
    }
    return g_log_path.c_str();
}

int is_logging_enabled() { return g_logging.load(); }

int set_logging_enabled(int on) {
    g_logging.store(on);
    return on;
}

namespace {
void write_log_file(const char* text) {
    const char* path = get_log_path();
    if (!*path) return;
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(h, text, DWORD(std::strlen(text)), &written, nullptr);
    CloseHandle(h);
}

// Starts the file of this run (under the writer lock).
void empty_log_file() {
    const char* path = get_log_path();
    HANDLE h = *path ? CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr)
                     : INVALID_HANDLE_VALUE;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    g_truncate_pending = false;
}
}  // namespace

void append_log_file(const char* text) {
    if (!text || !*text) return;
    OutputDebugStringA(text);
    if (!g_detached) write_log_file(text);
}

void append_to_log(const char* text) {
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    if (g_holding || g_detached) {
        if (!text || !*text) return;
        OutputDebugStringA(text);
        if (g_holding && g_held.size() + std::strlen(text) <= kMaxHeldBytes) g_held += text;
        return;
    }
    if (g_truncate_pending && !t_making_path) empty_log_file();
    append_log_file(text);
}

void log_printf_raw(const char* format, ...) {
    if (!g_logging.load()) return;
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format ? format : "", ap);
    va_end(ap);
    if (n <= 0) return;
    append_to_log(buf);
}

void log_write(const char* text) {
    if (g_logging.load()) append_to_log(text);
}

namespace foundation {

void hold_log_lines() {
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    g_holding = true;
}

void start_log() {
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    g_holding = false;
    if (*get_log_path()) MakeSureDirectoryPathExists(get_log_path());
    empty_log_file();
    // The kept lines were copied to the debugger output when they came.
    if (!g_held.empty()) write_log_file(g_held.c_str());
    g_held.clear();
}

void drop_held_log_lines() {
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    g_holding = false;
    g_held.clear();
    g_detached = true;  // nothing of this run goes to the file
}

}  // namespace foundation

namespace foundation::log_detail {
void reset_for_tests() {
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    g_holding = false;
    g_detached = false;
    g_held.clear();
    g_truncate_pending = true;
    std::lock_guard<std::mutex> p(g_path_lock);
    g_log_path.clear();
    g_log_path_made = false;
    g_logging.store(1);
}
}  // namespace foundation::log_detail
