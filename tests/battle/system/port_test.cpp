// The battle and camp port as scripts drive it: the not-started and guard
// lines, the result a script reads before, during and after a battle, the
// start of a battle through the factory and its process, and the argument
// checks of the bindings.
#include <gtest/gtest.h>

#include "tests/battle/data/battle_fixture.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "battle/system/battle_system.h"
#include "battle/system/unit_body.h"
#include "battle/data/unit_data.h"
#include "battle/system/bindings/port_functions.h"
#include "battle/data/party_data.h"
#include "battle/presentation/battle_contract.h"
#include "battle/system/port.h"
#include "battle/system/protect_call.h"
#include "contracts/camp.h"
#include "foundation/system/log.h"
#include "platform/win32/fake/memory_files.h"
#include "rlib/core.h"
#include "script/lua_script.h"
#include "shell/process.h"
#include "tests/support/fake_platform.h"

namespace {

using namespace ronsel;

// A camp as the camp factory's fake makes it: a bare core named "Camp".
class fake_camp_t : public core::core_t {
public:
    // The base is built before input_ and drawer_, so it is handed the addresses of members that
    // do not exist yet. It may keep these pointers during its own construction but must not read
    // through them.
    explicit fake_camp_t(const std::shared_ptr<fake_camp_t>& self, bool fail)
        : core_t(self, nullptr, "Camp", &input_, &drawer_) {
        // Thrown from the body, after the base and both containers are complete, so all of them
        // are unwound and no camp is left behind.
        if (fail) throw std::runtime_error("camp broke");
    }
    inputter::container_t input_;
    drawer::container_t drawer_;
};

// Records every start and makes a camp (or fails to, when told).
class FakeCamp : public contracts::CampStandIn {
public:
    // The start is recorded before the camp is made, so starts also holds the field number of an
    // attempt that throws. True is returned only when nothing threw.
    bool StartCamp(const std::shared_ptr<void>& unit, int32_t field_number) override {
        starts.push_back(field_number);
        // Keeps just whether a unit came with the call, not the pointer, so the fake never
        // prolongs a unit's life.
        had_unit = unit != nullptr;
        // The camp is constructed as the argument, before create is entered. When the constructor
        // throws, create is not called and no process named "Camp" appears.
        core::process_t::create(pre_shared_make<fake_camp_t>(fail));
        return true;
    }
    std::vector<int32_t> starts;
    bool had_unit = false;
    bool fail = false;
};

// Each test drives the port through script text run by host and compares the answers as strings.
// The battle, the camp, the party and the log live outside the fixture, so SetUp and TearDown have
// to bring them to a known state around each test.
class BattlePort : public testsupport::FakePlatformTest {
protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        testsupport::MakeUserFolder();
        app::wire_script_bindings();
        // The port receives a pointer to a member of this fixture, which is why TearDown must
        // install nullptr before the fixture is destroyed.
        contracts::install_camp(&camp);
        // Groups 1 and 3: encounters without commands.
        battletest::WriteData("btG00001", battletest::Tree("[]"));
        battletest::WriteData("btG00003", battletest::Tree("[]"));
        host = std::make_unique<LuaScript>();
        // A fatal failure here leaves SetUp at once and gtest skips the test body, but TearDown
        // still runs, so it has to cope with a half-finished set-up.
        ASSERT_TRUE(host->Init());
        battletest::WriteEmptyActiveTable();
        // Comes last, so that lines written during set-up do not count in the tests that compare
        // the whole log.
        ClearLog();
    }
    // Running modes end first, while the script host and the camp fake are still there. The party
    // and its retry snapshot are dropped after that, so the next test inherits neither, and the
    // platform goes last.
    void TearDown() override {
        port::terminate_all_silently();
        host.reset();
        contracts::install_camp(nullptr);
        user_dat_t::release_instance();
        user_dat_t::erase_retry();
        FakePlatformTest::TearDown();
    }
    void ClearLog() { platform::fake::Files().WriteFile(get_log_path(), ""); }
    // The log's lines, without their line ends.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::string all = testsupport::LogText(), line;
        for (char c : all) {
            if (c == '\n') {
                // Only a carriage return directly before the line feed is removed: "a\r\nb" gives
                // "a" and "b", while one in the middle of a line stays visible to the comparison.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        // Keeps a last line that has no line end. A log that ends with one does not yield an extra
        // empty line.
        if (!line.empty()) lines.push_back(line);
        return lines;
    }
    // Compares the whole line, for tests in which other lines may be logged as well.
    bool HasLine(const std::string& wanted) {
        for (const std::string& l : Lines())
            if (l == wanted) return true;
        return false;
    }
    // Wraps the expression in tostring, so booleans, numbers and nil all come back as text. In Lua
    // tostring raises an error when it gets no value at all, so a function without results must be
    // asked as select('#', f()), which yields "0".
    std::string Eval(const std::string& expr) {
        std::string code = "return tostring(" + expr + ")";
        ScriptValueList results;
        // A script that fails to compile or raises an error becomes "<error>", which no test
        // expects, so the comparison fails visibly.
        if (!host->DoBuffer(code.data(), code.size(), "eval", &results, 1)) return "<error>";
        return results.empty() ? "<none>" : results[0].text;
    }
    // Holds the running mode alive, as its phases will: a mode whose
    // liveness list is empty ends at its next update.
    void KeepAlive(const std::shared_ptr<core::core_t>& mode) { mode->liveness.push_back(alive); }
    // Needs a battle that is already started, because the current battle is dereferenced without a
    // check.
    void KeepBattleAlive() { KeepAlive(port::current_battle()); }
    // pcall answers false and the message, and select(2, ...) picks the message. If the call
    // succeeds there is no second value, tostring fails, and the result is "<error>".
    std::string ErrorOf(const std::string& call) { return Eval("select(2, pcall(function() " + call + " end))"); }
    int Processes(const char* name) {
        int n = 0;
        for (CProcess* p = find_process(name); p; p = nullptr) ++n;
        return n;
    }

    FakeCamp camp;
    std::unique_ptr<LuaScript> host;
    // The number is never read. The object is there only to be put into the liveness list of the
    // modes, and it lasts as long as the fixture.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};

constexpr const char* kPort = "battle\\btPortImpl";

// A script error text reaches the log with its control characters escaped.
TEST_F(BattlePort, ScriptErrorsOfThePartyEventAreEscapedInTheLog) {
    // The doubled backslash leaves \n for Lua to turn into a real line feed inside the message.
    // Level 0 keeps Lua from putting a source position in front of it.
    const std::string code = "function on_initialize_userdata(p) error('bad\\nforged: line', 0) end";
    ScriptValueList none;
    ASSERT_TRUE(host->DoBuffer(code.data(), code.size(), "define", &none, 0));
    // Drops an existing party, so that the next instance() creates a new one and runs the script
    // function just defined.
    user_dat_t::release_instance();
    ClearLog();
    (void)user_dat_t::instance();
    const std::string log = testsupport::LogText();
    EXPECT_NE(log.find("bad\\x0Aforged: line"), std::string::npos) << log;
    // rfind with start 0 gives 0 only if the line begins with "forged", which would happen if the
    // line feed had reached the log unescaped.
    for (const std::string& line : Lines()) EXPECT_NE(line.rfind("forged", 0), 0u) << line;
}

// An object a script still holds when the script state closes is released
// with it: the close guards script-written finalizers, not the bindings' own.
TEST_F(BattlePort, APartyTheScriptStillHoldsGoesWithTheScriptState) {
    const std::string code = "held = nil; function on_initialize_userdata(p) held = p; getmetatable(p) end";
    ScriptValueList none;
    ASSERT_TRUE(host->DoBuffer(code.data(), code.size(), "define", &none, 0));
    user_dat_t::release_instance();
    // Only a weak reference is kept. After the release below, the script's global "held" is what
    // keeps the party alive, so the test can see the moment it goes.
    std::weak_ptr<user_dat_t> party = user_dat_t::instance();
    user_dat_t::release_instance();
    EXPECT_FALSE(party.expired());  // the script holds it
    // Closing the state collects "held" and with it the last reference. TearDown resets host
    // again, which does nothing on an empty pointer.
    host.reset();
    EXPECT_TRUE(party.expired());
}

// The answers of btl_result_ in these tests: -3 before a battle has left a result, -2 while both
// sides live, -1 lost, 1 won, and otherwise the number stored by finish or btl_release_.
TEST_F(BattlePort, ResultBeforeAnyBattleIsMinusThree) {
    EXPECT_EQ(Eval("btl_result_()"), "-3");
    EXPECT_TRUE(Lines().empty()) << "btl_result_ writes no line";
}

TEST_F(BattlePort, CallsWithoutABattleOrCampWriteTheNotStartedLine) {
    struct case_t {
        const char* call;
        const char* result;
        std::string line;
    };
    // The number in brackets is part of the expected text. Battle calls that answer false log 52,
    // while btl_release_ and the calls without a result log 51; for the camp these are 66 and 65.
    const std::vector<case_t> cases = {
        {"btl_run_()", "false", std::string(kPort) + "(52): error: Battle is not started. btl_run_"},
        {"btl_is_active()", "false", std::string(kPort) + "(52): error: Battle is not started. btl_is_active"},
        {"btl_is_visible()", "false", std::string(kPort) + "(52): error: Battle is not started. btl_is_visible"},
        {"btl_capture_('', 1, 1.0)", "false", std::string(kPort) + "(52): error: Battle is not started. btl_capture_"},
        {"btl_release_(0)", "true", std::string(kPort) + "(51): error: Battle is not started. btl_release_"},
        {"select('#', btl_terminate())", "0", std::string(kPort) + "(51): error: Battle is not started. btl_terminate"},
        {"select('#', btl_set_active(true))", "0", std::string(kPort) + "(51): error: Battle is not started. btl_set_active"},
        {"select('#', btl_set_visible(true))", "0", std::string(kPort) + "(51): error: Battle is not started. btl_set_visible"},
        {"camp_run_()", "false", std::string(kPort) + "(66): error: Camp is not started. camp_run_"},
        {"camp_is_active()", "false", std::string(kPort) + "(66): error: Camp is not started. camp_is_active"},
        {"camp_release()", "true", std::string(kPort) + "(65): error: Camp is not started. camp_release"},
        {"select('#', camp_terminate())", "0", std::string(kPort) + "(65): error: Camp is not started. camp_terminate"},
    };
    // The log is emptied for each case, so equality with a one-element list proves that the call
    // wrote exactly one line.
    for (const case_t& c : cases) {
        ClearLog();
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line}) << c.call;
    }
}

