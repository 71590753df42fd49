// The win32 file surface over both backends: find-first, temporary names,
// replace, copy, folders, module and folder paths, case-insensitive names and
// the fake's scripted faults.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "foundation/files/file_io.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/real/native_path.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

using platform::fake::MemoryFiles;

// Collects the names in the order the backend gives them. When FindFirstFileA fails, the list
// comes back empty and no other win32 call follows, so a caller can still read the reason with
// GetLastError.
std::vector<std::string> Find(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    // Read before FindClose, because a later call may replace the thread's last error. It tells a
    // listing that ran to its end from one that broke off.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
}

// Puts a comma before a name once the string holds something: {"a", "b"} gives "a,b" and an empty
// list gives "". One string comparison then covers the names, their number and their order.
std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (auto& x : v) s += (s.empty() ? "" : ",") + x;
    return s;
}

TEST(FileNamePattern, WildcardsCaseAndNamesWithoutDot) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.pak", "game01.PAK", true},   {"*.pak", "game01.pak.bak", false}, {"game??.pak", "game01.pak", true},
        {"game??.pak", "game1.pak", false}, {"*.*", "readme", true},         {"readme.", "README", true},
        {"readme", "readme", true},      {"*", "", true},                     {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYc d", false},     {"??", "\x95\x5C", true},            {"?", "\x95\x5C", false},
        {"*.dat", "bt.DAT", true},       {"bt*.DAT", "bttext.dat", true},     {"*a", "bbb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchFileNamePattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

class FakeFileSurface : public testsupport::FakePlatformTest {
protected:
    // The store behind the fake win32 calls. Tests put files and faults in here, act through the
    // win32 functions, and look here again for the result.
    MemoryFiles& fs() { return platform::fake::Files(); }
};

TEST_F(FakeFileSurface, FindFirstListsMatchesInByteOrderWithTheirStoredSpelling) {
    fs().WriteFile("\\game\\game02.pak", "b");
    fs().WriteFile("\\game\\Game01.PAK", "a");
    fs().WriteFile("\\game\\readme", "r");
    fs().WriteFile("\\game\\data\\x.dat", "x");
    EXPECT_EQ(Join(Find("\\game\\*.pak")), "Game01.PAK,game02.pak");
    // Case is ignored for matching but counts for sorting: 'G' (0x47) comes before 'd' (0x64) and
    // 'g' (0x67), so Game01.PAK precedes data and game02.pak. The folder data is listed itself,
    // while x.dat inside it is not.
    EXPECT_EQ(Join(Find("\\GAME\\*.*")), "Game01.PAK,data,game02.pak,readme");
    EXPECT_EQ(Join(Find("\\game\\README")), "readme");
    // No "." or ".." entries appear in the listing of a folder.
    EXPECT_EQ(Join(Find("\\game\\data\\*")), "x.dat");
    EXPECT_TRUE(Find("\\game\\*.zip").empty());
    // The two errors tell the cases apart: here the folder exists and nothing in it matches, while
    // below the folder itself is missing.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(Find("\\nowhere\\*.pak").empty());
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    WIN32_FIND_DATAA fd;
    // Two different halves, low 123 and high 456, so a swap of the two on the way to the find data
    // would show.
    fs().SetWriteTime("\\game\\data\\x.dat", FILETIME{123, 456});
    HANDLE h = FindFirstFileA("\\game\\data\\x.dat", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(fd.nFileSizeLow, 1u);
    EXPECT_EQ(fd.ftLastWriteTime.dwLowDateTime, 123u);
    EXPECT_EQ(fd.ftLastWriteTime.dwHighDateTime, 456u);
    FindClose(h);
}

TEST_F(FakeFileSurface, TemporaryNamesMoveCopyAndFolders) {
    char temp[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA("\\documents\\missing", "TRV", 0, temp), 0u);
    // A four-letter prefix is cut to its first three letters. The returned number is the one in
    // the name, as four upper-case hex digits: 0x1A would give TRV001A.tmp. Number 0 asks the call
    // to choose a number and create the file.
    UINT n = GetTempFileNameA("\\documents", "TRVX", 0, temp);
    ASSERT_NE(n, 0u);
    char expect[64];
    std::snprintf(expect, sizeof expect, "\\documents\\TRV%04X.tmp", n);
    EXPECT_STREQ(temp, expect);
    EXPECT_TRUE(fs().Exists(temp));
    char second[MAX_PATH];
    ASSERT_NE(GetTempFileNameA("\\documents\\", "TRV", 0, second), 0u);
    EXPECT_STRNE(temp, second);
    EXPECT_EQ(GetTempFileNameA("\\documents", "TRV", 0x1234, second), 0x1234u);
    EXPECT_STREQ(second, "\\documents\\TRV1234.tmp");
    EXPECT_FALSE(fs().Exists(second));  // a given number only forms the name

    fs().WriteFile("\\documents\\target.dat", "old");
    fs().WriteFile(temp, "new");
    // Without the replace flag an existing target stops the move. The source has to survive this
    // failure, since the next call moves the same file.
    EXPECT_FALSE(MoveFileExA(temp, "\\documents\\target.dat", 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExA(temp, "\\documents\\target.dat", MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(fs().ReadFile("\\documents\\target.dat"), "new");
    EXPECT_FALSE(fs().Exists(temp));

    fs().SetWriteTime("\\documents\\target.dat", FILETIME{7, 8});
    // TRUE forbids overwriting: the first copy makes copy.dat, and that file is what stops the
    // second. The error is ERROR_FILE_EXISTS here, but ERROR_ALREADY_EXISTS for the refused move
    // above.
    EXPECT_TRUE(CopyFileA("\\documents\\target.dat", "\\documents\\copy.dat", TRUE));
    EXPECT_FALSE(CopyFileA("\\documents\\target.dat", "\\documents\\copy.dat", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA("\\documents\\copy.dat", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The copy carries its source's write time, the low half 7 set before copying, and not the
    // time of the copy.
    EXPECT_EQ(fd.ftLastWriteTime.dwLowDateTime, 7u);
    FindClose(h);

    // What follows the last backslash is taken as a file name and not created, so a, b and c
    // become folders and file.dat does not. In the last check the path ends in a backslash, so x
    // would be a folder, which cannot be made below the plain file target.dat.
    EXPECT_TRUE(MakeSureDirectoryPathExists("\\documents\\a\\b\\c\\file.dat"));
    EXPECT_EQ(GetFileAttributesA("\\documents\\a\\b\\c"), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(fs().Exists("\\documents\\a\\b\\c\\file.dat"));
    EXPECT_FALSE(MakeSureDirectoryPathExists("\\documents\\target.dat\\x\\"));
}

TEST_F(FakeFileSurface, ModuleTemporaryAndDocumentsFolders) {
    char buf[MAX_PATH];
    // Lengths leave out the terminating zero on success: "\game\orven4" is 5 + 7 = 12 and "\tmp\"
    // is 5. The size reported for a buffer that is too small counts it, hence 5 + 1 = 6 below.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), 12u);
    EXPECT_STREQ(buf, "\\game\\orven4");
    EXPECT_EQ(GetTempPathA(sizeof buf, buf), 5u);
    EXPECT_STREQ(buf, "\\tmp\\");
    EXPECT_EQ(GetTempPathA(3, buf), 6u);  // too small: the size needed
    EXPECT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, buf), S_OK);
    EXPECT_STREQ(buf, "\\documents");
    EXPECT_EQ(SHGetFolderPathA(nullptr, 0x1A, nullptr, 0, buf), E_INVALIDARG);
}

TEST_F(FakeFileSurface, ScriptedFaultsFailTheNextCallsThenStop) {
    fs().WriteFile("\\documents\\a.dat", "0123456789");
    struct Case {
        MemoryFiles::Op op;
        DWORD error;
        DWORD expect;
    } cases[] = {
        {MemoryFiles::Op::Open, 0, ERROR_SHARING_VIOLATION},
        {MemoryFiles::Op::Open, ERROR_LOCK_VIOLATION, ERROR_LOCK_VIOLATION},
        {MemoryFiles::Op::Open, ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
        {MemoryFiles::Op::Read, 0, ERROR_LOCK_VIOLATION},
    };
    for (const Case& c : cases) {
        // The next two matching calls fail and the third goes through. Error 0 selects the
        // operation's default, a sharing violation for Open and a lock violation for Read. "A.DAT"
        // is compared without case and need not be the full path.
        fs().Fail(c.op, 2, c.error, "A.DAT");
        for (int attempt = 0; attempt < 3; ++attempt) {
            HANDLE h = CreateFileA("\\documents\\a.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
            char buf[16];
            DWORD n = 0;
            bool ok = h != INVALID_HANDLE_VALUE && ReadFile(h, buf, 10, &n, nullptr) && n == 10;
            // Taken before CloseHandle can change it. After a failed open the && chain skips
            // ReadFile, so this is the error of CreateFileA; otherwise it comes from ReadFile.
            DWORD err = GetLastError();
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            EXPECT_EQ(ok, attempt == 2) << int(c.op) << " attempt " << attempt;
            if (attempt < 2) {
                EXPECT_EQ(err, c.expect);
            }
        }
    }
    // Each case has used up both of its failures, so none carries over into the checks that
    // follow.
    EXPECT_EQ(fs().FaultsLeft(), 0);

    // A rule for another path leaves this one alone.
    fs().Fail(MemoryFiles::Op::Open, 1, 0, "other");
    HANDLE h = CreateFileA("\\documents\\a.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    // A short read succeeds with half the bytes.
    fs().Fail(MemoryFiles::Op::ShortRead, 1);
    char buf[16];
    DWORD n = 0;
    // Ten bytes are asked for and five arrive, yet the call reports success: a caller has to
    // compare the count, not just the result.
    EXPECT_TRUE(ReadFile(h, buf, 10, &n, nullptr));
    EXPECT_EQ(n, 5u);
    CloseHandle(h);

    // Disk space: a write stores what fits and fails.
    fs().SetDiskSpace(4);
    h = CreateFileA("\\documents\\b.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Six bytes meet room for four: "abcd" is stored, n says 4 and the call fails. The handle
    // stays usable, and the stored part is still there after the limit is lifted and the file
    // closed.
    EXPECT_FALSE(WriteFile(h, "abcdef", 6, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(n, 4u);
    fs().SetDiskSpace(std::nullopt);
    fs().Fail(MemoryFiles::Op::Flush, 1);
    EXPECT_FALSE(FlushFileBuffers(h));
    EXPECT_TRUE(FlushFileBuffers(h));
    CloseHandle(h);
    EXPECT_EQ(fs().ReadFile("\\documents\\b.dat"), "abcd");

    fs().Fail(MemoryFiles::Op::TempName, 1);
    char temp[MAX_PATH];
    EXPECT_EQ(GetTempFileNameA("\\documents", "TRV", 0, temp), 0u);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    fs().Fail(MemoryFiles::Op::Move, 1);
    // A scripted failure changes nothing on disk, so b.dat is still in place for the same move to
    // succeed on the second try.
    EXPECT_FALSE(MoveFileExA("\\documents\\b.dat", "\\documents\\c.dat", MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(MoveFileExA("\\documents\\b.dat", "\\documents\\c.dat", MOVEFILE_REPLACE_EXISTING));
    fs().Fail(MemoryFiles::Op::CreateDirectory, 1);
    EXPECT_FALSE(MakeSureDirectoryPathExists("\\documents\\new\\"));
    EXPECT_TRUE(MakeSureDirectoryPathExists("\\documents\\new\\"));
}

// The real backend, in a scratch folder.
class RealFileSurface : public ::testing::Test {
protected:
    testsupport::ScratchDir dir;
    // Takes a path relative to the scratch folder, with either kind of slash, and turns the whole
    // native path into the engine's spelling.
    std::string Engine(const std::string& relative) {
        return win::backend::EngineFromNative(dir.path() + "/" + relative);
    }
    // Writes through the standard library and a native path, so a test's set-up does not depend on
    // the win32 calls it checks. Missing parent folders are made, and an existing file is
    // replaced.
    static void Touch(const std::string& native, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(native).parent_path());
        std::ofstream(native, std::ios::binary) << bytes;
    }
    // Gives "<missing>" for any failed open, not just for an absent file. No win32 call follows
    // that failure, so the caller can still ask GetLastError for the cause. At most 256 bytes are
    // returned.
    static std::string ReadAll(const std::string& engine) {
        HANDLE h = CreateFileA(engine.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "<missing>";
        char buf[256];
        DWORD n = 0;
        ReadFile(h, buf, sizeof buf, &n, nullptr);
        CloseHandle(h);
        return std::string(buf, n);
    }
};

TEST_F(RealFileSurface, ComponentsResolveWithoutRegardToCaseBelowARoot) {
    // Outside the game's own folders (here a root that does not resolve
    // case, as the temporary folder; the scratch folder itself may lie below
    // a folder another test made the program folder) a path is taken as
    // spelled: a sibling folder of another case is not read in its place.
    Touch(dir.path() + "/Outside/Case/car.txt", "as spelled");
    Touch(dir.path() + "/Outside/CASE/car.txt", "sibling");
    // The last argument, false, turns case folding off for this root. "case" then matches neither
    // Case nor CASE, and CAR.TXT is not found although CASE holds car.txt.
    win::backend::RememberRoot(Engine("Outside"), dir.path() + "/Outside", false);
    EXPECT_EQ(ReadAll(Engine("Outside\\Case\\car.txt")), "as spelled");
    EXPECT_EQ(ReadAll(Engine("Outside\\case\\car.txt")), "<missing>");
    EXPECT_EQ(ReadAll(Engine("Outside\\CASE\\CAR.TXT")), "<missing>");

    // Below a root that resolves case, names fold; the root's own spelling is
    // taken verbatim.
    std::filesystem::create_directories(dir.path() + "/Game");
    win::backend::RememberRoot(Engine("Game"), dir.path() + "/Game");
    Touch(dir.path() + "/Game/Data/BtText.dat", "exact");
    Touch(dir.path() + "/Game/dup/a.txt", "lower");
    Touch(dir.path() + "/Game/dup/A.TXT", "upper");
    win::SetDebugOutputEnabled(false);
    // An exact name wins over a folded one, so a.txt and A.TXT each give their own content.
    // "a.Txt" equals neither and folds to both; A.TXT is taken because 'A' (0x41) sorts before 'a'
    // (0x61).
    struct Case {
        const char* path;
        const char* content;
    } cases[] = {
        {"Game\\data\\bttext.DAT", "exact"},
        {"Game/DATA/BtText.dat", "exact"},
        {"Game\\dup\\a.txt", "lower"},  // the exact name first
        {"Game\\dup\\A.TXT", "upper"},
        {"Game\\dup\\a.Txt", "upper"},  // several folded matches: the first in byte order
        {"Game\\nothere.txt", "<missing>"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAll(Engine(c.path)), c.content) << c.path;
    win::SetDebugOutputEnabled(true);

    // New components keep the engine's spelling below an existing folder of another case.
    std::string made = Engine("Game\\SAVE\\New.dat");
    std::filesystem::create_directories(dir.path() + "/Game/Save");
    // The engine says SAVE while the disk has Save: the existing folder is used and no second one
    // is made beside it. New.dat is not created by this call, which CREATE_NEW below relies on.
    ASSERT_TRUE(MakeSureDirectoryPathExists(made.c_str()));
    HANDLE h = CreateFileA(made.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/Game/Save/New.dat"));
}

TEST_F(RealFileSurface, NonRegularFilesAreRefusedWithoutBlocking) {
    // A FIFO without a writer once held open() for good.
    ASSERT_EQ(mkfifo((dir.path() + "/pipe.dat").c_str(), 0600), 0);
    EXPECT_EQ(ReadAll(Engine("pipe.dat")), "<missing>");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    // Opening a FIFO for writing would wait for a reader just as reading waits for a writer, so
    // both directions are tried.
    HANDLE h = CreateFileA(Engine("pipe.dat").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    Touch(dir.path() + "/plain.dat", "still read");
    EXPECT_EQ(ReadAll(Engine("plain.dat")), "still read");
}

TEST_F(RealFileSurface, Cp932NamesAndNamesItCannotSpell) {
    Touch(dir.path() + "/list/\xE8\xA1\xA8.txt", "hyou");       // 表: trail byte 0x5C in CP932
    Touch(dir.path() + "/list/smile\xF0\x9F\x98\x80.txt", "x");  // no CP932 spelling: not listed
    Touch(dir.path() + "/list/plain.txt", "p");
    // 'p' (0x70) sorts before 0x95, the first byte of the CP932 name. The name with no CP932
    // spelling is left out altogether, not listed with a substitute character.
    EXPECT_EQ(Join(Find(Engine("list") + "\\*.txt")), "plain.txt,\x95\x5C.txt");  // byte order
    // The byte 0x5C occurs twice in a row of three bytes here, first as the separator and then as
    // a trail byte. Splitting at both would cut the name in two, so the path has to be read by
    // characters.
    EXPECT_EQ(ReadAll(Engine("list") + "\\\x95\x5C.txt"), "hyou");
}

TEST_F(RealFileSurface, TemporaryFileReplaceCopyAndTimes) {
    std::string folder = Engine("save");
    ASSERT_TRUE(MakeSureDirectoryPathExists((folder + "\\").c_str()));
    char temp[MAX_PATH];
    UINT n = GetTempFileNameA(folder.c_str(), "TRV", 0, temp);
    ASSERT_NE(n, 0u);
    std::string name = temp;
    name = name.substr(name.find_last_of('\\') + 1);
    EXPECT_EQ(name.substr(0, 3), "TRV");
    // Three prefix letters at 0 to 2 and four digits at 3 to 6 put the extension at index 7.
    EXPECT_EQ(name.substr(7), ".tmp");
    char other[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(folder.c_str(), "TRV", 0, other), 0u);
    EXPECT_STRNE(temp, other);

    std::string target = folder + "\\slot.dat";
    Touch(dir.path() + "/save/slot.dat", "old");
    HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD w = 0;
    WriteFile(h, "new", 3, &w, nullptr);
    FILETIME when = FileTimeFromUnixNs(1500000000LL * 1000000000LL);
    // Set after the write, which would otherwise move the time on, and while the handle is open.
    // The move and the copy must both keep it: the find data of copy.dat is compared with the same
    // value further down.
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &when));
    CloseHandle(h);
    EXPECT_FALSE(MoveFileExA(temp, target.c_str(), 0));
    EXPECT_TRUE(MoveFileExA(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(dir.Read("save/slot.dat"), "new");
    EXPECT_FALSE(std::filesystem::exists(win::text::Cp932ToUtf8(temp)));

    std::string copy = folder + "\\copy.dat";
    EXPECT_TRUE(CopyFileA(target.c_str(), copy.c_str(), TRUE));
    EXPECT_FALSE(CopyFileA(target.c_str(), copy.c_str(), TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    WIN32_FIND_DATAA fd;
    h = FindFirstFileA(copy.c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FindClose(h);
    EXPECT_EQ(fd.ftLastWriteTime.dwLowDateTime, when.dwLowDateTime);
    EXPECT_EQ(fd.ftLastWriteTime.dwHighDateTime, when.dwHighDateTime);
    EXPECT_EQ(fd.nFileSizeLow, 3u);
    // No stray temporary files are left in the folder.
    int files = 0;
    // The first temporary name became slot.dat, so a hidden file left behind by CopyFileA would
    // raise the count to 4.
    for (auto& e : std::filesystem::directory_iterator(dir.path() + "/save")) files += e.is_regular_file();
    EXPECT_EQ(files, 3);  // slot.dat, copy.dat and the second temporary name
}

TEST_F(RealFileSurface, CopiesLeftByAKilledProcessAreFoundAndRemovedAtStart) {
    // A copy's hidden temporary file, as a process killed in the middle of a
    // copy leaves it, beside a save's temporary file and the slot.
    for (const char* name : {".trv-copy-Ab12Cd", "TRV0A1B.tmp", "save001.dat", ".trv-notes"})
        Touch(dir.path() + "/save/" + name, "x");
    EXPECT_EQ(Join(Find(Engine("save") + "\\" + kCopyTemporaryPattern)), ".trv-copy-Ab12Cd");
    // Counts what it removed: the copy's leftover and TRV0A1B.tmp. The file .trv-notes shares the
    // beginning ".trv-" but not the full pattern, so it stays, as does the save itself.
    EXPECT_EQ(remove_stale_temporary_files(Engine("save").c_str()), 2);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save/.trv-copy-Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/save/TRV0A1B.tmp"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/save001.dat"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/save/.trv-notes"));
}

TEST_F(RealFileSurface, FoldersFromTheEnvironmentAndRootsCp932CannotSpell) {
    char buf[MAX_PATH];
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, buf), S_OK);
    EXPECT_EQ(std::string(buf), win::backend::EngineFromNative(dir.path() + "/data"));
    ASSERT_GT(GetTempPathA(sizeof buf, buf), 0u);
    EXPECT_EQ(std::string(buf), win::backend::EngineFromNative(dir.path() + "/tmp") + "\\");
    win::backend::SetProgramFolderNative(dir.path() + "/game");
    ASSERT_GT(GetModuleFileNameA(nullptr, buf, sizeof buf), 0u);
    EXPECT_EQ(std::string(buf), win::backend::EngineFromNative(dir.path() + "/game") + "\\orven4");

    // A documents folder whose name CP932 cannot spell still works through its root.
    std::string odd = dir.path() + "/d\xF0\x9F\x98\x80";
    std::filesystem::create_directories(odd);
    // The folder is asked for again after the variable changes, so the answer has to follow the
    // environment and not an earlier result.
    setenv("XDG_DATA_HOME", odd.c_str(), 1);
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, buf), S_OK);
    // buf holds an engine spelling that cannot carry the folder's real name. Paths built on it
    // must still lead to that folder, which the native check at the end confirms.
    std::string file = std::string(buf) + "\\Quellmoor\\x.txt";
    ASSERT_TRUE(MakeSureDirectoryPathExists(file.c_str()));
    HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    EXPECT_TRUE(std::filesystem::exists(odd + "/Quellmoor/x.txt"));
}

// Reads at an offset through OVERLAPPED, then plainly: the positional read
// leaves the file position where it was. Returns "<at>|<plain>".
std::string ReadAtThenPlain(const std::string& engine, uint64_t offset) {
    HANDLE h = CreateFileA(engine.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buf[8];
    DWORD n = 0;
    OVERLAPPED at;
    // The 64-bit offset is split into its low and high 32 bits, as OVERLAPPED holds it.
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    std::string out;
    if (ReadFile(h, buf, 4, &n, &at)) out.assign(buf, n);
    out += "|";
    // The plain read starts at the file position, which is still 0 if the read before left it
    // alone; the first three bytes prove it.
    if (ReadFile(h, buf, 3, &n, nullptr)) out.append(buf, n);
    CloseHandle(h);
    return out;
}

TEST_F(RealFileSurface, PositionalReadsLeaveTheFilePosition) {
    Touch(dir.path() + "/p.bin", "0123456789");
    // Four bytes from offset 3 are "3456". From offset 8 just two of the ten remain, and from 40
    // there are none, so the part before the bar is empty.
    EXPECT_EQ(ReadAtThenPlain(Engine("p.bin"), 3), "3456|012");
    EXPECT_EQ(ReadAtThenPlain(Engine("p.bin"), 8), "89|012");    // short at the end
    EXPECT_EQ(ReadAtThenPlain(Engine("p.bin"), 40), "|012");     // past the end: nothing
}

// The same offsets and results as for the real backend, which holds the fake to the same
// behaviour.
TEST_F(FakeFileSurface, PositionalReadsLeaveTheFilePosition) {
    fs().WriteFile("\\game\\p.bin", "0123456789");
    EXPECT_EQ(ReadAtThenPlain("\\game\\p.bin", 3), "3456|012");
    EXPECT_EQ(ReadAtThenPlain("\\game\\p.bin", 8), "89|012");
    EXPECT_EQ(ReadAtThenPlain("\\game\\p.bin", 40), "|012");
}

}  // namespace
