// XInput shaped surface: game pads on user ports 0 to 3.
#pragma once
#include "platform/win32/results.h"
#include "platform/win32/types.h"

namespace win {

inline constexpr DWORD XUSER_MAX_COUNT = 4;
inline constexpr DWORD XINPUT_FLAG_GAMEPAD = 0x00000001;
inline constexpr BYTE XINPUT_DEVTYPE_GAMEPAD = 0x01;
inline constexpr BYTE XINPUT_DEVSUBTYPE_GAMEPAD = 0x01;
inline constexpr BYTE XINPUT_GAMEPAD_TRIGGER_THRESHOLD = 30;
inline constexpr DWORD ERROR_BAD_ARGUMENTS = 160;

// Each button is one bit of wButtons, so a held combination is their OR: START with A reads
// 0x1010. Test with a mask, not with equality.
inline constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
inline constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
inline constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
inline constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
inline constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
inline constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
inline constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
inline constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
inline constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
inline constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
inline constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

// The defaults are a pad at rest: no buttons, triggers released, sticks centred. Field order and
// widths fix the layout at 2 + 1 + 1 + 4 * 2 = 12 bytes.
struct XINPUT_GAMEPAD {
    WORD wButtons = 0;
    BYTE bLeftTrigger = 0;
    BYTE bRightTrigger = 0;
    SHORT sThumbLX = 0;
    SHORT sThumbLY = 0;  // up is positive
    SHORT sThumbRX = 0;
    SHORT sThumbRY = 0;
    // Compares every field, so a stick that moved by a single unit already makes two readings
    // differ.
    friend bool operator==(const XINPUT_GAMEPAD&, const XINPUT_GAMEPAD&) = default;
};
static_assert(sizeof(XINPUT_GAMEPAD) == 12);

struct XINPUT_STATE {
    DWORD dwPacketNumber = 0;
    XINPUT_GAMEPAD Gamepad;
};
// 4 bytes of packet number plus the 12 of the pad, without padding.
static_assert(sizeof(XINPUT_STATE) == 16);

struct XINPUT_VIBRATION {
    WORD wLeftMotorSpeed = 0;
    WORD wRightMotorSpeed = 0;
};

struct XINPUT_CAPABILITIES {
    BYTE Type = 0;
    BYTE SubType = 0;
    WORD Flags = 0;
    XINPUT_GAMEPAD Gamepad;
    XINPUT_VIBRATION Vibration;
};
// 1 + 1 + 2 bytes of header, 12 of pad and 4 of motor speeds.
static_assert(sizeof(XINPUT_CAPABILITIES) == 20);

// 0 (ERROR_SUCCESS), ERROR_DEVICE_NOT_CONNECTED or ERROR_BAD_ARGUMENTS.
DWORD XInputGetState(DWORD user, XINPUT_STATE* state);
DWORD XInputGetCapabilities(DWORD user, DWORD flags, XINPUT_CAPABILITIES* caps);

namespace backend {

// What a backend implements. XInputGetState and XInputGetCapabilities have already refused null
// outputs, so calls arriving through them need no second check.
struct XInput {
    virtual ~XInput() = default;
    // user is below XUSER_MAX_COUNT; results as the functions above.
    virtual DWORD GetState(DWORD user, XINPUT_STATE* state) = 0;
    // Through XInputGetCapabilities, flags arrives as 0 or XINPUT_FLAG_GAMEPAD.
    virtual DWORD GetCapabilities(DWORD user, DWORD flags, XINPUT_CAPABILITIES* caps) = 0;
};

XInput& xinput();
void set_xinput(XInput* x);  // nullptr restores the real backend
XInput& real_xinput();

}  // namespace backend
}  // namespace win
