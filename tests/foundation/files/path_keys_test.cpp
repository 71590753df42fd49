// Path keys: patterns, default extensions, fallback chains, refused names and
// locate_file.
#include <cstring>
#include <string>

#include "foundation/files/path_keys.h"
#include "foundation/system/state_reset.h"
#include "tests/foundation/files/files_support.h"

namespace {

using filetest::BuildPak;
using filetest::File;

class PathKeys : public filetest::FilesTest {
protected:
    void SetUp() override {
        // This override hides the base SetUp, which therefore has to be called by hand, and first:
        // MakeUserFolder builds on what it set up.
        FilesTest::SetUp();
        MakeUserFolder();
    }
};

TEST_F(PathKeys, KeysBuildTheirPathsFromBaseFolderPatternAndExtension) {
    struct Case {
        // Held as a copy, not as the pointer make_path returns. The table makes thirteen calls
        // before the first comparison, and the fifth call on a thread already writes over the
        // first one's buffer, so kept pointers would show later paths.
        std::string got;
        const char* expect;
    } cases[] = {
        {make_path(6, 3), "\\documents\\Quellmoor\\orven4\\save\\save003.dat"},
        {make_path(7, 3), "\\documents\\\\save\\save003.dat"},
        {make_path(2, 1), "\\game\\music\\bgm01a.wav"},
        {make_path(1, 2), "\\game\\game02.pak"},
        {make_path(10, "btText"), "\\game\\data\\btText.dat"},
        {make_path(10, "btText.bin"), "\\game\\data\\btText.bin"},  // an extension of its own stays
        {make_path(12, "sub\\start"), "\\game\\script\\sub\\start.scb"},
        {make_path(27, "m01"), "\\game\\mesh\\map\\m01way.x"},
        {make_path(4, "manual.pdf"), "\\game\\doc\\manual.pdf"},
        {make_path(5, "orven4.log"), "\\documents\\Quellmoor\\orven4\\orven4.log"},
        {make_path(8, "upd", "part1"), "\\tmp\\upd\\part1.tmp"},
        {make_path(0, "*.pak"), "\\game\\*.pak"},
        {make_path(0, ""), "\\game\\"},  // key 0 with no name: the program folder itself
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expect);

    char buffer[path_buffer_size];
    // Compares addresses, not text: the result has to be the caller's own buffer. The next line
    // checks what was written into it.
    EXPECT_EQ(make_path_into(buffer, 11, "ball_03"), buffer);
    EXPECT_STREQ(buffer, "\\game\\sprite\\ball_03.spr");

    // The second argument becomes the folder part of key 6 and the third that of key 7, as the two
    // paths below show.
    install_path_keys(path_key_table, "Maker\\Product", "Second");
    EXPECT_STREQ(make_path(6, 1), "\\documents\\Maker\\Product\\save\\save001.dat");
    EXPECT_STREQ(make_path(7, 1), "\\documents\\Second\\save\\save001.dat");
    // Puts back the names the other tests expect. The empty third part is also why key 7 gave a
    // doubled backslash in the table above. The checks before this are EXPECT, not ASSERT, so a
    // failed one still reaches this line.
    install_path_keys(path_key_table, "Quellmoor\\orven4", "");
}

// A game's identity: its folder's last component (unsafe bytes made '_') and
// the FNV-1a hash of the whole folder path (hashes worked out by hand).
TEST_F(PathKeys, EachGameFolderKeepsItsSavesInASubFolderOfItsOwn) {
    struct Case {
        const char* folder;
        // Name, '-' and eight hex digits. The empty folder has no byte to hash, so it shows
        // FNV-1a's starting value 811c9dc5, with "game" in place of the name.
        const char* identity;
    } cases[] = {
        {"\\home\\ann\\games\\Lantern\\", "Lantern-c258a71c"},
        {"\\home\\bob\\games\\Lantern", "Lantern-a5e43b74"},  // same name, other folder
        {"\\srv\\My Game (v2)\\", "My_Game__v2_-e6bb3a1b"},
        {"", "game-811c9dc5"},
    };
    for (const Case& c : cases) EXPECT_EQ(game_folder_identity(c.folder), c.identity) << c.folder;
    // The forty-letter name is cut to 32 bytes; '-' and eight digits add 9, which makes 41.
    EXPECT_EQ(game_folder_identity("\\g\\" + std::string(40, 'x')).size(), 32u + 9u);

    install_game_folder("Lantern-c258a71c");
    EXPECT_STREQ(make_path(6, 3), "\\documents\\Quellmoor\\orven4\\Lantern-c258a71c\\save\\save003.dat");
    // The log and the other files of the user folder stay shared.
    EXPECT_STREQ(make_path(5, "orven4.log"), "\\documents\\Quellmoor\\orven4\\orven4.log");
    // An empty identity drops the extra folder level again, and leaves the shared setting as the
    // other tests need it.
    install_game_folder("");
    EXPECT_STREQ(make_path(6, 3), "\\documents\\Quellmoor\\orven4\\save\\save003.dat");
}

TEST_F(PathKeys, FallbackChainsTestEachPathOnDiskAndInTheArchives) {
    // Neither exists: the end of the chain, untested.
    EXPECT_STREQ(make_path(22, "title"), "\\game\\bmp\\title.jpg");
    fs().WriteFile("\\game\\bmp\\title.jpg", "jpg");
    EXPECT_STREQ(make_path(22, "title"), "\\game\\bmp\\title.jpg");
    // The .png is tried before the .jpg, so it wins although the .jpg is still there.
    fs().WriteFile("\\game\\bmp\\title.png", "png");
    EXPECT_STREQ(make_path(22, "title"), "\\game\\bmp\\title.png");
    EXPECT_STREQ(make_path(14, "se001.wav"), "\\game\\sound\\se001.wav");

    // From an archive only.
    fs().WriteFile("\\game\\a.pak", BuildPak({File("sound\\SE002.ogg", "ogg"), File("voice\\v1.wav", "wav")}));
    Mount("a.pak");
    // The archive holds "SE002.ogg": the lookup ignores case, but the path returned keeps the
    // caller's spelling. se003 is in neither place and so gets the chain's last extension, .wav.
    EXPECT_STREQ(make_path(14, "se002"), "\\game\\sound\\se002.ogg");
    EXPECT_STREQ(make_path(14, "se003"), "\\game\\sound\\se003.wav");
    EXPECT_STREQ(make_path(16, "v1"), "\\game\\voice\\v1.wav");
}

TEST_F(PathKeys, UnknownKeysAndRefusedNamesGiveNoPathAndALogLine) {
    struct Case {
        const char* what;
        int key;
        const char* name;
        const char* logged;
    } cases[] = {
        {"key 33", 33, "x", "Warning: File not found. \""},
        {"key -1", -1, "x", "Warning: File not found. \""},
        {"absolute", 10, "\\etc\\passwd", "absolute path"},
        {"absolute slash", 10, "/etc/passwd", "absolute path"},
        {"drive", 10, "C:\\x", "drive"},
        {"dot dot", 10, "..\\..\\secret", "\"..\" component"},
        {"dot dot inside", 12, "a\\..\\..\\b", "\"..\" component"},
        {"dot dot slash", 12, "a/../b", "\"..\" component"},
        {"control", 10, "bt\nText", "control character"},
        {"empty", 10, "", "empty name"},
    };
    for (const Case& c : cases) {
        // Empties the log for each case. Several cases expect the same words, so a line left by an
        // earlier one could otherwise hide a missing message.
        foundation::reset_state("foundation.log");
        const char* p = make_path(c.key, c.name);
        // A refusal is an empty string, not a null pointer.
        EXPECT_STREQ(p, "") << c.what;
        EXPECT_NE(Log().find(c.logged), std::string::npos) << c.what << ": " << Log();
    }
    // Names with dots that are no ".." component are fine.
    EXPECT_STREQ(make_path(10, "..x\\a..b"), "\\game\\data\\..x\\a..b");
    // A CP932 trail byte 0x5C is no separator.
    EXPECT_STREQ(make_path(10, "\x95\x5C"), "\\game\\data\\\x95\x5C.dat");
}

TEST_F(PathKeys, OverLongResultsAreRefusedNotCut) {
    // The folder takes 11 bytes and ".dat" 4, so 519 - 11 - 4 = 504 letters fill the limit
    // exactly; one more makes 520 and is refused.
    std::string fits(519 - std::strlen("\\game\\data\\") - 4, 'n');
    EXPECT_EQ(std::string(make_path(10, fits.c_str())).size(), 519u);
    std::string longer = fits + "n";
    foundation::reset_state("foundation.log");
    EXPECT_STREQ(make_path(10, longer.c_str()), "");
    EXPECT_NE(Log().find("longer than 519"), std::string::npos);
    // A name far beyond the limit, through another key, gets the same empty result.
    std::string huge(5000, 'h');
    EXPECT_STREQ(make_path(12, huge.c_str()), "");
}

TEST_F(PathKeys, FiveCallsOnOneThreadReuseTheFirstBuffer) {
    const char* first = make_path(10, "a");
    const char* second = make_path(10, "b");
    make_path(10, "c");
    make_path(10, "d");
    // Has to come before the fifth call, which replaces this text.
    EXPECT_STREQ(first, "\\game\\data\\a.dat");
    // Four buffers take turns, so a returned path lasts through three more calls on its thread;
    // code that needs it longer must copy it. Here `first` turns into e's path while `second`
    // still holds b's.
    const char* fifth = make_path(10, "e");
    EXPECT_EQ(fifth, first);
    EXPECT_STREQ(first, "\\game\\data\\e.dat");
    EXPECT_STREQ(second, "\\game\\data\\b.dat");
}

TEST_F(PathKeys, LocateFileFindsLooseFilesBeforeArchiveEntries) {
    fs().WriteFile("\\game\\data\\both.dat", "loose");
    fs().SetWriteTime("\\game\\data\\both.dat", filetest::Time(5));
    // The two copies of both.dat differ in size (5 and 7 bytes) and in time (5 and 9), so the
    // fields checked below tell which one was reported.
    fs().WriteFile("\\game\\a.pak", BuildPak({File("data\\both.dat", "packed!", 9), File("data\\only.dat", "12345", 9)}));
    Mount("a.pak");

    file_info_t info;
    // Starts at a value that is neither 0 (loose file) nor 1 (archive entry), so the first call
    // has to set it.
    int flag = -1;
    ASSERT_TRUE(locate_file(resource_path_t::program_built("data\\both.dat"), &info, &flag));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(info.path, "\\game\\data\\both.dat");
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.last_write_time.dwLowDateTime, 5u);

