// The DirectSound-shaped layer itself (over the fake): argument checks, Lock
// regions across the end of the ring, result names, the cursor on the clock.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

using platform::fake::DSound;

// Holds one device and at most one buffer at a time. The cooperative level is left unset, so each
// test must set it before it can create a buffer.
class DSoundLayer : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        ASSERT_EQ(DirectSoundCreate8(nullptr, &device_, nullptr), DS_OK);
    }
    void TearDown() override {
        if (buffer_) buffer_->Release();
        device_->Release();
        FakePlatformTest::TearDown();
    }
    // The average byte rate stays 0, so timing has to come from the sample rate and block size. A
    // new buffer overwrites buffer_, so release the old one first.
    HRESULT Create(DWORD bytes, WORD channels = 2, WORD bits = 16, DWORD flags = DSBCAPS_CTRLVOLUME) {
        WAVEFORMATEX f{WAVE_FORMAT_PCM, channels, 8000, 0, WORD(channels * bits / 8), bits, 0};
        DSBUFFERDESC d;
        d.dwFlags = flags;
        d.dwBufferBytes = bytes;
        d.lpwfxFormat = &f;
        return device_->CreateSoundBuffer(&d, &buffer_, nullptr);
    }
    IDirectSound8* device_ = nullptr;
    IDirectSoundBuffer* buffer_ = nullptr;
};

TEST_F(DSoundLayer, CreationChecks) {
    // Must run before SetCooperativeLevel, since the same request succeeds afterwards.
    EXPECT_EQ(Create(100), DSERR_PRIOLEVELNEEDED);  // no cooperative level yet
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    struct Case {
        DWORD bytes;
        WORD channels, bits;
        HRESULT hr;
    } cases[] = {{100, 2, 16, DS_OK}, {0, 2, 16, DSERR_INVALIDPARAM}, {100, 6, 16, DSERR_BADFORMAT},
                 {100, 2, 24, DSERR_BADFORMAT}, {100, 1, 8, DS_OK}};
    for (auto& c : cases) {
        EXPECT_EQ(Create(c.bytes, c.channels, c.bits), c.hr) << c.bytes << " " << c.channels << " " << c.bits;
        // Clearing the pointer after the release keeps TearDown from releasing the buffer again.
        if (buffer_) buffer_->Release();
        buffer_ = nullptr;
    }
    EXPECT_STREQ(ResultName(DSERR_NODRIVER), "DSERR_NODRIVER");
    EXPECT_STREQ(ResultName(DSERR_BUFFERLOST), "DSERR_BUFFERLOST");
    EXPECT_STREQ(ResultName(DSERR_CONTROLUNAVAIL), "DSERR_CONTROLUNAVAIL");
}

TEST_F(DSoundLayer, LockGivesTwoRegionsAcrossTheEnd) {
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    ASSERT_EQ(Create(100), DS_OK);
    void *p1, *p2;
    DWORD b1, b2;
    // 40 bytes from offset 80 in a ring of 100: bytes 80 to 99 form the first region, and the
    // other 20 wrap round to bytes 0 to 19.
    ASSERT_EQ(buffer_->Lock(80, 40, &p1, &b1, &p2, &b2, 0), DS_OK);
    EXPECT_EQ(b1, 20u);
    EXPECT_EQ(b2, 20u);
    std::memset(p1, 'a', b1);
    std::memset(p2, 'b', b2);
    ASSERT_EQ(buffer_->Unlock(p1, b1, p2, b2), DS_OK);
    // The recorded Unlock joins both regions in the order they were locked, not in the order they
    // lie in the buffer.
    auto e = DSound().events().back();
    EXPECT_EQ(e.call, "Unlock");
    EXPECT_EQ(e.bytes, std::string(20, 'a') + std::string(20, 'b'));
    auto contents = DSound().buffer(1).contents;
    EXPECT_EQ(contents[0], 'b');
    EXPECT_EQ(contents[99], 'a');
    // Offset 100 is one past the last byte, and 101 bytes are more than the ring holds.
    EXPECT_EQ(buffer_->Lock(100, 4, &p1, &b1, &p2, &b2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer_->Lock(0, 101, &p1, &b1, &p2, &b2, 0), DSERR_INVALIDPARAM);
    char outside[4];
    // This pointer did not come from a Lock of the buffer.
    EXPECT_EQ(buffer_->Unlock(outside, 4, nullptr, 0), DSERR_INVALIDPARAM);
    DSound().FailLock(1);
    EXPECT_EQ(buffer_->Lock(0, 4, &p1, &b1, &p2, &b2, 0), DSERR_BUFFERLOST);
}

TEST_F(DSoundLayer, CursorFollowsTheClockAndScripts) {
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    ASSERT_EQ(Create(32000, 2, 16, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY), DS_OK);  // 1 s
    buffer_->Play(0, 0, 0);
    platform::fake::Clock().AdvanceSeconds(0.25);
    DWORD play = 0, status = 0;
    buffer_->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 8000u);
    // 16000 Hz at 4 bytes a frame is 64000 bytes a second, so the next 0.25 s adds 16000 to the
    // 8000 already played. The total of 24000 also shows that Stop and Play keep the position.
    buffer_->SetFrequency(16000);  // twice as fast from here
    buffer_->Stop();
    buffer_->Play(0, 0, 0);
    platform::fake::Clock().AdvanceSeconds(0.25);
    buffer_->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 24000u);
    // Only 8000 bytes, or 0.125 s, were left.
    platform::fake::Clock().AdvanceSeconds(1);
    buffer_->GetStatus(&status);
    EXPECT_EQ(status, 0u);  // played to its end
    // The scripted status wins even though the buffer has ended.
    DSound().ScriptStatus(1, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    buffer_->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // The buffer was created without pan control. It does have volume control, so the next call
    // fails for its value, one below the minimum of -10000.
    EXPECT_EQ(buffer_->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(buffer_->SetVolume(-10001), DSERR_INVALIDPARAM);
}

}  // namespace
