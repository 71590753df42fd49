/*
 * Runs the modal launcher: one dialog with a tab control that holds either a news page drawn by an
 * embedded browser or the settings page, and ends with 1 to start the game or 2 to leave. A change
 * on the settings page is stored first; the refresh then reads the stored values back, derives the
 * presentation parameters from them and rebuilds the check boxes and the resolution list. The
 * pages share function-local statics: the launcher state, the mode lists and the news browser. The
 * mode list decides whether Start asks a question first, so it has to be filled before the button
 * is used.
 */
#include "shell/dialogs/launch_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>

#include "foundation/files/archive.h"
#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/encoding.h"
#include "foundation/system/log.h"
#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/presentation_parameters.h"
#include "media/movie/ds_movie9.h"
#include "media/text/font_presets.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/dialogs/templates.h"
#include "platform/dialogs/web_browser.h"
#include "platform/gdiplus/gdiplus.h"
#include "platform/win32/message_box.h"
#include "platform/win32/shell.h"
#include "platform/win32/text.h"
#include "shell/control_font.h"
#include "shell/dialogs/pad_settings.h"
#include "shell/dialogs/small_dialogs.h"
#include "shell/game_settings.h"
#include "shell/net/info_service.h"
#include "shell/net/text_encoders.h"
#include "shell/small_services.h"
#include "shell/window_mode.h"

