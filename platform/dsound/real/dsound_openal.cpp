// DirectSound over OpenAL Soft. One source per buffer; static buffers hold one
// AL buffer, buffers locked while they play become a ring of segments queued
// on the source and refilled by a pump, which sleeps until the queued sound
// runs low (and, while no such buffer plays, until one starts). One layer
// mutex around all AL calls.
//
// On the fixed step of a scripted run (win::SetFixedStep) a device plays on
// the game's clock instead of the wall clock: it is a loopback device, silent,
// whose mixing is brought up to the game's time by every buffer call, so that
// a sound is heard to its end (and reported playing until then) after the
// same number of frames whatever the wall time.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound/buffer_core.h"
#include "platform/dsound/real/openal_loopback.h"
#include "platform/dsound/real/voice_pages.h"
#include "platform/win32/background_task.h"
#include "platform/win32/debug.h"
#include "platform/win32/time.h"

namespace win::backend {
namespace {

std::recursive_mutex& LayerMutex() {
    static std::recursive_mutex m;
    return m;
}

struct LoopbackSettings {
    bool on = false;
    int rate = 44100;
};
LoopbackSettings g_loopback;

LPALCLOOPBACKOPENDEVICESOFT p_alcLoopbackOpenDeviceSOFT = nullptr;
LPALCRENDERSAMPLESSOFT p_alcRenderSamplesSOFT = nullptr;

class AlBuffer;
class AlDevice;
AlDevice* g_newest_loopback = nullptr;  // layer lock
std::vector<AlDevice*> g_open_devices;  // layer lock; the newest last

// The warning sound of MessageBeep: 120 ms of a 880 Hz tone at a third of
// full scale, mono 16-bit, faded in and out over 5 ms so that it does not click.
std::vector<int16_t> BeepSamples(int rate) {
    const int frames = rate * 120 / 1000, fade = std::max(1, rate * 5 / 1000);
    std::vector<int16_t> out(size_t(std::max(frames, 1)));
    for (int i = 0; i < frames; ++i) {
        const double edge = std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
        out[size_t(i)] = int16_t(std::lround(10000.0 * edge * std::sin(2.0 * std::numbers::pi * 880.0 * i / rate)));
    }
    return out;
}

class AlDevice final : public ComObject<IDirectSound8> {
public:
    // `stepped_rate`: a loopback device that plays on the fixed step's clock
    // at that rate (0: any other device).
    AlDevice(ALCdevice* device, ALCcontext* context, bool loopback, int stepped_rate = 0)
        : device_(device), context_(context), loopback_(loopback), stepped_rate_(stepped_rate) {
        stereo_angles_ = MakeCurrent() && alIsExtensionPresent("AL_EXT_STEREO_ANGLES");
        g_open_devices.push_back(this);
        if (stepped_rate_) stepped_frames_ = SteppedFrames();
        if (!loopback_) pump_ = std::thread([this] { PumpThread(); });
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override;
    HRESULT GetCaps(DSCAPS* caps) override {
        if (!caps || caps->dwSize < sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        caps->dwFlags = 0;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        caps->dwPrimaryBuffers = 1;
        caps->dwMaxHwMixingAllBuffers = 0;
        caps->dwFreeHwMixingAllBuffers = 0;
        return DS_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        std::lock_guard<std::recursive_mutex> g(LayerMutex());
        level_ = level;
        return DS_OK;
    }

    // Layer lock held.
    bool MakeCurrent() {
        if (alcGetCurrentContext() == context_) return true;
        return alcMakeContextCurrent(context_) == ALC_TRUE;
    }
    // Layer lock held. Starts the warning sound on its own source; finished
    // ones are deleted by the pump. At most four sound at once.
    void Beep() {
        if (!MakeCurrent()) return;
        ReapBeeps();
        if (beep_sources_.size() >= 4) return;
        alGetError();
        if (!beep_buffer_) {
            ALCint rate = 44100;
            alcGetIntegerv(device_, ALC_FREQUENCY, 1, &rate);
            if (rate < 8000 || rate > 192000) rate = 44100;
            const std::vector<int16_t> samples = BeepSamples(rate);
            alGenBuffers(1, &beep_buffer_);
            alBufferData(beep_buffer_, AL_FORMAT_MONO16, samples.data(), ALsizei(samples.size() * 2), rate);
            if (alGetError() != AL_NO_ERROR) {
                if (beep_buffer_) alDeleteBuffers(1, &beep_buffer_);
                beep_buffer_ = 0;
                return;
            }
        }
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR || !source) return;
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcei(source, AL_BUFFER, ALint(beep_buffer_));
        alSourcePlay(source);
        beep_sources_.push_back(source);
        WakePump();
    }
    // Layer lock held, context current.
    void ReapBeeps(bool all = false) {
        std::erase_if(beep_sources_, [all](ALuint source) {
            ALint state = AL_STOPPED;
            if (!all) alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (state == AL_PLAYING) return false;
            alDeleteSources(1, &source);
            return true;
        });
    }
    void Attach(AlBuffer* b) { buffers_.push_back(b); }
    void Detach(AlBuffer* b) { std::erase(buffers_, b); }
    void PumpAll();
    // Layer lock held. Renders what a device on the fixed step's clock has
    // not yet played up to the game's time (nothing for any other device).
    void CatchUp();
    // Renders `frames` of the device's stereo float output into `out` (or
    // into nothing), pumping the streams every 10 ms of it. Layer lock held.
    void RenderFrames(float* out, int64_t frames, int rate);
    // Layer lock held. How long the pump may sleep after pumping: until the
    // playing stream nearest the end of its queued sound has kPumpMargin of
    // it left; while none plays, until woken (negative).
    std::chrono::milliseconds PumpWait() const;
    // A stream started, moved or changed speed: the pump works out its sleep again.
    void WakePump() {
        if (loopback_) return;
        {
            std::lock_guard<std::mutex> g(stop_lock_);
            woken_ = true;
        }
        stop_cv_.notify_all();
    }
    bool stereo_angles() const { return stereo_angles_; }
    bool loopback() const { return loopback_; }
    ALCdevice* device() const { return device_; }
    DWORD level() const { return level_; }

private:
    ~AlDevice() override {
        {
            std::lock_guard<std::mutex> g(stop_lock_);
            stop_ = true;
        }
        stop_cv_.notify_all();
        if (pump_.joinable()) pump_.join();
        std::lock_guard<std::recursive_mutex> g(LayerMutex());
        if (g_newest_loopback == this) g_newest_loopback = nullptr;
        std::erase(g_open_devices, this);
        if (MakeCurrent()) {
            ReapBeeps(true);
            if (beep_buffer_) alDeleteBuffers(1, &beep_buffer_);
        }
        if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }
    void PumpThread() {
        std::unique_lock<std::mutex> lk(stop_lock_);
        std::chrono::milliseconds wait{-1};
        while (!stop_) {
            const auto woken = [this] { return stop_ || woken_; };
            if (wait.count() < 0) stop_cv_.wait(lk, woken);
            else stop_cv_.wait_for(lk, wait, woken);
            woken_ = false;
            if (stop_) break;
            lk.unlock();
            {
                std::lock_guard<std::recursive_mutex> g(LayerMutex());
                PumpAll();
                wait = PumpWait();
            }
            lk.lock();
        }
    }

    // The frames of output the fixed step's clock has brought so far.
    int64_t SteppedFrames() const { return int64_t(FixedStepSeconds() * stepped_rate_); }

    ALCdevice* device_;
    ALCcontext* context_;
    bool loopback_;
    int stepped_rate_ = 0;
    int64_t stepped_frames_ = 0;  // frames rendered on the fixed step's clock
    bool stereo_angles_ = false;
    DWORD level_ = 0;
    std::vector<AlBuffer*> buffers_;
    ALuint beep_buffer_ = 0;
    std::vector<ALuint> beep_sources_;
    std::thread pump_;
    std::mutex stop_lock_;
    std::condition_variable stop_cv_;
    bool stop_ = false;
    bool woken_ = false;  // stop_lock_
};

class AlBuffer final : public detail::SoundBufferCore {
public:
    AlBuffer(AlDevice* owner, const DSBUFFERDESC& desc) : SoundBufferCore(desc), owner_(owner) {
        owner_->AddRef();
        if (primary()) return;
        owner_->MakeCurrent();
        alGenSources(1, &source_);
        alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
        alSource3f(source_, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alGenBuffers(1, &static_buffer_);
        const DWORD block = format_.nBlockAlign;
        DWORD seg = DWORD(format_.nAvgBytesPerSec / 50) / block * block;  // 20 ms
        if (seg < block) seg = block;
        segment_ = std::min(seg, size() / block * block);
        if (segment_ == 0) segment_ = block;
        ApplyVolume();
        ApplyPan();
        Upload();
        owner_->Attach(this);
    }

    bool ok() const { return primary() || (source_ != 0 && alGetError() == AL_NO_ERROR); }

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        std::lock_guard<std::recursive_mutex> g(LayerMutex());
        if (primary()) {
            if (play) *play = 0;
            if (write) *write = 0;
            return DS_OK;
        }
        owner_->MakeCurrent();
        owner_->CatchUp();
        Pump();
        if (play) *play = PlayCursor();
        if (write) *write = CurrentWriteCursor();
        return DS_OK;
    }

    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        std::lock_guard<std::recursive_mutex> g(LayerMutex());
        *status = 0;
        if (primary()) return DS_OK;
        owner_->MakeCurrent();
        owner_->CatchUp();
        Pump();
        if (playing_) *status = DSBSTATUS_PLAYING | (looping_ ? DSBSTATUS_LOOPING : 0);
        return DS_OK;
    }

    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override {
        if (reserved != 0) return DSERR_INVALIDPARAM;
        std::lock_guard<std::recursive_mutex> g(LayerMutex());
        if (primary()) return DS_OK;
        owner_->MakeCurrent();
        owner_->CatchUp();
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        if (!streaming_) alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
        if (playing_) return DS_OK;  // a playing buffer is not restarted
        playing_ = true;
        ALint state = State();
        if (streaming_) {
            if (state != AL_PAUSED) ResetQueue(pos_);
            Pump();
            if (State() != AL_PLAYING && !queue_.empty()) StartStream();
            owner_->WakePump();
        } else {
            if (state != AL_PAUSED) {
                alSourceRewind(source_);
                if (pos_ != 0) alSourcei(source_, AL_BYTE_OFFSET, ALint(pos_));
            }
            alSourcePlay(source_);
        }
        return alGetError() == AL_NO_ERROR ? DS_OK : DSERR_GENERIC;
    }

