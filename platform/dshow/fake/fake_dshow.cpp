/*
 * Plays scripted movies without files, decoders or threads. Script stores a movie by path,
 * OpenSource turns it into a FakeSource, and each move of the virtual clock reaches the live
 * sources through Tick, which signals pictures and the end. Sources write their calls into the
 * owner's log. Reset must run once before the clock drives anything, since it installs the
 * listener.
 */
#include "platform/dshow/fake/fake_dshow.h"


#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/time.h"

namespace platform::fake {
namespace {

using namespace win;

using backend::CounterSeconds;

// One open scripted movie, with its own copy of the script, so a later Script call for the path
// does not alter it. It keeps a raw owner pointer, so the owner must outlive it. The source's
// lock_ is never held while the owner's lock is taken.
class FakeSource final : public backend::MovieSource {
public:
    FakeSource(FakeDirectShow* owner, std::string path, const FakeMovie& movie)
        : owner_(owner), path_(std::move(path)), movie_(movie) {}

    backend::MovieFormat Format() override {
        backend::MovieFormat f;
        f.width = movie_.width;
        f.height = movie_.height;
        f.aspect_width = movie_.aspect_width ? movie_.aspect_width : movie_.width;
        f.aspect_height = movie_.aspect_height ? movie_.aspect_height : movie_.height;
        f.has_audio = movie_.has_audio;
        // Seconds become 100 ns units: 2.0 gives 20,000,000.
        f.duration = REFERENCE_TIME(movie_.seconds * 1e7);
        return f;
    }
    HRESULT RenderAudio() override {
        HRESULT hr = S_OK;
        // A silent movie reports VFW_E_CANNOT_RENDER even when the sound device is missing too.
        if (!movie_.has_audio) hr = VFW_E_CANNOT_RENDER;
        else if (owner_->no_audio_hardware()) hr = VFW_E_NO_AUDIO_HARDWARE;
        {
            std::lock_guard<std::mutex> g(lock_);
            // A later failing call turns audio off again, after which SetVolume returns E_NOTIMPL.
            audio_ = SUCCEEDED(hr);
        }
        Note("RenderAudio", 0, hr);
        return hr;
    }
    bool AudioRendered() override {
        std::lock_guard<std::mutex> g(lock_);
        return audio_;
    }
    HRESULT Run() override {
        {
            std::lock_guard<std::mutex> g(lock_);
            // A repeated Run must not move start_, or the time played since the first one would be
            // lost.
            if (!running_) {
                running_ = true;
                ran_ = true;
                start_ = CounterSeconds();
            }
        }
        Note("Run", 0, S_OK);
        return S_OK;
    }
    HRESULT Pause() override { return Halt("Pause"); }
    HRESULT Stop() override { return Halt("Stop"); }
    HRESULT SetPosition(REFERENCE_TIME position) override {
        {
            // Rebasing both values works running or halted: a seek to 5,000,000 sets base_ to 0.5,
            // and 0.25 s later a running movie stands at 7,500,000. Clearing the flags lets the
            // picture and EC_COMPLETE be signalled again, and the new picture number makes
            // TakeFrame deliver again.
            std::lock_guard<std::mutex> g(lock_);
            base_ = double(position) / 1e7;
            start_ = CounterSeconds();
            complete_ = false;
            signalled_ = false;
            ++picture_;
        }
        Note("SetPosition", position, S_OK);
        return S_OK;
    }
    REFERENCE_TIME Position() override {
        std::lock_guard<std::mutex> g(lock_);
        return REFERENCE_TIME(ClockLocked() * 1e7);
    }
    HRESULT SetVolume(LONG volume) override {
        HRESULT hr = AudioRendered() ? S_OK : E_NOTIMPL;
        Note("SetVolume", volume, hr);
        return hr;
    }
    bool TakeFrame(std::vector<uint8_t>* pixels, uint64_t* serial) override {
        std::lock_guard<std::mutex> g(lock_);
        // No picture exists before the first Run; afterwards pausing or stopping does not withdraw
        // it.
        if (!ran_) return false;
        // Numbering starts at 1, so a caller starting from serial 0 gets the first picture, then
        // nothing until a seek raises the number.
        if (picture_ <= *serial) return false;
        pixels->resize(size_t(movie_.width) * movie_.height * 4);
        // Lowest byte first gives BGRA: 0xFF3366CC is stored as CC 66 33 FF.
        for (size_t i = 0; i + 3 < pixels->size(); i += 4) {
            (*pixels)[i] = uint8_t(movie_.colour);
            (*pixels)[i + 1] = uint8_t(movie_.colour >> 8);
            (*pixels)[i + 2] = uint8_t(movie_.colour >> 16);
            (*pixels)[i + 3] = uint8_t(movie_.colour >> 24);
        }
        *serial = picture_;
        return true;
    }

