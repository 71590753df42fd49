/*
 * Runs the Direct3D application object and its device through free functions that keep no state of
 * their own. Each function looks the application up again when called, so none holds a device
 * pointer past destroy_application(). The shared presentation parameters link set_device(), which
 * fills them, with reset(), which hands them over again. create_application() comes first, then
 * set_device(); until both succeed, clearing and scene calls return E_FAIL.
 */
#include "app/device.h"

#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"

namespace app::device {

using foundation::trace_step;
using shell::game_settings;
using shell::GameSettings;

namespace {
IDirect3DDevice9* Device() {
    D3DApplication* app = D3DApplication::Get();
    return app ? app->device : nullptr;
}
}  // namespace

bool create_application() {
    trace_step("D3DApplication::Create");
    return D3DApplication::Create();
}

void destroy_application() {
    trace_step("D3DApplication::Destroy");
    D3DApplication::Delete();
}

HRESULT set_device(HWND window, DWORD create_flags) {
    trace_step("D3DApp::SetDevice");
    D3DApplication* app = D3DApplication::Get();
    if (!app) return E_FAIL;
    GameSettings& g = game_settings();
    // A stored DevType of 0 or below becomes 1, which is D3DDEVTYPE_HAL; 2 stays 2.
    D3DDEVTYPE type = D3DDEVTYPE(g.DevType > 0 ? g.DevType : 1);
    D3DPRESENT_PARAMETERS& pp = presentation_parameters();
    pp.hDeviceWindow = window;
    pp.Windowed = shell::shell_state().windowed ? TRUE : FALSE;
    // Probed before the device exists, because the size limit below is taken from these caps.
    app->ProbeCaps(0, type);
    // The back buffer is at most the device's largest texture.
    if (shell::clamp_screen_size(&g.ScreenWidth, &g.ScreenHeight, int64_t(app->caps.MaxTextureWidth),
                                 int64_t(app->caps.MaxTextureHeight)))
        log_printf("The screen size is held to %dx%d (the device's largest texture)", int(g.ScreenWidth),
                   int(g.ScreenHeight));
    // Read only after the clamp, which may have lowered both settings in place.
    pp.BackBufferWidth = UINT(g.ScreenWidth);
    pp.BackBufferHeight = UINT(g.ScreenHeight);
    derive_presentation_parameters();
    HRESULT hr = app->SetDevice(window, &pp, app->adapter, type, create_flags);
    // On success the application's params replace the requested ones, so a later reset() starts
    // from them.
    if (SUCCEEDED(hr)) pp = app->params;
    return hr;
}

bool exists() { return Device() != nullptr; }

bool has_mipmap() {
    D3DApplication* app = D3DApplication::Get();
    return app && app->device && (app->caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
}

void report() {
    trace_step("D3DApplication::Report");
    if (D3DApplication* app = D3DApplication::Get()) app->Report(1);
}

HRESULT clear(DWORD flags, DWORD colour, float z, DWORD stencil) {
    trace_step("D3D Clear");
    IDirect3DDevice9* dev = Device();
    // No rectangles means the whole viewport. z and stencil count only when flags name those
    // buffers: with D3DCLEAR_TARGET alone both are ignored.
    return dev ? dev->Clear(0, nullptr, flags, colour, z, stencil) : E_FAIL;
}

HRESULT test_cooperative_level() { return D3D_TestCooperativeLevel(); }

HRESULT begin_scene() {
    trace_step("D3D BeginScene");
    IDirect3DDevice9* dev = Device();
    return dev ? dev->BeginScene() : E_FAIL;
}

HRESULT end_scene() {
    IDirect3DDevice9* dev = Device();
    return dev ? dev->EndScene() : E_FAIL;
}

HRESULT present() {
    trace_step("D3DApplication::Present");
    D3DApplication* app = D3DApplication::Get();
    // Four nulls present the whole back buffer to the whole client area of the device's own
    // window.
    return app ? app->Present(nullptr, nullptr, nullptr, nullptr) : E_FAIL;
}

HRESULT reset() {
    trace_step("D3DApplication::Reset");
    D3DApplication* app = D3DApplication::Get();
    return app ? app->Reset(&presentation_parameters()) : E_FAIL;
}

void set_overlay_states() {
    trace_step("overlay render states");
    IDirect3DDevice9* dev = Device();
    if (!dev) return;
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // Overlays cover what is already drawn by order alone: depth is neither tested nor written.
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // Source alpha weighs the overlay against the picture below: alpha 128 of 255 gives about half
    // of each. Nothing here restores the earlier states.
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

}  // namespace app::device
