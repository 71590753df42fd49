// The ITEMSTOCK class as scripts use it, and the plain script functions whose
// bodies are fixed results or seams of later subsystems.
#include <string>
#include <vector>

#include "foundation/system/seam_log.h"
#include "battle/data/bindings/item_stock.h"
#include "tests/support/script_fixture.h"

namespace {

// Records the traced steps of each test, so that a test can compare which seams its script
// reached.
class ItemStockScript : public scripttest::ScriptTest {
protected:
    // The trace outlives a single test, so it is emptied before recording starts; steps left from
    // earlier would break the exact comparison of the list.
    void SetUp() override {
        ScriptTest::SetUp();
        foundation::clear_traced_steps();
        foundation::set_trace_recording(true);
    }
    void TearDown() override {
        foundation::set_trace_recording(false);
        foundation::clear_traced_steps();
        ScriptTest::TearDown();
    }
    // Runs the call under pcall and keeps what follows the success flag, which is the error
    // message. A call that succeeds leaves nothing after the flag, so its result cannot match an
    // expected message.
    std::string ErrorOf(const std::string& call) {
        return Eval("select(2, pcall(function() " + call + " end))");
    }
    // An ITEMSTOCK made by the script with the three counts.
    static std::string Make(const char* var, int total, int stock, int rental) {
        // The text declares a local, so callers put it inside a function body. The trailing space
        // lets two such texts be joined, as in Make("a", ...) + Make("b", ...).
        return std::string("local ") + var + " = ITEMSTOCK() " + var + ".total = " + std::to_string(total) + " " +
               var + ".stock = " + std::to_string(stock) + " " + var + ".rental = " + std::to_string(rental) + " ";
    }
};

// tostring writes total=stock+rental. Truncation goes towards zero: 2.7 becomes 2 and -1.5 becomes
// -1, where rounding down would give -2.
TEST_F(ItemStockScript, EveryConstructorStartsAtZero) {
    for (const char* make : {"ITEMSTOCK()", "ITEMSTOCK:new()", "ITEMSTOCK:new_local()", "ITEMSTOCK.new(ITEMSTOCK)"}) {
        // Objects made by new() belong to the script until it hands them to the collector.
        EXPECT_EQ(Eval(std::string("(function() local s = ") + make +
                       " tolua.takeownership(s) return tostring(s) end)()"),
                  "0=0+0")
            << make;
        // Reads the fields themselves, so that zeros are proven without relying on the text form.
        EXPECT_EQ(Eval(std::string("(function() local s = ") + make +
                       " tolua.takeownership(s) return s.total + s.stock + s.rental end)()"),
                  "0")
            << make;
    }
    // Fields are numbers truncated to integers.
    EXPECT_EQ(Eval("(function() local s = ITEMSTOCK() s.total = 2.7 s.rental = -1.5 return tostring(s) end)()"),
              "2=0+-1");
}

TEST_F(ItemStockScript, SumAndDifferenceAreNewObjectsAndLeaveTheOperandsAlone) {
    // The locals live only inside the function of one Eval, so each expression below builds its
    // own fresh pair from this text.
    const std::string ab = Make("a", 5, 3, 2) + Make("b", 1, 1, 0);
    EXPECT_EQ(Eval("(function() " + ab + " return tostring(a + b) end)()"), "6=4+2");
    EXPECT_EQ(Eval("(function() " + ab + " return tostring(a - b) end)()"), "4=2+2");
    EXPECT_EQ(Eval("(function() " + ab + " return tostring(b - a) end)()"), "-4=-2+-2");
    // rawequal compares identity without metamethods: the sum must be neither operand, and both
    // operands must still print their first counts.
    EXPECT_EQ(Eval("(function() " + ab + " local c = a + b return tostring(a) .. ' ' .. tostring(b) .. ' ' .. "
                   "tostring(rawequal(c, a) or rawequal(c, b)) end)()"),
              "5=3+2 1=1+0 false");
}

TEST_F(ItemStockScript, CountCheck) {
    struct Case {
        int total, stock, rental;
        bool ok;
    };
    // The counts pass when total is stock + rental and rental is not negative. {-1, 0, -1} and {5,
    // 6, -1} both add up and still fail because of their rental of -1.
    const Case cases[] = {
        {5, 3, 2, true}, {5, 3, 1, false}, {-1, 0, -1, false}, {0, 0, 0, true},
        {3, -1, 4, true},  // the stock itself is not tested
        {5, 6, -1, false},
    };
    for (const Case& c : cases) {
        const std::string expr = "(function() " + Make("s", c.total, c.stock, c.rental) +
                                 " return s:check_item_count() end)()";
        EXPECT_EQ(Eval(expr), c.ok ? "true" : "false") << c.total << "=" << c.stock << "+" << c.rental;
    }
    // Counts whose sum overflows 32 bits do not pass as equal.
    ITEMSTOCK big;
    // 2147483647 + 2147483647 is 4294967294, which wraps to -2 in 32 bits, exactly the total set
    // here.
    big.total = -2;
    big.stock = 2147483647;
    big.rental = 2147483647;
    EXPECT_FALSE(big.check_item_count());
}

TEST_F(ItemStockScript, WrongOperandsAreScriptErrors) {
    // The texts are compared whole, line breaks and final newline included, because scripts see
    // them as they are. A nil operand is reported as a missing 'value', a number as the wrong
    // type.
    EXPECT_EQ(ErrorOf("local x = ITEMSTOCK() + nil"),
              "error in function '.add'.\n     argument #2 is 'nil'; 'value' expected.\n");
    EXPECT_EQ(ErrorOf("local x = ITEMSTOCK() - 1"),
              "error in function '.sub'.\n     argument #2 is 'number'; 'const ITEMSTOCK' expected.\n");
    EXPECT_EQ(ErrorOf("ITEMSTOCK.check_item_count(1)"),
              "error in function 'check_item_count'.\n     argument #1 is 'number'; 'const ITEMSTOCK' expected.\n");
    EXPECT_EQ(ErrorOf("ITEMSTOCK.new(1)"),
              "error in function 'new'.\n     argument #1 is 'number'; 'ITEMSTOCK' expected.\n");
    EXPECT_EQ(ErrorOf("local s = ITEMSTOCK() s.total = 'x'"),
              "invalid type in variable assignment.\n     value is 'string'; 'number' expected.\n");
    // Here the class table stands in for an object, so there is no self to read from. The nil
    // first operand below also gets the message about self, not the one about argument types.
    EXPECT_EQ(ErrorOf("local x = ITEMSTOCK.rental"), "invalid 'self' in accessing variable 'rental'");
    EXPECT_EQ(ErrorOf("ITEMSTOCK['.add'](nil, ITEMSTOCK())"), "invalid 'self' in function 'operator+'");
}

TEST_F(ItemStockScript, TextsOfSeveralObjectsStayApart) {
    // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
    // It must print with all its digits.
    EXPECT_EQ(Eval("(function() " + Make("a", 5, 3, 2) + Make("b", -2147483647 - 1, 7, 0) +
                   " return tostring(a) .. '|' .. tostring(b) end)()"),
              "5=3+2|-2147483648=7+0");
    ITEMSTOCK a, b;
    a.total = 1;
    b.total = 2;
    // Both texts are fetched before either is compared: the second call must not overwrite what
    // the first pointer refers to, as one shared buffer would.
    const char* ta = a.__tostring();
    const char* tb = b.__tostring();
    EXPECT_STREQ(ta, "1=0+0");
    EXPECT_STREQ(tb, "2=0+0");
}

TEST_F(ItemStockScript, PlainFunctionsGiveTheirFixedResults) {
    EXPECT_EQ(Eval("BTL_AddMoney(100)"), "0");
    EXPECT_EQ(Eval("BTL_ApplyItem(1, 2)"), "false");
    EXPECT_EQ(Eval("BTL_ApplySkill(1, 2, 3)"), "false");
    // select('#') counts the results, which tells a function that returns nothing from one that
    // returns nil.
    EXPECT_EQ(Eval("select('#', BTL_ConsumeSkillCost(1, 2))"), "0");
    // The order matters: the getter on the next line must give back the 2 stored here.
    EXPECT_EQ(Eval("set_btl_difficulty(2)"), "true");
    EXPECT_EQ(Eval("get_btl_difficulty()"), "2");
    EXPECT_EQ(Eval("BTL_AddItem(0, 5)"), "0");  // item 0 adds nothing
    EXPECT_EQ(ErrorOf("set_btl_difficulty('hard')"),
              "error in function 'set_btl_difficulty'.\n     argument #1 is 'string'; 'number' expected.\n");
    // An argument left out is reported as '[no object]', at the position where it was expected.
    EXPECT_EQ(ErrorOf("BTL_ApplySkill(1, 2)"),
              "error in function 'BTL_ApplySkill'.\n     argument #3 is '[no object]'; 'number' expected.\n");
}

TEST_F(ItemStockScript, FunctionsOfLaterSubsystemsReachTheirSeams) {
    ASSERT_TRUE(Run("ActiveMouse() BTL_DeleteAwardFeat(7) _OpenConfig() _LoadGameFile(-1, 0) "
                    "_SaveGameFile(2, -1) _OpenConfig()"));
    // Six calls leave three steps. ActiveMouse is traced under the name ScriptActiveMouse, a
    // repeated call is traced again, and the award, load and save calls with these arguments add
    // no step.
    const std::vector<std::string> expected = {"ScriptActiveMouse", "_OpenConfig", "_OpenConfig"};
    EXPECT_EQ(foundation::traced_steps(), expected);
    EXPECT_EQ(ErrorOf("_LoadGameFile('a', 0)"),
              "error in function '_LoadGameFile'.\n     argument #1 is 'string'; 'number' expected.\n");
    // Surplus arguments are errors too: here '[no object]' is what was expected.
    EXPECT_EQ(ErrorOf("_OpenConfig(1)"),
              "error in function '_OpenConfig'.\n     argument #1 is 'number'; '[no object]' expected.\n");
}

TEST_F(ItemStockScript, EachSeamSaysSoOnceInTheLog) {
    foundation::seam_log_start();
    // Cleared after the seam log starts, so that the comparison below sees only lines written from
    // here on.
    ClearLog();
    ASSERT_TRUE(Run("_OpenConfig() _OpenConfig() ActiveMouse() ActiveMouse()"));
    std::vector<std::string> lines = LogLines();
    // One line for each name in the order of the first calls, although each function ran twice;
    // the trace, in contrast, keeps repeats.
    EXPECT_EQ(lines, (std::vector<std::string>{"_OpenConfig: not built yet", "ScriptActiveMouse: not built yet"}));
}

}  // namespace
