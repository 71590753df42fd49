// Effect sounds: the 0.05 s guard, delays in the effect table, pause, the
// volume formula and the reset, as plays recorded by a stand-in player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "effect/effect_sound.h"
#include "media/sound/direct_sound.h"
#include "media/sound/sound_names.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/effect/effect_support.h"
#include "tests/support/fake_platform.h"

namespace {

struct Play {
    std::string name;
    int32_t device_volume;
    bool operator==(const Play&) const = default;
};
std::vector<Play> g_plays;

// Returns 7 so that a test can tell a sound that reached the player, whose result PlayEffectSound
// passes on, from the 1 it returns for a sound that is guarded, delayed or silenced.
int32_t SoundRecord(const char* name, int32_t device_volume) {
    g_plays.push_back({name, device_volume});
    return 7;
}

class EffectSoundTest : public effecttest::EffectTableTest {
protected:
    // At the full effects level of 10000, a sound of volume 100 is recorded with device volume 0.
    // The voice level is passed back unchanged because one call sets both.
    void SetUp() override {
        g_plays.clear();
        saved_sound_ = ronsel::sound::effective_sound_volume();
        saved_voice_ = ronsel::sound::effective_voice_volume();
        ronsel::sound::set_effective_volumes(10000, saved_voice_);
        SetEffectSoundPlayer(SoundRecord);
        ClearEffectSounds();
    }
    void TearDown() override {
        EffectTableTest::TearDown();
        SetEffectSoundPlayer(nullptr);
        ronsel::sound::set_effective_volumes(saved_sound_, saved_voice_);
    }
    int saved_sound_ = 0, saved_voice_ = 0;
};

// The first play starts a 0.05 s guard on its name. The request at 0.025 s is refused and does not
// restart the guard, so the second 0.025 s step still brings it to 0 and removes the entry.
TEST_F(EffectSoundTest, SameNameWithinTheGuardTimePlaysOnce) {
    EXPECT_EQ(PlayEffectSound("ef064", 100, 0), 7);
    EXPECT_EQ(PlayEffectSound("ef064", 100, 0), 1);
    EXPECT_EQ(PlayEffectSound("EF064", 100, 0), 7);  // names are case-sensitive
    UpdateEffects(0.025);
    PlayEffectSound("ef064", 100, 0);
    EXPECT_EQ(g_plays.size(), 2u);
    UpdateEffects(0.025);  // the entry's time reached 0
    EXPECT_EQ(RecentEffectSounds().count("ef064"), 0u);
    PlayEffectSound("ef064", 100, 0);
    EXPECT_EQ(g_plays, (std::vector<Play>{{"ef064", 0}, {"EF064", 0}, {"ef064", 0}}));
    // A frame of dt 0 ages nothing.
    UpdateEffects(0);
    EXPECT_EQ(PlayEffectSound("ef064", 100, 0), 1);
}

TEST_F(EffectSoundTest, DelayedSoundPlaysOnTheFrameItsDelayIsOver) {
    EXPECT_EQ(PlayEffectSound("sb021", 100, 0.3), 1);
    EXPECT_TRUE(g_plays.empty());
    EXPECT_EQ(EffectLiveCount(16), 1);
    UpdateEffects(0.15);
    EXPECT_TRUE(g_plays.empty());
    UpdateEffects(0.15);
    EXPECT_EQ(g_plays, (std::vector<Play>{{"sb021", 0}}));
    EXPECT_EQ(EffectLiveCount(16), 0);  // played once and finished
    UpdateEffects(0.15);
    EXPECT_EQ(g_plays.size(), 1u);
}

// The immediate play at 0.05 s guards the name for 0.05 s, which runs out in the very frame the
// delayed sound comes due. The drop therefore relies on UpdateEffects handling the delayed sound
// before it ages the guards; the other order would play it.
TEST_F(EffectSoundTest, DelayedSoundIsDroppedWhenTheNameWasJustPlayed) {
    PlayEffectSound("se002", 100, 0.1);
    UpdateEffects(0.05);
    PlayEffectSound("se002", 100, 0);  // plays, and guards the name
    UpdateEffects(0.05);               // the delayed one comes due in the guard time
    EXPECT_EQ(g_plays.size(), 1u);
    EXPECT_EQ(EffectLiveCount(16), 0);  // dropped, not retried
    UpdateEffects(0.1);
    EXPECT_EQ(g_plays.size(), 1u);
}

TEST_F(EffectSoundTest, DelayWaitsWhilePauseGroupOneIsPaused) {
    PlayEffectSound("ef077b", 100, 0.1);
    // Clearing bit 0 pauses the first group. The five frames add up to 0.5 s, well past the 0.1 s
    // delay, yet none of that time counts; one frame after the mask is restored is enough.
    SetEffectPauseMask(~1u);
    for (int i = 0; i < 5; ++i) UpdateEffects(0.1);
    EXPECT_TRUE(g_plays.empty());
    SetEffectPauseMask(0xFFFFFFFFu);
    UpdateEffects(0.1);
    EXPECT_EQ(g_plays.size(), 1u);
}

// The rows follow one formula: volume x percent / 100, held within 0 to 100, times level / 100,
// minus 10000. For 50, 50 and 10000 that is 25, then 2500, then -7500. The results span
// DirectSound's volume range, from -10000 for silence to 0 for full.
TEST(EffectSoundVolume, DeviceVolumeTable) {
    struct Case {
        int32_t volume, percent, level, device;
    } cases[] = {
        {100, 100, 10000, 0},     {100, 50, 10000, -5000}, {300, 100, 10000, 0},  // clamped at full
        {100, 100, 5000, -5000},  {50, 50, 10000, -7500},  {100, 0, 10000, -10000},
        {-20, 100, 10000, -10000}, {99, 33, 10000, -6800},  // 99 x 33 / 100 = 32 (truncated)
    };
    for (const Case& c : cases)
        EXPECT_EQ(EffectSoundDeviceVolume(c.volume, c.percent, c.level), c.device)
            << c.volume << " " << c.percent << " " << c.level;
}

TEST_F(EffectSoundTest, VolumeAndLevelScaleAndSilenceThePlay) {
    SetEffectSoundVolume(50);
    PlayEffectSound("a1", 100, 0);
    ronsel::sound::set_effective_volumes(5000, 10000);
    // Half volume at half level: 50 x 5000 / 100 - 10000 = -7500.
    PlayEffectSound("a2", 100, 0);
    // Sound effects off: nothing plays, but the name is still guarded.
    ronsel::sound::set_effective_volumes(0, 10000);
    EXPECT_EQ(PlayEffectSound("a3", 100, 0), 1);
    ronsel::sound::set_effective_volumes(10000, 10000);
    // The level is full again, but no frame has passed since the silenced request, so its guard
    // still holds.
    EXPECT_EQ(PlayEffectSound("a3", 100, 0), 1);
    // Effect sound volume 0: dropped on the immediate path.
    SetEffectSoundVolume(0);
    EXPECT_EQ(PlayEffectSound("a4", 100, 0), 1);
    EXPECT_EQ(g_plays, (std::vector<Play>{{"a1", -5000}, {"a2", -7500}}));
}

// The 40 percent in force at the request gives 4000 - 10000 = -6000. Reading the volume when the
// delay ends would give 0 instead.
TEST_F(EffectSoundTest, DelayedSoundKeepsTheVolumeOfItsRequest) {
    SetEffectSoundVolume(40);
    PlayEffectSound("ef100", 100, 0.1);
    SetEffectSoundVolume(100);
    UpdateEffects(0.1);
    EXPECT_EQ(g_plays, (std::vector<Play>{{"ef100", -6000}}));
    EXPECT_EQ(GetEffectSoundVolume(), 100);
}

TEST_F(EffectSoundTest, DeleteAllEffectsDropsPendingSoundsAndResets) {
    PlayEffectSound("ef001", 100, 0.2);
    PlayEffectSound("ef002", 100, 0.4);
    PlayEffectSound("ef003", 100, 0);
    SetEffectSoundVolume(30);
    DeleteAllEffects();
    EXPECT_TRUE(RecentEffectSounds().empty());
    EXPECT_EQ(GetEffectSoundVolume(), 100);
    // 0.5 s is longer than both delays, so a pending sound that had survived the reset would show
    // up here.
    for (int i = 0; i < 5; ++i) UpdateEffects(0.1);
    EXPECT_EQ(g_plays, (std::vector<Play>{{"ef003", 0}}));
    EXPECT_EQ(PlayEffectSound("ef003", 100, 0), 7);  // the guard was forgotten too
}

}  // namespace

