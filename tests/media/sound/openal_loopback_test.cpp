// The OpenAL backend read back through a loopback device: time advances only
// as samples are rendered, so every check is on the mixed output itself.
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "media/sound/direct_sound.h"
#include "media/sound/music.h"
#include "platform/dsound/real/openal_loopback.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/virtual_clock.h"
#include "tests/support/fake_platform.h"
#include "tests/support/resident_memory.h"
#include "tests/support/run_command.h"
#include "tests/media/sound/fixtures.h"

namespace {

using namespace soundtest;
using testsupport::PassesInChild;
namespace loopback = win::backend::openal_loopback;

constexpr int kRate = 44100;

std::vector<float> Render(int frames) {
    std::vector<float> out(size_t(frames) * 2);
    EXPECT_TRUE(loopback::Render(out.data(), frames));
    return out;
}

// Peak of the left channel from frame `from` on.
float Peak(const std::vector<float>& s, size_t from = 0) {
    float p = 0;
    for (size_t i = from * 2; i < s.size(); i += 2) p = std::max(p, std::fabs(s[i]));
    return p;
}

// A click: the largest second difference of the left channel from frame
// `from` on. A sine of amplitude a at w radians a frame never exceeds a w^2.
float MaxBend(const std::vector<float>& s, size_t from, size_t* at) {
    float m = 0;
    for (size_t i = from * 2 + 2; i + 2 < s.size(); i += 2) {
        float d = std::fabs(s[i + 2] - 2 * s[i] + s[i - 2]);
        if (d > m) {
            m = d;
            *at = i / 2;
        }
    }
    return m;
}

// A tone of hz at peak from frame 441 on: no click (no bend sharper than the
// sine's own) and no gap (no 441-frame stretch below 90% of the peak).
void ExpectSteadyTone(const std::vector<float>& out, double hz, float peak) {
    const float w = float(2 * M_PI * hz / kRate);
    size_t at = 0;
    EXPECT_LT(MaxBend(out, 441, &at), 2 * peak * w * w + 1e-3f) << "click at frame " << at;
    for (size_t w = 441; w + 441 <= out.size() / 2; w += 441) {
        float p = 0;
        for (size_t i = w; i < w + 441; ++i) p = std::max(p, std::fabs(out[2 * i]));
        ASSERT_GT(p, peak * 0.9f) << "gap at frame " << w;
    }
}

// A buffer of 16-bit samples at kRate on `device`, filled with `samples`.
IDirectSoundBuffer* FilledBuffer(IDirectSound8* device, const std::vector<int16_t>& samples, WORD channels,
                                 DWORD flags = DSBCAPS_CTRLVOLUME) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, kRate, DWORD(kRate * 2 * channels), WORD(2 * channels), 16, 0};
    DSBUFFERDESC d;
    d.dwFlags = flags;
    d.dwBufferBytes = DWORD(samples.size() * 2);
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    if (!b) return nullptr;
    void *p1, *p2;
    DWORD b1, b2;
    EXPECT_EQ(b->Lock(0, 0, &p1, &b1, &p2, &b2, DSBLOCK_ENTIREBUFFER), DS_OK);
    std::memcpy(p1, samples.data(), b1);
    EXPECT_EQ(b->Unlock(p1, b1, p2, b2), DS_OK);
    return b;
}

class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetDebugOutputEnabled(false);
        platform::fake::Install(platform::fake::kAll & ~platform::fake::kDSound);
        foundation::reset_all_state();
        loopback::Enable(true, kRate);
        ASSERT_EQ(win::DirectSoundCreate8(nullptr, &device_, nullptr), DS_OK);
        ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override {
        if (device_) device_->Release();
        loopback::Enable(false);
        platform::fake::Uninstall();
        foundation::reset_all_state();
        win::SetDebugOutputEnabled(true);
    }
    IDirectSoundBuffer* Buffer(const std::vector<int16_t>& samples, WORD channels, DWORD flags = DSBCAPS_CTRLVOLUME) {
        return FilledBuffer(device_, samples, channels, flags);
    }
    DWORD Position(IDirectSoundBuffer* b) {
        DWORD play = 0, write = 0;
        b->GetCurrentPosition(&play, &write);
        return play;
    }
    IDirectSound8* device_ = nullptr;
};

