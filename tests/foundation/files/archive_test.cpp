// The archive file system: mounting, the merge rule, lookups, reads and
// damaged archives. Archives are made with the writer paktool uses.
#include <cstring>
#include <string>
#include <vector>
#include <thread>

#include "foundation/files/file_io.h"
#include "foundation/system/state_reset.h"
#include "tests/foundation/files/files_support.h"

namespace {

using filetest::BuildPak;
using filetest::Bytes;
using filetest::File;
using filetest::Noise;

// One entry's bytes as the index stores them.
std::vector<uint8_t> Entry(const std::string& name, uint64_t offset, uint64_t size, uint32_t packed,
                           uint32_t attributes) {
    // For a file, size is the unpacked length and packed the deflated length. For a folder
    // (attributes 0x10) size is the number of its children, which follow it directly in the index.
    // The offset counts from the start of the data area, not of the file.
    pak::entry_t e;
    e.name = name;
    e.data_offset = offset;
    e.size = size;
    e.packed_size = packed;
    e.attributes = attributes;
    std::vector<uint8_t> out;
    pak::append_entry_bytes(e, &out);
    return out;
}

// Order matters when joining entries: a folder's children are recognised by their position after
// it.
std::vector<uint8_t> Cat(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Tests write archives into the in-memory file system, mount them, and look at the result through
// Found (which entry a path leads to) and ReadArchive (its contents, or "<failed>"). The tree is
// built on a loader thread, so tests that depend on build order wait for it.
class Archives : public filetest::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        MakeUserFolder();
    }
    // Gives the name of the matched entry without its folders, in lower case, so a test can tell
    // which entry a wildcard picked.
    static std::string Found(const char* path) {
        file_info_t info;
        return find_archive_entry(&info, resource_path_t::program_built(path)) ? info.path : "<none>";
    }
};

TEST_F(Archives, NoArchiveMeansReadyAtOnce) {
    // A pattern that matches no archive is not an error: mounting succeeds and there is nothing to
    // wait for.
    EXPECT_TRUE(mount_archives("\\game\\*.pak", merge_newer_wins));
    EXPECT_TRUE(archives_ready());
    // A null info pointer is allowed when the caller just wants to know whether the entry exists.
    EXPECT_FALSE(find_archive_entry(nullptr, resource_path_t::program_built("data\\x.dat")));
}

TEST_F(Archives, TheNewerEntryWinsWhicheverArchiveHoldsIt) {
    struct Case {
        uint64_t time_a, time_b;
        const char* expect;
    } cases[] = {{100, 200, "from b"}, {200, 100, "from a"}};
    // The winner is in the second archive once and in the first once, so neither mount order nor
    // file name can decide. The two spellings of the path also have to meet as one entry.
    for (const Case& c : cases) {
        unmount_archives();
        fs().WriteFile("\\game\\a.pak", BuildPak({File("data\\a.dat", "from a", c.time_a)}));
        fs().WriteFile("\\game\\b.pak", BuildPak({File("Data\\A.dat", "from b", c.time_b)}));
        EXPECT_TRUE(mount_archives(make_path(0, "*.pak"), merge_newer_wins));
        ASSERT_TRUE(wait_archives_ready(10000));
        EXPECT_EQ(ReadArchive("data\\a.dat"), c.expect);
        file_info_t info;
        ASSERT_TRUE(find_archive_entry(&info, resource_path_t::program_built("data\\a.dat")));
        // The times are small enough to fit in the low half of the FILETIME. The entry reports the
        // winner's time, 200 in both cases.
        EXPECT_EQ(info.last_write_time.dwLowDateTime, std::max(c.time_a, c.time_b));
    }
}

