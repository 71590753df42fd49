// DirectInput 8 shaped surface: the keyboard by key code, attached game
// controllers with DIJOYSTATE2, acquisition under cooperative levels.
#pragma once
#include <cstdint>

#include "platform/win32/dik.h"
#include "platform/win32/results.h"
#include "platform/win32/types.h"
#include "platform/win32/unknown.h"

namespace win {

inline constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// Results.
inline constexpr HRESULT DI_OK = S_OK;
inline constexpr HRESULT DI_NOEFFECT = S_FALSE;
inline constexpr HRESULT DIERR_INPUTLOST = HRESULT(0x8007001Eu);
inline constexpr HRESULT DIERR_NOTACQUIRED = HRESULT(0x8007000Cu);
inline constexpr HRESULT DIERR_OTHERAPPHASPRIO = HRESULT(0x80070005u);  // shares E_ACCESSDENIED
inline constexpr HRESULT DIERR_UNPLUGGED = HRESULT(0x80040209u);
inline constexpr HRESULT DIERR_DEVICENOTREG = HRESULT(0x80040154u);
inline constexpr HRESULT DIERR_NOTINITIALIZED = HRESULT(0x80070015u);
inline constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
inline constexpr HRESULT DIERR_OBJECTNOTFOUND = HRESULT(0x80070002u);
inline constexpr HRESULT DIERR_ACQUIRED = HRESULT(0x800700AAu);
inline constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;

// Registers the names above (and ERROR_DEVICE_NOT_CONNECTED as a result) for
// win::ResultName; done by DirectInput8Create and the XInput calls.
void RegisterDInputResultNames();

// Cooperative levels.
inline constexpr DWORD DISCL_EXCLUSIVE = 0x01;
inline constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
inline constexpr DWORD DISCL_FOREGROUND = 0x04;
inline constexpr DWORD DISCL_BACKGROUND = 0x08;
inline constexpr DWORD DISCL_NOWINKEY = 0x10;

// Device types (low byte of dwDevType) and classes.
inline constexpr DWORD DI8DEVCLASS_ALL = 0;
inline constexpr DWORD DI8DEVCLASS_DEVICE = 1;
inline constexpr DWORD DI8DEVCLASS_POINTER = 2;
inline constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
inline constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
inline constexpr DWORD DI8DEVTYPE_DEVICE = 0x11;
inline constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
inline constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
inline constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
inline constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;
inline constexpr DWORD DI8DEVTYPE_DRIVING = 0x16;
inline constexpr DWORD DI8DEVTYPE_FLIGHT = 0x17;
inline constexpr DWORD DI8DEVTYPE_1STPERSON = 0x18;
inline constexpr DWORD DI8DEVTYPE_DEVICECTRL = 0x19;
inline constexpr DWORD DI8DEVTYPE_SCREENPOINTER = 0x1A;
inline constexpr DWORD DI8DEVTYPE_REMOTE = 0x1B;
inline constexpr DWORD DI8DEVTYPE_SUPPLEMENTAL = 0x1C;
inline constexpr DWORD DI8DEVTYPEJOYSTICK_STANDARD = 0x02;
inline constexpr DWORD DI8DEVTYPEGAMEPAD_STANDARD = 0x02;
constexpr BYTE GET_DIDEVICE_TYPE(DWORD t) { return BYTE(t & 0xFF); }
constexpr BYTE GET_DIDEVICE_SUBTYPE(DWORD t) { return BYTE((t >> 8) & 0xFF); }

// Enumeration.
inline constexpr DWORD DIEDFL_ALLDEVICES = 0x00;
inline constexpr DWORD DIEDFL_ATTACHEDONLY = 0x01;
inline constexpr BOOL DIENUM_STOP = 0;
inline constexpr BOOL DIENUM_CONTINUE = 1;

// Object types for EnumObjects and DIPH_BYID.
inline constexpr DWORD DIDFT_ALL = 0x00;
inline constexpr DWORD DIDFT_RELAXIS = 0x01;
inline constexpr DWORD DIDFT_ABSAXIS = 0x02;
inline constexpr DWORD DIDFT_AXIS = 0x03;
inline constexpr DWORD DIDFT_PSHBUTTON = 0x04;
inline constexpr DWORD DIDFT_TGLBUTTON = 0x08;
inline constexpr DWORD DIDFT_BUTTON = 0x0C;
inline constexpr DWORD DIDFT_POV = 0x10;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD n) { return (n & 0xFFFF) << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD t) { return (t >> 8) & 0xFFFF; }
constexpr DWORD DIDFT_GETTYPE(DWORD t) { return t & 0xFF; }

