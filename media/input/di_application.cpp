/*
 * Turns keyboard, mouse and pad into pairs of current and previous states, and derives auto-repeat
 * timers from each pair. The keyboard comes through DirectInput, the mouse from raw input records
 * added up between polls, and the pad through either XInput or DirectInput. Create makes the
 * single instance, the device setters open the devices, and then AdvanceClock supplies the time
 * that the next Poll uses. Set-up, acquiring and polling share one recursive lock, because these
 * methods call one another while holding it.
 */
#include "media/input/di_application.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "foundation/system/log.h"

// Owned by Create and Destroy; null before the first, after the second, and after a failed
// Initialize.
DIApplication* g_DIApplication = nullptr;

namespace {

// Acquire and Unacquire are repeated while the device reports lost input; a
// device that keeps reporting it gives up after this many tries.
constexpr int kMaxAcquireTries = 16;

using Lock = std::lock_guard<std::recursive_mutex>;

// Conditions that come up in normal use: another program has priority, or the device is unplugged.
// Poll does not log them and goes on to the next device.
bool IsQuietError(HRESULT hr) { return hr == DIERR_OTHERAPPHASPRIO || hr == DIERR_UNPLUGGED; }

// Starting from the lost-input code makes the loop run at least once. Any other result, success or
// failure, ends it, and the last result is returned.
HRESULT AcquireDevice(IDirectInputDevice8A* device, bool acquire) {
    HRESULT hr = DIERR_INPUTLOST;
    for (int i = 0; i < kMaxAcquireTries && hr == DIERR_INPUTLOST; ++i)
        hr = acquire ? device->Acquire() : device->Unacquire();
    return hr;
}

// Takes the low byte of dwDevType: 0x215 gives 0x15, which is 21, a game pad.
const char* DeviceTypeName(BYTE type) {
    switch (type) {
        case 18: return "mouse";
        case 19: return "keyboard";
        case 20: return "joystick";
        case 21: return "game pad";
        case 22: return "steering type";
        case 23: return "for Flight Simulator";
        case 24: return "for 1st person";
        case 26: return "screen pointer";
        case 27: return "remote control device";
        case 28: return "supplemental";
        default: return "unknown";
    }
}

// The sum is made in 64 bits and pinned to the limits, so motion that piles up without a poll
// cannot wrap round and change direction: 2147483647 + 5 stays 2147483647.
LONG SaturatingAdd(LONG a, LONG b) {
    int64_t s = int64_t(a) + b;
    return LONG(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

int32_t Clamp(int64_t v, int32_t min, int32_t max) { return int32_t(std::clamp<int64_t>(v, min, max)); }

}  // namespace

// A local static is built on first use, so the initialisers of other source files can take the
// lock whatever order they run in.
std::recursive_mutex& input_lock() {
    static std::recursive_mutex lock;
    return lock;
}

// Made during static initialisation, so the lock exists before any thread does.
namespace {
[[maybe_unused]] std::recursive_mutex& g_input_lock_at_start = input_lock();
}  // namespace

// A centred hat reads as all ones. Zero would mean that it points up, so clearing alone is not
// enough.
void DIPadState::Reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    for (auto& pov : rgdwPOV) pov = 0xFFFFFFFFu;
}

// Merges two direction sources axis by axis. A value is far when it lies beyond a third of the
// range, 333 for a range of -1000 to 1000. Two far values are averaged (600 and 1000 give 800), a
// single far one wins (600 and 0 give 600), and when neither is far the second is taken (200 and 0
// give 0).
void CombinePadDirections(int32_t* x, int32_t* y, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t min,
                          int32_t max) {
    auto far = [min, max](int32_t v) { return v < 0 ? v < min / 3 : v > max / 3; };
    auto axis = [&](int32_t a, int32_t b) {
        int64_t r;
        if (far(a) && far(b)) r = (int64_t(a) + b) / 2;
        else r = far(a) ? a : b;
        return Clamp(r, min, max);
    };
    *x = axis(x1, x2);
    *y = axis(y1, y2);
}

// The state must have been Reset before: buttons are set here but not cleared, and lZ is left
// alone when the triggers balance. The scaling expects min below zero and max above it.
void XInputToPadState(DIPadState* state, const XINPUT_GAMEPAD& pad, int32_t min, int32_t max) {
    auto across = [&](SHORT v) -> LONG {  // x axes: right is max
        // The divisors differ because a SHORT reaches one step further below zero. With min -1000,
        // -32768 gives -32768 * -1000 / 32768 = 1000, negated to -1000.
        if (v < 0) return LONG(-(int64_t(v) * min / 32768));
        if (v > 0) return LONG(int64_t(v) * max / 32767);
        return 0;
    };
    auto upDown = [&](SHORT v) -> LONG {  // y axes: up is min, as with DirectInput
        // XInput counts up as positive, so the ends are exchanged: with max 1000, a stick fully
        // down at -32768 gives 1000.
        if (v < 0) return LONG(-(int64_t(v) * max / 32768));
        if (v > 0) return LONG(int64_t(v) * min / 32767);
        return 0;
    };
    state->lX = across(pad.sThumbLX);
    state->lRx = across(pad.sThumbRX);
    state->lY = upDown(pad.sThumbLY);
    state->lRy = upDown(pad.sThumbRY);
    // Both triggers share one axis, left towards max and right towards min, so pressing both fully
    // gives 0. With min -1000, right alone has d = -255, and -255 * -1000 / -255 = -1000.
    int d = int(pad.bLeftTrigger) - int(pad.bRightTrigger);
    if (d > 0) state->lZ = LONG(int64_t(d) * max / 255);
    else if (d < 0) state->lZ = LONG(int64_t(d) * min / -255);

    WORD b = pad.wButtons;
    // Opposite directions cancel: up, down and right together count as right alone.
    bool up = (b & XINPUT_GAMEPAD_DPAD_UP) && !(b & XINPUT_GAMEPAD_DPAD_DOWN);
    bool down = (b & XINPUT_GAMEPAD_DPAD_DOWN) && !(b & XINPUT_GAMEPAD_DPAD_UP);
    bool left = (b & XINPUT_GAMEPAD_DPAD_LEFT) && !(b & XINPUT_GAMEPAD_DPAD_RIGHT);
    bool right = (b & XINPUT_GAMEPAD_DPAD_RIGHT) && !(b & XINPUT_GAMEPAD_DPAD_LEFT);
    // Hat angles are hundredths of a degree clockwise from up, so up and right together make 4500.
    DWORD pov = 0xFFFFFFFFu;
    if (up && right) pov = 4500;
    else if (down && right) pov = 13500;
    else if (down && left) pov = 22500;
    else if (up && left) pov = 31500;
    else if (up) pov = 0;
    else if (right) pov = 9000;
    else if (down) pov = 18000;
    else if (left) pov = 27000;
    state->rgdwPOV[0] = pov;

    // The place in this table is the button number: A is 0 and the right stick's button is 9.
    // OpenXInputPad reports the same ten buttons, and 0x80 is DirectInput's mark for pressed.
    constexpr WORD kButtons[10] = {XINPUT_GAMEPAD_A,          XINPUT_GAMEPAD_B,
                                   XINPUT_GAMEPAD_X,          XINPUT_GAMEPAD_Y,
                                   XINPUT_GAMEPAD_LEFT_SHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER,
                                   XINPUT_GAMEPAD_BACK,       XINPUT_GAMEPAD_START,
                                   XINPUT_GAMEPAD_LEFT_THUMB, XINPUT_GAMEPAD_RIGHT_THUMB};
    for (int i = 0; i < 10; ++i)
        if (b & kButtons[i]) state->rgbButtons[i] = 0x80;
}

// The size of a running timer is the time of the next repeat, and its sign tells whether this poll
// fires: negative for a press or repeat, positive while waiting, 0 when up. Pressed at 10 with
// delay 0.5 it becomes -10.5; at 10.2 it is 10.5; at 10.6 with interval 0.1 it becomes -10.7.
void StepRepeatTimer(double* timer, bool down, bool wasDown, double now, double delay, double interval) {
    if (!down) {
        *timer = 0;
    } else if (!wasDown) {
        *timer = -(now + delay);
    } else {
        // The next repeat counts from now and not from the time that was due, so a late poll gives
        // one repeat instead of a burst. A held key whose timer is 0 stays at 0 and does not fire
        // until it is pressed again.
        double t = std::fabs(*timer);
        if (t > 0 && t <= now) t = -(now + interval);
        *timer = t;
    }
}

DIApplication::DIApplication() {
    padState.Reset();
    prevPadState.Reset();
    std::memset(&mouseState, 0, sizeof mouseState);
    std::memset(&prevMouseState, 0, sizeof prevMouseState);
}

// The pointer is published before Initialize because that method looks at it on failure to decide
// how to delete the object. After a failure app is already gone, so nothing but the result may be
// used.
HRESULT DIApplication::Create(HINSTANCE instance) {
    Lock g(input_lock());
    Destroy();
    auto* app = new (std::nothrow) DIApplication;
    if (!app) return E_OUTOFMEMORY;
    g_DIApplication = app;
    return app->Initialize(instance);
}

void DIApplication::Destroy() {
    // Deleting runs the destructor, which takes the lock again on this thread; that works because
    // the lock is recursive.
    Lock g(input_lock());
    delete g_DIApplication;
    g_DIApplication = nullptr;
}

// On failure the object deletes itself, so it must come from new, and no member may be touched
// afterwards by this method or its caller.
HRESULT DIApplication::Initialize(HINSTANCE inst) {
    IDirectInput8A* di = nullptr;
    HRESULT hr = DirectInput8Create(inst, DIRECTINPUT_VERSION, IID_IDirectInput8A, reinterpret_cast<void**>(&di),
                                    nullptr);
    if (FAILED(hr)) {
        log_printf("%s: %s", "DIApplication::Initialize", ResultName(hr));
        Lock g(input_lock());
        if (g_DIApplication == this) Destroy();
        else delete this;
        return hr;
    }
    directInput = di;
    instance = inst;
    return hr;
}

DIApplication::~DIApplication() {
    Lock g(input_lock());
    if (keyboard) {
        keyboard->Unacquire();
        keyboard->Release();
        keyboard = nullptr;
    }
    if (rawMouse) {
        // RIDEV_REMOVE requires a null window; the registration ends before the record that
        // collects its input is deleted.
        RAWINPUTDEVICE rid{1, 2, RIDEV_REMOVE, nullptr};
        RegisterRawInputDevices(&rid, 1, sizeof rid);
        delete rawMouse;
        rawMouse = nullptr;
    }
    ReleasePad();
    // Released last, after the devices that were created from it.
    if (directInput) {
        directInput->Release();
        directInput = nullptr;
    }
}

// The new device is fully prepared before the old one is given up, so a failure leaves the
// previous keyboard in use.
HRESULT DIApplication::SetKeyboardDevice(HWND window, DWORD cooperativeLevel) {
    Lock g(input_lock());
    if (!directInput) return E_FAIL;
    IDirectInputDevice8A* device = nullptr;
    HRESULT hr = directInput->CreateDevice(GUID_SysKeyboard, &device, nullptr);
    if (SUCCEEDED(hr)) hr = device->SetDataFormat(&c_dfDIKeyboard);
    if (SUCCEEDED(hr)) hr = device->SetCooperativeLevel(window, cooperativeLevel);
    if (FAILED(hr)) {
        if (device) device->Release();
        log_printf("%s: %s", "DIApplication::SetKeyboardDevice", ResultName(hr));
        return hr;
    }
    if (keyboard) {
        keyboard->Unacquire();
        keyboard->Release();
    }
    deviceFlags |= kInputKeyboard;
    keyboard = device;
    ownerWindow = window;
    keyboardCaps = DIDEVCAPS{};
    keyboard->GetCapabilities(&keyboardCaps);
    // The system's delay steps 0 to 3 become 0.25 to 1 second. Speed 0 gives 1.2 / 2.5 = 0.48
    // seconds between repeats, and speed 31 gives 1.2 / 30 = 0.04. The clamps keep the divisor
    // positive. The mouse and pad timers use these times too.
    InputSystemInfo info = GetInputSystemInfo();
    int delay = std::clamp(info.keyboardDelay, 0, 3);
    int speed = std::clamp(info.keyboardSpeed, 0, 31);
    repeatDelay = (delay + 1) * 0.25;
    repeatInterval = 1.2 / (speed * 27.5 / 31 + 2.5);
    // The result is not needed: the device may be unavailable for now, and Poll tries to acquire
    // it again.
    SetAcquire(kInputKeyboard, true);
    return S_OK;
}

// The second parameter goes unused, since raw input has no cooperative level.
HRESULT DIApplication::SetMouseDevice(HWND window, DWORD) {
    Lock g(input_lock());
    RAWINPUTDEVICE rid{1, 2, 0, nullptr};
    if (!RegisterRawInputDevices(&rid, 1, sizeof rid)) {
        log_printf("%s: %d", "DIApplication::SetMouseDevice", int(GetLastError()));
        return E_FAIL;
    }
    // An existing record is kept, so calling this again does not lose buttons that are held down.
    if (!rawMouse) rawMouse = new RawMouseState{};
    deviceFlags |= kInputMouse;
    ownerWindow = window;
    InputSystemInfo info = GetInputSystemInfo();
    // Raw input supplies no DirectInput capabilities, so they are put together from the system's
    // settings. The low byte of 0x112 is 18, the mouse type in DeviceTypeName, and a mouse
    // reported without buttons counts as not attached.
    mouseCaps = DIDEVCAPS{};
    mouseCaps.dwDevType = 0x112;
    mouseCaps.dwAxes = 2 + (info.mouseWheel ? 1 : 0);
    mouseCaps.dwButtons = DWORD(std::max(info.mouseButtons, 0));
    mouseCaps.dwFlags = mouseCaps.dwButtons != 0 ? DIDC_ATTACHED : 0;
    swapButtons = info.swapButtons ? 1 : 0;
    bool wheel = mouseCaps.dwAxes >= 3;
    wheelDelta = wheel ? 120 : 0;
    wheelThreshold = wheel ? 60 : 0;
    wheelRestart = wheel ? 59 : 0;
    return S_OK;
}

void DIApplication::ReleasePad() {
    if (pad) {
        pad->Unacquire();
        pad->Release();
        pad = nullptr;
    }
    delete xinputPad;
    xinputPad = nullptr;
}

// A user index without a pad is still kept, with the usual capabilities but no attached flag; Poll
// asks XInput afresh, so a pad plugged in later starts to work. Any other error leaves the
// capabilities zero, and with no hats reported Poll skips its hat step.
void DIApplication::OpenXInputPad(uint32_t user) {
    xinputPad = new XInputPad;
    xinputPad->index = user;
    padCaps = DIDEVCAPS{};
    padButtonCount = 0;
    XINPUT_CAPABILITIES caps;
    DWORD err = XInputGetCapabilities(user, XINPUT_FLAG_GAMEPAD, &caps);
    log_printf("XInput user index: %d", int(user));
    if (err == ERROR_SUCCESS || err == ERROR_DEVICE_NOT_CONNECTED) {
        padCaps.dwDevType = 0x215;
        // Two sticks make four axes, and the shared trigger axis is the fifth.
        padCaps.dwAxes = 5;
        padCaps.dwPOVs = 1;
        padCaps.dwButtons = 10;
        padButtonCount = 10;
        padCaps.dwFlags = err == ERROR_SUCCESS ? DIDC_ATTACHED : 0;
        if (err != ERROR_SUCCESS) {
            log_printf("Unconnected.");
        } else {
            log_printf("Device Type: %s (0x%02x, sub:0x%02x)", DeviceTypeName(GET_DIDEVICE_TYPE(padCaps.dwDevType)),
                       unsigned(GET_DIDEVICE_TYPE(padCaps.dwDevType)),
                       unsigned(GET_DIDEVICE_SUBTYPE(padCaps.dwDevType)));
            log_printf("Axes: %d", int(padCaps.dwAxes));
            log_printf("Buttons: %d", int(padCaps.dwButtons));
            log_printf("POVs: %d", int(padCaps.dwPOVs));
        }
    }
}

namespace {
// best holds one reference, which the code that started the search must release or take over.
// bestId has a meaning once best is set.
struct PadSearch {
    IDirectInput8A* di;
    IDirectInputDevice8A* best = nullptr;
    DWORD bestId = 0;
};

// Keeps the device with the lowest joystick number and releases the rest. With numbers 2, 0 and 1,
// device 2 is held first, then given up for 0, and the search stops before 1. A device that cannot
// be created or asked is passed over.
BOOL ChoosePad(const DIDEVICEINSTANCEA* inst, void* ref) {
    auto* s = static_cast<PadSearch*>(ref);
    IDirectInputDevice8A* device = nullptr;
    if (FAILED(s->di->CreateDevice(inst->guidInstance, &device, nullptr))) return DIENUM_CONTINUE;
    DIPROPDWORD id;
    if (FAILED(device->GetProperty(DIPROP_JOYSTICKID, &id.diph))) {
        device->Release();
        return DIENUM_CONTINUE;
    }
    if (!s->best || id.dwData < s->bestId) {
        if (s->best) s->best->Release();
        s->best = device;
        s->bestId = id.dwData;
    } else {
        device->Release();
    }
    // A best device exists by now, so 0 is a real number here and not the starting value; no lower
    // one can follow.
    return s->bestId == 0 ? DIENUM_STOP : DIENUM_CONTINUE;
}
}  // namespace

// No pad at all is a success with *found false; callers must check both the result and the flag.
HRESULT DIApplication::OpenDirectInputPad(HWND window, const GUID* instanceGuid, DWORD cooperativeLevel, bool* found) {
    *found = false;
    IDirectInputDevice8A* device = nullptr;
    HRESULT hr = S_OK;
    if (instanceGuid) {
        hr = directInput->CreateDevice(*instanceGuid, &device, nullptr);
        if (FAILED(hr)) return hr;
    } else {
        PadSearch search{directInput};
        hr = directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &ChoosePad, &search, DIEDFL_ATTACHEDONLY);
        if (FAILED(hr)) {
            if (search.best) search.best->Release();
            return hr;
        }
        if (!search.best) {
            log_printf("no devices.");
            return S_OK;
        }
        // The search's reference passes to device, so from here a failure has to release it.
        device = search.best;
    }
    DIDEVICEINSTANCEA info;
    hr = device->GetDeviceInfo(&info);
    // This format fills the DIJOYSTATE2 that Poll asks for, and DirectInput needs it before the
    // device can be acquired.
    if (SUCCEEDED(hr)) hr = device->SetDataFormat(&c_dfDIJoystick2);
    if (SUCCEEDED(hr)) hr = device->SetCooperativeLevel(window, cooperativeLevel);
    DIDEVCAPS caps;
    if (SUCCEEDED(hr)) hr = device->GetCapabilities(&caps);
    if (FAILED(hr)) {
        device->Release();
        return hr;
    }
    // The members change once all steps have succeeded; after a failure pad stays null, as
    // ReleasePad left it.
    pad = device;
    padCaps = caps;
    padButtonCount = caps.dwButtons;
    *found = true;
    log_printf("Device Name: %s(%s)", info.tszProductName, info.tszInstanceName);
    log_printf("Device Type: %s (0x%02x, sub:0x%02x)", DeviceTypeName(GET_DIDEVICE_TYPE(caps.dwDevType)),
               unsigned(GET_DIDEVICE_TYPE(caps.dwDevType)), unsigned(GET_DIDEVICE_SUBTYPE(caps.dwDevType)));
    log_printf("Axes: %d", int(caps.dwAxes));
    log_printf("Buttons: %d", int(caps.dwButtons));
    log_printf("POVs: %d", int(caps.dwPOVs));
    log_printf("Firmware Revision: %d", int(caps.dwFirmwareRevision));
    log_printf("Hardware Revision: %d", int(caps.dwHardwareRevision));
    log_printf("Driver Version: %d", int(caps.dwFFDriverVersion));
    return S_OK;
}

