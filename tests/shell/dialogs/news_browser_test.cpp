// The launcher's news page with the platform's own browser against pages
// served on loopback, drawn by the Dear ImGui host (offscreen video): the
// server's front page shows in the page zoomed to its design, and a click
// on its link loads the next page, as a player sees them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/settings.h"
#include "media/d3d/d3d_application.h"
#include "platform/d3dx/image_codec.h"
#include "platform/dialogs/real/imgui_dialog_host.h"
#include "platform/dialogs/templates.h"
#include "platform/dialogs/web_browser.h"
#include "shell/dialogs/launch_dialog.h"
#include "shell/game_settings.h"
#include "tests/support/loopback_server.h"
#include "tests/support/sdl_mouse.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;

// The front page: a green link (200 x 100) at the top left, then a red
// column to x 400 and a blue one to x 800 (the design's width), all 400
// high. At the zoom that fits the 800 x 400 design into the control's
// 680 x 356 (85 %), red ends at 340 and blue runs to 680; unzoomed, x 370
// would still be red.
const char kNewsFront[] =
    "<!DOCTYPE html><html><body style=\"margin:0;background:#ffffff\">"
    "<a href=\"second\" style=\"position:absolute;display:block;left:0;top:0;width:200px;height:100px;"
    "background:#00c000\"></a>"
    "<div style=\"position:absolute;left:200px;top:0;width:200px;height:400px;background:#e00000\"></div>"
    "<div style=\"position:absolute;left:400px;top:0;width:400px;height:400px;background:#0000e0\"></div>"
    "</body></html>";
const char kNewsSecond[] = "<!DOCTYPE html><html><body style=\"margin:0;background:#e0e000\"></body></html>";

void ServeNewsHtml(wininettest::LoopbackServer& server, const std::string& path, const std::string& body) {
    server.Serve(path, [body](const wininettest::ServedRequest&, const wininettest::LoopbackServer::Writer& write) {
        write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    });
}

bool NearColour(uint32_t rgb, uint32_t want) {
    for (int shift : {0, 8, 16}) {
        const int a = int(rgb >> shift & 0xFF), b = int(want >> shift & 0xFF);
        if (a - b > 24 || b - a > 24) return false;
    }
    return true;
}

class NewsBrowserTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        install_path_keys(path_key_table, "Quellmoor\\orven4", "");
    }
    void TearDown() override {
        set_dialog_host(nullptr);
        ShellTest::TearDown();
    }
    static void SetNet(const char* name, const std::string& value) {
        ASSERT_TRUE(write_setting("net", name, REG_SZ, value.c_str(), DWORD(value.size() + 1)));
    }
};

