/*
 * Turns a key and its arguments into a full path, and tests whether a path names a loose file or
 * an archive entry. make_path and make_path_into both end in resolve_path_key, which finds the
 * key's row, joins base folder, formatted pattern and default extension, and moves on to the
 * fallback key when locate_file finds nothing. The active table and folder names are shared by all
 * threads and change under the lock that path building holds, while make_path's result buffers
 * belong to one thread.
 */
#include "foundation/files/path_keys.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/files/archive.h"
#include "foundation/files/resource_path.h"
#include "foundation/system/checksums.h"
#include "foundation/system/log.h"
#include "platform/win32/windows.h"

// Searched from the top down to the end row. A fallback names a second format to try: key 14 with
// "hit" gives sound\hit.ogg, or key 15's sound\hit.wav when that is not found.
const path_key_row_t path_key_table[34] = {
    {0, 0, "%s", nullptr, -1},
    {1, 0, "game%02d", ".pak", -1},
    {2, 0, "music\\bgm%02da", ".wav", -1},
    {3, 0, "movie\\%s", ".avi", -1},
    {4, 0, "doc\\%s", nullptr, -1},
    {5, 1, "%s", nullptr, -1},
    {6, 4, "save\\save%03d", ".dat", -1},
    {7, 3, "save\\save%03d", ".dat", -1},
    {8, 2, "%s\\%s", ".tmp", -1},
    {9, 1, "edit\\%s", nullptr, -1},
    {10, 0, "data\\%s", ".dat", -1},
    {11, 0, "sprite\\%s", ".spr", -1},
    {12, 0, "script\\%s", ".scb", -1},
    {13, 0, "script\\%s", ".lua", -1},
    {14, 0, "sound\\%s", ".ogg", 15},
    {15, 0, "sound\\%s", ".wav", -1},
    {16, 0, "voice\\%s", ".ogg", 17},
    {17, 0, "voice\\%s", ".wav", -1},
    {18, 0, "shader\\%s", ".fxo", 19},
    {19, 0, "shader\\%s", ".fx", -1},
    {20, 0, "articulated\\%s", ".sspj", 21},
    {21, 0, "articulated\\%s", ".bpj", -1},
    {22, 0, "bmp\\%s", ".png", 23},
    {23, 0, "bmp\\%s", ".jpg", -1},
    {24, 0, "bmp\\effect\\%s", ".png", -1},
    {25, 0, "mesh\\%s", ".x", -1},
    {26, 0, "mesh\\map\\%s", ".x", -1},
    {27, 0, "mesh\\map\\%sway", ".x", -1},
    {28, 0, "mesh\\map\\%splane", ".x", -1},
    {29, 0, "mesh\\obj\\%s", ".x", -1},
    {30, 0, "mesh\\enemy\\%s", ".x", -1},
    {31, 0, "mesh\\effect\\%s", ".x", -1},
    {32, 0, "mesh\\bmd\\%s", ".bmd", -1},
    {-1, 0, nullptr, nullptr, -1},
};

