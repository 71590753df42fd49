/*
 * Checks the base of the Win32 layer from pure helpers up to file and time calls. The rectangle,
 * result name, text and path cases call their functions directly and need no platform. The
 * fixture-based cases run the ordinary API calls on in-memory files and a virtual clock, while the
 * last case sends the same file calls to the real disk under a scratch folder. Failures are read
 * from GetLastError straight after the failing call, because a later call may replace the code.
 */
#include <gtest/gtest.h>

#include "platform/win32/fake/memory_files.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/real/native_path.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

TEST(Rect, PointsOnTheRightAndBottomEdgesAreOutside) {
    RECT rc{10, 20, 30, 40};
    EXPECT_TRUE(PtInRect(&rc, POINT{10, 20}));
    EXPECT_TRUE(PtInRect(&rc, POINT{29, 39}));
    EXPECT_FALSE(PtInRect(&rc, POINT{30, 39}));
    EXPECT_FALSE(PtInRect(&rc, POINT{29, 40}));
    RECT a{0, 0, 10, 10}, b{5, 5, 20, 20}, out{};
    EXPECT_TRUE(IntersectRect(&out, &a, &b));
    const RECT expected{5, 5, 10, 10};
    EXPECT_TRUE(EqualRect(&out, &expected));
    // This rectangle starts at x = 10, where the first one ends. Right edges are exclusive, so
    // they share no point, and the earlier result in the output must be emptied too.
    RECT c{10, 0, 20, 10};
    EXPECT_FALSE(IntersectRect(&out, &a, &c));
    EXPECT_TRUE(IsRectEmpty(&out));
}

TEST(Results, NamesKnownCodesAndFormatsOthers) {
    EXPECT_STREQ(ResultName(E_FAIL), "E_FAIL");
    // A code no family names (the Direct3D tests in this program register theirs).
    EXPECT_STREQ(ResultName(HRESULT(0x8876FFF0u)), "0x8876FFF0");
    // The hexadecimal check has to come before this registration, since the same code has a name
    // afterwards.
    RegisterResultNames({{HRESULT(0x8876FFF0u), "TEST_RESULT"}});
    EXPECT_STREQ(ResultName(HRESULT(0x8876FFF0u)), "TEST_RESULT");
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    // The failure bit 0x80000000, facility 7 shifted left by 16 and error 2 add up to 0x80070002.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), HRESULT(0x80070002u));
}

TEST(Text, Cp932RoundTripAndSubstitution) {
    const std::string cp932 = "\x83\x65\x83\x58\x83\x67 abc \\";  // "テスト abc \"
    std::string utf8 = win::text::Cp932ToUtf8(cp932);
    EXPECT_EQ(utf8, "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 abc \\");
    bool exact = false;
    EXPECT_EQ(win::text::Utf8ToCp932(utf8, &exact), cp932);
    EXPECT_TRUE(exact);
    // A character outside CP932 becomes '?'; an invalid trail byte consumes only the lead.
    EXPECT_EQ(win::text::Utf8ToCp932("a\xF0\x9F\x98\x80" "b", &exact), "a?b");
    EXPECT_FALSE(exact);
    // A space cannot be a trail byte, so 0x83 alone turns into the substitute U+30FB and the space
    // survives. A lead byte at the very end gives the same substitute.
    EXPECT_EQ(win::text::Cp932ToUtf8("\x83 A"), "\xE3\x83\xBB A");
    EXPECT_EQ(win::text::Cp932ToUtf8("x\x81"), "x\xE3\x83\xBB");
}

TEST(NativePath, KeepsTrailBytesThatLookLikeBackslashes) {
    std::string native;
    // "表" is 0x95 0x5C in CP932: its trail byte must not become '/'.
    ASSERT_TRUE(win::backend::NativePath("\\data\\\x95\x5C.txt", &native));
    EXPECT_EQ(native, "/data/\xE8\xA1\xA8.txt");
    // The way back drops the trailing slash and yields 0x5C both as separator and as trail byte.
    EXPECT_EQ(win::backend::EngineFromNative("/data/\xE8\xA1\xA8/"), "\\data\\\x95\x5C");
    EXPECT_FALSE(win::backend::NativePath(std::string(300, 'a'), &native));
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

class FakeFiles : public testsupport::FakePlatformTest {};

TEST_F(FakeFiles, CreateWriteReadAndErrors) {
    HANDLE h = CreateFileA("\\game\\Data\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    ASSERT_TRUE(CreateDirectoryA("\\game\\Data", nullptr));
    // Names that differ only in case mean the same folder, so this is a duplicate.
    EXPECT_FALSE(CreateDirectoryA("\\game\\data", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    h = CreateFileA("\\game\\Data\\a.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "hello", 5, &n, nullptr));
    EXPECT_EQ(n, 5u);
    CloseHandle(h);
    h = CreateFileA("\\GAME\\data\\A.TXT", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 5u);
    char buf[8] = {};
    // Asking for 8 bytes of a 5-byte file succeeds with a short count, so the text is built from
    // n.
    ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
    EXPECT_EQ(std::string(buf, n), "hello");
    CloseHandle(h);
    // Here the folder exists and only the file is missing, hence a different error from the first
    // open.
    EXPECT_EQ(CreateFileA("\\game\\data\\b.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA("\\game\\data"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(DeleteFileA("\\game\\data\\a.txt"));
    EXPECT_FALSE(platform::fake::Files().Exists("\\game\\data\\a.txt"));
}

TEST_F(FakeFiles, VirtualClockDrivesTheTimeFunctions) {
    LARGE_INTEGER a{}, b{};
    QueryPerformanceCounter(&a);
    Sleep(5);
    QueryPerformanceCounter(&b);
    // Sleep moves the virtual clock by exactly 5 ms, and the counter ticks in nanoseconds:
    // 5,000,000.
    EXPECT_EQ(b.QuadPart - a.QuadPart, 5000000);
    platform::fake::Clock().SetUtcOffset(330, 330);
    TIME_ZONE_INFORMATION tz{};
    ASSERT_NE(GetTimeZoneInformation(&tz), TIME_ZONE_ID_INVALID);
    // Bias is what is added to local time to get UTC, so 330 minutes east gives -330, and midnight
    // UTC reads as 05:30 local.
    EXPECT_EQ(tz.Bias, -330);
    SYSTEMTIME st{};
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2026);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wHour, 0);
    GetLocalTime(&st);
    EXPECT_EQ(st.wHour, 5);
    EXPECT_EQ(st.wMinute, 30);
}

TEST(RealFiles, WriteReadAndRootsFromTheEnvironment) {
    testsupport::ScratchDir dir;
    std::string docs = win::backend::real_files().RootFolder(win::backend::Root::Documents);
    EXPECT_EQ(docs, win::backend::EngineFromNative(dir.path() + "/data"));
    std::string path = docs + "\\out.bin";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    WriteFile(h, "abc", 3, &n, nullptr);
    CloseHandle(h);
    EXPECT_EQ(dir.Read("data/out.bin"), "abc");
    // CREATE_NEW refuses an existing file instead of emptying it.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(CreateFileA((docs + "\\no\\x").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
