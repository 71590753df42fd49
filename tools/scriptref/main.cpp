// scriptref: writes the script reference, docs/script-reference.md, from the
// script interface as the host registers it.
//   scriptref SOURCE_ROOT           writes SOURCE_ROOT/docs/script-reference.md
//   scriptref --check SOURCE_ROOT   exit 1 when that file differs from what
//                                   would be written now
//   --require-descriptions          also exit 1 (after naming each) when a
//                                   registered function has no description or
//                                   an argument has no meaning
//
// Every family (registration unit) is registered into a fresh Lua state in the
// host's order; a global function belongs to the family whose registration
// leaves it in place (a later family may replace a name). Arguments and results
// come from the binding package (.pkg) that declares the family's functions:
// the one package under SOURCE_ROOT that declares every one of them.
//
// What a function does comes from the comment block directly above its
// declaration in the package (no blank line between):
//   // One sentence: what the function does.
//   //   NAME: what the argument NAME means
//   //   returns: what the result means
// The first line is the description (lines with one space after "//" go on
// with it); a line with two or more spaces after "//" that starts "WORD:"
// gives an argument's (or the result's) meaning, and a deeper-indented line
// goes on with the meaning above it. The comment that opens the file is the
// family's text, never a declaration's. Records' fields and methods, variables
// and constants take the same kind of comment.
//
// The methods of the battle data's objects (the party and its units) are not
// globals: they come from their method tables (a source file's
// "lua_args::method_t kNAME[] = {" table of {"name", method<body>} entries),
// each entry described by the comment block above it, its arguments read
// from what its body takes off the stack (check_int(L, 1) and the like).
//
// The functions the engine calls in a game's scripts (hooks) are described
// where the engine calls them, by a comment block that opens with
//   // Script hook `name(arguments)`: when it runs and what it is for.
// Every script function the engine calls by a literal name
// (invoke_global(L, "name"), CallScriptFunction("name"), CallFunction("name"))
// needs such a block.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "app/wiring.h"
#include "script/bindings/registration.h"
#include "tools/common/cli.h"

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "Usage: scriptref [--require-descriptions] SOURCE_ROOT\n"
    "       scriptref --check [--require-descriptions] SOURCE_ROOT\n"
    "Writes SOURCE_ROOT/docs/script-reference.md: every global function the script\n"
    "host registers, with what it does, its arguments and their meaning, its result\n"
    "and family, from the registered bindings and the binding packages (*.pkg) under\n"
    "SOURCE_ROOT and the comments above their declarations.\n"
    "--check writes nothing and fails when the file differs from what would be written.\n"
    "--require-descriptions names every registered function whose package gives no\n"
    "description, or no meaning for one of its arguments, and then fails.\n"
    "\n"
    "Exit status: 0 on success, 1 when the file cannot be written, is out of date\n"
    "(--check), a registered function has no declaration or (--require-descriptions)\n"
    "lacks a description, 2 for wrong arguments.\n";

const char kReference[] = "docs/script-reference.md";

// The comment block above a declaration: its description and the meaning of
// each named argument ("returns" for the result), in the order written.
struct Comment {
    std::string description;
    std::vector<std::pair<std::string, std::string>> meanings;

    const std::string* Meaning(const std::string& name) const {
        for (const auto& [key, text] : meanings)
            if (key == name) return &text;
        return nullptr;
    }
};

// One declared function of a package.
struct Declaration {
    std::string name;  // as scripts call it
    std::string result;
    std::vector<std::string> arguments;  // "name: type" or "name: type = default"
    std::vector<std::string> argument_names;
    Comment comment;
    int line = 0;  // in its package
};

// One record (struct) of a package: its fields and methods as declared, each
// with the description of the comment above it.
struct Record {
    std::string name;
    std::vector<std::string> fields;
    std::vector<std::string> methods;
    std::vector<std::string> field_notes;
    std::vector<std::string> method_notes;
};

struct Package {
    std::string path;  // relative to the source root
    std::string about;  // the comment that opens the file
    std::vector<Declaration> functions;
    std::vector<Record> records;
    std::set<std::string> names;  // every global it declares
    std::map<std::string, std::string> notes;  // a variable's or constant's description
};

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The script's view of a C type of the bindings.
std::string ScriptType(std::string type) {
    type = Trim(type);
    if (type.rfind("const ", 0) == 0) type = Trim(type.substr(6));
    if (type == "char*" || type == "char *" || type == "std::string") return "string";
    while (!type.empty() && (type.back() == '*' || type.back() == '&' || type.back() == ' ')) type.pop_back();
    if (type == "void") return "";
    if (type == "bool") return "boolean";
    if (type == "int" || type == "signed int" || type == "short" || type == "long") return "integer";
    if (type == "unsigned" || type == "unsigned int" || type == "unsigned short" || type == "unsigned long")
        return "unsigned integer";
    if (type == "float" || type == "double" || type == "lua_Number") return "number";
    return type;  // a record
}

