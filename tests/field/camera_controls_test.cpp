// Camera controls and direction input with scripted input states: keyboard
// and mouse camera tables, ground directions toward screen points and the
// cursor, stick and key directions, the idle tests.
#include <gtest/gtest.h>

#include <cmath>

#include "field/camera_controls.h"
#include "field/field_map.h"
#include "media/d3d/d3d_transforms.h"
#include "media/input/di_application.h"
#include "platform/win32/dik.h"
#include "shell/shell_state.h"
#include "tests/field/field_angles.h"
#include "tests/support/fake_application.h"

namespace {

using fieldtest::kPi;

// Feeds scripted DirectInput states and cursor positions to the camera and direction functions and
// compares the results with numbers worked out in the tests. The fixture sets up the shared state
// these calls work on: the input object, the shell's main window, the field camera and the
// perspective. A test scripts a frame with Keys or Mouse, calls the function, then reads the
// camera or the returned direction. Wheel travel and drags last over several frames, so in those
// tests each Mouse call must be followed by its MouseCamera call in the order written.
class CameraControls : public testsupport::FakeApplicationTest {
protected:
    void SetUp() override {
        FakeApplicationTest::SetUp();
        MakeDevice();
        ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
        in = g_DIApplication;
        in->deviceFlags = kInputKeyboard | kInputMouse;
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "camera test";
        RegisterClassExA(&wc);
        // Client area 512 x 288 at (100, 100): half the virtual screen.
        window = CreateWindowExA(0, "camera test", "", 0x00CA0000u, 100, 100, 512, 288, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_TRUE(window);
        ShowWindow(window, SW_SHOW);
        shell::shell_state().main_window = window;
        shell::shell_state().windowed = 1;
        field::ResetMouseCamera();
        // Yaw 1.0, pitch 0.5 and distance 100 are the start values that the expected results in
        // the mouse tests build on.
        field::GlobalFieldMapInfo().camera = SFieldCamera{0, 0, 0, 1.0f, 0.5f, 100.0f};
        D3D_SetPerspective(kPi / 4, 1024.0f / 576.0f, 1.0f, 1000.0f);
    }
    void TearDown() override {
        // The shared handle is cleared before the window is destroyed, so the shell state is not
        // left pointing at a dead window.
        shell::shell_state().main_window = nullptr;
        DestroyWindow(window);
        DIApplication::Destroy();
        FakeApplicationTest::TearDown();
    }
    // Each call replaces the whole keyboard state, so keys from an earlier call are released.
    // DirectInput marks a held key by the high bit, 0x80.
    void Keys(std::initializer_list<BYTE> held) {
        std::fill(std::begin(in->keys), std::end(in->keys), BYTE(0));
        for (BYTE k : held) in->keys[k] = 0x80;
    }
    // One mouse frame: buttons held now (bit i = button i), wheel, cursor in client pixels.
    void Mouse(unsigned buttons, LONG wheel, POINT client) {
        // The old state has to be saved before it is overwritten: a press is a button that is down
        // now and was up in prevMouseState.
        in->prevMouseState = in->mouseState;
        in->mouseState = DIMOUSESTATE2{};
        for (int i = 0; i < 8; ++i) in->mouseState.rgbButtons[i] = (buttons >> i) & 1 ? 0x80 : 0;
        in->mouseState.lZ = wheel;
        // SetCursorPos takes screen coordinates, so the client origin (100, 100) is added. The
        // relative axes lX and lY stay zero, which means a drag can only be measured from the
        // cursor.
        SetCursorPos(100 + client.x, 100 + client.y);
    }
    SFieldCamera& Cam() { return field::GlobalFieldMapInfo().camera; }
    void Look(D3DXVECTOR3 eye, D3DXVECTOR3 at) {
        D3DXVECTOR3 up(0, 1, 0);
        D3D_SetViewLookAt(&eye, &at, &up);
    }

    DIApplication* in = nullptr;
    HWND window = nullptr;
};

TEST_F(CameraControls, KeyboardCameraTable) {
    struct Case { std::initializer_list<BYTE> keys; bool rotate, zoom; float pitch, yaw, distance; bool changed; };
    // Every row runs half a second. Rotation is 0.4363323 rad (25 degrees) per second in pitch and
    // a quarter turn per second in yaw, and zoom is 100 units per second. Page Up therefore goes
    // from 100 to 50, and Up with Left gives pitch 0.718 and yaw 1.785.
    const Case cases[] = {
        {{DIK_DOWN}, true, false, 0.5f - 0.4363323f / 2, 1.0f, 100, true},
        {{DIK_UP, DIK_LEFT}, true, true, 0.5f + 0.4363323f / 2, 1.0f + kPi / 4, 100, true},
        {{DIK_RIGHT}, true, false, 0.5f, 1.0f - kPi / 4, 100, true},
        {{DIK_PRIOR}, true, true, 0.5f, 1.0f, 50, true},
        {{DIK_NEXT}, false, true, 0.5f, 1.0f, 150, true},
        {{DIK_DOWN, DIK_NEXT}, false, false, 0.5f, 1.0f, 100, false},  // neither allowed
        {{}, true, true, 0.5f, 1.0f, 100, false},
    };
    for (const Case& c : cases) {
        Cam() = SFieldCamera{0, 0, 0, 1.0f, 0.5f, 100.0f};
        Keys(c.keys);
        EXPECT_EQ(field::KeyboardCamera(0.5, c.rotate, c.zoom), c.changed);
        EXPECT_NEAR(Cam().pitch, c.pitch, 1e-6);
        EXPECT_NEAR(Cam().yaw, c.yaw, 1e-6);
        EXPECT_NEAR(Cam().distance, c.distance, 1e-4);
    }
}

TEST_F(CameraControls, WheelNotchZoomsByFiveAtOneHundredPerSecond) {
    Mouse(0, -120, {10, 10});  // toward the user: farther
    // One notch leaves 5 units to travel, and 0.025 s at 100 units per second covers 2.5 of them.
    // Two calls use up the notch, so the third reports no change.
    EXPECT_TRUE(field::MouseCamera(0.025, true, true));
    EXPECT_NEAR(Cam().distance, 102.5f, 1e-4);
    Mouse(0, 0, {10, 10});
    EXPECT_TRUE(field::MouseCamera(0.025, true, true));
    EXPECT_NEAR(Cam().distance, 105.0f, 1e-4);
    Mouse(0, 0, {10, 10});
    EXPECT_FALSE(field::MouseCamera(0.025, true, true));  // nothing pending
    Mouse(0, 240, {10, 10});  // two notches away: nearer by 10, at once within the second
    // A full second would allow 100 units, but the move stops at the 10 that are pending: 105 - 10
    // = 95.
    EXPECT_TRUE(field::MouseCamera(1.0, true, true));
    EXPECT_NEAR(Cam().distance, 95.0f, 1e-4);
    Mouse(0, -120, {10, 10});
    EXPECT_FALSE(field::MouseCamera(1.0, true, false));  // without zoom the wheel is not read
}

TEST_F(CameraControls, RightDragTurnsAndMiddleDragZooms) {
    const float k = kPi / 180.0f;
    Mouse(0, 0, {100, 100});
    field::MouseCamera(0.016, true, true);
    Mouse(2, 0, {100, 100});  // right pressed inside: a drag starts
    // The press frame only records where the drag begins, so nothing moves yet.
    EXPECT_FALSE(field::MouseCamera(0.016, true, true));
    Mouse(2, 0, {108, 116});
    EXPECT_TRUE(field::MouseCamera(0.016, true, true));
    // A client pixel turns yaw by a quarter degree and pitch by an eighth, so 8 across and 16 down
    // are 2 degrees each.
    EXPECT_NEAR(Cam().yaw, 1.0f + 8 * k * 0.25f, 1e-6);
    EXPECT_NEAR(Cam().pitch, 0.5f + 16 * k * 0.125f, 1e-6);
    Mouse(2, 0, {120, 116});
    EXPECT_FALSE(field::MouseCamera(0.016, false, true));  // rotation not allowed
    Mouse(0, 0, {120, 116});  // released: the drag ends
    field::MouseCamera(0.016, true, true);
    Mouse(4, 0, {120, 116});  // middle pressed: a new drag
    field::MouseCamera(0.016, true, true);
    Mouse(4, 0, {130, 126});
    EXPECT_TRUE(field::MouseCamera(0.016, true, true));
    // Zoom follows the vertical movement: 10 pixels down times 64 degrees in radians adds about
    // 11.17. The 10 pixels across play no part in the distance.
    EXPECT_NEAR(Cam().distance, 100.0f + 10 * k * 64, 1e-3);
    Mouse(3, 0, {130, 136});  // left and right together zoom as well, and do not turn
    float yaw = Cam().yaw;
    EXPECT_TRUE(field::MouseCamera(0.016, true, true));
    EXPECT_NEAR(Cam().distance, 100.0f + 20 * k * 64, 1e-3);
    EXPECT_EQ(Cam().yaw, yaw);
    Mouse(0, 0, {130, 136});
    field::MouseCamera(0.016, true, true);
    // The cursor leaves the 512-pixel-wide client area with no button down, so that the press in
    // the next frame is a fresh one made outside.
    Mouse(0, 0, {600, 136});
    field::MouseCamera(0.016, true, true);
    Mouse(2, 0, {600, 136});  // pressed outside the client area: no drag
    field::MouseCamera(0.016, true, true);
    Mouse(2, 0, {640, 150});
    EXPECT_FALSE(field::MouseCamera(0.016, true, true));
}

TEST_F(CameraControls, GroundDirectionsTowardScreenPointsAndTheCursor) {
    Look({-10, 10, 0}, {0, 0, 0});  // looking along +x: screen right is world -z
    D3D_UpdateViewProjection();
    struct Case { POINT screen; D3DXVECTOR3 dir; };
    // The origin projects to the screen centre (512, 288), so each row is an offset from there. In
    // the last row, 100 right and 100 down give equal parts of -z and -x. The direction thus
    // follows the angle on the screen; the ground point under that pixel would lie nearer (-0.82,
    // -0.58).
    for (const Case& c : {Case{{612, 288}, {0, 0, -1}}, Case{{512, 188}, {1, 0, 0}}, Case{{412, 288}, {0, 0, 1}},
                          Case{{612, 388}, {-0.70710678f, 0, -0.70710678f}}}) {
        D3DXVECTOR3 d = field::GroundDirectionToPoint({0, 0, 0}, c.screen);
        EXPECT_NEAR(d.x, c.dir.x, 1e-4) << c.screen.x << "," << c.screen.y;
        EXPECT_NEAR(d.y, 0, 1e-6);
        EXPECT_NEAR(d.z, c.dir.z, 1e-4) << c.screen.x << "," << c.screen.y;
    }
    SetCursorPos(100 + 306, 100 + 144);  // client (306, 144) = virtual (612, 288)
    D3DXVECTOR3 d = field::GroundDirectionToCursor({0, 0, 0});
    EXPECT_NEAR(d.x, 0, 1e-4);
    EXPECT_NEAR(d.z, -1, 1e-4);
}

TEST_F(CameraControls, StickDirectionUsesPitchAndHeading) {
    Look({0, 10, -10}, {0, 0, 0});  // heading +z, pitched down 45 degrees: tan = 1
    EXPECT_FALSE(field::StickDirection(0, 0).has_value());
    // Negative y is stick up, as on a DirectInput axis. A full deflection of 1000 comes back as a
    // vector of length 1.
    auto up = field::StickDirection(0, -1000);
    ASSERT_TRUE(up.has_value());
    EXPECT_NEAR(up->z, 1, 1e-5);
    auto right = field::StickDirection(1000, 0);
    EXPECT_NEAR(right->x, 1, 1e-5);
    Look({10, 10, 0}, {0, 0, 0});  // heading -x: stick up walks toward -x, right toward +z
    EXPECT_NEAR(field::StickDirection(0, -1000)->x, -1, 1e-5);
    EXPECT_NEAR(field::StickDirection(1000, 0)->z, 1, 1e-5);
}

TEST_F(CameraControls, DirectionInputTable) {
    // SetUp announces only a keyboard and a mouse; the rows with stick values need the pad flag
    // too.
    in->deviceFlags |= kInputPad;
    struct Case { LONG px, py; std::initializer_list<BYTE> keys; bool numpad; bool some; int x, y; };
    // Stick and keys add up, with 1000 per key direction. The weak stick (400, -300) counts as
    // nothing, even beside a held key, while (600, 100) passes unchanged. Numpad 1 gives (-1000,
    // 1000), and Up cancels its y. Left with Right sums to zero, which is reported as no
    // direction.
    const Case cases[] = {
        {400, -300, {}, true, false, 0, 0},
        {400, -300, {DIK_RIGHT}, true, true, 1000, 0},
        {600, 100, {}, false, true, 600, 100},
        {0, 0, {DIK_NUMPAD9}, true, true, 1000, -1000},
        {0, 0, {DIK_NUMPAD5}, true, true, 0, 1000},
        {0, 0, {DIK_NUMPAD1, DIK_UP}, true, true, -1000, 0},
        {0, 0, {DIK_NUMPAD7}, false, false, 0, 0},
        {0, 0, {DIK_LEFT, DIK_RIGHT}, true, false, 0, 0},
        {-700, 0, {DIK_DOWN}, true, true, -700, 1000},
    };
    for (const Case& c : cases) {
        in->padState.lX = c.px;
        in->padState.lY = c.py;
        Keys(c.keys);
        auto d = field::ReadDirectionInput(c.numpad);
        ASSERT_EQ(d.has_value(), c.some) << c.px << " " << c.py;
        if (d) {
            EXPECT_EQ(d->first, c.x);
            EXPECT_EQ(d->second, c.y);
        }
    }
}

TEST_F(CameraControls, IdleAndHeldPredicates) {
    Keys({DIK_RSHIFT, DIK_LCONTROL});
    EXPECT_TRUE(field::IsShiftHeld());
    EXPECT_TRUE(field::IsCtrlHeld());
    EXPECT_FALSE(field::IsAltHeld());
    // Shift is what breaks idleness here, as the next step with Control alone shows.
    EXPECT_FALSE(field::IsKeyboardIdle());
    Keys({DIK_LCONTROL});  // Control is not one of the keys that break idleness
    EXPECT_TRUE(field::IsKeyboardIdle());
    Keys({DIK_NUMPADENTER});
    EXPECT_FALSE(field::IsKeyboardIdle());
    Keys({DIK_RMENU});
    EXPECT_TRUE(field::IsAltHeld());
    EXPECT_FALSE(field::IsInputIdle());
    Keys({});
    EXPECT_TRUE(field::IsInputIdle());

    Mouse(0, 120, {1, 1});
    EXPECT_FALSE(field::IsMouseIdle());
    // Bit 7 is the last of the eight mouse buttons, so the idle test has to look at all of them.
    Mouse(1 << 7, 0, {1, 1});
    EXPECT_FALSE(field::IsMouseIdle());
    Mouse(0, 0, {1, 1});
    EXPECT_TRUE(field::IsMouseIdle());

    EXPECT_TRUE(field::IsPadIdle());  // no pad
    in->deviceFlags |= kInputPad;
    in->padButtonCount = 128;
    in->padState.rgbButtons[127] = 0x80;
    EXPECT_FALSE(field::IsPadIdle());
    EXPECT_TRUE(field::IsPadButtonHeld(127));
    // Indexes outside 0 to padButtonCount - 1 read as not held.
    EXPECT_FALSE(field::IsPadButtonHeld(128));
    EXPECT_FALSE(field::IsPadButtonHeld(-1));
    in->padButtonCount = 12;  // buttons beyond the pad's own are not looked at
    EXPECT_TRUE(field::IsPadIdle());
    in->padState.lY = -500;
    EXPECT_FALSE(field::IsPadIdle());
    // Button 127, the stick at -500 and the Space key set below are all still in the state, yet
    // without device flags none of them counts.
    in->deviceFlags = 0;
    Keys({DIK_SPACE});
    EXPECT_TRUE(field::IsInputIdle());  // no devices: idle
}

}  // namespace
