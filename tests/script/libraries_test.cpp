// The host's script libraries: print, bit32, coroutine_resume.
#include <string>

#include "foundation/system/log.h"
#include "script/host_libraries.h"
#include "tests/support/script_fixture.h"

namespace {

using scripttest::ScriptTest;

// Runs short Lua snippets in the fixture's host and compares the text that comes back, either the
// value of an expression or what print wrote to the log. Run executes statements and Eval turns an
// expression into text. Lua globals set by one call stay visible to the next, and the coroutine
// tests depend on this to step one coroutine across several calls. The bit32 tables check results,
// argument errors and, directly in C++, the number conversions underneath. The last tests cover
// coroutine_resume: which coroutines it refuses, what it reports on an error and how deeply it
// nests.
class Libraries : public ScriptTest {
protected:
    std::string ErrorOf(const std::string& call) {
        // pcall returns false and then the message, and select(2, ...) keeps only the message. The
        // call is pasted in as a statement, so its own results are dropped.
        return Eval("select(2, pcall(function() " + call + " end))");
    }
};

TEST_F(Libraries, PrintWritesTabSeparatedTextsEvenWithLoggingOff) {
    set_logging_enabled(0);
    ASSERT_TRUE(Run("print('a', 1, nil)"));
    ASSERT_TRUE(Run("print()"));
    ASSERT_TRUE(Run("print(setmetatable({}, {__tostring = function() return 'obj' end}), true, 1.5)"));
    // The lone newline in the middle is the print() without arguments, which still ends a line.
    EXPECT_EQ(Log(), "a\t1\tnil\n\nobj\ttrue\t1.5\n");
    set_logging_enabled(1);
}

TEST_F(Libraries, PrintOfAValueWhoseTostringIsNotTextWritesNothingForIt) {
    ASSERT_TRUE(Run("print('x', setmetatable({}, {__tostring = function() return {} end}), 'y')"));
    // The bad value leaves an empty field but keeps both tabs around it, so later values stay in
    // their column.
    EXPECT_EQ(Log(), "x\t\ty\n");
}

TEST_F(Libraries, Bit32Results) {
    struct Case {
        const char* expr;
        const char* expected;
    };
    // Most results are unsigned, but bnot and a full-width extract show -1 for all bits set. A
    // negative count shifts the other way: lshift(8, -2) is 2. arshift fills with the sign bit, so
    // 2^31 moved by 4 is 0xF8000000, or 4160749568. Rotation counts saturate first and then wrap
    // at 32: 2^31 becomes 2147483647, which leaves 31, so lrotate(1, 2^31) gives 2147483648.
    const Case cases[] = {
        {"bit32.band(2^32 - 1, -1)", "4294967295"},
        {"bit32.bor(1.9, 2.2)", "3"},
        {"bit32.band('3', 5)", "1"},
        {"bit32.band(0xF0F0, 0xFF00, 0xF000)", "61440"},
        {"bit32.bxor(5, 3, 1)", "7"},
        {"bit32.btest(1, 2)", "false"},
        {"bit32.btest(3, 2)", "true"},
        {"bit32.bnot(0)", "-1"},
        {"bit32.bnot(-1)", "0"},
        {"bit32.lshift(1, 31)", "2147483648"},
        {"bit32.lshift(1, 32)", "0"},
        {"bit32.lshift(8, -2)", "2"},
        {"bit32.rshift(2^31, 31)", "1"},
        {"bit32.rshift(1, -3)", "8"},
        {"bit32.rshift(-1, 32)", "0"},
        {"bit32.arshift(2^31, 4)", "4160749568"},
        {"bit32.arshift(2^31, 40)", "4294967295"},
        {"bit32.arshift(1, 40)", "0"},
        {"bit32.arshift(1, -4)", "16"},
        {"bit32.arshift(1, -40)", "0"},
        {"bit32.lrotate(1, 33)", "2"},
        {"bit32.lrotate(1, -1)", "2147483648"},
        {"bit32.rrotate(1, 1)", "2147483648"},
        {"bit32.rrotate(2, -1)", "4"},
        {"bit32.rrotate(5, 32)", "5"},
        {"bit32.extract(0xF0, 4, 4)", "15"},
        {"bit32.extract(5, 2)", "1"},
        {"bit32.extract(-1, 0, 32)", "-1"},
        {"bit32.extract(1, 31, 0)", "0"},
        {"bit32.replace(0, 7, 4, 3)", "112"},
        {"bit32.replace(-1, 0, 0)", "-2"},
        // Outside the 32-bit range: operands keep the low 32 bits of their 64-bit
        // truncation (saturated beyond 64 bits); counts saturate to 32 bits.
        {"bit32.band(2^40 + 5, -1)", "5"},
        {"bit32.band(1e300, -1)", "4294967295"},
        {"bit32.band(-1e300, -1)", "0"},
        {"bit32.band(0/0, -1)", "0"},
        {"bit32.lshift(1, 1e10)", "0"},
        {"bit32.lshift(1, -1e10)", "0"},
        {"bit32.arshift(-1, 1e300)", "4294967295"},
        {"bit32.lrotate(1, 2^31)", "2147483648"},
        {"bit32.rrotate(1, -2^40)", "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.expected) << c.expr;
}

TEST_F(Libraries, Bit32ArgumentErrors) {
    struct Case {
        const char* call;
        const char* message;
    };
    // The messages are compared whole, so they must carry no script name or line prefix. Numeric
    // strings pass as numbers elsewhere, but 'x' is refused. For extract and replace the field
    // must be 0 to 31, and field plus width may reach 32 but not 33: 0 + 32 is accepted above,
    // while 30 + 3 fails here. A width of 0 passes at field 31 yet fails at field 0.
    const Case cases[] = {
        {"bit32.band()", "bit32.band: invalid arguments."},
        {"bit32.bor(1, 'x')", "bit32.bor: invalid arguments."},
        {"bit32.bxor(nil)", "bit32.bxor: invalid arguments."},
        {"bit32.btest()", "bit32.btest: invalid arguments."},
        {"bit32.bnot(1, 2)", "bit32.bnot: invalid arguments."},
        {"bit32.bnot()", "bit32.bnot: invalid arguments."},
        {"bit32.lshift(1)", "bit32.lshift: invalid arguments."},
        {"bit32.rshift(1, 2, 3)", "bit32.rshift: invalid arguments."},
        {"bit32.arshift(1, {})", "bit32.arshift: invalid arguments."},
        {"bit32.lrotate()", "bit32.lrotate: invalid arguments."},
        {"bit32.rrotate('a', 1)", "bit32.rrotate: invalid arguments."},
        {"bit32.extract(1)", "bit32.extract: invalid arguments."},
        {"bit32.extract(1, 2, 3, 4)", "bit32.extract: invalid arguments."},
        {"bit32.replace(1, 2)", "bit32.replace: invalid arguments."},
        {"bit32.extract(1, 32)", "bit32.extract: out of range. field >= 32"},
        {"bit32.extract(1, -1)", "bit32.extract: out of range. field >= 32"},
        {"bit32.extract(1, 30, 3)", "bit32.extract: out of range. (field + width) >= 32"},
        {"bit32.extract(1, 0, 0)", "bit32.extract: out of range. (field + width) >= 32"},
        {"bit32.replace(1, 1, 32)", "bit32.replace: out of range. field >= 32"},
        {"bit32.replace(1, 1, 31, 2)", "bit32.replace: out of range. (field + width) >= 32"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.call), c.message) << c.call;
}

TEST_F(Libraries, Bit32ConversionsOfOperandsAndCounts) {
    using script_host::Bit32Displacement;
    using script_host::Bit32Operand;
    EXPECT_EQ(Bit32Operand(-1), 0xFFFFFFFFu);
    // The sum 4294967303.9 is cut to 4294967303, and its low 32 bits are 7.
    EXPECT_EQ(Bit32Operand(4294967296.0 + 7.9), 7u);
    EXPECT_EQ(Bit32Operand(1e19), 0xFFFFFFFFu);  // beyond 2^63: saturated
    // Truncation goes toward zero, so this is -3 and not -4.
    EXPECT_EQ(Bit32Displacement(-3.9), -3);
    EXPECT_EQ(Bit32Displacement(1e12), 2147483647);
    // The smallest int is written as a subtraction because 2147483648 by itself does not fit in an
    // int.
    EXPECT_EQ(Bit32Displacement(-1e12), -2147483647 - 1);
}

TEST_F(Libraries, CoroutineResumeYieldsAndReturns) {
    ASSERT_TRUE(Run("co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2, 'end' end)"));
    // The first resume passes 1 and 2 as the function's arguments and stops at the yield of 1 + 2.
    // The next one makes 5 the result of that yield, so the function ends with 10 and 'end'. After
    // that the coroutine is dead, and a further resume returns false and a message without raising
    // an error.
    ASSERT_TRUE(Run("ok1, v1 = coroutine_resume(co, 1, 2)"));
    EXPECT_EQ(Eval("ok1"), "true");
    EXPECT_EQ(Eval("v1"), "3");
    EXPECT_EQ(Eval("(function() local ok, x, y = coroutine_resume(co, 5) return tostring(ok) .. x .. y end)()"),
              "true10end");
    EXPECT_EQ(Eval("(function() local ok, m = coroutine_resume(co) return tostring(ok) .. ' ' .. m end)()"),
              "false cannot resume dead coroutine");
}

TEST_F(Libraries, CoroutineResumeRefusesWhatCannotBeResumed) {
    // pcall calls the function directly, so Lua knows no name for it and the message says '?'.
    EXPECT_EQ(Eval("select(2, pcall(coroutine_resume, 1))"),
              "bad argument #1 to '?' (coroutine expected)");
    // The coroutine tries to resume itself. The discarded first value is the success of the outer
    // resume; the refusal follows as ordinary results.
    ASSERT_TRUE(Run("me = coroutine.create(function() return coroutine_resume(coroutine.running()) end)"));
    EXPECT_EQ(Eval("(function() local _, ok, m = coroutine_resume(me) return tostring(ok) .. ' ' .. m end)()"),
              "false cannot resume running coroutine");
    // The outer coroutine resumes the inner one, which tries to resume the outer. The outer is
    // then active but waiting, which Lua calls normal. Two success flags, one for each resume that
    // worked, come before the refusal.
    ASSERT_TRUE(Run("outer = coroutine.create(function() local inner = coroutine.create(function() "
                    "return coroutine_resume(outer) end) return coroutine_resume(inner) end)"));
    EXPECT_EQ(Eval("(function() local _, _, ok, m = coroutine_resume(outer) return tostring(ok) .. ' ' .. m end)()"),
              "false cannot resume normal coroutine");
}

TEST_F(Libraries, AnErrorInsideTheCoroutineComesBackAsTheReport) {
    ASSERT_TRUE(Run("co = coroutine.create(function()\n local depth = 7\n error('deep/fail')\nend)\n"
                    "ok, report = coroutine_resume(co)"));
    EXPECT_EQ(Eval("ok"), "false");
    const std::string report = Eval("report");
    // rfind from position 0 tests that the report starts with this text. The error is on the third
    // line of the chunk, and the slash in its message comes back as a backslash.
    EXPECT_EQ(report.rfind("[string \"test\"]:3: deep\\fail\r\nLua call stack\r\n", 0), 0u) << report;
    // The report also lists local variables, so it has to be built while the failed coroutine's
    // stack can still be read.
    EXPECT_NE(report.find("\"[string \"test\"]\"(3): depth=7"), std::string::npos) << report;
    EXPECT_EQ(Eval("coroutine.status(co)"), "dead");
}

TEST_F(Libraries, NestedResumesAreBounded) {
    // Each level resumes a new coroutine that runs the next level. The level whose resume is
    // refused returns its own n and the message, and the levels above pass both up unchanged.
    // dive(0) starts outside these coroutines, so the n that returns equals the number of nested
    // resumes that worked.
    ASSERT_TRUE(Run("function dive(n) local co = coroutine.create(function() return dive(n + 1) end) "
                    "local ok, a, b = coroutine_resume(co) if ok then return a, b end return n, a end"));
    EXPECT_EQ(Eval("select(2, dive(0))"), "C stack overflow");
    // The extra parentheses keep only the first result, the depth.
    EXPECT_EQ(Eval("(dive(0))"), std::to_string(script_host::kMaxResumeDepth));
}

}  // namespace