// The name a declared argument or field goes by: "const char* name = def" -> "name".
std::string DeclaredName(const std::string& declared) {
    std::string text = Trim(declared.substr(0, declared.find('=')));
    size_t split = text.size();
    while (split > 0 && (std::isalnum(static_cast<unsigned char>(text[split - 1])) || text[split - 1] == '_'))
        --split;
    return text.substr(split);
}

// "const char* name = def" -> "name: string = def".
std::string ScriptArgument(const std::string& declared) {
    std::string text = Trim(declared), def;
    if (const size_t eq = text.find('='); eq != std::string::npos) {
        def = Trim(text.substr(eq + 1));
        text = Trim(text.substr(0, eq));
    }
    size_t split = text.size();
    while (split > 0 && (std::isalnum(static_cast<unsigned char>(text[split - 1])) || text[split - 1] == '_'))
        --split;
    const std::string name = text.substr(split), type = ScriptType(text.substr(0, split));
    return name + ": " + type + (def.empty() ? "" : " = " + def);
}

// "int CName @ lua_name(int a, bool b);" (the "@ name" part is optional).
bool ParseFunction(const std::string& line, Declaration* out) {
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::string head = Trim(line.substr(0, open));
    std::string script_name;
    if (const size_t at = head.find('@'); at != std::string::npos) {
        script_name = Trim(head.substr(at + 1));
        head = Trim(head.substr(0, at));
    }
    size_t split = head.size();
    while (split > 0 && (std::isalnum(static_cast<unsigned char>(head[split - 1])) || head[split - 1] == '_' ||
                         head[split - 1] == ':'))
        --split;
    if (split == head.size() || split == 0) return false;
    out->name = script_name.empty() ? head.substr(split) : script_name;
    out->result = ScriptType(head.substr(0, split));
    out->arguments.clear();
    out->argument_names.clear();
    const std::string list = Trim(line.substr(open + 1, close - open - 1));
    if (list.empty() || list == "void") return true;
    std::stringstream args(list);
    for (std::string arg; std::getline(args, arg, ',');) {
        // The binding passes its own state to a "lua_State*" parameter: no script argument.
        if (Trim(arg).rfind("lua_State", 0) == 0) continue;
        out->arguments.push_back(ScriptArgument(arg));
        out->argument_names.push_back(DeclaredName(arg));
    }
    return true;
}

// Reads a comment block (the lines without their "//").
Comment ParseComment(const std::vector<std::string>& lines) {
    Comment comment;
    bool in_meaning = false;
    for (const std::string& line : lines) {
        const size_t spaces = line.find_first_not_of(' ');
        if (spaces == std::string::npos) continue;
        const std::string text = Trim(line);
        if (spaces >= 2) {
            size_t word = 0;
            while (word < text.size() && (std::isalnum(static_cast<unsigned char>(text[word])) || text[word] == '_'))
                ++word;
            if (word > 0 && word < text.size() && text[word] == ':') {
                comment.meanings.emplace_back(text.substr(0, word), Trim(text.substr(word + 1)));
                in_meaning = true;
                continue;
            }
            if (in_meaning) {
                comment.meanings.back().second += " " + text;
                continue;
            }
        }
        if (in_meaning) {
            comment.meanings.back().second += " " + text;
            continue;
        }
        comment.description += (comment.description.empty() ? "" : " ") + text;
    }
    return comment;
}

