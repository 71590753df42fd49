// The scenario's sounds on the fake sound device: WAVE files written into the
// game folder, full sound and voice volumes, the settings read afresh.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/system/settings.h"
#include "media/sound/direct_sound.h"
#include "media/sound/sound_names.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/memory_files.h"
#include "scenario/character_voices.h"
#include "scenario/scenario_state.h"
#include "shell/game_settings.h"
#include "tests/support/fake_platform.h"

namespace soundscene {

// A mono 16-bit WAVE file at 8000 Hz (16000 bytes a second) of `bytes` bytes of samples.
inline std::string Wave(uint32_t bytes) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    return "RIFF" + u32(36 + bytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) +
           u16(16) + "data" + u32(bytes) + std::string(bytes, '\x03');
}

class SoundSceneTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        static char w;
        ASSERT_EQ(DirectSound::Create(reinterpret_cast<HWND>(&w), nullptr), S_OK);
        ronsel::sound::set_effective_volumes(10000, 10000);
        shell::reset_game_settings();
    }
    void TearDown() override {
        scenario::StopVoices();
        DirectSound::Destroy();
        FakePlatformTest::TearDown();
    }
    void File(const std::string& folder, const std::string& name, uint32_t bytes = 1600) {
        platform::fake::Files().WriteFile("\\game\\" + folder + "\\" + name + ".wav", Wave(bytes));
    }
    static void Setting(const char* name, uint32_t value) {
        write_setting_dword(scenario::kVoiceSection, name, value);
    }
    static platform::fake::FakeSoundBufferState LastBuffer() {
        return platform::fake::DSound().buffer(platform::fake::DSound().buffer_count());
    }
    static int Buffers() { return platform::fake::DSound().buffer_count(); }
};

}  // namespace soundscene
