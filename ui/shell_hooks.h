// Services of the application that the window toolkit calls: the software
// pointer's shape and its glide toward a point. The application installs them
// at start-up; without them the calls do nothing.
#pragma once
#include "platform/win32/windows.h"

namespace ui {

struct ShellHooks {
    // 0 while keys drive a cursor, 1 normally, 2 over a live part.
    void (*set_cursor_shape)(int shape) = nullptr;
    // The point the pointer glides toward each frame; x < 0 stops the glide.
    void (*set_cursor_move_target)(int x, int y) = nullptr;
};

ShellHooks& shell_hooks();

void SetCursorShape(int shape);
void SetCursorMoveTarget(int x, int y);

// True when the system's active window is the main window.
bool IsMainWindowActive();
// The pointer in the main window's client coordinates (screen coordinates in
// full screen); both INT32_MIN while the main window is not active.
POINT PointerPosition();

}  // namespace ui
