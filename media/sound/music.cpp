/*
 * Plays background music through an unseen window in one of two modes: WAVE files streamed by a
 * thread into a ring buffer, or CD tracks through MCI. The Music_ functions send messages to that
 * window, whose procedure acts on the one shared player record. For a WAVE track it stops and
 * joins the old thread, then starts a new one that makes the sound, refills it about every 100 ms
 * and deletes it at the end. Music_Create must come first, as nothing is sent without a window. A
 * timer steps the volume for fades.
 */
#include "media/sound/music.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/system/clock.h"
#include "foundation/system/log.h"
#include "media/sound/direct_sound.h"
#include "platform/dsound/decoders.h"

namespace {

constexpr const char* kMusicClass = "MUSIC";
// Works as a mask only while kMusicRingBytes is a power of two.
constexpr DWORD kRingMask = kMusicRingBytes - 1;

// One streaming thread's handshake with the main thread.
struct StreamControl {
    // Set by the main thread and not cleared again: each track gets a new record.
    std::atomic<bool> stop{false};
    std::atomic<bool> playing{false};  // the thread's loop runs
    std::mutex m;
    std::condition_variable cv;
    // This flag and the next are written under m and waited for on cv.
    bool started = false;   // reached its loop or gave up
    bool finished = false;  // about to return
};

// The streaming thread uses only the atomics and the members marked with a lock. The other members
// have no guard and must stay with the window's thread.
struct MusicPlayer {
    HWND window = nullptr;
    // 0 without a player, 1 for WAVE files, 2 for CD.
    int mode = 0;
    bool ready = false;
    std::atomic<bool> paused{false};
    // 0 plays once, 1 repeats, 2 plays an intro and then repeats a second file. CD mode repeats
    // for any value but 0.
    std::atomic<int> playMode{1};
    // Where the volume is to end up, while currentVolume is what a fade has reached so far.
    int targetVolume = -1;
    std::atomic<int> currentVolume{10000};
    std::atomic<int> volumeCap{10000};
    float fadeStepValue = 0, fadeValue = 0;
    // When the track started, in milliseconds of the game's clock: the play
    // time the staff roll follows is the game's time since, so that a
    // scripted run on the fixed step rolls the same at any machine load.
    std::atomic<DWORD> startTime{0};
    std::string requestName;
    std::mutex nameLock;
    std::string currentName;            // nameLock
    DSSound* streamSound = nullptr;     // sound lock
    std::atomic<bool> streamLooping{false};
    std::thread thread;
    std::shared_ptr<StreamControl> control;
    // Streaming threads that did not stop in time: they run on (never
    // terminated) and are joined when the player goes, so that none outlives
    // the sound device or runs on while the program exits.
    std::vector<std::thread> leftRunning;
    // CD mode.
    std::string cdDrive;
    int cdTrackCount = 0;
    // cdTrack is the track asked for, cdPlayingTrack the one last started.
    int cdTrack = 0, cdPlayingTrack = 0;
    bool cdPlaying = false;
    MCIDEVICEID cdDevice = 0;
    int cdSavedVolume = 0;
    bool cdMixer = false;  // a CD line with a volume control was found
};

MusicPlayer g;
HINSTANCE g_classInstance = nullptr;

// A paused track still counts as playing. A streaming thread told to stop no longer does, even
// while it runs on.
bool MusicIsPlaying() {
    if (g.mode == 2) return g.cdPlaying;
    return g.control && g.control->playing && !g.control->stop;
}

// SendMessageA returns only when the window procedure is done, so a pointer in lParam needs to
// live no longer than this call.
LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!g.window) return 0;
    return SendMessageA(g.window, message, wParam, lParam);
}

// The casts keep characters above 127 from reaching tolower as negative values, which it doesn't
// accept.
bool MusicNameEqualNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// ---- The streaming thread ------------------------------------------------

// A WAVE file read from its data chunk on.
struct StreamFile {
    HANDLE h = INVALID_HANDLE_VALUE;
    uint64_t dataOffset = 0;
    DWORD size = 0;  // PCM data bytes
    WAVEFORMATEX format{};