namespace {

// Path building is serialised; the lock is re-entered when a fallback test
// or a log line needs a path of its own.
std::recursive_mutex& path_lock() {
    static std::recursive_mutex m;
    return m;
}
// Made during static initialisation, so the lock exists before any thread does.
[[maybe_unused]] std::recursive_mutex& g_path_lock_at_start = path_lock();

// Folder parts are kept ready for plain joining: the documents path comes without a trailing
// backslash, so the first two begin and end with one, while game_folder follows user_folder and
// needs only its own trailing one.
struct installed_t {
    const path_key_row_t* table = path_key_table;
    std::string user_folder = "\\Quellmoor\\orven4\\";
    std::string second_folder = "\\\\";
    std::string game_folder;  // "" or "name\\"
};

installed_t& installed() {
    static installed_t i;
    return i;
}

// Ring of result buffers of make_path, one per thread.
struct ring_t {
    char buffers[4][path_buffer_size] = {};
    unsigned next = 0;
};
thread_local ring_t t_ring;

bool is_lead(unsigned char c) { return win::text::IsLeadByte(c); }

// Appends to a bounded output; false once the result would not fit.
struct out_t {
    char* buf;
    size_t len;
    bool overflow = false;
    void put(const char* s, size_t n) {
        // At most 519 bytes, leaving one for the terminator: at len 515 a piece of 4 fits and one
        // of 5 does not. Once set, overflow drops later pieces too, so a short one cannot land
        // after a gap.
        if (overflow || len + n > path_buffer_size - 1) {
            overflow = true;
            return;
        }
        std::memcpy(buf + len, s, n);
        len += n;
        buf[len] = '\0';
    }
};

// wsprintf-style formatting of a name pattern: flags, width, precision and
// the conversions s, c, d, i, u, x, X, %. Text arguments are checked as bare
// resource names. False with `refusal` set (the log line) when an argument or
// the pattern is refused.
bool format_pattern(out_t& out, const char* pattern, va_list ap, int key, std::string* refusal) {
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            out.put(p, 1);
            continue;
        }
        const char* conversion_start = p++;
        if (*p == '%') {
            out.put("%", 1);
            continue;
        }
        while (*p && std::strchr("-+0 #", *p)) ++p;
        while (*p >= '0' && *p <= '9') ++p;
        if (*p == '.') {
            ++p;
            while (*p >= '0' && *p <= '9') ++p;
        }
        while (*p == 'h' || *p == 'l') ++p;
        std::string conversion(conversion_start, size_t(p - conversion_start));
        // Integers are fetched as int and text as char pointers, so size letters are dropped:
        // "%03ld" is used as "%03d". The conversion letter itself is appended in the cases below.
        conversion.erase(std::remove_if(conversion.begin(), conversion.end(), [](char c) { return c == 'h' || c == 'l'; }), conversion.end());
        char tmp[64];
        switch (*p) {
            case 's': {
                const char* s = va_arg(ap, const char*);
                const char* why = s ? resource_name_problem(s, key == 0) : "no name";
                if (why) {
                    const std::string who = "make_path (key " + std::to_string(key) + ")";
                    *refusal = resource_name_refusal(who.c_str(), s ? s : "", why);
                    return false;
                }
                conversion += 's';
                int n = std::snprintf(nullptr, 0, conversion.c_str(), s);
                if (n < 0 || size_t(n) >= path_buffer_size) {
                    // Too long is no refusal: true goes back with overflow set, and
                    // resolve_path_key then logs the length instead of a refusal.
                    out.overflow = true;
                    return true;
                }
                std::vector<char> b(size_t(n) + 1);
                std::snprintf(b.data(), b.size(), conversion.c_str(), s);
                out.put(b.data(), size_t(n));
                break;
            }
            case 'c': {
                int c = va_arg(ap, int);
                char ch = char(c);
                out.put(&ch, 1);
                break;
            }
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X': {
                int v = va_arg(ap, int);
                conversion += *p;
                // The width is a minimum: "%03d" makes 7 into 007 and leaves 1234 at four digits.
                // A result of 64 characters or more counts as overflow.
                int n = std::snprintf(tmp, sizeof tmp, conversion.c_str(), v);
                if (n < 0 || size_t(n) >= sizeof tmp) {
                    out.overflow = true;
                    return true;
                }
                out.put(tmp, size_t(n));
                break;
            }
            default:
                *refusal = "make_path: unsupported pattern \"" + std::string(pattern) + "\" of key " + std::to_string(key);
                return false;
        }
        if (!*p) break;
    }
    return true;
}

// Returns the offset just after the last separator: 8 for C:\Game\orven.exe, 0 when there is none,
// n when the text ends in one. Two-byte characters are stepped over whole, because in CP932 the
// second byte can be 0x5C, the code of a backslash.
size_t last_component_start(const char* s, size_t n) {
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (is_lead(c) && i + 1 < n) {
            ++i;
        } else if (c == '\\' || c == '/') {
            start = i + 1;
        }
    }
    return start;
}

