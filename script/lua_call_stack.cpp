#include "script/lua_call_stack.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "foundation/files/path_keys.h"
#include "platform/win32/text.h"

// Nothing here may let a Lua error escape: these functions run inside the error
// handler of protected calls. Only raw accesses are used, numbers are read with
// lua_tonumber (never converted to strings in place), and the one call into Lua
// (a userdata's __tostring) is protected.

namespace {

// A whole report stops growing after this many bytes (a deep recursion has
// thousands of levels; the log keeps only the first 4 KB of a line anyway).
constexpr std::size_t kReportMaxLength = 64 * 1024;

int AbsoluteIndex(lua_State* L, int index) {
    if (index < 0 && index > LUA_REGISTRYINDEX) return lua_gettop(L) + index + 1;
    return index;
}

std::string Address(const void* p) {
    char buf[2 * sizeof(void*) + 1];
    std::snprintf(buf, sizeof buf, "%0*llX", int(2 * sizeof(void*)),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return buf;
}

// Lua's own text of a number (as tostring gives it).
std::string LuaNumberText(lua_Number n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, LUA_NUMBER_FMT, n);
    return buf;
}

class ValueWriter {
public:
    ValueWriter(const std::ostream& format, std::size_t cap) : cap_(cap) { numbers_.copyfmt(format); }

    void Write(lua_State* L, int index, unsigned flags, int depth) {
        if (cut_) return;
        index = AbsoluteIndex(L, index);
        switch (lua_type(L, index)) {
        case LUA_TNONE: Put("none"); break;
        case LUA_TNIL: Put("nil"); break;
        case LUA_TBOOLEAN: Put(lua_toboolean(L, index) ? "true" : "false"); break;
        case LUA_TNUMBER: PutNumber(lua_tonumber(L, index)); break;
        case LUA_TSTRING: {
            size_t len = 0;
            const char* s = lua_tolstring(L, index, &len);
            if (!s) {
                Put("(NULL)");
            } else {
                Put("\"");
                Put(std::string_view(s, len));
                Put("\"");
            }
            break;
        }
        case LUA_TTABLE: WriteTable(L, index, flags, depth); break;
        case LUA_TFUNCTION: Put("fun(" + Address(lua_topointer(L, index)) + ")"); break;
        case LUA_TTHREAD: Put("co(" + Address(lua_topointer(L, index)) + ")"); break;
        case LUA_TLIGHTUSERDATA: Put("<" + Address(lua_touserdata(L, index)) + ">"); break;
        case LUA_TUSERDATA: WriteUserdata(L, index, flags, depth); break;
        default: Put("unknown"); break;
        }
    }

    const std::string& text() const { return out_; }

private:
    void Put(std::string_view s) {
        if (cut_) return;
        if (out_.size() + s.size() > cap_) {
            out_.append(s.substr(0, cap_ - out_.size()));
            out_.append("...");
            cut_ = true;
            return;
        }
        out_.append(s);
    }

    void PutNumber(lua_Number n) {
        numbers_.str(std::string());
        numbers_ << n;
        Put(numbers_.str());
    }

    bool Seen(const void* table) const {
        for (const void* p : visited_)
            if (p == table) return true;
        return false;
    }

    void WriteTable(lua_State* L, int index, unsigned flags, int depth) {
        const void* self = lua_topointer(L, index);
        if (!(flags & kLuaExpandHere) || depth >= kLuaValueMaxDepth || Seen(self) || !lua_checkstack(L, 4)) {
            Put("{" + Address(self) + "}");
            return;
        }
        visited_.push_back(self);
        const int base = lua_gettop(L);
        const unsigned nested = (flags & kLuaExpandNested) ? (kLuaExpandHere | kLuaExpandNested) : 0u;
        Put("{");
        const int n = int(lua_objlen(L, index));
        for (int i = 1; i <= n && !cut_; ++i) {
            if (i > 1) Put(",");
            lua_rawgeti(L, index, i);
            Write(L, -1, nested, depth + 1);
            lua_pop(L, 1);
        }
        bool first = true;
        lua_pushnil(L);
        while (!cut_ && lua_next(L, index)) {
            if (IsArrayKey(L, -2, n)) {
                lua_pop(L, 1);
                continue;
            }
            Put(first ? (n > 0 ? ", " : "") : ",");
            first = false;
            if (lua_type(L, -2) == LUA_TSTRING) {
                size_t len = 0;
                const char* key = lua_tolstring(L, -2, &len);
                Put(std::string_view(key, len));
            } else {
                Write(L, -2, nested, depth + 1);
            }
            Put("=");
            Write(L, -1, nested, depth + 1);
            lua_pop(L, 1);
        }
        lua_settop(L, base);  // a cut leaves the traversal's key behind
        Put("}");
    }