TEST_F(BattlePort, ABattleIsTheProcessBattleAndASecondRunFails) {
    // Group 3 at base level 10, without a retry; the level is read back from the battle below.
    EXPECT_EQ(Eval("btl_initialize_(3, 10, false)"), "true");
    std::shared_ptr<battle::system_t> b = port::current_battle();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->log_name.c_str(), std::string("Battle"));
    EXPECT_EQ(b->base_level, 10);
    EXPECT_EQ(b->flag, 0);
    EXPECT_EQ(b->party, user_dat_t::current());
    KeepAlive(b);
    // Gives up the test's own reference, so the script calls that follow do not depend on the test
    // holding the battle.
    b.reset();
    EXPECT_EQ(Eval("btl_is_active()"), "false");  // made inactive and hidden
    EXPECT_EQ(Eval("btl_run_()"), "true");
    EXPECT_EQ(Eval("btl_is_active()"), "true");
    EXPECT_EQ(Eval("btl_is_visible()"), "true");
    ClearLog();
    // The refused second run must not disturb the first: it answers false and logs its line, and
    // the battle is still active afterwards.
    EXPECT_EQ(Eval("btl_run_()"), "false");
    EXPECT_TRUE(HasLine("battle\\btMain(89): error: unknown initial data."));
    EXPECT_EQ(Eval("btl_is_active()"), "true");
}

