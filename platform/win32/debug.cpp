#include "platform/win32/debug.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "platform/win32/text.h"

namespace win {
namespace {
std::atomic<bool> g_enabled{[] {
    const char* v = std::getenv("ORVEN4_QUIET");
    return !(v && *v && *v != '0');
}()};
std::atomic<LogSink> g_sink{nullptr};

// The copy on standard error. The log file is written as each line comes; the
// copy is only for watching, so a background writer takes it, and a logged
// line costs a lock and a copy into a buffer instead of a second write. The
// writer takes everything queued at once (whole texts, in the order they were
// logged) and writes it with one write() (more only when the pipe takes part).
//
// Standard error that stops taking text (a pipe nobody reads) must not stop
// the game: once 1 MiB waits, further lines are left out of the copy, and a
// line "N lines not copied to standard error" takes their place when the
// writer gets going again. The log file has them all.
//
// The writer thread starts with the first copied line, so a program whose
// copy is off never has one. A forked child starts afresh (the parent's
// thread does not exist there; the parent writes its own queued lines).
// FlushDebugOutput waits until the queued text is written; it is called before
// the program writes to standard error directly, when the log is started or
// closed, and at exit. Lines logged after the exit flush are written at once.
constexpr size_t kDefaultQueueLimit = 1u << 20;
// While lines keep coming the writer looks for more at this interval rather
// than being woken for each (a wake-up is a system call for the logging
// thread), and goes to sleep after a short quiet spell.
constexpr auto kPollInterval = std::chrono::microseconds(200);
constexpr int kPollsBeforeSleep = 50;
// A flush gives up when the writer has made no progress for this long:
// standard error is blocked, and the program must still be able to end.
constexpr auto kFlushPatience = std::chrono::seconds(2);

struct StderrCopy {
    std::mutex lock;
    std::condition_variable work;     // the writer waits here
    std::condition_variable written;  // flushes wait here
    std::string pending;              // whole texts not yet taken by the writer
    uint64_t queued_bytes = 0;        // all bytes queued so far
    uint64_t done_bytes = 0;          // all bytes the writer has finished with
    size_t dropped_lines = 0;         // lines ended ("\n") in text left out since the last count
    // A line left out before its end came: not yet counted, or counted already.
    enum class OpenLine { kNone, kUncounted, kCounted } dropped_open = OpenLine::kNone;
    size_t limit = kDefaultQueueLimit;
    bool started = false;
    bool asleep = false;  // the writer waits without a time limit: wake it
    bool direct = false;  // after the exit flush (or without a thread): write at once
    int flushes = 0;      // flushes waiting for the writer
};

StderrCopy*& Copy() {
    // Never destroyed, so lines logged by static destructors still find it.
    static StderrCopy* copy = new StderrCopy;
    return copy;
}

// All of `text` to standard error, continuing after a partial write; text that
// cannot be written (standard error closed) is given up.
void WriteAll(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(size_t(n));
    }
}

bool HasDropped(const StderrCopy& c) {
    return c.dropped_lines || c.dropped_open == StderrCopy::OpenLine::kUncounted;
}

void AppendDroppedCount(StderrCopy& c) {
    const bool open = c.dropped_open == StderrCopy::OpenLine::kUncounted;
    char line[80];
    int n = std::snprintf(line, sizeof line, "%zu lines not copied to standard error\n",
                          c.dropped_lines + (open ? 1 : 0));
    c.pending.append(line, size_t(n));
    c.queued_bytes += size_t(n);
    c.dropped_lines = 0;
    if (open) c.dropped_open = StderrCopy::OpenLine::kCounted;
}

void WriterMain(StderrCopy* c) {
    std::string batch;
    std::unique_lock<std::mutex> g(c->lock);
    for (;;) {
        for (int polls = 0; c->pending.empty() && polls < kPollsBeforeSleep; ++polls)
            c->work.wait_for(g, kPollInterval);
        if (c->pending.empty()) {
            c->asleep = true;
            c->work.wait(g, [c] { return !c->pending.empty(); });
            c->asleep = false;
        }
        batch.swap(c->pending);
        // Lines were left out after this batch: say so in their place.
        if (HasDropped(*c)) AppendDroppedCount(*c);
        g.unlock();
        WriteAll(batch);
        g.lock();
        c->done_bytes += batch.size();
        batch.clear();
        if (c->flushes) c->written.notify_all();
    }
}

void FlushAtExit() {
    FlushDebugOutput();
    std::lock_guard<std::mutex> g(Copy()->lock);
    Copy()->direct = true;
}

// fork(): the child has no writer thread; it starts with an empty copy of its
// own (and its own thread on its first copied line).
void BeforeFork() { Copy()->lock.lock(); }
void AfterForkInParent() { Copy()->lock.unlock(); }
// The old one stays locked and unused in the child, but reachable (no leak
// report in a child that exits normally).
StderrCopy* g_abandoned_copy = nullptr;
void AfterForkInChild() {
    g_abandoned_copy = Copy();
    Copy() = new StderrCopy;
}

// Under the lock: starts the writer, or writes directly when no thread can be made.
void StartWriter(StderrCopy& c) {
    static std::once_flag hooks;
    std::call_once(hooks, [] {
        pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
        std::atexit(FlushAtExit);
    });
    c.started = true;
    try {
        std::thread(WriterMain, &c).detach();
    } catch (const std::system_error&) {
        c.direct = true;
    }
}

void QueueCopy(std::string_view text) {
    StderrCopy& c = *Copy();
    std::unique_lock<std::mutex> g(c.lock);
    if (!c.started) StartWriter(c);
    if (c.direct) {
        WriteAll(text);
        return;
    }
    // A line is logged in pieces (print writes each argument), so lines are
    // counted by their ends; a line left out in part is left out whole (the
    // rest of it too) and counts once, and a line begun in the queue is
    // finished there (the log caps a line's length).
    using Open = StderrCopy::OpenLine;
    if (c.dropped_open != Open::kNone) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) return;
        if (c.dropped_open == Open::kUncounted) ++c.dropped_lines;
        c.dropped_open = Open::kNone;
        text.remove_prefix(end + 1);
    }
    size_t take = 0;
    if (!c.pending.empty() && c.pending.back() != '\n') {
        const size_t end = text.find('\n');
        take = end == std::string_view::npos ? text.size() : end + 1;
    }
    std::string_view rest = text.substr(take);
    if (!rest.empty() && !c.pending.empty() && c.pending.size() + text.size() > c.limit) {
        c.dropped_lines += size_t(std::count(rest.begin(), rest.end(), '\n'));
        if (rest.back() != '\n') c.dropped_open = Open::kUncounted;
        text = text.substr(0, take);
    }
    if (text.empty()) return;
    c.pending.append(text);
    c.queued_bytes += text.size();
    if (c.asleep) {
        c.asleep = false;
        g.unlock();
        c.work.notify_one();
    }
}
}  // namespace