namespace {

// The default player on the fake sound device: the sound folder's file plays
// at the device volume, and a name that is not bare never reaches the files.
class EffectSoundDevice : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        static char window;
        // The device needs a window handle, and the address of a static char serves as a non-null
        // one. If creation fails, the assertion ends SetUp and the test body is skipped, but
        // TearDown still runs.
        ASSERT_EQ(DirectSound::Create(reinterpret_cast<HWND>(&window), nullptr), S_OK);
        ronsel::sound::set_services({});
        ronsel::sound::clear_cache();
        ronsel::sound::set_effective_volumes(10000, 10000);
        ClearEffectSounds();
    }
    // Effects and cached sounds go while the device still exists; the base fixture is torn down
    // last.
    void TearDown() override {
        DeleteAllEffects();
        ronsel::sound::clear_cache();
        DirectSound::Destroy();
        FakePlatformTest::TearDown();
    }
    // A one-channel 16-bit WAVE file of `samples` samples.
    static std::string Wave(uint32_t samples) {
        // Little-endian, as WAVE requires. The braces build the string from separate characters,
        // so zero bytes are kept.
        auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
        auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
        const uint32_t data = samples * 2;
        // The RIFF size leaves out its own 8 bytes: 4 for the WAVE tag, 24 for the format chunk
        // and 8 for the data header make 36, plus the samples. The byte rate is 8000 samples x 2
        // bytes = 16000.
        return "RIFF" + u32(36 + data) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) +
               u16(16) + "data" + u32(data) + std::string(data, '\x01');
    }
};

