#include "script/bounded_patterns.h"

#include <cctype>
#include <cstddef>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

#include "script/lua_script.h"

// Lua errors unwind with longjmp: nothing here owns a destructor.

namespace script_host {
namespace {

constexpr char kEscape = '%';
constexpr const char* kSpecials = "^$*+?.([%-";
constexpr int kMaxCaptures = 32;
constexpr ptrdiff_t kCaptureOpen = -1;
constexpr ptrdiff_t kCapturePosition = -2;

struct PatternState {
    const char* src_init;
    const char* src_end;
    lua_State* L;
    int level;
    int depth;
    uint64_t steps;
    struct {
        const char* init;
        ptrdiff_t len;
    } capture[kMaxCaptures];
};

void PatternInit(PatternState* ms, lua_State* L, const char* s, size_t len) {
    ms->src_init = s;
    ms->src_end = s + len;
    ms->L = L;
    ms->level = 0;
    ms->depth = 0;
    ms->steps = 0;
}

// One step of matching or backtracking; every kPatternStepsPerCharge of them
// are charged to the budget of the host call.
inline void PatternStep(PatternState* ms) {
    if (++ms->steps % kPatternStepsPerCharge == 0) LuaScript::ChargeLibraryWork(ms->L, kPatternStepsPerCharge);
}

int PatternCheckCapture(PatternState* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCaptureOpen)
        return luaL_error(ms->L, "invalid capture index");
    return l;
}

int PatternCaptureToClose(PatternState* ms) {
    for (int level = ms->level - 1; level >= 0; --level)
        if (ms->capture[level].len == kCaptureOpen) return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

const char* PatternClassEnd(PatternState* ms, const char* p) {
    switch (*p++) {
    case kEscape:
        if (*p == '\0') luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^') p++;
        do {
            if (*p == '\0') luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == kEscape && *p != '\0') p++;
        } while (*p != ']');
        return p + 1;
    default: return p;
    }
}

bool PatternMatchClass(int c, int cl) {
    bool res;
    switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = c == 0; break;
    default: return cl == c;
    }
    return std::isupper(cl) ? !res : res;
}

