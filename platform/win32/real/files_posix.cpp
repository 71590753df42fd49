// The real file system over POSIX. Engine paths (CP932, '\') become UTF-8
// paths with '/' here.
#include <cerrno>
#include <dirent.h>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <vector>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/win32/debug.h"
#include "platform/win32/files.h"
#include "platform/win32/real/native_path.h"
#include "platform/win32/real/user_folders.h"
#include "platform/win32/results.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"

namespace win::backend {
namespace {

// Turns errno values into Win32 error codes. creating_dir matters for EEXIST alone, where Win32
// has separate codes for an existing folder and an existing file. A value without a case of its
// own comes back as access denied.
DWORD ErrorFromErrno(int e, bool creating_dir = false) {
    switch (e) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return ERROR_ACCESS_DENIED;
        case EEXIST: return creating_dir ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT: return ERROR_DISK_FULL;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        // A link in place of a file opened to write (O_NOFOLLOW), or a loop of links.
        case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
        default: return ERROR_ACCESS_DENIED;
    }
}

// ENOENT means "path not found" when the parent folder is missing.
DWORD MissingError(const std::string& native) {
    // For "/a/b/c.dat" the folder looked at is "/a/b". A bare name, or a name directly under "/",
    // has no parent worth checking, so the file itself is what is missing.
    auto slash = native.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
    struct stat st{};
    if (stat(native.substr(0, slash).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_PATH_NOT_FOUND;
    return ERROR_FILE_NOT_FOUND;
}

// The errno value comes in as an argument because MissingError calls stat, which can overwrite
// errno. Callers that run other calls first, such as close, must save errno before them.
void SetErrnoError(int e, const std::string& native, bool creating_dir = false) {
    SetLastError(e == ENOENT ? MissingError(native) : ErrorFromErrno(e, creating_dir));
}

FILETIME FromTimespec(const timespec& ts) {
    return FileTimeFromUnixNs(int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
}

// An open file that owns its descriptor: the destructor closes it, so the descriptor must not be
// closed elsewhere. Methods that fail set the last error and return false.
class PosixFile final : public detail::FileObject {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override { ::close(fd_); }

    bool Read(void* buffer, DWORD size, DWORD* done) override { return ReadLoop(buffer, size, -1, done); }

    bool ReadAt(void* buffer, DWORD size, int64_t offset, DWORD* done) override {
        // A negative offset has to stop here, because ReadLoop takes one to mean "read from the
        // current position" and would move the file position instead of failing.
        if (offset < 0) {
            *done = 0;
            SetLastError(131 /* ERROR_NEGATIVE_SEEK */);
            return false;
        }
        return ReadLoop(buffer, size, offset, done);
    }

    bool Write(const void* buffer, DWORD size, DWORD* done) override {
        size_t total = 0;
        auto* p = static_cast<const char*>(buffer);
        // write may accept less than it was given. For 100 bytes of which the first call takes 60,
        // the second starts at p + 60 with 40 left. After an error *done still tells how much went
        // out, and a size of 0 succeeds without a system call.
        while (total < size) {
            ssize_t n = ::write(fd_, p + total, size - total);
            if (n < 0) {
                // A signal interrupted the call before a byte was transferred, so the same range
                // is tried again.
                if (errno == EINTR) continue;
                *done = DWORD(total);
                SetLastError(ErrorFromErrno(errno));
                return false;
            }
            total += size_t(n);
        }
        *done = DWORD(total);
        return true;
    }

    bool Seek(int64_t distance, DWORD method, int64_t* new_pos) override {
        // An unknown method becomes -1 and is refused before lseek sees it, so the file position
        // stays as it was.
        int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
        if (whence < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        off_t r = ::lseek(fd_, off_t(distance), whence);
        if (r < 0) {
            // whence is known to be valid by now, so EINVAL from lseek means the resulting
            // position would lie before the start of the file. A position past the end is accepted
            // and does not make the file grow by itself.
            SetLastError(errno == EINVAL ? 131 /* ERROR_NEGATIVE_SEEK */ : ErrorFromErrno(errno));
            return false;
        }
        *new_pos = int64_t(r);
        return true;
    }

    bool Size(int64_t* size) override {
        struct stat st{};
        if (fstat(fd_, &st) != 0) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        *size = int64_t(st.st_size);
        return true;
    }

    bool Times(FILETIME* creation, FILETIME* access, FILETIME* write) override {
        struct stat st{};
        if (fstat(fd_, &st) != 0) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        // POSIX stat has no creation time, so the last write time is reported in its place.
        // FillEntry does the same, which keeps open files and folder listings in agreement.
        if (creation) *creation = FromTimespec(st.st_mtim);
        if (access) *access = FromTimespec(st.st_atim);
        if (write) *write = FromTimespec(st.st_mtim);
        return true;
    }

    // The creation time is ignored, as POSIX offers no way to set it. A null access or write time
    // leaves that stamp unchanged, because its slot keeps UTIME_OMIT.
    bool SetTimes(const FILETIME*, const FILETIME* access, const FILETIME* write) override {
        timespec ts[2];
        ts[0].tv_nsec = UTIME_OMIT;
        ts[1].tv_nsec = UTIME_OMIT;
        auto to_ts = [](const FILETIME& ft) {
            int64_t ns = UnixNsFromFileTime(ft);
            timespec t{};
            t.tv_sec = time_t(ns / 1000000000LL);
            t.tv_nsec = long(ns % 1000000000LL);
            // Division rounds toward zero, so times before 1970 can leave a negative remainder,
            // which futimens rejects. For ns = -1 the parts are 0 s and -1 ns, and become -1 s and
            // 999999999 ns.
            if (t.tv_nsec < 0) { t.tv_nsec += 1000000000L; --t.tv_sec; }
            return t;
        };
        if (access) ts[0] = to_ts(*access);
        if (write) ts[1] = to_ts(*write);
        if (futimens(fd_, ts) != 0) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        return true;
    }

    bool Flush() override {
        if (fsync(fd_) != 0) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        return true;
    }

    bool SetEnd() override {
        // The new end is the current position, so a caller seeks first. Depending on where that
        // position is, ftruncate cuts the file or extends it with zero bytes.
        off_t pos = ::lseek(fd_, 0, SEEK_CUR);
        if (pos < 0 || ftruncate(fd_, pos) != 0) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        return true;
    }

private:
    // Reads until `size` bytes, the end of the file or an error; at `offset`
    // with pread (the file position stays), or from the position when -1.
    bool ReadLoop(void* buffer, DWORD size, int64_t offset, DWORD* done) {
        size_t total = 0;
        auto* p = static_cast<char*>(buffer);
        while (total < size) {
            // pread gets offset + total, since it does not advance a position of its own: after 60
            // bytes read at offset 1000, the next call asks for offset 1060.
            ssize_t n = offset < 0 ? ::read(fd_, p + total, size - total)
                                   : ::pread(fd_, p + total, size - total, off_t(offset) + off_t(total));
            if (n < 0) {
                if (errno == EINTR) continue;
                *done = DWORD(total);
                SetLastError(ErrorFromErrno(errno));
                return false;
            }
            // The end of the file is a success: the caller learns of it from *done being smaller
            // than the size asked for, or 0.
            if (n == 0) break;
            total += size_t(n);
        }
        *done = DWORD(total);
        return true;
    }

    int fd_;
};

// Read-only here reflects the owner's write bit, taken from the stat result without another system
// call. A leading dot is the Unix convention for hidden, and is mapped to the hidden attribute.
DWORD AttributesOf(const struct stat& st, const std::string& name) {
    DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
    return a;
}

void FillEntry(const struct stat& st, const std::string& name_cp932, DirEntry* e) {
    e->name = name_cp932;
    e->attributes = AttributesOf(st, name_cp932);
    // Folders report size 0, since the st_size of a directory is a detail of the file system and
    // not a length of content.
    e->size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    e->creation = FromTimespec(st.st_mtim);
    e->access = FromTimespec(st.st_atim);
    e->write = FromTimespec(st.st_mtim);
}

// Gives a folder that can be opened in each case: "a.dat" gives ".", "/a.dat" gives "/" and
// "/x/y.dat" gives "/x".
std::string FolderOf(const std::string& native) {
    auto slash = native.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : native.substr(0, slash);
}

// Best effort: a rename is durable once its folder is synced.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // The result is not checked: the rename has already taken effect, and a failed sync here
        // does not undo it.
        fsync(fd);
        ::close(fd);
    }
}

bool SyncFile(const std::string& native) {
    int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetErrnoError(errno, native);
        return false;
    }
    struct stat st{};
    // A folder counts as success without a sync. For a file, the result is that of fsync, which
    // works on a read-only descriptor.
    bool ok = fstat(fd, &st) == 0 && (S_ISDIR(st.st_mode) || fsync(fd) == 0);
    // Saved before close, which may change errno.
    int e = errno;
    ::close(fd);
    if (!ok) SetLastError(ErrorFromErrno(e));
    return ok;
}

// Copies `from` to a new hidden file in the folder of `to`, synced, with the
// source's times, then renames it over `to`: the target is never half written.
bool CopyThroughTemporary(const std::string& from, const std::string& to, bool fail_if_exists) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        SetErrnoError(errno, from);
        return false;
    }
    struct stat st{};
    if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(in);
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // kCopyTemporaryPattern names these files for the clean-up at start-up.
    std::string tmpl = FolderOf(to) + "/.trv-copy-XXXXXX";
    // mkstemp fills in the X characters inside tmpl, so from here on tmpl holds the real name. The
    // file sits in the target's own folder, because link and rename work only within one file
    // system.
    int out = mkstemp(tmpl.data());
    if (out < 0) {
        int e = errno;
        ::close(in);
        SetErrnoError(e, tmpl);
        return false;
    }
    // mkstemp creates the file with mode 0600; this gives the copy the source's permission bits,
    // without set-user-ID, set-group-ID or sticky bits.
    fchmod(out, st.st_mode & 0777);
    std::vector<char> buf(1 << 16);
    bool ok = true;
    int err = 0;
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { ok = false; err = errno; break; }
        if (n == 0) break;
        ssize_t done = 0;
        while (done < n) {
            ssize_t w = ::write(out, buf.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            // This break leaves the inner loop only; the test of ok after it ends the outer one.
            if (w < 0) { ok = false; err = errno; break; }
            done += w;
        }
        if (!ok) break;
    }
    if (ok) {
        // Set after the last write, because writing would move the modification time again, and
        // before fsync, so that the sync covers the times too.
        timespec ts[2] = {st.st_atim, st.st_mtim};
        futimens(out, ts);
        if (fsync(out) != 0) { ok = false; err = errno; }
    }
    ::close(in);
    // close can report a delayed write error, which must stop the file from being put in place. An
    // earlier error is kept, as it is the first cause.
    if (::close(out) != 0 && ok) { ok = false; err = errno; }
    // rename would silently replace a target that appeared after the caller's check, so this path
    // uses link instead. The temporary name is removed whether link worked or not; on success the
    // data lives on under the target's name.
    if (ok && fail_if_exists) {
        // link() refuses an existing target atomically.
        if (::link(tmpl.c_str(), to.c_str()) != 0) { ok = false; err = errno; }
        ::unlink(tmpl.c_str());
        if (!ok) {
            SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(err));
            return false;
        }
        SyncFolder(FolderOf(to));
        return true;
    }
    // rename swaps the name in one step: a reader that opens the target finds either the old
    // content or the complete new one.
    if (ok && ::rename(tmpl.c_str(), to.c_str()) != 0) { ok = false; err = errno; }
    if (!ok) {
        ::unlink(tmpl.c_str());
        SetLastError(ErrorFromErrno(err));
        return false;
    }
    SyncFolder(FolderOf(to));
    return true;
}

