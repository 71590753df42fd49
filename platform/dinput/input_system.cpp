#include "platform/dinput/input_system.h"

#include <atomic>

#include "platform/win32/results.h"

namespace win {

namespace backend {
namespace {
std::atomic<InputSystem*> g_system{nullptr};
}  // namespace

InputSystem& input_system() {
    InputSystem* s = g_system.load(std::memory_order_acquire);
    return s ? *s : real_input_system();
}
void set_input_system(InputSystem* s) { g_system.store(s, std::memory_order_release); }

}  // namespace backend

BOOL RegisterRawInputDevices(const RAWINPUTDEVICE* devices, UINT count, UINT size) {
    if (!devices || count == 0 || size != sizeof(RAWINPUTDEVICE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (UINT i = 0; i < count; ++i) {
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
