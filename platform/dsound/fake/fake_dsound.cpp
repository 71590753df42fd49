/*
 * Stands in for a sound device without making sound: it answers DirectSound calls from memory and
 * logs many of them as events. A device made by Create must be given a cooperative level before it
 * creates buffers. Each buffer shares its state record with the FakeDirectSound list, so the
 * record outlives the buffer. Play positions are not ticked but worked out from the virtual clock
 * when a buffer call needs them. Fault counters and scripted values set beforehand change what
 * later calls return, and one recursive mutex in FakeDirectSound guards the shared state.
 */
#include "platform/dsound/fake/fake_dsound.h"

#include <atomic>

#include "platform/dsound/buffer_core.h"
#include "platform/win32/fake/virtual_clock.h"

namespace platform::fake {
namespace {

using namespace win;

class FakeBuffer final : public detail::SoundBufferCore {
public:
    FakeBuffer(FakeDirectSound& owner, const DSBUFFERDESC& desc, std::shared_ptr<FakeSoundBufferState> state)
        : SoundBufferCore(desc), owner_(owner), state_(std::move(state)) {
        // The record gets a copy of the sound data, so bytes written through a lock show up in
        // contents only after OnUnlock copies them again.
        state_->flags = flags_;
        state_->format = format_;
        state_->size = size();
        state_->contents = data_;
    }

    // The two scripted cursors work independently. With position 400 and only the play cursor
    // scripted to 1000, play reads 1000 while write is still worked out from 400.
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        std::lock_guard<std::recursive_mutex> g(owner_.mutex());
        Advance();
        DWORD p = state_->scripted_play.value_or(state_->position);
        if (play) *play = p;
        if (write) *write = state_->scripted_write.value_or(CurrentWriteCursor());
        return DS_OK;
    }

    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        std::lock_guard<std::recursive_mutex> g(owner_.mutex());
        // Brings the state up to now first, so that a one-shot sound whose end has passed is
        // reported as stopped. A scripted status replaces only the answer, not the playing state.
        Advance();
        if (state_->scripted_status) {
            *status = *state_->scripted_status;
        } else {
            *status = state_->playing ? DSBSTATUS_PLAYING | (state_->looping ? DSBSTATUS_LOOPING : 0) : 0;
        }
        return DS_OK;
    }

    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override {
        std::lock_guard<std::recursive_mutex> g(owner_.mutex());
        owner_.Record({"Play", state_->id, int64_t(flags), {}, DS_OK});
        if (reserved != 0) return DSERR_INVALIDPARAM;
        if (primary()) return DS_OK;
        // Must come before the playing check: a one-shot sound that has run out is stopped here,
        // so this call starts it again from 0 instead of taking it for one still playing.
        Advance();
        state_->looping = (flags & DSBPLAY_LOOPING) != 0;
        if (state_->playing) return DS_OK;  // no restart
        state_->playing = true;
        // Counts real starts; a Play on a buffer that is already playing only updates the looping
        // flag.
        state_->plays++;
        Rebase();
        return DS_OK;
    }

    HRESULT Stop() override {
        std::lock_guard<std::recursive_mutex> g(owner_.mutex());
        owner_.Record({"Stop", state_->id, 0, {}, DS_OK});
        // Has to run while playing is still true, since Advance does nothing for a stopped buffer.
        // The position it leaves is where a later Play resumes.
        Advance();
        state_->playing = false;
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        std::lock_guard<std::recursive_mutex> g(owner_.mutex());
        owner_.Record({"SetCurrentPosition", state_->id, int64_t(position), {}, DS_OK});
        if (primary()) return DSERR_INVALIDCALL;
        if (position >= size()) return DSERR_INVALIDPARAM;
        // Lets a one-shot sound that has already ended stop first; otherwise the new position
        // would set it playing again.
        Advance();
        // Rounds down to a whole sample block: with 4-byte blocks, 1003 becomes 1000.
        state_->position = position - position % format_.nBlockAlign;
        Rebase();
        return DS_OK;
    }

protected:
    // Gives the core the same mutex the methods here take, so both work under one lock.
    std::recursive_mutex& layer_lock() override { return owner_.mutex(); }
    void OnVolume() override {
        state_->volume = volume_;
        owner_.Record({"SetVolume", state_->id, volume_, {}, DS_OK});
    }
    void OnPan() override {
        state_->pan = pan_;
        owner_.Record({"SetPan", state_->id, pan_, {}, DS_OK});
    }
    void OnFrequency() override {
        owner_.Record({"SetFrequency", state_->id, int64_t(frequency_), {}, DS_OK});
        Advance();  // the time so far at the old rate
        // Takes up the new rate; until this call rate_ still holds the old one, which the Advance
        // above relies on.
        Rebase();
    }
    // A scripted fault is used up by the lock it fails, and the event carries the same error the
    // caller gets.
    HRESULT OnLock(DWORD offset, DWORD bytes) override {
        if (owner_.TakeLockFault()) {
            owner_.Record({"Lock", state_->id, int64_t(offset), {}, DSERR_BUFFERLOST});
            return DSERR_BUFFERLOST;
        }
        owner_.Record({"Lock", state_->id, int64_t(offset), {}, DS_OK});
        return DS_OK;
    }
    // A locked range that wraps arrives as two regions. In a 1000-byte buffer, 300 bytes from 900
    // are 100 at 900 and 200 at 0, and the event joins them in that order.
    void OnUnlock(DWORD offset1, DWORD bytes1, DWORD offset2, DWORD bytes2) override {
        std::string bytes(reinterpret_cast<const char*>(data_.data() + offset1), bytes1);
        bytes.append(reinterpret_cast<const char*>(data_.data() + offset2), bytes2);
        owner_.Record({"Unlock", state_->id, int64_t(offset1), std::move(bytes), DS_OK});
        state_->contents = data_;
        state_->unlocks++;
        state_->unlocked_bytes += bytes1 + bytes2;
    }
    // Puts the write cursor 10 ms ahead of the stored position while playing, in whole blocks, and
    // level with it when stopped. At 44100 bytes a second with 2-byte blocks that is 441, cut to
    // 440. The position is not advanced here, so callers that need it current call Advance first.
    DWORD CurrentWriteCursor() override {
        if (size() == 0) return 0;
        DWORD ahead = state_->playing ? DWORD(format_.nAvgBytesPerSec / 100) / format_.nBlockAlign * format_.nBlockAlign
                                      : 0;
        return DWORD((uint64_t(state_->position) + ahead) % size());
    }

private:
    // The record stays in the owner's list after this, marked as released, which is what
    // live_buffer_count goes by.
    ~FakeBuffer() override {
        std::lock_guard<std::recursive_mutex> g(owner_.mutex());
        state_->released = true;
        state_->playing = false;
        owner_.Record({"Release", state_->id, 0, {}, DS_OK});
    }

