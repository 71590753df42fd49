// The music player over the recording fake: what the streaming thread writes
// into the ring, loops, fades, the volume cap, pause and the thread's end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/system/state_reset.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/time.h"
#include "tests/media/sound/fixtures.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace soundtest;
using platform::fake::DSound;

// Frames of 4 bytes: a tag byte and a 24-bit counter, so every byte is placed.
std::string Pattern(int tag, size_t bytes) {
    std::string s(bytes, '\0');
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        uint32_t v = uint32_t(tag) << 24 | uint32_t(i / 4);
        std::memcpy(&s[i], &v, 4);
    }
    return s;
}

class Music : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        static char w;
        window_ = reinterpret_cast<HWND>(&w);
        ASSERT_EQ(DirectSound::Create(window_, nullptr), S_OK);
    }
    void TearDown() override {
        Music_Destroy();
        DirectSound::Destroy();
        FakePlatformTest::TearDown();
    }
    void Track(const std::string& name, const std::string& pcm) {
        platform::fake::Files().WriteFile("\\game\\music\\" + name, MakeWave(2, 44100, 16, pcm));
    }
    // The Unlock events of the stream's buffer (the last one created).
    std::vector<platform::fake::DSoundEvent> Unlocks(int id) {
        std::vector<platform::fake::DSoundEvent> out;
        for (auto& e : DSound().events())
            if (e.call == "Unlock" && e.buffer == id) out.push_back(e);
        return out;
    }
    // Waits (real time, bounded) until the stream's buffer got `bytes` by refills.
    bool WaitForRefills(int id, size_t bytes) {
        const uint64_t first = DSound().buffer(id).size;  // the initial fill
        for (int i = 0; i < 20000; ++i) {
            if (DSound().buffer(id).unlocked_bytes >= first + bytes) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // The data as it enters the ring: the first `first` bytes of the initial
    // fill, then each refill, which must follow on from the one before.
    std::string Written(int id, size_t first) {
        auto u = Unlocks(id);
        std::string out = u.at(0).bytes.substr(0, first);
        DWORD next = DWORD(first) % kMusicRingBytes;
        for (size_t k = 1; k < u.size(); ++k) {
            EXPECT_EQ(DWORD(u[k].value), next) << "refill " << k;
            out += u[k].bytes;
            next = DWORD((next + u[k].bytes.size()) % kMusicRingBytes);
        }
        return out;
    }
    HWND window_ = nullptr;
    TestTimers timers;
};

// The 256 KiB ring is refilled only once at least 32 KiB of it are free: the
// distance from the last write to the play cursor, around the ring's end.
TEST(MusicRing, RefillsOnlyWithAtLeast32KiBFree) {
    struct Case {
        DWORD play, write, refill;
    } cases[] = {
        {0, 0, 0},
        {0x7FFF, 0, 0},
        {0x8000, 0, 0x8000},
        {0x10000, 0x8001, 0},
        {0x10000, 0x8000, 0x8000},
        {0x3FFFF, 0, 0x3FFFF},
        {0x10, 0x3FFF0, 0},            // 0x20 free across the end
        {0x7FF0, 0x3FFF0, 0x8000},     // 32 KiB free across the end
        {0, 0x1, 0x3FFFF},             // the play cursor just behind the last write
    };
    for (const Case& c : cases)
        EXPECT_EQ(MusicRefillBytes(c.play, c.write), c.refill) << std::hex << c.play << " " << c.write;
}

TEST_F(Music, IntroThenLoopWithoutAGap) {
    const std::string intro = Pattern(1, 100000), loop = Pattern(2, 300000);
    Track("bgm01a.wav", intro);
    Track("bgm01b.wav", loop);
    ASSERT_TRUE(Music_Create(window_, 1));
    Music_Play(0, "\\game\\music\\bgm01a.wav", 2, true);
    int id = DSound().buffer_count();
    EXPECT_EQ(DSound().buffer(id).size, kMusicRingBytes);
    // The running name is the loop file's from the start.
    EXPECT_EQ(Music_GetStatus().currentName, "\\game\\music\\bgm01b.wav");
    ASSERT_TRUE(WaitForRefills(id, 1000000));
    Music_Stop();
    std::string w = Written(id, intro.size());
    std::string expect = intro;
    while (expect.size() < w.size()) expect += loop;
    expect.resize(w.size());
    EXPECT_TRUE(w == expect) << "the written stream differs from intro + loop + loop ...";
    // The thread has ended and the stream's sound went with it.
    auto s = Music_GetStatus();
    EXPECT_FALSE(s.threadRunning);
    EXPECT_FALSE(s.streamSound);
    EXPECT_FALSE(s.playing);
    EXPECT_TRUE(DSound().buffer(id).released);
}

TEST_F(Music, AskingForTheIntroAgainRestartsButTheSameNameDoesNot) {
    Track("bgm02a.wav", Pattern(1, 1000));
    Track("bgm02b.wav", Pattern(2, 1000));  // a loop shorter than a refill
    ASSERT_TRUE(Music_Create(window_, 1));
    Music_Play(0, "\\game\\music\\bgm02a.wav", 2, true);
    int id = DSound().buffer_count();
    ASSERT_TRUE(WaitForRefills(id, 300000));
    Music_Play(0, "\\game\\music\\BGM02B.wav", 2, true);  // the running name, other case
    EXPECT_EQ(DSound().buffer_count(), id);
    Music_Play(0, "\\game\\music\\bgm02a.wav", 2, true);
    EXPECT_EQ(DSound().buffer_count(), id + 1);
    EXPECT_TRUE(DSound().buffer(id).released);
    // The short loop file is repeated as often as a refill needs.
    std::string w = Written(id, 1000);
    std::string expect = Pattern(1, 1000);
    while (expect.size() < w.size()) expect += Pattern(2, 1000);
    expect.resize(w.size());
    EXPECT_TRUE(w == expect);
}

TEST_F(Music, SmallFileLoopsInTheBufferAndLargeOnceEndsInSilence) {
    Track("small.wav", Pattern(3, 100 * 1024));
    Track("large.wav", Pattern(4, 1000000));
    ASSERT_TRUE(Music_Create(window_, 1));
    Music_Play(0, "\\game\\music\\small.wav", 1, true);
    int id = DSound().buffer_count();
    EXPECT_EQ(DSound().buffer(id).size, 100u * 1024);
    EXPECT_TRUE(DSound().buffer(id).looping);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Unlocks(id).size(), 1u);  // no streaming
    Music_Play(0, "\\game\\music\\large.wav", 0, true);
    id = DSound().buffer_count();
    EXPECT_EQ(DSound().buffer(id).size, kMusicRingBytes);
    EXPECT_TRUE(DSound().buffer(id).looping);
    ASSERT_TRUE(WaitForRefills(id, 1000000 + 300000 - kMusicRingBytes));
    EXPECT_TRUE(Music_GetStatus().playing);  // silence counts as playing
    Music_Stop();
    std::string w = Written(id, kMusicRingBytes);
    ASSERT_GT(w.size(), 1000000u);
    EXPECT_TRUE(w.substr(0, 1000000) == Pattern(4, 1000000));
    EXPECT_EQ(w.substr(1000000), std::string(w.size() - 1000000, '\0'));
}

