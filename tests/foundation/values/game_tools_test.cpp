// The tools a game maker makes data with, run as a maker runs them: a
// mistake in a JSON file is named by its line and column; fldtool writes the
// plain record files (title items, credits ...) field by field where the
// engine reads them; sprtool writes sprite files from a description and its
// sheets; maptool turns a UTF-8 map into the game's CP932 text and refuses a
// map the game would refuse. Skipped when the tools were not built.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "menus/title_items.h"
#include "platform/d3dx/image_codec.h"
#include "tests/support/fake_platform.h"
#include "tests/support/run_command.h"

namespace gametools {

std::string Tool(const char* name) { return testsupport::ToolPath(name); }

bool Built(const char* name) {
    struct stat st;
    return stat(Tool(name).c_str(), &st) == 0;
}

int RunTool(const std::string& command, std::string* out) { return testsupport::RunCommand(command, out); }

int32_t Int32At(const std::string& bytes, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Mistakes in a table's JSON, by the place a maker finds them at.
TEST(GameTools, JsonMistakesAreNamedByLineAndColumn) {
    if (!Built("fldtool") || !Built("vtree")) GTEST_SKIP() << "tools not built";
    testsupport::ScratchDir dir;
    const std::string fld = Tool("fldtool") + " build btExp " + dir.path() + "/";
    struct Case {
        const char* json;
        const char* said;
    } cases[] = {
        // A comma left out between two records: the second record's brace.
        {"[\n  {\"level\": 1, \"experience\": 0}\n  {\"level\": 2}\n]\n",
         "line 3, column 3: syntax error while parsing array - unexpected '{'; expected ']'"},
        // A text where the table takes a whole number: the value's place.
        {"[\n  {\"level\": 1},\n  {\"level\": 2, \"experience\": \"ten\"}\n]\n",
         "line 3, column 30: record 1: field experience: needs an integer"},
        // A field the table does not have.
        {"[\n  {\"level\": 1, \"exp\": 10}\n]\n", "line 2, column 23: record 0: no field named exp"},
        // A record that is no object.
        {"[\n  {\"level\": 1},\n  7\n]\n", "line 3, column 3: record 1 is not an object"},
        // A text cut short at the end of the file.
        {"[\n  {\"level\": 1, \"reward\": 2.5\n", "line 3, column 1: syntax error while parsing object"},
    };
    for (const Case& c : cases) {
        dir.Write("table.json", c.json);
        std::string out;
        EXPECT_EQ(RunTool(fld + "table.json " + dir.path() + "/btExp.dat", &out), 1) << c.json;
        EXPECT_NE(out.find(c.said), std::string::npos) << c.json << "\n" << out;
    }
    // vtree: a tag it does not know, on the second line.
    dir.Write("tree.json", "[1,\n  {\"$nope\": 2}]\n");
    std::string out;
    EXPECT_EQ(RunTool(Tool("vtree") + " encode " + dir.path() + "/tree.json " + dir.path() + "/t.dat", &out), 1);
    EXPECT_NE(out.find("tree.json: line 2, column 3: unknown tag $nope"), std::string::npos) << out;
    // And a text that is no UTF-8 (a CP932 file, say).
    dir.Write("cp932.json", "{\"0\": {\"1\": \"\x83\x41\"}}");
    EXPECT_EQ(RunTool(Tool("vtree") + " encode " + dir.path() + "/cp932.json " + dir.path() + "/t.dat", &out), 1);
    EXPECT_NE(out.find("line 1, column 14: syntax error while parsing value - invalid string: ill-formed UTF-8 byte"),
              std::string::npos)
        << out;
    // Tables that read are written as before: numbers of every width, texts.
    dir.Write("good.json", "[{\"level\": 1, \"experience\": 0, \"reward\": 2.5},\n {\"level\": 2, \"experience\": -1}]");
    ASSERT_EQ(RunTool(fld + "good.json " + dir.path() + "/btExp.dat", &out), 0) << out;
    const std::string table = dir.Read("btExp.dat");
    ASSERT_EQ(table.size(), 16u + 2 * 16u);
    EXPECT_EQ(table.substr(0, 4), "FLD1");
    EXPECT_EQ(Int32At(table, 16 + 16 + 4), -1);
}

// The title's item file: records alone, in the order written, each field at
// the place the title reads it from.
TEST(GameTools, FldtoolWritesPlainRecordFilesInTheirOrder) {
    if (!Built("fldtool")) GTEST_SKIP() << "fldtool not built";
    testsupport::ScratchDir dir;
    dir.Write("items.json",
              R"([{"id": 9, "image_0": "bg", "columns": 1, "rows": 1, "max_cells": 1, "layout": 1, "width": 1024,
                   "height": 576, "script": "*", "left_base": -1, "right_base": -1, "flag_mode": -1},
                  {"id": 2, "image_0": "start", "image_1": "start", "layer": 1, "flags": 3, "columns": 1, "rows": 1,
                   "max_cells": 1, "layout": 1, "width": 256, "height": 64, "x": 384, "y": 400, "source_y_1": 64,
                   "script": "start", "label": "scene", "left_base": 1, "right_base": -1, "flag_mode": -1,
                   "page": -2}])");
    std::string out;
    ASSERT_EQ(RunTool(Tool("fldtool") + " build titleItem " + dir.path() + "/items.json " + dir.path() + "/items.dat",
                      &out),
              0)
        << out;
    const std::string bytes = dir.Read("items.dat");
    ASSERT_EQ(bytes.size(), 2 * sizeof(menus::STitleItemRecord));
    menus::STitleItemRecord r[2];
    std::memcpy(r, bytes.data(), bytes.size());
    EXPECT_EQ(r[0].id, 9);  // not sorted by id: the file's order is the page's
    EXPECT_STREQ(r[0].image[0], "bg");
    EXPECT_EQ(r[0].width, 1024);
    EXPECT_EQ(r[0].leftBase, -1);
    EXPECT_EQ(r[1].id, 2);
    EXPECT_STREQ(r[1].image[1], "start");
    EXPECT_EQ(r[1].layer, 1);
    EXPECT_EQ(r[1].flags, 3);
    EXPECT_EQ(r[1].x, 384);
    EXPECT_EQ(r[1].y, 400);
    EXPECT_EQ(r[1].source[1][1], 64);
    EXPECT_STREQ(r[1].script, "start");
    EXPECT_STREQ(r[1].label, "scene");
    EXPECT_EQ(r[1].leftBase, 1);
    EXPECT_EQ(r[1].flagMode, -1);
    EXPECT_EQ(r[1].page, -2);
    // And back: the dump reads the plain file in its order.
    ASSERT_EQ(RunTool(Tool("fldtool") + " dump titleItem " + dir.path() + "/items.dat", &out), 0) << out;
    EXPECT_LT(out.find("\"id\": 9"), out.find("\"id\": 2")) << out;
    // The credits: 265-byte records, the align byte between the value and the text.
    dir.Write("credits.json", R"([{"type": 1, "value": 12000}, {"type": 10, "align": "C", "text": "The End"}])");
    ASSERT_EQ(RunTool(Tool("fldtool") + " build credits " + dir.path() + "/credits.json " + dir.path() + "/credits.dat",
                      &out),
              0)
        << out;
    const std::string credits = dir.Read("credits.dat");
    ASSERT_EQ(credits.size(), 2 * 265u);
    EXPECT_EQ(Int32At(credits, 4), 12000);
    EXPECT_EQ(Int32At(credits, 265), 10);
    EXPECT_EQ(credits[265 + 8], 'C');
    EXPECT_EQ(credits.substr(265 + 9, 8), std::string("The End\0", 8));
    // A plain file that is no whole number of records is refused on dump.
    dir.Write("cut.dat", credits.substr(0, 300));
    EXPECT_EQ(RunTool(Tool("fldtool") + " dump credits " + dir.path() + "/cut.dat", &out), 1);
    EXPECT_NE(out.find("300 bytes are not a whole number of 265-byte records"), std::string::npos) << out;
}

