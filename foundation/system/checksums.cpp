/*
 * Thin wrappers over zlib, the process-wide generator and the platform layer, beside a
 * hand-written FNV-1a loop; nothing is stored here, but a random draw advances the shared
 * generator.
 */
#include "foundation/system/checksums.h"

#include <zlib.h>

#include "foundation/system/random.h"
#include "platform/win32/sysinfo.h"

uint32_t crc32(const void* bytes, size_t length) {
    return uint32_t(crc32_z(0, static_cast<const Bytef*>(bytes), length));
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
    // The shift clears the top bit, so the cast to int stays non-negative.
    return int(w >> 1) % n;
}

uint64_t get_total_physical_memory() { return win::sysinfo::TotalPhysicalMemory(); }

int set_library_search_folder(const char*) { return 0; }
