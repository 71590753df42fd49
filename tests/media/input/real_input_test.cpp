// The SDL2 backend read as the engine reads it: SDL events and virtual
// joysticks through the offscreen video driver.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/input/di_application.h"
#include "platform/dinput/real/sdl_input.h"
#include "platform/win32/real/sdl_window.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

// A made-up handle given to the device setup calls. No window stands behind it; the SDL events
// carry the id of window_ instead.
HWND const kRealWindow = reinterpret_cast<HWND>(uintptr_t(0x77));

// Feeds the backend pushed SDL events and virtual joysticks. The window is shared by the whole
// suite, while joysticks and the input object last for one test.
class RealInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // SDL otherwise drops joystick input while none of its windows has the keyboard focus. The
        // hidden window never really gets it; the tests only push focus events.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("input test", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    void SetUp() override {
        win::SetDebugOutputEnabled(false);
        win::IsInputWindowActive(nullptr);  // the backend starts watching events
        // Comes after the line that starts the watching, since an event pushed earlier would go
        // unnoticed.
        Focus(true);
    }
    void TearDown() override {
        DIApplication::Destroy();
        // Detach needs the instance id of an open joystick, so all are detached before any is
        // closed. A pad that the test has already detached matches no index and is passed over.
        for (size_t n = 0; n < opened_.size(); ++n) Detach(n);
        for (SDL_Joystick* j : opened_) SDL_JoystickClose(j);
        // The update lets SDL notice the removals and the flush then throws away the events this
        // leaves, so that the next test starts with an empty queue.
        SDL_JoystickUpdate();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        win::SetDebugOutputEnabled(true);
    }

    // Takes a copy so that the timestamp can be set. SDL calls event watchers inside
    // SDL_PushEvent, so the backend learns of the event without a pump. A result of 1 means the
    // event was queued, 0 that a filter dropped it.
    static void Push(SDL_Event e) {
        e.common.timestamp = SDL_GetTicks();
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void Focus(bool gained) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window_);
        e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        Push(e);
    }
    static void Key(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(window_);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        Push(e);
    }
    // What the window layer does with a mouse event: a WM_INPUT record.
    static void MouseEvent(const SDL_Event& e, DIApplication* app) {
        RAWMOUSE m;
        // An event that yields no record fails the test here, before anything is queued. The
        // helper is thus only for events that are expected to count as mouse input.
        ASSERT_TRUE(win::backend::sdl::RawMouseFromEvent(e, &m));
        app->OnRawInput(win::backend::QueueRawMouse(m));
    }
    // A virtual device; returns its joystick for setting values.
    SDL_Joystick* Attach(SDL_JoystickType type, int axes, int buttons, int hats) {
        // The result is a device index, which can shift when devices come and go. That is why the
        // open joystick is kept and not the index.
        int index = SDL_JoystickAttachVirtual(type, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        opened_.push_back(j);
        return j;
    }
    // The argument counts joysticks in the order of Attach. The current device index is looked up
    // through the instance id, which stays the same while indexes move.
    void Detach(size_t n) {
        SDL_JoystickID id = SDL_JoystickInstanceID(opened_[n]);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }

    static SDL_Window* window_;
    testsupport::ScratchDir scratch_;
    std::vector<SDL_Joystick*> opened_;
};
SDL_Window* RealInput::window_ = nullptr;

TEST_F(RealInput, ScancodesMapToSetOneKeyCodes) {
    using win::backend::sdl::DikFromScancode;
    // Keys that exist twice differ in the top bit: Enter is 0x1C and keypad Enter 0x9C, left Ctrl
    // 0x1D and right Ctrl 0x9D. A scancode without a code gives 0.
    struct Case {
        SDL_Scancode sc;
        BYTE dik;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},      {SDL_SCANCODE_0, 0x0B},
        {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_Z, 0x2C},
        {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_HOME, 0xC7},   {SDL_SCANCODE_UP, 0xC8},     {SDL_SCANCODE_PAGEUP, 0xC9},
        {SDL_SCANCODE_LEFT, 0xCB},   {SDL_SCANCODE_RIGHT, 0xCD},  {SDL_SCANCODE_END, 0xCF},
        {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
        {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_RALT, 0xB8},   {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
        {SDL_SCANCODE_F24, 0x00},    {SDL_SCANCODE_UNKNOWN, 0x00},
    };
    for (auto c : cases) EXPECT_EQ(DikFromScancode(c.sc), c.dik) << SDL_GetScancodeName(c.sc);
    // No two keys of one keyboard share a code.
    std::vector<int> owner(256, -1);
    // These scancodes may have the same code as another key, so the search for duplicates leaves
    // them out.
    const SDL_Scancode sharing[] = {SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_AUDIOMUTE, SDL_SCANCODE_LANG2};
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        if (std::find(std::begin(sharing), std::end(sharing), SDL_Scancode(sc)) != std::end(sharing)) continue;
        BYTE d = DikFromScancode(SDL_Scancode(sc));
        // Many scancodes have no code at all, and 0 must not count as shared between them.
        if (!d) continue;
        EXPECT_EQ(owner[d], -1) << "0x" << std::hex << int(d) << " " << SDL_GetScancodeName(SDL_Scancode(sc));
        owner[d] = sc;
    }
}