namespace shell {

using namespace win;

namespace {

// The literals here are UTF-8 while the dialog texts are CP932, so a literal goes through this
// before it reaches a control or message box.
std::string Jp(const char* utf8) { return text::Utf8ToCp932(utf8); }

// Null until set_update_check_hook() is called, so the caller tests it first. A nonzero answer
// from the hook ends the launcher with 2.
UpdateCheckHook g_update_check = nullptr;

// The help texts of the settings page.
struct HelpText {
    int id;
    const char* utf8;
};
// Keyed by control id, so the order of the rows does not matter. The settings page converts each
// text and attaches it as a tooltip when it opens.
const HelpText kLaunchPageHelp[] = {
    {1069, "画面全体を使ってゲームをプレイします。"},
    {1070, "最大の色数でゲームをプレイします。\r\nチェックを外すと画質は若干落ちますが、動作が軽くなることがあります。"},
    {1071, "ゲーム画面の解像度を選びます。\r\n下の方ほど高品質ですが、速度が低下することがあります。"},
    {1072, "解像度の設定を初期設定に戻します。"},
    {1074, "画面モードの各設定を初期設定に戻します。"},
    {1073, "画面モードの各設定を現在のデスクトップと同じにします。\r\n"
           "液晶ディスプレイや高解像度でゲームを楽しみたい方向けですが、高速なビデオカードが必要です。"},
    {1075, "表示速度をディスプレイ機器の垂直同期に合わせます。"},
    {1077, "ハードウェアカーソル機能がある場合、使用することでカーソルの動きをスムーズにします。\r\n"
           "マウスカーソルがうまく動かない場合や、マウスを動かしている間ゲーム進行が止まる場合は無効にしてみてください。"},
    {1076, "シェーダ機能を有効にし描画品質を向上させます。\r\n正常に表示されない場合は無効にしてみてください。"},
    {1080, "ゲームパッドで操作できるようにします。"},
    {1313, "使用するゲームパッドを選択します。"},
    {1168, "使用するゲームパッドを選択します。"},
    {1081, "マウスホイールによる操作を受け付けます。"},
    {1082, "特定の環境における問題を回避するために、ムービーを再生しません。"},
    {1083, "ムービーを新しい方式で再生します。\r\n再生できない場合は従来の方法で再生します。"},
    {1078, "ミップマップ機能を有効にし描画品質を向上させます。\r\n"
           "正常に表示されない場合やビデオメモリが少ない場合は無効にしてみてください。"},
    {1079, "Desktop Window Manager による画面合成を無効にします。\r\n"
           "フレーム遅延を軽減出来る場合がありますが、Aeroも無効になります。\r\n"
           "OSの設定がすでに無効になっている場合は何も起こりません。"},
    {1092, ""},
    {1084, "インターネットに接続してオンライン機能を使用します。"},
    {1085, "起動時に最新のアップデートがないかチェックします。"},
};

// A format that is not listed counts as 32 bits, D3DFMT_UNKNOWN included, so an unrecognised
// format is treated as full colour.
int FormatBits(D3DFORMAT f) {
    switch (f) {
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4: return 16;
        case D3DFMT_R8G8B8: return 24;
        default: return 32;
    }
}

// Fills in 1024 x 768 at 60 Hz before asking the adapter, so without a Direct3D object the caller
// still has a usable mode. The callers here rely on that and ignore the result.
bool DesktopMode(D3DDISPLAYMODE* desktop) {
    *desktop = D3DDISPLAYMODE{1024, 768, 60, D3DFMT_X8R8G8B8};
    D3DApplication* app = D3DApplication::Get();
    return app && app->d3d && SUCCEEDED(app->d3d->GetAdapterDisplayMode(app->adapter, desktop));
}

// Rate and format do not count: 1280 x 720 at 60 Hz and at 75 Hz are the same size.
bool SameSize(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) { return a.Width == b.Width && a.Height == b.Height; }

}  // namespace

// Takes a client size, grows it by frame and menu, and compares the outer size with the work area.
// If the frame adds 16 columns, a client 1904 wide just fits a work area of 1920. When the work
// area cannot be read the answer is true, so no size is refused for lack of information.
bool window_fits_work_area(UINT width, UINT height) {
    RECT work{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) return true;
    // The client area starts at the origin and the adjustment moves left and top below zero. The
    // outer size is therefore right minus left, not right alone; the 64-bit subtraction below
    // cannot overflow.
    RECT outer{0, 0, LONG(width), LONG(height)};
    AdjustWindowRectEx(&outer, kWindowedStyle, TRUE, WS_EX_APPWINDOW);
    return int64_t(outer.right) - outer.left <= int64_t(work.right) - work.left &&
           int64_t(outer.bottom) - outer.top <= int64_t(work.bottom) - work.top;
}

namespace {

void WriteMain(const char* name, DWORD value) { write_setting_dword(kMainSection, name, value); }
void StoreMain(const char* name, DWORD value, DWORD default_value) {
    store_setting_dword(kMainSection, name, value, default_value);
}

// Changes memory and the stored settings together. The refresh reads the size back from the
// settings, so a change made in memory alone would be lost there.
void SetScreenSize(int width, int height) {
    GameSettings& g = game_settings();
    g.ScreenWidth = width;
    g.ScreenHeight = height;
    WriteMain("ScreenWidth", DWORD(width));
    WriteMain("ScreenHeight", DWORD(height));
}

// A rate of 0 stands for the desktop's own rate, which the refresh puts in its place.
void SetRefreshRate(UINT rate) {
    game_settings().RefreshRate = int32_t(rate);
    WriteMain("RefreshRate", rate);
}

// Switches between window and full screen. Going to a window, a size that reaches the desktop on
// either axis, or does not fit the work area, falls back to the standard size: with a desktop of
// 1920 x 1080, a stored 1920 x 1080 is replaced. Going to full screen keeps the size and leaves
// the matching to the refresh.
void ApplyScreenMode(Dialog& page, bool fullscreen) {
    D3DDISPLAYMODE desktop;
    DesktopMode(&desktop);
    GameSettings& g = game_settings();
    // A negative stored size is held to 0 before the cast, since as an unsigned number it would
    // become huge.
    if (!fullscreen && (g.ScreenWidth >= int32_t(desktop.Width) || g.ScreenHeight >= int32_t(desktop.Height) ||
                        !window_fits_work_area(UINT(std::max(g.ScreenWidth, 0)), UINT(std::max(g.ScreenHeight, 0)))))
        SetScreenSize(kDefaultScreenWidth, kDefaultScreenHeight);
    g.Fullscreen = fullscreen ? 1 : 0;
    StoreMain("Fullscreen", fullscreen ? 1 : 0, 0);
    // Has to come after the store, because the refresh reads "Fullscreen" from the settings and
    // would otherwise show the old mode.
    refresh_screen_mode_controls(page);
}

// Takes over the whole group of boxes whichever one was clicked, in memory and in the settings.
// The full-screen box is not among them; ApplyScreenMode() handles it.
void StoreCheckboxes(Dialog& page) {
    GameSettings& g = game_settings();
    auto on = [&](int id) { return page.IsItemChecked(id) ? 1 : 0; };
    g.Vsync = on(1075);
    StoreMain("Vsync", DWORD(g.Vsync), 1);
    g.HWCursor = on(1077);
    StoreMain("HWCursor", DWORD(g.HWCursor), 1);
    g.ShaderEnable = on(1076);
    StoreMain("ShaderEnable", DWORD(g.ShaderEnable), 1);
    g.WheelEnable = on(1081);
    StoreMain("WheelEnable", DWORD(g.WheelEnable), 1);
    g.Fullcolor = on(1070);
    WriteMain("Fullcolor", DWORD(g.Fullcolor));
    g.MipMap = on(1078);
    StoreMain("MipMap", DWORD(g.MipMap), 1);
    g.MovieSkip = on(1082);
    StoreMain("MovieSkip", DWORD(g.MovieSkip), 0);
    // Three values are in use: 1 for a checked box, -1 for a cleared one, and 0, which a page
    // reset leaves when nothing has been chosen.
    g.EvrMode2 = on(1083) ? 1 : -1;
    StoreMain("EvrMode2", DWORD(g.EvrMode2), 0);
    // The box means "composition off", hence the inverted value. Where composition cannot be
    // switched the refresh shows the box cleared, and storing that would overwrite an earlier
    // choice of 0 with 1.
    if (can_switch_composition()) {
        g.DwmComposition = on(1079) ? 0 : 1;
        StoreMain("DwmComposition", DWORD(g.DwmComposition), 1);
    }
    SetMovieRenderer(use_evr_renderer());
}

void ResetPage(Dialog& page) {
    // "No" is the default button, and any answer but "Yes" leaves the settings untouched.
    if (page.MessageBox(Jp("このページの設定を全て初期設定に戻しますか？"), Jp("確認"),
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    for (const char* name : {"Fullscreen", "Fullcolor", "DepthFormat", "FieldReduce", "CharReduce", "HWCursor", "Vsync",
                             "ShaderEnable", "WheelEnable", "MipMap", "DwmComposition", "MovieSkip", "EvrMode2"})
        delete_setting(kMainSection, name);
    GameSettings& g = game_settings();
    // Deleting the stored values is not enough: the refresh shows MipMap, DwmComposition and
    // MovieSkip from game_settings(), so their boxes would keep the old marks without these
    // assignments.
    g.ShaderEnable = 1;
    g.WheelEnable = 1;
    g.MipMap = 1;
    g.DwmComposition = 1;
    g.MovieSkip = 0;
    g.EvrMode2 = 0;
    SetScreenSize(kDefaultScreenWidth, kDefaultScreenHeight);
    SetRefreshRate(0);
    // The refresh enables this box only when the device has a colour cursor, so its state tells
    // here whether the cursor may be switched on.
    if (page.IsItemEnabled(1077)) {
        page.CheckItem(1077, true);
        g.HWCursor = 1;
        StoreMain("HWCursor", 1, 1);
    }
    for (const char* name : {"DrawMode", "DepthFormat", "FieldReduce", "CharReduce"}) WriteMain(name, 0);
    // Runs after the deletions and writes above, so that it reads the defaults back rather than
    // the old values.
    refresh_screen_mode_controls(page);
    reset_pad_settings();
    refresh_pad_controls(page);
    g.ConnectNetwork = 1;
    g.AutoUpdate = 1;
    WriteMain("ConnectNetwork", 1);
    WriteMain("AutoUpdate", 1);
    refresh_network_controls(page);
}

// Starts the key configuration program and leaves a 100 ms timer to notice its end, so the
// launcher stays usable meanwhile. An empty path and a failed start both end in the message box.
void StartKeyConfigTool(Dialog& d) {
    LaunchDialogState& s = launch_dialog_state();
    const char* built = make_path(0, "padconfig.exe");
    const std::string path = built ? built : "";
    char line[600];
    // The quotes keep a path with spaces in one argument. The second argument is the launcher's
    // window handle as a decimal number.
    std::snprintf(line, sizeof line, "\"%s\" %ld", path.c_str(), long(reinterpret_cast<intptr_t>(d.handle())));
    PROCESS_INFORMATION info;
    if (!path.empty() && CreateProcessA(path.c_str(), line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info)) {
        // The state has room for one process handle. A second start closes the earlier handle
        // before replacing it, and from then on only the newer program is watched.
        if (s.key_config_process) CloseProcessHandle(s.key_config_process);
        s.key_config_process = info.hProcess;
        d.SetTimer(kKeyConfigTimer, 100);
        return;
    }
    d.MessageBox(Jp("キーカスタマイズを起動できませんでした。"), Jp("エラー"), MB_OK | MB_ICONEXCLAMATION);
}

// Replaces the page under the tabs. The old page goes first because the pages use static
// controllers and one shared news browser, which the news page clears when it is destroyed.
void SwitchPage(Dialog& d, int index, int news_flag) {
    LaunchDialogState& s = launch_dialog_state();
    if (s.page) d.DestroyPage(s.page);
    s.page = nullptr;
    d.SelectItem(kLaunchTab, index);
    s.current_tab = index;
    s.page = create_launch_page(d, index, news_flag);
}

}  // namespace

// The full-screen modes, built in windowed mode too: display_mode_line() needs them to mark window
// sizes that full screen does not offer.
std::vector<D3DDISPLAYMODE>& fullscreen_mode_list() {
    static std::vector<D3DDISPLAYMODE> list;
    return list;
}

// The modes behind the lines of the resolution list, in the same order. A selection in the list is
// used as an index into this vector, and Start looks at it to see whether there is a usable mode.
std::vector<D3DDISPLAYMODE>& page_mode_list() {
    static std::vector<D3DDISPLAYMODE> list;
    return list;
}

// One state for the launcher, set back to its defaults when the dialog opens and again when it is
// destroyed.
LaunchDialogState& launch_dialog_state() {
    static LaunchDialogState s;
    return s;
}

void set_update_check_hook(UpdateCheckHook hook) { g_update_check = hook; }

// Needs the presentation parameters derived beforehand, since only modes in the current back
// buffer format are kept. Both formats are asked for, and the test inside the loop picks the
// matching ones. Without a Direct3D object the list comes back empty.
void build_display_mode_list(const D3DDISPLAYMODE& desktop, std::vector<D3DDISPLAYMODE>* list, bool windowed) {
    list->clear();
    D3DApplication* app = D3DApplication::Get();
    if (!app || !app->d3d) return;
    const D3DFORMAT back_buffer = presentation_parameters().BackBufferFormat;
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        const UINT count = app->d3d->GetAdapterModeCount(app->adapter, format);
        for (UINT i = 0; i < count; ++i) {
            D3DDISPLAYMODE m{};
            if (FAILED(app->d3d->EnumAdapterModes(app->adapter, format, i, &m))) continue;
            // Reaching the desktop on one axis is enough to drop a mode: on a desktop of 1920 x
            // 1080, 1600 x 1200 goes because of its height.
            if (windowed && (m.Width >= desktop.Width || m.Height >= desktop.Height)) continue;
            // A window must also fit the work area, menu strip and the
            // window manager's frame included, or its bottom would run off
            // the screen.
            if (windowed && !window_fits_work_area(m.Width, m.Height)) continue;
            if (m.Width < 800 || m.Height < 600) continue;
            if (m.Format != back_buffer) continue;
            // The rate means nothing for a window, so 1280 x 720 at 60 Hz and 75 Hz give one line,
            // the first found. Full screen keeps both as separate choices.
            if (windowed &&
                std::any_of(list->begin(), list->end(), [&](const D3DDISPLAYMODE& e) { return SameSize(e, m); }))
                continue;
            list->push_back(m);
        }
    }
}

// Builds the text of one list line: the size padded to four digits, the rate in full screen only,
// then remarks. A window size absent from `fullscreen` is marked as such.
std::string display_mode_line(const D3DDISPLAYMODE& m, bool windowed, const std::vector<D3DDISPLAYMODE>& fullscreen) {
    char buffer[256];
    if (windowed)
        std::snprintf(buffer, sizeof buffer, "%4u x %4u", m.Width, m.Height);
    else
        std::snprintf(buffer, sizeof buffer, "%4u x %4u %uHz", m.Width, m.Height, m.RefreshRate);
    std::string line = buffer;
    if (windowed &&
        std::none_of(fullscreen.begin(), fullscreen.end(), [&](const D3DDISPLAYMODE& f) { return SameSize(f, m); }))
        line += Jp("（フルスクリーン不可）");
    // Compares the ratio with 16:9 within 0.01. 2560 x 1080 gives 2.37 and is marked wide, 1024 x
    // 768 gives 1.33 and is marked tall, and 1366 x 768 gives 1.7786, close enough for no remark.
    // A height of 0 gives ratio 0 instead of a division by zero.
    const float r = m.Height ? float(m.Width) / float(m.Height) : 0.0f;
    if (r - 1.7777778f > 0.01f) line += Jp("（ワイド）");
    if (r - 1.7777778f < -0.01f) line += Jp("（普通より縦長）");
    if (line.size() > 255) line.resize(255);
    return line;
}

// Rebuilds everything about the screen mode from the stored settings, so a caller must store its
// change before calling. The steps depend on their order: device capabilities decide whether a
// window is possible, that decides the presentation parameters, their format filters the mode
// lists, and the entry matching the stored size sets the back buffer size.
void refresh_screen_mode_controls(Dialog& w) {
    GameSettings& g = game_settings();
    D3DApplication* app = D3DApplication::Get();
    D3DPRESENT_PARAMETERS& p = presentation_parameters();
    // 1. The device type, which refreshes the adapter's capability flags.
    const DWORD dev_type = read_setting_dword_or(kMainSection, "DevType", 1);
    // Has to run before ModeSupport and caps are read below, as they describe the device type
    // probed here.
    if (app) app->ProbeCaps(app->adapter, D3DDEVTYPE(dev_type));
    const bool can_window = app && (app->ModeSupport & 2);
    // 2. Full screen or windowed.
    g.Fullscreen = int32_t(read_setting_dword_or(kMainSection, "Fullscreen", 0));
    // A device without window support is treated as full screen even when the setting says window;
    // g.Fullscreen itself keeps the stored value.
    const bool windowed = g.Fullscreen == 0 && can_window;
    p.Windowed = windowed ? TRUE : FALSE;
    // 3. The presentation interval.
    g.Vsync = int32_t(read_setting_dword_or(kMainSection, "Vsync", 1));
    // 4. Cursor, shaders, wheel as the device allows.
    const bool colour_cursor = app && (app->caps.CursorCaps & D3DCURSORCAPS_COLOR);
    const bool shader_2 = app && app->caps.PixelShaderVersion >= D3DPS_VERSION(2, 0);
    g.HWCursor = int32_t(read_setting_dword_or(kMainSection, "HWCursor", 1));
    // The limits for cursor and shader are applied in memory; this function does not write them to
    // the settings.
    if (!colour_cursor) g.HWCursor = 0;
    g.ShaderEnable = int32_t(read_setting_dword_or(kMainSection, "ShaderEnable", 1));
    if (g.ShaderEnable && !shader_2) g.ShaderEnable = 0;
    g.WheelEnable = int32_t(read_setting_dword_or(kMainSection, "WheelEnable", 1));
    // 5. The presentation parameters.
    derive_presentation_parameters();
    // 6. The check boxes.
    w.CheckItem(1069, !windowed);
    w.EnableItem(1069, can_window);
    // Shows the depth of the format actually derived, not the stored wish.
    w.CheckItem(1070, FormatBits(p.BackBufferFormat) > 16);
    // Colour depth can be chosen only in full screen, and only where the ModeSupport bit 1 is set.
    w.EnableItem(1070, !windowed && app && (app->ModeSupport & 1));
    w.CheckItem(1075, p.PresentationInterval == D3DPRESENT_INTERVAL_DEFAULT);
    w.CheckItem(1077, g.HWCursor != 0);
    w.EnableItem(1077, colour_cursor);
    w.EnableItem(1079, can_switch_composition());
    // Inverted: a mark means composition is switched off, and where it cannot be switched the box
    // stays clear.
    w.CheckItem(1079, can_switch_composition() && g.DwmComposition == 0);
    w.CheckItem(1076, g.ShaderEnable != 0);
    w.EnableItem(1076, shader_2);
    w.CheckItem(1078, g.MipMap != 0);
    w.CheckItem(1082, g.MovieSkip != 0);
    w.CheckItem(1083, use_evr_renderer());
    w.CheckItem(1081, g.WheelEnable != 0);
    // 7. The size and the refresh rate.
    D3DDISPLAYMODE desktop;
    DesktopMode(&desktop);
    g.ScreenWidth = int32_t(read_setting_dword_or(kMainSection, "ScreenWidth", DWORD(kDefaultScreenWidth)));
    g.ScreenHeight = int32_t(read_setting_dword_or(kMainSection, "ScreenHeight", DWORD(kDefaultScreenHeight)));
    g.RefreshRate = int32_t(read_setting_dword_or(kMainSection, "RefreshRate", 0));
    // A window, or a stored rate of 0, uses the desktop's rate. With 75 stored, full screen looks
    // for 75 Hz modes.
    UINT chosen = windowed || g.RefreshRate == 0 ? desktop.RefreshRate : UINT(g.RefreshRate);
    // 8. The lists.
    w.ResetItems(1071);
    std::vector<D3DDISPLAYMODE>& full = fullscreen_mode_list();
    std::vector<D3DDISPLAYMODE>& list = page_mode_list();
    build_display_mode_list(desktop, &full, false);
    if (windowed)
        build_display_mode_list(desktop, &list, true);
    else
        list = full;
    if (windowed) {
        // A stored window smaller than the desktop but too large for the
        // work area (panels and frame) opens at the standard size instead;
        // one as large as the desktop is held to the display at start-up.
        if (g.ScreenWidth < int32_t(desktop.Width) && g.ScreenHeight < int32_t(desktop.Height) &&
            !window_fits_work_area(UINT(std::max(g.ScreenWidth, 0)), UINT(std::max(g.ScreenHeight, 0))) &&
            (g.ScreenWidth > kDefaultScreenWidth || g.ScreenHeight > kDefaultScreenHeight)) {
            g.ScreenWidth = kDefaultScreenWidth;
            g.ScreenHeight = kDefaultScreenHeight;
        }
        // 9. A windowed list always offers the standard size (or 800 x 600 on a small desktop).
        const bool has_standard = std::any_of(list.begin(), list.end(), [](const D3DDISPLAYMODE& m) {
            return m.Width == UINT(kDefaultScreenWidth) && m.Height == UINT(kDefaultScreenHeight);
        });
        if (!has_standard) {
            if (desktop.Width >= UINT(kDefaultScreenWidth) && desktop.Height >= UINT(kDefaultScreenHeight)) {
                list.push_back(
                    D3DDISPLAYMODE{UINT(kDefaultScreenWidth), UINT(kDefaultScreenHeight), chosen, p.BackBufferFormat});
            } else {
                list.push_back(D3DDISPLAYMODE{800, 600, chosen, p.BackBufferFormat});
                // On this small desktop a stored size more than 1023 wide or more than 575 high
                // becomes 800 x 600, the entry just added. A stored 640 x 480 stays as it is.
                if (g.ScreenWidth > 1023 || g.ScreenHeight > 575) {
                    g.ScreenWidth = 800;
                    g.ScreenHeight = 600;
                }
            }
        }
        // A stored window size the adapter does not list (set by hand, or
        // on another screen) is offered as it is while it is no smaller than
        // the sizes listed (800 x 600, or the standard size) and smaller than
        // the desktop, so the list shows the size the game will open at.
        const bool stored_listed = std::any_of(list.begin(), list.end(), [&](const D3DDISPLAYMODE& m) {
            return int32_t(m.Width) == g.ScreenWidth && int32_t(m.Height) == g.ScreenHeight;
        });
        // Both sides must satisfy the same pair of limits, so a wide but very low size does not
        // pass by mixing them.
        const bool big_enough = (g.ScreenWidth >= 800 && g.ScreenHeight >= 600) ||
                                (g.ScreenWidth >= kDefaultScreenWidth && g.ScreenHeight >= kDefaultScreenHeight);
        if (!stored_listed && big_enough && g.ScreenWidth < int32_t(desktop.Width) &&
            g.ScreenHeight < int32_t(desktop.Height) && window_fits_work_area(UINT(g.ScreenWidth), UINT(g.ScreenHeight)))
            list.push_back(
                D3DDISPLAYMODE{UINT(g.ScreenWidth), UINT(g.ScreenHeight), chosen, p.BackBufferFormat});
    } else {
        // 10. A stored size the adapter does not offer grows towards it.
        const bool offered = std::any_of(list.begin(), list.end(), [&](const D3DDISPLAYMODE& m) {
            return int32_t(m.Width) == g.ScreenWidth && int32_t(m.Height) == g.ScreenHeight && m.RefreshRate == chosen;
        });
        if (!offered) {
            // A mode replaces `best` while one side of `best` is below the wanted size and the
            // mode is larger on that side. For 1300 x 700 and the modes 800 x 600, 1024 x 768,
            // 1280 x 720 and 1920 x 1080 in that order, each replaces the one before, and 1920 x
            // 1080 stays because it covers both sides. If nothing is large enough, the search
            // still ends on a mode the adapter has. Among equal sizes the first one met wins.
            D3DDISPLAYMODE best{0, 0, 0, D3DFMT_UNKNOWN};
            for (const D3DDISPLAYMODE& m : list)
                if ((int32_t(best.Width) < g.ScreenWidth && m.Width > best.Width) ||
                    (int32_t(best.Height) < g.ScreenHeight && m.Height > best.Height))
                    best = m;
            // `best` is still 0 x 0 when the list is empty or when neither stored side is
            // positive. In the second case the stored size is left alone.
            if (best.Width >= 1 && best.Height >= 1) {
                g.ScreenWidth = int32_t(best.Width);
                g.ScreenHeight = int32_t(best.Height);
                chosen = best.RefreshRate;
            } else if (list.empty()) {
                // With no mode to offer, the desktop's size is used and rate 0 leaves the refresh
                // rate open.
                g.ScreenWidth = int32_t(desktop.Width);
                g.ScreenHeight = int32_t(desktop.Height);
                chosen = 0;
            }
        }
    }
    // 11. Sorted.
    std::sort(list.begin(), list.end(), compare_display_modes);
    // 12. The lines, the selection and the presentation size.
    for (size_t i = 0; i < list.size(); ++i) {
        const D3DDISPLAYMODE& m = list[i];
        int index = w.AddItem(1071, display_mode_line(m, windowed, full), LPARAM(i));
        // In a window the rate is ignored, since a stored size may come with any rate.
        const bool selected = int32_t(m.Width) == g.ScreenWidth && int32_t(m.Height) == g.ScreenHeight &&
                              m.Format == p.BackBufferFormat && (windowed || m.RefreshRate == chosen);
        if (selected) {
            // A line that could not be added is not selected, but the presentation size below is
            // still set from the mode.
            if (index >= 0) w.SelectItem(1071, index);
            p.BackBufferWidth = m.Width;
            p.BackBufferHeight = m.Height;
            // Direct3D 9 requires a full-screen rate of 0 for a windowed device. The mode's own
            // rate is kept separately in current_refresh_rate().
            p.FullScreen_RefreshRateInHz = windowed ? 0 : m.RefreshRate;
            current_refresh_rate() = m.RefreshRate;
        }
    }
    // 13. No usable mode at all.
    if (list.empty()) {
        // This line has no mode behind it. Choosing it does nothing harmful, because the range
        // check in the page's command handler finds an empty list.
        int index = w.AddItem(1071, Jp("対応している解像度がありません。"), 0);
        if (index >= 0) w.SelectItem(1071, index);
    }
    // 14. The reductions.
    read_reduce_settings();
}

// The update box depends on the network box: it is greyed while the network is off but keeps its
// mark.
void refresh_network_controls(Dialog& page) {
    const GameSettings& g = game_settings();
    page.CheckItem(1084, g.ConnectNetwork != 0);
    page.CheckItem(1085, g.AutoUpdate != 0);
    page.EnableItem(1085, g.ConnectNetwork != 0);
}

// Index 0 is the news page and any other index the settings page. The controllers are static, so
// they outlive the page they serve and one instance is reused at the next switch.
Dialog* create_launch_page(Dialog& launcher, int index, int news_flag) {
    static NewsPageController news;
    static LaunchMainPageController settings;
    if (index == 0) return launcher.CreatePage(kNewsPage, news, news_flag);
    return launcher.CreatePage(kLaunchSettingsPage, settings, 0);
}

// ---- the launcher

void LaunchDialogController::OnInit(Dialog& d, LPARAM) {
    LaunchDialogState& s = launch_dialog_state();
    // Cleared before SwitchPage(), which destroys whatever page the state names; a pointer left
    // from an earlier dialog must not reach it.
    s = LaunchDialogState{};
    d.SetTitle(get_product_description());
    d.ResetItems(kLaunchTab);
    d.AddItem(kLaunchTab, Jp("お知らせ"), 0);
    d.AddItem(kLaunchTab, Jp("環境設定"), 1);
    SwitchPage(d, 0, 0);
    s.last_command = 0;
    // Fills the mode list and the presentation parameters although the news page is in front.
    // Without it, pressing Start before visiting the settings page would find an empty list and
    // ask about missing resolutions.
    refresh_screen_mode_controls(d);
    // Button 1 is the Start button. It shows a loading text and stays disabled until the timer
    // sees that the archives are ready.
    d.SetItemText(1, Jp("データを読み込んでいます..."));
    d.EnableItem(1, false);
    d.SetTimer(kLoadingTimer, 100);
    // A game without a manual shows its link greyed, as the window menu does.
    d.EnableItem(kManualLink, manual_available());
}

// Polls two unrelated things: the archives, which release the Start button, and the key
// configuration program. For the latter a result of 0 from ProcessEnded() is taken as "ended".
// Each timer stops itself once its event has happened.
void LaunchDialogController::OnTimer(Dialog& d, UINT_PTR timer) {
    LaunchDialogState& s = launch_dialog_state();
    if (timer == kLoadingTimer && archives_ready()) {
        d.SetItemText(1, Jp("ゲームを開始します"));
        d.EnableItem(1, true);
        d.KillTimer(kLoadingTimer);
    } else if (timer == kKeyConfigTimer && s.key_config_process && ProcessEnded(s.key_config_process) == 0) {
        d.KillTimer(kKeyConfigTimer);
        CloseProcessHandle(s.key_config_process);
        // Cleared so that neither a later start nor OnDestroy() closes the same handle twice.
        s.key_config_process = nullptr;
    }
}

void LaunchDialogController::OnNotify(Dialog& d, int id, int code) {
    if (id == kLaunchTab && code == TCN_SELCHANGE) {
        const int index = d.ItemSelection(kLaunchTab);
        // No selection counts as the first tab, the news page.
        SwitchPage(d, index < 0 ? 0 : index, 1);
    } else if (id == kManualLink && code == NM_CLICK) {
        open_manual(d.handle());
    }
}

void LaunchDialogController::OnCommand(Dialog& d, int id, int) {
    LaunchDialogState& s = launch_dialog_state();
    s.last_command = id;
    if (id == kKeyConfigButton) {
        StartKeyConfigTool(d);
    } else if (id == 1) {
        // An empty mode list does not forbid the start; it asks first. The settings page is
        // brought to the front so that the options named in the question are in view, and any
        // answer but "Yes" returns to the launcher.
        if (page_mode_list().empty()) {
            if (s.current_tab != 1) SwitchPage(d, 1, 1);
            const int answer = d.MessageBox(
                Jp("対応している解像度がないので、このままでは動作しないと思われます。\r\n"
                   "「フルスクリーンで起動する」「フルカラーで表示」等を変更してみてください。\r\n\r\n"
                   "このままゲームを起動しますか？"),
                std::string(), MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
            if (answer != IDYES) return;
        }
        d.End(1);
    } else if (id == 2) {
        d.End(2);
    }
}

// Closing the window has the same result as button 2.
void LaunchDialogController::OnClose(Dialog& d) { d.End(2); }

// Gives up the handle of a key configuration program that is still running; the launcher does not
// wait for it.
void LaunchDialogController::OnDestroy(Dialog& d) {
    LaunchDialogState& s = launch_dialog_state();
    d.KillTimer(kKeyConfigTimer);
    if (s.key_config_process) CloseProcessHandle(s.key_config_process);
    s = LaunchDialogState{};
}

// ---- the settings page

namespace {

// The resolution list's own font, held while the page lives.
ControlFont& ResolutionListFont() {
    static ControlFont font;
    return font;
}

}  // namespace

void LaunchMainPageController::OnInit(Dialog& page, LPARAM) {
    page.SetTitle(get_product_description());
    // The font is attached only when the list control exists, and OnDestroy() releases it with the
    // page.
    if (DialogControl* list = page.Item(1071))
        ResolutionListFont().Attach(list->handle, default_font_preset().logfont, 12, true);
    for (const HelpText& h : kLaunchPageHelp) attach_tooltip(page, h.id, Jp(h.utf8));
    refresh_screen_mode_controls(page);
    init_pad_controls(page);
    refresh_network_controls(page);
}

// Follows one pattern: store the change, then refresh, so the controls show what the device really
// allows. Ids not handled here go to the game pad code.
void LaunchMainPageController::OnCommand(Dialog& page, int id, int notify) {
    GameSettings& g = game_settings();
    switch (id) {
        case 1070:
        case 1075:
        case 1076:
        case 1077:
        case 1078:
        case 1079:
        case 1081:
        case 1082:
        case 1083:
            // The boxes must be stored before ApplyScreenMode(), whose refresh reads the settings
            // again and would otherwise undo the click.
            StoreCheckboxes(page);
            ApplyScreenMode(page, page.IsItemChecked(1069));
            return;
        case 1069: ApplyScreenMode(page, page.IsItemChecked(1069)); return;
        case 1071: {
            if (notify != CBN_SELCHANGE) return;
            // The selection serves directly as an index, so the lines have to stay in the order in
            // which the refresh added them. The range check covers no selection (a negative index)
            // and the "no resolution" line.
            const int sel = page.ItemSelection(1071);
            const std::vector<D3DDISPLAYMODE>& list = page_mode_list();
            if (sel >= 0 && sel < int(list.size())) {
                const D3DDISPLAYMODE m = list[size_t(sel)];
                SetScreenSize(int(m.Width), int(m.Height));
                SetRefreshRate(m.RefreshRate);
            }
            refresh_screen_mode_controls(page);
            return;
        }
        case 1072:
            // Resets size and rate only; the choice between window and full screen stays.
            SetScreenSize(kDefaultScreenWidth, kDefaultScreenHeight);
            SetRefreshRate(0);
            refresh_screen_mode_controls(page);
            return;
        case 1073:
        case 1074: {
            // 1073 copies the desktop's size and rate in full screen, while 1074 returns to a
            // window of standard size with rate 0. Both take the colour depth from the desktop:
            // X8R8G8B8 counts as 32 bits and sets Fullcolor to 1, R5G6B5 as 16 and sets it to 0.
            D3DDISPLAYMODE desktop;
            DesktopMode(&desktop);
            const bool best = id == 1073;
            g.Fullscreen = best ? 1 : 0;
            StoreMain("Fullscreen", best ? 1 : 0, 0);
            if (best) {
                SetScreenSize(int(desktop.Width), int(desktop.Height));
                SetRefreshRate(desktop.RefreshRate);
            } else {
                SetScreenSize(kDefaultScreenWidth, kDefaultScreenHeight);
                SetRefreshRate(0);
            }
            g.Fullcolor = FormatBits(desktop.Format) > 16 ? 1 : 0;
            WriteMain("Fullcolor", DWORD(g.Fullcolor));
            refresh_screen_mode_controls(page);
            return;
        }
        case 1084:
            g.ConnectNetwork = page.IsItemChecked(1084) ? 1 : 0;
            StoreMain("ConnectNetwork", DWORD(g.ConnectNetwork), 1);
            // Brings the update box in line, as it is usable only with the network on.
            refresh_network_controls(page);
            return;
        case 1085:
            // With network and updates both on, the hook runs at once. A nonzero answer ends the
            // whole launcher with 2; that goes through page.root() because the page is only a
            // child of the modal dialog.
            g.AutoUpdate = page.IsItemChecked(1085) ? 1 : 0;
            StoreMain("AutoUpdate", DWORD(g.AutoUpdate), 1);
            refresh_network_controls(page);
            // Nothing is checked while no update service is configured.
            if (g.ConnectNetwork == 1 && g.AutoUpdate == 1 && network_configured() && g_update_check &&
                g_update_check(page.handle()) != 0)
                page.root().End(2);
            return;
        case 1092:
            // Other notifications of the button are ignored, so the question comes up only on a
            // real click.
            if (notify == BN_CLICKED) ResetPage(page);
            return;
        default: pad_command(page, id, notify); return;
    }
}

void LaunchMainPageController::OnDestroy(Dialog& page) {
    ResolutionListFont().Release();
    page.EnableItem(kPadDeviceList, false);
}

// ---- the news page

// The longest escaped title the local page is given.
constexpr size_t kNewsTitleLimit = 1024;
// The page address's room (the process-wide text of 2084 bytes, its zero included).
constexpr size_t kNewsAddressLimit = 2083;

namespace {

// An engine path as a file:// address: '/' separators, letters, digits and
// "-._~" kept, every other byte percent-escaped (the bytes of double-byte
// characters among them, so none is read as a separator).
std::string news_file_address(const std::string& engine_path) {
    return "file://" + text::PercentEncode(ForwardSlashes(engine_path), "/");
}

// "&title=" and the product description in escaped UTF-8; nothing when the
// escaped text would be longer than kNewsTitleLimit.
std::string news_title_parameter() {
    // Converts from the thread's code page through UTF-16 to UTF-8, because the escaping works on
    // bytes.
    const std::u16string wide = to_wide_string(CP_THREAD_ACP, get_product_description().c_str());
    const std::string escaped = url_escape_bytes(to_multibyte_string(CP_UTF8, wide.c_str()));
    // A title that is too long is left out whole, since a cut could fall inside an escape. The
    // length counts after escaping: a three-byte character takes nine places, so 113 of them fit
    // and 114 do not.
    if (escaped.size() > kNewsTitleLimit) return {};
    return "&title=" + escaped;
}

// The page's browser and its newest picture, while the page lives.
struct NewsBrowser {
    // Null means that no page is being shown; the timer handler and the mouse hook both test it
    // before doing anything.
    std::unique_ptr<IWebBrowser2> browser;
    // One 32-bit pixel per element, row after row, size.cx to a row.
    std::vector<uint32_t> frame;
    SIZE size{0, 0};
};
NewsBrowser& news_browser() {
    static NewsBrowser b;
    return b;
}

// The browser control takes the pointer and the wheel as a window would.
bool NewsBrowserHook(HWND, UINT message, WPARAM wp, LPARAM lp, LRESULT* result) {
    // Returning false leaves the message to the control's usual handling; true means the browser
    // has taken it and `result` is set.
    IWebBrowser2* browser = news_browser().browser.get();
    if (!browser) return false;
    const int x = GET_X_LPARAM(lp), y = GET_Y_LPARAM(lp);
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP: browser->Mouse(message, x, y); break;
        // The wheel distance is signed. A high word of 0xFF88 is -120 as a SHORT but would be
        // 65416 as an unsigned number.
        case WM_MOUSEWHEEL: browser->Wheel(x, y, SHORT(HIWORD(wp))); break;
        default: return false;
    }
    *result = 0;
    return true;
}

// Shows `message` in place of the browser; the link to the desktop's
// browser stays only when there is a page to open.
void ShowNewsMessage(Dialog& page, const char* utf8, bool with_link) {
    log_printf("News page: %s", Jp(utf8).c_str());
    // Dropping the browser first means that a timer tick still to come finds nothing to pump. The
    // function is also used before the timers have been started.
    news_browser() = NewsBrowser{};
    page.KillTimer(kNewsZoomTimer);
    page.KillTimer(kNewsFrameTimer);
    page.DestroyItem(kNewsBrowser);
    page.SetItemText(kNewsMessage, Jp(utf8));
    if (!with_link) page.DestroyItem(kNewsOpenLink);
}

// The size of the page's design, "back.jpg" of the doc folder.
bool NewsDesignSize(SIZE* size) {
    const owned_file_buffer_t file = load_file_owned(resource_path_t::from_key(4, "back.jpg"));
    D3DXIMAGE_INFO info;
    // A picture without width or height is refused, as the zoom divides by both.
    if (!file || FAILED(D3DXGetImageInfoFromFileInMemory(file.data(), UINT(file.size()), &info))) return false;
    *size = SIZE{LONG(info.Width), LONG(info.Height)};
    return info.Width > 0 && info.Height > 0;
}

}  // namespace

// Scales the current zoom by the smaller of the two ratios, so the whole picture fits. With zoom
// 100, a picture of 800 x 600 and a client area of 400 x 360, the ratios are 0.5 and 0.6 and the
// result is 50. An empty picture returns the zoom unchanged.
int news_page_zoom(int current, SIZE picture, SIZE client) {
    if (picture.cx <= 0 || picture.cy <= 0) return current;
    const double scale = std::min(double(client.cx) / double(picture.cx), double(client.cy) / double(picture.cy));
    return int(double(current) * scale + 0.5);
}

// Picks the address in order: the server's page when the network and its address allow it, then
// the local "index.html", then a plain message. When the browser cannot show the chosen page, a
// message with a link takes its place. The two timers start only on success.
void NewsPageController::OnInit(Dialog& page, LPARAM) {
    const std::string server = info_server_address();
    // The server's page over plain http only where the settings allow plain
    // http at all, as for every request of the program.
    const bool secure = server.size() >= 8 && strncasecmp(server.c_str(), "https://", 8) == 0;
    const bool online = is_network_enabled() && IsWebAddress(server.c_str()) &&
                        (secure || read_setting_dword("net", "AllowPlainHttp") == 1);
    if (online) {
        address_ = server;
    } else if (doc_file_available("index.html")) {
        address_ = news_file_address(resource_path_t::from_key(4, "index.html").str());
    } else {
        // A game that ships no news page: said in words, not as an address.
        address_.clear();
        // With the address empty, OnNotify() has nothing to open, and the link is removed as well.
        ShowNewsMessage(page, "お知らせはありません。", false);
        return;
    }
    // The product's identification in the query (and, for the local page,
    // its title), within the address's room.
    std::string query = "?" + build_service_query();
    if (!online) query += news_title_parameter();
    // The query gets only the room the address leaves: after 2000 characters, 83 remain. An
    // address that already fills the limit gets none; the comparison keeps the unsigned
    // subtraction from wrapping.
    address_ += query.substr(0, kNewsAddressLimit > address_.size() ? kNewsAddressLimit - address_.size() : 0);

    const SIZE client = page.ItemPixelSize(kNewsBrowser);
    NewsBrowser& nb = news_browser();
    nb = NewsBrowser{};
    nb.browser = CreateWebBrowser(int(client.cx), int(client.cy));
    if (!nb.browser || FAILED(nb.browser->Navigate2(address_))) {
        // address_ stays set here, so the link can open the same page in the desktop's browser.
        ShowNewsMessage(page, "お知らせのページをここに表示できません。\r\n下のリンクからブラウザで開けます。", true);
        return;
    }
    log_printf("News page: %s", address_.c_str());
    page.DestroyItem(kNewsMessage);
    page.DestroyItem(kNewsOpenLink);
    if (DialogControl* c = page.Item(kNewsBrowser)) c->hook = NewsBrowserHook;
    page.SetTimer(kNewsZoomTimer, 100);
    page.SetTimer(kNewsFrameTimer, kNewsFrameMs);
}

// Both timers pump the browser first, so loading goes on whichever one fires. The frame timer then
// repaints the control only if a new picture arrived; the zoom timer waits for the end of loading
// and adjusts the size once.
void NewsPageController::OnTimer(Dialog& page, UINT_PTR timer) {
    IWebBrowser2* browser = news_browser().browser.get();
    if (!browser) return;
    browser->Pump();
    if (timer == kNewsFrameTimer) {
        NewsBrowser& nb = news_browser();
        if (browser->TakeFrame(&nb.frame, &nb.size)) page.InvalidateItem(kNewsBrowser);
        return;
    }
    if (timer != kNewsZoomTimer) return;
    VARIANT_BOOL busy = VARIANT_FALSE;
    // Still loading: the timer keeps running and asks again at the next tick.
    if (SUCCEEDED(browser->get_Busy(&busy)) && busy == VARIANT_TRUE) return;
    // Loaded: the design fits the control. Without the picture or the
    // zoom the page keeps its own size; either way the timer ends.
    SIZE design;
    int current = 0;
    const SIZE client = page.ItemPixelSize(kNewsBrowser);
    if (NewsDesignSize(&design) && client.cx > 0 && client.cy > 0 &&
        SUCCEEDED(browser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DODEFAULT, nullptr, &current))) {
        // The first ExecWB call reads the current zoom into `current`, the one below sets the new
        // value. Both pass the same command and differ in which pointer is null.
        const int zoom = news_page_zoom(current, design, client);
        if (SUCCEEDED(browser->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DODEFAULT, &zoom, nullptr)))
            log_printf("News page: zoom %d%% for a design of %ldx%ld in %ldx%ld", zoom, long(design.cx),
                       long(design.cy), long(client.cx), long(client.cy));
    }
    page.KillTimer(kNewsZoomTimer);
}

