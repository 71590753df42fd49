// Fuzz target: the variable list of the value window ("_variable.esc", a
// loose text file): the marker search and the name and comment lines, each
// entry a piece of the input, whatever it holds.
#include <cstddef>
#include <cstdint>

#include "foundation/system/log.h"
#include "scenario/inspection.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_logging_enabled(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto entries = scenario::ParseVariableList(reinterpret_cast<const char*>(data), size);
    size_t total = 0;
    for (const auto& e : entries) {
        if (e.name.empty() || e.name.size() > size) __builtin_trap();
        total += e.name.size() + e.comment.size();
    }
    if (total > size) __builtin_trap();
    return 0;
}