TEST_F(EffectSoundDevice, PlaysTheSoundFolderFileAtTheDeviceVolume) {
    platform::fake::Files().WriteFile("\\game\\sound\\ef064.wav", Wave(400));
    SetEffectSoundVolume(50);
    // Counting from here keeps buffers that already exist out of the check.
    const int before = platform::fake::DSound().buffer_count();
    EXPECT_EQ(PlayEffectSound("ef064", 100, 0), 1);
    ASSERT_EQ(platform::fake::DSound().buffer_count(), before + 1);
    auto b = platform::fake::DSound().buffer(before + 1);
    EXPECT_EQ(b.volume, -5000);
    EXPECT_TRUE(b.playing);
    // 400 samples of 2 bytes each.
    EXPECT_EQ(b.size, 800u);

    // This path leads back to the file written above, so the 0 comes from the form of the name and
    // not from a missing file. The empty name is refused in the same way, and neither creates a
    // buffer.
    EXPECT_EQ(PlayEffectSound("..\\sound\\ef064", 100, 0), 0);
    EXPECT_EQ(PlayEffectSound("", 100, 0), 0);
    EXPECT_EQ(platform::fake::DSound().buffer_count(), before + 1);
    EXPECT_NE(testsupport::LogText().find("PlayEffectSound: not a bare sound name: \"..\\sound\\ef064\""),
              std::string::npos)
        << "logging stays on after a sound was decoded";
}

}  // namespace
