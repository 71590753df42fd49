/*
 * Turns polled DirectInput state into edits of the shared field camera record and into unit
 * directions on the ground plane. KeyboardCamera and MouseCamera add to pitch, yaw and distance in
 * place, without limiting them, and report a change by comparing with a copy taken on entry. The
 * direction functions read the view and projection matrices of the D3D application instead of that
 * record, so an edit shows in them once the view matrix has been rebuilt. Drag state and
 * unfinished wheel zoom last from call to call in one static. A device whose flag is not set
 * counts as idle.
 */
#include "field/camera_controls.h"

#include <cmath>
#include <cstdlib>

#include "field/field_constants.h"
#include "field/field_map.h"
#include "media/d3d/d3d_application.h"
#include "media/input/di_application.h"
#include "platform/win32/dik.h"
#include "platform/win32/windows.h"
#include "shell/window_services.h"

namespace field {

namespace {

constexpr float kPitchPerSecond = 0.4363323f;  // 25 degrees
constexpr float kYawPerSecond = kPi / 2;
constexpr float kZoomPerSecond = 100.0f;
constexpr float kWheelStep = 5.0f;
constexpr float kVirtualWidth = 1024.0f, kVirtualHeight = 576.0f;

DIApplication* Input() { return g_DIApplication; }

// DirectInput marks a held key with the high bit of its byte. Without a keyboard each key reads as
// up, so callers need no device test of their own.
bool Key(BYTE code) {
    DIApplication* in = Input();
    return in && (in->deviceFlags & kInputKeyboard) && (in->keys[code] & 0x80);
}

bool Button(const DIMOUSESTATE2& state, int index) { return (state.rgbButtons[index] & 0x80) != 0; }

SFieldCamera& Camera() { return GlobalFieldMapInfo().camera; }

// The camera's heading and pitch from the view matrix: its view direction is
// the third column of the rotation part.
float ViewYaw() {
    D3DApplication* app = D3DApplication::Get();
    // Looking along +z gives _13 = 0, _33 = 1 and a heading of 0; looking along +x gives _13 = 1,
    // _33 = 0 and pi/2.
    return app ? std::atan2(app->view._13, app->view._33) : 0.0f;
}
float ViewPitch() {
    D3DApplication* app = D3DApplication::Get();
    // Rounding can push the matrix element just past 1, where asin has no result, hence the clamp.
    // The minus sign makes a downward view a positive pitch.
    return app ? std::asin(std::fmax(-1.0f, std::fmin(1.0f, -app->view._23))) : 0.0f;
}

// A direction in the camera's ground frame (x right, z ahead) in the world.
D3DXVECTOR3 ToWorld(D3DXVECTOR3 v) {
    D3DXVec3Normalize(&v, &v);
    D3DXMATRIX turn;
    D3DXMatrixRotationY(&turn, ViewYaw());
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &turn);
    return out;
}

// The cursor in client pixels of the main window, and the client size.
bool CursorInClient(POINT* p, RECT* client) {
    HWND window = shell::main_window_handle();
    // Success says nothing about the cursor being inside the window; p may be negative or beyond
    // the client size, so callers that care must test it.
    if (!window || !GetCursorPos(p) || !ScreenToClient(window, p) || !GetClientRect(window, client)) return false;
    return true;
}

// Carries the mouse state between MouseCamera calls. While known is false, last holds no real
// position and no movement may be computed from it.
struct MouseDrag {
    bool dragging = false;
    bool known = false;
    POINT last{0, 0};
    float pending = 0;  // wheel zoom still to apply
};
MouseDrag& Drag() {
    static MouseDrag drag;
    return drag;
}

}  // namespace

bool KeyboardCamera(double elapsed, bool rotate, bool zoom) {
    SFieldCamera& cam = Camera();
    SFieldCamera before = cam;
    float e = float(elapsed);
    if (rotate) {
        if (Key(DIK_DOWN)) cam.pitch -= kPitchPerSecond * e;
        if (Key(DIK_UP)) cam.pitch += kPitchPerSecond * e;
        if (Key(DIK_RIGHT)) cam.yaw -= kYawPerSecond * e;
        if (Key(DIK_LEFT)) cam.yaw += kYawPerSecond * e;
    }
    if (zoom) {
        if (Key(DIK_PRIOR)) cam.distance -= kZoomPerSecond * e;
        if (Key(DIK_NEXT)) cam.distance += kZoomPerSecond * e;
    }
    return cam.pitch != before.pitch || cam.yaw != before.yaw || cam.distance != before.distance;
}

// Clearing known matters as much as ending the drag: the next call then just records the cursor
// position instead of turning by the distance moved in between.
void ResetMouseCamera() { Drag() = MouseDrag(); }

