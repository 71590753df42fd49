// The dungeon map reader on CP932 texts converted at test time: floors from
// the "map" section (symbols, numbered cells, padding, the exact section
// name), unit entries (presets, facings, symbols, unit names, numbers, the
// six parameter slots), the data keys, every refusal with its log line, the
// floor selection with unit overrides, and the whole load from the game
// folder with the "dunEdit" and "dunUnit" tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dungeon/dungeon_map.h"
#include "platform/win32/fake/memory_files.h"
#include "platform/win32/text.h"
#include "tests/support/fake_application.h"

namespace {

using namespace dungeon;

// Each test builds its dungeon text in UTF-8, and this helper turns it into the CP932 bytes the
// reader works on. The parser tests go through the first fixture, which supplies fixed name
// lookups, and compare the filled map or, for a refusal, the logged line. The selection tests take
// a parsed map one step further, to the cells and units of one floor. The load tests first put
// both tables and a map file into the fake file system, then let a recording sink catch what the
// loader delivers.
std::string Sjis(const std::string& utf8) { return win::text::Utf8ToCp932(utf8); }

// The low digits carry the object number: 0xC9 is 201, 0x12D is 301 and 0x65 is 101.
constexpr int32_t kDoorA = 0x200000C9;  // map object 201
constexpr int32_t kBoxA = 0x2000012D;   // map object 301
constexpr int32_t kExitA = 0x20000065;  // map object 101
constexpr int32_t kSlime = 150;

// Stands in for the two tables, so parser tests need no files. Both lookups compare the whole name
// with its case and answer -1 for an unknown one. No name is known to both, so a token's type
// shows which lookup supplied it.
DungeonMapNames TestNames() {
    DungeonMapNames n;
    n.preset = [](std::string_view s) -> int32_t {
        if (s == "DoorA") return kDoorA;
        if (s == "BoxA") return kBoxA;
        if (s == "ExitA") return kExitA;
        return -1;
    };
    n.unit = [](std::string_view s) -> int32_t { return s == "Slime" ? kSlime : -1; };
    return n;
}

class DungeonMapTest : public testsupport::FakeApplicationTest {
protected:
    // The name "test.dat" is part of the log lines the tests expect, so changing it here breaks
    // them.
    bool Parse(const std::string& utf8, DungeonMap* map) {
        return ParseDungeonMap(Sjis(utf8), "test.dat", TestNames(), map);
    }
    // Adds the smallest unit section, because a map without unit entries is refused. The rows must
    // end with a line break, or "[unit]" would run on into the last row.
    static std::string WithUnits(const std::string& map_rows) {
        return "[map]\r\n" + map_rows + "[unit]\r\n01=ExitA\r\n";
    }
};

// Uses EXPECT, so one wrong field does not hide the others; the text tells which cell failed when
// this is called in a loop.
void ExpectCell(const DungeonCell& c, int32_t kind, int32_t flags, int32_t value, const char* what) {
    EXPECT_EQ(c.kind, kind) << what;
    EXPECT_EQ(c.flags, flags) << what;
    EXPECT_EQ(c.value, value) << what;
}

TEST_F(DungeonMapTest, RowsBecomeCellsPaddedToTheLongestRow) {
    DungeonMap map;
    // The first row is 12 bytes (6 cells); the second ■□01× is 10 bytes.
    ASSERT_TRUE(Parse(WithUnits("□□□□□□\r\n■□01×\r\n　◆＃◇∧∨＜＞\r\n"), &map)) << Log();
    ASSERT_EQ(map.floors.size(), 1u);
    const DungeonFloor& f = map.floors.at("map");
    EXPECT_EQ(f.width, 8);  // the third row is the longest: 16 bytes
    EXPECT_EQ(f.height, 3);
    // Cells are stored row by row, so row y starts at y * width: 1 * 8 here and 2 * 8 for the
    // third row.
    const DungeonCell* row = f.cells.data() + 8;
    ExpectCell(row[0], 2, 0, -1, "■");
    ExpectCell(row[1], 4, 1, -1, "□");
    // Two ASCII digits take the same two bytes as one symbol and make one cell. It has the kind
    // and flags of □ and carries the number; unnumbered cells hold -1.
    ExpectCell(row[2], 4, 1, 1, "01");
    ExpectCell(row[3], 1, 3, -1, "×");
    // The second row has only four cells, so x = 4 to 7 are filled in with the same values as ■.
    for (int x = 4; x < 8; ++x) ExpectCell(row[x], 2, 0, -1, "padding");
    const DungeonCell* third = f.cells.data() + 16;
    // Kinds and flags follow the symbols of the third row in order. ＃ shares kind 4 with □ and
    // differs only in its flags, 3 instead of 1.
    const int32_t kinds[8] = {2, 2, 4, 5, 6, 7, 8, 9};
    const int32_t flags[8] = {0, 1, 3, 3, 3, 3, 3, 3};
    for (int x = 0; x < 8; ++x) ExpectCell(third[x], kinds[x], flags[x], -1, "symbol row");
}

TEST_F(DungeonMapTest, OnlyASectionNamedExactlyMapIsAFloor) {
    // The rest of the text is valid, so only the section name can cause the refusal: case counts,
    // and so does a trailing digit.
    for (const char* name : {"MAP", "map1", "Map"}) {
        DungeonMap map;
        EXPECT_FALSE(Parse(std::string("[") + name + "]\r\n01□\r\n[unit]\r\n01=ExitA\r\n", &map)) << name;
        EXPECT_TRUE(Logged("error: マップ情報がありません。 test.dat")) << Log();
        EXPECT_TRUE(map.floors.empty());
    }
}

TEST_F(DungeonMapTest, RefusalsAndTheirLogLines) {
    struct Case {
        const char* text;
        const char* line;
    };
    // A digit must be followed by a second one. In "□1□" the line names the □ found in its place,
    // though □ is a valid symbol elsewhere; at the end of a row nothing follows, so the reported
    // code is empty and two spaces remain. A missing map section and one without rows differ in
    // the log by the "[map]" at the end.
    const Case cases[] = {
        {"", "error: セクションが存在しません。 test.dat"},
        {"[map]\r\n\r\n[unit]\r\n01=ExitA\r\n", "error: マップ情報がありません。 test.dat [map]"},
        {"[map]\r\n□1□\r\n[unit]\r\n01=ExitA\r\n", "error: □ は無効なコードです。 test.dat"},   // a lone digit
        {"[map]\r\n□□1\r\n[unit]\r\n01=ExitA\r\n", "error:  は無効なコードです。 test.dat"},    // a digit at the end
        {"[map]\r\n□A□\r\n[unit]\r\n01=ExitA\r\n", "error: A は無効なコードです。 test.dat"},
        {"[map]\r\n□○□\r\n[unit]\r\n01=ExitA\r\n", "error: ○ は無効なコードです。 test.dat"},
        {"[map]\r\n01\r\n", "error: ユニット情報がありません。 test.dat"},
        {"[map]\r\n01\r\n[unit]\r\n", "error: ユニット情報がありません。 test.dat"},
        {"[map]\r\n01\r\n[unit]\r\n100=ExitA\r\n", "error: 100 は無効なコードです。 test.dat"},
        {"[map]\r\n01\r\n[unit]\r\n-1=ExitA\r\n", "error: -1 は無効なコードです。 test.dat"},
        // Six parameter slots: a seventh number is refused.
        {"[map]\r\n01\r\n[unit]\r\n01=ExitA 1 2 3 4 5 6 7\r\n", "error: 7 は無効なコードです。 test.dat"},
    };
    for (const Case& c : cases) {
        DungeonMap map;
        EXPECT_FALSE(Parse(c.text, &map)) << c.text;
        EXPECT_TRUE(Logged(c.line)) << c.text << "\n" << Log();
        // Several cases fail only in the unit section, after good rows, and even then no floor may
        // be left in the map.
        EXPECT_TRUE(map.floors.empty() && map.units.empty()) << c.text;
    }
}

TEST_F(DungeonMapTest, UnitEntries) {
    DungeonMap map;
    ASSERT_TRUE(Parse("[map]\r\n0501\r\n[unit]\r\n"
                      "05=DoorA ↑ 12\r\n"
                      "01=BoxA 3,4 BoxA → 7\r\n"
                      "02=Slime\t8 ← ＃\r\n"
                      "03=\r\n"
                      "04=↓ ■\r\n"
                      "06=ExitA 1 2 3 4 5 6\r\n",
                      &map))
        << Log();
    EXPECT_TRUE(Logged("warning: key. 03")) << Log();
    EXPECT_TRUE(Logged("warning: unit-data no. 04")) << Log();
    // Six lines give five records: 01 gives two, while 03 (empty) and 04 (no type) only log a
    // warning. Records keep the order of the file, not of the keys, so key 5 comes first.
    ASSERT_EQ(map.units.size(), 5u);
    const DungeonUnitRecord& door = map.units[0];
    EXPECT_EQ(door.key, 5);
    EXPECT_EQ(door.type, kDoorA);
    EXPECT_EQ(door.facing, 0);
    EXPECT_EQ(door.params[0], 12);
    // Two presets: two records of key 1, each with its own numbers.
    EXPECT_EQ(map.units[1].type, kBoxA);
    // No arrow stands before the second BoxA, so this is the default facing; the → after it
    // belongs to the next record.
    EXPECT_EQ(map.units[1].facing, 4);
    EXPECT_EQ(map.units[1].params[0], 3);
    EXPECT_EQ(map.units[1].params[1], 4);
    EXPECT_EQ(map.units[2].key, 1);
    EXPECT_EQ(map.units[2].type, kBoxA);
    EXPECT_EQ(map.units[2].facing, 2);
    // Parameter slots start again at 0 for each preset, so 7 does not follow the 3 and 4 of the
    // first box.
    EXPECT_EQ(map.units[2].params[0], 7);
    // A unit name gives the type; a symbol sets the cell override.
    const DungeonUnitRecord& slime = map.units[3];
    EXPECT_EQ(slime.type, kSlime);
    EXPECT_EQ(slime.params[0], 8);
    EXPECT_EQ(slime.facing, 6);
    // ＃ gives the same pair, kind 4 and flags 3, as it does in a map row.
    EXPECT_EQ(slime.kindOverride, 4);
    EXPECT_EQ(slime.flagsOverride, 3);
    EXPECT_EQ(map.units[4].paramCount, 6);
    EXPECT_EQ(map.units[4].params[5], 6);
}

TEST_F(DungeonMapTest, DataKeys) {
    DungeonMap map;
    ASSERT_TRUE(Parse("[map]\r\n01\r\n[unit]\r\n01=ExitA\r\n[data]\r\n"
                      "fname=cave\r\nfname2=cave2\r\nenv=cave_env\r\ntitle=地下一階\r\n"
                      "encount=30 10\r\ngroup=3, 0.5, 4\r\nrandom_seed=1 2 -3\r\nreset_enable=2\r\n"
                      "Fname=other\r\nunknown=1\r\n",
                      &map))
        << Log();
    const DungeonFloorSettings& s = map.settings;
    EXPECT_EQ(s.modelName, "cave");  // keys are matched exactly: "Fname" is another key
    EXPECT_EQ(s.modelName2, "cave2");
    EXPECT_EQ(s.environmentName, "cave_env");
    EXPECT_EQ(s.fullName, Sjis("地下一階"));
    // The parser keeps the two numbers as written, even with the larger first; they are put in
    // order only by the whole load.
    EXPECT_EQ(s.encounterMin, 30);
    EXPECT_EQ(s.encounterMax, 10);
    EXPECT_EQ(s.groups, (std::vector<int32_t>{3, 4}));
    // Weights are kept in thousandths, so 0.5 becomes 500. Group 4 has no number after it: it logs
    // the warning and gets a weight of 1, not 1000, which makes the total 501.
    EXPECT_EQ(s.weights, (std::vector<int32_t>{500, 1}));
    EXPECT_EQ(s.totalWeight, 501);
    EXPECT_TRUE(Logged("warning: There is no number after the group_no. test.dat")) << Log();
    EXPECT_EQ(s.seeds[0], 1u);
    EXPECT_EQ(s.seeds[1], 2u);
    // A negative seed wraps to unsigned, here 4294967293; the fourth seed is not given and stays
    // 0.
    EXPECT_EQ(s.seeds[2], uint32_t(-3));
    EXPECT_EQ(s.seeds[3], 0u);
    EXPECT_TRUE(s.resetEnable);
}

TEST_F(DungeonMapTest, AFloorOfMoreThanSixteenKilobytesKeepsItsLastRow) {
    std::string text = "[map]\r\n";
    for (int y = 0; y < 64; ++y) {
        // A row is 128 cells of 2 bytes plus the line break, 258 bytes, so 64 rows make 16512
        // bytes before the headers. The only number sits in the very last cell, where a cut-off
        // text would lose it.
        for (int x = 0; x < 128; ++x) text += (y == 63 && x == 127) ? "07" : "□";
        text += "\r\n";
    }
    text += "[unit]\r\n07=ExitA\r\n";
    ASSERT_GT(Sjis(text).size(), 16384u);
    DungeonMap map;
    ASSERT_TRUE(Parse(text, &map)) << Log();
    const DungeonFloor& f = map.floors.at("map");
    EXPECT_EQ(f.width, 128);
    EXPECT_EQ(f.height, 64);
    ExpectCell(f.cells.back(), 4, 1, 7, "last cell");
    SelectedFloor selected;
    // Floor 7 can be found only through that last cell.
    EXPECT_TRUE(SelectDungeonFloor(map, 7, &selected));
}

TEST_F(DungeonMapTest, AFloorPastTheLimitIsRefused) {
    std::string row(size_t(kMaxFloorSide + 1) * 2, 'x');
    // At two bytes per cell this single row is one cell wider than the limit, while the height
    // stays at 1. Digits are the same bytes in CP932, so the text is passed without conversion.
    std::string text = "[map]\r\n" + std::string(size_t(kMaxFloorSide + 1) * 2, '0') + "\r\n[unit]\r\n01=ExitA\r\n";
    DungeonMap map;
    EXPECT_FALSE(ParseDungeonMap(text, "big.dat", TestNames(), &map));
    EXPECT_TRUE(Logged("error: マップが大きすぎます。 big.dat")) << Log();
}

TEST_F(DungeonMapTest, FloorSelectionAppliesOverridesAndMakesUnitsOnNumberedCells) {
    DungeonMap map;
    ASSERT_TRUE(Parse("[map]\r\n0205■\r\n05□02\r\n[unit]\r\n"
                      "05=DoorA ↑ 12 1 2 3 4\r\n"
                      "02=0 ◇\r\n"  // type 0: no unit, only the override
                      "09=0 5\r\n",
                      &map))
        << Log();
    SelectedFloor s;
    // Key 9 has a unit entry but no cell is numbered 09, so the entry alone does not make a floor.
    EXPECT_FALSE(SelectDungeonFloor(map, 9, &s));
    EXPECT_TRUE(Logged("error: 階層が見つかりませんでした。")) << Log();
    ASSERT_TRUE(SelectDungeonFloor(map, 2, &s));
    // Cells numbered 02 take the slippery override; the others keep theirs.
    ExpectCell(s.cells[0], 5, 3, 2, "override");
    ExpectCell(s.cells[5], 5, 3, 2, "override");
    ExpectCell(s.cells[1], 4, 1, 5, "kept");
    // Two doors, on the cells numbered 05 in index order; a type of 0 makes none.
    ASSERT_EQ(s.units.size(), 2u);
    // The floor is 3 cells wide and 05 stands at indices 1 and 3, which gives (1, 0) and (0, 1).
    EXPECT_EQ(s.units[0].x, 1);
    EXPECT_EQ(s.units[0].y, 0);
    EXPECT_EQ(s.units[1].x, 0);
    EXPECT_EQ(s.units[1].y, 1);
    for (const MapUnitSpec& u : s.units) {
        EXPECT_EQ(u.definitionId, kDoorA);
        EXPECT_EQ(u.facing, 0);
        // The first parameter becomes the unit's number; the four after it move to the event
        // parameters, starting at index 0.
        EXPECT_EQ(u.number, 12);
        EXPECT_EQ(u.eventParams[0], 1);
        EXPECT_EQ(u.eventParams[3], 4);
        // No preset table: 1 x 1, visible, the rest off.
        EXPECT_EQ(u.width, 1);
        EXPECT_TRUE(u.visible);
        EXPECT_FALSE(u.passing);
    }
}

TEST(DungeonMapText, DecimalPrefixAndSymbols) {
    EXPECT_EQ(DecimalPrefix("12abc"), 12);
    EXPECT_EQ(DecimalPrefix("abc"), 0);
    EXPECT_EQ(DecimalPrefix(" -7"), -7);
    // Values out of range stop at the nearest 32-bit limit instead of wrapping.
    EXPECT_EQ(DecimalPrefix("99999999999"), INT32_MAX);
    EXPECT_EQ(DecimalPrefix("-99999999999"), INT32_MIN);
    int32_t kind = 0, flags = 0;
    // The second argument says whether the text comes from a map row; the full-width space is a
    // cell only there.
    EXPECT_TRUE(MapSymbol(Sjis("　"), true, &kind, &flags));
    EXPECT_FALSE(MapSymbol(Sjis("　"), false, &kind, &flags));  // not a unit token
}

// ---- the whole load from the game folder

std::string EditRecord(int32_t id, const char* name, int32_t w, int32_t d, int32_t passing, int32_t pushable,
                       int32_t diagonal, int32_t visible, int32_t minimap) {
    // Zero filling ends the name and leaves unset bytes at 0. The name starts at 4 and the numbers
    // at 36, so it has room for 31 bytes and its terminator.
    std::string b(kDungeonEditRecordSize, '\0');
    auto put = [&b](size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); };
    put(0, id);
    std::memcpy(&b[4], name, std::strlen(name));
    put(36, w), put(40, d), put(44, passing), put(48, pushable), put(52, diagonal), put(56, visible), put(60, minimap);
    return b;
}

