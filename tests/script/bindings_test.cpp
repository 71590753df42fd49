// The binding conventions: argument tests and conversions per kind, error
// texts, results, fields, overloads, and the registered interface.
#include <cmath>
#include <cstring>
#include <limits>

extern "C" {
#include <lauxlib.h>
}

#include "foundation/system/settings.h"
#include "foundation/system/version.h"
#include "script/bindings/binding_support.h"
#include "script/bindings/registration.h"
#include "tests/script/binding_probe.h"
#include "tests/support/script_fixture.h"

namespace {

// Every test starts with the probe wrappers registered in its Lua state and a default
// BindingProbe. The probe is a single static object, so without the reset the call count, pointers
// and preset results of one test would reach the next.
class Bindings : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        tolua_binding_probe_open(L());
        Probe() = BindingProbe();
    }
    // The error message of a call made under pcall ("" when it succeeded).
    std::string ErrorOf(const std::string& call) {
        // The call is pasted in as a statement, so its own results are dropped: on success pcall
        // returns just true and select(2, ...) yields nothing, on failure it yields the message. A
        // bare expression is no Lua statement, which is why field reads are passed as "local x =
        // ...".
        return Eval("select(2, pcall(function() " + call + " end))");
    }
};

struct IntCase {
    // A Lua expression pasted between the call's parentheses, so Lua computes 2^31 or 1/0 before
    // the wrapper sees the argument.
    const char* lua;
    int32_t expected;
};

TEST_F(Bindings, IntArgumentsTruncateTowardZeroAndSaturateOutsideTheRange) {
    // 2^31 is one above the largest int32_t and clamps to 2147483647, while NaN from 0/0 becomes
    // 0. The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit a
    // 32-bit int.
    const IntCase cases[] = {
        {"2.9", 2},           {"-2.9", -2},          {"'12'", 12},         {"' 0x10 '", 16},
        {"-0.5", 0},          {"2^31 - 1", 2147483647}, {"2^31", 2147483647}, {"1e300", 2147483647},
        {"-2^31", -2147483647 - 1}, {"-2^31 - 0.5", -2147483647 - 1}, {"-1e300", -2147483647 - 1},
        {"1/0", 2147483647},  {"-1/0", -2147483647 - 1}, {"0/0", 0},
    };
    for (const IntCase& c : cases) {
        // No case expects 12345, so a call that stored nothing cannot pass on the value left by
        // the case before, as neighbouring rows with equal results otherwise would.
        Probe().i = 12345;
        ASSERT_TRUE(Run(std::string("probe_int(") + c.lua + ")")) << c.lua;
        EXPECT_EQ(Probe().i, c.expected) << c.lua;
    }
}

struct UnsignedCase {
    const char* lua;
    uint32_t expected;
};

TEST_F(Bindings, UnsignedArgumentsKeepTheLow32BitsOfThe64BitTruncation) {
    // -1.9 truncates to -1, whose low 32 bits are all ones, and 2^32 + 3 keeps just the 3. The
    // saturated ends differ in the same way: 2^63-1 has all low bits set, -2^63 has none, hence
    // 0xFFFFFFFF for 1e300 but 0 for -1e300.
    const UnsignedCase cases[] = {
        {"7.9", 7u},          {"-1", 0xFFFFFFFFu},   {"-1.9", 0xFFFFFFFFu}, {"2^32 + 3", 3u},
        {"2^32", 0u},         {"'4294967295'", 0xFFFFFFFFu}, {"-2^31", 0x80000000u},
        // Beyond the 64-bit range: saturated to 2^63-1 / -2^63 first.
        {"1e300", 0xFFFFFFFFu}, {"-1e300", 0u},      {"1/0", 0xFFFFFFFFu},  {"0/0", 0u},
    };
    for (const UnsignedCase& c : cases) {
        Probe().u = 12345;
        ASSERT_TRUE(Run(std::string("probe_unsigned(") + c.lua + ")")) << c.lua;
        EXPECT_EQ(Probe().u, c.expected) << c.lua;
    }
}

