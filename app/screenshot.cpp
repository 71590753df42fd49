/*
 * Saves the current Direct3D render target as an image file named after the local time, and can
 * then offer it for posting. take_screenshot() drives the sequence: shutter sound, save, then the
 * posting dialog if its conditions hold. The capture format in the game settings links
 * select_capture_format() to the next save, and an empty path from save_screenshot() means that no
 * file was written.
 */
#include "app/screenshot.h"

#include <cstdio>

#include "foundation/files/path_keys.h"
#include "foundation/system/settings.h"
#include "media/d3d/d3d_application.h"
#include "media/input/di_application.h"
#include "media/sound/sound_names.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/win32/debug.h"
#include "platform/win32/windows.h"
#include "shell/game_settings.h"
#include "shell/net/screenshot_post.h"
#include "shell/shell_state.h"
#include "shell/window_mode.h"
#include "scenario/scenario_services.h"

namespace app {

namespace {

constexpr int kScreenshotFolderKey = 5;
constexpr const char* kShutterSound = "se005";

}  // namespace

const char* capture_extension(int format) {
    switch (format) {
        case 0: return ".bmp";
        case 1: return ".jpg";
        case 3: return ".png";
        case 4: return ".dds";
        case 6: return ".dib";
        default: return "";
    }
}

std::string screenshot_folder() { return make_path(kScreenshotFolderKey, "ss"); }

bool open_screenshot_folder() {
    const std::string folder = screenshot_folder();
    // The trailing backslash matters: MakeSureDirectoryPathExists takes anything after the last
    // backslash as a file name and would not create the folder itself.
    if (folder.empty() || !MakeSureDirectoryPathExists((folder + "\\").c_str())) return false;
    HINSTANCE r = ShellExecuteA(shell::shell_state().main_window, "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteA reports success as a value above 32; lower values are error codes.
    return reinterpret_cast<intptr_t>(r) > 32;
}

std::string save_screenshot() {
    D3DApplication* d3d = D3DApplication::Get();
    IDirect3DDevice9* dev = d3d ? d3d->device : nullptr;
    if (!dev) return {};
    IDirect3DSurface9* target = nullptr;
    if (FAILED(dev->GetRenderTarget(0, &target)) || !target) return {};

    const int format = shell::game_settings().CaptureFormat;
    std::string path = screenshot_folder();
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char name[32];
    // For example, 7 March 2025 at 14:05:09 gives "\250307_140509". Shots within the same second
    // and format get the same name.
    std::snprintf(name, sizeof name, "\\%02d%02d%02d_%02d%02d%02d", int(t.wYear % 100), int(t.wMonth), int(t.wDay),
                  int(t.wHour), int(t.wMinute), int(t.wSecond));
    if (!path.empty()) path += std::string(name) + capture_extension(format);

    HRESULT hr = E_FAIL;
    if (!path.empty() && MakeSureDirectoryPathExists(path.c_str())) {
        const RECT view = shell::shell_state().view_rect;
        const bool has_view = view.right > view.left && view.bottom > view.top;
        // An empty view rectangle passes null, which saves the whole surface.
        hr = D3DXSaveSurfaceToFileA(path.c_str(), D3DXIMAGE_FILEFORMAT(format), target, nullptr,
                                    has_view ? &view : nullptr);
        if (FAILED(hr) && !*capture_extension(format))
            log_printf("CaptureFormat %d names no image format; nothing was saved", format);
    }
    // GetRenderTarget added a reference, so it is released whether or not the save succeeded.
    target->Release();
    return SUCCEEDED(hr) ? path : std::string();
}

void take_screenshot(bool offer_posting) {
    ronsel::sound::play_engine_sound(kShutterSound);
    // The picture is saved before the posting checks, so it is kept even when posting is not
    // possible.
    const std::string saved = save_screenshot();
    // Posting needs the network and the scenario's leave (system flag 13);
    // the dialog holds the game in dialog-box mode while it is up.
    if (!offer_posting || saved.empty() || !shell::is_network_enabled() || !IsPostingAllowed()) return;
    shell::EnableDialogBox(1);
    shell::post_screenshot(shell::shell_state().main_window, saved);
    shell::EnableDialogBox(0);
    if (g_DIApplication) g_DIApplication->Refresh();
}

void select_capture_format(int format) {
    // Updating the setting in memory makes the next shot use the format at once.
    shell::game_settings().CaptureFormat = format;
    store_setting_dword(shell::kMainSection, "CaptureFormat", DWORD(format), 1);
}

}  // namespace app
