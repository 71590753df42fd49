// libFuzzer: the chosen-options file (901) from hostile bytes. A file that
// parses is written again and must give the same bytes.
#include <cstdint>
#include <vector>

#include "scenario/script_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<scenario::ChoiceRecordEntry> choices;
    if (!scenario::ParseChosenOptions(data, size, &choices)) {
        if (!choices.empty()) __builtin_trap();
        return 0;
    }
    const std::vector<uint8_t> again = scenario::ChosenOptionsBytes(choices);
    if (again.size() > size) __builtin_trap();
    std::vector<scenario::ChoiceRecordEntry> back;
    if (!scenario::ParseChosenOptions(again.data(), again.size(), &back)) __builtin_trap();
    if (scenario::ChosenOptionsBytes(back) != again) __builtin_trap();
    return 0;
}
