// The built program runs the scenario scripts of a game folder written by the
// test: the start script at "top" through the process list, a call into a
// second script and the return, a runtime error that the program survives,
// and a game folder without a start script.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/program_run.h"

namespace {

using testsupport::kProgramLog;

const char* kGlobal =
    "function reload() print('global reload') end\n"
    "function init() print('global init') end\n"
    "function initialized(full) print('global initialized') end\n";

// "top" calls "second" at "entry", which returns at once; back at "top" the
// script jumps to "broken", whose loop raises an error.
const char* kStart =
    "local calls = 0\n"
    "function _start_jump_(label) print('start jump ' .. label) end\n"
    "function _start_loop_(label)\n"
    "  if label == 'top' then\n"
    "    if calls == 0 then calls = 1 print('start calls second') return 'c', 'second', 'entry' end\n"
    "    if calls == 1 then calls = 2 print('start back at top') return 'j', '', 'broken' end\n"
    "  elseif label == 'broken' then\n"
    "    local t = nil\n"
    "    return t.field\n"
    "  end\n"
    "end\n"
    "function _start_exist_(label) return label == 'top' or label == 'broken' end\n";

const char* kSecond =
    "function _second_jump_(label) print('second jump ' .. label) end\n"
    "function _second_loop_(label) print('second loop ' .. label) return 'r', '', '' end\n"
    "function _second_exist_(label) return label == 'entry' end\n";

// The lines in this order, each after the one before.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "'" << line << "' after position " << at << " in\n" << log;
        at = found + line.size();
    }
}

// Starts the program on the scratch game, waits for a script error with its
// call stack, lets it run a few more frames, then asks it to quit.
struct ErrorRun {
    bool saw_error = false;
    bool ended_early = false;
    int status = 0;
    std::string log;
};

ErrorRun RunUntilScriptErrorThenQuit(const testsupport::ScratchDir& scratch) {
    ErrorRun r;
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game");
    EXPECT_NE(pid, 0);
    if (pid == 0) return r;
    r.saw_error = testsupport::WaitForLogText(scratch, kProgramLog, "Lua call stack");
    // Still running some frames after the error.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    r.ended_early = waitpid(pid, &r.status, WNOHANG) == pid;
    if (!r.ended_early) kill(pid, SIGTERM);
    EXPECT_TRUE(r.ended_early || testsupport::WaitForExit(pid, &r.status)) << "the program did not end";
    r.log = scratch.Read(kProgramLog);
    return r;
}

void ExpectRanOnAndQuitCleanly(const ErrorRun& r) {
    ASSERT_TRUE(r.saw_error) << r.log;
    EXPECT_FALSE(r.ended_early) << r.log;
    ASSERT_TRUE(WIFEXITED(r.status)) << "ended by signal " << (WIFSIGNALED(r.status) ? WTERMSIG(r.status) : 0);
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
}

TEST(ScenarioEndToEnd, RunsTheStartScriptThroughACallAndSurvivesARuntimeError) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", kGlobal);
    scratch.Write("game/script/start.scb", kStart);
    scratch.Write("game/script/second.scb", kSecond);
    const ErrorRun run = RunUntilScriptErrorThenQuit(scratch);
    ExpectRanOnAndQuitCleanly(run);
    const std::string& log = run.log;

    ExpectInOrder(log, {"[DirectInput]", "global reload\n", "global init\n", "global initialized\n",
                        "start jump top\n", "start calls second\n", "second jump entry\n",
                        "second loop entry\n", "start jump top\n", "start back at top\n",
                        "start jump broken\n",
                        "script\\LuaScript : calling function<_start_loop_> : SCRIPT RUNTIME ERROR : ",
                        "attempt to index local 't'", "Lua call stack"});
    // The error stops the script: the loop of "broken" ran once.
    EXPECT_EQ(log.find("attempt to index local 't'", log.find("attempt to index local 't'") + 1),
              std::string::npos)
        << log;
}

TEST(ScenarioEndToEnd, AScriptThatNeverReturnsIsStoppedAndTheGameCanBeQuit) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", kGlobal);
    scratch.Write("game/script/start.scb",
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label) while true do end end\n"
                  "function _start_exist_(label) return true end\n");
    // A small budget keeps the test quick; the default is the same check, later.
    scratch.Write("config/Quellmoor/registry.reg",
                  "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"ScriptInstructionLimit\"=dword:000f4240\n");
    const ErrorRun run = RunUntilScriptErrorThenQuit(scratch);
    ExpectRanOnAndQuitCleanly(run);
    ExpectInOrder(run.log, {"script\\LuaScript : calling function<_start_loop_> : SCRIPT RUNTIME ERROR : ",
                        "the script start [top] ran more than 1000000 instructions in one call"});
}

TEST(ScenarioEndToEnd, AGameWithoutAStartScriptSaysSoAndEnds) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", kGlobal);
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game");
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end by itself";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ExpectInOrder(log, {"[DirectInput]", "script:ExecScript:: ", "start.scb is not found.\n",
                        "script: no script is running; the program ends.\n"});
}

}  // namespace
