#include "platform/dinput/xinput.h"

#include <atomic>

#include "platform/dinput/dinput.h"

namespace win {

namespace backend {
namespace {
std::atomic<XInput*> g_xinput{nullptr};
}
XInput& xinput() {
    XInput* x = g_xinput.load(std::memory_order_acquire);
    return x ? *x : real_xinput();
}
void set_xinput(XInput* x) { g_xinput.store(x, std::memory_order_release); }
}  // namespace backend

DWORD XInputGetState(DWORD user, XINPUT_STATE* state) {
    RegisterDInputResultNames();
    if (user >= XUSER_MAX_COUNT || !state) return ERROR_BAD_ARGUMENTS;
    return backend::xinput().GetState(user, state);
}

DWORD XInputGetCapabilities(DWORD user, DWORD flags, XINPUT_CAPABILITIES* caps) {
    RegisterDInputResultNames();
    if (user >= XUSER_MAX_COUNT || !caps || (flags & ~XINPUT_FLAG_GAMEPAD)) return ERROR_BAD_ARGUMENTS;
    return backend::xinput().GetCapabilities(user, flags, caps);
}

}  // namespace win
