// The settings file: format, round trips, damage and concurrent writers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

#include "foundation/system/log.h"
#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/debug.h"
#include "platform/win32/real/registry_file.h"
#include "platform/win32/registry_store.h"
#include "platform/win32/windows.h"
#include "tests/support/fake_platform.h"

namespace {

using win::registry::Store;

// Exercises the settings store from its text format up to the functions that read and write single
// settings, on real files in a scratch folder. Store parses and serialises the text in memory,
// FileRegistry ties such content to a path, and the setting functions work through the registry
// that is currently installed. Many tests open a second FileRegistry on the same path, because
// only a new reader shows what really reached the file. The installed registry and the chosen game
// are process-wide, so the fixture resets all state around each test.
std::string Cp(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        win::SetDebugOutputEnabled(false);
        // The scratch folder is a member and so exists before SetUp runs. Nothing remembered from
        // an earlier test's folder may survive into this one.
        foundation::reset_all_state();
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so this reset happens while the scratch
        // folder still exists.
        foundation::reset_all_state();
        win::SetDebugOutputEnabled(true);
    }
    // The file shared by all games. The files of single games lie under the data folder instead.
    std::string File() const { return scratch.path() + "/config/Quellmoor/registry.reg"; }
    testsupport::ScratchDir scratch;
};

TEST_F(SettingsFileTest, WritesTheDocumentedFormat) {
    ASSERT_EQ(write_setting_dword("main", "ScreenWidth", 1024), 1);
    // A size of 0 lets the call measure the string itself. The quote and the backslash in the text
    // are there to force escaping in the file.
    ASSERT_EQ(write_setting("main", "Name", REG_SZ, "te\"x\\t", 0), 1);
    // Four little-endian 32-bit numbers: 0, 0, 1024 and 576. The file must keep them in byte
    // order, as 00,04,00,00 and 40,02,00,00.
    const BYTE rect[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0x40, 2, 0, 0};
    ASSERT_EQ(write_setting("main", "WindowRect", REG_BINARY, rect, 16), 1);
    // The literal's own terminator follows the written one, which gives the double NUL that ends a
    // string list. The size of 0 below makes the call measure up to it, six bytes in all.
    const char multi[] = "ab\0c\0";
    ASSERT_EQ(write_setting("main", "List", REG_MULTI_SZ, multi, 0), 1);
    ASSERT_EQ(write_setting("main", "Big", REG_QWORD, "\x01\x02\x03\x04\x05\x06\x07\x08", 8), 1);
    // A tab cannot stand in a quoted line, so the string is written as hex(1), where 1 is the type
    // number of REG_SZ, with its final NUL included.
    ASSERT_EQ(write_setting("main", "Ctl", REG_SZ, "a\tb", 0), 1);
    std::string text = scratch.Read("config/Quellmoor/registry.reg");
    // The whole text is compared, so the order of values counts as well: they stay in the order in
    // which they were written.
    EXPECT_EQ(text,
              "REGEDIT4\n"
              "\n[Software\\Quellmoor\\orven4\\main]\n"
              "\"ScreenWidth\"=dword:00000400\n"
              "\"Name\"=\"te\\\"x\\\\t\"\n"
              "\"WindowRect\"=hex:00,00,00,00,00,00,00,00,00,04,00,00,40,02,00,00\n"
              "\"List\"=hex(7):61,62,00,63,00,00\n"
              "\"Big\"=hex(b):01,02,03,04,05,06,07,08\n"
              "\"Ctl\"=hex(1):61,09,62,00\n");
    struct stat st{};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    // Settings are private to the user: the file opens for its owner only, and so does its folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((scratch.path() + "/config/Quellmoor").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SettingsFileTest, Cp932NamesAndTextsAreUtf8InTheFile) {
    std::string face = Cp("源ノ角ゴシック Regular");
    std::string so = Cp("ソ表");  // trail bytes 0x5C
    ASSERT_EQ(write_setting_raw(SETTINGS_ROOT_COMMON, "v1_font", face.c_str(), REG_DWORD, "\0\0\0\0", 4), 1);
    ASSERT_EQ(write_setting("voice", so.c_str(), REG_SZ, so.c_str(), 0), 1);
    std::string text = scratch.Read("config/Quellmoor/registry.reg");
    EXPECT_NE(text.find("\"源ノ角ゴシック Regular\"=dword:00000000"), std::string::npos) << text;
    // 0x5C is also the ASCII backslash. No doubled backslash appears here, so escaping must work
    // on characters and not on raw CP932 bytes, where it would tear these letters apart.
    EXPECT_NE(text.find("\"ソ表\"=\"ソ表\""), std::string::npos) << text;

    win::backend::FileRegistry fresh(File());
    DWORD type = 0;
    std::string data;
    // The section was written in lower case and is found in upper case, so key paths compare
    // without case.
    ASSERT_EQ(fresh.GetValue("Software\\Quellmoor\\orven4\\VOICE", so, &type, &data), LONG(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_SZ);
    // String data comes back with its terminating NUL, which the comparison has to include.
    EXPECT_EQ(data, so + std::string(1, '\0'));
}

TEST_F(SettingsFileTest, EveryTypeAndSizeRoundTrips) {
    Store store;
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    // Many of these do not fit the readable forms: strings with no NUL or two, bytes that are not
    // valid CP932, a two-byte dword, an unknown type number. Quoting them or padding them to four
    // bytes would change the data, so type and length must both survive exactly.
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"Sz", REG_SZ, std::string("plain\0", 6)},
        {"SzNoNul", REG_SZ, "abc"},
        {"SzTwoNul", REG_SZ, std::string("a\0b\0", 4)},
        {"SzEmpty", REG_SZ, ""},
        {"SzBadCp932", REG_SZ, std::string("\x81\x20\0", 3)},
        {"Dword", REG_DWORD, std::string("\xff\xfe\xfd\xfc", 4)},
        {"DwordShort", REG_DWORD, std::string("\x01\x02", 2)},
        {"Binary", REG_BINARY, all},
        {"Empty", REG_BINARY, ""},
        {"Multi", REG_MULTI_SZ, std::string("x\0y\0\0", 5)},
        {"Qword", REG_QWORD, std::string(8, '\x7f')},
        {"Odd", 0x12345, "zz"},
    };
    for (const Case& c : cases) store.Set("Software\\A", c.name, c.type, c.data);
    // The empty name is the key's default value, the one written as @ in registry files.
    store.Set("Software\\A\\B", "", REG_SZ, std::string("default\0", 8));
    std::string text = store.Serialize();
    Store back;
    std::string error;
    ASSERT_TRUE(Store::Parse(text, &back, &error)) << error << "\n" << text;
    for (const Case& c : cases) {
        const auto* v = back.Find("software\\a", c.name);
        ASSERT_TRUE(v) << c.name;
        EXPECT_EQ(v->type, c.type) << c.name;
        EXPECT_EQ(v->data, c.data) << c.name;
    }
    ASSERT_TRUE(back.Find("Software\\A\\B", ""));
    // Serialising the parsed store again must give identical text, which proves that order and
    // chosen forms are stable, not just the values.
    EXPECT_EQ(back.Serialize(), text);
}

