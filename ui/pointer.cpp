#include "ui/pointer.h"

#include <cstdint>

#include "shell/shell_state.h"

namespace ui {

bool IsMainWindowActive() {
    HWND main = shell::shell_state().main_window;
    return main && GetActiveWindow() == main;
}

POINT PointerPosition() {
    POINT p{INT32_MIN, INT32_MIN};
    if (!IsMainWindowActive()) return p;
    POINT c{};
    if (!GetCursorPos(&c)) return p;
    if (shell::shell_state().windowed) ScreenToClient(shell::shell_state().main_window, &c);
    return c;
}

}  // namespace ui