// Capabilities.
inline constexpr DWORD DIDC_ATTACHED = 0x01;
inline constexpr DWORD DIDC_POLLEDDEVICE = 0x02;

struct DIDEVCAPS {
    DWORD dwSize = sizeof(DIDEVCAPS);
    DWORD dwFlags = 0;
    DWORD dwDevType = 0;
    DWORD dwAxes = 0;
    DWORD dwButtons = 0;
    DWORD dwPOVs = 0;
    DWORD dwFFSamplePeriod = 0;
    DWORD dwFFMinTimeResolution = 0;
    DWORD dwFirmwareRevision = 0;
    DWORD dwHardwareRevision = 0;
    DWORD dwFFDriverVersion = 0;
};
static_assert(sizeof(DIDEVCAPS) == 44);

struct DIDEVICEINSTANCEA {
    DWORD dwSize = sizeof(DIDEVICEINSTANCEA);
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType = 0;
    CHAR tszInstanceName[MAX_PATH] = {};
    CHAR tszProductName[MAX_PATH] = {};
    GUID guidFFDriver;
    WORD wUsagePage = 0;
    WORD wUsage = 0;
};

struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwSize = sizeof(DIDEVICEOBJECTINSTANCEA);
    GUID guidType;
    DWORD dwOfs = 0;
    DWORD dwType = 0;
    DWORD dwFlags = 0;
    CHAR tszName[MAX_PATH] = {};
};

// Device states.
struct DIJOYSTATE2 {
    LONG lX, lY, lZ, lRx, lRy, lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];  // hundredths of a degree clockwise from up; 0xFFFFFFFF centred
    BYTE rgbButtons[128];
    LONG lVX, lVY, lVZ, lVRx, lVRy, lVRz;
    LONG rglVSlider[2];
    LONG lAX, lAY, lAZ, lARx, lARy, lARz;
    LONG rglASlider[2];
    LONG lFX, lFY, lFZ, lFRx, lFRy, lFRz;
    LONG rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);

struct DIMOUSESTATE2 {
    LONG lX, lY, lZ;
    BYTE rgbButtons[8];
};
static_assert(sizeof(DIMOUSESTATE2) == 20);

// Data formats: the engine only hands the predefined ones back.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    const void* rgodf;
};
extern const DIDATAFORMAT c_dfDIKeyboard;   // 256 bytes
extern const DIDATAFORMAT c_dfDIMouse2;     // DIMOUSESTATE2
extern const DIDATAFORMAT c_dfDIJoystick2;  // DIJOYSTATE2

// Properties: small integer ids in place of the property GUIDs.
using DIPROPID = uintptr_t;
inline constexpr DIPROPID DIPROP_BUFFERSIZE = 1;
inline constexpr DIPROPID DIPROP_RANGE = 4;
inline constexpr DIPROPID DIPROP_DEADZONE = 5;
inline constexpr DIPROPID DIPROP_JOYSTICKID = 15;

inline constexpr DWORD DIPH_DEVICE = 0;
inline constexpr DWORD DIPH_BYOFFSET = 1;
inline constexpr DWORD DIPH_BYID = 2;

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize = sizeof(DIPROPHEADER);
    DWORD dwObj = 0;
    DWORD dwHow = DIPH_DEVICE;
};
struct DIPROPDWORD {
    DIPROPHEADER diph{sizeof(DIPROPDWORD)};
    DWORD dwData = 0;
};
struct DIPROPRANGE {
    DIPROPHEADER diph{sizeof(DIPROPRANGE)};
    LONG lMin = 0;
    LONG lMax = 0;
};

