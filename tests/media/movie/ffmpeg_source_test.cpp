// The FFmpeg movie source on clips made by the test: pictures decoded to
// BGRA when the clock reaches them (the sound buffer's cursor on the virtual
// clock), the end event, rewinding, damaged and missing files, and the
// paths without sound. The file is read through the (fake) file layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/dsound/fake/fake_dsound.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/windows.h"
#include "tests/media/movie/clip_maker.h"
#include "tests/support/fake_application.h"

namespace {

using movietest::ClipSpec;
using movietest::MakeClip;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
const char* kClip = "\\game\\movie\\clip.avi";

bool Near(uint32_t rgb, const uint8_t* bgra, int tol = 12) {
    const int want[3] = {int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)};
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(bgra[i]) - want[i]) > tol) return false;
    return true;
}

class FfmpegSourceTest : public testsupport::FakeApplicationTest {
protected:
    void TearDown() override {
        source_.reset();
        FakeApplicationTest::TearDown();
    }

    HRESULT Open(const std::string& bytes) {
        platform::fake::Files().WriteFile(kClip, bytes);
        HRESULT hr = win::backend::real_dshow().OpenSource(kClip, &source_);
        if (source_) source_->SetEventSink([this](LONG code) {
                if (code == EC_COMPLETE) ++completes_;
            });
        return hr;
    }

    // Moves the virtual clock in small steps (the sound buffer's cursor must
    // not lap it), each time giving the source's threads a moment to follow;
    // the clock stops at the end of the movie.
    void AdvanceTo(double seconds) {
        auto& clock = platform::fake::Clock();
        int ends = completes_.load();
        for (int step = 0; step < 2000; ++step) {
            double now = double(source_->Position()) / 1e7;
            if (now >= seconds || completes_.load() != ends) return;
            clock.Advance(10000000);  // 10 ms
            WaitFor([&] { return double(source_->Position()) / 1e7 > now || completes_.load() != ends; },
                    std::chrono::milliseconds(200));
        }
        ADD_FAILURE() << "the movie clock stands at " << double(source_->Position()) / 1e7;
    }

    template <class F>
    bool WaitFor(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // The picture due now, waiting for the decoder if it is not there yet.
    bool Picture() { return WaitFor([&] { return source_->TakeFrame(&pixels_, &serial_); }); }
    const uint8_t* At(int x, int y) { return &pixels_[(size_t(y) * source_->Format().width + size_t(x)) * 4]; }

    std::shared_ptr<win::backend::MovieSource> source_;
    std::vector<uint8_t> pixels_;
    uint64_t serial_ = 0;
    std::atomic<int> completes_{0};
};

TEST_F(FfmpegSourceTest, PicturesComeDueOnTheSoundClockAndTheEndIsReported) {
    ClipSpec spec;
    spec.colours = {kRed, kGreen, kBlue, kWhite};
    ASSERT_EQ(Open(MakeClip(spec)), S_OK);
    win::backend::MovieFormat f = source_->Format();
    EXPECT_EQ(f.width, 64u);
    EXPECT_EQ(f.height, 48u);
    EXPECT_EQ(f.aspect_width, 4u);
    EXPECT_EQ(f.aspect_height, 3u);
    EXPECT_TRUE(f.has_audio);
    ASSERT_EQ(source_->RenderAudio(), S_OK);
    ASSERT_TRUE(source_->AudioRendered());
    ASSERT_EQ(source_->Run(), S_OK);

    const uint32_t expected[] = {kRed, kGreen, kBlue, kWhite};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        AdvanceTo(0.1 * i + 0.01);
        ASSERT_TRUE(Picture());
        ASSERT_EQ(pixels_.size(), 64u * 48u * 4u);
        for (auto [x, y] : {std::pair{0, 0}, {32, 24}, {63, 47}}) EXPECT_TRUE(Near(expected[i], At(x, y)));
    }
    EXPECT_EQ(completes_.load(), 0);
    AdvanceTo(0.45);
    EXPECT_TRUE(WaitFor([&] { return completes_.load() == 1; }));
    // The sound went through the stream buffer.
    EXPECT_GT(platform::fake::DSound().buffer(1).unlocked_bytes, 0u);

    // Back to the start: the first picture again, and a second end.
    ASSERT_EQ(source_->SetPosition(0), S_OK);
    AdvanceTo(0.01);
    ASSERT_TRUE(Picture());
    EXPECT_TRUE(Near(kRed, At(10, 10)));
    AdvanceTo(0.45);
    EXPECT_TRUE(WaitFor([&] { return completes_.load() == 2; }));
}

