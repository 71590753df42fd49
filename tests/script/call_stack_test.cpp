// The Lua call-stack report and the text form of values.
#include <sstream>
#include <string>

extern "C" {
#include <lauxlib.h>
}

#include "script/lua_call_stack.h"
#include "tests/support/script_fixture.h"

namespace {

using scripttest::ScriptTest;

// Two ways lead to the text under test. ValueOf prints one value straight through WriteLuaValue,
// and Report cuts the call-stack report out of the log after a host call has failed.
class CallStack : public ScriptTest {
protected:
    // The text form of the global expression `expr` (evaluated into a global first).
    std::string ValueOf(const std::string& expr, unsigned flags = kLuaExpandHere | kLuaExpandNested) {
        // The expression is pasted behind an assignment, so it must be a single Lua expression. A
        // failed Run does not stop the helper: the global then keeps its earlier value, and that
        // is what gets printed.
        EXPECT_TRUE(Run("probe_value = " + expr)) << expr;
        lua_getglobal(L(), "probe_value");
        const int top = lua_gettop(L());
        std::ostringstream out;
        // The fields are the flags, the stack index and the state; -1 is the value pushed just
        // above.
        WriteLuaValue(out, {flags, -1, L()});
        EXPECT_EQ(lua_gettop(L()), top) << expr;  // the stack is left as it was
        lua_pop(L(), 1);
        return out.str();
    }
    // The report of the last host error (the log line without its prefix).
    std::string Report() {
        const std::string log = Log();
        // Everything up to and including the marker is dropped. Without a marker the whole log is
        // returned, so a failed comparison shows what was logged instead.
        const std::string marker = "SCRIPT RUNTIME ERROR : ";
        std::size_t at = log.find(marker);
        return at == std::string::npos ? log : log.substr(at + marker.size());
    }
};

TEST_F(CallStack, ValuesOfEveryKind) {
    struct Case {
        const char* expr;
        const char* text;
    };
    // Numbers keep six significant digits, so 123456789 becomes 1.23457e+08. Quotes inside a
    // string are not escaped. Array items are joined by a bare comma, while a comma and a space
    // divide them from the keyed part, as in {1,2, x=3}; without array items that space is
    // missing.
    const Case cases[] = {
        {"nil", "nil"},
        {"true", "true"},
        {"false", "false"},
        {"3", "3"},
        {"1.5", "1.5"},
        {"1/3", "0.333333"},
        {"123456789", "1.23457e+08"},
        {"'it \"is\"'", "\"it \"is\"\""},
        {"{1, 2, x = 3}", "{1,2, x=3}"},
        {"{}", "{}"},
        {"{x = 1}", "{x=1}"},
        {"{{1}, {y = true}}", "{{1},{y=true}}"},
        {"{[1.5] = 'h'}", "{1.5=\"h\"}"},
        {"{'a', ['2'] = 'b'}", "{\"a\", 2=\"b\"}"},  // only whole keys 1..n belong to the array part
    };
    for (const Case& c : cases) EXPECT_EQ(ValueOf(c.expr), c.text) << c.expr;
    // The text of an unexpanded table is not the same from run to run, so these checks pin its
    // opening brace and the absence of the expanded form.
    EXPECT_EQ(ValueOf("{1, 2}", 0).substr(0, 1), "{");
    EXPECT_NE(ValueOf("{1, 2}", 0), "{1,2}");                // not expanded: the address
    EXPECT_EQ(ValueOf("{{1}}", kLuaExpandHere).substr(0, 2), "{{");  // nested not expanded
    EXPECT_NE(ValueOf("{{1}}", kLuaExpandHere), "{{1}}");
    EXPECT_EQ(ValueOf("print").rfind("fun(", 0), 0u);
    EXPECT_EQ(ValueOf("coroutine.create(function() end)").rfind("co(", 0), 0u);
    std::ostringstream none;
    // ValueOf has popped its values, so index 5 lies above the top of the stack. Such a slot gives
    // "none", which differs from the "nil" of a real nil value.
    WriteLuaValue(none, {kLuaExpandHere, 5, L()});
    EXPECT_EQ(none.str(), "none");
}

TEST_F(CallStack, TwoKeysInTraversalOrder) {
    // Lua promises no order for hash keys, so both spellings are right.
    const std::string text = ValueOf("{x = 1, y = 2}");
    EXPECT_TRUE(text == "{x=1,y=2}" || text == "{y=2,x=1}") << text;
}

TEST_F(CallStack, UserdataShowsItsTostringWhenExpanded) {
    const std::string good = ValueOf(
        "(function() local u = newproxy(true) getmetatable(u).__tostring = function() return 'me' end return u end)()");
    EXPECT_EQ(good.substr(0, 1), "<");
    EXPECT_EQ(good.substr(good.size() - 6), ",0,me>") << good;
    const std::string failing = ValueOf(
        "(function() local u = newproxy(true) getmetatable(u).__tostring = function() error('x') end return u end)()");
    // ValueOf calls WriteLuaValue outside a protected call, so an error escaping from __tostring
    // would end in Lua's panic function. The failing method must only cost its own part of the
    // text: ",0>" instead of ",0,me>".
    EXPECT_EQ(failing.substr(failing.size() - 3), ",0>") << failing;
}

TEST_F(CallStack, TablesThatHoldThemselvesEnd) {
    // The two keys can come in either order, hence two accepted beginnings. The inner reference to
    // the table has to stay unexpanded, or printing would recurse without end.
    const std::string self = ValueOf("(function() local t = {n = 1} t.self = t return t end)()");
    EXPECT_EQ(self.rfind("{n=1,self={", 0) == 0 || self.rfind("{self={", 0) == 0, true) << self;
    EXPECT_EQ(self.find("self={n="), std::string::npos) << self;  // printed once
    // _G holds _G, package.loaded holds every library...
    const std::string g = ValueOf("_G");
    // A cut value is kLuaValueMaxLength characters followed by the three dots, which do not count
    // towards the limit.
    EXPECT_LE(g.size(), kLuaValueMaxLength + 3);
    EXPECT_EQ(g.substr(g.size() - 3), "...");
}

TEST_F(CallStack, DeepNestingAndLongValuesAreCut) {
    const std::string deep = ValueOf("{{{{{{{{{{1}}}}}}}}}}");
    EXPECT_EQ(deep.rfind("{{{{{{{", 0), 0u) << deep;
    EXPECT_EQ(deep.find("{1}"), std::string::npos) << deep;  // the inner tables are not expanded
    // The opening quote counts towards the limit, which leaves room for one x less than the
    // maximum. The closing quote falls to the cut.
    EXPECT_EQ(ValueOf("string.rep('x', 5000)"), "\"" + std::string(kLuaValueMaxLength - 1, 'x') + "...");
    const std::string big = ValueOf("(function() local t = {} for i = 1, 100000 do t[i] = i end return t end)()");
    EXPECT_EQ(big.size(), kLuaValueMaxLength + 3);
}

TEST_F(CallStack, AnInterfaceErrorInALoopFunctionGivesOneLevel) {
    AddScript("script\\a.scb",
              "function _a_jump_() end\n"
              "function _a_loop_(label)\n"
              "  local count = 3\n"
              "  local _ = 1\n"
              "  for i = 1, 1 do\n"
              "    NaN(count)\n"
              "  end\n"
              "end\n");
    ASSERT_TRUE(host->Push("script\\a.scb", "top"));
    ClearLog();
    EXPECT_FALSE(host->RunScript());
    EXPECT_EQ(Report(),
              "error in function 'NaN'.\n     argument #1 is 'number'; '[no object]' expected.\n\n"
              "Lua call stack\n"
              "\"[string \"script\\a.scb\"]\"(6): label=\"top\" count=3 i=1\n");
}

TEST_F(CallStack, LevelsNamesAndUpvalues) {
    ASSERT_TRUE(Run("local shared = {1}\n"
                    "local function inner(a)\n"
                    "  local b = shared\n"
                    "  error('fail/here')\n"
                    "end\n"
                    "function outer() inner(5) end"));
    ClearLog();
    EXPECT_FALSE(host->CallFunction("outer"));
    const std::string report = Report();
    // Within a level the upvalues come before the locals: shared, then a and b. The slash in the
    // message has become a backslash. inner has a name because a script called it; outer was
    // called by the host and has none.
    const std::string head =
        "[string \"test\"]:4: fail\\here\n"
        "Lua call stack\n"
        "\"[string \"test\"]\"(4): inner() shared={1} a=5 b={1}\n"
        "\"[string \"test\"]\"(6): inner=fun(";  // outer's upvalue
    EXPECT_EQ(report.substr(0, head.size()), head) << report;
    // The text inside fun(...) varies, so only the end is compared. It also proves that no further
    // level follows outer.
    EXPECT_EQ(report.substr(report.size() - 2), ")\n");
}

TEST_F(CallStack, NativeLevelsAfterTheFirstScriptLevelAreShown) {
    // The comparison function fails on its first call, so the levels from the top are error, cb,
    // sort and run. sort lies below the script function cb and must therefore be listed.
    ASSERT_TRUE(Run("function cb() error('in cb') end\n"
                    "function run() table.sort({1, 2, 3}, cb) end"));
    ClearLog();
    EXPECT_FALSE(host->CallFunction("run"));
    const std::string report = Report();
    EXPECT_NE(report.find("\n\"[C]\": sort()\n"), std::string::npos) << report;
}

TEST_F(CallStack, SourcesNamedAsFilesAreShownAsPaths) {
    const std::string code = "local x = 1 error('e')";
    // In Lua a leading @ marks a chunk name as a file name; without it the source would show in
    // the [string "..."] form seen in the other tests.
    EXPECT_FALSE(host->DoBuffer(code.data(), code.size(), "@scripts/x.lua"));
    // A relative file name is shown as a path in the script folder.
    EXPECT_NE(Report().find("\n\\game\\script\\scripts\\x.lua(1): x=1"), std::string::npos) << Report();
}

TEST_F(CallStack, DumpOfAnotherThread) {
    ASSERT_TRUE(Run("co = coroutine.create(function(v) local w = v * 2 coroutine.yield() end) coroutine.resume(co, 4)"));
    lua_getglobal(L(), "co");
    lua_State* co = lua_tothread(L(), -1);
    lua_pushstring(L(), "why");
    // The message comes from the top of the first state, the levels from the second. The coroutine
    // was resumed with 4 and waits in yield, so its locals are v=4 and w=8. The two values popped
    // next show that the message is left on the stack.
    const std::string report = DumpLuaCallStack(L(), co);
    lua_pop(L(), 2);
    EXPECT_EQ(report.rfind("why\r\nLua call stack\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("v=4 w=8"), std::string::npos) << report;
    EXPECT_EQ(lua_gettop(L()), 0);
    EXPECT_EQ(lua_gettop(co), 0);
}

TEST_F(CallStack, MessageHandlerLeavesOnlyTheReport) {
    // The extra number below the message shows that the handler clears the whole stack, not just
    // its argument. No script is running, so the report ends after its heading.
    lua_pushnumber(L(), 1);
    lua_pushstring(L(), "oops");
    EXPECT_EQ(LuaMessageHandler(L()), 1);
    ASSERT_EQ(lua_gettop(L()), 1);
    EXPECT_STREQ(lua_tostring(L(), 1), "oops\r\nLua call stack\r\n");
    lua_pop(L(), 1);
    lua_newtable(L());
    LuaMessageHandler(L());
    EXPECT_STREQ(lua_tostring(L(), 1), "unknown error\r\nLua call stack\r\n");
    lua_pop(L(), 1);
}

TEST(NormalizeSlashes, ForwardSlashesBecomeBackslashes) {
    struct Case {
        std::string in;
        std::string out;
    };
    // A slash directly before a backslash merges with it, but two slashes become two backslashes.
    // In CP932 the second byte of a character can be 0x5C, the code of a backslash, so the text
    // has to be walked by characters: in the sixth case that byte belongs to the character, and
    // only the slash after it is converted.
    const Case cases[] = {
        {"a/b", "a\\b"},
        {"a/\\b", "a\\b"},
        {"a//b", "a\\\\b"},
        {"a\\b", "a\\b"},
        {"\x95/x/", "\x95/x\\"},  // a lead byte and its trail stay together
        {"\x95\x5c/", "\x95\x5c\\"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(NormalizeSlashes(c.in.c_str()), c.out) << c.in;
    // The second argument limits how many bytes are read: three bytes of a/b/c give a\b.
    EXPECT_EQ(NormalizeSlashes("a/b/c", 3), "a\\b");
    EXPECT_EQ(NormalizeSlashes(nullptr), "");
}

}  // namespace
