// The script stack and the run loop: push, replace, jump and return with their
// host callback codes, result codes, the per-frame transition cap.
#include <string>
#include <utility>
#include <vector>

#include "tests/support/script_fixture.h"

namespace {

using scripttest::ScriptTest;

// What the host callback was told, in order, and what it answers.
struct Calls {
    std::vector<std::pair<int, int>> codes;  // (code, result)
    // Answer to code 3, sent when a script returns. With 1 the script below is re-entered in the
    // same frame, with 0 it is left waiting.
    int answer3 = 1;
};
// The callback is a plain function that gets only an int from the test, so it reaches the running
// fixture through this pointer.
Calls* g_calls = nullptr;

// The tests below expect these sequences: push sends 4, 1; jump 5, 4, 2; replace 5, 4, 0; return
// 5, 3. With code 4 the result tells whether the jump function succeeded.
int32_t Record(LuaScript*, int32_t code, int32_t result, int32_t user) {
    EXPECT_EQ(user, 77);
    g_calls->codes.emplace_back(code, result);
    return code == 3 ? g_calls->answer3 : 0;
}

// Scripts write to the Lua list "events" and the host callback writes to calls. Events and Codes
// each empty their record when read, so a test can check one step at a time.
class Stack : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        g_calls = &calls;
        host->SetHostCallback(Record, 77);
        // ev looks up the global on each call, so it follows when Events puts a new list in place.
        ASSERT_TRUE(Run("events = {}\n"
                        "function ev(s) events[#events + 1] = s end"));
    }
    void TearDown() override {
        // The host is destroyed in here, so g_calls is cleared only afterwards, in case a callback
        // still comes.
        ScriptTest::TearDown();
        g_calls = nullptr;
    }

    // A script whose loop function answers by label from `answers`, a Lua
    // table constructor: label -> {code, name, label} (or nothing: wait).
    void Script(const std::string& name, const std::string& answers) {
        // The name becomes part of the Lua function names, so only letters, digits and underscores
        // will do. runs_<name> counts how often the file itself was executed, as opposed to its
        // functions being called. A label without an entry in answers makes the loop function
        // return nothing.
        AddScript("script\\" + name + ".scb",
                  "runs_" + name + " = (runs_" + name + " or 0) + 1\n"
                  "local answers = " + answers + "\n"
                  "function _" + name + "_jump_(label) ev('" + name + ":jump:' .. label) end\n"
                  "function _" + name + "_loop_(label)\n"
                  "  ev('" + name + ":loop:' .. label)\n"
                  "  local a = answers[label]\n"
                  "  if a then return a[1], a[2], a[3] end\n"
                  "end\n"
                  "function _" + name + "_exist_(label) return answers[label] ~= nil end\n");
    }
    // The events so far, then a new list. Read directly from the state: a host
    // call would reset the error count.
    std::string Events() {
        std::string e;
        lua_getglobal(L(), "events");
        for (int i = 1, n = int(lua_objlen(L(), -1)); i <= n; ++i) {
            lua_rawgeti(L(), -1, i);
            if (i > 1) e += ' ';
            // Copied before the pop, because Lua may free the string once it has left the stack.
            e += lua_tostring(L(), -1);
            lua_pop(L(), 1);
        }
        lua_pop(L(), 1);
        lua_newtable(L());
        lua_setglobal(L(), "events");
        return e;
    }
    // Leaves the list empty, so a bare call throws away the codes of the setup steps.
    std::vector<std::pair<int, int>> Codes() { return std::exchange(calls.codes, {}); }
    using C = std::vector<std::pair<int, int>>;

    Calls calls;
};

// Entering calls the jump function only; the loop function waits for the first RunScript, so no
// loop event appears here.
TEST_F(Stack, PushLoadsTheFileAndEntersItAtTheLabel) {
    Script("a", "{}");
    EXPECT_TRUE(host->Push("script\\a.scb", "top"));
    EXPECT_EQ(Events(), "a:jump:top");
    EXPECT_EQ(Codes(), (C{{4, 1}, {1, 1}}));
    EXPECT_EQ(host->GetDepth(), 1);
    EXPECT_STREQ(host->GetScriptName(0), "a");
    EXPECT_STREQ(host->GetScriptLabel(0), "top");
    // Indexes outside the stack, above or below, give null.
    EXPECT_EQ(host->GetScriptName(1), nullptr);
    EXPECT_EQ(host->GetScriptLabel(-1), nullptr);
}

