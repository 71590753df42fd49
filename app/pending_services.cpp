#include "app/pending_services.h"

#include "app/main_window.h"
#include "foundation/system/log.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "media/movie/ds_movie9.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"

namespace app::pending {

using namespace shell;
using foundation::seam_called;
using foundation::trace_step;

PendingState& pending_state() {
    static PendingState s;
    return s;
}

namespace {
void reset_pending_state() { pending_state() = PendingState{}; }
const foundation::StateReset kPendingReset("app.pending_services", foundation::kAppLayer, reset_pending_state);
}  // namespace

namespace {
PendingState& S() { return pending_state(); }
}  // namespace

// ---- COM ----
HRESULT com_initialize() {
    seam_called("CoInitializeEx");
    return S_OK;
}
void com_uninitialize() { seam_called("CoUninitialize"); }

// ---- dialogs and network ----
int show_safety_notice() {
    seam_called("safety notice (dialog 144)");
    return S().safety_notice_result;
}
int run_update_check() {
    seam_called("update check");
    return S().update_check_result;
}
void init_control_hosting() { seam_called("control hosting"); }
int show_launch_dialog() {
    seam_called("launch dialog (dialog 220)");
    // The dialog's choice of windowed or full-screen operation.
    presentation_parameters().Windowed = game_settings().Fullscreen ? FALSE : TRUE;
    return S().launch_dialog_result;
}

// ---- movie ----
void set_movie_renderer(bool enhanced) {
    trace_step("SetMovieRenderer");
    SetMovieRenderer(enhanced);
}
bool is_movie_playing() { return S().movie_playing || IsMoviePlaying(); }

// ---- window ----
bool switch_window_mode(int mode) {
    ++S().window_mode_switches;
    S().last_window_mode_argument = mode;
    if (D3DApplication* app = S().d3d_real ? D3DApplication::Get() : nullptr; app && app->device)
        return shell::switch_window_mode(mode, nullptr);
    S().cooperative_level = S_OK;
    if (S().window_mode_switch_pending == 0) return true;
    shell::pending_mode_switch() = S().window_mode_switch_pending;
    return false;
}
void disable_desktop_composition() { seam_called("DwmEnableComposition"); }
void enable_dialog_box(bool enter) {
    if (enter) ++S().dialog_box_enters;
    shell::EnableDialogBox(enter ? 1 : 0);
}

// ---- Direct3D ----
// Wired to D3DApplication. The scripted answers of pending_state() remain for
// a shell state whose device flags a test set without making a device.
namespace {
D3DApplication* RealApp() { return S().d3d_real ? D3DApplication::Get() : nullptr; }
IDirect3DDevice9* RealDevice() {
    D3DApplication* app = RealApp();
    return app ? app->device : nullptr;
}
}  // namespace

bool d3d_application_create() {
    trace_step("D3DApplication::Create");
    S().d3d_real = false;
    if (!S().d3d_application_create_ok) {
        S().d3d_application = false;
        return false;
    }
    S().d3d_application = D3DApplication::Create();
    S().d3d_real = S().d3d_application;
    return S().d3d_application;
}
HRESULT d3d_set_device(HWND window, DWORD create_flags) {
    trace_step("D3DApp::SetDevice");
    if (FAILED(S().set_device_result)) {
        S().device = false;
        return S().set_device_result;
    }
    D3DApplication* app = RealApp();
    if (!app) return E_FAIL;
    GameSettings& g = game_settings();
    D3DDEVTYPE type = D3DDEVTYPE(g.DevType > 0 ? g.DevType : 1);
    D3DPRESENT_PARAMETERS& pp = presentation_parameters();
    pp.hDeviceWindow = window;
    pp.Windowed = shell_state().windowed ? TRUE : FALSE;
    app->ProbeCaps(0, type);
    // The back buffer is at most the device's largest texture.
    if (clamp_screen_size(&g.ScreenWidth, &g.ScreenHeight, int64_t(app->caps.MaxTextureWidth),
                          int64_t(app->caps.MaxTextureHeight)))
        log_printf("The screen size is held to %dx%d (the device's largest texture)", int(g.ScreenWidth),
                   int(g.ScreenHeight));
    pp.BackBufferWidth = UINT(g.ScreenWidth);
    pp.BackBufferHeight = UINT(g.ScreenHeight);
    derive_presentation_parameters();
    HRESULT hr = app->SetDevice(window, &pp, app->adapter, type, create_flags);
    if (SUCCEEDED(hr)) pp = app->params;
    S().device = SUCCEEDED(hr);
    return hr;
}
bool d3d_device_exists() { return S().d3d_application && S().device; }
bool d3d_has_mipmap() {
    if (D3DApplication* app = RealApp(); app && app->device)
        return (app->caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
    return S().device_has_mipmap;
}
void d3d_report() {
    trace_step("D3DApplication::Report");
    if (D3DApplication* app = RealApp()) app->Report(1);
}
HRESULT d3d_clear(DWORD flags, DWORD colour, float z, DWORD stencil) {
    trace_step("D3D Clear");
    ++S().clears;
    if (IDirect3DDevice9* dev = RealDevice()) return dev->Clear(0, nullptr, flags, colour, z, stencil);
    return S_OK;
}
HRESULT d3d_test_cooperative_level() {
    if (RealDevice()) return D3D_TestCooperativeLevel();
    return S().cooperative_level;
}
HRESULT d3d_begin_scene() {
    trace_step("D3D BeginScene");
    ++S().scenes;
    if (IDirect3DDevice9* dev = RealDevice()) return dev->BeginScene();
    return S_OK;
}
HRESULT d3d_end_scene() {
    if (IDirect3DDevice9* dev = RealDevice()) return dev->EndScene();
    return S().end_scene_result;
}
HRESULT d3d_present() {
    trace_step("D3DApplication::Present");
    ++S().presents;
    if (D3DApplication* app = RealApp(); app && app->device) return app->Present(nullptr, nullptr, nullptr, nullptr);
    return S().present_result;
}
HRESULT d3d_reset() {
    trace_step("D3DApplication::Reset");
    ++S().resets;
    if (D3DApplication* app = RealApp(); app && app->device) return app->Reset(&presentation_parameters());
    return S_OK;
}
void d3d_set_overlay_states() {
    trace_step("overlay render states");
    IDirect3DDevice9* dev = RealDevice();
    if (!dev) return;
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_FOGENABLE, FALSE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}
void d3d_application_destroy() {
    trace_step("D3DApplication::Destroy");
    if (S().d3d_real) D3DApplication::Delete();
    S().d3d_real = false;
    S().d3d_application = false;
    S().device = false;
}

}  // namespace app::pending
