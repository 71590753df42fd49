// Sound fixtures made by the tests: WAVE files, Ogg Vorbis (libvorbisenc),
// MPEG layer 3 frames of silence; a timer host driven by the virtual clock.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "media/sound/sound_timers.h"
#include "platform/win32/windows.h"

namespace soundtest {

struct Chunk {
    std::string id;
    std::string body;
};

// A RIFF/WAVE file of the given chunks, in order.
std::string MakeRiff(const std::vector<Chunk>& chunks);
std::string FmtBody(WORD tag, WORD channels, DWORD rate, WORD bits);
// The canonical 44-byte header file.
std::string MakeWave(WORD channels, DWORD rate, WORD bits, const std::string& pcm);
// 16-bit samples as little-endian bytes.
std::string Pcm16(const std::vector<int16_t>& samples);
// A sine of `frames` frames, the same on every channel, starting at phase 0.
std::vector<int16_t> Sine(double hz, DWORD rate, int frames, int channels, double amplitude);
// An Ogg Vorbis file of the samples (interleaved floats -1..1).
std::string MakeOgg(int channels, int rate, const std::vector<float>& interleaved);
// MPEG-1 layer III frames of silence (44100 Hz, 128 kbit/s, stereo).
std::string MpegSilence(int frames);

std::string ReadLog();

// Window timers run by tests: Advance moves the virtual clock and fires every
// timer whose period has passed, in time order.
class TestTimers final : public SoundTimerHost {
public:
    TestTimers();
    ~TestTimers() override;
    void SetTimer(HWND window, UINT_PTR id, UINT milliseconds, SoundTimerProc proc) override;
    void KillTimer(HWND window, UINT_PTR id) override;
    void Advance(int milliseconds);
    bool Has(UINT_PTR id) const { return timers_.count(id) != 0; }
    UINT Period(UINT_PTR id) const { return timers_.count(id) ? timers_.at(id).period : 0; }
    // Called after each fired tick (e.g. to render audio up to that time).
    std::function<void(int64_t now_ms)> on_tick;

private:
    struct Timer {
        HWND window;
        UINT period;
        int64_t due;
        SoundTimerProc proc;
    };
    std::map<UINT_PTR, Timer> timers_;
    int64_t now_ = 0;
};

}  // namespace soundtest
