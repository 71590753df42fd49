#include "platform/win32/real/registry_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/debug.h"
#include "platform/win32/real/user_folders.h"
#include "platform/win32/results.h"
#include "platform/win32/text.h"

namespace win::backend {
namespace {

std::string Folder(const std::string& file) {
    auto slash = file.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// The error of a failed write of the settings file.
DWORD WriteErrorFromErrno(int e) {
    switch (e) {
        case ENOSPC: case EDQUOT: return ERROR_DISK_FULL;
        case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
        case ENOENT: case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        default: return ERROR_WRITE_FAULT;
    }
}

// A settings file is a few kilobytes; anything above this is not one.
constexpr size_t kMaxFileBytes = 1u << 20;

enum class ReadResult { ok, unreadable, not_regular, too_large };

// Reads at most kMaxFileBytes of a regular file. A FIFO or a device is never
// read (opening a FIFO without a writer would block the start).
ReadResult ReadAll(const std::string& file, std::string* out, int* err) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *err = errno;
        return ReadResult::unreadable;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::not_regular;
    }
    if (uint64_t(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return ReadResult::too_large;
    }
    out->clear();
    char buf[65536];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            *err = errno;
            ::close(fd);
            return ReadResult::unreadable;
        }
        if (n == 0) break;
        out->append(buf, size_t(n));
        if (out->size() > kMaxFileBytes) {  // grew while being read
            ::close(fd);
            return ReadResult::too_large;
        }
    }
    ::close(fd);
    return ReadResult::ok;
}

// The file a write replaces: the settings file, or the target of a symbolic
// link there (a user who keeps the file elsewhere keeps the link).
std::string WriteTarget(const std::string& file) {
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
    char resolved[PATH_MAX];
    if (::realpath(file.c_str(), resolved)) return resolved;
    char link[PATH_MAX];
    ssize_t n = ::readlink(file.c_str(), link, sizeof link - 1);
    if (n <= 0) return file;
    link[n] = '\0';
    if (link[0] == '/') return link;
    return Folder(file) + "/" + link;
}