    HRESULT Stop() override {
        std::lock_guard<std::recursive_mutex> g(LayerMutex());
        if (primary()) return DS_OK;
        owner_->MakeCurrent();
        owner_->CatchUp();
        Pump();
        if (playing_) {
            pos_ = PlayCursor();
            playing_ = false;
            if (State() == AL_PLAYING) alSourcePause(source_);
        }
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        std::lock_guard<std::recursive_mutex> g(LayerMutex());
        if (primary()) return DSERR_INVALIDCALL;
        if (position >= size()) return DSERR_INVALIDPARAM;
        owner_->MakeCurrent();
        owner_->CatchUp();
        position -= position % format_.nBlockAlign;
        pos_ = position;
        if (streaming_) {
            ResetQueue(position);
            if (playing_) {
                Pump();
                if (!queue_.empty()) StartStream();
                owner_->WakePump();
            }
        } else {
            ALint state = State();
            if (state == AL_PLAYING || state == AL_PAUSED) alSourcei(source_, AL_BYTE_OFFSET, ALint(position));
        }
        return DS_OK;
    }

    // Layer lock held.
    void Pump() {
        if (primary() || !streaming_) {
            if (playing_ && !streaming_ && State() == AL_STOPPED) {
                playing_ = false;  // played once to its end
                pos_ = 0;
            }
            return;
        }
        ALint processed = 0;
        alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0 && !queue_.empty()) {
            ALuint b = queue_.front().first;
            alSourceUnqueueBuffers(source_, 1, &b);
            queue_start_ += queue_.front().second;
            queue_.pop_front();
            pool_.push_back(b);
        }
        if (!playing_) return;
        const uint64_t n = size();
        while (queue_.size() < kQueueDepth) {
            uint64_t ring = queue_end_ % n;
            uint64_t len = std::min<uint64_t>(segment_, n - ring);
            if (!looping_) {
                if (queue_end_ >= n) break;
                len = std::min<uint64_t>(len, n - queue_end_);
            }
            ALuint b;
            if (!pool_.empty()) {
                b = pool_.back();
                pool_.pop_back();
            } else {
                alGenBuffers(1, &b);
            }
            alBufferData(b, AlFormat(), data_.data() + ring, ALsizei(len), ALsizei(format_.nSamplesPerSec));
            alSourceQueueBuffers(source_, 1, &b);
            queue_.emplace_back(b, DWORD(len));
            queue_end_ += len;
        }
        ALint state = State();
        if (state != AL_PLAYING) {
            if (!queue_.empty()) {
                // A source this buffer stopped itself (to start or move the
                // stream) is started; one that stopped on its own ran dry.
                if (state == AL_STOPPED && !stopped_here_ && !underrun_logged_) {
                    underrun_logged_ = true;
                    log_printf("DirectSound: information: a stream ran dry (the machine did not feed it in time); "
                               "it plays on");
                }
                StartStream();
            } else {
                playing_ = false;  // a one-shot stream reached its end
                pos_ = 0;
                queue_start_ = queue_end_ = 0;
            }
        }
    }

protected:
    std::recursive_mutex& layer_lock() override { return LayerMutex(); }