TEST_F(RealInput, MouseRecordsFromEvents) {
    SDL_Event e{};
    RAWMOUSE m;
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 2;
    ASSERT_TRUE(win::backend::sdl::RawMouseFromEvent(e, &m));
    EXPECT_EQ(m.usButtonFlags, RI_MOUSE_WHEEL);
    // One SDL wheel step is a delta of 120, so 2 gives 240. A flipped wheel reports the opposite
    // sign, which is turned back and gives -240.
    EXPECT_EQ(SHORT(m.usButtonData), 240);
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    ASSERT_TRUE(win::backend::sdl::RawMouseFromEvent(e, &m));
    EXPECT_EQ(SHORT(m.usButtonData), -240);
    // SDL_Event is a union, so the wheel values would otherwise remain in the bytes of the button
    // event.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_X2;
    ASSERT_TRUE(win::backend::sdl::RawMouseFromEvent(e, &m));
    EXPECT_EQ(m.usButtonFlags, RI_MOUSE_BUTTON_5_DOWN);
    e.type = SDL_MOUSEMOTION;
    // Motion that SDL makes up from touches yields no raw mouse record, and neither does a key
    // event.
    e.motion.which = SDL_TOUCH_MOUSEID;
    EXPECT_FALSE(win::backend::sdl::RawMouseFromEvent(e, &m));
    e.type = SDL_KEYDOWN;
    EXPECT_FALSE(win::backend::sdl::RawMouseFromEvent(e, &m));
}

TEST_F(RealInput, PadIdentityTellsIdenticalPadsApart) {
    using win::backend::sdl::PadInstanceGuid;
    SDL_JoystickGUID model;
    for (int i = 0; i < 16; ++i) model.data[i] = Uint8(0x10 + i);
    // The four GUIDs come from one model. The number, the path and the lack of a path each change
    // the result, while the same inputs give the same GUID again, as a stored choice requires.
    GUID a = PadInstanceGuid(model, 0, "/dev/input/event5");
    GUID b = PadInstanceGuid(model, 1, "/dev/input/event5");
    GUID c = PadInstanceGuid(model, 0, "/dev/input/event6");
    GUID d = PadInstanceGuid(model, 0, nullptr);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
    EXPECT_TRUE(a == PadInstanceGuid(model, 0, "/dev/input/event5"));
    GUID m = win::backend::sdl::GuidFromSdl(model);
    EXPECT_EQ(a.Data1, m.Data1);
    // The first four model bytes are 10 11 12 13, read lowest first. Data1 and the first half of
    // Data4 stay those of the model.
    EXPECT_EQ(a.Data1, 0x13121110u);
    EXPECT_EQ(std::memcmp(a.Data4, m.Data4, 4), 0);
}