TEST_F(SettingsFileTest, HandEditedFilesParse) {
    Store s;
    std::string error;
    // One text gathers what editors leave behind: a byte order mark, CRLF line ends, a comment,
    // doubled and trailing backslashes in the key, spaces around the equals sign and a hex value
    // continued on the next line.
    ASSERT_TRUE(Store::Parse("\xEF\xBB\xBFREGEDIT4\r\n; comment\r\n\r\n[Software\\\\X\\]\r\n"
                             "\"A\" = dword:7\r\n\"B\"=hex:01,02,\\\r\n   03\r\n@=\"d\"\r\n",
                             &s, &error))
        << error;
    // Fewer than eight digits are accepted: dword:7 is 7, stored as the little-endian bytes 07 00
    // 00 00.
    EXPECT_EQ(s.Find("Software\\X", "a")->data, std::string("\x07\0\0\0", 4));
    EXPECT_EQ(s.Find("Software\\X", "B")->data, "\x01\x02\x03");
    EXPECT_EQ(s.Find("Software\\X", "")->data, std::string("d\0", 2));
    // An empty text is an empty store and needs no header, whereas a text with content but no
    // header is rejected in the next test.
    EXPECT_TRUE(Store::Parse("", &s, &error));
    EXPECT_TRUE(Store::Parse("\n\n", &s, &error));
    // A last line without its line end is taken when its value is whole.
    for (const char* whole : {"REGEDIT4\n[Software\\X]\n\"A\"=dword:00000400", "REGEDIT4\n[Software\\X]\n\"A\"=hex:01,02",
                              "REGEDIT4\n[Software\\X]\n\"A\"=\"text\"", "REGEDIT4\n[Software\\X]"}) {
        EXPECT_TRUE(Store::Parse(whole, &s, &error)) << whole << ": " << error;
    }
    EXPECT_EQ(s.KeyExists("Software\\X"), true);
}

