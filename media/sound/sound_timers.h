// The window timers the sound code runs on (main thread): SetTimer/KillTimer of
// the window layer, unless a test sets its own host to drive the procedures.
#pragma once
#include "platform/win32/windows.h"

using SoundTimerProc = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);

struct SoundTimerHost {
    virtual ~SoundTimerHost() = default;
    // As SetTimer/KillTimer on a window: setting an existing id replaces it.
    virtual void SetTimer(HWND window, UINT_PTR id, UINT milliseconds, SoundTimerProc proc) = 0;
    virtual void KillTimer(HWND window, UINT_PTR id) = 0;
};

// nullptr: the window layer's SetTimer and KillTimer.
void set_sound_timer_host(SoundTimerHost* host);
SoundTimerHost* sound_timer_host();

void SoundSetTimer(HWND window, UINT_PTR id, UINT milliseconds, SoundTimerProc proc);
void SoundKillTimer(HWND window, UINT_PTR id);
