// Save points and includes with the script host: a save point inside a called
// script only logs, an include loads a script once and refuses names that are
// not bare resource names.
#include "scenario/bindings/scenario_commands.h"
#include "scenario/scenario_services.h"
#include "scenario/scenario_state.h"
#include "scenario/script_stack.h"
#include "scenario/text_commands.h"
#include "tests/scenario/scenario_fixture.h"

namespace {

using scenario::scenario_state;
using scenariotest::ScenarioTest;

class SavePoints : public ScenarioTest {};

TEST_F(SavePoints, ASavePointInACalledScriptOnlyLogs) {
    AnswerScript("a", "{top = {'c', 'b', 'x'}}");
    AnswerScript("b", "{}");
    ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
    // One step is enough to enter b: top's 'c' entry makes the call, so the host's depth goes from
    // 1 to 2 before the save point is tried.
    ASSERT_TRUE(RunScriptStep());  // a calls b
    ASSERT_EQ(script_host()->GetDepth(), 2);
    scenario_state().saveEnabled = false;
    // A nonzero count, so that a save point wrongly taken here would show if it reset the counter.
    scenario_state().pagesSinceSavePoint = 4;
    ClearLog();
    scenario::ScriptSave("*title", "", false);
    EXPECT_NE(Log().find("Save: warning. save nest(2) \"b\""), std::string::npos) << Log();
    EXPECT_EQ(scenario_state().pagesSinceSavePoint, 4);
}

TEST_F(SavePoints, IncludeLoadsABareNameAndRefusesOthers) {
    EXPECT_FALSE(scenario::ScriptInclude("inc"));  // no host yet
    AnswerScript("a", "{top = {}}");
    // The script counts its own runs: the global starts as nil, so the first run gives 1 and a
    // second would give 2.
    AddScript("inc", "included = (included or 0) + 1\n");
    ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
    EXPECT_TRUE(scenario::ScriptInclude("inc"));
    // Including a script again still succeeds, although its code does not run a second time.
    EXPECT_TRUE(scenario::ScriptInclude("inc"));
    lua_State* L = GetLuaState();
    lua_getglobal(L, "included");
    EXPECT_EQ(lua_tointeger(L, -1), 1);  // loaded once
    lua_pop(L, 1);
    // A parent path, an absolute path, a drive prefix and no name at all.
    for (const char* name : {"../inc", "/etc/passwd", "c:inc", ""}) EXPECT_FALSE(scenario::ScriptInclude(name)) << name;
}

TEST_F(SavePoints, IncludeRefusesANameWithANul) {
    scenario::commands::install_script_bindings();
    AnswerScript("a", "{top = {}}");
    AddScript("inc", "included = (included or 0) + 1\n");
    ASSERT_TRUE(ExecScript(PathOf("a").c_str(), "top", 1));
    lua_State* L = GetLuaState();
    ClearLog();
    // C++ turns the doubled backslash into one, and Lua then reads \0 as a NUL byte. Read as a C
    // string, the name would end there and pass as plain "inc", so the check needs the Lua
    // string's full length.
    ASSERT_EQ(luaL_dostring(L, "refused = _include('inc\\0/../x') accepted = _include('inc')"), 0)
        << lua_tostring(L, -1);
    lua_getglobal(L, "refused");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_getglobal(L, "accepted");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_getglobal(L, "included");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    // Takes off the three globals pushed above, each of which was read at the top of the stack.
    lua_pop(L, 3);
    EXPECT_NE(Log().find("a script name with a NUL byte is refused. inc"), std::string::npos) << Log();
}

}  // namespace