    void OnVolume() override { ApplyVolume(); }
    void OnPan() override { ApplyPan(); }
    void OnFrequency() override {
        owner_->MakeCurrent();
        alSourcef(source_, AL_PITCH, float(double(effective_frequency()) / double(format_.nSamplesPerSec)));
        if (streaming_ && playing_) owner_->WakePump();
    }

    HRESULT OnLock(DWORD, DWORD) override {
        owner_->MakeCurrent();
        owner_->CatchUp();
        Pump();
        if (playing_ && !streaming_) ToStreaming();
        return DS_OK;
    }

    void OnUnlock(DWORD, DWORD, DWORD, DWORD) override {
        owner_->MakeCurrent();
        if (!streaming_ && !playing_) Upload();
        // Streaming buffers read the ring when segments are queued.
    }

    DWORD CurrentWriteCursor() override {
        if (primary() || size() == 0) return 0;
        if (streaming_ && playing_) return DWORD(queue_end_ % size());
        DWORD ahead = DWORD(format_.nAvgBytesPerSec / 100) / format_.nBlockAlign * format_.nBlockAlign;
        return DWORD((uint64_t(PlayCursor()) + (playing_ ? ahead : 0)) % size());
    }

public:
    // Layer lock held, context current. Milliseconds of queued sound still
    // to play, for a stream that plays (none when it ran dry and waits to be
    // restarted); negative for any other buffer.
    double QueuedAheadMs() const {
        if (!streaming_ || !playing_) return -1;
        if (queue_.empty() || State() != AL_PLAYING) return 0;
        ALint off = 0;
        alGetSourcei(source_, AL_BYTE_OFFSET, &off);
        const double ahead = double(queue_end_ - queue_start_) - double(std::max(off, 0));
        const double per_ms = double(format_.nBlockAlign) * double(effective_frequency()) / 1000.0;
        return per_ms > 0 ? std::max(ahead, 0.0) / per_ms : -1;
    }

private:
    // Eight segments of 20 ms: the pump sleeps 100 ms or more between refills
    // and still leaves kPumpMargin when it wakes.
    static constexpr size_t kQueueDepth = 8;