TEST_F(SettingsFileTest, DamagedTextsAreRejected) {
    // Besides broken syntax the list holds values out of range (nine dword digits, a byte of 300),
    // names that are not valid UTF-8 or have no CP932 form, and keys starting with a minus, which
    // registry files use to mean deletion.
    const char* bad[] = {
        "REGEDIT5\n",
        "[Software\\X]\n\"A\"=dword:1\n",
        "REGEDIT4\n\"A\"=dword:1\n",
        "REGEDIT4\n[Software\\X]\n\"A\"=dword:123456789\n",
        "REGEDIT4\n[Software\\X]\n\"A\"=dword:xyz\n",
        "REGEDIT4\n[Software\\X]\n\"A\"=hex:1,2,300\n",
        "REGEDIT4\n[Software\\X]\n\"A\"=hex:01,\\\n",
        "REGEDIT4\n[Software\\X]\n\"A\"=hex(zz):01\n",
        "REGEDIT4\n[Software\\X]\n\"A=\"x\"\n",
        "REGEDIT4\n[Software\\X]\n\"A\"=\"x\n",
        "REGEDIT4\n[Software\\X]\n\"A\"=\"x\\n\"\n",
        "REGEDIT4\n[Software\\X]\nA=1\n",
        "REGEDIT4\n[Software\\X\n",
        "REGEDIT4\n[]\n",
        "REGEDIT4\n[Software\\X]\n\"\xff\"=dword:1\n",
        "REGEDIT4\n[Software\\\xF0\x9F\x98\x80]\n",
        "REGEDIT4\n[-Software]\n",
        "REGEDIT4\n[\\\\-Software]\n",
        // Cut short: the last line has no line end and its value is not whole.
        "REGEDIT4\n[Software\\X]\n\"A\"=dword:000004",
        "REGEDIT4\n[Software\\X]\n\"A\"=hex:01,02,0",
        "REGEDIT4\n[Software\\X]\n\"A\"=hex:01,\\\n 02,0",
    };
    for (const char* t : bad) {
        Store s;
        // The store is filled beforehand to show that parsing must not touch its target until the
        // whole text has proved good. Otherwise a damaged file would wipe settings already in
        // memory.
        s.Set("Keep", "me", REG_DWORD, "1234");
        std::string error;
        EXPECT_FALSE(Store::Parse(t, &s, &error)) << t;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(s.Find("Keep", "me")) << "a failed parse leaves the store alone";
    }
}

TEST_F(SettingsFileTest, DamagedFileIsSetAsideDefaultsUsedAndLogged) {
    // The log goes into this folder, so it is created first for the message checked below.
    std::filesystem::create_directories(scratch.path() + "/data/Quellmoor/orven4");
    scratch.Write("config/Quellmoor/registry.reg", "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"TextSpeed\"=dwo\n");
    win::backend::FileRegistry reg(File());
    win::backend::set_registry(&reg);
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 8u);
    // reg is a local object, so it must be uninstalled before it goes out of scope, or later reads
    // would use a dangling pointer.
    win::backend::set_registry(nullptr);

    std::vector<std::string> aside;
    for (auto& e : std::filesystem::directory_iterator(scratch.path() + "/config/Quellmoor")) {
        std::string n = e.path().filename().string();
        // Only the start of the new name is fixed. The rest is left open here, and the count below
        // shows that the file was moved aside once.
        if (n.rfind("registry.reg.damaged-", 0) == 0) aside.push_back(n);
    }
    ASSERT_EQ(aside.size(), 1u);
    // The damaged text is kept under the new name, so a user can still recover settings from it by
    // hand.
    EXPECT_NE(scratch.Read("config/Quellmoor/" + aside[0]).find("=dwo"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(File()));
    std::string log = scratch.Read("data/Quellmoor/orven4/orven4.log");
    EXPECT_NE(log.find("is damaged (line 3: bad value)"), std::string::npos) << log;

    // The next write starts a fresh file.
    win::backend::set_registry(&reg);
    EXPECT_EQ(write_setting_dword("main", "TextSpeed", 3), 1);
    win::backend::set_registry(nullptr);
    EXPECT_NE(scratch.Read("config/Quellmoor/registry.reg").find("\"TextSpeed\"=dword:00000003"), std::string::npos);
}