    ~StreamFile() { Close(); }
    void Close() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    // The file stays open on success only. Just the first 65536 bytes are handed to ParseWaveFile,
    // so the header has to lie within them.
    bool Open(const std::string& name) {
        h = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        LARGE_INTEGER fileSize{};
        std::vector<BYTE> head(0x10000);
        DWORD got = 0;
        if (!GetFileSizeEx(h, &fileSize) || !ReadFile(h, head.data(), DWORD(head.size()), &got, nullptr)) {
            Close();
            return false;
        }
        WaveFileInfo info;
        std::string why;
        if (!ParseWaveFile(head.data(), got, uint64_t(fileSize.QuadPart), &info, &why)) {
            log_printf("%s:WAVE Error(%s): %s", "music", name.c_str(), why.c_str());
            Close();
            return false;
        }
        if (info.format.wFormatTag != WAVE_FORMAT_PCM) {
            log_printf("%s:WAVE Error(%s): %s", "music", name.c_str(), "music must be PCM.");
            Close();
            return false;
        }
        dataOffset = info.data_offset;
        // Longer data is cut off here, as positions are kept in a DWORD.
        size = DWORD(std::min<uint64_t>(info.data_size, 0x7FFFFFFF));
        format = info.format;
        return true;
    }
    // position counts from the first sample byte, not from the start of the file.
    bool Seek(DWORD position) {
        LARGE_INTEGER to;
        to.QuadPart = LONGLONG(dataOffset + position);
        return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
    }
    DWORD Read(BYTE* out, DWORD n) {
        DWORD done = 0;
        // One ReadFile may give less than asked, so it is repeated until n bytes are in or the
        // file ends.
        while (done < n) {
            DWORD got = 0;
            if (!ReadFile(h, out + done, n - done, &got, nullptr) || got == 0) break;
            done += got;
        }
        if (done < n) std::memset(out + done, 0, n - done);  // a file cut short reads as silence
        return done;
    }
};

// streamRead must not exceed the size of the current file, or the subtraction for avail in Fill
// would wrap to a huge number.
struct Stream {
    std::unique_ptr<StreamFile> current, loop;
    DWORD streamRead = 0;
    bool ended = false;  // a play-once track is past its end
    int playMode = 1;

    // Fills n bytes from the files: wraps to the data start (or to the loop
    // file) as often as needed, zeros after the end of a play-once track.
    void Fill(BYTE* out, DWORD n) {
        // A repeating track of 100 bytes with streamRead at 90 and n = 30: the first pass takes
        // the last 10 bytes, the second finds none left and rewinds, the third takes 20 from the
        // start, which leaves streamRead at 20.
        while (n > 0) {
            if (ended || !current) {
                std::memset(out, 0, n);
                return;
            }
            DWORD avail = current->size - streamRead;
            if (avail == 0) {
                if (playMode == 0) {
                    ended = true;
                    continue;
                }
                // Moving the loop file in closes the intro and empties loop, so later wraps rewind
                // this same file. Without a loop file the intro itself repeats.
                if (playMode == 2 && loop) current = std::move(loop);
                streamRead = 0;
                // An empty file would otherwise keep this loop turning without yielding a byte.
                if (current->size == 0 || !current->Seek(0)) ended = true;
                continue;
            }
            DWORD take = std::min(n, avail);
            current->Read(out, take);
            streamRead += take;
            out += take;
            n -= take;
        }
    }
};

void SignalStarted(StreamControl& c) {
    std::lock_guard<std::mutex> l(c.m);
    c.started = true;
    c.cv.notify_all();
}

// Copies bytes into the ring at offset (sound lock held, sound present).
bool WriteRing(DSSound* sound, DWORD offset, const BYTE* bytes, DWORD n) {
    // A range that runs over the ring's end comes back as two pieces, the second at the ring's
    // start.
    void *p1 = nullptr, *p2 = nullptr;
    DWORD b1 = 0, b2 = 0;
    if (FAILED(sound->buffer->Lock(offset, n, &p1, &b1, &p2, &b2, 0))) return false;
    std::memcpy(p1, bytes, b1);
    if (p2) std::memcpy(p2, bytes + b1, b2);
    sound->buffer->Unlock(p1, b1, p2, b2);
    return true;
}