    // Keys the array part has shown already: whole numbers (or numeric strings)
    // from 1 to n.
    static bool IsArrayKey(lua_State* L, int index, int n) {
        int t = lua_type(L, index);
        if (t != LUA_TNUMBER && t != LUA_TSTRING) return false;
        if (t == LUA_TSTRING) {
            // lua_isnumber on a string only parses it; it converts nothing.
            if (!lua_isnumber(L, index)) return false;
        }
        lua_Number v = lua_tonumber(L, index);
        return v >= 1 && v <= n && v == lua_Number(static_cast<long long>(v));
    }

    void WriteUserdata(lua_State* L, int index, unsigned flags, int depth) {
        Put("<" + Address(lua_touserdata(L, index)) + "," + std::to_string(lua_objlen(L, index)));
        if ((flags & kLuaExpandHere) && lua_checkstack(L, 4) && lua_getmetatable(L, index)) {
            lua_pushstring(L, "__tostring");
            lua_rawget(L, -2);
            if (lua_isfunction(L, -1)) {
                lua_pushvalue(L, index);
                if (lua_pcall(L, 1, 1, 0) == 0) {
                    Put(",");
                    if (lua_type(L, -1) == LUA_TSTRING) {
                        size_t len = 0;
                        const char* s = lua_tolstring(L, -1, &len);
                        Put(std::string_view(s, len));
                    } else {
                        Write(L, -1, flags, depth + 1);
                    }
                }
            }
            lua_pop(L, 2);  // result (or error, or non-function) and the metatable
        }
        Put(">");
    }