TEST_F(BattlePort, ABattleWithoutLiveUnitsIsLost) {
    ASSERT_EQ(Eval("btl_initialize_(1, 0, false)"), "true");
    // Neither side has a live unit: side 1 is tested first, so the battle is lost.
    EXPECT_EQ(Eval("btl_result_()"), "-1");
}

// A unit of the side, alive or not (no body: the outcome reads side and life only).
std::shared_ptr<battle::unit::unit_t> Unit(int32_t side, bool alive) {
    // Static, so the race outlives every unit built from it.
    static const bt_race_t race{};
    auto data = std::make_shared<unit_dat_t>(unit_dat_t::private_tag{}, nullptr, race, 0);
    // Hit points alone make the difference between a living unit (10) and a dead one (0).
    data->set_hp(alive ? 10.0f : 0.0f);
    auto u = std::make_shared<battle::unit::unit_t>();
    u->side = side;
    u->data = data;
    return u;
}

TEST_F(BattlePort, ScriptSequenceUndecidedThenReleased) {
    EXPECT_EQ(Eval("btl_result_()"), "-3");
    ASSERT_EQ(Eval("btl_initialize_(1, 0, false)"), "true");
    KeepBattleAlive();
    // One living unit on each side leaves the battle undecided, so the result is -2. An empty list
    // would read as lost.
    port::current_battle()->units = {Unit(1, true), Unit(2, true)};
    EXPECT_EQ(Eval("btl_run_()"), "true");
    EXPECT_EQ(Eval("btl_result_()"), "-2");
    EXPECT_EQ(Eval("btl_is_active()"), "true");
    // No result was stored before this, so the script's 5 becomes the result and can still be read
    // after the battle is gone.
    EXPECT_EQ(Eval("btl_release_(5)"), "true");
    EXPECT_FALSE(port::current_battle());
    EXPECT_EQ(Eval("btl_result_()"), "5");
}

