// The recording fake of the sound device. Buffers keep their state here after
// release so tests can read what happened; cursors advance with the virtual
// clock at the buffer's byte rate unless a test scripts them.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"

namespace platform::fake {

struct DSoundEvent {
    std::string call;    // "DirectSoundCreate8", "CreateSoundBuffer", "Lock", "Unlock", "Play", "Stop",
                         // "SetVolume", "SetPan", "SetFrequency", "SetCurrentPosition", "Release"
    int buffer = -1;     // buffer id, -1 for device calls
    int64_t value = 0;   // flags, volume, pan, offset ... of the call
    std::string bytes;   // Unlock: the unlocked bytes (first region, then the second)
    win::HRESULT result = 0;
};

struct FakeSoundBufferState {
    int id = 0;
    win::DWORD flags = 0;
    win::WAVEFORMATEX format{};
    win::DWORD size = 0;
    win::LONG volume = 0;
    win::LONG pan = 0;
    bool playing = false;
    bool looping = false;
    bool released = false;
    int plays = 0;
    std::vector<win::BYTE> contents;  // the buffer after the last Unlock
    uint64_t unlocks = 0, unlocked_bytes = 0;
    // Cursor bookkeeping (virtual clock).
    int64_t start_ns = 0;
    win::DWORD start_pos = 0;
    win::DWORD position = 0;
    std::optional<win::DWORD> scripted_status;
    std::optional<win::DWORD> scripted_play, scripted_write;
};

class FakeDirectSound final : public win::backend::DirectSoundSystem {
public:
    win::HRESULT Enumerate(win::LPDSENUMCALLBACKA callback, void* context) override;
    win::HRESULT Create(const win::GUID* device, win::IDirectSound8** out) override;
    bool TakeDecodeFault() override;
    void Beep(win::UINT type) override;

    void Reset();

    // Scripted failures.
    void SetNoDevice(bool on);
    void FailCreateBuffer(int with_focus, int without_focus);  // next n calls of each kind fail
    void FailLock(int count);
    void FailDecode(int count);
    // Scripted state of one buffer; nullopt returns to the clock-driven value.
    void ScriptStatus(int id, std::optional<win::DWORD> status);
    void ScriptCursor(int id, std::optional<win::DWORD> play, std::optional<win::DWORD> write);

    std::vector<DSoundEvent> events();
    void ClearEvents();
    // The MessageBeep types asked for, oldest first (emptied by Reset).
    std::vector<win::UINT> beeps();
    // Snapshot of a buffer by id (ids count from 1 in creation order).
    FakeSoundBufferState buffer(int id);
    int buffer_count();
    int live_buffer_count();

    // Internal: used by the fake's objects.
    std::recursive_mutex& mutex() { return lock_; }
    void Record(DSoundEvent e);
    std::shared_ptr<FakeSoundBufferState> NewBuffer();
    bool TakeCreateFault(bool with_focus);
    bool TakeLockFault();

private:
    std::recursive_mutex lock_;
    bool no_device_ = false;
    int fail_with_focus_ = 0, fail_without_focus_ = 0, fail_lock_ = 0, fail_decode_ = 0;
    std::vector<DSoundEvent> events_;
    std::vector<win::UINT> beeps_;
    std::vector<std::shared_ptr<FakeSoundBufferState>> buffers_;
};

FakeDirectSound& DSound();

}  // namespace platform::fake
