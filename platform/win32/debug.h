// The debugger output: here the process's standard error, in UTF-8, written
// by a background writer in the order the texts came. And the lowest part of
// the program's log: the platform layers write their log lines through a sink
// that the log above them installs at start-up; until one is installed, the
// lines go to the debugger output.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

#if defined(__GNUC__)
#define ORVEN4_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define ORVEN4_PRINTF(f, a)
#endif

namespace win {

void OutputDebugStringA(LPCSTR text);
// Engine log text (CP932, "\r\n" line ends) as people on this system read
// it, in the log file and on standard error alike: UTF-8 with "\n" line ends.
std::string LogTextForDisplay(std::string_view cp932);
// Text already made by LogTextForDisplay to the debugger output.
void OutputDebugTextUtf8(std::string_view utf8);
// Tests and tools that want a quiet terminal switch the copy off. While it is
// off no writer thread is started.
void SetDebugOutputEnabled(bool on);
// Waits until the text given to the debugger output so far is on standard
// error (gives up when standard error takes nothing for a while). Call it
// before writing to standard error directly, so the message comes after the
// log lines before it.
void FlushDebugOutput();

// Receives each finished log line (with its "\r\n"). Null: the debugger output.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);

namespace debug_detail {
// Tests: whether this process has started the writer of the copy.
bool DebugCopyWriterStarted();
// Tests: how many bytes may wait for standard error (0: the usual 1 MiB).
void SetDebugCopyLimit(size_t bytes);
}  // namespace debug_detail

}  // namespace win

// One log line: at most 4091 formatted characters, then "\r\n", to the log sink.
void log_printf(const char* format, ...) ORVEN4_PRINTF(1, 2);
void log_vprintf(const char* format, va_list args);
