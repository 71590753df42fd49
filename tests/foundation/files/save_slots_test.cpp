// Save slots and game-data files on the fake file system and clock.
#include "foundation/files/save_slots.h"
#include "foundation/system/report.h"

#include <cstring>
#include <functional>

#include "foundation/files/file_io.h"
#include "foundation/files/game_data_peers.h"
#include "foundation/system/state_reset.h"
#include "foundation/system/checksums.h"
#include "foundation/system/clock.h"
#include "platform/win32/fake/fake_windows.h"
#include "platform/win32/fake/virtual_clock.h"
#include "platform/win32/little_endian.h"
#include "platform/win32/text.h"
#include "tests/foundation/files/files_support.h"

namespace {

using platform::fake::MemoryFiles;

constexpr const char* kSaveFolder = "\\documents\\Quellmoor\\orven4\\save\\";

std::string SavePath(const char* name) { return std::string(kSaveFolder) + name; }
std::string Sjis(const char* utf8) { return win::text::Utf8ToCp932(utf8); }

// What the peers saw, for the round trips.
struct PeerLog {
    std::string party_written = "PARTY";
    std::string progress_written = "PROG";
    std::string script_written = "SCRIPT";
    std::string party_read, progress_read, script_read;
    int resets = 0;
    int checks = 0;
    bool refuse_party = false;
    bool refuse_progress = false;
    std::string resume_written;   // section 2, none unless a test gives it
    bool refuse_resume = false;   // the resume data (section 2) do not read
    bool not_startable = false;   // the saved script has no entry functions
    bool script_unwritable = false;
    int resumes = 0;
    std::vector<std::string> started;
    std::vector<int> auto_saved, normal_saved;
};
PeerLog g_peers;

// A peer that reads back exactly the bytes it wrote.
template <std::string PeerLog::*written, std::string PeerLog::*read>
bool ReadBack(const uint8_t** pos, const uint8_t* end) {
    size_t n = (g_peers.*written).size();
    if (size_t(end - *pos) < n) return false;
    g_peers.*read = std::string(reinterpret_cast<const char*>(*pos), n);
    *pos += n;
    return true;
}

// The same reading without keeping anything: what a check-only pass does.
template <std::string PeerLog::*written>
bool CheckBack(const uint8_t** pos, const uint8_t* end) {
    ++g_peers.checks;
    size_t n = (g_peers.*written).size();
    if (size_t(end - *pos) < n) return false;
    *pos += n;
    return true;
}

void InstallPeers() {
    g_peers = PeerLog{};
    scenario_save_peer_t s;
    s.write_script_data = [](std::vector<uint8_t>& out) {
        if (g_peers.script_unwritable) return false;
        out.insert(out.end(), g_peers.script_written.begin(), g_peers.script_written.end());
        return true;
    };
    s.write_resume_data = [](std::vector<uint8_t>& out) {
        out.insert(out.end(), g_peers.resume_written.begin(), g_peers.resume_written.end());
    };
    s.check_resume_data = [](const uint8_t*, size_t size) {
        return size == g_peers.resume_written.size() && !g_peers.refuse_resume;
    };
    s.resume = [](const uint8_t*, size_t) { ++g_peers.resumes; };
    s.script_can_start = [](const char*) { return !g_peers.not_startable; };
    s.load_script_data = [](const uint8_t* first, const uint8_t* end, const uint8_t** next) {
        *next = first;
        return ReadBack<&PeerLog::script_written, &PeerLog::script_read>(next, end);
    };
    s.check_script_data = [](const uint8_t* first, const uint8_t* end, const uint8_t** next) {
        *next = first;
        return CheckBack<&PeerLog::script_written>(next, end);
    };
    s.reset_state = [] { ++g_peers.resets; };
    s.top_script = [](std::string* name, std::string* label) {
        *name = "main";
        *label = "start";
    };
    s.start_script = [](const char* script, const char* entry) {
        g_peers.started.push_back(std::string(script) + ":" + entry);
        return true;
    };
    s.auto_slot_saved = [](int slot) { g_peers.auto_saved.push_back(slot); };
    s.slot_saved = [](int slot) {
        g_peers.normal_saved.push_back(slot);
        return true;
    };
    install_scenario_save_peer(s);
    party_save_peer_t p;
    p.write = [](std::vector<uint8_t>& out) {
        out.insert(out.end(), g_peers.party_written.begin(), g_peers.party_written.end());
        return true;
    };
    p.load = [](const uint8_t** pos, const uint8_t* end) {
        return !g_peers.refuse_party && ReadBack<&PeerLog::party_written, &PeerLog::party_read>(pos, end);
    };
    p.check = [](const uint8_t** pos, const uint8_t* end) {
        return !g_peers.refuse_party && CheckBack<&PeerLog::party_written>(pos, end);
    };
    install_party_save_peer(p);
    progress_save_peer_t g;
    g.write = [](std::vector<uint8_t>& out) {
        out.insert(out.end(), g_peers.progress_written.begin(), g_peers.progress_written.end());
        return true;
    };
    g.read = ReadBack<&PeerLog::progress_written, &PeerLog::progress_read>;
    g.check = [](const uint8_t** pos, const uint8_t* end) {
        return !g_peers.refuse_progress && CheckBack<&PeerLog::progress_written>(pos, end);
    };
    install_progress_save_peer(g);
}

// A small BMP picture: 14-byte file header, 40-byte info header, 24-bit pixels.
std::vector<uint8_t> Bmp(uint32_t width = 4, uint32_t height = 2, uint16_t bits = 24) {
    uint32_t palette = bits <= 8 ? 4u << bits : 0;
    uint32_t row = (width * bits / 8 + 3) & ~3u;
    uint32_t pixels = 54 + palette;
    std::vector<uint8_t> b(pixels + row * height, 0);
    b[0] = 'B', b[1] = 'M';
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    put32(2, uint32_t(b.size()));
    put32(10, pixels);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    b[26] = 1;
    b[28] = uint8_t(bits);
    for (size_t i = pixels; i < b.size(); ++i) b[i] = uint8_t(i * 7);
    return b;
}

std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

class SaveSlots : public filetest::FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        MakeUserFolder();
        MakeSureDirectoryPathExists(kSaveFolder);
        // The script the saves name ("main"): a load goes on with it.
        MakeSureDirectoryPathExists("\\game\\script\\");
        fs().WriteFile("\\game\\script\\main.scb", "-- main");
        reset_save_slots_for_tests();
        foundation::reset_state("foundation.game_data_peers");
        InstallPeers();
        save_dialog_peer_t d;
        d.message_box = [](const char* text, const char* caption, UINT type) {
            return MessageBoxA(nullptr, text, caption, type);
        };
        install_save_dialog_peer(d);
    }
    void TearDown() override {
        foundation::reset_state("foundation.game_data_peers");
        reset_save_slots_for_tests();
        FilesTest::TearDown();
    }

    // A slot file with the description, saved at `time` (100 ns ticks).
    void PutSlot(int slot, const char* description, uint64_t time, const char* build = "release") {
        game_data_t d;
        std::strcpy(d.header.build, build);
        std::strcpy(d.header.description, description);
        std::strcpy(d.header.script, "main");
        std::string path = slot_data_path(slot);
        ASSERT_TRUE(write_game_data_file(path.c_str(), d));
        ASSERT_TRUE(fs().SetWriteTime(path, filetest::Time(time)));
    }
    void PutThumbnail(int slot, const char* description, int labelled = -1) {
        std::vector<uint8_t> bmp = Bmp();
        std::vector<uint8_t> file = make_thumbnail_file(bmp.data(), bmp.size(), labelled < 0 ? slot : labelled, true,
                                                        description);
        ASSERT_FALSE(file.empty());
        fs().WriteFile(slot_thumbnail_path(slot), Str(file));
    }
    std::vector<std::string> WorkFiles() {
        std::vector<std::string> out;
        for (const std::string& f : fs().List())
            if (f.find("save111") != std::string::npos) out.push_back(f.substr(f.rfind('\\') + 1));
        return out;
    }
    std::string Description(int slot) { return get_slot_info(slot)->header.description; }
};

