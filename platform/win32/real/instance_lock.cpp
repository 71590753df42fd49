#include "platform/win32/real/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win::backend {

namespace {

int g_guarded_lock_fd = -1;
pid_t g_lock_owner = 0;

// In the child of a fork (the window system forks one to show a message box):
// it must not outlive the program, so it ends when its parent does; the
// parent's termination handling does not apply to it, so SIGTERM and SIGINT
// end it; and it lets go of its copy of the single-instance lock (the parent
// keeps holding the lock; a child left behind never blocks the next start).
void ChildAfterFork() {
    if (g_guarded_lock_fd >= 0) ::close(g_guarded_lock_fd);
    g_guarded_lock_fd = -1;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != g_lock_owner) ::_exit(1);  // the parent ended before the line above
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
}

void GuardForkedChildren(int lock_fd) {
    static bool installed = false;
    g_guarded_lock_fd = lock_fd;
    g_lock_owner = ::getpid();
    if (!installed) installed = ::pthread_atfork(nullptr, nullptr, ChildAfterFork) == 0;
}

}  // namespace

std::string InstanceLockPath(const UserFolders& folders) {
    if (!folders.runtime.empty()) return folders.runtime + "/Quellmoor-orven4.lock";
    if (!folders.data.empty()) return folders.data + "/Quellmoor/orven4/orven4.lock";
    return {};
}

InstanceLock TakeInstanceLock(const UserFolders& folders, int* fd, std::string* error) {
    *fd = -1;
    std::string path = InstanceLockPath(folders);
    if (path.empty()) {
        *error = "no runtime or data folder";
        return InstanceLock::failed;
    }
    std::string folder = path.substr(0, path.find_last_of('/'));
    if (folders.runtime.empty() && !MakePrivateFolders(folder)) {
        *error = "\"" + folder + "\": " + std::strerror(errno);
        return InstanceLock::failed;
    }
    int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (f < 0) {
        *error = "\"" + path + "\": " + std::strerror(errno);
        return InstanceLock::failed;
    }
    struct stat st{};
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(f);
        *error = "\"" + path + "\" is not a regular file of this user";
        return InstanceLock::failed;
    }
    while (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int e = errno;
        ::close(f);
        if (e == EWOULDBLOCK) return InstanceLock::held_by_other;
        *error = "\"" + path + "\": " + std::strerror(e);
        return InstanceLock::failed;
    }
    *fd = f;
    GuardForkedChildren(f);
    return InstanceLock::taken;
}

}  // namespace win::backend
