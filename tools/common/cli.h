// The options every command-line tool answers the same way.
#pragma once
#include <cstdio>
#include <cstring>

namespace toolscli {

// "--help" prints the usage on stdout (exit 0), "--version" (or "-V") the tool's name
// and version (exit 0). Returns the exit code, or -1 when neither was asked.
inline int standard_options(int argc, char** argv, const char* tool, const char* usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            std::printf("%s %d.%d.%d\n", tool, ORVEN4_VERSION_MAJOR, ORVEN4_VERSION_MINOR, ORVEN4_VERSION_PATCH);
            return 0;
        }
    }
    return -1;
}

// The usage on stderr after a wrong call; exit code 2.
inline int usage_error(const char* usage) {
    std::fputs(usage, stderr);
    return 2;
}

// A subcommand the tool does not have: says which word was not understood; exit code 2.
inline int unknown_command(const char* tool, const char* word) {
    std::fprintf(stderr, "%s: unknown command '%s' (try '%s --help')\n", tool, word, tool);
    return 2;
}

}  // namespace toolscli
