// Whole-file load and safe save; packed files; record tables; the file handle.
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "foundation/files/file_io.h"
#include "foundation/files/packed.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/real/native_path.h"
#include "tests/foundation/files/files_support.h"

namespace {

using platform::fake::MemoryFiles;

// Checks whole-file loading, saving through a temporary file, packed files, record tables,
// optional files and the file handle, mostly against an in-memory file system that can be told to
// fail. A test stores its files there, arms a fault or a disk limit where it needs one, makes the
// call, then compares the result, the stored bytes and the log text. The log is read from the same
// fake file system as the files. The fixture makes the user folder before each test and can search
// for leftover temporary files. The last test repeats the save in a folder on disk.
class FileIo : public filetest::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        MakeUserFolder();
    }
    // Picks temporary files out of the full listing by the letters TRV in their names. The search
    // is case-sensitive, so the letters must stay in the spelling that List() returns; otherwise
    // the list is empty whatever a save leaves behind.
    std::vector<std::string> TempLeftovers() {
        std::vector<std::string> out;
        for (auto& name : fs().List())
            if (name.find("TRV") != std::string::npos) out.push_back(name);
        return out;
    }
};

TEST_F(FileIo, LoadGivesTheBytesAndFourZeroBytesBehind) {
    fs().WriteFile("\\game\\data\\ten.txt", "0123456789");
    DWORD size = 0;
    auto* p = static_cast<char*>(load_file(resource_path_t::program_built("data\\ten.txt"), &size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(size, 10u);
    // The block holds the 10 file bytes plus 4 zero bytes, 14 in all, while the reported size
    // counts the file bytes alone.
    EXPECT_EQ(LocalSize(p), 14u);
    // The length 14 is passed on both sides because a string built from a bare literal would end
    // at the first zero byte.
    EXPECT_EQ(std::string(p, 14), std::string("0123456789\0\0\0\0", 14));
    LocalFree(p);

    std::string mb(1 << 20, 'm');
    fs().WriteFile("\\game\\big.bin", mb);
    fs().WriteFile("\\game\\small.bin", std::string(100, 's'));
    struct Case {
        const char* path;
        DWORD max;
        DWORD expect;
    } cases[] = {{"big.bin", 2048, 2048}, {"small.bin", 2048, 100}, {"big.bin", 0, 1u << 20}};
    // The second value is a cap on the bytes loaded: 2048 cuts the 1 MiB file to 2048, leaves the
    // 100-byte file at 100, and 0 means no cap, giving all 1,048,576 bytes.
    for (const Case& c : cases) {
        owned_file_buffer_t b = load_file_owned(resource_path_t::program_built(c.path), c.max);
        ASSERT_TRUE(b) << c.path;
        EXPECT_EQ(b.size(), c.expect);
        // The zero behind the data must also be there when the cap cut the file short, so the text
        // can be read as a C string.
        EXPECT_EQ(b.text()[b.size()], '\0');
    }
    // Absolute paths work as well.
    owned_file_buffer_t abs = load_file_owned(resource_path_t::program_built("\\GAME\\small.bin"));
    // The file was written under \game and is asked for under \GAME, so the lookup also has to
    // ignore letter case.
    EXPECT_TRUE(abs);
}

TEST_F(FileIo, AMissingOrUnreadableFileGivesNothing) {
    EXPECT_EQ(load_file(resource_path_t::program_built("data\\none.dat")), nullptr);
    EXPECT_EQ(Log(), "data/none.dat is not found.\n\n");
    // Looked for again and again, a missing name is told once, then counted
    // at 10, 100 and 1,000 lookups: 5,000 lookups make four lines.
    for (int i = 1; i < 5000; ++i) EXPECT_EQ(load_file(resource_path_t::program_built("data\\none.dat")), nullptr);
    EXPECT_EQ(Log(), "data/none.dat is not found.\n\n"
                     "data/none.dat is not found (looked for 10 times).\n\n"
                     "data/none.dat is not found (looked for 100 times).\n\n"
                     "data/none.dat is not found (looked for 1000 times).\n\n");
    // The count is kept per name: a new name is told at its first lookup although the other one is
    // already past 1,000.
    EXPECT_EQ(load_file(resource_path_t::program_built("data\\other.dat")), nullptr);
    EXPECT_NE(Log().find("data/other.dat is not found.\n"), std::string::npos) << "each name once";

    fs().WriteFile("\\game\\x.bin", std::string(100, 'x'));
    struct Case {
        MemoryFiles::Op op;
        DWORD error;
    } cases[] = {{MemoryFiles::Op::Open, ERROR_SHARING_VIOLATION},
                 {MemoryFiles::Op::Read, ERROR_LOCK_VIOLATION},
                 {MemoryFiles::Op::ShortRead, 0}};
    for (const Case& c : cases) {
        // One fault is armed per case, so the first load meets it and the second load below runs
        // without it.
        fs().Fail(c.op, 1, c.error);
        // Starts at a value other than 0, so the check below proves that the failed load itself
        // set the size to 0.
        DWORD size = 5;
        EXPECT_EQ(load_file(resource_path_t::program_built("x.bin"), &size), nullptr) << int(c.op);
        EXPECT_EQ(size, 0u);
        EXPECT_TRUE(load_file_owned(resource_path_t::program_built("x.bin")));  // the fault is used up
    }
}

TEST_F(FileIo, SaveReplacesTheTargetWholeAndLeavesNoTemporaryFile) {
    const char* path = "\\documents\\Quellmoor\\orven4\\save\\save001.dat";
    // First save into a folder that does not exist yet: written directly.
    ASSERT_TRUE(save_file(path, "first", 5));
    EXPECT_EQ(fs().ReadFile(path), "first");
    // The count runs on from earlier calls, so the next save is judged by the difference: exactly
    // one more temporary name.
    int temp_names = fs().Calls(MemoryFiles::Op::TempName);
    ASSERT_TRUE(save_file(path, "second!", 7));
    EXPECT_EQ(fs().ReadFile(path), "second!");
    EXPECT_EQ(fs().Calls(MemoryFiles::Op::TempName), temp_names + 1);  // through a temporary file
    EXPECT_TRUE(TempLeftovers().empty());
    // Zero bytes empty the target directly.
    ASSERT_TRUE(save_file(path, nullptr, 0));
    EXPECT_EQ(fs().ReadFile(path), "");
    // A null buffer is accepted only together with a length of 0; with 3 bytes promised the save
    // is refused, as it is for an empty path.
    EXPECT_FALSE(save_file(path, nullptr, 3));
    EXPECT_FALSE(save_file("", "x", 1));
}

// Every failure on the way keeps the previous content and leaves no temporary file.
TEST_F(FileIo, AFailedSaveNeverDamagesThePreviousFile) {
    const char* path = "\\documents\\Quellmoor\\orven4\\save\\save002.dat";
    struct Case {
        const char* what;
        MemoryFiles::Op op;
        DWORD error;
        // Text that the path of the failing call must contain, empty when the operation alone is
        // enough. It separates a fault on the temporary file ("trv") from one on the target
        // ("save002").
        std::string part;
    } cases[] = {
        {"write fails", MemoryFiles::Op::Write, ERROR_DISK_FULL, "trv"},
        {"flush fails", MemoryFiles::Op::Flush, ERROR_DISK_FULL, "trv"},
        {"replace fails", MemoryFiles::Op::Move, ERROR_ACCESS_DENIED, ""},
        {"no temporary name", MemoryFiles::Op::TempName, ERROR_ACCESS_DENIED, ""},
        {"temporary file locked", MemoryFiles::Op::Open, ERROR_SHARING_VIOLATION, "trv"},
        {"target locked", MemoryFiles::Op::Move, ERROR_SHARING_VIOLATION, "save002"},
    };
    for (const Case& c : cases) {
        // The cases share one path, so each starts from an emptied file system and a reset log;
        // otherwise the log text found below could come from an earlier case. The user folder has
        // to be made again after the clearing.
        fs().Clear();
        foundation::reset_state("foundation.log");
        MakeUserFolder();
        fs().WriteFile(path, "previous content");
        // Armed last, after the previous content is in place, so that the save under test is the
        // call that meets the fault.
        fs().Fail(c.op, 1, c.error, c.part);
        // 26 is the length of the text without its terminating zero.
        EXPECT_FALSE(save_file(path, "new content that is longer", 26)) << c.what;
        EXPECT_EQ(fs().ReadFile(path), "previous content") << c.what;
        EXPECT_TRUE(TempLeftovers().empty()) << c.what;
        EXPECT_NE(Log().find("save_file: "), std::string::npos) << c.what;
        // Shows that the save really reached the operation meant to fail, and did not give up
        // earlier for another reason.
        EXPECT_EQ(fs().FaultsLeft(), 0) << c.what;
        // Once the fault is gone the save goes through.
        EXPECT_TRUE(save_file(path, "new content that is longer", 26)) << c.what;
        EXPECT_EQ(fs().ReadFile(path), "new content that is longer") << c.what;
    }
    // A full disk part way through the temporary file.
    fs().SetDiskSpace(10);
    EXPECT_FALSE(save_file(path, "0123456789abcdef", 16));
    // The text expected here is what the last case's second save stored, since the loop's final
    // round leaves the file in place.
    EXPECT_EQ(fs().ReadFile(path), "new content that is longer");
    EXPECT_TRUE(TempLeftovers().empty());
}

TEST_F(FileIo, ANewFileThatCannotBeWrittenWholeIsRemoved) {
    const char* path = "\\documents\\Quellmoor\\orven4\\edit\\new.txt";
    // Only 3 of the 10 bytes fit. There is no earlier content to keep here, so the right outcome
    // is no file at all rather than a file of 3 bytes.
    fs().SetDiskSpace(3);
    EXPECT_FALSE(save_file(path, "0123456789", 10));
    EXPECT_FALSE(fs().Exists(path));
    // Lifts the limit, so that the refusal below comes from the folder that cannot be created and
    // not from the disk space.
    fs().SetDiskSpace(std::nullopt);
    fs().Fail(MemoryFiles::Op::CreateDirectory, 1);
    EXPECT_FALSE(save_file("\\documents\\Quellmoor\\orven4\\other\\x.txt", "x", 1));
    EXPECT_FALSE(fs().Exists("\\documents\\Quellmoor\\orven4\\other"));
    // The same call succeeds once the single fault is spent, and it creates the missing folder on
    // its way.
    EXPECT_TRUE(save_file("\\documents\\Quellmoor\\orven4\\other\\x.txt", "x", 1));
}

TEST_F(FileIo, PackedFilesRoundTripAndDamagedOnesAreRefused) {
    const char* path = "\\documents\\Quellmoor\\orven4\\save\\save003.dat";
    std::string data(5000, 'q');
    ASSERT_TRUE(save_packed_file(path, data.data(), DWORD(data.size()), -7));
    DWORD size = 0;
    auto* p = static_cast<char*>(load_packed_file(resource_path_t::program_built(path), &size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, size), data);
    LocalFree(p);

    // These are 11 bytes, one short of the 12-byte header, so the file must be refused before its
    // size fields are used. The explicit length keeps the zero bytes in the string.
    fs().WriteFile(path, std::string("ZF\x01\x00\x05\x00\x00\x00\x00\x00\x00", 11));
    EXPECT_EQ(load_packed_file(resource_path_t::program_built(path), &size), nullptr);
    EXPECT_EQ(size, 0u);
    std::string blob = fs().ReadFile(path).value();
    DWORD blob_size = 0;
    void* b = pack_blob(-1, data.data(), DWORD(data.size()), &blob_size);
    std::string cut(static_cast<char*>(b), blob_size - 2);  // the stated packed size runs past the file
    // The blob was copied into the string above; the block from pack_blob belongs to the caller
    // and is released with LocalFree.
    LocalFree(b);
    fs().WriteFile(path, cut);
    EXPECT_EQ(load_packed_file(resource_path_t::program_built(path), &size), nullptr);
    EXPECT_NE(Log().find("is damaged"), std::string::npos);
}

TEST_F(FileIo, RecordTablesLoadOnceAndRefuseOddSizes) {
    // A record is 180 bytes: 360 bytes make two records, while 361 leave one byte over and the
    // table is refused.
    fs().WriteFile("\\game\\data\\dunUnit.dat", std::string(360, '\x01'));
    fs().WriteFile("\\game\\data\\odd.dat", std::string(361, '\x01'));
    std::vector<record180_t> table;
    ASSERT_TRUE(load_record_table(table, "dunUnit"));
    EXPECT_EQ(table.size(), 2u);
    // The last byte of the second record, byte 359 of the file, shows that the table was filled to
    // its end.
    EXPECT_EQ(table[1].bytes[179], 1);
    // The file now holds a single record, so a table that still has two afterwards was not read
    // again.
    fs().WriteFile("\\game\\data\\dunUnit.dat", std::string(180, '\x02'));
    ASSERT_TRUE(load_record_table(table, "dunUnit"));  // already loaded: not read again
    EXPECT_EQ(table.size(), 2u);
    std::vector<record180_t> odd;
    EXPECT_FALSE(load_record_table(odd, "odd"));
    EXPECT_TRUE(odd.empty());
    EXPECT_NE(Log().find("odd size error.\n"), std::string::npos);
    EXPECT_FALSE(load_record_table(odd, "missing"));
}

// A file a game may go without: there, it is found and nothing is logged;
// missing, the log says once in the run, as information, what the game is
// without it (not "is not found.").
TEST_F(FileIo, AnOptionalFileMissingIsToldOnceAsInformation) {
    fs().WriteFile("\\game\\data\\mainName.dat", std::string(72, '\0'));
    // Key 10 with this name leads to the file written above in the data folder.
    EXPECT_TRUE(optional_file_exists(resource_path_t::from_key(10, "mainName"), "script", "data/mainName.dat",
                                     "names show as they are"));
    EXPECT_EQ(Log(), "");
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(optional_file_exists(resource_path_t::from_key(10, "mainCursor"), "shell", "data/mainCursor.dat",
                                          "the system's arrow is the cursor"));
    // The whole log is compared, so the second of the two lookups must have added nothing.
    EXPECT_EQ(Log(), "shell: information: the game has no data/mainCursor.dat (it is optional); the system's arrow is "
                     "the cursor\n");
    // An empty path counts as a missing file but leaves no line in the log.
    EXPECT_FALSE(optional_file_exists(resource_path_t(), "shell", "data/x.dat", "nothing"));
    EXPECT_EQ(Log().find("x.dat"), std::string::npos);
}

TEST_F(FileIo, FileHandleCreatesFoldersForWritingAndKeepsTheError) {
    file_handle_t f;
    // Opening for reading does not create the missing folder, so the error is about the path and
    // not just the file.
    EXPECT_FALSE(f.open("\\documents\\x\\missing.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
    EXPECT_EQ(f.last_error(), ERROR_PATH_NOT_FOUND);
    // With nothing open, close() reports false instead of success.
    EXPECT_FALSE(f.close());
    ASSERT_TRUE(f.open("\\documents\\x\\y\\new.txt", GENERIC_WRITE, 0, CREATE_ALWAYS, 0));
    // A successful open clears the error kept from the failed one before it.
    EXPECT_EQ(f.last_error(), 0u);
    DWORD n = 0;
    WriteFile(f.handle(), "abc", 3, &n, nullptr);
    EXPECT_TRUE(f.close());
    EXPECT_EQ(fs().ReadFile("\\documents\\x\\y\\new.txt"), "abc");
}

TEST_F(FileIo, FileHandleWritesWholeOrReportsWhy) {
    using Op = platform::fake::MemoryFiles::Op;
    const char* path = "\\documents\\w\\out.bin";
    struct Case {
        const char* what;
        const char* data;   // null: no buffer
        DWORD count;
        // Run after the file is open, so that the write meets the fault and not the creation of
        // the file.
        std::function<void()> fault;
        bool ok;
        DWORD written;
        DWORD error;        // the last error after a failure
        std::string stored;
    } cases[] = {
        {"whole", "abcd", 4, [] {}, true, 4, 0, "abcd"},
        {"no buffer", nullptr, 4, [] {}, true, 0, 0, ""},
        {"nothing asked", "abcd", 0, [] {}, true, 0, 0, ""},
        {"disk full after 2 bytes", "abcd", 4, [this] { fs().SetDiskSpace(2); }, false, 2, ERROR_DISK_FULL, "ab"},
        {"refused", "abcd", 4, [this, path] { fs().Fail(Op::Write, 1, 0, path); }, false, 0, ERROR_DISK_FULL, ""},
    };
    for (const Case& c : cases) {
        file_handle_t f(path, GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
        ASSERT_TRUE(f.is_open()) << c.what;
        c.fault();
        // The odd starting value shows that write() fills in the count in every case, also when it
        // is 0.
        DWORD written = 99;
        // Cleared first, so an error seen after a failed write was set by that write. The
        // "refused" case arms its fault with error 0 and still expects ERROR_DISK_FULL.
        SetLastError(0);
        EXPECT_EQ(f.write(c.data, c.count, &written), c.ok) << c.what;
        EXPECT_EQ(written, c.written) << c.what;
        if (!c.ok) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
        // The limit set by the disk-full case would otherwise carry over into the cases after it.
        fs().SetDiskSpace(std::nullopt);
        f.close();
        EXPECT_EQ(fs().ReadFile(path), c.stored) << c.what;
    }
    file_handle_t none;
    DWORD written = 99;
    // Without an open file the write fails with an invalid handle, and the count is still set to
    // 0.
    EXPECT_FALSE(none.write("abc", 3, &written));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(none.write(nullptr, 3)) << "no file open: nothing is written, and that is no success";
}

// Runs without the fake-platform fixture. The scratch folder's native path is turned into the
// engine's form for saving, and the result is read back both directly from disk and through the
// loader.
TEST(FileIoReal, SaveReplacesThroughATemporaryFileOnDisk) {
    testsupport::ScratchDir dir;
    std::string folder = win::backend::EngineFromNative(dir.path() + "/data/Quellmoor/orven4/save");
    std::string path = folder + "\\save001.dat";
    ASSERT_TRUE(save_file(path.c_str(), "one", 3));
    ASSERT_TRUE(save_file(path.c_str(), "second", 6));
    EXPECT_EQ(dir.Read("data/Quellmoor/orven4/save/save001.dat"), "second");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path() + "/data/Quellmoor/orven4/save")) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "save001.dat");
    }
    // A temporary file left beside the target would make this count 2.
    EXPECT_EQ(entries, 1);
    owned_file_buffer_t b = load_file_owned(resource_path_t::program_built(path.c_str()));
    ASSERT_TRUE(b);
    EXPECT_EQ(std::string(b.text(), b.size()), "second");
}

}  // namespace
