// The script host: state, loading once per path, protected calls, error
// reports and the error count.
#include <string>

#include "foundation/files/archive.h"
#include "foundation/files/pak_format.h"
#include "foundation/system/log.h"
#include "platform/win32/fake/memory_files.h"
#include "script/lua_call_stack.h"
#include "tests/support/script_fixture.h"

namespace {

using scripttest::ScriptTest;

class Host : public ScriptTest {};

TEST_F(Host, OpenGivesTheLibrariesAndTheHostFunctions) {
    EXPECT_EQ(script_error_count, 0);
    // type() of an undefined global yields the text "nil", so a missing library shows up here
    // without raising a script error.
    for (const char* g : {"print", "coroutine_resume", "bit32", "string", "table", "math", "coroutine", "debug", "NaN"})
        EXPECT_NE(Eval(std::string("type(") + g + ")"), "nil") << g;
    EXPECT_EQ(Eval("type(bit32.band)"), "function");
    EXPECT_EQ(lua_gettop(L()), 0);
    EXPECT_EQ(host->GetMessageHandler(), &LuaMessageHandler);
    EXPECT_EQ(GetLuaMessageHandler(), &LuaMessageHandler);
}

TEST_F(Host, EveryOpenStartsFromANewState) {
    ASSERT_TRUE(Run("mine = 1"));
    EXPECT_EQ(Eval("mine"), "1");
    // Open is called with no Clear before it, on a host that already has a state. The global set
    // above must be gone afterwards.
    ASSERT_TRUE(host->Open());
    EXPECT_EQ(Eval("mine"), "nil");
    host->Clear();
    EXPECT_EQ(host->GetState(), nullptr);
    EXPECT_FALSE(Run("x = 1"));  // no state: a counted error, no crash
    EXPECT_EQ(script_error_count, 1);
}

TEST_F(Host, ThereIsNoMessageHandlerWithoutAHost) {
    // The free function finds its handler through the living host, so once the host is destroyed
    // it has to answer null.
    host.reset();
    EXPECT_EQ(GetLuaMessageHandler(), nullptr);
}

TEST_F(Host, ResultsAndArgumentsKeepTheirTypes) {
    ASSERT_TRUE(Run("function one() return 'v' end\n"
                    "function echo(...) return ... end\n"
                    "function mixed() return '12', 3.5, true, {}, print end"));
    ScriptValueList results;
    // The count is what the caller wants, not what the function returns: one() returns a single
    // value and the other two places are filled with nil.
    ASSERT_TRUE(host->CallFunction("one", &results, 3));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].type, LUA_TSTRING);
    EXPECT_EQ(results[0].text, "v");
    EXPECT_EQ(results[1].type, LUA_TNIL);
    EXPECT_EQ(results[2].type, LUA_TNIL);

    results.clear();
    // Tables and functions cannot be carried over to the host and arrive as nil with number 0.
    // GetNumber does not convert text either, so the string '12' reads as 0.
    ASSERT_TRUE(host->CallFunction("mixed", &results, 5));
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[0].type, LUA_TSTRING);  // a numeric string stays a string
    EXPECT_EQ(results[0].text, "12");
    EXPECT_EQ(results.GetNumber(0), 0);
    EXPECT_EQ(results.GetNumber(1), 3.5);
    EXPECT_EQ(results[2].type, LUA_TBOOLEAN);
    EXPECT_TRUE(results[2].boolean);
    EXPECT_EQ(results[3].type, LUA_TNIL);
    EXPECT_EQ(results[3].number, 0);
    EXPECT_EQ(results[4].type, LUA_TNIL);
    // Five results end at index 4; reading past the end gives 0 too.
    EXPECT_EQ(results.GetNumber(5), 0);

    ScriptValueList args;
    args.PushBool(false);
    args.PushNumber(-2);
    args.PushString("t");
    // A null pointer is passed on as nil, not as an empty string, which the type of the fourth
    // result shows.
    args.PushString(nullptr);
    results.clear();
    ASSERT_TRUE(host->CallFunction("echo", &results, 4, &args));
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].type, LUA_TBOOLEAN);
    EXPECT_FALSE(results[0].boolean);
    EXPECT_EQ(results[1].number, -2);
    EXPECT_EQ(results[2].text, "t");
    EXPECT_EQ(results[3].type, LUA_TNIL);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(Host, AMissingFunctionIsACountedErrorWithItsOwnLine) {
    ASSERT_TRUE(Run("atable = {}"));
    // A global that is not a function and a name that does not exist give the same line. The count
    // reads 1 after both passes, so it does not add up over the loop.
    for (const char* name : {"atable", "nothing"}) {
        ClearLog();
        EXPECT_FALSE(host->CallFunction(name));
        EXPECT_EQ(script_error_count, 1);
        EXPECT_EQ(Log(), std::string("script\\LuaScript : calling function<") + name +
                             "> : the function not found.\n");
        EXPECT_EQ(lua_gettop(L()), 0);
    }
}

