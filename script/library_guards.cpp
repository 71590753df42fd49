#include "script/library_guards.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "script/bindings/binding_support.h"
#include "script/bounded_patterns.h"
#include "script/host_libraries.h"
#include "script/lua_script.h"

// These functions are called by Lua and raise Lua errors, which unwind with
// longjmp: no object with a destructor may be alive where an error can be raised.

namespace script_host {
namespace {

// --- refused functions ---------------------------------------------------

// Upvalue 1: the function's name.
int RefusedFunction(lua_State* L) {
    return luaL_error(L, "%s is not available to scripts", lua_tostring(L, lua_upvalueindex(1)));
}

void RefuseField(lua_State* L, const char* table, const char* name) {
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        lua_pushfstring(L, "%s.%s", table, name);
        lua_pushcclosure(L, RefusedFunction, 1);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

// debug.gethook: no hook of the script's own (the host's is not shown).
int GuardedGethook(lua_State* L) {
    lua_pushnil(L);
    lua_pushliteral(L, "");
    lua_pushinteger(L, 0);
    return 3;
}

int GuardedSethook(lua_State* L) {
    return luaL_error(L, "debug.sethook: the host's hook (the instruction budget) cannot be changed by scripts");
}

// debug.getupvalue / debug.setupvalue for script functions only. Upvalue 1:
// the original, upvalue 2: its name.
int GuardedUpvalueAccess(lua_State* L) {
    if (lua_iscfunction(L, 1))
        return luaL_error(L, "%s: the upvalues of a host function are not open to scripts",
                          lua_tostring(L, lua_upvalueindex(2)));
    return CallGuardedOriginal(L);
}

// --- files that could block ----------------------------------------------

// True when `name` names something that exists and is not a regular file
// (a pipe, a terminal, a device): its open or read could wait for ever.
bool NamesNonRegularFile(const char* name) {
    struct stat st;
    return ::stat(name, &st) == 0 && !S_ISREG(st.st_mode);
}

// io.open, io.lines, io.input, io.output: a name argument must not name a
// non-regular file. Upvalue 1: the original; upvalue 2: its name; upvalue 3:
// true when the original answers a failure with nil and a message.
int GuardedFileOpen(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) {
        const char* name = lua_tostring(L, 1);
        if (NamesNonRegularFile(name)) {
            if (lua_toboolean(L, lua_upvalueindex(3))) {
                lua_pushnil(L);
                lua_pushfstring(L, "%s: not a regular file (refused to scripts)", name);
                return 2;
            }
            return luaL_error(L, "%s: %s: not a regular file (refused to scripts)",
                              lua_tostring(L, lua_upvalueindex(2)), name);
        }
    }
    return CallGuardedOriginal(L);
}

void GuardFileOpen(lua_State* L, const char* name, bool answers_nil) {
    lua_getfield(L, -1, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    lua_getfenv(L, -1);  // the io library's environment, seen as before through the guard
    lua_pushvalue(L, -2);
    lua_pushfstring(L, "io.%s", name);
    lua_pushboolean(L, answers_nil);
    lua_pushcclosure(L, GuardedFileOpen, 3);
    lua_insert(L, -2);  // [original, guard, environment]
    lua_setfenv(L, -2);
    lua_setfield(L, -3, name);
    lua_pop(L, 1);
}

// The standard files and the default input and output become the null
// device, before io.open refuses it.
constexpr const char kNullStandardFiles[] =
    "local i = io.open('/dev/null', 'rb') or io.tmpfile()\n"
    "local o = io.open('/dev/null', 'wb')\n"
    "io.input(i) io.stdin = i\n"
    "if o then io.output(o) io.stdout = o io.stderr = o end\n";

// --- chunks ---------------------------------------------------------------

bool IsBinaryChunk(const char* s, size_t len) { return len > 0 && s[0] == '\033'; }

int ChunkResult(lua_State* L, int status) {
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int GuardedLoadstring(lua_State* L) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* chunkname = luaL_optstring(L, 2, s);
    if (IsBinaryChunk(s, len)) {
        lua_pushnil(L);
        lua_pushstring(L, kBinaryChunkRefused);
        return 2;
    }
    return ChunkResult(L, luaL_loadbuffer(L, s, len, chunkname));
}

// The reader of load(): the pieces its function gives, the first checked.
// The piece is kept in stack slot 3 while the parser reads it. A binary
// first piece ends the chunk there and is reported after the load (an error
// raised inside the parser would run the host's message handler).
struct LoadReaderState {
    bool first = true;
    bool binary = false;
};

const char* GuardedLoadReader(lua_State* L, void* data, size_t* size) {
    LoadReaderState* state = static_cast<LoadReaderState*>(data);
    if (state->binary) {
        *size = 0;
        return nullptr;
    }
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, 3);
    const char* piece = lua_tolstring(L, 3, size);
    if (state->first && *size > 0) {
        state->first = false;
        if (IsBinaryChunk(piece, *size)) {
            state->binary = true;
            *size = 0;
            return nullptr;
        }
    }
    return piece;
}

int GuardedLoad(lua_State* L) {
    const char* chunkname = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 3);
    LoadReaderState state;
    const int status = lua_load(L, GuardedLoadReader, &state, chunkname);
    if (state.binary) {
        lua_pop(L, 1);
        lua_pushnil(L);
        lua_pushstring(L, kBinaryChunkRefused);
        return 2;
    }
    return ChunkResult(L, status);
}

// Loads a text chunk from a file (nil and the message on failure): standard
// input, a non-regular file and a binary chunk are refused.
int LoadTextFile(lua_State* L, const char* name) {
    if (!name) {
        lua_pushliteral(L, "standard input is not read by scripts");
        return 1;
    }
    if (NamesNonRegularFile(name)) {
        lua_pushfstring(L, "cannot read %s: not a regular file", name);
        return 1;
    }
    if (std::FILE* f = std::fopen(name, "rb")) {
        int c = std::fgetc(f);
        if (c == '#') {  // a first line "#..." is skipped by the loader
            while (c != EOF && c != '\n') c = std::fgetc(f);
            if (c == '\n') c = std::fgetc(f);
        }
        std::fclose(f);
        if (c == '\033') {
            lua_pushfstring(L, "%s: %s", name, kBinaryChunkRefused);
            return 1;
        }
    }
    return luaL_loadfile(L, name);
}

int GuardedLoadfile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    return ChunkResult(L, LoadTextFile(L, name));
}

