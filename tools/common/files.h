// Whole-file reading and writing for the command-line tools (native paths).
#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace toolsfiles {

inline bool read_all(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

inline bool write_all(const std::string& path, const void* data, size_t n) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(static_cast<const char*>(data), std::streamsize(n));
    f.close();
    return !f.fail();
}

}  // namespace toolsfiles