TEST_F(Loopback, VolumeIsTenToTheMillibelOver2000AndMinus10000IsSilent) {
    auto b = Buffer(Sine(1000, kRate, kRate, 1, 0.5), 1);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    float full = Peak(Render(4410), 441);
    ASSERT_GT(full, 0.1f);
    b->SetVolume(-600);
    float quieter = Peak(Render(4410), 441);
    EXPECT_NEAR(quieter / full, std::pow(10.0, -600.0 / 2000.0), 0.01);
    b->SetVolume(-10000);
    auto silent = Render(4410);
    EXPECT_EQ(Peak(silent, 1024), 0.0f);
    LONG v = 0;
    b->GetVolume(&v);
    EXPECT_EQ(v, -10000);
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(0), DSERR_CONTROLUNAVAIL);
    b->Release();
}

TEST_F(Loopback, PanMovesMonoAndStereoSoundsToOneSide) {
    for (WORD channels : {WORD(1), WORD(2)}) {
        for (LONG pan : {DSBPAN_RIGHT, DSBPAN_LEFT}) {
            auto b = Buffer(Sine(1000, kRate, kRate, channels, 0.5), channels, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
            b->SetPan(pan);
            b->Play(0, 0, DSBPLAY_LOOPING);
            auto s = Render(4410);
            float left = 0, right = 0;
            for (size_t i = 882; i < s.size(); i += 2) {
                left = std::max(left, std::fabs(s[i]));
                right = std::max(right, std::fabs(s[i + 1]));
            }
            float near = pan > 0 ? right : left, far = pan > 0 ? left : right;
            EXPECT_GT(near, 0.1f) << channels << " channels, pan " << pan;
            EXPECT_LT(far, near * 0.2f) << channels << " channels, pan " << pan;
            b->Release();
        }
    }
}

TEST_F(Loopback, PlayWhilePlayingDoesNotRestartAndStopKeepsThePosition) {
    auto b = Buffer(Sine(441, kRate, kRate, 1, 0.5), 1);
    b->Play(0, 0, 0);
    Render(4410);
    DWORD p1 = Position(b);
    EXPECT_EQ(p1, 8820u);
    b->Play(0, 0, 0);  // again: no restart
    Render(4410);
    EXPECT_EQ(Position(b), 17640u);
    b->Stop();
    DWORD status = 1;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    auto quiet = Render(4410);
    EXPECT_EQ(Peak(quiet, 512), 0.0f);
    EXPECT_EQ(Position(b), 17640u);
    b->Play(0, 0, 0);  // resumes where it stopped
    Render(441);
    EXPECT_EQ(Position(b), 17640u + 882);
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    // Played once to its end: not playing any more.
    Render(kRate);
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    b->Release();
}

TEST_F(Loopback, SetCurrentPositionMovesThePlayCursor) {
    auto b = Buffer(Sine(441, kRate, kRate, 1, 0.5), 1);
    EXPECT_EQ(b->SetCurrentPosition(8821), DS_OK);  // down to a whole frame
    EXPECT_EQ(Position(b), 8820u);
    b->Play(0, 0, DSBPLAY_LOOPING);
    Render(441);
    EXPECT_EQ(Position(b), 8820u + 882);
    EXPECT_EQ(b->SetCurrentPosition(2 * kRate - 2), DS_OK);  // while playing: the last frame
    Render(2);
    EXPECT_EQ(Position(b), 2u);  // and around the loop
    EXPECT_EQ(b->SetCurrentPosition(2 * kRate), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(Loopback, RingStreamingAcrossRefills) {
    // A 0.25 s looping ring refilled behind its play cursor with a continuing
    // sine: the output is that sine without gaps or jumps.
    const int ring = 11025;
    const double hz = 441;
    auto b = Buffer(Sine(hz, kRate, ring, 1, 0.5), 1);
    b->Play(0, 0, DSBPLAY_LOOPING);
    int written = ring;  // frames of the sine written so far
    DWORD writeCursor = 0;
    std::vector<float> out;
    for (int step = 0; step < 40; ++step) {
        auto part = Render(2205);  // 50 ms
        out.insert(out.end(), part.begin(), part.end());
        DWORD play = Position(b);
        DWORD free = (play + DWORD(ring * 2) - writeCursor) % DWORD(ring * 2);
        if (free == 0) continue;
        void *p1, *p2;
        DWORD b1, b2;
        ASSERT_EQ(b->Lock(writeCursor, free, &p1, &b1, &p2, &b2, 0), DS_OK);
        auto more = Sine(hz, kRate, written + int(free / 2), 1, 0.5);
        std::memcpy(p1, more.data() + written, b1);
        if (p2) std::memcpy(p2, more.data() + written + b1 / 2, b2);
        b->Unlock(p1, b1, p2, b2);
        written += int(free / 2);
        writeCursor = play;
    }
    float peak = Peak(out, 441);
    ASSERT_NO_FATAL_FAILURE(ExpectSteadyTone(out, hz, peak));
    b->Release();
}

// A playing buffer that a write turns into a stream stops its source and
// starts it again at once: no underrun. A stream that really runs dry (its
// queued sound played out before it was fed) is said once, as information.
TEST_F(Loopback, AStreamsOwnRestartIsNoUnderrunAndOneThatRanDryIsInformation) {
    foundation::reset_state("foundation.log");
    set_logging_enabled(1);
    platform::fake::Files().WriteFile(get_log_path(), "");
    auto b = Buffer(Sine(441, kRate, kRate / 2, 1, 0.5), 1);  // 0.5 s
    b->Play(0, 0, DSBPLAY_LOOPING);
    Render(4410);
    void *p1, *p2;
    DWORD b1, b2;
    ASSERT_EQ(b->Lock(0, 4410, &p1, &b1, &p2, &b2, 0), DS_OK);  // streams from here on
    b->Unlock(p1, b1, p2, b2);
    Render(441);
    ASSERT_EQ(b->Lock(0, 4410, &p1, &b1, &p2, &b2, 0), DS_OK);
    b->Unlock(p1, b1, p2, b2);
    std::string log = testsupport::LogText();
    EXPECT_EQ(log.find("DirectSound:"), std::string::npos) << log;
    // Two seconds rendered at once, without the pumping of Render: the queue
    // (a few tenths of a second) plays out before any refill, as on a
    // machine too busy to feed it.
    ALCdevice* device = alcGetContextsDevice(alcGetCurrentContext());
    ASSERT_NE(device, nullptr);
    auto render_unfed = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device, "alcRenderSamplesSOFT"));
    ASSERT_NE(render_unfed, nullptr);
    const std::string told =
        "DirectSound: information: a stream ran dry (the machine did not feed it in time); it plays on\n";
    std::vector<float> unfed(size_t(2 * kRate) * 2);
    for (int i = 0; i < 10 && log.find(told) == std::string::npos; ++i) {
        render_unfed(device, unfed.data(), 2 * kRate);
        ASSERT_EQ(b->Lock(0, 4410, &p1, &b1, &p2, &b2, 0), DS_OK);  // feeds it
        b->Unlock(p1, b1, p2, b2);
        log = testsupport::LogText();
    }
    EXPECT_NE(log.find(told), std::string::npos) << log;
    EXPECT_EQ(log.find(told), log.rfind(told)) << "once";
    // It plays on.
    EXPECT_GT(Peak(Render(4410)), 0.1f);
    b->Release();
}

TEST_F(Loopback, AOnceBufferWrittenWhilePlayingStopsAtItsEnd) {
    auto b = Buffer(Sine(441, kRate, kRate / 2, 1, 0.5), 1);  // 0.5 s
    b->Play(0, 0, 0);
    Render(4410);
    // Rewrite the part already played: the buffer now streams from its ring.
    void *p1, *p2;
    DWORD b1, b2;
    ASSERT_EQ(b->Lock(0, 8820, &p1, &b1, &p2, &b2, 0), DS_OK);
    std::memset(p1, 0, b1);
    b->Unlock(p1, b1, p2, b2);
    EXPECT_EQ(Position(b), 8820u);
    auto rest = Render(kRate / 2);
    DWORD status = 1;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u);
    EXPECT_GT(Peak(std::vector<float>(rest.begin(), rest.begin() + 2 * 4410)), 0.1f);
    EXPECT_EQ(Peak(std::vector<float>(rest.end() - 2 * 4410, rest.end())), 0.0f);
    EXPECT_EQ(Position(b), 0u);
    b->Release();
}