TEST_F(FfmpegSourceTest, WithoutSoundTheCounterIsTheClock) {
    struct Case {
        bool audio_track, sound_device;
        HRESULT render;
    } cases[] = {
        {false, true, VFW_E_CANNOT_RENDER},
        {true, false, VFW_E_NO_AUDIO_HARDWARE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audio_track);
        platform::fake::DSound().SetNoDevice(!c.sound_device);
        ClipSpec spec;
        spec.colours = {kBlue, kGreen};
        spec.audio = c.audio_track;
        ASSERT_EQ(Open(MakeClip(spec)), S_OK);
        EXPECT_EQ(source_->Format().has_audio, c.audio_track);
        EXPECT_EQ(source_->RenderAudio(), c.render);
        EXPECT_FALSE(source_->AudioRendered());
        ASSERT_EQ(source_->Run(), S_OK);
        ASSERT_TRUE(Picture());
        EXPECT_TRUE(Near(kBlue, At(5, 5)));
        platform::fake::Clock().AdvanceSeconds(0.15);
        ASSERT_TRUE(Picture());
        EXPECT_TRUE(Near(kGreen, At(5, 5)));
        platform::fake::Clock().AdvanceSeconds(0.2);
        EXPECT_TRUE(WaitFor([&] { return completes_.load() == 1; }));
        source_.reset();
        completes_ = 0;
        serial_ = 0;
    }
}

// On the fixed step the movie's clock is the game's, and each frame's
// catch-up leaves the source where the clock is, whatever its threads had
// done: the picture due is there to take at once, and the end is reported
// in the frame the clock reaches it (the sound left unplayed is cut).
TEST_F(FfmpegSourceTest, OnTheFixedStepEachFramesPictureAndTheEndAreThereAtOnce) {
    win::SetFixedStep(60);
    ClipSpec spec;
    spec.colours = {kRed, kGreen, kBlue, kWhite};  // 0.1 s each
    ASSERT_EQ(Open(MakeClip(spec)), S_OK);
    ASSERT_EQ(source_->RenderAudio(), S_OK);
    ASSERT_EQ(source_->Run(), S_OK);
    const uint32_t expected[] = {kRed, kGreen, kBlue, kWhite};
    std::vector<int> taken_at;  // the frame each picture was taken at
    int ended_at = -1;
    for (int frame = 0; frame < 40; ++frame) {
        SCOPED_TRACE(frame);
        if (frame > 0) win::AdvanceFixedStep();
        source_->CatchUpWithClock();
        if (completes_.load()) {
            ended_at = frame;
            break;
        }
        if (!source_->TakeFrame(&pixels_, &serial_)) continue;
        ASSERT_LT(taken_at.size(), 4u);
        EXPECT_TRUE(Near(expected[taken_at.size()], At(32, 24)));
        taken_at.push_back(frame);
    }
    // Each picture at its 0.1 s (frames 0, 6, 12, 18; one later where the
    // stream's time and the periods' sum differ by an ulp), taken with no
    // wait; the end at 0.4 s, 24 frames (or 25).
    ASSERT_EQ(taken_at.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(taken_at[i] == 6 * i || taken_at[i] == 6 * i + 1) << taken_at[i];
    EXPECT_TRUE(ended_at == 24 || ended_at == 25) << ended_at;
}

TEST_F(FfmpegSourceTest, DamagedAndMissingFilesAreRefused) {
    std::shared_ptr<win::backend::MovieSource> none;
    EXPECT_EQ(win::backend::real_dshow().OpenSource("\\game\\movie\\missing.avi", &none), VFW_E_NOT_FOUND);

    ClipSpec spec;
    spec.colours = {kRed, kGreen};
    std::string clip = MakeClip(spec);
    std::string garbage(4096, '\0');
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 2654435761u) >> 13);
    for (const std::string& bytes : {std::string(), garbage, clip.substr(0, 12)}) {
        EXPECT_EQ(Open(bytes), E_FAIL);
        EXPECT_EQ(source_, nullptr);
    }
    EXPECT_NE(Log().find("Movie \"\\game\\movie\\clip.avi\": refused: "), std::string::npos) << Log();
}

TEST_F(FfmpegSourceTest, ACutFilePlaysWhatItHasAndEnds) {
    ClipSpec spec;
    spec.colours = {kRed, kGreen, kBlue, kWhite, kRed, kGreen};
    std::string clip = MakeClip(spec);
    ASSERT_EQ(Open(clip.substr(0, clip.size() * 2 / 3)), S_OK);
    ASSERT_EQ(source_->RenderAudio(), S_OK);
    ASSERT_EQ(source_->Run(), S_OK);
    AdvanceTo(0.01);
    EXPECT_TRUE(Picture());
    AdvanceTo(0.7);
    EXPECT_TRUE(WaitFor([&] { return completes_.load() == 1; }));
}

}  // namespace