TEST_F(SaveSlots, NumbersPathsAndCommands) {
    EXPECT_EQ(slot_data_path(0), SavePath("save001.dat"));
    EXPECT_EQ(slot_data_path(99), SavePath("save100.dat"));
    EXPECT_EQ(slot_data_path(auto_slot(0)), SavePath("save101.dat"));
    EXPECT_EQ(slot_data_path(109), SavePath("save110.dat"));
    EXPECT_EQ(slot_thumbnail_path(0), SavePath("save001.bmp"));
    EXPECT_EQ(slot_file_path(6, kGlobalGameDataNumber, ".dat"), SavePath("save980.dat"));
    EXPECT_EQ(slot_file_path(6, kSlotWorkFileNumber, ".snap.wrk"), SavePath("save111.snap.wrk"));
    EXPECT_EQ(slot_file_number(110), 111);
    EXPECT_EQ(slot_file_number(980), 980);
    struct Case {
        int slot, load, save;
    } cases[] = {{0, 40200, 40400}, {99, 40299, 40499}, {100, 40300, 40500}, {109, 40309, 40509}, {110, 0, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(load_command_of_slot(c.slot), c.load) << c.slot;
        EXPECT_EQ(save_command_of_slot(c.slot), c.save) << c.slot;
        if (c.load) {
            EXPECT_EQ(slot_of_load_command(c.load), c.slot);
            EXPECT_EQ(slot_of_save_command(c.save), c.slot);
            EXPECT_EQ(slot_of_save_command(c.load), -1);
        }
    }
    EXPECT_EQ(slot_of_load_command(40310), -1);
    EXPECT_EQ(slot_of_save_command(40399), -1);
    EXPECT_TRUE(is_normal_slot(99) && !is_normal_slot(100) && is_auto_slot(100) && is_auto_slot(109));
    EXPECT_FALSE(is_valid_slot(110));
}

TEST_F(SaveSlots, TableStartsWithEmptyHeadersAndRefreshReadsUsedSlots) {
    // Before the first refresh: size 208, version 5, everything else 0.
    const save_slot_info_t* s = get_slot_info(5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->header.size, 208u);
    EXPECT_EQ(s->header.version, 5u);
    EXPECT_FALSE(s->used);
    EXPECT_EQ(get_slot_info(110), nullptr);
    EXPECT_EQ(get_slot_header(109), get_slot_info(109));

    PutSlot(5, "five", 1000);
    PutSlot(6, "debug build", 1000, "debug");
    fs().WriteFile(slot_data_path(7), "not a packed file");
    EXPECT_TRUE(is_slot_used(5));
    EXPECT_FALSE(is_slot_used(6));
    EXPECT_FALSE(is_slot_used(7));
    EXPECT_EQ(Description(5), "five");
    EXPECT_EQ(get_slot_info(5)->time.dwLowDateTime, 1000u);
    // Empty and refused slots are zeroed completely by a refresh.
    EXPECT_EQ(get_slot_info(6)->header.size, 0u);
    EXPECT_EQ(get_slot_info(8)->header.version, 0u);
    // Without force only the first call reads.
    PutSlot(8, "eight", 2000);
    EXPECT_FALSE(is_slot_used(8));
    refresh_slot_table(true);
    EXPECT_TRUE(is_slot_used(8));
}

TEST_F(SaveSlots, NewestUsedSlotTakesTheLowerSlotOnEqualTimes) {
    PutSlot(3, "a", 500);
    PutSlot(1, "b", 700);
    PutSlot(2, "c", 700);
    refresh_slot_table(true);
    EXPECT_EQ(newest_used_slot(0, 99), 1);
    EXPECT_EQ(newest_used_slot(100, 109), -1);
}

TEST_F(SaveSlots, GameDataRoundTripsThroughASlot) {
    ASSERT_EQ(PushGameData("Chapter 1", "", false, false, false), 0);
    const game_data_t& p = pending_game_data();
    EXPECT_EQ(Str(p.section1), "SCRIPTPARTYPROG");
    ASSERT_EQ(p.parts.size(), 3u);
    EXPECT_EQ(p.parts[1], std::make_pair(6u, 5u));
    EXPECT_STREQ(p.header.product, "orven4");
    EXPECT_STREQ(p.header.build, "release");
    EXPECT_STREQ(p.header.script, "main");
    EXPECT_STREQ(p.header.entry, "start");

    // The first normal save into slot 0 creates save001.dat.
    ASSERT_EQ(SaveGameData(40400, false, false), 0);
    EXPECT_TRUE(fs().Exists(SavePath("save001.dat")));
    EXPECT_EQ(g_peers.normal_saved, std::vector<int>{0});
    EXPECT_TRUE(get_slot_info(0)->used);
    EXPECT_EQ(Description(0), "Chapter 1");

    // The file: header with the total size, section 1, section 2.
    game_data_t read;
    ASSERT_TRUE(read_game_data_file(slot_data_path(0).c_str(), &read));
    EXPECT_EQ(read.header.size, 208u + 4 + 15 + 4);
    EXPECT_EQ(Str(read.section1), "SCRIPTPARTYPROG");

    // A refresh of the other parts keeps the script data.
    g_peers.party_written = "NEWPARTY";
    ASSERT_EQ(PushGameData(nullptr, nullptr, false, false, false), 0);
    EXPECT_EQ(Str(pending_game_data().section1), "SCRIPTNEWPARTYPROG");

    g_peers.party_written = "PARTY";
    ASSERT_EQ(LoadGameData(40200, false), 0);
    EXPECT_EQ(g_peers.resets, 1);
    EXPECT_EQ(g_peers.script_read, "SCRIPT");
    EXPECT_EQ(g_peers.party_read, "PARTY");
    EXPECT_EQ(g_peers.progress_read, "PROG");
    EXPECT_EQ(g_peers.started, std::vector<std::string>{"\\game\\script\\main.scb:start"});
    EXPECT_STREQ(get_loaded_game_header().description, "Chapter 1");
    EXPECT_TRUE(pending_game_data().parts.empty());
}

TEST_F(SaveSlots, ResultCodes) {
    EXPECT_EQ(SaveGameData(41000, false, false), 4);
    // Before a save point has built the pending data there is nothing a load
    // could start: no slot is written (6). A menu's refresh of the other
    // parts does not make one.
    EXPECT_FALSE(pending_game_has_save_point());
    EXPECT_EQ(SaveGameData(40402, false, true), 6);
    ASSERT_EQ(PushGameData(nullptr, nullptr, false, false, false), 0);
    EXPECT_EQ(SaveGameData(40402, false, true), 6);
    EXPECT_FALSE(fs().Exists(SavePath("save003.dat")));
    EXPECT_FALSE(get_slot_info(2)->used);
    EXPECT_EQ(LoadGameData(40400, false), 4);
    // A missing file gives 1 and leaves the running game alone; the box has a text.
    EXPECT_EQ(LoadGameData(40203, true), 1);
    EXPECT_EQ(g_peers.resets, 0);
    auto boxes = platform::fake::Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, Sjis("警告！"));
    EXPECT_FALSE(boxes[0].text.empty());
}