// Only the id and the name at offset 4 are set; the rest of the 180 bytes stays 0.
std::string UnitRecord(uint32_t id, const char* name) {
    std::string b(180, '\0');
    std::memcpy(&b[0], &id, 4);
    std::memcpy(&b[4], name, std::strlen(name));
    return b;
}

// Copies what each call delivers so a test can look at it after the load returns.
class RecordingSink : public DungeonFloorSink {
public:
    bool CreateFieldAndGrid(const DungeonFloorSettings& s, int32_t w, int32_t h,
                            const std::vector<DungeonCell>& c) override {
        // The seed is taken from this call's own argument, which shows that the settings are
        // already filled in when the grid is made, before they are applied.
        width = w, height = h, cells = c, seeds0 = s.seeds[0];
        return grid_ok;
    }
    void ApplyFloorSettings(const DungeonFloorSettings& s) override { settings = s, applied = true; }
    void CreateMapUnits(const std::vector<MapUnitSpec>& u) override { units = u; }
    // A test clears grid_ok to make the grid step fail; applied then tells whether the load went
    // on regardless.
    bool grid_ok = true, applied = false;
    int32_t width = 0, height = 0;
    uint32_t seeds0 = 0;
    std::vector<DungeonCell> cells;
    DungeonFloorSettings settings;
    std::vector<MapUnitSpec> units;
};

