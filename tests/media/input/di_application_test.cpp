/*
 * Drives DIApplication against a fake input system that supplies key, mouse and pad states,
 * scripted readings and failures. A test sets up devices, feeds the fake, moves the clock one step
 * and polls, then reads the object's fields and the log. Mouse packets take another path: they are
 * gathered as they arrive and handed over by the next poll. In the repeat timers a negative value
 * means a firing on this poll, a positive one the time of the next firing, and 0 that nothing is
 * held. The last two tests need no object and check the pad arithmetic directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "media/input/di_application.h"
#include "tests/media/input/input_fixture.h"

namespace {

using namespace inputtest;
using DeviceKind = win::backend::DeviceKind;
using DeviceOp = win::backend::DeviceOp;

// No window stands behind this handle; the tests only pass it on and compare it.
HWND const kWindow = reinterpret_cast<HWND>(uintptr_t(0x1234));
// Sixteen steps make exactly 0.25 s, the shortest key delay, so firings can be counted in whole
// polls.
constexpr double kStep = 1.0 / 64;  // exact in binary

// app is a borrowed copy of the global pointer. DIApplication owns the object, so app goes stale
// as soon as Create or Destroy replaces or removes it.
class Input : public FakeInputTest {
protected:
    void SetUp() override {
        FakeInputTest::SetUp();
        InputSystemInfo info;
        info.keyboardDelay = 0;   // 0.25 s
        info.keyboardSpeed = 31;  // 0.04 s
        // The keyboard settings are read when the keyboard is set up, so they have to be in the
        // fake before a test calls SetKeyboardDevice.
        fake().SetSystemInfo(info);
        ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
        app = g_DIApplication;
        ASSERT_NE(app, nullptr);
    }
    void TearDown() override {
        // Destroyed before the base takes the fake away. This also runs after a test that has left
        // no object, so Destroy has to accept that.
        DIApplication::Destroy();
        FakeInputTest::TearDown();
    }
    // Setting the keyboard also loads the repeat delay and interval, which the timers of the mouse
    // and pad use as well.
    void KeyboardAndMouse() {
        ASSERT_EQ(app->SetMouseDevice(kWindow, 6), S_OK);
        ASSERT_EQ(app->SetKeyboardDevice(kWindow, 6), S_OK);
    }
    HRESULT Frame(uint32_t flags = kInputAll) {
        // The clock moves before the poll, so a press set between two frames is timed at the old
        // clock plus one step.
        app->AdvanceClock(kStep);
        return app->Poll(flags);
    }
    DIApplication* app = nullptr;
};

TEST_F(Input, DeviceFlagsAreOneTwoAndFour) {
    // The count stands at 1 before any poll has been made; PollCountNeverReadsZero shows that it
    // also wraps to 1.
    EXPECT_EQ(app->pollCount, 1u);
    EXPECT_EQ(app->directionThreshold, 500);
    EXPECT_EQ(app->padState.rgdwPOV[0], 0xFFFFFFFFu);
    ASSERT_EQ(app->SetKeyboardDevice(kWindow, 6), S_OK);
    EXPECT_EQ(app->deviceFlags, 1u);
    ASSERT_EQ(app->SetMouseDevice(kWindow, 6), S_OK);
    EXPECT_EQ(app->deviceFlags, 3u);
    fake().ConnectXInput(0, true);
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 0xFFFFFFFFu, 5), S_OK);
    // The bits add up as devices are set: 1, then 1 + 2 = 3, then 3 + 4 = 7. An XInput pad sets
    // the same bit as a DirectInput one.
    EXPECT_EQ(app->deviceFlags, 7u);
    EXPECT_EQ(app->ownerWindow, kWindow);
}

TEST_F(Input, RepeatSettingsAndMouseCapsComeFromTheSystem) {
    // The delay is (setting + 1) x 0.25 s with the setting held to 0 to 3, so 1 gives 0.5 and 9
    // counts as 3 and gives 1.0. The speed runs from 0.48 s at 0 to 0.04 s at 31, and -4 counts as
    // 0.
    struct Case {
        int delay, speed;
        double repeatDelay, repeatInterval;
    } cases[] = {{0, 0, 0.25, 0.48}, {1, 31, 0.5, 0.04}, {3, 31, 1.0, 0.04}, {9, -4, 1.0, 0.48}};
    for (auto c : cases) {
        InputSystemInfo info;
        info.keyboardDelay = c.delay;
        info.keyboardSpeed = c.speed;
        fake().SetSystemInfo(info);
        // Setting the same device again reads the system settings anew, which lets one object
        // serve the whole table.
        ASSERT_EQ(app->SetKeyboardDevice(kWindow, 6), S_OK);
        EXPECT_DOUBLE_EQ(app->repeatDelay, c.repeatDelay) << c.delay;
        EXPECT_NEAR(app->repeatInterval, c.repeatInterval, 1e-12) << c.speed;
    }
    InputSystemInfo wheel;
    wheel.mouseButtons = 3;
    wheel.swapButtons = true;
    fake().SetSystemInfo(wheel);
    ASSERT_EQ(app->SetMouseDevice(kWindow, 6), S_OK);
    EXPECT_EQ(app->mouseCaps.dwDevType, 0x112u);
    EXPECT_EQ(app->mouseCaps.dwAxes, 3u);
    EXPECT_EQ(app->mouseCaps.dwButtons, 3u);
    EXPECT_EQ(app->mouseCaps.dwFlags, DIDC_ATTACHED);
    EXPECT_EQ(app->swapButtons, 1);
    EXPECT_EQ(app->wheelDelta, 120);
    // The threshold is half of a 120 wheel step, and the restart value is one below it.
    EXPECT_EQ(app->wheelThreshold, 60);
    EXPECT_EQ(app->wheelRestart, 59);
    // A mouse without wheel or buttons is still accepted. It loses the third axis and the attached
    // flag, and the wheel values of the earlier setup must go back to 0.
    InputSystemInfo none;
    none.mouseWheel = false;
    none.mouseButtons = 0;
    fake().SetSystemInfo(none);
    ASSERT_EQ(app->SetMouseDevice(kWindow, 6), S_OK);
    EXPECT_EQ(app->mouseCaps.dwAxes, 2u);
    EXPECT_EQ(app->mouseCaps.dwFlags, 0u);
    EXPECT_EQ(app->wheelDelta, 0);
    EXPECT_EQ(app->wheelThreshold, 0);
    EXPECT_EQ(app->wheelRestart, 0);
}

TEST_F(Input, FailedInitialisationLeavesNoObject) {
    // The fixture has already made an object. This second Create fails, and afterwards the global
    // must be null instead of pointing at the old object or a half-built one.
    fake().FailNext(DeviceKind::System, DeviceOp::Create, E_FAIL);
    EXPECT_EQ(DIApplication::Create(nullptr), E_FAIL);
    EXPECT_EQ(g_DIApplication, nullptr);
    EXPECT_NE(Log().find("DIApplication::Initialize: E_FAIL\n"), std::string::npos);
    // SetAcquire is static and can be called with no object; it then fails without touching a
    // device.
    EXPECT_EQ(DIApplication::SetAcquire(kInputAll, true), E_FAIL);
    // Cleared because it still holds the address from SetUp, which the global has given up.
    app = nullptr;
}

TEST_F(Input, HeldKeyFiresOnPressAfterTheDelayThenEveryInterval) {
    KeyboardAndMouse();
    Frame();
    // The first Frame has seen the key up, so the next poll finds an edge. Frame adds a step
    // before polling, hence the press time of clock + kStep.
    const double pressed = app->clock + kStep;
    fake().SetKey(DIK_RETURN, true);
    std::vector<int> fired;
    for (int poll = 0; poll < 30; ++poll) {
        Frame();
        if (app->keyRepeat[DIK_RETURN] < 0) fired.push_back(poll);
        // On the firing poll itself the field is negative, so the time of the next firing can
        // first be read one poll later.
        if (poll == 1) {
            EXPECT_DOUBLE_EQ(app->keyRepeat[DIK_RETURN], pressed + 0.25);  // next firing
        }
    }
    // 0.25 s is 16 polls; 0.04 s after a firing is the third poll (the next
    // firing is timed from the poll, not from the planned moment).
    EXPECT_EQ(fired, (std::vector<int>{0, 16, 19, 22, 25, 28}));
    fake().SetKey(DIK_RETURN, false);
    Frame();
    EXPECT_EQ(app->keyRepeat[DIK_RETURN], 0);
    // The previous state still shows the key down, so a caller can see the release edge on this
    // poll.
    EXPECT_EQ(app->prevKeys[DIK_RETURN], 0x80);
    EXPECT_EQ(app->keys[DIK_RETURN], 0);
}

TEST_F(Input, APressFiresOnItsPollEvenWhenReleasedAtTheNext) {
    KeyboardAndMouse();
    // One entry is used up by each poll. Both keys go down on poll 1; space is up again on poll 2,
    // while up is held one poll longer. That is far short of the 16 polls of delay, so it fires no
    // second time.
    fake().ScriptKeys({{}, {DIK_SPACE, DIK_UP}, {DIK_UP}, {}});
    std::vector<bool> space, up;
    for (int i = 0; i < 4; ++i) {
        Frame();
        space.push_back(app->keyRepeat[DIK_SPACE] < 0);
        up.push_back(app->keyRepeat[DIK_UP] < 0);
    }
    EXPECT_EQ(space, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(up, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(app->keyRepeat[DIK_UP], 0);
}

TEST_F(Input, PollCountNeverReadsZero) {
    // Two polls from the top: 0xFFFFFFFE goes to 0xFFFFFFFF, and the next step would wrap to 0 but
    // gives 1.
    app->pollCount = 0xFFFFFFFEu;
    app->Poll(kInputAll);
    EXPECT_EQ(app->pollCount, 0xFFFFFFFFu);
    app->Poll(kInputAll);
    EXPECT_EQ(app->pollCount, 1u);
}

TEST_F(Input, AnInactiveWindowClearsEveryStateOnce) {
    KeyboardAndMouse();
    fake().AttachPad(Pad(1, 0));
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 0xFFFFFFFFu, 5), S_OK);
    fake().SetKey(DIK_Z, true);
    backend::PadReading r;
    r.buttons[2] = 0x80;
    // Full right on the X axis, which is what starts directionRepeat[1] below.
    r.axes[0] = 32767;
    fake().SetPad(PadGuid(1), r);
    app->OnRawInput(fake().Mouse(4, 4, RI_MOUSE_LEFT_BUTTON_DOWN));
    Frame();
    ASSERT_EQ(app->keys[DIK_Z], 0x80);
    ASSERT_EQ(app->padState.rgbButtons[2], 0x80);
    ASSERT_EQ(app->mouseState.rgbButtons[0], 0x80);
    ASSERT_LT(app->directionRepeat[1], 0);

    fake().SetFocus(false);
    // Motion that arrives without the focus must not be saved up: the poll discards it, and the
    // gathered lX reads 0 below.
    app->OnRawInput(fake().Mouse(9, 9));
    // Losing the focus is no error. The poll still succeeds and hands out cleared states.
    EXPECT_EQ(Frame(), S_OK);
    // A release edge on the first inactive poll...
    EXPECT_EQ(app->keys[DIK_Z], 0);
    EXPECT_EQ(app->prevKeys[DIK_Z], 0x80);
    EXPECT_EQ(app->prevPadState.rgbButtons[2], 0x80);
    EXPECT_EQ(app->padState.rgbButtons[2], 0);
    EXPECT_EQ(app->padState.rgdwPOV[0], 0xFFFFFFFFu);
    EXPECT_EQ(app->mouseState.rgbButtons[0], 0);
    EXPECT_EQ(app->mouseState.lX, 0);
    EXPECT_EQ(app->rawMouse->lX, 0);
    EXPECT_EQ(app->rawMouse->rgbButtons[0], 0);
    EXPECT_EQ(app->keyRepeat[DIK_Z], 0);
    EXPECT_EQ(app->padRepeat[2], 0);
    EXPECT_EQ(app->mouseRepeat[0], 0);
    EXPECT_EQ(app->directionRepeat[1], 0);
    // ...and nothing after.
    Frame();
    // The second inactive poll copies the cleared state over the previous one, so the release edge
    // lasts for a single poll.
    EXPECT_EQ(app->prevKeys[DIK_Z], 0);
    EXPECT_EQ(app->prevPadState.rgbButtons[2], 0);

    fake().SetFocus(true);
    // The devices have to be acquired again once the focus is back, before the poll that is to
    // read them. Z was down in the fake the whole time, but since its state was cleared it counts
    // as a fresh press.
    DIApplication::SetAcquire(kInputAll, true);
    Frame();
    EXPECT_EQ(app->keys[DIK_Z], 0x80);
    EXPECT_LT(app->keyRepeat[DIK_Z], 0);  // a new press
}

TEST_F(Input, RawMouseGathersMotionButtonsAndWheelBetweenPolls) {
    KeyboardAndMouse();
    EXPECT_EQ(app->OnRawInput(fake().Mouse(5, 7)), 1);
    // Motion alone leaves the flag at 0; it is set by the packet below, which carries button
    // changes.
    EXPECT_EQ(app->mouseButtonChanged, 0);
    // Packets add up until the poll: X is 5 - 2 = 3, Y is 7 + 0 = 7, and the wheel is 120 + 240 =
    // 360.
    app->OnRawInput(fake().Mouse(-2, 0, RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_BUTTON_5_DOWN, 120));
    EXPECT_EQ(app->mouseButtonChanged, 1);
    app->OnRawInput(fake().Mouse(0, 0, 0, 240));
    // The right button goes down and up within one packet. What counts is the state before it: the
    // button was up, so only its DOWN is looked at and it ends pressed. Applying both in turn
    // would lose the click.
    app->OnRawInput(fake().Mouse(0, 0, RI_MOUSE_LEFT_BUTTON_UP | RI_MOUSE_RIGHT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_UP));
    app->OnRawInput(reinterpret_cast<HRAWINPUT>(uintptr_t(999999)));  // unknown handle: ignored
    Frame();
    EXPECT_EQ(app->mouseState.lX, 3);
    EXPECT_EQ(app->mouseState.lY, 7);
    EXPECT_EQ(app->mouseState.lZ, 360);
    // A down button goes up on UP; an up button goes down on DOWN.
    EXPECT_EQ(app->mouseState.rgbButtons[0], 0);
    EXPECT_EQ(app->mouseState.rgbButtons[1], 0x80);
    EXPECT_EQ(app->mouseState.rgbButtons[4], 0x80);
    EXPECT_LT(app->mouseRepeat[1], 0);
    Frame();
    // The poll takes the gathered motion and starts the sums again from 0, so movement is reported
    // once.
    EXPECT_EQ(app->mouseState.lX, 0);
    EXPECT_EQ(app->mouseState.lZ, 0);
    EXPECT_EQ(app->mouseState.rgbButtons[1], 0x80);  // buttons keep their state
    EXPECT_GT(app->mouseRepeat[1], 0);
    // Raw input delivers the wheel as an unsigned 16-bit value. It has to be read as signed, or
    // -120 would come out as 65416.
    app->OnRawInput(fake().Mouse(0, 0, 0, -120));
    Frame();
    EXPECT_EQ(app->mouseState.lZ, -120);
}

TEST_F(Input, SwappedButtonsAndRefreshFromTheButtonsRightNow) {
    InputSystemInfo info;
    info.swapButtons = true;
    fake().SetSystemInfo(info);
    KeyboardAndMouse();
    app->OnRawInput(fake().Mouse(0, 0, RI_MOUSE_LEFT_BUTTON_DOWN));
    Frame();
    // With swapped buttons the physical left button is reported in slot 1 and starts the repeat
    // timer there.
    EXPECT_EQ(app->mouseState.rgbButtons[0], 0);
    EXPECT_EQ(app->mouseState.rgbButtons[1], 0x80);
    app->mouseButtonChanged = 0;
    // Motion gathered but not yet polled, which Refresh throws away: lX reads 0 below.
    app->OnRawInput(fake().Mouse(3, 3));
    // Refresh asks for the buttons held at this moment. Left is now up and middle down, though no
    // packet has reported either change.
    fake().SetMouseButton(0x01, false);
    fake().SetMouseButton(0x04, true);  // middle
    // A stale press planted by hand; Refresh must clear this slot too and not only those it can
    // ask the system about.
    app->rawMouse->rgbButtons[6] = 0x80;
    EXPECT_EQ(app->Refresh(), S_OK);
    EXPECT_EQ(app->mouseButtonChanged, 1);
    // No Frame lies between, so Refresh itself brings mouseState up to date.
    EXPECT_EQ(app->mouseState.lX, 0);
    EXPECT_EQ(app->mouseState.rgbButtons[1], 0);
    EXPECT_EQ(app->mouseState.rgbButtons[2], 0x80);
    EXPECT_EQ(app->mouseState.rgbButtons[6], 0);
}

TEST_F(Input, RefusedRawInputFailsTheMouse) {
    fake().RefuseRawInput(true);
    EXPECT_EQ(app->SetMouseDevice(kWindow, 6), E_FAIL);
    // A refused registration must leave neither the raw state nor the mouse bit behind, or later
    // polls would treat the mouse as present.
    EXPECT_EQ(app->rawMouse, nullptr);
    EXPECT_EQ(app->deviceFlags, 0u);
    EXPECT_NE(Log().find("DIApplication::SetMouseDevice: 5\n"), std::string::npos);
}

TEST_F(Input, DirectInputPadIsChosenByLowestIdAndLogged) {
    // The ids are 3, 1 and 2 in order of attachment, so the pad with id 1 wins, although it is
    // neither the first nor the last attached.
    fake().AttachPad(Pad(1, 3));
    fake().AttachPad(Pad(2, 1));
    fake().AttachPad(Pad(3, 2));
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 0xFFFFFFFFu, 5), S_OK);
    ASSERT_NE(app->pad, nullptr);
    DIDEVICEINSTANCEA info;
    app->pad->GetDeviceInfo(&info);
    EXPECT_EQ(info.guidInstance, PadGuid(2));
    EXPECT_EQ(app->padButtonCount, 12u);
    EXPECT_EQ(app->padMin, -1000);
    EXPECT_EQ(app->padMax, 1000);
    EXPECT_NE(Log().find("Device Name: Test Pad(Test Pad 2)\n"
                         "Device Type: game pad (0x15, sub:0x02)\n"
                         "Axes: 2\nButtons: 12\nPOVs: 1\n"
                         "Firmware Revision: 0\nHardware Revision: 0\nDriver Version: 0\n"),
              std::string::npos)
        << Log();
    // A chosen instance.
    const GUID third = PadGuid(3);
    // Naming an instance overrides the order of ids: pad 3 has id 2 and replaces the pad already
    // in use.
    ASSERT_EQ(app->SetPadDevice(kWindow, &third, 0xFFFFFFFFu, 5), S_OK);
    app->pad->GetDeviceInfo(&info);
    EXPECT_EQ(info.guidInstance, PadGuid(3));
}

TEST_F(Input, PadChoiceWithoutDevicesAndWithAMissingInstance) {
    // Finding no pad when none was named is a success with the pad bit off. A named instance that
    // is absent is an error, as the next call shows.
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 0xFFFFFFFFu, 5), S_OK);
    EXPECT_EQ(app->pad, nullptr);
    EXPECT_EQ(app->xinputPad, nullptr);
    EXPECT_EQ(app->deviceFlags & kInputPad, 0u);
    EXPECT_NE(Log().find("no devices.\n"), std::string::npos);
    const GUID missing = PadGuid(7);
    EXPECT_EQ(app->SetPadDevice(kWindow, &missing, 0xFFFFFFFFu, 5), DIERR_DEVICENOTREG);
    EXPECT_NE(Log().find("DIApplication::SetPadDevice: DIERR_DEVICENOTREG\n"), std::string::npos);
    // With no pad set there is no device to take the range.
    EXPECT_EQ(app->SetPadRange(-10, 10), E_FAIL);
}

TEST_F(Input, StickAndPovCombine) {
    fake().AttachPad(Pad(1, 0, 2, 12, 1));
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 0xFFFFFFFFu, 5), S_OK);
    // Raw axis values are first scaled to -1000 to 1000, so 16384 becomes 500. Where stick and POV
    // both lie beyond a third, 333, their mean counts: (500 + 1000) / 2 = 750. A raw 6000 becomes
    // 183, inside the third, and leaves the POV alone to decide. A diagonal POV gives 707 on each
    // axis, which is 1000 times the cosine of 45 degrees.
    struct Case {
        int32_t rawX, rawY;
        DWORD pov;
        LONG povX, povY, stickX, stickY;
    } cases[] = {
        {0, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
        {-32768, 0, 0xFFFFFFFFu, 0, 0, -1000, 0},          // no POV: the stick
        {0, 0, 9000, 1000, 0, 1000, 0},                    // the POV alone
        {0, 0, 0, 0, -1000, 0, -1000},                     // up is negative
        {0, 0, 18000, 0, 1000, 0, 1000},
        {0, 0, 27000, -1000, 0, -1000, 0},
        {0, 0, 4500, 707, -707, 707, -707},
        {0, 0, 0x0000FFFFu, 0, 0, 0, 0},                   // low word 0xFFFF: centred
        {16384, 0, 9000, 1000, 0, 750, 0},                 // both beyond a third: the mean
        {32767, 0, 9000, 1000, 0, 1000, 0},
        {6000, 0, 27000, -1000, 0, -1000, 0},              // stick inside the third: the POV alone
        {0, 32767, 0, 0, -1000, 0, 0},                     // opposite directions cancel
    };
    for (const auto& c : cases) {
        backend::PadReading r;
        r.axes[0] = c.rawX;
        r.axes[1] = c.rawY;
        r.pov[0] = c.pov;
        fake().SetPad(PadGuid(1), r);
        ASSERT_EQ(Frame(), S_OK);
        SCOPED_TRACE(testing::Message() << c.rawX << "," << c.rawY << " pov " << c.pov);
        EXPECT_EQ(app->padState.povX, c.povX);
        EXPECT_EQ(app->padState.povY, c.povY);
        EXPECT_EQ(app->padState.stickX, c.stickX);
        EXPECT_EQ(app->padState.stickY, c.stickY);
    }
}

TEST_F(Input, DirectionTimersFollowTheCombinedStick) {
    KeyboardAndMouse();  // the repeat delay comes with the keyboard
    fake().AttachPad(Pad(1, 0));
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 0xFFFFFFFFu, 5), S_OK);
    backend::PadReading right;
    right.pov[0] = 9000;
    backend::PadReading upLeft;
    upLeft.pov[0] = 31500;  // 707 on each axis: beyond the threshold
    backend::PadReading slight;
    slight.axes[0] = 14000;  // about 427: below the threshold
    // One reading for each of the four frames below. Slots 0, 1 and 2 of the timers stand for
    // left, right and up. A direction counts beyond 500, so 707 does and 427 does not.
    fake().ScriptPad(PadGuid(1), {right, right, upLeft, slight});
    Frame();
    EXPECT_LT(app->directionRepeat[1], 0);
    Frame();
    EXPECT_GT(app->directionRepeat[1], 0);
    // Going from right to up-left in one poll ends the old timer and fires both new directions at
    // once, with no centred reading between them.
    Frame();
    EXPECT_EQ(app->directionRepeat[1], 0);
    EXPECT_LT(app->directionRepeat[0], 0);
    EXPECT_LT(app->directionRepeat[2], 0);
    EXPECT_EQ(app->directionRepeat[3], 0);
    Frame();
    for (double t : app->directionRepeat) EXPECT_EQ(t, 0);
}

TEST_F(Input, UnpluggedPadIsClearedQuietlyAndComesBack) {
    KeyboardAndMouse();
    fake().AttachPad(Pad(1, 0));
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 0xFFFFFFFFu, 5), S_OK);
    backend::PadReading r;
    r.buttons[0] = 0x80;
    r.pov[0] = 9000;
    fake().SetPad(PadGuid(1), r);
    Frame();
    ASSERT_EQ(app->padState.rgbButtons[0], 0x80);
    fake().DetachPad(PadGuid(1));
    fake().SetKey(DIK_X, true);
    // The result names the lost pad, but the poll goes on and reads the other devices.
    EXPECT_EQ(Frame(), DIERR_UNPLUGGED);
    EXPECT_EQ(app->padState.rgbButtons[0], 0);
    // A cleared POV is 0xFFFFFFFF, centred; 0 would read as up.
    EXPECT_EQ(app->padState.rgdwPOV[0], 0xFFFFFFFFu);
    EXPECT_EQ(app->padState.stickX, 0);
    EXPECT_EQ(app->padRepeat[0], 0);
    EXPECT_EQ(app->keys[DIK_X], 0x80);  // the keyboard is still read
    // The state can last for many polls, and each would add a line if it were logged.
    EXPECT_EQ(Log().find("DIApplication::Poll"), std::string::npos);
    fake().AttachPad(Pad(1, 0));
    fake().SetPad(PadGuid(1), r);
    // The pad comes back by its instance without another call to SetPadDevice.
    EXPECT_EQ(Frame(), S_OK);
    EXPECT_EQ(app->padState.rgbButtons[0], 0x80);
}

TEST_F(Input, KeyboardErrorsEndThePollOrAreQuiet) {
    KeyboardAndMouse();
    fake().SetKey(DIK_A, true);
    Frame();
    ASSERT_LT(app->keyRepeat[DIK_A], 0);
    // Another application has priority: quiet, the mouse is still read.
    fake().FailNext(DeviceKind::Keyboard, DeviceOp::Poll, DIERR_INPUTLOST);
    fake().FailNext(DeviceKind::Keyboard, DeviceOp::Acquire, DIERR_OTHERAPPHASPRIO);
    app->OnRawInput(fake().Mouse(2, 0));
    EXPECT_EQ(Frame(), DIERR_OTHERAPPHASPRIO);
    EXPECT_EQ(app->keys[DIK_A], 0);
    EXPECT_EQ(app->mouseState.lX, 2);
    EXPECT_EQ(Log().find("DIApplication::Poll"), std::string::npos);
    // Any other error ends the poll and is logged; the cleared keys stop firing.
    Frame();
    // The key is still down in the fake, and since its state was cleared by the failure, the first
    // good poll takes it for a new press.
    ASSERT_LT(app->keyRepeat[DIK_A], 0);
    fake().FailNext(DeviceKind::Keyboard, DeviceOp::Poll, E_FAIL);
    fake().FailNext(DeviceKind::Keyboard, DeviceOp::Acquire, DIERR_NOTACQUIRED);
    app->OnRawInput(fake().Mouse(5, 0));
    EXPECT_EQ(Frame(), DIERR_NOTACQUIRED);
    EXPECT_EQ(app->keys[DIK_A], 0);
    EXPECT_EQ(app->keyRepeat[DIK_A], 0);
    EXPECT_EQ(app->mouseState.lX, 0);  // not read this time
    // The poll ended before the mouse, so the motion of 5 stays gathered and is not lost.
    EXPECT_EQ(app->rawMouse->lX, 5);
    EXPECT_NE(Log().find("DIApplication::Poll: DIERR_NOTACQUIRED\n"), std::string::npos);
}

TEST_F(Input, AcquireRepeatsWhileInputIsLostButNotForever) {
    KeyboardAndMouse();
    DIApplication::SetAcquire(kInputKeyboard, false);
    // Counted as a difference, because setting up the keyboard may already have acquired it.
    int before = fake().calls(DeviceKind::Keyboard, DeviceOp::Acquire);
    fake().FailNext(DeviceKind::Keyboard, DeviceOp::Acquire, DIERR_INPUTLOST, 2);
    EXPECT_EQ(DIApplication::SetAcquire(kInputKeyboard, true), S_OK);
    // Two lost tries and one that succeeds make three calls.
    EXPECT_EQ(fake().calls(DeviceKind::Keyboard, DeviceOp::Acquire) - before, 3);
    DIApplication::SetAcquire(kInputKeyboard, false);
    fake().FailNext(DeviceKind::Keyboard, DeviceOp::Acquire, DIERR_INPUTLOST, 1000);
    // With far more failures in store than tries allowed, the loop must give up and return the
    // last error instead of hanging.
    EXPECT_EQ(DIApplication::SetAcquire(kInputKeyboard, true), DIERR_INPUTLOST);
    EXPECT_NE(Log().find("DIApplication::SetAcquire: DIERR_INPUTLOST\n"), std::string::npos);
    fake().FailNext(DeviceKind::Keyboard, DeviceOp::Acquire, DIERR_OTHERAPPHASPRIO, 1);
    EXPECT_EQ(DIApplication::SetAcquire(kInputKeyboard, true), DIERR_OTHERAPPHASPRIO);
    // DIERR_OTHERAPPHASPRIO and E_ACCESSDENIED are the same value, so a logged line could carry
    // this other name; its absence shows that the case stays quiet.
    EXPECT_EQ(Log().find("E_ACCESSDENIED"), std::string::npos);
}

TEST_F(Input, RangeFailureKeepsThePreviousRange) {
    fake().AttachPad(Pad(1, 0));
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 0xFFFFFFFFu, 5), S_OK);
    fake().FailNext(DeviceKind::Pad, DeviceOp::SetProperty, E_FAIL);
    EXPECT_EQ(app->SetPadRange(-50, 50), E_FAIL);
    EXPECT_EQ(app->padMin, -1000);
    EXPECT_EQ(app->padMax, 1000);
    EXPECT_NE(Log().find("DIApplication::SetPadRange: E_FAIL\n"), std::string::npos);
    DIPROPRANGE range;
    range.diph.dwHow = DIPH_BYOFFSET;
    range.diph.dwObj = DIJOFS_Y;
    // Asks the device itself, so that the range kept in the fields and the one the device works
    // with are seen to agree after the failure.
    ASSERT_EQ(app->pad->GetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    EXPECT_EQ(range.lMin, -1000);
    // The failure was set for one call, so the same request now goes through and the fields
    // follow.
    EXPECT_EQ(app->SetPadRange(-50, 50), S_OK);
    EXPECT_EQ(app->padMax, 50);
}

TEST_F(Input, FirstConnectedXInputUserIsThePadAndIsLogged) {
    fake().ConnectXInput(1, true);
    fake().ConnectXInput(3, true);
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 0xFFFFFFFFu, 5), S_OK);
    ASSERT_NE(app->xinputPad, nullptr);
    // Users 0 and 2 are not connected and no particular user was named, so the search stops at 1
    // and does not go on to 3.
    EXPECT_EQ(app->xinputPad->index, 1u);
    EXPECT_EQ(app->pad, nullptr);
    // The type stands in the low byte, 0x15, and the subtype in the next, 0x02, as the log prints
    // them.
    EXPECT_EQ(app->padCaps.dwDevType, 0x215u);
    EXPECT_EQ(app->padCaps.dwFlags, DIDC_ATTACHED);
    EXPECT_EQ(app->padButtonCount, 10u);
    EXPECT_EQ(app->padMin, -1000);
    EXPECT_NE(Log().find("XInput user index: 1\nDevice Type: game pad (0x15, sub:0x02)\n"
                         "Axes: 5\nButtons: 10\nPOVs: 1\n"),
              std::string::npos)
        << Log();
}

TEST_F(Input, UnconnectedXInputUserPollsAsOneAndIsNotLogged) {
    // A user named by index is taken even when unconnected. The pad bit is set, so each poll looks
    // again for the pad.
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 2, 5), S_OK);
    EXPECT_NE(Log().find("XInput user index: 2\nUnconnected.\n"), std::string::npos);
    EXPECT_EQ(app->padCaps.dwFlags, 0u);
    EXPECT_EQ(app->deviceFlags, kInputPad);
    // S_FALSE tells the caller that no pad answers. It is not an error code, the state is a
    // centred one, and nothing is logged.
    EXPECT_EQ(Frame(), S_FALSE);
    EXPECT_EQ(app->padState.rgdwPOV[0], 0xFFFFFFFFu);
    EXPECT_EQ(Log().find("DIApplication::Poll"), std::string::npos);
    fake().ConnectXInput(2, true);
    XINPUT_GAMEPAD g;
    g.wButtons = XINPUT_GAMEPAD_B;
    fake().SetXInput(2, g);
    // The pad works from the next poll once it is connected, with no new setup.
    EXPECT_EQ(Frame(), S_OK);
    EXPECT_EQ(app->padState.rgbButtons[1], 0x80);
    fake().FailXInput(2, ERROR_INVALID_PARAMETER);
    // The Win32 error turns into its HRESULT, which is E_INVALIDARG. Unlike a missing pad, this is
    // logged, and the buttons of the last good poll are cleared.
    EXPECT_EQ(Frame(), E_INVALIDARG);
    EXPECT_EQ(app->padState.rgbButtons[1], 0);
    EXPECT_NE(Log().find("DIApplication::Poll: E_INVALIDARG\n"), std::string::npos);
}

TEST_F(Input, XInputPollFormsButtonsTriggersAndTheCombinedStick) {
    KeyboardAndMouse();
    fake().ConnectXInput(0, true);
    ASSERT_EQ(app->SetPadDevice(kWindow, nullptr, 0, 5), S_OK);
    XINPUT_GAMEPAD g;
    g.wButtons = XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_RIGHT;
    // A trigger counts as a button above 30, so 30 is still up and 31 is down. The triggers take
    // the bits above the 16 of wButtons, left 16 and right 17, and each repeat timer has the
    // number of its bit.
    g.bLeftTrigger = 30;   // not yet a button
    g.bRightTrigger = 31;  // a button
    g.sThumbLX = 32767;
    g.sThumbLY = 1000;
    XINPUT_GAMEPAD g2 = g;
    g2.bLeftTrigger = 31;
    g2.wButtons = XINPUT_GAMEPAD_A;
    fake().ScriptXInput(0, {g, g2});
    ASSERT_EQ(Frame(), S_OK);
    const auto& cur = app->xinputPad->current;
    EXPECT_EQ(cur.buttons, 0x20000u | XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_DPAD_RIGHT);
    EXPECT_EQ(cur.stickX, 32767);  // both right: the mean of 32767 and 32767
    // A third of the full range is about 10922, and the Y value of 1000 lies well inside it.
    EXPECT_EQ(cur.stickY, 0);      // the stick is not far out: the d-pad's value
    EXPECT_LT(app->xinputPad->repeat[17], 0);
    EXPECT_EQ(app->xinputPad->repeat[16], 0);
    // Slot 12 is the bit of A in wButtons; in padState the same button is number 0.
    EXPECT_LT(app->xinputPad->repeat[12], 0);
    EXPECT_EQ(app->padState.rgdwPOV[0], 9000u);
    EXPECT_EQ(app->padState.lX, 1000);
    EXPECT_EQ(app->padState.stickX, 1000);
    EXPECT_EQ(app->padState.rgbButtons[0], 0x80);
    EXPECT_LT(app->padRepeat[0], 0);
    // In the second reading the left trigger crosses 30 and fires, the right one is merely held,
    // and the d-pad is let go.
    ASSERT_EQ(Frame(), S_OK);
    EXPECT_LT(app->xinputPad->repeat[16], 0);
    EXPECT_GT(app->xinputPad->repeat[17], 0);
    EXPECT_EQ(app->xinputPad->repeat[3], 0);  // d-pad right released
    EXPECT_EQ(app->xinputPad->previous.buttons & XINPUT_GAMEPAD_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT);
    // The d-pad no longer takes part, and the stick alone is far out, so its value stands
    // unaveraged.
    EXPECT_EQ(app->xinputPad->current.stickX, 32767);
}

TEST(XInputMapping, GamepadToPadState) {
    // The input fields run buttons, left and right trigger, left stick X and Y, right stick X and
    // Y. Y changes its sign, as XInput counts up as positive. Both triggers share lZ, left
    // positive and right negative, so 200 against 200 gives 0. Opposite d-pad directions cancel:
    // up, down and left give 27000, and all four give a centred POV.
    struct Case {
        XINPUT_GAMEPAD in;
        LONG lX, lY, lZ, lRx, lRy;
        DWORD pov;
    } cases[] = {
        {{}, 0, 0, 0, 0, 0, 0xFFFFFFFFu},
        {{0, 0, 0, 32767, 32767, -32768, -32768}, 1000, -1000, 0, -1000, 1000, 0xFFFFFFFFu},
        {{0, 0, 0, -32768, -32768, 16384, 16384}, -1000, 1000, 0, 500, -500, 0xFFFFFFFFu},
        {{0, 255, 0, 0, 0, 0, 0}, 0, 0, 1000, 0, 0, 0xFFFFFFFFu},
        {{0, 0, 255, 0, 0, 0, 0}, 0, 0, -1000, 0, 0, 0xFFFFFFFFu},
        {{0, 200, 200, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0xFFFFFFFFu},
        {{XINPUT_GAMEPAD_DPAD_UP, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0},
        {{XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 4500},
        {{XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 13500},
        {{XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 22500},
        {{XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 31500},
        {{XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, 0, 0, 0, 0},
         0, 0, 0, 0, 0, 27000},
        {{0x000F, 0, 0, 0, 0, 0, 0}, 0, 0, 0, 0, 0, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        DIPadState s;
        s.Reset();
        XInputToPadState(&s, c.in, -1000, 1000);
        SCOPED_TRACE(testing::Message() << "buttons " << c.in.wButtons << " LX " << c.in.sThumbLX);
        EXPECT_EQ(s.lX, c.lX);
        EXPECT_EQ(s.lY, c.lY);
        EXPECT_EQ(s.lZ, c.lZ);
        EXPECT_EQ(s.lRx, c.lRx);
        EXPECT_EQ(s.lRy, c.lRy);
        EXPECT_EQ(s.rgdwPOV[0], c.pov);
        // XInput has a single d-pad, so the second POV must stay as Reset left it.
        EXPECT_EQ(s.rgdwPOV[1], 0xFFFFFFFFu);
    }
    // The position in this list is the button number in the pad state: A is 0, the right thumb
    // button is 9.
    const WORD order[10] = {XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_B, XINPUT_GAMEPAD_X, XINPUT_GAMEPAD_Y,
                            XINPUT_GAMEPAD_LEFT_SHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER, XINPUT_GAMEPAD_BACK,
                            XINPUT_GAMEPAD_START, XINPUT_GAMEPAD_LEFT_THUMB, XINPUT_GAMEPAD_RIGHT_THUMB};
    for (int i = 0; i < 10; ++i) {
        DIPadState s;
        s.Reset();
        XINPUT_GAMEPAD g;
        g.wButtons = order[i];
        XInputToPadState(&s, g, -1000, 1000);
        // Looks at two slots past the tenth as well, so a button that sets a second slot or lands
        // beyond the list is noticed.
        for (int b = 0; b < 12; ++b) EXPECT_EQ(s.rgbButtons[b], b == i ? 0x80 : 0) << i << " " << b;
    }
}

TEST(CombineDirections, MeanWhenBothFarElseTheFarOneElseTheSecond) {
    // Far means strictly beyond a third of 1000: 333 does not count and 334 does. Two far values
    // give their mean, (400 + 1000) / 2 = 700. If only one is far it wins, so -334 beats 7, and if
    // neither is, the second is taken, so -333 with 0 gives 0. X and Y are decided separately.
    struct Case {
        int32_t x1, y1, x2, y2, x, y;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},         {1000, 0, 1000, 0, 1000, 0},   {400, 0, 1000, 0, 700, 0},
        {333, 0, 1000, 0, 1000, 0},  {334, 0, 0, 0, 334, 0},        {-333, 0, 0, 0, 0, 0},
        {-334, 0, 7, 0, -334, 0},   {200, 300, -1000, 1000, -1000, 1000},
        {-1000, 1000, 1000, -1000, 0, 0},
    };
    for (auto c : cases) {
        // Starting from 99 shows that an expected 0 was really written.
        int32_t x = 99, y = 99;
        CombinePadDirections(&x, &y, c.x1, c.y1, c.x2, c.y2, -1000, 1000);
        EXPECT_EQ(x, c.x) << c.x1 << "," << c.x2;
        EXPECT_EQ(y, c.y) << c.y1 << "," << c.y2;
    }
    int32_t x, y;
    // The first pair is far out and wins over the centred second, and is then held to the range.
    CombinePadDirections(&x, &y, 5000, -5000, 0, 0, -1000, 1000);  // clamped
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, -1000);
}

}  // namespace
