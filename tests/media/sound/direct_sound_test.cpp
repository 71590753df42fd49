// The sound device over the recording fake: creation and its retry without
// the focus flag, volumes, self-deleting sounds, fades, the master volume.
#include <gtest/gtest.h>

#include <cmath>

#include "media/sound/direct_sound.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/memory_files.h"
#include "tests/media/sound/fixtures.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace soundtest;
using platform::fake::DSound;

// The address of a static byte gives a handle that is non-null and the same on every call. There
// is no window behind it, so it is good only as a value to pass along.
HWND TestWindow() {
    static char w;
    return reinterpret_cast<HWND>(&w);
}

// The timers member installs itself as the sound timer host when the fixture is constructed and is
// removed only with the fixture. It is therefore still the host while TearDown destroys the
// device.
class SoundDevice : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
    }
    // Undoes SetUp in reverse: the device and its sounds go before the base class takes down what
    // they run on.
    void TearDown() override {
        DirectSound::Destroy();
        FakePlatformTest::TearDown();
    }
    // Needs a created device. The format is mono 16-bit at 8000 Hz, or 16000 bytes a second, so
    // the default 8000 bytes last half a second. A failed creation is reported by the expectation
    // but does not stop the test.
    DSSound* Make(DWORD bytes = 8000, DWORD flags = 0) {
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
        std::string data(bytes, '\x05');
        DSSound* s = nullptr;
        EXPECT_EQ(g_directSound->CreateBuffer(&s, flags, &f, data.data(), bytes), S_OK);
        return s;
    }
    // Buffer ids count from 1 in order of creation, so the count is also the id of the newest
    // buffer. Save it before making another sound, because the answer then changes.
    int LastBuffer() { return DSound().buffer_count(); }
    TestTimers timers;
};

TEST_F(SoundDevice, CreateSetsUpThePrimaryBufferAndLogsTheDriver) {
    ASSERT_EQ(DirectSound::Create(TestWindow(), nullptr), S_OK);
    ASSERT_NE(g_directSound, nullptr);
    // The primary buffer is the first one the device creates, hence id 1.
    auto primary = DSound().buffer(1);
    EXPECT_EQ(primary.flags & (DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D), DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D);
    WAVEFORMATEX f{};
    g_directSound->primary->GetFormat(&f, sizeof f, nullptr);
    EXPECT_EQ(f.nSamplesPerSec, 44100u);
    // 44100 frames of 4 bytes, as in 16-bit stereo, make 176400 bytes a second.
    EXPECT_EQ(f.nAvgBytesPerSec, 176400u);
    ASSERT_EQ(DS_GetDeviceCount(), 1);
    EXPECT_EQ(DS_GetDevice(0)->name, "Fake Sound Device");
    EXPECT_NE(ReadLog().find("Sound Driver Name: Fake Sound Device\nDriver File Name: fakesound.drv"),
              std::string::npos);
}

TEST_F(SoundDevice, NoDeviceLeavesTheProgramSilent) {
    DSound().SetNoDevice(true);
    EXPECT_EQ(DirectSound::Create(TestWindow(), nullptr), DSERR_NODRIVER);
    EXPECT_EQ(g_directSound, nullptr);
    EXPECT_NE(ReadLog().find("DirectSound::Initialize: DSERR_NODRIVER"), std::string::npos) << ReadLog();
    // A junk non-null pointer goes in, so the null check below proves that the failing call
    // cleared it.
    DSSound* s = reinterpret_cast<DSSound*>(1);
    EXPECT_EQ(DS_PlaySound(resource_path_t::program_built("\\game\\a.wav"), 0, &s, DSBCAPS_CTRLVOLUME, 1), E_FAIL);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(DS_CreateWaveBuffer(resource_path_t::program_built("\\game\\a.wav"), &s, 0, 0, 1), E_FAIL);
}

