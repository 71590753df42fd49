// The run's log file "orven4.log" in the user folder. Emptied by the first
// write of a run (or by start_log), then kept open for appending: each line is
// one write under one lock. The file holds UTF-8 with "\n" line ends (the
// engine's CP932 text is converted on the way, as for the copy on standard
// error). The program's start holds its first lines in memory until it knows
// that it is the only instance, so that a second start never touches the log
// of a running game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// log_printf (one line: at most 4091 formatted characters, then "\r\n") is
// declared with the platform's log sink, which this log installs; its lines
// are written only while logging is on.
#include "platform/win32/debug.h"

// The same without the line end, at most 4095 characters.
void log_printf_raw(const char* format, ...) ORVEN4_PRINTF(1, 2);
// Ready text, unchanged, only while logging is on.
void log_write(const char* text);
// The writer: writes regardless of the logging switch.
void append_to_log(const char* text);

// Says once in a run, as information, what the game goes without where it
// may (a file or a script event only some games have):
// "<source>: information: <text>". Later calls with the same text are silent.
void log_information_once(const char* source, const std::string& text);

// For a line that could repeat without bound (a missing file looked for
// again and again): how many times `key` has come in this run, this time
// included. A caller logs its line when this is 1 and, when it counts, a
// count at 10, 100, 1,000 and so on (log_repeat_is_counted). Past 4,096
// keys a new key is always 1 (its lines are logged as they come).
uint64_t log_repeat_count(const std::string& key);
// True for the counts 10, 100, 1,000, ... at which a repeated line is counted.
bool log_repeat_is_counted(uint64_t count);

const char* get_log_path();
int is_logging_enabled();
int set_logging_enabled(int on);

namespace foundation {
// From now on log lines are kept in memory (and copied to the debugger
// output) instead of being written.
void hold_log_lines();
// Starts the log anew: empties (and reopens) the file and writes the kept
// lines first.
void start_log();
// Forgets the kept lines and leaves the file alone (a second instance).
void drop_held_log_lines();

// A line of the log (whatever pieces it is written in) holds at most this
// many bytes; the rest of it is left out with a note in its place.
inline constexpr size_t kMaxLogLineBytes = 16384;
// Past this many bytes the file is kept as "<log>.1" (replacing an older
// one) and a new one is begun.
inline constexpr uint64_t kMaxLogFileBytes = uint64_t(64) << 20;
// The file's limit (0: kMaxLogFileBytes); for tests.
void set_log_file_limit(uint64_t bytes);
}  // namespace foundation

