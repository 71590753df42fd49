// Reading a JSON file for the command-line tools: its size is bounded, then
// its text parsed (tools/common/json.h).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include "tools/common/files.h"
#include "tools/common/json.h"

namespace toolsjson {

// The largest JSON file the tools read (64 MiB): a larger text is refused at
// once, rather than after minutes of parsing and gigabytes of memory.
inline constexpr size_t max_file_bytes = size_t(64) << 20;

// Reads the JSON file `path` (`text` keeps it, for positions) and parses
// it; on failure says why on standard error ("TOOL: ...") and gives false.
inline bool read_or_say(const char* tool, const std::string& path, std::string& text, value& out) {
    std::string error;
    if (!toolsfiles::read_file(path, text, error, max_file_bytes)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return false;
    }
    return parse_or_say(tool, path, text, out);
}

}  // namespace toolsjson