TEST_F(Host, ARuntimeErrorIsOneReportLineWithKindAndCallStack) {
    ASSERT_TRUE(Run("function boom()\n  local count = 3\n  error('bad thing')\nend"));
    ClearLog();
    EXPECT_FALSE(host->CallFunction("boom"));
    EXPECT_EQ(script_error_count, 1);
    EXPECT_EQ(lua_gettop(L()), 0);
    // The handler ends its lines with CR LF, but the log holds plain LF, so the expected text is
    // written with \n alone.
    const std::string expected =
        "script\\LuaScript : calling function<boom> : SCRIPT RUNTIME ERROR : [string \"test\"]:3: bad thing\n"
        "Lua call stack\n"
        "\"[string \"test\"]\"(3): count=3\n";  // called from the host: no name
    EXPECT_EQ(Log(), expected);
}

TEST_F(Host, ASyntaxErrorIsReportedWhileLoading) {
    const std::string bad = "x = = 1";
    EXPECT_FALSE(host->DoBuffer(bad.data(), bad.size(), "broken"));
    EXPECT_EQ(script_error_count, 1);
    // The description tells the two phases apart: "loading buffer" while compiling, "executing
    // buffer" once the chunk runs. Only the start is compared, because the wording after the line
    // number comes from Lua's parser.
    EXPECT_EQ(Log().rfind("script\\LuaScript : loading buffer : SCRIPT SYNTAX ERROR : [string \"broken\"]:1:", 0), 0u)
        << Log();
    EXPECT_EQ(lua_gettop(L()), 0);
    ClearLog();
    const std::string runtime = "error('x')";
    EXPECT_FALSE(host->DoBuffer(runtime.data(), runtime.size(), "rt"));
    EXPECT_EQ(Log().rfind("script\\LuaScript : executing buffer : SCRIPT RUNTIME ERROR : [string \"rt\"]:1: x", 0), 0u)
        << Log();
}

TEST_F(Host, ScriptsLoadOncePerPathSpelledExactly) {
    AddScript("script\\a.scb", "loads = (loads or 0) + 1");
    AddScript("SCRIPT\\A.scb", "loads = (loads or 0) + 1");
    EXPECT_TRUE(host->LoadScript("script\\a.scb"));
    // The second load of the same path returns true without running the file, so true means
    // "loaded", not "run just now". The record compares paths byte for byte, which is why the
    // upper-case spelling raises loads to 2.
    EXPECT_TRUE(host->LoadScript("script\\a.scb"));
    EXPECT_EQ(Eval("loads"), "1");
    EXPECT_TRUE(host->LoadScript("SCRIPT\\A.scb"));  // another spelling runs again
    EXPECT_EQ(Eval("loads"), "2");
}

TEST_F(Host, MissingAndEmptyFilesAreLoggedButNotCounted) {
    AddScript("script\\empty.scb", "");
    for (const char* path : {"script\\none.scb", "script\\empty.scb"}) {
        ClearLog();
        EXPECT_FALSE(host->LoadScript(path));
        EXPECT_EQ(script_error_count, 0);
        const std::string line = std::string("error: LoadScript: script is not found. ") + path + "\n";
        // Only the end of the log is compared, since other lines may come first. The size check
        // keeps the subtraction in the next line from wrapping below zero.
        ASSERT_GE(Log().size(), line.size());
        EXPECT_EQ(Log().substr(Log().size() - line.size()), line);
    }
}

TEST_F(Host, AScriptThatIsNotCp932TextGetsOneWarningNamingItsFirstBadLine) {
    const struct {
        const char* text;
        int bad_line;  // 0: no warning
    } cases[] = {
        {"a = 1\nb = '\x82\xa0\xb1'\n", 0},          // a double-byte kana and a half-width one
        {"a = 1\nb = 'caf\xc3\xa9'\nc = '\xc3\xa9'\n", 2},  // UTF-8: 0xC3 0xA9 is no CP932 pair
        {"a = '\x82'", 1},                             // a lead byte with nothing after it
        {"a = 1\n\n-- \xff\n", 3},
    };
    for (const auto& c : cases) {
        AddScript("script\\t.scb", c.text);
        // Every pass uses the same path, and a path that has loaded is not read again. Starting
        // the host anew makes it forget the earlier text.
        host->Clear();
        host->Init();
        ClearLog();
        // The result is ignored on purpose: only the warning matters here, whether or not the text
        // is a valid script.
        host->LoadScript("script\\t.scb");
        const std::string warning = "warning: script script\\t.scb is not CP932 text (first at line " +
                                    std::to_string(c.bad_line) + ")";
        if (c.bad_line == 0) {
            EXPECT_EQ(Log().find("not CP932"), std::string::npos) << c.text << Log();
        } else {
            EXPECT_NE(Log().find(warning), std::string::npos) << c.text << Log();
            EXPECT_EQ(Log().find("not CP932"), Log().rfind("not CP932")) << "one line";
        }
    }
}

