#include "script/lua_script.h"

#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>
#include <string>
#include <set>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/values/lua_helpers.h"
#include "platform/win32/files.h"
#include "platform/win32/real/native_path.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "script/bindings/registration.h"
#include "script/host_libraries.h"
#include "script/library_guards.h"
#include "script/lua_call_stack.h"
#include "script/metatable_views.h"

int32_t script_error_count = 0;

namespace {

constexpr const char* kSource = "script\\LuaScript";
LuaScript* g_host = nullptr;

// The path of a script name (path key 12: "script\%s" with ".scb").
std::string ScriptPath(const std::string& name) {
    // A name is a C string to the file layer: one with a NUL byte would be
    // cut there and name another script.
    if (name.find('\0') != std::string::npos) {
        log_printf("error: a script name with a NUL byte is refused. %s", name.c_str());
        return "";
    }
    const char* path = make_path(12, name.c_str());
    return path ? path : "";
}

// Lua's text of a number ("%.14g"), as tostring gives it.
std::string NumberText(double n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, LUA_NUMBER_FMT, n);
    return buf;
}

bool EqualsIgnoringAsciiCase(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return false;
    }
    return true;
}

// The message handler of a script's xpcall: past the instruction budget it
// fails at once (the error stays as it is) instead of running the script's
// handler, which would run inside the count hook, uncounted.
int GuardedMessageHandler(lua_State* L) {
    LuaScript* host = LuaScript::Instance();
    if (host && host->BudgetSpent()) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

// xpcall(f, handler) with the handler guarded as above.
int GuardedXpcall(lua_State* L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushcclosure(L, GuardedMessageHandler, 1);  // [f, guard]
    lua_insert(L, 1);                               // [guard, f]
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
}

// Before the close, every metatable the registry holds gets its "__gc"
// (other than one already wrapped) as a finalizer closure: lua_close then runs
// it in a thread that meets the budget, whichever way a script wrote it.
int GuardFinalizersForClose(lua_State* L) {
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_istable(L, -1)) {
            lua_pushliteral(L, "__gc");
            lua_rawget(L, -2);
            // The bindings' release of their objects runs no script code and
            // knows its objects by that very function being their "__gc".
            if (!lua_isnil(L, -1) && lua_tocfunction(L, -1) != RunScriptFinalizer &&
                lua_tocfunction(L, -1) != ronsel::lua::release_userdata) {
                WrapScriptFinalizer(L);
                lua_pushliteral(L, "__gc");
                lua_insert(L, -2);
                lua_rawset(L, -3);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    return 0;
}

void (*g_quit_request)() = nullptr;

// os.exit(...): the game ends through its normal shut-down (settings saved,
// the crash marker cleared), never on the spot.
int RequestQuit(lua_State*) {
    if (g_quit_request) {
        log_printf("%s : os.exit : the game ends through its normal shut-down", kSource);
        g_quit_request();
    } else {
        log_printf("%s : os.exit : ignored (no shut-down to ask for)", kSource);
    }
    return 0;
}

// Lua and C modules are searched for in the program (game) folder only,
// never in the folder the game happened to be started from.
void SetModuleSearchPath(lua_State* L) {
    std::string native;
    if (!win::backend::NativePath(program_folder_path(), &native) || native.empty()) native = "/nonexistent";
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_pushstring(L, (native + "/?.so").c_str());
        lua_setfield(L, -2, "cpath");
        lua_pushstring(L, (native + "/?.lua").c_str());
        lua_setfield(L, -2, "path");
    }
    lua_pop(L, 1);
}

// The names of the global table's C functions.
std::set<std::string> GlobalCFunctions(lua_State* L) {
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    return names;
}

// An engine function called from a script: the call costs the host call
// under way kEngineCallInstructions of its instruction budget and looks at
// its clock first, so that a script calling engine functions without end
// stops as one running Lua alone does, not at the wall-clock limit.
int ChargedEngineFunction(lua_State* L) {
    LuaScript::ChargeLibraryWork(L, LuaScript::kEngineCallInstructions);
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

// Every global C function of the script interface (those not in `before`;
// a function with upvalues of its own is left as it is) is charged so.
void ChargeEngineFunctions(lua_State* L, const std::set<std::string>& before) {
    std::vector<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        bool upvalues = false;
        if (lua_iscfunction(L, -1) && lua_getupvalue(L, -1, 1)) {
            upvalues = true;
            lua_pop(L, 1);
        }
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1) && !upvalues && !before.count(lua_tostring(L, -2)))
            names.push_back(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    for (const std::string& name : names) {
        lua_pushstring(L, name.c_str());
        lua_rawget(L, LUA_GLOBALSINDEX);
        lua_pushcclosure(L, ChargedEngineFunction, 1);
        lua_pushstring(L, name.c_str());
        lua_insert(L, -2);
        lua_rawset(L, LUA_GLOBALSINDEX);
    }
}

// Opens the libraries and the script interface inside a protected call, so a
// memory error while opening is reported instead of ending the process.
int OpenLibraries(lua_State* L) {
    luaL_openlibs(L);
    lua_register(L, "xpcall", GuardedXpcall);
    lua_getglobal(L, "os");
    lua_pushcfunction(L, RequestQuit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
    SetModuleSearchPath(L);
    script_host::GuardScriptLibraries(L);
    lua_register(L, "print", LuaPrint);
    lua_atpanic(L, LuaPrint);
    RegisterBit32(L);
    lua_register(L, "coroutine_resume", LuaCoroutineResume);
    const std::set<std::string> library_functions = GlobalCFunctions(L);
    script_binding::RegisterScriptInterface(L);
    ChargeEngineFunctions(L, library_functions);
    GuardBindings(L);
    InstallMetatableViews(L);
    return 0;
}

// Reads the global named by argument 1 (inside a protected call: a metatable
// of the global table may raise an error).
int GetGlobal(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, lua_tostring(L, 1));
    return 1;
}

// Text of a name or label result: strings as such, numbers in Lua's text;
// anything else gives no text.
bool ResultText(const ScriptValue& v, std::string* out) {
    if (v.type == LUA_TSTRING) {
        *out = v.text;
        return true;
    }
    if (v.type == LUA_TNUMBER) {
        *out = NumberText(v.number);
        return true;
    }
    return false;
}

}  // namespace

