// The real movie source: FFmpeg demuxes the file (read through the file
// layer) and decodes it on a thread into a queue of three BGRA pictures and a
// PCM queue; a pump thread streams the PCM into a DirectSound-shaped buffer,
// whose play cursor is the clock, tells the renderer when a picture is due and
// reports the end. Without audio, and on the fixed step of a scripted run,
// the clock is the counter (CounterSeconds: the game's clock on the fixed step).
//
// The FFmpeg libraries (with the hundred libraries they bring) are loaded when
// the first movie opens, not when the program starts.
#include <dlfcn.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/debug.h"
#include "platform/win32/files.h"
#include "platform/win32/time.h"

namespace win::backend {
namespace {

constexpr int kQueuedPictures = 3;
// A frame is two channels of two bytes. The rate is therefore 44100 * 4 = 176400 bytes a second,
// the sound buffer 88200 bytes and the PCM limit 352800 bytes, or two seconds.
constexpr int kSampleRate = 44100, kChannels = 2, kBytesPerFrame = 4;
constexpr DWORD kByteRate = DWORD(kSampleRate * kBytesPerFrame);
constexpr DWORD kStreamBytes = kByteRate / 2;              // the sound buffer: half a second
// 88200 - 8192 = 80008 bytes. The gap of about 46 ms keeps the writer from running round the ring
// into the part still being played.
constexpr DWORD kStreamFill = kStreamBytes - 8192;         // kept written ahead of the play cursor
constexpr size_t kPcmLimit = size_t(kByteRate) * 2;        // decoded PCM waiting at most
// Bounds the memory of one picture: 8192 by 8192 at four bytes a pixel is already 256 MiB, and
// several are queued.
constexpr int kMaxSide = 8192;

// The FFmpeg functions this source calls. Each is a pointer of this namespace
// with the function's own name and type, so the calls below read as plain
// FFmpeg calls; LoadFfmpeg fills them.
#define ORVEN4_FFMPEG_FUNCTIONS(X)                                                                              \
    X(av_strerror) X(av_malloc) X(av_free) X(av_freep) X(av_reduce) X(av_find_best_stream)                     \
    X(av_guess_sample_aspect_ratio) X(av_channel_layout_default) X(av_channel_layout_copy)                      \
    X(av_channel_layout_uninit) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_packet_alloc)         \
    X(av_packet_free) X(av_packet_unref) X(av_read_frame) X(av_seek_frame) X(avio_alloc_context)                \
    X(avio_context_free) X(avformat_alloc_context) X(avformat_open_input) X(avformat_find_stream_info)          \
    X(avformat_close_input) X(avcodec_find_decoder) X(avcodec_alloc_context3) X(avcodec_parameters_to_context)  \
    X(avcodec_open2) X(avcodec_free_context) X(avcodec_flush_buffers) X(avcodec_send_packet)                    \
    X(avcodec_receive_frame) X(sws_getCachedContext) X(sws_freeContext) X(sws_scale) X(swr_alloc_set_opts2)     \
    X(swr_init) X(swr_free) X(swr_get_out_samples) X(swr_convert)

// decltype does not evaluate its operand, so the real function gives only its type and the program
// needs no link to the library.
#define ORVEN4_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
ORVEN4_FFMPEG_FUNCTIONS(ORVEN4_FFMPEG_POINTER)
#undef ORVEN4_FFMPEG_POINTER

// Loads the libraries of the FFmpeg release the program was built with, once;
// false (and one log line) when they or one of the functions are missing.
bool LoadFfmpeg() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        // The major versions come from the headers used in the build, so structure layouts and
        // signatures match. libavutil comes first because the others depend on it.
        static const char* const kLibraries[] = {
            "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
            "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
            "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
            "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
        };
        std::vector<void*> handles;
        // A missing library ends the one attempt: call_once counts it as done, and later calls
        // return false without trying again.
        for (const char* name : kLibraries) {
            void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (!h) {
                const char* why = dlerror();
                log_printf("Movies cannot be played: %s", why ? why : name);
                return;  // the loaded ones stay: unloading FFmpeg is not safe
            }
            handles.push_back(h);
        }
        // Looks through the libraries in turn for one function. The list goes on after a miss, so
        // each absent function is named in the log.
        auto find = [&](const char* name) -> void* {
            for (void* h : handles)
                if (void* f = dlsym(h, name)) return f;
            log_printf("Movies cannot be played: FFmpeg has no %s", name);
            return nullptr;
        };
        bool all = true;
#define ORVEN4_FFMPEG_FIND(name)                                               \
    name = reinterpret_cast<decltype(name)>(find(#name));                     \
    all = all && name;
        ORVEN4_FFMPEG_FUNCTIONS(ORVEN4_FFMPEG_FIND)
#undef ORVEN4_FFMPEG_FIND
        loaded = all;
    });
    return loaded;
}

