// Balloons and framed windows on the fake device, with the fixed-metric font,
// the fake input devices (keys scripted through the fake, mouse buttons and
// wheel written into the input object after each poll) and a main window that
// is the active one, so the pointer can be placed with SetCursorPos.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/system/state_reset.h"
#include "media/input/di_application.h"
#include "platform/dinput/fake/fake_input.h"
#include "shell/game_settings.h"
#include "shell/shell_state.h"
#include "tests/media/text/device_fonts.h"
#include "tests/media/d3d/texture_support.h"
#include "ui/balloon.h"
#include "ui/frame_window.h"
#include "shell/cursor.h"

namespace uitest {

constexpr double kStep = 1.0 / 64;  // exact in binary

// (window, event, argument) in the order the callbacks heard them.
struct EventLog {
    struct Entry {
        CFrameWindow* window;
        int event;
        intptr_t argument;
    };
    std::vector<Entry> entries;
    // Events whose callbacks answer non-zero: event -> result.
    std::vector<std::pair<int, int>> answers;

    std::vector<std::pair<int, intptr_t>> Of(const CFrameWindow* w, std::initializer_list<int> only = {}) const {
        std::vector<std::pair<int, intptr_t>> out;
        for (const Entry& e : entries) {
            if (e.window != w) continue;
            if (only.size() && std::find(only.begin(), only.end(), e.event) == only.end()) continue;
            out.emplace_back(e.event, e.argument);
        }
        return out;
    }
    void Clear() { entries.clear(); }

    static int Callback(CFrameWindow* w, int event, intptr_t argument, void* user) {
        auto* log = static_cast<EventLog*>(user);
        log->entries.push_back({w, event, argument});
        for (auto& a : log->answers)
            if (a.first == event) return a.second;
        return 0;
    }
};

// A short 8 kHz mono 16-bit wave file, its samples all `fill`: a menu sound for the fake device.
inline std::string TestWave(char fill = '\x01') {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    return "RIFF" + u32(36 + 200) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) +
           u16(16) + "data" + u32(200) + std::string(200, fill);
}

class UiTest : public texturetest::FakeDeviceTest {
protected:
    void SetUp() override {
        FakeDeviceTest::SetUp();
        platform::fake::D3D9().SetCapsProfile(caps_profile_);
        MakeDevice();
        ASSERT_TRUE(fonts_.Start(device()));
        shell::shell_state().view_rect = RECT{0, 0, 1024, 576};
        shell::shell_state().view_scale = 1.0;
        shell::shell_state().windowed = 1;
        shell::shell_state().base_font_size = 20;
        MakeMainWindow();
        ASSERT_EQ(DIApplication::Create(nullptr), S_OK);
        in = g_DIApplication;
        ASSERT_EQ(in->SetMouseDevice(shell::shell_state().main_window, 6), S_OK);
        ASSERT_EQ(in->SetKeyboardDevice(shell::shell_state().main_window, 6), S_OK);
        in->repeatDelay = 0.25;
        in->repeatInterval = 0.0625;
        in->wheelDelta = 120;
        in->wheelThreshold = 60;
        in->wheelRestart = 59;
        PutSolid("bmp\\balloon.png", 64, 64, 0xFFFFFFFFu);
        foundation::reset_state("shell.cursor");
    }
    void TearDown() override {
        CFrameWindow::DestroyAll();
        ResetHelpBalloon();
        while (CBalloon::GetListBegin() != CBalloon::GetListEnd()) delete *CBalloon::GetListBegin();
        CFrameWindow::OnWindowMessage(nullptr, WM_DESTROY, 0, 0);
        CFrameWindow::ClearActive();
        foundation::reset_state("shell.cursor");
        DIApplication::Destroy();
        fonts_.Stop();
        FakeDeviceTest::TearDown();
    }

    void MakeMainWindow() {
        WNDCLASSEXA wc;
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); };
        wc.lpszClassName = "ui-test-main";
        RegisterClassExA(&wc);
        HWND h = CreateWindowExA(0, "ui-test-main", "test", WS_VISIBLE, 0, 0, 1024, 576, nullptr, nullptr, nullptr,
                                 nullptr);
        shell::shell_state().main_window = h;
        SetForegroundWindow(h);
    }

    // One frame: the keys down now, the mouse buttons and the wheel of the
    // frame, then the framed windows' update.
    int Frame(std::initializer_list<BYTE> keys = {}, bool left = false, bool right = false, int wheel = 0,
              double dt = kStep) {
        platform::fake::Input().ClearKeys();
        for (BYTE k : keys) platform::fake::Input().SetKey(k, true);
        in->AdvanceClock(dt);
        in->Poll(kInputAll);
        in->prevMouseState.rgbButtons[0] = left_before_ ? 0x80 : 0;
        in->prevMouseState.rgbButtons[1] = right_before_ ? 0x80 : 0;
        in->mouseState.rgbButtons[0] = left ? 0x80 : 0;
        in->mouseState.rgbButtons[1] = right ? 0x80 : 0;
        in->mouseState.lZ = wheel;
        left_before_ = left;
        right_before_ = right;
        return CFrameWindow::UpdateAll(dt);
    }

    // A window of `rows` rows "row0", "row1", ... at (100, 100).
    CFrameWindow* Window(int rows, EventLog* log, unsigned flags = 0, int height = CFrameWindow::kAuto,
                         int line_height = 24) {
        CFrameWindow* w = CFrameWindow::Create(100, 100, 200, height, line_height, &EventLog::Callback, log, flags);
        if (!w) return nullptr;
        for (int i = 0; i < rows; ++i) {
            FrameWindowItem item;
            item.text = "row" + std::to_string(i);
            item.id = i;
            w->AddItem(item);
        }
        return w;
    }

    DIApplication* in = nullptr;
    unsigned caps_profile_ = 0;  // the fake adapter's caps, set before SetUp
    EventLog log;  // outlives the windows, which TearDown destroys
    fonttest::DeviceFonts fonts_;

private:
    bool left_before_ = false, right_before_ = false;
};

}  // namespace uitest
