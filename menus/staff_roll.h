// The staff roll: the closing credits. Text lines and pictures scroll up a
// plain white (or, dark, black) screen in time with the music that plays,
// then the screen fades to its colour over four seconds, the last picture
// becomes the scenario's background layer and the process ends, so the
// script that started it (_BeginStaffroll) runs on.
//
// The content comes from a data file ("data\<name>.dat") of 265-byte records:
// type (int32), value (int32), align byte ('C', 'L', 'R'), text (256 bytes,
// zero-terminated). Types: 0 start (music time, ms), 1 length (ms), 10-14 a
// line in font 0-4, 20-22 a scrolling picture (centred, left, right), 23-25 a
// standing picture (same; value = fade-in ms), 26 the end of a standing
// picture (value = fade-out ms), 100 a gap and 101 the end (value = height).
//
// Skipping (Escape or the right button) and fast motion (Control) work only
// once a staff roll has been started before on this computer ("StaffSkip").
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "shell/process.h"

class D3DFont;
class D3DTexture;

namespace menus {

inline constexpr char kStaffRollProcessName[] = "Staffroll";
inline constexpr size_t kStaffRecordSize = 265;
// Seconds of the closing fade.
inline constexpr double kStaffFadeSeconds = 4.0;
// The longest time one record of a roll may take up (ms), and the longest
// start and length of any roll (ms): a roll's start and its length are each
// held to StaffLongestTime (logged), so that no roll runs for hours however
// large its numbers or its record count are.
inline constexpr double kStaffMaxMsPerRecord = 60000;
inline constexpr double kStaffMaxRollMs = 30 * 60000;
// The most records a staff-roll file may hold (a larger file is a load error).
inline constexpr size_t kStaffMaxRecords = 100000;
// The most different pictures a roll loads, and the most pictures that may
// fail to load: later picture names are left out (one log line says so).
inline constexpr size_t kStaffMaxPictures = 256;
inline constexpr size_t kStaffMaxMissingPictures = 16;
// The most problem lines one load logs; one more line counts the rest.
inline constexpr int kStaffMaxLogLines = 32;
// The longest start, and the longest length, of a roll of `records` records (ms).
double StaffLongestTime(size_t records);

// The music clock a roll follows, in milliseconds (the music player's play time).
using staff_clock_t = std::function<win::DWORD()>;

// One loaded roll.
class CStaffRoll {
public:
    struct line_t {
        double start = 0, end = 0;  // ms
        int font = 0;
        int x = 0;
        std::string text;
    };
    struct picture_t {
        double start = 0, end = 0, fade_in = 0, fade_out = 0;  // ms
        int type = 0;
        int x = 0;
        D3DTexture* texture = nullptr;  // owned reference
        std::string path;
    };

    // The five fonts, and the base music time taken from the clock now.
    explicit CStaffRoll(staff_clock_t clock);
    ~CStaffRoll();
    CStaffRoll(const CStaffRoll&) = delete;
    CStaffRoll& operator=(const CStaffRoll&) = delete;

    // Loads the data file `name` (a bare name). False, with a log line, when
    // the file is missing, empty or not whole records, or when its content
    // has no proper end (no end record, a total height of 0, or an end record
    // that does not close the content): such a roll would never end.
    bool Load(const char* name);

    // The roll's clock (ms): music time since the roll was made plus the
    // extra time, held at the end time.
    double Now() const;
    bool Finished() const { return Now() >= end_time; }
    // Draws the roll (moving entries on and off the screen first); true when finished.
    bool Draw(bool dark);

    std::deque<line_t> pending_lines, active_lines;
    std::deque<picture_t> pending_pictures, active_pictures;
    win::DWORD base_music_time = 0;
    double end_time;
    double extra_time = 0;
    D3DFont* fonts[5] = {};
    double line_heights[5] = {};

private:
    staff_clock_t clock_;
};

class CStaffProcess : public CProcess {
public:
    CStaffProcess();
    ~CStaffProcess() override;
    bool Update(double seconds) override;
    bool Draw() override;
    // Consumes nothing.
    win::BOOL WndProc(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp) override;
};

// The staff roll's state (one of each).
struct SStaffRollState {
    CStaffProcess* process = nullptr;
    std::vector<std::unique_ptr<CStaffRoll>> rolls;  // at most the roll of the last start
    bool dark = false;
    bool finished = false;
    double end_timer;  // seconds; the largest double while not ending
    bool skip_allowed = false;
};
SStaffRollState& staff_roll_state();

// Starts the staff roll of the data file `name` (on top of the process list;
// the script below waits). False when the roll cannot be loaded: the empty
// screen then shows for four seconds. The roll follows the music playing, or
// the system clock when no music plays; `clock` replaces either.
bool ScriptBeginStaffroll(const char* name, bool dark);
bool BeginStaffroll(const char* name, bool dark, staff_clock_t clock);

}  // namespace menus
