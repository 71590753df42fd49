/*
 * Rejects bad arguments, then forwards each pad query to the installed XInput backend, which
 * therefore sees only ports 0 to 3 and a non-null output. Rejected calls leave the caller's
 * structure untouched.
 */
#include "platform/dinput/xinput.h"

#include <atomic>

#include "platform/dinput/dinput.h"
#include "platform/win32/backend_switch.h"

namespace win {

namespace backend {
namespace {
BackendSwitch<XInput, real_xinput> g_xinput;
}
XInput& xinput() { return g_xinput.get(); }
void set_xinput(XInput* x) { g_xinput.set(x); }
}  // namespace backend

DWORD XInputGetState(DWORD user, XINPUT_STATE* state) {
    RegisterDInputResultNames();
    if (user >= XUSER_MAX_COUNT || !state) return ERROR_BAD_ARGUMENTS;
    return backend::xinput().GetState(user, state);
}

DWORD XInputGetCapabilities(DWORD user, DWORD flags, XINPUT_CAPABILITIES* caps) {
    RegisterDInputResultNames();
    // Flags may be 0 or XINPUT_FLAG_GAMEPAD; a further bit fails.
    if (user >= XUSER_MAX_COUNT || !caps || (flags & ~XINPUT_FLAG_GAMEPAD)) return ERROR_BAD_ARGUMENTS;
    return backend::xinput().GetCapabilities(user, flags, caps);
}

}  // namespace win
