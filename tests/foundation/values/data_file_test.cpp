/*
 * Checks how the bytes of a data file become a value tree that owns them, and how files are found
 * by name. The first fixture hands heap copies straight to decode_value_tree and counts releases
 * through counting_free, so that a leak or a double free shows up as a wrong g_frees. The second
 * writes files into the fake file system and loads them with load_value_tree and load_fld_table.
 * Both compare what was logged through the log capture they inherit.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "foundation/values/data_file.h"
#include "foundation/values/fld_table.h"
#include "foundation/values/logstream.h"
#include "tests/foundation/values/log_capture.h"

namespace {

using namespace ronsel;

// Shared by the tests of the DataFile fixture, whose SetUp puts it back to 0; a test's expected
// counts start from there.
int g_frees = 0;
void counting_free(void* p) {
    ++g_frees;
    std::free(p);
}

// The result comes from malloc because counting_free ends in std::free. Four zero bytes follow the
// data and are not part of the size passed on; they also keep the request above zero for an empty
// list, which must give a non-null pointer to differ from a missing file.
void* copy_bytes(std::initializer_list<uint8_t> b) {
    void* p = std::malloc(b.size() + 4);
    if (b.size()) std::memcpy(p, b.begin(), b.size());
    std::memset(static_cast<uint8_t*>(p) + b.size(), 0, 4);
    return p;
}

class DataFile : public valuestest::LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        g_frees = 0;
    }
};

TEST_F(DataFile, DecodesAndReleasesTheTreeWithItsBytes) {
    // The fields are the name, whether keys are made lower case, and whether the file is required.
    load_request_t req{"btConfig", false, false};
    {
        loaded_tree_t t = decode_value_tree(req, copy_bytes({0x08, 0x14, 0x01, 0x80}), 4, counting_free);
        EXPECT_EQ(t.root.dump_text(), "[1]");
        // The move takes the buffer away from t, leaving it null, so only moved has anything to
        // free.
        loaded_tree_t moved = std::move(t);
        EXPECT_EQ(t.buffer, nullptr);
        EXPECT_EQ(moved.root.at(0).as_int32(), std::make_pair(1, true));
        // An early release frees the bytes and empties the root; the count is still 1 after the
        // scope ends, so neither destructor frees again.
        moved.release();
        EXPECT_EQ(g_frees, 1);
        EXPECT_TRUE(moved.root.is_empty());
    }
    EXPECT_EQ(g_frees, 1);
}

TEST_F(DataFile, MissingEmptyAndScalarFiles) {
    load_request_t plain{"btConfig", false, false};
    load_request_t required{"btConfig", false, true};

    // A null pointer stands for a file that was not found: an empty tree if it is optional, a
    // throw if it is required.
    loaded_tree_t missing = decode_value_tree(plain, nullptr, 0, counting_free);
    EXPECT_TRUE(missing.root.is_empty());
    EXPECT_EQ(missing.buffer, nullptr);
    try {
        decode_value_tree(required, nullptr, 0, counting_free);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "can't load. btConfig");
    }

    // A file of zero bytes: empty root, the buffer is still handed back and freed.
    {
        loaded_tree_t empty = decode_value_tree(plain, copy_bytes({}), 0, counting_free);
        EXPECT_TRUE(empty.root.is_empty());
        EXPECT_NE(empty.buffer, nullptr);
    }
    EXPECT_EQ(g_frees, 1);
    EXPECT_THROW(decode_value_tree(required, copy_bytes({}), 0, counting_free), std::runtime_error);
    EXPECT_EQ(g_frees, 2);  // a throw frees the bytes too

    // A lone number decodes but is no tree, so the root is left empty. When the file is required
    // the message is "can't deserialize", which tells this case from "can't load".
    loaded_tree_t scalar = decode_value_tree(plain, copy_bytes({0x14, 0x05}), 2, counting_free);
    EXPECT_TRUE(scalar.root.is_empty());
    try {
        decode_value_tree(required, copy_bytes({0x14, 0x05}), 2, counting_free);
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "can't deserialize. btConfig");
    }
    // A truncated payload is an undecodable file as well.
    EXPECT_THROW(decode_value_tree(required, copy_bytes({0x08, 0x17, 0x09, 'a'}), 4, counting_free),
                 std::runtime_error);
}

TEST_F(DataFile, LowerCaseKeysReachTheDecoder) {
    load_request_t req{"x", true, false};
    // The key byte 41 is an upper-case A; with the second field true it is looked up as "a".
    loaded_tree_t t = decode_value_tree(req, copy_bytes({0x09, 0x17, 0x01, 0x41, 0x01, 0x80}), 6, counting_free);
    EXPECT_TRUE(t.root["a"].is_null());
}

TEST_F(DataFile, ErrorLinesAndIndexTags) {
    report_deserialize_error("btConfig", std::runtime_error("x"));
    EXPECT_EQ(Log(), "rlib\\rdlDeserialize(81): error: deserialize. x \"btConfig\"\n");
    try {
        rethrow_with_index(3, std::runtime_error("not array"));
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "3:not array");
    }
}

TEST_F(DataFile, LogStreamHandsOverOneTextPerFlush) {
    logstream& out = logstream::instance();
    out << "x(1): error: y" << "\r\n";
    EXPECT_EQ(Log(), "");  // nothing before the flush
    out.flush();
    EXPECT_EQ(Log(), "x(1): error: y\n");
    out.flush();  // nothing written: no hand-over
    out << 'a' << '\0' << 'b' << "\r\n" << std::flush;  // a zero character is dropped
    EXPECT_EQ(Log(), "x(1): error: y\nab\n");
    set_logging_enabled(0);
    // Text flushed while logging is off does not turn up in the log once logging is on again.
    out << "hidden\r\n" << std::flush;
    set_logging_enabled(1);
    EXPECT_EQ(Log(), "x(1): error: y\nab\n");
}

}  // namespace

// ---- loading by name through the data path key ----

namespace {

class DataFileByName : public valuestest::LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        CreateDirectoryA("\\game\\data", nullptr);
    }
    // The name carries its .dat extension here, while load requests leave it out.
    void Put(const char* name, const std::string& bytes) {
        platform::fake::Files().WriteFile(std::string("\\game\\data\\") + name, bytes);
    }
};

TEST_F(DataFileByName, LoadsTheTreeOfANamedFile) {
    Put("btConfig.dat", std::string("\x08\x14\x01\x17\x01x\x80", 7));
    ronsel::loaded_tree_t t = ronsel::load_value_tree({"btConfig", false, false});
    EXPECT_EQ(t.root.dump_text(), "[1,\"x\"]");
    EXPECT_EQ(t.size, 7u);
    t.release();
    EXPECT_EQ(t.buffer, nullptr);
}

// A file a game may go without: a missing one gives an empty tree and is
// said once in the run, as information, with what the game is without it;
// one that is there loads as any other.
TEST_F(DataFileByName, AnOptionalFileMissingIsToldOnceAsInformation) {
    for (int i = 0; i < 3; ++i) {
        ronsel::loaded_tree_t t = ronsel::load_value_tree({"btNone", false, false, "nothing moves"});
        EXPECT_TRUE(t.root.is_empty());
        EXPECT_EQ(t.buffer, nullptr);
    }
    EXPECT_EQ(Log(), "data: information: the game has no table \"btNone\" (it is optional); nothing moves\n");
    Put("btSome.dat", std::string("\x08\x14\x01\x17\x01x\x80", 7));
    ronsel::loaded_tree_t t = ronsel::load_value_tree({"btSome", false, false, "nothing moves"});
    EXPECT_EQ(t.root.dump_text(), "[1,\"x\"]");
}

TEST_F(DataFileByName, MissingFiles) {
    ronsel::loaded_tree_t t = ronsel::load_value_tree({"btNone", false, false});
    EXPECT_TRUE(t.root.is_empty());
    EXPECT_EQ(t.buffer, nullptr);
    // Without the fourth request field, a missing optional file gets this message instead of the
    // information line.
    EXPECT_NE(Log().find("is not found."), std::string::npos) << Log();
    try {
        ronsel::load_value_tree({"btNone", false, true});
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "can't load. btNone");
    }
    Put("empty.dat", "");
    ronsel::loaded_tree_t e = ronsel::load_value_tree({"empty", false, false});
    EXPECT_TRUE(e.root.is_empty());
}

TEST_F(DataFileByName, LoadsAndSearchesATable) {
    std::string file = "FLD0";
    // The size field is 0x18, or 24: 8 header bytes and four 4-byte records that are nothing but
    // their ids, in rising order for the search.
    file += std::string("\x18\x00\x00\x00", 4);
    for (int32_t id : {2, 5, 9, 11}) file += std::string(reinterpret_cast<const char*>(&id), 4);
    Put("btRace.dat", file);
    ronsel::fld_table_t t = ronsel::load_fld_table("btRace", true, 4);
    ASSERT_EQ(t.count(), 4u);
    EXPECT_EQ(ronsel::fld_table_t::id_of(t.find(9)), 9);
    EXPECT_EQ(t.find(3), nullptr);
    ronsel::fld_table_t missing = ronsel::load_fld_table("btMissing", true, 4);
    EXPECT_TRUE(missing.empty());
}

}  // namespace