// --- values ---------------------------------------------------------------

void ScriptValueList::PushBool(bool value) {
    ScriptValue v;
    v.type = LUA_TBOOLEAN;
    v.boolean = value;
    push_back(std::move(v));
}

void ScriptValueList::PushNumber(double value) {
    ScriptValue v;
    v.type = LUA_TNUMBER;
    v.number = value;
    push_back(std::move(v));
}

void ScriptValueList::PushString(const char* value) {
    ScriptValue v;
    if (value) {
        v.type = LUA_TSTRING;
        v.text = value;
    }
    push_back(std::move(v));
}

int ScriptValueList::PushToLua(lua_State* L) const {
    for (const ScriptValue& v : *this) {
        switch (v.type) {
        case LUA_TBOOLEAN: lua_pushboolean(L, v.boolean); break;
        case LUA_TNUMBER: lua_pushnumber(L, v.number); break;
        case LUA_TSTRING: lua_pushlstring(L, v.text.data(), v.text.size()); break;
        default: lua_pushnil(L); break;
        }
    }
    return int(size());
}

void ScriptValueList::CollectResults(lua_State* L, int n) {
    for (int i = n; i >= 1; --i) {
        ScriptValue v;
        switch (lua_type(L, -i)) {
        case LUA_TBOOLEAN:
            v.type = LUA_TBOOLEAN;
            v.boolean = lua_toboolean(L, -i) != 0;
            break;
        case LUA_TNUMBER:
            v.type = LUA_TNUMBER;
            v.number = lua_tonumber(L, -i);
            break;
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, -i, &len);
            v.type = LUA_TSTRING;
            v.text.assign(s, len);
            break;
        }
        default: break;
        }
        push_back(std::move(v));
    }
}

double ScriptValueList::GetNumber(std::size_t index) const {
    if (index >= size()) return 0;
    const ScriptValue& v = (*this)[index];
    return v.type == LUA_TNUMBER ? v.number : 0;
}

// --- error reports --------------------------------------------------------

// A script path as the log shows it: the file's own path on this system
// (empty when the path has none).
static std::string ShownScriptPath(const std::string& engine_path) {
    std::string native;
    if (win::backend::NativePath(engine_path, &native) && !native.empty() && native[0] == '/') return native;
    return std::string();
}

