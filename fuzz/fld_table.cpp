// Fuzz target: the fixed-record table checks and the search by id.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/system/log.h"
#include "foundation/values/fld_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_logging_enabled(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte picks the record size the caller expects and whether the
    // header is checked; the rest is the file.
    size_t record_size = data[0] & 0x3F;
    bool check = (data[0] & 0x80) == 0;
    data += 1;
    size -= 1;
    void* buffer = std::malloc(size ? size : 1);
    if (size) std::memcpy(buffer, data, size);
    ronsel::fld_table_t table;
    table.attach(buffer, size, std::free, "fuzz", check, record_size);
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    if (table.count()) {
        if (table.begin() < bytes || table.end() > bytes + size) __builtin_trap();
        for (size_t i = 0; i < table.count(); ++i) {
            const uint8_t* r = table.record(i);
            volatile uint8_t last = r[record_size - 1];
            (void)last;
            if (record_size >= 4) (void)table.find(ronsel::fld_table_t::id_of(r));
        }
    }
    (void)table.find(0);
    (void)table.equal_range(-1);
    return 0;
}