// Removes "<name>.tmp-<pid>" files that writers killed mid-write left behind:
// only those of processes that no longer run.
void RemoveStaleTemporaries(const std::string& file) {
    std::string folder = Folder(file);
    std::string prefix = file.substr(folder.size() + 1) + ".tmp-";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string digits = name.substr(prefix.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = pid_t(std::stol(digits));
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(dir);
}

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Holds an exclusive flock on the lock file beside the settings file.
class FileLock {
public:
    explicit FileLock(const std::string& file, bool create_folders) {
        if (create_folders && !MakePrivateFolders(Folder(file))) {
            error_ = errno;
            return;
        }
        fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    bool held() const { return fd_ >= 0; }
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

std::string UtcStamp() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

}  // namespace

FileRegistry::FileRegistry(std::string native_file) : fixed_file_(std::move(native_file)) {}

std::string FileRegistry::SharedFilePath() const {
    if (!fixed_file_.empty()) return fixed_file_;
    std::string config = CurrentUserFolders().config;
    return config.empty() ? std::string() : config + "/Quellmoor/registry.reg";  // no home: no settings file
}

std::string FileRegistry::FilePath() const {
    if (game_.empty()) return SharedFilePath();
    std::string data = CurrentUserFolders().data;
    return data.empty() ? std::string() : data + "/Quellmoor/orven4/" + game_ + "/registry.reg";
}

void FileRegistry::UseGameFolder(const std::string& game, const std::vector<RegistryValueName>& left_behind) {
    std::lock_guard<std::mutex> c(commit_);
    std::lock_guard<std::mutex> g(lock_);
    game_ = game;
    // The next reading loads the game's file; until then nothing of the
    // shared one is taken for it.
    loaded_file_.clear();
    store_.Clear();
    revision_ = NewRegistryRevision();
    const std::string file = FilePath(), shared = SharedFilePath();
    if (game_.empty() || file.empty() || shared.empty() || Stat(file).exists || !Stat(shared).exists) return;
    // A game without settings of its own starts from what all games shared.
    std::string text, reason;
    int err = 0;
    registry::Store copy;
    if (ReadAll(shared, &text, &err) != ReadResult::ok || !registry::Store::Parse(text, &copy, &reason)) {
        log_printf("Settings: the shared settings file \"%s\" cannot be read; this game starts with defaults",
                   text::Utf8ToCp932(shared).c_str());
        return;
    }
    for (const auto& [path, name] : left_behind) copy.DeleteValue(path, name);
    FileLock lock(file, true);
    if (!lock.held()) return;  // the first write says why
    if (Stat(file).exists) return;  // another start of this game made it meanwhile
    if (int e = WriteStore(file, copy)) {
        log_printf("Settings cannot be written to \"%s\" (%s)", text::Utf8ToCp932(file).c_str(), std::strerror(e));
        return;
    }
    log_printf("Settings: this game's own file \"%s\" starts as a copy of the shared \"%s\"",
               text::Utf8ToCp932(file).c_str(), text::Utf8ToCp932(shared).c_str());
}

int FileRegistry::WriteStore(const std::string& file, const registry::Store& store) {
    const std::string data = store.Serialize();
    const std::string target = WriteTarget(file);
    const std::string temp = target + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno;
    if (!WriteAll(fd, data) || ::fsync(fd) != 0) {
        int e = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return e;
    }
    ::fchmod(fd, 0600);
    if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        int e = errno;
        ::unlink(temp.c_str());
        return e;
    }
    int dfd = ::open(Folder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return 0;
}

FileRegistry::Identity FileRegistry::Stat(const std::string& file) {
    Identity id;
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return id;
}

void FileRegistry::Load(const std::string& file) {
    if (file != loaded_file_) RemoveStaleTemporaries(file);
    loaded_file_ = file;
    revision_ = NewRegistryRevision();
    store_.Clear();
    read_only_ = false;
    identity_ = Stat(file);
    if (!identity_.exists) return;
    std::string text;
    int err = 0;
    std::string reason;
    switch (ReadAll(file, &text, &err)) {
        case ReadResult::ok:
            if (registry::Store::Parse(text, &store_, &reason)) return;
            break;
        case ReadResult::too_large:
            reason = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
            break;
        case ReadResult::unreadable:
            // Not damaged: kept as it is and never replaced while it cannot be read.
            read_only_ = true;
            log_printf("Settings file \"%s\" cannot be read (%s); defaults are used and settings are not saved",
                       text::Utf8ToCp932(file).c_str(), std::strerror(err));
            return;
        case ReadResult::not_regular:
            read_only_ = true;
            log_printf("Settings file \"%s\" is not a regular file; it is ignored, defaults are used and settings "
                       "are not saved",
                       text::Utf8ToCp932(file).c_str());
            return;
    }
    // Set the damaged file aside so that the next write does not lose it.
    std::string aside = file + ".damaged-" + UtcStamp();
    for (int n = 2; Stat(aside).exists && n < 100; ++n) aside = file + ".damaged-" + UtcStamp() + "-" + std::to_string(n);
    bool moved = ::rename(file.c_str(), aside.c_str()) == 0;
    store_.Clear();
    identity_ = Stat(file);
    log_printf("Settings file \"%s\" is damaged (%s); %s \"%s\", defaults are used",
               text::Utf8ToCp932(file).c_str(), reason.c_str(), moved ? "set aside as" : "could not be set aside as",
               text::Utf8ToCp932(aside).c_str());
}

void FileRegistry::EnsureLoaded() {
    std::string file = FilePath();
    if (file == loaded_file_) return;
    if (!Stat(file).exists) {
        RemoveStaleTemporaries(file);
        loaded_file_ = file;
        revision_ = NewRegistryRevision();
        store_.Clear();
        read_only_ = false;
        identity_ = Identity{};
        return;
    }
    FileLock lock(file, false);
    Load(file);
}

template <class Change>
LONG FileRegistry::Commit(std::unique_lock<std::mutex>& state, Change change) {
    std::string file = FilePath();
    // One log line for each new reason the settings cannot be written.
    auto failed = [&](DWORD error, int e) {
        std::string why = e ? std::strerror(e) : "the file cannot be read";
        if (why != last_write_failure_) {
            last_write_failure_ = why;
            log_printf("Settings cannot be written to \"%s\" (%s)", text::Utf8ToCp932(file).c_str(), why.c_str());
        }
        return LONG(error);
    };
    if (file.empty()) return failed(ERROR_PATH_NOT_FOUND, ENOENT);
    registry::Store next;
    Identity written;
    int e = 0;
    {
        FileLock lock(file, true);
        if (!lock.held()) return failed(WriteErrorFromErrno(lock.error()), lock.error());
        if (file != loaded_file_ || !(Stat(file) == identity_)) Load(file);
        if (read_only_) return failed(ERROR_ACCESS_DENIED, 0);
        next = store_;
        bool write = true;
        DWORD r = change(next, &write);
        if (r != ERROR_SUCCESS || !write) return LONG(r);
        // The disk is waited for without the state's lock: reads meanwhile
        // see the values as they were. The file's lock goes before the
        // state's lock is taken again (a reader holding the state's lock may
        // be loading the file).
        state.unlock();
        e = WriteStore(file, next);
        if (!e) written = Stat(file);
    }
    state.lock();
    if (e) return failed(WriteErrorFromErrno(e), e);
    // Unless another file was taken up meanwhile, the store is what was written.
    if (file == loaded_file_) {
        store_ = std::move(next);
        identity_ = written;
    }
    revision_ = NewRegistryRevision();
    last_write_failure_.clear();
    return LONG(ERROR_SUCCESS);
}

uint64_t FileRegistry::Revision() {
    std::lock_guard<std::mutex> g(lock_);
    if (fixed_file_.empty()) {
        // The file's place follows these two; while neither changed, the
        // loaded file is still the one (without building its path again).
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const char* home = std::getenv("HOME");
        const char* data = std::getenv("XDG_DATA_HOME");
        if (loaded_file_.empty() || !seen_config_.Same(config) || !seen_home_.Same(home) || !seen_data_.Same(data)) {
            seen_config_ = SeenEnv{config != nullptr, config ? config : ""};
            seen_home_ = SeenEnv{home != nullptr, home ? home : ""};
            seen_data_ = SeenEnv{data != nullptr, data ? data : ""};
            EnsureLoaded();
        }
    } else if (loaded_file_.empty() || loaded_file_ != FilePath()) {
        EnsureLoaded();
    }
    return revision_;
}

bool FileRegistry::KeyExists(std::string_view path) {
    std::lock_guard<std::mutex> g(lock_);
    EnsureLoaded();
    return store_.KeyExists(path);
}

LONG FileRegistry::CreateKey(std::string_view path, bool* created) {
    std::lock_guard<std::mutex> c(commit_);
    std::unique_lock<std::mutex> g(lock_);
    if (created) *created = false;
    return Commit(g, [&](registry::Store& s, bool* write) -> DWORD {
        bool c = s.CreateKey(path);
        if (created) *created = c;
        *write = c;
        return ERROR_SUCCESS;
    });
}

LONG FileRegistry::GetValue(std::string_view path, std::string_view name, DWORD* type, std::string* data) {
    std::lock_guard<std::mutex> g(lock_);
    EnsureLoaded();
    const registry::Value* v = store_.Find(path, name);
    if (!v) return LONG(ERROR_FILE_NOT_FOUND);
    if (type) *type = v->type;
    if (data) *data = v->data;
    return LONG(ERROR_SUCCESS);
}

LONG FileRegistry::CountValues(std::string_view path, DWORD* count) {
    std::lock_guard<std::mutex> g(lock_);
    EnsureLoaded();
    if (!store_.KeyExists(path)) return LONG(ERROR_FILE_NOT_FOUND);
    *count = DWORD(store_.ValueCount(path));
    return LONG(ERROR_SUCCESS);
}

LONG FileRegistry::SetValue(std::string_view path, std::string_view name, DWORD type, std::string_view data) {
    std::lock_guard<std::mutex> c(commit_);
    std::unique_lock<std::mutex> g(lock_);
    return Commit(g, [&](registry::Store& s, bool* write) -> DWORD {
        // The value as the file already holds it: nothing to write (each
        // write is a new file and two flushes to the disk).
        const registry::Value* now = s.Find(path, name);
        if (now && now->type == type && now->data == data) {
            *write = false;
            return ERROR_SUCCESS;
        }
        return s.Set(path, name, type, data);
    });
}

LONG FileRegistry::DeleteValue(std::string_view path, std::string_view name) {
    std::lock_guard<std::mutex> c(commit_);
    std::unique_lock<std::mutex> g(lock_);
    return Commit(g, [&](registry::Store& s, bool*) { return s.DeleteValue(path, name); });
}

LONG FileRegistry::DeleteKey(std::string_view path) {
    std::lock_guard<std::mutex> c(commit_);
    std::unique_lock<std::mutex> g(lock_);
    return Commit(g, [&](registry::Store& s, bool*) { return s.DeleteKey(path); });
}

Registry& real_registry() {
    static FileRegistry r;
    return r;
}

}  // namespace win::backend
