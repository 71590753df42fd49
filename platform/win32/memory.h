// LocalAlloc/GlobalAlloc heap blocks (fixed memory only).
#pragma once
#include <cstddef>

#include "platform/win32/types.h"

namespace win {

inline constexpr UINT LMEM_FIXED = 0x0000, LMEM_ZEROINIT = 0x0040, LPTR = 0x0040;
inline constexpr UINT GMEM_FIXED = 0x0000, GMEM_ZEROINIT = 0x0040, GPTR = 0x0040;

// nullptr and ERROR_NOT_ENOUGH_MEMORY when the block cannot be had.
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// nullptr on success, as Win32.
HLOCAL LocalFree(HLOCAL block);
SIZE_T LocalSize(HLOCAL block);
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
HGLOBAL GlobalFree(HGLOBAL block);
SIZE_T GlobalSize(HGLOBAL block);

}  // namespace win