static std::string last_error_text;

// The line of the first byte sequence that is not CP932 text (0: none). A
// UTF-8 file from another editor shows up here rather than as garbled text.
static int FirstNonCp932Line(const char* text, std::size_t size) {
    int line = 1;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') ++line;
        if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) continue;
        if (win::text::IsLeadByte(c) && i + 1 < size &&
            win::text::IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
            continue;
        }
        return line;
    }
    // Bytes that are CP932 but read as well-formed UTF-8 with non-ASCII
    // characters are a UTF-8 file (CP932 Japanese text rarely is).
    int first_multi_byte_line = 0;
    line = 1;
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') ++line;
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > size) return 0;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
        if (first_multi_byte_line == 0) first_multi_byte_line = line;
        i += n;
    }
    return first_multi_byte_line;
}

// Lua shortens a long chunk name to "...tail"; the message gets the whole path back.
static std::string WithFullPath(const std::string& message, const std::string& path) {
    if (path.empty() || message.compare(0, 3, "...") != 0) return message;
    for (std::size_t colon = message.find(':', 3); colon != std::string::npos; colon = message.find(':', colon + 1)) {
        const std::size_t tail = colon - 3;
        if (tail <= path.size() && path.compare(path.size() - tail, tail, message, 3, tail) == 0)
            return path + message.substr(colon);
    }
    return message;
}

namespace {
int CollectAllGarbage(lua_State* L) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}
}  // namespace

void ReportScriptError(lua_State* L, int status, const char* description) {
    const char* kind = "";
    switch (status) {
    case LUA_ERRRUN: kind = "SCRIPT RUNTIME ERROR"; break;
    case LUA_ERRSYNTAX: kind = "SCRIPT SYNTAX ERROR"; break;
    case LUA_ERRMEM: kind = "SCRIPT MEMORY ERROR"; break;
    case LUA_ERRFILE: kind = "SCRIPT FILE ERROR"; break;
    default: break;
    }
    const char* message = L ? lua_tostring(L, -1) : nullptr;
    char text[4096];
    std::snprintf(text, sizeof text, "%s : %s", kind, message ? message : "");
    log_printf("%s : %s : %s", kSource, description ? description : "", text);
    last_error_text = message ? message : kind;
    ++script_error_count;
    // What a call built before it ran out of its memory budget (a memory
    // error, or a library function refusing what would not fit) is garbage
    // now: collected at once and the freed pages given back to the system,
    // instead of staying resident until the scripts allocate again.
    const LuaScript* host = LuaScript::Instance();
    if (L && (status == LUA_ERRMEM || (host && host->MemoryInUse() > host->GetMemoryLimit() / 2))) {
        if (lua_cpcall(L, CollectAllGarbage, nullptr) != 0) lua_pop(L, 1);
        malloc_trim(0);
    }
}

// --- names ----------------------------------------------------------------

std::string ScriptNameOfPath(const std::string& path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (win::text::IsLeadByte(c) && i + 1 < path.size()) {
            ++i;
        } else if (c == '\\' || c == '/' || c == ':') {
            start = i + 1;
        }
    }
    std::string name = path.substr(start);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    if (name.size() > 255) name.resize(255);
    return name;
}

std::string ScriptIdentifier(const std::string& name) {
    std::string id;
    id.reserve(name.size() + 2);
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (win::text::IsLeadByte(c) && i + 1 < name.size()) {
            id += "__";
            ++i;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            id += char(c);
        } else {
            id += '_';
        }
    }
    return id;
}

namespace {

bool IsLuaNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `text` defines the global `name`: "function NAME" or "NAME =" (not "==").
bool TextDefinesName(std::string_view text, const std::string& name) {
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at > 0 && IsLuaNameByte(text[at - 1])) || (end < text.size() && IsLuaNameByte(text[end]))) continue;
        size_t before = at;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
        if (before < at && before >= 8 && text.substr(before - 8, 8) == "function" &&
            (before == 8 || !IsLuaNameByte(text[before - 9])))
            return true;
        size_t after = end;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
        if (after < text.size() && text[after] == '=' && (after + 1 == text.size() || text[after + 1] != '='))
            return true;
    }
    return false;
}

}  // namespace