// A valid XInput user wins, even when a GUID is given too. Without either, the first connected
// XInput pad is taken, and if there is none, DirectInput is searched. With a GUID alone, that
// DirectInput device is opened.
HRESULT DIApplication::SetPadDevice(HWND window, const GUID* instanceGuid, uint32_t xinputUser,
                                    DWORD cooperativeLevel) {
    Lock g(input_lock());
    if (!directInput) return E_FAIL;
    // The old pad goes first, so unlike the keyboard a failed change leaves no pad.
    ReleasePad();
    padState.Reset();
    prevPadState.Reset();
    if (!instanceGuid && xinputUser >= XUSER_MAX_COUNT) {
        for (DWORD u = 0; u < XUSER_MAX_COUNT; ++u) {
            XINPUT_CAPABILITIES caps;
            if (XInputGetCapabilities(u, XINPUT_FLAG_GAMEPAD, &caps) == ERROR_SUCCESS) {
                xinputUser = u;
                break;
            }
        }
    }
    if (xinputUser < XUSER_MAX_COUNT) {
        OpenXInputPad(xinputUser);
    } else {
        bool found = false;
        HRESULT hr = OpenDirectInputPad(window, instanceGuid, cooperativeLevel, &found);
        if (FAILED(hr)) {
            log_printf("%s: %s", "DIApplication::SetPadDevice", ResultName(hr));
            return hr;
        }
        if (!found) return S_OK;
    }
    ownerWindow = window;
    deviceFlags |= kInputPad;
    SetAcquire(kInputPad, true);
    SetPadRange(-1000, 1000);
    return S_OK;
}

