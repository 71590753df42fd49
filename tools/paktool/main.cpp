// paktool: builds, lists and unpacks ".pak" archives with the game's own
// archive code.
//   paktool pack DIR OUT.pak      every file of DIR, raw-deflated, names in CP932, times kept
//   paktool list X.pak            one line per entry: path, size, packed size, last write time (UTC)
//   paktool extract X.pak DIR     every file, with its last write time, each inflated straight into
//                                 its file; an archive with two entries of one name (letter case aside)
//                                 is refused whole
#include <libdeflate.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/files/file_io.h"
#include "foundation/files/pak_format.h"
#include "foundation/system/log.h"
#include "platform/win32/debug.h"
#include "platform/win32/files.h"
#include "platform/win32/memory.h"
#include "platform/win32/real/native_path.h"
#include "platform/win32/results.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "tools/common/cli.h"
#include "tools/common/files.h"

namespace {

using namespace win;

// A command-line path in engine form; its folder is remembered natively so
// that names CP932 cannot spell still work. Below a folder the tool writes
// into, names are taken as spelled (`resolve_case` false): a new file is not
// looked for among its neighbours in another letter case, which would list
// the folder once a file.
std::string EnginePath(const std::string& arg, bool resolve_case = true) {
    std::string native = arg;
    if (native.empty() || native[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) native = std::string(cwd) + "/" + native;
    }
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    std::string engine = backend::EngineFromNative(native);
    backend::RememberRoot(engine, native, resolve_case);
    return engine;
}

std::string Shown(const std::string& cp932_path) {
    std::string s = text::Cp932ToUtf8(cp932_path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

// The system's own words for a failure, as the terminal user knows them.
const char* SystemReason(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return "No such file or directory";
        case ERROR_ACCESS_DENIED: return "Permission denied";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return "Resource busy";
        case ERROR_DISK_FULL: return "No space left on device";
        default: return "Input/output error";
    }
}

// The files and folders below `folder` (engine form), each file with its
// size; nothing is read yet. `skip` (the archive being written) is left out.
bool Collect(const std::string& folder, const std::string& relative, const std::string& skip,
             std::vector<pak::input_t>* inputs, std::vector<uint64_t>* sizes) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool ok = true;
    do {
        std::string name = fd.cFileName;
        std::string full = folder + "\\" + name;
        std::string rel = relative.empty() ? name : relative + "\\" + name;
        pak::input_t in;
        in.path = rel;
        in.creation = fd.ftCreationTime;
        in.access = fd.ftLastAccessTime;
        in.write = fd.ftLastWriteTime;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            in.directory = true;
            inputs->push_back(std::move(in));
            sizes->push_back(0);
            ok = Collect(full, rel, skip, inputs, sizes) && ok;
            continue;
        }
        if (full == skip) continue;
        inputs->push_back(std::move(in));
        sizes->push_back(uint64_t(fd.nFileSizeHigh) << 32 | fd.nFileSizeLow);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return ok;
}

// A file of the folder being packed, read piece by piece.
class FileReader final : public pak::input_reader_t {
public:
    FileReader(HANDLE h, std::string shown) : h_(h), shown_(std::move(shown)) {}
    ~FileReader() override { CloseHandle(h_); }
    bool read(uint8_t* buffer, size_t capacity, size_t* got, std::string* error) override {
        DWORD n = 0;
        if (!ReadFile(h_, buffer, DWORD(std::min<size_t>(capacity, 1u << 30)), &n, nullptr)) {
            *error = "cannot read " + shown_ + ": " + SystemReason(GetLastError());
            return false;
        }
        *got = n;
        return true;
    }

private:
    HANDLE h_;
    std::string shown_;
};

// The first name below `dir_native` the archive cannot spell (not CP932
// text), relative to it; empty when every name can be spelt.
std::string FirstUnspellableName(const std::string& dir_native) {
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir_native, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        bool exact = true;
        win::text::Utf8ToCp932(name, &exact);
        if (!exact) return std::filesystem::relative(it->path(), dir_native, ec).string();
    }
    return std::string();
}

struct OpenArchive {
    HANDLE file = INVALID_HANDLE_VALUE;
    pak::index_t index;
    ~OpenArchive() {
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    }
    bool Open(const std::string& path) {
        file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "paktool: cannot open %s: %s\n", Shown(path).c_str(), SystemReason(GetLastError()));
            return false;
        }
        std::string error;
        if (!pak::read_index(file, &index, &error)) {
            std::fprintf(stderr, "paktool: %s: %s\n", Shown(path).c_str(), Shown(error).c_str());
            return false;
        }
        return true;
    }
};

