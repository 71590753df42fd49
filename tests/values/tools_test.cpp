// The vtree and fldtool programs, run as a user would (skipped when the
// tools were not built).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/values/fld_table.h"
#include "foundation/values/value_tree.h"
#include "tests/support/fake_platform.h"
#include "tests/support/tool_run.h"

namespace {

std::string tool(const char* name) { return testsupport::ToolPath(name); }
bool have(const std::string& path) { return testsupport::FileExists(path); }
// Returns what the tests compare with the tool's exit status; the output is collected only when a
// string is given.
int run(const std::string& cmd, std::string* out = nullptr) { return testsupport::RunCommand(cmd, out); }

TEST(Tools, FldtoolBuildsTablesTheEngineLoads) {
    if (!have(tool("fldtool"))) GTEST_SKIP() << "fldtool not built";
    testsupport::ScratchDir dir;
    // A record takes 20 bytes: id at 0, hp at 4, two bytes of padding, rate at 8 and name at 12 to
    // 19.
    dir.Write("races.schema", "format FLD1\ni32 id\nu16 hp\npad2\nf32 rate\nchar8 name\n");
    // The ids are given out of order to show the sorting. The second record leaves out rate and
    // name, and its hp is the largest a u16 holds.
    dir.Write("races.json", R"([{"id": 9, "hp": 300, "rate": 0.25, "name": "orc"}, {"id": 2, "hp": 65535}])");
    std::string out;
    ASSERT_EQ(run(tool("fldtool") + " build " + dir.path() + "/races.schema " + dir.path() + "/races.json " +
                  dir.path() + "/btRace.dat", &out), 0) << out;
    std::string file = dir.Read("btRace.dat");
    // A header of 16 bytes and two records make 56.
    ASSERT_EQ(file.size(), 16u + 2 * 20u);
    void* buffer = std::malloc(file.size());
    std::memcpy(buffer, file.data(), file.size());
    ronsel::fld_table_t t;
    // The buffer comes from malloc because the table is handed std::free to release it with; the
    // test does not free it itself.
    t.attach(buffer, file.size(), std::free, "btRace", true, 20);
    ASSERT_EQ(t.count(), 2u);
    EXPECT_EQ(ronsel::fld_table_t::id_of(t.record(0)), 2);  // sorted by id
    const uint8_t* orc = t.find(9);
    ASSERT_NE(orc, nullptr);
    // The low byte comes first: 300 is 0x012C, so 0x2C is at offset 4 and 0x01 at offset 5.
    EXPECT_EQ(orc[4] | orc[5] << 8, 300);
    EXPECT_STREQ(reinterpret_cast<const char*>(orc + 12), "orc");

    ASSERT_EQ(run(tool("fldtool") + " dump " + dir.path() + "/races.schema " + dir.path() + "/btRace.dat", &out), 0);
    EXPECT_EQ(out,
              "[\n  {\"id\": 2, \"hp\": 65535, \"rate\": 0, \"name\": \"\"},\n"
              "  {\"id\": 9, \"hp\": 300, \"rate\": 0.25, \"name\": \"orc\"}\n]\n");

    // 70000 does not fit a u16, whose limit is 65535, so the build has to fail and name the record
    // and field.
    dir.Write("bad.json", R"([{"id": 1, "hp": 70000}])");
    EXPECT_EQ(run(tool("fldtool") + " build " + dir.path() + "/races.schema " + dir.path() + "/bad.json " +
                  dir.path() + "/x.dat", &out), 1);
    EXPECT_NE(out.find("record 0: field hp: out of range"), std::string::npos) << out;
    // The engine's header check reports through the tool.
    dir.Write("short.dat", "FLD1");
    // The exit status is left unchecked here; the test looks at the message alone.
    run(tool("fldtool") + " dump " + dir.path() + "/races.schema " + dir.path() + "/short.dat", &out);
    EXPECT_NE(out.find("rlib\\rdlFLD(80): error: unknown file format. short.dat"), std::string::npos) << out;
}

TEST(Tools, VtreeEncodesAndDumps) {
    if (!have(tool("vtree"))) GTEST_SKIP() << "vtree not built";
    testsupport::ScratchDir dir;
    dir.Write("t.json", R"({"lv": 5, "hp": 300})");
    std::string out;
    ASSERT_EQ(run(tool("vtree") + " encode " + dir.path() + "/t.json " + dir.path() + "/t.dat", &out), 0) << out;
    // The letters l and h are not hex digits, so the escapes before them end where they should.
    EXPECT_EQ(dir.Read("t.dat"), std::string("\x09\x17\x02lv\x14\x05\x17\x02hp\x24\x2C\x01\x80", 15));
    ASSERT_EQ(run(tool("vtree") + " dump " + dir.path() + "/t.dat", &out), 0);
    EXPECT_EQ(out, "{\"lv\":5,\"hp\":300}\n");
    ASSERT_EQ(run(tool("vtree") + " dump --json " + dir.path() + "/t.dat", &out), 0);
    EXPECT_EQ(out, "{\n  \"lv\": 5,\n  \"hp\": 300\n}\n");
    // The literal is split because a and b are hex digits and would otherwise be read as part of
    // the \x09 escape.
    dir.Write("cut.dat", std::string("\x08\x17\x09" "ab", 5));
    EXPECT_EQ(run(tool("vtree") + " dump " + dir.path() + "/cut.dat", &out), 1);
    EXPECT_NE(out.find("a size or payload runs past the end of the file"), std::string::npos) << out;
}

}  // namespace