Package ReadPackage(const fs::path& file, const std::string& relative) {
    Package pkg;
    pkg.path = relative;
    std::ifstream in(file);
    bool opening = true;
    Record* record = nullptr;
    std::vector<std::string> block;  // the comment lines just above
    int number = 0;
    for (std::string raw; std::getline(in, raw);) {
        ++number;
        const std::string line = Trim(raw);
        if (line.rfind("//", 0) == 0) {
            if (opening) pkg.about += (pkg.about.empty() ? "" : " ") + Trim(line.substr(2));
            else block.push_back(line.substr(2));
            continue;
        }
        opening = false;
        const Comment comment = ParseComment(block);
        block.clear();
        if (line.rfind("#define ", 0) == 0) {
            std::istringstream words(line.substr(8));
            std::string name;
            words >> name;
            pkg.names.insert(name);
            if (!comment.description.empty()) pkg.notes[name] = comment.description;
            continue;
        }
        if (line.empty() || line[0] == '$' || line[0] == '#') continue;
        if (line.rfind("struct ", 0) == 0 || line.rfind("class ", 0) == 0) {
            pkg.records.push_back({Trim(line.substr(line.find(' '), line.find('{') - line.find(' '))), {}, {}, {}, {}});
            pkg.names.insert(pkg.records.back().name);
            record = &pkg.records.back();
            if (!comment.description.empty()) pkg.notes[record->name] = comment.description;
            continue;
        }
        if (line.rfind("extern ", 0) == 0) {
            // A variable: "extern type name @ script_name;" or "extern type name;".
            std::string text = Trim(line.substr(0, line.find(';')));
            if (const size_t at = text.find('@'); at != std::string::npos) text = text.substr(at + 1);
            std::istringstream words(text);
            std::string name;
            while (words >> name) {
            }
            pkg.names.insert(name);
            if (!comment.description.empty()) pkg.notes[name] = comment.description;
            continue;
        }
        if (record) {
            if (line[0] == '}') {
                record = nullptr;
            } else if (line.find('(') != std::string::npos) {
                record->methods.push_back(line.substr(0, line.find(';')));
                record->method_notes.push_back(comment.description);
            } else {
                const std::string field = line.substr(0, line.find(';'));
                record->fields.push_back(ScriptArgument(field));
                record->field_notes.push_back(comment.description);
            }
            continue;
        }
        Declaration decl;
        if (ParseFunction(line, &decl)) {
            decl.comment = comment;
            decl.line = number;
            pkg.functions.push_back(decl);
            pkg.names.insert(decl.name);
        }
    }
    return pkg;
}

// Every binding package of the engine's modules, in path order (tests,
// build folders and hidden folders left out).
std::vector<Package> ReadPackages(const fs::path& root) {
    std::vector<std::pair<std::string, fs::path>> found;
    for (const fs::directory_entry& top : fs::directory_iterator(root)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0 || name == "tests") continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top.path()))
            if (entry.is_regular_file() && entry.path().extension() == ".pkg")
                found.emplace_back(fs::relative(entry.path(), root).generic_string(), entry.path());
    }
    std::sort(found.begin(), found.end());
    std::vector<Package> packages;
    for (const auto& [relative, path] : found) packages.push_back(ReadPackage(path, relative));
    return packages;
}

// What one family leaves registered.
struct Family {
    std::string name;
    std::set<std::string> functions;
    std::map<std::string, double> constants;
    std::set<std::string> tables;
    std::map<std::string, double> variables;
};

std::string Number(double value) {
    char text[64];
    if (std::isnan(value)) return "NaN";
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Each global's name and what it holds: a number by its value, anything else
// by its identity.
using Globals = std::map<std::string, std::string>;

Globals Snapshot(lua_State* L) {
    Globals g;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && std::strcmp(lua_tostring(L, -2), ".get") == 0 && lua_istable(L, -1)) {
            // The binding runtime's variables: their getters, by name.
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                char identity[32];
                std::snprintf(identity, sizeof identity, "%p", lua_topointer(L, -1));
                if (lua_type(L, -2) == LUA_TSTRING) g[lua_tostring(L, -2)] = std::string("get ") + identity;
                lua_pop(L, 1);
            }
        } else if (lua_type(L, -2) == LUA_TSTRING && lua_tostring(L, -2)[0] != '.') {
            char identity[32];
            std::snprintf(identity, sizeof identity, "%p", lua_topointer(L, -1));
            g[lua_tostring(L, -2)] = lua_type(L, -1) == LUA_TNUMBER ? "=" + Number(lua_tonumber(L, -1)) : identity;
        }
        lua_pop(L, 1);
    }
    return g;
}

// Registers the families in order and says which family each global belongs to.
std::vector<Family> RegisteredFamilies() {
    app::wire_script_bindings();
    lua_State* L = luaL_newstate();
    int count = 0;
    const script_binding::BindingUnit* units = script_binding::BindingUnits(&count);
    std::vector<Family> families;
    std::map<std::string, size_t> owner;
    for (int i = 0; i < count; ++i) {
        families.push_back({units[i].name, {}, {}, {}, {}});
        if (!units[i].open) continue;
        const Globals before = Snapshot(L);
        units[i].open(L);
        const Globals after = Snapshot(L);
        for (const auto& [name, value] : after) {
            const auto was = before.find(name);
            if (was == before.end() || was->second != value) owner[name] = size_t(i);
        }
    }
    for (const auto& [name, index] : owner) {
        lua_getglobal(L, name.c_str());
        Family& family = families[index];
        lua_pushstring(L, name.c_str());
        lua_rawget(L, LUA_GLOBALSINDEX);
        const bool variable = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (variable) family.variables[name] = lua_tonumber(L, -1);
        else if (lua_isfunction(L, -1)) family.functions.insert(name);
        else if (lua_type(L, -1) == LUA_TNUMBER) family.constants[name] = lua_tonumber(L, -1);
        else if (lua_istable(L, -1)) family.tables.insert(name);
        lua_pop(L, 1);
    }
    lua_close(L);
    return families;
}