// Loading comes before any change to the stack and before any callback, so a missing file leaves
// no trace in either.
TEST_F(Stack, APushThatCannotLoadLeavesTheStackAlone) {
    EXPECT_FALSE(host->Push("script\\none.scb", "top"));
    EXPECT_EQ(host->GetDepth(), 0);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(host->GetScriptName(0), nullptr);
}

TEST_F(Stack, AFailingJumpFunctionKeepsTheEntry) {
    AddScript("script\\bad.scb", "function _bad_jump_(l) error('no') end");
    // False does not mean that nothing was pushed: the script was loaded and stays on the stack,
    // and both callbacks report result 0.
    EXPECT_FALSE(host->Push("script\\bad.scb", "top"));
    EXPECT_EQ(host->GetDepth(), 1);
    EXPECT_EQ(Codes(), (C{{4, 0}, {1, 0}}));
    EXPECT_EQ(script_error_count, 1);
}

TEST_F(Stack, ReplaceAndJumpReportThemselvesOnce) {
    Script("a", "{}");
    Script("b", "{}");
    ASSERT_TRUE(host->Push("script\\a.scb", "top"));
    Codes();
    Events();
    EXPECT_TRUE(host->Replace("script\\b.scb", "x"));
    // Replace and jump both begin with 5 and 4; the last code tells them apart, 0 here and 2 for
    // the jump below.
    EXPECT_EQ(Codes(), (C{{5, 0}, {4, 1}, {0, 1}}));
    EXPECT_EQ(Events(), "b:jump:x");
    EXPECT_EQ(host->GetDepth(), 1);
    EXPECT_TRUE(host->JumpScript("y"));
    EXPECT_EQ(Codes(), (C{{5, 0}, {4, 1}, {2, 1}}));
    EXPECT_EQ(Events(), "b:jump:y");
    // The jump calls a function that is already loaded. A second run of the file would have made
    // the counter 2.
    EXPECT_EQ(Eval("runs_b"), "1");  // the file does not run again
    EXPECT_STREQ(host->GetScriptLabel(0), "y");
}

TEST_F(Stack, JumpOnAnEmptyStackIsLogged) {
    EXPECT_FALSE(host->JumpScript("lbl"));
    EXPECT_EQ(Log(), "error: JumpScript: script is not found. [lbl]\n");
}

