// The standard libraries as scripts get them: the budget hook cannot be taken
// away, work inside library calls is counted, nothing blocks on a console,
// pipe or command, and binary chunks are refused.
#include <string>

#include "script/bounded_patterns.h"
#include "platform/win32/time.h"
#include "script/library_guards.h"
#include "tests/support/script_fixture.h"

namespace {

using scripttest::ScriptTest;

// Runs hostile or costly Lua snippets under a small instruction budget and checks that each is
// refused or stopped, while ordinary uses of the same libraries give Lua's usual results. A
// refusal inside a script is read as text through pcall, whereas a call stopped by a limit makes
// Run return false and leaves its reason in the log. The log is therefore cleared before each such
// call, or an earlier message could satisfy the check. Limits set on the host last until the test
// changes them, so the order of the steps matters in the memory and time tests.
class GuardedLibraries : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Small enough that an endless loop ends quickly, yet ample for the ordinary snippets
        // here.
        host->SetInstructionLimit(200000);
    }
    // The error text of a protected call of `code` (a chunk body).
    std::string ErrorOf(const std::string& code) {
        // The code may be several statements, and a failure comes back as the second result of
        // pcall.
        return Eval("select(2, pcall(function() " + code + " end))");
    }
    // Every value the expression gives, joined by ",".
    std::string All(const std::string& expr) {
        // select('#', ...) counts trailing nils, which the length operator could miss, and
        // tostring makes each value fit for table.concat. A call that returns nil, an empty string
        // and 0 gives "nil,,0". The parentheses around select(i, ...) cut its results to one
        // value.
        return Eval("(function(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring((select(i, ...))) "
                    "end return table.concat(t, ',') end)(" + expr + ")");
    }
};

TEST_F(GuardedLibraries, TheBudgetHookCannotBeRemovedOrReplaced) {
    // The attempts to change the hook are wrapped in pcall, so their refusal is swallowed and the
    // endless loop still starts. If one of them had removed the hook, the loop would never come
    // back. The coroutine variants try it from outside, from inside and through coroutine.running;
    // assert turns a failed resume into an error of the whole call.
    const char* const loops[] = {
        "pcall(debug.sethook) while true do end",
        "pcall(debug.sethook, function() end, 'l', 0) while true do end",
        "pcall(debug.sethook, function() end, '', 1000000000) while true do end",
        "local co = coroutine.create(function() while true do end end) pcall(debug.sethook, co) "
        "assert(coroutine.resume(co))",
        "local co = coroutine.create(function() pcall(debug.sethook) while true do end end) "
        "assert(coroutine.resume(co))",
        "local co = coroutine.wrap(function() pcall(debug.sethook, coroutine.running()) while true do end end) co()",
    };
    for (const char* code : loops) {
        ClearLog();
        EXPECT_FALSE(Run(code)) << code;
        EXPECT_NE(Log().find("ran more than 200000 instructions"), std::string::npos) << code << "\n" << Log();
    }
    EXPECT_NE(ErrorOf("debug.sethook()").find("cannot be changed by scripts"), std::string::npos);
    // The script sees no hook, an empty mask and a count of 0, although the budget is being
    // enforced.
    EXPECT_EQ(All("debug.gethook()"), "nil,,0");
    // The state still works after all the stopped loops.
    EXPECT_EQ(Eval("1 + 1"), "2");
}

TEST_F(GuardedLibraries, UpvaluesOfHostFunctionsAreClosed) {
    // A host function's upvalues hold the unguarded originals.
    EXPECT_NE(ErrorOf("return debug.getupvalue(debug.setmetatable, 1)").find("not open to scripts"),
              std::string::npos);
    EXPECT_NE(ErrorOf("debug.setupvalue(io.open, 1, print)").find("not open to scripts"), std::string::npos);
    // Closures written in Lua can still be inspected; only host functions are closed.
    EXPECT_EQ(All("(function() local x = 5 local function f() return x end return debug.getupvalue(f, 1) end)()"),
              "x,5");
}

