#include "app/entry.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/allocator.h"
#include "app/device.h"
#include "app/frame_step.h"
#include "app/main_window.h"
#include "app/wiring.h"
#include "contracts/menus.h"
#include "field/model.h"
#include "foundation/files/archive.h"
#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "foundation/system/seam_log.h"
#include "foundation/system/settings.h"
#include "foundation/system/start_values.h"
#include "foundation/system/version.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "media/d3d/start_pictures.h"
#include "media/input/di_application.h"
#include "media/input/pad_identity.h"
#include "media/movie/ds_movie9.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "media/text/d3d_font.h"
#include "media/text/font_presets.h"
#include "media/text/glyph_rasterizer.h"
#include "platform/win32/windows.h"
#include "scenario/message_window.h"
#include "scenario/scenario_services.h"
#include "shell/cursor.h"
#include "shell/dialogs/launch_dialog.h"
#include "shell/dialogs/small_dialogs.h"
#include "shell/game_settings.h"
#include "shell/process.h"
#include "shell/script_services.h"
#include "rlib/input_tree.h"
#include "rlib/mode_services.h"
#include "rlib/script_context.h"
#include "scenario/scenario_state.h"
#include "scenario/script_stack.h"
#include "shell/shell_state.h"
#include "shell/small_services.h"
#include "shell/window_mode.h"
#include "shell/window_services.h"
#include "shell/volume_levels.h"
#include "shell/net/update_check.h"
#include "ui/frame_window.h"

