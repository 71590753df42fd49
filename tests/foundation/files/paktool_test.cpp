// paktool on real folders, and the game mounting what it packed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/files/archive.h"
#include "foundation/files/file_io.h"
#include "foundation/files/packed.h"
#include "foundation/files/pak_format.h"
#include "platform/win32/files.h"
#include "platform/win32/real/native_path.h"
#include "tests/foundation/files/files_support.h"
#include "tests/support/resident_memory.h"
#include "tests/support/run_command.h"

namespace {

int RunTool(const std::string& args, std::string* out = nullptr) {
    return testsupport::RunCommand("'" + testsupport::ToolPath("paktool") + "' " + args, out);
}

void Write(const std::string& path, const std::string& bytes, time_t mtime) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    timespec ts[2] = {{mtime, 0}, {mtime, 0}};
    utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

TEST(Paktool, PacksListsAndExtractsWithTimesAndCp932Names) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    testsupport::ScratchDir dir;
    const std::string in = dir.path() + "/in";
    const std::string big = filetest::Noise(100000) + std::string(100000, 'r');
    Write(in + "/data/btText.dat", "text table", 1500000000);
    Write(in + "/data/\xE8\xA1\xA8.txt", "hyou", 1500000001);  // 表
    Write(in + "/readme", "no extension", 1500000002);
    Write(in + "/sound/big.bin", big, 1500000003);

    std::string out;
    // The output folder must exist.
    EXPECT_EQ(RunTool("pack '" + in + "' '" + dir.path() + "/game/game01.pak'", &out), 1) << out;
    std::filesystem::create_directories(dir.path() + "/game");
    ASSERT_EQ(RunTool("pack '" + in + "' '" + dir.path() + "/game/game01.pak'", &out), 0) << out;
    ASSERT_EQ(RunTool("list '" + dir.path() + "/game/game01.pak'", &out), 0) << out;
    EXPECT_NE(out.find("data/btText.dat\t10\t"), std::string::npos) << out;
    EXPECT_NE(out.find("data/\xE8\xA1\xA8.txt\t4\t"), std::string::npos) << out;
    EXPECT_NE(out.find("readme\t12\t"), std::string::npos) << out;
    EXPECT_NE(out.find("sound/big.bin\t200000\t"), std::string::npos) << out;
    EXPECT_NE(out.find("2017-07-14 02:40:00"), std::string::npos) << out;  // 1500000000 in UTC