TEST_F(GuardedLibraries, BinaryChunksAreRefusedAndTextChunksLoad) {
    const std::string refused = script_host::kBinaryChunkRefused;
    // loadstring reports failure by returning nil and a message, so select(2, ...) reads it
    // without pcall.
    EXPECT_EQ(Eval("select(2, loadstring(string.dump(function() return 1 end)))"), refused);
    // load takes a function that supplies pieces: this one gives the dump once and then nil, which
    // ends the chunk.
    EXPECT_EQ(Eval("select(2, load((function() local d = string.dump(function() end) "
                   "return function() local p = d d = nil return p end end)()))"),
              refused);
    // An empty first piece does not hide the binary one.
    EXPECT_EQ(Eval("select(2, load((function() local t = {'', string.dump(function() end)} local i = 0 "
                   "return function() i = i + 1 return t[i] end end)()))"),
              refused);
    EXPECT_EQ(Eval("loadstring('return 1 + 1')()"), "2");
    EXPECT_EQ(Eval("load((function() local d = 'return 7' return function() local p = d d = nil return p end "
                   "end)())()"),
              "7");
    // Written to a file, it is refused by loadfile, dofile and require too.
    const std::string file = Eval("os.tmpname()");
    // The binary mode keeps the dumped bytes exactly as they are.
    ASSERT_TRUE(Run("local f = io.open('" + file + "', 'wb') f:write(string.dump(function() return 1 end)) f:close()"));
    // The file loaders may add text around the message, so it is searched for and not compared
    // whole. loadfile returns the message, while dofile raises it.
    EXPECT_NE(Eval("select(2, loadfile('" + file + "'))").find(refused), std::string::npos);
    EXPECT_NE(ErrorOf("dofile('" + file + "')").find(refused), std::string::npos);
    Run("os.remove('" + file + "')");
    // Standard input is not read.
    EXPECT_EQ(Eval("select(2, loadfile())"), "standard input is not read by scripts");
    EXPECT_NE(ErrorOf("dofile()").find("standard input"), std::string::npos);
    // The host's own precompiled chunks keep their path.
    ScriptValueList dumped;
    const std::string dump = "return string.dump(function() return 42 end)";
    // The first call compiles source text that returns a dump, and the second runs those bytes as
    // a chunk, giving 42. Sizes are passed explicitly because a dump can contain zero bytes, which
    // would cut a C string short.
    ASSERT_TRUE(host->DoBuffer(dump.data(), dump.size(), "dump", &dumped, 1));
    ScriptValueList answer;
    ASSERT_TRUE(host->DoBuffer(dumped[0].text.data(), dumped[0].text.size(), "=precompiled", &answer, 1));
    EXPECT_EQ(answer.GetNumber(0), 42);
}

TEST_F(GuardedLibraries, LuaModulesAreSearchedInTheGameFolderOnly) {
    const std::string path = Eval("package.path");
    EXPECT_EQ(path.find("./"), std::string::npos) << path;
    // No semicolon means that there is a single search template, with no fallback folder after it.
    EXPECT_EQ(path.find(';'), std::string::npos) << path;
    EXPECT_EQ(path.substr(path.size() - 6), "/?.lua") << path;
    EXPECT_EQ(path[0], '/') << path;
    // The last 6 characters are "/?.lua", so what remains is the folder. The search path for
    // binary modules must begin with the same folder.
    EXPECT_EQ(path.substr(0, path.size() - 6), Eval("package.cpath").substr(0, path.size() - 6));
    // The usual error of require lists the files it tried, which shows that the search ran and
    // found nothing.
    EXPECT_NE(ErrorOf("require('no_such_module_here')").find("no file"), std::string::npos);
}