TEST_F(SoundDevice, CreationRetriesWithoutGlobalFocusAndCopiesTheData) {
    ASSERT_EQ(DirectSound::Create(TestWindow(), nullptr), S_OK);
    // The first two fields are how many creations fail with and without the global focus flag.
    // With {1, 0} the first attempt fails and the second succeeds; with {1, 1} both fail and there
    // is no third.
    struct Case {
        int with, without;
        bool ok;
        int calls;
    } cases[] = {{0, 0, true, 1}, {1, 0, true, 2}, {1, 1, false, 2}};
    for (auto& c : cases) {
        // Old events must go, or creations from earlier cases would be counted in this one.
        DSound().ClearEvents();
        DSound().FailCreateBuffer(c.with, c.without);
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
        DSSound* s = nullptr;
        HRESULT hr = g_directSound->CreateBuffer(&s, DSBCAPS_CTRLPAN, &f, "abcdefgh", 8);
        std::vector<int64_t> flags;
        for (auto& e : DSound().events())
            if (e.call == "CreateSoundBuffer") flags.push_back(e.value);
        ASSERT_EQ(int(flags.size()), c.calls);
        // Volume control and global focus are added to the flags the caller asked for. The retry
        // drops global focus alone and keeps the caller's pan flag.
        EXPECT_EQ(flags[0], int64_t(DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS));
        if (c.calls == 2) {
            EXPECT_EQ(flags[1], int64_t(DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME));
        }
        EXPECT_EQ(SUCCEEDED(hr), c.ok);
        if (c.ok) {
            ASSERT_NE(s, nullptr);
            auto b = DSound().buffer(LastBuffer());
            EXPECT_EQ(std::string(b.contents.begin(), b.contents.end()), "abcdefgh");
            // A new sound takes the current timer id and moves the counter on by one, so two
            // sounds do not share a timer.
            EXPECT_EQ(s->timerId + 1, g_directSound->nextTimerId);
            // Released here so that the list of sounds can be checked for emptiness at the end.
            ReleaseSound(s);
        } else {
            EXPECT_EQ(s, nullptr);
            EXPECT_NE(ReadLog().find("DirectSound::CreateBuffer: E_OUTOFMEMORY"), std::string::npos);
        }
    }
    // A failed Lock while copying the data fails the creation too.
    DSound().FailLock(1);
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    DSSound* s = nullptr;
    // The buffer already exists when Lock fails, so the creation has to undo its work: the buffer
    // is released, the result is null and no sound stays in the list.
    EXPECT_EQ(g_directSound->CreateBuffer(&s, 0, &f, "abcd", 4), DSERR_BUFFERLOST);
    EXPECT_EQ(s, nullptr);
    EXPECT_TRUE(g_directSound->sounds.empty());
    EXPECT_TRUE(DSound().buffer(LastBuffer()).released);
}

TEST_F(SoundDevice, VolumesAreTheSmallestOfSoundCapAndMaster) {
    ASSERT_EQ(DirectSound::Create(TestWindow(), nullptr), S_OK);
    DSSound* a = Make();
    int id = LastBuffer();
    a->SetVolume(-500);
    EXPECT_EQ(DSound().buffer(id).volume, -500);
    g_directSound->SetMasterVolume(-10000);  // silences every sound
    EXPECT_EQ(DSound().buffer(id).volume, -10000);
    DSSound* b = Make();  // later sounds start at the master volume
    EXPECT_EQ(DSound().buffer(LastBuffer()).volume, -10000);
    // Raising the master volume brings back each sound's own level: a gets min(-500, -300) = -500,
    // while b, which never set a volume, is now held only by the master at -300.
    g_directSound->SetMasterVolume(-300);
    EXPECT_EQ(DSound().buffer(id).volume, -500);
    EXPECT_EQ(DSound().buffer(LastBuffer()).volume, -300);
    ReleaseSound(a);
    ReleaseSound(b);
}