// Calls `visit(entry, relative path)` for every entry in index order.
template <class Visit>
void Walk(const pak::index_t& index, Visit visit) {
    std::vector<std::string> folders;
    for (const pak::entry_t& e : index.entries) {
        folders.resize(e.depth);
        std::string path;
        for (auto& f : folders) path += f + "\\";
        path += e.name;
        visit(e, path);
        if (e.is_directory()) folders.push_back(e.name);
    }
}

std::string TimeText(const FILETIME& ft) {
    SYSTEMTIME st{};
    if (!FileTimeToSystemTime(&ft, &st)) return "-";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond);
    return buf;
}

int List(const std::string& archive) {
    OpenArchive a;
    if (!a.Open(archive)) return 1;
    Walk(a.index, [](const pak::entry_t& e, const std::string& path) {
        if (e.is_directory())
            std::printf("%s/\t-\t-\t%s\n", Shown(path).c_str(), TimeText(e.write).c_str());
        else
            std::printf("%s\t%llu\t%u\t%s\n", Shown(path).c_str(), static_cast<unsigned long long>(e.size),
                        e.packed_size, TimeText(e.write).c_str());
    });
    // Listed all the same, but the game refuses such an archive.
    if (const std::string clash = pak::first_clash(a.index); !clash.empty())
        std::fprintf(stderr, "paktool: warning: %s: %s; the game refuses this archive\n", Shown(archive).c_str(),
                     Shown(clash).c_str());
    return 0;
}

// Makes the folder `path` (engine form) whose parent exists; true when it is a folder then.
bool MakeFolder(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
    SetLastError(error);
    return false;
}

// Each entry is inflated piece by piece straight into its file: no entry
// is held whole in memory, whatever size it states.
constexpr size_t kPieceSize = 256 * 1024;

// Files are written by up to this many threads at once (one on one core):
// the time of an extraction is mostly the system's making and writing of
// files, and the inflating goes on beside it. More writers finish little
// sooner and cost more CPU, the system's work on one file system going
// mostly one at a time.
constexpr unsigned kMostWriters = 2;

unsigned CoresToUse() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return unsigned(std::max(1, CPU_COUNT(&set)));
}

// A small entry (its packed bytes within one read chunk, its bytes within
// one piece) is read in one go and inflated whole by libdeflate, which
// takes about half the time of zlib's streaming inflater. True when it
// inflated to exactly its size; any other entry, and any this cannot read
// or inflate, goes through the streaming inflater, which also says what is
// wrong with it.
bool InflateSmall(libdeflate_decompressor* inflater, HANDLE archive, uint64_t data_start, const pak::entry_t& e,
                  uint8_t* chunk, uint8_t* piece) {
    if (!inflater || e.packed_size > pak::chunk_size || e.size > kPieceSize) return false;
    const uint64_t at = data_start + e.data_offset;
    OVERLAPPED where{};
    where.Offset = DWORD(at);
    where.OffsetHigh = DWORD(at >> 32);
    DWORD got = 0;
    if (!ReadFile(archive, chunk, e.packed_size, &got, &where) || got != e.packed_size) return false;
    size_t made = 0;
    return libdeflate_deflate_decompress(inflater, chunk, e.packed_size, piece, size_t(e.size), &made) ==
               LIBDEFLATE_SUCCESS &&
           made == e.size;
}

// Writes the file entry `e` at `target` (engine form); empty when it is
// written whole with its times, else the line telling why not.
std::string WriteEntry(HANDLE archive, uint64_t data_start, const pak::entry_t& e, const std::string& path,
                       const std::string& target, uint8_t* chunk, uint8_t* piece, libdeflate_decompressor* inflater) {
    // Each file is written once and not synced, as an unpacking tool
    // does: a write lost to a crash costs running the extraction again.
    HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return "paktool: cannot write " + Shown(target) + ": " + ErrorName(GetLastError()) + "\n";
    DWORD write_error = 0;
    auto write = [&](const uint8_t* bytes, size_t count) {
        DWORD written = 0;
        if (WriteFile(h, bytes, DWORD(count), &written, nullptr) && written == count) return true;
        write_error = GetLastError();
        if (write_error == 0) write_error = ERROR_DISK_FULL;
        return false;
    };
    std::string error;
    bool ok;
    if (InflateSmall(inflater, archive, data_start, e, chunk, piece))
        ok = e.size == 0 || write(piece, size_t(e.size));
    else
        ok = pak::inflate_entry_to(archive, data_start, e.data_offset, e.packed_size, e.size, chunk, piece,
                                   kPieceSize, write, &error);
    if (ok) SetFileTime(h, &e.creation, &e.access, &e.write);
    CloseHandle(h);
    if (ok) return std::string();
    // What was written of a damaged entry, or of one the disk could not
    // take, is no copy of it: the file goes.
    DeleteFileA(target.c_str());
    if (write_error) return "paktool: cannot write " + Shown(target) + ": " + ErrorName(write_error) + "\n";
    return "paktool: " + Shown(path) + ": " + Shown(error) + "\n";
}

