// The program's sound device and its sounds: one DirectSound device with a
// master volume, reference-counted DSSound objects with volume, fades and
// self-deleting playback.
#pragma once
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/files/resource_path.h"
#include "media/sound/sound_timers.h"
#include "platform/win32/windows.h"

class DirectSound;

// The sound lock: device list, sound creation and closing, master volume, timers.
std::recursive_mutex& sound_lock();

class DSSound {
public:
    std::atomic<int32_t> refCount{1};
    std::string name;        // empty = no name
    bool hasName = false;
    int32_t volume = 0;      // hundredths of a decibel asked for
    int32_t volumeCap = 0;   // the master volume last applied
    int32_t userFlag = 0, userVolume = 0;
    int32_t timerId = 0;     // the timer is timerId + 9000 on the owner's window
    uint32_t createFlags = 0;
    DirectSound* owner = nullptr;
    IDirectSoundBuffer8* buffer = nullptr;
    int32_t fadeSteps = 0, fadeStep = 0, fadeTarget = 0;

    HRESULT SetVolume(int32_t newVolume);
    HRESULT SetName(const char* newName);
    HRESULT Play(DWORD flags);
    int PlayAndDelete();
    int PlayAndRelease();
    // PlayAndRelease with the result of Play (the sound is gone when it failed).
    HRESULT StartAndRelease();
    HRESULT Fade(int32_t target, int32_t milliseconds);
    int GetCurrentPosition(DWORD* play, DWORD* write);
    HRESULT GetPlayTime(double* seconds);
    HRESULT GetLength(double* seconds);
    void Close();

    UINT_PTR timer() const { return UINT_PTR(timerId) + 9000; }
    // The buffer gets min(volume, volumeCap, master volume).
    void ApplyVolume();
};

// Drops one reference; at zero closes and frees the sound. The count left.
int32_t ReleaseSound(DSSound* sound);
// Close and free whatever the count.
void DeleteSound(DSSound* sound);

struct SoundDeviceInfo {
    std::string name;
    std::string fileOrHardwareId;
    uint32_t versionHigh = 0, versionLow = 0;
};

class DirectSound {
public:
    IDirectSound8* device = nullptr;
    HWND window = nullptr;
    const GUID* deviceGuid = nullptr;  // null = default device
    IDirectSoundBuffer* primary = nullptr;
    std::list<DSSound*> sounds;
    int32_t nextTimerId = 0;
    int32_t masterVolume = 0;

    // Replaces the global device. E_OUTOFMEMORY or the initialisation error.
    static HRESULT Create(HWND window, const GUID* deviceGuid);
    // Starts opening the device Create(window, nullptr) chooses, in the
    // background, so that Create finds it open.
    static void Prepare();
    // Shut-down: destroys the global device (every sound with it).
    static void Destroy();

    HRESULT Initialize(HWND window, const GUID* deviceGuid);
    HRESULT CreateBuffer(DSSound** out, DWORD flags, const WAVEFORMATEX* format, const void* data, DWORD size);
    HRESULT CreateWaveBuffer(const resource_path_t& fileName, DSSound** out, DWORD flags, DWORD bufferBytes, float gain);
    DSSound* FindSound(const char* name);
    void SetMasterVolume(int32_t volume);
    bool MoveToFront(DSSound* sound);
    bool Contains(const DSSound* sound);

    ~DirectSound();

private:
    GUID chosenGuid_{};
};

// The device, null when there is none (guarded by the sound lock).
extern DirectSound* g_directSound;

HRESULT DS_CreateWaveBuffer(const resource_path_t& fileName, DSSound** out, DWORD flags, DWORD bufferBytes, float gain);
HRESULT DS_PlaySound(const resource_path_t& fileName, int32_t volume, DSSound** out, DWORD flags, float gain);
int DS_GetDeviceCount();
const SoundDeviceInfo* DS_GetDevice(int index);

// Timer procedures of the sounds (main thread).
void DeleteTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
void ReleaseTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
void FadeTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

// 33.2 dB per factor of ten.
int32_t LinearToMillibel(double v);
double MillibelToLinear(int32_t a);
int32_t LinearToPan(double p);