    // Starts a new stretch of constant rate from the current position. Needed whenever the
    // position, the rate or the playing state changes, because Advance measures from this point;
    // call Advance first if time has passed.
    void Rebase() {
        state_->start_ns = Clock().MonotonicNs();
        state_->start_pos = state_->position;
        rate_ = bytes_per_second();
    }

    // Moves the play position along the virtual clock.
    void Advance() {
        if (!state_->playing || primary() || size() == 0) return;
        int64_t now = Clock().MonotonicNs();
        // Measures from the start of the stretch, not from the last call, so rounding does not add
        // up over many calls.
        double bytes = double(now - state_->start_ns) * rate_ / 1e9;
        uint64_t pos = uint64_t(state_->start_pos) + uint64_t(bytes);
        pos -= pos % format_.nBlockAlign;
        // With 176400 bytes a second and a buffer of that size, 1.5 s from position 0 gives
        // 264600: a looping buffer stands at 88200, a one-shot has ended and goes back to 0.
        if (!state_->looping && pos >= size()) {
            state_->playing = false;
            state_->position = 0;
            return;
        }
        state_->position = DWORD(pos % size());
    }

    FakeDirectSound& owner_;
    std::shared_ptr<FakeSoundBufferState> state_;
    double rate_ = 0;  // bytes a second since start_ns
};

class FakeDevice final : public ComObject<IDirectSound8> {
public:
    explicit FakeDevice(FakeDirectSound& owner) : owner_(owner) {}
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, void* outer) override {
        if (!out) return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return DSERR_NOAGGREGATION;
        HRESULT hr = detail::ValidateBufferDesc(desc);
        std::lock_guard<std::recursive_mutex> g(owner_.mutex());
        if (SUCCEEDED(hr) && level_ == 0) hr = DSERR_PRIOLEVELNEEDED;
        // The fault is taken last, so a call that fails for its descriptor or a missing level does
        // not use one up.
        if (SUCCEEDED(hr) && owner_.TakeCreateFault((desc->dwFlags & DSBCAPS_GLOBALFOCUS) != 0)) hr = DSERR_OUTOFMEMORY;
        DSoundEvent e{"CreateSoundBuffer", -1, desc ? int64_t(desc->dwFlags) : 0, {}, hr};
        if (FAILED(hr)) {
            owner_.Record(e);
            return hr;
        }
        // Reached only on success, so failed calls take no buffer id and their events keep -1.
        auto state = owner_.NewBuffer();
        e.buffer = state->id;
        owner_.Record(e);
        *out = new FakeBuffer(owner_, *desc, std::move(state));
        return DS_OK;
    }
    HRESULT GetCaps(DSCAPS* caps) override {
        // The caller must set dwSize beforehand. Fields not assigned below keep the caller's
        // values.
        if (!caps || caps->dwSize < sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
        caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
        caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
        caps->dwPrimaryBuffers = 1;
        return DS_OK;
    }
    HRESULT SetCooperativeLevel(HWND, DWORD level) override {
        // Accepted levels are nonzero, so one successful call is enough to open the way for
        // CreateSoundBuffer.
        if (level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        level_ = level;
        return DS_OK;
    }

private:
    ~FakeDevice() override = default;
    FakeDirectSound& owner_;
    DWORD level_ = 0;
};

}  // namespace