std::string Png(uint32_t width, uint32_t height) {
    std::vector<uint32_t> argb(size_t(width) * height, 0xFF336699u);
    std::vector<uint8_t> png;
    win::dximage::EncodeImage(3, width, height, argb.data(), width, true, &png);
    return std::string(png.begin(), png.end());
}

TEST(GameTools, SprtoolWritesASpriteFromItsDescriptionAndSheets) {
    if (!Built("sprtool")) GTEST_SKIP() << "sprtool not built";
    testsupport::ScratchDir dir;
    dir.Write("sprite/UNIT/ilse.png", Png(128, 96));
    const std::string description =
        "{\n"
        "  \"textures\": [\"ilse.png\"],\n"
        "  \"cells\": [\n"
        "    {\"frame\": 0, \"texture\": 0, \"x\": 0, \"y\": 0, \"width\": 64, \"height\": 96, \"offset_x\": -32, "
        "\"offset_y\": -94},\n"
        "    {\"frame\": 1, \"texture\": 0, \"x\": 64, \"y\": 0, \"width\": 64, \"height\": 96, \"offset_x\": -32, "
        "\"offset_y\": -94}\n"
        "  ],\n"
        "  \"animations\": {\"STAND\": \"p0\", \"DEAD\": \"p1\"}\n"
        "}\n";
    dir.Write("ilse.json", description);
    const std::string out_path = dir.path() + "/sprite/UNIT/CH001.spr";
    std::string out;
    ASSERT_EQ(RunTool(Tool("sprtool") + " build " + dir.path() + "/ilse.json " + out_path, &out), 0) << out;
    const std::string spr = dir.Read("sprite/UNIT/CH001.spr");
    // "SPA2": textures, cells, frames (none) and animations counted, then a
    // 256-byte texture record, two 16-byte cells, two 36-byte animation
    // entries and their scripts.
    ASSERT_EQ(spr.size(), 12u + 256 + 2 * 16 + 2 * 36 + 4);
    EXPECT_EQ(spr.substr(0, 4), "SPA2");
    EXPECT_EQ(uint8_t(spr[4]), 1);
    EXPECT_EQ(uint8_t(spr[6]), 2);
    EXPECT_EQ(uint8_t(spr[10]), 2);
    EXPECT_EQ(spr.substr(12, 9), std::string("ilse.png\0", 9));
    const size_t second_cell = 12 + 256 + 16;
    EXPECT_EQ(uint8_t(spr[second_cell + 2]), 1);   // its frame
    EXPECT_EQ(uint8_t(spr[second_cell + 4]), 64);  // its x
    EXPECT_EQ(spr.substr(spr.size() - 4), "p0p1");

    // A cell that runs past its sheet, a sheet that is not there, a wrong field.
    struct Case {
        std::string json;
        const char* said;
    } cases[] = {
        {std::string(description).replace(description.find("\"x\": 64"), 7, "\"x\": 65"),
         "line 5, column 5: the cell runs past its sheet ilse.png (128 x 96)"},
        {std::string(description).replace(description.find("ilse.png"), 8, "oren.png"),
         "line 2, column 16: the sheet oren.png is not beside the sprite file"},
        {std::string(description).replace(description.find("\"width\": 64"), 11, "\"width\": -4"),
         "line 4, column 57: width needs a whole number from 1 to 32767"},
        {"{\"textures\": [\"ilse.png\"], \"cels\": []}", "line 1, column 36: no member named cels"},
    };
    for (const Case& c : cases) {
        dir.Write("bad.json", c.json);
        EXPECT_EQ(RunTool(Tool("sprtool") + " build " + dir.path() + "/bad.json " + out_path, &out), 1) << c.json;
        EXPECT_NE(out.find(c.said), std::string::npos) << c.json << "\n" << out;
    }
}

