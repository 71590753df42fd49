/*
 * Checks the bridge that lets Lua scripts hold and call C++ objects owned by a shared_ptr: method
 * calls, their results and error texts, lifetime, and calls from C++ into script functions. Two
 * probe classes register methods through lua_method, and the fixture pushes instances into globals
 * of a fresh Lua state. Script chunks then call the methods, and the fixture turns a failure into
 * a string the tests compare. An object must have a shared_ptr owner before it is pushed.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <memory>
#include <stdexcept>
#include <string>

#include "battle/data/script_object.h"

namespace battletest {

// Two framework object classes with a few script methods each.
class probe_unit_t : public ronsel::lua::full_userdata_t {
public:
    int level = 1;
    void register_methods(lua_State* L, int index) override;
};

class probe_party_t : public ronsel::lua::full_userdata_t {
public:
    int units = 3;
    void register_methods(lua_State* L, int index) override;
    // Argument 1 is the first value after the object, which is off the stack by the time the
    // method runs. What remains on the stack becomes the results, so the arguments are cleared
    // before the push.
    void count(lua_State* L) {
        int add = int(luaL_optinteger(L, 1, 0));
        lua_settop(L, 0);
        lua_pushinteger(L, units + add);
    }
};

void get_level(probe_unit_t& u, lua_State* L) {
    lua_settop(L, 0);
    lua_pushinteger(L, u.level);
}

void set_level(probe_unit_t& u, lua_State* L) {
    // Reads the argument before touching the object: a bad value raises a Lua error here and
    // leaves level as it was.
    int level = int(luaL_checkinteger(L, 1));
    lua_settop(L, 0);
    u.level = level;
}

void fail(probe_unit_t& u, lua_State* L) {
    // The text holds printf conversions on purpose: the test expects them unchanged, so the
    // message must travel as data and not as a format.
    if (lua_toboolean(L, 1)) throw std::runtime_error("level out of range: %s %d");
    // An int has no what(), so the script sees just "exception." with no detail after it.
    throw 42;
}

void name(probe_party_t&, lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "party");
    lua_pushboolean(L, 1);
}

// Hands out a unit that nothing owns.
void loose_unit(probe_party_t&, lua_State* L) {
    lua_settop(L, 0);
    probe_unit_t loose;
    // push needs an existing shared_ptr owner. This local has none, so the call throws
    // std::bad_weak_ptr.
    loose.push(L);
}

// The new closure is on top of the stack when lua_setfield resolves index, so index must be
// absolute: -1 would name the closure instead of the table.
void probe_unit_t::register_methods(lua_State* L, int index) {
    lua_pushcclosure(L, &ronsel::lua::lua_method<probe_unit_t, get_level>, 0);
    lua_setfield(L, index, "get_level");
    lua_pushcclosure(L, &ronsel::lua::lua_method<probe_unit_t, set_level>, 0);
    lua_setfield(L, index, "set_level");
    lua_pushcclosure(L, &ronsel::lua::lua_method<probe_unit_t, fail>, 0);
    lua_setfield(L, index, "fail");
}

void probe_party_t::register_methods(lua_State* L, int index) {
    lua_pushcclosure(L, &ronsel::lua::lua_method<probe_party_t, name>, 0);
    lua_setfield(L, index, "name");
    // call_member adapts a member function to the (object, state) form that lua_method takes for
    // the free functions.
    lua_pushcclosure(
        L, &ronsel::lua::lua_method<probe_party_t, ronsel::lua::call_member<probe_party_t, &probe_party_t::count>>, 0);
    lua_setfield(L, index, "count");
    lua_pushcclosure(L, &ronsel::lua::lua_method<probe_party_t, loose_unit>, 0);
    lua_setfield(L, index, "loose_unit");
    // The unit's method, reachable from the party object for the mismatch test.
    lua_pushcclosure(L, &ronsel::lua::lua_method<probe_unit_t, get_level>, 0);
    lua_setfield(L, index, "get_level");
}

}  // namespace battletest

namespace {

using battletest::probe_party_t;
using battletest::probe_unit_t;

class ScriptObjects : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        // The chunks rely on the standard libraries for assert, select, pcall and io.stdout.
        luaL_openlibs(L);
    }
    void TearDown() override {
        if (L) lua_close(L);
    }
    void SetGlobal(const char* name, const std::shared_ptr<ronsel::lua::full_userdata_t>& object) {
        object->push(L);
        // Pops the pushed value, so the stack is as deep as before.
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    // Runs a chunk; "" on success, else the error text.
    std::string Run(const std::string& code) {
        int top = lua_gettop(L);
        std::string error;
        // A failed load and a failed call both leave their message on top. The copy into error
        // must come before lua_settop drops that value.
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) error = lua_tostring(L, -1);
        lua_settop(L, top);
        return error;
    }
    // The error message of a chunk that must fail, without the position prefix.
    std::string Error(const std::string& code) {
        std::string e = Run(code);
        // Cuts at the first ": " alone, so [string "..."]:1: goes and later colons in the message
        // stay.
        size_t colon = e.find(": ");
        return colon == std::string::npos ? e : e.substr(colon + 2);
    }
    // A full cycle also runs the finalizers of unreachable userdata, which is what releases their
    // hold on the objects.
    void Collect() { lua_gc(L, LUA_GCCOLLECT, 0); }
    lua_State* L = nullptr;
};

TEST_F(ScriptObjects, PushingAnUnownedObjectIsAScriptError) {
    SetGlobal("p", std::make_shared<probe_party_t>());
    // The text of bad_weak_ptr differs between standard libraries, so it is asked for and not
    // spelled out.
    EXPECT_EQ(Error("local u = p:loose_unit()"), "exception. " + std::string(std::bad_weak_ptr().what()));
}

TEST_F(ScriptObjects, EachPushIsANewValueThatKeepsTheObjectAlive) {
    auto unit = std::make_shared<probe_unit_t>();
    std::weak_ptr<probe_unit_t> watch = unit;
    SetGlobal("a", unit);
    SetGlobal("b", unit);
    // a and b are different Lua values over one object, so the level set through b shows through
    // a.
    EXPECT_EQ(Run("assert(a ~= b); assert(a:get_level() == 1); b:set_level(7); assert(a:get_level() == 7)"), "");
    EXPECT_EQ(unit->level, 7);
    // From here the two script values are the sole owners, which makes watch a test of the
    // userdata alone.
    unit.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(Run("a = nil"), "");
    Collect();
    EXPECT_FALSE(watch.expired());  // b still holds it
    EXPECT_EQ(Run("b = nil"), "");
    Collect();
    EXPECT_TRUE(watch.expired());
}

TEST_F(ScriptObjects, MethodsReturnExactlyWhatTheyPush) {
    SetGlobal("u", std::make_shared<probe_unit_t>());
    SetGlobal("p", std::make_shared<probe_party_t>());
    // The surplus 'extra' must not come back as a result; select('#') counts even nil results.
    EXPECT_EQ(Run("assert(select('#', u:set_level(3, 'extra')) == 0)"), "");
    EXPECT_EQ(Run("assert(select('#', u:get_level()) == 1)"), "");
    EXPECT_EQ(Run("local n, b = p:name(); assert(n == 'party' and b == true)"), "");
    EXPECT_EQ(Run("assert(p:count() == 3 and p:count(2) == 5)"), "");
}

TEST_F(ScriptObjects, ObjectErrorsAndExceptionsBecomeScriptErrors) {
    SetGlobal("u", std::make_shared<probe_unit_t>());
    SetGlobal("p", std::make_shared<probe_party_t>());
    // The messages are matched letter for letter, odd spelling included. A missing object, a
    // non-object and an object of another class give three different texts; io.stdout stands for
    // userdata that the bridge did not create.
    struct {
        const char* code;
        const char* message;
    } cases[] = {
        {"u.get_level()", "no obejct. no augument."},
        {"u.get_level(5)", "no obejct. no shared_ptr"},
        {"u.get_level({})", "no obejct. no shared_ptr"},
        {"u.get_level(io.stdout)", "no obejct. no shared_ptr"},
        {"p:get_level()",
         "no obejct. type mismatch. class battletest::probe_unit_t != class battletest::probe_party_t"},
        {"u:fail(true)", "exception. level out of range: %s %d"},
        {"u:fail(false)", "exception."},
    };
    for (const auto& c : cases) EXPECT_EQ(Error(c.code), c.message) << c.code;
}

TEST_F(ScriptObjects, ArgumentErrorsCountFromTheFirstArgumentAfterTheObject) {
    SetGlobal("u", std::make_shared<probe_unit_t>());
    // With the object removed, 'x' is argument 1. Lua takes one off for a call with ':', arrives
    // at 0 and so blames self.
    EXPECT_EQ(Error("u:set_level('x')"), "calling 'set_level' on bad self (number expected, got string)");
}

TEST_F(ScriptObjects, AnArgumentErrorLeavesNoOwnerBehind) {
    auto unit = std::make_shared<probe_unit_t>();
    std::weak_ptr<probe_unit_t> watch = unit;
    SetGlobal("u", unit);
    SetGlobal("v", std::make_shared<probe_unit_t>());
    unit.reset();
    // The error leaves set_level before its normal end, and the inner pcall lets the chunk go on
    // to clear the global.
    EXPECT_EQ(Run("assert(not pcall(u.set_level, u, 'x')); u = nil"), "");
    // The next method call at the same depth takes over the pin slot.
    EXPECT_EQ(Run("assert(pcall(v.get_level, v))"), "");
    Collect();
    EXPECT_TRUE(watch.expired());
}

TEST_F(ScriptObjects, InvokeGlobalCallsTheEventWithTheObject) {
    auto unit = std::make_shared<probe_unit_t>();
    unit->level = 12;
    EXPECT_EQ(Run("function on_initialize_unit(u) return u:get_level() + 1, 'done' end\n"
                  "function on_nil(x) return x == nil end"),
              "");
    int base = lua_gettop(L);
    ronsel::lua::pcall_result_t r = ronsel::lua::invoke_global(L, "on_initialize_unit", unit);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.base, base);
    ASSERT_EQ(r.results, 2);
    // Results stay on the stack above base: 12 + 1 at base + 1, 'done' at base + 2. The caller
    // must cut the stack back to r.base.
    EXPECT_EQ(lua_tointeger(L, base + 1), 13);
    EXPECT_EQ(r.error_text(), "");
    lua_settop(L, r.base);

    // A null object reaches the script as nil.
    r = ronsel::lua::invoke_global(L, "on_nil", nullptr);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(lua_toboolean(L, r.base + 1));
    lua_settop(L, r.base);

    r = ronsel::lua::invoke_global(L, "on_missing", unit);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error_text(), "the script function on_missing is not defined (attempt to call a nil value)");
    // On failure the message is the single result, so the stack needs the same cleanup.
    EXPECT_EQ(r.results, 1);
    lua_settop(L, r.base);

    r = ronsel::lua::invoke_global(L, nullptr, unit);
    EXPECT_FALSE(r.ok);
    lua_settop(L, r.base);
    EXPECT_EQ(lua_gettop(L), base);

    // A null state is reported as a failed call.
    EXPECT_FALSE(ronsel::lua::invoke_global(nullptr, "on_nil", unit).ok);
}

}  // namespace