// The warning sound: MessageBeep returns at once, the tone sounds for about
// 120 ms on the open device and then it is quiet again; a burst of beeps
// sounds at most four at a time and none outlives the device.
TEST_F(Loopback, MessageBeepSoundsAShortToneOnTheOpenDevice) {
    EXPECT_EQ(Peak(Render(441)), 0.0f);
    EXPECT_EQ(win::MessageBeep(MB_ICONHAND), TRUE);
    const auto tone = Render(kRate / 10);  // 100 ms
    EXPECT_GT(Peak(tone), 0.1f);
    EXPECT_LT(Peak(tone), 1.0f);
    Render(kRate / 10);
    EXPECT_EQ(Peak(Render(4410)), 0.0f) << "the tone has ended";
    for (int i = 0; i < 10; ++i) win::MessageBeep(0);
    const auto burst = Render(4410);
    EXPECT_GT(Peak(burst), 0.1f);
    EXPECT_LE(Peak(burst), 4 * Peak(tone) + 1e-3f);
    device_->Release();
    device_ = nullptr;
    EXPECT_EQ(win::MessageBeep(MB_ICONHAND), TRUE) << "no device: nothing to hear, nothing goes wrong";
}

class LoopbackEngine : public Loopback {
protected:
    void SetUp() override {
        Loopback::SetUp();
        testsupport::MakeUserFolder();
        static char w;
        ASSERT_EQ(DirectSound::Create(reinterpret_cast<HWND>(&w), nullptr), S_OK);
    }
    void TearDown() override {
        Music_Destroy();
        DirectSound::Destroy();
        Loopback::TearDown();
    }
};

