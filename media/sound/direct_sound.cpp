/*
 * Opens one DirectSound device and keeps a list of the sound buffers made on it, each wrapped in a
 * counted DSSound. Create runs Initialize, which picks and opens the device; CreateWaveBuffer
 * decodes a file and hands the samples to CreateBuffer, which fills a buffer and lists the sound.
 * Fades and playback that frees itself run on timers, whose procedures find their sound again by
 * timer id. One recursive lock guards the list and the global device. Close takes a sound off the
 * list, which is how the device's destructor empties it.
 */
#include "media/sound/direct_sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/system/log.h"
#include "media/log_failure.h"
#include "media/sound/sound_decode.h"
#include "platform/win32/files.h"

DirectSound* g_directSound = nullptr;

namespace {

// Refilled by Initialize when no device is named; the enumeration ends at its first hit, so there
// is one entry at most.
std::vector<SoundDeviceInfo> g_devices;
std::atomic<SoundTimerHost*> g_timerHost{nullptr};

// 100 x 33.2, as the nearest double.
constexpr double kMillibelPerDecade = 3320.0000000000005;

// Finds a sound by its timer id (sound lock held).
DSSound* FindByTimer(UINT_PTR id) {
    if (!g_directSound) return nullptr;
    for (DSSound* s : g_directSound->sounds)
        if (s->timer() == id) return s;
    return nullptr;
}

// A buffer that is missing or whose status can't be read counts as not playing, so the timer
// procedures go on to free such a sound.
bool IsPlaying(DSSound* s) {
    DWORD status = 0;
    return s->buffer && SUCCEEDED(s->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

// What the enumeration found: the first device that opens, kept open so the
// sound system uses it instead of opening it a second time.
struct ChosenDevice {
    GUID guid{};
    IDirectSound8* device = nullptr;
};

// TRUE passes on to the next device and FALSE ends the enumeration, so a device that can't be
// opened is skipped without being listed.
BOOL SoundDeviceEnumProc(GUID* guid, LPCSTR description, LPCSTR module, void* context) {
    if (!guid) return TRUE;  // the primary sound driver entry
    IDirectSound8* opened = nullptr;
    if (FAILED(DirectSoundCreate8(guid, &opened, nullptr)) || !opened) return TRUE;
    auto* chosen = static_cast<ChosenDevice*>(context);
    chosen->device = opened;
    // No audio endpoint store here: the description and module string stand in.
    SoundDeviceInfo info;
    info.name = description ? description : "";
    info.fileOrHardwareId = module ? module : "";
    g_devices.push_back(info);
    chosen->guid = *guid;
    log_printf("Sound Driver Name: %s", info.name.c_str());
    if (!info.fileOrHardwareId.empty()) log_printf("Driver File Name: %s", info.fileOrHardwareId.c_str());
    log_printf("Driver Version: %d.%02d.%02d.%04d", int(info.versionHigh >> 16), int(info.versionHigh & 0xFFFF),
               int(info.versionLow >> 16), int(info.versionLow & 0xFFFF));
    return FALSE;  // the first real device is the one
}

}  // namespace

// Recursive, because a holder calls on into functions that lock again: ReleaseSound into
// DeleteSound into Close.
std::recursive_mutex& sound_lock() {
    static std::recursive_mutex m;
    return m;
}

// Made during static initialisation, so the lock exists before any thread does.
namespace {
[[maybe_unused]] std::recursive_mutex& g_sound_lock_at_start = sound_lock();
}  // namespace

// Install the host before sounds set timers: a timer is killed through whichever host is present
// at that moment, not the one that set it.
void set_sound_timer_host(SoundTimerHost* host) { g_timerHost.store(host); }
SoundTimerHost* sound_timer_host() { return g_timerHost.load(); }

// An installed host gets the call even with a null window. Without a host a null window is passed
// over, since Win32 would ignore the id and make up its own, which SoundKillTimer could not match.
void SoundSetTimer(HWND window, UINT_PTR id, UINT milliseconds, SoundTimerProc proc) {
    if (SoundTimerHost* h = g_timerHost.load()) h->SetTimer(window, id, milliseconds, proc);
    else if (window) SetTimer(window, id, milliseconds, proc);
}

void SoundKillTimer(HWND window, UINT_PTR id) {
    if (SoundTimerHost* h = g_timerHost.load()) h->KillTimer(window, id);
    else if (window) KillTimer(window, id);
}

// ---- Volume conversions ----------------------------------------------------

int32_t LinearToMillibel(double v) {
    // Written as a negated test so that NaN ends up silent too.
    if (!(v > 0.0)) return -10000;
    if (v >= 1.0) return 0;
    // A half gives log10(0.5) x 3320 = -999.4, cut to -999; a tenth gives -3320. Below about
    // 0.00097 the result passes -10000 and is clamped.
    double mb = std::trunc(std::log10(v) * kMillibelPerDecade);
    return int32_t(std::clamp(mb, -10000.0, 0.0));
}

// Undoes LinearToMillibel apart from its truncation: -3320 gives 10^(-33.2 / 33.2) = 0.1. The ends
// are answered directly, so -10000 is true silence and not 0.00097.
double MillibelToLinear(int32_t a) {
    if (a <= -10000) return 0.0;
    if (a >= 0) return 1.0;
    return std::clamp(std::pow(10.0, double(a) / 100.0 / 33.2), 0.0, 1.0);
}

// The same curve applied to 1 - |p|, with the sign telling the side: 0.5 gives 999 and -0.5 gives
// -999.
int32_t LinearToPan(double p) {
    if (p == 0.0) return 0;
    if (p <= -1.0) return -10000;
    if (p >= 1.0) return 10000;
    if (p < 0.0) return int32_t(std::max(-10000.0, std::trunc(std::log10(1.0 + p) * kMillibelPerDecade)));
    return int32_t(std::min(10000.0, -std::trunc(std::log10(1.0 - p) * kMillibelPerDecade)));
}

// ---- DSSound -------------------------------------------------------------

void DSSound::ApplyVolume() {
    if (!buffer) return;
    int32_t master = owner ? owner->masterVolume : 0;
    // The lowest of the three wins: a sound at -200 under a master of -600 plays at -600, one at
    // -1000 stays at -1000.
    buffer->SetVolume(std::min({volume, volumeCap, master}));
}

HRESULT DSSound::SetVolume(int32_t newVolume) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    if (newVolume == volume) return S_OK;
    volume = newVolume;
    ApplyVolume();
    return S_OK;
}

// A null name and an empty one differ: only null clears hasName, and FindSound passes over sounds
// without it.
HRESULT DSSound::SetName(const char* newName) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    hasName = newName != nullptr;
    name = newName ? newName : "";
    return S_OK;
}

