// A model's path as meshtool and its drawing half take it from the command line.
#pragma once
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/win32/real/native_path.h"

namespace meshtoolpath {

// The argument as an absolute native path (relative to the working folder).
inline std::string Native(const std::string& arg) {
    if (!arg.empty() && arg[0] == '/') return arg;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + arg : arg;
}

// The engine form of a file path; its folder is remembered natively.
inline std::string EnginePath(const std::string& arg) {
    std::string native = Native(arg);
    size_t slash = native.rfind('/');
    std::string folder = slash == 0 ? "/" : native.substr(0, slash);
    win::backend::RememberRoot(win::backend::EngineFromNative(folder), folder);
    return win::backend::EngineFromNative(native);
}

}  // namespace meshtoolpath