TEST_F(Archives, EqualTimesKeepTheFirstBuiltAndOtherModesFollowTheBuildOrder) {
    fs().WriteFile("\\game\\a.pak", BuildPak({File("data\\a.dat", "from a", 300)}));
    fs().WriteFile("\\game\\b.pak", BuildPak({File("data\\a.dat", "from b", 100)}));
    fs().WriteFile("\\game\\c.pak", BuildPak({File("data\\a.dat", "from c", 300)}));  // a's time
    // Archives a and c carry time 300, b carries 100. Under merge_newer_wins a tie keeps what is
    // already there, so a then c gives a, and c then a gives c. The last two cases let the older b
    // win: by being built last in one mode, first in the other.
    struct Case {
        const char* first;
        const char* second;
        int mode;
        const char* expect;
    } cases[] = {
        {"a.pak", "c.pak", merge_newer_wins, "from a"},
        {"c.pak", "a.pak", merge_newer_wins, "from c"},
        {"b.pak", "a.pak", merge_newer_wins, "from a"},
        {"a.pak", "b.pak", merge_later_build_wins, "from b"},
        {"b.pak", "a.pak", merge_first_build_wins, "from b"},
    };
    for (const Case& c : cases) {
        unmount_archives();
        for (const char* name : {c.first, c.second}) {
            ASSERT_TRUE(mount_archive((std::string("\\game\\") + name).c_str(), c.mode));
            // Waiting after each mount makes sure the first archive is built before the second is
            // added; the expected results depend on that order.
            ASSERT_TRUE(wait_archives_ready(10000));
        }
        EXPECT_EQ(ReadArchive("data\\a.dat"), c.expect) << c.first << " " << c.second << " " << c.mode;
    }
}

