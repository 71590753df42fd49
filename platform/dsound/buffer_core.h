// What every backend's sound buffer shares: the bytes, the format, the
// controls with their range checks, and Lock/Unlock over the ring.
#pragma once
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/dsound/dsound.h"

namespace win::detail {

// Checks a secondary or primary buffer description; DS_OK or the error.
HRESULT ValidateBufferDesc(const DSBUFFERDESC* desc);
// PCM 8/16 bit, 1 or 2 channels, a sane rate and block.
bool IsPlayablePcm(const WAVEFORMATEX& f);

class SoundBufferCore : public ComObject<IDirectSoundBuffer8> {
public:
    // desc must have passed ValidateBufferDesc.
    explicit SoundBufferCore(const DSBUFFERDESC& desc);

    HRESULT QueryInterface(REFIID iid, void** out) override;

    HRESULT GetCaps(DSBCAPS* caps) override;
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override;
    HRESULT SetFormat(const WAVEFORMATEX* format) override;
    HRESULT GetVolume(LONG* volume) override;
    HRESULT GetPan(LONG* pan) override;
    HRESULT GetFrequency(DWORD* frequency) override;
    HRESULT SetVolume(LONG volume) override;
    HRESULT SetPan(LONG pan) override;
    HRESULT SetFrequency(DWORD frequency) override;
    HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                 DWORD flags) override;
    HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) override;
    HRESULT Restore() override { return DS_OK; }

    bool primary() const { return (flags_ & DSBCAPS_PRIMARYBUFFER) != 0; }
    DWORD size() const { return DWORD(data_.size()); }
    const WAVEFORMATEX& format() const { return format_; }
    DWORD flags() const { return flags_; }

protected:
    ~SoundBufferCore() override = default;

    // The backend's lock, held around every call that touches the state.
    virtual std::recursive_mutex& layer_lock() = 0;
    // Backend reactions; called with the layer lock held.
    virtual void OnVolume() {}
    virtual void OnPan() {}
    virtual void OnFrequency() {}
    virtual HRESULT OnLock(DWORD offset, DWORD bytes) { return DS_OK; }
    virtual void OnUnlock(DWORD offset1, DWORD bytes1, DWORD offset2, DWORD bytes2) {}
    virtual DWORD CurrentWriteCursor() = 0;
    // Frequency in Hz the buffer plays at (its format's rate unless changed).
    DWORD effective_frequency() const { return frequency_ ? frequency_ : format_.nSamplesPerSec; }
    // Bytes per second at the effective frequency.
    double bytes_per_second() const;

    std::vector<BYTE> data_;
    WAVEFORMATEX format_{};
    DWORD flags_ = 0;
    LONG volume_ = 0;
    LONG pan_ = 0;
    DWORD frequency_ = 0;  // 0 = the format's rate

private:
};

// Gain of a volume in hundredths of a decibel: 10^(mB/2000), -10000 exactly 0.
float MillibelGain(LONG millibel);

}  // namespace win::detail
