#include "foundation/system/checksums.h"

#include <array>

#include "foundation/system/random.h"
#include "platform/win32/sysinfo.h"

namespace {

const std::array<uint32_t, 256>& crc_table() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

}  // namespace

uint32_t crc32(const void* bytes, size_t length) {
    const auto& table = crc_table();
    auto p = static_cast<const unsigned char*>(bytes);
    uint32_t v = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) v = (v >> 8) ^ table[(v ^ p[i]) & 0xFF];
    return v ^ 0xFFFFFFFFu;
}

uint32_t fnv1a_32(const void* bytes, size_t length) {
    auto p = static_cast<const unsigned char*>(bytes);
    uint32_t v = 2166136261u;
    for (size_t i = 0; i < length; ++i) v = (v ^ p[i]) * 16777619u;
    return v;
}

int global_random_below(int n) {
    if (n == 0) return 0;
    uint32_t w = global_xorshift128().next();
    return int(w >> 1) % n;
}

uint64_t get_total_physical_memory() { return win::sysinfo::TotalPhysicalMemory(); }

int set_library_search_folder(const char*) { return 0; }