TEST_F(Archives, ASharedFolderMergesTheChildrenOfEveryArchive) {
    // The folder names differ in case at both levels, data/DATA and deep/Deep. If they stayed
    // separate folders, one archive's files would be hidden behind the other's.
    fs().WriteFile("\\game\\a.pak", BuildPak({File("data\\x.dat", "x"), File("data\\deep\\p.dat", "p")}));
    fs().WriteFile("\\game\\b.pak", BuildPak({File("DATA\\y.dat", "y"), File("data\\Deep\\q.dat", "q")}));
    EXPECT_TRUE(mount_archives("\\game\\*.pak", merge_newer_wins));
    ASSERT_TRUE(wait_archives_ready(10000));
    EXPECT_EQ(ReadArchive("data\\x.dat"), "x");
    EXPECT_EQ(ReadArchive("data\\y.dat"), "y");
    EXPECT_EQ(ReadArchive("data\\deep\\p.dat"), "p");
    EXPECT_EQ(ReadArchive("data\\deep\\q.dat"), "q");
    file_info_t info;
    // A folder can be looked up by its own name, without a trailing separator.
    ASSERT_TRUE(find_archive_entry(&info, resource_path_t::program_built("data")));
    EXPECT_TRUE(info.attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(Archives, LookupsIgnoreCaseTakeWildcardsAndSkipTheProgramFolder) {
    // Names are Shift-JIS bytes. The second byte of some characters equals an ASCII one, as 0x5C
    // does the backslash, so a path must be split by character and not by byte.
    const std::string cp_folder = "\x83\x66\x81\x5B\x83\x5E";  // データ
    fs().WriteFile("\\game\\a.pak", BuildPak({
                                        File("data\\btText.dat", "bt"),
                                        File("data\\readme", "no extension"),
                                        File(cp_folder + "\\\x95\x5C.txt", "hyou"),  // 表: trail byte 0x5C
                                        File("wide\\\x82\x60.txt", "full-width A"),    // Ａ
                                    }));
    Mount("a.pak");
    // The wildcard rules follow DOS: "*.*" also matches a name with no dot, and "readme." means
    // "readme". A path under \game is looked up relative to it, in either case. "data\" ends in an
    // empty name and finds nothing.
    struct Case {
        std::string path;
        const char* found;
    } cases[] = {
        {"DATA\\BTTEXT.DAT", "bttext.dat"},
        {"data\\bt*.DAT", "bttext.dat"},
        {"data\\b?text.dat", "bttext.dat"},
        {"\\game\\data\\btText.dat", "bttext.dat"},
        {"\\GAME\\Data\\BtText.dat", "bttext.dat"},
        {"data\\*.*", "bttext.dat"},  // the first match in byte order
        {"data\\read*.*", "readme"},
        {"data\\readme.", "readme"},
        {"data\\readme", "readme"},
        {cp_folder + "\\\x95\x5C.txt", "\x95\x5C.txt"},
        {cp_folder + "\\??.txt", "\x95\x5C.txt"},
        {"wide\\\x82\x81.txt", "\x82\x81.txt"},  // ａ finds Ａ, reported lower-cased
        {"data\\", "<none>"},
        {"data\\missing.dat", "<none>"},
        {"nofolder\\btText.dat", "<none>"},
        {"\\documents\\data\\btText.dat", "<none>"},  // absolute, outside the program folder
        {"C:\\data\\btText.dat", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(c.path.c_str()), c.found) << c.path;
    EXPECT_EQ(ReadArchive((cp_folder + "\\\x95\x5C.txt").c_str()), "hyou");
}

TEST_F(Archives, ReadsStopAtTheCapacityAndLargeOrIncompressibleEntriesComeBackWhole) {
    std::string big;
    // Whole lines are added until the text reaches 200,000 bytes, then it is cut to exactly that.
    // The text packs well, unlike the noise, which keeps about its full size and so needs several
    // chunks.
    for (int i = 0; big.size() < 200000; ++i) big += "line " + std::to_string(i) + "\n";
    big.resize(200000);
    const std::string noise = Noise(150000);
    fs().WriteFile("\\game\\a.pak", BuildPak({File("big.txt", big), File("noise.bin", noise), File("empty", "")}));
    Mount("a.pak");
    EXPECT_TRUE(ReadArchive("big.txt") == big);
    EXPECT_TRUE(ReadArchive("noise.bin") == noise);
    // An empty entry reads successfully as no bytes, which is different from a failed read.
    EXPECT_EQ(ReadArchive("empty"), "");
    EXPECT_EQ(ReadArchive("big.txt", 100), big.substr(0, 100));
    // A read with a small capacity stops reading the archive once it is filled.
    int reads = fs().Calls(platform::fake::MemoryFiles::Op::Read);
    EXPECT_EQ(ReadArchive("noise.bin", 100), noise.substr(0, 100));
    // One chunk of packed noise already yields more than the 100 bytes asked for, so a second read
    // would be wasted.
    EXPECT_EQ(fs().Calls(platform::fake::MemoryFiles::Op::Read) - reads, 1);
    reads = fs().Calls(platform::fake::MemoryFiles::Op::Read);
    EXPECT_TRUE(ReadArchive("noise.bin") == noise);
    EXPECT_EQ(fs().Calls(platform::fake::MemoryFiles::Op::Read) - reads, 3);  // 150,000 packed bytes in 64 KB chunks
    // 70,000 bytes lie beyond the first 65,536-byte chunk, so the cut falls inside the output of
    // the second.
    EXPECT_TRUE(ReadArchive("noise.bin", 70000) == noise.substr(0, 70000));
    EXPECT_EQ(ReadArchive("missing"), "<failed>");
    // A capacity of zero on an existing entry succeeds with nothing, while a missing entry fails.
    EXPECT_EQ(ReadArchive("big.txt", 0), "");

    // load_file reads archive entries the same way.
    DWORD size = 0;
    // With a limit of 2,048, size reports the bytes loaded and not the entry's 200,000. The caller
    // owns the block and frees it with LocalFree.
    void* data = load_file(resource_path_t::program_built("big.txt"), &size, 2048);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 2048u);
    EXPECT_EQ(std::string(static_cast<char*>(data), size), big.substr(0, 2048));
    LocalFree(data);
}

TEST_F(Archives, AnEntryWithDamagedDataFailsToReadWithALogLine) {
    std::string pak = BuildPak({File("a.txt", std::string(5000, 'a') + Noise(3000))});
    uint32_t packed_index;
    // The packed size of the index is stored at byte 32. The index starts at byte 40 (16 + 24),
    // and the data area follows directly after it.
    std::memcpy(&packed_index, pak.data() + 16 + 16, 4);
    size_t data_start = 16 + 24 + packed_index;
    // Header and index stay intact, so the archive mounts normally and the damage shows up when
    // the entry is read.
    for (size_t i = data_start + 10; i < pak.size(); ++i) pak[i] = char(~pak[i]);
    fs().WriteFile("\\game\\a.pak", pak);
    Mount("a.pak");
    EXPECT_EQ(ReadArchive("a.txt"), "<failed>");
    EXPECT_NE(Log().find("Archive \"/game/a.pak\": cannot read \"a.txt\""), std::string::npos) << Log();
    EXPECT_EQ(load_file(resource_path_t::program_built("a.txt")), nullptr);
}

// An entry inflated piece by piece (as paktool writes it to its file): the
// pieces come in order, each a full piece but the last, and make up the
// entry. A writer that refuses a piece stops it there; damaged data fail and
// hand over no last piece.
TEST_F(Archives, AnEntryInflatesPieceByPieceInOrder) {
    std::string big;
    for (int i = 0; big.size() < 200000; ++i) big += "line " + std::to_string(i) + "\n";
    big.resize(200000);
    std::string pak = BuildPak({File("big.txt", big)});
    fs().WriteFile("\\game\\a.pak", pak);
    struct Run {
        std::vector<std::string> pieces;
        bool ok = false;
        std::string error;
    };
    // refuse_at counts pieces from 1. The count is at least 1 when it is compared, so 0 means that
    // no piece is refused.
    auto inflate = [&](int refuse_at) {
        Run run;
        HANDLE h = CreateFileA("\\game\\a.pak", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        pak::index_t index;
        EXPECT_TRUE(pak::read_index(h, &index, &run.error)) << run.error;
        const pak::entry_t& e = index.entries.at(0);
        // Two buffers from the caller: chunk takes packed bytes from the file, piece holds the
        // unpacked bytes on their way to the writer. The size of piece sets how much the writer
        // gets per call.
        std::vector<uint8_t> chunk(pak::chunk_size), piece(4096);
        run.ok = pak::inflate_entry_to(
            h, index.data_start, e.data_offset, e.packed_size, e.size, chunk.data(), piece.data(), piece.size(),
            [&](const uint8_t* bytes, size_t count) {
                // The bytes must be copied here, since the same 4,096-byte buffer carries piece
                // after piece.
                run.pieces.emplace_back(reinterpret_cast<const char*>(bytes), count);
                return int(run.pieces.size()) != refuse_at;
            },
            &run.error);
        CloseHandle(h);
        return run;
    };
    Run whole = inflate(0);
    ASSERT_TRUE(whole.ok) << whole.error;
    ASSERT_EQ(whole.pieces.size(), 49u);  // 48 of 4,096 bytes and 3,392
    std::string joined;
    for (size_t i = 0; i < whole.pieces.size(); ++i) {
        EXPECT_EQ(whole.pieces[i].size(), i + 1 < whole.pieces.size() ? 4096u : 3392u) << i;
        joined += whole.pieces[i];
    }
    EXPECT_TRUE(joined == big);

    Run refused = inflate(3);
    EXPECT_FALSE(refused.ok);
    // The writer stores a piece before refusing it, so the third is counted and a fourth would
    // show that inflation went on.
    EXPECT_EQ(refused.pieces.size(), 3u);
    EXPECT_EQ(refused.error, "") << "the writer says why";

    // The last packed bytes (the end of the only entry's data) turned over.
    for (size_t i = pak.size() - 40; i < pak.size(); ++i) pak[i] = char(~pak[i]);
    fs().WriteFile("\\game\\a.pak", pak);
    // The archive is opened and its index read again in this call. The index was not touched, so
    // the failure comes from the entry's data.
    Run damaged = inflate(0);
    EXPECT_FALSE(damaged.ok);
    // rfind with position 0 tests whether the message starts with this text; what follows the
    // bracket is left open.
    EXPECT_EQ(damaged.error.rfind("damaged data (", 0), 0u) << damaged.error;
    joined.clear();
    for (const std::string& p : damaged.pieces) joined += p;
    // Good pieces from before the damage may already have reached the writer, so a caller has to
    // discard its output when the result is false.
    EXPECT_LT(joined.size(), big.size()) << "no last piece";
}

// Damaged archives of every kind: each is refused whole with a line naming it,
// while a good archive beside it still mounts.
TEST_F(Archives, DamagedArchivesAreRefusedAndTheOthersStillMount) {
    const std::string good = BuildPak({File("dir\\f.txt", "fine"), File("g.txt", "gee")});
    // Writes the value little-endian, lowest byte first, as the header stores it.
    auto put32 = [](std::string& s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
    };
    // These two bytes let an entry with packed size 2 and size 0 be valid, so each hand-made index
    // below is wrong in just the one respect its case names.
    const std::vector<uint8_t> data = {0x03, 0x00};  // an empty raw deflate stream
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::vector<Case> cases;
    {
        std::string b = good;
        b[0] = 'X';
        cases.push_back({"bad magic", b, "bad magic"});
    }
    {
        std::string b = good;
        // Byte 10 holds the format version.
        b[10] = 1;
        cases.push_back({"version 1", b, "unknown format version 1"});
    }
    {
        std::string b = good;
        uint32_t packed;
        std::memcpy(&packed, b.data() + 32, 4);
        // The whole packed index is overwritten but the sizes in front of it are kept, so the size
        // checks pass and inflation is what fails.
        for (size_t i = 40; i < 40 + packed; ++i) b[i] = char(0xFF);
        cases.push_back({"index that does not inflate", b, "the index does not inflate"});
    }
    cases.push_back({"root count beyond the index", Bytes(pak::assemble(Entry("a", 0, 0, 2, 0x20), 1000, data)),
                     "root entry count"});
    cases.push_back({"child count beyond the index", Bytes(pak::assemble(Entry("d", 0, 1, 0, 0x10), 1, data)),
                     "counts 1 entries beyond the index"});
    // The folder claims 40 children and one entry follows. This differs from the case above, where
    // the index ends right after the folder.
    cases.push_back({"child count beyond the index (nested)",
                     Bytes(pak::assemble(Cat({Entry("d", 0, 40, 0, 0x10), Entry("a", 0, 0, 2, 0x20)}), 1, data)),
                     "counts 40 entries beyond the index"});
    cases.push_back({"data beyond the file", Bytes(pak::assemble(Entry("a", 1000, 0, 2, 0x20), 1, data)),
                     "lies beyond the end of the file"});
    cases.push_back({"packed size beyond the file", Bytes(pak::assemble(Entry("a", 0, 0, 200, 0x20), 1, data)),
                     "lies beyond the end of the file"});
    // Deflate expands at most about 1,032 to 1, so two packed bytes cannot produce the 268,435,455
    // bytes stated here.
    cases.push_back({"stated size beyond inflation",
                     Bytes(pak::assemble(Entry("a", 0, 0xFFFFFFF, 2, 0x20), 1, data)), "cannot hold"});
    {
        std::vector<uint8_t> idx = Entry("abc", 0, 0, 2, 0x20);
        // The name is the last field of an entry, so dropping the final byte removes its
        // terminator and the name runs into the end of the index.
        idx.pop_back();  // no terminator
        cases.push_back({"name without terminator", Bytes(pak::assemble(idx, 1, data)), "has no terminator"});
    }
    // An entry name is a single path component. ".." and, in the next case, a separator would let
    // it point to some other folder.
    cases.push_back({"name \"..\"", Bytes(pak::assemble(Entry("..", 0, 0, 2, 0x20), 1, data)), "\"..\""});
    cases.push_back({"name with a separator", Bytes(pak::assemble(Entry("a/b", 0, 0, 2, 0x20), 1, data)),
                     "separator"});
    // The root count of 1 is used up by "a", which leaves 60 bytes that belong to no entry.
    cases.push_back({"bytes after the last entry",
                     Bytes(pak::assemble(Cat({Entry("a", 0, 0, 2, 0x20), std::vector<uint8_t>(60, 1)}), 1, data)),
                     "after its last entry"});
    cases.push_back({"truncated header", good.substr(0, 30), "too short"});
    // 45 bytes hold the full 40 in front of the index but just 5 of the index itself; the 30 bytes
    // of the case above end before that.
    cases.push_back({"truncated index", good.substr(0, 45), "the index lies beyond the end of the file"});
    {
        std::string b = good;
        put32(b, 28, 0xFFFFFFF0u);  // the index's unpacked size
        cases.push_back({"index size beyond inflation", b, "cannot hold"});
    }
    {
        std::string b = good;
        b[4] = 8;  // header size smaller than the header
        cases.push_back({"header size too small", b, "descriptor"});
    }
    for (const Case& c : cases) {
        unmount_archives();
        // The log is emptied for each case, so a line from an earlier one cannot satisfy the
        // searches below.
        foundation::reset_state("foundation.log");
        fs().Clear();
        // Clear removes the user folder along with the archives, so it is made again.
        MakeUserFolder();
        fs().WriteFile("\\game\\bad.pak", c.bytes);
        fs().WriteFile("\\game\\good.pak", good);
        // False means that at least one archive was refused, not that none was mounted: good.pak
        // is read below.
        EXPECT_FALSE(mount_archives("\\game\\*.pak", merge_newer_wins)) << c.what;
        ASSERT_TRUE(wait_archives_ready(10000));
        std::string log = Log();
        EXPECT_NE(log.find("Archive \"/game/bad.pak\" refused: "), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(ReadArchive("dir\\f.txt"), "fine") << c.what;
        EXPECT_EQ(ReadArchive("g.txt"), "gee") << c.what;
        // Several of the damaged archives hold an entry named "a". Nothing of a refused archive
        // may reach the tree, not even its valid entries.
        EXPECT_EQ(Found("a"), "<none>") << c.what;
    }
}

TEST_F(Archives, AnArchiveThatCannotBeOpenedIsRefused) {
    fs().WriteFile("\\game\\a.pak", BuildPak({File("x", "x")}));
    fs().Fail(platform::fake::MemoryFiles::Op::Open, 1, ERROR_SHARING_VIOLATION, "a.pak");
    EXPECT_FALSE(mount_archive("\\game\\a.pak", merge_newer_wins));
    EXPECT_NE(Log().find("Archive \"/game/a.pak\" refused: cannot open it (ERROR_SHARING_VIOLATION)"),
              std::string::npos);
    // A refused archive leaves no work pending, so there is nothing to wait for.
    EXPECT_TRUE(archives_ready());
}

TEST_F(Archives, AReadThatFailsPartWayGivesFalse) {
    fs().WriteFile("\\game\\a.pak", BuildPak({File("n.bin", Noise(200000))}));
    Mount("a.pak");
    // The fault is set after mounting, so it hits the read of the entry's data and not that of the
    // index.
    fs().Fail(platform::fake::MemoryFiles::Op::ShortRead, 1, 0, "a.pak");
    EXPECT_EQ(ReadArchive("n.bin"), "<failed>");
    // The fault applies once. The second read returns all 200,000 bytes, so a failed read must
    // leave the archive mounted and usable.
    EXPECT_EQ(ReadArchive("n.bin").size(), 200000u);
}

// Reads and path building from several threads at once: one archive read at
// a time, each thread with its own ring of path buffers.
TEST_F(Archives, ThreadsReadAndBuildPathsAtTheSameTime) {
    std::vector<pak::input_t> inputs;
    std::vector<std::string> contents;
    for (int i = 0; i < 16; ++i) {
        // Every entry has its own noise seed, length and closing letter: entry 0 is 50,000 bytes
        // long, entry 15 is 125,000. Data mixed up between threads therefore cannot pass the
        // comparison.
        contents.push_back(Noise(20000 + i * 5000, uint32_t(i + 1)) + std::string(30000, char('a' + i)));
        inputs.push_back(File("data\\e" + std::to_string(i) + ".dat", contents.back()));
    }
    fs().WriteFile("\\game\\a.pak", BuildPak(inputs));
    Mount("a.pak");
    // One slot per thread, so the counts need no lock; they are read after all threads have
    // joined.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 8; ++round) {
                for (int i = 0; i < 16; ++i) {
                    // Thread t starts at entry t, so the threads tend to ask for different entries
                    // at the same moment. The path lies in a ring of buffers that later calls
                    // reuse, which is why it is copied at once.
                    const char* p = make_path(10, ("e" + std::to_string((i + t) % 16)).c_str());
                    std::string path = p;
                    DWORD size = 0;
                    void* data = load_file(resource_path_t::program_built(path.c_str()), &size);
                    const std::string& want = contents[size_t((i + t) % 16)];
                    // The size is compared before memcmp, so the comparison cannot run past the
                    // end of a shorter block.
                    if (!data || size != want.size() || std::memcmp(data, want.data(), size) != 0) ++failures[size_t(t)];
                    if (data) LocalFree(data);
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// A lookup made at once after mounting, before the loader thread has built
// the tree, still finds the archive's files: a game whose files are only in
// its archive starts every time.
TEST_F(Archives, ALookupAtOnceAfterMountingFindsTheFiles) {
    // An index large enough that building its tree takes a while: every
    // entry shares one empty deflate stream.
    std::vector<uint8_t> index;
    const int count = 40000;
    for (int i = 0; i < count; ++i) {
        pak::entry_t e;
        e.name = "f" + std::to_string(i) + ".txt";
        // Two is the length of the shared stream passed to assemble below.
        e.packed_size = 2;
        e.attributes = 0x20;
        pak::append_entry_bytes(e, &index);
    }
    fs().WriteFile("\\game\\many.pak", Bytes(pak::assemble(index, count, {0x03, 0x00})));
    fs().WriteFile("\\game\\small.pak", BuildPak({File("script\\start.scb", "-- start")}));
    // The outcome depends on thread timing, so one lucky pass would prove little; unmounting gives
    // each round an unbuilt tree.
    for (int round = 0; round < 5; ++round) {
        unmount_archives();
        ASSERT_TRUE(mount_archive("\\game\\many.pak", merge_newer_wins));
        // There is deliberately no wait after this mount. The small archive comes behind the large
        // one, so the lookup must hold out until both are built.
        ASSERT_TRUE(mount_archive("\\game\\small.pak", merge_newer_wins));
        EXPECT_EQ(ReadArchive("script\\start.scb"), "-- start") << round;
        // The last of the 40,000 entries: finding it shows that lookups do not work on a
        // half-built tree.
        EXPECT_EQ(Found("f39999.txt"), "f39999.txt") << round;
    }
}

// Two entries of one archive that are one name (letter case aside, or a
// file and a folder) leave nothing for the game to choose between: the
// archive is refused with a line naming both, and the other archives mount.
TEST_F(Archives, AnArchiveWithTwinEntriesIsRefusedNamingThem) {
    const std::vector<uint8_t> data = {0x03, 0x00};  // an empty raw deflate stream
    // A file entry of the empty stream, or a folder of `children` entries.
    auto file = [](const std::string& name) { return Entry(name, 0, 0, 2, 0x20); };
    auto folder = [](const std::string& name, uint32_t children) { return Entry(name, 0, children, 0, 0x10); };
    // roots counts top-level entries alone: the case with two spellings of a folder has four
    // entries but two roots. There the line names the files inside, because folders whose names
    // differ in case are merged and are not twins themselves.
    const struct {
        const char* what;
        std::vector<uint8_t> index;
        uint32_t roots;
        const char* line;
    } cases[] = {
        {"one name twice", Cat({file("gate.png"), file("gate.png")}), 2,
         "Archive \"/game/twins.pak\" refused: \"gate.png\" is in the archive twice"},
        {"names that differ in case", Cat({file("gate.png"), file("GATE.PNG")}), 2,
         "Archive \"/game/twins.pak\" refused: \"gate.png\" and \"GATE.PNG\" are one name (letter case aside)"},
        {"in two spellings of one folder",
         Cat({folder("img", 1), file("gate.png"), folder("IMG", 1), file("Gate.png")}), 2,
         "Archive \"/game/twins.pak\" refused: \"img/gate.png\" and \"IMG/Gate.png\" are one name (letter case "
         "aside)"},
        {"a file and a folder", Cat({file("gate.png"), folder("Gate.png", 0)}), 2,
         "Archive \"/game/twins.pak\" refused: \"gate.png\" is both a file and a folder"},
    };
    for (const auto& c : cases) {
        unmount_archives();
        foundation::reset_state("foundation.log");
        fs().Clear();
        MakeUserFolder();
        fs().WriteFile("\\game\\twins.pak", Bytes(pak::assemble(c.index, c.roots, data)));
        fs().WriteFile("\\game\\other.pak", BuildPak({File("lantern.png", "lantern")}));
        EXPECT_FALSE(mount_archives("\\game\\*.pak", merge_newer_wins)) << c.what;
        ASSERT_TRUE(wait_archives_ready(10000));
        // The names are expected as the archive spells them, with "/" between folder and file.
        EXPECT_NE(Log().find(c.line), std::string::npos) << c.what << "\n" << Log();
        // Neither twin is kept as a fallback, since the archive is refused whole.
        EXPECT_EQ(Found("gate.png"), "<none>") << c.what;
        EXPECT_EQ(ReadArchive("lantern.png"), "lantern") << c.what;
    }
}

}  // namespace