TEST_F(NewsBrowserTest, TheServersPageShowsZoomedToItsDesignAndAClickFollowsItsLink) {
    {
        // This machine's browser must run (the build's dependencies bring it).
        std::unique_ptr<IWebBrowser2> probe = CreateWebBrowser(8, 8);
        ASSERT_NE(probe, nullptr) << "no browser engine: see the log";
    }
    wininettest::LoopbackServer server;
    ServeNewsHtml(server, "/news/", kNewsFront);
    ServeNewsHtml(server, "/news/second", kNewsSecond);
    SetNet("InfoServer", server.url("/news/"));
    ASSERT_TRUE(write_setting_dword("net", "AllowPlainHttp", 1));
    shell::game_settings().ConnectNetwork = 1;
    std::vector<uint32_t> grey(800 * 400, 0xFF808080u);
    std::vector<uint8_t> design;
    ASSERT_TRUE(dximage::EncodeImage(1, 800, 400, grey.data(), 800, false, &design));
    ASSERT_TRUE(save_file(make_path(4, "back.jpg"), design.data(), DWORD(design.size())));

    dialogs_real::ImGuiDialogHost& host = dialogs_real::imgui_dialog_host();
    set_dialog_host(&host);
    int phase = 0;  // 0 the front page zoomed, 1 clicked, 2 the second page shown
    uint32_t zoomed = 0, left = 0, after = 0;
    const Uint64 deadline = SDL_GetTicks64() + 30000;
    host.after_frame = [&](Dialog& d, int) {
        RECT r{};
        if (!host.ControlRect(kNewsPage, shell::kNewsBrowser, &r)) return;
        const Uint32 window = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        const uint32_t at370 = dialogs_real::ImGuiDialogHost::ReadPixel(int(r.left) + 370, int(r.top) + 200);
        if (phase == 0 && NearColour(at370, 0x0000E0)) {
            zoomed = at370;
            left = dialogs_real::ImGuiDialogHost::ReadPixel(int(r.left) + 300, int(r.top) + 200);
            testsupport::PushMouseEvent(window, SDL_MOUSEMOTION, int(r.left) + 50, int(r.top) + 40);
            testsupport::PushMouseEvent(window, SDL_MOUSEBUTTONDOWN, int(r.left) + 50, int(r.top) + 40);
            phase = 1;
        } else if (phase == 1) {
            testsupport::PushMouseEvent(window, SDL_MOUSEBUTTONUP, int(r.left) + 50, int(r.top) + 40);
            phase = 2;
        } else if (phase == 2 && NearColour(at370, 0xE0E000)) {
            after = at370;
            return d.End(1);
        }
        if (SDL_GetTicks64() > deadline) d.End(-6);
    };
    shell::NewsPageController controller;
    const INT_PTR result = DialogBoxParamA(nullptr, kNewsPage, nullptr, controller, 0);
    host.after_frame = nullptr;
    EXPECT_EQ(result, 1) << "phase " << phase << "; the log:\n" << ReadLog();
    EXPECT_TRUE(NearColour(zoomed, 0x0000E0)) << std::hex << zoomed;
    EXPECT_TRUE(NearColour(left, 0xE00000)) << std::hex << left;
    EXPECT_TRUE(NearColour(after, 0xE0E000)) << std::hex << after;
    // The page was asked for with the product's identification, then the link's page.
    bool front = false, second = false;
    for (const wininettest::ServedRequest& q : server.requests()) {
        front |= q.path.rfind("/news/?product=orven4&type=release&major=", 0) == 0;
        second |= q.path == "/news/second";
    }
    EXPECT_TRUE(front);
    EXPECT_TRUE(second);
}

// Tabs are made anew on every change: the news tab left and chosen again
// gets a browser of its own that shows the page again.
TEST_F(NewsBrowserTest, TheNewsTabChosenAgainShowsThePageAgain) {
    ASSERT_TRUE(D3DApplication::Create());
    wininettest::LoopbackServer server;
    ServeNewsHtml(server, "/news/", kNewsSecond);
    SetNet("InfoServer", server.url("/news/"));
    ASSERT_TRUE(write_setting_dword("net", "AllowPlainHttp", 1));
    shell::game_settings().ConnectNetwork = 1;
    dialogs_real::ImGuiDialogHost& host = dialogs_real::imgui_dialog_host();
    set_dialog_host(&host);
    int shown = 0;  // times the page was seen
    bool away = false;
    const Uint64 deadline = SDL_GetTicks64() + 30000;
    host.after_frame = [&](Dialog& d, int) {
        RECT r{};
        const bool news = d.ItemSelection(1067) == 0;
        if (news && host.ControlRect(kNewsPage, shell::kNewsBrowser, &r) &&
            NearColour(dialogs_real::ImGuiDialogHost::ReadPixel(int(r.left) + 100, int(r.top) + 100), 0xE0E000)) {
            if (++shown == 2) return d.End(1);
            d.Choose(1067, 1);  // the settings tab
            away = true;
            return;
        }
        if (away && !news) {
            d.Choose(1067, 0);  // the news tab again
            away = false;
        }
        if (SDL_GetTicks64() > deadline) d.End(-6);
    };
    shell::LaunchDialogController controller;
    const INT_PTR result = DialogBoxParamA(nullptr, kLaunchDialog, nullptr, controller, 0);
    host.after_frame = nullptr;
    EXPECT_EQ(result, 1) << "the page was seen " << shown << " times; the log:\n" << ReadLog();
    int fetched = 0;
    for (const wininettest::ServedRequest& q : server.requests()) fetched += q.path.rfind("/news/?product=", 0) == 0;
    EXPECT_EQ(fetched, 2);
}

}  // namespace
}  // namespace shelltest
