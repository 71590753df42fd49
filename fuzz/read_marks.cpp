// libFuzzer: the read-marks file (900) from hostile bytes, the way the game
// reads it: a packed blob unpacked within the record cap, then parsed. Input
// that is no packed blob is packed first, so the parser meets raw bytes too.
// A file that parses is written again and must give the same bytes.
#include <cstdint>
#include <vector>

#include "fuzz/game_data_support.h"
#include "scenario/script_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::SetUpOnce();
    const std::vector<uint8_t> file = fuzzgame::AsPackedFile(data, size);
    if (file.empty()) return 0;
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