TEST_F(SaveSlots, ADamagedPartRefusesTheLoadBeforeAnythingIsReset) {
    g_peers.resume_written = "R";
    ASSERT_EQ(PushGameData("x", nullptr, false, false, false), 0);
    ASSERT_EQ(SaveGameData(40401, false, false), 0);
    // Pending data of the running game: a later save point.
    ASSERT_EQ(PushGameData("running", nullptr, false, false, false), 0);
    const std::vector<uint8_t> running = pending_game_data().section1;
    struct Case {
        const char* what;
        bool party, progress;
        std::string script_written;
        bool resume, startable;
    } cases[] = {
        {"party refused", true, false, "SCRIPT", true, true},
        {"progress refused", false, true, "SCRIPT", true, true},
        // The script data's reader wants more bytes than section 1 holds.
        {"script data past the section", false, false, std::string(40, 'S'), true, true},
        {"resume data refused", false, false, "SCRIPT", false, true},
        // A file of the script folder that no start can run (such as "_global").
        {"saved script without entry functions", false, false, "SCRIPT", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_peers.refuse_party = c.party;
        g_peers.refuse_progress = c.progress;
        g_peers.script_written = c.script_written;
        g_peers.refuse_resume = !c.resume;
        g_peers.not_startable = !c.startable;
        g_peers.checks = 0;
        EXPECT_EQ(LoadGameData(40201, false), 3);
        EXPECT_GT(g_peers.checks, 0);
        // No reset, nothing read into the running game, the pending data kept.
        EXPECT_EQ(g_peers.resets, 0);
        EXPECT_EQ(g_peers.script_read, "");
        EXPECT_EQ(g_peers.party_read, "");
        EXPECT_EQ(g_peers.progress_read, "");
        EXPECT_TRUE(g_peers.started.empty());
        EXPECT_STREQ(get_loaded_game_header().description, "running");
        EXPECT_EQ(pending_game_data().section1, running);
        EXPECT_EQ(pending_game_data().parts.size(), 3u);
    }
    EXPECT_NE(testsupport::LogText().find("saveload:LoadGameData: error. the resume data of save002 do not read."),
              std::string::npos);
    EXPECT_NE(testsupport::LogText().find("saveload:LoadGameData: the saved script /game/script/main.scb has no entry "
                                          "functions; nothing was loaded."),
              std::string::npos)
        << testsupport::LogText();
    EXPECT_EQ(g_peers.resumes, 0);
    // Whole again, the same slot loads.
    g_peers.refuse_party = g_peers.refuse_progress = g_peers.refuse_resume = g_peers.not_startable = false;
    g_peers.script_written = "SCRIPT";
    EXPECT_EQ(LoadGameData(40201, false), 0);
    EXPECT_EQ(g_peers.resets, 1);
    EXPECT_EQ(g_peers.party_read, "PARTY");
    EXPECT_EQ(g_peers.resumes, 1);
}

TEST_F(SaveSlots, GameDataThatCannotBeWrittenWholeAreNeverSaved) {
    // A whole save in slot 3, then a save point whose script data cannot be
    // written (more variables than a save holds): saving it fails with the
    // message, the slot keeps its save, and an auto save is not made either.
    ASSERT_EQ(PushGameData("first", nullptr, false, false, false), 0);
    ASSERT_EQ(SaveGameData(save_command_of_slot(2), true, true), 0);
    const std::optional<std::string> saved = fs().ReadFile(slot_data_path(2));
    ASSERT_TRUE(saved);
    g_peers.script_unwritable = true;
    EXPECT_EQ(PushGameData("second", nullptr, false, false, false), 3);
    EXPECT_EQ(SaveGameData(save_command_of_slot(2), true, true), 2);
    EXPECT_EQ(SaveGameData(save_command_of_slot(5), true, true), 2);
    // A refresh of the other parts does not make them whole either.
    EXPECT_EQ(PushGameData(nullptr, nullptr, false, false, false), 3);
    EXPECT_EQ(SaveGameData(save_command_of_slot(auto_slot(0)), false, true), 2);
    EXPECT_EQ(fs().ReadFile(slot_data_path(2)), saved);
    EXPECT_FALSE(fs().Exists(slot_data_path(5)));
    EXPECT_FALSE(fs().Exists(slot_data_path(auto_slot(0))));
    EXPECT_STREQ(get_slot_info(2)->header.description, "first");
    EXPECT_FALSE(get_slot_info(5)->used);
    auto boxes = platform::fake::Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 3u);  // saved, then twice the failure; the auto slot says nothing
    EXPECT_EQ(boxes[0].text, Sjis("ゲームデータを保存しました。"));
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(boxes[i].text, Sjis("ゲームデータの保存に失敗しました。"));
        EXPECT_EQ(boxes[i].caption, Sjis("警告！"));
    }
    EXPECT_NE(testsupport::LogText().find("the game data are not whole; save003 keeps its earlier save"),
              std::string::npos);
    // The next save point that writes whole saves again.
    g_peers.script_unwritable = false;
    ASSERT_EQ(PushGameData("third", nullptr, false, false, false), 0);
    EXPECT_EQ(SaveGameData(save_command_of_slot(2), true, true), 0);
    EXPECT_STREQ(get_slot_info(2)->header.description, "third");
}