int GuardedDofile(lua_State* L) {
    const char* name = luaL_optstring(L, 1, nullptr);
    const int n = lua_gettop(L);
    if (LoadTextFile(L, name) != 0) return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - n;
}

// require's loader of Lua modules: the templates of package.path, each "?"
// the module name with "." as "/", loaded as a text chunk.
int GuardedModuleLoader(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    const char* file_name = luaL_gsub(L, name, ".", "/");  // index 2
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "path");
    const char* path = lua_tostring(L, -1);
    if (!path) return luaL_error(L, "'package.path' must be a string");
    lua_pushliteral(L, "");  // the "no file" messages
    while (*path) {
        while (*path == ';') path++;
        if (!*path) break;
        const char* end = std::strchr(path, ';');
        if (!end) end = path + std::strlen(path);
        lua_pushlstring(L, path, size_t(end - path));
        const char* candidate = luaL_gsub(L, lua_tostring(L, -1), "?", file_name);
        lua_remove(L, -2);
        path = end;
        std::FILE* f = std::fopen(candidate, "r");
        if (f) {
            std::fclose(f);
            if (LoadTextFile(L, candidate) != 0)
                return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, candidate,
                                  lua_tostring(L, -1));
            return 1;
        }
        lua_pushfstring(L, "\n\tno file '%s'", candidate);
        lua_remove(L, -2);
        lua_concat(L, 2);
    }
    return 1;
}

