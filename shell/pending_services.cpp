#include "shell/pending_services.h"

#include <cstring>

#include "foundation/system/log.h"
#include "shell/seam_log.h"
#include "shell/shell_state.h"

namespace shell::pending {

PendingState& pending_state() {
    static PendingState s;
    return s;
}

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

// ---- path keys and files ----
void install_path_keys(const char*, const char*) { seam_called("install_path_keys"); }

std::string make_path(int, const char* name) {
    seam_called("make_path");
    return name ? name : "";
}

void create_empty_log_file() {
    seam_called("save_file(log)");
    // The user folder and its parents must exist for the log to reach the file.
    std::string path = get_log_path();
    size_t cut = path.find_last_of('\\');
    if (cut != std::string::npos && cut > 0) {
        std::string folder = path.substr(0, cut);
        for (size_t i = 1; i <= folder.size(); ++i)
            if (i == folder.size() || folder[i] == '\\') CreateDirectoryA(folder.substr(0, i).c_str(), nullptr);
    }
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

void mount_archives() { seam_called("mount_archives"); }

bool locate_file_exists(const char*) {
    seam_called("locate_file");
    return false;
}

// ---- report and identity ----
const void* build_system_report() {
    seam_called("build_system_report");
    return nullptr;
}
unsigned report_os_flags() { return S().os_flags; }
std::string product_description() { return "orven4"; }
int product_version_major() { return ORVEN4_VERSION_MAJOR; }
int product_version_minor() { return ORVEN4_VERSION_MINOR; }
int product_version_revision() { return ORVEN4_VERSION_PATCH; }
std::string exe_path() { return backend::files().RootFolder(backend::Root::Program) + "\\orven4"; }
std::string write_path() { return backend::files().RootFolder(backend::Root::Documents) + "\\Quellmoor\\orven4"; }

// ---- settings ----
bool setting_stored(const char* name) {
    seam_called("settings store");
    return S().settings.count(name) != 0;
}

int read_setting_int(const char* name, int default_value) {
    seam_called("settings store");
    auto it = S().settings.find(name);
    return it == S().settings.end() ? default_value : it->second;
}

void store_setting_int(const char* name, int value) {
    seam_called("settings store");
    S().settings[name] = value;
}

void set_setting_in_memory(const char* name, int value) { S().settings[name] = value; }

bool read_setting_bytes(const char* name, std::string* bytes, unsigned limit) {
    seam_called("settings store");
    auto it = S().blobs.find(name);
    if (it == S().blobs.end()) return false;
    if (bytes) *bytes = it->second.substr(0, limit);
    return it->second.size() <= limit;
}

void read_main_settings() { seam_called("read_game_settings"); }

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
void apply_window_mode(int) {
    seam_called("apply window mode");
    // Windowed unless the settings ask for full screen.
    shell_state().windowed = read_setting_int("Fullscreen", 0) ? 0 : 1;
}
int switch_window_mode(int mode) {
    seam_called("window-mode switch");
    ++S().window_mode_switches;
    S().last_window_mode_argument = mode;
    S().cooperative_level = S_OK;
    return S().window_mode_switch_pending;
}
bool is_fullscreen() { return S().fullscreen; }
void restore_window_placement() { seam_called("restore window placement"); }
void save_window_placement() { seam_called("save window placement"); }
void disable_desktop_composition() { seam_called("DwmEnableComposition"); }
void enable_dialog_box(bool enter) {
    seam_called("EnableDialogBox");
    if (enter) ++S().dialog_box_enters;
}
void draw_frame_rate_overlay(int, double) { seam_called("frame-rate overlay"); }

// ---- Direct3D ----
bool d3d_application_create() {
    seam_called("D3DApplication::Create");
    S().d3d_application = S().d3d_application_create_ok;
    return S().d3d_application;
}
HRESULT d3d_set_device(HWND) {
    seam_called("D3DApp::SetDevice");
    S().device = SUCCEEDED(S().set_device_result);
    return S().set_device_result;
}
bool d3d_device_exists() { return S().d3d_application && S().device; }
bool d3d_has_mipmap() { return S().device_has_mipmap; }
void d3d_report() { seam_called("D3DApplication::Report"); }
HRESULT d3d_clear(DWORD, DWORD, float, DWORD) {
    seam_called("D3D Clear");
    ++S().clears;
    return S_OK;
}
HRESULT d3d_test_cooperative_level() { return S().cooperative_level; }
HRESULT d3d_begin_scene() {
    seam_called("D3D BeginScene");
    ++S().scenes;
    return S_OK;
}
HRESULT d3d_end_scene() { return S().end_scene_result; }
HRESULT d3d_present() {
    seam_called("D3DApplication::Present");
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
void d3d_application_destroy() {
    seam_called("D3DApplication::Destroy");
    S().d3d_application = false;
    S().device = false;
}

// ---- input ----
bool input_create(HINSTANCE) {
    seam_called("DIApplication::Create");
    S().input = S().input_create_ok;
    return S().input;
}
HRESULT input_open_mouse(HWND, DWORD) {
    seam_called("DIApplication open mouse");
    return S_OK;
}
HRESULT input_open_keyboard(HWND, DWORD) {
    seam_called("DIApplication open keyboard");
    return S_OK;
}
HRESULT input_open_pad(HWND, const std::string& identity, int xinput_index, DWORD) {
    seam_called("DIApplication open pad");
    std::string which = xinput_index >= 0 ? "xinput:" + std::to_string(xinput_index)
                        : identity.size() == 16 ? "guid" : "first";
    S().pad_opens.push_back(which);
    HRESULT hr = S().pad_open_result;
    if (which == "first" && SUCCEEDED(S().first_pad_result)) hr = S().first_pad_result;
    if (SUCCEEDED(hr)) S().opened_pad = which;
    return hr;
}
bool input_exists() { return S().input; }
void input_advance_clock(double seconds) {
    seam_called("DIApplication::AdvanceClock");
    S().input_clock += seconds;
}
void input_poll(DWORD) {
    seam_called("DIApplication::Poll");
    ++S().polls;
}
bool pad_button_went_down(int button) { return S().pad_buttons_went_down.count(button) != 0; }
bool mouse_button_changed() { return S().mouse_button_changed; }
void clear_mouse_button_changed() { S().mouse_button_changed = false; }
void input_release() {
    seam_called("DIApplication release");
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
    lf.lfHeight = -20;
    lf.lfWeight = FW_BOLD;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    return lf;
}

}  // namespace shell::pending
