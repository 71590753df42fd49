// Small shared services: the CRC-32 of save data, the FNV-1a hash of the hash
// maps, a uniform random integer from the process-wide generator, and the
// machine's physical memory size.
#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 with the reflected polynomial 0xEDB88320 (the zlib/PNG checksum).
uint32_t crc32(const void* bytes, size_t length);
// 32-bit FNV-1a.
uint32_t fnv1a_32(const void* bytes, size_t length);
// An integer in [0, n) from the process-wide generator: (next w >> 1) % n;
// 0, without a step, when n is 0.
int global_random_below(int n);
// Bytes of installed physical memory.
uint64_t get_total_physical_memory();
// The system has no separate library search path to harden: always 0.
int set_library_search_folder(const char* folder);
