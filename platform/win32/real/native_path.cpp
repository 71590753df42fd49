/*
 * Turns CP932 engine paths into UTF-8 disk paths and back. RememberRoot records engine and native
 * folder pairs in a process-wide list; ResolveNative validates a path through NativePath, swaps
 * the longest matching root for its native folder, then walks the remaining components, looking
 * for other spellings on disk where that root asks for it. One mutex guards both the list and the
 * record of warnings already given, and it is not held while folders are read.
 */
#include "platform/win32/real/native_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/win32/debug.h"
#include "platform/win32/files.h"
#include "platform/win32/results.h"
#include "platform/win32/text.h"

namespace win::backend {

bool NativePath(std::string_view engine_path, std::string* native) {
    if (engine_path.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    // The limit counts CP932 bytes before conversion, so 130 two-byte characters (260 bytes) are
    // refused.
    if (engine_path.size() > 259) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    *native = text::Cp932ToUtf8(ForwardSlashes(engine_path));
    return true;
}

std::string EngineFromNative(const std::string& native) {
    std::string n = native;
    while (n.size() > 1 && n.back() == '/') n.pop_back();
    std::string cp = text::Utf8ToCp932(n);
    std::string out;
    out.reserve(cp.size());
    for (size_t i = 0; i < cp.size(); ++i) {
        auto c = static_cast<unsigned char>(cp[i]);
        // A two-byte character is copied as a pair, so its second byte is never tested as a
        // separator. A lead byte that ends the string is copied alone.
        if (text::IsLeadByte(c) && i + 1 < cp.size()) {
            out += cp[i];
            out += cp[++i];
        } else {
            out += c == '/' ? '\\' : char(c);
        }
    }
    return out;
}

namespace {

struct Roots {
    std::mutex lock;
    struct Root {
        std::string engine;  // slashed
        std::string native;
        bool resolve_case;
    };
    std::vector<Root> list;
    std::set<std::string> warned;
};

Roots& roots() {
    static Roots r;
    return r;
}

// Folds only A-Z. Bytes from 0x80 up must match exactly, so "É" and "é" in UTF-8 names stay
// different.
bool FoldedEqual(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
    }
    return true;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

}  // namespace

void RememberRoot(const std::string& engine, const std::string& native, bool resolve_case) {
    auto& r = roots();
    // Stored without a trailing slash, because ResolveNative expects the separator right after the
    // root's last byte.
    std::string key = ForwardSlashes(engine);
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto& root : r.list) {
        if (root.engine == key) {
            root.native = native;
            root.resolve_case = resolve_case;
            return;
        }
    }
    r.list.push_back({key, native, resolve_case});
}

bool ResolveNative(std::string_view engine_path, std::string* native) {
    std::string converted;
    if (!NativePath(engine_path, &converted)) return false;
    // The longest remembered root that prefixes the path is taken verbatim.
    // Letter case is resolved only below a root that asks for it: a path
    // elsewhere on the disk is taken as spelled, so folders of another case
    // beside it are never read in its place, nor the folders above listed.
    std::string start, rest = converted;
    bool searching = false;
    {
        std::string slashed = ForwardSlashes(engine_path);
        auto& r = roots();
        std::lock_guard<std::mutex> g(r.lock);
        size_t best = 0;
        for (auto& root : r.list) {
            // The byte after the prefix must be a slash or the end: "C:/Game" takes
            // "c:/game/Save", leaving "/Save", but not "C:/Games".
            const std::string& e = root.engine;
            // Engine paths name their roots without regard to case, as
            // their callers spell them (some lower-case whole paths).
            if (e.size() > best && slashed.size() >= e.size() && FoldedEqual(slashed.substr(0, e.size()), e) &&
                (slashed.size() == e.size() || slashed[e.size()] == '/')) {
                best = e.size();
                start = root.native;
                // The root's length is in CP932 bytes, so the cut is made before conversion; the
                // same offset in the UTF-8 text could fall elsewhere.
                rest = text::Cp932ToUtf8(slashed.substr(e.size()));
                searching = root.resolve_case;
            }
        }
    }
    // Splitting drops slashes, so an absolute path under no root needs its leading one restored
    // here.
    if (start.empty()) {
        if (!rest.empty() && rest[0] == '/') start = "/";
    }
    std::vector<std::string> comps;
    {
        size_t i = 0;
        // Empty pieces are skipped: "/Save//a.dat" gives "Save" and "a.dat".
        while (i <= rest.size()) {
            size_t j = rest.find('/', i);
            if (j == std::string::npos) j = rest.size();
            if (j > i) comps.push_back(rest.substr(i, j - i));
            i = j + 1;
        }
    }
    std::string cur = start;
    for (size_t k = 0; k < comps.size(); ++k) {
        const std::string& comp = comps[k];
        std::string next = Join(cur, comp);
        if (!searching || comp == "." || comp == "..") {
            cur = next;
            continue;
        }
        struct stat st{};
        // lstat also accepts a symbolic link whose target is missing, so an exact name wins
        // without listing the folder.
        if (lstat(next.c_str(), &st) == 0) {
            cur = next;
            continue;
        }
        // Only ENOENT suggests another spelling may exist. After any other error the remaining
        // components are appended as given.
        if (errno != ENOENT) {
            searching = false;
            cur = next;
            continue;
        }
        DIR* d = opendir(cur.empty() ? "." : cur.c_str());
        if (!d) {
            searching = false;
            cur = next;
            continue;
        }
        std::vector<std::string> matches;
        while (dirent* de = readdir(d)) {
            std::string name = de->d_name;
            if (FoldedEqual(name, comp)) matches.push_back(name);
        }
        closedir(d);
        // Nothing can exist below a missing component, so the search stops; paths of files yet to
        // be created come out this way.
        if (matches.empty()) {
            searching = false;
            cur = next;
            continue;
        }
        std::string best = matches[0];
        // readdir promises no order; taking the smallest name makes the choice repeatable, with
        // "SAVE" before "Save".
        for (auto& m : matches)
            if (m < best) best = m;
        if (matches.size() > 1) {
            auto& r = roots();
            std::string key = Join(cur, comp);
            bool first = false;
            {
                // The lock covers only the insert, so the message is built and sent without it.
                std::lock_guard<std::mutex> g(r.lock);
                first = r.warned.insert(key).second;
            }
            if (first) {
                std::string msg = "files: \"" + key + "\" matches " + std::to_string(matches.size()) +
                                  " names that differ only in case; using \"" + best + "\"\n";
                OutputDebugStringA(text::Utf8ToCp932(msg).c_str());
            }
        }
        cur = Join(cur, best);
    }
    if (cur.empty()) cur = ".";
    *native = cur;
    return true;
}

}  // namespace win::backend