class DungeonMapLoadTest : public DungeonMapTest {
protected:
    void SetUp() override {
        DungeonMapTest::SetUp();
        // The table is its records placed one after another, with no header. Slime gets no record
        // here, so its unit falls back to the defaults.
        platform::fake::Files().WriteFile("\\game\\data\\dunEdit.dat",
                                          EditRecord(kDoorA, "DoorA", 2, 1, 0, 0, 0, 1, 1) +
                                              EditRecord(kBoxA, "BoxA", 1, 1, 1, 1, 1, 0, 0));
        platform::fake::Files().WriteFile("\\game\\data\\dunUnit.dat", UnitRecord(kSlime, "Slime"));
    }
};

TEST_F(DungeonMapLoadTest, LoadsFromTheGameFolderWithThePresetsAndUnitNames) {
    platform::fake::Files().WriteFile(
        "\\game\\data\\cave1.dat",
        Sjis("[map]\r\n■01□\r\n■02■\r\n[unit]\r\n01=DoorA → 4\r\n02=Slime 6\r\n[data]\r\nencount=30 10\r\n"
             "random_seed=77\r\ntitle=洞窟\r\n"));
    RecordingSink sink;
    // The name is given without folder or extension. Floor 2 exists because a cell is numbered 02.
    ASSERT_TRUE(LoadDungeonMap("cave1", 2, sink)) << Log();
    EXPECT_EQ(sink.width, 3);
    EXPECT_EQ(sink.height, 2);
    EXPECT_EQ(sink.seeds0, 77u);
    EXPECT_EQ(sink.settings.encounterMin, 10);  // ordered
    EXPECT_EQ(sink.settings.encounterMax, 30);
    EXPECT_EQ(sink.settings.fullName, Sjis("洞窟"));
    ASSERT_EQ(sink.units.size(), 2u);
    const MapUnitSpec& door = sink.units[0];
    EXPECT_EQ(door.definitionId, kDoorA);
    EXPECT_EQ(door.x, 1);
    EXPECT_EQ(door.facing, 2);
    // The width comes from the DoorA record; without a preset it would be 1.
    EXPECT_EQ(door.width, 2);
    EXPECT_TRUE(door.miniMap);
    EXPECT_EQ(door.number, 4);
    EXPECT_EQ(sink.units[1].definitionId, kSlime);
    EXPECT_EQ(sink.units[1].number, 6);
    EXPECT_TRUE(sink.units[1].visible);  // no preset of that id
}