HRESULT DSSound::Play(DWORD flags) {
    if (!buffer) return DSERR_INVALIDCALL;
    return buffer->Play(0, 0, flags);
}

// On failure the sound is deleted here, on success later by DeleteTimerProc, so the caller must
// not count on the pointer after this call. The result is 0 either way.
int DSSound::PlayAndDelete() {
    HRESULT hr = Play(0);
    if (FAILED(hr)) {
        log_failure("DSSound::PlayAndDelete", hr);
        DeleteSound(this);
        return 0;
    }
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    // Looks once a second; the sound goes on the first tick that finds it silent, whatever its
    // reference count.
    if (owner) SoundSetTimer(owner->window, timer(), 1000, DeleteTimerProc);
    return 0;
}

int DSSound::PlayAndRelease() {
    StartAndRelease();
    return 0;
}

// Gives up one reference instead of the sound itself, so another holder keeps it past its end.
HRESULT DSSound::StartAndRelease() {
    HRESULT hr = Play(0);
    if (FAILED(hr)) {
        log_failure("DSSound::PlayAndRelease", hr);
        ReleaseSound(this);
        return hr;
    }
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    if (owner) SoundSetTimer(owner->window, timer(), 1000, ReleaseTimerProc);
    return hr;
}

// The timer ticks 100 times: 99 ticks add the step and the last sets the target itself, which
// makes up for the integer division. From 0 to -250 the step is -2, so the volume reaches -198 and
// then goes to -250. A difference under 100 gives step 0, and the whole change comes at the last
// tick.
HRESULT DSSound::Fade(int32_t target, int32_t milliseconds) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    fadeSteps = 100;
    fadeStep = (target - volume) / 100;
    fadeTarget = target;
    // 2000 ms give a tick every 20 ms. The id is the same one the delete and release timers use.
    if (owner) SoundSetTimer(owner->window, timer(), UINT(std::max(0, milliseconds / 100)), FadeTimerProc);
    return S_OK;
}