namespace {
// Carries the pad and range into the callback and brings its error back, because EnumObjects does
// not report a failure from inside the callback.
struct RangeSetter {
    IDirectInputDevice8A* pad;
    LONG min, max;
    HRESULT result = S_OK;
};

BOOL SetAxisRange(const DIDEVICEOBJECTINSTANCEA* object, void* ref) {
    auto* s = static_cast<RangeSetter*>(ref);
    DIPROPRANGE range;
    range.diph.dwHow = DIPH_BYID;
    range.diph.dwObj = object->dwType;
    range.lMin = s->min;
    range.lMax = s->max;
    s->result = s->pad->SetProperty(DIPROP_RANGE, &range.diph);
    return FAILED(s->result) ? DIENUM_STOP : DIENUM_CONTINUE;
}
}  // namespace

// For XInput the limits are just numbers that XInputToPadState scales by; a DirectInput device
// does the scaling itself and must be told for each axis.
HRESULT DIApplication::SetPadRange(LONG min, LONG max) {
    Lock g(input_lock());
    if (xinputPad) {
        padMin = min;
        padMax = max;
        return S_OK;
    }
    if (!pad) return E_FAIL;
    RangeSetter setter{pad, min, max};
    HRESULT hr = pad->EnumObjects(&SetAxisRange, &setter, DIDFT_AXIS);
    if (SUCCEEDED(hr)) hr = setter.result;
    if (SUCCEEDED(hr)) {
        padMin = min;
        padMax = max;
        return hr;
    }
    log_printf("%s: %s", "DIApplication::SetPadRange", ResultName(hr));
    // Some axes may already have the new range. Setting the old one again keeps the device in step
    // with padMin and padMax, which Poll uses for the hat.
    RangeSetter restore{pad, padMin, padMax};
    pad->EnumObjects(&SetAxisRange, &restore, DIDFT_AXIS);
    return hr;
}