TEST_F(LoopbackEngine, AFadeEndsSilent) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, kRate, kRate * 2, 2, 16, 0};
    auto pcm = Sine(1000, kRate, kRate, 1, 0.5);
    DSSound* s = nullptr;
    ASSERT_EQ(g_directSound->CreateBuffer(&s, 0, &f, pcm.data(), DWORD(pcm.size() * 2)), S_OK);
    s->Play(DSBPLAY_LOOPING);
    TestTimers timers;
    std::vector<float> out;
    int64_t rendered = 0;
    timers.on_tick = [&](int64_t now) {
        auto part = Render(int((now - rendered) * kRate / 1000));
        out.insert(out.end(), part.begin(), part.end());
        rendered = now;
    };
    s->Fade(-10000, 1000);
    timers.Advance(1000);
    EXPECT_EQ(s->volume, -10000);
    auto after = Render(4410);
    EXPECT_EQ(Peak(after, 1024), 0.0f);
    ASSERT_GE(out.size(), size_t(kRate) * 2 - 4);
    std::vector<float> first(out.begin(), out.begin() + 2 * 4410), last(out.end() - 2 * 4410, out.end());
    EXPECT_GT(Peak(first), 10 * Peak(last));
    DeleteSound(s);
}

TEST_F(LoopbackEngine, MusicIntroJoinsTheLoopWithoutAGapOrClick) {
    // A 441 Hz sine: the intro holds 132 whole periods, the loop 441, so intro +
    // loop + loop ... is one continuous sine.
    const double hz = 441;
    platform::fake::Files().WriteFile("\\game\\music\\bgm05a.wav",
                                      MakeWave(2, kRate, 16, Pcm16(Sine(hz, kRate, 13200, 2, 0.5))));
    platform::fake::Files().WriteFile("\\game\\music\\bgm05b.wav",
                                      MakeWave(2, kRate, 16, Pcm16(Sine(hz, kRate, 44100, 2, 0.5))));
    std::mutex m;
    std::vector<float> out;
    int64_t rendered = platform::fake::Clock().MonotonicNs();
    std::atomic<bool> on{true};
    // The streaming thread sleeps 100 ms between refills: render that much.
    int listener = platform::fake::Clock().AddListener([&](int64_t now) {
        if (!on) return;
        std::lock_guard<std::mutex> l(m);
        int frames = int((now - rendered) / 1000000 * kRate / 1000);
        rendered = now;
        if (frames <= 0 || out.size() >= size_t(kRate) * 2 * 4) return;
        std::vector<float> part(size_t(frames) * 2);
        loopback::Render(part.data(), frames);
        out.insert(out.end(), part.begin(), part.end());
    });
    ASSERT_TRUE(Music_Create(nullptr, 1));
    Music_Play(0, "\\game\\music\\bgm05a.wav", 2, true);
    for (int i = 0; i < 20000; ++i) {
        {
            std::lock_guard<std::mutex> l(m);
            if (out.size() >= size_t(kRate) * 2 * 4) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    on = false;
    Music_Stop();
    platform::fake::Clock().RemoveListener(listener);
    ASSERT_GE(out.size(), size_t(kRate) * 2 * 4);  // 4 s: past the intro, two loop joins and the ring wrap
    float peak = Peak(out, 441);
    ASSERT_GT(peak, 0.1f);
    ASSERT_NO_FATAL_FAILURE(ExpectSteadyTone(out, hz, peak));
}

// OpenAL's silent null device (what tests and headless runs get): the whole
// engine path runs, with the device's pump thread, and shuts down cleanly;
// the same with the device opened ahead in the background (the start-up's
// way), and again once that device was taken.
class RealNullDevice : public ::testing::TestWithParam<bool> {};

TEST_P(RealNullDevice, EnginePathRunsSilently) {
    win::SetDebugOutputEnabled(false);
    platform::fake::Install(platform::fake::kAll & ~platform::fake::kDSound);
    testsupport::MakeUserFolder();
    static char w;
    if (GetParam()) DirectSound::Prepare();
    HRESULT hr = DirectSound::Create(reinterpret_cast<HWND>(&w), nullptr);
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    if (drivers && std::string(drivers) == "null") {
        EXPECT_EQ(hr, S_OK);  // tests run with it
    }
    if (hr == S_OK) {
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
        auto pcm = Sine(441, kRate, kRate, 2, 0.5);
        DSSound* s = nullptr;
        ASSERT_EQ(g_directSound->CreateBuffer(&s, DSBCAPS_CTRLPAN, &f, pcm.data(), DWORD(pcm.size() * 2)), S_OK);
        // The device mixes as DirectSound does, clipping beyond full scale:
        // OpenAL's output limiter (its default for integer output) is off.
        ALCcontext* ctx = alcGetCurrentContext();
        ASSERT_NE(ctx, nullptr);
        ALCint limiter = -1;
        alcGetIntegerv(alcGetContextsDevice(ctx), ALC_OUTPUT_LIMITER_SOFT, 1, &limiter);
        EXPECT_EQ(limiter, ALC_FALSE);
        s->Play(DSBPLAY_LOOPING);
        s->buffer->SetPan(-5000);
        DWORD status = 0;
        s->buffer->GetStatus(&status);
        EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
        void *p1, *p2;
        DWORD b1, b2;
        ASSERT_EQ(s->buffer->Lock(0, 4000, &p1, &b1, &p2, &b2, 0), DS_OK);  // streams from here on
        s->buffer->Unlock(p1, b1, p2, b2);
        s->buffer->Stop();
        s->buffer->GetStatus(&status);
        EXPECT_EQ(status, 0u);
        ReleaseSound(s);
    }
    DirectSound::Destroy();
    platform::fake::Uninstall();
    win::SetDebugOutputEnabled(true);
}

INSTANTIATE_TEST_SUITE_P(OpenedAhead, RealNullDevice, ::testing::Values(false, true, true));

// The "no sound device" path: OpenAL without drivers gives DSERR_NODRIVER.
// Run in a child process, since OpenAL reads its drivers once per process.
TEST(LoopbackNoDevice, NoDriversMeansNoDevice) {
    if (std::getenv("ORVEN4_SOUND_NODEVICE_CHILD")) {
        IDirectSound8* d = nullptr;
        const bool none = win::DirectSoundCreate8(nullptr, &d, nullptr) == DSERR_NODRIVER && !d;
        // Without a device the warning sound is silent.
        std::exit(none && win::MessageBeep(MB_ICONHAND) ? 0 : 1);
    }
    EXPECT_TRUE(PassesInChild("LoopbackNoDevice.NoDriversMeansNoDevice",
                              {"ALSOFT_DRIVERS=none", "ORVEN4_SOUND_NODEVICE_CHILD=1"}));
}

long RssAnonKiB() {
    FILE* f = std::fopen("/proc/self/status", "r");
    long kib = -1;
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "RssAnon:", 8) == 0) kib = std::strtol(line + 8, nullptr, 10);
    if (f) std::fclose(f);
    return kib;
}

