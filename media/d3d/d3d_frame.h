// The device side of one frame as the frame step drives it: the cooperative
// test, the scene, the clear and the present with its driver-error reset.
#pragma once
#include "platform/d3d9/d3d9.h"
#include "platform/win32/windows.h"

enum class D3DDeviceState {
    kReady,       // draw the frame
    kLost,        // skip the frame; the device cannot be reset yet
    kNeedsReset,  // reset (through the window-mode switch) before drawing
    kNoDevice,
};
D3DDeviceState D3D_CheckDevice();

HRESULT D3D_BeginScene();
// Logs "D3D_EndScene %s" on failure.
HRESULT D3D_EndScene();
// Clears the colour target only.
HRESULT D3D_ClearTarget(D3DCOLOR color);
// Presents the whole back buffer. An internal driver error resets the device
// with the shell's presentation parameters; other failures are logged as
// "D3D_Present %s".
HRESULT D3D_PresentFrame();
