// The built program runs the scenario scripts of a game folder written by the
// test: the start script at "top" through the process list, a call into a
// second script and the return, a runtime error that the program survives,
// a script that never returns or whose finalizer never returns, a game stuck
// where the budget cannot reach that SIGTERM still ends, a game folder
// without a start script, and a page of text that appears in the message
// window of the frames it presents.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "platform/d3dx/image_codec.h"
#include "tests/support/program_run.h"

namespace {

using testsupport::ExpectInOrder;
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
    // The error comes within the first steps; frame 60 is captured to show
    // that frames still come after it. (The capture of frame 100000, which
    // would end the run by itself, is never reached: the run is asked to quit.)
    constexpr int kRunning = 60;
    const std::string captures = std::to_string(kRunning) + ":" + scratch.path() + "/running.png,100000:" +
                                 scratch.path() + "/never.png";
    setenv("ORVEN4_CAPTURE", captures.c_str(), 1);
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game");
    unsetenv("ORVEN4_CAPTURE");
    EXPECT_NE(pid, 0);
    if (pid == 0) return r;
    r.saw_error = testsupport::WaitForLogText(scratch, kProgramLog, "Lua call stack", pid,
                                              testsupport::HangGuardMs(kRunning));
    // Still running some frames after the error.
    testsupport::WaitUntil([&] { return !scratch.Read("running.png").empty(); }, pid,
                           testsupport::HangGuardMs(kRunning));
    r.ended_early = waitpid(pid, &r.status, WNOHANG) == pid;
    if (!r.ended_early) kill(pid, SIGTERM);
    EXPECT_TRUE(r.ended_early || testsupport::WaitForExit(pid, &r.status)) << "the program did not end";
    r.log = scratch.Read(kProgramLog);
    return r;
}

void ExpectRanOnAndQuitCleanly(const ErrorRun& r) {
    ASSERT_TRUE(r.saw_error) << r.log;
    // Only stand-ins of services that no issue has built yet.
    EXPECT_EQ(testsupport::UnlistedStandIns(r.log), std::vector<std::string>{});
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

TEST(ScenarioEndToEnd, ALoopingFinalizerIsStoppedAndTheGameCanBeQuit) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", kGlobal);
    // Every item stock's finalizer frees it, then never returns (one is
    // collected at a time: past the budget the next would stop at once).
    scratch.Write("game/script/start.scb",
                  "stock = ITEMSTOCK()\n"
                  "local mt = getmetatable(stock)\n"
                  "local old = mt.__gc\n"
                  "mt.__gc = function(o) old(o) while true do end end\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label) do local s = ITEMSTOCK() end collectgarbage() end\n"
                  "function _start_exist_(label) return true end\n");
    scratch.Write("config/Quellmoor/registry.reg",
                  "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"ScriptInstructionLimit\"=dword:000f4240\n");
    const ErrorRun run = RunUntilScriptErrorThenQuit(scratch);
    ExpectRanOnAndQuitCleanly(run);
    ExpectInOrder(run.log, {"script\\LuaScript : finalizer : ", "ran more than 1000000 instructions",
                            "SCRIPT RUNTIME ERROR"});
}

TEST(ScenarioEndToEnd, AGameStuckWhereTheBudgetCannotReachEndsOnSigterm) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds an asynchronous signal back until the thread it
    // came to calls into instrumented code or the C library, which the script
    // library's sort never does: the program sees SIGTERM only once it is no
    // longer stuck.
    GTEST_SKIP() << "signals wait for the stuck thread under ThreadSanitizer";
