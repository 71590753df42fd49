/*
 * Keeps a short rolling buffer of typed characters that is matched against words from its end, and
 * passes the window handle, pad flag and view geometry through the shared shell state.
 */
#include "shell/window_services.h"

#include <cstring>
#include <string>

#include "foundation/system/state_reset.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

inline constexpr size_t kTypedCapacity = 79;  // an 80-byte buffer with its terminator
std::string g_typed;

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

win::HWND main_window_handle() { return shell_state().main_window; }

void typed_word_append(char c) {
    // A full buffer of 79 drops 79 - 79 + 1 = 1 character, leaving room for the new one.
    if (g_typed.size() >= kTypedCapacity) g_typed.erase(0, g_typed.size() - kTypedCapacity + 1);
    g_typed.push_back(c);
}

bool typed_word_ends_with(const char* word, bool clear) {
    if (!word) {
        g_typed.clear();
        return false;
    }
    const size_t n = std::strlen(word);
    // A word longer than the buffer cannot match, and the tail pointer below would otherwise start
    // before the text.
    if (n > g_typed.size()) return false;
    const char* tail = g_typed.c_str() + (g_typed.size() - n);
    for (size_t i = 0; i < n; ++i)
        if (FoldAscii(tail[i]) != FoldAscii(word[i])) return false;
    if (clear) g_typed.clear();
    return true;
}

bool typed_word_entered(const char* word) { return typed_word_ends_with(word, true); }

bool is_pad_available() { return shell_state().pad_available != 0; }

void set_view_size(int width, int height) {
    ShellState& s = shell_state();
    s.view_scale = compute_view_scale(width, height);
    s.view_rect = compute_view_rect(width, height);
}

namespace {
void reset_window_services() { g_typed.clear(); }
const foundation::StateReset kWindowServicesReset("shell.window_services", foundation::kShellLayer, reset_window_services);
}  // namespace

}  // namespace shell