// OpenAL clears 7.4 MiB for a context's 256 voices; the pages no voice has
// used yet are given back, so a new device costs little memory, and sounds
// played on many voices at once still mix in full. Run in a fresh child, where
// the context's block is new memory rather than pages the allocator kept.
TEST(LoopbackMemory, UnusedVoicesCostNoMemoryAndManySoundsStillMix) {
    if (!std::getenv("ORVEN4_SOUND_MEMORY_CHILD")) {
        EXPECT_TRUE(PassesInChild("LoopbackMemory.*", {"ORVEN4_SOUND_MEMORY_CHILD=1"}));
        return;
    }
    win::SetDebugOutputEnabled(false);
    platform::fake::Install(platform::fake::kAll & ~platform::fake::kDSound);
    loopback::Enable(true, kRate);
    const long before = RssAnonKiB();
    IDirectSound8* device = nullptr;
    ASSERT_EQ(win::DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    const long grown = RssAnonKiB() - before;
    std::fprintf(stderr, "a new sound device: %ld KiB more anonymous memory\n", grown);
    // 1.1 MiB here (2.3 with AddressSanitizer's shadow of the cleared block),
    // 7.5 (8.5) when every voice's pages stay.
    if (testsupport::kResidentMemoryMeasured) {
        EXPECT_LT(grown, 4 * 1024);
    }
    ASSERT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);

    // One quiet tone, then 40 of them started together: 40 times its peak.
    const std::vector<int16_t> tone = Sine(1000, kRate, kRate, 1, 0.02);
    auto play = [&](size_t count) {
        std::vector<IDirectSoundBuffer*> buffers;
        for (size_t i = 0; i < count; ++i) buffers.push_back(FilledBuffer(device, tone, 1));
        for (IDirectSoundBuffer* b : buffers)
            if (b) b->Play(0, 0, 0);
        const float peak = Peak(Render(4410), 441);
        for (IDirectSoundBuffer* b : buffers)
            if (b) b->Release();
        return peak;
    };
    const float one = play(1);
    ASSERT_GT(one, 0.005f);
    EXPECT_NEAR(play(40) / one, 40.0f, 0.4f);
    device->Release();
    loopback::Enable(false);
    platform::fake::Uninstall();
}

}  // namespace