TEST_F(Music, FadeCapAndPause) {
    Track("t.wav", Pattern(5, 50000));
    ASSERT_TRUE(Music_Create(window_, 1));
    EXPECT_NE(FindWindowA("MUSIC", "MUSIC"), nullptr);  // the hidden player window
    Music_Play(0, "\\game\\music\\t.wav", 1, true);
    int id = DSound().buffer_count();
    EXPECT_EQ(DSound().buffer(id).volume, 0);
    Music_SetVolumeCap(3000);
    Music_SetVolume(10000);
    EXPECT_EQ(DSound().buffer(id).volume, LinearToMillibel(0.3));
    Music_SetVolumeCap(10000);
    EXPECT_EQ(DSound().buffer(id).volume, 0);
    Music_Fade(1000, 0);
    EXPECT_EQ(timers.Period(kMusicFadeTimer), 50u);
    timers.Advance(50);
    EXPECT_EQ(Music_GetStatus().currentVolume, 9500);
    EXPECT_EQ(DSound().buffer(id).volume, LinearToMillibel(0.95));
    timers.Advance(950);
    EXPECT_EQ(Music_GetStatus().currentVolume, 0);
    EXPECT_EQ(DSound().buffer(id).volume, -10000);
    EXPECT_FALSE(timers.Has(kMusicFadeTimer));
    // Pause stops the buffer and the play time reads 0; resume plays it looping again.
    Music_SetVolume(10000);
    DSound().ClearEvents();
    Music_Pause(true);
    EXPECT_EQ(Music_GetPlayTime(), 0u);
    EXPECT_FALSE(DSound().buffer(id).playing);
    Music_Pause(false);
    EXPECT_TRUE(DSound().buffer(id).playing);
    EXPECT_TRUE(DSound().buffer(id).looping);
    Music_Stop();
    EXPECT_EQ(Music_GetPlayTime(), 0u);
    Music_Destroy();
    EXPECT_EQ(FindWindowA("MUSIC", "MUSIC"), nullptr);
}