namespace app {

using namespace shell;
using foundation::seam_called;
using foundation::seam_log_start;
using foundation::trace_step;

namespace {


inline constexpr DWORD kForegroundNonExclusive = 6;
inline constexpr DWORD kForegroundExclusive = 5;
inline constexpr uint32_t kNoXInputUser = 0xFFFFFFFFu;
inline constexpr DWORD kCreateFlags = 0x46;  // preserve FPU state, multithreaded, hardware vertex processing
// In the game's own folder: the pictures decoded ahead at the start (start_pictures.h).
inline constexpr const char* kStartPicturesList = "start_pictures.txt";

// Engine texts are CP932; the sources hold them in UTF-8.
inline constexpr const char* kNetworkQuestion =
    "起動時にインターネットで最新の情報を受け取ることが出来ます。\r\n"
    "インターネットに接続するように設定しますか？";
inline constexpr const char* kConfirmCaption = "確認";
inline constexpr const char* kDeviceFailedText =
    "Direct3Dの初期化に失敗しました。ビデオカードのドライバを更新するか、\r\n"
    "起動設定を変えてもだめな場合は動作基準を満たしていない可能性があります。";
inline constexpr const char* kErrorCaption = "エラー";
std::string Sjis(const char* utf8) { return text::Utf8ToCp932(utf8); }

void LogTime() {
    SYSTEMTIME st;
    TIME_ZONE_INFORMATION tz;
    if (GetTimeZoneInformation(&tz) != TIME_ZONE_ID_INVALID) {
        GetLocalTime(&st);
        int offset = -tz.Bias;  // the standard offset, all year
        int a = offset < 0 ? -offset : offset;
        log_printf("Time:            %04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", st.wYear, st.wMonth, st.wDay,
                   st.wHour, st.wMinute, st.wSecond, offset < 0 ? '-' : '+', a / 60, a % 60);
    } else {
        GetSystemTime(&st);
        log_printf("Time:            %04d-%02d-%02dT%02d:%02d:%02dZ", st.wYear, st.wMonth, st.wDay, st.wHour,
                   st.wMinute, st.wSecond);
    }
}

void LogProduct(bool with_append) {
    const fixed_version_info_t* v = get_program_version();
    if (!v) {
        log_printf("Product:         %s%s", get_product_description().c_str(), with_append ? " with append" : "");
        return;
    }
    int third = int(HIWORD(v->product_version_ls));
    char letter = third >= 1 && third <= 26 ? char('a' + third - 1) : ' ';
    log_printf("Product:         %s%s%s%s Ver.%d.%02d%c%s", get_product_description().c_str(), "", "", "",
               int(HIWORD(v->product_version_ms)), int(LOWORD(v->product_version_ms)), letter,
               with_append ? " with append" : "");
}

void AskNetwork() {
    if (read_network_settings()) return;
    // With no service address configured there is nothing to connect to: no
    // question, and the answer stays unasked for the day one is configured.
    if (!network_configured()) return;
    // Consent to connect: "No" when nobody can answer.
    int answer = AskConsentA(nullptr, Sjis(kNetworkQuestion).c_str(), Sjis(kConfirmCaption).c_str(),
                             MB_YESNO | MB_ICONINFORMATION);
    store_network_answer(answer == IDYES ? 1 : 0);
}

void OpenPad(HWND main) {
    ShellState& s = shell_state();
    s.pad_available = 0;
    read_pad_settings();
    const GameSettings& g = game_settings();
    if (!g.PadEnable) return;
    bool tried = false;
    HRESULT hr = E_FAIL;
    if (g.PadState != 0) {
        const std::vector<uint8_t>& id = g.PadIdentity;
        if (id.size() == 4) {
            // An XInput user index.
            uint32_t index = uint32_t(id[0]) | uint32_t(id[1]) << 8 | uint32_t(id[2]) << 16 | uint32_t(id[3]) << 24;
            trace_step("open pad: XInput user");
            hr = g_DIApplication->SetPadDevice(main, nullptr, index, kForegroundExclusive);
            tried = true;
        } else if (id.size() == 16) {
            // A DirectInput instance identity.
            PadChoice choice = decode_pad_identity(id.data(), id.size());
            trace_step("open pad: instance identity");
            hr = g_DIApplication->SetPadDevice(main, &choice.instance, kNoXInputUser, kForegroundExclusive);
            tried = true;
        }
    }
    if (!tried || FAILED(hr)) {
        trace_step("open pad: first");
        hr = g_DIApplication->SetPadDevice(main, nullptr, kNoXInputUser, kForegroundExclusive);
    }
    s.pad_available = SUCCEEDED(hr) ? 1 : 0;
}

void RunMessageLoop() {
    ShellState& s = shell_state();
    HACCEL accel = LoadAcceleratorsA(s.instance, MAKEINTRESOURCEA(104));
    MSG msg;
    for (;;) {
        // An update server that answered after the start: its offer, and the
        // program's end when an installer was started.
        if (shell::poll_startup_update_check(s.main_window) != 0) PostMessageA(s.main_window, kMsgQuitNow, 0, 0);
        bool frame = false;
        if (!s.paused && !PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) frame = true;
        if (!frame) {
            BOOL r = GetMessageA(&msg, nullptr, 0, 0);
            if (r == 0 || r == -1) break;
            if (!TranslateAcceleratorA(msg.hwnd, accel, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            // A changed mouse button gets its frame before the next message.
            if (g_DIApplication && g_DIApplication->mouseButtonChanged) g_DIApplication->mouseButtonChanged = 0;
            else continue;
        }
        frame_step(1);
        if (s.repeat_step) {
            s.repeat_step = 0;
            frame_step(1);
        }
    }
}

void ShutDown() {
    ShellState& s = shell_state();
    trace_step("shut-down");
    shell::end_startup_update_check();
    ResetScenarioState();
    CloseMovie();  // also a movie that ended or never started: its graph goes before the devices
    DestroyScriptHost();
    s.quitting = 1;
    shell::release_cursor();
    trace_step("release cursor");
    release_fps_overlay();
    set_startup_notice("");
    D3DFont_ReleaseAll();
    trace_step("D3DFont_ReleaseAll");
    GDIPLUS::Shutdown();
    trace_step("GDIPLUS::Shutdown");
    if (g_DIApplication) {
        DIApplication::Destroy();
        trace_step("DIApplication::Destroy");
    }
    s.input_application = nullptr;
    if (D3DApplication::Get()) device::destroy_application();
    s.d3d_application = nullptr;
    s.devices_ready = 0;
    // The music player plays through the sound device: it goes first.
    Music_Destroy();
    trace_step("Music_Destroy");
    if (s.sound_device) {
        DirectSound::Destroy();
        trace_step("DirectSound::Destroy");
    }
    s.sound_device = nullptr;
    CoUninitialize();
    trace_step("CoUninitialize");
    start_pictures::End();
    // The archive loader threads end with the archives.
    unmount_archives();
    trace_step("unmount_archives");
    win::FlushDebugOutput();
}

// The game's own folder in the user folder (the one its saves folder is in),
// with a trailing '\'; empty when it has no path.
std::string GameOwnFolder() {
    std::string folder = make_path(6, 1);  // "...\<game>\save\save001.dat"
    for (int i = 0; i < 2; ++i) {
        const size_t cut = folder.find_last_of('\\');
        if (cut == std::string::npos) return {};
        folder.resize(cut);
    }
    return folder + "\\";
}

// A path for the terminal (UTF-8, '/').
std::string ForTerminal(const std::string& engine_path) { return text::Cp932ToUtf8(ForwardSlashes(engine_path)); }

// A message for the player on standard error, after the log lines copied
// there before it.
void TellTerminal(const std::string& text) {
    win::FlushDebugOutput();
    std::fprintf(stderr, "orven4: %s\n", text.c_str());
}

// Start-up failed: the player reads why on stderr and in the log, and the
// program ends with a non-zero status. After the crash marker was set it goes
// back to 0 (nothing crashed); before, a previous run's marker stays. The
// reason is the last line on standard error: the shut-down's own log lines
// come before it.
int FailedStart(const char* why, bool marker_set = true) {
    log_printf("start-up failed: %s", why);
    if (marker_set) store_safety_quit(0);
    ShutDown();
    TellTerminal(std::string(why) + " (see " + ForTerminal(get_log_path()) + ")");
    return 1;
}

// Why the start script cannot start the game, or empty when it can be read:
// checked before a window or a device is made, so that a start that cannot
// succeed says so at once. A script that does not compile is found when it
// loads.
std::string StartScriptProblem(const std::string& start_script) {
    // No path at all: the game folder's path leaves no room within the path
    // limit (make_path logged which); said so, not as a missing script.
    if (start_script.empty())
        return "the game folder's path is too long: the paths of its files must fit in the path limit of " +
               std::to_string(path_buffer_size - 1) + " characters";
    const resource_path_t path = resource_path_t::program_built(start_script);
    int in_archive = 0;
    if (!locate_file(path, nullptr, &in_archive)) return "there is no start script " + ForTerminal(start_script);
    if (in_archive) return {};
    HANDLE h = CreateFileA(start_script.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const std::string shown = ForTerminal(start_script);
        // Refused as access denied: a file without read access, or no regular
        // file at all (a FIFO or a device, which is never opened).
        struct stat st {};
        if (::stat(shown.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            return "the start script " + shown + " is not a regular file";
        if (GetLastError() == ERROR_ACCESS_DENIED) return "the start script " + shown + " cannot be read: permission denied";
        return "the start script " + shown + " cannot be read";
    }
    CloseHandle(h);
    return {};
}

// False when the program folder exists but its entries cannot be listed.
bool GameFolderReadable() {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(make_path(0, "*"), &found);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        return true;
    }
    return GetLastError() != ERROR_ACCESS_DENIED;
}

// Falls back to the default screen size once, after the stored size failed
// for `what`. False when the default size is what failed.
bool FallBackToDefaultScreenSize(const char* what) {
    GameSettings& g = game_settings();
    if (g.ScreenWidth == kDefaultScreenWidth && g.ScreenHeight == kDefaultScreenHeight) return false;
    log_printf("%s failed at the screen size %dx%d; trying %dx%d", what, int(g.ScreenWidth), int(g.ScreenHeight),
               int(kDefaultScreenWidth), int(kDefaultScreenHeight));
    g.ScreenWidth = kDefaultScreenWidth;
    g.ScreenHeight = kDefaultScreenHeight;
    return true;
}

// A dialog of the start: shown when someone can answer it (a display, or the
// answers file of the tests). Without one the start goes on as if the player
// had confirmed it with the stored settings, since a start without a display
// (the headless runs) has nobody to ask: the launcher's windowed or
// full-screen choice is then the stored one.
int ShowStartDialog(const char* what, int (*show)()) {
    trace_step(what);
    if (&win::dialog_host() == &win::cancelling_dialog_host()) {
        log_printf("The %s is not shown (no display to show it on); the start goes on with the stored settings",
                   what);
        presentation_parameters().Windowed = game_settings().Fullscreen ? FALSE : TRUE;
        return IDOK;
    }
    return show();
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, const char*, int) {
    ShellState& s = shell_state();
    // Nothing reaches the log file before this instance knows it is the only one.
    foundation::hold_log_lines();
    wire_services();

    // COM, the screen size, the path keys.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    trace_step("CoInitializeEx");
    s.screen_width = GetSystemMetrics(SM_CXSCREEN);
    s.screen_height = GetSystemMetrics(SM_CYSCREEN);
    char user_folder[64];
    std::snprintf(user_folder, sizeof user_folder, "%s\\%s", settings_maker_name, settings_product_name);
    install_path_keys(path_key_table, user_folder, "");
    // Each game folder keeps its own saves in a sub-folder of the user folder.
    const std::string game_folder = game_folder_identity(program_folder_path());
    install_game_folder(game_folder.c_str());
    trace_step("install_path_keys");

    // The user's folders, then the single instance: a refused or second start
    // writes no log, settings or saves.
    std::string unusable = CheckUserFolders(game_folder);
    if (!unusable.empty()) {
        TellTerminal(unusable);
        foundation::drop_held_log_lines();
        MessageBoxA(nullptr, text::Utf8ToCp932(unusable).c_str(), Sjis(kErrorCaption).c_str(), MB_ICONERROR | MB_OK);
        return 1;
    }
    if (other_instance_running()) {
        TellTerminal("the game is already running");
        foundation::drop_held_log_lines();
        return 1;
    }
    // ... and its own settings beside them.
    use_game_settings(game_folder.c_str());

    // The previous run did not reach the end of its loop: its log stays when
    // the player cancels.
    if (read_crash_marker_settings() != 0 && ShowStartDialog("safety notice", shell::show_safety_notice) == IDCANCEL) {
        foundation::drop_held_log_lines();
        return 0;
    }

    // The crash marker: written from here on on a thread of its own, since
    // the settings file waits for the disk twice, while the start goes on;
    // waited for before the main window is made, from where the marker is
    // in the file as before. A start that ends before that stores again
    // what the file held.
    begin_safety_quit_mark();
    struct MarkTakenBackUnlessKept {
        bool kept = false;
        ~MarkTakenBackUnlessKept() {
            if (!kept) take_back_safety_quit_mark();
        }
    } mark;

    // The sound device opens and the font configuration loads in the
    // background while the start-up goes on; DirectSound::Create and
    // GDIPLUS::Initialize below wait for them.
    DirectSound::Prepare();
    GDIPLUS::Prepare();

    // Log (with the lines kept so far), archives, report, identity lines.
    foundation::start_log();
    trace_step("start_log");
    seam_log_start();
    mount_archives(make_path(0, "*.pak"), merge_newer_wins);
    trace_step("mount_archives");
    // The pictures the last start decoded before its first scene settled,
    // decoded while the driver loads.
    const std::string own_folder = GameOwnFolder();
    start_pictures::DecodeAhead(own_folder.empty() ? std::string() : own_folder + kStartPicturesList);
    const system_info_t* report = get_system_info();
    s.system_report = report;
    trace_step("get_system_info");
    bool with_append = locate_file(resource_path_t::program_built("append.pak"));
    trace_step("locate_file(append.pak)");
    LogProduct(with_append);
    LogTime();
    log_printf("ExecutePath:     %s", ForwardSlashes(get_exe_path()).c_str());
    std::string log_path = ForwardSlashes(get_log_path());
    // The log lies in the folder of path key 5.
    size_t cut = log_path.find_last_of('/');
    log_printf("WritePath:       %s", log_path.substr(0, cut == std::string::npos ? 0 : cut).c_str());
    log_printf("LogPath:         %s", log_path.c_str());

    // Nothing of the game can be loaded from a folder that cannot be read.
    if (!GameFolderReadable()) {
        std::string folder = ForwardSlashes(make_path(0, ""));
        if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        log_printf("start-up failed: the game folder \"%s\" cannot be read (ERROR_ACCESS_DENIED)", folder.c_str());
        std::string message = "The game folder " + text::Cp932ToUtf8(folder) +
                              " cannot be read. Give yourself read access to it, or choose another folder with "
                              "--game-dir.";
        TellTerminal(message);
        MessageBoxA(nullptr, text::Utf8ToCp932(message).c_str(), Sjis(kErrorCaption).c_str(), MB_ICONERROR | MB_OK);
        ShutDown();
        return 1;
    }

    // Engine paths hold at most 260 characters: in a game folder whose path
    // leaves too little room for the game's own names every file would be
    // "not found". Such a start is refused, naming the limit.
    {
        constexpr size_t kMaxGameFolderChars = 200;
        std::string folder = make_path(0, "");
        if (folder.size() > kMaxGameFolderChars) {
            std::string shown = ForwardSlashes(folder);
            log_printf("start-up failed: the game folder path is %zu characters long; at most %zu are supported",
                       folder.size(), kMaxGameFolderChars);
            std::string message = "The game folder path " + text::Cp932ToUtf8(shown) + " is " +
                                  std::to_string(folder.size()) + " characters long; at most " +
                                  std::to_string(kMaxGameFolderChars) +
                                  " are supported. Move the game to a shorter path, or choose another folder with "
                                  "--game-dir.";
            TellTerminal(message);
            MessageBoxA(nullptr, text::Utf8ToCp932(message).c_str(), Sjis(kErrorCaption).c_str(),
                        MB_ICONERROR | MB_OK);
            ShutDown();
            return 1;
        }
    }

    // The start script, before anything is shown.
    const std::string start_script = make_path(12, "start");
    if (std::string why = StartScriptProblem(start_script); !why.empty())
        return FailedStart(why.c_str(), false);

    // The Direct3D application object.
    s.instance = instance;
    if (!device::create_application()) {
        return FailedStart("Direct3D cannot be started", false);
    }
    s.d3d_application = D3DApplication::Get();

    // Settings, volumes, movie renderer, cursor table.
    read_startup_settings();  // with the volume range check
    trace_step("read_startup_settings");
    apply_volume_levels();
    trace_step("volume levels");
    trace_step("SetMovieRenderer");
    SetMovieRenderer(use_evr_renderer());
    shell::load_cursor_table();
    trace_step("load cursor table");

    // Network question and update check.
    AskNetwork();
    const GameSettings& g = game_settings();
    if (g.ConnectNetwork && g.AutoUpdate && (trace_step("update check"), shell::run_update_check() != 0)) {
        ShutDown();
        return 0;
    }

    // The launch dialog.
    read_launch_settings();
    trace_step("read_launch_settings");
    if (ShowStartDialog("launch dialog", shell::show_launch_dialog) == IDCANCEL) {
        ShutDown();
        return 0;
    }
    // The game looks its files up from here on: the archives' trees are
    // built first (the launcher enables its start button only then; a start
    // without it waits here), so that no file of an archive is missed by a
    // loader thread that has not yet run.
    constexpr uint32_t kArchiveWaitMs = 60000;
    if (!wait_archives_ready(kArchiveWaitMs))
        log_printf("The archives were not read within %u ms; the game starts without what is not read yet",
                   unsigned(kArchiveWaitMs));

    // Font size, message font, the crash marker. The window is at most the display.
    if (clamp_screen_size(&game_settings().ScreenWidth, &game_settings().ScreenHeight, s.screen_width,
                          s.screen_height))
        log_printf("The screen size is held to %dx%d (the display's size)", int(g.ScreenWidth),
                   int(g.ScreenHeight));
    int width = g.ScreenWidth, height = g.ScreenHeight;
    s.base_font_size = compute_base_font_size(width, height);
    load_message_font();
    scenario::PrepareWindowFont();
    trace_step("load message font");
    keep_safety_quit_mark();
    mark.kept = true;
    trace_step("SafetyQuit 1");

    // The main window.
    s.main_window = create_main_window();
    if (!s.main_window && !other_instance_running() && FallBackToDefaultScreenSize("Window creation"))
        s.main_window = create_main_window();
    if (!s.main_window) {
        trace_step("no main window");
        if (!other_instance_running()) return FailedStart("the main window cannot be created");
        ShutDown();
        return 0;
    }
    trace_step("main window");
    // The heap the title's first frame will use is written ahead while the
    // start goes on; from here, not earlier: the driver's loading before it
    // maps much, which the writing's page faults would hold up.
    WriteTitleHeapAhead();
    // The only instance now runs: a save's temporary file left in the save
    // folder is from a run killed while saving.
    remove_stale_save_temporaries();
    SetTerminationTarget(s.main_window, kMsgQuitNow);
    apply_window_mode(kModeWindowed);  // windowed or full screen as the launch dialog chose
    trace_step("apply window mode");
    restore_window_position();
    trace_step("restore window placement");
    if (g.DwmComposition == 0 && can_switch_composition()) DwmEnableComposition(DWM_EC_DISABLECOMPOSITION);

    // Sound and music.
    log_printf("\r\n[DirectSound]");
    if (SUCCEEDED(DirectSound::Create(s.main_window, nullptr))) {
        s.sound_device = g_directSound;
    } else {
        // The game goes on silent; the player is told so over the first seconds.
        log_printf("No sound device: the game runs without sound");
        set_startup_notice(text::Utf8ToCp932("サウンドデバイスが見つからないため、音は出ません。"));
    }
    trace_step("DirectSound::Create");
    Music_Create(s.main_window, g.MusicDevice);
    trace_step("Music_Create");

    // Direct3D.
    log_printf("\r\n[Direct3D]");
    HRESULT device = device::set_device(s.main_window, kCreateFlags);
    if (FAILED(device) && FallBackToDefaultScreenSize("Device creation")) {
        SendMessageA(s.main_window, kMsgRestoreSize, 0, 0);
        device = device::set_device(s.main_window, kCreateFlags);
    }
    if (FAILED(device)) {
        MessageBoxA(s.main_window, Sjis(kDeviceFailedText).c_str(), Sjis(kErrorCaption).c_str(),
                    MB_ICONERROR | MB_OK);
        return FailedStart("the Direct3D device cannot be created");
    }
    // The device may have held the size to its largest texture, or the size fell back.
    if (width != g.ScreenWidth || height != g.ScreenHeight) {
        width = g.ScreenWidth;
        height = g.ScreenHeight;
        s.base_font_size = compute_base_font_size(width, height);
    }
    if (!device::has_mipmap()) game_settings().MipMap = 0;
    shell::cap_hardware_cursor();
    device::report();
    device::clear(D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
    set_view_size(width, height);
    s.devices_ready = 1;

    // Input.
    log_printf("\r\n[DirectInput]");
    HRESULT input = DIApplication::Create(s.instance);
    trace_step("DIApplication::Create");
    if (SUCCEEDED(input)) {
        s.input_application = g_DIApplication;
        g_DIApplication->SetMouseDevice(s.main_window, kForegroundNonExclusive);
        trace_step("DIApplication::SetMouseDevice");
        g_DIApplication->SetKeyboardDevice(s.main_window, kForegroundNonExclusive);
        trace_step("DIApplication::SetKeyboardDevice");
        OpenPad(s.main_window);
    } else {
        s.pad_available = 0;
    }

    // GDI+, frame skin, cursor.
    // GDI+ that is already running counts as started.
    bool gdiplus_up = GDIPLUS::Initialize() || GDIPLUS::Started();
    trace_step("GDIPLUS::Initialize");
    if (!gdiplus_up) return FailedStart("GDI+ cannot be started");
    CFrameWindow::LoadSkin("frame.png");
    trace_step("CFrameWindow::LoadSkin");
    LOGFONTA style = default_window_text_style();
    style.lfHeight = s.base_font_size;
    CFrameWindow::SetDefaultStyle(style);
    trace_step("CFrameWindow::SetDefaultStyle");
    shell::set_cursor_shape(0);
    trace_step("set cursor shape");
    read_texture_filter_settings();
    trace_step("read_texture_filter_settings");

    // The script host and the first scenario script.
    InitScriptHost(1);
    LoadVoiceSettings();
    if (!ExecScript(start_script.c_str(), "top", 1)) {
        // Without a start script that loads the game has nothing to run; a
        // script that fails later is logged and the game goes on.
        const LuaScript* host = script_host();
        if (host && host->LastLoadOutcome() == LuaScript::LoadOutcome::kMissing)
            return FailedStart(("there is no start script " + ForTerminal(start_script)).c_str());
        if (host && host->LastLoadOutcome() == LuaScript::LoadOutcome::kFailed)
            return FailedStart(("the start script cannot be loaded: " + host->LastLoadError()).c_str());
    }
    read_adv_nude_setting();
    trace_step("read_adv_nude_setting");

    // The loop.
    s.main_loop_running = 1;
    trace_step("message loop");
    RunMessageLoop();
    trace_step("message loop ended");
    store_safety_quit(0);
    trace_step("SafetyQuit 0");
    ShutDown();
    return 0;
}

}  // namespace app
