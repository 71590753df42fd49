/*
 * Tests the device, brackets the scene, clears and presents, working through the current
 * application instance and reporting failure when there is none. A frame starts with
 * D3D_CheckDevice, whose answer tells the caller whether to draw, wait or reset.
 */
#include "media/d3d/d3d_frame.h"

#include "foundation/system/log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"

D3DDeviceState D3D_CheckDevice() {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return D3DDeviceState::kNoDevice;
    HRESULT hr = D3D_TestCooperativeLevel();
    if (SUCCEEDED(hr)) return D3DDeviceState::kReady;
    if (hr == D3DERR_DEVICELOST) return D3DDeviceState::kLost;
    // Any failure other than a lost device lands here, D3DERR_DEVICENOTRESET being the usual one.
    return D3DDeviceState::kNeedsReset;
}

HRESULT D3D_BeginScene() {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return E_FAIL;
    return app->device->BeginScene();
}

HRESULT D3D_EndScene() {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return E_FAIL;
    HRESULT hr = app->device->EndScene();
    if (FAILED(hr)) log_printf("D3D_EndScene %s", ResultName(hr));
    return hr;
}

HRESULT D3D_ClearTarget(D3DCOLOR color) {
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->device) return E_FAIL;
    return app->device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0);
}

HRESULT D3D_PresentFrame() {
    D3DApplication* app = D3DApplication::Get();
    if (!app) return E_FAIL;
    HRESULT hr = app->Present(nullptr, nullptr, nullptr, nullptr);
    // The caller gets the result of the reset in place of that of the failed present.
    if (hr == D3DERR_DRIVERINTERNALERROR) return app->Reset(&presentation_parameters());
    if (FAILED(hr)) log_printf("D3D_Present %s", ResultName(hr));
    return hr;
}