// Works on the global instance, whichever object it is called on. A keyboard failure returns
// before the pad is tried, while a pad failure is just passed on. The raw mouse and XInput pads
// have nothing to acquire.
HRESULT DIApplication::SetAcquire(uint32_t flags, bool acquire) {
    Lock g(input_lock());
    DIApplication* app = g_DIApplication;
    if (!app) return E_FAIL;
    HRESULT result = S_OK;
    if ((flags & kInputKeyboard) && app->keyboard) {
        HRESULT hr = AcquireDevice(app->keyboard, acquire);
        if (FAILED(hr)) {
            if (hr != DIERR_OTHERAPPHASPRIO) log_printf("%s: %s", "DIApplication::SetAcquire", ResultName(hr));
            return hr;
        }
    }
    if ((flags & kInputPad) && app->pad) {
        HRESULT hr = AcquireDevice(app->pad, acquire);
        if (FAILED(hr)) {
            if (hr != DIERR_OTHERAPPHASPRIO) log_printf("%s: %s", "DIApplication::SetAcquire", ResultName(hr));
            result = hr;
        }
    }
    return result;
}

void DIApplication::AdvanceClock(double seconds) { clock += seconds; }

HRESULT DIApplication::Poll(uint32_t flags) {
    Lock g(input_lock());
    // The count passes over 0 when it wraps, so it is not 0 after a poll.
    if (++pollCount == 0) pollCount = 1;
    HRESULT result = S_OK;
    enum class End { Normal, AfterKeyboard, AfterPad } end = End::Normal;
    bool wantKeyboard = (flags & kInputKeyboard) && keyboard;
    bool wantMouse = (flags & kInputMouse) && rawMouse;
    bool wantPad = (flags & kInputPad) && (pad || xinputPad);

    // While the window is inactive, the devices asked for read as idle. Their last state moves to
    // the previous one first, so held keys show as released for one poll and their timers stop.
    if (ownerWindow && !IsInputWindowActive(ownerWindow)) {
        if (wantKeyboard) {
            std::memcpy(prevKeys, keys, sizeof keys);
            std::memset(keys, 0, sizeof keys);
        }
        if (wantMouse) {
            prevMouseState = mouseState;
            std::memset(&mouseState, 0, sizeof mouseState);
            *rawMouse = RawMouseState{};
        }
        if (wantPad) {
            prevPadState = padState;
            padState.Reset();
            if (xinputPad) {
                xinputPad->previous = xinputPad->current;
                xinputPad->current = XInputPad::State{};
            }
        }
        RunRepeatTimers();
        return result;
    }

    if (wantKeyboard) {
        std::memcpy(prevKeys, keys, sizeof keys);
        // State can be read from an acquired device alone. A failed Poll usually means that access
        // was lost, so acquiring is tried once before giving up on this poll.
        HRESULT hr = keyboard->Poll();
        if (FAILED(hr)) hr = keyboard->Acquire();
        if (SUCCEEDED(hr)) hr = keyboard->GetDeviceState(sizeof keys, keys);
        if (FAILED(hr)) {
            // Cleared keys beside the saved previous ones read as releases, so no key sticks when
            // the device fails.
            std::memset(keys, 0, sizeof keys);
            result = hr;
            if (!IsQuietError(hr)) end = End::AfterKeyboard;
        }
    }

    if (end == End::Normal && wantMouse) {
        prevMouseState = mouseState;
        // Relies on RawMouseState beginning with the same layout as mouseState.
        std::memcpy(&mouseState, rawMouse, sizeof mouseState);
        // Motion belongs to one poll and starts again from 0, while buttons stay down until a
        // record reports their release.
        rawMouse->lX = rawMouse->lY = rawMouse->lZ = 0;
        // The swap is made in the copy alone, so the collected buttons keep matching the raw flags
        // that OnRawInput compares them with.
        if (swapButtons) std::swap(mouseState.rgbButtons[0], mouseState.rgbButtons[1]);
    }

    if (end == End::Normal && wantPad) {
        bool read = false;
        if (xinputPad) {
            xinputPad->previous = xinputPad->current;
            XINPUT_STATE st;
            DWORD err = XInputGetState(xinputPad->index, &st);
            if (err != ERROR_SUCCESS) {
                xinputPad->current = XInputPad::State{};
                // A missing pad gives S_FALSE, which is a success code and so is not logged below.
                // An earlier device's error is not overwritten.
                if (result == S_OK) result = err == ERROR_DEVICE_NOT_CONNECTED ? S_FALSE : HRESULT_FROM_WIN32(err);
            } else {
                XInputPad::State& cur = xinputPad->current;
                const XINPUT_GAMEPAD& gp = st.Gamepad;
                cur.gamepad = gp;
                cur.buttons = gp.wButtons;
                // The triggers become bits 16 and 17, just above the 16 real button bits, so they
                // get repeat timers like buttons.
                if (gp.bLeftTrigger > XINPUT_GAMEPAD_TRIGGER_THRESHOLD) cur.buttons |= 0x10000;
                if (gp.bRightTrigger > XINPUT_GAMEPAD_TRIGGER_THRESHOLD) cur.buttons |= 0x20000;
                constexpr WORD kDpad = XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_LEFT |
                                       XINPUT_GAMEPAD_DPAD_RIGHT;
                if (gp.wButtons & kDpad) {
                    // Pressed directions count as a fully tilted stick. Left and right together
                    // give 32767 - 32768 = -1, too small to count as far in CombinePadDirections.
                    int32_t dx = ((gp.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT) ? 32767 : 0) +
                                 ((gp.wButtons & XINPUT_GAMEPAD_DPAD_LEFT) ? -32768 : 0);
                    int32_t dy = ((gp.wButtons & XINPUT_GAMEPAD_DPAD_UP) ? 32767 : 0) +
                                 ((gp.wButtons & XINPUT_GAMEPAD_DPAD_DOWN) ? -32768 : 0);
                    CombinePadDirections(&cur.stickX, &cur.stickY, gp.sThumbLX, gp.sThumbLY, dx, dy, -32768, 32767);
                } else {
                    cur.stickX = gp.sThumbLX;
                    cur.stickY = gp.sThumbLY;
                }
            }
            prevPadState = padState;
            // Needed before the conversion, which does not clear buttons; on an error it also
            // leaves the pad at rest.
            padState.Reset();
            if (err == ERROR_SUCCESS) {
                XInputToPadState(&padState, st.Gamepad, padMin, padMax);
                read = true;
            }
        } else {
            prevPadState = padState;
            HRESULT hr = pad->Poll();
            if (FAILED(hr)) hr = pad->Acquire();
            // The size must be that of the base structure the data format describes, not of
            // DIPadState, whose added fields are filled in below.
            if (SUCCEEDED(hr)) hr = pad->GetDeviceState(sizeof(DIJOYSTATE2), static_cast<DIJOYSTATE2*>(&padState));
            if (FAILED(hr)) {
                padState.Reset();
                if (result == S_OK) result = hr;
                if (!IsQuietError(hr)) end = End::AfterPad;
            } else {
                read = true;
            }
        }
        padState.povX = padState.povY = 0;
        padState.stickX = padState.lX;
        padState.stickY = padState.lY;
        // Just the low word is tested, since some drivers report a centred hat as 0xFFFF instead
        // of all ones.
        if (read && padCaps.dwPOVs >= 1 && (padState.rgdwPOV[0] & 0xFFFF) != 0xFFFF) {
            const float pi = 3.14159265358979f;
            // Adding 270 degrees turns the hat's clockwise angle from up into one where the cosine
            // is x and the sine is y, with down positive. Right, 9000, becomes 360 degrees and x =
            // padMax; up, 0, becomes 270 degrees and y = -|padMin|. At 4500 with limits of 1000, x
            // is about 707 and y about -707.
            float a = (float(padState.rgdwPOV[0]) / 100.0f + 270.0f) / 360.0f * 2.0f * pi;
            float c = std::cos(a), s = std::sin(a);
            padState.povX = c < 0 ? LONG(c * float(std::abs(padMin))) : LONG(c * float(padMax));
            padState.povY = s < 0 ? LONG(s * float(std::abs(padMin))) : LONG(s * float(padMax));
            CombinePadDirections(&padState.stickX, &padState.stickY, padState.lX, padState.lY, padState.povX,
                                 padState.povY, padMin, padMax);
        }
    }

    if (end == End::AfterKeyboard) {
        // The keys are cleared: their timers must not keep firing. The other
        // devices were not read, so their timers wait for the next poll.
        for (int k = 0; k < 256; ++k) keyRepeat[k] = 0;
    } else {
        RunRepeatTimers();
    }

    if (FAILED(result) && !IsQuietError(result)) log_printf("%s: %s", "DIApplication::Poll", ResultName(result));
    return result;
}