// The primary entry is reported even when no device is scripted; a callback returning false ends
// the listing there.
HRESULT FakeDirectSound::Enumerate(LPDSENUMCALLBACKA callback, void* context) {
    if (!callback(nullptr, "Primary Sound Driver", "", context)) return DS_OK;
    {
        // The lock covers only the flag, so it is not held by this function while the callback
        // runs.
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (no_device_) return DS_OK;
    }
    GUID guid{0x46414B45u, 0x0001, 0x0001, {0x80, 0, 0, 0, 0, 0, 0, 1}};
    callback(&guid, "Fake Sound Device", "fakesound.drv", context);
    return DS_OK;
}

// Ignores the requested GUID. The attempt is logged either way, but out is written only on
// success.
HRESULT FakeDirectSound::Create(const GUID*, IDirectSound8** out) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    HRESULT hr = no_device_ ? DSERR_NODRIVER : DS_OK;
    Record({"DirectSoundCreate8", -1, 0, {}, hr});
    if (FAILED(hr)) return hr;
    *out = new FakeDevice(*this);
    return DS_OK;
}

// Counts down one fault per call: after FailDecode(2) it returns true twice, then false.
bool FakeDirectSound::TakeDecodeFault() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (fail_decode_ <= 0) return false;
    --fail_decode_;
    return true;
}

void FakeDirectSound::Reset() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    no_device_ = false;
    fail_with_focus_ = fail_without_focus_ = fail_lock_ = fail_decode_ = 0;
    events_.clear();
    beeps_.clear();
    // Numbering starts again at 1. A buffer still alive keeps its own record through its shared
    // pointer, but can no longer be looked up here.
    buffers_.clear();
}

void FakeDirectSound::Beep(UINT type) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    beeps_.push_back(type);
}

std::vector<UINT> FakeDirectSound::beeps() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return beeps_;
}

// Affects later Enumerate and Create calls; devices already created keep working.
void FakeDirectSound::SetNoDevice(bool on) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    no_device_ = on;
}

void FakeDirectSound::FailCreateBuffer(int with_focus, int without_focus) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Replaces the counts left from an earlier call instead of adding to them.
    fail_with_focus_ = with_focus;
    fail_without_focus_ = without_focus;
}

void FakeDirectSound::FailLock(int count) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    fail_lock_ = count;
}

void FakeDirectSound::FailDecode(int count) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    fail_decode_ = count;
}

void FakeDirectSound::ScriptStatus(int id, std::optional<DWORD> status) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // Id 1 is at index 0; an unknown id is ignored.
    if (id >= 1 && id <= int(buffers_.size())) buffers_[id - 1]->scripted_status = status;
}

void FakeDirectSound::ScriptCursor(int id, std::optional<DWORD> play, std::optional<DWORD> write) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (id >= 1 && id <= int(buffers_.size())) {
        // Both cursors are set every time, so passing nullopt for one drops its earlier script.
        buffers_[id - 1]->scripted_play = play;
        buffers_[id - 1]->scripted_write = write;
    }
}

std::vector<DSoundEvent> FakeDirectSound::events() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return events_;
}

void FakeDirectSound::ClearEvents() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    events_.clear();
}

// Returns a copy without advancing the clock: position and playing are as the last buffer call
// left them. An unknown id gives a default record with id 0.
FakeSoundBufferState FakeDirectSound::buffer(int id) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (id < 1 || id > int(buffers_.size())) return {};
    return *buffers_[id - 1];
}

// Includes released buffers; only Reset lowers it.
int FakeDirectSound::buffer_count() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return int(buffers_.size());
}

int FakeDirectSound::live_buffer_count() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    int n = 0;
    for (auto& b : buffers_) n += b->released ? 0 : 1;
    return n;
}

void FakeDirectSound::Record(DSoundEvent e) {
    // Callers often hold this mutex already, which is why it must be recursive.
    std::lock_guard<std::recursive_mutex> g(lock_);
    events_.push_back(std::move(e));
}

std::shared_ptr<FakeSoundBufferState> FakeDirectSound::NewBuffer() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto s = std::make_shared<FakeSoundBufferState>();
    // Ids follow list order, and lookups use id - 1 as the index, so single records must never be
    // erased.
    s->id = int(buffers_.size()) + 1;
    buffers_.push_back(s);
    return s;
}

bool FakeDirectSound::TakeCreateFault(bool with_focus) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    int& n = with_focus ? fail_with_focus_ : fail_without_focus_;
    if (n <= 0) return false;
    --n;
    return true;
}

bool FakeDirectSound::TakeLockFault() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (fail_lock_ <= 0) return false;
    --fail_lock_;
    return true;
}

FakeDirectSound& DSound() {
    // Built on first use and kept until the program exits; devices and buffers hold plain
    // references to it.
    static FakeDirectSound fake;
    return fake;
}

}  // namespace platform::fake