    ~AlBuffer() override {
        if (!primary()) {
            std::lock_guard<std::recursive_mutex> g(LayerMutex());
            owner_->Detach(this);
            owner_->MakeCurrent();
            alSourceStop(source_);
            alSourcei(source_, AL_BUFFER, 0);
            alDeleteSources(1, &source_);
            for (auto& q : queue_) alDeleteBuffers(1, &q.first);
            for (ALuint b : pool_) alDeleteBuffers(1, &b);
            alDeleteBuffers(1, &static_buffer_);
            alGetError();
        }
        // Outside the layer lock: the last reference joins the device's pump thread.
        owner_->Release();
    }

    ALenum AlFormat() const {
        if (format_.nChannels == 1) return format_.wBitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
        return format_.wBitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
    }

    ALint State() const {
        ALint state = AL_INITIAL;
        alGetSourcei(source_, AL_SOURCE_STATE, &state);
        return state;
    }

    DWORD PlayCursor() {
        const DWORD n = size();
        ALint state = State();
        if (state != AL_PLAYING && state != AL_PAUSED) return playing_ ? 0 : pos_;
        ALint off = 0;
        alGetSourcei(source_, AL_BYTE_OFFSET, &off);
        if (!streaming_) return DWORD(off) % n;
        return DWORD((queue_start_ + uint64_t(off)) % n);
    }

