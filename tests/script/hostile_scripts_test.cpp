// Script mistakes that once crashed or froze the game: each is now a script
// error (or a refusal) and the host goes on.
#include <string>

#include "tests/support/script_fixture.h"
#include "tests/support/resident_memory.h"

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

TEST_F(HostileScript, TheDebugLibraryKeepsUserdataMetatables) {
    // Swapping a file's metatable for an ITEMSTOCK's made the file writable
    // as an item stock; giving it a looping finalizer escaped the budget.
    ClearLog();
    EXPECT_FALSE(Run("debug.setmetatable(io.stdout, getmetatable(ITEMSTOCK()))"));
    EXPECT_NE(Log().find("the metatable of a userdata cannot be changed"), std::string::npos) << Log();
    EXPECT_FALSE(Run("debug.setmetatable(newproxy(), {__gc = function() while true do end end})"));
    EXPECT_EQ(Eval("io.type(io.stdout)"), "file");
    // A proxy's hidden metatable stays hidden; a plain userdata's shows.
    EXPECT_EQ(Eval("(function() local p = newproxy(true) return tostring(debug.getmetatable(p) == getmetatable(p)) "
                   "end)()"),
              "true");
    EXPECT_EQ(Eval("tostring(debug.getmetatable(io.stdout) == getmetatable(io.stdout))"), "true");
    EXPECT_EQ(Eval("tostring(debug.getmetatable(newproxy()))"), "nil");
    // Other values keep the debug library's behaviour.
    EXPECT_EQ(Eval("(function() local t = setmetatable({}, {__metatable = 'locked'}) "
                   "return type(debug.getmetatable(t)) end)()"),
              "table");
    EXPECT_EQ(Eval("(function() debug.setmetatable(1, {__index = function() return 'n' end}) local r = (2).x "
                   "debug.setmetatable(1, nil) return r end)()"),
              "n");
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

namespace {

class HostileBudget : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        host->SetInstructionLimit(200000);
    }
};

TEST_F(HostileBudget, AMessageHandlerPastTheBudgetFailsAtOnce) {
    ClearLog();
    EXPECT_FALSE(Run("xpcall(function() while true do end end, function(e) while true do end end)"));
    EXPECT_NE(Log().find("ran more than 200000 instructions"), std::string::npos) << Log();
    // Within the budget the handler runs as before.
    EXPECT_EQ(Eval("select(2, xpcall(function() error('x', 0) end, function(e) return 'handled ' .. e end))"),
              "handled x");
}

TEST_F(HostileBudget, FinalizersMeetTheBudgetDuringCallsAndAtClose) {
    ClearLog();
    Run("do local p = newproxy(true) getmetatable(p).__gc = function() while true do end end end collectgarbage()");
    EXPECT_NE(Log().find("ran more than 200000 instructions"), std::string::npos) << Log();
    // Left for the close: the shut-down ends all the same.
    EXPECT_TRUE(Run("keep = newproxy(true) getmetatable(keep).__gc = function() while true do end end "
                    "keep2 = newproxy(keep)"));
    ClearLog();
    host->Clear();
    EXPECT_NE(Log().find("finalizer"), std::string::npos) << Log();
    EXPECT_TRUE(host->Open());
    // So does a looping finalizer written into a library's own metatable.
    EXPECT_TRUE(Run("getmetatable(io.stdout).__gc = function() while true do end end"));
    ClearLog();
    host->Clear();
    EXPECT_NE(Log().find("finalizer"), std::string::npos) << Log();
    EXPECT_TRUE(host->Open());
    // A finalizer that ends runs as it should.
    EXPECT_EQ(Eval("(function() local seen = false do local p = newproxy(true) getmetatable(p).__gc = "
                   "function() seen = true end end collectgarbage() collectgarbage() return tostring(seen) end)()"),
              "true");
}

