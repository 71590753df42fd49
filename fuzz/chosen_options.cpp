// libFuzzer: the chosen-options file (901) from hostile bytes, the way the
// game reads it: a packed blob unpacked within the record cap, then parsed.
// Input that is no packed blob is packed first, so the parser meets raw bytes
// too. A file that parses is written again and must give the same bytes.
#include <cstdint>
#include <vector>

#include "fuzz/game_data_support.h"
#include "scenario/script_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::SetUpOnce();
    const std::vector<uint8_t> file = fuzzgame::AsPackedFile(data, size);
    if (file.empty()) return 0;
    std::vector<scenario::ChoiceRecordEntry> choices;
    if (!scenario::ChosenOptionsFromFileBytes(file.data(), file.size(), &choices)) {
        if (!choices.empty()) __builtin_trap();
        return 0;
    }
    const std::vector<uint8_t> again = scenario::ChosenOptionsBytes(choices);
    std::vector<scenario::ChoiceRecordEntry> back;
    if (!scenario::ParseChosenOptions(again.data(), again.size(), &back)) __builtin_trap();
    if (scenario::ChosenOptionsBytes(back) != again) __builtin_trap();
    return 0;
}