// A file cut in the middle of a value ("dword:00000400" cut to
// "dword:000004") is damaged, not a value of 4: it is set aside, the line
// named in the log, and the value takes its default.
TEST_F(SettingsFileTest, AFileCutInAValueIsDamagedAndTheValueTakesItsDefault) {
    std::filesystem::create_directories(scratch.path() + "/data/Quellmoor/orven4");
    scratch.Write("config/Quellmoor/registry.reg",
                  "REGEDIT4\n\n[Software\\Quellmoor\\orven4\\main]\n\"ScreenWidth\"=dword:000004");
    win::backend::FileRegistry reg(File());
    win::backend::set_registry(&reg);
    // Reading the shortened digits as a number would give 4. The result has to be the default
    // passed in, 1024.
    EXPECT_EQ(read_setting_dword_or("main", "ScreenWidth", 1024), 1024u);
    win::backend::set_registry(nullptr);
    const std::string log = scratch.Read("data/Quellmoor/orven4/orven4.log");
    EXPECT_NE(log.find("is damaged (line 4: a value cut short); set aside as"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(File()));
}

// Each game folder keeps its own settings beside its saves. The first start
// of a game takes what the file shared by all games held, except the crash
// marker and the network answers, which were about the last game that ran;
// the shared file stays as it was. A game that has its own file keeps it.
TEST_F(SettingsFileTest, EachGameKeepsItsOwnSettingsStartedFromTheSharedFile) {
    // The volume 0x14 is 20. The three values that must stay behind are all stored as 1 and are
    // read below with a default of 7, so a copied value and a missing one cannot be confused.
    scratch.Write("config/Quellmoor/registry.reg",
                  "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"TextSpeed\"=dword:00000003\n"
                  "\"SafetyQuit\"=dword:00000001\n\"ConnectNetwork\"=dword:00000001\n\"AutoUpdate\"=dword:00000001\n"
                  "\"MusicVolume\"=dword:00000014\n[Software\\Quellmoor\\Common\\v1_font]\n\"Gothic\"=dword:00000002\n");
    const std::string shared = scratch.Read("config/Quellmoor/registry.reg");
    const std::string lantern = "data/Quellmoor/orven4/lantern-0a1b2c3d/registry.reg";
    const std::string harbour = "data/Quellmoor/orven4/harbour-00ff00ff/registry.reg";
    struct Restore {
        // A destructor does the switch back because a failing ASSERT returns from the test early,
        // and the chosen game is process-wide.
        ~Restore() { use_game_settings(""); }
    } restore;

    ASSERT_TRUE(use_game_settings("lantern-0a1b2c3d"));
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 3u);
    EXPECT_EQ(read_setting_dword_or("main", "MusicVolume", 35), 20u);
    EXPECT_EQ(read_setting_dword_or("main", "SafetyQuit", 7), 7u) << "the crash marker stays behind";
    EXPECT_EQ(read_setting_dword_or("main", "ConnectNetwork", 7), 7u) << "the network answer is asked again";
    EXPECT_EQ(read_setting_dword_or("main", "AutoUpdate", 7), 7u);
    DWORD offset = 0, got = 0;
    // The copy covers the Common branch too, not just the section of the main settings.
    EXPECT_EQ(read_setting_raw(SETTINGS_ROOT_COMMON, "v1_font", "Gothic", &offset, 0, &got), 1);
    EXPECT_EQ(offset, 2u);
    struct stat st{};
    ASSERT_EQ(::stat((scratch.path() + "/" + lantern).c_str(), &st), 0);
    // A file made for a game gets the same owner-only permissions as the shared one.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(write_setting_dword("main", "TextSpeed", 9), 1);
    EXPECT_NE(scratch.Read(lantern).find("\"TextSpeed\"=dword:00000009"), std::string::npos);
    // Compared with the text saved at the start: neither taking the settings over nor the later
    // write may alter the shared file.
    EXPECT_EQ(scratch.Read("config/Quellmoor/registry.reg"), shared);

    // Another game starts from the shared file too, not from the first game's.
    ASSERT_TRUE(use_game_settings("harbour-00ff00ff"));
    // The first game now holds 9, so a 3 proves that this copy came from the shared file.
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 3u);
    ASSERT_EQ(write_setting_dword("main", "ConnectNetwork", 0), 1);
    EXPECT_NE(scratch.Read(harbour).find("\"ConnectNetwork\"=dword:00000000"), std::string::npos);

    // Back to the first game: its own file, not a new copy.
    ASSERT_TRUE(use_game_settings("lantern-0a1b2c3d"));
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 9u);
    // The other game's answer of 0 is not visible here, and the shared file's 1 was never taken
    // over, so the default comes back.
    EXPECT_EQ(read_setting_dword_or("main", "ConnectNetwork", 7), 7u);

    // Names that are no plain folder name change nothing.
    for (const char* bad : {"..", ".", "a/b", "../x", "x y", "\xE3\x81\x82", "a\\b"})
        EXPECT_FALSE(use_game_settings(bad)) << bad;
    // The length of a name is limited as well, even if each of its characters is allowed.
    EXPECT_FALSE(use_game_settings(std::string(65, 'x').c_str()));
    // A refused name does not fall back to the shared file: the current game stays selected and
    // still reads 9.
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 9u);

    // The shared file again.
    ASSERT_TRUE(use_game_settings(""));
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 3u);
    // The crash marker left out of the games' copies is still in the shared file.
    EXPECT_EQ(read_setting_dword_or("main", "SafetyQuit", 0), 1u);
}

// Without a shared file a game starts with the defaults and has no file
// until it writes a setting; an unreadable shared file is left alone.
TEST_F(SettingsFileTest, AGameWithoutASharedFileStartsWithDefaults) {
    struct Restore {
        ~Restore() { use_game_settings(""); }
    } restore;
    ASSERT_TRUE(use_game_settings("fresh-12345678"));
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 8u);
    // Reading alone creates nothing, so a game that never changes a setting leaves no file behind.
    EXPECT_FALSE(std::filesystem::exists(scratch.path() + "/data/Quellmoor/orven4/fresh-12345678/registry.reg"));
    ASSERT_EQ(write_setting_dword("main", "TextSpeed", 4), 1);
    EXPECT_NE(scratch.Read("data/Quellmoor/orven4/fresh-12345678/registry.reg").find("\"TextSpeed\"=dword:00000004"),
              std::string::npos);

    scratch.Write("config/Quellmoor/registry.reg", "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"TextSpeed\"=dwo\n");
    ASSERT_TRUE(use_game_settings("broken-12345678"));
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 8u);
    // When a registry opens this file as its own, damage makes it move the file aside. A starting
    // game only borrows from it, so here the text has to stay exactly as it was.
    EXPECT_EQ(scratch.Read("config/Quellmoor/registry.reg"),
              "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"TextSpeed\"=dwo\n");
}

