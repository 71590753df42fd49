/*
 * Wraps the Lua 5.1 C API for calling scripts from C++ and for handing C++ objects to them. A
 * call_t notes the stack top, its user pushes a function and arguments above that, and the
 * protected call leaves results or an error value from base + 1 upward for pcall_result_t to read.
 * Objects travel as userdata holding a shared_ptr, recognised later by the address of
 * release_userdata in their metatable's __gc field. The value printer at the end also turns error
 * values that are not strings into text.
 */
#include "foundation/values/lua_helpers.h"

#include <array>
#include <atomic>
#include <mutex>
#include <new>
#include <sstream>
#include <typeinfo>

namespace ronsel::lua {

namespace {
std::atomic<message_handler_source_t> g_message_handler_source{nullptr};
}  // namespace

void set_message_handler_source(message_handler_source_t source) { g_message_handler_source.store(source); }

std::string pcall_result_t::error_text() const {
    if (ok) return {};
    if (results <= 0 || !L) return "error";
    int index = base + 1;
    // Only real strings are read here: lua_tolstring would turn a number into a string in its
    // stack slot. Other values go through the printer.
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        return std::string(s, n);
    }
    std::ostringstream os;
    print_lua_value(os, lua_value_ref{1, index, L});
    std::string text = os.str();
    return text.empty() ? "error" : text;
}

call_t::call_t(lua_State* L) : L_(L), base_(L ? lua_gettop(L) : -1) {}

// A finished call has set base_ to -1, so its results outlive this object on the stack and the
// caller must pop them.
call_t::~call_t() {
    if (L_ && base_ >= 0 && lua_gettop(L_) > base_) lua_settop(L_, base_);
}

pcall_result_t call_t::pcall() {
    pcall_result_t r;
    r.L = L_;
    r.base = base_;
    if (!L_ || base_ < 0) return r;
    int top = lua_gettop(L_);
    if (base_ >= top) {
        lua_pushnil(L_);  // nothing to call: the interpreter reports the error
        top = lua_gettop(L_);
    }
    // With base 2, the function at 3 and arguments at 4 and 5, top is 5 and nargs is 2. It is
    // taken before the handler goes in, which would add one.
    int nargs = top - base_ - 1;
    int handler = 0;
    message_handler_source_t source = g_message_handler_source.load();
    if (lua_CFunction h = source ? source() : nullptr) {
        lua_pushcfunction(L_, h);
        // lua_pcall pops the function and arguments, so the handler must sit below them; removing
        // it afterwards moves the first result back to base + 1.
        lua_insert(L_, base_ + 1);
        handler = base_ + 1;
    }
    int status = lua_pcall(L_, nargs, LUA_MULTRET, handler);
    if (handler) lua_remove(L_, handler);
    r.results = lua_gettop(L_) - base_;
    r.ok = status == 0;
    base_ = -1;
    return r;
}

pcall_result_t call_t::call(bool allow_missing) {
    if (L_ && base_ >= 0 && allow_missing && lua_isnil(L_, base_ + 1)) {
        lua_settop(L_, base_);
        pcall_result_t r{L_, base_, 0, true};
        base_ = -1;
        return r;
    }
    return pcall();
}

namespace {

using owner_t = std::shared_ptr<full_userdata_t>;

// A framework userdata is one whose metatable carries our release function.
owner_t* framework_userdata(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA) return nullptr;
    if (lua_objlen(L, index) != sizeof(owner_t)) return nullptr;
    if (!lua_getmetatable(L, index)) return nullptr;
    lua_getfield(L, -1, "__gc");
    bool ours = lua_tocfunction(L, -1) == &release_userdata;
    lua_pop(L, 2);
    return ours ? static_cast<owner_t*>(lua_touserdata(L, index)) : nullptr;
}

}  // namespace

void full_userdata_t::push(lua_State* L) {
    // An object nobody owns cannot travel into a script: this throws std::bad_weak_ptr.
    owner_t self = shared_from_this();
    void* block = lua_newuserdata(L, sizeof(owner_t));
    if (!block) {
        lua_pushnil(L);
        return;
    }
    // Lua frees the block without running C++ destructors, so the reference stored here is given
    // up by the __gc function.
    new (block) owner_t(std::move(self));
    // The metatable is named by the object's run-time class name.
    if (luaL_newmetatable(L, typeid(*this).name())) {
        lua_pushvalue(L, -1);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &release_userdata);
        lua_setfield(L, -2, "__gc");
        register_methods(L, lua_gettop(L));
    }
    lua_setmetatable(L, -2);
}

int release_userdata(lua_State* L) {
    if (lua_gettop(L) >= 1) {
        // reset leaves an empty owner in the block, so a second run drops nothing and take_self
        // refuses the userdata.
        if (owner_t* owner = framework_userdata(L, 1)) owner->reset();
    }
    lua_settop(L, 0);
    return 0;
}

