// The player's keyboard, mouse and pad input turned into changes of the
// field camera (the camera record of the shared scene settings) and into
// walking directions on the ground plane, and the input tests that decide
// whether the player is idle. Angles are radians; the camera's heading is
// taken from the device's view matrix.
#pragma once
#include <optional>
#include <utility>

#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace field {

// Each returns whether the field camera's record changed.
// Arrows turn (pitch 25 degrees, yaw 90 degrees per second) with `rotate`;
// Page Up / Page Down move nearer / farther by 100 per second with `zoom`.
bool KeyboardCamera(double elapsed, bool rotate, bool zoom);
// Dragging with the right button turns, with the middle button (or left and
// right together) zooms; wheel notches zoom by 5 each at 100 per second.
bool MouseCamera(double elapsed, bool rotate, bool zoom);
// Forgets a drag and any pending wheel zoom (tests, mode changes).
void ResetMouseCamera();

// The ground direction (unit, y = 0) in which `screen` (1024x576 virtual
// screen) lies as seen from the world point.
D3DXVECTOR3 GroundDirectionToPoint(const D3DXVECTOR3& world, const POINT& screen);
// The same toward the cursor.
D3DXVECTOR3 GroundDirectionToCursor(const D3DXVECTOR3& world);
// The screen angle from the world point's projection to the cursor:
// atan2(cursor y - point y, cursor x - point x), both in the 1024x576
// virtual screen (y down); none without a window, a device or a cursor.
std::optional<float> ScreenAngleToCursor(const D3DXVECTOR3& world);
// A stick or key direction (x right, y down, +-1000) as a ground direction;
// none when both are 0.
std::optional<D3DXVECTOR3> StickDirection(int x, int y);
// The pad's first two axes (zeroed inside 500) plus the arrows and, with
// `numpad`, the keypad, each adding +-1000; none when both sums are 0.
std::optional<std::pair<int, int>> ReadDirectionInput(bool numpad);

bool IsShiftHeld();
bool IsAltHeld();
bool IsCtrlHeld();
bool IsMouseIdle();
bool IsKeyboardIdle();
bool IsPadIdle();
bool IsInputIdle();
bool IsPadButtonHeld(int index);

}  // namespace field
