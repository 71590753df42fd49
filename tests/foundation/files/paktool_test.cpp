// paktool on real folders, and the game mounting what it packed.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "foundation/files/archive.h"
#include "foundation/files/file_io.h"
#include "foundation/files/packed.h"
#include "foundation/files/pak_format.h"
#include "platform/win32/files.h"
#include "platform/win32/real/native_path.h"
#include "tests/foundation/files/files_support.h"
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

// Other writers list the top level's files before its folders. An archive
// whose first entry is such a file (written here entry by entry, in that
// order) is extracted whole into a folder that does not exist yet, each
// file byte for byte with its time.
TEST(Paktool, AnArchiveListingAFileFirstIsExtractedWhole) {
    if (!std::filesystem::exists(testsupport::ToolPath("paktool"))) GTEST_SKIP() << "paktool is not built";
    struct Stored {
        const char* name;
        uint32_t depth;
        bool folder;
        uint32_t children;
        std::string bytes;
    };
    const std::string zeros("\0\x01\0\xFF\0", 5);
    const std::vector<Stored> order = {
        {"NoExt", 0, false, 0, "no extension " + zeros},
        {"sub", 0, true, 2, ""},
        {"a.txt", 1, false, 0, filetest::Noise(70000, 5)},  // more than one read chunk
        {"deeper", 1, true, 1, ""},
        {"b.bin", 2, false, 0, std::string()},
        {"last", 0, false, 0, "after the folder"},
    };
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
            std::vector<uint8_t> packed(compressBound(uLong(s.bytes.size())) + 64);
            deflate_stream_t z(0);
            z.start_deflate(9, -15);
            static const uint8_t none = 0;
            z.set_buffers(s.bytes.empty() ? &none : reinterpret_cast<const uint8_t*>(s.bytes.data()), s.bytes.size(),
                          packed.data(), packed.size());
            ASSERT_EQ(z.finish(Z_FINISH), Z_STREAM_END);
            packed.resize(packed.size() - z.output_left());
            e.data_offset = data.size();
            e.size = s.bytes.size();
            e.packed_size = uint32_t(packed.size());
            data.insert(data.end(), packed.begin(), packed.end());
        }
        pak::append_entry_bytes(e, &index);
    }
    testsupport::ScratchDir dir;
    const std::vector<uint8_t> archive = pak::assemble(index, 3, data);
    std::ofstream(dir.path() + "/other.pak", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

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