TEST_F(DungeonMapLoadTest, FailuresOfTheLoad) {
    RecordingSink sink;
    EXPECT_FALSE(LoadDungeonMap("missing", 1, sink));
    EXPECT_NE(Log().find("error: ファイルが存在しません。"), std::string::npos) << Log();
    EXPECT_FALSE(LoadDungeonMap("..\\outside", 1, sink));  // not a bare name
    platform::fake::Files().WriteFile("\\game\\data\\cave2.dat", Sjis("[map]\r\n01\r\n[unit]\r\n01=DoorA\r\n"));
    // The file itself is valid, so the failure can come only from the sink.
    sink.grid_ok = false;
    EXPECT_FALSE(LoadDungeonMap("cave2", 1, sink));
    EXPECT_TRUE(Logged("error: マップのロードに失敗しました。")) << Log();
    EXPECT_FALSE(sink.applied);
    // The buffer holds just two bytes, so the size must be rejected before any record is read.
    EXPECT_FALSE(SetDungeonEditTable(reinterpret_cast<const uint8_t*>("x"), 65));
    EXPECT_TRUE(Logged("error: DEFDATA size error.")) << Log();
}

// Uses the plain fixture, so neither table is written. The unit's type is a plain number, which
// shows that the load fails even when no name has to be looked up.
TEST_F(DungeonMapTest, WithoutTheUnitTableNothingLoads) {
    platform::fake::Files().WriteFile("\\game\\data\\cave.dat", Sjis("[map]\r\n01\r\n[unit]\r\n01=1\r\n"));
    RecordingSink sink;
    EXPECT_FALSE(LoadDungeonMap("cave", 1, sink));
    EXPECT_TRUE(Logged("error: 初期化に失敗しました。")) << Log();
}

}  // namespace
