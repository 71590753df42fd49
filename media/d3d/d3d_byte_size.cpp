/*
 * Formats byte counts through a replaceable function held in an atomic pointer.
 */
#include "media/d3d/d3d_byte_size.h"

#include <atomic>

namespace {
std::atomic<D3DByteSizeFormatter> g_formatter{nullptr};
}

void D3D_SetByteSizeFormatter(D3DByteSizeFormatter f) { g_formatter.store(f); }

std::string D3D_FormatByteSize(uint64_t bytes) {
    // Loaded once, so the null test and the call use the same function.
    D3DByteSizeFormatter f = g_formatter.load();
    if (f) return f(bytes);
    return std::to_string(bytes) + " bytes";
}