TEST_F(SoundDevice, PlayAndDeleteEndsAfterPlaybackAndLoopsStay) {
    ASSERT_EQ(DirectSound::Create(TestWindow(), nullptr), S_OK);
    DSSound* once = Make(16000);  // 1 s at 16000 bytes a second
    int onceId = LastBuffer();
    once->PlayAndDelete();
    DSSound* loop = Make(16000);
    int loopId = LastBuffer();
    loop->Play(DSBPLAY_LOOPING);
    // One millisecond short of the sound's length, so it must still exist.
    timers.Advance(999);
    EXPECT_FALSE(DSound().buffer(onceId).released);
    timers.Advance(1001);  // the buffer ended at 1 s; the timer sees it at 2 s
    EXPECT_TRUE(DSound().buffer(onceId).released);
    // Only the looping sound is left in the list.
    EXPECT_EQ(g_directSound->sounds.size(), 1u);
    EXPECT_FALSE(timers.Has(UINT_PTR(9000)));
    timers.Advance(5000);
    EXPECT_FALSE(DSound().buffer(loopId).released);
    // The loop was started with plain Play, so nothing deletes it on its own and the test has to.
    DeleteSound(loop);
    EXPECT_TRUE(DSound().buffer(loopId).released);
}

TEST_F(SoundDevice, PlayAndReleaseDropsOneReference) {
    ASSERT_EQ(DirectSound::Create(TestWindow(), nullptr), S_OK);
    DSSound* s = Make(1600);  // 0.1 s
    int id = LastBuffer();
    // With the count at 2, the automatic release leaves 1. That keeps s valid to read after
    // playback; with a single owner it would be gone by then.
    s->refCount++;  // a second owner
    s->PlayAndRelease();
    timers.Advance(3000);
    EXPECT_EQ(s->refCount, 1);
    EXPECT_FALSE(DSound().buffer(id).released);
    // ReleaseSound returns the references left, and reaching 0 frees the buffer.
    EXPECT_EQ(ReleaseSound(s), 0);
    EXPECT_TRUE(DSound().buffer(id).released);
}

TEST_F(SoundDevice, FadeMovesInHundredStepsAndEndsOnTheTarget) {
    ASSERT_EQ(DirectSound::Create(TestWindow(), nullptr), S_OK);
    struct Case {
        int from, to, ms;
        // From 0 to -10000 a tick moves 100. From -100 to -150 it moves only half a unit, so the
        // volume still reads -100 after one tick. From -5000 to 0 it rises by 50, to -4950.
        int after_one;  // volume after the first tick
    } cases[] = {{0, -10000, 1000, -100}, {-100, -150, 1000, -100}, {-5000, 0, 500, -4950}};
    for (auto& c : cases) {
        DSSound* s = Make();
        // A cap of 0 is the top of the scale, so it cannot hold the faded volume down.
        s->volumeCap = 0;
        s->SetVolume(c.from);
        int id = LastBuffer();
        s->Fade(c.to, c.ms);
        EXPECT_EQ(timers.Period(s->timer()), UINT(c.ms / 100));
        timers.Advance(c.ms / 100);
        EXPECT_EQ(s->volume, c.after_one);
        // This makes 99 ticks in all, one before the end: the first case stands at -9900 and the
        // last at -50.
        timers.Advance(c.ms / 100 * 98);
        EXPECT_NE(s->volume, c.to);
        // The hundredth tick lands exactly on the target and also stops the timer.
        timers.Advance(c.ms / 100);
        EXPECT_EQ(s->volume, c.to);
        EXPECT_EQ(DSound().buffer(id).volume, c.to);
        EXPECT_FALSE(timers.Has(s->timer()));
        DeleteSound(s);
    }
}

TEST_F(SoundDevice, PlayTimeAndLength) {
    ASSERT_EQ(DirectSound::Create(TestWindow(), nullptr), S_OK);
    DSSound* s = Make(32000);  // 2 s
    double t = 0;
    EXPECT_EQ(s->GetPlayTime(&t), DS_OK);
    // Before playback the whole length is reported; while playing, the time that remains, so 0.5 s
    // in gives 1.5.
    EXPECT_DOUBLE_EQ(t, 2.0);
    s->Play(0);
    timers.Advance(500);
    EXPECT_EQ(s->GetPlayTime(&t), DS_OK);
    EXPECT_DOUBLE_EQ(t, 1.5);
    s->Play(DSBPLAY_LOOPING);
    s->GetPlayTime(&t);
    EXPECT_TRUE(std::isinf(t));
    DWORD play = 0, write = 0;
    s->GetCurrentPosition(&play, &write);
    // 0.5 s at 16000 bytes a second. The second Play did not rewind the cursor.
    EXPECT_EQ(play, 8000u);
    // A scripted cursor takes the place of the one worked out from the clock.
    DSound().ScriptCursor(LastBuffer(), 1234, 2000);
    s->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 1234u);
    EXPECT_EQ(write, 2000u);
    DeleteSound(s);
}

