#include "media/input/pad_identity.h"

#include <cstring>

namespace {
uint32_t Le32(const unsigned char* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
void Put32(std::string* s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s->push_back(char((v >> (8 * i)) & 0xFF));
}
}  // namespace

PadChoice decode_pad_identity(const void* data, size_t size) {
    PadChoice c;
    const auto* b = static_cast<const unsigned char*>(data);
    if (!b) return c;
    if (size == 4) {
        uint32_t user = Le32(b);
        if (user < 4) c.xinputUser = user;
    } else if (size == 16) {
        c.hasInstance = true;
        c.instance.Data1 = Le32(b);
        c.instance.Data2 = uint16_t(b[4] | b[5] << 8);
        c.instance.Data3 = uint16_t(b[6] | b[7] << 8);
        std::memcpy(c.instance.Data4, b + 8, 8);
    }
    return c;
}

std::string encode_pad_identity(const win::GUID& g) {
    std::string s;
    Put32(&s, g.Data1);
    s.push_back(char(g.Data2 & 0xFF));
    s.push_back(char(g.Data2 >> 8));
    s.push_back(char(g.Data3 & 0xFF));
    s.push_back(char(g.Data3 >> 8));
    s.append(reinterpret_cast<const char*>(g.Data4), 8);
    return s;
}

std::string encode_pad_identity(uint32_t xinputUser) {
    std::string s;
    Put32(&s, xinputUser);
    return s;
}