    // Decides under the lock and signals after it, because a sink may call back into this source.
    // The picture is signalled once per seek, not per tick, and so is the end.
    void Tick() {
        bool frame = false, ended = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!running_) return;
            frame = !signalled_;
            signalled_ = true;
            ended = !complete_ && ClockLocked() >= movie_.seconds;
            complete_ = complete_ || ended;
        }
        if (frame) SignalFrame();
        if (ended) SignalEvent(EC_COMPLETE);
    }

private:
    // Pause and Stop differ only in the recorded name; neither rewinds.
    HRESULT Halt(const char* call) {
        {
            std::lock_guard<std::mutex> g(lock_);
            // The position must be frozen before running_ is cleared, since ClockLocked adds the
            // elapsed time only while running.
            if (running_) base_ = ClockLocked();
            running_ = false;
        }
        Note(call, 0, S_OK);
        return S_OK;
    }
    // Callers hold lock_.
    double ClockLocked() const { return running_ ? base_ + (CounterSeconds() - start_) : base_; }
    void Note(const char* call, int64_t value, HRESULT hr) { owner_->Record({call, path_, value, hr}); }

    FakeDirectShow* owner_;
    std::string path_;
    FakeMovie movie_;
    std::mutex lock_;
    bool audio_ = false, running_ = false, ran_ = false, complete_ = false, signalled_ = false;
    double base_ = 0, start_ = 0;
    uint64_t picture_ = 1;
};

}  // namespace

HRESULT FakeDirectShow::OpenSource(const std::string& path, std::shared_ptr<backend::MovieSource>* out) {
    RegisterDirectShowResultNames();
    if (!out) return E_POINTER;
    out->reset();
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = movies_.find(path);
    HRESULT hr = it == movies_.end() ? VFW_E_NOT_FOUND : it->second.open_result;
    // Failed openings are logged as well; only a null output goes unrecorded.
    calls_.push_back({"Open", path, 0, hr});
    if (FAILED(hr)) return hr;
    auto source = std::make_shared<FakeSource>(this, path, it->second);
    sources_.push_back(source);
    *out = std::move(source);
    return S_OK;
}

bool FakeDirectShow::HasRendererClass(REFCLSID clsid) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return !(evr_missing_ && clsid == CLSID_EnhancedVideoRenderer);
}

void FakeDirectShow::Reset() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Sources act whenever the virtual clock moves.
    Clock().RemoveListener(listener_);
    // With the previous listener removed first, repeated resets still give one Tick per clock
    // move.
    listener_ = Clock().AddListener([this](int64_t) { Tick(); });
    movies_.clear();
    no_audio_hardware_ = evr_missing_ = false;
    calls_.clear();
    // Sources still held elsewhere live on but no longer hear the clock.
    sources_.clear();
}

void FakeDirectShow::Script(const std::string& path, const FakeMovie& movie) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    movies_[path] = movie;
}

void FakeDirectShow::SetNoAudioHardware(bool on) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    no_audio_hardware_ = on;
}

void FakeDirectShow::SetEnhancedRendererMissing(bool on) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    evr_missing_ = on;
}

void FakeDirectShow::Tick() {
    // Ticking happens outside the lock, on strong references, as sinks run foreign code that may
    // drop the last other reference.
    std::vector<std::shared_ptr<backend::MovieSource>> live;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        for (auto& w : sources_)
            if (auto s = w.lock()) live.push_back(std::move(s));
    }
    // The cast holds because only OpenSource fills sources_, always with a FakeSource.
    for (auto& s : live) static_cast<FakeSource*>(s.get())->Tick();
}

std::vector<DShowCall> FakeDirectShow::calls() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return calls_;
}

void FakeDirectShow::ClearCalls() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    calls_.clear();
}

// Counts sources somebody still references, so a test can see whether a graph let go of its movie.
int FakeDirectShow::live_sources() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    int n = 0;
    for (auto& w : sources_)
        if (!w.expired()) ++n;
    return n;
}

void FakeDirectShow::Record(DShowCall call) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    calls_.push_back(std::move(call));
}

bool FakeDirectShow::no_audio_hardware() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return no_audio_hardware_;
}

FakeDirectShow& DShow() {
    static FakeDirectShow instance;
    return instance;
}

}  // namespace platform::fake
