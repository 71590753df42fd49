// Script mistakes that once crashed or froze the game: each is now a script
// error (or a refusal) and the host goes on.
#include <string>

#include "tests/script/script_fixture.h"

namespace {

using scripttest::ScriptTest;

class HostileScript : public ScriptTest {};

TEST_F(HostileScript, CastsToAnotherTypeAreScriptErrors) {
    ClearLog();
    EXPECT_FALSE(Run("tolua.cast(io.stdout, 'ITEMSTOCK').total = 0x41414141"));
    EXPECT_NE(Log().find("is not a ITEMSTOCK"), std::string::npos) << Log();
    EXPECT_FALSE(Run("print(tolua.cast(newproxy(true), 'ITEMSTOCK'))"));
    EXPECT_FALSE(Run("tolua.cast({}, 'ITEMSTOCK')"));
    // The file is untouched, and a cast to the object's own type still works.
    EXPECT_EQ(Eval("io.type(io.stdout)"), "file");
    EXPECT_EQ(Eval("(function() local s = ITEMSTOCK() s.total = 3 return tolua.cast(s, 'ITEMSTOCK').total end)()"),
              "3");
    EXPECT_EQ(Eval("tostring(tolua.cast(nil, 'ITEMSTOCK'))"), "nil");
}

TEST_F(HostileScript, ItemStocksMadeByNewHaveTheirCollector) {
    // takeownership is false for an object the collector already owns.
    EXPECT_EQ(Eval("tostring(tolua.takeownership(ITEMSTOCK:new()))"), "false");
    EXPECT_EQ(Eval("tostring(tolua.takeownership(ITEMSTOCK.new(ITEMSTOCK)))"), "false");
    EXPECT_TRUE(Run("for i = 1, 1000 do local s = ITEMSTOCK:new() s.total = i end collectgarbage()"));
}

TEST_F(HostileScript, CoroutinesCarryTheCallersCStackLevel) {
    // Deep string.gsub callbacks in every coroutine, each resuming the next:
    // the nesting as a whole stops with "C stack overflow".
    ClearLog();
    EXPECT_FALSE(Run("local function nest(n)\n"
                     "  if n == 0 then\n"
                     "    local ok, err = coroutine_resume(coroutine.create(function() nest(150) end))\n"
                     "    if not ok then error(err, 0) end\n"
                     "    return\n"
                     "  end\n"
                     "  string.gsub('x', 'x', function() nest(n - 1) end)\n"
                     "end\n"
                     "nest(150)\n"));
    EXPECT_NE(Log().find("C stack overflow"), std::string::npos) << Log();
    EXPECT_EQ(Eval("1 + 1"), "2");
}

}  // namespace