bool MouseCamera(double elapsed, bool rotate, bool zoom) {
    DIApplication* in = Input();
    if (!in || !(in->deviceFlags & kInputMouse)) return false;
    SFieldCamera& cam = Camera();
    SFieldCamera before = cam;
    MouseDrag& drag = Drag();
    const DIMOUSESTATE2& now = in->mouseState;
    const DIMOUSESTATE2& prev = in->prevMouseState;
    POINT p{0, 0};
    RECT client{0, 0, 0, 0};
    bool located = CursorInClient(&p, &client);
    bool left = Button(now, 0), right = Button(now, 1), middle = Button(now, 2);
    bool any = false, pressed = false;
    for (int i = 0; i < 8; ++i) {
        // any is the level of the eight buttons and pressed their edge, down now but up in the
        // previous state. A drag needs the edge to begin and the level to go on.
        any = any || Button(now, i);
        pressed = pressed || (Button(now, i) && !Button(prev, i));
    }
    // The press must fall inside the client area, so a button already held when the cursor enters
    // starts nothing. Once begun, the drag goes on outside the window.
    if (!drag.dragging && pressed && located && PtInRect(&client, p)) drag.dragging = true;
    // Letting go of the right button ends the drag even while another is still held; a fresh press
    // is then needed.
    if (drag.dragging && ((!right && Button(prev, 1)) || !any)) drag.dragging = false;
    float dx = 0, dy = 0;
    // The position is recorded outside drags too, so the first movement of a drag covers the time
    // since the last located call and not since the last drag.
    if (located) {
        if (drag.known) dx = float(p.x - drag.last.x), dy = float(p.y - drag.last.y);
        drag.last = p;
        drag.known = true;
    }
    if (drag.dragging) {
        // Adding the left button to the right one switches from turning to zooming. A movement of
        // 100 pixels turns the yaw by 25 degrees and the pitch by 12.5.
        if (rotate && right && !left) {
            cam.yaw += dx * kPi / 180.0f * 0.25f;
            cam.pitch += dy * kPi / 180.0f * 0.125f;
        }
        if (zoom && (middle || (left && right))) cam.distance += dy * kPi / 180.0f * 64.0f;
    }
    if (zoom) {
        // A notch toward the user (negative wheel) backs the camera off.
        int notches = now.lZ / 120;
        // Whole notches are queued: two toward the user (lZ = -240) add 10 to pending, which takes
        // 0.1 seconds to apply at 100 per second.
        drag.pending -= float(notches) * kWheelStep;
        float step = kZoomPerSecond * float(elapsed);
        if (drag.pending != 0 && step > 0) {
            // The last move takes exactly what is left, so pending reaches 0 instead of swinging
            // around it.
            float move = std::fabs(drag.pending) <= step ? drag.pending : std::copysign(step, drag.pending);
            cam.distance += move;
            drag.pending -= move;
        }
    }
    return cam.pitch != before.pitch || cam.yaw != before.yaw || cam.distance != before.distance;
}

namespace {

// Where a world point lies in the virtual screen; false without a device.
bool ProjectToVirtualScreen(const D3DXVECTOR3& world, D3DXVECTOR3* out) {
    D3DApplication* app = D3DApplication::Get();
    if (!app) return false;
    // Projecting into a fixed 1024x576 viewport makes the result independent of the window size.
    // The world matrix is the identity because the point is already in world space.
    D3DVIEWPORT9 virtual_screen{0, 0, DWORD(kVirtualWidth), DWORD(kVirtualHeight), 0.0f, 1.0f};
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVec3Project(out, &world, &virtual_screen, &app->projection, &app->view, &identity);
    return true;
}

// The cursor scaled from the client area into the virtual screen.
bool CursorInVirtualScreen(POINT* v) {
    POINT p{0, 0};
    RECT client{0, 0, 0, 0};
    // An empty client area, as with a minimized window, would make the scaling divide by zero. In
    // a client 1920 wide, x = 960 becomes 512.
    if (!CursorInClient(&p, &client) || client.right <= 0 || client.bottom <= 0) return false;
    *v = POINT{LONG(float(p.x) * kVirtualWidth / float(client.right)),
               LONG(float(p.y) * kVirtualHeight / float(client.bottom))};
    return true;
}

}  // namespace

D3DXVECTOR3 GroundDirectionToPoint(const D3DXVECTOR3& world, const POINT& screen) {
    D3DXVECTOR3 s;
    if (!ProjectToVirtualScreen(world, &s)) return D3DXVECTOR3(0, 0, 0);
    // Screen y grows downward while z points ahead, hence the minus. A target 100 pixels right of
    // the projected point gives (1, 0, 0) before the turn by the heading.
    return ToWorld(D3DXVECTOR3(float(screen.x) - s.x, 0, -(float(screen.y) - s.y)));
}

D3DXVECTOR3 GroundDirectionToCursor(const D3DXVECTOR3& world) {
    POINT v{0, 0};
    if (!CursorInVirtualScreen(&v)) return D3DXVECTOR3(0, 0, 0);
    return GroundDirectionToPoint(world, v);
}

