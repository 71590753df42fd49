// A script host on the fake platform, with scripts served from memory and the
// log read back.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "script/lua_script.h"
#include "tests/support/fake_platform.h"

namespace scripttest {

class ScriptTest : public testsupport::FakePlatformTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The log written since the last ClearLog.
    std::string Log();
    void ClearLog();
    // Lines of the log (without "\n").
    std::vector<std::string> LogLines();

    // A script file in the program folder (path relative to it).
    void AddScript(const std::string& path, const std::string& text);
    // The path of a script name as the host builds it ("\game\script\<name>.scb").
    static std::string PathOf(const std::string& name);
    // Runs Lua text; false on an error.
    bool Run(const std::string& code);
    // The tostring text of a Lua expression (or "<error>").
    std::string Eval(const std::string& expr);

    lua_State* L() { return host->GetState(); }

    std::unique_ptr<LuaScript> host;
};

// The tostring text of a Lua expression run by the host ("<error>" when it
// fails, "<none>" when it gives nothing).
std::string EvalLua(LuaScript& host, const std::string& expr);

// The sample game's folder in the build tree.
std::string SampleScript(const std::string& name);

}  // namespace scripttest
