#include "platform/win32/debug.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/text.h"

namespace win {
namespace {
std::atomic<bool> g_enabled{[] {
    const char* v = std::getenv("ORVEN4_QUIET");
    return !(v && *v && *v != '0');
}()};
std::atomic<LogSink> g_sink{nullptr};
}  // namespace

void SetDebugOutputEnabled(bool on) { g_enabled = on; }

void OutputDebugStringA(LPCSTR text) {
    if (!text || !*text || !g_enabled) return;
    std::string utf8 = text::Cp932ToUtf8(text);
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8)
        if (c != '\r') out += c;
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void SetLogSink(LogSink sink) { g_sink.store(sink); }

}  // namespace win

void log_vprintf(const char* format, va_list args) {
    char buf[4096];
    int n = std::vsnprintf(buf, 4092, format ? format : "", args);
    size_t len = n < 0 ? 0 : std::min<size_t>(size_t(n), 4091);
    buf[len] = '\r';
    buf[len + 1] = '\n';
    buf[len + 2] = '\0';
    if (win::LogSink sink = win::g_sink.load()) {
        sink(buf);
    } else {
        win::OutputDebugStringA(buf);
    }
}

void log_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_vprintf(format, args);
    va_end(args);
}