std::optional<float> ScreenAngleToCursor(const D3DXVECTOR3& world) {
    POINT v{0, 0};
    D3DXVECTOR3 s;
    if (!CursorInVirtualScreen(&v) || !ProjectToVirtualScreen(world, &s)) return std::nullopt;
    return std::atan2(float(v.y) - s.y, float(v.x) - s.x);
}

std::optional<D3DXVECTOR3> StickDirection(int x, int y) {
    if (x == 0 && y == 0) return std::nullopt;
    // The vertical part is scaled by the tangent of the pitch: at 45 degrees, y = -1000 gives
    // about 1000 ahead, at a flatter view less, while x stays as it is.
    float ahead = std::trunc(std::tan(ViewPitch()) * float(y));
    return ToWorld(D3DXVECTOR3(float(x), 0, -ahead));
}

// Pad, arrows and keypad are summed, so an axis can exceed 1000, and opposite keys cancel to 0.
std::optional<std::pair<int, int>> ReadDirectionInput(bool numpad) {
    DIApplication* in = Input();
    int x = 0, y = 0;
    if (in && (in->deviceFlags & kInputPad)) {
        x = in->padState.lX;
        y = in->padState.lY;
        // The dead zone drops both axes together: (600, 100) keeps its 100, while (400, 400)
        // becomes (0, 0).
        if (std::abs(x) < 500 && std::abs(y) < 500) x = y = 0;
    }
    if (Key(DIK_DOWN)) y += 1000;
    if (Key(DIK_UP)) y -= 1000;
    if (Key(DIK_RIGHT)) x += 1000;
    if (Key(DIK_LEFT)) x -= 1000;
    if (numpad) {
        struct Pad { BYTE key; int dx, dy; };
        // Each entry is a step with y down; keypad 5 acts like keypad 2.
        static const Pad kPad[] = {{DIK_NUMPAD8, 0, -1}, {DIK_NUMPAD9, 1, -1}, {DIK_NUMPAD6, 1, 0},
                                   {DIK_NUMPAD3, 1, 1},  {DIK_NUMPAD2, 0, 1},  {DIK_NUMPAD1, -1, 1},
                                   {DIK_NUMPAD4, -1, 0}, {DIK_NUMPAD7, -1, -1}, {DIK_NUMPAD5, 0, 1}};
        for (const Pad& k : kPad)
            if (Key(k.key)) x += 1000 * k.dx, y += 1000 * k.dy;
    }
    if (x == 0 && y == 0) return std::nullopt;
    return std::make_pair(x, y);
}

bool IsShiftHeld() { return Key(DIK_LSHIFT) || Key(DIK_RSHIFT); }
bool IsAltHeld() { return Key(DIK_LMENU) || Key(DIK_RMENU); }
bool IsCtrlHeld() { return Key(DIK_LCONTROL) || Key(DIK_RCONTROL); }

// Moving the mouse does not count as activity, just the wheel and the buttons.
bool IsMouseIdle() {
    DIApplication* in = Input();
    if (!in || !(in->deviceFlags & kInputMouse)) return true;
    if (in->mouseState.lZ != 0) return false;
    for (int i = 0; i < 8; ++i)
        if (Button(in->mouseState, i)) return false;
    return true;
}

// Just the listed keys break idleness; letters and Ctrl do not.
bool IsKeyboardIdle() {
    DIApplication* in = Input();
    if (!in || !(in->deviceFlags & kInputKeyboard)) return true;
    static const BYTE kKeys[] = {DIK_LSHIFT,  DIK_RSHIFT,  DIK_LMENU,   DIK_RMENU,   DIK_UP,      DIK_DOWN,
                                 DIK_LEFT,    DIK_RIGHT,   DIK_RETURN,  DIK_ESCAPE,  DIK_SPACE,   DIK_NUMPAD1,
                                 DIK_NUMPAD2, DIK_NUMPAD3, DIK_NUMPAD4, DIK_NUMPAD5, DIK_NUMPAD6, DIK_NUMPAD7,
                                 DIK_NUMPAD8, DIK_NUMPAD9, DIK_NUMPADENTER};
    for (BYTE k : kKeys)
        if (Key(k)) return false;
    return true;
}

bool IsPadIdle() {
    DIApplication* in = Input();
    if (!in || !(in->deviceFlags & kInputPad)) return true;
    // The same limit of 500 as in ReadDirectionInput, so a stick that gives a direction also ends
    // idleness.
    if (std::abs(in->padState.lX) >= 500 || std::abs(in->padState.lY) >= 500) return false;
    // The reported count is capped at the 128 entries of the button array.
    uint32_t n = in->padButtonCount < 128 ? in->padButtonCount : 128;
    for (uint32_t i = 0; i < n; ++i)
        if (in->padState.rgbButtons[i] & 0x80) return false;
    return true;
}

bool IsInputIdle() { return IsMouseIdle() && IsKeyboardIdle() && IsPadIdle(); }

bool IsPadButtonHeld(int index) {
    DIApplication* in = Input();
    return in && index >= 0 && index < 128 && (in->padState.rgbButtons[index] & 0x80) != 0;
}

}  // namespace field
