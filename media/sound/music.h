// The music player: one background track at a time, streamed from WAVE files
// (an intro file followed by a loop file) on its own thread, or from an audio
// CD. Callers talk to it through the Music_ functions on the main thread.
#pragma once
#include <cstdint>
#include <string>

#include "platform/win32/windows.h"

// Private messages of the "MUSIC" window.
inline constexpr UINT WM_MUSIC_PLAY = 1024;      // wParam play mode; lParam file name / 1-based track
inline constexpr UINT WM_MUSIC_STOP = 1025;
inline constexpr UINT WM_MUSIC_PAUSE = 1026;     // wParam 1 pause, 0 resume
inline constexpr UINT WM_MUSIC_VOLUME = 1027;    // wParam 0..10000
inline constexpr UINT WM_MUSIC_PLAYTIME = 1028;  // returns milliseconds
inline constexpr UINT_PTR kMusicFadeTimer = 2;
inline constexpr DWORD kMusicRingBytes = 0x40000;
// The streaming thread refills the ring only once this much of it is free.
inline constexpr DWORD kMusicRefillMinFree = 0x8000;

// The bytes a refill writes at writeCursor while the ring plays at
// playCursor: the free part of the ring, or 0 while less than
// kMusicRefillMinFree is free.
DWORD MusicRefillBytes(DWORD playCursor, DWORD writeCursor);

// Modes of "MusicDevice": 1 WAVE streaming, 2 CD audio.
bool Music_Create(HWND parentWindow, int mode);
void Music_Destroy();
// playMode: 0 once, 1 loop, 2 intro then loop ("...a.wav" then "...b.wav").
void Music_Play(int track, const char* fileName, int playMode, bool start);
void Music_Stop();
void Music_Pause(bool pause);
void Music_SetVolume(int volume);
void Music_SetVolumeCap(int cap);
int Music_GetVolumeCap();
DWORD Music_GetPlayTime();
void Music_Fade(int milliseconds, int target);
bool Music_OpenCdAudio(const char* root);
int CdMixerVolume(int volume);

LRESULT MusicStreamWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT MusicCdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Timer 2 of the "MUSIC" window (50 ms) while a fade runs.
void MusicFadeTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

// A snapshot of the player's state, for the settings pages and tests.
struct MusicStatus {
    bool window = false;
    int mode = 0;
    bool ready = false;
    bool playing = false;
    bool paused = false;
    int playMode = 1;
    int targetVolume = -1;
    int currentVolume = 10000;
    int volumeCap = 10000;
    float fadeStepValue = 0;
    std::string currentName;
    bool streamSound = false;   // a stream sound exists
    bool threadRunning = false;
    std::string cdDrive;
};
MusicStatus Music_GetStatus();