// p points at '[', ec at the closing ']'.
bool PatternMatchBracket(int c, const char* p, const char* ec) {
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            p++;
            if (PatternMatchClass(c, static_cast<unsigned char>(*p))) return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) return sig;
        } else if (static_cast<unsigned char>(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool PatternSingle(int c, const char* p, const char* ep) {
    switch (*p) {
    case '.': return true;
    case kEscape: return PatternMatchClass(c, static_cast<unsigned char>(*(p + 1)));
    case '[': return PatternMatchBracket(c, p, ep - 1);
    default: return static_cast<unsigned char>(*p) == c;
    }
}

const char* PatternMatch(PatternState* ms, const char* s, const char* p);

const char* PatternBalance(PatternState* ms, const char* s, const char* p) {
    if (*p == 0 || *(p + 1) == 0) luaL_error(ms->L, "unbalanced pattern");
    if (s >= ms->src_end || *s != *p) return nullptr;
    const char b = *p, e = *(p + 1);
    int open = 1;
    while (++s < ms->src_end) {
        PatternStep(ms);
        if (*s == e) {
            if (--open == 0) return s + 1;
        } else if (*s == b) {
            open++;
        }
    }
    return nullptr;
}

const char* PatternMaxExpand(PatternState* ms, const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    while (s + i < ms->src_end && PatternSingle(static_cast<unsigned char>(s[i]), p, ep)) {
        PatternStep(ms);
        i++;
    }
    while (i >= 0) {
        if (const char* res = PatternMatch(ms, s + i, ep + 1)) return res;
        i--;
    }
    return nullptr;
}

const char* PatternMinExpand(PatternState* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        if (const char* res = PatternMatch(ms, s, ep + 1)) return res;
        if (s < ms->src_end && PatternSingle(static_cast<unsigned char>(*s), p, ep)) s++;
        else return nullptr;
    }
}

const char* PatternStartCapture(PatternState* ms, const char* s, const char* p, ptrdiff_t what) {
    const int level = ms->level;
    if (level >= kMaxCaptures) luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char* res = PatternMatch(ms, s, p);
    if (!res) ms->level--;
    return res;
}

const char* PatternEndCapture(PatternState* ms, const char* s, const char* p) {
    const int l = PatternCaptureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = PatternMatch(ms, s, p);
    if (!res) ms->capture[l].len = kCaptureOpen;
    return res;
}

const char* PatternBackReference(PatternState* ms, const char* s, int l) {
    l = PatternCheckCapture(ms, l);
    const size_t len = size_t(ms->capture[l].len);
    if (size_t(ms->src_end - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) return s + len;
    return nullptr;
}

const char* PatternMatchBody(PatternState* ms, const char* s, const char* p) {
    for (;;) {
        PatternStep(ms);
        switch (*p) {
        case '(':
            if (*(p + 1) == ')') return PatternStartCapture(ms, s, p + 2, kCapturePosition);
            return PatternStartCapture(ms, s, p + 1, kCaptureOpen);
        case ')': return PatternEndCapture(ms, s, p + 1);
        case '\0': return s;
        case '$':
            if (*(p + 1) == '\0') return s == ms->src_end ? s : nullptr;
            break;
        case kEscape:
            if (*(p + 1) == 'b') {
                s = PatternBalance(ms, s, p + 2);
                if (!s) return nullptr;
                p += 4;
                continue;
            }
            if (*(p + 1) == 'f') {
                p += 2;
                if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = PatternClassEnd(ms, p);
                const char previous = s == ms->src_init ? '\0' : *(s - 1);
                const char current = s < ms->src_end ? *s : '\0';
                if (PatternMatchBracket(static_cast<unsigned char>(previous), p, ep - 1) ||
                    !PatternMatchBracket(static_cast<unsigned char>(current), p, ep - 1))
                    return nullptr;
                p = ep;
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(*(p + 1)))) {
                s = PatternBackReference(ms, s, static_cast<unsigned char>(*(p + 1)));
                if (!s) return nullptr;
                p += 2;
                continue;
            }
            break;
        default: break;
        }
        // A single-character item with its quantifier.
        const char* ep = PatternClassEnd(ms, p);
        const bool m = s < ms->src_end && PatternSingle(static_cast<unsigned char>(*s), p, ep);
        switch (*ep) {
        case '?':
            if (m) {
                if (const char* res = PatternMatch(ms, s + 1, ep + 1)) return res;
            }
            p = ep + 1;
            continue;
        case '*': return PatternMaxExpand(ms, s, p, ep);
        case '+': return m ? PatternMaxExpand(ms, s + 1, p, ep) : nullptr;
        case '-': return PatternMinExpand(ms, s, p, ep);
        default:
            if (!m) return nullptr;
            s++;
            p = ep;
            continue;
        }
    }
}

const char* PatternMatch(PatternState* ms, const char* s, const char* p) {
    if (++ms->depth > kMaxPatternDepth)
        luaL_error(ms->L, "pattern too complex (nests more than %d deep)", kMaxPatternDepth);
    const char* res = PatternMatchBody(ms, s, p);
    ms->depth--;
    return res;
}

void PatternPushOne(PatternState* ms, int i, const char* s, const char* e) {
    if (i >= ms->level) {
        if (i == 0) lua_pushlstring(ms->L, s, size_t(e - s));
        else luaL_error(ms->L, "invalid capture index");
        return;
    }
    const ptrdiff_t l = ms->capture[i].len;
    if (l == kCaptureOpen) luaL_error(ms->L, "unfinished capture");
    if (l == kCapturePosition) lua_pushinteger(ms->L, ms->capture[i].init - ms->src_init + 1);
    else lua_pushlstring(ms->L, ms->capture[i].init, size_t(l));
}

int PatternPushCaptures(PatternState* ms, const char* s, const char* e) {
    const int n = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, n, "too many captures");
    for (int i = 0; i < n; i++) PatternPushOne(ms, i, s, e);
    return n;
}

ptrdiff_t PatternRelativePosition(lua_Integer pos, size_t len) {
    if (pos < 0) pos += lua_Integer(len) + 1;
    return pos >= 0 ? ptrdiff_t(pos) : 0;
}

const char* PatternPlainFind(const char* s, size_t l1, const char* p, size_t l2) {
    if (l2 == 0) return s;
    if (l2 > l1) return nullptr;
    const char* last = s + (l1 - l2);
    for (const char* c = s; c <= last; ++c) {
        c = static_cast<const char*>(std::memchr(c, p[0], size_t(last - c) + 1));
        if (!c) return nullptr;
        if (std::memcmp(c + 1, p + 1, l2 - 1) == 0) return c;
    }
    return nullptr;
}