TEST_F(SettingsFileTest, WritersSeeEachOthersChanges) {
    win::backend::FileRegistry a(File()), b(File());
    ASSERT_EQ(a.SetValue("Software\\K", "One", REG_DWORD, "1111"), LONG(ERROR_SUCCESS));
    ASSERT_EQ(b.SetValue("Software\\K", "Two", REG_DWORD, "2222"), LONG(ERROR_SUCCESS));
    // By now a's content is out of date, since b has added a value. The write must read the file
    // again first, or saving a's old view would drop "Two".
    ASSERT_EQ(a.SetValue("Software\\K", "Three", REG_DWORD, "3333"), LONG(ERROR_SUCCESS));
    win::backend::FileRegistry c(File());
    std::string data;
    EXPECT_EQ(c.GetValue("Software\\K", "One", nullptr, &data), LONG(ERROR_SUCCESS));
    EXPECT_EQ(c.GetValue("Software\\K", "Two", nullptr, &data), LONG(ERROR_SUCCESS));
    EXPECT_EQ(c.GetValue("Software\\K", "Three", nullptr, &data), LONG(ERROR_SUCCESS));
}

// The number of values of a key counts what every writer stored (as a new
// reader finds the file): the count a section's writers are held to.
TEST_F(SettingsFileTest, ValueCountsSeeEveryWriter) {
    win::backend::FileRegistry a(File()), b(File());
    DWORD count = 99;
    // A key that does not exist is reported as an error, not as a count of 0. count_setting_values
    // below turns the same case into 0.
    EXPECT_EQ(a.CountValues("Software\\K", &count), LONG(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(a.SetValue("Software\\K", "One", REG_DWORD, "1111"), LONG(ERROR_SUCCESS));
    ASSERT_EQ(b.SetValue("Software\\K", "Two", REG_DWORD, "2222"), LONG(ERROR_SUCCESS));
    ASSERT_EQ(b.SetValue("Software\\K", "one", REG_DWORD, "3333"), LONG(ERROR_SUCCESS));  // the same name
    win::backend::FileRegistry c(File());  // a reader that starts now reads the file as it is
    EXPECT_EQ(c.CountValues("Software\\k", &count), LONG(ERROR_SUCCESS));
    EXPECT_EQ(count, 2u);
    // Through the settings functions, on the file of this run.
    ASSERT_EQ(write_setting_dword("Main", "A", 1), 1);
    ASSERT_EQ(write_setting_dword("main", "B", 2), 1);
    ASSERT_EQ(write_setting_dword("MAIN", "a", 3), 1);
    // The three spellings of the section are one key, and "A" and "a" are one value, so three
    // writes leave two values.
    EXPECT_EQ(count_setting_values("main"), 2u);
    EXPECT_EQ(count_setting_values("none"), 0u);
}

// Setting a value to what the file already holds leaves the file as it is
// (no new file); any other change, also one made by another writer in
// between, is written.
TEST_F(SettingsFileTest, AValueSetAsTheFileHoldsItIsNotRewritten) {
    win::backend::FileRegistry a(File()), b(File());
    ASSERT_EQ(a.SetValue("Software\\K", "Quit", REG_DWORD, "1111"), LONG(ERROR_SUCCESS));
    // The pointer picks the writer for each step, so changes made by the other registry are mixed
    // in. The last field says whether the step must put a new file in place.
    struct Step { win::backend::FileRegistry* reg; const char* name; DWORD type; const char* data; bool rewritten; };
    const Step steps[] = {
        {&a, "Quit", REG_DWORD, "1111", false},
        {&a, "QUIT", REG_DWORD, "1111", false},   // names compare without case
        {&a, "Quit", REG_BINARY, "1111", true},   // same bytes, other type
        {&b, "Quit", REG_BINARY, "2222", true},
        {&a, "Quit", REG_BINARY, "1111", true},   // a reads b's change first
        {&b, "Quit", REG_BINARY, "1111", false},
    };
    for (const Step& st : steps) {
        // The open file keeps its inode from being reused by a new file.
        int held = ::open(File().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(st.reg->SetValue("Software\\K", st.name, st.type, st.data), LONG(ERROR_SUCCESS)) << st.name;
        // The open handle still describes the file from before the write, while the path describes
        // whatever stands there now.
        struct stat old_file{}, now{};
        ASSERT_EQ(::fstat(held, &old_file), 0);
        ASSERT_EQ(::stat(File().c_str(), &now), 0);
        ::close(held);
        // A save puts a new file in place of the old one, so a changed inode number means the file
        // was written and an equal one means it was left alone.
        EXPECT_EQ(now.st_ino != old_file.st_ino, st.rewritten) << st.name << " " << st.data;
    }
    win::backend::FileRegistry c(File());
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(c.GetValue("Software\\K", "Quit", &type, &data), LONG(ERROR_SUCCESS));
    EXPECT_EQ(type, DWORD(REG_BINARY));
    EXPECT_EQ(data, "1111");
}

TEST_F(SettingsFileTest, ConcurrentWritersDoNotCorruptOrLoseValues) {
    constexpr int kWriters = 4, kValues = 25;
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([this, w] {
            // Each thread has its own registry object, so nothing but the file itself can
            // coordinate them, as with separate programs. Each write must read, change and save as
            // one step.
            win::backend::FileRegistry reg(File());
            for (int i = 0; i < kValues; ++i) {
                std::string name = "W" + std::to_string(w) + "_" + std::to_string(i);
                // Length and fill byte depend on the value and its writer, so mixed or shortened
                // data would be noticed below. The result is not checked here, since a lost write
                // shows up as a missing value.
                reg.SetValue("Software\\Quellmoor\\orven4\\main", name, REG_BINARY, std::string(100 + i, char(w)));
            }
        });
    }
    for (auto& t : threads) t.join();
    Store s;
    std::string error;
    ASSERT_TRUE(Store::Parse(scratch.Read("config/Quellmoor/registry.reg"), &s, &error)) << error;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValues; ++i) {
            const auto* v = s.Find("Software\\Quellmoor\\orven4\\main", "W" + std::to_string(w) + "_" + std::to_string(i));
            ASSERT_TRUE(v);
            EXPECT_EQ(v->data, std::string(100 + i, char(w)));
        }
    // Temporary files carry the process id, which all these threads share, so writers that did not
    // take turns would collide on one name as well as lose values.
    for (auto& e : std::filesystem::directory_iterator(scratch.path() + "/config/Quellmoor"))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << "temporary file left behind";
}

TEST_F(SettingsFileTest, FailedWriteReturnsAnErrorAndKeepsTheOldState) {
    ASSERT_EQ(write_setting_dword("main", "A", 1), 1);
    // A folder where the temporary file would go makes the write fail.
    std::string temp = File() + ".tmp-" + std::to_string(::getpid());
    std::filesystem::create_directories(temp);
    EXPECT_EQ(write_setting_dword("main", "A", 2), 0);
    // The new value must not stay in memory when saving fails, or this run would work with a
    // setting that is gone at the next start.
    EXPECT_EQ(read_setting_dword("main", "A"), 1u) << "a failed write must not show in later reads";
    std::filesystem::remove(temp);
    // The failure is not remembered: once the obstacle is gone, the same write succeeds.
    EXPECT_EQ(write_setting_dword("main", "A", 2), 1);
    EXPECT_EQ(read_setting_dword("main", "A"), 2u);
}

TEST_F(SettingsFileTest, AFolderThatCannotBeWrittenIsLoggedOnce) {
    std::filesystem::create_directories(scratch.path() + "/data/Quellmoor/orven4");
    // A plain file where the folder belongs makes creating the folder fail for any user, root
    // included, which removing write permission would not do.
    scratch.Write("config/Quellmoor", "a file where the folder goes");
    win::backend::FileRegistry reg(File());
    EXPECT_NE(reg.SetValue("Software\\K", "A", REG_DWORD, "1111"), LONG(ERROR_SUCCESS));
    EXPECT_NE(reg.SetValue("Software\\K", "B", REG_DWORD, "2222"), LONG(ERROR_SUCCESS));
    std::string log = scratch.Read("data/Quellmoor/orven4/orven4.log");
    size_t at = log.find("Settings cannot be written to");
    ASSERT_NE(at, std::string::npos) << log;
    // Searching on from just behind the first message proves that the second failed write added no
    // further one.
    EXPECT_EQ(log.find("Settings cannot be written to", at + 1), std::string::npos) << log;
}

TEST_F(SettingsFileTest, NamesThatWouldBreakTheFileAreRefused) {
    // These characters have a meaning in the file's syntax, and the lone lead byte 0x81 cannot be
    // converted to UTF-8. Storing such a name could leave a file that the parser then rejects as a
    // whole.
    for (const char* name : {"a\"b", "a\\b", "a[b", "a]b", "a=b", "a\rb", "\x81"}) {
        EXPECT_EQ(write_setting_dword("Main", name, 1), 0) << name;
    }
    EXPECT_EQ(write_setting_dword("ma[in", "x", 1), 0);
    // A leading minus marks deletion in a registry file, and the parser rejects it even behind a
    // backslash, so such a path must not be stored either.
    EXPECT_FALSE(win::registry::IsStorableKeyPath("\\-Software\\x"));
    Store s;
    std::string error;
    ASSERT_TRUE(Store::Parse(scratch.Read("config/Quellmoor/registry.reg"), &s, &error)) << error;
    // A refused write may leave a key behind but no value under it.
    for (const auto& [path, key] : s.keys()) EXPECT_TRUE(key.values.empty()) << path;
}

}  // namespace

