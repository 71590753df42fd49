// libFuzzer: the read-marks file (900) from hostile bytes, the way the game
// reads it: a packed blob unpacked within the record cap, then parsed. Input
// that is no packed blob is packed first, so the parser meets raw bytes too.
// A file that parses is written again and must give the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/files/packed.h"
#include "foundation/system/log.h"
#include "platform/win32/debug.h"
#include "platform/win32/memory.h"
#include "scenario/script_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        win::SetDebugOutputEnabled(false);
        set_logging_enabled(0);
        return true;
    }();
    (void)once;
    std::vector<uint8_t> file(data, data + size);
    if (size < 4 || std::memcmp(data, "ZF\1\0", 4) != 0) {
        win::DWORD packed = 0;
        void* blob = pack_blob(1, data, win::DWORD(size), &packed);
        if (!blob) return 0;
        file.assign(static_cast<uint8_t*>(blob), static_cast<uint8_t*>(blob) + packed);
        win::LocalFree(blob);
    }
    std::vector<scenario::ReadMarkEntry> marks;
    if (!scenario::ReadMarksFromFileBytes(file.data(), file.size(), &marks)) {
        if (!marks.empty()) __builtin_trap();
        return 0;
    }
    const std::vector<uint8_t> again = scenario::ReadMarksBytes(marks);
    std::vector<scenario::ReadMarkEntry> back;
    if (!scenario::ParseReadMarks(again.data(), again.size(), &back)) __builtin_trap();
    if (scenario::ReadMarksBytes(back) != again) __builtin_trap();
    return 0;
}