int PatternFindAux(lua_State* L, bool find) {
    size_t l1 = 0, l2 = 0;
    const char* s = luaL_checklstring(L, 1, &l1);
    const char* p = luaL_checklstring(L, 2, &l2);
    ptrdiff_t init = PatternRelativePosition(luaL_optinteger(L, 3, 1), l1) - 1;
    if (init < 0) init = 0;
    else if (size_t(init) > l1) init = ptrdiff_t(l1);
    if (find && (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr)) {
        // Plain search: linear, charged by its length.
        LuaScript::ChargeLibraryWork(L, (l1 - size_t(init)) / kPatternStepsPerCharge);
        if (const char* s2 = PatternPlainFind(s + init, l1 - size_t(init), p, l2)) {
            lua_pushinteger(L, s2 - s + 1);
            lua_pushinteger(L, lua_Integer(s2 - s + ptrdiff_t(l2)));
            return 2;
        }
    } else {
        PatternState ms;
        PatternInit(&ms, L, s, l1);
        const bool anchor = *p == '^';
        if (anchor) p++;
        const char* s1 = s + init;
        do {
            ms.level = 0;
            ms.depth = 0;
            if (const char* res = PatternMatch(&ms, s1, p)) {
                if (find) {
                    lua_pushinteger(L, s1 - s + 1);
                    lua_pushinteger(L, res - s);
                    return PatternPushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return PatternPushCaptures(&ms, s1, res);
            }
        } while (s1++ < ms.src_end && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

int BoundedFind(lua_State* L) { return PatternFindAux(L, true); }
int BoundedMatch(lua_State* L) { return PatternFindAux(L, false); }

int BoundedGmatchStep(lua_State* L) {
    size_t ls = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    PatternState ms;
    PatternInit(&ms, L, s, ls);
    for (const char* src = s + size_t(lua_tointeger(L, lua_upvalueindex(3))); src <= ms.src_end; src++) {
        ms.level = 0;
        ms.depth = 0;
        if (const char* e = PatternMatch(&ms, src, p)) {
            lua_Integer next = e - s;
            if (e == src) next++;  // an empty match moves on by one
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return PatternPushCaptures(&ms, src, e);
        }
    }
    return 0;
}

int BoundedGmatch(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, BoundedGmatchStep, 3);
    return 1;
}

void PatternAddReplacementText(PatternState* ms, luaL_Buffer* b, const char* s, const char* e) {
    size_t l = 0;
    const char* news = lua_tolstring(ms->L, 3, &l);
    for (size_t i = 0; i < l; i++) {
        if (news[i] != kEscape) {
            luaL_addchar(b, news[i]);
            continue;
        }
        i++;
        if (!std::isdigit(static_cast<unsigned char>(news[i]))) {
            luaL_addchar(b, news[i]);
        } else if (news[i] == '0') {
            luaL_addlstring(b, s, size_t(e - s));
        } else {
            PatternPushOne(ms, news[i] - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

void PatternAddValue(PatternState* ms, luaL_Buffer* b, const char* s, const char* e) {
    lua_State* L = ms->L;
    switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING: PatternAddReplacementText(ms, b, s, e); return;
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int n = PatternPushCaptures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        PatternPushOne(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    default: break;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));  // the text stays as it was
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

int BoundedGsub(lua_State* L) {
    size_t srcl = 0;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checkstring(L, 2);
    const int tr = lua_type(L, 3);
    const lua_Integer max_s = luaL_optinteger(L, 4, lua_Integer(srcl) + 1);
    const bool anchor = *p == '^';
    if (anchor) p++;
    luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                  "string/function/table expected");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    PatternState ms;
    PatternInit(&ms, L, src, srcl);
    lua_Integer n = 0;
    while (n < max_s) {
        ms.level = 0;
        ms.depth = 0;
        const char* e = PatternMatch(&ms, src, p);
        if (e) {
            n++;
            PatternAddValue(&ms, &b, src, e);
        }
        if (e && e > src) src = e;
        else if (src < ms.src_end) luaL_addchar(&b, *src++);
        else break;
        if (anchor) break;
    }
    luaL_addlstring(&b, src, size_t(ms.src_end - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

}  // namespace

void RegisterBoundedPatterns(lua_State* L) {
    const luaL_Reg functions[] = {
        {"find", BoundedFind}, {"match", BoundedMatch}, {"gmatch", BoundedGmatch}, {"gsub", BoundedGsub},
    };
    for (const luaL_Reg& f : functions) {
        lua_pushcfunction(L, f.func);
        lua_setfield(L, -2, f.name);
    }
}

}  // namespace script_host
