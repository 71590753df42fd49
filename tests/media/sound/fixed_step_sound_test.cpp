// The OpenAL backend on the fixed step of a scripted run: a device plays on
// the game's clock, so a sound is reported playing (and its cursor moves)
// only as the frames shown cover its length, however long the wall clock
// waits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "foundation/system/state_reset.h"
#include "platform/dsound/dsound.h"
#include "platform/fake/install.h"
#include "platform/win32/debug.h"
#include "platform/win32/time.h"

namespace fixedstepsound {

constexpr int kRate = 44100;

class FixedStepSound : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetDebugOutputEnabled(false);
        platform::fake::Install(platform::fake::kAll & ~platform::fake::kDSound);
        foundation::reset_all_state();
        win::SetFixedStep(60);
        // The test programs run with OpenAL's silent null device: a device exists.
        ASSERT_EQ(win::DirectSoundCreate8(nullptr, &device_, nullptr), DS_OK);
        ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    }
    void TearDown() override {
        if (buffer_) buffer_->Release();
        if (device_) device_->Release();
        platform::fake::Uninstall();
        foundation::reset_all_state();
        win::SetDebugOutputEnabled(true);
    }
    // A one-shot mono 16-bit buffer of `frames` samples of a quiet tone.
    void MakeBuffer(int frames) {
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, kRate, DWORD(kRate * 2), 2, 16, 0};
        DSBUFFERDESC d;
        d.dwFlags = win::DSBCAPS_CTRLVOLUME;
        d.dwBufferBytes = DWORD(frames * 2);
        d.lpwfxFormat = &f;
        ASSERT_EQ(device_->CreateSoundBuffer(&d, &buffer_, nullptr), DS_OK);
        void *p1, *p2;
        DWORD b1, b2;
        ASSERT_EQ(buffer_->Lock(0, 0, &p1, &b1, &p2, &b2, win::DSBLOCK_ENTIREBUFFER), DS_OK);
        std::vector<int16_t> samples(size_t(frames), 0);
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i % 100 < 50 ? 1000 : -1000);
        std::memcpy(p1, samples.data(), b1);
        ASSERT_EQ(buffer_->Unlock(p1, b1, p2, b2), DS_OK);
    }
    bool Playing() {
        DWORD status = 0;
        EXPECT_EQ(buffer_->GetStatus(&status), DS_OK);
        return (status & win::DSBSTATUS_PLAYING) != 0;
    }
    DWORD PlayCursor() {
        DWORD play = 0;
        EXPECT_EQ(buffer_->GetCurrentPosition(&play, nullptr), DS_OK);
        return play;
    }
    IDirectSound8* device_ = nullptr;
    IDirectSoundBuffer* buffer_ = nullptr;
};

TEST_F(FixedStepSound, ASoundPlaysForItsLengthInFramesWhateverTheWallTime) {
    MakeBuffer(kRate / 10);  // 0.1 s: six frames of 1/60 s and a part of the seventh
    ASSERT_EQ(buffer_->Play(0, 0, 0), DS_OK);
    EXPECT_TRUE(Playing());
    // Three times its length on the wall clock, no frame shown: it has not moved.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Playing());
    EXPECT_EQ(PlayCursor(), 0u);
    // Five frames: 5 x 735 samples played, of 4410.
    for (int i = 0; i < 5; ++i) win::AdvanceFixedStep();
    EXPECT_TRUE(Playing());
    EXPECT_NEAR(double(PlayCursor()), 5 * 735 * 2, 64);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(Playing());
    // The sixth frame ends at 4410 samples, its very end; the seventh is past it.
    win::AdvanceFixedStep();
    win::AdvanceFixedStep();
    EXPECT_FALSE(Playing());
}

}  // namespace fixedstepsound
