// Raw input shaped surface for the mouse (usage page 1, usage 2): relative
// motion, buttons 1 to 5 and the wheel, delivered as WM_INPUT records.
// The registration and what the input objects read of the system are in
// platform/dinput/input_system.h.
#pragma once
#include "platform/win32/types.h"

namespace win {

struct HRAWINPUT__;
using HRAWINPUT = HRAWINPUT__*;

inline constexpr DWORD RIDEV_REMOVE = 0x00000001;
inline constexpr DWORD RIM_TYPEMOUSE = 0;
inline constexpr DWORD RIM_TYPEKEYBOARD = 1;
inline constexpr UINT RID_INPUT = 0x10000003;
inline constexpr UINT RID_HEADER = 0x10000005;
inline constexpr WPARAM RIM_INPUT = 0;  // WM_INPUT's wParam: input while the program is in the foreground

inline constexpr USHORT RI_MOUSE_LEFT_BUTTON_DOWN = 0x0001;
inline constexpr USHORT RI_MOUSE_LEFT_BUTTON_UP = 0x0002;
inline constexpr USHORT RI_MOUSE_RIGHT_BUTTON_DOWN = 0x0004;
inline constexpr USHORT RI_MOUSE_RIGHT_BUTTON_UP = 0x0008;
inline constexpr USHORT RI_MOUSE_MIDDLE_BUTTON_DOWN = 0x0010;
inline constexpr USHORT RI_MOUSE_MIDDLE_BUTTON_UP = 0x0020;
inline constexpr USHORT RI_MOUSE_BUTTON_4_DOWN = 0x0040;
inline constexpr USHORT RI_MOUSE_BUTTON_4_UP = 0x0080;
inline constexpr USHORT RI_MOUSE_BUTTON_5_DOWN = 0x0100;
inline constexpr USHORT RI_MOUSE_BUTTON_5_UP = 0x0200;
inline constexpr USHORT RI_MOUSE_WHEEL = 0x0400;
inline constexpr USHORT MOUSE_MOVE_RELATIVE = 0;

struct RAWINPUTDEVICE {
    USHORT usUsagePage = 0;
    USHORT usUsage = 0;
    DWORD dwFlags = 0;
    HWND hwndTarget = nullptr;
};

struct RAWINPUTHEADER {
    DWORD dwType = 0;
    DWORD dwSize = 0;
    HANDLE hDevice = nullptr;
    WPARAM wParam = 0;
};

struct RAWMOUSE {
    USHORT usFlags = MOUSE_MOVE_RELATIVE;
    USHORT usButtonFlags = 0;
    USHORT usButtonData = 0;  // the wheel's signed delta with RI_MOUSE_WHEEL
    ULONG ulRawButtons = 0;
    LONG lLastX = 0;
    LONG lLastY = 0;
    ULONG ulExtraInformation = 0;
};

struct RAWINPUT {
    RAWINPUTHEADER header;
    union {
        RAWMOUSE mouse;
    } data{};
};

// With data null: writes the needed size to *size and returns
// 0; returns the bytes copied, or (UINT)-1 on a bad handle, command or a buffer
// too small (ERROR_INSUFFICIENT_BUFFER).
UINT GetRawInputData(HRAWINPUT input, UINT command, void* data, UINT* size, UINT headerSize);

namespace backend {

// For the window layer, which turns mouse events into WM_INPUT: whether a raw
// mouse is registered, and the handle (the message's lParam) of one record.
// Handles stay readable for the 256 records that follow them.
bool RawMouseRegistered();
HRAWINPUT QueueRawMouse(const RAWMOUSE& mouse);
// Forgets registrations and records (tests).
void ResetRawInput();
// RegisterRawInputDevices (platform/dinput/input_system.h) sets it.
void SetRawMouseRegistered(bool on);

}  // namespace backend
}  // namespace win