    ASSERT_TRUE(locate_file(resource_path_t::program_built("DATA\\Only.DAT"), &info, &flag));
    EXPECT_EQ(flag, 1);
    // For an archive entry the path is the bare entry name, without its folder and not in the
    // caller's capitals.
    EXPECT_EQ(info.path, "only.dat");
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.last_write_time.dwLowDateTime, 9u);

    // A wildcard stays in the reported path of a loose file.
    ASSERT_TRUE(locate_file(resource_path_t::program_built("data\\b*.dat"), &info, &flag));
    EXPECT_EQ(info.path, "\\game\\data\\b*.dat");
    EXPECT_EQ(flag, 0);

    // A full path below the program folder finds the archive entry too, as no loose only.dat
    // exists. In the misses that follow, the path is emptied but the flag still reads 1, so only
    // the return value tells whether something was found.
    EXPECT_TRUE(locate_file(resource_path_t::program_built("\\game\\data\\only.dat"), &info, &flag));
    EXPECT_FALSE(locate_file(resource_path_t::program_built("data\\none.dat"), &info, &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(info.path, "");
    EXPECT_FALSE(locate_file(resource_path_t::program_built(""), &info, &flag));
    EXPECT_FALSE(locate_file(resource_path_t::program_built(nullptr)));
}

}  // namespace