TEST_F(GuardedLibraries, NothingBlocksOnTheConsoleACommandOrAPipe) {
    // These calls raise an error instead of returning one. Without the refusal, some would wait
    // for a command or for console input, and io.lines on /dev/zero would look for a line end that
    // never comes.
    const struct {
        const char* code;
        const char* error;
    } refused[] = {
        {"io.popen('sleep 120')", "io.popen is not available to scripts"},
        {"os.execute('sleep 120')", "os.execute is not available to scripts"},
        {"debug.debug()", "debug.debug is not available to scripts"},
        {"for l in io.lines('/dev/zero') do end", "not a regular file"},
        {"io.input('/dev/zero')", "not a regular file"},
        {"io.output('/dev/full')", "not a regular file"},
    };
    for (const auto& c : refused) EXPECT_NE(ErrorOf(c.code).find(c.error), std::string::npos) << c.code;
    // io.open keeps Lua's convention of returning nil and a message, so scripts that test its
    // result go on working.
    EXPECT_EQ(All("io.open('/dev/zero')"), "nil,/dev/zero: not a regular file (refused to scripts)");
    EXPECT_EQ(Eval("io.open('/dev/stdin')"), "nil");
    // Standard input reads as empty, and standard output takes anything.
    EXPECT_EQ(Eval("io.read('*a')"), "");
    // At the end of a file '*a' gives an empty string, while '*l' and '*n' give nil.
    EXPECT_EQ(Eval("io.read('*l')"), "nil");
    EXPECT_EQ(Eval("io.stdin:read('*n')"), "nil");
    EXPECT_EQ(Eval("(function() local n = 0 for l in io.lines() do n = n + 1 end return n end)()"), "0");
    EXPECT_TRUE(Run("io.write('x') io.stdout:write('y') io.stderr:write('z')"));
    // Regular files still open.
    const std::string file = Eval("os.tmpname()");
    // The file is closed before it is opened again, so the buffered text is on disk when it is
    // read.
    EXPECT_EQ(Eval("(function() local f = io.open('" + file + "', 'w') f:write('abc') f:close() "
                   "return io.open('" + file + "'):read('*a') end)()"),
              "abc");
    Run("os.remove('" + file + "')");
}

TEST_F(GuardedLibraries, PatternMatchingIsCountedAgainstTheBudget) {
    // Matching runs in C, where no Lua instructions are counted, so its steps must be charged
    // separately. The subjects contain no 'b', which forces a retry from each position: for 'a*b'
    // on 20000 letters that is about 20000 * 20001 / 2, or 200 million steps. In the last case
    // pcall swallows the first failure, and the loop after it must be stopped as well.
    const char* const slow[] = {
        "string.find(string.rep('a', 20000), '.-.-.-b')",
        "string.match(string.rep('a', 20000), 'a*a*b')",
        "for w in string.gmatch(string.rep('a', 20000), 'a*b') do end",
        "string.gsub(string.rep('a', 20000), '.-b', '')",
        "pcall(string.find, string.rep('a', 20000), '.-.-b') while true do end",
    };
    for (const char* code : slow) {
        ClearLog();
        EXPECT_FALSE(Run(code)) << code;
        EXPECT_NE(Log().find("ran more than 200000 instructions"), std::string::npos) << code << "\n" << Log();
    }
    // A pattern nests only so deep.
    EXPECT_NE(ErrorOf("string.find(string.rep('a', 300), string.rep('a?', 300))").find("pattern too complex"),
              std::string::npos);
    // A pattern with 100 optional items is still within the nesting limit; the one with 300 above
    // is not.
    EXPECT_EQ(All("string.find(string.rep('a', 100), string.rep('a?', 100) .. '$')"), "1,100");
}