// A looping finalizer written into a metatable of userdata, whichever way the
// script reached it, meets the budget when the collector runs it during a
// call; the previous finalizer (called first) still frees what it owns. One
// victim a collection: past the budget the next script finalizer would stop
// at once.
TEST_F(HostileBudget, LoopingFinalizersInLibraryAndClassMetatablesMeetTheBudget) {
    struct Case {
        const char* metatable;  // how the script reaches it
        const char* victim;     // a value that has it and is collected
    };
    const Case cases[] = {
        {"getmetatable(stock)", "ITEMSTOCK()"},
        {"debug.getmetatable(stock)", "ITEMSTOCK()"},
        {"ITEMSTOCK", "ITEMSTOCK()"},
        {"getmetatable(io.stdout)", "io.tmpfile()"},
        {"io.stdout.__index", "io.tmpfile()"},
        {"debug.getregistry()['FILE*']", "io.tmpfile()"},
        {"getmetatable(keep)", "newproxy(keep)"},
    };
    // A library's own finalizer that calls back into the script: a bound
    // class's ".collector". (A file's environment, whose "__close" its
    // finalizer calls, cannot be changed by a script.)
    const char* callbacks[] = {
        "local mt = getmetatable(stock) local old = mt['.collector'] restore_collector = old "
        "mt['.collector'] = function(o) old(o) while true do end end ITEMSTOCK()",
    };
    for (const char* c : callbacks) {
        ClearLog();
        ASSERT_TRUE(Run("stock = stock or ITEMSTOCK()"));
        EXPECT_FALSE(Run(std::string(c) + " collectgarbage()")) << c;
        EXPECT_NE(Log().find("ran more than 200000 instructions"), std::string::npos) << c << Log();
        EXPECT_EQ(Eval("1 + 1"), "2") << c;
    }
    Run("getmetatable(stock)['.collector'] = restore_collector getmetatable(io.stdout).__call = nil "
        "collectgarbage()");
    for (const Case& c : cases) {
        ClearLog();
        EXPECT_FALSE(Run(std::string("keep = newproxy(true) stock = stock or ITEMSTOCK() local mt = ") + c.metatable +
                         " local old = mt.__gc\n"
                         "mt.__gc = function(o) if old then old(o) end while true do end end\n"
                         "function restore() mt.__gc = old end\n"
                         "do local victim = " + c.victim + " end collectgarbage()"))
            << c.metatable;
        EXPECT_NE(Log().find("finalizer : "), std::string::npos) << c.metatable << Log();
        EXPECT_NE(Log().find("ran more than 200000 instructions"), std::string::npos) << c.metatable << Log();
        // The next call runs with a budget of its own.
        EXPECT_TRUE(Run("restore() collectgarbage()")) << c.metatable;
        EXPECT_EQ(Eval("1 + 1"), "2") << c.metatable;
    }
}

}  // namespace

namespace {

// Objects the bindings' collector still owns.
int OwnedObjects(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "tolua_gc");
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        ++n;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return n;
}

TEST_F(HostileScript, OrdinaryFinalizersStillRun) {
    ASSERT_TRUE(Run("for i = 1, 10 do local s = ITEMSTOCK() end"));
    EXPECT_GE(OwnedObjects(L()), 1);
    ASSERT_TRUE(Run("collectgarbage()"));
    EXPECT_EQ(OwnedObjects(L()), 0);
    // The collector written back by a script runs as its finalizer.
    ASSERT_TRUE(Run("local mt = getmetatable(ITEMSTOCK()) mt.__gc = mt.__gc for i = 1, 10 do local s = ITEMSTOCK() end"));
    ASSERT_TRUE(Run("collectgarbage()"));
    EXPECT_EQ(OwnedObjects(L()), 0);
    // The first proxy (1), then a and b sharing a metatable (10 each).
    EXPECT_EQ(Eval("(function() local n = 0 local mt = getmetatable(newproxy(true)) "
                   "mt.__gc = function() n = n + 1 end do local a = newproxy(true) local b = newproxy(a) "
                   "getmetatable(a).__gc = function() n = n + 10 end end collectgarbage() return n end)()"),
              "21");
}