void GuardModuleLoader(lua_State* L) {
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "loaders");
        if (lua_istable(L, -1)) {
            lua_pushcfunction(L, GuardedModuleLoader);
            lua_rawseti(L, -2, 2);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

// --- string.rep -----------------------------------------------------------

// string.rep(s, n): a result that does not fit in what the memory budget has
// left (the buffer and the string are alive together) is refused before any
// of it is built.
int BoundedRep(lua_State* L) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const int32_t n = script_binding::NumberToInt(luaL_checknumber(L, 2));
    if (len == 0 || n <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    const uint64_t size = uint64_t(len) * uint64_t(n);
    LuaScript* host = LuaScript::Instance();
    if (host && size > host->MemoryLeft() / 2) {
        lua_gc(L, LUA_GCCOLLECT, 0);  // what the garbage holds may make room
        if (size > host->MemoryLeft() / 2)
            return luaL_error(L, "string.rep: not enough memory for a result of %f bytes (setting \"ScriptMemoryLimit\")",
                              double(size));
    }
    if (size > uint64_t(1) << 40) return luaL_error(L, "string.rep: not enough memory for a result of %f bytes", double(size));
    char* buffer = static_cast<char*>(lua_newuserdata(L, size_t(size)));
    std::memcpy(buffer, s, len);
    size_t done = len;
    while (done < size) {
        const size_t copy = done < size - done ? done : size_t(size) - done;
        std::memcpy(buffer + done, buffer, copy);
        done += copy;
    }
    lua_pushlstring(L, buffer, size_t(size));
    lua_remove(L, -2);
    // A byte copied costs far less than an instruction; this mostly looks at the clock.
    LuaScript::ChargeLibraryWork(L, size / 4096);
    return 1;
}

void SetFunction(lua_State* L, const char* table, const char* name, lua_CFunction f) {
    lua_getglobal(L, table);
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, f);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

void GuardUpvalueAccess(lua_State* L, const char* name) {
    lua_getglobal(L, "debug");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name);
        if (lua_isfunction(L, -1)) {
            lua_pushfstring(L, "debug.%s", name);
            lua_pushcclosure(L, GuardedUpvalueAccess, 2);
            lua_setfield(L, -2, name);
        } else {
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
}

}  // namespace

void GuardScriptLibraries(lua_State* L) {
    SetFunction(L, "debug", "sethook", GuardedSethook);
    SetFunction(L, "debug", "gethook", GuardedGethook);
    GuardUpvalueAccess(L, "getupvalue");
    GuardUpvalueAccess(L, "setupvalue");
    RefuseField(L, "debug", "debug");
    RefuseField(L, "io", "popen");
    RefuseField(L, "os", "execute");

    if (luaL_loadbuffer(L, kNullStandardFiles, sizeof kNullStandardFiles - 1, "=(host)") == 0) lua_call(L, 0, 0);
    else lua_pop(L, 1);
    lua_getglobal(L, "io");
    if (lua_istable(L, -1)) {
        GuardFileOpen(L, "open", true);
        GuardFileOpen(L, "lines", false);
        GuardFileOpen(L, "input", false);
        GuardFileOpen(L, "output", false);
    }
    lua_pop(L, 1);

    lua_register(L, "loadstring", GuardedLoadstring);
    lua_register(L, "load", GuardedLoad);
    lua_register(L, "loadfile", GuardedLoadfile);
    lua_register(L, "dofile", GuardedDofile);
    GuardModuleLoader(L);

    lua_getglobal(L, "string");
    if (lua_istable(L, -1)) {
        lua_pushcfunction(L, BoundedRep);
        lua_setfield(L, -2, "rep");
        RegisterBoundedPatterns(L);
    }
    lua_pop(L, 1);
}

}  // namespace script_host