TEST(GameTools, MaptoolWritesTheGamesMapTextAndRefusesWhatTheGameRefuses) {
    if (!Built("maptool")) GTEST_SKIP() << "maptool not built";
    testsupport::ScratchDir dir;
    const std::string map =
        "[map]\n"
        "■■■■■\n"
        "■01□□■\n"
        "■■■■■\n"
        "[unit]\n"
        "01=Lantern 6\n"
        "[data]\n"
        "title=The Old Cellar\n";
    dir.Write("cellar.txt", map);
    std::string out;
    ASSERT_EQ(RunTool(Tool("maptool") + " build " + dir.path() + "/cellar.txt " + dir.path() + "/cellar.dat", &out), 0)
        << out;
    // CP932 with CR LF line ends: ■ is 81 A1, □ 81 A0.
    const std::string written = dir.Read("cellar.dat");
    EXPECT_EQ(written.substr(0, 7), "[map]\r\n");
    EXPECT_EQ(written.substr(7, 12), "\x81\xA1\x81\xA1\x81\xA1\x81\xA1\x81\xA1\r\n");
    EXPECT_EQ(written.substr(19, 12), "\x81\xA1" "01" "\x81\xA0\x81\xA0\x81\xA1\r\n");
    // With the dungeon-unit table given, a name it does not hold is refused
    // (the game would take it as unit 0 without a word); one it holds is taken.
    std::string units(180, '\0');
    units[0] = 1;
    std::memcpy(&units[4], "Lantern", 7);
    dir.Write("dunUnit.dat", units);
    const std::string with_units = Tool("maptool") + " build --units " + dir.path() + "/dunUnit.dat " + dir.path();
    EXPECT_EQ(RunTool(with_units + "/cellar.txt " + dir.path() + "/cellar.dat", &out), 0) << out;
    dir.Write("typo.txt", std::string(map).replace(map.find("Lantern"), 7, "Lanterm"));
    EXPECT_EQ(RunTool(with_units + "/typo.txt " + dir.path() + "/x.dat", &out), 1);
    EXPECT_NE(out.find("typo.txt: [unit]: Lanterm is no unit of"), std::string::npos) << out;
    // A map without a [unit] section, or with a symbol no cell has, is refused.
    dir.Write("nounits.txt", "[map]\n■■\n[data]\ntitle=x\n");
    EXPECT_EQ(RunTool(Tool("maptool") + " build " + dir.path() + "/nounits.txt " + dir.path() + "/x.dat", &out), 1);
    EXPECT_NE(out.find("ユニット情報がありません。"), std::string::npos) << out;
    EXPECT_NE(out.find("the game would refuse this map"), std::string::npos) << out;
    dir.Write("badcell.txt", "[map]\n■★■\n[unit]\n01=Ilse\n");
    EXPECT_EQ(RunTool(Tool("maptool") + " build " + dir.path() + "/badcell.txt " + dir.path() + "/x.dat", &out), 1);
    EXPECT_NE(out.find("は無効なコードです。"), std::string::npos) << out;
    // A character CP932 cannot hold.
    dir.Write("emoji.txt", "[map]\n■■\n[unit]\n01=\xF0\x9F\x98\x80\n");
    EXPECT_EQ(RunTool(Tool("maptool") + " build " + dir.path() + "/emoji.txt " + dir.path() + "/x.dat", &out), 1);
    EXPECT_NE(out.find("line 4: the text is not UTF-8 that CP932 can hold"), std::string::npos) << out;
}

}  // namespace gametools
