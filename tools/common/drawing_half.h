// The drawing half of a command-line tool: a second program beside the tool
// that links the device layer (OpenGL, SDL video). The tool itself links only
// what its other commands read with, so they start without loading the
// graphics libraries; its drawing command checks its arguments and input and
// then runs the drawing half in its place.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace toolscli {

// Replaces the running tool by PROGRAM from the tool's own folder, with ARGS
// after the program's name. Returns only when that fails: the reason on
// stderr, exit status 1.
inline int run_drawing_half(const char* tool, const char* program, const std::vector<std::string>& args) {
    std::string path;
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        path.assign(self, size_t(n));
        path.erase(path.find_last_of('/') + 1);
    }
    path += program;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(path.c_str(), argv.data());
    std::fprintf(stderr, "%s: cannot start %s: %s\n", tool, path.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace toolscli
