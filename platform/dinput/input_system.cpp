/*
 * Answers the program's questions about window focus, mouse buttons and system values from
 * whichever input backend is current, and screens raw mouse registration. A request must pass the
 * argument checks, then get the backend's consent, and only then is the registered flag changed.
 * Removal skips the consent step.
 */
#include "platform/dinput/input_system.h"

#include "platform/win32/backend_switch.h"

#include "platform/win32/results.h"

namespace win {

namespace backend {
namespace {
BackendSwitch<InputSystem, real_input_system> g_system;
}  // namespace

InputSystem& input_system() { return g_system.get(); }
void set_input_system(InputSystem* s) { g_system.set(s); }

}  // namespace backend

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size) {
    if (!devices || count == 0 || size != sizeof(RAWINPUTDEVICE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (UINT i = 0; i < count; ++i) {
        // One entry for another device rejects the whole array before anything changes: only usage
        // page 1, usage 2, the generic desktop mouse, is accepted.
        if (devices[i].usUsagePage != 1 || devices[i].usUsage != 2) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }
    bool remove = false;
    for (UINT i = 0; i < count; ++i) remove = (devices[i].dwFlags & RIDEV_REMOVE) != 0;
    if (!remove && !backend::input_system().AllowRawInputRegistration()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    backend::SetRawMouseRegistered(!remove);
    return TRUE;
}

InputSystemInfo GetInputSystemInfo() { return backend::input_system().Info(); }
bool IsInputWindowActive(HWND window) { return backend::input_system().WindowActive(window); }
SHORT GetAsyncMouseButtonState(int vk) {
    return backend::input_system().MouseButtonDown(vk) ? SHORT(0x8000) : SHORT(0);
}

}  // namespace win