// Runs one input object through several frames. Each frame sets inputs, advances the clock and
// polls, and the checks of one frame build on what the frames before left held.
TEST_F(RealInput, KeyboardAndGameControllerMoveAndDecide) {
    ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
    DIApplication* app = g_DIApplication;
    ASSERT_EQ(app->SetMouseDevice(kRealWindow, 6), S_OK);
    ASSERT_EQ(app->SetKeyboardDevice(kRealWindow, 6), S_OK);
    SDL_Joystick* j = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    // Neither an instance nor a user is chosen: the pointer is null and 0xFFFFFFFF stands for no
    // user. The attached game controller is then taken as an XInput pad.
    ASSERT_EQ(app->SetPadDevice(kRealWindow, nullptr, 0xFFFFFFFFu, 5), S_OK);
    ASSERT_NE(app->xinputPad, nullptr);
    EXPECT_EQ(app->deviceFlags, 7u);
    EXPECT_EQ(app->padCaps.dwFlags, DIDC_ATTACHED);

    // Frame 1: Enter and A (decide), the stick pushed right (move).
    Key(SDL_SCANCODE_RETURN, true);
    // Values set on a virtual joystick stay pending until SDL updates its joysticks, which happens
    // in the poll.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // up in SDL
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    app->AdvanceClock(1.0 / 60);
    EXPECT_EQ(app->Poll(kInputAll), S_OK);
    EXPECT_EQ(app->keys[DIK_RETURN], 0x80);
    // A negative repeat value marks the frame in which an input goes down; the tests use it as the
    // sign of a new press.
    EXPECT_LT(app->keyRepeat[DIK_RETURN], 0);
    const auto& cur = app->xinputPad->current;
    // 0x20000 lies above the 16 bits of wButtons, so this field must stay wider than the one in
    // the gamepad structure.
    EXPECT_EQ(cur.buttons, XINPUT_GAMEPAD_A | 0x20000u);
    EXPECT_EQ(cur.gamepad.sThumbLX, 32767);
    // SDL counts down as positive, so the sign changes. Plain negation of -32768 would give 32768,
    // which does not fit in 16 bits; the result stops at 32767.
    EXPECT_EQ(cur.gamepad.sThumbLY, 32767);  // XInput's up is positive
    EXPECT_EQ(cur.gamepad.bRightTrigger, 255);
    EXPECT_EQ(app->padState.rgbButtons[0], 0x80);
    EXPECT_EQ(app->padState.lX, 1000);
    // padState follows DirectInput, where up is negative, so the same stick has the opposite sign
    // here than in sThumbLY.
    EXPECT_EQ(app->padState.lY, -1000);
    // The fully pressed right trigger appears as the negative end of the Z axis.
    EXPECT_EQ(app->padState.lZ, -1000);
    EXPECT_LT(app->padRepeat[0], 0);
    EXPECT_LT(app->directionRepeat[1], 0);  // right
    EXPECT_LT(app->directionRepeat[2], 0);  // up

    // Frame 2: the arrow key and the d-pad; Enter released.
    Key(SDL_SCANCODE_RETURN, false);
    Key(SDL_SCANCODE_DOWN, true);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, 0);
    // The d-pad takes over the direction in the frame in which the stick returns to the centre. It
    // is reported as a POV of 27000, or 270 degrees, and stickX follows it to -1000.
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 0);
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, 0);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    // Mouse input does not come from the event watch: each event is made into a record and given
    // to the object by handle, and the next poll shows the movement.
    MouseEvent(wheel, app);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 7;
    motion.motion.yrel = -3;
    MouseEvent(motion, app);
    app->AdvanceClock(1.0 / 60);
    EXPECT_EQ(app->Poll(kInputAll), S_OK);
    EXPECT_EQ(app->keys[DIK_RETURN], 0);
    EXPECT_EQ(app->keys[DIK_DOWN], 0x80);
    EXPECT_EQ(app->padState.rgdwPOV[0], 27000u);
    EXPECT_EQ(app->padState.stickX, -1000);
    EXPECT_EQ(app->padState.rgbButtons[0], 0);
    // Index 0 is left; 1 is right, 2 up and 3 down.
    EXPECT_LT(app->directionRepeat[0], 0);
    EXPECT_EQ(app->mouseState.lZ, -120);
    EXPECT_EQ(app->mouseState.lX, 7);
    EXPECT_EQ(app->mouseState.lY, -3);

    // Focus lost: every state cleared.
    Focus(false);
    app->AdvanceClock(1.0 / 60);
    // The result is not checked, because only the cleared state matters while the focus is away.
    app->Poll(kInputAll);
    EXPECT_EQ(app->keys[DIK_DOWN], 0);
    EXPECT_EQ(app->padState.rgdwPOV[0], 0xFFFFFFFFu);
    EXPECT_EQ(app->xinputPad->current.buttons, 0u);
    Focus(true);
    // Getting the focus back is not enough in this setup; the devices are acquired again
    // explicitly before the next poll.
    DIApplication::SetAcquire(kInputAll, true);
    app->AdvanceClock(1.0 / 60);
    EXPECT_EQ(app->Poll(kInputAll), S_OK);
    // No key-up event was ever sent for this key, so the zero comes from the focus loss clearing
    // the held keys.
    EXPECT_EQ(app->keys[DIK_DOWN], 0);  // released while away: not held any more

    // Unplugged: the XInput user is not connected.
    Detach(0);
    app->AdvanceClock(1.0 / 60);
    // A missing XInput pad gives S_FALSE, a success code, whereas a missing DirectInput pad gives
    // DIERR_UNPLUGGED.
    EXPECT_EQ(app->Poll(kInputAll), S_FALSE);
    EXPECT_EQ(app->padState.rgdwPOV[0], 0xFFFFFFFFu);
}