bool ScriptDefinesEntryFunctions(const char* path) {
    if (!path || !*path) return false;
    owned_file_buffer_t file = load_file_owned(resource_path_t::program_built(path));
    if (!file || file.size() == 0) return false;
    const std::string_view text(file.text(), file.size());
    const std::string id = ScriptIdentifier(ScriptNameOfPath(path));
    return TextDefinesName(text, "_" + id + "_jump_") && TextDefinesName(text, "_" + id + "_loop_");
}

lua_CFunction GetLuaMessageHandler() { return g_host ? g_host->GetMessageHandler() : nullptr; }

// --- the instruction budget -----------------------------------------------

namespace {
// Instructions between two looks at the budget.
constexpr uint64_t kHookStep = 10000;

int HookStep(uint64_t limit) { return int(limit < kHookStep ? limit : kHookStep); }

int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// Arms the budget and the wall-clock limit for the outermost call from the
// host; nested calls (a script calling back into the host) share them.
class HostCallScope {
public:
    explicit HostCallScope(LuaScript* host) : host_(host) {
        if (host_->call_depth_++ == 0) {
            host_->instructions_left_ = int64_t(host_->instruction_limit_);
            host_->timed_out_ = false;
            // On the fixed step a call has no deadline: a slow or busy machine
            // (a load inside the call taking longer) must not stop a script
            // that a fast one lets finish.
            host_->deadline_ns_ = win::FixedStepRate() > 0
                                      ? INT64_MAX
                                      : SteadyNowNs() + int64_t(host_->time_limit_ms_) * 1000000;
        }
    }
    ~HostCallScope() { --host_->call_depth_; }
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

private:
    LuaScript* host_;
};

bool LuaScript::PastDeadline() {
    if (!timed_out_ && SteadyNowNs() >= deadline_ns_) {
        timed_out_ = true;
        instructions_left_ = 0;
    }
    return timed_out_;
}

void LuaScript::RaiseSpent(lua_State* L) {
    if (lua_gethookcount(L) != 1 || lua_gethook(L) != &LuaScript::CountHook)
        lua_sethook(L, &LuaScript::CountHook, LUA_MASKCOUNT, 1);
    char text[640];
    const char* setting = timed_out_ ? "" : " (setting \"ScriptInstructionLimit\")";
    char what[96];
    if (timed_out_)
        std::snprintf(what, sizeof what, "ran longer than %u ms", time_limit_ms_);
    else
        std::snprintf(what, sizeof what, "ran more than %llu instructions",
                      static_cast<unsigned long long>(instruction_limit_));
    if (stack_.empty())
        std::snprintf(text, sizeof text, "a script call %s%s", what, setting);
    else
        std::snprintf(text, sizeof text, "the script %s [%s] %s in one call%s", stack_.back().name.c_str(),
                      stack_.back().label.c_str(), what, setting);
    luaL_error(L, "%s", text);
    std::abort();  // luaL_error does not return
}

// Runs every HookStep instructions of every thread of the state. Past the
// budget or the time it raises an error, and from then on at every
// instruction, so that a script's own pcall cannot swallow the stop.
void LuaScript::CountHook(lua_State* L, lua_Debug*) {
    LuaScript* host = g_host;
    if (!host || host->call_depth_ == 0) return;
    const int step = HookStep(host->instruction_limit_);
    const int counted = lua_gethookcount(L);
    host->instructions_left_ -= counted;
    if (host->instructions_left_ > 0 && !host->PastDeadline()) {
        if (counted != step) lua_sethook(L, &LuaScript::CountHook, LUA_MASKCOUNT, step);
        return;
    }
    host->RaiseSpent(L);
}

void LuaScript::ChargeLibraryWork(lua_State* L, uint64_t steps) {
    LuaScript* host = g_host;
    if (!host || host->call_depth_ == 0) return;
    host->instructions_left_ -= int64_t(steps > uint64_t(INT64_MAX / 2) ? uint64_t(INT64_MAX / 2) : steps);
    if (host->instructions_left_ > 0 && !host->PastDeadline()) return;
    host->RaiseSpent(L);
}

// A script's finalizer, run by the collector. The collecting thread runs it
// with its hooks off; a thread of its own runs the count hook, so the
// finalizer meets the budget of the host call under way (or, outside one, a
// budget of its own); past it, that call fails too. It starts at the caller's C-call level, so finalizers
// that collect again nest only so deep. An error is logged; the collection
// goes on.
int RunScriptFinalizer(lua_State* L) {
    lua_settop(L, 1);
    lua_State* co = lua_newthread(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_xmove(L, co, 2);
    lua_setlevel(L, co);
    int status = 0;
    if (g_host) {
        HostCallScope budget(g_host);
        status = lua_resume(co, 1);
        // The call that ran the collector stops at its next instruction.
        if (g_host->BudgetSpent()) lua_sethook(L, lua_gethook(L), lua_gethookmask(L), 1);
    } else {
        status = lua_resume(co, 1);
    }
    if (status > LUA_YIELD) {
        const char* message = lua_tostring(co, -1);
        log_printf("%s : finalizer : %s", kSource, message ? message : "error");
    }
    return 0;
}

void WrapScriptFinalizer(lua_State* L) {
    if (lua_isnil(L, -1) || lua_tocfunction(L, -1) == RunScriptFinalizer) return;
    lua_pushcclosure(L, RunScriptFinalizer, 1);
}

// --- the memory budget ----------------------------------------------------

// Lua's allocator with the bytes counted: past the budget an allocation (or a
// growth) fails, which Lua turns into its memory error. Shrinking never fails.
void* LuaScript::Allocate(void* user, void* block, size_t old_size, size_t new_size) {
    LuaScript* host = static_cast<LuaScript*>(user);
    if (new_size == 0) {
        std::free(block);
        host->memory_in_use_ -= old_size;
        return nullptr;
    }
    if (new_size > old_size && host->memory_in_use_ - old_size + new_size > host->memory_limit_) {
        if (!host->memory_refused_) {
            host->memory_refused_ = true;
            log_printf("%s : script memory is past %llu bytes (setting \"ScriptMemoryLimit\")", kSource,
                       static_cast<unsigned long long>(host->memory_limit_));
        }
        return nullptr;
    }
    void* grown = std::realloc(block, new_size);
    if (!grown) return nullptr;
    host->memory_in_use_ = host->memory_in_use_ - old_size + new_size;
    if (host->memory_in_use_ < host->memory_limit_ / 2) host->memory_refused_ = false;
    return grown;
}

// Closes the state with the instruction budget armed: the finalizers that
// lua_close runs are script code too.
void LuaScript::CloseState() {
    if (!state_) return;
    {
        HostCallScope budget(this);
        lua_cpcall(state_, GuardFinalizersForClose, nullptr);
        lua_close(state_);
    }
    state_ = nullptr;
    memory_in_use_ = 0;
}

// --- the host -------------------------------------------------------------

LuaScript* LuaScript::Instance() { return g_host; }

void LuaScript::SetQuitRequest(void (*request)()) { g_quit_request = request; }

LuaScript::LuaScript() { g_host = this; }

LuaScript::~LuaScript() {
    Clear();
    if (g_host == this) g_host = nullptr;
}

bool LuaScript::Init() {
    Clear();
    Open();
    callback_ = nullptr;
    callback_user_ = 0;
    notify_ = true;
    return true;
}

bool LuaScript::Open() {
    script_error_count = 0;
    CloseState();
    message_handler_ = nullptr;
    memory_refused_ = false;
    lua_State* L = lua_newstate(&LuaScript::Allocate, this);
    if (!L) return false;
    lua_atpanic(L, LuaPrint);
    state_ = L;
    message_handler_ = LuaMessageHandler;
    // Threads made later (coroutines) take the hook with them.
    lua_sethook(L, &LuaScript::CountHook, LUA_MASKCOUNT, HookStep(instruction_limit_));
    const int status = lua_cpcall(L, OpenLibraries, nullptr);
    if (status != 0) {
        ReportScriptError(L, status, "opening libraries");
        lua_settop(L, 0);
    }
    return script_error_count == 0;
}

void LuaScript::Clear() {
    CloseState();
    message_handler_ = nullptr;
    stack_.clear();
    loaded_paths_.clear();
}

bool LuaScript::LoadScript(const char* path, ScriptValueList* results, int result_count,
                           const ScriptValueList* args) {
    const std::string key = path ? path : "";
    last_load_ = LoadOutcome::kLoaded;
    last_load_error_.clear();
    if (path && loaded_paths_.count(key)) return true;
    owned_file_buffer_t file;
    // Script paths are built from the script key (make_path checked the name).
    if (path) file = load_file_owned(resource_path_t::program_built(path));
    const std::string native = ShownScriptPath(key);
    const std::string shown = native.empty() ? key : native;
    if (!file || file.size() == 0) {
        log_printf("error: LoadScript: script is not found. %s", shown.c_str());
        last_load_ = LoadOutcome::kMissing;
        return false;
    }
    if (const int bad = FirstNonCp932Line(file.text(), file.size()))
        log_printf("warning: script %s is not CP932 text (first at line %d); its text will read wrongly",
                   shown.c_str(), bad);
    // Named "@path" so that errors read "path:line: message" with the file's own path.
    const std::string chunk = native.empty() ? key : "@" + native;
    if (!DoBuffer(file.text(), file.size(), chunk.c_str(), results, result_count, args)) {
        last_load_ = LoadOutcome::kFailed;
        last_load_error_ = WithFullPath(last_error_text, native);
        return false;
    }
    loaded_paths_.insert(key);
    return true;
}

namespace {

// Starts a protected call described by `what`: clears the error count and
// makes room for the message handler, `extra` more slots and the arguments or
// results. The stack top to return to, or -1 (logged and counted) when there
// is no state or no room.
int BeginProtectedCall(lua_State* L, const char* what, int extra, int nargs, int result_count) {
    script_error_count = 0;
    last_error_text.clear();
    if (!L) {
        log_printf("%s : %s : %s", kSource, what, "no script state.");
        ++script_error_count;
        return -1;
    }
    if (!lua_checkstack(L, 1 + extra + (nargs > result_count ? nargs : result_count))) {
        log_printf("%s : %s : %s", kSource, what, "too many values.");
        ++script_error_count;
        return -1;
    }
    return lua_gettop(L);
}

// Calls the function on top of the stack with `args` under the message handler
// at top + 1, collects `result_count` results into `results` (may be null) and
// puts the stack back to `top`. True when the call and everything it ran went
// without an error.
bool FinishProtectedCall(lua_State* L, int top, const char* what, const ScriptValueList* args,
                         ScriptValueList* results, int result_count) {
    const int nargs = args ? int(args->size()) : 0;
    if (args) args->PushToLua(L);
    const int status = lua_pcall(L, nargs, result_count, top + 1);
    if (status != 0) {
        ReportScriptError(L, status, what);
    } else if (results) {
        results->CollectResults(L, result_count);
    }
    lua_settop(L, top);
    return status == 0 && script_error_count == 0;
}

}  // namespace

bool LuaScript::DoBuffer(const char* buffer, std::size_t size, const char* chunk_name, ScriptValueList* results,
                         int result_count, const ScriptValueList* args) {
    lua_State* L = state_;
    if (result_count < 0) result_count = 0;
    const int top = BeginProtectedCall(L, "loading buffer", 1, args ? int(args->size()) : 0, result_count);
    if (top < 0) return false;
    HostCallScope budget(this);
    lua_pushcfunction(L, message_handler_);
    int status = luaL_loadbuffer(L, buffer ? buffer : "", buffer ? size : 0, chunk_name ? chunk_name : "");
    if (status != 0) {
        ReportScriptError(L, status, "loading buffer");
        lua_settop(L, top);
        return false;
    }
    return FinishProtectedCall(L, top, "executing buffer", args, results, result_count);
}

bool LuaScript::CallFunction(const char* name, ScriptValueList* results, int result_count,
                             const ScriptValueList* args) {
    char description[300];
    std::snprintf(description, sizeof description, "calling function<%s>", name ? name : "");
    lua_State* L = state_;
    if (result_count < 0) result_count = 0;
    const int top = BeginProtectedCall(L, description, 2, args ? int(args->size()) : 0, result_count);
    if (top < 0) return false;
    HostCallScope budget(this);
    lua_pushcfunction(L, message_handler_);
    lua_pushcfunction(L, GetGlobal);
    lua_pushstring(L, name ? name : "");
    int status = lua_pcall(L, 1, 1, top + 1);
    if (status != 0) {
        ReportScriptError(L, status, description);
        lua_settop(L, top);
        return false;
    }
    if (!lua_isfunction(L, -1)) {
        log_printf("%s : %s : %s", kSource, description, "the function not found.");
        ++script_error_count;
        lua_settop(L, top);
        return false;
    }
    return FinishProtectedCall(L, top, description, args, results, result_count);
}

void LuaScript::RegisterFunction(const char* name, lua_CFunction function) {
    if (!state_ || !name || !function) return;
    // Stored raw: a metatable a script put on the global table must not run
    // (and possibly raise an error) outside a protected call.
    lua_pushstring(state_, name);
    lua_pushcfunction(state_, function);
    lua_rawset(state_, LUA_GLOBALSINDEX);
}

// --- the script stack -----------------------------------------------------

int32_t LuaScript::Notify(int32_t code, int32_t result) {
    return callback_ ? callback_(this, code, result, callback_user_) : 0;
}

void LuaScript::PopEntry() {
    stack_.pop_back();
    Notify(5, 0);
}

bool LuaScript::Push(const char* path, const char* label) {
    // Copies first: the arguments may point into an entry that goes away.
    const bool has_path = path != nullptr;
    const std::string p = path ? path : "";
    const std::string l = label ? label : "";
    if (!LoadScript(has_path ? p.c_str() : nullptr)) return false;
    script_stack_entry entry;
    entry.path = p;
    entry.name = ScriptNameOfPath(p);
    entry.label = l;
    entry.identifier = ScriptIdentifier(entry.name);
    // Script hook `_NAME_jump_(label)`: runs when the script NAME.scb is entered
    // at a label: at start ("start" at "top"), by a "c" (call), "e" (exchange)
    // or "j" (jump) of a _NAME_loop_, by a title item or a load, and again in
    // the calling script at its own label when a called script returns ("r").
    // Every script defines it (NAME: the file's name, other characters than
    // letters, digits and "_" written as "_").
    //   label: the label entered
    const std::string jump = "_" + entry.identifier + "_jump_";
    stack_.push_back(std::move(entry));
    ScriptValueList args;
    args.PushString(l.c_str());
    const bool ok = CallFunction(jump.c_str(), nullptr, 0, &args);
    Notify(4, ok);
    if (notify_) Notify(1, ok);
    return ok;
}

bool LuaScript::Replace(const char* path, const char* label) {
    const bool has_path = path != nullptr;
    const std::string p = path ? path : "";
    const std::string l = label ? label : "";
    if (!stack_.empty()) PopEntry();
    if (!notify_) return Push(has_path ? p.c_str() : nullptr, l.c_str());
    notify_ = false;
    const bool ok = Push(has_path ? p.c_str() : nullptr, l.c_str());
    notify_ = true;
    Notify(0, ok);
    return ok;
}

bool LuaScript::JumpScript(const char* label) {
    const std::string l = label ? label : "";
    if (stack_.empty()) {
        log_printf("error: JumpScript: script is not found. [%s]", l.c_str());
        return false;
    }
    const std::string path = stack_.back().path;
    if (!notify_) return Replace(path.c_str(), l.c_str());
    notify_ = false;
    const bool ok = Replace(path.c_str(), l.c_str());
    notify_ = true;
    Notify(2, ok);
    return ok;
}

bool LuaScript::RunScript() {
    if (script_error_count != 0) return false;
    if (stack_.empty()) return true;
    int transitions = 0;
    for (;;) {
        const script_stack_entry top = stack_.back();
        ScriptValueList args;
        args.PushString(top.label.c_str());
        ScriptValueList results;
        // Script hook `_NAME_loop_(label)`: runs once a frame while NAME.scb is the
        // top script and nothing waits (a page to be clicked away, a choice, a wait,
        // a battle or other mode above it). Every script defines it.
        //   label: the label the script was entered at
        //   returns: nil to go on next frame; or an action, a script name ("": this one) and a label: "c" call (the script runs above this one until it returns), "e" exchange (replaces this one), "j" jump (this script at another label), "r" return (to the script below)
        const std::string loop = "_" + top.identifier + "_loop_";
        if (!CallFunction(loop.c_str(), &results, 3, &args)) {
            ++script_error_count;
            return false;
        }
        if (results.size() < 3) {
            log_printf("error: RunScript: result size error. %d", int(results.size()));
            ++script_error_count;
            return false;
        }
        const ScriptValue& code = results[0];
        if (code.type == LUA_TNIL) return true;

        // The action, from the first character of the first result.
        std::string code_text;
        if (code.type == LUA_TBOOLEAN) code_text = code.boolean ? "true" : "false";
        else ResultText(code, &code_text);
        const char c = code_text.empty() ? '\0' : code_text[0];
        if (c != 'c' && c != 'e' && c != 'j' && c != 'r') {
            const unsigned char shown = static_cast<unsigned char>(c);
            log_printf("error: RunScript: result code error. %c", shown < 0x20 ? '?' : c);
            if (code.type == LUA_TSTRING) log_printf("%s", code.text.c_str());
            log_printf("Script call stack");
            DumpScriptCallStack();
            ++script_error_count;
            return false;
        }
        if (++transitions > kMaxTransitionsPerFrame) {
            log_printf("error: RunScript: too many script changes in one frame. %d", kMaxTransitionsPerFrame);
            log_printf("Script call stack");
            DumpScriptCallStack();
            ++script_error_count;
            return false;
        }

        // An empty name or label means the current top entry's; a name that is
        // not a string or number gives no script (the push fails as for a
        // missing file); a label that is not a string or number counts as empty.
        std::string name, label;
        const bool has_name = ResultText(results[1], &name);
        ResultText(results[2], &label);
        if (has_name && name.empty()) name = top.name;
        if (label.empty()) label = top.label;
        const std::string path = has_name ? ScriptPath(name) : std::string();

        bool ok = false;
        switch (c) {
        case 'c': ok = Push(has_name ? path.c_str() : nullptr, label.c_str()); break;
        case 'e': ok = Replace(has_name ? path.c_str() : nullptr, label.c_str()); break;
        case 'j': ok = JumpScript(label.c_str()); break;
        case 'r':
            if (!stack_.empty()) PopEntry();
            if (callback_ && Notify(3, 0) == 0) return true;
            if (stack_.empty()) {
                ok = true;
            } else {
                const std::string back_label = stack_.back().label;
                notify_ = false;
                ok = JumpScript(back_label.c_str());
                notify_ = true;
            }
            break;
        }
        if (!ok) {
            ++script_error_count;
            return false;
        }
        if (stack_.empty()) return true;
    }
}

bool LuaScript::LabelExists(const char* path, const char* label) {
    if (stack_.empty()) return false;
    std::string identifier;
    if (path) {
        bool found = false;
        for (const script_stack_entry& e : stack_) {
            if (EqualsIgnoringAsciiCase(e.path, path)) {
                identifier = e.identifier;
                found = true;
                break;
            }
        }
        if (!found) {
            const std::string p = path;
            if (!LoadScript(p.c_str())) return false;
            identifier = ScriptIdentifier(ScriptNameOfPath(p));
        }
    } else {
        identifier = stack_.back().identifier;
    }
    ScriptValueList args;
    args.PushString(label ? label : "");
    ScriptValueList results;
    // Script hook `_NAME_exist_(label)`: asked whether NAME.scb has a label
    // (the title's gallery, a battle's script events). Every script defines it.
    //   label: the label asked for
    //   returns: true when the script has it
    const std::string exist = "_" + identifier + "_exist_";
    const bool ok = CallFunction(exist.c_str(), &results, 1, &args);
    return ok && !results.empty() && results[0].type == LUA_TBOOLEAN && results[0].boolean;
}

const char* LuaScript::GetScriptName(int depth) const {
    if (depth < 0 || depth >= int(stack_.size())) return nullptr;
    return stack_[stack_.size() - 1 - std::size_t(depth)].name.c_str();
}

const char* LuaScript::GetScriptLabel(int depth) const {
    if (depth < 0 || depth >= int(stack_.size())) return nullptr;
    return stack_[stack_.size() - 1 - std::size_t(depth)].label.c_str();
}

void LuaScript::DumpScriptCallStack() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it)
        log_printf("%s[%s]:", win::ForwardSlashes(ScriptPath(it->name)).c_str(), it->label.c_str());
}