TEST_F(Host, AFileThatFailsIsNotRecordedAndRunsAgainOnceFixed) {
    AddScript("script\\b.scb", "fixed = = 1");
    EXPECT_FALSE(host->LoadScript("script\\b.scb"));
    EXPECT_NE(Log().find("SCRIPT SYNTAX ERROR"), std::string::npos);
    // The corrected text goes under the same path. Had the failed load been recorded, the next
    // call would return true without running anything, and fixed would stay nil.
    AddScript("script\\b.scb", "fixed = 1");
    EXPECT_TRUE(host->LoadScript("script\\b.scb"));
    EXPECT_EQ(Eval("fixed"), "1");
}

TEST_F(Host, LoadScriptPassesArgumentsAndResults) {
    // The arguments reach the chunk as its varargs, and what it returns comes back as results: 6 *
    // 7 gives 42.
    AddScript("script\\c.scb", "local a, b = ... return a * b, 'done'");
    ScriptValueList args, results;
    args.PushNumber(6);
    args.PushNumber(7);
    ASSERT_TRUE(host->LoadScript("script\\c.scb", &results, 2, &args));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.GetNumber(0), 42);
    EXPECT_EQ(results[1].text, "done");
}

// A host function that runs a broken chunk from inside a script.
int NestedBrokenChunk(lua_State*) {
    // A lone bracket is an unfinished chunk and so a syntax error. The result of DoBuffer is
    // dropped and no Lua error is raised, so the calling script goes on as if nothing had
    // happened.
    const std::string bad = "(";
    LuaScript::Instance()->DoBuffer(bad.data(), bad.size(), "inner");
    return 0;
}

TEST_F(Host, AnErrorReportedByANestedHostCallFailsTheOuterCall) {
    host->RegisterFunction("nested", NestedBrokenChunk);
    host->RegisterFunction(nullptr, NestedBrokenChunk);  // ignored
    host->RegisterFunction("ignored", nullptr);
    EXPECT_EQ(Eval("ignored"), "nil");
    ASSERT_TRUE(Run("function outer() nested() return 1 end"));
    ScriptValueList results;
    // The call reports failure because an error was counted while it ran. The results are
    // delivered all the same, and the outer call adds no error of its own: the count stays at 1.
    EXPECT_FALSE(host->CallFunction("outer", &results, 1));  // Lua itself succeeded
    EXPECT_EQ(script_error_count, 1);
    EXPECT_EQ(results.GetNumber(0), 1);
}

TEST_F(Host, LongNamesAndLongReportsAreCutNotOverrun) {
    const std::string name(1000, 'f');
    ASSERT_TRUE(Run(name + " = 1"));
    ClearLog();
    EXPECT_FALSE(host->CallFunction(name.c_str()));
    const std::string line = Log();
    // "calling function<...>" fits 299 characters.
    EXPECT_EQ(line, "script\\LuaScript : calling function<" + name.substr(0, 299 - 17) +
                        " : the function not found.\n");

    ASSERT_TRUE(Run("function long() error(string.rep('e', 10000)) end"));
    ClearLog();
    EXPECT_FALSE(host->CallFunction("long"));
    // The limit covers the whole line, prefix and description included: 4091 characters and then
    // the line end.
    EXPECT_EQ(Log().size(), 4091u + 1u);
}