TEST_F(BattlePort, ScriptSequenceWonThenReleasedKeepsTheWin) {
    ASSERT_EQ(Eval("btl_initialize_(1, 0, false)"), "true");
    KeepBattleAlive();
    port::current_battle()->units = {Unit(1, true), Unit(2, false)};
    EXPECT_EQ(Eval("btl_run_()"), "true");
    EXPECT_EQ(Eval("btl_result_()"), "1");
    // Stores 1 in the battle itself. The release with 0 below then finds a result and does not
    // replace it, unlike in the undecided case.
    port::current_battle()->finish(1, 0);  // as the closing phase does
    EXPECT_EQ(Eval("btl_release_(0)"), "true");
    EXPECT_EQ(Eval("btl_result_()"), "1");
    ClearLog();
    EXPECT_EQ(Eval("btl_run_()"), "false");
    EXPECT_EQ(Lines(), std::vector<std::string>{std::string(kPort) + "(52): error: Battle is not started. btl_run_"});
}

TEST_F(BattlePort, ReleaseOfAnUndecidedResultWordStoresTheScriptsResult) {
    ASSERT_EQ(Eval("btl_initialize_(1, 0, false)"), "true");
    std::shared_ptr<battle::system_t> b = port::current_battle();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->result_, core::core_t::kNoResult);
    // This battle has no units and would otherwise read as lost (-1), so the answer 5 shows that a
    // stored result goes before the count of living units.
    b->finish(5, 0);
    EXPECT_EQ(Eval("btl_result_()"), "5");
    b->finish(7, 0);  // stored once only
    EXPECT_EQ(Eval("btl_result_()"), "5");
    b.reset();
    // The 5 from finish survives the release, although the script passes 0.
    EXPECT_EQ(Eval("btl_release_(0)"), "true");
    EXPECT_FALSE(port::current_battle());
    EXPECT_EQ(Eval("btl_result_()"), "5");
    EXPECT_EQ(Eval("btl_run_()"), "false");
}