TEST_F(SaveSlots, ASectionCutShortIsRefusedAndTheGameRunsOn) {
    game_data_t d;
    std::strcpy(d.header.build, "release");
    d.section1 = {'S', 'C', 'R', 'I', 'P', 'T', 'P', 'A', 'R', 'T', 'Y', 'P', 'R', 'O', 'G'};
    d.section2 = {1, 2, 3, 4};
    ASSERT_EQ(PushGameData("running", nullptr, false, false, false), 0);
    struct Case {
        const char* what;
        size_t length_at;  // the length word made to claim more than the data
    } cases[] = {{"section 1", 208}, {"section 2", 208 + 4 + 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = game_data_bytes(d);
        le::store32(bytes.data() + c.length_at, 1000);
        ASSERT_TRUE(save_packed_file(slot_data_path(4).c_str(), bytes.data(), DWORD(bytes.size()), -1));
        game_data_t read;
        bool whole = true;
        ASSERT_TRUE(read_game_data_file(slot_data_path(4).c_str(), &read, &whole));
        EXPECT_FALSE(whole);
        EXPECT_EQ(LoadGameData(load_command_of_slot(4), false), 3);
        EXPECT_EQ(g_peers.resets, 0);
        EXPECT_TRUE(g_peers.started.empty());
        EXPECT_STREQ(get_loaded_game_header().description, "running");
        EXPECT_NE(testsupport::LogText().find("a section of save005 runs past its data"), std::string::npos);
    }
}

TEST_F(SaveSlots, StaleTemporaryFilesOfTheSaveFolderAreRemoved) {
    for (const char* name : {"TRV0001.tmp", "TRVABCD.tmp", "save001.dat", "x.tmp", ".trv-copy-q7Rz0a", ".trv-copy"})
        fs().WriteFile(SavePath(name), "x");
    EXPECT_EQ(remove_stale_save_temporaries(), 3);
    EXPECT_FALSE(fs().Exists(SavePath("TRV0001.tmp")));
    EXPECT_FALSE(fs().Exists(SavePath("TRVABCD.tmp")));
    EXPECT_FALSE(fs().Exists(SavePath(".trv-copy-q7Rz0a"))) << "a copy's temporary file left by a kill";
    EXPECT_TRUE(fs().Exists(SavePath(".trv-copy")));
    EXPECT_TRUE(fs().Exists(SavePath("save001.dat")));
    EXPECT_TRUE(fs().Exists(SavePath("x.tmp")));
    EXPECT_EQ(remove_stale_save_temporaries(), 0);
}

TEST_F(SaveSlots, HeaderTextsAreCutAtACharacterBoundary) {
    // 62 single bytes, then a two-byte character: bytes 62 and 63 would need
    // the zero's place, so the character goes whole.
    std::string description(62, 'a');
    description += Sjis("あ");
    ASSERT_EQ(PushGameData(description.c_str(), (std::string(30, 'e') + Sjis("い")).c_str(), false, false, false), 0);
    const game_data_header_t& h = pending_game_data().header;
    EXPECT_EQ(std::string(h.description), std::string(62, 'a'));
    EXPECT_EQ(std::string(h.entry), std::string(30, 'e'));
    // One byte fewer and the character fits.
    description.erase(0, 1);
    ASSERT_EQ(PushGameData(description.c_str(), "", false, false, false), 0);
    EXPECT_EQ(std::string(h.description), description);
}

TEST_F(SaveSlots, ASlotWhoseScriptIsGoneIsRefusedBeforeAnythingIsReset) {
    ASSERT_EQ(PushGameData("x", nullptr, false, false, false), 0);
    ASSERT_EQ(SaveGameData(40401, false, false), 0);
    const int resets = g_peers.resets;
    ASSERT_EQ(DeleteFileA("\\game\\script\\main.scb"), TRUE);
    EXPECT_EQ(LoadGameData(40201, true), 3);
    EXPECT_EQ(g_peers.resets, resets);
    EXPECT_TRUE(g_peers.started.empty());
    EXPECT_EQ(platform::fake::Windows().message_boxes().size(), 1u);
    EXPECT_NE(Log().find("saveload:LoadGameData: the saved script /game/script/main.scb is not found; nothing was loaded."),
              std::string::npos)
        << Log();
}

TEST_F(SaveSlots, OverwriteRules) {
    PutSlot(2, "old", 100);
    std::string before = *fs().ReadFile(slot_data_path(2));
    ASSERT_EQ(PushGameData("new", nullptr, false, false, false), 0);
    // Not interactive, not forced: refused, file unchanged.
    EXPECT_EQ(SaveGameData(40402, false, false), 5);
    EXPECT_EQ(*fs().ReadFile(slot_data_path(2)), before);
    // Interactive: the question names both texts; Cancel refuses.
    platform::fake::Windows().AnswerMessageBox(IDCANCEL);
    EXPECT_EQ(SaveGameData(40402, true, false), 5);
    auto boxes = platform::fake::Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sjis("   『new』を\r\n003『old』に\r\n上書き保存します。よろしいですか？"));
    EXPECT_EQ(boxes[0].caption, Sjis("確認"));
    EXPECT_EQ(boxes[0].type & MB_DEFMASK, MB_DEFBUTTON2);
    // OK saves and tells so.
    platform::fake::Windows().AnswerMessageBox(IDOK);
    EXPECT_EQ(SaveGameData(40402, true, false), 0);
    boxes = platform::fake::Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, Sjis("ゲームデータを保存しました。"));
    EXPECT_EQ(Description(2), "new");
    // Forced: no question.
    EXPECT_EQ(SaveGameData(40402, false, true), 0);
}