std::string Join(const std::vector<std::string>& parts, const char* between) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : between) + part;
    return out;
}

// How a script uses a declared method of a record.
std::string ScriptMethod(const std::string& record, const std::string& declared) {
    if (Trim(declared.substr(0, declared.find('('))) == record)
        return "`" + record + ":new()`, `" + record + ":new_local()` and `" + record + "()` make one";
    Declaration d;
    if (const size_t op = declared.find("operator"); op != std::string::npos) {
        const std::string symbol = Trim(declared.substr(op + 8, declared.find('(') - op - 8));
        std::string rest = declared.substr(0, op) + "op" + declared.substr(declared.find('('));
        if (!ParseFunction(rest, &d) || d.arguments.size() != 1) return "`" + declared + "`";
        const std::string other = d.arguments[0].substr(d.arguments[0].find(": ") + 2);
        return "`a " + symbol + " b` (b: " + other + ") → " + d.result;
    }
    if (!ParseFunction(declared.substr(0, declared.rfind(')') + 1), &d)) return "`" + declared + "`";
    if (d.name == "__tostring") return "`tostring(a)` → " + d.result;
    return "`a:" + d.name + "(" + Join(d.arguments, ", ") + ")`" + (d.result.empty() ? "" : " → " + d.result);
}

// A comment's text as Markdown shows it as written: "\\", "*" and a "_" at
// either end of a word are escaped outside `code` spans, and "|" everywhere
// (it would end a table cell).
std::string Markdown(const std::string& text) {
    const auto word = [&](size_t i) {
        return i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_');
    };
    std::string out;
    bool code = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '`') code = !code;
        const bool edge = c == '_' && !(i > 0 && word(i - 1) && word(i + 1));
        if (c == '|' || (!code && (c == '\\' || c == '*' || edge))) out += '\\';
        out += c;
    }
    return out;
}

// " — meaning" in Markdown, or nothing when there is no meaning.
std::string Meaning(const std::string* meaning) {
    if (!meaning || meaning->empty()) return {};
    return " — " + Markdown(*meaning);
}

// The result's type and meaning; the meaning alone for a function without a result.
std::string ResultCell(const std::string& type, const std::string* meaning) {
    if (type.empty()) return meaning ? Markdown(*meaning) : std::string();
    return type + Meaning(meaning);
}

// Each registered function's missing description or argument meaning, and
// meanings given for arguments the function does not have.
void CheckComment(const Package& pkg, const Declaration& d, std::vector<std::string>* missing) {
    const std::string where = pkg.path + ":" + std::to_string(d.line) + ": ";
    if (d.comment.description.empty()) missing->push_back(where + d.name + " has no description");
    for (const std::string& name : d.argument_names) {
        const std::string* meaning = d.comment.Meaning(name);
        if (!meaning || meaning->empty())
            missing->push_back(where + "argument " + name + " of " + d.name + " has no meaning");
    }
    for (const auto& [name, text] : d.comment.meanings)
        if (name != "returns" &&
            std::find(d.argument_names.begin(), d.argument_names.end(), name) == d.argument_names.end())
            missing->push_back(where + d.name + " has no argument " + name + " for the meaning given");
}

// ---- methods of the battle data's objects

struct Method {
    std::string name;
    std::vector<std::string> arguments;  // "name: type" in stack order
    std::vector<std::string> argument_names;
    Comment comment;
    int line = 0;
};

struct MethodTable {
    std::string path;     // relative to the source root
    std::string heading;  // "party methods" for party_methods.cpp
    std::string about;    // the comment above the table
    bool globals = false;  // a table of global functions (luaL_Reg), not of an object's methods
    std::vector<Method> methods;
};