TEST_F(SoundDevice, NamesAndASecondDeviceDestroyEverySound) {
    ASSERT_EQ(DirectSound::Create(TestWindow(), nullptr), S_OK);
    DSSound* a = Make();
    a->SetName("bgm");
    EXPECT_EQ(g_directSound->FindSound("bgm"), a);
    // Names are matched with regard to case.
    EXPECT_EQ(g_directSound->FindSound("BGM"), nullptr);
    Make();
    EXPECT_TRUE(g_directSound->MoveToFront(a));
    EXPECT_EQ(g_directSound->sounds.front(), a);
    // Taken before the second Create, which adds buffers of its own. Ids 1 to this count cover the
    // first device's primary buffer as well as its sounds, and a is dangling once they are
    // destroyed.
    int firstBuffers = LastBuffer();
    ASSERT_EQ(DirectSound::Create(TestWindow(), nullptr), S_OK);
    for (int i = 1; i <= firstBuffers; ++i) EXPECT_TRUE(DSound().buffer(i).released) << i;
    EXPECT_TRUE(g_directSound->sounds.empty());
}

TEST_F(SoundDevice, PlaySoundFromAFile) {
    ASSERT_EQ(DirectSound::Create(TestWindow(), nullptr), S_OK);
    platform::fake::Files().WriteFile("\\game\\se.wav", MakeWave(1, 8000, 16, std::string(800, '\x01')));
    // No pointer is asked for, so no caller can release the sound and it must free itself. Its 800
    // bytes last 0.05 s, well within the 2 s advanced below.
    EXPECT_EQ(DS_PlaySound(resource_path_t::program_built("\\game\\se.wav"), -2000, nullptr, DSBCAPS_CTRLVOLUME, 1), S_OK);
    auto b = DSound().buffer(LastBuffer());
    EXPECT_EQ(b.volume, -2000);
    EXPECT_TRUE(b.playing);
    EXPECT_EQ(b.size, 800u);
    timers.Advance(2000);
    EXPECT_TRUE(DSound().buffer(LastBuffer()).released);
    EXPECT_EQ(DS_PlaySound(resource_path_t::program_built("\\game\\missing.wav"), 0, nullptr, DSBCAPS_CTRLVOLUME, 1), E_FAIL);
    // The log shows the path with forward slashes.
    EXPECT_NE(ReadLog().find("DirectSound::CreateWaveBuffer: E_FAIL \"/game/missing.wav\""), std::string::npos);
}

TEST(SoundVolumes, Conversions) {
    EXPECT_EQ(LinearToMillibel(0.5), -999);
    // Zero and negative input give the floor of -10000, and input above 1 gives 0. Halving costs
    // about 1000, so 1e-9, some thirty halvings, would fall far below the floor and is clamped.
    EXPECT_EQ(LinearToMillibel(0.0), -10000);
    EXPECT_EQ(LinearToMillibel(-1.0), -10000);
    EXPECT_EQ(LinearToMillibel(1.5), 0);
    EXPECT_EQ(LinearToMillibel(1e-9), -10000);
    EXPECT_NEAR(MillibelToLinear(-999), 0.5, 0.0005);
    EXPECT_EQ(MillibelToLinear(-10000), 0.0);
    EXPECT_EQ(MillibelToLinear(5), 1.0);
    // The size of a pan equals LinearToMillibel(1 - |pan|) and its sign gives the side: 0.5 leaves
    // 0.5, which is 999 in size.
    EXPECT_EQ(LinearToPan(0), 0);
    EXPECT_EQ(LinearToPan(-1), -10000);
    EXPECT_EQ(LinearToPan(1), 10000);
    EXPECT_EQ(LinearToPan(-0.5), -999);
    EXPECT_EQ(LinearToPan(0.5), 999);
}

}  // namespace