    ASSERT_EQ(RunTool("extract '" + dir.path() + "/game/game01.pak' '" + dir.path() + "/out'", &out), 0) << out;
    EXPECT_EQ(dir.Read("out/data/btText.dat"), "text table");
    EXPECT_EQ(dir.Read("out/data/\xE8\xA1\xA8.txt"), "hyou");
    EXPECT_TRUE(dir.Read("out/sound/big.bin") == big);
    struct stat st{};
    ASSERT_EQ(stat((dir.path() + "/out/readme").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1500000002);
    // A file that cannot be written is reported with the system's reason.
    std::filesystem::create_directories(dir.path() + "/blocked/readme");
    EXPECT_EQ(RunTool("extract '" + dir.path() + "/game/game01.pak' '" + dir.path() + "/blocked'", &out), 1) << out;
    const size_t said = out.find("cannot write ");
    ASSERT_NE(said, std::string::npos) << out;
    const size_t reason = out.find("readme: ", said);
    ASSERT_NE(reason, std::string::npos) << out;
    EXPECT_GT(out.size(), reason + 9) << out;

    // The game mounts the archive from its program folder.
    win::backend::SetProgramFolderNative(dir.path() + "/game");
    unmount_archives();
    ASSERT_TRUE(mount_archives(make_path(0, "*.pak"), merge_newer_wins));
    ASSERT_TRUE(wait_archives_ready(10000));
    owned_file_buffer_t b = load_file_owned(resource_path_t::program_built(make_path(10, "BTTEXT")));
    ASSERT_TRUE(b);
    EXPECT_EQ(std::string(b.text(), b.size()), "text table");
    file_info_t info;
    int flag = -1;
    ASSERT_TRUE(locate_file(resource_path_t::program_built("sound\\BIG.bin"), &info, &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(info.size, 200000u);
    unmount_archives();
    win::backend::SetProgramFolderNative(std::filesystem::current_path().string());

    EXPECT_EQ(RunTool("list '" + dir.path() + "/missing.pak'", &out), 1);
    EXPECT_EQ(RunTool("frobnicate", &out), 2);
}

// Extraction writes the archive's own spelling: a file beside it whose name
// differs only in letter case is left alone, not overwritten.
TEST(Paktool, ExtractionWritesTheArchivesSpellingBesideOtherCases) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    testsupport::ScratchDir dir;
    Write(dir.path() + "/in/data/a.txt", "from the archive", 1500000000);
    std::string out;
    ASSERT_EQ(RunTool("pack '" + dir.path() + "/in' '" + dir.path() + "/x.pak'", &out), 0) << out;
    Write(dir.path() + "/out/data/A.TXT", "the player's own", 1500000000);
    ASSERT_EQ(RunTool("extract '" + dir.path() + "/x.pak' '" + dir.path() + "/out'", &out), 0) << out;
    EXPECT_EQ(dir.Read("out/data/a.txt"), "from the archive");
    EXPECT_EQ(dir.Read("out/data/A.TXT"), "the player's own");
}

// A name the archive cannot spell stops the packing before anything is
// written, naming the file, instead of leaving it out without a word.
TEST(Paktool, ANameTheArchiveCannotSpellStopsThePackingNamingIt) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    const char* const names[] = {"caf\xC3\xA9.txt", "\xED\x95\x9C.txt", "\xF0\x9F\x98\x80.txt"};  // café, 한, an emoji
    for (const char* name : names) {
        testsupport::ScratchDir dir;
        Write(dir.path() + "/in/ok.txt", "fine", 1500000000);
        Write(dir.path() + "/in/sub/" + name, "lost?", 1500000000);
        std::string err;
        const int code = testsupport::RunCommand("( '" + testsupport::ToolPath("paktool") + "' pack '" + dir.path() + "/in' '" + dir.path() +
                                                     "/out.pak' 2>&1 >/dev/null )",
                                                 &err, false);
        EXPECT_EQ(code, 1) << name;
        EXPECT_EQ(err, "paktool: sub/" + std::string(name) +
                           ": the name cannot be written in an archive (not CP932); nothing was packed\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.pak")) << name;
    }
}

// An entry as an archive stores it: a folder with its child count, or a
// file with its bytes (raw-deflated), or with `zeros` zero bytes when that
// is set; and, when `stated` is set, that size in its entry in place of its
// bytes' own.
struct Stored {
    const char* name;
    uint32_t depth;
    bool folder;
    uint32_t children;
    std::string bytes;
    uint64_t stated = 0;
    uint64_t zeros = 0;
};

// The raw deflate stream of `bytes`, or of `zeros` zero bytes (deflated a
// megabyte at a time, so that a large entry is never held whole).
std::vector<uint8_t> Deflated(const std::string& bytes, uint64_t zeros) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    const std::vector<uint8_t> none(1 << 20, 0);
    std::vector<uint8_t> out;
    uint8_t piece[1 << 16];
    uint64_t left = zeros ? zeros : bytes.size();
    int r = Z_OK;
    while (r != Z_STREAM_END) {
        if (z.avail_in == 0 && left > 0) {
            const size_t n = size_t(std::min<uint64_t>(left, none.size()));
            z.next_in = zeros ? const_cast<uint8_t*>(none.data())
                              : reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + (bytes.size() - left)));
            z.avail_in = uInt(n);
            left -= n;
        }
        z.next_out = piece;
        z.avail_out = sizeof piece;
        r = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.insert(out.end(), piece, piece + (sizeof piece - z.avail_out));
    }
    deflateEnd(&z);
    return out;
}