namespace {

bool Logged(const testsupport::ScratchDir& scratch, const std::string& text) {
    return scratch.Read("data/Quellmoor/orven4/orven4.log").find(text) != std::string::npos;
}

TEST_F(SettingsFileTest, ManyValuesParseAndKeepTheirOrderThroughDeletes) {
    Store s;
    const std::string key = "Software\\Quellmoor\\orven4\\main";
    // Searching the whole list on each insertion would take about 800 million name comparisons for
    // 40,000 values, so a slow lookup would show here as a very long run.
    constexpr int kValues = 40000;
    for (int i = 0; i < kValues; ++i) ASSERT_EQ(s.Set(key, "V" + std::to_string(i), REG_DWORD, "abcd"), 0u);
    Store back;
    std::string error;
    ASSERT_TRUE(Store::Parse(s.Serialize(), &back, &error)) << error;
    ASSERT_EQ(back.DeleteValue(key, "v100"), 0u);  // names fold case
    ASSERT_EQ(back.Set(key, "V7", REG_DWORD, "wxyz"), 0u);
    ASSERT_EQ(back.Set(key, "New", REG_DWORD, "1234"), 0u);
    const auto& values = back.keys().begin()->second.values;
    // One value was deleted and one added, so the count is back at the start. Setting V7 replaced
    // it and added nothing.
    ASSERT_EQ(values.size(), size_t(kValues));
    EXPECT_EQ(values[7].data, "wxyz");
    // The values behind the deleted V100 move up by one, so index 100 now holds V101, while V7
    // before it kept its place when it was changed.
    EXPECT_EQ(values[100].name, "V101");
    EXPECT_EQ(values.back().name, "New");
    // Positions behind the deletion have shifted, so a lookup that remembers old positions would
    // find the wrong value here or none.
    EXPECT_EQ(back.Find(key, "V39999")->data, "abcd");
    EXPECT_EQ(back.Find(key, "V100"), nullptr);
}

TEST_F(SettingsFileTest, OversizedFilesAreSetAsideAndOtherFilesLeftAlone) {
    std::filesystem::create_directories(scratch.path() + "/data/Quellmoor/orven4");
    std::filesystem::create_directories(scratch.path() + "/config/Quellmoor");
    {
        // The zeros alone are 1,048,575 bytes, one below the limit, and the lines around them push
        // the file over it. They would not parse as hex either, but the message checked below
        // shows that the size decided.
        scratch.Write("config/Quellmoor/registry.reg",
                      "REGEDIT4\n\n[Software\\K]\n\"A\"=hex:" + std::string((1 << 20) / 3 * 3, '0') + "\n");
        win::backend::FileRegistry reg(File());
        EXPECT_FALSE(reg.KeyExists("Software\\K"));
        EXPECT_TRUE(Logged(scratch, "is damaged (larger than 1048576 bytes)"));
        EXPECT_FALSE(std::filesystem::exists(File()));
    }
    // A FIFO is never opened for reading (that would hang), never replaced.
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    {
        win::backend::FileRegistry reg(File());
        EXPECT_FALSE(reg.KeyExists("Software\\K"));
        EXPECT_TRUE(Logged(scratch, "is not a regular file; it is ignored"));
        // Saving replaces the path with a new file, which would destroy the pipe, so the write has
        // to be refused.
        EXPECT_EQ(reg.SetValue("Software\\K", "A", REG_DWORD, "1234"), LONG(ERROR_ACCESS_DENIED));
        struct stat st{};
        // lstat looks at the entry itself without opening it, so the check cannot hang on the
        // pipe.
        ASSERT_EQ(::lstat(File().c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    std::filesystem::remove(File());
    // A file that cannot be read is kept as it is.
    if (::geteuid() != 0) {
        // Permission bits do not stop root, so this part runs only for other users.
        scratch.Write("config/Quellmoor/registry.reg", "REGEDIT4\n");
        ::chmod(File().c_str(), 0);
        win::backend::FileRegistry reg(File());
        EXPECT_FALSE(reg.KeyExists("Software\\K"));
        EXPECT_TRUE(Logged(scratch, "cannot be read (Permission denied)"));
        // The contents are unknown, so a write would replace settings that could not be read. It
        // is refused, and the text is compared once the permissions are back.
        EXPECT_EQ(reg.SetValue("Software\\K", "A", REG_DWORD, "1234"), LONG(ERROR_ACCESS_DENIED));
        ::chmod(File().c_str(), 0600);
        EXPECT_EQ(scratch.Read("config/Quellmoor/registry.reg"), "REGEDIT4\n");
    }
}

TEST_F(SettingsFileTest, TemporaryFilesOfDeadWritersAreRemoved) {
    // A child that has ended and been waited for supplies a process id that belonged to a real
    // process and is now free. Without the wait it would stay a zombie, which still counts as
    // existing.
    pid_t dead = ::fork();
    // _exit ends the child at once, without running the test program's exit handlers or writing
    // out its buffered output a second time.
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    scratch.Write("config/Quellmoor/registry.reg.tmp-" + std::to_string(dead), "stale copy");
    scratch.Write("config/Quellmoor/registry.reg.tmp-1", "a running writer");  // init always runs
    scratch.Write("config/Quellmoor/registry.reg.tmp-x1", "not ours");
    win::backend::FileRegistry reg(File());
    // The first access to the registry is what clears up; constructing the object is not relied on
    // for it.
    EXPECT_FALSE(reg.KeyExists("Software\\K"));
    EXPECT_FALSE(std::filesystem::exists(File() + ".tmp-" + std::to_string(dead)));
    EXPECT_TRUE(std::filesystem::exists(File() + ".tmp-1"));
    // The ending is not a process id, so the file cannot be matched to a dead writer and is kept.
    EXPECT_TRUE(std::filesystem::exists(File() + ".tmp-x1"));
}

TEST_F(SettingsFileTest, ALinkedFileIsWrittenThroughItsLink) {
    scratch.Write("dotfiles/registry.reg", "REGEDIT4\n\n[Software\\K]\n\"A\"=dword:00000001\n");
    std::filesystem::create_directories(scratch.path() + "/config/Quellmoor");
    // A relative target is resolved from the folder of the link, config/Quellmoor, so two steps up
    // lead to the scratch folder.
    ASSERT_EQ(::symlink("../../dotfiles/registry.reg", File().c_str()), 0);
    win::backend::FileRegistry reg(File());
    ASSERT_EQ(reg.SetValue("Software\\K", "B", REG_DWORD, std::string("\x02\0\0\0", 4)), LONG(ERROR_SUCCESS));
    struct stat st{};
    ASSERT_EQ(::lstat(File().c_str(), &st), 0);
    // Moving a new file onto the link's own path would replace the link and leave the real file
    // with its old content. The link has to survive and its target has to hold both values.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    std::string text = scratch.Read("dotfiles/registry.reg");
    EXPECT_NE(text.find("\"A\"=dword:00000001"), std::string::npos) << text;
    EXPECT_NE(text.find("\"B\"=dword:00000002"), std::string::npos) << text;
    win::backend::FileRegistry again(File());
    std::string data;
    EXPECT_EQ(again.GetValue("Software\\K", "B", nullptr, &data), LONG(ERROR_SUCCESS));
}

}  // namespace

namespace {

// The settings functions keep what they read from the settings file until it
// changes; a store that follows the environment is a new file when
// $XDG_CONFIG_HOME moves, and a write by another program is seen once this
// program's store reloads the file (at its next write).
TEST_F(SettingsFileTest, KeptValuesFollowWritesReloadsAndTheConfigFolder) {
    win::backend::FileRegistry reg;  // follows $XDG_CONFIG_HOME
    win::backend::set_registry(&reg);
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 8u);
    ASSERT_EQ(write_setting_dword("main", "TextSpeed", 4), 1);
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 4u);

    // Another program's write, then one of ours: the file is read again.
    win::backend::FileRegistry elsewhere(File());
    // Four little-endian bytes for 11. This goes past the installed registry, as a write by
    // another program would.
    ASSERT_EQ(elsewhere.SetValue("Software\\Quellmoor\\orven4\\main", "TextSpeed", REG_DWORD,
                                 std::string("\x0B\0\0\0", 4)),
              LONG(ERROR_SUCCESS));
    // Any write of our own makes the store read the file again, which is why the other program's
    // 11 is expected only after this line.
    ASSERT_EQ(write_setting_dword("main", "MsgAutoUnit", 70), 1);
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 11u);

    // Another config folder: its own file.
    const std::string saved = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::create_directories(scratch.path() + "/config2/Quellmoor");
    std::ofstream(scratch.path() + "/config2/Quellmoor/registry.reg")
        << "REGEDIT4\n\n[Software\\Quellmoor\\orven4\\main]\n\"TextSpeed\"=dword:00000002\n";
    setenv("XDG_CONFIG_HOME", (scratch.path() + "/config2").c_str(), 1);
    // Nothing was written or installed in between. The changed variable alone must make the kept
    // 11 invalid and lead to the other file.
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 2u);
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    // Going back must not return the 2 kept from the second folder.
    EXPECT_EQ(read_setting_dword_or("main", "TextSpeed", 8), 11u);
    // The registry is a local object and has to be uninstalled before the test ends, because the
    // reset in TearDown runs after it is gone.
    win::backend::set_registry(nullptr);
}

}  // namespace
