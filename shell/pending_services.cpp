/*
 * Answers the shell's calls for dialogs, sound, graphics, windows and input out of one shared
 * PendingState. Outside input, a call typically logs its name with seam_called and returns S_OK or
 * a result preset in the state; some also keep flags and counts that later calls read. The input
 * calls work on the live DIApplication through g_DIApplication and note beside it what was asked,
 * so without that object opening a device gives E_FAIL and polling just counts.
 */
#include "shell/pending_services.h"

#include <cstring>

#include "foundation/system/log.h"
#include "media/input/di_application.h"
#include "media/input/pad_identity.h"
#include "shell/game_settings.h"
#include "shell/seam_log.h"
#include "shell/shell_state.h"

namespace shell::pending {

PendingState& pending_state() {
    static PendingState s;
    return s;
}

// Assigns over the one object, so references taken from pending_state() stay valid.
// g_DIApplication is not touched: live input devices outlast a reset.
void reset_pending_state() { pending_state() = PendingState{}; }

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
    return S().launch_dialog_result;
}

// ---- sound, music, movie ----
void set_volume_levels(int, int, int, int) { seam_called("volume levels"); }
void set_movie_renderer(bool) { seam_called("SetMovieRenderer"); }
HRESULT direct_sound_create(HWND) {
    seam_called("DirectSound::Create");
    S().sound = true;
    return S_OK;
}
HRESULT music_create(HWND, int) {
    seam_called("Music_Create");
    return S_OK;
}
void direct_sound_release() {
    seam_called("DirectSound::Release");
    S().sound = false;
}
bool is_movie_playing() { return S().movie_playing; }

// ---- cursor, fonts, window ----
void load_cursor_table() { seam_called("load cursor table"); }
void set_cursor_shape(int) { seam_called("set cursor shape"); }
void set_cursor_mode(int) { seam_called("set cursor mode"); }
void refresh_cursor(double) { seam_called("refresh cursor"); }
void cursor_auto_move() { seam_called("cursor auto-move"); }
void draw_software_cursor() { seam_called("software cursor"); }
void release_cursor() { seam_called("release cursor"); }
void load_message_font() { seam_called("load message font"); }
// The argument plays no part; the Fullscreen setting alone decides.
void apply_window_mode(int) {
    seam_called("apply window mode");
    // Windowed unless the settings ask for full screen.
    shell_state().windowed = game_settings().Fullscreen ? 0 : 1;
}
// Storing S_OK means the next d3d_test_cooperative_level reports a usable device, whatever was
// preset before the switch. The return value is the preset pending flag, not a success code.
int switch_window_mode(int mode) {
    seam_called("window-mode switch");
    ++S().window_mode_switches;
    S().last_window_mode_argument = mode;
    S().cooperative_level = S_OK;
    return S().window_mode_switch_pending;
}
void restore_window_placement() { seam_called("restore window placement"); }
void save_window_placement() { seam_called("save window placement"); }
void disable_desktop_composition() { seam_called("DwmEnableComposition"); }
void enable_dialog_box(bool enter) {
    seam_called("EnableDialogBox");
    // Counts entries alone; leaving does not lower the number, so it is a total and not a nesting
    // depth.
    if (enter) ++S().dialog_box_enters;
}
void draw_frame_rate_overlay(int, double) { seam_called("frame-rate overlay"); }

// ---- Direct3D ----
bool d3d_application_create() {
    // Copies the preset outcome into the live flag, so a refused creation also makes
    // d3d_device_exists false.
    seam_called("D3DApplication::Create");
    S().d3d_application = S().d3d_application_create_ok;
    return S().d3d_application;
}
HRESULT d3d_set_device(HWND, DWORD) {
    seam_called("D3DApp::SetDevice");
    // A failing result also clears the flag left by an earlier success.
    S().device = SUCCEEDED(S().set_device_result);
    return S().set_device_result;
}
// Needs both flags: a device set without a created application does not count.
bool d3d_device_exists() { return S().d3d_application && S().device; }
bool d3d_has_mipmap() { return S().device_has_mipmap; }
void d3d_report() { seam_called("D3DApplication::Report"); }
HRESULT d3d_clear(DWORD, DWORD, float, DWORD) {
    seam_called("D3D Clear");
    ++S().clears;
    return S_OK;
}
// Leaves no log entry, and the value stays until switch_window_mode or the state's user changes
// it.
HRESULT d3d_test_cooperative_level() { return S().cooperative_level; }
HRESULT d3d_begin_scene() {
    seam_called("D3D BeginScene");
    ++S().scenes;
    return S_OK;
}
HRESULT d3d_end_scene() { return S().end_scene_result; }
HRESULT d3d_present() {
    seam_called("D3DApplication::Present");
    // Counted before the result is returned, so failed presents are included.
    ++S().presents;
    return S().present_result;
}
HRESULT d3d_reset() {
    seam_called("D3DApplication::Reset");
    ++S().resets;
    return S_OK;
}
void d3d_set_overlay_states() { seam_called("overlay render states"); }
void planes_update_all(double) { seam_called("D3DPlane::UpdateAll"); }
void planes_draw_all() { seam_called("D3DPlane::DrawAll"); }
// Drops both flags, so after a new create d3d_set_device has to succeed again before a device
// exists.
void d3d_application_destroy() {
    seam_called("D3DApplication::Destroy");
    S().d3d_application = false;
    S().device = false;
}