// The shared pointer keeps the handshake alive for a thread that is left running after the player
// drops its own copy. name is a copy too, as it is changed below.
void MusicStreamThread(std::shared_ptr<StreamControl> control, std::string name, int playMode) {
    StreamControl& c = *control;
    Stream stream;
    stream.playMode = playMode;
    stream.current = std::make_unique<StreamFile>();
    DSSound* sound = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lk(sound_lock());
        g.streamSound = nullptr;
    }
    DWORD streamSize = 0;
    if (stream.current->Open(name)) streamSize = stream.current->size;
    bool haveDevice;
    {
        std::lock_guard<std::recursive_mutex> lk(sound_lock());
        haveDevice = g_directSound != nullptr;
    }
    DWORD ring = 0;
    if (streamSize > 0 && haveDevice) {
        // A track shorter than the ring gets a buffer of its own size and needs no refill. Mode 2
        // takes the full ring for any length, since the loop file has to follow the intro in the
        // same buffer.
        ring = (streamSize > kRingMask || playMode == 2) ? kMusicRingBytes : streamSize;
        if (FAILED(DS_CreateWaveBuffer(resource_path_t::program_built(name), &sound, DSBCAPS_CTRLVOLUME, ring, 1.0f))) sound = nullptr;
    }
    if (!sound) {
        std::lock_guard<std::mutex> l(c.m);
        // Setting both ends the wait in StartStreamThread now and lets a later StopStreamThread
        // join at once.
        c.started = c.finished = true;
        c.cv.notify_all();
        return;
    }
    const bool streaming = streamSize > kRingMask || playMode == 2;
    // A play-once track longer than the ring loops its buffer too: the ring has to keep turning
    // while new data is written, and Fill supplies silence after the end.
    const bool looping = playMode != 0 || ring != streamSize;
    // The buffer was created with the file's first bytes in it, up to a full ring, so streaming
    // goes on behind them.
    stream.streamRead = std::min(ring, streamSize);
    // A full ring is next written at its start, a partly filled one where the data ended.
    DWORD writeCursor = stream.streamRead < kMusicRingBytes ? stream.streamRead : 0;
    stream.current->Seek(stream.streamRead);
    if (playMode == 2) {
        size_t dot = name.rfind('.');
        // Raises the last character before the extension by one, so intro1.wav leads to
        // intro2.wav. The changed name is also what currentName receives below.
        if (dot != std::string::npos && dot > 0) name[dot - 1] = char(name[dot - 1] + 1);
        auto loopFile = std::make_unique<StreamFile>();
        if (loopFile->Open(name) && loopFile->Seek(0)) stream.loop = std::move(loopFile);
    }
    std::vector<BYTE> scratch;
    {
        std::lock_guard<std::recursive_mutex> lk(sound_lock());
        g.streamSound = sound;
        g.streamLooping = looping;
        // Set before Play so that the first samples have the right level. With currentVolume 8000
        // and a cap of 5000 the lower one counts: 0.5 becomes -999.
        sound->SetVolume(LinearToMillibel(double(std::min<int>(g.currentVolume, g.volumeCap)) / 10000.0));
        // A short intro: the rest of the ring is filled before playing, so the
        // loop file follows it without a gap.
        if (streaming && writeCursor != 0) {
            DWORD n = kMusicRingBytes - writeCursor;
            scratch.resize(n);
            stream.Fill(scratch.data(), n);
            WriteRing(sound, writeCursor, scratch.data(), n);
            writeCursor = 0;
        }
        // A track started in pause stays silent until WM_MUSIC_PAUSE with 0 plays it, which also
        // sets the start time if that is still 0.
        if (!g.paused) {
            sound->Play(looping ? DSBPLAY_LOOPING : 0);
            g.startTime = get_time_milliseconds();
        }
    }
    // This flag and the name are set before the signal, so MusicIsPlaying and the name comparison
    // already hold when StartStreamThread is woken.
    c.playing = true;
    {
        std::lock_guard<std::mutex> l(g.nameLock);
        g.currentName = name;
    }
    SignalStarted(c);

    while (!c.stop) {
        DWORD status = 0, play = 0;
        {
            std::lock_guard<std::recursive_mutex> lk(sound_lock());
            // The device may have been destroyed during the pause below, and the sound with it. On
            // false the pointer is dead and is cleared, so that the clean-up doesn't delete it
            // again.
            if (!g_directSound || !g_directSound->MoveToFront(sound)) {
                sound = nullptr;
                break;
            }
            sound->buffer->GetStatus(&status);
            if (status & DSBSTATUS_PLAYING) sound->buffer->GetCurrentPosition(&play, nullptr);
        }
        // A paused buffer isn't playing, so nothing is refilled and the position in the file waits
        // as well.
        if (streaming && (status & DSBSTATUS_PLAYING)) {
            DWORD free = MusicRefillBytes(play, writeCursor);
            if (free != 0) {
                scratch.resize(free);
                // Reads the file without holding the sound lock, so a slow disk doesn't hold up
                // other sounds. The sound can vanish meanwhile, hence the second test before the
                // write.
                stream.Fill(scratch.data(), free);
                bool ok;
                {
                    std::lock_guard<std::recursive_mutex> lk(sound_lock());
                    if (!g_directSound || !g_directSound->Contains(sound)) {
                        sound = nullptr;
                        break;
                    }
                    ok = WriteRing(sound, writeCursor, scratch.data(), free);
                }
                if (!ok) break;
                // free was the distance from writeCursor round to play, so the bytes just written
                // end exactly at play.
                writeCursor = play;
            }
        }
        Sleep(100);
    }
    stream.current.reset();
    stream.loop.reset();
    {
        std::lock_guard<std::recursive_mutex> lk(sound_lock());
        if (sound && g_directSound && g_directSound->Contains(sound)) DeleteSound(sound);
        g.streamSound = nullptr;
    }
    c.playing = false;
    std::lock_guard<std::mutex> l(c.m);
    // Set last, when the files and the sound are gone, because StopStreamThread goes on as soon as
    // it sees finished.
    c.started = c.finished = true;
    c.cv.notify_all();
}

