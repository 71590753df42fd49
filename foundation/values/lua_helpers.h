// The framework's helpers for the embedded Lua 5.1 interpreter: protected
// calls, framework objects as full userdata, a bind-once guard, a ring of
// strings kept alive for scripts, and the value printer.
#pragma once
#include <lua.hpp>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace ronsel::lua {

struct pcall_result_t {
    lua_State* L = nullptr;
    int base = 0;
    int results = 0;
    bool ok = false;

    // Empty on success; else the error value's text ("error" when there is none).
    std::string error_text() const;
};

// Construct with the state (base = current top), push the function and its
// arguments, then call. Dropped without a call, it cuts the stack back.
// Where protected calls find their message handler (passed to lua_pcall so
// that the error gets the script call stack): the wiring installs the script
// host's at start-up. Without one, or when it answers null, calls run without
// a handler.
using message_handler_source_t = lua_CFunction (*)();
void set_message_handler_source(message_handler_source_t source);

class call_t {
public:
    explicit call_t(lua_State* L);
    virtual ~call_t();
    call_t(const call_t&) = delete;
    call_t& operator=(const call_t&) = delete;

    // With allow_missing, a nil function is no error: ok with 0 results.
    virtual pcall_result_t call(bool allow_missing);
    virtual pcall_result_t pcall();

    lua_State* state() const noexcept { return L_; }
    int base() const noexcept { return base_; }

private:
    lua_State* L_;
    int base_;
};

// A framework object that travels into scripts as a full userdata holding a
// shared owner. The metatable (named by the run-time class name) is its own
// __index and holds the class's methods, registered once per class and state.
class full_userdata_t : public std::enable_shared_from_this<full_userdata_t> {
public:
    virtual ~full_userdata_t() = default;
    // Registers the class's script methods into the table at index.
    virtual void register_methods(lua_State* L, int index) = 0;

    // Pushes the object; throws std::bad_weak_ptr when it has no shared owner.
    void push(lua_State* L);
};

// The "__gc" function: drops the shared owner of the userdata at index 1.
int release_userdata(lua_State* L);

// Argument 1 as a framework object, removed from the stack. Raises
// "no obejct. no augument." without arguments and "no obejct. no shared_ptr"
// when argument 1 is no framework userdata.
std::shared_ptr<full_userdata_t> take_self(lua_State* L);

// Runs binder once per state for the registry key.
void bind_once(lua_State* L, const char* key, const std::function<void(lua_State*, const char*)>& binder);

}  // namespace ronsel::lua

// A zero-terminated copy that stays valid until 32 more calls have been made.
const char* keep_c_string(const std::string& text);

// The Lua value at a stack index, for printing: {expansion flags, index, state}.
// Flag bit 0 expands a table; bit 1 also expands the tables inside it (at
// most 16 levels). A table not expanded prints as "table".
struct lua_value_ref {
    int flags = 0;
    int index = 0;
    lua_State* L = nullptr;
};
std::ostream& print_lua_value(std::ostream& out, const lua_value_ref& ref);