#endif
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", kGlobal);
    // Sorts of ten million numbers inside the table library, where no
    // instruction is counted and the clock is not looked at. Three of them,
    // with too few instructions between them for the count hook to look at
    // the clock, so that the main thread stays away well past the 5 seconds
    // of the watchdog on a fast machine too.
    // The numbers are made a million a frame, so that no single call of the
    // loop meets the 10-second limit of a call on a loaded machine.
    scratch.Write("game/script/start.scb",
                  "local n, made, t = 10000000, 0, {}\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  if made < n then\n"
                  "    for i = made + 1, made + 1000000 do t[i] = (i * 7919) % n end\n"
                  "    made = made + 1000000\n"
                  "    return nil\n"
                  "  end\n"
                  "  print('matching')\n"
                  "  table.sort(t) table.sort(t) table.sort(t)\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
    // The table is made in ten frames.
    constexpr int kFrames = 600;
    pid_t pid = testsupport::StartProgram(testsupport::ProgramBinary(ORVEN4_BINARY_DIR), scratch.path() + "/game",
                                          "null", kFrames);
    ASSERT_NE(pid, 0);
    const bool stuck = testsupport::WaitForLogText(scratch, kProgramLog, "matching", pid,
                                                   testsupport::HangGuardMs(kFrames));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(testsupport::WaitForExit(pid, &status)) << "the program did not end";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(stuck) << log;
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_NE(log.find("did not take the termination signal within 5000 ms"), std::string::npos) << log;
    // No shut-down ran: the crash marker stays for the next start.
    EXPECT_NE(scratch.Read(testsupport::GameSettingsFile(scratch)).find("\"SafetyQuit\"=dword:00000001"),
              std::string::npos);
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
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Found before a window or a device is made.
    ExpectInOrder(log, {"LogPath:", "start-up failed: there is no start script " + scratch.path() + "/game/script/start.scb\n"});
    EXPECT_EQ(log.find("[Direct3D]"), std::string::npos) << log;
}

// The script sets a background colour at once and writes its page on its
// 20th step (one step a frame), so frame 5 shows the background alone and
// frame 60 the page. Text appears at once (text speed 12).
TEST(ScenarioEndToEnd, APageOfTextAppearsInTheMessageWindow) {
    testsupport::ScratchDir scratch;
    scratch.Write("game/script/_global.scb", kGlobal);
    scratch.Write("game/script/start.scb",
                  "local step = 0\n"
                  "function _start_jump_(label) end\n"
                  "function _start_loop_(label)\n"
                  "  step = step + 1\n"
                  "  if step == 1 then _setbgcolor(0, 64, 0) end\n"
                  "  if step == 20 then\n"
                  "    _text('WWWWWWWWWWWWWWWWWWWW')\n"
                  "    _text('MMMMMMMMMMMMMMMMMMMM')\n"
                  "    _page(1, 0, false)\n"
                  "  end\n"
                  "end\n"
                  "function _start_exist_(label) return true end\n");
    scratch.Write("config/Quellmoor/registry.reg",
                  "REGEDIT4\n[Software\\Quellmoor\\orven4\\main]\n\"TextSpeed\"=dword:0000000c\n");
    const std::string before = scratch.path() + "/before.png", after = scratch.path() + "/after.png";
    int status = 0;
    // After the last capture the program ends by itself, through its shut-down.
    ASSERT_TRUE(testsupport::RunUntilCaptured(scratch, "5:" + before + ",60:" + after, &status))
        << "the program did not end after its captures";
    const std::string log = scratch.Read(kProgramLog);
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0);

    testsupport::CapturedFrame a, b;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "before.png", &a)) << log;
    ASSERT_TRUE(testsupport::ReadCapturedFrame(scratch, "after.png", &b)) << log;
    // The view rectangle of a 1024 x 576 window.
    ASSERT_EQ(a.image.width, 1024u);
    ASSERT_EQ(a.image.height, 576u);
    ASSERT_EQ(b.image.width, 1024u);
    const uint32_t green = 0x004000u;
    // Before the page: the background colour everywhere.
    EXPECT_EQ(a.Differing(0, 0, 1024, 576, green), 0);
    // After it: text in the lower window's text area, whose two lines start
    // at the left of 31 centred columns of 22 pixels (x = 171); nothing
    // above the window.
    EXPECT_GT(b.Differing(160, 470, 620, 545, green), 500);
    EXPECT_EQ(b.Differing(0, 0, 1024, 400, green), 0);
    // The lines are typed in the window's text colour (white) on their shadow.
    int white = 0;
    for (int y = 470; y < 545; ++y)
        for (int x = 160; x < 620; ++x) white += b.At(x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 200);
}

}  // namespace