TEST_F(Host, AnErrorWhileLookingUpTheFunctionIsReported) {
    // From here on, reading an undefined global or creating a new one raises an error.
    // RegisterFunction must store past __newindex, because the host calls it outside any script.
    ASSERT_TRUE(Run("setmetatable(_G, {__index = function(t, k) error('strict: ' .. k) end,\n"
                    "                  __newindex = function(t, k) error('strict') end})"));
    host->RegisterFunction("late", NestedBrokenChunk);  // stored without the metatable
    EXPECT_EQ(Eval("type(rawget(_G, 'late'))"), "function");
    // The lookup itself fails in __index, so the log shows a runtime error instead of the
    // "function not found" line.
    EXPECT_FALSE(host->CallFunction("undefined_name"));
    EXPECT_EQ(script_error_count, 1);
    EXPECT_NE(Log().find("calling function<undefined_name> : SCRIPT RUNTIME ERROR"), std::string::npos) << Log();
    EXPECT_NE(Log().find("strict: undefined_name"), std::string::npos);
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(Host, ErrorValuesThatAreNotTextAreUnknownErrors) {
    // A table has no text form, so its report says "unknown error". A number converts to text, and
    // level 0 keeps Lua from putting a source position before the 42.
    ASSERT_TRUE(Run("function t() error({}) end function n() error(42, 0) end"));
    EXPECT_FALSE(host->CallFunction("t"));
    EXPECT_NE(Log().find("SCRIPT RUNTIME ERROR : unknown error\nLua call stack"), std::string::npos) << Log();
    ClearLog();
    EXPECT_FALSE(host->CallFunction("n"));
    EXPECT_NE(Log().find("SCRIPT RUNTIME ERROR : 42\nLua call stack"), std::string::npos) << Log();
}

TEST_F(Host, ReportScriptErrorKinds) {
    struct Case {
        int status;
        const char* kind;
    };
    // The numbers are Lua's status codes: 2 runtime, 3 syntax, 4 memory, 6 file. For 5, an error
    // in the message handler, and 1, a yield, the kind stays empty and the line reads "desc :  :
    // msg".
    for (const Case& c : {Case{2, "SCRIPT RUNTIME ERROR"}, Case{3, "SCRIPT SYNTAX ERROR"}, Case{4, "SCRIPT MEMORY ERROR"},
                          Case{6, "SCRIPT FILE ERROR"}, Case{5, ""}, Case{1, ""}}) {
        ClearLog();
        script_error_count = 0;
        lua_pushstring(L(), "msg");
        // The message is read from the top of the stack and left there; removing it is up to the
        // caller.
        ReportScriptError(L(), c.status, "desc");
        lua_pop(L(), 1);
        EXPECT_EQ(Log(), std::string("script\\LuaScript : desc : ") + c.kind + " : msg\n");
        EXPECT_EQ(script_error_count, 1);
    }
}

}  // namespace

namespace {

class HostArchives : public ScriptTest {
protected:
    void TearDown() override {
        // Mounted archives do not belong to the host, so without this they would still be there
        // for the next test.
        unmount_archives();
        ScriptTest::TearDown();
    }
};

// Makes one archive entry that holds exactly the bytes of the text, with no terminating NUL.
pak::input_t PakFile(const std::string& path, const std::string& text) {
    pak::input_t in;
    in.path = path;
    in.data.assign(text.begin(), text.end());
    return in;
}

TEST_F(HostArchives, ScriptsLoadFromArchivesAndLooseFilesComeFirst) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(pak::build({PakFile("script\\packed.scb", "where = 'archive'"),
                            PakFile("script\\both.scb", "both = 'archive'")},
                           &bytes, &error))
        << error;
    // The archive is built in memory and then placed in the fake file system. Constructing the
    // string from a byte range keeps any NUL bytes in it.
    platform::fake::Files().WriteFile("\\game\\game00.pak", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(mount_archive("\\game\\game00.pak", merge_newer_wins));
    // The first load has to wait until the archive is ready, or a script that exists only there
    // might not be found.
    ASSERT_TRUE(wait_archives_ready(60000));
    // both.scb now exists in the archive and as a loose file, with different values, so the global
    // tells which one ran. packed.scb has no loose file and must come from the archive.
    AddScript("script\\both.scb", "both = 'loose'");
    EXPECT_TRUE(host->LoadScript(PathOf("packed").c_str()));
    EXPECT_EQ(Eval("where"), "archive");
    EXPECT_TRUE(host->LoadScript(PathOf("both").c_str()));
    EXPECT_EQ(Eval("both"), "loose");
}

}  // namespace

namespace {

// The sample scripts are CP932 text with one line-end style (CR LF), as a
// game maker's editor on the target system writes them.
TEST(SampleScripts, UseOneLineEndStyle) {
    for (const char* name : {"_global.scb", "start.scb"}) {
        const std::string text = scripttest::SampleScript(name);
        ASSERT_FALSE(text.empty()) << name;
        size_t lf = 0, crlf = 0;
        // Each line feed is counted once, as CR LF if a carriage return stands right before it and
        // as a bare LF otherwise: "a\r\nb\n" would give one of each. The test for i > 0 prevents a
        // read before the start of the text.
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') (i > 0 && text[i - 1] == '\r' ? crlf : lf)++;
        EXPECT_EQ(lf, 0u) << name;
        // At least one line end is required, so a file without any line break does not pass
        // unnoticed.
        EXPECT_GT(crlf, 0u) << name;
    }
}

}  // namespace