TEST_F(SaveSlots, FailedWritesKeepTheRecord) {
    ASSERT_EQ(PushGameData("x", nullptr, false, false, false), 0);
    fs().Fail(MemoryFiles::Op::Write, 1000, 0, "\\save\\");
    EXPECT_EQ(SaveGameData(40404, true, false), 2);
    EXPECT_FALSE(get_slot_info(4)->used);
    EXPECT_NE(Log().find("saveload:SaveGameData: error. Normal game data save error."), std::string::npos);
    auto boxes = platform::fake::Windows().message_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Sjis("ゲームデータの保存に失敗しました。"));
    // A failed auto save reports the failure and leaves the slot as it was.
    EXPECT_EQ(PushGameData("y", nullptr, true, false, false), 2);
    EXPECT_FALSE(get_slot_info(100)->used);
    EXPECT_NE(Log().find("error. Auto game data save error."), std::string::npos);
    fs().Clear();
}

// An automatic save at a save point that the save folder does not take is
// told to the player once, and again only after a save has gone through.
TEST_F(SaveSlots, AFailedSaveAtASavePointIsToldOnceUntilASaveGoesThrough) {
    const auto told = [] { return platform::fake::Windows().message_boxes().size(); };
    // The save folder takes nothing: the game data's first write fails.
    const auto refuse_next_save = [this] { fs().Fail(MemoryFiles::Op::Write, 1, ERROR_ACCESS_DENIED, "\\save\\"); };
    refuse_next_save();
    EXPECT_EQ(PushGameData("first", nullptr, true, true, false), 2);
    ASSERT_EQ(told(), 1u);
    EXPECT_EQ(platform::fake::Windows().message_boxes()[0].text, Sjis("ゲームデータの保存に失敗しました。"));
    refuse_next_save();
    EXPECT_EQ(PushGameData("second", nullptr, true, true, false), 2);
    EXPECT_EQ(told(), 1u) << "not at every save point";
    EXPECT_EQ(PushGameData("third", nullptr, true, true, false), 0);
    EXPECT_EQ(told(), 1u) << "an automatic save that went through says nothing";
    refuse_next_save();
    EXPECT_EQ(PushGameData("fourth", nullptr, true, true, false), 2);
    EXPECT_EQ(told(), 2u);
    // An automatic save nobody asked for (a shop's) stays quiet, as before.
    refuse_next_save();
    EXPECT_EQ(PushGameData(nullptr, nullptr, true, false, false), 2);
    EXPECT_EQ(told(), 2u);
}

TEST_F(SaveSlots, AutoSavesFillTheRingAndRefreshTheGlobalFile) {
    for (int i = 0; i < 11; ++i) {
        ASSERT_EQ(PushGameData("auto", nullptr, true, false, false), 0) << i;
        platform::fake::Clock().AdvanceSeconds(2);
    }
    std::vector<int> expected;
    for (int i = 0; i < 10; ++i) expected.push_back(100 + i);
    expected.push_back(100);
    EXPECT_EQ(g_peers.auto_saved, expected);
    EXPECT_TRUE(fs().Exists(SavePath("save110.dat")));
    EXPECT_EQ(fs().ReadFile(SavePath("save980.dat")), fs().ReadFile(SavePath("save101.dat")));
}

TEST_F(SaveSlots, LatestAutoSlotFromTheTable) {
    struct Case {
        std::vector<std::pair<int, uint64_t>> used;
        int latest;
    } cases[] = {
        {{}, 109},
        {{{100, 50}, {101, 90}, {102, 60}}, 101},
        // The first used slot holds the best time: the end of the unbroken run holding it.
        {{{100, 90}, {101, 90}, {103, 90}, {104, 10}, {105, 90}}, 103},
        {{{100, 10}, {104, 90}, {106, 90}}, 106},
    };
    for (const Case& c : cases) {
        fs().Clear();
        MakeSureDirectoryPathExists(kSaveFolder);
        reset_save_slots_for_tests();
        for (auto [slot, time] : c.used) PutSlot(slot, "a", time);
        EXPECT_EQ(latest_auto_slot(), c.latest);
    }
}

TEST_F(SaveSlots, SavePointRightAfterLoadingRewritesTheLoadedAutoSlot) {
    // The time base never goes back: move the fake clock on until it passes
    // whatever earlier tests read, so that it moves with the clock from here.
    const double stuck = get_time_seconds();
    for (int64_t step = 1000000000; get_time_seconds() == stuck && step < (int64_t(1) << 60); step *= 2)
        platform::fake::Clock().Advance(step);
    ASSERT_GT(get_time_seconds(), stuck);
    for (int slot = 100; slot <= 104; ++slot) PutSlot(slot, "a", 100 + uint64_t(slot));
    ASSERT_EQ(latest_auto_slot(), 104);
    ASSERT_EQ(LoadGameData(load_command_of_slot(104), false), 0);
    platform::fake::Clock().AdvanceSeconds(0.5);
    EXPECT_EQ(next_auto_slot(), 104);
    platform::fake::Clock().AdvanceSeconds(0.6);
    EXPECT_EQ(next_auto_slot(), 105);
    // After loading an older auto slot the ring goes on after the latest.
    ASSERT_EQ(LoadGameData(load_command_of_slot(101), false), 0);
    EXPECT_EQ(next_auto_slot(), 106);
    // load_slot(-1) loads the latest auto slot.
    ASSERT_EQ(load_slot(-1, false), 1);  // 106 was never written
}