// A key pressed and released between two polls is down for the first of
// them and up for the next, as a key held over one frame is; a key still held
// stays down.
TEST_F(RealInput, AKeyTappedBetweenTwoPollsIsAPress) {
    ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
    DIApplication* app = g_DIApplication;
    ASSERT_EQ(app->SetKeyboardDevice(kRealWindow, 6), S_OK);
    app->AdvanceClock(1.0 / 60);
    // The first poll sets a baseline with no key down, so that prevKeys has a known value in the
    // next one.
    ASSERT_EQ(app->Poll(kInputAll), S_OK);
    EXPECT_EQ(app->keys[DIK_DOWN], 0);

    // Down is already up again when the poll comes, while Return is still held. Reading only the
    // latest state would miss the first key.
    Key(SDL_SCANCODE_DOWN, true);
    Key(SDL_SCANCODE_DOWN, false);
    Key(SDL_SCANCODE_RETURN, true);
    app->AdvanceClock(1.0 / 60);
    EXPECT_EQ(app->Poll(kInputAll), S_OK);
    EXPECT_EQ(app->keys[DIK_DOWN], 0x80);
    EXPECT_EQ(app->prevKeys[DIK_DOWN], 0);
    EXPECT_EQ(app->keys[DIK_RETURN], 0x80);

    // No event arrives before this poll. The tapped key shows as up because its press was reported
    // once, and Return stays down because nothing released it.
    app->AdvanceClock(1.0 / 60);
    EXPECT_EQ(app->Poll(kInputAll), S_OK);
    EXPECT_EQ(app->keys[DIK_DOWN], 0);
    EXPECT_EQ(app->keys[DIK_RETURN], 0x80);

    // A tap, and the focus lost before the next poll: nothing is pressed.
    Key(SDL_SCANCODE_RETURN, false);
    Key(SDL_SCANCODE_UP, true);
    Key(SDL_SCANCODE_UP, false);
    // Losing the focus has to discard the remembered tap as well as the held keys. Otherwise the
    // Up key would show as pressed once the program is back.
    Focus(false);
    Focus(true);
    DIApplication::SetAcquire(kInputAll, true);
    app->AdvanceClock(1.0 / 60);
    EXPECT_EQ(app->Poll(kInputAll), S_OK);
    EXPECT_EQ(app->keys[DIK_UP], 0);
    EXPECT_EQ(app->keys[DIK_RETURN], 0);
}