TEST_F(BattlePort, TerminateDropsTheProcessAndKeepsTheResultWord) {
    ASSERT_EQ(Eval("btl_initialize_(1, 0, false)"), "true");
    EXPECT_EQ(Eval("select('#', btl_terminate())"), "0");  // no result
    EXPECT_FALSE(port::current_battle());
    // Terminating stores nothing, so the answer is the same -3 as before any battle, whereas a
    // release would have left its argument.
    EXPECT_EQ(Eval("btl_result_()"), "-3");
}

// Both switches work without btl_run_, and each is read back through its own query.
TEST_F(BattlePort, SetActiveAndVisibleReachTheProcess) {
    ASSERT_EQ(Eval("btl_initialize_(1, 0, false)"), "true");
    Eval("select('#', btl_set_visible(true))");
    EXPECT_EQ(Eval("btl_is_visible()"), "true");
    Eval("select('#', btl_set_active(true))");
    EXPECT_EQ(Eval("btl_is_active()"), "true");
    Eval("select('#', btl_set_active(false))");
    EXPECT_EQ(Eval("btl_is_active()"), "false");
}

TEST_F(BattlePort, TheGuardLogsOneLineAndAnswersItsDefault) {
    // The type of the result picks the default and the logged number: bool calls log 55 for a
    // std::exception and 56 for anything else, int and void calls 42 and 43. Without a second
    // argument the default is false or 0.
    EXPECT_FALSE(protect_call([]() -> bool { throw std::runtime_error("bad\nthing"); }));
    EXPECT_TRUE(protect_call([]() -> bool { throw 7; }, true));
    EXPECT_EQ(protect_call([]() -> int { throw std::logic_error("n"); }), 0);
    protect_call_void([] { throw 1; });
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "battle\\../rlib/rdlProtectCall(55): error: bad\\x0Athing",
                           "battle\\../rlib/rdlProtectCall(56): error: unknown exception.",
                           "battle\\../rlib/rdlProtectCall(42): error: n",
                           "battle\\../rlib/rdlProtectCall(43): error: unknown exception.",
                       }));
}

TEST_F(BattlePort, AConstructorExceptionIsOneGuardLineAndFalse) {
    // The exception travels from the camp's constructor through StartCamp to the guard, which
    // turns it into one line and the answer false.
    camp.fail = true;
    EXPECT_EQ(Eval("camp_initialize_(4)"), "false");
    EXPECT_EQ(Lines(), std::vector<std::string>{"battle\\../rlib/rdlProtectCall(55): error: camp broke"});
    EXPECT_FALSE(port::current_camp());
    EXPECT_EQ(find_process("Camp"), nullptr);
}

TEST_F(BattlePort, AGroupThatCannotLoadIsOneGuardLineAndNoBattle) {
    // Group 98 exists but holds a map where the usable groups hold a list. Group 99 has no data at
    // all, so the two cases fail at different steps with different texts.
    battletest::WriteData("btG00098", battletest::Tree("{\"a\": 1}"));
    struct case_t {
        const char* call;
        const char* line;
    };
    for (const case_t c : {case_t{"btl_initialize_(98, 0, false)", "Can't load group. 98"},
                           case_t{"btl_initialize_(99, 0, false)", "can't load. btG00099"}}) {
        ClearLog();
        EXPECT_EQ(Eval(c.call), "false") << c.call;
        const std::string guard = "battle\\../rlib/rdlProtectCall(";
        // Other lines may be logged while loading fails, so only those that begin with the guard's
        // prefix are collected, and there must be exactly one.
        std::vector<std::string> guard_lines;
        for (const std::string& l : Lines())
            if (l.compare(0, guard.size(), guard) == 0) guard_lines.push_back(l);
        EXPECT_EQ(guard_lines, std::vector<std::string>{guard + "55): error: " + c.line});
        EXPECT_FALSE(port::current_battle());
        EXPECT_EQ(find_process("Battle"), nullptr);
    }
}

