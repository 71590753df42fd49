// Services of the device, dialog and network layers that start-up, the
// frame step and shut-down call before those layers are wired in. Each says
// once in the log that it is not built yet and answers the value under which
// the program goes on; the wiring replaces the bodies, not the call sites.
// Tests script the answers through pending_state().
#pragma once
#include <set>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9types.h"
#include "platform/win32/windows.h"

namespace app::pending {

struct PendingState {
    // Answers.
    int safety_notice_result = 1;          // dialog 144: 2 = cancel
    int launch_dialog_result = 1;          // dialog 220: 2 = cancel
    int update_check_result = 0;           // non-zero: an installer was started
    bool d3d_application_create_ok = true;
    HRESULT set_device_result = S_OK;
    bool device_has_mipmap = true;
    HRESULT cooperative_level = S_OK;      // D3D_TestCooperativeLevel
    HRESULT end_scene_result = S_OK;
    HRESULT present_result = S_OK;
    bool movie_playing = false;
    int window_mode_switch_pending = 0;    // a scripted switch fails with this pending value (+-1)

    // What happened.
    bool d3d_application = false;          // created and not yet destroyed
    bool d3d_real = false;                 // made by D3DApplication::Create (not set by a test)
    bool device = false;
    int clears = 0, presents = 0, resets = 0, scenes = 0;
    int window_mode_switches = 0, last_window_mode_argument = -1;
    int dialog_box_enters = 0;
};

PendingState& pending_state();

// COM.
HRESULT com_initialize();
void com_uninitialize();

// Dialogs and network.
int show_safety_notice();
int run_update_check();
void init_control_hosting();
int show_launch_dialog();

// Movie.
void set_movie_renderer(bool enhanced);
bool is_movie_playing();

// Window mode and dialog-box mode.
// The window-mode switch: shell::switch_window_mode when the Direct3D
// application is real, else the scripted answer (a failure leaves
// window_mode_switch_pending in shell::pending_mode_switch()).
bool switch_window_mode(int mode);
void disable_desktop_composition();
// shell::EnableDialogBox, counted for tests.
void enable_dialog_box(bool enter);

// Direct3D.
bool d3d_application_create();
// The device for the window with the presentation parameters of the launch dialog.
HRESULT d3d_set_device(HWND window, DWORD create_flags);
bool d3d_device_exists();
bool d3d_has_mipmap();
void d3d_report();
HRESULT d3d_clear(DWORD flags, DWORD colour, float z, DWORD stencil);
HRESULT d3d_test_cooperative_level();
HRESULT d3d_begin_scene();
HRESULT d3d_end_scene();
HRESULT d3d_present();
HRESULT d3d_reset();
void d3d_set_overlay_states();
void d3d_application_destroy();
using win::D3DCLEAR_TARGET;
using win::D3DERR_DEVICELOST;
using win::D3DERR_DEVICENOTRESET;
using win::D3DERR_DRIVERINTERNALERROR;

}  // namespace app::pending
