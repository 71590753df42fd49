// The launcher's settings page drawn by the Dear ImGui host (offscreen
// video): the help tooltip of a control, shown after hovering, is laid out
// as Japanese text is set (no line that is only "。" or "、") and stays
// inside the launcher's window.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "foundation/files/path_keys.h"
#include "media/d3d/d3d_application.h"
#include "platform/dialogs/real/imgui_dialog_host.h"
#include "platform/dialogs/templates.h"
#include "shell/dialogs/launch_dialog.h"
#include "tests/support/sdl_mouse.h"
#include "tests/support/shell_fixture.h"

namespace shelltest {
namespace {

using namespace win;

class LauncherTooltipTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        install_path_keys(path_key_table, "Quellmoor\\orven4", "");
        ASSERT_TRUE(D3DApplication::Create());
    }
    void TearDown() override {
        set_dialog_host(nullptr);
        ShellTest::TearDown();
    }
};

TEST_F(LauncherTooltipTest, HelpTooltipsBreakNoClosingMarkOntoALineOfItsOwn) {
    dialogs_real::ImGuiDialogHost& host = dialogs_real::imgui_dialog_host();
    set_dialog_host(&host);
    // The controls with the longest help texts.
    for (int id : {1070, 1071, 1073, 1076, 1077, 1078, 1079, 1083}) {
        std::vector<std::string> lines;
        float widest = 0, window = 0;
        const Uint64 deadline = SDL_GetTicks64() + 10000;
        host.after_frame = [&](Dialog& d, int frame) {
            RECT r{};
            if (!host.ControlRect(kLaunchSettingsPage, id, &r)) return;
            if (frame == 1 || frame == 2) {
                testsupport::PushMouseEvent(SDL_GetWindowID(SDL_GL_GetCurrentWindow()), SDL_MOUSEMOTION,
                                            int(r.left + r.right) / 2, int(r.top + r.bottom) / 2);
                return;
            }
            if (frame > 2 && !host.TooltipLines().empty()) {
                lines = host.TooltipLines();
                window = ImGui::GetIO().DisplaySize.x;
                for (const std::string& line : lines) widest = std::max(widest, ImGui::CalcTextSize(line.c_str()).x);
                return d.End(1);
            }
            if (SDL_GetTicks64() > deadline) d.End(-6);
        };
        shell::LaunchMainPageController controller;
        EXPECT_EQ(DialogBoxParamA(nullptr, kLaunchSettingsPage, nullptr, controller, 0), 1) << id << ": no tooltip";
        host.after_frame = nullptr;
        for (const std::string& line : lines) {
            EXPECT_NE(line, "。") << id;
            EXPECT_NE(line, "、") << id;
        }
        EXPECT_LT(widest, window) << id << ": the tooltip is wider than the window";
    }
}

}  // namespace
}  // namespace shelltest