    void Upload() {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alBufferData(static_buffer_, AlFormat(), data_.data(), ALsizei(size()), ALsizei(format_.nSamplesPerSec));
        alSourcei(source_, AL_BUFFER, ALint(static_buffer_));
        alSourcei(source_, AL_LOOPING, looping_ ? AL_TRUE : AL_FALSE);
    }

    // A buffer written while it plays: from here on its ring is queued in segments.
    void ToStreaming() {
        ALint off = 0;
        alGetSourcei(source_, AL_BYTE_OFFSET, &off);
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
        alSourcei(source_, AL_LOOPING, AL_FALSE);
        streaming_ = true;
        ResetQueue(DWORD(off) % size());
        Pump();
        if (!queue_.empty()) StartStream();
        owner_->WakePump();
    }
    void StartStream() {
        alSourcePlay(source_);
        stopped_here_ = false;
    }

    void ResetQueue(DWORD position) {
        alSourceStop(source_);
        stopped_here_ = true;
        alSourcei(source_, AL_BUFFER, 0);  // unqueues everything of a stopped source
        for (auto& q : queue_) pool_.push_back(q.first);
        queue_.clear();
        queue_start_ = queue_end_ = position;
    }

    void ApplyVolume() {
        owner_->MakeCurrent();
        alSourcef(source_, AL_GAIN, detail::MillibelGain(volume_));
    }

    void ApplyPan() {
        owner_->MakeCurrent();
        float x = float(pan_) / 10000.0f;
        if (format_.nChannels == 1) {
            alSource3f(source_, AL_POSITION, x, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - x * x)));
        } else if (owner_->stereo_angles()) {
            const float pi = 3.14159265f;
            float shift = x * (pi / 2.0f);
            ALfloat angles[2] = {pi / 6.0f - shift, -pi / 6.0f - shift};
            alSourcefv(source_, AL_STEREO_ANGLES, angles);
        } else if (pan_ != 0) {
            static std::atomic<bool> logged{false};
            if (!logged.exchange(true)) log_printf("DirectSound: stereo buffers play unpanned (no stereo angles)");
        }
    }

    AlDevice* owner_;
    ALuint source_ = 0;
    ALuint static_buffer_ = 0;
    DWORD segment_ = 0;
    bool playing_ = false;  // the logical state DirectSound reports
    bool looping_ = false;
    bool streaming_ = false;
    bool underrun_logged_ = false;
    bool stopped_here_ = true;  // the source stands because this buffer stopped it
    DWORD pos_ = 0;  // position while not playing
    uint64_t queue_start_ = 0, queue_end_ = 0;  // ring positions counted without wrapping
    std::deque<std::pair<ALuint, DWORD>> queue_;
    std::vector<ALuint> pool_;
};

