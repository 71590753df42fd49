/*
 * Builds sound files in memory and drives sound timers by hand, so tests need neither sample files
 * nor real waiting. The WAVE helpers nest: a format body and PCM bytes become chunks, which are
 * wrapped in a RIFF header. Ogg data is really encoded through libvorbis, while the MPEG data is
 * bare frame headers over zero bytes. The timer host keeps its own millisecond count and moves the
 * fake clock in step with it, so timer callbacks and clock-driven playback agree on the time.
 */
#include "tests/media/sound/fixtures.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/win32/fake/virtual_clock.h"
#include "tests/support/fake_platform.h"

namespace soundtest {
namespace {
// Low byte first: 0x0102 becomes 02 01 00 00.
std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
    return s;
}
std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
}  // namespace

std::string MakeRiff(const std::vector<Chunk>& chunks) {
    std::string body = "WAVE";
    for (auto& c : chunks) {
        body += c.id + Le32(uint32_t(c.body.size())) + c.body;
        // RIFF chunks start on even offsets. The pad byte counts in the outer size but not in the
        // chunk's own, so a 3-byte body is stored as size 3 and takes 4 bytes.
        if (c.body.size() & 1) body += '\0';
    }
    return "RIFF" + Le32(uint32_t(body.size())) + body;
}

std::string FmtBody(WORD tag, WORD channels, DWORD rate, WORD bits) {
    // Bytes in one frame over all channels: stereo 16-bit gives 4, which at 44100 Hz makes 176400
    // bytes a second.
    WORD block = WORD(channels * bits / 8);
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * block) + Le16(block) + Le16(bits);
}

std::string MakeWave(WORD channels, DWORD rate, WORD bits, const std::string& pcm) {
    return MakeRiff({{"fmt ", FmtBody(WAVE_FORMAT_PCM, channels, rate, bits)}, {"data", pcm}});
}

std::string Pcm16(const std::vector<int16_t>& samples) {
    std::string s(samples.size() * 2, '\0');
    std::memcpy(s.data(), samples.data(), s.size());
    return s;
}

// Every channel carries the same sample. Keep the amplitude within 1.0, which peaks at 32767, or
// the value no longer fits 16 bits.
std::vector<int16_t> Sine(double hz, DWORD rate, int frames, int channels, double amplitude) {
    std::vector<int16_t> out;
    out.reserve(size_t(frames * channels));
    for (int i = 0; i < frames; ++i) {
        double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate);
        for (int c = 0; c < channels; ++c) out.push_back(int16_t(std::lrint(v)));
    }
    return out;
}

std::string MakeOgg(int channels, int rate, const std::vector<float>& interleaved) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, channels, rate, 0.4f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    std::string out;
    // With all set, even a part-filled page is written out; otherwise only pages that libogg
    // considers ready.
    auto flush = [&](bool all) {
        ogg_page og;
        while (all ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
            out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
            out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
        }
    };
    ogg_packet h1, h2, h3;
    vorbis_analysis_headerout(&vd, &vc, &h1, &h2, &h3);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_stream_packetin(&os, &h3);
    // Vorbis audio must start on a fresh page, so the headers are forced out first.
    flush(true);
    const int frames = int(interleaved.size()) / channels;
    int done = 0;
    // Feeds blocks of up to 1024 frames, then one empty write: 2500 frames go in as 1024, 1024,
    // 452 and 0. The break comes after the inner loop so that the last packets are drained too.
    while (true) {
        int n = std::min(1024, frames - done);
        float** buf = vorbis_analysis_buffer(&vd, 1024);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) buf[c][i] = interleaved[size_t((done + i) * channels + c)];
        vorbis_analysis_wrote(&vd, n);  // 0 ends the stream
        done += n;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                flush(false);
            }
        }
        if (n == 0) break;
    }
    flush(true);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::string MpegSilence(int frames) {
    // 128 kbit/s at 44100 Hz: 417 bytes a frame without padding.
    std::string frame(417, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);  // MPEG-1 layer III, no CRC
    frame[2] = char(0x90);  // 128 kbit/s, 44100 Hz, no padding
    frame[3] = char(0x00);  // stereo
    std::string out;
    for (int i = 0; i < frames; ++i) out += frame;
    return out;
}

std::string ReadLog() { return testsupport::LogText(); }

TestTimers::TestTimers() { set_sound_timer_host(this); }
TestTimers::~TestTimers() { set_sound_timer_host(nullptr); }

void TestTimers::SetTimer(HWND window, UINT_PTR id, UINT milliseconds, SoundTimerProc proc) {
    // A period of 0 would leave the timer due at the same moment forever, and Advance would not
    // return.
    UINT period = std::max<UINT>(milliseconds, 1);
    timers_[id] = Timer{window, period, now_ + period, proc};
}

void TestTimers::KillTimer(HWND, UINT_PTR id) { timers_.erase(id); }

// Fires due timers in order of time, repeating periodic ones: a 10 ms timer set at 0 fires at 10,
// 20 and 30 in Advance(30).
void TestTimers::Advance(int milliseconds) {
    const int64_t end = now_ + milliseconds;
    while (true) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it)
            if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due)) next = it;
        if (next == timers_.end()) break;
        const int64_t due = next->second.due;
        platform::fake::Clock().Advance((due - now_) * 1000000LL);
        now_ = due;
        UINT_PTR id = next->first;
        // The callback may kill or reset its own timer, so it runs from a copy, and the next due
        // time is stored before the call so as not to overwrite such a change.
        Timer t = next->second;
        next->second.due = due + t.period;
        t.proc(t.window, 0x0113, id, DWORD(now_));
        if (on_tick) on_tick(now_);
    }
    platform::fake::Clock().Advance((end - now_) * 1000000LL);
    now_ = end;
}

}  // namespace soundtest
