// libFuzzer: a game-data file from hostile bytes, read as the unpacked form
// and, when the bytes are a packed blob, as what they unpack to.
#include <cstdint>

#include "foundation/files/packed.h"
#include "foundation/files/save_slots.h"
#include "foundation/system/log.h"
#include "platform/win32/debug.h"
#include "platform/win32/memory.h"

namespace {
void Read(const uint8_t* data, size_t size) {
    game_data_t d;
    if (!parse_game_data(data, size, &d)) return;
    // Every section lies within the bytes, every text ends inside its field.
    size_t total = d.section1.size() + d.section2.size() + __builtin_strlen(d.header.description) + __builtin_strlen(d.header.script) +
            __builtin_strlen(d.header.entry) + __builtin_strlen(d.header.build) + __builtin_strlen(d.header.product);
    volatile size_t sink = total;
    (void)sink;
    // What the form writes reads back the same.
    std::vector<uint8_t> again = game_data_bytes(d);
    game_data_t e;
    if (!parse_game_data(again.data(), again.size(), &e) || e.section1 != d.section1) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        return true;
    }();
    (void)once;
    Read(data, size);
    win::DWORD out_size = 0;
    if (void* out = unpack_blob(data, size, &out_size)) {
        if (out_size <= (1u << 24)) Read(static_cast<const uint8_t*>(out), out_size);
        win::LocalFree(out);
    }
    return 0;
}