// Asks the streaming thread to stop and joins it. False when it did not end
// in time: it is then left running (never terminated) and nothing it uses is freed.
bool StopStreamThread(int milliseconds) {
    // Don't call this with the sound lock held: the thread needs that lock for each pass and for
    // its clean-up, so the wait would run out.
    if (!g.control) return true;
    auto c = g.control;
    c->stop = true;
    std::unique_lock<std::mutex> l(c->m);
    if (!c->cv.wait_for(l, std::chrono::milliseconds(milliseconds), [&] { return c->finished; })) {
        log_printf("Music: the streaming thread did not stop within %d ms", milliseconds);
        // g.control is kept, so a later call waits for the same thread again.
        return false;
    }
    l.unlock();
    if (g.thread.joinable()) g.thread.join();
    g.control.reset();
    return true;
}

// The current streaming thread, asked to stop, runs on without the player.
void LeaveRunning() {
    // Dropping a joinable std::thread, or assigning over it, ends the program, so it is moved to
    // the list to be joined later.
    if (g.thread.joinable()) g.leftRunning.push_back(std::move(g.thread));
    g.control.reset();
}

// Joins the streaming threads left running. Each was asked to stop and ends
// within its next pass (at most a file read and a 100 ms pause).
void JoinLeftRunning() {
    for (std::thread& t : g.leftRunning)
        if (t.joinable()) t.join();
    g.leftRunning.clear();
}

// g.thread must not be joinable here; StopStreamThread or LeaveRunning sees to that beforehand.
// Returns once the thread has reached its loop or given up, or after 10 s.
void StartStreamThread(const std::string& name, int playMode) {
    auto c = std::make_shared<StreamControl>();
    g.control = c;
    g.thread = std::thread(MusicStreamThread, c, std::string(name), playMode);
    std::unique_lock<std::mutex> l(c->m);
    c->cv.wait_for(l, std::chrono::seconds(10), [&] { return c->started; });
}

void ApplyStreamVolume() {
    std::lock_guard<std::recursive_mutex> lk(sound_lock());
    if (g.streamSound)
        g.streamSound->SetVolume(LinearToMillibel(double(std::min<int>(g.currentVolume, g.volumeCap)) / 10000.0));
}

// ---- CD ------------------------------------------------------------------

void StopCd() {
    if (!g.cdPlaying) return;
    MCI_GENERIC_PARMS p;
    mciSendCommandA(g.cdDevice, MCI_STOP, MCI_WAIT, DWORD_PTR(&p));
    mciSendCommandA(g.cdDevice, MCI_CLOSE, MCI_WAIT, DWORD_PTR(&p));
    g.cdPlaying = false;
    // The pause ends as well, so the pause message has to set paused again after this call.
    g.paused = false;
}

