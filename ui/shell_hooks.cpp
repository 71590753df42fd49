/*
 * Passes cursor requests to a single table of optional hooks, doing nothing where a hook is unset,
 * and reads the pointer for the main window.
 */
#include "ui/shell_hooks.h"

#include <cstdint>

#include "shell/shell_state.h"

namespace ui {

ShellHooks& shell_hooks() {
    static ShellHooks hooks;
    return hooks;
}

void SetCursorShape(int shape) {
    if (shell_hooks().set_cursor_shape) shell_hooks().set_cursor_shape(shape);
}

void SetCursorMoveTarget(int x, int y) {
    if (shell_hooks().set_cursor_move_target) shell_hooks().set_cursor_move_target(x, y);
}

bool IsMainWindowActive() {
    HWND main = shell::shell_state().main_window;
    // Without the null test, a missing main window would equal the null GetActiveWindow returns
    // when nothing is active.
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