TEST_F(BattlePort, ACampRunsAndItsReleaseStoresZero) {
    EXPECT_EQ(Eval("camp_initialize_(12)"), "true");
    KeepAlive(port::current_camp());
    EXPECT_EQ(camp.starts, std::vector<int32_t>{12});
    EXPECT_FALSE(camp.had_unit);
    EXPECT_EQ(Eval("camp_run_()"), "true");
    EXPECT_EQ(Eval("camp_is_visible()"), "true");
    EXPECT_EQ(Eval("camp_release()"), "true");
    EXPECT_FALSE(port::current_camp());
    // camp_release takes no argument, and the result it leaves is 0.
    EXPECT_EQ(core::last_result(), 0);
}

// The scene counts as busy (a save waits) while any battle or camp exists
// that is not shown yet: a hidden battle alone is enough.
TEST_F(BattlePort, AHiddenBattleOrCampKeepsTheSceneBusy) {
    contracts::Battle& battle = ronsel::battle::services();
    EXPECT_FALSE(battle.ModeExistsButHidden());
    ASSERT_EQ(Eval("btl_initialize_(1, 0, false)"), "true");
    EXPECT_TRUE(battle.ModeExistsButHidden());
    ASSERT_EQ(Eval("select('#', btl_set_visible(true))"), "0");
    EXPECT_FALSE(battle.ModeExistsButHidden());
    // The battle is shown by now, so the hidden camp alone turns the answer back to true: a
    // visible mode does not hide the other one.
    ASSERT_EQ(Eval("camp_initialize_(1)"), "true");
    EXPECT_TRUE(battle.ModeExistsButHidden());
    ASSERT_EQ(Eval("select('#', camp_set_visible(true))"), "0");
    EXPECT_FALSE(battle.ModeExistsButHidden());
}

TEST_F(BattlePort, TheCampForAUnitNeedsAUnit) {
    // The missing unit is refused before the camp factory is reached, which is why no start is
    // recorded.
    EXPECT_FALSE(port::start_camp_for_unit(nullptr, 3));
    EXPECT_TRUE(camp.starts.empty());
}

TEST_F(BattlePort, VisibilityIsFalseOnlyWithAHiddenBattleAndAHiddenCamp) {
    EXPECT_TRUE(port::system_visible());
    ASSERT_EQ(Eval("btl_initialize_(1, 0, false)"), "true");
    EXPECT_EQ(Eval("btl_is_visible()"), "false");
    EXPECT_TRUE(port::system_visible());  // no camp
    ASSERT_EQ(Eval("camp_initialize_(1)"), "true");
    // Both modes exist and both are hidden, the one combination that gives false. Showing the camp
    // alone is enough to make it true again.
    EXPECT_FALSE(port::system_visible());
    EXPECT_EQ(Eval("select('#', camp_set_visible(true))"), "0");
    EXPECT_TRUE(port::system_visible());
}

TEST_F(BattlePort, RetryRestoresThePartyFromTheSnapshot) {
    user_dat_t::instance()->set_ep(1, 10);
    ASSERT_EQ(Eval("btl_initialize_(1, 0, false)"), "true");  // takes the snapshot
    Eval("select('#', btl_terminate())");
    // Changes the party after the snapshot was taken at 10. The retry below must bring back 10,
    // not keep 50.
    user_dat_t::instance()->set_ep(1, 50);
    ASSERT_EQ(Eval("btl_initialize_(1, 0, true)"), "true");
    // The party is fetched anew for each check, so the value comes from the one in force after the
    // restore.
    EXPECT_EQ(user_dat_t::instance()->ep(1), 10);
    Eval("select('#', btl_terminate())");
    // After erase_retry a retry starts with the party as it is.
    EXPECT_EQ(Eval("select('#', btl_erase_retry())"), "0");
    // With the snapshot erased, the retry has nothing to restore and 30 stays; a snapshot still
    // held would have put 10 back.
    user_dat_t::instance()->set_ep(1, 30);
    ASSERT_EQ(Eval("btl_initialize_(1, 0, true)"), "true");
    EXPECT_EQ(user_dat_t::instance()->ep(1), 30);
}

