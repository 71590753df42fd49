// What the input objects read of the system: the window focus, the mouse
// metrics, the keyboard repeat settings and the mouse buttons right now; and
// the raw mouse registration, which the input system may refuse. The real
// system is the input backend's; tests install the fake one.
#pragma once
#include "platform/win32/rawinput.h"
#include "platform/win32/types.h"

namespace win {

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size);

// System values the input objects read.
struct InputSystemInfo {
    int mouseButtons = 5;        // SM_CMOUSEBUTTONS
    bool mouseWheel = true;      // SM_MOUSEWHEELPRESENT
    bool swapButtons = false;    // SM_SWAPBUTTON
    int keyboardDelay = 1;       // SPI_GETKEYBOARDDELAY, 0..3
    int keyboardSpeed = 31;      // SPI_GETKEYBOARDSPEED, 0..31
};
InputSystemInfo GetInputSystemInfo();
// Whether window is the active window of the program (true for a null window
// when the program has the focus).
bool IsInputWindowActive(HWND window);
// GetAsyncKeyState for the five mouse buttons (virtual keys 1, 2, 4, 5, 6):
// bit 15 set while down.
SHORT GetAsyncMouseButtonState(int vk);

namespace backend {

struct InputSystem {
    virtual ~InputSystem() = default;
    virtual InputSystemInfo Info() = 0;
    virtual bool WindowActive(HWND window) = 0;
    virtual bool MouseButtonDown(int vk) = 0;
    // false when the system refuses the registration (the fake can).
    virtual bool AllowRawInputRegistration() { return true; }
};

InputSystem& input_system();
void set_input_system(InputSystem* s);  // nullptr restores the real backend
InputSystem& real_input_system();

}  // namespace backend
}  // namespace win
