#include "foundation/system/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "foundation/files/path_keys.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/text.h"
#include "platform/win32/windows.h"

namespace {

std::atomic<int> g_logging{1};
bool g_truncate_pending = true;
bool g_holding = false;
bool g_detached = false;  // a second instance: nothing reaches the file
std::string g_held;
// Start-up lines are few; a runaway start cannot grow the buffer without end.
constexpr size_t kMaxHeldBytes = 1u << 20;
std::string g_log_path;
bool g_log_path_made = false;
std::mutex g_path_lock;
thread_local bool t_making_path = false;

std::recursive_mutex& writer_lock() {
    static std::recursive_mutex m;
    return m;
}

// "orven4.log" in the user folder (path key 5). A line logged while the path
// is being made reaches only the debugger output.
std::string compute_log_path() {
    char name[64];
    std::snprintf(name, sizeof name, "%s.log", "orven4");
    t_making_path = true;
    std::string path = make_path(5, name);
    t_making_path = false;
    return path;
}

// The platform layers' log lines come here.
[[maybe_unused]] const bool g_sink_installed = (win::SetLogSink(&log_write), true);

}  // namespace

const char* get_log_path() {
    if (t_making_path) return "";
    std::lock_guard<std::mutex> g(g_path_lock);
    if (!g_log_path_made) {
        g_log_path = compute_log_path();
        g_log_path_made = true;
    }
    return g_log_path.c_str();
}

int is_logging_enabled() { return g_logging.load(); }

int set_logging_enabled(int on) {
    g_logging.store(on);
    return on;
}

namespace {
// The file of this run, open for appending; each line is one write, so a
// crash loses no line that was logged.
HANDLE g_file = INVALID_HANDLE_VALUE;
uint64_t g_file_bytes = 0;  // what the open file holds
uint64_t g_file_limit = foundation::kMaxLogFileBytes;

// The line being written: its bytes so far, and whether it was cut.
size_t g_line_bytes = 0;
bool g_line_cut = false;

void close_log_file() {
    if (g_file != INVALID_HANDLE_VALUE) CloseHandle(g_file);
    g_file = INVALID_HANDLE_VALUE;
}

// A link was found in place of the log file: its lines went to no file
// since (standard error was told once), and the file says so when it next
// takes a line.
bool g_link_refused = false;

// `fresh` empties the file (a run starts), else the lines go after what is there.
void open_log_file(bool fresh) {
    close_log_file();
    const char* path = get_log_path();
    if (!*path) return;
    g_file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, fresh ? CREATE_ALWAYS : OPEN_ALWAYS, 0,
                         nullptr);
    g_file_bytes = 0;
    if (g_file == INVALID_HANDLE_VALUE) {
        // The log is never written through a link to another place.
        if (GetLastError() == ERROR_CANT_RESOLVE_FILENAME && !g_link_refused) {
            g_link_refused = true;
            win::FlushDebugOutput();
            std::fprintf(stderr, "orven4: the log file %s is a link to another place; the log is not written there\n",
                         win::text::Cp932ToUtf8(ForwardSlashes(path)).c_str());
        }
        return;
    }
    LARGE_INTEGER size{};
    if (!fresh && GetFileSizeEx(g_file, &size) && size.QuadPart > 0) g_file_bytes = uint64_t(size.QuadPart);
    if (g_link_refused) {
        g_link_refused = false;
        static const char kNote[] =
            "(a link to another place stood in place of this log file; the lines logged meanwhile are not in it)\n";
        DWORD written = 0;
        WriteFile(g_file, kNote, DWORD(sizeof kNote - 1), &written, nullptr);
        g_file_bytes += written;
    }
}

// Past its limit the file becomes "<log>.1" (replacing an older one) and a
// new file goes on, so the log takes at most twice the limit on disk.
void rotate_log_file() {
    close_log_file();
    const std::string path = get_log_path();
    const std::string old = path + ".1";
    MoveFileExA(path.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
    open_log_file(true);
    char line[160];
    const int n = std::snprintf(line, sizeof line, "(the log went past %llu bytes; the earlier lines are in %s.1)\n",
                                static_cast<unsigned long long>(g_file_limit), "orven4.log");
    if (g_file != INVALID_HANDLE_VALUE && n > 0) {
        DWORD written = 0;
        WriteFile(g_file, line, DWORD(n), &written, nullptr);
        g_file_bytes += written;
    }
}

// UTF-8 text to the file (under the writer lock). A file that could not be
// opened is tried again, so a folder that appears later gets the lines.
void write_log_file(std::string_view text) {
    if (text.empty() || g_detached) return;
    if (g_file == INVALID_HANDLE_VALUE) open_log_file(false);
    if (g_file == INVALID_HANDLE_VALUE) return;
    if (g_file_bytes > 0 && g_file_bytes + text.size() > g_file_limit) {
        rotate_log_file();
        if (g_file == INVALID_HANDLE_VALUE) return;
    }
    DWORD written = 0;
    WriteFile(g_file, text.data(), DWORD(text.size()), &written, nullptr);
    g_file_bytes += written;
}

// `text` with each line held to kMaxLogLineBytes (under the writer lock: a
// line may come in pieces). The part of a line past it is left out with a
// note in its place, up to the line's end.
std::string cap_log_lines(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const size_t seg_len = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view seg = text.substr(0, seg_len);
        text.remove_prefix(seg_len);
        const bool ends = seg.back() == '\n';
        if (g_line_cut) {  // the rest of a line that was cut
            if (ends) g_line_cut = false, g_line_bytes = 0;
            continue;
        }
        const size_t allowed = foundation::kMaxLogLineBytes - g_line_bytes;
        if (seg.size() <= allowed) {
            out.append(seg);
            g_line_bytes = ends ? 0 : g_line_bytes + seg.size();
            continue;
        }
        out.append(seg.substr(0, win::text::Cp932PrefixLength(seg, allowed)));
        char note[96];
        std::snprintf(note, sizeof note, " ... (the line is cut at %zu bytes)\r\n", foundation::kMaxLogLineBytes);
        out += note;
        g_line_bytes = 0;
        g_line_cut = !ends;
    }
    return out;
}

