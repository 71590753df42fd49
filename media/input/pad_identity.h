// The stored pad choice ("PadIdentity"): 4 bytes = an XInput user index
// (little-endian u32), 16 bytes = a DirectInput pad's instance identity (the
// GUID written field by field, little-endian). Anything else = no choice.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win32/types.h"

struct PadChoice {
    bool hasInstance = false;
    win::GUID instance;                  // with hasInstance
    uint32_t xinputUser = 0xFFFFFFFFu;   // 0..3, or 0xFFFFFFFF for none
};

PadChoice decode_pad_identity(const void* data, size_t size);
std::string encode_pad_identity(const win::GUID& instance);
std::string encode_pad_identity(uint32_t xinputUser);