// The result is 0 even on failure, which is only logged.
int DSSound::GetCurrentPosition(DWORD* play, DWORD* write) {
    HRESULT hr = buffer ? buffer->GetCurrentPosition(play, write) : DSERR_INVALIDCALL;
    if (FAILED(hr)) log_failure("DSSound::GetCurrentPosition", hr);
    return 0;
}

HRESULT DSSound::GetLength(double* seconds) {
    if (!buffer || !seconds) return DSERR_INVALIDCALL;
    DSBCAPS caps;
    WAVEFORMATEX f{};
    HRESULT hr = buffer->GetCaps(&caps);
    if (SUCCEEDED(hr)) hr = buffer->GetFormat(&f, sizeof(f), nullptr);
    if (FAILED(hr)) return hr;
    // PCM has a fixed byte rate, so bytes divide into seconds: 352800 bytes at 176400 a second
    // last 2 s.
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nAvgBytesPerSec == 0) return DSERR_BADFORMAT;
    *seconds = double(caps.dwBufferBytes) / double(f.nAvgBytesPerSec);
    return DS_OK;
}

HRESULT DSSound::GetPlayTime(double* seconds) {
    if (!buffer) return DSERR_INVALIDCALL;
    if (!seconds) return DSERR_INVALIDPARAM;
    WAVEFORMATEX f{};
    HRESULT hr = buffer->GetFormat(&f, sizeof(f), nullptr);
    if (FAILED(hr)) return hr;
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nAvgBytesPerSec == 0) return DSERR_BADFORMAT;
    DWORD status = 0;
    buffer->GetStatus(&status);
    // A sound that isn't playing reports its full length, wherever its position stands.
    if (!(status & DSBSTATUS_PLAYING)) return GetLength(seconds);
    if (status & DSBSTATUS_LOOPING) {
        *seconds = std::numeric_limits<double>::infinity();
        return DS_OK;
    }
    DSBCAPS caps;
    DWORD play = 0;
    buffer->GetCaps(&caps);
    buffer->GetCurrentPosition(&play, nullptr);
    // With 352800 bytes at 176400 a second and the play cursor at 88200, 1.5 s are left.
    double left = (double(caps.dwBufferBytes) - double(play)) / double(f.nAvgBytesPerSec);
    *seconds = left > 0 ? left : 0.0;
    return DS_OK;
}

// Leaves the object alive but detached. A second call finds neither buffer nor owner, so
// DeleteSound may follow an explicit Close.
void DSSound::Close() {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    if (buffer) {
        buffer->Stop();
        buffer->Release();
        buffer = nullptr;
    }
    name.clear();
    hasName = false;
    if (owner) {
        // Must come before owner is cleared, as the timer's window is reached through it.
        SoundKillTimer(owner->window, timer());
        owner->sounds.remove(this);
        owner = nullptr;
    }
}

void DeleteSound(DSSound* sound) {
    if (!sound) return;
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    sound->Close();
    delete sound;
}

int32_t ReleaseSound(DSSound* sound) {
    if (!sound) return 0;
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    int32_t left = --sound->refCount;
    if (left <= 0) {
        DeleteSound(sound);
        return 0;
    }
    return left;
}

// ---- Timer procedures ----------------------------------------------------

void DeleteTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    DSSound* s = FindByTimer(id);
    // While the sound plays, the timer is left to tick again; once it is silent, DeleteSound kills
    // the timer through Close.
    if (!s || IsPlaying(s)) return;
    DeleteSound(s);
}

void ReleaseTimerProc(HWND window, UINT, UINT_PTR id, DWORD) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    DSSound* s = FindByTimer(id);
    if (!s || IsPlaying(s)) return;
    // One reference is dropped once; the timer ends with it.
    SoundKillTimer(window, id);
    ReleaseSound(s);
}

// Each change goes through SetVolume, so the master volume still limits a sound while it fades.
void FadeTimerProc(HWND window, UINT, UINT_PTR id, DWORD) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    DSSound* s = FindByTimer(id);
    if (!s) {
        SoundKillTimer(window, id);
        return;
    }
    if (--s->fadeSteps <= 0) {
        s->fadeSteps = 0;
        SoundKillTimer(window, id);
        s->SetVolume(s->fadeTarget);
    } else if (s->fadeStep != 0) {
        s->SetVolume(s->volume + s->fadeStep);
    }
}

// ---- DirectSound ---------------------------------------------------------