// ---- input ----
bool input_create(HINSTANCE instance) {
    trace_step("DIApplication::Create");
    S().input = SUCCEEDED(DIApplication::Create(instance));
    return S().input;
}
HRESULT input_open_mouse(HWND window, DWORD flags) {
    trace_step("DIApplication open mouse");
    return g_DIApplication ? g_DIApplication->SetMouseDevice(window, flags) : E_FAIL;
}
HRESULT input_open_keyboard(HWND window, DWORD flags) {
    trace_step("DIApplication open keyboard");
    return g_DIApplication ? g_DIApplication->SetKeyboardDevice(window, flags) : E_FAIL;
}
// Index 2 is noted as "xinput:2" and passes user 2. Index -1 passes 0xFFFFFFFF, meaning no XInput
// user, and is noted as "guid" for a 16-byte identity, otherwise as "first". The note is only a
// label: whether an instance is passed depends on what decode_pad_identity finds, even when an
// index is given.
HRESULT input_open_pad(HWND window, const std::string& identity, int xinput_index, DWORD flags) {
    trace_step("DIApplication open pad");
    std::string which = xinput_index >= 0 ? "xinput:" + std::to_string(xinput_index)
                        : identity.size() == 16 ? "guid" : "first";
    // Noted before the test for g_DIApplication, so attempts that fail are listed too.
    S().pad_opens.push_back(which);
    if (!g_DIApplication) return E_FAIL;
    PadChoice choice = decode_pad_identity(identity.data(), identity.size());
    uint32_t user = xinput_index >= 0 ? uint32_t(xinput_index) : 0xFFFFFFFFu;
    HRESULT hr = g_DIApplication->SetPadDevice(window, choice.hasInstance ? &choice.instance : nullptr, user, flags);
    // Changes on success only; after a failed open the name of the last pad that opened remains.
    if (SUCCEEDED(hr)) S().opened_pad = which;
    return hr;
}
bool input_exists() { return g_DIApplication != nullptr; }
void input_advance_clock(double seconds) {
    // The recorded clock advances even without a DIApplication, as does the poll count below.
    S().input_clock += seconds;
    if (g_DIApplication) g_DIApplication->AdvanceClock(seconds);
}
void input_poll(DWORD devices) {
    ++S().polls;
    if (g_DIApplication) g_DIApplication->Poll(devices);
}
// True for the press itself, not while the button is held: 0x80 now and 0x00 in the previous state
// gives true, 0x80 in both gives false. Buttons outside 0 to 127 give false before the arrays are
// read.
bool pad_button_went_down(int button) {
    const DIApplication* in = g_DIApplication;
    if (!in || button < 0 || button >= 128) return false;
    return (in->padState.rgbButtons[button] & 0x80) && !(in->prevPadState.rgbButtons[button] & 0x80);
}
// Reading does not clear the flag; the caller does that with clear_mouse_button_changed once it
// has handled the change.
bool mouse_button_changed() { return g_DIApplication && g_DIApplication->mouseButtonChanged; }
void clear_mouse_button_changed() {
    if (g_DIApplication) g_DIApplication->mouseButtonChanged = 0;
}
void input_release() {
    trace_step("DIApplication release");
    DIApplication::Destroy();
    S().input = false;
}

// ---- GDI+ and fonts ----
bool gdiplus_startup() {
    seam_called("GdiplusStartup");
    return S().gdiplus_ok;
}
void release_fonts() { seam_called("release fonts"); }
void gdiplus_shutdown() { seam_called("GdiplusShutdown"); }
LOGFONTA default_font_style() {
    LOGFONTA lf;
    // A negative height asks GDI for a character height of 20 units, without the internal leading
    // that a positive cell height would include.
    lf.lfHeight = -20;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    return lf;
}

}  // namespace shell::pending
