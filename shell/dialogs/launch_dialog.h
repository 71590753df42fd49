// The launcher (dialog 220) shown before the main window: the news page and
// the start-up settings page (221) on two tabs, the manual link, the key
// customisation tool, and the start button, which is enabled once the
// archives are read. Any result but 2 starts the game.
#pragma once
#include <vector>

#include "platform/d3d9/d3d9types.h"
#include "platform/dialogs/dialog.h"

namespace shell {

inline constexpr int kLaunchTab = 1067;
inline constexpr int kKeyConfigButton = 1068;
inline constexpr int kManualLink = 41034;
inline constexpr int kKeyConfigTimer = 1;
inline constexpr int kLoadingTimer = 2;

// Every full-screen mode of the back-buffer format, at least 800 x 600.
std::vector<win::D3DDISPLAYMODE>& fullscreen_mode_list();
// The entries behind the resolution list, in list order.
std::vector<win::D3DDISPLAYMODE>& page_mode_list();

// The launcher's state while it is open (one at a time).
struct LaunchDialogState {
    win::Dialog* page = nullptr;
    int current_tab = 0;
    int last_command = 0;
    win::HANDLE key_config_process = nullptr;
};
LaunchDialogState& launch_dialog_state();

// Whether a window whose client area is width x height, with the menu strip
// above it, fits the primary display's work area (panels and the window
// manager's frame left out).
bool window_fits_work_area(win::UINT width, win::UINT height);
// The adapter modes for the list: X8R8G8B8, then R5G6B5, each of at least
// 800 x 600 in the back-buffer format; windowed only those smaller than the
// desktop both ways and whose window fits the work area, one per size.
void build_display_mode_list(const win::D3DDISPLAYMODE& desktop, std::vector<win::D3DDISPLAYMODE>* list,
                             bool windowed);
// Brings the settings, the mode lists, the presentation parameters and the
// page's screen controls up to date (controls the window lacks are skipped).
void refresh_screen_mode_controls(win::Dialog& window);
// 1084 and 1085 from ConnectNetwork and AutoUpdate; 1085 enabled only while connecting.
void refresh_network_controls(win::Dialog& page);
// The resolution list's line for a mode (CP932).
std::string display_mode_line(const win::D3DDISPLAYMODE& mode, bool windowed,
                              const std::vector<win::D3DDISPLAYMODE>& fullscreen);
// Makes the tab's page: 0 the news page (news flag as its parameter), 1 the settings page.
win::Dialog* create_launch_page(win::Dialog& launcher, int index, int news_flag);

// The update check the settings page runs when automatic updates are turned
// on (non-zero: an installer was started, so the program ends). The program
// installs it; without it nothing is checked.
using UpdateCheckHook = int (*)(win::HWND owner);
void set_update_check_hook(UpdateCheckHook hook);

class LaunchDialogController final : public win::DialogController {
public:
    void OnInit(win::Dialog& d, win::LPARAM) override;
    void OnCommand(win::Dialog& d, int id, int notify) override;
    void OnNotify(win::Dialog& d, int id, int code) override;
    void OnTimer(win::Dialog& d, win::UINT_PTR timer) override;
    void OnClose(win::Dialog& d) override;
    void OnDestroy(win::Dialog& d) override;
};

class LaunchMainPageController final : public win::DialogController {
public:
    void OnInit(win::Dialog& page, win::LPARAM) override;
    void OnCommand(win::Dialog& page, int id, int notify) override;
    void OnDestroy(win::Dialog& page) override;
};

// The news page: the information server's front page (with the product's
// identification in the query) while network use is on and a server is
// configured, else the local "index.html" (told the product's title too),
// drawn in the page by the platform's browser (control 1094), which takes
// the pointer and the wheel; once loaded, the page is zoomed so that its
// design, the size of "back.jpg" in the doc folder, fits the control.
// Without a local page the page says there is no news; where no browser
// can run it says so, with a link that opens the page in the desktop's
// browser.
inline constexpr int kNewsBrowser = 1094;
inline constexpr int kNewsMessage = 1000;
inline constexpr int kNewsOpenLink = 1001;
inline constexpr int kNewsZoomTimer = 1;
// Serves the browser's events and shows its newest picture.
inline constexpr int kNewsFrameTimer = 2;
inline constexpr int kNewsFrameMs = 30;

class NewsPageController final : public win::DialogController {
public:
    void OnInit(win::Dialog& page, win::LPARAM news_flag) override;
    void OnNotify(win::Dialog& page, int id, int code) override;
    void OnTimer(win::Dialog& page, win::UINT_PTR timer) override;
    void OnDrawItem(win::Dialog& page, int id, win::Gdiplus::Graphics& graphics, const win::RECT& item) override;
    void OnDestroy(win::Dialog& page) override;
    const std::string& address() const { return address_; }

private:
    std::string address_;
};

// The zoom in percent that fits a design of `picture` into `client` (both
// in pixels) from the browser's `current` zoom: current x the smaller of
// the two ratios, rounded.
int news_page_zoom(int current, win::SIZE picture, win::SIZE client);

// Runs the launcher; 2 = end the program.
int show_launch_dialog();

}  // namespace shell