// Offsets of the axes in DIJOYSTATE2 (DIPH_BYOFFSET).
inline constexpr DWORD DIJOFS_X = 0, DIJOFS_Y = 4, DIJOFS_Z = 8, DIJOFS_RX = 12, DIJOFS_RY = 16,
                       DIJOFS_RZ = 20;
constexpr DWORD DIJOFS_SLIDER(int n) { return 24 + DWORD(n) * 4; }

// Well-known GUIDs.
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID GUID_XAxis;
extern const IID IID_IDirectInput8A;
extern const IID IID_IDirectInputDevice8A;

struct IDirectInputDevice8A;
using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* ref);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* object, void* ref);

// COM-shaped interfaces; counts are atomic.
struct IDirectInputDevice8A : IUnknown {
    virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) = 0;
    virtual HRESULT GetProperty(DIPROPID prop, DIPROPHEADER* header) = 0;
    virtual HRESULT SetProperty(DIPROPID prop, const DIPROPHEADER* header) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) = 0;
    virtual HRESULT Poll() = 0;

protected:
    virtual ~IDirectInputDevice8A() = default;
};

struct IDirectInput8A : IUnknown {
    virtual HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void* outer) = 0;
    virtual HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags) = 0;
    virtual HRESULT GetDeviceStatus(REFGUID instance) = 0;

protected:
    virtual ~IDirectInput8A() = default;
};
using LPDIRECTINPUT8A = IDirectInput8A*;
using LPDIRECTINPUTDEVICE8A = IDirectInputDevice8A*;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, void** out, void* outer);

namespace backend {

// One attached game controller as the backend describes it.
struct PadDescription {
    GUID instance;       // tells two devices of one model apart
    GUID product;        // the model
    char instanceName[MAX_PATH] = {};
    char productName[MAX_PATH] = {};
    DWORD devType = DI8DEVTYPE_GAMEPAD | (DI8DEVTYPEGAMEPAD_STANDARD << 8);
    DWORD axes = 0;      // at most 8: X, Y, Z, Rx, Ry, Rz, slider 0, slider 1 in that order
    DWORD buttons = 0;   // at most 128
    DWORD povs = 0;      // at most 4
    DWORD joystickId = 0;
    DWORD firmwareRevision = 0, hardwareRevision = 0, driverVersion = 0;
};

// A pad's reading in device units: axes -32768..32767, POVs in hundredths of a
// degree (0xFFFFFFFF centred), buttons with bit 7 = down.
struct PadReading {
    int32_t axes[8] = {};
    DWORD pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    BYTE buttons[128] = {};
};

enum class DeviceKind { System, Keyboard, Pad };  // System: DirectInput8Create
enum class DeviceOp { Create, SetCooperativeLevel, Acquire, Poll, GetDeviceState, SetProperty };

// What the DirectInput objects read. The objects themselves (acquisition,
// foreground rules, ranges, formats) are shared by every backend.
struct DInput {
    virtual ~DInput() = default;
    // Called at the start of a device Poll and of the XInput calls: a chance to
    // pick up device changes.
    virtual void Update() {}
    // Whether the program's window has the input focus.
    virtual bool HasFocus() = 0;
    // The keyboard state by key code (DIK_*), bit 7 = down.
    virtual void ReadKeyboard(BYTE keys[256]) = 0;
    // Attached game controllers, in system order.
    virtual int PadCount() = 0;
    virtual bool DescribePad(int index, PadDescription* out) = 0;
    // false when the device is no longer attached.
    virtual bool ReadPad(const GUID& instance, PadReading* out) = 0;
    // A scripted failure for this call, else S_OK (the fake sets these).
    virtual HRESULT Fault(DeviceKind kind, DeviceOp op) { return S_OK; }
};

DInput& dinput();
void set_dinput(DInput* d);  // nullptr restores the real backend
DInput& real_dinput();

}  // namespace backend
}  // namespace win
