/*
 * Checks how stored key bindings become key codes and how actions map to pad buttons. The first
 * fixture replaces the settings store with a lambda over a string, so that the tests control the
 * stored bytes and count the reads; the second one goes through the real settings functions. The
 * decoded table is kept after the first successful read, so a test that changes the stored value
 * must call reset before it can see the change.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "foundation/system/key_config.h"
#include "foundation/system/settings.h"
#include "platform/dinput/input_system.h"
#include "platform/win32/rawinput.h"
#include "platform/win32/registry.h"
#include "tests/support/fake_platform.h"

namespace {

namespace kc = foundation::key_config_detail;

// Writes each code as four bytes, lowest first, so 0x1C becomes 1C 00 00 00. Twelve codes make 48
// bytes, the largest table that is accepted.
std::string Table(std::vector<uint32_t> codes) {
    std::string bytes;
    for (uint32_t c : codes)
        for (int i = 0; i < 4; ++i) bytes.push_back(char((c >> (8 * i)) & 0xFF));
    return bytes;
}

// A stored value as the settings store hands it out: a value longer than the
// buffer is not read.
class KeyConfig : public ::testing::Test {
protected:
    void SetUp() override {
        kc::reset();
        // The lambda holds a pointer to this fixture, so TearDown has to remove the reader before
        // the object goes away.
        kc::set_reader([this](void* dest, uint32_t max, uint32_t* size) {
            ++reads;
            *size = 0;
            // Either refusal leaves the size at 0 and copies nothing, so the caller never gets
            // part of a value that is too long.
            if (!stored || stored->size() > max) return false;
            std::memcpy(dest, stored->data(), stored->size());
            *size = uint32_t(stored->size());
            return true;
        });
    }
    void TearDown() override {
        kc::set_reader(nullptr);
        kc::reset();
    }
    void Store(const std::string& bytes) { stored = bytes; }

    std::optional<std::string> stored;
    int reads = 0;
};

TEST_F(KeyConfig, WithoutAStoredValueEveryActionHasNoKeyAndTheStoreIsAskedAgain) {
    for (int a = 0; a < kKeyActionCount; ++a) EXPECT_EQ(get_key_of_action(a), 0u) << a;
    // A failed read is not remembered: each lookup asked the store once, which is why the value
    // stored next is found without a reset.
    EXPECT_EQ(reads, kKeyActionCount);
    Store(Table({0x1C}));
    EXPECT_EQ(get_key_of_action(0), 0x1Cu);  // found on a later call
}

TEST_F(KeyConfig, ShortValuesFillTheFirstEntriesAndLongOnesAreNotUsed) {
    // The six-byte case ends in the middle of the second entry. Its bytes C8 00 are the low half
    // and the missing high half counts as zero, giving 0xC8. Thirteen codes are 52 bytes, and then
    // even the first twelve are not used.
    struct Case {
        std::string stored;
        std::vector<uint32_t> expected;  // actions 0..11
    } cases[] = {
        {Table({0x2C, 0x2D}), {0x2C, 0x2D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {Table({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {Table({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // 52 bytes
        {std::string("\x39\x00\x00\x00\xC8\x00", 6), {0x39, 0xC8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {std::string(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Without this the table decoded for the previous case would answer for the next one.
        kc::reset();
        Store(c.stored);
        for (int a = 0; a < kKeyActionCount; ++a)
            EXPECT_EQ(get_key_of_action(a), c.expected[size_t(a)]) << c.stored.size() << " bytes, action " << a;
    }
}

TEST_F(KeyConfig, CodesBeyondTheKeyboardStateMeanNoKey) {
    // Codes index a keyboard state of 256 bytes, so 0xFF is the last one allowed. 0x1C0 gives 0
    // rather than 0xC0, which shows that large codes are dropped and not cut to their low byte.
    Store(Table({0xFF, 0x100, 0xFFFFFFFFu, 0x1C0, 0x9C}));
    EXPECT_EQ(get_key_of_action(0), 0xFFu);
    EXPECT_EQ(get_key_of_action(1), 0u);
    EXPECT_EQ(get_key_of_action(2), 0u);
    EXPECT_EQ(get_key_of_action(3), 0u);
    EXPECT_EQ(get_key_of_action(4), 0x9Cu);
}

TEST_F(KeyConfig, TheStoredTableIsReadOnceForTheRun) {
    Store(Table({0x10, 0x11}));
    EXPECT_EQ(get_key_of_action(1), 0x11u);
    // The new value goes unseen, also for action 0, which had not been asked for before: the first
    // lookup kept the whole table.
    Store(Table({0x20, 0x21}));
    EXPECT_EQ(get_key_of_action(1), 0x11u);
    EXPECT_EQ(get_key_of_action(0), 0x10u);
    EXPECT_EQ(reads, 1);
}

TEST_F(KeyConfig, ActionsOutsideTheTablesHaveNoBinding) {
    Store(Table({5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(get_key_of_action(-1), 0u);
    EXPECT_EQ(get_key_of_action(12), 0u);
    // No button is -1 here and not 0 as for keys, because 0 is a real pad button.
    EXPECT_EQ(get_pad_button_of_action(-1), -1);
    EXPECT_EQ(get_pad_button_of_action(24), -1);
}

TEST(PadConfig, BuiltInTable) {
    // Actions 4 to 8 give buttons 0 to 4; the other actions have no button.
    const int32_t expected[kPadActionCount] = {-1, -1, -1, -1, 0,  1,  2,  3,  4,  -1, -1, -1,
                                               -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    for (int a = 0; a < kPadActionCount; ++a) EXPECT_EQ(get_pad_button_of_action(a), expected[a]) << a;
    EXPECT_EQ(get_pad_button_of_action(6), 2);
    EXPECT_EQ(get_pad_button_of_action(11), -1);
}

TEST(KeyTable, DecodeRejectsMoreThanTwelveEntries) {
    uint32_t table[kKeyActionCount];
    // 49 bytes is one more than twelve entries of four bytes.
    std::string big(49, '\x01');
    EXPECT_FALSE(kc::decode_key_table(big.data(), big.size(), table));
    std::string exact = Table({0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x200});
    ASSERT_TRUE(kc::decode_key_table(exact.data(), exact.size(), table));
    EXPECT_EQ(table[0], 0x1Cu);
    // 0x200 lies beyond the keyboard state, so the decoder itself turns it into 0 and still
    // accepts the table.
    EXPECT_EQ(table[11], 0u);
}

}  // namespace

namespace {

// The stored table read through the settings store.
class KeyConfigStore : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        // Without a replacement reader the lookups go to the settings store, which the tests below
        // write to.
        foundation::key_config_detail::set_reader(nullptr);
        foundation::key_config_detail::reset();
    }
    void TearDown() override {
        foundation::key_config_detail::reset();
        FakePlatformTest::TearDown();
    }
};

TEST_F(KeyConfigStore, ReadsKeyCustomOfSectionCustomWhateverItsType) {
    // This lookup finds nothing and must not be remembered, or the write below would have no
    // effect.
    EXPECT_EQ(get_key_of_action(0), 0u);
    std::string eight = Table({0x2C, 0x1C});
    // Binary codes are stored under a string type on purpose; the bytes are taken as they are,
    // zeros included.
    ASSERT_TRUE(write_setting("Custom", "KeyCustom", win::REG_SZ, eight.data(), win::DWORD(eight.size())));
    EXPECT_EQ(get_key_of_action(0), 0x2Cu);
    EXPECT_EQ(get_key_of_action(1), 0x1Cu);
    EXPECT_EQ(get_key_of_action(2), 0u);
}

TEST_F(KeyConfigStore, ALongValueIsNotUsed) {
    std::string long_value = Table({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    ASSERT_TRUE(write_setting("custom", "KeyCustom", win::REG_BINARY, long_value.data(), 52));
    for (int a = 0; a < kKeyActionCount; ++a) EXPECT_EQ(get_key_of_action(a), 0u);
}

TEST_F(KeyConfigStore, RepeatSettingsOfTheRealBackendComeFromMain) {
    EXPECT_EQ(win::backend::real_input_system().Info().keyboardDelay, 1);
    EXPECT_EQ(win::backend::real_input_system().Info().keyboardSpeed, 31);
    write_setting_dword("main", "KeyRepeatDelay", 3);
    // The delay changes at once, so Info reads the settings anew. The speed of 40 is not clamped
    // but ignored, which leaves it at 31.
    write_setting_dword("main", "KeyRepeatSpeed", 40);  // out of range: ignored
    EXPECT_EQ(win::backend::real_input_system().Info().keyboardDelay, 3);
    EXPECT_EQ(win::backend::real_input_system().Info().keyboardSpeed, 31);
}

}  // namespace
