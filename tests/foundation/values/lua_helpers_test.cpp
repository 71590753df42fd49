/*
 * Checks the helpers between C++ and a Lua state: guarded calls, C++ objects as userdata, one-time
 * bindings and the printing of values. A call test makes a call object, pushes the function and
 * its arguments, runs it, reads what lies above the returned base and cuts the stack back to that
 * base. Many checks look at the stack height, because a value left behind would shift the indexes
 * of later code. A fixture test gets a fresh state, so its globals reach no other test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "foundation/values/lua_helpers.h"

namespace {

using namespace ronsel::lua;

class LuaHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }
    lua_State* L = nullptr;
};

TEST_F(LuaHelpers, CallOfAMissingGlobal) {
    lua_pushinteger(L, 99);  // something below the base stays
    {
        call_t c(L);
        lua_getglobal(L, "no_such_function");
        lua_pushinteger(L, 1);
        // With true, a missing function counts as success without results. The nil and its
        // argument are removed, the 99 below stays, and base reads -1 once the call is used up.
        pcall_result_t r = c.call(true);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.results, 0);
        EXPECT_EQ(lua_gettop(L), 1);
        EXPECT_EQ(c.base(), -1);
    }
    {
        call_t c(L);
        lua_getglobal(L, "no_such_function");
        pcall_result_t r = c.pcall();
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error_text().find("attempt to call"), std::string::npos) << r.error_text();
        lua_settop(L, r.base);
    }
    {
        call_t c(L);  // nothing pushed at all
        pcall_result_t r = c.pcall();
        EXPECT_FALSE(r.ok);
        lua_settop(L, r.base);
    }
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LuaHelpers, ResultsAndErrorTexts) {
    // Level 0 in fail_text keeps Lua from putting a position before the message. The doubled
    // backslash leaves the zero escape to Lua, so the text has 9 bytes with a zero inside.
    run("function two(a) return a, a * 2 end "
        "function fail_table() error({1, 'x', k = true}) end "
        "function fail_nil() error(nil) end "
        "function fail_text() error('bad\\0thing', 0) end");
    {
        call_t c(L);
        lua_getglobal(L, "two");
        lua_pushinteger(L, 21);
        pcall_result_t r = c.call(false);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.results, 2);
        // Results start just above base: base + 1 holds 21, base + 2 holds 42.
        EXPECT_EQ(lua_tointeger(L, r.base + 2), 42);
        EXPECT_EQ(r.error_text(), "");
        lua_settop(L, r.base);
    }
    struct Case {
        const char* fn;
        std::string want;
    } cases[] = {{"fail_table", "{1,\"x\",\"k\"=true}"}, {"fail_nil", "nil"}, {"fail_text", std::string("bad\0thing", 9)}};
    for (const Case& c : cases) {
        call_t call(L);
        lua_getglobal(L, c.fn);
        pcall_result_t r = call.pcall();
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error_text(), c.want) << c.fn;
        lua_settop(L, r.base);
    }
    pcall_result_t none{L, 0, 0, false};
    EXPECT_EQ(none.error_text(), "error");
}

TEST_F(LuaHelpers, DroppedCallCutsTheStackBack) {
    {
        // Nothing is called here, so the destructor has to remove both integers.
        call_t c(L);
        lua_pushinteger(L, 1);
        lua_pushinteger(L, 2);
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

struct Thing : full_userdata_t {
    static int registrations;
    int value = 7;
    void register_methods(lua_State* L, int index) override {
        ++registrations;
        lua_pushcfunction(L, [](lua_State* L) -> int {
            auto self = take_self(L);
            lua_pushinteger(L, static_cast<Thing*>(self.get())->value);
            return 1;
        });
        // The function just pushed is now on top, so index has to be absolute; -1 would name the
        // function itself.
        lua_setfield(L, index, "get");
    }
};
int Thing::registrations = 0;

TEST_F(LuaHelpers, FrameworkObjectsAsUserdata) {
    Thing::registrations = 0;
    auto a = std::make_shared<Thing>();
    auto b = std::make_shared<Thing>();
    b->value = 9;
    a->push(L);
    lua_setglobal(L, "a");
    b->push(L);
    lua_setglobal(L, "b");
    EXPECT_EQ(Thing::registrations, 1);  // one metatable per class and state
    // One owner is the local pointer, the other is the userdata.
    EXPECT_EQ(a.use_count(), 2);
    run("ra = a:get() rb = b:get()");
    lua_getglobal(L, "ra");
    lua_getglobal(L, "rb");
    EXPECT_EQ(lua_tointeger(L, -2), 7);
    EXPECT_EQ(lua_tointeger(L, -1), 9);
    lua_settop(L, 0);

    // Refusals: no argument, a table, a light userdata, a foreign userdata.
    const char* calls[] = {"return a.get()", "return a.get({})", "return a.get(print)", "return a.get(io.stdout)"};
    const char* wants[] = {"no obejct. no augument.", "no obejct. no shared_ptr", "no obejct. no shared_ptr",
                           "no obejct. no shared_ptr"};
    // The dot passes no self, so the written argument alone decides the refusal. The wanted texts
    // must match letter for letter, spelling included.
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(luaL_dostring(L, calls[i]), 0);
        EXPECT_NE(std::string(lua_tostring(L, -1)).find(wants[i]), std::string::npos) << lua_tostring(L, -1);
        lua_settop(L, 0);
    }
    lua_pushlightuserdata(L, a.get());
    lua_setglobal(L, "light");
    ASSERT_NE(luaL_dostring(L, "return a.get(light)"), 0);
    lua_settop(L, 0);

    // The globals were Lua's last references. A full collection finalizes both userdata, which
    // gives up their shared ownership.
    run("a = nil b = nil collectgarbage('collect')");
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_EQ(b.use_count(), 1);

    // An object without a shared owner is refused and pushes nothing.
    Thing loose;
    EXPECT_THROW(loose.push(L), std::bad_weak_ptr);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaHelpers, BindOnceRunsOncePerState) {
    int runs = 0;
    auto binder = [&](lua_State*, const char* key) {
        ++runs;
        EXPECT_STREQ(key, "_ronsel::bind_to_global_for_lua");
    };
    bind_once(L, "_ronsel::bind_to_global_for_lua", binder);
    bind_once(L, "_ronsel::bind_to_global_for_lua", binder);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(lua_gettop(L), 0);
    lua_State* other = luaL_newstate();
    bind_once(other, "_ronsel::bind_to_global_for_lua", binder);
    EXPECT_EQ(runs, 2);
    lua_close(other);
    // A null state must not reach the binder, whose key check would fail on "k". An empty binder
    // under a new key does get called, and throws.
    bind_once(nullptr, "k", binder);
    EXPECT_THROW(bind_once(L, "another", nullptr), std::bad_function_call);
}

TEST(KeepCString, RingOf32Slots) {
    const char* first = keep_c_string("first");
    EXPECT_STREQ(first, "first");
    // Any 32 calls in a row use different slots, so the ring's starting position does not matter.
    for (int i = 0; i < 31; ++i) keep_c_string("fill" + std::to_string(i));
    EXPECT_STREQ(first, "first");  // 32 calls in all so far
    keep_c_string("thirty-third");   // the ring wraps
    std::string seen = first;
    // The slot of "first" was reused by one of the later calls.
    EXPECT_NE(seen, "first");
    EXPECT_STREQ(keep_c_string(""), "");
}

TEST_F(LuaHelpers, PrintLuaValue) {
    run("t = {10, 'x', name = 'n', sub = {1}}");
    // Flags 0 only names a table, 1 opens the outer one, and 3 opens the one inside it too. Quotes
    // within a text are printed unescaped.
    struct Case {
        const char* expr;
        int flags;
        std::string want;
    } cases[] = {{"return nil", 1, "nil"},      {"return true", 1, "true"},    {"return 1.5", 1, "1.5"},
                 {"return 'a\"b'", 1, "\"a\"b\""}, {"return {}", 1, "{}"},       {"return {1,2}", 0, "table"},
                 {"return {{1}}", 1, "{table}"}, {"return {{1}}", 3, "{{1}}"}};
    for (const Case& c : cases) {
        ASSERT_EQ(luaL_dostring(L, c.expr), 0);
        std::ostringstream os;
        print_lua_value(os, lua_value_ref{c.flags, -1, L});
        EXPECT_EQ(os.str(), c.want) << c.expr;
        EXPECT_EQ(lua_gettop(L), 1);
        lua_settop(L, 0);
    }
    lua_getglobal(L, "t");
    // Lua gives named keys no fixed order, so only the array part is checked as a prefix; the
    // named members are searched for anywhere.
    std::ostringstream os;
    print_lua_value(os, lua_value_ref{1, 1, L});
    // The array part first, then the other members (in table order).
    EXPECT_EQ(os.str().rfind("{10,\"x\",", 0), 0u) << os.str();
    EXPECT_NE(os.str().find("\"name\"=\"n\""), std::string::npos);
    EXPECT_NE(os.str().find("\"sub\"=table"), std::string::npos);
}

}  // namespace