// Needs a successful LoadFfmpeg first, because av_strerror here is one of the loaded pointers.
std::string AvError(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof(text));
    return text;
}


// FFmpeg reads the file through the file layer.
struct FileInput {
    HANDLE handle = INVALID_HANDLE_VALUE;
    int64_t size = 0;
};

// The end of the file has to be reported as AVERROR_EOF; a successful read of 0 bytes is not an
// end to FFmpeg.
int ReadInput(void* opaque, uint8_t* buffer, int size) {
    auto* in = static_cast<FileInput*>(opaque);
    DWORD got = 0;
    if (!ReadFile(in->handle, buffer, DWORD(size), &got, nullptr)) return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : int(got);
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
    auto* in = static_cast<FileInput*>(opaque);
    // AVSEEK_SIZE is a question, not a move: it returns the length and leaves the file position
    // alone. AVSEEK_FORCE is only a hint and is masked off below.
    if (whence & AVSEEK_SIZE) return in->size;
    DWORD method = FILE_BEGIN;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: method = FILE_BEGIN; break;
        case SEEK_CUR: method = FILE_CURRENT; break;
        case SEEK_END: method = FILE_END; break;
        default: return AVERROR(EINVAL);
    }
    LARGE_INTEGER to{}, now{};
    to.QuadPart = offset;
    if (!SetFilePointerEx(in->handle, to, &now, method)) return AVERROR(EIO);
    return now.QuadPart;
}

// One decoded picture: its time in seconds, a serial that rises with each queued picture, and
// tightly packed rows of width * 4 bytes.
struct Picture {
    double pts = 0;
    uint64_t serial = 0;
    std::vector<uint8_t> bgra;
};

// The caller's threads, the decoder thread and the pump thread meet in the fields under lock_.
// Once Run has started the decoder, it alone uses the demuxer, the codecs and both converters, so
// those need no lock.
class FfmpegSource final : public MovieSource {
public:
    // stop_ is set under the lock so that a thread about to sleep cannot miss it. Both threads are
    // joined before anything they use is released; the pump sees stop_ at its next wait, within
    // about 5 ms.
    ~FfmpegSource() override {
        {
            std::lock_guard<std::mutex> g(lock_);
            stop_ = true;
        }
        SetEventSink(nullptr);
        SetFrameSink(nullptr);
        wake_.notify_all();
        if (decoder_.joinable()) decoder_.join();
        if (pump_.joinable()) pump_.join();
        if (buffer_) {
            buffer_->Stop();
            buffer_->Release();
        }
        if (sound_) sound_->Release();
        // Without a successful load the function pointers are null and must not be called. After
        // one, members that Open did not reach are still null, which these free functions accept.
        if (ffmpeg_) {
            sws_freeContext(sws_);
            swr_free(&swr_);
            avcodec_free_context(&video_);
            avcodec_free_context(&audio_);
            avformat_close_input(&format_);
            if (avio_) {
                // The buffer is freed through the context because FFmpeg may have replaced the one
                // given to it. Closing the format leaves custom I/O alone, so both are released
                // here, and after the format that reads through them.
                av_freep(&avio_->buffer);
                avio_context_free(&avio_);
            }
        }
        if (input_.handle != INVALID_HANDLE_VALUE) CloseHandle(input_.handle);
    }

    // Opens and probes the file; a log line says why a file is refused.
    HRESULT Open(const std::string& path) {
        path_ = path;
        input_.handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (input_.handle == INVALID_HANDLE_VALUE) {
            DWORD err = GetLastError();
            if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return VFW_E_NOT_FOUND;
            return Refuse("cannot open the file");
        }
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(input_.handle, &size)) return Refuse("cannot read the file size");
        input_.size = size.QuadPart;
        if (!LoadFfmpeg()) return E_FAIL;
        ffmpeg_ = true;

        constexpr int kIoBuffer = 64 * 1024;
        auto* io = static_cast<unsigned char*>(av_malloc(kIoBuffer));
        if (!io) return E_OUTOFMEMORY;
        // The context keeps the address of input_, which must stay put as long as avio_ lives. On
        // success it also owns io; on failure io is freed here.
        avio_ = avio_alloc_context(io, kIoBuffer, 0, &input_, ReadInput, nullptr, SeekInput);
        if (!avio_) {
            av_free(io);
            return E_OUTOFMEMORY;
        }
        format_ = avformat_alloc_context();
        if (!format_) return E_OUTOFMEMORY;
        format_->pb = avio_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        // No name is passed, as the data comes through pb and the format is found from the
        // content.
        if (int r = avformat_open_input(&format_, nullptr, nullptr, nullptr); r < 0) {
            format_ = nullptr;  // freed by the failed open
            return Refuse(("not a movie file (" + AvError(r) + ")").c_str());
        }
        if (int r = avformat_find_stream_info(format_, nullptr); r < 0)
            return Refuse(("damaged stream information (" + AvError(r) + ")").c_str());