TEST_F(Stack, ALoopThatWaitsIsCalledAgainNextFrame) {
    Script("a", "{}");
    ASSERT_TRUE(host->Push("script\\a.scb", "top"));
    Events();
    Codes();
    // One call stands for one frame. The loop function returned nothing, which ends the frame with
    // true and keeps the label.
    EXPECT_TRUE(host->RunScript());
    EXPECT_TRUE(host->RunScript());
    EXPECT_EQ(Events(), "a:loop:top a:loop:top");
    EXPECT_EQ(host->GetDepth(), 1);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(Stack, ReturningFromTheOnlyScriptEmptiesTheStack) {
    Script("a", "{top = {'r', '', ''}}");
    ASSERT_TRUE(host->Push("script\\a.scb", "top"));
    Codes();
    EXPECT_TRUE(host->RunScript());
    EXPECT_EQ(host->GetDepth(), 0);
    // Code 3 is sent even though no caller is left to resume.
    EXPECT_EQ(Codes(), (C{{5, 0}, {3, 0}}));
    // An empty stack is no error: the step succeeds and calls nothing.
    EXPECT_TRUE(host->RunScript());
    EXPECT_TRUE(Codes().empty());
}

TEST_F(Stack, JumpWithAnEmptyLabelReentersTheCurrentLabel) {
    Script("a", "{top = {'j', '', ''}, again = {}}");
    // A global counter, so the loop function can tell its first call from its second.
    ASSERT_TRUE(Run("n = 0"));
    // Second time round the loop waits, so the frame ends.
    AddScript("script\\a.scb",
              "function _a_jump_(l) ev('jump:' .. l) end\n"
              "function _a_loop_(l) n = n + 1 ev('loop:' .. l) if n == 1 then return 'j', '', '' end end\n"
              "function _a_exist_(l) return true end");
    ASSERT_TRUE(host->Push("script\\a.scb", "top"));
    Codes();
    Events();
    // The first loop call makes n 1 and returns 'j' with an empty label, so the jump function gets
    // "top" again. The second makes n 2 and returns nothing, all in this one frame.
    EXPECT_TRUE(host->RunScript());
    EXPECT_EQ(Codes(), (C{{5, 0}, {4, 1}, {2, 1}}));
    EXPECT_EQ(Events(), "loop:top jump:top loop:top");
}

TEST_F(Stack, CallAndReturnWithinOneFrame) {
    Script("caller", "{top = {'c', 'callee', 'in'}, back = {}}");
    Script("callee", "{['in'] = {'r', '', ''}}");
    ASSERT_TRUE(host->Push("script\\caller.scb", "top"));
    Codes();
    Events();
    // The caller answers "c" once; afterwards its label "top" would call again,
    // so make it wait after being re-entered.
    ASSERT_TRUE(Run("local old = _caller_jump_ function _caller_jump_(l) old(l) "
                    "_caller_loop_ = function(l) ev('caller:loop:' .. l) end end"));
    // The jump function was wrapped after the push, since loading the file would have overwritten
    // the wrapper. The first loop call therefore still answers 'c'. When callee returns, the
    // caller is re-entered through the wrapper, which puts in a loop function that only logs, and
    // the frame ends.
    EXPECT_TRUE(host->RunScript());
    EXPECT_EQ(Events(), "caller:loop:top callee:jump:in callee:loop:in caller:jump:top caller:loop:top");
    // push (4, 1), return (5, 3), re-entry without notifying (5, 4).
    EXPECT_EQ(Codes(), (C{{4, 1}, {1, 1}, {5, 0}, {3, 0}, {5, 0}, {4, 1}}));
    EXPECT_EQ(host->GetDepth(), 1);
    EXPECT_STREQ(host->GetScriptName(0), "caller");
}

TEST_F(Stack, ACallerThatMayNotResumeYetWaitsOnTop) {
    Script("caller", "{}");
    Script("callee", "{top = {'r', '', ''}}");
    ASSERT_TRUE(host->Push("script\\caller.scb", "top"));
    ASSERT_TRUE(host->Push("script\\callee.scb", "top"));
    Codes();
    Events();
    // From here on the host answers 0 to code 3 and so holds the caller back.
    calls.answer3 = 0;
    EXPECT_TRUE(host->RunScript());
    EXPECT_EQ(Codes(), (C{{5, 0}, {3, 0}}));
    EXPECT_EQ(Events(), "callee:loop:top");  // the caller is not re-entered
    EXPECT_EQ(host->GetDepth(), 1);
    // On the next frame the caller's loop function runs without a jump before it: it goes on at
    // its old label although the answer is still 0.
    EXPECT_TRUE(host->RunScript());
    EXPECT_EQ(Events(), "caller:loop:top");
}

TEST_F(Stack, ExchangeReplacesTheTopScript) {
    Script("a", "{top = {'e', 'b', 'go'}}");
    Script("b", "{}");
    ASSERT_TRUE(host->Push("script\\a.scb", "top"));
    Codes();
    // The result 'e' gives just the name "b", not a path, and has the same effect and the same
    // codes as Replace.
    EXPECT_TRUE(host->RunScript());
    EXPECT_EQ(Codes(), (C{{5, 0}, {4, 1}, {0, 1}}));
    EXPECT_EQ(host->GetDepth(), 1);
    EXPECT_STREQ(host->GetScriptName(0), "b");
    EXPECT_STREQ(host->GetScriptLabel(0), "go");
}

TEST_F(Stack, AnUnknownResultCodeStopsAllStepsUntilTheCountIsReset) {
    Script("a", "{top = {'x', '', ''}}");
    ASSERT_TRUE(host->Push("script\\a.scb", "top"));
    ClearLog();
    EXPECT_FALSE(host->RunScript());
    // The report names the code, then lists the script stack with the label of each entry in
    // brackets.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"error: RunScript: result code error. x", "x",
                                                     "Script call stack", "/game/script/a.scb[top]:"}));
    EXPECT_GT(script_error_count, 0);
    Events();
    // While the error count is above zero, RunScript returns false before it calls any loop
    // function.
    EXPECT_FALSE(host->RunScript());
    EXPECT_EQ(Events(), "");  // nothing ran
    ASSERT_TRUE(Run("x = 1"));  // any host call resets the count
    // It fails again, because the script still answers 'x', but the event shows that the loop
    // function did run this time.
    EXPECT_FALSE(host->RunScript());
    EXPECT_EQ(Events(), "a:loop:top");
}

