// The settings functions on the in-memory store.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/system/settings.h"
#include "platform/win32/fake/memory_registry.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

// Registry path that section "main" resolves to under HKEY_CURRENT_USER. The tests use it to fill
// or inspect the store directly, so that a settings function is not checked only against another
// settings function.
constexpr const char* kMainKey = "Software\\Quellmoor\\orven4\\main";

class SettingsStoreTest : public testsupport::FakePlatformTest {
protected:
    platform::fake::MemoryRegistry& reg() { return platform::fake::Registry(); }
};

TEST_F(SettingsStoreTest, MissingValueLeavesDestinationAndSizeZero) {
    // Both start non-zero so the checks can tell the two outcomes apart: on a miss the destination
    // keeps its old bytes, while the size is overwritten with 0.
    DWORD dest = 0xDEADBEEF, size = 99;
    EXPECT_EQ(read_setting("main", "Nothing", &dest, 4, &size), 0);
    EXPECT_EQ(dest, 0xDEADBEEFu);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(read_setting_dword("main", "Nothing"), 0u);
    EXPECT_EQ(read_setting_dword_or("main", "Nothing", 42), 42u);
    // Starting at 5 shows that a failed query clears both results instead of leaving them alone.
    DWORD qsize = 5, qtype = 5;
    EXPECT_EQ(query_setting(HKEY_CURRENT_USER, "main", "Nothing", &qsize, &qtype), 0);
    EXPECT_EQ(qsize, 0u);
    EXPECT_EQ(qtype, 0u);
}

TEST_F(SettingsStoreTest, DwordRoundTripAndCaseInsensitiveSections) {
    ASSERT_EQ(write_setting_dword("main", "TextSpeed", 7), 1);
    // The fallback 8 differs from the stored 7, so a 7 here must come from the store.
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 7u);
    EXPECT_EQ(read_setting_dword("Main", "textspeed"), 7u);
    EXPECT_EQ(read_setting_dword("MAIN", "TEXTSPEED"), 7u);
    auto v = reg().Get(kMainKey, "TextSpeed");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, REG_DWORD);
    // The number is kept as its little-endian bytes, 07 00 00 00. The explicit length 4 is needed
    // because the string constructor would otherwise stop at the first zero byte.
    EXPECT_EQ(v->data, std::string("\x07\0\0\0", 4));
}

TEST_F(SettingsStoreTest, DwordReadsTakeStoredBytesOfAnyTypeUpToFour) {
    // The stored type plays no part in these reads, only the length does. Up to four bytes are
    // taken as a little-endian number with the missing high bytes zero: 01 02 gives 0x0201, and
    // "ab" with its terminator (61 62 00) gives 0x006261. Five or eight bytes give the fallback
    // 77.
    struct Case {
        DWORD type;
        std::string bytes;
        DWORD expect;
    } cases[] = {
        {REG_BINARY, std::string("\x01\x02", 2), 0x0201},
        {REG_SZ, std::string("ab\0", 3), 0x006261},
        {REG_BINARY, std::string("\x01\x02\x03\x04", 4), 0x04030201},
        {REG_BINARY, std::string("\x01\x02\x03\x04\x05", 5), 77},  // longer: treated as missing
        {REG_QWORD, std::string(8, '\x01'), 77},
    };
    for (const Case& c : cases) {
        // Each round replaces the same value directly in the store, so the read that follows must
        // also notice the replacement.
        reg().Put(kMainKey, "V", c.type, c.bytes);
        EXPECT_EQ(read_setting_dword_or("main", "V", 77), c.expect) << c.bytes.size();
    }
}

TEST_F(SettingsStoreTest, MaximumSizeLimitsReads) {
    std::string sixteen(16, '\x5A'), twenty(20, '\x33');
    reg().Put(kMainKey, "B16", REG_BINARY, sixteen);
    reg().Put(kMainKey, "B20", REG_BINARY, twenty);
    char buf[32] = {};
    DWORD size = 0;
    EXPECT_EQ(read_setting("main", "B16", buf, 16, &size), 1);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(std::string(buf, 16), sixteen);
    // The successful read above left 0x5A in the buffer. It has to be cleared, or the check that
    // nothing was copied could not hold.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(read_setting("main", "B20", buf, 16, &size), 0);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buf[0], 0) << "a value longer than the maximum must not be copied";
    // No maximum means a four-byte variable: nothing longer is written into it.
    DWORD small = 0;
    // A maximum of 0 acts as 4 here, so the 16-byte value is refused and the variable stays 0.
    EXPECT_EQ(read_setting("main", "B16", &small, 0, &size), 0);
    EXPECT_EQ(small, 0u);
}

