// Local file times, the date and time texts of the user's locale, and file attributes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

class DateFormat : public testsupport::FakePlatformTest {};

TEST_F(DateFormat, LocalFileTimeAndTexts) {
    platform::fake::Clock().SetUtcOffset(540, 540);
    SYSTEMTIME st{};
    st.wYear = 2023, st.wMonth = 12, st.wDay = 31, st.wHour = 20, st.wMinute = 7, st.wSecond = 9;
    FILETIME utc{}, local{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &utc));
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    SYSTEMTIME l{};
    ASSERT_TRUE(FileTimeToSystemTime(&local, &l));
    EXPECT_EQ(l.wYear, 2024);
    EXPECT_EQ(l.wMonth, 1);
    EXPECT_EQ(l.wDay, 1);
    EXPECT_EQ(l.wHour, 5);
    char date[16], time[16];
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &l, nullptr, date, sizeof date), 11);
    EXPECT_STREQ(date, "2024/01/01");
    EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &l, nullptr, time, sizeof time), 8);
    EXPECT_STREQ(time, "5:07:09");
    // Size 0 asks for the size; too small a buffer fails.
    EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &l, nullptr, nullptr, 0), 11);
    EXPECT_EQ(GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &l, nullptr, time, 4), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(DateFormat, TheFirstFileTimeIsTheYear1601AndConvertsWithoutOverflow) {
    // An unused save slot's time is a zero FILETIME: 1601-01-01 00:00:00 UTC,
    // 11,644,473,600 seconds before 1970, further back than nanoseconds since
    // 1970 reach in 64 bits.
    const FILETIME zero{};
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToSystemTime(&zero, &st));
    EXPECT_EQ(st.wYear, 1601);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    EXPECT_EQ(st.wHour, 0);
    EXPECT_EQ(UnixNsFromFileTime(zero), std::numeric_limits<int64_t>::min());
    // Nine hours east: 09:00 the same day; west of UTC it stays at the first FILETIME.
    platform::fake::Clock().SetUtcOffset(540, 540);
    FILETIME local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&zero, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(st.wYear, 1601);
    EXPECT_EQ(st.wHour, 9);
    platform::fake::Clock().SetUtcOffset(-300, -300);
    ASSERT_TRUE(FileTimeToLocalFileTime(&zero, &local));
    EXPECT_EQ(local.dwLowDateTime, 0u);
    EXPECT_EQ(local.dwHighDateTime, 0u);
    // A time after 1970 keeps its nanoseconds.
    const FILETIME later = FileTimeFromUnixNs(1500000000LL * 1000000000LL + 123456700);
    EXPECT_EQ(UnixNsFromFileTime(later), 1500000000LL * 1000000000LL + 123456700);
}

TEST_F(DateFormat, AttributesOfExistingFilesOnly) {
    platform::fake::Files().WriteFile("\\tmp\\a.txt", "a");
    EXPECT_TRUE(SetFileAttributesA("\\tmp\\a.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_FALSE(SetFileAttributesA("\\tmp\\missing.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(SetFileAttributesA(nullptr, 0));
}

}  // namespace
