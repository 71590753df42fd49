// What the fuzz targets over the battle master tables share: tables installed
// from raw bytes (the input, checked by the loader) or from records (a fixed
// small content, in the "FLD1" form the loader reads).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "battle/data/master_tables.h"

namespace fuzztables {

// The bytes as the table's file.
inline void InstallBytes(ronsel::bt_table t, const uint8_t* data, size_t size) {
    void* buffer = std::malloc(size ? size : 1);
    if (size) std::memcpy(buffer, data, size);
    ronsel::install_bt_table_bytes(t, buffer, size, std::free);
}

// The records as a whole "FLD1" table.
template <class R>
void Install(ronsel::bt_table t, const std::vector<R>& records) {
    std::vector<uint8_t> bytes(16 + records.size() * sizeof(R));
    auto put32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    std::memcpy(bytes.data(), "FLD1", 4);
    put32(4, uint32_t(bytes.size()));
    put32(8, uint32_t(sizeof(R)));
    put32(12, uint32_t(records.size()));
    if (!records.empty()) std::memcpy(bytes.data() + 16, records.data(), records.size() * sizeof(R));
    InstallBytes(t, bytes.data(), bytes.size());
}

}  // namespace fuzztables
