/*
 * Implements the backend-independent half of a sound buffer: checking descriptions and formats,
 * keeping the control values, and handing out the sample memory. A description goes through
 * ValidateBufferDesc first, because the constructor dereferences its format unchecked. The setters
 * check the control flag and range, store the value under the backend's lock and then call a hook,
 * so the backend reacts to state that is already updated. Lock and Unlock treat the bytes as a
 * ring, and the backend supplies the write cursor and may refuse a lock.
 */
#include "platform/dsound/buffer_core.h"

#include <cmath>
#include <cstring>

namespace win::detail {

bool IsPlayablePcm(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels != 1 && f.nChannels != 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    // The block must be exactly one sample for every channel: 16-bit stereo needs 2 * 16 / 8 = 4.
    return f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

HRESULT ValidateBufferDesc(const DSBUFFERDESC* desc) {
    if (!desc) return DSERR_INVALIDPARAM;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        // A primary buffer takes neither size nor format from its description; the constructor
        // gives it a default format, which SetFormat can change later.
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        return DS_OK;
    }
    if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    if (!IsPlayablePcm(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
    return DS_OK;
}

float MillibelGain(LONG millibel) {
    // The formula would still give 0.00001 at -10000, so the minimum is cut to true silence.
    if (millibel <= DSBVOLUME_MIN) return 0.0f;
    if (millibel >= 0) return 1.0f;
    // Dividing by 2000 combines hundredths of a decibel with the 20 of an amplitude ratio: -2000
    // is -20 dB, giving 10^-1 = 0.1.
    return float(std::pow(10.0, double(millibel) / 2000.0));
}

SoundBufferCore::SoundBufferCore(const DSBUFFERDESC& desc) : flags_(desc.dwFlags) {
    if (desc.dwFlags & DSBCAPS_PRIMARYBUFFER) {
        // 22050 Hz, 16-bit stereo: 4 bytes a block and 22050 * 4 = 88200 bytes a second. data_
        // stays empty, so size() is 0 for a primary buffer.
        format_ = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    } else {
        format_ = *desc.lpwfxFormat;
        // Only the plain PCM fields are kept. The byte rate is recomputed because IsPlayablePcm
        // does not check the caller's value.
        format_.cbSize = 0;
        format_.nAvgBytesPerSec = format_.nSamplesPerSec * format_.nBlockAlign;
        data_.assign(desc.dwBufferBytes, 0);
    }
}

HRESULT SoundBufferCore::QueryInterface(REFIID iid, void** out) {
    // The primary buffer has no IDirectSoundBuffer8 side.
    if (primary()) return Answer(iid, out, {IID_IDirectSoundBuffer});
    return Answer(iid, out, {IID_IDirectSoundBuffer, IID_IDirectSoundBuffer8});
}

HRESULT SoundBufferCore::GetCaps(DSBCAPS* caps) {
    if (!caps || caps->dwSize < sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    caps->dwFlags = flags_ | DSBCAPS_LOCSOFTWARE;
    // The primary buffer holds no bytes of its own, so a fixed size is reported in place of
    // size().
    caps->dwBufferBytes = primary() ? 4096 : size();
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT SoundBufferCore::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    // A null format with a non-null written is a size query; only both null is an error.
    if (!format && !written) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    // The format as 18 bytes; a smaller size gets what fits.
    if (!format) {
        *written = DWORD(sizeof(WAVEFORMATEX));
        return DS_OK;
    }
    // The fields up to and including wBitsPerSample take 16 bytes, the least that describes a PCM
    // format.
    if (size < 16) return DSERR_INVALIDPARAM;
    WAVEFORMATEX copy = format_;
    if (size < sizeof(WAVEFORMATEX)) copy.cbSize = format->cbSize;  // 16 bytes: no cbSize
    *format = copy;
    if (written) *written = size >= sizeof(WAVEFORMATEX) ? DWORD(sizeof(WAVEFORMATEX)) : 16;
    return DS_OK;
}

HRESULT SoundBufferCore::SetFormat(const WAVEFORMATEX* format) {
    // Only the primary buffer can change format; a secondary one keeps the format it was created
    // with, which its data and block size rest on.
    if (!primary()) return DSERR_INVALIDCALL;
    if (!format || !IsPlayablePcm(*format)) return DSERR_BADFORMAT;
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    format_ = *format;
    format_.cbSize = 0;
    format_.nAvgBytesPerSec = format_.nSamplesPerSec * format_.nBlockAlign;
    return DS_OK;
}

HRESULT SoundBufferCore::GetVolume(LONG* volume) {
    if (!volume) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    *volume = volume_;
    return DS_OK;
}

HRESULT SoundBufferCore::GetPan(LONG* pan) {
    if (!pan) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    *pan = pan_;
    return DS_OK;
}

HRESULT SoundBufferCore::GetFrequency(DWORD* frequency) {
    if (!frequency) return DSERR_INVALIDPARAM;
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    *frequency = effective_frequency();
    return DS_OK;
}

HRESULT SoundBufferCore::SetVolume(LONG volume) {
    if (!(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    volume_ = volume;
    // Runs after the store and with the lock still held, so an override sees the new volume and no
    // other thread can change it in between. The pan and frequency setters follow the same order.
    OnVolume();
    return DS_OK;
}

HRESULT SoundBufferCore::SetPan(LONG pan) {
    if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    pan_ = pan;
    OnPan();
    return DS_OK;
}

HRESULT SoundBufferCore::SetFrequency(DWORD frequency) {
    // The primary buffer is refused even when it was created with the frequency control flag.
    if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary()) return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL is 0, below the minimum, so it needs its own exception. Stored as 0,
    // it makes effective_frequency() fall back to the format's rate.
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    frequency_ = frequency;
    OnFrequency();
    return DS_OK;
}

double SoundBufferCore::bytes_per_second() const {
    // Follows SetFrequency, unlike nAvgBytesPerSec: a 22050 Hz buffer with 4-byte blocks played at
    // 44100 gives 176400, not 88200.
    return double(effective_frequency()) * double(format_.nBlockAlign);
}

HRESULT SoundBufferCore::Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                              DWORD flags) {
    // The second pair of outputs is optional, the first is not. All given outputs are cleared
    // before the other checks, so a failed call leaves no stale pointer behind.
    if (!ptr1 || !bytes1) return DSERR_INVALIDPARAM;
    *ptr1 = nullptr;
    *bytes1 = 0;
    if (ptr2) *ptr2 = nullptr;
    if (bytes2) *bytes2 = 0;
    if (primary()) return DSERR_PRIOLEVELNEEDED;
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    const DWORD n = size();
    // Each flag replaces one argument, and both may be set together: the whole ring, starting at
    // the write cursor. The cursor is read under the lock, and the result goes through the same
    // range check as a caller's offset.
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = CurrentWriteCursor();
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = n;
    if (bytes == 0 || bytes > n || offset >= n) return DSERR_INVALIDPARAM;
    // The backend can refuse here, while the output pointers are still null.
    HRESULT hr = OnLock(offset, bytes);
    if (FAILED(hr)) return hr;
    // A region running past the end is split in two. With n = 1000, offset 900 and bytes 300, the
    // first part is 100 bytes at 900 and the second is 200 bytes at 0.
    DWORD first = std::min(bytes, n - offset);
    *ptr1 = data_.data() + offset;
    *bytes1 = first;
    if (bytes > first && ptr2 && bytes2) {
        *ptr2 = data_.data();
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT SoundBufferCore::Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) {
    std::lock_guard<std::recursive_mutex> g(layer_lock());
    const BYTE* base = data_.data();
    const DWORD n = size();
    // Turns a pointer from Lock back into an offset and checks that the region stays within the
    // buffer. A null pointer passes only with a zero length, which is what Lock leaves for an
    // unused second part.
    auto inside = [&](void* p, DWORD b, DWORD* off) {
        if (!p) return b == 0;
        const BYTE* q = static_cast<const BYTE*>(p);
        if (q < base || q > base + n) return false;
        *off = DWORD(q - base);
        // Compares with the space left rather than adding offset and length, which could wrap
        // around in 32 bits.
        return b <= n - *off;
    };
    DWORD off1 = 0, off2 = 0;
    // Both regions are checked before the backend hears of either, so a bad second region does not
    // leave the first half reported.
    if (!inside(ptr1, bytes1, &off1) || !inside(ptr2, bytes2, &off2)) return DSERR_INVALIDPARAM;
    OnUnlock(off1, ptr1 ? bytes1 : 0, off2, ptr2 ? bytes2 : 0);
    return DS_OK;
}

}  // namespace win::detail
