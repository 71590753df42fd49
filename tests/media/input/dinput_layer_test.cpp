/*
 * Exercises the fake DirectInput, raw input and XInput calls directly, so that the tests of higher
 * input code can rely on their result codes. The tests drive a simulated platform through fake():
 * they move the focus, press keys, attach pads or queue failures, then call the Windows-style
 * interface and compare results and state. Most device tests follow one order: create the device,
 * set its data format and cooperative level, acquire it, then poll or read. Raw mouse records take
 * another path, from a queued record to a handle that is read back with GetRawInputData.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/media/input/input_fixture.h"

namespace {

using namespace inputtest;
using DeviceKind = win::backend::DeviceKind;
using DeviceOp = win::backend::DeviceOp;

// Gives each test a fresh DirectInput object on top of the fake platform. Devices handed out by
// the helpers belong to the test, which releases them itself before TearDown releases the object
// that made them.
class DInputLayer : public FakeInputTest {
protected:
    void SetUp() override {
        FakeInputTest::SetUp();
        // A fatal assertion in SetUp keeps the test body from running, so tests can use di without
        // a null check.
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, reinterpret_cast<void**>(&di),
                                     nullptr),
                  DI_OK);
    }
    void TearDown() override {
        // Creation may have failed and left di null. The release comes before the base TearDown so
        // that the object goes while the fake platform is still set up.
        if (di) di->Release();
        FakeInputTest::TearDown();
    }
    // Returns a keyboard that is configured but not yet acquired, since the tests check Acquire
    // themselves. The format has to be set in this phase: an acquired device answers SetDataFormat
    // with DIERR_ACQUIRED.
    IDirectInputDevice8A* Keyboard(DWORD coop) {
        IDirectInputDevice8A* kb = nullptr;
        EXPECT_EQ(di->CreateDevice(GUID_SysKeyboard, &kb, nullptr), DI_OK);
        EXPECT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        EXPECT_EQ(kb->SetCooperativeLevel(nullptr, coop), DI_OK);
        return kb;
    }
    IDirectInputDevice8A* OpenPad(const GUID& g) {
        IDirectInputDevice8A* p = nullptr;
        EXPECT_EQ(di->CreateDevice(g, &p, nullptr), DI_OK);
        // An expectation does not stop the function, so a failed creation has to leave here before
        // the null pointer is used.
        if (!p) return nullptr;
        EXPECT_EQ(p->SetDataFormat(&c_dfDIJoystick2), DI_OK);
        EXPECT_EQ(p->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
        return p;
    }
    IDirectInput8A* di = nullptr;
};

TEST_F(DInputLayer, CreationChecksVersionInterfaceAndScriptedFailures) {
    void* out = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr), HRESULT(0x8007047Eu));
    // The version is accepted here, so the refusal comes from the interface id alone. The pointer,
    // null from the start, must still be null after both refusals.
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInputDevice8A, &out, nullptr), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // The failure is queued for the next creation of the system object, so a call with otherwise
    // valid arguments returns exactly the scripted code.
    fake().FailNext(DeviceKind::System, DeviceOp::Create, DIERR_NOTINITIALIZED);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0800, IID_IDirectInput8A, &out, nullptr), DIERR_NOTINITIALIZED);
    IDirectInputDevice8A* dev = nullptr;
    EXPECT_EQ(di->CreateDevice(GUID_SysMouse, &dev, nullptr), DIERR_DEVICENOTREG);
    // No pad has been attached in this test, so a well-formed pad GUID is as unknown as the mouse
    // GUID above.
    EXPECT_EQ(di->CreateDevice(PadGuid(9), &dev, nullptr), DIERR_DEVICENOTREG);
}

TEST_F(DInputLayer, ResultNamesAreRegistered) {
    EXPECT_STREQ(ResultName(DIERR_INPUTLOST), "DIERR_INPUTLOST");
    EXPECT_STREQ(ResultName(DIERR_NOTACQUIRED), "DIERR_NOTACQUIRED");
    EXPECT_STREQ(ResultName(DIERR_UNPLUGGED), "DIERR_UNPLUGGED");
    EXPECT_STREQ(ResultName(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED)), "ERROR_DEVICE_NOT_CONNECTED");
    // The same code as E_ACCESSDENIED, which was there first.
    EXPECT_STREQ(ResultName(DIERR_OTHERAPPHASPRIO), "E_ACCESSDENIED");
}

TEST_F(DInputLayer, KeyboardFollowsTheForegroundRules) {
    IDirectInputDevice8A* kb = Keyboard(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    BYTE keys[256];
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    // A foreground device can be acquired only while the program has the focus, so the same
    // Acquire call fails here and succeeds after SetFocus(true).
    fake().SetFocus(false);
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);
    fake().SetFocus(true);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    fake().SetKey(DIK_RETURN, true);
    fake().SetKey(DIK_UP, true);
    ASSERT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    EXPECT_EQ(keys[DIK_RETURN], 0x80);
    EXPECT_EQ(keys[DIK_UP], 0x80);
    EXPECT_EQ(keys[DIK_DOWN], 0);
    // The size must match the 256 bytes of the keyboard format; one byte less is refused even
    // though the device is acquired.
    EXPECT_EQ(kb->GetDeviceState(255, keys), DIERR_INVALIDPARAM);
    // Losing the focus: lost once, then not acquired.
    fake().SetFocus(false);
    // The first call after the loss reports it and drops the acquisition. From then on Poll and
    // GetDeviceState both say DIERR_NOTACQUIRED until Acquire succeeds with the focus back.
    EXPECT_EQ(kb->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(kb->Poll(), DIERR_NOTACQUIRED);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_NOTACQUIRED);
    fake().SetFocus(true);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    // The format is the same one already set, but the call is still refused because the device is
    // acquired at this point.
    EXPECT_EQ(kb->SetDataFormat(&c_dfDIKeyboard), DIERR_ACQUIRED);
    kb->Release();
}

TEST_F(DInputLayer, BackgroundKeyboardReadsWithoutFocusAndCooperativeLevelsAreChecked) {
    IDirectInputDevice8A* kb = Keyboard(DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    fake().SetFocus(false);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    BYTE keys[256];
    EXPECT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    // Unacquire first, so that the two results below come from the flags and not from the device
    // being in use.
    EXPECT_EQ(kb->Unacquire(), DI_OK);
    // Exclusive and nonexclusive contradict each other, which makes the argument invalid.
    // Exclusive with background is a consistent request that is merely not supported, hence the
    // different code below.
    EXPECT_EQ(kb->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    EXPECT_EQ(kb->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DIERR_UNSUPPORTED);
    kb->Release();
}

TEST_F(DInputLayer, ScriptedErrorsComeBackOnceEach) {
    IDirectInputDevice8A* kb = Keyboard(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    const HRESULT errors[] = {DIERR_INPUTLOST, DIERR_NOTACQUIRED, DIERR_OTHERAPPHASPRIO, DIERR_UNPLUGGED, E_FAIL};
    for (HRESULT e : errors) {
        // One failure is queued and used up per round. The plain Acquire after the loop returns
        // DI_OK, which shows that none of the five errors leaves a lasting state behind, not even
        // DIERR_UNPLUGGED.
        fake().FailNext(DeviceKind::Keyboard, DeviceOp::Acquire, e);
        EXPECT_EQ(kb->Acquire(), e);
    }
    EXPECT_EQ(kb->Acquire(), DI_OK);
    // The last argument is a repeat count: two reads fail, the third succeeds. No Acquire is
    // needed in between, so a scripted DIERR_INPUTLOST does not drop the acquisition as a real
    // loss of focus does.
    fake().FailNext(DeviceKind::Keyboard, DeviceOp::GetDeviceState, DIERR_INPUTLOST, 2);
    BYTE keys[256];
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_INPUTLOST);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DIERR_INPUTLOST);
    EXPECT_EQ(kb->GetDeviceState(256, keys), DI_OK);
    kb->Release();
}

TEST_F(DInputLayer, EnumerationListsAttachedPadsAndStops) {
    fake().AttachPad(Pad(1, 3));
    fake().AttachPad(Pad(2, 0));
    fake().AttachPad(Pad(3, 1));
    std::vector<GUID> seen;
    // The lambda captures nothing, because it must convert to a plain callback pointer; the vector
    // reaches it through the ref argument instead.
    auto collect = [](const DIDEVICEINSTANCEA* d, void* ref) -> BOOL {
        static_cast<std::vector<GUID>*>(ref)->push_back(d->guidInstance);
        return DIENUM_CONTINUE;
    };
    EXPECT_EQ(di->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &seen, DIEDFL_ATTACHEDONLY), DI_OK);
    ASSERT_EQ(seen.size(), 3u);
    // Pads are listed in the order they were attached, so index 1 is pad 2.
    EXPECT_EQ(seen[1], PadGuid(2));
    seen.clear();
    auto stop = [](const DIDEVICEINSTANCEA* d, void* ref) -> BOOL {
        static_cast<std::vector<GUID>*>(ref)->push_back(d->guidInstance);
        return DIENUM_STOP;
    };
    // The callback stores the pad before it returns DIENUM_STOP, so one entry is seen although
    // three pads are attached.
    di->EnumDevices(DI8DEVCLASS_GAMECTRL, stop, &seen, DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(seen.size(), 1u);
    fake().DetachPad(PadGuid(1));
    seen.clear();
    di->EnumDevices(DI8DEVCLASS_GAMECTRL, collect, &seen, DIEDFL_ATTACHEDONLY);
    EXPECT_EQ(seen.size(), 2u);
    // A pad that has been detached gives S_FALSE, which is a success code; a test with SUCCEEDED
    // would not tell it from an attached pad.
    EXPECT_EQ(di->GetDeviceStatus(PadGuid(1)), S_FALSE);
    EXPECT_EQ(di->GetDeviceStatus(PadGuid(2)), DI_OK);
}

TEST_F(DInputLayer, PadStateScalesAxesToTheRangeAndReportsPovsAndButtons) {
    // Pad 1 with joystick id 0, three axes, four buttons and one POV. The small counts matter,
    // because the reading below also fills an axis and a button that this pad does not have.
    fake().AttachPad(Pad(1, 0, 3, 4, 1));
    IDirectInputDevice8A* p = OpenPad(PadGuid(1));
    DIPROPDWORD id;
    ASSERT_EQ(p->GetProperty(DIPROP_JOYSTICKID, &id.diph), DI_OK);
    EXPECT_EQ(id.dwData, 0u);
    DIPROPRANGE range;
    // DIPH_DEVICE applies the range to the whole device, which is why the query for a single axis
    // near the end finds -1000 too.
    range.diph.dwHow = DIPH_DEVICE;
    range.lMin = -1000;
    range.lMax = 1000;
    ASSERT_EQ(p->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
    // A range whose ends are equal is refused and the earlier one stays in force, as the scaled
    // values below show.
    range.lMin = range.lMax = 5;
    EXPECT_EQ(p->SetProperty(DIPROP_RANGE, &range.diph), DIERR_INVALIDPARAM);
    ASSERT_EQ(p->Acquire(), DI_OK);
    win::backend::PadReading r;
    // The ends of the signed 16-bit scale map to the ends of the range: -32768 becomes -1000,
    // 32767 becomes 1000, and 0 stays 0.
    r.axes[0] = -32768;
    r.axes[1] = 32767;
    r.axes[2] = 0;
    r.axes[3] = 32767;  // beyond the pad's three axes
    // POV angles are in hundredths of a degree clockwise from up, so 9000 is right. The second
    // POV, which this pad lacks, reads 0xFFFFFFFF, the value for centred.
    r.pov[0] = 9000;
    r.buttons[0] = 0x80;
    // Any reading with the top bit set comes out as exactly 0x80, so 0xFF is not passed through.
    r.buttons[3] = 0xFF;
    r.buttons[5] = 0x80;  // beyond the pad's four buttons
    fake().SetPad(PadGuid(1), r);
    EXPECT_EQ(p->Poll(), DI_OK);
    DIJOYSTATE2 s;
    ASSERT_EQ(p->GetDeviceState(sizeof s, &s), DI_OK);
    EXPECT_EQ(s.lX, -1000);
    EXPECT_EQ(s.lY, 1000);
    EXPECT_EQ(s.lZ, 0);
    EXPECT_EQ(s.lRx, 0);
    EXPECT_EQ(s.rgdwPOV[0], 9000u);
    EXPECT_EQ(s.rgdwPOV[1], 0xFFFFFFFFu);
    EXPECT_EQ(s.rgbButtons[0], 0x80);
    EXPECT_EQ(s.rgbButtons[3], 0x80);
    EXPECT_EQ(s.rgbButtons[5], 0);
    // One axis by id.
    int axes = 0;
    auto count = [](const DIDEVICEOBJECTINSTANCEA*, void* ref) -> BOOL {
        ++*static_cast<int*>(ref);
        return DIENUM_CONTINUE;
    };
    p->EnumObjects(count, &axes, DIDFT_AXIS);
    EXPECT_EQ(axes, 3);
    DIPROPRANGE one;
    one.diph.dwHow = DIPH_BYID;
    // An object id joins the object's type with its instance number. Instance 1 is the second of
    // the axes 0 to 2, while instance 5 does not exist and gives DIERR_OBJECTNOTFOUND.
    one.diph.dwObj = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(1);
    ASSERT_EQ(p->GetProperty(DIPROP_RANGE, &one.diph), DI_OK);
    EXPECT_EQ(one.lMin, -1000);
    one.diph.dwObj = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(5);
    EXPECT_EQ(p->GetProperty(DIPROP_RANGE, &one.diph), DIERR_OBJECTNOTFOUND);
    p->Release();
}

TEST_F(DInputLayer, UnpluggedPadIsLostThenUnplugged) {
    fake().AttachPad(Pad(1, 0));
    IDirectInputDevice8A* p = OpenPad(PadGuid(1));
    ASSERT_EQ(p->Acquire(), DI_OK);
    fake().DetachPad(PadGuid(1));
    // The order of codes matters to callers that recover: the first poll reports the loss, Acquire
    // then tells that the pad is gone, and further polls only say that nothing is acquired.
    EXPECT_EQ(p->Poll(), DIERR_INPUTLOST);
    EXPECT_EQ(p->Acquire(), DIERR_UNPLUGGED);
    EXPECT_EQ(p->Poll(), DIERR_NOTACQUIRED);
    DIDEVCAPS caps;
    // Capabilities can be read without the pad; the call succeeds and the missing DIDC_ATTACHED
    // bit carries the news.
    ASSERT_EQ(p->GetCapabilities(&caps), DI_OK);
    EXPECT_EQ(caps.dwFlags & DIDC_ATTACHED, 0u);
    // The description has the same instance GUID, so the existing device object finds the pad
    // again and no new CreateDevice is needed.
    fake().AttachPad(Pad(1, 0));
    EXPECT_EQ(p->Acquire(), DI_OK);
    EXPECT_EQ(p->Poll(), DI_OK);
    p->Release();
}

TEST_F(DInputLayer, RawInputRecordsAreReadByHandle) {
    // Usage page 1 with usage 2 is the HID mouse. Usage 6 on the same page, at the end of the
    // test, is the keyboard, whose registration is refused.
    RAWINPUTDEVICE rid{1, 2, 0, nullptr};
    EXPECT_FALSE(backend::RawMouseRegistered());
    ASSERT_TRUE(RegisterRawInputDevices(&rid, 1, sizeof rid));
    EXPECT_TRUE(backend::RawMouseRegistered());
    HRAWINPUT h = fake().Mouse(3, -4, RI_MOUSE_LEFT_BUTTON_DOWN, 240);
    UINT size = 0;
    // With a null buffer the call returns 0 and writes the needed size, which the later read then
    // uses.
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)), 0u);
    EXPECT_EQ(size, sizeof(RAWINPUT));
    RAWINPUT r;
    UINT small = 8;
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, &r, &small, sizeof(RAWINPUTHEADER)), UINT(-1));
    // GetLastError has to be read right after the failed call, before another call can replace the
    // code.
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_EQ(GetRawInputData(h, RID_INPUT, &r, &size, sizeof(RAWINPUTHEADER)), sizeof(RAWINPUT));
    EXPECT_EQ(r.header.dwType, RIM_TYPEMOUSE);
    EXPECT_EQ(r.data.mouse.lLastX, 3);
    EXPECT_EQ(r.data.mouse.lLastY, -4);
    // usButtonData is unsigned, so the cast to SHORT is what gives a wheel delta its sign back.
    // 240 is two notches of 120.
    EXPECT_EQ(SHORT(r.data.mouse.usButtonData), 240);
    // Only the left button flag was passed in; the nonzero wheel delta added RI_MOUSE_WHEEL.
    EXPECT_EQ(r.data.mouse.usButtonFlags, RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_WHEEL);
    // Stale and made-up handles are refused.
    for (int i = 0; i < 256; ++i) fake().Mouse(0, 0);
    // After 256 newer records the old handle no longer finds its own, so a reader must fetch a
    // record soon after it arrives.
    EXPECT_EQ(GetRawInputData(h, RID_INPUT, &r, &size, sizeof(RAWINPUTHEADER)), UINT(-1));
    EXPECT_EQ(GetRawInputData(nullptr, RID_INPUT, &r, &size, sizeof(RAWINPUTHEADER)), UINT(-1));
    rid.dwFlags = RIDEV_REMOVE;
    ASSERT_TRUE(RegisterRawInputDevices(&rid, 1, sizeof rid));
    EXPECT_FALSE(backend::RawMouseRegistered());
    RAWINPUTDEVICE keyboard{1, 6, 0, nullptr};
    EXPECT_FALSE(RegisterRawInputDevices(&keyboard, 1, sizeof keyboard));
}

TEST_F(DInputLayer, XInputUsersConnectAndFail) {
    XINPUT_STATE st;
    EXPECT_EQ(XInputGetState(0, &st), ERROR_DEVICE_NOT_CONNECTED);
    // Valid users are 0 to 3. A user in that range without a pad is not connected, while 4 is a
    // bad argument.
    EXPECT_EQ(XInputGetState(4, &st), ERROR_BAD_ARGUMENTS);
    fake().ConnectXInput(2, true);
    XINPUT_GAMEPAD g;
    g.wButtons = XINPUT_GAMEPAD_A;
    fake().SetXInput(2, g);
    ASSERT_EQ(XInputGetState(2, &st), ERROR_SUCCESS);
    EXPECT_EQ(st.Gamepad.wButtons, XINPUT_GAMEPAD_A);
    XINPUT_CAPABILITIES caps;
    EXPECT_EQ(XInputGetCapabilities(2, XINPUT_FLAG_GAMEPAD, &caps), ERROR_SUCCESS);
    EXPECT_EQ(caps.Type, XINPUT_DEVTYPE_GAMEPAD);
    // The failure lasts for one call; user 2 stays connected and the next read succeeds.
    fake().FailXInput(2, ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(XInputGetState(2, &st), ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(XInputGetState(2, &st), ERROR_SUCCESS);
}

}  // namespace