// Compares the current states with the previous ones, so those must have been moved along first.
// All timers of a call see the same time.
void DIApplication::RunRepeatTimers() {
    const double now = clock;
    for (int k = 0; k < 256; ++k)
        StepRepeatTimer(&keyRepeat[k], keys[k] & 0x80, prevKeys[k] & 0x80, now, repeatDelay, repeatInterval);
    for (int b = 0; b < 8; ++b)
        StepRepeatTimer(&mouseRepeat[b], mouseState.rgbButtons[b] & 0x80, prevMouseState.rgbButtons[b] & 0x80, now,
                        repeatDelay, repeatInterval);
    for (int b = 0; b < 128; ++b)
        StepRepeatTimer(&padRepeat[b], padState.rgbButtons[b] & 0x80, prevPadState.rgbButtons[b] & 0x80, now,
                        repeatDelay, repeatInterval);
    if (xinputPad) {
        for (int k = 0; k < 32; ++k)
            StepRepeatTimer(&xinputPad->repeat[k], (xinputPad->current.buttons >> k) & 1,
                            (xinputPad->previous.buttons >> k) & 1, now, repeatDelay, repeatInterval);
    }
    // A combined stick at or beyond the threshold acts as a held button, in the order left, right,
    // up, down. The threshold must be above 0, or a centred stick would count as all four.
    const int32_t t = directionThreshold;
    const bool now4[4] = {padState.stickX <= -t, padState.stickX >= t, padState.stickY <= -t, padState.stickY >= t};
    const bool was4[4] = {prevPadState.stickX <= -t, prevPadState.stickX >= t, prevPadState.stickY <= -t,
                          prevPadState.stickY >= t};
    for (int d = 0; d < 4; ++d)
        StepRepeatTimer(&directionRepeat[d], now4[d], was4[d], now, repeatDelay, repeatInterval);
}