TEST_F(SettingsStoreTest, StoreAgainstDefault) {
    // The value comes third and the default fourth. When they are equal and nothing is stored, the
    // answer is -1 and no value is created.
    EXPECT_EQ(store_setting_dword("main", "X", 5, 5), -1);
    EXPECT_FALSE(reg().Get(kMainKey, "X"));
    EXPECT_EQ(write_setting_dword("main", "X", 7), 1);
    // The value equals the default again, but a 7 is now stored. It must be overwritten with 5,
    // since skipping the write would leave the old 7 in force.
    EXPECT_EQ(store_setting_dword("main", "X", 5, 5), 1);
    EXPECT_EQ(read_setting_dword("main", "X"), 5u);
    EXPECT_EQ(store_setting_dword("main", "Y", 3, 5), 1);
    EXPECT_EQ(read_setting_dword("main", "Y"), 3u);
}

TEST_F(SettingsStoreTest, WriteIfChanged) {
    const char now[4] = {1, 2, 3, 4}, def[4] = {1, 2, 3, 4}, other[4] = {9, 9, 9, 9};
    // This call must come first, while H is still missing: equal data and default then write
    // nothing. Once H exists, the same arguments do write, as the third call shows.
    EXPECT_EQ(write_setting_if_changed("main", "H", REG_BINARY, now, 4, def, 4), -1);
    EXPECT_FALSE(reg().Get(kMainKey, "H"));
    EXPECT_EQ(write_setting_if_changed("main", "H", REG_BINARY, other, 4, def, 4), 1);
    EXPECT_EQ(write_setting_if_changed("main", "H", REG_BINARY, now, 4, def, 4), 1);  // exists: brought up to date
    EXPECT_EQ(reg().Get(kMainKey, "H")->data, std::string(now, 4));
    EXPECT_EQ(write_setting_if_changed("main", "Z", REG_BINARY, now, 0, def, 0), -1);  // two zero sizes
    // The three bytes match the start of the default, but 3 against 4 bytes already counts as a
    // difference, so Z is written.
    EXPECT_EQ(write_setting_if_changed("main", "Z", REG_BINARY, now, 3, def, 4), 1);   // sizes differ
}

TEST_F(SettingsStoreTest, SizesFromTypes) {
    // A size of 0 asks for the size to be worked out from the type: "abc" plus its terminator is
    // 4. Fixed-size types need no data pointer, binary data has no derivable length and gives 0,
    // and a non-zero size is returned as given.
    EXPECT_EQ(setting_data_size(REG_SZ, "abc", 0), 4u);
    EXPECT_EQ(setting_data_size(REG_DWORD, nullptr, 0), 4u);
    EXPECT_EQ(setting_data_size(REG_QWORD, nullptr, 0), 8u);
    // "ab" and "cd" take 3 bytes each with their terminators, and the closing zero of the list
    // makes 7.
    EXPECT_EQ(setting_data_size(REG_MULTI_SZ, "ab\0cd\0\0", 0), 7u);
    EXPECT_EQ(setting_data_size(REG_BINARY, "xyz", 0), 0u);
    EXPECT_EQ(setting_data_size(REG_SZ, "abc", 2), 2u);

    ASSERT_EQ(write_setting("main", "Name", REG_SZ, "text", 0), 1);
    EXPECT_EQ(reg().Get(kMainKey, "Name")->data, std::string("text\0", 5));
    // Binary with size 0 stores an empty value, not three bytes. It still exists, so the query
    // below succeeds with size 0.
    ASSERT_EQ(write_setting("main", "Empty", REG_BINARY, "xyz", 0), 1);
    EXPECT_EQ(reg().Get(kMainKey, "Empty")->data, "");
    DWORD size = 1, type = 0;
    EXPECT_EQ(query_setting(HKEY_CURRENT_USER, "main", "Empty", &size, &type), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, REG_BINARY);
}

