// The Direct3D application and its device as start-up, the frame step and
// shut-down use them: each call goes straight to D3DApplication and its
// device, and answers as a missing one would (false, E_FAIL) when there is none.
#pragma once
#include "platform/d3d9/d3d9types.h"
#include "platform/win32/windows.h"

namespace app::device {

// D3DApplication::Create.
bool create_application();
// Deletes the application (with its device); nothing when there is none.
void destroy_application();
// The device for the window with the presentation parameters of the launch
// dialog: the screen size is held to the device's largest texture.
HRESULT set_device(HWND window, DWORD create_flags);
// The application and its device exist.
bool exists();
// The device can make mip-maps (no device: it cannot).
bool has_mipmap();
void report();
HRESULT clear(DWORD flags, DWORD colour, float z, DWORD stencil);
HRESULT test_cooperative_level();
HRESULT begin_scene();
HRESULT end_scene();
HRESULT present();
// Resets the device with the current presentation parameters.
HRESULT reset();
// The render states of the overlays drawn after the top process.
void set_overlay_states();

}  // namespace app::device