// On success the device is open and the caller has to close it.
bool OpenCd(const char* root, MCIDEVICEID* device) {
    MCI_OPEN_PARMSA open;
    open.lpstrDeviceType = "cdaudio";
    open.lpstrElementName = root;
    if (mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT | MCI_OPEN_SHAREABLE | MCI_WAIT,
                        DWORD_PTR(&open)) != 0)
        return false;
    *device = open.wDeviceID;
    MCI_SET_PARMS set;
    // Positions then consist of track, minute, second and frame, the form PlayCdTrack and the play
    // time request work with.
    set.dwTimeFormat = MCI_FORMAT_TMSF;
    mciSendCommandA(*device, MCI_SET, MCI_SET_TIME_FORMAT | MCI_WAIT, DWORD_PTR(&set));
    return true;
}

bool FindCdDrive() {
    // Tries the drive letters in order and ends at the first that Music_OpenCdAudio accepts, which
    // also records the drive and its track count.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        char root[8];
        std::snprintf(root, sizeof root, "%c:\\", letter);
        if (Music_OpenCdAudio(root)) return true;
    }
    return false;
}

void PlayCdTrack(int track) {
    MCIDEVICEID device = 0;
    if (!OpenCd(g.cdDrive.c_str(), &device)) {
        // With the drive forgotten, the next play request searches the drives again.
        g.cdDrive.clear();
        return;
    }
    MCI_PLAY_PARMS play;
    play.dwCallback = DWORD_PTR(g.window);
    play.dwFrom = MCI_MAKE_TMSF(BYTE(track), 0, 0, 0);
    DWORD flags = MCI_FROM | MCI_NOTIFY;
    // Of 12 tracks, track 3 plays from the start of 3 to the start of 4. The last track has no
    // next one to name, so it gets no end and runs to the end of the disc.
    if (track < g.cdTrackCount) {
        play.dwTo = MCI_MAKE_TMSF(BYTE(track + 1), 0, 0, 0);
        flags |= MCI_TO;
    }
    if (mciSendCommandA(device, MCI_PLAY, flags, DWORD_PTR(&play)) != 0) {
        MCI_GENERIC_PARMS p;
        mciSendCommandA(device, MCI_CLOSE, MCI_WAIT, DWORD_PTR(&p));
        g.cdDrive.clear();
        return;
    }
    g.cdDevice = device;
    // 0 makes the next play time request ask the device for its position.
    g.startTime = 0;
    g.cdPlayingTrack = track;
    g.cdPlaying = true;
}

// The music's timers are set and killed under the sound lock, as the
// streaming thread kills its sound's timer under it: the timer host sees
// one caller at a time.
void SetMusicTimer(HWND window, UINT_PTR id, UINT milliseconds, SoundTimerProc proc) {
    std::lock_guard<std::recursive_mutex> lk(sound_lock());
    SoundSetTimer(window, id, milliseconds, proc);
}
void KillMusicTimer(HWND window, UINT_PTR id) {
    std::lock_guard<std::recursive_mutex> lk(sound_lock());
    SoundKillTimer(window, id);
}

}  // namespace

DWORD MusicRefillBytes(DWORD playCursor, DWORD writeCursor) {
    // The unsigned difference wraps round the ring: a play cursor of 100 and a write cursor of 300
    // give the ring size less 200. Equal cursors give 0, so they stand for a full ring. Smaller
    // gaps than kMusicRefillMinFree are left to grow.
    DWORD free = (playCursor - writeCursor) & kRingMask;
    return free >= kMusicRefillMinFree ? free : 0;
}

// ---- WAVE mode window ----------------------------------------------------