// The code shown is the first character of the result as text: 1 gives 1, true gives t, and an
// empty string, having none, gives a question mark.
TEST_F(Stack, ResultsThatAreNotStrings) {
    struct Case {
        const char* answer;
        const char* first_line;
    };
    const Case cases[] = {
        {"{1, '', ''}", "error: RunScript: result code error. 1"},
        {"{true, '', ''}", "error: RunScript: result code error. t"},
        {"{'', '', ''}", "error: RunScript: result code error. ?"},
    };
    for (const Case& c : cases) {
        // Clear takes the entry left by the previous case off the stack. Events and ev are then
        // defined anew, with ev doing nothing, since only the log matters here.
        host->Clear();
        ASSERT_TRUE(host->Open());
        ASSERT_TRUE(Run("events = {} function ev(s) end"));
        Script("a", std::string("{top = ") + c.answer + "}");
        ASSERT_TRUE(host->Push("script\\a.scb", "top"));
        ClearLog();
        EXPECT_FALSE(host->RunScript()) << c.answer;
        ASSERT_FALSE(LogLines().empty());
        EXPECT_EQ(LogLines()[0], c.first_line);
    }
}

// A nil name is treated as an empty one, so the log line ends right after the full stop. The
// number 7 becomes the text "7" and finds script\7.scb.
TEST_F(Stack, NumbersNameScriptsAndNilNamesFailLikeMissingFiles) {
    Script("a", "{top = {'c', nil, 'x'}, num = {'c', 7, 'x'}}");
    AddScript("script\\7.scb", "function _7_jump_(l) ev('7:' .. l) end function _7_loop_() end");
    ASSERT_TRUE(host->Push("script\\a.scb", "top"));
    ClearLog();
    EXPECT_FALSE(host->RunScript());
    EXPECT_EQ(Log(), "error: LoadScript: script is not found. \n");
    // The failed call leaves the caller on top, so it can be sent to another label.
    EXPECT_EQ(host->GetDepth(), 1);
    ASSERT_TRUE(host->JumpScript("num"));
    Events();
    EXPECT_TRUE(host->RunScript());
    EXPECT_STREQ(host->GetScriptName(0), "7");
    EXPECT_EQ(Events(), "a:loop:num 7:x");
}

// Nil acts like the empty label: the first loop call jumps back to "here", the second returns
// nothing. The loop function logs nothing, so the jump is the only event.
TEST_F(Stack, ALabelThatIsNotTextMeansTheCurrentLabel) {
    AddScript("script\\a.scb",
              "n = 0\n"
              "function _a_jump_(l) ev('jump:' .. l) end\n"
              "function _a_loop_(l) n = n + 1 if n == 1 then return 'j', '', nil end end\n");
    ASSERT_TRUE(host->Push("script\\a.scb", "here"));
    Events();
    EXPECT_TRUE(host->RunScript());
    EXPECT_EQ(Events(), "jump:here");
    EXPECT_STREQ(host->GetScriptLabel(0), "here");
}

TEST_F(Stack, TransitionsWithinOneFrameAreCapped) {
    // A loop function that always jumps would never give the frame back.
    Script("spin", "{top = {'j', '', ''}}");
    ASSERT_TRUE(host->Push("script\\spin.scb", "top"));
    ClearLog();
    // The limit counts transitions, not loop calls. With 101 jump and 101 loop events of 13
    // characters each and 201 spaces between them, the event text comes to 202 * 13 + 201 = 2827
    // characters.
    EXPECT_FALSE(host->RunScript());
    EXPECT_GT(script_error_count, 0);
    const auto lines = LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "error: RunScript: too many script changes in one frame. 100");
    EXPECT_EQ(lines[1], "Script call stack");
    EXPECT_EQ(lines[2], "/game/script/spin.scb[top]:");
    // The push's jump, then 100 loops that jumped, and the 101st loop that was refused.
    EXPECT_EQ(Events().size(), std::string("spin:jump:top").size() * 101 + std::string("spin:loop:top").size() * 101 + 201);
    // Hitting the limit does not remove the script.
    EXPECT_EQ(host->GetDepth(), 1);
}

TEST_F(Stack, LoopErrorsAreReportedAndCounted) {
    // The empty jump function lets the push succeed, so the errors counted below come from the
    // loop function alone.
    AddScript("script\\e.scb", "function _e_jump_() end function _e_loop_(l) error('in loop') end");
    ASSERT_TRUE(host->Push("script\\e.scb", "top"));
    ClearLog();
    EXPECT_FALSE(host->RunScript());
    EXPECT_EQ(script_error_count, 2);  // the report, and the run loop's own
    EXPECT_NE(Log().find("calling function<_e_loop_> : SCRIPT RUNTIME ERROR"), std::string::npos);
}