// On the fixed step of a scripted run the play time (what the staff roll
// follows) is the game's time since the track started, whatever the wall time.
TEST_F(Music, OnTheFixedStepThePlayTimeIsTheGamesTimeSinceTheStart) {
    win::SetFixedStep(60);
    foundation::reset_state("foundation.clock");
    for (int i = 0; i < 7; ++i) win::AdvanceFixedStep();  // the track starts later than the game
    Track("t.wav", Pattern(5, 50000));
    ASSERT_TRUE(Music_Create(window_, 1));
    Music_Play(0, "\\game\\music\\t.wav", 1, true);
    ASSERT_TRUE(Music_GetStatus().playing);
    platform::fake::Clock().AdvanceSeconds(10.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Music_GetPlayTime(), 0u);
    for (int i = 0; i < 30; ++i) win::AdvanceFixedStep();
    platform::fake::Clock().AdvanceSeconds(10.0);
    EXPECT_EQ(Music_GetPlayTime(), 500u);
    Music_Stop();
}

TEST_F(Music, StartPausedAndMissingFiles) {
    Track("p.wav", Pattern(6, 4000));
    ASSERT_TRUE(Music_Create(window_, 1));
    Music_Play(0, "\\game\\music\\p.wav", 1, false);
    int id = DSound().buffer_count();
    EXPECT_FALSE(DSound().buffer(id).playing);
    Music_Pause(false);
    EXPECT_TRUE(DSound().buffer(id).playing);
    Music_Play(0, "\\game\\music\\none.wav", 1, true);  // the old track stops, nothing new plays
    EXPECT_TRUE(DSound().buffer(id).released);
    EXPECT_EQ(DSound().buffer_count(), id);
    EXPECT_FALSE(Music_GetStatus().playing);
}

TEST_F(Music, TheStreamEndsWhenTheDeviceGoes) {
    Track("big.wav", Pattern(7, 600000));
    ASSERT_TRUE(Music_Create(window_, 1));
    Music_Play(0, "\\game\\music\\big.wav", 1, true);
    int id = DSound().buffer_count();
    ASSERT_TRUE(WaitForRefills(id, 100000));
    DirectSound::Destroy();  // deletes every sound, the stream's too
    EXPECT_TRUE(DSound().buffer(id).released);
    for (int i = 0; i < 10000 && Music_GetStatus().threadRunning; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(Music_GetStatus().threadRunning);
    EXPECT_FALSE(Music_GetStatus().playing);
    Music_Stop();
}

// A stop that waits in vain for the streaming thread lets it run on; the
// player's end waits for it, so that it never outlives the player (and the
// sound device after it).
TEST_F(Music, AStreamLeftRunningEndsBeforeThePlayerGoes) {
    Track("long.wav", Pattern(8, 600000));
    ASSERT_TRUE(Music_Create(window_, 1));
    Music_Play(0, "\\game\\music\\long.wav", 1, true);
    int id = DSound().buffer_count();
    ASSERT_TRUE(WaitForRefills(id, 1000));
    {
        // The streaming thread waits for the sound lock longer than the stop
        // waits for the thread.
        std::lock_guard<std::recursive_mutex> held(sound_lock());
        Music_Stop();
        EXPECT_FALSE(Music_GetStatus().threadRunning);  // the player let go of it
        EXPECT_FALSE(DSound().buffer(id).released);
    }
    Music_Destroy();
    // The thread ended, deleting its sound, before the player went.
    EXPECT_TRUE(DSound().buffer(id).released);
}

TEST_F(Music, DeviceUnavailable) {
    DirectSound::Destroy();
    EXPECT_FALSE(Music_Create(window_, 1));  // WAVE mode needs the sound device
    Music_Play(0, "\\game\\music\\x.wav", 1, true);
    EXPECT_EQ(Music_GetPlayTime(), 0u);
    EXPECT_FALSE(Music_Create(window_, 3));
    // CD mode: no CD device here, so the player is ready but plays nothing.
    ASSERT_TRUE(Music_Create(window_, 2));
    Music_Play(3, nullptr, 1, true);
    auto s = Music_GetStatus();
    EXPECT_TRUE(s.ready);
    EXPECT_FALSE(s.playing);
    EXPECT_TRUE(s.cdDrive.empty());
    EXPECT_EQ(Music_GetPlayTime(), 0u);
    Music_Fade(100, 0);
    timers.Advance(100);
    EXPECT_EQ(Music_GetStatus().currentVolume, 0);
}

}  // namespace