// Writes the entries, in their order, as the archive `path` with `roots` entries at its top.
void WriteArchive(const std::string& path, const std::vector<Stored>& order, uint32_t roots) {
    std::vector<uint8_t> index, data;
    for (size_t i = 0; i < order.size(); ++i) {
        const Stored& s = order[i];
        pak::entry_t e;
        e.name = s.name;
        e.write = e.creation = e.access = filetest::Time(130000000000000000ull + i * 10000000ull);
        e.attributes = s.folder ? 0x10 : 0x20;
        if (s.folder) {
            e.size = s.children;
        } else {
            const std::vector<uint8_t> packed = Deflated(s.bytes, s.zeros);
            e.data_offset = data.size();
            e.size = s.stated ? s.stated : s.zeros ? s.zeros : s.bytes.size();
            e.packed_size = uint32_t(packed.size());
            data.insert(data.end(), packed.begin(), packed.end());
        }
        pak::append_entry_bytes(e, &index);
    }
    const std::vector<uint8_t> archive = pak::assemble(index, roots, data);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
}

// Other writers list the top level's files before its folders. An archive
// whose first entry is such a file (written here entry by entry, in that
// order) is extracted whole into a folder that does not exist yet, each
// file byte for byte with its time.
TEST(Paktool, AnArchiveListingAFileFirstIsExtractedWhole) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    const std::string zeros("\0\x01\0\xFF\0", 5);
    const std::vector<Stored> order = {
        {"NoExt", 0, false, 0, "no extension " + zeros},
        {"sub", 0, true, 2, ""},
        {"a.txt", 1, false, 0, filetest::Noise(70000, 5)},  // more than one read chunk
        {"deeper", 1, true, 1, ""},
        {"b.bin", 2, false, 0, std::string()},
        {"last", 0, false, 0, "after the folder"},
    };
    testsupport::ScratchDir dir;
    WriteArchive(dir.path() + "/other.pak", order, 3);

    std::string out;
    ASSERT_EQ(RunTool("list '" + dir.path() + "/other.pak'", &out), 0) << out;
    EXPECT_EQ(out.find("NoExt\t"), 0u) << out;
    ASSERT_EQ(RunTool("extract '" + dir.path() + "/other.pak' '" + dir.path() + "/new/out'", &out), 0) << out;
    EXPECT_TRUE(dir.Read("new/out/NoExt") == order[0].bytes);
    EXPECT_TRUE(dir.Read("new/out/sub/a.txt") == order[2].bytes);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/new/out/sub/deeper"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() + "/new/out/sub/deeper/b.bin"));
    EXPECT_EQ(std::filesystem::file_size(dir.path() + "/new/out/sub/deeper/b.bin"), 0u);
    EXPECT_EQ(dir.Read("new/out/last"), "after the folder");
    // 130000000000000000 steps of 100 ns from 1601 are 1355526400 s after
    // 1970 (11644473600 s between the two); entry i is i seconds later.
    struct stat st{};
    ASSERT_EQ(stat((dir.path() + "/new/out/NoExt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1355526400);
    ASSERT_EQ(stat((dir.path() + "/new/out/last").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1355526405);
}

// Two entries that would be one file where the archive is unpacked (the
// game looks names up ignoring letter case): the second would silently
// replace the first, so nothing is extracted and the error names both.
// Two folders of one name merge.
TEST(Paktool, EntriesThatWouldBeOneFileAreRefusedAndNothingIsWritten) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    struct Case {
        const char* what;
        std::vector<Stored> order;
        uint32_t roots;
        const char* said;
    };
    const Case cases[] = {
        {"one name twice", {{"a.txt", 0, false, 0, "first"}, {"a.txt", 0, false, 0, "second"}}, 2,
         "\"a.txt\" is in the archive twice"},
        {"letter case",
         {{"sub", 0, true, 2, ""}, {"Read.me", 1, false, 0, "first"}, {"READ.ME", 1, false, 0, "second"}}, 1,
         "\"sub/Read.me\" and \"sub/READ.ME\" are one name (letter case aside)"},
        {"a file and a folder", {{"x", 0, false, 0, "file"}, {"X", 0, true, 1, ""}, {"y", 1, false, 0, "inside"}}, 2,
         "\"x\" is both a file and a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        WriteArchive(dir.path() + "/c.pak", c.order, c.roots);
        std::string out;
        EXPECT_EQ(RunTool("extract '" + dir.path() + "/c.pak' '" + dir.path() + "/out'", &out), 1) << out;
        EXPECT_EQ(out, "paktool: " + dir.path() + "/c.pak: " + c.said + "; nothing was extracted\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out")) << "nothing written";
        // The listing shows every entry and warns of the pair on stderr.
        std::string listed, warned;
        EXPECT_EQ(testsupport::RunCommand("'" + testsupport::ToolPath("paktool") + "' list '" + dir.path() +
                                              "/c.pak' 2>/dev/null",
                                          &listed, false),
                  0);
        EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), std::ptrdiff_t(c.order.size())) << listed;
        EXPECT_EQ(testsupport::RunCommand("( '" + testsupport::ToolPath("paktool") + "' list '" + dir.path() +
                                              "/c.pak' 2>&1 >/dev/null )",
                                          &warned, false),
                  0);
        EXPECT_EQ(warned, "paktool: warning: " + dir.path() + "/c.pak: " + c.said + "; the game refuses this archive\n");
    }
    testsupport::ScratchDir dir;
    WriteArchive(dir.path() + "/m.pak",
                 {{"sub", 0, true, 1, ""}, {"a", 1, false, 0, "A"}, {"sub", 0, true, 1, ""}, {"b", 1, false, 0, "B"}},
                 2);
    std::string out;
    ASSERT_EQ(RunTool("extract '" + dir.path() + "/m.pak' '" + dir.path() + "/out'", &out), 0) << out;
    EXPECT_EQ(testsupport::RunCommand("( '" + testsupport::ToolPath("paktool") + "' list '" + dir.path() +
                                          "/m.pak' 2>&1 >/dev/null )",
                                      &out, false),
              0);
    EXPECT_EQ(out, "") << "two folders of one name merge: no warning";
    EXPECT_EQ(dir.Read("out/sub/a"), "A");
    EXPECT_EQ(dir.Read("out/sub/b"), "B");
}