    std::string out_;
    std::size_t cap_;
    bool cut_ = false;
    std::vector<const void*> visited_;
    std::ostringstream numbers_;
};

std::string ValueText(const std::ostream& format, lua_State* L, int index, unsigned flags) {
    ValueWriter w(format, kLuaValueMaxLength);
    int top = lua_gettop(L);
    w.Write(L, index, flags, 0);
    lua_settop(L, top);
    return w.text();
}

// Shows the value on top of `walked`, moving it to `printer` first when they
// differ (a coroutine that died of an error is not called into).
void AppendValue(std::string& out, const std::ostream& format, lua_State* walked, lua_State* printer) {
    if (printer != walked && lua_checkstack(printer, 1)) {
        lua_xmove(walked, printer, 1);
        out += ValueText(format, printer, -1, kLuaExpandHere | kLuaExpandNested);
        lua_pop(printer, 1);
        return;
    }
    out += ValueText(format, walked, -1, kLuaExpandHere | kLuaExpandNested);
}

// A file source: a file's own path (scripts are named so) as it stands, else
// with backslashes, and a relative path made a script path.
std::string FileSourcePath(const char* short_src) {
    if (short_src && short_src[0] == '/') return short_src;
    std::string path = NormalizeSlashes(short_src);
    const bool relative = !path.empty() && path[0] != '\\' && path.find(':') == std::string::npos;
    if (relative) {
        char built[path_buffer_size];
        make_path_into(built, 12, path.c_str());
        if (built[0]) return built;
    }
    return path;
}

bool Hidden(const char* name) { return !name || !*name || name[0] == '(' || name[0] == '_'; }

void AppendCallStack(std::string& out, lua_State* walked, lua_State* printer) {
    std::ostringstream format;
    const int top = lua_gettop(walked);
    bool written = false;
    lua_Debug ar;
    for (int level = 0; lua_getstack(walked, level, &ar); ++level) {
        if (out.size() > kReportMaxLength) {
            out += "\r\n...";
            break;
        }
        if (!lua_checkstack(walked, 4)) break;
        if (!lua_getinfo(walked, "Slnuf", &ar)) {
            lua_settop(walked, top);
            continue;
        }
        const int fn = lua_gettop(walked);
        const char* what = ar.what ? ar.what : "";
        if (std::strcmp(what, "tail") == 0 || (!written && std::strcmp(what, "C") == 0)) {
            lua_settop(walked, top);
            continue;
        }
        if (written) out += "\r\n";
        written = true;

        if (ar.source && ar.source[0] == '@') {
            out += FileSourcePath(ar.source[1] == '/' ? ar.source + 1 : ar.short_src);
        } else {
            out += "\"";
            out += ar.short_src;
            out += "\"";
        }
        if (ar.currentline != -1) out += "(" + std::to_string(ar.currentline) + ")";
        out += ":";
        if (ar.name && *ar.name) {
            out += " ";
            out += ar.name;
            out += "()";
        }
        // " name=value" for the value just pushed (unless the name is hidden); pops back to fn.
        auto append_named = [&](const char* name) {
            if (!Hidden(name)) {
                out += " ";
                out += name;
                out += "=";
                AppendValue(out, format, walked, printer);
            }
            lua_settop(walked, fn);
        };
        if (ar.nups > 0 && lua_isfunction(walked, fn)) {
            for (int i = 1; i <= ar.nups; ++i) {
                const char* name = lua_getupvalue(walked, fn, i);
                if (!name) break;
                append_named(name);
            }
        }
        for (int i = 1;; ++i) {
            if (!lua_checkstack(walked, 2)) break;
            const char* name = lua_getlocal(walked, &ar, i);
            if (!name) break;
            append_named(name);
        }
        lua_settop(walked, top);
    }
    lua_settop(walked, top);
}

}  // namespace

std::ostream& WriteLuaValue(std::ostream& out, const LuaValueRef& ref) {
    if (!ref.state) return out << "none";
    return out << ValueText(out, ref.state, ref.index, ref.flags);
}

void WriteLuaCallStack(std::ostream& out, lua_State* walked) {
    std::string text;
    AppendCallStack(text, walked, walked);
    out << text;
}

std::string DumpLuaCallStack(lua_State* L, lua_State* thread) {
    std::string report;
    switch (lua_type(L, -1)) {
    case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        // Scripts are named by their own path: "path:line: message" is kept as it is.
        // (Lua shortens a long one to "...tail").
        if ((len > 0 && s[0] == '/') || (len > 3 && std::strncmp(s, "...", 3) == 0)) report.assign(s, len);
        else report = NormalizeSlashes(s, int(len > 0x7FFFFFFF ? 0x7FFFFFFF : len));
        break;
    }
    case LUA_TNUMBER: report = LuaNumberText(lua_tonumber(L, -1)); break;
    default: report = "unknown error"; break;
    }
    report += "\r\n";
    report += "Lua call stack\r\n";
    AppendCallStack(report, thread ? thread : L, L);
    return report;
}

int LuaMessageHandler(lua_State* L) {
    // Kept outside the frame: pushing the report may raise a memory error,
    // which must not skip a destructor.
    static std::string report;
    try {
        report = DumpLuaCallStack(L, nullptr);
    } catch (...) {
        report = "unknown error";
    }
    lua_settop(L, 0);
    lua_pushlstring(L, report.data(), report.size());
    return 1;
}

std::string NormalizeSlashes(const char* text, int length) {
    if (!text) return std::string();
    std::size_t n = length < 0 ? std::strlen(text) : std::size_t(length);
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (win::text::IsLeadByte(c) && i + 1 < n) {
            out += text[i];
            out += text[++i];
        } else if (c == '/') {
            out += '\\';
            if (i + 1 < n && text[i + 1] == '\\') ++i;
        } else {
            out += char(c);
        }
    }
    return out;
}