std::shared_ptr<full_userdata_t> take_self(lua_State* L) {
    // luaL_error leaves by a long jump: no object with a destructor may be
    // alive in this frame when it is raised.
    if (lua_gettop(L) < 1) {
        luaL_error(L, "no obejct. no augument.");
        return nullptr;
    }
    owner_t* owner = framework_userdata(L, 1);
    if (!owner || !*owner) {
        luaL_error(L, "no obejct. no shared_ptr");
        return nullptr;
    }
    owner_t copy = *owner;
    // The method's own arguments now start at index 1, and the copy keeps the object alive even if
    // the userdata is collected.
    lua_remove(L, 1);
    return copy;
}

void bind_once(lua_State* L, const char* key, const std::function<void(lua_State*, const char*)>& binder) {
    if (!L) return;
    void* marker = reinterpret_cast<void*>(&bind_once);
    int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    bool bound = lua_type(L, -1) == LUA_TLIGHTUSERDATA && lua_touserdata(L, -1) == marker;
    lua_settop(L, top);
    if (!bound) {
        // The mark is set before binder runs, so a nested bind_once for the same key returns
        // without binding again.
        lua_pushlightuserdata(L, marker);
        lua_setfield(L, LUA_REGISTRYINDEX, key);
        lua_settop(L, top);
        binder(L, key);
    }
    lua_settop(L, top);
}

}  // namespace ronsel::lua

const char* keep_c_string(const std::string& text) {
    static const char kEmpty[] = "";
    if (text.empty()) return kEmpty;
    static std::mutex lock;
    static std::array<std::string, 32> slots;
    static size_t next = 0;
    std::lock_guard<std::mutex> g(lock);
    // After slot 31 next is 32, which wraps to slot 0 and overwrites the oldest text.
    size_t slot = next >= 32 ? 0 : next;
    next = slot + 1;
    slots[slot] = text;
    return slots[slot].c_str();
}

namespace {

// expand governs this table, nested the ones inside it. With expand alone, {10, 20, x={}} prints
// as {10,20,"x"=table}.
void print_value(std::ostream& out, lua_State* L, int index, bool expand, bool nested, int depth) {
    switch (lua_type(L, index)) {
        case LUA_TNIL: out << "nil"; return;
        case LUA_TBOOLEAN: out << (lua_toboolean(L, index) ? "true" : "false"); return;
        case LUA_TNUMBER: out << lua_tonumber(L, index); return;
        case LUA_TSTRING: {
            size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            if (s) out << '"' << std::string(s, n) << '"';
            else out << "(NULL)";
            return;
        }
        case LUA_TTABLE: {
            if (!expand || depth >= 16 || !lua_checkstack(L, 4)) {
                out << "table";
                return;
            }
            int top = lua_gettop(L);
            // Pushes below would shift a relative index, so it becomes absolute: with top 5, -1
            // becomes 5. Pseudo-indices stay as they are.
            int t = index < 0 && index > LUA_REGISTRYINDEX ? top + index + 1 : index;
            out << '{';
            bool first = true;
            size_t n = lua_objlen(L, t);
            for (size_t i = 1; i <= n; ++i) {
                lua_rawgeti(L, t, int(i));
                if (!first) out << ',';
                first = false;
                print_value(out, L, lua_gettop(L), nested, nested, depth + 1);
                lua_pop(L, 1);
            }
            lua_pushnil(L);
            while (lua_next(L, t) != 0) {
                int k = lua_gettop(L) - 1;
                bool in_array = false;
                if (lua_type(L, k) == LUA_TNUMBER) {
                    lua_Number d = lua_tonumber(L, k);
                    // Skips keys the loop above has printed: with n = 3, key 2 is skipped while
                    // 2.5 and 4 are printed. The range tests come first so that the cast to size_t
                    // is defined.
                    in_array = d >= 1 && d <= lua_Number(n) && d == lua_Number(size_t(d));
                }
                if (!in_array) {
                    if (!first) out << ',';
                    first = false;
                    // Keys are printed from a copy, so that lua_next keeps its key.
                    lua_pushvalue(L, k);
                    print_value(out, L, lua_gettop(L), false, false, depth + 1);
                    lua_pop(L, 1);
                    out << '=';
                    print_value(out, L, lua_gettop(L), nested, nested, depth + 1);
                }
                lua_pop(L, 1);
            }
            out << '}';
            lua_settop(L, top);
            return;
        }
        default: out << lua_typename(L, lua_type(L, index)); return;
    }
}

}  // namespace

std::ostream& print_lua_value(std::ostream& out, const lua_value_ref& ref) {
    if (!ref.L) return out;
    print_value(out, ref.L, ref.index, (ref.flags & 1) != 0, (ref.flags & 2) != 0, 0);
    return out;
}
