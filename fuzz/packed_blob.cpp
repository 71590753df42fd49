// libFuzzer: a packed blob ("ZF") from hostile bytes, and the deflate stream
// fed with them in pieces.
#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "foundation/files/packed.h"
#include "foundation/system/log.h"
#include "platform/win32/debug.h"
#include "platform/win32/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        return true;
    }();
    (void)once;
    win::DWORD out_size = 0;
    if (void* out = unpack_blob(data, size, &out_size)) {
        // The buffer holds the stated size and four zero bytes behind it.
        volatile uint8_t tail = static_cast<uint8_t*>(out)[out_size + 3];
        (void)tail;
        win::LocalFree(out);
    }
    // The stream: the bytes as raw deflate, fed in small pieces through a small buffer.
    deflate_stream_t z(97);
    if (z.start_inflate(-15) != Z_OK) return 0;
    uint8_t sink[61];
    size_t total = 0;
    for (size_t pos = 0; pos < size && total < (1u << 20);) {
        size_t n = size - pos < 53 ? size - pos : 53;
        int r = z.feed(data + pos, n);
        pos += n;
        while (r == Z_BUF_ERROR || z.pending_output()) {
            size_t got = z.take(sink, sizeof sink);
            total += got;
            if (got == 0 || total >= (1u << 20)) break;
            r = 0;
        }
        if ((r < 0 && r != Z_BUF_ERROR) || z.ended()) break;
    }
    z.finish(Z_FINISH);
    while (z.take(sink, sizeof sink) > 0 && total < (1u << 20)) total += sizeof sink;
    return 0;
}
