/*
 * Reads the system pointer, falling back to INT32_MIN twice when the main window is inactive or
 * the read fails.
 */
#include "ui/pointer.h"

#include <cstdint>

#include "shell/shell_state.h"
#include "shell/small_services.h"

namespace ui {

POINT PointerPosition() {
    POINT p{INT32_MIN, INT32_MIN};
    if (!shell::IsMainWindowActive()) return p;
    POINT c{};
    if (!GetCursorPos(&c)) return p;
    if (shell::shell_state().windowed) ScreenToClient(shell::shell_state().main_window, &c);
    return c;
}

}  // namespace ui
