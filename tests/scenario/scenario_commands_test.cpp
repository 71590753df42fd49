// The 54 scenario commands as scripts call them: each is a global function
// that checks and converts its arguments in order and reaches one operation of
// the scenario engine; the later parts answer through a recording stand-in here.
#include <string>
#include <vector>

#include "foundation/files/save_slots.h"
#include "foundation/system/state_reset.h"
#include "scenario/bindings/scenario_commands.h"
#include "foundation/system/random.h"
#include "scenario/built_later_parts.h"
#include "scenario/message_window.h"
#include "scenario/scenario_state.h"
#include "tests/support/script_fixture.h"

namespace {

class Recorder : public scenario::BuiltLaterParts {
public:
    std::vector<std::string> calls;
    void PlayMusic(int number, uint32_t mode, int volume) override {
        calls.push_back("PlayMusic " + std::to_string(number) + " " + std::to_string(mode) + " " +
                        std::to_string(volume));
    }
    void PlaySound(const char* file, const char* name, int volume, uint32_t loop) override {
        calls.push_back("PlaySound " + std::string(file ? file : "(null)") + " " + std::string(name ? name : "(null)") +
                        " " + std::to_string(volume) + " " + std::to_string(loop));
    }
    bool PlayVoice(const char*) override { return true; }
};

class ScenarioCommands : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        scenario::commands::install_script_bindings();
        ScriptTest::SetUp();
        scenario::install_later_parts(&recorder);
        scenario::scenario_state() = scenario::ScenarioState{};
        scenario::message_window().pendingTexts.clear();
    }
    void TearDown() override {
        TearDownGenerator();
        scenario::message_window().pendingTexts.clear();
        scenario::install_later_parts(nullptr);
        scenario::scenario_state() = scenario::ScenarioState{};
        ScriptTest::TearDown();
    }
    std::string ErrorOf(const std::string& call) { return Eval("select(2, pcall(function() " + call + " end))"); }
    // The global generator set to a state whose next outputs are known; the
    // state it had comes back at the end of the test.
    void Generator(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
        saved_ = global_xorshift128();
        restore_ = true;
        global_xorshift128() = xorshift128_t(x, y, z, w);
    }
    void TearDownGenerator() {
        if (restore_) global_xorshift128() = saved_;
    }
    Recorder recorder;
    xorshift128_t saved_{0, 0, 0, 0};
    bool restore_ = false;
};

TEST_F(ScenarioCommands, All54AreGlobalFunctions) {
    const char* names[] = {
        "_include", "_text", "_font", "_frame", "_name", "_page", "_setbgcolor", "_effect", "_layer", "_wait",
        "_strict_wait", "_patch", "_sprite", "_rename", "_trans", "_stand", "_capture", "_clear", "_priority",
        "_setlink", "_startlink", "_face", "_playmusic", "_stopmusic", "_playsound", "_stopsound", "_fadesound",
        "_volume", "_getregistry", "_setregistry", "_random", "_frandom", "_clearlot", "_setlot", "_totallot",
        "_getlot", "_playvoice", "_stopvoice", "_getvoicetime", "_is_onceplayvoice", "_getvoicevolume",
        "_fadevoice", "_select", "_param", "_branch", "_save", "_abort_save_point", "_curtain", "_playmovie",
        "_waitmovie", "_stopmovie", "_is_exist", "_request_snapshot_for_save", "_snapshot_for_save"};
    ASSERT_EQ(std::size(names), 54u);
    for (const char* n : names) EXPECT_EQ(Eval(std::string("type(") + n + ")"), "function") << n;
}

TEST_F(ScenarioCommands, ArgumentsAreCheckedInOrderAndTheImplementationIsNotReached) {
    struct Case {
        const char* call;
        const char* message;
    } cases[] = {
        {"_text()", "error in function '_text'.\n     argument #1 is '[no object]'; 'string' expected.\n"},
        {"_text('a', 1)", "error in function '_text'.\n     argument #2 is 'number'; '[no object]' expected.\n"},
        {"_page(1, nil, true)", "error in function '_page'.\n     argument #2 is 'nil'; 'number' expected.\n"},
        {"_random(1)", "error in function '_random'.\n     argument #2 is '[no object]'; 'number' expected.\n"},
        // 18 arguments: one item short of the 19.
        {"_select(1, false, 0, 'a', 'b', '', '', '', '', '', '', '', '', '', '', '', '', '')",
         "error in function '_select'.\n     argument #19 is '[no object]'; 'string' expected.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf(c.call), c.message) << c.call;
        EXPECT_TRUE(recorder.calls.empty()) << c.call;
    }
    EXPECT_TRUE(scenario::message_window().pendingTexts.empty());
}

TEST_F(ScenarioCommands, NumbersAreConvertedAsTheirKindAsks) {
    // A generator whose every output is 0: _random gives the lower end.
    Generator(0, 0, 0, 0);
    // int: truncated toward zero; unsigned: -1 becomes 2^32 - 1.
    EXPECT_EQ(Eval("_random(1.9, 3.9)"), "1");
    EXPECT_EQ(Eval("_random(-1.5, 2)"), "-1");
    ASSERT_TRUE(Run("_playmusic(3, -1, 80)"));
    ASSERT_TRUE(Run("_playsound('se', '', 100, -1)"));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"PlayMusic 3 4294967295 80", "PlaySound se  100 4294967295"}));
    // A float result is the single-precision value.
    EXPECT_EQ(Eval("_frandom(0.1, 0.2) == 0.1"), "false");
    EXPECT_EQ(Eval("math.abs(_frandom(0.1, 0.2) - 0.1) < 1e-7"), "true");
}

