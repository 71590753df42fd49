#include "platform/win32/debug.h"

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
}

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

}  // namespace win