TEST_F(HostileScript, MetatableViewsBehaveAsTheirTables) {
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        // Equal metatables compare equal, whichever way they were reached.
        {"getmetatable(ITEMSTOCK()) == getmetatable(ITEMSTOCK()) and getmetatable(ITEMSTOCK()) == ITEMSTOCK", "true"},
        {"getmetatable(io.stdout) == getmetatable(io.stderr) and io.stdout.__index == debug.getmetatable(io.stdout)",
         "true"},
        {"debug.getregistry()['FILE*'] == getmetatable(io.stdout)", "true"},
        // Reads and writes reach the table; the finalizer reads back as written.
        {"(function() local a = newproxy(true) getmetatable(a).x = 5 return getmetatable(newproxy(a)).x end)()", "5"},
        {"(function() local f = function() end local mt = getmetatable(newproxy(true)) mt.__gc = f "
         "return mt.__gc == f end)()",
         "true"},
        {"type(getmetatable(io.stdout).write)", "function"},
        {"ITEMSTOCK:new().total", "0"},
        // A view stands for its table in setmetatable.
        {"type(setmetatable({}, getmetatable(io.stdout)).write)", "function"},
        // A view's own metatable stays hidden; rawset stays in the view.
        {"getmetatable(getmetatable(io.stdout))", "false"},
        {"select(2, pcall(newproxy, getmetatable(newproxy(true))))", "bad argument #1 to '?' (boolean or proxy expected)"},
        // pairs and next walk the table, giving what reads give.
        {"(function() local mt = getmetatable(newproxy(true)) local f = function() end mt.a = 1 mt.__gc = f "
         "local n, gc = 0 for k, v in pairs(mt) do n = n + 1 if k == '__gc' then gc = v end end "
         "return n == 2 and gc == f and next(mt, next(mt, nil)) ~= nil end)()",
         "true"},
        {"(function() for k, v in pairs(getmetatable(io.stdout)) do if k == '__index' then "
         "return v == getmetatable(io.stdout) end end end)()",
         "true"},
        {"(function() local t = {} for k in pairs({x = 1}) do t[#t + 1] = k end return t[1] end)()", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expr), c.expected) << c.expr;
    // A finalizer set with rawset on a view never runs.
    ClearLog();
    EXPECT_TRUE(Run("rawset(getmetatable(io.stdout), '__gc', function() while true do end end) "
                    "do local f = io.tmpfile() end collectgarbage()"));
    EXPECT_EQ(Log().find("finalizer"), std::string::npos) << Log();
}

}  // namespace

namespace {

TEST_F(HostileBudget, ScriptMemoryHasABudget) {
    host->SetMemoryLimit(64u << 20);
    ClearLog();
    const long before_kb = testsupport::HeldHeapKb();
    EXPECT_FALSE(Run("local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 100000) .. i end"));
    const long after_kb = testsupport::HeldHeapKb();
    EXPECT_NE(Log().find("not enough memory"), std::string::npos) << Log();
    EXPECT_NE(Log().find("ScriptMemoryLimit"), std::string::npos) << Log();
    // What the failed call built is collected and given back at once.
    EXPECT_LT(host->MemoryInUse(), uint64_t(8u << 20));
    if (before_kb > 0 && after_kb > 0) {
        EXPECT_LT(after_kb - before_kb, 16 * 1024) << "KB still resident";
    }
    // The game goes on: the memory is given back and scripts run again.
    EXPECT_EQ(Eval("(function() collectgarbage() return 1 + 1 end)()"), "2");
    EXPECT_EQ(LuaScript().GetMemoryLimit(), LuaScript::kDefaultMemoryLimit);
}

}  // namespace

namespace {

int g_quit_requests = 0;

TEST_F(HostileScript, OsExitAsksForTheNormalShutDown) {
    g_quit_requests = 0;
    LuaScript::SetQuitRequest([] { ++g_quit_requests; });
    EXPECT_TRUE(Run("os.exit(3)"));
    EXPECT_EQ(g_quit_requests, 1);
    LuaScript::SetQuitRequest(nullptr);
    EXPECT_TRUE(Run("os.exit()"));  // nothing to ask: ignored, the process goes on
    EXPECT_EQ(g_quit_requests, 1);
}

TEST_F(HostileScript, CModulesAreSearchedInTheProgramFolderOnly) {
    const std::string cpath = Eval("package.cpath");
    EXPECT_EQ(cpath.find("./"), std::string::npos) << cpath;
    EXPECT_EQ(cpath.find(';'), std::string::npos) << cpath;
    EXPECT_EQ(cpath.substr(cpath.size() - 5), "/?.so") << cpath;
    EXPECT_EQ(cpath[0], '/') << cpath;
}

TEST_F(HostileScript, ScriptNamesWithANulAreRefused) {
    AddScript("script\\start.scb",
              "function _start_jump_(l) end\n"
              "function _start_loop_(l) if l == 'go' then return 'c', 'start\\0/../../etc/passwd', 'x' end end\n"
              "function _start_exist_(l) return true end\n");
    ASSERT_TRUE(host->Push(PathOf("start").c_str(), "go"));
    ClearLog();
    EXPECT_FALSE(host->RunScript());
    EXPECT_NE(Log().find("NUL byte"), std::string::npos) << Log();
    EXPECT_EQ(host->GetDepth(), 1);
}

}  // namespace