LRESULT MusicStreamWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        std::lock_guard<std::recursive_mutex> lk(sound_lock());
        // -1 makes CreateWindowExA fail, so Music_Create answers false without a sound device.
        if (!g_directSound) return -1;
        g.ready = true;
        g.targetVolume = 10000;
        g.currentVolume = 10000;
        // Called directly because g.window is still null during creation and Send would do
        // nothing.
        MusicStreamWndProc(window, WM_MUSIC_VOLUME, 10000, 0);
        return 0;
    }
    case WM_DESTROY:
        if (!StopStreamThread(1000)) LeaveRunning();
        return 0;
    case WM_MUSIC_PLAY: {
        if (!g.ready) return 0;
        std::string name = lParam ? reinterpret_cast<const char*>(lParam) : "";
        std::string current;
        {
            std::lock_guard<std::mutex> l(g.nameLock);
            current = g.currentName;
        }
        // Asking for the track that is already playing leaves it running instead of starting it
        // over.
        if (MusicIsPlaying() && MusicNameEqualNoCase(name, current)) return 0;
        if (!StopStreamThread(1000)) return 0;  // the old track still runs: the request is dropped
        g.playMode = int(wParam);
        StartStreamThread(name, int(wParam));
        return 0;
    }
    case WM_MUSIC_STOP:
        if (g.control && !StopStreamThread(4000)) {
            // Left running: it still owns its sound and files; only this player lets go.
            LeaveRunning();
        }
        g.paused = false;
        g.startTime = 0;
        {
            std::lock_guard<std::mutex> l(g.nameLock);
            g.currentName.clear();
        }
        return 0;
    case WM_MUSIC_PAUSE: {
        bool pause = wParam != 0;
        if (MusicIsPlaying() && pause != g.paused) {
            std::lock_guard<std::recursive_mutex> lk(sound_lock());
            if (g.streamSound) {
                // Stop keeps the buffer's position, so Play goes on from there; it needs the same
                // looping flag the thread started with.
                if (pause) g.streamSound->buffer->Stop();
                else g.streamSound->Play(g.streamLooping ? DSBPLAY_LOOPING : 0);
            }
        }
        g.paused = pause;
        if (g.startTime == 0) g.startTime = get_time_milliseconds();
        return 0;
    }
    case WM_MUSIC_VOLUME:
        // Stored without the cap, which ApplyStreamVolume puts on top, so raising the cap later
        // brings the volume back.
        g.currentVolume = int(wParam);
        ApplyStreamVolume();
        return 0;
    case WM_MUSIC_PLAYTIME:
        if (!MusicIsPlaying() || g.paused) return 0;
        // The unsigned difference stays right when the millisecond count wraps past 32 bits.
        return LRESULT(DWORD(get_time_milliseconds() - g.startTime));
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// ---- CD mode window ------------------------------------------------------

bool Music_OpenCdAudio(const char* root) {
    MCIDEVICEID device = 0;
    if (!OpenCd(root, &device)) return false;
    MCI_STATUS_PARMS status;
    status.dwItem = MCI_STATUS_NUMBER_OF_TRACKS;
    int tracks = 0;
    if (mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&status)) == 0)
        tracks = int(status.dwReturn);
    // Stored even for a disc that is turned down below. WM_MUSIC_PLAY refuses tracks above this
    // count, so 50 is the highest that can be played.
    g.cdTrackCount = std::min(tracks, 50);
    if (tracks >= 2) g.cdDrive = root;
    MCI_GENERIC_PARMS p;
    mciSendCommandA(device, MCI_CLOSE, MCI_WAIT, DWORD_PTR(&p));
    return tracks >= 2;
}

int CdMixerVolume(int volume) {
    // No audio mixer here: nothing changes.
    if (!g.cdMixer || mixerGetNumDevs() == 0) return 0;
    g.currentVolume = volume;
    return 0;
}

