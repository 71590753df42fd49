/*
 * Heap blocks from malloc or calloc, each with a header in front that records the requested size.
 * Callers hold the address just past the header, so LocalFree and LocalSize step back by kHeader
 * and accept only null or a pointer from LocalAlloc or GlobalAlloc.
 */
#include "platform/win32/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/win32/results.h"

namespace win {

namespace {
// The block's size sits in front of it, so LocalSize works and the data stays
// aligned for any type.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t) : sizeof(size_t);
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
    // Without this test the sum with kHeader could wrap round to a tiny allocation.
    if (bytes > SIZE_T(-1) - kHeader) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* p = static_cast<unsigned char*>((flags & LMEM_ZEROINIT) ? std::calloc(1, bytes + kHeader)
                                                                   : std::malloc(bytes + kHeader));
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Stores the size asked for, without the header; a request of 0 still yields a non-null block.
    std::memcpy(p, &bytes, sizeof bytes);
    return p + kHeader;
}

HLOCAL LocalFree(HLOCAL block) {
    if (block) std::free(static_cast<unsigned char*>(block) - kHeader);
    return nullptr;
}

SIZE_T LocalSize(HLOCAL block) {
    if (!block) return 0;
    size_t n = 0;
    std::memcpy(&n, static_cast<unsigned char*>(block) - kHeader, sizeof n);
    return n;
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return LocalAlloc(flags, bytes); }
HGLOBAL GlobalFree(HGLOBAL block) { return LocalFree(block); }
SIZE_T GlobalSize(HGLOBAL block) { return LocalSize(block); }

}  // namespace win