namespace {

TEST_F(HostileScript, LibraryEnvironmentsCannotBeChanged) {
    // The io library calls the "__close" of a file's environment as a C
    // function: anything else stored there crashed the game at close.
    const struct {
        const char* code;
        const char* message;
    } ways_in[] = {
        {"debug.setfenv(io.open, {__close = 1})", "cannot be changed"},
        {"debug.setfenv(io.tmpfile(), {__close = function() end})", "cannot be changed"},
        {"tolua.setpeer(io.tmpfile(), {__close = 1})", "only an object of a bound class"},
        {"tolua.getpeer(io.stdout).__close = 1", "only an object of a bound class"},
        {"debug.getfenv(io.open).__close = 1", "read-only"},
        {"debug.getfenv(io.popen).__close = 1", "read-only"},
        {"debug.getfenv(io.tmpfile()).__close = 1", "read-only"},
        {"debug.getfenv(io.write)[2] = 1 io.write('x')", "read-only"},  // the default output file
        {"getmetatable(setmetatable({}, debug.getfenv(io.open))).__close = 1", "read-only"},
        {"debug.getfenv(ITEMSTOCK())['FILE*'] = 1", "read-only"},
    };
    for (const auto& w : ways_in) {
        ClearLog();
        EXPECT_FALSE(Run(w.code)) << w.code;
        EXPECT_NE(Log().find(w.message), std::string::npos) << w.code << "\n" << Log();
    }
    // The registry's view hides the host's own tables, which link the views
    // to the real tables.
    EXPECT_EQ(Eval("(function() for k, v in pairs(debug.getregistry()) do if type(k) == 'userdata' then "
                   "return 'seen' end end return 'none' end)()"),
              "none") << Log();
    EXPECT_TRUE(Run("local e = debug.getfenv(io.open) for _, links in pairs(debug.getregistry()) do "
                    "if type(links) == 'table' then for view, real in pairs(links) do "
                    "if view == e and type(real) == 'table' then real.__close = 1 end end end end"));
    // Harmless: the base getfenv of a C function is the globals; rawset stays
    // in the view.
    EXPECT_TRUE(Run("getfenv(io.open).__close = 1 rawset(debug.getfenv(io.open), '__close', 1) "
                    "getfenv(io.open).__close = nil"));
    // Files still close, by hand and when collected; reads pass.
    EXPECT_EQ(Eval("(function() local f = io.tmpfile() f:write('x') f:close() return io.type(f) end)()"),
              "closed file");
    EXPECT_TRUE(Run("for i = 1, 20 do local f = io.tmpfile() end collectgarbage()"));
    EXPECT_EQ(Eval("type(debug.getfenv(io.stdout).__close)"), "function");
    EXPECT_EQ(Eval("(function() for k, v in pairs(debug.getfenv(io.lines)) do "
                   "if k == '__close' then return type(v) end end end)()"),
              "function");
    EXPECT_EQ(Eval("debug.getfenv(ITEMSTOCK())['FILE*'] == getmetatable(io.stdout)"), "true");
}

TEST_F(HostileScript, EnvironmentsOfScriptFunctionsAndPeersStillWork) {
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"(function() local function f() return x end setfenv(f, {x = 7}) return f() + getfenv(f).x end)()", "14"},
        {"(function() local e = {x = 3} local function f() return x end debug.setfenv(f, e) "
         "return f() == 3 and debug.getfenv(f) == e end)()",
         "true"},
        {"(function() local t = {} setfenv(1, setmetatable(t, {__index = _G})) y = 5 return rawget(t, 'y') end)()",
         "5"},
        {"(function() local s, p = ITEMSTOCK(), {n = 1} tolua.setpeer(s, p) return tolua.getpeer(s) == p end)()",
         "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expr), c.expected) << c.expr;
}

}  // namespace
