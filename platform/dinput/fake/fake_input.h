// Scripted input for tests: keyboard, pads and XInput users read per poll,
// attach and detach, focus, scripted errors, the system's mouse and keyboard
// values, and raw mouse records.
#pragma once
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/dinput/input_system.h"
#include "platform/dinput/xinput.h"
#include "platform/win32/rawinput.h"

namespace platform::fake {

class FakeInput final : public win::backend::DInput, public win::backend::XInput, public win::backend::InputSystem {
public:
    using PadDescription = win::backend::PadDescription;
    using PadReading = win::backend::PadReading;
    using DeviceKind = win::backend::DeviceKind;
    using DeviceOp = win::backend::DeviceOp;

    // Focus of the program's window (true at start).
    void SetFocus(bool focus);

    // Keyboard: the current state, or a queue of states that successive reads
    // take one by one (the last stays).
    void SetKey(win::BYTE dik, bool down);
    void ClearKeys();
    void ScriptKeys(std::vector<std::vector<win::BYTE>> frames);  // keys down per read

    // Pads in attach order; the joystick id is the description's.
    void AttachPad(const PadDescription& pad);
    void DetachPad(const win::GUID& instance);
    void SetPad(const win::GUID& instance, const PadReading& reading);
    void ScriptPad(const win::GUID& instance, std::vector<PadReading> frames);
    int reads_of_pad(const win::GUID& instance) const;

    // XInput users 0 to 3 (none connected at start).
    void ConnectXInput(win::DWORD user, bool connected);
    void SetXInput(win::DWORD user, const win::XINPUT_GAMEPAD& pad);
    void ScriptXInput(win::DWORD user, std::vector<win::XINPUT_GAMEPAD> frames);
    // The next `count` GetState/GetCapabilities calls of the user fail with error.
    void FailXInput(win::DWORD user, win::DWORD error, int count = 1);

    // The next `count` calls of op on devices of kind return hr.
    void FailNext(DeviceKind kind, DeviceOp op, win::HRESULT hr, int count = 1);
    int calls(DeviceKind kind, DeviceOp op) const;

    void SetSystemInfo(const win::InputSystemInfo& info);
    void SetMouseButton(int vk, bool down);
    void RefuseRawInput(bool refuse);
    // One raw mouse record, as the window layer makes it for WM_INPUT.
    win::HRAWINPUT Mouse(win::LONG dx, win::LONG dy, win::USHORT buttonFlags = 0, win::SHORT wheel = 0);

    // Back to the start state.
    void Reset();

    // Backend interfaces.
    bool HasFocus() override;
    void ReadKeyboard(win::BYTE keys[256]) override;
    int PadCount() override;
    bool DescribePad(int index, PadDescription* out) override;
    bool ReadPad(const win::GUID& instance, PadReading* out) override;
    win::HRESULT Fault(DeviceKind kind, DeviceOp op) override;
    win::DWORD GetState(win::DWORD user, win::XINPUT_STATE* state) override;
    win::DWORD GetCapabilities(win::DWORD user, win::DWORD flags, win::XINPUT_CAPABILITIES* caps) override;
    win::InputSystemInfo Info() override;
    bool WindowActive(win::HWND window) override;
    bool MouseButtonDown(int vk) override;
    bool AllowRawInputRegistration() override;

private:
    struct Pad {
        PadDescription desc;
        std::deque<PadReading> frames{PadReading{}};
        int reads = 0;
    };
    struct User {
        bool connected = false;
        std::deque<win::XINPUT_GAMEPAD> frames{win::XINPUT_GAMEPAD{}};
        win::DWORD packet = 0;
        win::DWORD failError = 0;
        int failCount = 0;
        // True, with the error, when a call fails: a scripted failure (used
        // up one by one) or no pad connected.
        bool Fails(win::DWORD* error);
    };
    struct Failure {
        win::HRESULT hr;
        int count;
    };

    Pad* FindPad(const win::GUID& instance);

    mutable std::recursive_mutex lock_;
    bool focus_ = true;
    std::deque<std::vector<win::BYTE>> keyFrames_{std::vector<win::BYTE>{}};
    std::vector<Pad> pads_;
    User users_[4];
    std::map<std::pair<int, int>, Failure> failures_;
    std::map<std::pair<int, int>, int> calls_;
    win::InputSystemInfo info_;
    bool mouseButtons_[8] = {};
    bool refuseRaw_ = false;
};

FakeInput& Input();

}  // namespace platform::fake