HRESULT AlDevice::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    HRESULT hr = detail::ValidateBufferDesc(desc);
    if (FAILED(hr)) return hr;
    std::lock_guard<std::recursive_mutex> g(LayerMutex());
    if (level_ == 0) return DSERR_UNINITIALIZED;
    if (!MakeCurrent()) return DSERR_GENERIC;
    alGetError();
    auto* b = new AlBuffer(this, *desc);
    if (!b->ok()) {
        b->Release();
        return DSERR_OUTOFMEMORY;
    }
    *out = b;
    return DS_OK;
}

void AlDevice::PumpAll() {
    if ((buffers_.empty() && beep_sources_.empty()) || !MakeCurrent()) return;
    ReapBeeps();
    for (AlBuffer* b : buffers_) b->Pump();
}

void AlDevice::RenderFrames(float* out, int64_t frames, int rate) {
    if (!p_alcRenderSamplesSOFT) return;
    const int chunk = std::max(1, rate / 100);
    std::vector<float> scratch;
    if (!out) scratch.resize(size_t(chunk) * 2);
    while (frames > 0) {
        const int n = int(std::min<int64_t>(frames, chunk));
        MakeCurrent();
        PumpAll();
        p_alcRenderSamplesSOFT(device_, out ? out : scratch.data(), n);
        if (out) out += n * 2;
        frames -= n;
    }
    PumpAll();
}

void AlDevice::CatchUp() {
    if (!stepped_rate_) return;
    const int64_t due = SteppedFrames();
    if (due <= stepped_frames_) return;
    const int64_t frames = due - stepped_frames_;
    stepped_frames_ = due;
    RenderFrames(nullptr, frames, stepped_rate_);
}

// What a stream keeps queued when the pump wakes: room for a wake that comes late.
constexpr double kPumpMargin = 50.0;
// Finished warning sounds are given back within this time.
constexpr std::chrono::milliseconds kBeepReap{250};

std::chrono::milliseconds AlDevice::PumpWait() const {
    double least = -1;
    for (const AlBuffer* b : buffers_) {
        const double ahead = b->QueuedAheadMs();
        if (ahead >= 0 && (least < 0 || ahead < least)) least = ahead;
    }
    std::chrono::milliseconds wait{-1};
    if (least >= 0) wait = std::chrono::milliseconds(std::clamp<long>(std::lround(least - kPumpMargin), 10, 1000));
    if (!beep_sources_.empty() && (wait.count() < 0 || wait > kBeepReap)) wait = kBeepReap;
    return wait;
}

// The ALSA library prints every failed step of its device probing on
// standard error (dozens of lines on a machine without sound hardware). Its
// messages go to the log instead, the first one only; the library is looked
// up at run time, as OpenAL loads it, so nothing is linked for it.
std::atomic<bool> g_alsa_message_logged{false};

void AlsaMessage(const char* file, int line, const char*, int, const char* format, ...) {
    if (g_alsa_message_logged.exchange(true)) return;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    log_printf("Sound library: %s (%s:%d; further messages of its device probing are not shown)", text,
               file ? file : "", line);
}

void QuietAlsaProbing() {
    static std::once_flag once;
    std::call_once(once, [] {
        // OpenAL's own error lines repeat what the log says of the device;
        // they stay off unless asked for.
        ::setenv("ALSOFT_LOGLEVEL", "0", 0);
        void* alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
        if (!alsa) alsa = ::dlopen("libasound.so.2", RTLD_LAZY);
        if (!alsa) return;
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        auto set_handler = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
        if (set_handler) set_handler(&AlsaMessage);
        // Kept loaded: the handler stays installed for OpenAL's own use of it.
    });
}