// Runs paktool with `args`: its exit status (-1 when it did not exit), its
// error output, and its peak resident memory above this process's present
// size, in KB. The program is started without copying this process
// (posix_spawn shares its memory until the exec), so its peak starts from
// this process's present size, which the reset here makes this process's
// peak too.
int RunMeasured(const std::vector<std::string>& args, const std::string& errors_file, std::string* errors,
                long* peak_above_kb) {
    const std::string tool = testsupport::ToolPath("paktool");
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const long present_kb = testsupport::PeakResidentKb(true);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
    *peak_above_kb = usage.ru_maxrss - present_kb;
    std::ifstream in(errors_file);
    errors->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each entry is inflated straight into its file, piece by piece: a 96 MB
// entry is written whole by a paktool whose peak memory stays far below the
// entry's size. One that states more than its data inflate to is an error
// naming it and leaves no file; one that states more than its packed bytes
// could ever hold is refused before anything is written.
TEST(Paktool, EntriesAreStreamedToTheirFilesAndASizeTheDataCannotHaveIsRefused) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    constexpr uint64_t kBig = 96ull << 20;
    testsupport::ScratchDir dir;
    WriteArchive(dir.path() + "/whole.pak", {{"big.bin", 0, false, 0, "", 0, kBig}}, 1);
    // 64 KB more than its data inflate to, within what its packed bytes could hold.
    WriteArchive(dir.path() + "/short.pak", {{"big.bin", 0, false, 0, "", kBig + (64 << 10), kBig}}, 1);
    WriteArchive(dir.path() + "/huge.pak", {{"big.bin", 0, false, 0, "", 4000000000ull, kBig}}, 1);
    std::string errors;
    long peak_kb = 0;
    ASSERT_EQ(RunMeasured({"extract", dir.path() + "/whole.pak", dir.path() + "/out"}, dir.path() + "/err.txt", &errors,
                          &peak_kb),
              0)
        << errors;
    EXPECT_EQ(std::filesystem::file_size(dir.path() + "/out/big.bin"), kBig);
    std::ifstream written(dir.path() + "/out/big.bin", std::ios::binary);
    std::vector<char> piece(1 << 20);
    uint64_t zeros = 0;
    while (written.read(piece.data(), std::streamsize(piece.size())) || written.gcount() > 0) {
        const auto got = size_t(written.gcount());
        zeros += uint64_t(std::count(piece.begin(), piece.begin() + std::ptrdiff_t(got), '\0'));
    }
    EXPECT_EQ(zeros, kBig) << "byte for byte";
    EXPECT_LT(peak_kb, long(kBig / 1024 / 2)) << "the entry was held in memory";

    ASSERT_EQ(RunMeasured({"extract", dir.path() + "/short.pak", dir.path() + "/short"}, dir.path() + "/err.txt",
                          &errors, &peak_kb),
              1);
    EXPECT_EQ(errors, "paktool: big.bin: damaged data (100663296 of 100728832 bytes inflated)\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/short"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/short/big.bin")) << "no part of it is left";
    EXPECT_LT(peak_kb, long(kBig / 1024 / 2));

    ASSERT_EQ(RunMeasured({"extract", dir.path() + "/huge.pak", dir.path() + "/huge"}, dir.path() + "/err.txt",
                          &errors, &peak_kb),
              1);
    EXPECT_NE(errors.find("huge.pak: \"big.bin\" states 4000000000 bytes that "), std::string::npos) << errors;
    EXPECT_NE(errors.find(" packed bytes cannot hold\n"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/huge")) << "nothing written";
}

// pack reads each file piece by piece and deflates it as it goes: a 96 MB
// file is packed by a paktool whose peak memory stays far below its size,
// and comes back whole.
TEST(Paktool, PackStreamsEachFileAndKeepsItsMemoryFarBelowTheFile) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    constexpr uint64_t kBig = 96ull << 20;
    testsupport::ScratchDir dir;
    std::filesystem::create_directories(dir.path() + "/in/sound");
    {
        std::ofstream big(dir.path() + "/in/sound/big.bin", std::ios::binary);
        const std::string noise = filetest::Noise(1 << 20);
        for (uint64_t at = 0; at < kBig; at += noise.size()) big << noise;
    }
    Write(dir.path() + "/in/readme.txt", "small", 1500000000);
    std::string errors;
    long peak_kb = 0;
    ASSERT_EQ(RunMeasured({"pack", dir.path() + "/in", dir.path() + "/out.pak"}, dir.path() + "/err.txt", &errors,
                          &peak_kb),
              0)
        << errors;
    EXPECT_LT(peak_kb, long(kBig / 1024 / 2)) << "the file was held in memory";
    std::string out;
    ASSERT_EQ(RunTool("extract '" + dir.path() + "/out.pak' '" + dir.path() + "/back'", &out), 0) << out;
    EXPECT_EQ(std::filesystem::file_size(dir.path() + "/back/sound/big.bin"), kBig);
    EXPECT_EQ(testsupport::RunCommand("cmp -s '" + dir.path() + "/in/sound/big.bin' '" + dir.path() +
                                      "/back/sound/big.bin'"),
              0)
        << "byte for byte";
    EXPECT_EQ(dir.Read("back/readme.txt"), "small");
    // Nothing of the scratch data area is left beside the archive.
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".paktool"), std::string::npos) << e.path();
}

