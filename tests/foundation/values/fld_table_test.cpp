/*
 * Builds small table files in memory and checks which records fld_table_t accepts, what it logs
 * and how it searches them by id. make_file writes a header and records, to_heap copies them into
 * a malloc block, and the fixture's load attaches that block to a table together with std::free.
 * Most bad headers are told apart by the log line they give, so the log is part of the expected
 * result.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/values/fld_table.h"
#include "tests/foundation/values/log_capture.h"

namespace {

using namespace ronsel;
using bytes_t = std::vector<uint8_t>;

// Writes the low byte first: 0x12345678 becomes 78 56 34 12.
void put32(bytes_t& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A table file: magic, total size (or a given one), the FLD1 fields, records
// of record_size bytes whose first field is the id, then trailing bytes.
bytes_t make_file(const char* magic, const std::vector<int32_t>& ids, size_t record_size, int64_t total = -1,
                  int64_t recorded_size = -1, int64_t recorded_count = -1, size_t trailing = 0) {
    bytes_t b(magic, magic + 4);
    // Holds the place of the total size, which is known only after the records and trailing bytes
    // are in; it is filled in at offset 4 below.
    put32(b, 0);
    bool v1 = std::strcmp(magic, "FLD1") == 0;
    if (v1) {
        // A negative argument means "write the true value". The arguments are 64-bit, so
        // 0xFFFFFFFF arrives as 4294967295, not as -1, and can be written as a wrong count.
        put32(b, uint32_t(recorded_size < 0 ? record_size : recorded_size));
        put32(b, uint32_t(recorded_count < 0 ? ids.size() : recorded_count));
    }
    for (int32_t id : ids) {
        put32(b, uint32_t(id));
        for (size_t k = 4; k < record_size; ++k) b.push_back(uint8_t(id + k));
    }
    b.insert(b.end(), trailing, 0xEE);
    uint32_t t = uint32_t(total < 0 ? b.size() : total);
    std::memcpy(&b[4], &t, 4);
    return b;
}

// The extra 4 bytes keep the request above zero, so an empty file still has a block to attach.
void* to_heap(const bytes_t& b) {
    void* p = std::malloc(b.size() + 4);
    if (!b.empty()) std::memcpy(p, b.data(), b.size());
    return p;
}

class FldTable : public valuestest::LogTest {
protected:
    fld_table_t load(const bytes_t& file, size_t record_size, bool check = true) {
        fld_table_t t;
        t.attach(to_heap(file), file.size(), std::free, "btUnit", check, record_size);
        return t;
    }
};

TEST_F(FldTable, HeaderChecksAndMessages) {
    // A wrong total size or element size leaves no records: 8 + 32 bytes are 40, so a written 39
    // is refused. A wrong count only warns and the smaller number is used, 10 for both 10 against
    // 12 and 12 against 10. A recorded 0xFFFFFFFF yields 0 records, though two are present. Five
    // trailing bytes are less than a 16-byte record and are ignored.
    struct Case {
        const char* what;
        bytes_t file;
        size_t record_size;
        size_t count;
        std::string log;
    } cases[] = {
        {"FLD0 with trailing bytes", make_file("FLD0", {1, 2}, 16, -1, -1, -1, 5), 16, 2, ""},
        {"size one short", make_file("FLD0", {1, 2}, 16, 8 + 32 - 1), 16, 0,
         "rlib\\rdlFLD(85): error: file size. read size:40 wrote size:39 btUnit\n"},
        {"element size", make_file("FLD1", {1, 2}, 36), 32, 0,
         "rlib\\rdlFLD(113): error: element size. request size:32 recorded size:36 btUnit\n"},
        {"recorded 10 holds 12", make_file("FLD1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 8, -1, -1, 10), 8, 10,
         "rlib\\rdlFLD(118): warning: element count. read count:12 recorded count:10 btUnit\n"},
        {"recorded 12 holds 10", make_file("FLD1", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8, -1, -1, 12), 8, 10,
         "rlib\\rdlFLD(118): warning: element count. read count:10 recorded count:12 btUnit\n"},
        {"negative recorded count", make_file("FLD1", {1, 2}, 8, -1, -1, 0xFFFFFFFF), 8, 0,
         "rlib\\rdlFLD(118): warning: element count. read count:2 recorded count:4294967295 btUnit\n"},
        {"FLD1 of 16 bytes", make_file("FLD1", {}, 8), 8, 0, ""},
        {"5 bytes", bytes_t{'F', 'L', 'D', '0', 5}, 8, 0, "rlib\\rdlFLD(80): error: unknown file format. btUnit\n"},
        {"FLD2", make_file("FLD2", {1}, 8), 8, 0, "rlib\\rdlFLD(126): error: unknown file version. btUnit\n"},
        {"FLD1 short header", [] {
             // The size field says 12, which is the true length, so the file gets past the size
             // check and fails on the 16-byte header instead.
             bytes_t b = {'F', 'L', 'D', '1'};
             put32(b, 12);
             put32(b, 8);
             return b;
         }(),
         8, 0, "rlib\\rdlFLD(105): error: header size. read size:12 header size:16 btUnit\n"},
        {"empty file", bytes_t{}, 8, 0, ""},
        {"element size with no records", make_file("FLD1", {}, 36), 32, 0, ""},
        {"record size 0", make_file("FLD0", {1}, 8), 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Empties the log before each case; otherwise the lines of earlier cases would be compared
        // again.
        platform::fake::Files().WriteFile(get_log_path(), "");
        fld_table_t t = load(c.file, c.record_size);
        EXPECT_EQ(t.count(), c.count) << c.what;
        EXPECT_EQ(Log(), c.log) << c.what;
        // Reading id 1 from the first record shows that the 8-byte or 16-byte header was skipped
        // correctly.
        if (c.count) {
            EXPECT_EQ(fld_table_t::id_of(t.record(0)), 1) << c.what;
        }
    }
}

TEST_F(FldTable, RawTablesCountWholeRecords) {
    bytes_t raw(100, 0);
    // With checking off there is no header: 100 bytes hold 8 records of 12, and the last 4 bytes
    // are left over.
    fld_table_t t = load(raw, 12, false);
    EXPECT_EQ(t.count(), 8u);
    EXPECT_EQ(t.begin(), static_cast<const uint8_t*>(t.buffer()));
    EXPECT_EQ(Log(), "");
}

TEST_F(FldTable, CheckAloneReportsTheFirstRecordAndCount) {
    bytes_t file = make_file("FLD1", {4, 5, 6}, 12);
    fld_check_result_t r = check_fld_table(file.data(), file.data() + file.size(), "t", 12);
    EXPECT_EQ(r.first, file.data() + 16);
    EXPECT_EQ(r.count, 3);
}

TEST_F(FldTable, SearchByIdFindsEqualRanges) {
    // The ids are in rising signed order, with -5 first, as the search by id relies on it.
    fld_table_t t = load(make_file("FLD0", {-5, 1, 3, 3, 3, 7, 100}, 12), 12);
    ASSERT_EQ(t.count(), 7u);
    // An absent id gives an empty range at the place it would take: 2 falls before the first 3, at
    // index 2, and 101 lands at 7, the end.
    struct Case {
        int32_t id;
        size_t first, n;
    } cases[] = {{-5, 0, 1}, {3, 2, 3}, {7, 5, 1}, {100, 6, 1}, {2, 2, 0}, {-6, 0, 0}, {101, 7, 0}};
    for (const Case& c : cases) {
        auto [first, last] = t.equal_range(c.id);
        // The pointers count bytes, so dividing by the record size of 12 gives an index.
        EXPECT_EQ(size_t(first - t.begin()) / 12, c.first) << c.id;
        EXPECT_EQ(size_t(last - first) / 12, c.n) << c.id;
        EXPECT_EQ(t.find(c.id) != nullptr, c.n > 0) << c.id;
    }
    fld_table_t empty;
    EXPECT_EQ(empty.find(1), nullptr);
    fld_table_t moved = std::move(t);
    EXPECT_EQ(fld_table_t::id_of(moved.find(7)), 7);
    EXPECT_TRUE(t.empty());
}

}  // namespace