std::vector<std::string> DeviceNames() {
    QuietAlsaProbing();
    std::vector<std::string> names;
    const ALCchar* list = nullptr;
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT"))
        list = alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
    else if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT"))
        list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    while (list && *list) {
        names.emplace_back(list);
        list += names.back().size() + 1;
    }
    return names;
}

// Context attributes for a device the program plays through: no auxiliary
// effect sends (the layer uses no effect slots), which leaves out the sends'
// filters and gains of each of the context's voices (about 0.75 MiB); and no
// output limiter: DirectSound's mix clips where it goes beyond full scale,
// and OpenAL's limiter, on by default for integer output, costs its mixing
// thread an exponential and a logarithm a sample (about 40 % of that
// thread's time while music plays).
const ALCint kContextAttributes[] = {ALC_MAX_AUXILIARY_SENDS, 0, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};

// Makes a context and gives back the pages of its voices that no source has
// used yet (see voice_pages.h): about 6 MiB of the 7.4 that OpenAL Soft 1.19
// clears for its 256 voices. Its voice table lies within the context's first
// kilobyte.
ALCcontext* MakeContext(ALCdevice* dev, const ALCint* attrs) {
    ALCcontext* ctx = alcCreateContext(dev, attrs);
    if (ctx) voice_pages::GiveBackUnusedVoicePages(ctx, 1024);
    return ctx;
}

// Device GUIDs are ours: a fixed pattern with the device's index.
GUID DeviceGuid(size_t index) {
    GUID g{0x4F52564Eu, 0x0001, 0x0001, {0x80, 0, 0, 0, 0, 0, 0, BYTE(index + 1)}};
    return g;
}

// The first enumerated device, opened ahead on a thread of its own: opening
// a device and making its context takes tens of milliseconds (OpenAL starts
// its mixer), which the start-up spends on the window and the 3D device
// meanwhile. Only OpenAlSystem's calls touch it, each after Wait().
class PreparedDevice {
public:
    ~PreparedDevice() { Close(); }

    void Start() {
        QuietAlsaProbing();  // on the starting thread: it sets an environment variable
        opener_.StartOnce([this] {
            std::vector<std::string> names = DeviceNames();
            if (names.empty()) return;
            ALCdevice* dev = alcOpenDevice(names[0].c_str());
            if (!dev) return;
            ALCcontext* ctx = MakeContext(dev, kContextAttributes);
            if (!ctx) {
                alcCloseDevice(dev);
                return;
            }
            name_ = names[0];
            device_ = dev;
            context_ = ctx;
        });
    }

    void Wait() { opener_.Wait(); }

    // The opened device and its context when they are the device `name`;
    // otherwise false, and a device opened ahead is closed (never two open).
    bool Take(const std::string& name, ALCdevice** dev, ALCcontext** ctx) {
        Wait();
        if (!device_) return false;
        if (name != name_) {
            Close();
            return false;
        }
        *dev = device_;
        *ctx = context_;
        device_ = nullptr;
        context_ = nullptr;
        return true;
    }

    void Close() {
        Wait();
        if (context_) alcDestroyContext(context_);
        if (device_) alcCloseDevice(device_);
        context_ = nullptr;
        device_ = nullptr;
    }

private:
    // Written by the opener thread, read after Wait().
    std::string name_;
    ALCdevice* device_ = nullptr;
    ALCcontext* context_ = nullptr;
    win::BackgroundTask opener_;
};

class OpenAlSystem final : public DirectSoundSystem {
public:
    // (Not on the fixed step, whose devices are opened as loopback devices.)
    void PrepareFirstDevice() override {
        if (FixedStepRate() == 0) prepared_.Start();
    }

    void Beep(UINT) override {
        std::lock_guard<std::recursive_mutex> g(LayerMutex());
        if (!g_open_devices.empty()) g_open_devices.back()->Beep();
    }

