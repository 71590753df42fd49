// The vtree and fldtool programs, run as a user would (skipped when the
// tools were not built).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/values/fld_table.h"
#include "foundation/values/value_tree.h"
#include "tests/support/fake_platform.h"
#include "tests/support/run_command.h"

namespace {

// Runs the built tools through the shell and compares exit status, printed text and the files left
// behind. Where files are needed, a test writes them into its own ScratchDir and builds the
// command line from tool() and the folder's path. run() lets error text into the output;
// RunCommand with a false last argument is used where stdout alone is wanted. The statuses form a
// contract: 0 for success, 1 for input or files that cannot be used, 2 for a wrong call.
std::string tool(const char* name) { return testsupport::ToolPath(name); }

bool have(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

int run(const std::string& cmd, std::string* out = nullptr) { return testsupport::RunCommand(cmd, out); }

TEST(Tools, FldtoolBuildsTablesTheEngineLoads) {
    if (!have(tool("fldtool"))) GTEST_SKIP() << "fldtool not built";
    testsupport::ScratchDir dir;
    dir.Write("races.schema", "format FLD1\ni32 id\nu16 hp\npad2\nf32 rate\nchar8 name\n");
    dir.Write("races.json", R"([{"id": 9, "hp": 300, "rate": 0.25, "name": "orc"}, {"id": 2, "hp": 65535}])");
    std::string out;
    ASSERT_EQ(run(tool("fldtool") + " build " + dir.path() + "/races.schema " + dir.path() + "/races.json " +
                  dir.path() + "/btRace.dat", &out), 0) << out;
    std::string file = dir.Read("btRace.dat");
    // A 16-byte header, then two records of 20 bytes: id 4, hp 2, padding 2, rate 4 and name 8,
    // which also puts name at offset 12.
    ASSERT_EQ(file.size(), 16u + 2 * 20u);
    // The block comes from malloc because std::free is passed along with it to attach; the test
    // does not free it itself.
    void* buffer = std::malloc(file.size());
    std::memcpy(buffer, file.data(), file.size());
    ronsel::fld_table_t t;
    t.attach(buffer, file.size(), std::free, "btRace", true, 20);
    ASSERT_EQ(t.count(), 2u);
    EXPECT_EQ(ronsel::fld_table_t::id_of(t.record(0)), 2);  // sorted by id
    const uint8_t* orc = t.find(9);
    ASSERT_NE(orc, nullptr);
    // hp sits little-endian at offset 4: 300 is 0x012C, so the bytes are 2C 01 and 0x2C | 0x01 <<
    // 8 gives 300 back.
    EXPECT_EQ(orc[4] | orc[5] << 8, 300);
    EXPECT_STREQ(reinterpret_cast<const char*>(orc + 12), "orc");

    ASSERT_EQ(run(tool("fldtool") + " dump " + dir.path() + "/races.schema " + dir.path() + "/btRace.dat", &out), 0);
    EXPECT_EQ(out,
              "[\n  {\"id\": 2, \"hp\": 65535, \"rate\": 0, \"name\": \"\"},\n"
              "  {\"id\": 9, \"hp\": 300, \"rate\": 0.25, \"name\": \"orc\"}\n]\n");

    // hp is a u16 with 65535 as its largest value, which the good table holds; 70000 must be
    // refused, not wrapped to 4464.
    dir.Write("bad.json", R"([{"id": 1, "hp": 70000}])");
    EXPECT_EQ(run(tool("fldtool") + " build " + dir.path() + "/races.schema " + dir.path() + "/bad.json " +
                  dir.path() + "/x.dat", &out), 1);
    EXPECT_NE(out.find("record 0: field hp: out of range"), std::string::npos) << out;
    // Files that are no table of the schema: exit 1 with the reason, nothing on stdout.
    dir.Write("v0.schema", "format FLD0\ni32 id\nu16 hp\npad2\nf32 rate\nchar8 name\n");
    dir.Write("small.schema", "i32 id\n");
    dir.Write("short.dat", "FLD1");
    dir.Write("text.dat", "hello, world");
    // Schema and file are named without their endings. v0 has the same fields as races and differs
    // only in its format line, so the format mark alone must give it away; missing.dat is not
    // written at all.
    struct Case {
        const char* schema;
        const char* file;
        const char* reason;
    } cases[] = {
        {"races", "short", "not a record table"},
        {"races", "text", "not a record table"},
        {"v0", "btRace", "the file is FLD1 but the schema says FLD0"},
        {"small", "btRace", "records of 20 bytes, the schema describes 4"},
        {"races", "missing", "cannot read"},
    };
    for (const Case& c : cases) {
        std::string cmd = tool("fldtool") + " dump " + dir.path() + "/" + c.schema + ".schema " + dir.path() + "/" +
                          c.file + ".dat";
        // The command runs twice: first with stdout alone, which must stay empty, then with stderr
        // let in to find the reason.
        EXPECT_EQ(testsupport::RunCommand(cmd, &out, false), 1) << c.file;
        EXPECT_EQ(out, "") << c.file;
        run(cmd, &out);
        EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    }
}

TEST(Tools, EveryToolAnswersHelpAndVersionAndRefusesWrongCalls) {
    for (const char* name : {"vtree", "fldtool", "paktool", "animtool"}) {
        // A tool that is not built is passed over and the rest are still checked; tests that need
        // several tools at once skip as a whole.
        if (!have(tool(name))) continue;
        std::string out;
        EXPECT_EQ(testsupport::RunCommand(tool(name) + " --help", &out, false), 0) << name;
        EXPECT_NE(out.find("sage"), std::string::npos) << name << ": " << out;
        EXPECT_EQ(testsupport::RunCommand(tool(name) + " --version", &out, false), 0) << name;
        EXPECT_EQ(out.find(name), 0u) << out;
        EXPECT_EQ(testsupport::RunCommand(tool(name) + " frobnicate", &out, false), 2) << name;
        EXPECT_EQ(out, "") << name;
    }
}

TEST(Tools, WritesReplaceFilesWholeFollowLinksAndNeverCreateFolders) {
    if (!have(tool("vtree")) || !have(tool("paktool"))) GTEST_SKIP() << "tools not built";
    testsupport::ScratchDir dir;
    dir.Write("t.json", R"({"a": 1})");
    dir.Write("real/out.dat", "old");
    ASSERT_EQ(symlink((dir.path() + "/real/out.dat").c_str(), (dir.path() + "/link.dat").c_str()), 0);
    std::string out;
    // Through the link: the target gets the new content, the link stays a link.
    ASSERT_EQ(run(tool("vtree") + " encode " + dir.path() + "/t.json " + dir.path() + "/link.dat", &out), 0) << out;
    struct stat st;
    // lstat looks at the link itself; stat would follow it and report the plain file behind it
    // even with the link intact.
    ASSERT_EQ(lstat((dir.path() + "/link.dat").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // 09 opens an object and is the first byte of the encoded {"a": 1}; it shows that the old
    // content is gone.
    EXPECT_EQ(dir.Read("real/out.dat").substr(0, 1), "\x09");
    // A missing folder is an error with the system's reason.
    EXPECT_EQ(run(tool("vtree") + " encode " + dir.path() + "/t.json " + dir.path() + "/no/such/x.dat", &out), 1);
    EXPECT_NE(out.find("No such file or directory"), std::string::npos) << out;
    EXPECT_FALSE(have(dir.path() + "/no"));
    // A FIFO is written through, never replaced.
    ASSERT_EQ(mkfifo((dir.path() + "/pipe").c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader, so cat is started in the background before
    // vtree. The pause gives cat time to finish before the folder is looked at again.
    ASSERT_EQ(run("(cat " + dir.path() + "/pipe > " + dir.path() + "/fromfifo &) ; " + tool("vtree") + " encode " +
                      dir.path() + "/t.json " + dir.path() + "/pipe; sleep 0.2",
                  &out),
              0)
        << out;
    ASSERT_EQ(lstat((dir.path() + "/pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // paktool: a file where a folder belongs, and a missing output folder.
    EXPECT_EQ(run(tool("paktool") + " pack " + dir.path() + "/t.json " + dir.path() + "/x.pak", &out), 1);
    EXPECT_NE(out.find("is not a folder"), std::string::npos) << out;
    EXPECT_EQ(run(tool("paktool") + " pack " + dir.path() + "/real " + dir.path() + "/none/x.pak", &out), 1);
    EXPECT_NE(out.find("No such file or directory"), std::string::npos) << out;
    // The same source folder packs once the output folder exists, so the refusal before came from
    // the missing folder alone.
    ASSERT_EQ(run(tool("paktool") + " pack " + dir.path() + "/real " + dir.path() + "/x.pak", &out), 0) << out;
}

TEST(Tools, DuplicateJsonMembersAreRefused) {
    if (!have(tool("vtree")) || !have(tool("fldtool"))) GTEST_SKIP() << "tools not built";
    testsupport::ScratchDir dir;
    // Counted from 1, the second "a" has its opening quote at column 18; the message points there
    // and not at the first.
    dir.Write("dup.json", R"({"a": 1, "b": 2, "a": 3})");
    dir.Write("recs.json", R"([{"id": 1, "id": 2}])");
    dir.Write("s.schema", "i32 id\n");
    std::string out;
    EXPECT_EQ(run(tool("vtree") + " encode " + dir.path() + "/dup.json " + dir.path() + "/x.dat", &out), 1);
    // The repeated name is named where it starts.
    EXPECT_NE(out.find("line 1, column 18: duplicate member name \"a\""), std::string::npos) << out;
    EXPECT_EQ(run(tool("fldtool") + " build " + dir.path() + "/s.schema " + dir.path() + "/recs.json " + dir.path() +
                      "/x.dat",
                  &out),
              1);
    EXPECT_NE(out.find("duplicate member name \"id\""), std::string::npos) << out;
}

// A JSON file larger than the tools read (64 MiB) is refused at once,
// before any of it is parsed, and nothing is written; one at the limit is
// read (and here refused for what it holds).
TEST(Tools, JsonFilesPastTheirSizeLimitAreRefusedBeforeParsing) {
    if (!have(tool("vtree")) || !have(tool("fldtool")) || !have(tool("sprtool"))) GTEST_SKIP() << "tools not built";
    testsupport::ScratchDir dir;
    dir.Write("s.schema", "i32 id\n");
    dir.Write("big.json", "");
    // Sparse: zeros that take no room on the disk.
    ASSERT_EQ(truncate((dir.path() + "/big.json").c_str(), (64 << 20) + 1), 0);
    const std::string big = dir.path() + "/big.json", out_file = dir.path() + "/x.dat";
    const std::string calls[] = {
        tool("vtree") + " encode " + big + " " + out_file,
        tool("fldtool") + " build " + dir.path() + "/s.schema " + big + " " + out_file,
        tool("sprtool") + " build " + big + " " + out_file,
    };
    for (const std::string& call : calls) {
        SCOPED_TRACE(call);
        std::string out;
        EXPECT_EQ(run(call, &out), 1);
        EXPECT_NE(out.find(": cannot read " + big + ": larger than 67108864 bytes\n"), std::string::npos) << out;
        EXPECT_EQ(access(out_file.c_str(), F_OK), -1) << "nothing written";
    }
    // Exactly 67108864 bytes now pass the size check; the zeros are no JSON, so the error moves to
    // the first character.
    ASSERT_EQ(truncate(big.c_str(), 64 << 20), 0);
    std::string out;
    EXPECT_EQ(run(tool("vtree") + " encode " + big + " " + out_file, &out), 1);
    EXPECT_EQ(out.find("larger than"), std::string::npos) << out;
    EXPECT_NE(out.find("line 1, column 1: "), std::string::npos) << out;
}

TEST(Tools, VtreeEncodesAndDumps) {
    if (!have(tool("vtree"))) GTEST_SKIP() << "vtree not built";
    testsupport::ScratchDir dir;
    dir.Write("t.json", R"({"lv": 5, "hp": 300})");
    std::string out;
    ASSERT_EQ(run(tool("vtree") + " encode " + dir.path() + "/t.json " + dir.path() + "/t.dat", &out), 0) << out;
    // 09 opens the object; 17 02 lv is a name with a one-byte length; 14 05 is a one-byte integer;
    // 300 needs two bytes, 24 2C 01; 80 closes the object: 15 bytes.
    EXPECT_EQ(dir.Read("t.dat"), std::string("\x09\x17\x02lv\x14\x05\x17\x02hp\x24\x2C\x01\x80", 15));
    ASSERT_EQ(run(tool("vtree") + " dump " + dir.path() + "/t.dat", &out), 0);
    EXPECT_EQ(out, "{\"lv\":5,\"hp\":300}\n");
    ASSERT_EQ(run(tool("vtree") + " dump --json " + dir.path() + "/t.dat", &out), 0);
    EXPECT_EQ(out, "{\n  \"lv\": 5,\n  \"hp\": 300\n}\n");
    // The string claims 9 bytes and 2 follow. The literal is split because a and b are hex digits
    // and would be read into \x09.
    dir.Write("cut.dat", std::string("\x08\x17\x09" "ab", 5));
    EXPECT_EQ(run(tool("vtree") + " dump " + dir.path() + "/cut.dat", &out), 1);
    EXPECT_NE(out.find("a size or payload runs past the end of the file"), std::string::npos) << out;
    // A failed dump prints nothing on stdout.
    dir.Write("half.dat", std::string("\x09\x17\x02lv\x14\x05\x17", 8));
    // half.dat holds lv = 5 in full and breaks off after the type byte of the next name, so a dump
    // that printed while it decoded would leave a partial object on stdout.
    EXPECT_EQ(testsupport::RunCommand(tool("vtree") + " dump " + dir.path() + "/half.dat", &out, false), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(testsupport::RunCommand(tool("vtree") + " dump --json " + dir.path() + "/half.dat", &out, false), 1);
    EXPECT_EQ(out, "");
}

}  // namespace
