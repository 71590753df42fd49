/*
 * Starts child processes for tests and reduces their outcome to a status or a pass flag. Shell
 * commands go through popen; the test program itself is spawned directly with an edited
 * environment.
 */
#include "tests/support/run_command.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

namespace testsupport {

int RunCommand(const std::string& command, std::string* out, bool with_stderr) {
    FILE* p = popen((command + (with_stderr ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    // The output has been read to its end by now, so the child cannot be stuck on a full pipe
    // while pclose waits for it.
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ToolPath(const std::string& name) { return std::string(ORVEN4_BINARY_DIR) + "/tools/" + name; }

bool PassesInChild(const std::string& test, const std::vector<std::string>& changed) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The comparison includes the '=', so "LANG=C" replaces "LANG=en" but leaves "LANGUAGE=en"
        // alone; each entry of changed must contain one.
        for (const std::string& c : changed) replaced |= entry.compare(0, c.find('=') + 1, c, 0, c.find('=') + 1) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), changed.begin(), changed.end());
    // These pointers reach into the strings of env, which must stay unchanged until the spawn.
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string filter = "--gtest_filter=" + test;
    char self[] = "/proc/self/exe";
    char* argv[] = {self, filter.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