    HRESULT Enumerate(LPDSENUMCALLBACKA callback, void* context) override {
        prepared_.Wait();
        if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
        auto names = DeviceNames();
        for (size_t i = 0; i < names.size(); ++i) {
            GUID g = DeviceGuid(i);
            if (!callback(&g, names[i].c_str(), names[i].c_str(), context)) break;
        }
        return DS_OK;
    }

    HRESULT Create(const GUID* guid, IDirectSound8** out) override {
        std::lock_guard<std::recursive_mutex> g(LayerMutex());
        ALCdevice* dev = nullptr;
        ALCcontext* ctx = nullptr;
        const bool loopback = g_loopback.on;
        // On the fixed step a device that exists plays on the game's clock,
        // through a loopback device of its own (heard nowhere).
        const bool stepped = !loopback && FixedStepRate() > 0;
        if (loopback) {
            prepared_.Close();
            if (!OpenLoopback(g_loopback.rate, &dev, &ctx)) return DSERR_NODRIVER;
        } else if (stepped) {
            prepared_.Close();
            const std::vector<std::string> names = DeviceNames();
            bool named = !guid && !names.empty();
            for (size_t i = 0; guid && i < names.size(); ++i) named = named || DeviceGuid(i) == *guid;
            if (!named || !OpenLoopback(kSteppedRate, &dev, &ctx)) return DSERR_NODRIVER;
        } else {
            std::string name;
            if (guid) {
                auto names = DeviceNames();
                for (size_t i = 0; i < names.size(); ++i)
                    if (DeviceGuid(i) == *guid) name = names[i];
                if (name.empty()) return DSERR_NODRIVER;
            }
            if (name.empty() || !prepared_.Take(name, &dev, &ctx)) {
                prepared_.Close();
                dev = alcOpenDevice(name.empty() ? nullptr : name.c_str());
                if (!dev) return DSERR_NODRIVER;
                ctx = MakeContext(dev, kContextAttributes);
            }
        }
        if (!ctx) {
            alcCloseDevice(dev);
            return DSERR_NODRIVER;
        }
        auto* d = new AlDevice(dev, ctx, loopback || stepped, stepped ? kSteppedRate : 0);
        if (loopback) g_newest_loopback = d;
        *out = d;
        return DS_OK;
    }

private:
    // The rate a device on the fixed step mixes at.
    static constexpr int kSteppedRate = 44100;

    // Opens a loopback device (stereo floats at `rate`) with its context;
    // false when OpenAL has none.
    static bool OpenLoopback(int rate, ALCdevice** dev, ALCcontext** ctx) {
        if (!p_alcLoopbackOpenDeviceSOFT) {
            p_alcLoopbackOpenDeviceSOFT = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
                alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
            p_alcRenderSamplesSOFT =
                reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        }
        if (!p_alcLoopbackOpenDeviceSOFT || !p_alcRenderSamplesSOFT) return false;
        *dev = p_alcLoopbackOpenDeviceSOFT(nullptr);
        if (!*dev) return false;
        // The loopback format, then the program's own context attributes
        // (and their terminating zero), so that it mixes as the program does.
        std::vector<ALCint> attrs = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE};
        attrs.insert(attrs.end(), std::begin(kContextAttributes), std::end(kContextAttributes));
        *ctx = MakeContext(*dev, attrs.data());
        return true;
    }

    PreparedDevice prepared_;
};

}  // namespace

DirectSoundSystem& real_dsound() {
    static OpenAlSystem system;
    return system;
}

namespace openal_loopback {

void Enable(bool on, int rate) {
    std::lock_guard<std::recursive_mutex> g(LayerMutex());
    g_loopback.on = on;
    g_loopback.rate = rate;
    if (!on) g_newest_loopback = nullptr;
}

bool Render(float* out, int frames) {
    std::lock_guard<std::recursive_mutex> g(LayerMutex());
    AlDevice* d = g_newest_loopback;
    if (!d || !p_alcRenderSamplesSOFT) return false;
    d->RenderFrames(out, frames, g_loopback.rate);
    return true;
}

}  // namespace openal_loopback
}  // namespace win::backend