TEST_F(ScenarioCommands, RandomNumbersAndTheLotteryDrawFromTheGlobalGenerator) {
    // State (0, 0, 0, 8): t = 0 and w stays 8, so the next three outputs are
    // 8, and a draw below n is (8 >> 1) % n = 4 % n.
    Generator(0, 0, 0, 8);
    EXPECT_EQ(Eval("_random(5, 1)"), "5");  // 1 + 4 % 5
    EXPECT_EQ(Eval("_random(3, 3)"), "1");  // 4 % 3
    // Weights 0, 3, 5: total 8, r = 4 % 8 = 4; the running sums 3, 8: the
    // first above 4 is id 9's.
    ASSERT_TRUE(Run("_clearlot() _setlot(7, 0) _setlot(8, 3) _setlot(9, 5)"));
    EXPECT_EQ(Eval("_totallot()"), "8");
    EXPECT_EQ(Eval("_getlot()"), "9");
    // Only zero weights, or none: -1 without a draw.
    ASSERT_TRUE(Run("_clearlot() _setlot(4, 0)"));
    EXPECT_EQ(Eval("_getlot()"), "-1");
    ASSERT_TRUE(Run("_clearlot()"));
    EXPECT_EQ(Eval("_totallot()"), "0");
    EXPECT_EQ(Eval("_getlot()"), "-1");
    // The widest span (2^32) does not overflow. The state is now (8, 8, 8, 8):
    // t = 8 ^ (8 << 11) = 0x4008, w = 8 ^ 0x4008 ^ (0x4008 >> 8) = 0x4040,
    // a draw of 0x4040 >> 1 = 8224 above the lowest int.
    EXPECT_EQ(Eval("_random(-2147483648, 2147483647)"), "-2147475424");
}

TEST_F(ScenarioCommands, EqualNegativeEndsAndWeightsOutsideTheIntsDrawNothingWrong) {
    Generator(0, 0, 0, 8);
    // A count below 1 has no number below it: 0, without a draw.
    EXPECT_EQ(Eval("_random(-3, -3)"), "0");  // not 4 % -3 = 1
    EXPECT_EQ(Eval("_random(0, 0)"), "0");
    EXPECT_EQ(Eval("_random(-2147483648, -2147483648)"), "0");
    // Weights 3, 2^31 - 1 and 2^31 - 1 sum to 2^32 + 1 (1 in 32 bits). The
    // draw is 4 % (2^32 + 1) = 4: the running sums 3 and 2^31 + 2, so id 2.
    ASSERT_TRUE(Run("_clearlot() _setlot(1, 3) _setlot(2, 2147483647) _setlot(3, 2147483647)"));
    EXPECT_EQ(Eval("_getlot()"), "2");
    EXPECT_EQ(Eval("_totallot()"), "2147483647");  // the sum held at the largest int
    // A negative weight: no draw, though the sum (5 - 1 = 4) is positive.
    ASSERT_TRUE(Run("_clearlot() _setlot(1, 5) _setlot(2, -1)"));
    EXPECT_EQ(Eval("_getlot()"), "-1");
}

TEST_F(ScenarioCommands, ResultsPassThroughAndCommandsWithoutOneReturnNothing) {
    EXPECT_EQ(Eval("_text(42)"), "true");  // a number passes as text
    EXPECT_EQ(scenario::message_window().pendingTexts, (std::vector<std::string>{"42"}));
    EXPECT_EQ(Eval("_playvoice('v')"), "true");
    EXPECT_EQ(Eval("select('#', _setbgcolor(1, 2, 3))"), "0");
    EXPECT_EQ(scenario::scenario_state().backgroundColour, 0xFF010203u);
    EXPECT_EQ(Eval("select('#', _strict_wait(0, false))"), "0");
    EXPECT_EQ(Eval("_wait('', 0, false)"), "0");
    // _branch with 17 arguments: an index out of range only logs.
    ClearLog();
    ASSERT_TRUE(Run("_branch(16, '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '')"));
    EXPECT_NE(Log().find("Branch(16): error no. (16)"), std::string::npos) << Log();
    // A nil text reaches the implementation as empty.
    ASSERT_TRUE(Run("_text(nil)"));
    EXPECT_EQ(scenario::message_window().pendingTexts.back(), "");
}

}  // namespace

namespace {

class ScriptVariableFunctions : public ScenarioCommands {};

TEST_F(ScriptVariableFunctions, ScriptsReadAndWriteTheVariables) {
    EXPECT_EQ(Eval("(function() SetVar('Result', 2) return GetVar('Result') end)()"), "2");
    EXPECT_EQ(Eval("HasVar('Result')"), "true");
    EXPECT_EQ(Eval("GetVar('missing')"), "0");
    EXPECT_EQ(Eval("(function() SetVarF('r', 2.5) return GetVarF('r') end)()"), "2.5");
    EXPECT_EQ(Eval("(function() SetGlobalVar('g', -3) return GetGlobalVar('g') end)()"), "-3");
    EXPECT_EQ(Eval("(function() InitGlobalVar() return HasGlobalVar('g') end)()"), "false");
}

TEST_F(ScenarioCommands, SaveTakesTheTitleFirstThenTheLabel) {
    scenario::scenario_state().saveEnabled = true;
    ASSERT_TRUE(Run("_save('*Chapter 2', 'after_gate', false)"));
    const game_data_header_t& h = pending_game_data().header;
    EXPECT_EQ(std::string(h.description), "Chapter 2");  // the leading '*' goes
    EXPECT_EQ(std::string(h.entry), "after_gate");
    EXPECT_FALSE(scenario::scenario_state().savePointReplayable);  // a label was given
}

}  // namespace
