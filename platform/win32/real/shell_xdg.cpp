// The desktop's handler: xdg-open, started with an argument vector.
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "platform/win32/shell.h"

extern char** environ;

namespace win::backend {
namespace {

class XdgShell final : public Shell {
public:
    // True means only that xdg-open was started. Its exit status is collected by the detached
    // thread and dropped, so a handler that fails later goes unnoticed here.
    bool Open(const std::string& argument) override {
        char program[] = "xdg-open";
        // The argument vector wants writable char pointers, hence the local copies of both words.
        // They need to last only until the spawn returns, as the child has its own memory.
        std::string arg = argument;
        char* argv[] = {program, arg.data(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
        // Reap it without holding up the caller.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return true;
    }

    bool Start(const std::string& program, const std::vector<std::string>& arguments, long* id) override {
        std::vector<std::string> words;
        words.push_back(program);
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // Pointers are taken only once words is complete; a later push_back could move the strings
        // and leave them dangling.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        // Unlike Open, this does not search PATH, so program must be a path.
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
        *id = long(pid);
        return true;
    }

    // Polls without blocking. The first call after the exit also reaps the child, so later calls
    // get ECHILD, which still counts as ended.
    bool Ended(long id) override {
        int status = 0;
        pid_t r = waitpid(pid_t(id), &status, WNOHANG);
        return r == pid_t(id) || (r < 0 && errno == ECHILD);
    }
};

}  // namespace

Shell& real_shell() {
    static XdgShell s;
    return s;
}

}  // namespace win::backend