        video_stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video_stream_ < 0) return Refuse("no video stream");
        AVStream* vs = format_->streams[video_stream_];
        if (HRESULT hr = OpenDecoder(vs, &video_); FAILED(hr)) return hr;
        if (video_->width <= 0 || video_->height <= 0 || video_->width > kMaxSide || video_->height > kMaxSide)
            return Refuse("unsupported picture size");
        fmt_.width = UINT(video_->width);
        fmt_.height = UINT(video_->height);
        // Turns the pixel shape into a display shape. For 720 by 576 with pixels of 16:15 this is
        // 11520 : 8640, reduced to 4 : 3. An unknown pixel shape counts as square.
        AVRational sar = av_guess_sample_aspect_ratio(format_, vs, nullptr);
        if (sar.num <= 0 || sar.den <= 0) sar = AVRational{1, 1};
        int aw = 0, ah = 0;
        av_reduce(&aw, &ah, int64_t(video_->width) * sar.num, int64_t(video_->height) * sar.den, 1 << 30);
        fmt_.aspect_width = UINT(aw > 0 ? aw : video_->width);
        fmt_.aspect_height = UINT(ah > 0 ? ah : video_->height);
        AVRational rate = vs->avg_frame_rate.num > 0 ? vs->avg_frame_rate : vs->r_frame_rate;
        // The length of one picture, such as 1001/30000 = 0.0334 seconds. It stands in for missing
        // timestamps and gives the last picture its duration, so an implausible rate falls back to
        // 25 a second.
        frame_seconds_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 25.0;
        if (!(frame_seconds_ > 0.0 && frame_seconds_ < 10.0)) frame_seconds_ = 1.0 / 25.0;
        // FFmpeg counts microseconds and REFERENCE_TIME counts 100 ns, hence the factor of ten: 90
        // seconds is 90000000 there and 900000000 here.
        if (format_->duration > 0) fmt_.duration = REFERENCE_TIME(format_->duration) * 10;

        // Passing the video stream makes FFmpeg prefer sound from the same program. Sound is
        // optional: its decoder is opened without logging a refusal, and a failure costs the sound
        // but not the movie.
        audio_stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, video_stream_, nullptr, 0);
        if (audio_stream_ >= 0 && FAILED(OpenDecoder(format_->streams[audio_stream_], &audio_, false))) {
            log_printf("Movie \"%s\": the audio stream cannot be decoded; the movie plays silent", path_.c_str());
            audio_stream_ = -1;
        }
        fmt_.has_audio = audio_stream_ >= 0;
        return S_OK;
    }

    MovieFormat Format() override { return fmt_; }

    // Has to come before the first Run, because the threads read buffer_ and swr_ without a lock.
    // A repeated call succeeds without effect; a first call after the start is refused.
    HRESULT RenderAudio() override {
        if (audio_stream_ < 0) return VFW_E_CANNOT_RENDER;
        std::lock_guard<std::mutex> g(lock_);
        if (buffer_) return S_OK;
        if (started_) return VFW_E_WRONG_STATE;
        IDirectSound8* sound = nullptr;
        if (FAILED(DirectSoundCreate8(nullptr, &sound, nullptr)) || !sound) return VFW_E_NO_AUDIO_HARDWARE;
        if (FAILED(sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL))) {
            sound->Release();
            return VFW_E_NO_AUDIO_HARDWARE;
        }
        WAVEFORMATEX wf;
        wf.wFormatTag = WAVE_FORMAT_PCM;
        wf.nChannels = kChannels;
        wf.nSamplesPerSec = kSampleRate;
        wf.wBitsPerSample = 16;
        wf.nBlockAlign = kBytesPerFrame;
        wf.nAvgBytesPerSec = kByteRate;
        DSBUFFERDESC desc;
        // Volume control serves SetVolume, global focus keeps the sound audible when the window
        // loses focus, and the precise cursor matters because it drives the clock.
        desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2;
        desc.dwBufferBytes = kStreamBytes;
        desc.lpwfxFormat = &wf;
        IDirectSoundBuffer* buffer = nullptr;
        if (FAILED(sound->CreateSoundBuffer(&desc, &buffer, nullptr)) || !buffer) {
            sound->Release();
            return VFW_E_NO_AUDIO_HARDWARE;
        }
        AVChannelLayout out_layout, in_layout;
        av_channel_layout_default(&out_layout, kChannels);
        if (audio_->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && audio_->ch_layout.nb_channels > 0)
            av_channel_layout_copy(&in_layout, &audio_->ch_layout);
        else
            av_channel_layout_default(&in_layout, std::max(1, audio_->ch_layout.nb_channels));
        // The output format must equal the sound buffer's, since FeedAudio copies the converted
        // bytes without a further change.
        int r = swr_alloc_set_opts2(&swr_, &out_layout, AV_SAMPLE_FMT_S16, kSampleRate, &in_layout,
                                    audio_->sample_fmt, audio_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in_layout);
        av_channel_layout_uninit(&out_layout);
        if (r < 0 || swr_init(swr_) < 0) {
            log_printf("Movie \"%s\": the audio cannot be converted; the movie plays silent", path_.c_str());
            swr_free(&swr_);
            buffer->Release();
            sound->Release();
            return VFW_E_CANNOT_RENDER;
        }
        // Stored only when the device, the buffer and the converter are all ready, so a set
        // buffer_ means that sound really works.
        sound_ = sound;
        buffer_ = buffer;
        return S_OK;
    }

    bool AudioRendered() override {
        std::lock_guard<std::mutex> g(lock_);
        return buffer_ != nullptr;
    }

    HRESULT Run() override {
        std::unique_lock<std::mutex> l(lock_);
        // The threads start with the first Run and live until the destructor; Pause and Stop halt
        // the clock but not the decoding.
        if (!started_) {
            started_ = true;
            decoder_ = std::thread([this] { DecodeLoop(); });
            pump_ = std::thread([this] { PumpLoop(); });
        }
        if (running_) return S_OK;
        running_ = true;
        start_seconds_ = CounterSeconds();
        if (buffer_ && !complete_) {
            // FeedAudio takes lock_ itself, and after feed_lock_, so it must not be held here.
            // Feeding before Play replaces old buffer content with PCM or silence before it can be
            // heard.
            l.unlock();
            FeedAudio();
            buffer_->Play(0, 0, DSBPLAY_LOOPING);
        }
        return S_OK;
    }

    // Both only halt and keep the position; Stop does not rewind. A return to the start needs
    // SetPosition.
    HRESULT Pause() override { return Halt(); }
    HRESULT Stop() override { return Halt(); }

    // Empties the queues and moves the clock at once, but leaves the seek in the file to the
    // decoder thread, which notices the changed seek_request_. For 25000000 the target is 2.5
    // seconds. FeedAudio clears the sound buffer later, through audio_reset_.
    HRESULT SetPosition(REFERENCE_TIME position) override {
        {
            std::lock_guard<std::mutex> g(lock_);
            ++seek_request_;
            seek_target_ = double(position) / 1e7;
            pictures_.clear();
            pcm_.clear();
            pcm_head_ = 0;
            eof_ = false;
            complete_ = false;
            base_seconds_ = seek_target_;
            start_seconds_ = CounterSeconds();
            played_bytes_ = 0;
            audio_reset_ = buffer_ != nullptr;
        }
        // The decoder may be asleep at the end of the file or waiting for room with data that is
        // now stale; both waits have to look at seek_request_ again.
        wake_.notify_all();
        return S_OK;
    }

    REFERENCE_TIME Position() override {
        std::lock_guard<std::mutex> g(lock_);
        return REFERENCE_TIME(ClockLocked() * 1e7);
    }

    HRESULT SetVolume(LONG volume) override {
        if (!buffer_) return E_NOTIMPL;
        return buffer_->SetVolume(volume);
    }

    // Hands over the newest due picture and removes the due ones before it. With pictures at 0.00,
    // 0.04 and 0.08 and the clock at 0.05, the first two leave the queue and the caller ends up
    // with the second. *serial is the last picture the caller has, so an older one is not
    // delivered again.
    bool TakeFrame(std::vector<uint8_t>* pixels, uint64_t* serial) override {
        std::lock_guard<std::mutex> g(lock_);
        double now = ClockLocked();
        bool taken = false;
        while (!pictures_.empty() && pictures_.front().pts <= now) {
            Picture& p = pictures_.front();
            if (p.serial > *serial) {
                pixels->swap(p.bgra);
                *serial = p.serial;
                taken = true;
            }
            pictures_.pop_front();
        }
        if (taken) wake_.notify_all();
        return taken;
    }