// An entry holds at most 4 GiB - 1 bytes: a larger file (a sparse one here)
// is refused naming that limit before anything is read or written, and an
// archive whose entry states more is refused for that reason, not as damaged.
TEST(Paktool, SizesPastTheEntryLimitAreRefusedNamingIt) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    constexpr uint64_t kPast = (4ull << 30) + 4096;
    testsupport::ScratchDir dir;
    std::filesystem::create_directories(dir.path() + "/in");
    Write(dir.path() + "/in/small.txt", "small", 1500000000);
    {
        std::ofstream(dir.path() + "/in/huge.bin", std::ios::binary);
    }
    ASSERT_EQ(::truncate((dir.path() + "/in/huge.bin").c_str(), off_t(kPast)), 0);
    std::string out;
    EXPECT_EQ(RunTool("pack '" + dir.path() + "/in' '" + dir.path() + "/out.pak'", &out), 1) << out;
    EXPECT_EQ(out, "paktool: " + dir.path() + "/in/huge.bin: 4294971392 bytes: an archive entry holds at most 4 GiB - "
                   "1 (4294967295 bytes); nothing was packed\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out.pak"));

    // 4.2 MB of packed bytes could hold what the entry states; the entry limit cannot.
    WriteArchive(dir.path() + "/past.pak", {{"huge.bin", 0, false, 0, filetest::Noise(4200000), kPast}}, 1);
    for (const char* command : {"list", "extract"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(RunTool(std::string(command) + " '" + dir.path() + "/past.pak'" +
                              (std::string(command) == "extract" ? " '" + dir.path() + "/x'" : std::string()),
                          &out),
                  1);
        EXPECT_EQ(out, "paktool: " + dir.path() + "/past.pak: \"huge.bin\" states 4294971392 bytes: an archive entry "
                       "holds at most 4 GiB - 1 (4294967295 bytes)\n");
    }
}