TEST_F(SaveSlots, CopyAutoSlotOntoNormalSlot) {
    PutSlot(104, "auto four", 900);
    PutThumbnail(104, "auto four");
    refresh_slot_table(true);
    ASSERT_TRUE(copy_save_slot(3, 104));
    EXPECT_EQ(fs().ReadFile(SavePath("save004.dat")), fs().ReadFile(SavePath("save105.dat")));
    EXPECT_EQ(Description(3), "auto four");
    std::vector<uint8_t> picture;
    bool flag = false;
    std::string text;
    ASSERT_TRUE(read_thumbnail_file(3, &picture, &flag, &text));
    EXPECT_EQ(text, "auto four");
    EXPECT_EQ(Str(picture), Str(Bmp()));
    EXPECT_TRUE(WorkFiles().empty());
    // Refusals.
    EXPECT_FALSE(copy_save_slot(3, 50));   // source empty
    EXPECT_FALSE(copy_save_slot(100, 3));  // destination automatic
    EXPECT_TRUE(copy_save_slot(3, 3));
}

TEST_F(SaveSlots, CopyRestoresTheDestinationWhenInstallingFails) {
    PutSlot(1, "source", 900);
    PutThumbnail(1, "source");
    PutSlot(2, "destination", 800);
    PutThumbnail(2, "destination");
    refresh_slot_table(true);
    const auto data_before = fs().ReadFile(slot_data_path(2));
    const auto snap_before = fs().ReadFile(slot_thumbnail_path(2));
    // The thumbnail install fails after the game data went in.
    fs().Fail(MemoryFiles::Op::Copy, 1, ERROR_ACCESS_DENIED, "save003.bmp");
    EXPECT_FALSE(copy_save_slot(2, 1));
    EXPECT_EQ(fs().ReadFile(slot_data_path(2)), data_before);
    EXPECT_EQ(fs().ReadFile(slot_thumbnail_path(2)), snap_before);
    EXPECT_EQ(Description(2), "destination");
    EXPECT_TRUE(WorkFiles().empty());
    // A failing backup leaves everything as it was.
    fs().Fail(MemoryFiles::Op::Copy, 1, ERROR_ACCESS_DENIED, "body.bak");
    EXPECT_FALSE(copy_save_slot(2, 1));
    EXPECT_EQ(fs().ReadFile(slot_data_path(2)), data_before);
}

TEST_F(SaveSlots, CopyRetriesALockedFile) {
    PutSlot(1, "source", 900);
    refresh_slot_table(true);
    fs().Fail(MemoryFiles::Op::Copy, 3, ERROR_SHARING_VIOLATION, "save002.dat");
    EXPECT_TRUE(copy_save_slot(2, 1));
    EXPECT_EQ(fs().FaultsLeft(), 0);
    // Ten tries at most.
    fs().Fail(MemoryFiles::Op::Copy, 10, ERROR_LOCK_VIOLATION, "save001.dat");
    EXPECT_EQ(copy_file_retry(SavePath("x.dat").c_str(), SavePath("save001.dat").c_str(), false),
              DWORD(ERROR_LOCK_VIOLATION));
    EXPECT_EQ(copy_file_retry("", "a", false), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(SaveSlots, SwapExchangesFilesAndRelabelsThumbnails) {
    PutSlot(0, "zero", 100);
    PutThumbnail(0, "zero");
    PutSlot(1, "one", 200);
    PutThumbnail(1, "one");
    refresh_slot_table(true);
    const auto zero = fs().ReadFile(slot_data_path(0)), one = fs().ReadFile(slot_data_path(1));
    ASSERT_TRUE(swap_save_slots(0, 1));
    EXPECT_EQ(fs().ReadFile(slot_data_path(0)), one);
    EXPECT_EQ(fs().ReadFile(slot_data_path(1)), zero);
    EXPECT_EQ(Description(0), "one");
    EXPECT_EQ(Description(1), "zero");
    std::string text;
    ASSERT_TRUE(read_thumbnail_file(0, nullptr, nullptr, &text));
    EXPECT_EQ(text, "one");
    ASSERT_TRUE(read_thumbnail_file(1, nullptr, nullptr, &text));
    EXPECT_EQ(text, "zero");
    auto work = WorkFiles();
    std::sort(work.begin(), work.end());
    EXPECT_EQ(work, (std::vector<std::string>{"save111.a.snap.wrk", "save111.b.snap.wrk"}));
    // With an empty slot the thumbnail moves alone.
    ASSERT_TRUE(swap_save_slots(1, 5));
    EXPECT_FALSE(fs().Exists(slot_data_path(1)));
    EXPECT_EQ(fs().ReadFile(slot_data_path(5)), zero);
    EXPECT_FALSE(get_slot_info(1)->used);
    EXPECT_FALSE(swap_save_slots(7, 8));
    EXPECT_FALSE(swap_save_slots(0, 100));
}

TEST_F(SaveSlots, SwapRestoresBothSlotsWhenInstallingFails) {
    PutSlot(0, "zero", 100);
    PutThumbnail(0, "zero");
    PutSlot(1, "one", 200);
    PutThumbnail(1, "one");
    refresh_slot_table(true);
    const auto zero = fs().ReadFile(slot_data_path(0)), one = fs().ReadFile(slot_data_path(1));
    const auto zero_snap = fs().ReadFile(slot_thumbnail_path(0));
    // The second slot's game data does not go in after the first slot's did:
    // the install copies from ".b.body.bak", the backup only into it.
    fs().Fail(MemoryFiles::Op::Copy, 1, ERROR_ACCESS_DENIED, "b.body.bak");
    EXPECT_FALSE(swap_save_slots(0, 1));
    EXPECT_EQ(fs().ReadFile(slot_data_path(0)), zero);
    EXPECT_EQ(fs().ReadFile(slot_data_path(1)), one);
    EXPECT_EQ(fs().ReadFile(slot_thumbnail_path(0)), zero_snap);
    EXPECT_EQ(Description(0), "zero");
    EXPECT_EQ(Description(1), "one");
    for (const std::string& f : WorkFiles()) EXPECT_EQ(f.find(".bak"), std::string::npos) << f;
}

TEST_F(SaveSlots, DeleteRemovesFileAndThumbnail) {
    PutSlot(4, "four", 100);
    PutThumbnail(4, "four");
    refresh_slot_table(true);
    fs().Fail(MemoryFiles::Op::Delete, 10, ERROR_SHARING_VIOLATION, "save005.dat");
    EXPECT_FALSE(delete_save_slot(4));
    EXPECT_TRUE(get_slot_info(4)->used);
    EXPECT_TRUE(delete_save_slot(4));
    EXPECT_FALSE(fs().Exists(slot_data_path(4)));
    EXPECT_FALSE(fs().Exists(slot_thumbnail_path(4)));
    EXPECT_FALSE(get_slot_info(4)->used);
    EXPECT_TRUE(delete_save_slot(4));  // already gone
    EXPECT_FALSE(delete_save_slot(104));
    EXPECT_TRUE(delete_slot_thumbnail(9));
}

// A disk that fills up while the new thumbnail is written leaves the slot's
// earlier thumbnail whole; a new one replaces it once it is written whole.
TEST_F(SaveSlots, AThumbnailThatCannotBeWrittenWholeKeepsTheEarlierOne) {
    PutThumbnail(2, "earlier");
    const auto earlier = fs().ReadFile(slot_thumbnail_path(2));
    ASSERT_TRUE(earlier.has_value());
    const std::vector<uint8_t> bmp = Bmp();
    for (const MemoryFiles::Op op : {MemoryFiles::Op::Write, MemoryFiles::Op::Open}) {
        fs().Fail(op, 1, ERROR_DISK_FULL, "\\save\\");
        EXPECT_FALSE(write_thumbnail_file(slot_thumbnail_path(2).c_str(), bmp.data(), bmp.size(), 2, false, "later"));
        EXPECT_EQ(fs().ReadFile(slot_thumbnail_path(2)), earlier);
        std::string text;
        ASSERT_TRUE(read_thumbnail_file(2, nullptr, nullptr, &text));
        EXPECT_EQ(text, "earlier");
    }
    EXPECT_TRUE(write_thumbnail_file(slot_thumbnail_path(2).c_str(), bmp.data(), bmp.size(), 2, false, "later"));
    std::string text;
    ASSERT_TRUE(read_thumbnail_file(2, nullptr, nullptr, &text));
    EXPECT_EQ(text, "later");
}

TEST_F(SaveSlots, ThumbnailBlockLayout) {
    std::vector<uint8_t> bmp = Bmp();
    std::vector<uint8_t> file = make_thumbnail_file(bmp.data(), bmp.size(), 7, true, "hello");
    ASSERT_EQ(file.size(), bmp.size() + 132);
    // Pixel offset and file size both grow by 132.
    EXPECT_EQ(le::read32(file.data() + 10), 54u + 132);
    EXPECT_EQ(le::read32(file.data() + 2), uint32_t(bmp.size()) + 132);
    const uint8_t* b = file.data() + 54;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), "SVIB");
    EXPECT_EQ(le::read32(b + 4), 132u);
    EXPECT_EQ(le::read32(b + 8), 2u);
    EXPECT_EQ(le::read32(b + 12), 7u);
    EXPECT_EQ(le::read32(b + 16), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 20)), "hello");
    EXPECT_EQ(le::read32(b + 128), crc32(b, 128));
    EXPECT_EQ(Str(thumbnail_picture(file.data(), file.size(), 54)), Str(bmp));
    // An 8-bit picture has its palette before the block.
    std::vector<uint8_t> paletted = Bmp(4, 2, 8);
    file = make_thumbnail_file(paletted.data(), paletted.size(), 1, false, "");
    size_t at = 0;
    ASSERT_TRUE(find_thumbnail_block(file.data(), file.size(), &at));
    EXPECT_EQ(at, 54u + 1024);
    // The description keeps at most 106 bytes and never half a character.
    std::string long_text = std::string(105, 'a') + Sjis("漢");
    file = make_thumbnail_file(bmp.data(), bmp.size(), 1, false, long_text);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 54 + 20)), std::string(105, 'a'));
    // Too small a picture, or a pixel offset beyond the file.
    EXPECT_TRUE(make_thumbnail_file(bmp.data(), 54, 1, false, "").empty());
    std::vector<uint8_t> bad = bmp;
    le::store32(bad.data() + 10, 0xFFFFFFF0u);
    EXPECT_TRUE(make_thumbnail_file(bad.data(), bad.size(), 1, false, "").empty());
}