private:
    HRESULT Refuse(const char* why) {
        log_printf("Movie \"%s\": refused: %s", path_.c_str(), why);
        return E_FAIL;
    }

    HRESULT OpenDecoder(AVStream* stream, AVCodecContext** out, bool log = true) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return log ? Refuse("no decoder for the video codec") : E_FAIL;
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (!ctx) return E_OUTOFMEMORY;
        *out = ctx;
        if (avcodec_parameters_to_context(ctx, stream->codecpar) < 0)
            return log ? Refuse("bad codec parameters") : E_FAIL;
        ctx->pkt_timebase = stream->time_base;
        ctx->thread_count = 1;
        if (int r = avcodec_open2(ctx, codec, nullptr); r < 0)
            return log ? Refuse(("the decoder does not open (" + AvError(r) + ")").c_str()) : E_FAIL;
        return S_OK;
    }

    HRESULT Halt() {
        std::unique_lock<std::mutex> l(lock_);
        if (!running_) return S_OK;
        // Without this the counter's progress since Run would be lost, because ClockLocked returns
        // just base_seconds_ once running_ is false.
        if (CounterClock()) base_seconds_ = ClockLocked();  // the sound buffer's clock stops by itself
        running_ = false;
        l.unlock();
        if (buffer_) buffer_->Stop();
        return S_OK;
    }

    // Seconds of the movie now: the sound buffer's consumed bytes, or the
    // counter without sound or on the fixed step.
    double ClockLocked() const {
        if (!CounterClock()) return base_seconds_ + double(played_bytes_) / double(kByteRate);
        return running_ ? base_seconds_ + (CounterSeconds() - start_seconds_) : base_seconds_;
    }
    bool CounterClock() const { return !buffer_ || FixedStepRate() > 0; }

    // Moves the play cursor into the clock and writes decoded PCM (silence
    // when there is none) ahead of it.
    void FeedAudio() {
        if (!buffer_) return;
        // Run, the pump and CatchUpWithClock can all get here at the same time. lock_ is taken
        // inside feed_lock_, never the other way round.
        std::lock_guard<std::mutex> feeding(feed_lock_);  // one writer of the sound buffer at a time
        bool reset;
        {
            std::lock_guard<std::mutex> g(lock_);
            reset = audio_reset_;
            audio_reset_ = false;
        }
        // The buffer still holds sound from before the seek, so it is stopped and its offsets
        // start from zero. Play follows at the end, when the new data is in place.
        if (reset) {
            buffer_->Stop();
            buffer_->SetCurrentPosition(0);
            std::lock_guard<std::mutex> g(lock_);
            last_play_ = write_at_ = queued_ = 0;
        }
        DWORD play = 0, write = 0;
        if (FAILED(buffer_->GetCurrentPosition(&play, &write))) return;
        std::vector<uint8_t> chunk;
        DWORD at;
        {
            std::lock_guard<std::mutex> g(lock_);
            // Distance in the ring, also past its end: from 88000 to 400 it is (400 + 88200 -
            // 88000) % 88200 = 600 bytes. Adding the size first keeps the unsigned difference from
            // wrapping. A full turn between two calls would go unnoticed, so calls must come well
            // within half a second.
            DWORD moved = (play + kStreamBytes - last_play_) % kStreamBytes;
            last_play_ = play;
            if (running_ && !reset) {
                // The clock may advance only over bytes that were written; a cursor that has run
                // past them does not count.
                moved = std::min(moved, queued_);
                played_bytes_ += moved;
                queued_ -= moved;
            }
            if (queued_ >= kStreamFill) return;
            // With 70000 bytes queued there is room for 10008. Rounding down to whole frames keeps
            // left and right from changing places.
            DWORD room = kStreamFill - queued_;
            room -= room % kBytesPerFrame;
            // Zero is silence in 16-bit PCM, so whatever the decoder cannot fill stays silent.
            chunk.assign(room, 0);
            size_t have = std::min(size_t(room), pcm_.size() - pcm_head_);
            if (have) std::memcpy(chunk.data(), pcm_.data() + pcm_head_, have);
            pcm_head_ += have;
            // Consumed bytes are skipped by moving pcm_head_ and erased only when all are used or
            // more than a second's worth has piled up; erasing on each call would shift the whole
            // queue every time.
            if (pcm_head_ > kPcmLimit / 2 || pcm_head_ == pcm_.size()) {
                pcm_.erase(pcm_.begin(), pcm_.begin() + std::ptrdiff_t(pcm_head_));
                pcm_head_ = 0;
            }
            at = write_at_;
            write_at_ = (write_at_ + room) % kStreamBytes;
            queued_ += room;
        }
        // The PCM queue may have shrunk, so a decoder waiting for room can go on.
        wake_.notify_all();
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        // The region may run past the end of the ring and then comes in two parts: 10000 bytes at
        // 80000 give 8200 at the end and 1800 at the start.
        if (SUCCEEDED(buffer_->Lock(at, DWORD(chunk.size()), &p1, &n1, &p2, &n2, 0))) {
            if (p1) std::memcpy(p1, chunk.data(), n1);
            if (p2) std::memcpy(p2, chunk.data() + n1, n2);
            buffer_->Unlock(p1, n1, p2, n2);
        }
        if (reset) {
            std::lock_guard<std::mutex> g(lock_);
            // Checked again under the lock, because a Pause may have come in since the reset
            // began; without the check the sound would start on a paused movie.
            if (running_ && !complete_) buffer_->Play(0, 0, DSBPLAY_LOOPING);
        }
    }

    void PumpLoop() {
        for (;;) {
            {
                std::unique_lock<std::mutex> l(lock_);
                // The timeout sets the pace of about 5 ms a turn, and the lock is given up before
                // PumpOnce takes its own.
                pump_wake_.wait_for(l, std::chrono::milliseconds(5), [this] { return stop_; });
                if (stop_) return;
            }
            PumpOnce();
        }
    }

    // Feeds the sound, tells the renderer of a picture that came due and
    // reports the end.
    void PumpOnce() {
        FeedAudio();
        bool due = false, ended = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            double now = ClockLocked();
            DropPassedPictures(now);
            // signalled_ makes a picture count as due once, although it stays in the queue until
            // TakeFrame or its successor removes it.
            if (!pictures_.empty() && pictures_.front().pts <= now && pictures_.front().serial > signalled_) {
                signalled_ = pictures_.front().serial;
                due = true;
            }
            // On the fixed step the end is the pictures' and the clock's
            // alone: the sound left unplayed is cut (it is fed as the clock
            // moves, and how much of it the decoder has made by then varies).
            const bool sound_done = pcm_head_ == pcm_.size() || FixedStepRate() > 0;
            // The end needs the file read out, no seek pending, the clock past the last picture
            // and sound, and nothing left to show. complete_ then blocks a second report until
            // SetPosition clears it.
            if (running_ && !complete_ && eof_ && seek_request_ == seek_done_ && now >= end_seconds_ && sound_done &&
                (pictures_.empty() || pictures_.back().pts <= now)) {
                complete_ = true;
                ended = true;
            }
        }
        // Signalled after the lock is released, because a receiver that calls TakeFrame or
        // Position in response takes lock_ again.
        if (due) SignalFrame();
        if (ended) {
            if (buffer_) buffer_->Stop();
            SignalEvent(EC_COMPLETE);
        }
    }

    // Pictures whose successor is due too are never shown. Lock held.
    void DropPassedPictures(double now) {
        while (pictures_.size() >= 2 && pictures_[1].pts <= now) {
            pictures_.pop_front();
            wake_.notify_all();
        }
    }

    // Lock held. The decoder has come past `now`: a picture after it is
    // queued, or the file is read to its end, or it waits for the sound it
    // made to be played.
    bool DecodedPastLocked(double now) const {
        if (seek_request_ != seek_done_) return false;
        // The PCM test prevents a standstill: a decoder blocked on a full sound queue makes no
        // more pictures until the clock moves.
        return eof_ || (!pictures_.empty() && pictures_.back().pts > now) || pcm_.size() - pcm_head_ >= kPcmLimit;
    }

