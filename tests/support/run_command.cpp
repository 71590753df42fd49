#include "tests/support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace testsupport {

int RunCommand(const std::string& command, std::string* out, bool with_stderr) {
    FILE* p = popen((command + (with_stderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ToolPath(const std::string& name) { return std::string(ORVEN4_BINARY_DIR) + "/tools/" + name; }

}  // namespace testsupport