TEST_F(Bindings, FloatAndDoubleArguments) {
    struct Case {
        const char* lua;
        float expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The comparison is exact: 0.1 must arrive as the double rounded to the nearest float. 1e39
    // lies above the float range and becomes infinity instead of clamping to the largest float,
    // unlike the integer kinds.
    const Case cases[] = {
        {"0.1", 0.1f}, {"-2.5", -2.5f}, {"'1.5'", 1.5f}, {"1e39", inf}, {"-1e39", -inf},
        {"3.4028235e38", std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(std::string("probe_float(") + c.lua + ")")) << c.lua;
        EXPECT_EQ(Probe().f, c.expected) << c.lua;
    }
    // NaN needs its own check because it compares unequal even to itself.
    ASSERT_TRUE(Run("probe_float(0/0)"));
    EXPECT_TRUE(std::isnan(Probe().f));
    // A detour through float would show in both double cases: 0.1 would lose digits and 1e300
    // would become infinite.
    ASSERT_TRUE(Run("probe_double(0.1)"));
    EXPECT_EQ(Probe().d, 0.1);
    ASSERT_TRUE(Run("probe_double(1e300)"));
    EXPECT_EQ(Probe().d, 1e300);
}

TEST_F(Bindings, BoolAndStringArguments) {
    struct Case {
        const char* lua;
        bool expected;
    };
    for (const Case& c : {Case{"true", true}, Case{"false", false}, Case{"nil", false}}) {
        // Starting from the opposite value makes a call that stores nothing fail.
        Probe().b = !c.expected;
        ASSERT_TRUE(Run(std::string("probe_bool(") + c.lua + ")")) << c.lua;
        EXPECT_EQ(Probe().b, c.expected) << c.lua;
    }
    struct Text {
        const char* lua;
        const char* expected;  // null: a null pointer
    };
    // Numbers are accepted as text in Lua's own spelling, so 1 arrives as "1". The '' and nil rows
    // leave the same empty text and differ in text_is_null alone.
    for (const Text& c : {Text{"'abc'", "abc"}, Text{"1", "1"}, Text{"1.5", "1.5"}, Text{"''", ""},
                          Text{"nil", nullptr}}) {
        ASSERT_TRUE(Run(std::string("probe_string(") + c.lua + ")")) << c.lua;
        EXPECT_EQ(Probe().text_is_null, c.expected == nullptr) << c.lua;
        if (c.expected) {
            EXPECT_EQ(Probe().text, c.expected) << c.lua;
        }
    }
}

TEST_F(Bindings, ObjectArgumentsPassPointersAndNilPassesNull) {
    Probe().icon = {4, 5, 6};
    // The probe keeps the bare pointer and nothing holds the script object after the call, so Lua
    // may collect it; compare the pointer with null but do not read through it. Running this call
    // first also makes the later null check show a change.
    ASSERT_TRUE(Run("probe_object(probe_icon())"));
    ASSERT_NE(Probe().object, nullptr);
    ASSERT_TRUE(Run("probe_object(nil)"));
    EXPECT_EQ(Probe().object, nullptr);
}

TEST_F(Bindings, RejectedArgumentsRaiseTheLibraryErrorNamingTheFunction) {
    struct Case {
        const char* call;
        const char* message;
    };
    // '[no object]' stands on either side of the message: as the expected type when there is one
    // argument too many, as the actual type when one is missing. Nil is refused for numbers
    // although booleans, strings and objects accept it. USERICONINF by itself is the class table,
    // not an instance, so it is reported as 'class USERICONINF'.
    const Case cases[] = {
        {"probe_two(1, 2, 3)", "error in function 'probe_two'.\n     argument #3 is 'number'; '[no object]' expected.\n"},
        {"probe_two(1)", "error in function 'probe_two'.\n     argument #2 is '[no object]'; 'number' expected.\n"},
        {"probe_int()", "error in function 'probe_int'.\n     argument #1 is '[no object]'; 'number' expected.\n"},
        {"probe_int('x')", "error in function 'probe_int'.\n     argument #1 is 'string'; 'number' expected.\n"},
        {"probe_int(nil)", "error in function 'probe_int'.\n     argument #1 is 'nil'; 'number' expected.\n"},
        {"probe_unsigned({})", "error in function 'probe_unsigned'.\n     argument #1 is 'table'; 'number' expected.\n"},
        {"probe_bool(1)", "error in function 'probe_bool'.\n     argument #1 is 'number'; 'boolean' expected.\n"},
        {"probe_string(print)", "error in function 'probe_string'.\n     argument #1 is 'function'; 'string' expected.\n"},
        {"probe_object(1)", "error in function 'probe_object'.\n     argument #1 is 'number'; 'USERICONINF' expected.\n"},
        {"probe_object(USERICONINF)",
         "error in function 'probe_object'.\n     argument #1 is 'class USERICONINF'; 'USERICONINF' expected.\n"},
        {"NaN(1)", "error in function 'NaN'.\n     argument #1 is 'number'; '[no object]' expected.\n"},
    };
    for (const Case& c : cases) {
        Probe().calls = 0;
        // Equality covers the whole message with its line breaks, so even a chunk name or line
        // position put in front would fail.
        EXPECT_EQ(ErrorOf(c.call), c.message) << c.call;
        EXPECT_EQ(Probe().calls, 0) << c.call;  // the implementation is not reached
    }
}

TEST_F(Bindings, ResultsArePushedByKind) {
    EXPECT_EQ(Eval("probe_int_result()"), "-7");
    EXPECT_EQ(Eval("probe_float_result() == 0.1"), "false");  // the float widened
    // 0.1f widened to double differs from 0.1 by about 1.5e-9, well inside the tolerance.
    EXPECT_EQ(Eval("math.abs(probe_float_result() - 0.1) < 1e-7"), "true");
    EXPECT_EQ(Eval("probe_bool_result()"), "true");
    // SetUp left text_result null, and a null string result reaches the script as nil, not as "".
    EXPECT_EQ(Eval("probe_text_result()"), "nil");
    Probe().text_result = "x";
    EXPECT_EQ(Eval("probe_text_result()"), "x");
    // select('#', ...) counts values, so this tells no result at all from a single nil.
    EXPECT_EQ(Eval("select('#', probe_int(1))"), "0");
}

TEST_F(Bindings, ObjectsReturnedByValueBelongToTheScript) {
    Probe().icon = {16, 8, 32};
    EXPECT_EQ(Eval("(function() local i = probe_icon() return i.div_x .. ',' .. i.div_y .. ',' .. i.size end)()"),
              "16,8,32");
    // Collected copies are deleted by the class collector (no leak or double free
    // under the sanitizers; the state closes cleanly).
    ASSERT_TRUE(Run("for i = 1, 1000 do local x = probe_icon() end collectgarbage()"));
}

TEST_F(Bindings, FieldsFollowTheFieldRules) {
    // The object sits in a global because each Run and Eval is a chunk of its own, and a local
    // would be gone by the next one.
    ASSERT_TRUE(Run("icon = probe_icon()"));
    struct Case {
        const char* value;
        const char* expected;
    };
    // Field writes convert like int arguments: -2.7 truncates to -2, the string '12' is read as a
    // number and 1e20 clamps to 2147483647.
    for (const Case& c : {Case{"2.7", "2"}, Case{"-2.7", "-2"}, Case{"'12'", "12"}, Case{"1e20", "2147483647"}}) {
        ASSERT_TRUE(Run(std::string("icon.div_x = ") + c.value)) << c.value;
        EXPECT_EQ(Eval("icon.div_x"), c.expected) << c.value;
    }
    EXPECT_EQ(ErrorOf("icon.size = 'abc'"),
              "invalid type in variable assignment.\n     value is 'string'; 'number' expected.\n");
    // Going through the class table reaches the accessor without an instance, and both reading and
    // writing must raise an error then.
    EXPECT_EQ(ErrorOf("local x = USERICONINF.div_x"), "invalid 'self' in accessing variable 'div_x'");
    EXPECT_EQ(ErrorOf("USERICONINF.div_y = 1"), "invalid 'self' in accessing variable 'div_y'");
}

TEST_F(Bindings, OverloadedNamesFallBackToTheEarlierRegistration) {
    // The argument picks the wrapper: 5 gives 5 * 10 = 50 from the int form, while 'abc' and 2
    // give 203 from the text form.
    EXPECT_EQ(Eval("probe_over(5)"), "50");
    EXPECT_EQ(Eval("probe_over('abc', 2)"), "203");
    // Both signatures fail: the earlier wrapper reports its own test.
    EXPECT_EQ(ErrorOf("probe_over({})"),
              "error in function 'probe_over'.\n     argument #1 is 'table'; 'number' expected.\n");
}

TEST_F(Bindings, ErrorsInsideTheHostAreReportedWithTheScriptError) {
    const std::string code = "function f() probe_two(1) end";
    // Defining f succeeds because its body does not run yet; the missing argument shows when the
    // host calls it.
    ASSERT_TRUE(Run(code));
    EXPECT_FALSE(host->CallFunction("f"));
    EXPECT_EQ(script_error_count, 1);
    // A substring search is used so that other text in the log around the message does not matter.
    EXPECT_NE(Log().find("script\\LuaScript : calling function<f> : SCRIPT RUNTIME ERROR : error in function "
                         "'probe_two'.\n     argument #2 is '[no object]'; 'number' expected.\n"),
              std::string::npos)
        << Log();
}

TEST_F(Bindings, ConstantsAreGlobalNumbers) {
    struct Case {
        const char* name;
        double value;
    };
    const Case cases[] = {
        {"FEAT_SIZE", 2147483647}, {"NONE_ID", 0},         {"TARGET_ID", -2},       {"PLAYER_ID", -1},
        {"QUESTID_SIZE", 2147483647}, {"QUEST_NONE", 0},   {"VOICEID_SIZE", 2147483647}, {"VOICE_NONE", 0},
        {"DUNRSL_SIZE", 2147483647}, {"DUNRSL_NONE", 0},   {"DUNRSL_ENCOUNT", 2},   {"DUNRSL_SAVELOAD", 10},
        {"MLUA_H", 1},             {"T_SIZE", 2147483647}, {"T_NONE", 0},           {"T_RLERP", 12},
        {"T_PI4", 26},             {"DIRID_SIZE", 2147483647}, {"DIR_NONE", -1},    {"DIR_NW", 7},
        {"DIR_W", 6},              {"DIR_L", 6},           {"EFFTEST_H", 1},        {"EFFRSL_DEBUG", 99},
        {"TAG_Map", -1},           {"TAG_Player", -10},    {"TAG_Camera", -20},
    };
    for (const Case& c : cases) {
        lua_getglobal(L(), c.name);
        // The type is tested first because lua_tonumber gives 0 for nil, which would let a missing
        // NONE_ID or T_NONE pass.
        ASSERT_EQ(lua_type(L(), -1), LUA_TNUMBER) << c.name;
        EXPECT_EQ(lua_tonumber(L(), -1), c.value) << c.name;
        lua_pop(L(), 1);
    }
    EXPECT_EQ(Eval("DIR_N == DIR_NORTH and DIR_N == DIR_U and DIR_E == DIR_EAST and DIR_E == DIR_R"), "true");
    ASSERT_TRUE(Run("DIR_N = 5"));  // a script's own view only
    EXPECT_EQ(Eval("DIR_N"), "5");
    // Opening the host again restores the constants, so the assigned 5 does not outlast it.
    ASSERT_TRUE(host->Open());
    EXPECT_EQ(Eval("DIR_N"), "0");
}

TEST_F(Bindings, QuietNaNAndNaN) {
    EXPECT_EQ(Eval("QuietNaN ~= QuietNaN"), "true");
    EXPECT_EQ(Eval("NaN() ~= NaN()"), "true");
    lua_getglobal(L(), "QuietNaN");
    double q = lua_tonumber(L(), -1);
    lua_pop(L(), 1);
    uint64_t bits;
    // Bits are compared because two NaNs never compare equal as doubles. The expected pattern is a
    // positive quiet NaN with only the top fraction bit set.
    std::memcpy(&bits, &q, sizeof bits);
    EXPECT_EQ(bits, 0x7FF8000000000000ull);
    EXPECT_EQ(Eval("type(NaN())"), "number");
}

TEST_F(Bindings, SettingsVersionAndWebSiteFunctions) {
    // The value is converted as an int: 7.9 is stored as 7, and -1 as 0xFFFFFFFF.
    ASSERT_TRUE(Run("_setregistry('Flag', 7.9)"));
    EXPECT_EQ(read_setting_dword("Main", "Flag"), 7u);
    EXPECT_EQ(Eval("_getregistry('Flag')"), "7");
    ASSERT_TRUE(Run("_setregistry('Flag', -1)"));
    // The section was read as "Main" above, so this also checks that the case of its name does not
    // matter.
    EXPECT_EQ(read_setting_dword("main", "Flag"), 0xFFFFFFFFu);
    EXPECT_EQ(Eval("_getregistry('Flag')"), "-1");  // the 32-bit value as an int
    // 1e12 clamps to the largest int; keeping the low 32 bits, as unsigned arguments do, would
    // give 0xD4A51000 instead.
    ASSERT_TRUE(Run("_setregistry('Big', 1e12)"));
    EXPECT_EQ(read_setting_dword("Main", "Big"), 0x7FFFFFFFu);
    EXPECT_EQ(Eval("_getregistry('Missing')"), "0");
    EXPECT_EQ(Eval("_GetVersion()"), std::to_string(get_script_version()));
    EXPECT_EQ(Eval("select('#', _setregistry('X', 1))"), "0");

    EXPECT_EQ(ErrorOf("_getregistry()"),
              "error in function '_getregistry'.\n     argument #1 is '[no object]'; 'string' expected.\n");
    EXPECT_EQ(ErrorOf("_setregistry('a', 'b')"),
              "error in function '_setregistry'.\n     argument #2 is 'string'; 'number' expected.\n");
    EXPECT_EQ(ErrorOf("_GetVersion(1)"),
              "error in function '_GetVersion'.\n     argument #1 is 'number'; '[no object]' expected.\n");

    // The log is emptied so that it can be compared whole: the first call must add nothing and the
    // second exactly one line, with neither raising a script error.
    ClearLog();
    ASSERT_TRUE(Run("_ShowWebSite(6, '')"));  // does nothing
    ASSERT_TRUE(Run("_ShowWebSite(0, 'file:///etc/passwd')"));  // refused
    EXPECT_EQ(Log(), "open_web_site: not a web address\n");
    EXPECT_EQ(ErrorOf("_ShowWebSite('x', 'y')"),
              "error in function '_ShowWebSite'.\n     argument #1 is 'string'; 'number' expected.\n");
}

TEST_F(Bindings, TextEncodersReturnCopiesOfTheirResults) {
    EXPECT_EQ(Eval("_UrlEncode('a b/c')"), "a%20b%2Fc");
    EXPECT_EQ(Eval("_EncodeBase64('abc', false)"), "YWJj");
    // The bytes FB EF BE split into four 6-bit groups of value 62, each '+' in Base64. With true
    // each '+' is escaped as %2b, in lower case, unlike the upper-case %2F of _UrlEncode.
    EXPECT_EQ(Eval("_EncodeBase64(string.char(251, 239, 190), true)"), "%2b%2b%2b%2b");
    // The second call does not change the first call's string.
    EXPECT_EQ(Eval("(function() local a = _UrlEncode('x y'); local b = _UrlEncode('z'); return a .. b end)()"),
              "x%20yz");
    EXPECT_EQ(ErrorOf("_UrlEncode()"),
              "error in function '_UrlEncode'.\n     argument #1 is '[no object]'; 'string' expected.\n");
}

TEST_F(Bindings, RegistrationStartsWithTheRuntimeAndKeepsItsOrder) {
    int count = 0;
    const script_binding::BindingUnit* units = script_binding::BindingUnits(&count);
    // Stops before units[0] is read if the list is empty.
    ASSERT_GT(count, 1);
    EXPECT_STREQ(units[0].name, "runtime and usertypes");
    for (int i = 0; i < count; ++i) EXPECT_NE(units[i].open, nullptr);
    // The usertypes exist from the start, with their const forms.
    for (const char* type : {"USERICONINF", "const USERICONINF", "ITEMSTOCK", "const ITEMSTOCK", "BOOL", "const BOOL"}) {
        // Pushes nil for an unknown type name, so the table check detects a missing usertype. Each
        // push is popped again, which the final stack check relies on.
        luaL_getmetatable(L(), type);
        EXPECT_TRUE(lua_istable(L(), -1)) << type;
        lua_pop(L(), 1);
    }
    EXPECT_EQ(lua_gettop(L()), 0);
}

}  // namespace