void SetDebugOutputEnabled(bool on) { g_enabled = on; }

void FlushDebugOutput() {
    StderrCopy& c = *Copy();
    std::unique_lock<std::mutex> g(c.lock);
    // Lines left out so far are counted now, so that the flush waits for the
    // count's line too (the writer would add it only after its next batch).
    if (c.started && !c.direct && HasDropped(c)) AppendDroppedCount(c);
    if (!c.started || c.direct || c.done_bytes >= c.queued_bytes) return;
    const uint64_t target = c.queued_bytes;
    ++c.flushes;
    c.asleep = false;
    c.work.notify_one();
    while (c.done_bytes < target) {
        const uint64_t before = c.done_bytes;
        if (!c.written.wait_for(g, kFlushPatience, [&] { return c.done_bytes >= target; }) && c.done_bytes == before)
            break;
    }
    --c.flushes;
}

std::string LogTextForDisplay(std::string_view cp932) {
    // Most lines are plain ASCII, which reads the same in both encodings.
    bool ascii = std::all_of(cp932.begin(), cp932.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string utf8 = ascii ? std::string(cp932) : text::Cp932ToUtf8(cp932);
    utf8.erase(std::remove(utf8.begin(), utf8.end(), '\r'), utf8.end());
    return utf8;
}

void OutputDebugTextUtf8(std::string_view utf8) {
    if (utf8.empty() || !g_enabled) return;
    QueueCopy(utf8);
}

void OutputDebugStringA(LPCSTR text) {
    if (!text || !*text || !g_enabled) return;
    OutputDebugTextUtf8(LogTextForDisplay(text));
}

void SetLogSink(LogSink sink) { g_sink.store(sink); }

namespace debug_detail {
bool DebugCopyWriterStarted() {
    std::lock_guard<std::mutex> g(Copy()->lock);
    return Copy()->started;
}

void SetDebugCopyLimit(size_t bytes) {
    std::lock_guard<std::mutex> g(Copy()->lock);
    Copy()->limit = bytes ? bytes : kDefaultQueueLimit;
}
}  // namespace debug_detail

}  // namespace win

void log_vprintf(const char* format, va_list args) {
    char buf[4096];
    int n = std::vsnprintf(buf, 4092, format ? format : "", args);
    size_t len = n < 0 ? 0 : std::min<size_t>(size_t(n), 4091);
    buf[len] = '\r';
    buf[len + 1] = '\n';
    buf[len + 2] = '\0';
    if (win::LogSink sink = win::g_sink.load()) {
        sink(buf);
    } else {
        win::OutputDebugStringA(buf);
    }
}

void log_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_vprintf(format, args);
    va_end(args);
}
