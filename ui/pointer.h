// The system pointer as the window toolkit reads it.
#pragma once
#include "platform/win32/windows.h"

namespace ui {

// The pointer in the main window's client coordinates (screen coordinates in
// full screen); both INT32_MIN while the main window is not active, so that
// it lies outside every window.
POINT PointerPosition();

}  // namespace ui