void NewsPageController::OnDrawItem(Dialog&, int id, Gdiplus::Graphics& graphics, const RECT& item) {
    if (id != kNewsBrowser) return;
    const NewsBrowser& nb = news_browser();
    if (nb.frame.empty() || nb.size.cx <= 0 || nb.size.cy <= 0) return;  // white until the first picture
    // The bitmap's rows are addressed one by one, so the frame is copied row by row at 4 bytes a
    // pixel. In a picture 640 wide, row 2 starts at element 1280.
    Gdiplus::Bitmap picture(INT(nb.size.cx), INT(nb.size.cy), Gdiplus::PixelFormat32bppARGB);
    for (LONG y = 0; y < nb.size.cy; ++y)
        std::memcpy(picture.Row(int(y)), &nb.frame[size_t(y) * size_t(nb.size.cx)], size_t(nb.size.cx) * 4);
    graphics.DrawImage(&picture, 0, 0);
}

// The link remains only when the browser failed on a known address; in the other cases OnInit()
// has removed it.
void NewsPageController::OnNotify(Dialog& page, int id, int code) {
    if (id != kNewsOpenLink || code != NM_CLICK || address_.empty()) return;
    // ShellExecuteA opens only web addresses and files inside the program
    // and user folders; anything else is refused and logged.
    ShellExecuteA(page.handle(), "open", address_.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void NewsPageController::OnDestroy(Dialog& page) {
    page.KillTimer(kNewsZoomTimer);
    page.KillTimer(kNewsFrameTimer);
    // The browser is held in a static and would outlive the page if it were not dropped here.
    news_browser() = NewsBrowser{};
}

// Any result except 2 counts as a start, including the value DialogBoxParamA returns when the
// dialog cannot be created.
int show_launch_dialog() {
    LaunchDialogController c;
    const INT_PTR result = DialogBoxParamA(nullptr, kLaunchDialog, nullptr, c, 0);
    return result == 2 ? 2 : 1;
}

}  // namespace shell
