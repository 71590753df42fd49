/*
 * Converts the stored pad choice to and from bytes, telling the two forms apart by length alone.
 */
#include "media/input/pad_identity.h"

#include <cstring>

#include "platform/win32/little_endian.h"


PadChoice decode_pad_identity(const void* data, size_t size) {
    PadChoice c;
    const auto* b = static_cast<const unsigned char*>(data);
    if (!b) return c;
    if (size == 4) {
        uint32_t user = le::read32(b);
        // A user of 4 or more leaves the default 0xFFFFFFFF, so it counts as no choice.
        if (user < 4) c.xinputUser = user;
    } else if (size == 16) {
        c.hasInstance = true;
        c.instance.Data1 = le::read32(b);
        c.instance.Data2 = le::read16(b + 4);
        c.instance.Data3 = le::read16(b + 6);
        // Data4 is a byte array, so unlike the integers before it there is no byte order to
        // convert.
        std::memcpy(c.instance.Data4, b + 8, 8);
    }
    return c;
}

std::string encode_pad_identity(const win::GUID& g) {
    std::string s;
    le::append32(s, g.Data1);
    le::append16(s, g.Data2);
    le::append16(s, g.Data3);
    s.append(reinterpret_cast<const char*>(g.Data4), 8);
    return s;
}

std::string encode_pad_identity(uint32_t xinputUser) {
    std::string s;
    le::append32(s, xinputUser);
    return s;
}