TEST_F(Stack, LabelExists) {
    // A null path asks the script on top, and without one the answer is false.
    EXPECT_FALSE(host->LabelExists(nullptr, "top"));  // empty stack
    Script("a", "{top = {}}");
    Script("other", "{here = {}}");
    ASSERT_TRUE(host->Push("script\\a.scb", "top"));
    EXPECT_TRUE(host->LabelExists(nullptr, "top"));
    EXPECT_FALSE(host->LabelExists(nullptr, "nowhere"));
    EXPECT_TRUE(host->LabelExists("SCRIPT\\A.SCB", "top"));  // found on the stack ignoring case
    // A script that is not on the stack is loaded just to ask its exist function. The second
    // question uses what is already loaded, so runs_other stays 1.
    EXPECT_TRUE(host->LabelExists("script\\other.scb", "here"));  // runs its file once
    EXPECT_TRUE(host->LabelExists("script\\other.scb", "here"));
    EXPECT_EQ(Eval("runs_other"), "1");
    EXPECT_FALSE(host->LabelExists("script\\missing.scb", "here"));
}

// Index 0 is the script on top, and the dump lists entries in that same order.
TEST_F(Stack, GetScriptNameCountsFromTheTop) {
    Script("a", "{}");
    Script("b", "{}");
    ASSERT_TRUE(host->Push("script\\a.scb", "one"));
    ASSERT_TRUE(host->Push("script\\b.scb", "two"));
    EXPECT_STREQ(host->GetScriptName(0), "b");
    EXPECT_STREQ(host->GetScriptName(1), "a");
    EXPECT_STREQ(host->GetScriptLabel(1), "one");
    EXPECT_EQ(host->GetScriptName(2), nullptr);
    ClearLog();
    host->DumpScriptCallStack();
    EXPECT_EQ(Log(), "/game/script/b.scb[two]:\n/game/script/a.scb[one]:\n");
    EXPECT_EQ(PathOf("b"), "\\game\\script\\b.scb");
    host->Clear();
    EXPECT_EQ(host->GetDepth(), 0);
}

// The name is what follows the last separator of either kind, without its last extension. The
// identifier turns each byte that is no letter or digit into an underscore, so "a-b.c" becomes
// a_b_c and a double-byte character gives two.
TEST(ScriptNames, NameAndIdentifierOfAPath) {
    struct Case {
        const char* path;
        const char* name;
        const char* identifier;
    };
    const Case cases[] = {
        {"script\\start.scb", "start", "start"},
        {"script\\sub/a-b.c.scb", "a-b.c", "a_b_c"},
        {"x.scb", "x", "x"},
        {"script\\", "", ""},
        {"script\\\x95\x5c" "a.scb", "\x95\x5c" "a", "__a"},  // a trail byte 0x5C is no separator
        {"script\\\x82\xa0\x82\xa2_1.scb", "\x82\xa0\x82\xa2_1", "_____1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptNameOfPath(c.path), c.name) << c.path;
        EXPECT_EQ(ScriptIdentifier(ScriptNameOfPath(c.path)), c.identifier) << c.path;
    }
    // Long names are cut: of 300 letters 255 remain.
    EXPECT_EQ(ScriptNameOfPath("script\\" + std::string(300, 'n') + ".scb").size(), 255u);
}

TEST_F(Stack, TheSampleStartScriptWaitsAtTopUnderItsTitleAndRestartGoesBackToTop) {
    const std::string start = scripttest::SampleScript("start.scb");
    // An unreadable sample comes back as empty text, and the test stops here instead of failing
    // later for a less clear reason.
    ASSERT_FALSE(start.empty());
    AddScript("script\\start.scb", start);
    ASSERT_TRUE(host->Push(PathOf("start").c_str(), "restart"));
    EXPECT_TRUE(host->LabelExists(nullptr, "top"));
    EXPECT_FALSE(host->LabelExists(nullptr, "elsewhere"));
    EXPECT_TRUE(host->RunScript());  // "restart" jumps to "top", which waits
    EXPECT_TRUE(host->RunScript());
    EXPECT_EQ(host->GetDepth(), 1);
    EXPECT_STREQ(host->GetScriptLabel(0), "top");
    EXPECT_EQ(script_error_count, 0);
    // Then "top" waits under the title page it started on its second step.
    const std::string first = "start\trestart\nstart\ttop\t\xe3\x81\xaf\xe3\x81\x98\xe3\x81\xbe\xe3\x82\x8a\n";
    // Only the beginning is compared, since the title page adds lines of its own.
    EXPECT_EQ(Log().substr(0, first.size()), first);
    EXPECT_NE(Log().find("Title: the process \"Title\" starts."), std::string::npos);
}

}  // namespace
