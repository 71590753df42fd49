// Whole-file reading and writing for the command-line tools (native paths).
// Errors come back as text with the system's reason ("No such file or directory").
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace toolsfiles {

// Why the last system call failed, in the system's words.
inline std::string reason(int err = errno) { return std::strerror(err); }

// The whole file, of at most `max_bytes` bytes; false with `error` set
// ("cannot read X: reason").
inline bool read_file(const std::string& path, std::string& out, std::string& error, size_t max_bytes = SIZE_MAX) {
    // Opened without blocking: a FIFO without a writer would hold open().
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = "cannot read " + path + ": " + reason();
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        error = "cannot read " + path + ": " + reason(EISDIR);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "cannot read " + path + ": not a regular file";
        return false;
    }
    const std::string too_large = "cannot read " + path + ": larger than " + std::to_string(max_bytes) + " bytes";
    if (uint64_t(st.st_size) > max_bytes) {
        ::close(fd);
        error = too_large;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + path + ": " + reason();
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (size_t(n) > max_bytes - out.size()) {  // grew while being read
            error = too_large;
            ::close(fd);
            return false;
        }
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

namespace detail {

inline bool write_fd(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace detail

// Writes the whole file, its bytes given by `fill(fd)` (false when they
// could not all be written; errno then says why, or `why` when fill sets it).
// A regular file (or a new one) is written to a temporary file beside it and
// renamed over it, so a failed write leaves the old content; a symbolic link
// is followed and its target replaced the same way; a FIFO, a terminal or
// another device is written through. A missing folder is an error, never
// created. False with `error` set.
inline bool write_file_with(const std::string& path, const std::function<bool(int fd, std::string& why)>& fill,
                            std::string& error) {
    std::string target = path;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(path.c_str(), resolved)) {
            // A dangling link: its target is created, in the target's folder.
            char link[PATH_MAX];
            ssize_t len = readlink(path.c_str(), link, sizeof link - 1);
            if (len <= 0) {
                error = "cannot write " + path + ": " + reason();
                return false;
            }
            link[len] = '\0';
            std::string dest = link;
            if (dest[0] != '/') {
                size_t slash = path.find_last_of('/');
                dest = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + dest;
            }
            target = dest;
        } else {
            target = resolved;
        }
    }
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            error = "cannot write " + path + ": " + reason(EISDIR);
            return false;
        }
        int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        std::string why;
        if (fd < 0 || !fill(fd, why)) {
            error = "cannot write " + path + ": " + (why.empty() ? reason() : why);
            if (fd >= 0) ::close(fd);
            return false;
        }
        ::close(fd);
        return true;
    }
    size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    std::string temp = folder + "/.tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write " + path + ": " + reason();
        return false;
    }
    mode_t mode = 0666;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    std::string why;
    bool ok = fill(fd, why) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write " + path + ": " + (why.empty() ? reason(err) : why);
        return false;
    }
    return true;
}

// Writes the whole file of `n` bytes at `data`, as write_file_with does.
inline bool write_file(const std::string& path, const void* data, size_t n, std::string& error) {
    return write_file_with(path, [&](int fd, std::string&) { return detail::write_fd(fd, data, n); }, error);
}

// The same two, saying why on standard error ("TOOL: reason") when they fail.
inline bool read_file_or_say(const char* tool, const std::string& path, std::string& out) {
    std::string error;
    if (read_file(path, out, error)) return true;
    std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
    return false;
}

inline bool write_file_or_say(const char* tool, const std::string& path, const void* data, size_t n) {
    std::string error;
    if (write_file(path, data, n, error)) return true;
    std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
    return false;
}

}  // namespace toolsfiles
