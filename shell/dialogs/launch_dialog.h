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

// The adapter modes for the list: X8R8G8B8, then R5G6B5, each of at least
// 800 x 600 in the back-buffer format; windowed only those smaller than the
// desktop both ways, one per size.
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

// The news page: a link to the information server's front page (with the
// product's identification in the query) while network use is on and a
// server is configured, else to the local "index.html"; a click opens it in
// the browser (never an embedded one).
class NewsPageController final : public win::DialogController {
public:
    void OnInit(win::Dialog& page, win::LPARAM news_flag) override;
    void OnNotify(win::Dialog& page, int id, int code) override;
    const std::string& address() const { return address_; }

private:
    std::string address_;
};

// Runs the launcher; 2 = end the program.
int show_launch_dialog();

}  // namespace shell