// What a method body takes off the stack: its argument reads before it
// clears the stack ("int32_t race = check_int(L, 1);").
std::vector<std::pair<int, std::string>> BodyArguments(const std::vector<std::string>& body) {
    static const struct {
        const char* reader;
        const char* type;
    } kReaders[] = {{"check_int(L, ", "integer"},       {"opt_int(L, ", "integer"},
                    {"check_number(L, ", "number"},     {"check_float(L, ", "number"},
                    {"socket_column(L, ", "integer"},   {"lua_toboolean(L, ", "boolean"},
                    {"take_optional_n(L", "integer = none"}};
    std::vector<std::pair<int, std::string>> out;
    for (const std::string& raw : body) {
        const std::string line = Trim(raw);
        if (line.rfind("lua_settop(L, 0)", 0) == 0) break;
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        for (const auto& r : kReaders) {
            const size_t at = line.find(r.reader, eq);
            if (at == std::string::npos) continue;
            const std::string name = DeclaredName(line.substr(0, eq));
            const std::string rest = line.substr(at + std::strlen(r.reader));
            const int index = std::max(1, std::atoi(rest.c_str()));
            std::string argument = name + ": " + r.type;
            // opt_int(L, 2, 0): the default follows the index.
            if (const size_t comma = rest.find(", "); std::strncmp(r.reader, "opt_", 4) == 0 && comma != std::string::npos)
                argument += " = " + Trim(rest.substr(comma + 2, rest.find(')') - comma - 2));
            out.emplace_back(index, argument);
            break;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

MethodTable ReadMethodTable(const fs::path& file, const std::string& relative) {
    MethodTable table;
    table.path = relative;
    table.heading = file.stem().string();
    std::replace(table.heading.begin(), table.heading.end(), '_', ' ');
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string raw; std::getline(in, raw);) lines.push_back(raw);
    // The bodies: "void NAME(TYPE& x, lua_State* L) {" or "int NAME(lua_State* L) {"
    // up to the closing "}"; a one-line body that hands over to another
    // function ("{ return OTHER(L, 1); }") takes that one's.
    std::map<std::string, std::vector<std::string>> bodies;
    std::map<std::string, std::string> handed_over;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const bool method = line.rfind("void ", 0) == 0 && line.find(", lua_State* L) {") != std::string::npos;
        const bool global = line.rfind("int ", 0) == 0 && line.find("(lua_State* L") != std::string::npos &&
                            line.find('{') != std::string::npos;
        if (!method && !global) continue;
        const size_t from = method ? 5 : 4;
        const std::string name = line.substr(from, line.find('(') - from);
        if (const size_t ret = line.find("{ return "); ret != std::string::npos) {
            handed_over[name] = line.substr(ret + 9, line.find('(', ret) - ret - 9);
            continue;
        }
        std::vector<std::string> body;
        for (size_t k = i + 1; k < lines.size() && lines[k].rfind("}", 0) != 0; ++k) body.push_back(lines[k]);
        bodies[name] = body;
    }
    for (const auto& [name, other] : handed_over) bodies[name] = bodies[other];
    std::vector<std::string> block;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        if (line.rfind("//", 0) == 0) {
            block.push_back(line.substr(2));
            continue;
        }
        if (!inside && (line.rfind("const lua_args::method_t ", 0) == 0 || line.rfind("const luaL_Reg ", 0) == 0) &&
            line.find("[] = {") != std::string::npos) {
            inside = true;
            table.about = ParseComment(block).description;
            table.globals = line.rfind("const luaL_Reg ", 0) == 0;
        } else if (inside && line.rfind("};", 0) == 0) {
            inside = false;
        } else if (inside && line.rfind("{\"", 0) == 0) {
            // {"name", method<body>}, {"name", method<body<N>>} or {"name", body}
            Method m;
            m.name = line.substr(2, line.find('"', 2) - 2);
            const size_t open = line.find('<');
            std::string body = open == std::string::npos ? Trim(line.substr(line.find(',') + 1)) : line.substr(open + 1);
            body = body.substr(0, body.find_first_of("<>}"));
            m.comment = ParseComment(block);
            m.line = int(i + 1);
            for (const auto& [index, argument] : BodyArguments(bodies[body])) {
                m.arguments.push_back(argument);
                m.argument_names.push_back(argument.substr(0, argument.find(':')));
            }
            table.methods.push_back(m);
        }
        block.clear();
    }
    return table;
}

// ---- hooks: the functions the engine calls in a game's scripts

struct Hook {
    std::string signature;  // "on_initialize_unit(unit)"
    std::string name;
    std::vector<std::string> argument_names;
    Comment comment;
    std::string where;  // path:line
};