// Adds one raw mouse record to the totals that Poll takes. The first call, with no buffer, asks
// just for the size. The return value is 1 whether or not the record was used.
LRESULT DIApplication::OnRawInput(HRAWINPUT handle) {
    UINT size = 0;
    if (GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size == 0) return 1;
    // The buffer grows with 64 bytes to spare and does not shrink, so most records need no new
    // memory.
    if (rawBuffer_.size() < size) rawBuffer_.assign(size_t(size) + 64, 0);
    UINT capacity = UINT(rawBuffer_.size());
    UINT got = GetRawInputData(handle, RID_INPUT, rawBuffer_.data(), &capacity, sizeof(RAWINPUTHEADER));
    constexpr UINT kMouseRecord = sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE);
    if (got == UINT(-1) || got < kMouseRecord || !rawMouse) return 1;
    RAWINPUT record;
    // Copied into a real RAWINPUT because the byte buffer promises no alignment for one; the
    // smaller size guards against records longer than the structure.
    std::memcpy(&record, rawBuffer_.data(), std::min<size_t>(got, sizeof record));
    if (record.header.dwType != RIM_TYPEMOUSE || record.header.dwSize < kMouseRecord) return 1;
    const RAWMOUSE& m = record.data.mouse;
    rawMouse->lX = SaturatingAdd(rawMouse->lX, m.lLastX);
    rawMouse->lY = SaturatingAdd(rawMouse->lY, m.lLastY);
    for (int i = 0; i < 5; ++i) {
        // Each button has two neighbouring bits, down then up: button 0 uses 0x1 and 0x2, button 4
        // uses 0x100 and 0x200. A flag that agrees with the state already held changes nothing and
        // marks no change.
        USHORT downFlag = USHORT(1u << (2 * i)), upFlag = USHORT(1u << (2 * i + 1));
        BYTE& button = rawMouse->rgbButtons[i];
        if (button & 0x80) {
            if (m.usButtonFlags & upFlag) {
                button = 0;
                mouseButtonChanged = 1;
            }
        } else if (m.usButtonFlags & downFlag) {
            button = 0x80;
            mouseButtonChanged = 1;
        }
    }
    // The wheel amount is signed but arrives in an unsigned field: 0xFF88 must be read as -120,
    // not 65416.
    if (m.usButtonFlags & RI_MOUSE_WHEEL) rawMouse->lZ = SaturatingAdd(rawMouse->lZ, SHORT(m.usButtonData));
    return 1;
}

// Brings the mouse back in step with the system when records may have been missed: collected
// motion is dropped, buttons are asked for directly, and a full Poll then takes the new state.
HRESULT DIApplication::Refresh() {
    if (rawMouse) {
        rawMouse->lX = rawMouse->lY = rawMouse->lZ = 0;
        constexpr int kVirtualKeys[5] = {0x01, 0x02, 0x04, 0x05, 0x06};  // left, right, middle, X1, X2
        for (int i = 0; i < 8; ++i) {
            BYTE now = 0;
            // The top bit tells that the button is down now. Entries 5 to 7 have no key to ask for
            // and are set to released.
            if (i < 5) now = (GetAsyncMouseButtonState(kVirtualKeys[i]) & 0x8000) ? 0x80 : 0;
            if (rawMouse->rgbButtons[i] != now) {
                rawMouse->rgbButtons[i] = now;
                mouseButtonChanged = 1;
            }
        }
    }
    return Poll(kInputAll);
}
