// Fixed-record tables: "FLD0" (magic, total size, records) and "FLD1"
// (magic, total size, record size, record count, records), all numbers
// 32-bit little-endian. Records hold their signed 32-bit id first and stand
// sorted by it; lookups are binary searches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace ronsel {

class fld_table_t {
public:
    using free_fn_t = void (*)(void*);

    fld_table_t() = default;
    fld_table_t(fld_table_t&& other) noexcept;
    fld_table_t& operator=(fld_table_t&& other) noexcept;
    fld_table_t(const fld_table_t&) = delete;
    fld_table_t& operator=(const fld_table_t&) = delete;
    ~fld_table_t() { reset(); }

    // Takes the whole file (buffer, size) and finds the records in it; any
    // buffer held before is freed. check selects the header check.
    void attach(void* buffer, size_t size, free_fn_t free_fn, const char* name, bool check, size_t record_size);
    void reset() noexcept;

    const uint8_t* begin() const noexcept { return begin_; }
    const uint8_t* end() const noexcept { return end_; }
    size_t record_size() const noexcept { return record_size_; }
    size_t count() const noexcept { return record_size_ && begin_ ? size_t(end_ - begin_) / record_size_ : 0; }
    bool empty() const noexcept { return count() == 0; }
    const uint8_t* record(size_t i) const noexcept { return i < count() ? begin_ + i * record_size_ : nullptr; }
    const void* buffer() const noexcept { return buffer_; }

    // The records whose id (first 4 bytes) equals id: [first, last).
    std::pair<const uint8_t*, const uint8_t*> equal_range(int32_t id) const noexcept;
    // The first record with that id, or null.
    const uint8_t* find(int32_t id) const noexcept;

    static int32_t id_of(const uint8_t* record) noexcept {
        int32_t id;
        std::memcpy(&id, record, 4);
        return id;
    }

private:
    void* buffer_ = nullptr;
    free_fn_t free_fn_ = nullptr;
    const uint8_t* begin_ = nullptr;
    const uint8_t* end_ = nullptr;
    size_t record_size_ = 0;
};

struct fld_check_result_t {
    const uint8_t* first = nullptr;
    int64_t count = 0;
};

// The header check alone, over bytes in memory; every problem is logged on
// the log stream as "rlib\rdlFLD(<line>): error: ..." (or warning).
fld_check_result_t check_fld_table(const uint8_t* header, const uint8_t* end, const char* name,
                                   size_t record_size);

// Loads the data file make_path(10, name) through load_file.
fld_table_t load_fld_table(const char* name, bool check, size_t record_size);

}  // namespace ronsel