int Extract(const std::string& archive, const std::string& dir) {
    OpenArchive a;
    if (!a.Open(archive)) return 1;
    // Two entries that would be one file: the second would silently replace
    // the first, so nothing is extracted.
    if (const std::string clash = pak::first_clash(a.index); !clash.empty()) {
        std::fprintf(stderr, "paktool: %s: %s; nothing was extracted\n", Shown(archive).c_str(),
                     Shown(clash).c_str());
        return 1;
    }
    struct Item {
        const pak::entry_t* entry;
        std::string path;
    };
    std::vector<Item> items;
    items.reserve(a.index.entries.size());
    Walk(a.index, [&](const pak::entry_t& e, const std::string& path) { items.push_back({&e, path}); });
    if (items.empty()) return 0;
    // What went wrong with each entry, told in the archive's order at the end.
    std::vector<std::string> told(items.size());
    int result = 0;
    // Each folder is made once: the output folder (and the folders above it)
    // first, then each folder entry in the archive's order (a parent is
    // listed before what it holds), all before the files.
    if (!MakeSureDirectoryPathExists((dir + "\\").c_str())) {
        std::fprintf(stderr, "paktool: cannot make the folder %s: %s\n", Shown(dir).c_str(),
                     ErrorName(GetLastError()).c_str());
        result = 1;
    }
    std::vector<size_t> files;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].entry->is_directory()) {
            files.push_back(i);
            continue;
        }
        const std::string target = dir + "\\" + items[i].path;
        if (!MakeFolder(target))
            told[i] = "paktool: cannot make the folder " + Shown(target) + ": " + ErrorName(GetLastError()) + "\n";
    }
    // The files go in runs of neighbours (mostly one folder's), each writer
    // taking the next run when it is done with one, so a writer the system
    // holds back holds back no other.
    const unsigned writers =
        unsigned(std::min<size_t>({kMostWriters, CoresToUse(), (files.size() + 15) / 16}));
    const size_t run = std::max<size_t>(1, files.size() / (size_t(std::max(1u, writers)) * 8));
    std::atomic<size_t> next{0};
    auto writer = [&] {
        std::unique_ptr<uint8_t[]> chunk(new uint8_t[pak::chunk_size]);
        std::unique_ptr<uint8_t[]> piece(new uint8_t[kPieceSize]);
        const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
            libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
        for (size_t first; (first = next.fetch_add(run)) < files.size();)
            for (size_t k = first; k < std::min(first + run, files.size()); ++k) {
                const Item& item = items[files[k]];
                told[files[k]] = WriteEntry(a.file, a.index.data_start, *item.entry, item.path,
                                            dir + "\\" + item.path, chunk.get(), piece.get(), inflater.get());
            }
    };
    std::vector<std::thread> others;
    for (unsigned w = 1; w < writers; ++w) {
        try {
            others.emplace_back(writer);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the writers there are do it all
        }
    }
    writer();
    for (std::thread& t : others) t.join();
    for (const std::string& line : told) {
        if (line.empty()) continue;
        std::fputs(line.c_str(), stderr);
        result = 1;
    }
    return result;
}