TEST_F(SaveSlots, ThumbnailValidation) {
    struct Case {
        const char* name;
        size_t at;      // byte to change (from the block start), or SIZE_MAX
        uint8_t value;
        int read_slot;
        bool recrc;
        bool valid;
    } cases[] = {
        {"sound", SIZE_MAX, 0, 7, false, true},
        {"other slot", SIZE_MAX, 0, 8, false, false},
        {"crc", 30, 'z', 7, false, false},
        {"version 3", 8, 3, 7, true, false},
        {"size", 4, 131, 7, true, false},
        {"magic", 0, 'X', 7, true, false},
    };
    std::vector<uint8_t> bmp = Bmp();
    for (const Case& c : cases) {
        std::vector<uint8_t> file = make_thumbnail_file(bmp.data(), bmp.size(), 7, false, "desc");
        if (c.at != SIZE_MAX) file[54 + c.at] = c.value;
        if (c.recrc) le::store32(file.data() + 54 + 128, crc32(file.data() + 54, 128));
        fs().WriteFile(slot_thumbnail_path(c.read_slot), Str(file));
        std::string text = "kept?";
        EXPECT_EQ(read_thumbnail_file(c.read_slot, nullptr, nullptr, &text), c.valid) << c.name;
        EXPECT_EQ(text, c.valid ? "desc" : "") << c.name;
    }
    // A block that would lie beyond the file, an info-header size that wraps.
    std::vector<uint8_t> file = make_thumbnail_file(bmp.data(), bmp.size(), 7, false, "desc");
    file.resize(54 + 100);
    EXPECT_FALSE(find_thumbnail_block(file.data(), file.size(), nullptr));
    le::store32(file.data() + 14, 0xFFFFFFFFu);
    EXPECT_FALSE(find_thumbnail_block(file.data(), file.size(), nullptr));
    EXPECT_FALSE(find_thumbnail_block(file.data(), 29, nullptr));
}

TEST_F(SaveSlots, RelabelRules) {
    const std::string path = SavePath("t.bmp");
    EXPECT_TRUE(relabel_thumbnail(path.c_str(), 1, 2));  // missing
    std::vector<uint8_t> bmp = Bmp();
    fs().WriteFile(path, Str(make_thumbnail_file(bmp.data(), bmp.size(), 2, false, "t")));
    ASSERT_TRUE(relabel_thumbnail(path.c_str(), 9, 2));
    std::string bytes = *fs().ReadFile(path);
    save_thumbnail_block_t block;
    EXPECT_TRUE(validate_thumbnail_block(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 9, &block,
                                         nullptr));
    // A block for another slot: the file goes, the result is still true.
    EXPECT_TRUE(relabel_thumbnail(path.c_str(), 1, 2));
    EXPECT_FALSE(fs().Exists(path));
    fs().WriteFile(path, std::string(54, 'B'));
    EXPECT_FALSE(relabel_thumbnail(path.c_str(), 1, 2));
}