HRESULT DirectSound::Create(HWND window, const GUID* deviceGuid) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    // The old device goes first, its sounds with it. If the new one then fails, there is no
    // device, and DS_CreateWaveBuffer and DS_PlaySound answer E_FAIL.
    Destroy();
    auto* ds = new (std::nothrow) DirectSound;
    if (!ds) return E_OUTOFMEMORY;
    g_directSound = ds;
    HRESULT hr = ds->Initialize(window, deviceGuid);
    if (FAILED(hr)) {
        delete ds;
        g_directSound = nullptr;
    }
    return hr;
}

void DirectSound::Prepare() { backend::dsound().PrepareFirstDevice(); }

void DirectSound::Destroy() {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    delete g_directSound;
    g_directSound = nullptr;
}

HRESULT DirectSound::Initialize(HWND newWindow, const GUID* guid) {
    IDirectSound8* opened = nullptr;  // the device the enumeration opened
    if (!guid) {
        g_devices.clear();
        chosenGuid_ = GUID{};
        // If the enumeration opens nothing, guid stays null and DirectSoundCreate8 below tries the
        // default device.
        ChosenDevice chosen;
        DirectSoundEnumerateA(SoundDeviceEnumProc, &chosen);
        if (chosen.device) {
            // Kept in a member because deviceGuid stores only a pointer. A GUID passed in by the
            // caller has to live as long as this object uses it.
            chosenGuid_ = chosen.guid;
            guid = &chosenGuid_;
            opened = chosen.device;
        }
    }
    deviceGuid = guid;
    window = newWindow;
    HRESULT hr = DS_OK;
    if (opened) device = opened;
    else hr = DirectSoundCreate8(guid, &device, nullptr);
    // Has to precede SetFormat below: DirectSound lets a program change the primary buffer's
    // format only from the priority level up.
    if (SUCCEEDED(hr)) hr = device->SetCooperativeLevel(window, DSSCL_PRIORITY);
    if (SUCCEEDED(hr)) {
        DSBUFFERDESC desc;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
        hr = device->CreateSoundBuffer(&desc, &primary, nullptr);
    }
    if (SUCCEEDED(hr)) {
        // Stereo at 16 bits takes 4 bytes a frame, so a second takes 44100 x 4 = 176400.
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
        hr = primary->SetFormat(&f);
    }
    if (FAILED(hr)) log_failure("DirectSound::Initialize", hr);
    return hr;
}

// DeleteSound takes each sound off the list through Close, which ends the loop. The buffers go
// before the device that made them.
DirectSound::~DirectSound() {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    while (!sounds.empty()) DeleteSound(sounds.front());
    if (primary) primary->Release();
    if (device) device->Release();
    primary = nullptr;
    device = nullptr;
}

// data, when given, must hold at least size bytes, as the copy fills the whole buffer.
HRESULT DirectSound::CreateBuffer(DSSound** out, DWORD flags, const WAVEFORMATEX* format, const void* data,
                                  DWORD size) {
    if (out) *out = nullptr;
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    if (!device) return E_FAIL;
    auto* s = new (std::nothrow) DSSound;
    if (!s) return E_OUTOFMEMORY;
    WAVEFORMATEX f = format ? *format : WAVEFORMATEX{};
    DSBUFFERDESC desc;
    desc.dwFlags = flags | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = size;
    desc.lpwfxFormat = format ? &f : nullptr;
    IDirectSoundBuffer* temp = nullptr;
    HRESULT hr = device->CreateSoundBuffer(&desc, &temp, nullptr);
    if (FAILED(hr)) {
        // Second try without global focus; such a buffer may fall silent when the program loses
        // the focus.
        desc.dwFlags &= ~DSBCAPS_GLOBALFOCUS;
        hr = device->CreateSoundBuffer(&desc, &temp, nullptr);
    }
    if (SUCCEEDED(hr) && data) {
        void *p1 = nullptr, *p2 = nullptr;
        DWORD b1 = 0, b2 = 0;
        hr = temp->Lock(0, size, &p1, &b1, &p2, &b2, DSBLOCK_ENTIREBUFFER);
        if (SUCCEEDED(hr)) {
            std::memcpy(p1, data, b1);
            // A lock can come back in two pieces; the second goes on where the first b1 bytes
            // ended.
            if (p2) std::memcpy(p2, static_cast<const BYTE*>(data) + b1, b2);
            hr = temp->Unlock(p1, b1, p2, b2);
        }
    }
    if (SUCCEEDED(hr)) hr = temp->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&s->buffer));
    // QueryInterface gave s->buffer a reference of its own, so this one is dropped on success and
    // failure alike.
    if (temp) temp->Release();
    if (FAILED(hr)) {
        log_failure("DirectSound::CreateBuffer", hr);
        // The sound is not listed and has no owner yet, so Close has just the buffer to release,
        // if there is one.
        DeleteSound(s);
        return hr;
    }
    sounds.push_back(s);
    // Numbers go up with each sound, so a late tick for a freed sound doesn't find a newer one.
    s->timerId = nextTimerId++;
    s->owner = this;
    s->createFlags = flags;
    s->buffer->SetVolume(masterVolume);
    // Without out the only reference is dropped, which frees the sound again; the result is still
    // S_OK.
    if (out) *out = s;
    else ReleaseSound(s);
    return S_OK;
}

