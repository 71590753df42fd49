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

std::string LogTextForDisplay(std::string_view cp932) {
    // Most lines are plain ASCII, which reads the same in both encodings.
    bool ascii = std::all_of(cp932.begin(), cp932.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string utf8 = ascii ? std::string(cp932) : text::Cp932ToUtf8(cp932);
    utf8.erase(std::remove(utf8.begin(), utf8.end(), '\r'), utf8.end());
    return utf8;
}

void OutputDebugTextUtf8(std::string_view utf8) {
    if (utf8.empty() || !g_enabled) return;
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}

void OutputDebugStringA(LPCSTR text) {
    if (!text || !*text || !g_enabled) return;
    OutputDebugTextUtf8(LogTextForDisplay(text));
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
