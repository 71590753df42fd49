// libFuzzer: the read-marks file (900) from hostile bytes. A file that
// parses is written again and must give the same bytes.
#include <cstdint>
#include <vector>

#include "scenario/script_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<scenario::ReadMarkEntry> marks;
    if (!scenario::ParseReadMarks(data, size, &marks)) {
        if (!marks.empty()) __builtin_trap();
        return 0;
    }
    const std::vector<uint8_t> again = scenario::ReadMarksBytes(marks);
    if (again.size() > size) __builtin_trap();
    std::vector<scenario::ReadMarkEntry> back;
    if (!scenario::ParseReadMarks(again.data(), again.size(), &back)) __builtin_trap();
    if (scenario::ReadMarksBytes(back) != again) __builtin_trap();
    return 0;
}
