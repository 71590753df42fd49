/*
 * Validates a file of fixed-size records and finds records in it by id without copying them.
 * attach() takes the buffer, has check_fld_table locate the first record and count the usable
 * ones, and keeps begin and end pointers into that buffer. Lookups then search between those
 * pointers, so any record pointer handed out is valid only until the table is reset, reattached or
 * destroyed.
 */
#include "foundation/values/fld_table.h"

#include <string>

#include "foundation/values/logstream.h"
#include "platform/win32/little_endian.h"

namespace ronsel {

namespace {

constexpr const char* kSource = "rlib\\rdlFLD";

std::string text(const char* message, const char* name) { return std::string(message) + (name ? name : ""); }

}  // namespace

fld_check_result_t check_fld_table(const uint8_t* header, const uint8_t* end, const char* name, size_t record_size) {
    const char* n = name ? name : "";
    // A null header or an end not past it counts as nothing read.
    size_t read = header && end > header ? size_t(end - header) : 0;
    if (read < 8) {
        log_error_line(kSource, 80, text("unknown file format. ", n));
        return {};
    }
    uint32_t total = le::read32(header + 4);
    // The recorded total includes the header and must equal the bytes read, so a cut or padded
    // file is refused.
    if (total != read) {
        log_error_line(kSource, 85, "file size. read size:" + std::to_string(read) +
                                        " wrote size:" + std::to_string(total) + " " + n);
        return {};
    }
    if (std::memcmp(header, "FLD0", 4) == 0) {
        if (record_size == 0) return {};  // no record layout: nothing to count
        // A remainder too short for a record is ignored: 40 bytes with 16-byte records give (40 -
        // 8) / 16 = 2.
        return {header + 8, int64_t((read - 8) / record_size)};
    }
    if (std::memcmp(header, "FLD1", 4) != 0) {
        log_error_line(kSource, 126, text("unknown file version. ", n));
        return {};
    }
    // The two fields read next end at byte 16, so a shorter file must be turned away first.
    if (read < 16) {
        log_error_line(kSource, 105, "header size. read size:" + std::to_string(read) + " header size:16 " + n);
        return {};
    }
    uint32_t recorded_size = le::read32(header + 8);
    uint32_t recorded_count = le::read32(header + 12);
    int64_t read_count = record_size ? int64_t((read - 16) / record_size) : 0;
    fld_check_result_t r{header + 16, read_count};
    if (recorded_size != record_size && read_count != 0) {
        log_error_line(kSource, 113, "element size. request size:" + std::to_string(record_size) +
                                         " recorded size:" + std::to_string(recorded_size) + " " + n);
        // Only the pointer is dropped here, so the count comparison below can still log its own
        // message. attach() refuses a result with a null pointer.
        r.first = nullptr;
    }
    if (int64_t(recorded_count) == read_count) return r;
    log_warning_line(kSource, 118, "element count. read count:" + std::to_string(read_count) +
                                       " recorded count:" + std::to_string(recorded_count) + " " + n);
    // The smaller count, compared as signed numbers (a recorded count with
    // the top bit set is negative and leaves no records).
    int64_t recorded_signed = int32_t(recorded_count);
    // With 10 records read and 8 recorded the result is 8. A recorded 0xFFFFFFFF becomes -1, which
    // attach() refuses because it wants a count above 0.
    r.count = recorded_signed < read_count ? recorded_signed : read_count;
    return r;
}

fld_table_t::fld_table_t(fld_table_t&& other) noexcept
    : buffer_(other.buffer_), free_fn_(other.free_fn_), begin_(other.begin_), end_(other.end_),
      record_size_(other.record_size_) {
    // The source gives up the buffer, so only one table ever frees it.
    other.buffer_ = nullptr;
    other.free_fn_ = nullptr;
    other.begin_ = other.end_ = nullptr;
    other.record_size_ = 0;
}

fld_table_t& fld_table_t::operator=(fld_table_t&& other) noexcept {
    if (this != &other) {
        reset();
        buffer_ = other.buffer_;
        free_fn_ = other.free_fn_;
        begin_ = other.begin_;
        end_ = other.end_;
        record_size_ = other.record_size_;
        other.buffer_ = nullptr;
        other.free_fn_ = nullptr;
        other.begin_ = other.end_ = nullptr;
        other.record_size_ = 0;
    }
    return *this;
}

void fld_table_t::reset() noexcept {
    if (buffer_ && free_fn_) free_fn_(buffer_);
    buffer_ = nullptr;
    free_fn_ = nullptr;
    begin_ = end_ = nullptr;
    record_size_ = 0;
}

void fld_table_t::attach(void* buffer, size_t size, free_fn_t free_fn, const char* name, bool check,
                         size_t record_size) {
    reset();
    // The buffer is owned from here on even if the check fails; the table is then empty but still
    // frees it later.
    buffer_ = buffer;
    free_fn_ = free_fn;
    if (!buffer || size == 0) return;
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    fld_check_result_t r;
    if (check) {
        r = check_fld_table(bytes, bytes + size, name, record_size);
    } else if (record_size != 0) {
        // Without the check no header is expected, and records start at the first byte.
        r = {bytes, int64_t(size / record_size)};
    }
    if (r.first && r.count > 0 && record_size != 0) {
        begin_ = r.first;
        end_ = r.first + size_t(r.count) * record_size;
        record_size_ = record_size;
    }
}

// Relies on the records being sorted by id. For ids 3, 5, 5, 9 and id 5 the lower bound stops at
// index 1 and last moves on to 3, giving records 1 and 2. An absent id gives two equal pointers,
// which find() turns into null.
std::pair<const uint8_t*, const uint8_t*> fld_table_t::equal_range(int32_t id) const noexcept {
    size_t n = count();
    if (n == 0 || record_size_ < 4) return {nullptr, nullptr};  // a record too small to hold an id
    size_t lo = 0, hi = n;  // lower bound
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (id_of(begin_ + mid * record_size_) < id) lo = mid + 1;
        else hi = mid;
    }
    size_t last = lo;
    while (last < n && id_of(begin_ + last * record_size_) == id) ++last;
    return {begin_ + lo * record_size_, begin_ + last * record_size_};
}

const uint8_t* fld_table_t::find(int32_t id) const noexcept {
    auto [first, last] = equal_range(id);
    return first != last ? first : nullptr;
}

}  // namespace ronsel