TEST_F(SettingsStoreTest, MakerWideKey) {
    float f = 0.3f;
    // The float's four bytes are stored unconverted under a DWORD type, which is why 0.3f can be
    // compared for exact equality after reading it back.
    ASSERT_EQ(write_setting_raw(SETTINGS_ROOT_COMMON, "v1_font", "Gabriola", REG_DWORD, &f, 4), 1);
    EXPECT_TRUE(reg().Get("Software\\Quellmoor\\Common\\v1_font", "Gabriola"));
    EXPECT_FALSE(reg().Get("Software\\Quellmoor\\orven4\\v1_font", "Gabriola"));
    float back = 0;
    DWORD size = 0;
    EXPECT_EQ(read_setting_raw(SETTINGS_ROOT_COMMON, "v1_font", "Gabriola", &back, 4, &size), 1);
    EXPECT_EQ(back, 0.3f);
    // The same section and name without the common root are looked up under the product key, where
    // nothing was written.
    EXPECT_EQ(read_setting("v1_font", "Gabriola", &back, 4, &size), 0);
}

TEST_F(SettingsStoreTest, NullAndEmptySectionAddressTheProductKey) {
    // Written with a null section and read with an empty one: both mean the product key itself,
    // with no sub-key.
    ASSERT_EQ(write_setting_dword(nullptr, "Top", 3), 1);
    EXPECT_EQ(read_setting_dword("", "Top"), 3u);
    EXPECT_TRUE(reg().Get("Software\\Quellmoor\\orven4", "Top"));
}

TEST_F(SettingsStoreTest, Deletes) {
    // Deleting reports 1 whenever the value is absent afterwards, even if the section, key or
    // value was never there.
    EXPECT_EQ(delete_setting("nosuchsection", "X"), 1);
    EXPECT_EQ(delete_setting("main", "X"), 1);  // key missing
    write_setting_dword("main", "Y", 1);
    EXPECT_EQ(delete_setting("main", "X"), 1);  // key there, value missing
    EXPECT_EQ(delete_setting("Main", "y"), 1);
    EXPECT_FALSE(reg().Get(kMainKey, "Y"));
    // The value must exist again before writes start to fail, because deleting a missing one
    // reports 1 and would hide the failure.
    write_setting_dword("main", "Y", 1);
    reg().FailWrites();
    EXPECT_EQ(delete_setting("main", "Y"), 0);
}

TEST_F(SettingsStoreTest, FailingWritesReportFailure) {
    reg().FailWrites(ERROR_DISK_FULL);
    EXPECT_EQ(write_setting_dword("main", "A", 1), 0);
    // Value 2 differs from default 1, so a write is really attempted; an equal pair would answer
    // -1 without one.
    EXPECT_EQ(store_setting_dword("main", "A", 2, 1), 0);
    reg().FailWrites(0);
    EXPECT_EQ(write_setting_dword("main", "A", 1), 1);
}

TEST_F(SettingsStoreTest, RegistrySurfaceSizeQueryAndMoreData) {
    HKEY key = nullptr;
    DWORD disp = 0;
    // The doubled and the trailing backslash are deliberate: the path must still name the same key
    // that is later deleted as "orven4\MAIN".
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\\\Quellmoor\\orven4\\main\\", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, &disp),
              LONG(ERROR_SUCCESS));
    EXPECT_EQ(disp, REG_CREATED_NEW_KEY);
    const BYTE data[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(RegSetValueExA(key, "Six", 0, REG_BINARY, data, 6), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegSetValueExA(key, "bad\"name", 0, REG_BINARY, data, 6), LONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegSetValueExA(key, "bad\nname", 0, REG_BINARY, data, 6), LONG(ERROR_INVALID_PARAMETER));
    DWORD size = 0, type = 0;
    // A null data pointer asks only for size and type.
    EXPECT_EQ(RegQueryValueExA(key, "six", nullptr, &type, nullptr, &size), LONG(ERROR_SUCCESS));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_BINARY);
    BYTE small[4] = {};
    // The size goes in as the buffer's capacity and comes out as the size needed, so it is set
    // again before the call. With room for 4 of 6 bytes the call reports 6 and leaves the buffer
    // untouched.
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Six", nullptr, &type, small, &size), LONG(ERROR_MORE_DATA));
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(small[0], 0);
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), LONG(ERROR_FILE_NOT_FOUND));
    DWORD values = 0, sub_keys = 7, longest = 7;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, &values, &longest, nullptr,
                               nullptr, nullptr),
              LONG(ERROR_SUCCESS));
    // Only "Six" counts; the two refused names left nothing behind.
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(sub_keys, 0u) << "what is not counted answers 0";
    EXPECT_EQ(longest, 0u);
    EXPECT_EQ(RegDeleteValueA(key, "Missing"), LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegCloseKey(key), LONG(ERROR_SUCCESS));

    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\quellmoor", 0, KEY_ALL_ACCESS, &parent),
              LONG(ERROR_SUCCESS));
    // A key with sub-keys cannot be deleted, so "main" has to go before its parent could.
    EXPECT_EQ(RegDeleteKeyA(parent, "orven4"), LONG(ERROR_ACCESS_DENIED));  // has a sub-key
    EXPECT_EQ(RegDeleteKeyA(parent, "orven4\\MAIN"), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegCloseKey(parent), LONG(ERROR_SUCCESS));
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kMainKey, 0, KEY_READ, &key), LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), LONG(ERROR_FILE_NOT_FOUND));
}

}  // namespace