// The base folder of a kind, ending in a placeholder last component.
bool base_folder(int kind, std::string* base) {
    char buf[path_buffer_size];
    // Read without taking the lock here; resolve_path_key, the caller, holds it.
    const installed_t& in = installed();
    switch (kind) {
        case path_base_program: {
            DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
            // The call returns 0 on failure and the buffer size when it had to cut the path, so a
            // cut path is never used. The program's own file name serves as the placeholder
            // component.
            if (n == 0 || n >= sizeof buf) return false;
            *base = buf;
            return true;
        }
        case path_base_user:
        case path_base_documents: {
            char docs[MAX_PATH];
            if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, docs))) return false;
            *base = std::string(docs) + (kind == path_base_user ? in.user_folder : in.second_folder) + "*";
            return true;
        }
        case path_base_game: {
            char docs[MAX_PATH];
            if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, docs))) return false;
            *base = std::string(docs) + in.user_folder + in.game_folder + "*";
            return true;
        }
        case path_base_temporary: {
            DWORD n = GetTempPathA(sizeof buf, buf);
            if (n == 0 || n >= sizeof buf) return false;
            *base = std::string(buf) + "*";
            return true;
        }
    }
    return false;
}

// Builds the path of `key` into `buffer` under the path lock. Log lines are
// collected and written by the caller after the lock is left.
bool resolve_path_key(char* buffer, int key, va_list ap, std::vector<std::string>& logs) {
    // Held over the whole fallback chain, so an install call cannot swap the table or folders
    // halfway.
    std::lock_guard<std::recursive_mutex> g(path_lock());
    const path_key_row_t* table = installed().table;
    for (int guard = 0; guard < 64; ++guard) {
        const path_key_row_t* row = nullptr;
        for (const path_key_row_t* r = table; r && r->key != -1; ++r) {
            if (r->key == key) {
                row = r;
                break;
            }
        }
        if (!row || key == -1) {
            logs.push_back("Warning: File not found. \"" + std::string(buffer, strnlen(buffer, path_buffer_size - 1)) +
                           "\"");
            buffer[0] = '\0';
            return false;
        }
        std::string base;
        if (!base_folder(row->base, &base)) {
            logs.push_back("make_path: no base folder for key " + std::to_string(key));
            buffer[0] = '\0';
            return false;
        }
        size_t head = last_component_start(base.c_str(), base.size());
        char work[path_buffer_size];
        out_t out{work, 0};
        work[0] = '\0';
        out.put(base.c_str(), head);
        std::string refusal;
        va_list args;
        // Reading arguments uses up a va_list, and a fallback row must read them again from the
        // first one. A row and its fallback must therefore take the same argument types.
        va_copy(args, ap);
        bool ok = format_pattern(out, row->pattern, args, key, &refusal);
        va_end(args);
        if (!ok) {
            logs.push_back(refusal);
            buffer[0] = '\0';
            return false;
        }
        // The default extension goes on a last component without a '.'.
        if (row->default_extension) {
            // Only the last component counts, so a dot in a folder name does not stop the
            // extension. A name with its own dot keeps it: key 14 with "hit.wav" gives
            // sound\hit.wav.
            size_t last = last_component_start(work, out.len);
            if (!std::memchr(work + last, '.', out.len - last))
                out.put(row->default_extension, std::strlen(row->default_extension));
        }
        if (out.overflow) {
            logs.push_back("make_path: the path of key " + std::to_string(key) + " is longer than " +
                           std::to_string(path_buffer_size - 1) + " characters");
            buffer[0] = '\0';
            return false;
        }
        std::memcpy(buffer, work, out.len + 1);
        // Without a fallback the path is returned whether or not the file exists, as a file yet to
        // be written needs. Key 14 with neither sound file present thus gives the .wav path of key
        // 15.
        if (row->fallback == -1 || locate_file(resource_path_t::program_built(buffer))) return true;
        key = row->fallback;
    }
    logs.push_back("make_path: the fallback chain of key " + std::to_string(key) + " does not end");
    buffer[0] = '\0';
    return false;
}