TEST_F(GuardedLibraries, PatternsGiveTheLibrarysResults) {
    // The less obvious rows: a start of -3 in 'abcabc' means position 4, so the next 'b' is at 5.
    // A start beyond the end is moved to just after the last character, and an empty match there
    // gives 4,3. A replacement function that returns nothing keeps the matched text but still
    // counts as a replacement. 'x*' matches emptily at the four positions of 'abc', the end
    // included.
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"('hello world'):find('o w')", "5,7"},
        {"('hello'):find('l+')", "3,4"},
        {"('a.b'):find('.', 1, true)", "2,2"},
        {"('a+b'):find('+', 1)", "2,2"},
        {"('abcabc'):find('b', -3)", "5,5"},
        {"('abc'):find('b', 10)", "nil"},
        {"('abc'):find('', 10)", "4,3"},
        {"('abc'):find('()b()')", "2,2,2,3"},
        {"('key = value'):match('(%w+)%s*=%s*(%w+)')", "key,value"},
        {"('  trim  '):match('^%s*(.-)%s*$')", "trim"},
        {"('THE (quick) fox'):match('%((%a+)%)')", "quick"},
        {"('x(a(b)c)y'):match('%b()')", "(a(b)c)"},
        {"('say \"hi\" now'):match('([\"\\'])(.-)%1')", "\",hi"},
        {"('x1y22z'):match('%d+$')", "nil"},
        {"('x1y22'):match('%d+$')", "22"},
        {"('a\\0b'):match('%z')", "\0"},
        {"('[x]'):match('[%]x]+')", "x]"},
        {"('a-z'):match('[a%-]+')", "a-"},
        {"('hello world'):gsub('o', '0')", "hell0 w0rld,2"},
        {"('abc'):gsub('%w', '%0%0')", "aabbcc,3"},
        {"('hello world'):gsub('(%w+)', '<%1>')", "<hello> <world>,2"},
        {"('THE (quick) fox'):gsub('%f[%a]%a+', 'W')", "W (W) W,3"},
        {"('$name is $age'):gsub('%$(%w+)', {name = 'Ann', age = 7})", "Ann is 7,2"},
        {"('abc'):gsub('b', function() end)", "abc,1"},
        {"('abc'):gsub('b', function(x) return x:upper() end)", "aBc,1"},
        {"('aaa'):gsub('^a', 'b')", "baa,1"},
        {"('abc'):gsub('x*', '-')", "-a-b-c-,4"},
        {"('aaa'):gsub('a', 'b', 2)", "bba,2"},
        {"('hello'):gsub('', '-')", "-h-e-l-l-o-,6"},
        {"('50%'):gsub('%%', '%%%%')", "50%%,1"},
        {"(function() local t = {} for k, v in ('a=1, b=2'):gmatch('(%w+)=(%w+)') do t[#t + 1] = k .. v end "
         "return table.concat(t, ';') end)()",
         "a1;b2"},
        {"(function() local t = {} for w in ('one two three'):gmatch('%a+') do t[#t + 1] = w end "
         "return table.concat(t, ';') end)()",
         "one;two;three"},
        {"(function() local n = 0 for w in ('abc'):gmatch('') do n = n + 1 end return n end)()", "4"},
    };
    // The row for '%z' expects one zero byte, which strlen counts as length 0, so a text starting
    // with zero gets one more byte. For this reason no row in this table can expect an empty
    // result: it would be compared with a single zero byte.
    for (const auto& c : cases) EXPECT_EQ(All(c.expr), std::string(c.expected, std::strlen(c.expected) + (c.expected[0] == 0))) << c.expr;
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"('a'):find('[a')", "malformed pattern (missing ']')"},
        {"('a'):find('%')", "malformed pattern (ends with '%')"},
        {"('a'):find('(a')", "unfinished capture"},
        {"('a'):match('%1')", "invalid capture index"},
        {"('a'):match('a)')", "invalid pattern capture"},
        {"('a'):find('%b')", "unbalanced pattern"},
        {"('a'):find('%fa')", "missing '[' after '%f' in pattern"},
        {"('a'):gsub('a', true)", "string/function/table expected"},
        {"('a'):gsub('a', {a = {}})", "invalid replacement value (a table)"},
    };
    // The messages are searched for and not compared whole, and a failing row prints the full
    // error it got.
    for (const auto& e : errors) EXPECT_NE(ErrorOf(e.code).find(e.error), std::string::npos) << e.code << ": " << ErrorOf(e.code);
}