namespace {

// Settings asked for again and again (every frame, every character typed)
// are read from the store once; each way the store can change makes the next
// read go to it again and see the new value.
TEST_F(SettingsStoreTest, ValuesAreReadOnceUntilTheStoreChanges) {
    ASSERT_EQ(write_setting_dword("main", "TextSpeed", 7), 1);
    // This read brings the value in before the counter is sampled, so the hundred reads below must
    // add nothing to it.
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 7u);
    const int reads = reg().reads();
    for (int frame = 0; frame < 100; ++frame) ASSERT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 7u);
    EXPECT_EQ(reg().reads(), reads) << "kept, not read again";

    // Each row changes the store by a different route and gives the value the next read must
    // return. The rows run in order on the same store. The fallback 8 is never stored, so an
    // expected 8 means the value is missing.
    struct Change {
        const char* how;
        void (*change)(platform::fake::MemoryRegistry&);
        DWORD expect;
    } changes[] = {
        {"settings write", [](platform::fake::MemoryRegistry&) { write_setting_dword("main", "TextSpeed", 3); }, 3},
        {"store filled behind the functions",
         [](platform::fake::MemoryRegistry& r) { r.PutDword(kMainKey, "TextSpeed", 11); }, 11},
        {"registry call",
         [](platform::fake::MemoryRegistry&) {
             HKEY key = nullptr;
             ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kMainKey, 0, KEY_WRITE, &key), LONG(ERROR_SUCCESS));
             const BYTE five[4] = {5, 0, 0, 0};
             ASSERT_EQ(RegSetValueExA(key, "TextSpeed", 0, REG_DWORD, five, 4), LONG(ERROR_SUCCESS));
             RegCloseKey(key);
         },
         5},
        {"delete", [](platform::fake::MemoryRegistry&) { delete_setting("main", "TextSpeed"); }, 8},
        {"store emptied", [](platform::fake::MemoryRegistry& r) {
             // The row before deleted the value, so it is put back and read once. Otherwise the 8
             // after clearing would prove nothing, as no value would have been there to forget.
             r.PutDword(kMainKey, "TextSpeed", 2);
             EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 2u);
             r.Clear();
         }, 8},
    };
    for (const Change& c : changes) {
        c.change(reg());
        EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), c.expect) << c.how;
        DWORD raw = 0, size = 0;
        // The raw read and the size query must agree with the number read about whether the value
        // exists.
        EXPECT_EQ(read_setting("main", "TextSpeed", &raw, 4, &size), c.expect == 8 ? 0 : 1) << c.how;
        EXPECT_EQ(query_setting(HKEY_CURRENT_USER, "main", "TextSpeed", &size, nullptr), c.expect == 8 ? 0 : 1)
            << c.how;
    }
}

TEST_F(SettingsStoreTest, AnotherStoreInstalledIsReadAfresh) {
    ASSERT_EQ(write_setting_dword("main", "MsgAutoUnit", 60), 1);
    EXPECT_EQ(read_setting_dword_or("main", "MsgAutoUnit", 1), 60u);
    platform::fake::MemoryRegistry other;
    other.PutDword(kMainKey, "MsgAutoUnit", 90);
    win::backend::set_registry(&other);
    EXPECT_EQ(read_setting_dword_or("main", "MsgAutoUnit", 1), 90u);
    // The fixture's store is put back before the local one goes out of scope. Reading 60 again
    // shows that the 90 was not carried over.
    win::backend::set_registry(&reg());
    EXPECT_EQ(read_setting_dword_or("main", "MsgAutoUnit", 1), 60u);
}

}  // namespace
