#include "foundation/system/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/win32/windows.h"

namespace {

std::atomic<int> g_logging{1};
bool g_truncate_pending = true;
std::string g_log_path;
std::mutex g_path_lock;

std::recursive_mutex& writer_lock() {
    static std::recursive_mutex m;
    return m;
}

// Path key 5 is the user folder: Documents\Quellmoor\orven4.
std::string compute_log_path() {
    return win::backend::files().RootFolder(win::backend::Root::Documents) + "\\Quellmoor\\orven4\\orven4.log";
}

}  // namespace

const char* get_log_path() {
    std::lock_guard<std::mutex> g(g_path_lock);
    if (g_log_path.empty()) g_log_path = compute_log_path();
    return g_log_path.c_str();
}

int is_logging_enabled() { return g_logging.load(); }

int set_logging_enabled(int on) {
    g_logging.store(on);
    return on;
}

void append_log_file(const char* text) {
    if (!text || !*text) return;
    OutputDebugStringA(text);
    HANDLE h = CreateFileA(get_log_path(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(h, text, DWORD(std::strlen(text)), &written, nullptr);
    CloseHandle(h);
}

void append_to_log(const char* text) {
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    if (g_truncate_pending) {
        HANDLE h = CreateFileA(get_log_path(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        g_truncate_pending = false;
    }
    append_log_file(text);
}

void log_printf(const char* format, ...) {
    if (!g_logging.load()) return;
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, 4092, format ? format : "", ap);
    va_end(ap);
    size_t len = n < 0 ? 0 : std::min<size_t>(size_t(n), 4091);
    buf[len] = '\r';
    buf[len + 1] = '\n';
    buf[len + 2] = '\0';
    append_to_log(buf);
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

namespace foundation::log_detail {
void reset_for_tests() {
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    g_truncate_pending = true;
    std::lock_guard<std::mutex> p(g_path_lock);
    g_log_path.clear();
    g_logging.store(1);
}
}  // namespace foundation::log_detail