public:
    // On the fixed step, holds the caller until decoding has reached the clock, so what is shown
    // depends on the clock and not on the speed of the decoder thread. Otherwise it returns at
    // once.
    void CatchUpWithClock() override {
        if (!FixedStepRate()) return;
        // The decoder's thread is waited for (a guard against a stuck one
        // only: it decodes far faster than a minute of the movie a minute).
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        {
            std::unique_lock<std::mutex> l(lock_);
            if (!started_ || !running_) return;
            for (;;) {
                if (stop_ || complete_) return;
                const double now = ClockLocked();
                // Done in every round, since a queue filled with three passed pictures would block
                // the very decoder being waited for.
                DropPassedPictures(now);
                if (DecodedPastLocked(now) || std::chrono::steady_clock::now() > give_up) break;
                // Queueing a picture or sound does not notify wake_, so the state is polled every
                // 2 ms.
                wake_.wait_for(l, std::chrono::milliseconds(2));
            }
        }
        PumpOnce();
    }

private:

    // Waits for room; false when the source stops or a seek makes the data stale.
    bool WaitForRoom(std::unique_lock<std::mutex>& l, bool picture, uint64_t generation) {
        wake_.wait(l, [&] {
            if (stop_ || seek_request_ != generation) return true;
            return picture ? pictures_.size() < size_t(kQueuedPictures) : pcm_.size() - pcm_head_ < kPcmLimit;
        });
        return !stop_ && seek_request_ == generation;
    }

    void EmitPicture(AVFrame* frame, uint64_t generation) {
        // A picture without a timestamp follows its predecessor by one picture length. Otherwise
        // the stamp is scaled by the stream's time base: 90000 at 1/90000 is 1.0 second.
        double pts = last_pts_ + frame_seconds_;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
            pts = double(frame->best_effort_timestamp) * av_q2d(format_->streams[video_stream_]->time_base);
        last_pts_ = pts;
        if (frame->width <= 0 || frame->height <= 0) return;
        // The context is rebuilt if the frame size or pixel format changes within the stream. The
        // output keeps the size from Open, so every queued picture has the size that Format
        // reports.
        sws_ = sws_getCachedContext(sws_, frame->width, frame->height, AVPixelFormat(frame->format), int(fmt_.width),
                                    int(fmt_.height), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_) return;
        Picture p;
        p.pts = pts;
        p.bgra.resize(size_t(fmt_.width) * fmt_.height * 4);
        uint8_t* planes[4] = {p.bgra.data(), nullptr, nullptr, nullptr};
        int strides[4] = {int(fmt_.width) * 4, 0, 0, 0};
        if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) return;
        std::unique_lock<std::mutex> l(lock_);
        // The last picture is shown for its full length: one at 9.96 with 0.04 seconds puts the
        // end at 10.0.
        end_seconds_ = std::max(end_seconds_, pts + frame_seconds_);
        if (!WaitForRoom(l, true, generation)) return;
        // Numbering starts at 1, so a receiver that begins with 0 takes the first picture. It does
        // not restart after a seek, which keeps new pictures above signalled_ and the receiver's
        // last serial.
        p.serial = ++next_serial_;
        pictures_.push_back(std::move(p));
    }

    // Without RenderAudio there is no converter and nothing is queued. The buffer is sized for the
    // most the converter may return, including samples it held back; only the `got` frames really
    // produced are kept.
    void EmitSound(AVFrame* frame, uint64_t generation) {
        if (!swr_) return;
        int room = swr_get_out_samples(swr_, frame->nb_samples);
        if (room <= 0) return;
        std::vector<uint8_t> out(size_t(room) * kBytesPerFrame);
        uint8_t* planes[1] = {out.data()};
        int got = swr_convert(swr_, planes, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got <= 0) return;
        std::unique_lock<std::mutex> l(lock_);
        if (!WaitForRoom(l, false, generation)) return;
        pcm_.insert(pcm_.end(), out.begin(), out.begin() + std::ptrdiff_t(size_t(got) * kBytesPerFrame));
        decoded_bytes_ += uint64_t(got) * kBytesPerFrame;
        // The end of the sound is counted in bytes from the seek target, not from timestamps:
        // 441000 bytes after a seek to 1.0 give 1.0 + 2.5 = 3.5 seconds.
        end_seconds_ = std::max(end_seconds_, seek_target_ + double(decoded_bytes_) / double(kByteRate));
    }

    // Feeds one packet (null: drain) to a decoder and emits what comes out.
    void Decode(AVCodecContext* ctx, const AVPacket* packet, AVFrame* frame, uint64_t generation) {
        int r = avcodec_send_packet(ctx, packet);
        if (r < 0 && r != AVERROR(EAGAIN) && r != AVERROR_EOF) {
            // Damaged packets are skipped and playing goes on. Only the first is logged, or a bad
            // file would flood the log.
            if (++bad_packets_ == 1) log_printf("Movie \"%s\": damaged data skipped (%s)", path_.c_str(), AvError(r).c_str());
            return;
        }
        // Takes out everything that is ready, so the decoder can accept the next packet.
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            if (ctx == video_) EmitPicture(frame, generation);
            else EmitSound(frame, generation);
            av_frame_unref(frame);
        }
    }

    // Each turn either carries out a pending seek or reads one packet. After the end of the file
    // the thread sleeps until a seek or the stop.
    void DecodeLoop() {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        uint64_t generation = 0;
        for (;;) {
            bool audio_on;
            {
                std::unique_lock<std::mutex> l(lock_);
                wake_.wait(l, [&] { return stop_ || seek_request_ != generation || !eof_; });
                if (stop_) break;
                audio_on = buffer_ != nullptr;
                if (seek_request_ != generation) {
                    // The seek itself runs unlocked, since it reads the file and would hold up the
                    // clock. If another one arrives meanwhile, seek_request_ differs from
                    // generation again and the next turn repeats the work.
                    generation = seek_request_;
                    double target = seek_target_;
                    l.unlock();
                    // Stream -1 means the time is in microseconds: 2.5 seconds is 2500000. Seeking
                    // backward lands on a key frame at or before the target; pictures from there
                    // up to the target are decoded and then dropped as passed.
                    av_seek_frame(format_, -1, int64_t(target * AV_TIME_BASE), AVSEEK_FLAG_BACKWARD);
                    // Removes frames of the old position from the decoders and makes them usable
                    // again after a drain. swr_init likewise discards samples the converter held
                    // back.
                    avcodec_flush_buffers(video_);
                    if (audio_) avcodec_flush_buffers(audio_);
                    if (swr_) swr_init(swr_);
                    l.lock();
                    seek_done_ = generation;
                    // One picture length before the target, so a first picture without a timestamp
                    // lands exactly on it.
                    last_pts_ = target - frame_seconds_;
                    decoded_bytes_ = 0;
                    end_seconds_ = target;
                    continue;
                }
            }
            int r = av_read_frame(format_, packet);
            if (r < 0) {
                if (r != AVERROR_EOF && ++bad_packets_ == 1)
                    log_printf("Movie \"%s\": read error (%s); the movie ends here", path_.c_str(), AvError(r).c_str());
                // The null packet makes the decoder give out the pictures it still holds; without
                // it the last ones of the movie would be missing.
                Decode(video_, nullptr, frame, generation);
                if (audio_on && audio_) Decode(audio_, nullptr, frame, generation);
                std::lock_guard<std::mutex> g(lock_);
                // A seek during the drain has already cleared eof_; setting it again would put the
                // thread to sleep with a false end.
                if (seek_request_ == generation) eof_ = true;
                continue;
            }
            // Packets of other streams, and sound nobody asked for, are passed over, but their
            // data is still released below.
            if (packet->stream_index == video_stream_) Decode(video_, packet, frame, generation);
            else if (audio_on && packet->stream_index == audio_stream_) Decode(audio_, packet, frame, generation);
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    std::string path_;
    FileInput input_;
    bool ffmpeg_ = false;  // FFmpeg is loaded: the objects below are its
    AVIOContext* avio_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    int video_stream_ = -1, audio_stream_ = -1;
    MovieFormat fmt_;
    double frame_seconds_ = 1.0 / 25.0;
    IDirectSound8* sound_ = nullptr;
    IDirectSoundBuffer* buffer_ = nullptr;  // set before the threads start, then only read

    // Decoder thread only.
    double last_pts_ = -1.0 / 25.0;
    int bad_packets_ = 0;

    std::mutex feed_lock_;  // taken before lock_
    std::mutex lock_;
    std::condition_variable wake_, pump_wake_;
    std::thread decoder_, pump_;
    bool started_ = false, stop_ = false, running_ = false, eof_ = false, complete_ = false;
    // Differ while a seek waits for the decoder; until they are equal neither the end of the movie
    // nor "decoded far enough" may be concluded.
    uint64_t seek_request_ = 0, seek_done_ = 0;
    double seek_target_ = 0;
    std::deque<Picture> pictures_;
    uint64_t next_serial_ = 0, signalled_ = 0;
    std::vector<uint8_t> pcm_;
    // Bytes at the front of pcm_ already copied to the sound buffer; what is waiting is
    // pcm_.size() - pcm_head_.
    size_t pcm_head_ = 0;
    uint64_t decoded_bytes_ = 0;
    double end_seconds_ = 0;
    // Clock.
    double base_seconds_ = 0, start_seconds_ = 0;
    // Counted from base_seconds_, so both are set together in SetPosition.
    uint64_t played_bytes_ = 0;
    // State of the ring in bytes: the play cursor at the last feed, the offset of the next write,
    // and what is written but not yet played.
    DWORD last_play_ = 0, write_at_ = 0, queued_ = 0;
    bool audio_reset_ = false;
};

class FfmpegSystem final : public DirectShowSystem {
public:
    HRESULT OpenSource(const std::string& path, std::shared_ptr<MovieSource>* out) override {
        RegisterDirectShowResultNames();
        if (!out) return E_POINTER;
        // Cleared first, so a failed open leaves the caller with null. The half-opened source is
        // then destroyed here, which closes its file.
        out->reset();
        auto source = std::make_shared<FfmpegSource>();
        HRESULT hr = source->Open(path);
        if (FAILED(hr)) return hr;
        *out = std::move(source);
        return S_OK;
    }
};

}  // namespace

// Created on the first call and kept to the end of the program; callers share the one object.
DirectShowSystem& real_dshow() {
    static FfmpegSystem system;
    return system;
}

}  // namespace win::backend