std::string ExeFolder() {
    char buf[PATH_MAX];
    // readlink does not end the text with a zero byte, so the string is built from the returned
    // length. If the link cannot be read, the current folder is used.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string p(buf, size_t(n));
    auto slash = p.find_last_of('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

// A variable that is set but empty counts as unset.
std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}


// The file system behind real_files. Methods that take an engine path first run it through
// ResolveNative and give up if that fails. The single piece of state is the program folder, which
// RootFolder and SetProgram share under lock_.
class PosixFileSystem final : public FileSystem {
public:
    // The unnamed argument, the share mode, has no effect here. The steps have a fixed order:
    // access and disposition become open flags, the file is opened without blocking, its type is
    // checked on the descriptor, and only then is it put in blocking mode and handed over. The
    // caller receives a new object, or null with the last error set.
    detail::FileObject* Open(std::string_view path, DWORD access, DWORD, DWORD disposition, DWORD attributes) override {
        std::string native;
        if (!ResolveNative(path, &native)) return nullptr;
        int flags = O_CLOEXEC;
        bool rd = access & GENERIC_READ, wr = access & (GENERIC_WRITE | FILE_APPEND_DATA);
        flags |= rd && wr ? O_RDWR : wr ? O_WRONLY : O_RDONLY;
        // Append access without general write access makes the kernel place each write at the end
        // of the file. With GENERIC_WRITE as well, writes go to the current position.
        if ((access & FILE_APPEND_DATA) && !(access & GENERIC_WRITE)) flags |= O_APPEND;
        switch (disposition) {
            case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
            case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
            case OPEN_EXISTING: break;
            case OPEN_ALWAYS: flags |= O_CREAT; break;
            case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        }
        // POSIX leaves O_TRUNC with O_RDONLY undefined. A CREATE_ALWAYS request with read access
        // alone is therefore opened for reading and writing, which also brings it under the link
        // rule below.
        if ((flags & O_TRUNC) && !wr) flags = (flags & ~O_RDONLY) | O_RDWR;
        // A file the game writes is its own: a symbolic link planted in its
        // place is refused rather than followed to a file elsewhere.
        if (flags & (O_WRONLY | O_RDWR)) flags |= O_NOFOLLOW;
        // Opened without blocking: a FIFO without a writer (or a device)
        // would otherwise hold open() for good. Only regular files are used.
        // A file made with the temporary attribute is the program's own
        // working file: only its owner may read it.
        const mode_t mode = (attributes & FILE_ATTRIBUTE_TEMPORARY) ? 0600 : 0644;
        // The mode matters only if this call creates the file, and the process's umask can take
        // bits away from it.
        int fd = ::open(native.c_str(), flags | O_NONBLOCK, mode);
        if (fd < 0) {
            SetErrnoError(errno, native);
            return nullptr;
        }
        struct stat st{};
        // The check uses the descriptor, so it judges the very file that was opened, even if the
        // path has changed since. It is needed for folders because open accepts one for reading.
        if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(fd);
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            ::close(fd);
            log_printf("\"%s\" is not a regular file; it is not opened", native.c_str());
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // Back to blocking: the status flags are the ones asked for above
        // (F_SETFL changes only those), so they need not be read first.
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
            // Win32 reports an existing file through the last error on success.
            SetLastError(ERROR_SUCCESS);
        }
        return new PosixFile(fd);
    }

    bool Delete(std::string_view path) override {
        std::string native;
        if (!ResolveNative(path, &native)) return false;
        struct stat st{};
        // lstat looks at the link itself: a link to a folder is not taken for a folder, and unlink
        // removes the link while leaving what it points to.
        if (lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        if (::unlink(native.c_str()) != 0) {
            SetErrnoError(errno, native);
            return false;
        }
        return true;
    }

    bool CreateDirectory(std::string_view path) override {
        std::string native;
        if (!ResolveNative(path, &native)) return false;
        if (::mkdir(native.c_str(), 0700) != 0) {
            // ENOENT from mkdir means that a parent is missing, since folders are made one level
            // at a time. An existing name gives ERROR_ALREADY_EXISTS through the creating_dir
            // argument.
            SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno, true));
            return false;
        }
        return true;
    }

    bool RemoveDirectory(std::string_view path) override {
        std::string native;
        if (!ResolveNative(path, &native)) return false;
        if (::rmdir(native.c_str()) != 0) {
            SetErrnoError(errno, native);
            return false;
        }
        return true;
    }

    DWORD Attributes(std::string_view path) override {
        std::string native;
        if (!ResolveNative(path, &native)) return INVALID_FILE_ATTRIBUTES;
        struct stat st{};
        if (::stat(native.c_str(), &st) != 0) {
            SetErrnoError(errno, native);
            return INVALID_FILE_ATTRIBUTES;
        }
        DWORD a = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        // Asks whether this process may write, which also covers a read-only file system or
        // another user's file. AttributesOf, used for listings, looks at the owner's bit alone, so
        // the two can differ.
        if (access(native.c_str(), W_OK) != 0) a |= FILE_ATTRIBUTE_READONLY;
        auto slash = native.find_last_of('/');
        // If the path has no slash, npos + 1 wraps round to 0 and the test looks at the first
        // character. The size check guards against a path that ends in a slash.
        if (native.size() > slash + 1 && native[slash + 1] == '.') a |= FILE_ATTRIBUTE_HIDDEN;
        return a;
    }

    bool Stat(std::string_view path, DirEntry* entry) override {
        std::string native;
        if (!ResolveNative(path, &native)) return false;
        struct stat st{};
        if (::stat(native.c_str(), &st) != 0) {
            SetErrnoError(errno, native);
            return false;
        }
        auto slash = native.find_last_of('/');
        std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
        bool exact = true;
        std::string cp = text::Utf8ToCp932(name, &exact);
        // A name that does not convert exactly would reach the engine under a different spelling,
        // so it is reported as not found, in line with ListFolder, which leaves such names out.
        if (!exact) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        FillEntry(st, cp, entry);
        return true;
    }

    bool ListFolder(std::string_view folder, std::vector<DirEntry>* entries) override {
        std::string native;
        if (!ResolveNative(folder, &native)) return false;
        DIR* d = opendir(native.c_str());
        if (!d) {
            SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
            return false;
        }
        // The descriptor belongs to the directory stream and is closed by closedir, so it must not
        // be closed separately.
        int dfd = dirfd(d);
        while (dirent* de = readdir(d)) {
            std::string name = de->d_name;
            if (name == "." || name == "..") continue;
            bool exact = true;
            std::string cp = text::Utf8ToCp932(name, &exact);
            if (!exact) continue;  // not spellable in CP932: the engine cannot name it
            struct stat st{};
            // Looks the name up relative to the open folder and follows links, so an entry
            // describes the link's target. An entry that vanished meanwhile, or a link that leads
            // nowhere, is skipped without failing the listing.
            if (fstatat(dfd, de->d_name, &st, 0) != 0) continue;
            DirEntry e;
            FillEntry(st, cp, &e);
            entries->push_back(std::move(e));
        }
        closedir(d);
        return true;
    }

    bool Move(std::string_view from, std::string_view to, DWORD flags) override {
        std::string src, dst;
        if (!ResolveNative(from, &src) || !ResolveNative(to, &dst)) return false;
        struct stat st{};
        // lstat examines the name being moved without following it, as rename acts on a link
        // itself.
        if (::lstat(src.c_str(), &st) != 0) {
            SetErrnoError(errno, src);
            return false;
        }
        struct stat tst{};
        bool target_exists = ::lstat(dst.c_str(), &tst) == 0;
        if (target_exists && !(flags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return false;
        }
        // Even with MOVEFILE_REPLACE_EXISTING a folder is not replaced; the flag applies to other
        // targets.
        if (target_exists && S_ISDIR(tst.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        // The data reaches the disk before the name does.
        if (!S_ISDIR(st.st_mode) && !SyncFile(src)) return false;
        if (::rename(src.c_str(), dst.c_str()) == 0) {
            SyncFolder(FolderOf(dst));
            // A move between folders changes two directories, and the old one needs its own sync
            // for the removal of the name to last.
            if (FolderOf(dst) != FolderOf(src)) SyncFolder(FolderOf(src));
            return true;
        }
        int e = errno;
        // rename cannot cross file systems. With the caller's consent a file is copied instead,
        // and the source is removed only after the copy is complete under its new name. Folders
        // are not copied this way and end in ERROR_NOT_SAME_DEVICE.
        if (e == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(st.st_mode)) {
            if (!CopyThroughTemporary(src, dst, false)) return false;
            ::unlink(src.c_str());
            return true;
        }
        if (e == EXDEV) {
            SetLastError(17);  // ERROR_NOT_SAME_DEVICE
            return false;
        }
        // The source was found above, so ENOENT most likely concerns the target's folder; passing
        // dst lets MissingError check that folder and answer "path not found".
        SetErrnoError(e, e == ENOENT ? dst : src);
        return false;
    }

    bool Copy(std::string_view from, std::string_view to, bool fail_if_exists) override {
        std::string src, dst;
        if (!ResolveNative(from, &src) || !ResolveNative(to, &dst)) return false;
        struct stat tst{};
        // An early answer that spares the work of copying. With fail_if_exists, the link call in
        // CopyThroughTemporary still decides if the target appears after this test.
        if (::stat(dst.c_str(), &tst) == 0) {
            if (fail_if_exists) {
                SetLastError(ERROR_FILE_EXISTS);
                return false;
            }
            if (S_ISDIR(tst.st_mode)) {
                SetLastError(ERROR_ACCESS_DENIED);
                return false;
            }
        }
        return CopyThroughTemporary(src, dst, fail_if_exists);
    }

    UINT CreateTempFile(std::string_view folder, std::string_view prefix, std::string* path) override {
        return CreateTempFileWith(*this, folder, prefix, path);
    }

    std::string RootFolder(Root root) override {
        std::string native;
        switch (root) {
            case Root::Program: {
                std::lock_guard<std::mutex> g(lock_);
                // Worked out on first use and then kept, so later changes to the environment have
                // no effect. A folder given through SetProgram beforehand takes precedence over
                // both the variable and the executable's folder.
                if (program_.empty()) program_ = EnvOr("ORVEN4_GAME_DIR", ExeFolder());
                native = program_;
                break;
            }
            case Root::Documents: native = CurrentUserFolders().data; break;
            case Root::Temporary: native = EnvOr("TMPDIR", "/tmp"); break;
            case Root::Config: native = CurrentUserFolders().config; break;
        }
        while (native.size() > 1 && native.back() == '/') native.pop_back();
        // The engine receives its own spelling of the folder, and RememberRoot is given the pair
        // of both spellings, so the two must describe the same folder, here without trailing
        // slashes.
        std::string engine = EngineFromNative(native);
        // The game's own folders are spelled without regard to case, as the
        // data and scripts were made; the temporary folder is not ours.
        RememberRoot(engine, native, root != Root::Temporary);
        return engine;
    }

    std::string ProgramFile() override {
        char buf[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        // Without a readable link the base class supplies the answer.
        if (n <= 0) return FileSystem::ProgramFile();
        return EngineFromNative(std::string(buf, size_t(n)));
    }

    std::string CheckUserFolders(std::string_view game) override {
        return CheckOwnFolders(CurrentUserFolders(), std::string(game));
    }

    bool IsPrivateFolder(std::string_view folder) override {
        std::string native;
        if (!ResolveNative(folder, &native)) return false;
        while (native.size() > 1 && native.back() == '/') native.pop_back();
        // Trailing slashes had to go first: with one, lstat would follow a link to a folder, and
        // the link would pass for a real folder.
        struct stat st{};
        if (::lstat(native.c_str(), &st) != 0) {
            SetErrnoError(errno, native);
            return false;
        }
        // Private means a real folder, owned by this user, that group and others cannot write to.
        // Reading is not restricted: modes 0700 and 0755 pass, 0775 does not.
        return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && !(st.st_mode & (S_IWGRP | S_IWOTH));
    }

    void SetProgram(const std::string& native) {
        std::lock_guard<std::mutex> g(lock_);
        program_ = native;
    }

private:
    // Guards program_, which RootFolder may fill in while another thread sets it.
    std::mutex lock_;
    std::string program_;
};

PosixFileSystem& posix() {
    static PosixFileSystem fs;
    return fs;
}

}  // namespace

FileSystem& real_files() { return posix(); }

void SetProgramFolderNative(const std::string& native_folder) {
    std::string f = native_folder;
    // A relative folder is fixed to the current directory now, so a later chdir cannot change its
    // meaning: "data/" started from "/srv" becomes "/srv/data". If getcwd fails, the path stays
    // relative.
    if (!f.empty() && f[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) f = std::string(cwd) + "/" + f;
    }
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    // Stored before the first RootFolder call, this keeps the default from being worked out. The
    // folder is also remembered as a root at once, without waiting for that call.
    posix().SetProgram(f);
    RememberRoot(EngineFromNative(f), f);
}

}  // namespace win::backend