// Starts the file of this run (under the writer lock).
void empty_log_file() {
    open_log_file(true);
    g_truncate_pending = false;
}
}  // namespace

void append_to_log(const char* text) {
    if (!text || !*text) return;
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    const std::string capped = cap_log_lines(text);
    if (capped.empty()) return;
    // One conversion serves the file and the debugger output.
    std::string shown = win::LogTextForDisplay(capped);
    win::OutputDebugTextUtf8(shown);
    if (g_holding || g_detached) {
        if (g_holding && g_held.size() + shown.size() <= kMaxHeldBytes) g_held += shown;
        return;
    }
    if (g_truncate_pending && !t_making_path) empty_log_file();
    write_log_file(shown);
}

void log_printf_raw(const char* format, ...) {
    if (!g_logging.load()) return;
    char buf[4096];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(buf, sizeof buf, format ? format : "", ap);
    va_end(ap);
    if (n <= 0) return;
    append_to_log(buf);
}

void log_write(const char* text) {
    if (g_logging.load()) append_to_log(text);
}

namespace {
struct ToldOnce {
    std::mutex lock;
    std::set<std::string> texts;
};
ToldOnce& told_once() {
    static ToldOnce t;
    return t;
}
}  // namespace

namespace {
struct Repeats {
    std::mutex lock;
    std::unordered_map<std::string, uint64_t> counts;
};
Repeats& repeats() {
    static Repeats r;
    return r;
}
constexpr size_t kMaxRepeatKeys = 4096;
}  // namespace

uint64_t log_repeat_count(const std::string& key) {
    Repeats& r = repeats();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.counts.find(key);
    if (it != r.counts.end()) return ++it->second;
    if (r.counts.size() < kMaxRepeatKeys) r.counts.emplace(key, 1);
    return 1;
}

bool log_repeat_is_counted(uint64_t count) {
    if (count < 10) return false;
    while (count % 10 == 0) count /= 10;
    return count == 1;
}

void log_information_once(const char* source, const std::string& text) {
    const std::string line = std::string(source ? source : "") + ": information: " + text;
    {
        ToldOnce& t = told_once();
        std::lock_guard<std::mutex> g(t.lock);
        if (!t.texts.insert(line).second) return;
    }
    log_printf("%s", line.c_str());
}

namespace foundation {

void hold_log_lines() {
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    g_holding = true;
}

void start_log() {
    win::FlushDebugOutput();
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    g_holding = false;
    if (*get_log_path()) MakeSureDirectoryPathExists(get_log_path());
    empty_log_file();
    // The kept lines were copied to the debugger output when they came.
    write_log_file(g_held);
    g_held.clear();
}

void set_log_file_limit(uint64_t bytes) {
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    g_file_limit = bytes ? bytes : kMaxLogFileBytes;
}

void drop_held_log_lines() {
    win::FlushDebugOutput();
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    g_holding = false;
    g_held.clear();
    g_detached = true;  // nothing of this run goes to the file
    close_log_file();
}

}  // namespace foundation

namespace {
// A new run: truncate pending again, the path computed anew.
void reset_log_state() {
    {
        ToldOnce& t = told_once();
        std::lock_guard<std::mutex> g(t.lock);
        t.texts.clear();
    }
    {
        Repeats& r = repeats();
        std::lock_guard<std::mutex> g(r.lock);
        r.counts.clear();
    }
    win::FlushDebugOutput();
    std::lock_guard<std::recursive_mutex> g(writer_lock());
    g_holding = false;
    g_detached = false;
    g_held.clear();
    g_truncate_pending = true;
    g_link_refused = false;
    g_line_bytes = 0;
    g_line_cut = false;
    g_file_limit = foundation::kMaxLogFileBytes;
    close_log_file();
    std::lock_guard<std::mutex> p(g_path_lock);
    g_log_path.clear();
    g_log_path_made = false;
    g_logging.store(1);
}
const foundation::StateReset kLogReset("foundation.log", foundation::kFoundationLayer, reset_log_state);
}  // namespace
