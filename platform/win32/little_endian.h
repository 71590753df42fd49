// Little-endian integers at any alignment: the byte order of every file and
// setting the program reads or writes (archives, packed blobs, images, sounds,
// field tables, stored pad identities).
#pragma once
#include <cstdint>

namespace le {

inline uint16_t read16(const void* at) {
    const auto* p = static_cast<const uint8_t*>(at);
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t read32(const void* at) {
    const auto* p = static_cast<const uint8_t*>(at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t read64(const void* at) {
    const auto* p = static_cast<const uint8_t*>(at);
    return uint64_t(read32(p)) | uint64_t(read32(p + 4)) << 32;
}

inline void store32(void* at, uint32_t v) {
    auto* p = static_cast<uint8_t*>(at);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Appends to a byte container (std::vector<uint8_t>, std::string).
template <class Bytes>
void append16(Bytes& out, uint16_t v) {
    out.push_back(static_cast<typename Bytes::value_type>(v & 0xFF));
    out.push_back(static_cast<typename Bytes::value_type>(v >> 8));
}
template <class Bytes>
void append32(Bytes& out, uint32_t v) {
    append16(out, uint16_t(v));
    append16(out, uint16_t(v >> 16));
}
template <class Bytes>
void append64(Bytes& out, uint64_t v) {
    append32(out, uint32_t(v));
    append32(out, uint32_t(v >> 32));
}

}  // namespace le
