// Running the built command-line tools as a user would.
#pragma once
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace testsupport {

// The path of a built tool.
inline std::string ToolPath(const char* name) { return std::string(ORVEN4_BINARY_DIR) + "/tools/" + name; }

inline bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs a command; returns its exit status and, in out, its standard output
// (with standard error unless stdout_only).
inline int RunCommand(const std::string& cmd, std::string* out = nullptr, bool stdout_only = false) {
    FILE* p = popen((cmd + (stdout_only ? " 2>/dev/null" : " 2>&1")).c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