TEST_F(RealInput, IdenticalJoysticksAreTwoDirectInputPads) {
    // Both joysticks have the same type and counts, so only the instance GUID can tell them apart.
    SDL_Joystick* first = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 6, 1);
    SDL_Joystick* second = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 6, 1);
    ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
    DIApplication* app = g_DIApplication;
    ASSERT_EQ(app->SetKeyboardDevice(kRealWindow, 6), S_OK);
    std::vector<DIDEVICEINSTANCEA> found;
    auto collect = [](const DIDEVICEINSTANCEA* d, void* ref) -> BOOL {
        // Copies the whole description, since the comparison below needs both the product and the
        // instance GUID after the enumeration has ended.
        static_cast<std::vector<DIDEVICEINSTANCEA>*>(ref)->push_back(*d);
        return DIENUM_CONTINUE;
    };
    ASSERT_EQ(app->directInput->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &found, DIEDFL_ATTACHEDONLY), DI_OK);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(found[0].guidProduct == found[1].guidProduct);
    EXPECT_FALSE(found[0].guidInstance == found[1].guidInstance);
    EXPECT_EQ(std::memcmp(found[0].guidInstance.Data4, found[0].guidProduct.Data4, 4), 0);
    EXPECT_EQ(GET_DIDEVICE_TYPE(found[0].dwDevType), DI8DEVTYPE_FLIGHT);

    // The second one, chosen by its identity.
    const GUID chosen = found[1].guidInstance;
    // Given an instance, the call opens that very pad. These joysticks are not game controllers
    // and arrive through app->pad, not xinputPad.
    ASSERT_EQ(app->SetPadDevice(kRealWindow, &chosen, 0xFFFFFFFFu, 5), S_OK);
    ASSERT_NE(app->pad, nullptr);
    EXPECT_EQ(app->padCaps.dwAxes, 3u);
    EXPECT_EQ(app->padCaps.dwPOVs, 1u);
    SDL_JoystickSetVirtualHat(second, 0, SDL_HAT_RIGHTDOWN);
    SDL_JoystickSetVirtualButton(second, 5, 1);
    SDL_JoystickSetVirtualAxis(second, 1, -32768);
    SDL_JoystickSetVirtualButton(first, 0, 1);  // the other pad is not read
    // The window's event pump leaves the pads alone: the poll reads them.
    SDL_PumpEvents();
    // SDL's event pump normally updates joysticks too. The 0 shows that the value is still
    // pending, so the poll alone decides when pad input changes.
    EXPECT_EQ(SDL_JoystickGetButton(second, 5), 0);
    app->AdvanceClock(0.02);
    ASSERT_EQ(app->Poll(kInputAll), S_OK);
    // Right and down together are 135 degrees, given in hundredths.
    EXPECT_EQ(app->padState.rgdwPOV[0], 13500u);
    EXPECT_EQ(app->padState.rgbButtons[5], 0x80);
    EXPECT_EQ(app->padState.rgbButtons[0], 0);
    EXPECT_EQ(app->padState.lY, -1000);
    EXPECT_EQ(app->padState.lX, 0);
    // The diagonal has length 1000, so each part is 1000 times the cosine of 45 degrees, or 707. Y
    // is positive because down is positive here.
    EXPECT_EQ(app->padState.povX, 707);
    EXPECT_EQ(app->padState.povY, 707);
    // The sum is -293 and its half, -146.5, loses its fraction towards zero. Rounding down would
    // give -147.
    EXPECT_EQ(app->padState.stickY, -146);  // (-1000 + 707) / 2
    EXPECT_LT(app->padRepeat[5], 0);

    // Unplugged: quiet, cleared.
    Detach(1);
    app->AdvanceClock(0.02);
    EXPECT_EQ(app->Poll(kInputAll), DIERR_UNPLUGGED);
    EXPECT_EQ(app->padState.rgbButtons[5], 0);
    EXPECT_EQ(app->padState.rgdwPOV[0], 0xFFFFFFFFu);
}

}  // namespace

namespace {

// The program's way: the main window of the window layer, its message pump,
// and the input object owned by that window.
class MainWindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetDebugOutputEnabled(false);
        win::window_detail::ResetForTests();
        win::backend::set_windows(nullptr);
        // TearDown runs even after a skip, with main_ and stick_ still null, which is why it
        // checks both.
        if (!win::backend::sdl::EnsureVideo()) GTEST_SKIP() << "no SDL video";
        win::WNDCLASSEXA wc;
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT { return win::DefWindowProcA(h, m, w, l); };
        wc.lpszClassName = "inputtest";
        win::RegisterClassExA(&wc);
        main_ = win::CreateWindowExA(0, "inputtest", "input", win::WS_VISIBLE, 0, 0, 320, 180, nullptr, nullptr,
                                     nullptr, nullptr);
        ASSERT_NE(main_, nullptr);
        // Handles the messages that creating the window left behind, so that the window is active
        // before the test looks at it.
        Pump();
    }
    void TearDown() override {
        // The input object goes first because its devices were set up for the window destroyed
        // below.
        DIApplication::Destroy();
        if (stick_) {
            // The instance id has to be taken while the joystick is open, so closing comes after
            // detaching.
            SDL_JoystickID id = SDL_JoystickInstanceID(stick_);
            for (int i = 0; i < SDL_NumJoysticks(); ++i)
                if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
            SDL_JoystickClose(stick_);
        }
        if (main_) win::DestroyWindow(main_);
        Pump();
        win::window_detail::ResetForTests();
        win::SetDebugOutputEnabled(true);
    }
    // Runs until the queue is empty; a frame therefore sees all the events sent before it.
    void Pump() {
        win::MSG m;
        while (win::PeekMessageA(&m, nullptr, 0, 0, win::PM_REMOVE)) win::DispatchMessageA(&m);
    }
    // Fills in the window part or the key part of the event, depending on the type. Any type other
    // than SDL_WINDOWEVENT is treated as a key event, and one that is not SDL_KEYDOWN counts as
    // released.
    void Send(Uint32 type, SDL_Scancode sc = SDL_SCANCODE_UNKNOWN, Uint8 windowEvent = 0) {
        SDL_Event e{};
        e.type = type;
        Uint32 id = SDL_GetWindowID(win::backend::sdl::WindowOf(main_));
        if (type == SDL_WINDOWEVENT) {
            e.window.windowID = id;
            e.window.event = windowEvent;
        } else {
            e.key.windowID = id;
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.scancode = sc;
            e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        }
        e.common.timestamp = SDL_GetTicks();
        SDL_PushEvent(&e);
    }
    // One turn of the main loop. Messages go first, so that focus changes and key events have
    // reached the window layer when the poll reads the devices.
    HRESULT Frame() {
        Pump();
        g_DIApplication->AdvanceClock(1.0 / 60);
        return g_DIApplication->Poll(kInputAll);
    }

    HWND main_ = nullptr;
    SDL_Joystick* stick_ = nullptr;
    testsupport::ScratchDir scratch_;
};

