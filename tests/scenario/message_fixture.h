// The message window and its text layout on the fake device with the
// fixed-metric font (a single-byte character advances em/2, any other em) at
// scale 1 in a 1024 x 576 back buffer: L = 22, P = 30.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/system/state_reset.h"
#include "foundation/system/settings.h"
#include "scenario/built_later_parts.h"
#include "scenario/message_text.h"
#include "scenario/message_window.h"
#include "scenario/neighbours.h"
#include "scenario/scenario_state.h"
#include "shell/shell_state.h"
#include "tests/media/text/device_fonts.h"
#include "tests/media/d3d/texture_support.h"

namespace messagetest {

// Answers of the later parts, set by the tests.
class Peers : public scenario::BuiltLaterParts {
public:
    std::vector<std::string> words = std::vector<std::string>(10);
    bool skip = false, read_before = false, voice = false, backlog = false;
    std::vector<std::string> faces;
    std::string GlobalWord(int n) override { return n >= 0 && n < int(words.size()) ? words[size_t(n)] : ""; }
    bool ComputeSkipActive() override { return skip; }
    bool WheelAdvanceHolds() override { return false; }
    bool MessageReadBefore() override { return read_before; }
    bool MessageHasVoice() override { return voice; }
    bool BacklogViewOpen() override { return backlog; }
    void NoteFaceInBacklog(const char* name) override { faces.push_back(name); }
    void DeleteClickLinks() override {}
    void DeleteMessageBalloon() override {}
    void DropCachedTextFonts() override {}
};

// One draw of a draw callback.
struct Draw {
    int x, y;
    uint32_t colour;
    std::string text;
    bool operator==(const Draw&) const = default;
};
inline std::vector<Draw>& draws() {
    static std::vector<Draw> d;
    return d;
}
inline void Record(int x, int y, D3DFont*, uint32_t colour, uint32_t* carry, const char* text) {
    draws().push_back(Draw{x, y, colour, text});
    if (carry) *carry = 0x12345678u;  // what a font would hand back
}

class MessageTest : public texturetest::FakeDeviceTest {
protected:
    void SetUp() override {
        FakeDeviceTest::SetUp();
        MakeDevice();
        ASSERT_TRUE(fonts_.Start(device()));
        shell::ShellState& s = shell::shell_state();
        s.view_rect = win::RECT{0, 0, 1024, 576};
        s.view_scale = 1.0;
        s.base_font_size = 20;
        scenario::scenario_state() = scenario::ScenarioState{};
        scenario::install_later_parts(&peers);
        scenario::ForgetNameTable();
        scenario::ResetMessageWindows(false);
        scenario::ResetTextQueue();
        scenario::ResetWaitMarkDefaults();
        draws().clear();
    }
    void TearDown() override {
        scenario::ResetMessageWindows(false);
        scenario::ResetTextQueue();
        scenario::ForgetNameTable();
        scenario::install_later_parts(nullptr);
        scenario::scenario_state() = scenario::ScenarioState{};
        fonts_.Stop();
        foundation::reset_state("shell.shell_state");
        FakeDeviceTest::TearDown();
    }
    static void Option(const char* name, uint32_t value) { write_setting_dword("main", name, value); }
    D3DFont* Font() {
        scenario::EnsureWindowFont();
        return scenario::message_window().font;
    }
    int Width(const std::string& text) { return scenario::MeasureText(Font(), text.c_str(), text.c_str() + text.size()); }

    Peers peers;
    fonttest::DeviceFonts fonts_;
};

// CP932 spellings used by the tests.
inline const std::string kA = "\x82\xA0";        // hiragana a
inline const std::string kSpace = "\x81\x40";    // full-width space
inline const std::string kOpen = "\x81\x75";     // opening corner bracket
inline const std::string kStop = "\x81\x42";     // ideographic full stop
inline const std::string kComma = "\x81\x41";    // ideographic comma
inline std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Neighbours that note the interface sounds played.
class SoundNeighbours : public scenario::Neighbours {
public:
    std::vector<std::string> sounds;
    void PlayInterfaceSound(const char* name) override { sounds.push_back(name); }
};

}  // namespace messagetest
