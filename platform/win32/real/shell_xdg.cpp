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
    bool Open(const std::string& argument) override {
        char program[] = "xdg-open";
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
};

}  // namespace

Shell& real_shell() {
    static XdgShell s;
    return s;
}

}  // namespace win::backend