// Packs DIR into OUT piece by piece: each file is deflated as it is read
// into a nameless scratch file beside OUT (the data area), then OUT is
// written through a temporary file: the header and the index, then the data
// area copied over. No file is held in memory whole, whatever its size.
int Pack(const std::string& dir, const std::string& dir_native, const std::string& out,
         const std::string& out_native) {
    std::vector<pak::input_t> inputs;
    std::vector<uint64_t> sizes;
    DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "paktool: no folder %s\n", Shown(dir).c_str());
        return 1;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::fprintf(stderr, "paktool: %s is not a folder\n", Shown(dir).c_str());
        return 1;
    }
    // A name the archive cannot spell would be left out: nothing is packed then.
    if (const std::string bad = FirstUnspellableName(dir_native); !bad.empty()) {
        std::fprintf(stderr, "paktool: %s: the name cannot be written in an archive (not CP932); nothing was packed\n",
                     bad.c_str());
        return 1;
    }
    if (!Collect(dir, "", out, &inputs, &sizes)) {
        std::fprintf(stderr, "paktool: cannot list %s: %s\n", Shown(dir).c_str(), SystemReason(GetLastError()));
        return 1;
    }
    // A file larger than an entry holds is told before anything is read.
    for (size_t i = 0; i < inputs.size(); ++i)
        if (sizes[i] > pak::max_entry_size) {
            std::fprintf(stderr,
                         "paktool: %s: %llu bytes: an archive entry holds at most 4 GiB - 1 (%llu bytes); nothing "
                         "was packed\n",
                         Shown(dir + "\\" + inputs[i].path).c_str(), static_cast<unsigned long long>(sizes[i]),
                         static_cast<unsigned long long>(pak::max_entry_size));
            return 1;
        }
    // The data area waits in a scratch file beside the archive, unlinked at once.
    const size_t slash = out_native.find_last_of('/');
    std::string scratch = (slash == std::string::npos ? std::string(".") : out_native.substr(0, slash)) +
                          "/.paktool-data-XXXXXX";
    const int data = mkstemp(scratch.data());
    if (data < 0) {
        std::fprintf(stderr, "paktool: cannot write %s: %s\n", Shown(out).c_str(), std::strerror(errno));
        return 1;
    }
    ::unlink(scratch.c_str());
    struct CloseData {
        int fd;
        ~CloseData() { ::close(fd); }
    } close_data{data};
    int data_errno = 0;
    auto write_data = [&](const uint8_t* bytes, size_t count) {
        if (toolsfiles::detail::write_fd(data, bytes, count)) return true;
        data_errno = errno ? errno : ENOSPC;
        return false;
    };
    auto open = [&](const pak::input_t& in, std::string* error) -> std::unique_ptr<pak::input_reader_t> {
        const std::string full = dir + "\\" + in.path;
        HANDLE h = CreateFileA(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            *error = "cannot read " + full + ": " + SystemReason(GetLastError());
            return nullptr;
        }
        return std::make_unique<FileReader>(h, full);
    };
    std::vector<uint8_t> head;
    std::string error;
    if (!pak::build_streamed(inputs, open, write_data, &head, &error)) {
        if (data_errno)
            std::fprintf(stderr, "paktool: cannot write %s: %s\n", Shown(out).c_str(), std::strerror(data_errno));
        else
            std::fprintf(stderr, "paktool: %s\n", Shown(error).c_str());
        return 1;
    }
    auto fill = [&](int fd, std::string& why) {
        if (!toolsfiles::detail::write_fd(fd, head.data(), head.size())) return false;
        if (::lseek(data, 0, SEEK_SET) != 0) {
            why = std::strerror(errno);
            return false;
        }
        std::vector<char> piece(kPieceSize);
        for (;;) {
            const ssize_t n = ::read(data, piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                why = std::strerror(errno);
                return false;
            }
            if (n == 0) return true;
            if (!toolsfiles::detail::write_fd(fd, piece.data(), size_t(n))) return false;
        }
    };
    if (!toolsfiles::write_file_with(out_native, fill, error)) {
        std::fprintf(stderr, "paktool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

const char kUsage[] =
    "Usage: paktool pack DIR OUT.pak\n"
    "       paktool list X.pak\n"
    "       paktool extract X.pak DIR\n"
    "\n"
    "pack     every file of DIR, raw-deflated, names in CP932, file times kept\n"
    "list     path, size, packed size and last write time (UTC) of each entry\n"
    "extract  every entry into DIR, with its last write time\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written or an\n"
    "archive is damaged, 2 for wrong arguments.\n";

}  // namespace

int main(int argc, char** argv) {
    // The tool reports on the terminal; it writes no game log.
    set_logging_enabled(0);
    int rc = toolscli::standard_options(argc, argv, "paktool", kUsage);
    if (rc >= 0) return rc;
    if (argc < 2) return toolscli::usage_error(kUsage);
    std::string cmd = argv[1];
    if (cmd != "pack" && cmd != "list" && cmd != "extract") return toolscli::unknown_command("paktool", argv[1]);
    if (cmd == "pack" && argc == 4) return Pack(EnginePath(argv[2]), argv[2], EnginePath(argv[3]), argv[3]);
    if (cmd == "list" && argc == 3) return List(EnginePath(argv[2]));
    if (cmd == "extract" && argc == 4) return Extract(EnginePath(argv[2]), EnginePath(argv[3], false));
    return toolscli::usage_error(kUsage);
}