LRESULT MusicCdWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // Finding no disc is no failure: the window is ready all the same, and a play request
        // searches again.
        FindCdDrive();
        g.ready = true;
        g.cdPlaying = false;
        g.cdMixer = false;  // mixerGetNumDevs() is 0: no CD line
        g.targetVolume = 10000;
        g.currentVolume = 10000;
        g.cdSavedVolume = CdMixerVolume(10000);
        return 0;
    case WM_DESTROY:
        if (g.ready) {
            StopCd();
            CdMixerVolume(g.cdSavedVolume);
        }
        return 0;
    case MM_MCINOTIFY:
        // A track that is stopped or replaced reports another code, so only one that ran to its
        // end is repeated. StopCd closes the device first, as PlayCdTrack opens it anew.
        if (wParam == MCI_NOTIFY_SUCCESSFUL && g.playMode != 0 && g.cdPlaying) {
            StopCd();
            PlayCdTrack(g.cdTrack);
            g.startTime = 0;
        }
        return 0;
    case WM_MUSIC_PLAY: {
        if (!g.ready) return 0;
        int track = int(lParam);
        if (g.cdDrive.empty()) FindCdDrive();
        if (g.cdDrive.empty() || track == 0 || track > g.cdTrackCount) return 0;
        if (g.cdPlaying && track == g.cdPlayingTrack) return 0;
        g.playMode = int(wParam);
        StopCd();
        g.cdTrack = track;
        if (g.paused) {
            g.cdPlaying = true;
            return 0;
        }
        PlayCdTrack(track);
        return 0;
    }
    case WM_MUSIC_STOP:
        if (g.ready) {
            g.startTime = 0;
            StopCd();
        }
        return 0;
    case WM_MUSIC_PAUSE: {
        bool pause = wParam != 0;
        if (pause == g.paused) return 0;
        if (pause) {
            // StopCd clears cdPlaying and paused, so both are set again afterwards; cdPlaying then
            // still tells that a track is being held.
            bool was = g.cdPlaying;
            StopCd();
            g.cdPlaying = was;
            g.paused = true;
        } else {
            g.paused = false;
            // Otherwise WM_MUSIC_PLAY would take the track for one already playing and return. The
            // device was closed at the pause, so the track begins again from its start.
            g.cdPlaying = false;
            MusicCdWndProc(window, WM_MUSIC_PLAY, WPARAM(int(g.playMode)), g.cdTrack);
        }
        return 0;
    }
    case WM_MUSIC_VOLUME:
        g.currentVolume = int(wParam);
        CdMixerVolume(std::min<int>(int(wParam), g.volumeCap));
        return 0;
    case WM_MUSIC_PLAYTIME:
        if (!g.cdPlaying || g.paused) return 0;
        // The device is asked once and its position turned into a start time on the game's clock;
        // later requests only subtract. A CD second has 75 frames, so minute 1, second 2, frame 30
        // make 62000 + 400 = 62400 ms.
        if (g.startTime == 0) {
            MCI_STATUS_PARMS status;
            status.dwItem = MCI_STATUS_POSITION;
            DWORD ms = 0;
            if (mciSendCommandA(g.cdDevice, MCI_STATUS, MCI_STATUS_ITEM | MCI_WAIT, DWORD_PTR(&status)) == 0) {
                DWORD v = DWORD(status.dwReturn);
                ms = (DWORD(MCI_TMSF_MINUTE(v)) * 60 + MCI_TMSF_SECOND(v)) * 1000 + MCI_TMSF_FRAME(v) * 1000 / 75;
            }
            g.startTime = get_time_milliseconds() - ms;
        }
        return LRESULT(DWORD(get_time_milliseconds() - g.startTime));
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// ---- Fades ---------------------------------------------------------------

void MusicFadeTimerProc(HWND window, UINT, UINT_PTR id, DWORD) {
    // The step is 0 when Music_Stop has cleared it or when Music_Fade was given the volume already
    // in force.
    if (g.fadeStepValue == 0) {
        KillMusicTimer(window, id);
        return;
    }
    // Kept as a float, so fractions of a step add up over the ticks instead of being cut off at
    // each one.
    g.fadeValue += g.fadeStepValue;
    int v = int(std::trunc(g.fadeValue));
    bool done;
    if (g.mode == 2) {
        v = std::clamp(v, 0, 10000);
        done = v == 0 || v == 10000 || v == g.targetVolume;
    } else {
        // Limits by the direction of the fade, so an uneven step ends on the target instead of
        // running past it.
        v = g.fadeStepValue < 0 ? std::max(v, g.targetVolume) : std::min(v, g.targetVolume);
        done = v == g.targetVolume;
    }
    // Sent as a message because Music_SetVolume would overwrite the fade's target.
    Send(WM_MUSIC_VOLUME, WPARAM(v), 0);
    if (done) {
        g.fadeStepValue = 0;
        KillMusicTimer(window, id);
    }
}

// ---- The Music_ functions ------------------------------------------------

bool Music_Create(HWND parentWindow, int mode) {
    // Comes before the mode is checked, so a call with a mode other than 1 or 2 still ends the
    // present player.
    if (g.window) Music_Destroy();
    if (mode != 1 && mode != 2) return false;
    HINSTANCE instance =
        parentWindow ? reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parentWindow, GWLP_HINSTANCE)) : nullptr;
    WNDCLASSEXA wc;
    wc.lpfnWndProc = mode == 1 ? MusicStreamWndProc : MusicCdWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = kMusicClass;
    if (!RegisterClassExA(&wc)) return false;
    g_classInstance = instance;
    g.mode = mode;
    // The window procedure's creation step (WM_CREATE) sets up the device side.
    HWND window = CreateWindowExA(WS_EX_APPWINDOW, kMusicClass, "MUSIC", 0, 0, 0, 0, 0, parentWindow, nullptr,
                                  instance, nullptr);
    if (!window) {
        // A class left registered would make RegisterClassExA fail at the next Music_Create.
        UnregisterClassA(kMusicClass, instance);
        g.mode = 0;
        g.ready = false;
        return false;
    }
    g.window = window;
    return true;
}