TEST_F(BattlePort, FixedAndLimitFunctions) {
    EXPECT_EQ(Eval("btl_initialize_for_fieldtest_(1, 'x')"), "false");
    EXPECT_EQ(find_process("Battle"), nullptr);
    EXPECT_EQ(Eval("can_btl_difficulty(7)"), "true");
    EXPECT_EQ(Eval("get_max_gem_level()"), "5");
    EXPECT_EQ(Eval("get_max_item(0)"), "1");
    EXPECT_EQ(Eval("get_equip_point(0)"), "0");
    // The comparison runs inside the script, so the test ties the two limits together without
    // fixing their value.
    EXPECT_EQ(Eval("get_cap_level() == get_max_level()"), "true");
    EXPECT_EQ(Eval("get_cap_exp() == get_max_exp()"), "true");
    EXPECT_EQ(Eval("id_to_name(0x14000000)"), "");
}

TEST_F(BattlePort, IdTextsComeFromTheBattleTexts) {
    // 16777221 = 0x01000005 (category 1), 50331653 = 0x03000005 (category 3, no texts).
    battletest::WriteData("btText", battletest::Tree(R"({"1": {"16777221": ["Sword", "A plain blade."], "50331653": ["Skipped", "x"]}})"));
    load_bt_text();
    EXPECT_EQ(Eval("id_to_name(0x01000005)"), "Sword");
    EXPECT_EQ(Eval("id_to_comment(0x01000005)"), "A plain blade.");
    // The entry is in the data, yet its category has no texts, so the answer is empty. The id
    // 0x01000006 below is empty for another reason: its category has texts but this id is not
    // listed.
    EXPECT_EQ(Eval("id_to_name(0x03000005)"), "");
    EXPECT_EQ(Eval("id_to_comment(0x03000005)"), "");
    EXPECT_EQ(Eval("id_to_name(0x01000006)"), "");
    // The texts are loaded by a free function and do not belong to the fixture, so they are
    // unloaded here before another test asks for names.
    unload_bt_text();
}

TEST_F(BattlePort, ArgumentsAreCheckedAndNameTheFunction) {
    // A missing argument is reported by its position as '[no object]'. The checks are strict about
    // types: further down, the number 1 is refused where a boolean is expected, although Lua
    // itself would treat it as true.
    EXPECT_EQ(ErrorOf("btl_initialize_(1, 2)"),
              "error in function 'btl_initialize_'.\n     argument #3 is '[no object]'; 'boolean' expected.\n");
    EXPECT_EQ(ErrorOf("btl_initialize_('a', 2, true)"),
              "error in function 'btl_initialize_'.\n     argument #1 is 'string'; 'number' expected.\n");
    EXPECT_EQ(ErrorOf("btl_capture_({}, 2, 3)"),
              "error in function 'btl_capture_'.\n     argument #1 is 'table'; 'string' expected.\n");
    EXPECT_EQ(ErrorOf("btl_initialize_for_fieldtest_(1, {})"),
              "error in function 'btl_initialize_for_fieldtest_'.\n     argument #2 is 'table'; 'string' expected.\n");
    EXPECT_EQ(ErrorOf("can_btl_difficulty('x')"),
              "error in function 'can_btl_difficulty'.\n     argument #1 is 'string'; 'number' expected.\n");
    EXPECT_EQ(ErrorOf("btl_set_active(1)"),
              "error in function 'btl_set_active'.\n     argument #1 is 'number'; 'boolean' expected.\n");
    // Numbers are truncated.
    EXPECT_EQ(Eval("get_max_item(0.9)"), "1");
}

}  // namespace