char* make_path_v(char* buffer, int key, va_list ap) {
    std::vector<std::string> logs;
    resolve_path_key(buffer, key, ap, logs);
    // The text goes through "%s" because a refused name may hold percent signs.
    for (auto& line : logs) log_printf("%s", line.c_str());
    return buffer;
}

}  // namespace

// Only the pointer to the table is stored, so the table must stay alive while it is active and
// must end with a row of key -1. The names are copied.
void install_path_keys(const path_key_row_t* table, const char* user_sub_folder, const char* second_sub_folder) {
    std::lock_guard<std::recursive_mutex> g(path_lock());
    installed_t& in = installed();
    in.table = table;
    in.user_folder = std::string("\\") + (user_sub_folder ? user_sub_folder : "") + "\\";
    in.second_folder = std::string("\\") + (second_sub_folder ? second_sub_folder : "") + "\\";
}

void install_game_folder(const char* name) {
    std::lock_guard<std::recursive_mutex> g(path_lock());
    installed().game_folder = name && *name ? std::string(name) + "\\" : std::string();
}

std::string game_folder_identity(std::string_view program_folder) {
    std::string_view folder = program_folder;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.remove_suffix(1);
    const size_t slash = folder.find_last_of("\\/");
    const std::string_view last = slash == std::string_view::npos ? folder : folder.substr(slash + 1);
    std::string name;
    for (char c : last) {
        if (name.size() == 32) break;
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.';
        name += kept ? c : '_';
    }
    if (name.empty()) name = "game";
    char code[16];
    std::snprintf(code, sizeof code, "-%08x", unsigned(fnv1a_32(folder.data(), folder.size())));
    return name + code;
}

const char* make_path(int key, ...) {
    ring_t& ring = t_ring;
    char* buffer = ring.buffers[ring.next];
    ring.next = (ring.next + 1) % 4;
    va_list ap;
    va_start(ap, key);
    make_path_v(buffer, key, ap);
    va_end(ap);
    return buffer;
}

char* make_path_into(char* buffer, int key, ...) {
    va_list ap;
    va_start(ap, key);
    make_path_v(buffer, key, ap);
    va_end(ap);
    return buffer;
}

std::string program_folder_path() {
    char buf[path_buffer_size];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return std::string();
    // Cuts after the last separator, so the trailing backslash stays and locate_file can append a
    // name directly.
    return std::string(buf, last_component_start(buf, n));
}

// Strips the program folder from make_path's result: C:\Game\sound\hit.ogg becomes sound\hit.ogg.
// The key's pattern must take exactly one text argument, since name is all that is passed.
std::string key_path_below_program(int key, const char* name) {
    if (!name || !*name) return {};
    const std::string path = make_path(key, name);
    const std::string folder = program_folder_path();
    // An empty folder is a prefix of any path and would let an absolute path through. A refused
    // name arrives as "" and fails the length test.
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return {};
    return path.substr(folder.size());
}

bool locate_file(const resource_path_t& path, file_info_t* info, int* in_archive) {
    if (info) *info = file_info_t{};
    if (path.empty()) return false;
    const std::string& given = path.str();
    bool absolute = given[0] == '\\' || given[0] == '/' || given.find(':') != std::string::npos;
    std::string full = absolute ? given : program_folder_path() + given;
    if (full.size() < path_buffer_size) {
        WIN32_FIND_DATAA fd;
        // One search answers existence, size and times, and accepts wildcards. Folders match too,
        // so a folder of that name counts as found.
        HANDLE h = FindFirstFileA(full.c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
            if (info) {
                info->path = full;
                info->size = (uint64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
                info->attributes = fd.dwFileAttributes;
                info->creation_time = fd.ftCreationTime;
                info->last_access_time = fd.ftLastAccessTime;
                info->last_write_time = fd.ftLastWriteTime;
            }
            if (in_archive) *in_archive = 0;
            return true;
        }
    }
    file_info_t local;
    bool found = find_archive_entry(info ? info : &local, path);
    // Also 1 when nothing is found, so the value counts only when the result is true; an empty
    // path leaves it untouched.
    if (in_archive) *in_archive = 1;
    return found;
}