void Music_Destroy() {
    if (!g.window) return;
    // Needs g.window, which is therefore cleared only at the end.
    Music_Stop();
    KillMusicTimer(g.window, kMusicFadeTimer);
    HWND window = g.window;
    DestroyWindow(window);  // WM_DESTROY ends the streaming thread
    // Waits without a time limit, and only after WM_DESTROY has put a late thread on the list.
    JoinLeftRunning();
    UnregisterClassA(kMusicClass, g_classInstance);
    g.window = nullptr;
    g.ready = false;
    g.mode = 0;
}

void Music_Play(int track, const char* fileName, int playMode, bool start) {
    g.requestName = fileName ? fileName : "";
    if (!g.window) return;
    // Ends the fade and the track it was fading, and puts the volume at the fade's target. It has
    // to precede the next line, as WM_MUSIC_STOP clears paused.
    if (g.fadeStepValue != 0) Music_Stop();
    g.paused = !start;
    KillMusicTimer(g.window, kMusicFadeTimer);
    // Tracks count from 0 here and from 1 on the CD, so 4 asks for CD track 5.
    if (g.mode == 2) Send(WM_MUSIC_PLAY, WPARAM(playMode), LPARAM(track + 1));
    else Send(WM_MUSIC_PLAY, WPARAM(playMode), LPARAM(g.requestName.c_str()));
}

void Music_Stop() {
    if (!g.window) return;
    g.fadeStepValue = 0;
    KillMusicTimer(g.window, kMusicFadeTimer);
    Send(WM_MUSIC_STOP, 0, 0);
    // A fade cut short leaves the volume part way; this brings it to the target.
    Send(WM_MUSIC_VOLUME, WPARAM(g.targetVolume), 0);
}

void Music_Pause(bool pause) {
    if (g.window) Send(WM_MUSIC_PAUSE, pause ? 1 : 0, 0);
}

void Music_SetVolume(int volume) {
    if (!g.window) return;
    g.targetVolume = volume;
    Send(WM_MUSIC_VOLUME, WPARAM(volume), 0);
}

void Music_SetVolumeCap(int cap) {
    g.volumeCap = cap;
    // Sending the target again puts the new cap into force at once. Before Music_Create only the
    // cap is stored.
    Send(WM_MUSIC_VOLUME, WPARAM(g.targetVolume), 0);
}

int Music_GetVolumeCap() { return g.volumeCap; }

DWORD Music_GetPlayTime() { return DWORD(Send(WM_MUSIC_PLAYTIME, 0, 0)); }

void Music_Fade(int milliseconds, int target) {
    if (!g.window || !g.ready) return;
    // One step every 50 ms and at least one: from 10000 to 0 in 1000 ms makes 20 steps of -500.
    int steps = std::max(1, milliseconds / 50);
    g.fadeStepValue = float(target - g.currentVolume) / float(steps);
    g.fadeValue = float(g.currentVolume);
    g.targetVolume = target;
    SetMusicTimer(g.window, kMusicFadeTimer, 50, MusicFadeTimerProc);
}

MusicStatus Music_GetStatus() {
    // The parts are read under separate locks or none, so they can stem from slightly different
    // moments while the streaming thread runs.
    MusicStatus s;
    s.window = g.window != nullptr;
    s.mode = g.mode;
    s.ready = g.ready;
    s.playing = g.window && MusicIsPlaying();
    s.paused = g.paused;
    s.playMode = g.playMode;
    s.targetVolume = g.targetVolume;
    s.currentVolume = g.currentVolume;
    s.volumeCap = g.volumeCap;
    s.fadeStepValue = g.fadeStepValue;
    {
        std::lock_guard<std::mutex> l(g.nameLock);
        s.currentName = g.currentName;
    }
    {
        std::lock_guard<std::recursive_mutex> lk(sound_lock());
        s.streamSound = g.streamSound != nullptr;
    }
    if (g.control) {
        std::lock_guard<std::mutex> l(g.control->m);
        s.threadRunning = !g.control->finished;
    }
    s.cdDrive = g.cdDrive;
    return s;
}