HRESULT DirectSound::CreateWaveBuffer(const resource_path_t& fileName, DSSound** out, DWORD flags, DWORD bufferBytes,
                                      float gain) {
    if (out) *out = nullptr;
    WAVEFORMATEX f{};
    BYTE* data = nullptr;
    // Size 0 means nothing was decoded and leaves E_FAIL standing. bufferBytes can ask for a
    // buffer larger than the sound.
    DWORD size = DecodeSoundFile(fileName, &f, &data, bufferBytes, gain);
    HRESULT hr = E_FAIL;
    if (size) {
        hr = CreateBuffer(out, flags, &f, data, std::max(size, bufferBytes));
        FreeSoundData(data);
    }
    // Once for each sound: a missing file's own line counts the lookups.
    if (FAILED(hr) && log_repeat_count(std::string("CreateWaveBuffer ") + fileName.c_str()) == 1)
        log_printf("%s: %s \"%s\"", "DirectSound::CreateWaveBuffer", ResultName(hr),
                   win::ForwardSlashes(fileName.c_str()).c_str());
    return hr;
}

// Gives the first match in list order, which MoveToFront changes; no reference is added for the
// caller.
DSSound* DirectSound::FindSound(const char* findName) {
    if (!findName) return nullptr;
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    for (DSSound* s : sounds)
        if (s->hasName && s->name == findName) return s;
    return nullptr;
}

void DirectSound::SetMasterVolume(int32_t newVolume) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    masterVolume = newVolume;
    for (DSSound* s : sounds) {
        if (s->volumeCap != newVolume) {
            s->volumeCap = newVolume;
            s->ApplyVolume();
        }
    }
}

// The pointer is compared, not followed, so the music's streaming thread can learn from false that
// its sound was freed.
bool DirectSound::MoveToFront(DSSound* sound) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    auto it = std::find(sounds.begin(), sounds.end(), sound);
    if (it == sounds.end()) return false;
    sounds.splice(sounds.begin(), sounds, it);
    return true;
}

bool DirectSound::Contains(const DSSound* sound) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    return std::find(sounds.begin(), sounds.end(), sound) != sounds.end();
}

HRESULT DS_CreateWaveBuffer(const resource_path_t& fileName, DSSound** out, DWORD flags, DWORD bufferBytes, float gain) {
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    if (!g_directSound) {
        if (out) *out = nullptr;
        return E_FAIL;
    }
    return g_directSound->CreateWaveBuffer(fileName, out, flags, bufferBytes, gain);
}

HRESULT DS_PlaySound(const resource_path_t& fileName, int32_t volume, DSSound** out, DWORD flags, float gain) {
    if (out) *out = nullptr;
    std::lock_guard<std::recursive_mutex> g(sound_lock());
    if (!g_directSound) return E_FAIL;
    DSSound* s = nullptr;
    HRESULT hr = g_directSound->CreateWaveBuffer(fileName, &s, flags, 0, gain);
    if (FAILED(hr)) return hr;
    if (volume != s->volume) {
        s->volume = volume;
        s->ApplyVolume();
    }
    // A caller that takes the sound gets it unstarted and owns it; otherwise it plays once and
    // frees itself. A failure to start is then only logged, since hr tells of the creation.
    if (out) {
        *out = s;
        return hr;
    }
    s->PlayAndDelete();
    return hr;
}

int DS_GetDeviceCount() { return int(g_devices.size()); }

// The pointer leads into g_devices and goes stale when Initialize next clears the list.
const SoundDeviceInfo* DS_GetDevice(int index) {
    if (index < 0 || index >= int(g_devices.size())) return nullptr;
    return &g_devices[size_t(index)];
}