// An archive of many files in several folders (more than one writer's
// share) is written whole, file by file, with each file's time; entries
// whose data are damaged (inflating to fewer or more bytes than they state)
// leave no file and are told in the archive's order, whichever was written
// first.
TEST(Paktool, ManyFilesAreWrittenWholeAndTheirFailuresToldInTheArchivesOrder) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    constexpr int kFolders = 4, kEach = 40;
    std::vector<std::string> names;
    for (int f = 0; f < kFolders; ++f) {
        names.push_back("dir" + std::to_string(f));
        for (int i = 0; i < kEach; ++i) names.push_back("f" + std::to_string(f * kEach + i) + ".bin");
    }
    std::vector<Stored> order;
    for (int f = 0; f < kFolders; ++f) {
        order.push_back({names[size_t(f * (kEach + 1))].c_str(), 0, true, uint32_t(kEach), ""});
        for (int i = 0; i < kEach; ++i) {
            const int n = f * kEach + i;
            order.push_back({names[size_t(f * (kEach + 1) + 1 + i)].c_str(), 1, false, 0,
                             filetest::Noise(size_t(100 + n * 97 % 3000), uint32_t(n))});
        }
    }
    // Files 7 (dir0) and 125 (dir3) state 10 bytes more than their data
    // hold, file 60 (dir1) 10 bytes fewer.
    Stored& first_bad = order[size_t(1 + 7)];
    Stored& fewer = order[size_t(kEach + 1 + 1 + 20)];
    Stored& second_bad = order[size_t(3 * (kEach + 1) + 1 + 5)];
    first_bad.stated = first_bad.bytes.size() + 10;
    fewer.stated = fewer.bytes.size() - 10;
    second_bad.stated = second_bad.bytes.size() + 10;
    testsupport::ScratchDir dir;
    WriteArchive(dir.path() + "/many.pak", order, uint32_t(kFolders));
    std::string out;
    EXPECT_EQ(RunTool("extract '" + dir.path() + "/many.pak' '" + dir.path() + "/out'", &out), 1) << out;
    const auto told = [](const char* path, const Stored& s) {
        return "paktool: " + std::string(path) + ": damaged data (" + std::to_string(s.bytes.size()) + " of " +
               std::to_string(s.stated) + " bytes inflated)\n";
    };
    EXPECT_EQ(out, told("dir0/f7.bin", first_bad) + "paktool: dir1/f60.bin: damaged data (it inflates to more than its " +
                       std::to_string(fewer.stated) + " bytes)\n" + told("dir3/f125.bin", second_bad));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out/dir0/f7.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out/dir1/f60.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/out/dir3/f125.bin"));
    for (size_t k = 0; k < order.size(); ++k) {
        const Stored& s = order[k];
        if (s.folder || s.stated) continue;
        const std::string path = "out/dir" + std::to_string((k - 1) / (kEach + 1)) + "/" + s.name;
        ASSERT_TRUE(dir.Read(path) == s.bytes) << path;
        // 130000000000000000 steps of 100 ns from 1601 are 1355526400 s after
        // 1970; entry k is k seconds later.
        struct stat st{};
        ASSERT_EQ(stat((dir.path() + "/" + path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mtime, 1355526400 + time_t(k)) << path;
    }
}

// A failure is told with the system's reason, not a Windows error code.
TEST(Paktool, AnArchiveThatCannotBeOpenedIsToldWithTheSystemsReason) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    testsupport::ScratchDir dir;
    std::string err;
    EXPECT_EQ(testsupport::RunCommand("( '" + testsupport::ToolPath("paktool") + "' list '" + dir.path() + "/none.pak' 2>&1 >/dev/null )", &err,
                                      false),
              1);
    EXPECT_NE(err.find("none.pak: No such file or directory\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("ERROR_"), std::string::npos) << err;
}

}  // namespace