TEST_F(SaveSlots, GameDataParsing) {
    EXPECT_FALSE(parse_game_data(nullptr, 0, nullptr));
    std::vector<uint8_t> bytes(211, 0);
    EXPECT_FALSE(parse_game_data(bytes.data(), bytes.size(), nullptr));
    game_data_t d;
    d.section1 = {1, 2, 3};
    d.section2 = {4, 5};
    bytes = game_data_bytes(d);
    game_data_t out;
    ASSERT_TRUE(parse_game_data(bytes.data(), bytes.size(), &out));
    EXPECT_EQ(out.section1, d.section1);
    EXPECT_EQ(out.section2, d.section2);
    // A section length past the end leaves the section empty.
    le::store32(bytes.data() + 208, 1000);
    ASSERT_TRUE(parse_game_data(bytes.data(), bytes.size(), &out));
    EXPECT_TRUE(out.section1.empty());
    // Version 1 carries no section 2.
    bytes = game_data_bytes(d);
    le::store32(bytes.data() + 4, 1);
    ASSERT_TRUE(parse_game_data(bytes.data(), bytes.size(), &out));
    EXPECT_TRUE(out.section2.empty());
    // Texts end in a zero byte whatever the file held.
    std::memset(bytes.data() + 80, 'A', 128);
    ASSERT_TRUE(parse_game_data(bytes.data(), bytes.size(), &out));
    EXPECT_EQ(std::strlen(out.header.description), 63u);
}

TEST_F(SaveSlots, MarkupStripping) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {Sjis("{漢字/かんじ}です[wait]\r\n"), Sjis("漢字です")},
        {"a{b}c", "ac"},
        {"a{b/c", "a"},
        {"a{bc", "abc"},
        {"x[y", "x"},
        {"[a]b[c]d", "bd"},
        {"{a/b}{c/d}", "ac"},
        {"line\rbreak\n", "linebreak"},
        {"", ""},
        // A trail byte 0x7B ('{') inside a double-byte character is no markup.
        {std::string("\x88\x7B") + "z", std::string("\x88\x7B") + "z"},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_message_markup(c.in), c.out) << c.in;
}

TEST_F(SaveSlots, SlotTimeTextIsLocalDateTimeAndText) {
    platform::fake::Clock().SetUtcOffset(540, 540);
    SYSTEMTIME st{};
    st.wYear = 2024, st.wMonth = 3, st.wDay = 9, st.wHour = 15, st.wMinute = 4, st.wSecond = 5;
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    char buffer[64];
    format_slot_time(buffer, sizeof buffer, ft, "text");
    EXPECT_STREQ(buffer, "2024/03/10 0:04:05 text");
    char small[12];
    format_slot_time(small, sizeof small, ft, "text");
    EXPECT_STREQ(small, "2024/03/10 ");
}

TEST_F(SaveSlots, SlotMenuTextsAndDefaults) {
    platform::fake::Clock().SetUtcOffset(0, 0);
    HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCEA(102));
    ASSERT_NE(bar, nullptr);
    HMENU file = GetSubMenu(bar, 0);
    PutSlot(3, "three", 130000000000000000ull);
    PutSlot(5, "five", 130000000000000000ull + 10000000);
    PutSlot(102, "auto", 130000000000000000ull);
    update_slot_menu(file, false);
    char text[256];
    auto item = [&](UINT id) {
        GetMenuStringA(file, id, text, sizeof text, MF_BYCOMMAND);
        return std::string(text);
    };
    EXPECT_EQ(item(40200), Sjis("データ無し"));
    EXPECT_NE(GetMenuState(file, 40200, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(item(40405), "2012/12/14 23:06:41 five");
    EXPECT_EQ(GetMenuState(file, 40203, MF_BYCOMMAND) & (MF_GRAYED | MF_DEFAULT), 0u);
    // The newest normal slot and the newest auto slot are bold, though slot 0 is empty.
    EXPECT_NE(GetMenuState(file, 40205, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    EXPECT_NE(GetMenuState(file, 40405, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    EXPECT_NE(GetMenuState(file, 40302, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    EXPECT_EQ(GetMenuState(file, 40302, MF_BYCOMMAND) & MF_GRAYED, 0u);
    // A newer save moves the bold mark; the kept menu is used without a handle.
    PutSlot(3, "three again", 130000000000000000ull + 20000000);
    update_slot_menu(nullptr, true);
    EXPECT_NE(GetMenuState(file, 40203, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    EXPECT_EQ(GetMenuState(file, 40205, MF_BYCOMMAND) & MF_DEFAULT, 0u);
    EXPECT_EQ(item(40205), "2012/12/14 23:06:41 five");
    DestroyMenu(bar);
}

// The system counts as one with the pop-up close picture (its flags have the
// first bit): the exit item gets it, and no other item has a picture.
TEST_F(SaveSlots, TheExitItemGetsTheClosePicture) {
    HMENU bar = LoadMenuA(nullptr, MAKEINTRESOURCEA(102));
    ASSERT_NE(bar, nullptr);
    HMENU file = GetSubMenu(bar, 0);
    MENUITEMINFOA before;
    before.fMask = MIIM_BITMAP | MIIM_ID;
    ASSERT_TRUE(GetMenuItemInfoA(file, 41003, FALSE, &before));
    EXPECT_EQ(before.hbmpItem, nullptr);
    ASSERT_NE(get_system_info()->os_flags & OS_VISTA_OR_LATER, 0u);
    update_slot_menu(file, false);
    MENUITEMINFOA after;
    after.fMask = MIIM_BITMAP;
    ASSERT_TRUE(GetMenuItemInfoA(file, 41003, FALSE, &after));
    EXPECT_EQ(after.hbmpItem, HBMMENU_POPUP_CLOSE);
    int pictures = 0;
    std::function<void(HMENU)> count = [&](HMENU m) {
        for (const MenuItemView& v : MenuItems(m)) {
            pictures += v.bitmap ? 1 : 0;
            if (v.popup) count(v.popup);
        }
    };
    count(bar);
    EXPECT_EQ(pictures, 1);
    DestroyMenu(bar);
}

}  // namespace
