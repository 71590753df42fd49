// Fuzz target: the speaker-name table ("mainName.dat", a loose data file):
// its 72-byte records with text fields that need no terminator, and each
// record's plate template through the restricted formatter, whatever it holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/system/log.h"
#include "foundation/system/safe_format.h"
#include "scenario/message_window.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_logging_enabled(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scenario::SetNameTableBytes(data, size);
    const scenario::NameRecord& fallback = scenario::FindName(nullptr);
    if (size < scenario::kNameRecordSize && fallback.name != "*") __builtin_trap();
    for (size_t i = 0; i < size / scenario::kNameRecordSize; ++i) {
        std::string name(reinterpret_cast<const char*>(data + i * scenario::kNameRecordSize),
                         scenario::kNameRecordSize / 2 - 4);
        name = name.c_str();
        const scenario::NameRecord& r = scenario::FindName(name.c_str());
        if (r.name.size() > 32 || r.format.size() > 32) __builtin_trap();
        const std::string plate = scenario::NamePlateText(r, name.c_str());
        if (plate.size() > 32 * (2 * foundation::kSafeFormatMaxWidth + 64)) __builtin_trap();
    }
    // The whole input as a template with one argument of each kind.
    const std::string format(reinterpret_cast<const char*>(data), size);
    (void)foundation::safe_format(format, {"name", 7, 2.5});
    return 0;
}