// The engine's source files (not the tools', tests', fuzz targets' or benchmarks'), in path order.
std::vector<std::pair<std::string, fs::path>> EngineSources(const fs::path& root, const std::vector<std::string>& extensions) {
    std::vector<std::pair<std::string, fs::path>> found;
    for (const fs::directory_entry& top : fs::directory_iterator(root)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0) continue;
        if (name == "tests" || name == "tools" || name == "fuzz" || name == "bench" || name == "docs" || name == "sample")
            continue;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top.path()))
            if (entry.is_regular_file() &&
                std::find(extensions.begin(), extensions.end(), entry.path().extension().string()) != extensions.end())
                found.emplace_back(fs::relative(entry.path(), root).generic_string(), entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The hook comments of the engine's sources, and every name the engine
// calls by a literal (for the check that each has its comment).
void ReadHooks(const fs::path& root, std::vector<Hook>* hooks, std::map<std::string, std::string>* called) {
    static const char kOpening[] = "Script hook `";
    static const char* const kCalls[] = {"invoke_global(L, \"", "CallScriptFunction(\"", "CallFunction(\""};
    for (const auto& source : EngineSources(root, {".cpp", ".h"})) {
        // A named copy: clang before 16 cannot capture structured bindings.
        const std::string relative = source.first;
        std::ifstream in(source.second);
        std::vector<std::string> block;
        int start = 0, number = 0;
        auto finish = [&] {
            if (block.empty()) return;
            const std::string first = Trim(block[0]);
            if (first.rfind(kOpening, 0) == 0) {
                const size_t close = first.find('`', sizeof kOpening - 1);
                if (close != std::string::npos) {
                    Hook h;
                    h.signature = first.substr(sizeof kOpening - 1, close - (sizeof kOpening - 1));
                    h.name = h.signature.substr(0, h.signature.find('('));
                    Declaration d;
                    if (ParseFunction("void " + h.signature, &d))
                        for (const std::string& a : d.arguments) h.argument_names.push_back(a.substr(0, a.find(':')));
                    std::vector<std::string> text = block;
                    std::string rest = first.substr(close + 1);
                    if (!rest.empty() && rest[0] == ':') rest = rest.substr(1);
                    text[0] = " " + Trim(rest);
                    h.comment = ParseComment(text);
                    h.where = relative + ":" + std::to_string(start);
                    hooks->push_back(h);
                }
            }
            block.clear();
        };
        for (std::string raw; std::getline(in, raw);) {
            ++number;
            const std::string line = Trim(raw);
            if (line.rfind("//", 0) == 0) {
                if (block.empty()) start = number;
                block.push_back(line.substr(2));
                continue;
            }
            finish();
            for (const char* call : kCalls) {
                const size_t at = line.find(call);
                if (at == std::string::npos) continue;
                const size_t from = at + std::strlen(call);
                const std::string name = line.substr(from, line.find('"', from) - from);
                if (!name.empty() && !called->count(name)) (*called)[name] = relative + ":" + std::to_string(number);
            }
        }
        finish();
    }
    std::sort(hooks->begin(), hooks->end(), [](const Hook& a, const Hook& b) { return a.name < b.name; });
}

// The reference's text; false (with the reason in `error`) when a registered
// function is declared by no package. `missing` gets what the comments of the
// registered functions leave out.
bool WriteReference(const std::vector<Family>& families, const std::vector<Package>& packages,
                    const std::vector<MethodTable>& tables, const std::vector<Hook>& hooks,
                    const std::map<std::string, std::string>& called, std::string* text, std::string* error,
                    std::vector<std::string>* missing) {
    std::ostringstream out;
    out << "# Script reference\n\n"
           "Every global function the script host registers, with what it does, its\n"
           "arguments (name: type — meaning) and result, by family in the order the host\n"
           "registers the families. A later family may register a name again; the\n"
           "function listed is the one that stays. This file is written by `scriptref`\n"
           "from the registered bindings and their binding packages, the descriptions\n"
           "from the comments above the declarations: do not edit it by hand. After\n"
           "changing a binding, write it again from the source root:\n\n"
           "    cmake --build build --target scriptref && build/tools/scriptref .\n\n"
           "Types as scripts see them: `integer` (a number, truncated toward zero;\n"
           "beyond the 32-bit range it saturates), `unsigned integer` (truncated and\n"
           "reduced to its low 32 bits, so -1 gives 4294967295), `number`, `boolean`,\n"
           "`string` (CP932 text) and records (a record's name). An empty cell means\n"
           "no arguments, or no result.\n\n"
           "After the families: the methods of the party and of its units (objects,\n"
           "not globals), and the hooks, the functions of a game's scripts that the\n"
           "engine calls.\n";
    size_t total = 0, with_functions = 0;
    for (const Family& family : families) {
        total += family.functions.size();
        with_functions += !family.functions.empty();
    }
    out << "\n" << total << " functions in " << with_functions << " families.\n";
    for (const Family& family : families) {
        if (family.functions.empty() && family.constants.empty() && family.tables.empty() &&
            family.variables.empty())
            continue;
        out << "\n## " << family.name << "\n\n";
        // The package that declares every global of the family (the binding
        // runtime's own tables aside), with the fewest others.
        std::set<std::string> names = family.functions;
        for (const auto& [name, value] : family.constants) names.insert(name);
        for (const auto& [name, value] : family.variables) names.insert(name);
        const Package* pkg = nullptr;
        size_t best_extra = 0;
        for (const Package& candidate : packages) {
            bool all = true;
            for (const std::string& name : names) all = all && candidate.names.count(name);
            size_t records = 0;
            for (const std::string& table : family.tables) records += candidate.names.count(table);
            if (!all || names.size() + records == 0) continue;
            const size_t extra = candidate.names.size() - names.size() - records;
            if (!pkg || extra < best_extra) pkg = &candidate, best_extra = extra;
        }
        if (!pkg && !names.empty()) {
            *error = "no binding package declares every global of the family \"" + family.name + "\"";
            return false;
        }
        if (pkg) out << Markdown(pkg->about) << (pkg->about.empty() ? "" : " ") << "Declared in `" << pkg->path << "`.\n";
        if (!family.functions.empty()) {
            out << "\n| Function | Description | Arguments | Result |\n|---|---|---|---|\n";
            for (const Declaration& d : pkg->functions) {
                if (!family.functions.count(d.name)) continue;
                CheckComment(*pkg, d, missing);
                std::vector<std::string> arguments;
                for (size_t i = 0; i < d.arguments.size(); ++i)
                    arguments.push_back(Markdown(d.arguments[i]) + Meaning(d.comment.Meaning(d.argument_names[i])));
                out << "| `" << d.name << "` | " << Markdown(d.comment.description) << " | " << Join(arguments, "<br>")
                    << " | " << ResultCell(d.result, d.comment.Meaning("returns")) << " |\n";
            }
        }
        // The family's global tables: records its package declares, or the
        // binding runtime's own.
        for (const std::string& table : family.tables) {
            const Record* record = nullptr;
            if (pkg)
                for (const Record& r : pkg->records)
                    if (r.name == table) record = &r;
            if (!record) {
                out << "\nTable `" << table << "` (the binding runtime's).\n";
                continue;
            }
            out << "\nRecord `" << table << "`";
            if (const auto note = pkg->notes.find(table); note != pkg->notes.end()) out << ": " << Markdown(note->second);
            out << "\n\n";
            for (size_t i = 0; i < record->fields.size(); ++i)
                out << "- field " << Markdown(record->fields[i]) << Meaning(&record->field_notes[i]) << "\n";
            for (size_t i = 0; i < record->methods.size(); ++i)
                out << "- " << ScriptMethod(table, record->methods[i]) << Meaning(&record->method_notes[i]) << "\n";
        }
        // Variables and constants, with a Description column when their package describes any.
        const auto values = [&](const char* kind, const std::map<std::string, double>& list) {
            if (list.empty()) return;
            bool described = false;
            for (const auto& [name, value] : list) described = described || (pkg && pkg->notes.count(name));
            out << "\n| " << kind << " | Value |" << (described ? " Description |\n|---|---|---|\n" : "\n|---|---|\n");
            for (const auto& [name, value] : list) {
                out << "| `" << name << "` | " << Number(value) << " |";
                if (described) {
                    const auto note = pkg->notes.find(name);
                    out << " " << Markdown(note == pkg->notes.end() ? std::string() : note->second) << " |";
                }
                out << "\n";
            }
        };
        values("Variable", family.variables);
        values("Constant", family.constants);
    }
    for (const MethodTable& table : tables) {
        out << "\n## " << table.heading << "\n\n"
            << Markdown(table.about) << (table.about.empty() ? "" : " ") << "Declared in `" << table.path << "`.\n";
        out << "\n| " << (table.globals ? "Function" : "Method") << " | Description | Arguments | Result |\n|---|---|---|---|\n";
        for (const Method& m : table.methods) {
            const Declaration as_declared{m.name, "", m.arguments, m.argument_names, m.comment, m.line};
            Package where;
            where.path = table.path;
            CheckComment(where, as_declared, missing);
            std::vector<std::string> arguments;
            for (size_t i = 0; i < m.arguments.size(); ++i)
                arguments.push_back(Markdown(m.arguments[i]) + Meaning(m.comment.Meaning(m.argument_names[i])));
            const std::string* result = m.comment.Meaning("returns");
            out << "| `" << m.name << "` | " << Markdown(m.comment.description) << " | " << Join(arguments, "<br>")
                << " | " << (result ? Markdown(*result) : std::string()) << " |\n";
        }
    }
    out << "\n## hooks\n\n"
           "Functions of a game's scripts that the engine calls by name, each described where the engine\n"
           "calls it. A hook the scripts do not define is passed over (the log may say that it is not\n"
           "found), except where its line says otherwise.\n"
           "\n| Hook | When it runs | Arguments | Result |\n|---|---|---|---|\n";
    for (const Hook& h : hooks) {
        std::vector<std::string> arguments;
        for (const std::string& name : h.argument_names)
            arguments.push_back(Markdown(name) + Meaning(h.comment.Meaning(name)));
        const std::string* result = h.comment.Meaning("returns");
        out << "| `" << h.signature << "` | " << Markdown(h.comment.description) << " | " << Join(arguments, "<br>")
            << " | " << (result ? Markdown(*result) : std::string()) << " |\n";
        for (const std::string& name : h.argument_names)
            if (!h.comment.Meaning(name)) missing->push_back(h.where + ": argument " + name + " of the hook " + h.name + " has no meaning");
    }
    for (const auto& [name, where] : called) {
        bool documented = false;
        for (const Hook& h : hooks) documented = documented || h.name == name;
        if (!documented) missing->push_back(where + ": the engine calls the script function " + name + " but no \"Script hook\" comment describes it");
    }
    *text = out.str();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rc = toolscli::standard_options(argc, argv, "scriptref", kUsage);
    if (rc >= 0) return rc;
    bool check = false, require = false;
    const char* root_arg = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0 && !check) check = true;
        else if (std::strcmp(argv[i], "--require-descriptions") == 0 && !require) require = true;
        else if (argv[i][0] != '-' && !root_arg) root_arg = argv[i];
        else return toolscli::usage_error(kUsage);
    }
    if (!root_arg) return toolscli::usage_error(kUsage);
    const fs::path root = root_arg;
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        std::fprintf(stderr, "scriptref: %s: %s\n", root.c_str(), std::strerror(errno));
        return 1;
    }
    if (!S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "scriptref: %s: not a folder\n", root.c_str());
        return 1;
    }
    std::vector<Package> packages;
    std::vector<MethodTable> tables;
    std::vector<Hook> hooks;
    std::map<std::string, std::string> called;
    try {
        packages = ReadPackages(root);
        for (const auto& [relative, path] : EngineSources(root, {".cpp"})) {
            std::ifstream in(path);
            std::ostringstream text;
            text << in.rdbuf();
            if (text.str().find("\nconst lua_args::method_t k") != std::string::npos ||
                (relative.find("/bindings/") != std::string::npos &&
                 text.str().find("\nconst luaL_Reg k") != std::string::npos))
                tables.push_back(ReadMethodTable(path, relative));
        }
        ReadHooks(root, &hooks, &called);
    } catch (const fs::filesystem_error& e) {
        std::fprintf(stderr, "scriptref: %s: %s\n", e.path1().c_str(), e.code().message().c_str());
        return 1;
    }
    std::string text, error;
    std::vector<std::string> missing;
    if (!WriteReference(RegisteredFamilies(), packages, tables, hooks, called, &text, &error, &missing)) {
        std::fprintf(stderr, "scriptref: %s\n", error.c_str());
        return 1;
    }
    // What the comments leave out: each named when required, else counted
    // when writing.
    if (require)
        for (const std::string& line : missing) std::fprintf(stderr, "scriptref: %s\n", line.c_str());
    else if (!check && !missing.empty())
        std::fprintf(stderr,
                     "scriptref: %zu gaps in the descriptions of the registered functions "
                     "(--require-descriptions names them)\n",
                     missing.size());
    const int gaps = require && !missing.empty() ? 1 : 0;
    const fs::path file = root / kReference;
    if (check) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream now;
        now << in.rdbuf();
        if (!in || now.str() != text) {
            std::fprintf(stderr,
                         "scriptref: %s is out of date with the registered script functions; write it again "
                         "with: cmake --build build --target scriptref && build/tools/scriptref %s\n",
                         file.c_str(), root.c_str());
            return 1;
        }
        return gaps;
    }
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream outfile(file, std::ios::binary | std::ios::trunc);
    outfile << text;
    outfile.close();
    if (!outfile) {
        std::fprintf(stderr, "scriptref: cannot write %s: %s\n", file.c_str(), std::strerror(errno));
        return 1;
    }
    return gaps;
}
