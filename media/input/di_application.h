// The one input object: keyboard, raw-input mouse and at most one pad
// (DirectInput game controller or XInput user). The frame step advances its
// clock and polls it once a frame; modes read the fields directly.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win32/windows.h"

// Device bits of deviceFlags and of the flags of Poll and SetAcquire.
inline constexpr uint32_t kInputKeyboard = 1;
inline constexpr uint32_t kInputMouse = 2;
inline constexpr uint32_t kInputPad = 4;
inline constexpr uint32_t kInputAll = 7;

// Movement, wheel and buttons gathered from raw input since the last poll.
struct RawMouseState {
    LONG lX = 0, lY = 0, lZ = 0;
    BYTE rgbButtons[8] = {};
};

// A pad's state: the DirectInput state followed by the first POV as a stick
// position and the stick and POV combined (what readers use for directions).
struct DIPadState : DIJOYSTATE2 {
    LONG povX;
    LONG povY;
    LONG stickX;
    LONG stickY;

    // Every field 0, the four POV values centred (0xFFFFFFFF).
    void Reset();
};
static_assert(sizeof(DIPadState) == 288);

// The XInput user when the pad is one.
struct XInputPad {
    struct State {
        XINPUT_GAMEPAD gamepad;
        uint32_t buttons = 0;  // wButtons, 0x10000 left trigger > 30, 0x20000 right trigger > 30
        int32_t stickX = 0;    // left stick combined with the d-pad, -32768..32767
        int32_t stickY = 0;
    };
    uint32_t index = 0;  // user 0..3
    State current;
    State previous;
    double repeat[32] = {};  // the timer of bit k of buttons
};

// The re-entrant input lock.
std::recursive_mutex& input_lock();

class DIApplication {
public:
    // Destroys any existing instance and makes a new one (stored in
    // g_DIApplication); E_OUTOFMEMORY or the initialisation's error.
    static HRESULT Create(HINSTANCE instance);
    // The destructor and freeing of the global instance; the pointer becomes null.
    static void Destroy();
    static HRESULT SetAcquire(uint32_t flags, bool acquire);

    HRESULT Initialize(HINSTANCE instance);
    HRESULT SetKeyboardDevice(HWND window, DWORD cooperativeLevel);
    HRESULT SetMouseDevice(HWND window, DWORD cooperativeLevel);
    HRESULT SetPadDevice(HWND window, const GUID* instanceGuid, uint32_t xinputUser, DWORD cooperativeLevel);
    HRESULT SetPadRange(LONG min, LONG max);
    void AdvanceClock(double seconds);
    HRESULT Poll(uint32_t flags);
    LRESULT OnRawInput(HRAWINPUT handle);
    HRESULT Refresh();

    ~DIApplication();

    // The fields below are the interface: modes read them each frame.
    IDirectInput8A* directInput = nullptr;
    IDirectInputDevice8A* keyboard = nullptr;
    RawMouseState* rawMouse = nullptr;
    IDirectInputDevice8A* pad = nullptr;
    uint32_t deviceFlags = 0;  // kInputKeyboard, kInputMouse, kInputPad
    uint32_t pollCount = 1;    // never 0
    BYTE mouseButtonChanged = 0;
    HINSTANCE instance = nullptr;
    HWND ownerWindow = nullptr;
    DIDEVCAPS keyboardCaps;
    BYTE keys[256] = {};
    BYTE prevKeys[256] = {};
    double repeatDelay = 0;
    double repeatInterval = 0;
    double clock = 0;
    DIDEVCAPS mouseCaps;
    int32_t swapButtons = 0;
    int32_t wheelDelta = 0;
    int32_t wheelThreshold = 0;
    int32_t wheelRestart = 0;
    DIMOUSESTATE2 mouseState = {};
    DIMOUSESTATE2 prevMouseState = {};
    DIDEVCAPS padCaps;
    uint32_t padButtonCount = 0;
    int32_t padMin = 0;
    int32_t padMax = 0;
    DIPadState padState;
    DIPadState prevPadState;
    int32_t directionThreshold = 500;
    XInputPad* xinputPad = nullptr;
    double keyRepeat[256] = {};
    double mouseRepeat[8] = {};
    double padRepeat[128] = {};
    double directionRepeat[4] = {};  // left, right, up, down

private:
    DIApplication();
    void ReleasePad();
    HRESULT OpenDirectInputPad(HWND window, const GUID* instanceGuid, DWORD cooperativeLevel, bool* found);
    void OpenXInputPad(uint32_t user);
    void RunRepeatTimers();

    std::vector<BYTE> rawBuffer_;  // GetRawInputData's buffer; grows, never shrinks
};

// The program's input object, null when there is none.
extern DIApplication* g_DIApplication;

// Combines two stick positions (the stick and the POV, or the XInput stick and
// the d-pad): per axis the mean of two values beyond a third of the range, else
// the one that is, else the second; clamped to [min, max].
void CombinePadDirections(int32_t* x, int32_t* y, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t min,
                          int32_t max);
// Fills a freshly reset pad state from an XInput gamepad.
void XInputToPadState(DIPadState* state, const XINPUT_GAMEPAD& pad, int32_t min, int32_t max);
// One repeat timer step (see DIApplication::Poll): down now, down before.
void StepRepeatTimer(double* timer, bool down, bool wasDown, double now, double delay, double interval);
