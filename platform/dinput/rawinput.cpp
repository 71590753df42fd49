/*
 * Keeps raw mouse records in a fixed ring and uses their sequence numbers as handles.
 * QueueRawMouse stores a record and returns its handle; GetRawInputData finds the slot again and
 * copies the record out, provided the slot has not been reused. Registration is a flag in the same
 * store, under the same mutex. Focus, button and system value queries go straight to the current
 * input backend.
 */
#include "platform/dinput/rawinput.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/win32/backend_switch.h"
#include "platform/win32/results.h"

namespace win {

namespace backend {
namespace {

BackendSwitch<InputSystem, real_input_system> g_system;

// A record stays readable until 256 newer ones have been queued: number 257 lands in slot 1 and
// displaces number 1.
constexpr size_t kRing = 256;

struct RawStore {
    std::mutex lock;
    bool mouseRegistered = false;
    // Starts at 1 so that the first handle is not null; 0 marks an empty slot.
    uint64_t next = 1;
    struct Slot {
        uint64_t seq = 0;
        RAWMOUSE mouse;
    } slots[kRing];
};

RawStore& store() {
    static RawStore s;
    return s;
}

}  // namespace

InputSystem& input_system() { return g_system.get(); }
void set_input_system(InputSystem* s) { g_system.set(s); }

bool RawMouseRegistered() {
    auto& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    return s.mouseRegistered;
}

HRAWINPUT QueueRawMouse(const RAWMOUSE& mouse) {
    auto& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    uint64_t seq = s.next++;
    auto& slot = s.slots[seq % kRing];
    slot.seq = seq;
    slot.mouse = mouse;
    return reinterpret_cast<HRAWINPUT>(uintptr_t(seq));
}

// The counter is left running, so a handle from before the reset cannot match a record queued
// after it.
void ResetRawInput() {
    auto& s = store();
    std::lock_guard<std::mutex> g(s.lock);
    s.mouseRegistered = false;
    for (auto& slot : s.slots) slot = {};
}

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
    auto& s = backend::store();
    std::lock_guard<std::mutex> g(s.lock);
    s.mouseRegistered = !remove;
    return TRUE;
}

UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize) {
    constexpr UINT kFail = UINT(-1);
    if (!size || headerSize != sizeof(RAWINPUTHEADER) || (command != RID_INPUT && command != RID_HEADER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return kFail;
    }
    RAWINPUT record;
    {
        auto& s = backend::store();
        std::lock_guard<std::mutex> g(s.lock);
        uint64_t seq = uint64_t(reinterpret_cast<uintptr_t>(input));
        const auto& slot = s.slots[seq % backend::kRing];
        // Number 0 needs its own test because it would match slot 0 while that is still empty. Any
        // other mismatch means the record was overwritten, reset or never queued.
        if (seq == 0 || slot.seq != seq) {
            SetLastError(ERROR_INVALID_HANDLE);
            return kFail;
        }
        record.header.dwType = RIM_TYPEMOUSE;
        record.header.dwSize = sizeof(RAWINPUT);
        // Copied under the lock, so a record being queued at the same time cannot change the slot
        // halfway through.
        record.data.mouse = slot.mouse;
    }
    UINT needed = command == RID_INPUT ? UINT(sizeof(RAWINPUT)) : UINT(sizeof(RAWINPUTHEADER));
    // Without a buffer the call reports the size needed and returns 0. The handle has been checked
    // by now, so a stale one fails a size query too.
    if (!data) {
        *size = needed;
        return 0;
    }
    if (*size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return kFail;
    }
    std::memcpy(data, &record, needed);
    return needed;
}

InputSystemInfo GetInputSystemInfo() { return backend::input_system().Info(); }
bool IsInputWindowActive(HWND window) { return backend::input_system().WindowActive(window); }
SHORT GetAsyncMouseButtonState(int vk) {
    return backend::input_system().MouseButtonDown(vk) ? SHORT(0x8000) : SHORT(0);
}

}  // namespace win
