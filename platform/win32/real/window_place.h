// Where a window goes on the screen once the window manager's frame around it
// is known: the frame (title bar and borders) and the window inside it lie
// wholly in the work area (the screen less its panels) wherever they fit.
#pragma once
#include "platform/win32/types.h"

namespace win::backend {

// The frame's thickness on each side of a window (title bar on top).
struct FrameExtents {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The top left of the window (its inside, as the program places it) nearest
// to `wanted` for which the window and its frame lie inside `work_area`; on a
// side where they do not fit, the frame's top or left edge is at the work
// area's.
POINT PlaceInWorkArea(const RECT& wanted, const FrameExtents& frame, const RECT& work_area);

}  // namespace win::backend
