// The instruction budget of each call from the host: a script that never
// returns fails with a script error naming the script and label, however it
// loops, while ordinary work (libraries, precompiled chunks) is untouched.
#include <string>

#include "tests/support/script_fixture.h"

namespace {

using scripttest::ScriptTest;

class InstructionLimit : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        host->SetInstructionLimit(200000);
    }
};

TEST_F(InstructionLimit, DefaultsToOneHundredMillionAndZeroMeansTheDefault) {
    LuaScript fresh;
    EXPECT_EQ(fresh.GetInstructionLimit(), 100000000u);
    fresh.SetInstructionLimit(5);
    EXPECT_EQ(fresh.GetInstructionLimit(), 5u);
    fresh.SetInstructionLimit(0);
    EXPECT_EQ(fresh.GetInstructionLimit(), LuaScript::kDefaultInstructionLimit);
}

TEST_F(InstructionLimit, ARunawayLoopFailsNamingScriptAndLabelAndStopsFurtherSteps) {
    AddScript("script\\spin.scb",
              "function _spin_jump_(label) end\n"
              "function _spin_loop_(label) if label == 'forever' then while true do end end end\n"
              "function _spin_exist_(label) return true end\n");
    ASSERT_TRUE(host->Push(PathOf("spin").c_str(), "forever"));
    ClearLog();
    EXPECT_FALSE(host->RunScript());
    const std::string log = Log();
    EXPECT_NE(log.find("calling function<_spin_loop_> : SCRIPT RUNTIME ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find("the script spin [forever] ran more than 200000 instructions"), std::string::npos) << log;
    EXPECT_NE(script_error_count, 0);
    // The error count holds the stack: the next frame does not enter the loop again.
    ClearLog();
    EXPECT_FALSE(host->RunScript());
    EXPECT_EQ(Log().find("instructions"), std::string::npos) << Log();
    // The state is still usable, with a fresh budget for every call.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Eval("(function() local n = 0 for i = 1, 20000 do n = n + i end return n end)()"),
                                          "200010000");
}

// Each call of an engine function costs the budget 1,000 instructions: a
// loop of engine calls stops after about 200 of them with a budget of
// 200,000, not after the tens of thousands its few Lua instructions allow.
TEST_F(InstructionLimit, EngineCallsAreChargedToTheBudget) {
    ClearLog();
    EXPECT_FALSE(Run("calls = 0 while true do calls = calls + 1 GetTimer() end"));
    EXPECT_NE(Log().find("ran more than 200000 instructions"), std::string::npos) << Log();
    const int calls = std::stoi(Eval("calls"));
    EXPECT_GE(calls, 150);
    EXPECT_LE(calls, 200);
    // Lua's own library functions are not engine functions.
    EXPECT_FALSE(Run("calls = 0 while true do calls = calls + 1 math.abs(1) end"));
    EXPECT_GT(std::stoi(Eval("calls")), 5000);
    // The engine function still does its work.
    EXPECT_NE(Eval("GetTimer() >= 0"), "");
}

TEST_F(InstructionLimit, NoWayOfLoopingEscapesTheBudget) {
    const char* loops[] = {
        "while true do end",
        "local function f() return f() end f()",                                      // a tail call
        "while true do pcall(function() while true do end end) end",                  // swallowing errors
        "while true do pcall(error) end",                                             // pcall around C code
        "coroutine.wrap(function() while true do end end)()",                         // inside a coroutine
        "local co = coroutine.create(function() while true do end end)\n"
        "while true do coroutine.resume(co) end",                                     // a coroutine that failed
        "string.gsub(string.rep('a', 100), 'a', function() while true do end end)",  // called back from C
    };
    for (const char* code : loops) {
        ClearLog();
        EXPECT_FALSE(Run(code)) << code;
        EXPECT_NE(Log().find("ran more than 200000 instructions"), std::string::npos) << code << "\n" << Log();
    }
}

TEST_F(InstructionLimit, LibrariesStillWork) {
    EXPECT_EQ(Eval("loadstring('return 6 * 7')()"), "42");
    EXPECT_EQ(Eval("table.concat({string.format('%02d', 7), math.floor(2.5), os.time() > 0 and 'y' or 'n'}, ',')"),
              "07,2,y");
    // A coroutine made by an earlier call runs under the next call's budget.
    ASSERT_TRUE(Run("co = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)"));
    EXPECT_EQ(Eval("co() + co() + co()"), "6");
}

}  // namespace