TEST_F(GuardedLibraries, StringRepIsBoundedByTheMemoryBudget) {
    ClearLog();
    // 1 GB does not fit in the default budget of 1 GiB beside its buffer.
    EXPECT_FALSE(Run("local s = string.rep('x', 1e9)"));
    EXPECT_NE(Log().find("string.rep"), std::string::npos) << Log();
    EXPECT_NE(Log().find("ScriptMemoryLimit"), std::string::npos) << Log();
    // The refused string must leave no large buffer behind: use stays under 16 MiB.
    EXPECT_LT(host->MemoryInUse(), uint64_t(16) << 20);
    // 'abcd' repeated 2^23 times is 32 MiB, so the string and a buffer of equal size would take
    // all 64 MiB and leave nothing for the rest of the Lua state. With 2^20 repeats both need only
    // 8 MiB.
    host->SetMemoryLimit(uint64_t(64) << 20);
    EXPECT_FALSE(Run("local s = string.rep('abcd', 2^23)"));   // 32 MB and its buffer
    EXPECT_TRUE(Run("local s = string.rep('abcd', 2^20)"));    // 4 MB
    EXPECT_EQ(Eval("#string.rep('abc', 2^20)"), "3145728");
    // It is the length of the result that counts, not the repeat count, so an empty string
    // repeated 1e9 times is allowed. Zero and negative counts give an empty string, and 2.9 is cut
    // to 2.
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        {"string.rep('ab', 3)", "ababab"}, {"string.rep('x', 0)", ""},  {"string.rep('x', -1)", ""},
        {"string.rep('', 1e9)", ""},       {"string.rep('x', 2.9)", "xx"}, {"('xy'):rep(2)", "xyxy"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expr), c.expected) << c.expr;
    EXPECT_NE(ErrorOf("string.rep('x')").find("bad argument #2"), std::string::npos);
}

TEST_F(GuardedLibraries, AWallClockLimitStopsACallPastItsTime) {
    // The budget is set so high that only the clock can end these loops. The cast makes the shift
    // 64 bits wide, since 1 << 50 does not fit in an int.
    host->SetInstructionLimit(uint64_t(1) << 50);
    host->SetTimeLimit(50);
    // In the last loop an error raised inside string.rep would be caught by pcall, so the limit
    // has to stop the loop again outside it.
    const char* const loops[] = {
        "while true do end",
        // Few instructions, much work inside each library call.
        "while true do local s = string.rep('x', 2^22) end",
        "while true do pcall(string.rep, 'x', 2^22) end",
    };
    for (const char* code : loops) {
        ClearLog();
        EXPECT_FALSE(Run(code)) << code;
        EXPECT_NE(Log().find("ran longer than 50 ms"), std::string::npos) << code << "\n" << Log();
    }
    // The next call has its own time.
    EXPECT_EQ(Eval("1 + 1"), "2");
    // A newly made script has the default, so the 50 ms set above belongs to this host alone.
    EXPECT_EQ(LuaScript().GetTimeLimit(), LuaScript::kDefaultTimeLimitMs);
}

// A scripted run on the fixed step plays the same on a slow or busy machine:
// a call that takes longer than the time limit on the wall clock goes on (the
// same call without the fixed step is stopped), and the instruction budget
// still stops a call that never ends.
TEST_F(GuardedLibraries, OnTheFixedStepOnlyTheBudgetStopsACall) {
    // High enough for the long loop, whose 4000000 rounds take a few instructions each, so the
    // first two runs depend on the clock alone.
    host->SetInstructionLimit(uint64_t(1) << 40);
    host->SetTimeLimit(1);
    const char* const kLong = "local n = 0 for i = 1, 4000000 do n = n + 1 end return n";
    ClearLog();
    // This run without the fixed step shows that the loop really exceeds 1 ms; otherwise the
    // success below would prove nothing.
    EXPECT_FALSE(Run(kLong));
    EXPECT_NE(Log().find("ran longer than 1 ms"), std::string::npos) << Log();
    win::SetFixedStep(60);
    ClearLog();
    EXPECT_TRUE(Run(kLong)) << Log();
    EXPECT_EQ(Log().find("ran longer"), std::string::npos) << Log();
    // The budget is lowered only now, because the long loop would have exceeded 200000
    // instructions. The time limit stays at 1 ms, yet the log must name the budget as the reason.
    host->SetInstructionLimit(200000);
    ClearLog();
    EXPECT_FALSE(Run("while true do end"));
    EXPECT_NE(Log().find("ran more than 200000 instructions"), std::string::npos) << Log();
    // The step is set through a free function and not on the host, so it is turned off here before
    // other tests run.
    win::SetFixedStep(0);
}

}  // namespace