TEST_F(MainWindowInput, KeyboardAndControllerMoveAndDecide) {
    // Foreground devices depend on the active window, so the rest of the test makes sense only if
    // this holds.
    ASSERT_EQ(win::GetActiveWindow(), main_);
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                          SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    stick_ = SDL_JoystickOpen(index);
    ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
    ASSERT_EQ(g_DIApplication->SetMouseDevice(main_, 6), S_OK);
    ASSERT_EQ(g_DIApplication->SetKeyboardDevice(main_, 6), S_OK);
    ASSERT_EQ(g_DIApplication->SetPadDevice(main_, nullptr, 0xFFFFFFFFu, 5), S_OK);
    ASSERT_NE(g_DIApplication->xinputPad, nullptr);

    // Decide with Enter, move with the d-pad.
    Send(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    SDL_JoystickSetVirtualButton(stick_, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    // Both sources must work in the same frame: the key through its own repeat counter, the d-pad
    // through the shared direction counters.
    ASSERT_EQ(Frame(), S_OK);
    EXPECT_LT(g_DIApplication->keyRepeat[DIK_RETURN], 0);
    EXPECT_LT(g_DIApplication->directionRepeat[3], 0);  // down
    // Move with the arrow key, decide with A.
    Send(SDL_KEYUP, SDL_SCANCODE_RETURN);
    Send(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    SDL_JoystickSetVirtualButton(stick_, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0);
    SDL_JoystickSetVirtualButton(stick_, SDL_CONTROLLER_BUTTON_A, 1);
    ASSERT_EQ(Frame(), S_OK);
    // A released input goes back to 0 at once, as does the direction below.
    EXPECT_EQ(g_DIApplication->keyRepeat[DIK_RETURN], 0);
    EXPECT_LT(g_DIApplication->keyRepeat[DIK_LEFT], 0);
    EXPECT_LT(g_DIApplication->padRepeat[0], 0);
    EXPECT_EQ(g_DIApplication->directionRepeat[3], 0);

    // Another program takes the focus: nothing stays held.
    Send(SDL_WINDOWEVENT, SDL_SCANCODE_UNKNOWN, SDL_WINDOWEVENT_FOCUS_LOST);
    // Only the cleared state counts here, so the result of the poll is left unchecked.
    Frame();
    EXPECT_EQ(win::GetActiveWindow(), nullptr);
    EXPECT_EQ(g_DIApplication->keys[DIK_LEFT], 0);
    // Button A is still set on the virtual joystick; it reads 0 only because the focus is away.
    EXPECT_EQ(g_DIApplication->padState.rgbButtons[0], 0);
    Send(SDL_WINDOWEVENT, SDL_SCANCODE_UNKNOWN, SDL_WINDOWEVENT_FOCUS_GAINED);
    // The test makes no SetAcquire call here, unlike those with the made-up handle: with the real
    // main window, one frame after the focus returns is enough to read the pad again.
    Frame();
    EXPECT_EQ(g_DIApplication->padState.rgbButtons[0], 0x80);
    EXPECT_LT(g_DIApplication->padRepeat[0], 0);  // pressed again as far as the game is concerned
}

}  // namespace
