// Effect files made into effect descriptions; see fx_compile.h.
#include "platform/d3dx/fx_compile.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/d3d9/effect_program.h"
#include "platform/d3dx/hlsl_part.h"

namespace win::dxeffect {
namespace {

// ---- the effect layer's tokens

struct Token {
    // Keywords such as technique and pass are plain kIdent tokens. A kString keeps its quotes in
    // the text. A kPunct is a single character, so "==" arrives as two tokens and a minus sign
    // stands apart from its number.
    enum Kind { kIdent, kNumber, kString, kPunct } kind;
    std::string text;
    size_t begin, end;  // bytes of the text
    int line;
};

// Used for the effect layer's own keywords, which may be written in any case. Words that belong to
// HLSL, such as struct, are compared exactly instead.
bool SameWord(const std::string& a, const char* b) { return AsciiUpper(a) == AsciiUpper(b); }

// The tokens of the text outside comments and preprocessor lines (glslang
// reads those itself).
std::vector<Token> Tokens(const std::string& t) {
    std::vector<Token> out;
    int line = 1;
    // True while only white space has been seen on the current line, which is what makes a '#' the
    // start of a directive.
    bool line_start = true;
    size_t i = 0;
    const size_t n = t.size();
    while (i < n) {
        const char c = t[i];
        if (c == '\n') {
            ++line, ++i, line_start = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#' && line_start) {  // to the end of the line, with continuations
            while (i < n && t[i] != '\n') {
                // Steps onto the escaped line end so that the loop does not stop there, and counts
                // it here, because the branch for '\n' above will not see it.
                if (t[i] == '\\' && i + 1 < n && t[i + 1] == '\n') ++line, ++i;
                ++i;
            }
            continue;
        }
        line_start = false;
        if (c == '/' && i + 1 < n && t[i + 1] == '/') {
            while (i < n && t[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && t[i + 1] == '*') {
            i += 2;
            while (i + 1 < n && !(t[i] == '*' && t[i + 1] == '/')) line += t[i++] == '\n';
            // An unclosed comment leaves i at the last character, and the limit then puts it at
            // the end of the text and not past it.
            i = std::min(n, i + 2);
            continue;
        }
        Token k{Token::kPunct, {}, i, i, line};
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            k.kind = Token::kIdent;
            while (i < n && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_')) ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(t[i + 1])))) {
            k.kind = Token::kNumber;
            // Takes in suffixes, hex digits and a signed exponent, so 1.5e-3f and 0x1F are one
            // token each. The look back at t[i - 1] cannot go before the token, because its first
            // character is a digit or '.' and passes the earlier tests.
            while (i < n && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '.' ||
                             ((t[i] == '+' || t[i] == '-') && (t[i - 1] == 'e' || t[i - 1] == 'E'))))
                ++i;
        } else if (c == '"') {
            k.kind = Token::kString;
            ++i;
            while (i < n && t[i] != '"' && t[i] != '\n') i += t[i] == '\\' ? 2 : 1;
            // Takes in the closing quote. A backslash as the last character makes the loop step
            // past the end, so the position is limited to n.
            i = std::min(n, i + 1);
        } else {
            ++i;
        }
        k.end = i;
        k.text = t.substr(k.begin, k.end - k.begin);
        out.push_back(std::move(k));
    }
    return out;
}

// ---- what the effect layer declares

struct FxSampler {
    std::string name, texture;
    // Set only for samplerCUBE; it selects the type written back into the HLSL.
    bool cube = false;
    std::vector<std::pair<D3DSAMPLERSTATETYPE, DWORD>> states;
};
// What one pass block asks for. An empty entry name means that the pass sets no shader for that
// stage, either by leaving it out or by giving NULL, and CompileEffectText then leaves that
// stage's GLSL empty.
struct FxPass {
    std::string name;
    std::string vs_entry, ps_entry;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
};
struct FxTechnique {
    std::string name;
    std::vector<FxPass> passes;
};
// The result of Reader and the input of CompileEffectText. The hlsl text is filled only after each
// statement has been read without error.
struct FxFile {
    std::vector<std::string> parameters;  // every name the effect's setters take
    Parameters defaults;
    std::map<std::string, FxSampler> samplers;
    std::set<std::string> textures;
    std::vector<FxTechnique> techniques;
    std::string hlsl;  // the text glslang reads: the effect layer taken out, lines kept
};

// A replacement for the bytes [begin, end) of the source. Edits are collected during reading and
// applied together at the end, so the tokens' offsets stay valid in the meantime.
struct Edit {
    size_t begin, end;
    std::string with;
};

// Splits the source into top-level statements, records what the effect layer declares and cuts
// that layer out, so that plain HLSL remains. Edits and unapplied states pile up in the object, so
// one Reader serves one Read. It holds the source by reference, and the string must outlive it.
class Reader {
public:
    Reader(const std::string& text, const std::string& name) : text_(text), name_(name), t_(Tokens(text)) {}

    // StatementEnd returns a position beyond i, so the loop moves forward each time. The first
    // failing statement ends the reading; `out` may by then hold earlier declarations, but its
    // hlsl has not been set.
    bool Read(FxFile* out, std::string* errors) {
        size_t i = 0;
        while (i < t_.size()) {
            const size_t end = StatementEnd(i);
            if (!Statement(i, end, out)) {
                *errors = error_;
                return false;
            }
            i = end;
        }
        out->hlsl = Apply();
        return true;
    }

private:
    // The token after the statement starting at i: a ';' at depth 0 ends one,
    // as does a '}' back at depth 0 (a function, a technique), with a ';'
    // right after it.
    size_t StatementEnd(size_t i) const {
        int depth = 0;
        // After an '=' a '<' is a comparison or the brackets around a texture name, not the start
        // of an annotation.
        bool assigned = false;
        for (const size_t first = i; i < t_.size(); ++i) {
            const std::string& s = t_[i].text;
            if (t_[i].kind != Token::kPunct) continue;
            if (s == "=") assigned = true;
            // An annotation after a name ("<string UIName = "x";>") holds ';'s.
            if (s == "<" && depth == 0 && !assigned && i > first && t_[i - 1].kind == Token::kIdent) {
                // One less than the annotation's end, because the loop's own ++i follows the
                // continue.
                i = SkipAnnotation(i) - 1;
                continue;
            }
            if (s == "{" || s == "(" || s == "[") ++depth;
            else if (s == "}" || s == ")" || s == "]") {
                --depth;
                // Only a brace ends a statement this way. The ')' of a parameter list also returns
                // to depth 0, but the function's body still follows it.
                if (depth == 0 && s == "}") {
                    if (i + 1 < t_.size() && t_[i + 1].text == ";") return i + 2;
                    return i + 1;
                }
            } else if (s == ";" && depth == 0) {
                return i + 1;
            }
        }
        // Without an end mark, the rest of the text counts as one statement.
        return t_.size();
    }

    // Builds a message of the form "name(12): error: ...", with the last token's line when the
    // position lies past the end. It returns false so that a caller can write `return Fail(...)`.
    bool Fail(size_t at, const std::string& what) {
        const int line = at < t_.size() ? t_[at].line : (t_.empty() ? 1 : t_.back().line);
        error_ = name_ + "(" + std::to_string(line) + "): error: " + what;
        return false;
    }

    // Checks against the end of the whole token list, which lets callers look ahead freely. It
    // does not stop at the end of the current statement.
    bool Is(size_t i, const char* s) const { return i < t_.size() && t_[i].text == s; }

    // Blanks [first token, last token) of the text, keeping its line ends,
    // with `with` in its place.
    void Replace(size_t first, size_t last, const std::string& with) {
        // `last` is exclusive and must be greater than `first`, since the end comes from the token
        // before it.
        edits_.push_back(Edit{t_[first].begin, t_[last - 1].end, with});
    }

    std::string Apply() {
        // The copy below moves through the source once, from front to back, so the edits must be
        // in order of position.
        std::sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
        std::string out;
        size_t at = 0;
        for (const Edit& e : edits_) {
            // An edit that starts inside one already applied is dropped, since the text it meant
            // is gone.
            if (e.begin < at) continue;
            out.append(text_, at, e.begin - at);
            out += e.with;
            for (size_t k = e.begin; k < e.end; ++k)
                if (text_[k] == '\n') out += '\n';
            at = e.end;
        }
        out.append(text_, at, std::string::npos);
        return out;
    }

    // "< ... >" after a name: its end, or i when there is none.
    size_t SkipAnnotation(size_t i) const {
        // The first '>' closes the annotation. With none left, the end is that of the token list.
        if (!Is(i, "<")) return i;
        for (size_t k = i + 1; k < t_.size(); ++k)
            if (t_[k].text == ">") return k + 1;
        return t_.size();
    }

    static bool IsQualifier(const std::string& s) {
        static const char* const kWords[] = {"uniform", "extern", "shared", "volatile", "row_major",
                                             "column_major", "static", "const"};
        for (const char* w : kWords)
            if (s == w) return true;
        return false;
    }

    // Sorts one top-level statement by its first words. What it does not recognise stays in the
    // text for the HLSL compiler to judge and still counts as success; false comes only from a
    // Fail. The function test stands before the type tests, so that a function's return type is
    // not taken for a parameter's declaration.
    bool Statement(size_t first, size_t end, FxFile* out) {
        size_t i = first;
        bool hidden = false;  // static or const: not a parameter
        while (i < end && IsQualifier(t_[i].text)) hidden |= t_[i].text == "static" || t_[i].text == "const", ++i;
        if (i >= end) return true;
        const std::string& head = t_[i].text;
        if (SameWord(head, "technique") || SameWord(head, "technique10") || SameWord(head, "technique11")) {
            if (!Technique(i, end, out)) return false;
            Replace(first, end, "");
            return true;
        }
        // These stay in the HLSL untouched, so members of a cbuffer are not entered as parameters
        // here.
        if (head == "struct" || head == "cbuffer" || head == "typedef") return true;
        // A function: a '(' before any '=' or '{' right after the name.
        if (i + 2 < end && Is(i + 2, "(")) return true;
        const std::string type = head;
        // Holds the type in upper case, whatever its name says, so that texture, Texture and
        // TEXTURE compare alike. Default gets this form too, and its prefix tests depend on it.
        const std::string low = AsciiUpper(type);
        if (low == "STRING") {
            Replace(first, end, "");
            return true;
        }
        // A prefix test, which covers texture, texture2D and textureCUBE. The declaration leaves
        // the HLSL, and its name lives on as a parameter and through the samplers that refer to
        // it.
        if (low.rfind("TEXTURE", 0) == 0) {
            for (size_t k = i + 1; k < end; ++k)
                if (t_[k].kind == Token::kIdent) {
                    out->textures.insert(t_[k].text);
                    out->parameters.push_back(t_[k].text);
                    break;
                }
            Replace(first, end, "");
            return true;
        }
        if (low == "SAMPLER" || low == "SAMPLER1D" || low == "SAMPLER2D" || low == "SAMPLER3D" || low == "SAMPLERCUBE" ||
            low == "SAMPLER_STATE") {
            return Sampler(first, i, end, low, out);
        }
        if (i + 1 >= end || t_[i + 1].kind != Token::kIdent) return true;
        const std::string name = t_[i + 1].text;
        // Its register or semantic, then its annotation.
        size_t k = i + 2;
        // Steps past each array size, so for `float4 a[2][3]` it runs twice and ends after the
        // second ']'.
        while (k < end && Is(k, "[")) k = std::find_if(t_.begin() + long(k), t_.begin() + long(end),
                                                        [](const Token& x) { return x.text == "]"; }) -
                                          t_.begin() + 1;
        while (k < end && Is(k, ":")) {
            // Passes the colon and the word after it; a bracketed argument as in register(c0) is
            // passed next. The loop allows a semantic and a register on the same declaration.
            k += 2;
            if (Is(k, "(")) k = std::find_if(t_.begin() + long(k), t_.begin() + long(end),
                                             [](const Token& x) { return x.text == ")"; }) -
                                t_.begin() + 1;
        }
        const size_t after = SkipAnnotation(k);
        if (after != k) Replace(k, after, "");
        // Comes after the annotation has been cut, because a static or const declaration must lose
        // it too although it is no parameter.
        if (hidden) return true;
        out->parameters.push_back(name);
        // The initializer also stays in the HLSL; this only copies its values into the effect's
        // defaults.
        if (Is(after, "=")) Default(name, low, after + 1, end, out);
        return true;
    }

    // A numeric initializer's values: numbers, true and false among braces,
    // commas and constructors; anything else is not read.
    void Default(const std::string& name, const std::string& type, size_t i, size_t end, FxFile* out) {
        // Values are gathered first and stored only if the whole initializer could be read, so an
        // expression such as `2 * x` leaves no default at all. `float3(1, -0.5, 2)` skips the
        // constructor and punctuation and gives three values, or 12 bytes.
        std::vector<double> values;
        for (; i < end; ++i) {
            const Token& k = t_[i];
            if (k.text == ";" || k.text == "{" || k.text == "}" || k.text == "," || k.text == "(" || k.text == ")")
                continue;
            // The tokenizer splits off the sign, so it is joined here and ++i consumes the number.
            // strtod stops at a suffix, which makes "0.5f" read as 0.5.
            if (k.text == "-" && i + 1 < end && t_[i + 1].kind == Token::kNumber) {
                values.push_back(-std::strtod(t_[++i].text.c_str(), nullptr));
            } else if (k.kind == Token::kNumber) {
                values.push_back(std::strtod(k.text.c_str(), nullptr));
            } else if (k.text == "true" || k.text == "false") {
                values.push_back(k.text == "true" ? 1 : 0);
            } else if (k.kind == Token::kIdent && (AsciiUpper(k.text).rfind("FLOAT", 0) == 0 ||
                                                   AsciiUpper(k.text).rfind("HALF", 0) == 0 ||
                                                   AsciiUpper(k.text).rfind("INT", 0) == 0)) {
                continue;
            } else {
                return;
            }
        }
        if (values.empty()) return;
        // Prefix tests, so int3 and bool4 count as well. Other types, half and double among them,
        // are stored as 32-bit floats.
        const bool integer = type.rfind("INT", 0) == 0 || type.rfind("UINT", 0) == 0 || type.rfind("BOOL", 0) == 0 ||
                             type.rfind("DWORD", 0) == 0;
        std::vector<uint8_t>& bytes = out->defaults.values[name];
        for (double v : values) {
            uint8_t b[4];
            if (integer) {
                const int32_t x = int32_t(v);
                std::memcpy(b, &x, 4);
            } else {
                const float x = float(v);
                std::memcpy(b, &x, 4);
            }
            bytes.insert(bytes.end(), b, b + 4);
        }
        // The stored bytes do not show their type, so the name is marked: an integer 1 read as a
        // float would be a tiny fraction.
        if (integer) out->defaults.integers.insert(name);
    }

    // sampler NAME [= sampler_state { STATE = VALUE; ... }];
    bool Sampler(size_t first, size_t i, size_t end, const std::string& type, FxFile* out) {
        // Reads the declaration and puts a bare one in its place, so `sampler S = sampler_state {
        // ... };` becomes `sampler2D S;`. The states move to the FxSampler, where
        // CompileEffectText finds them by the sampler's name.
        if (i + 1 >= end || t_[i + 1].kind != Token::kIdent) return Fail(i, "a sampler needs a name");
        FxSampler s;
        s.name = t_[i + 1].text;
        s.cube = type == "SAMPLERCUBE";
        size_t k = SkipAnnotation(i + 2);
        if (Is(k, ":")) k += 2;
        if (Is(k, "=")) {
            ++k;
            // The word is optional; a '{' directly after the '=' is accepted too.
            if (Is(k, "sampler_state")) ++k;
            if (!Is(k, "{")) return Fail(k, "the sampler " + s.name + " needs sampler_state { ... }");
            ++k;
            while (k < end && !Is(k, "}")) {
                const size_t semi = std::find_if(t_.begin() + long(k), t_.begin() + long(end),
                                                 [](const Token& x) { return x.text == ";"; }) -
                                    t_.begin();
                if (!SamplerState(k, semi, &s)) return false;
                k = semi + 1;
            }
        }
        // Picks the spelling for the HLSL text. A plain sampler and a sampler1D both become
        // sampler2D.
        const std::string glsl_type = s.cube ? "samplerCUBE" : type == "SAMPLER3D" ? "sampler3D" : "sampler2D";
        Replace(first, end, glsl_type + " " + s.name + ";");
        // A sampler is a parameter in its own right, because a texture may be set on it directly
        // when its states name none.
        out->parameters.push_back(s.name);
        out->samplers[s.name] = std::move(s);
        return true;
    }

    bool SamplerState(size_t i, size_t end, FxSampler* s) {
        // An empty range comes from a stray ';' and is no error.
        if (i >= end) return true;
        const std::string state = AsciiUpper(t_[i].text);
        if (!Is(i + 1, "=")) return Fail(i, "a sampler state needs a value: " + t_[i].text);
        std::string value;
        // Keeps the last token that is not punctuation, so `Texture = <T>;` and `Texture = (T);`
        // both give T.
        for (size_t k = i + 2; k < end; ++k)
            if (t_[k].kind != Token::kPunct) value = t_[k].text;
        if (state == "TEXTURE") {
            s->texture = value;
            return true;
        }
        static const std::pair<const char*, D3DSAMPLERSTATETYPE> kStates[] = {
            {"ADDRESSU", D3DSAMP_ADDRESSU},   {"ADDRESSV", D3DSAMP_ADDRESSV},   {"ADDRESSW", D3DSAMP_ADDRESSW},
            {"MAGFILTER", D3DSAMP_MAGFILTER}, {"MINFILTER", D3DSAMP_MINFILTER}, {"MIPFILTER", D3DSAMP_MIPFILTER},
            {"MAXANISOTROPY", D3DSAMP_MAXANISOTROPY}};
        // One table serves address modes and filters, since their words do not clash. The same
        // number can occur twice, as with WRAP and POINT, because its meaning comes from the state
        // it is stored with.
        static const std::pair<const char*, DWORD> kValues[] = {
            {"WRAP", 1},  {"MIRROR", 2}, {"CLAMP", 3},       {"BORDER", 4},
            {"NONE", 0},  {"POINT", 1},  {"LINEAR", 2},      {"ANISOTROPIC", 3}};
        for (const auto& [name, type] : kStates) {
            if (state != name) continue;
            DWORD v = 0;
            if (!Value(value, kValues, &v)) return Fail(i, "the sampler state " + t_[i].text + " cannot be " + value);
            s->states.emplace_back(type, v);
            return true;
        }
        // An unknown sampler state does not stop the compilation. It is noted and handed on in the
        // description's `unapplied` list.
        unapplied_.insert("sampler state " + t_[i].text);
        return true;
    }

    // Looks the word up in the table, then tries TRUE and FALSE, then a number if it begins with a
    // digit. Base 0 lets strtoul read 0x0F as 15 and, by the leading zero, 017 as 15 too. Empty or
    // unknown text returns false and leaves *out alone.
    template <size_t N>
    static bool Value(const std::string& text, const std::pair<const char*, DWORD> (&names)[N], DWORD* out) {
        const std::string u = AsciiUpper(text);
        for (const auto& [name, v] : names)
            if (u == name) return *out = v, true;
        if (u == "TRUE") return *out = 1, true;
        if (u == "FALSE") return *out = 0, true;
        if (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
            *out = DWORD(std::strtoul(text.c_str(), nullptr, 0));
            return true;
        }
        return false;
    }

    // technique NAME { pass NAME { STATE = VALUE; ... } ... }
    bool Technique(size_t i, size_t end, FxFile* out) {
        // Built locally and added to `out` only after the closing brace was reached without an
        // error, so a failed technique is not stored half read.
        FxTechnique t;
        size_t k = i + 1;
        if (k < end && t_[k].kind == Token::kIdent) t.name = t_[k++].text;
        k = SkipAnnotation(k);
        if (!Is(k, "{")) return Fail(k, "a technique needs { ... }");
        ++k;
        while (k < end && !Is(k, "}")) {
            if (!SameWord(t_[k].text, "pass")) return Fail(k, "a technique holds passes, not " + t_[k].text);
            FxPass p;
            ++k;
            if (k < end && t_[k].kind == Token::kIdent) p.name = t_[k++].text;
            // Passes are numbered by position, so an unnamed second pass becomes P1 even when the
            // first has a name of its own.
            if (p.name.empty()) p.name = "P" + std::to_string(t.passes.size());
            k = SkipAnnotation(k);
            if (!Is(k, "{")) return Fail(k, "a pass needs { ... }");
            ++k;
            while (k < end && !Is(k, "}")) {
                const size_t semi = std::find_if(t_.begin() + long(k), t_.begin() + long(end),
                                                 [](const Token& x) { return x.text == ";"; }) -
                                    t_.begin();
                // The search returns `end` when no ';' is left, and t_[end] is no part of this
                // technique.
                if (semi >= end) return Fail(k, "a pass state needs a ';'");
                if (!PassState(k, semi, &p)) return false;
                k = semi + 1;
            }
            ++k;  // the pass's '}'
            t.passes.push_back(std::move(p));
        }
        // Uses the number of techniques already stored, so the first one without a name, if it
        // comes first in the file, is T0.
        if (t.name.empty()) t.name = "T" + std::to_string(out->techniques.size());
        out->techniques.push_back(std::move(t));
        return true;
    }

    bool PassState(size_t i, size_t end, FxPass* p) {
        const std::string state = AsciiUpper(t_[i].text);
        size_t k = i + 1;
        if (Is(k, "[")) k += 3;
        if (!Is(k, "=")) return Fail(i, "a pass state needs a value: " + t_[i].text);
        ++k;
        if (state == "VERTEXSHADER" || state == "PIXELSHADER") {
            // The tokens from k on are compile, the profile, the function, '(' and ')'. For
            // `compile vs_2_0 Main()` the entry becomes Main; the profile takes up a place but is
            // not read.
            std::string* entry = state == "VERTEXSHADER" ? &p->vs_entry : &p->ps_entry;
            if (Is(k, "NULL") || Is(k, "null")) return true;
            if (!Is(k, "compile")) return Fail(k, t_[i].text + " takes \"compile PROFILE FUNCTION()\"");
            if (k + 3 >= end || t_[k + 2].kind != Token::kIdent || !Is(k + 3, "("))
                return Fail(k, t_[i].text + " takes \"compile PROFILE FUNCTION()\"");
            if (!Is(k + 4, ")")) return Fail(k + 4, "a shader's function takes no arguments here");
            *entry = t_[k + 2].text;
            return true;
        }
        std::string value;
        // Joins the words with '|', so `RED | GREEN` becomes "RED|GREEN" for the mask loop below.
        // For the other states a value of several words matches no table entry and is refused.
        for (size_t j = k; j < end; ++j)
            if (t_[j].kind != Token::kPunct) value += (value.empty() ? "" : "|") + t_[j].text;
        static const std::pair<const char*, D3DRENDERSTATETYPE> kStates[] = {
            {"ZENABLE", D3DRS_ZENABLE},
            {"ZWRITEENABLE", D3DRS_ZWRITEENABLE},
            {"ZFUNC", D3DRS_ZFUNC},
            {"ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE},
            {"SRCBLEND", D3DRS_SRCBLEND},
            {"DESTBLEND", D3DRS_DESTBLEND},
            {"BLENDOP", D3DRS_BLENDOP},
            {"SEPARATEALPHABLENDENABLE", D3DRS_SEPARATEALPHABLENDENABLE},
            {"SRCBLENDALPHA", D3DRS_SRCBLENDALPHA},
            {"DESTBLENDALPHA", D3DRS_DESTBLENDALPHA},
            {"BLENDOPALPHA", D3DRS_BLENDOPALPHA},
            {"ALPHATESTENABLE", D3DRS_ALPHATESTENABLE},
            {"ALPHAREF", D3DRS_ALPHAREF},
            {"ALPHAFUNC", D3DRS_ALPHAFUNC},
            {"CULLMODE", D3DRS_CULLMODE},
            {"FOGENABLE", D3DRS_FOGENABLE},
            {"LIGHTING", D3DRS_LIGHTING},
            {"SPECULARENABLE", D3DRS_SPECULARENABLE},
            {"COLORWRITEENABLE", D3DRS_COLORWRITEENABLE},
            {"STENCILENABLE", D3DRS_STENCILENABLE},
            {"TEXTUREFACTOR", D3DRS_TEXTUREFACTOR},
            {"SHADEMODE", D3DRS_SHADEMODE},
            {"DITHERENABLE", D3DRS_DITHERENABLE},
        };
        // Kept apart from the sampler values because NONE is 1 here and 0 there. Words and digits
        // are not the same thing: SrcBlend = ONE stores 2, while SrcBlend = 1 stores 1, which is
        // ZERO.
        static const std::pair<const char*, DWORD> kValues[] = {
            // blend factors
            {"ZERO", 1}, {"ONE", 2}, {"SRCCOLOR", 3}, {"INVSRCCOLOR", 4}, {"SRCALPHA", 5}, {"INVSRCALPHA", 6},
            {"DESTALPHA", 7}, {"INVDESTALPHA", 8}, {"DESTCOLOR", 9}, {"INVDESTCOLOR", 10}, {"SRCALPHASAT", 11},
            // comparisons
            {"NEVER", 1}, {"LESS", 2}, {"EQUAL", 3}, {"LESSEQUAL", 4}, {"GREATER", 5}, {"NOTEQUAL", 6},
            {"GREATEREQUAL", 7}, {"ALWAYS", 8},
            // culling, blend operations, shading
            {"NONE", 1}, {"CW", 2}, {"CCW", 3}, {"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4},
            {"MAX", 5}, {"FLAT", 1}, {"GOURAUD", 2}};
        for (const auto& [name, type] : kStates) {
            if (state != name) continue;
            DWORD v = 0;
            if (type == D3DRS_COLORWRITEENABLE) {
                // RED | GREEN | BLUE | ALPHA, or a number.
                static const std::pair<const char*, DWORD> kMask[] = {{"RED", 1}, {"GREEN", 2}, {"BLUE", 4},
                                                                      {"ALPHA", 8}};
                size_t from = 0;
                // The test is <= so that an empty value is looked up once and refused. "RED|BLUE"
                // has 8 characters: the parts at 0 and 4 give 1 and 4, together 5, then `from`
                // becomes 9 and the loop ends.
                while (from <= value.size()) {
                    const size_t bar = std::min(value.find('|', from), value.size());
                    DWORD part = 0;
                    if (!Value(value.substr(from, bar - from), kMask, &part))
                        return Fail(i, "the state " + t_[i].text + " cannot be " + value);
                    v |= part;
                    from = bar + 1;
                }
            } else if (!Value(value, kValues, &v)) {
                return Fail(i, "the state " + t_[i].text + " cannot be " + value);
            }
            p->states.emplace_back(type, v);
            return true;
        }
        // As with samplers, an unknown state is only noted and the pass goes on without it.
        unapplied_.insert("pass state " + t_[i].text);
        return true;
    }

    const std::string& text_;
    std::string name_;
    std::vector<Token> t_;
    std::vector<Edit> edits_;
    std::string error_;

public:
    // Read by CompileEffectText after Read. Being a set, it lists a state once however many passes
    // use it.
    std::set<std::string> unapplied_;
};

// Opens the module by name (the caller's run path finds it); where a
// library that wraps dlopen calls it on the program's behalf (a sanitizer's
// runtime), the run path is no longer the program's, so then each folder of
// the program's own search path is tried by name.
void* OpenModule(const char* file, std::string* error) {
    // On failure of this first try, *error keeps its reason even if a folder tried later works, so
    // callers must test the returned pointer and not the text.
    if (void* module = dlopen(file, RTLD_NOW | RTLD_LOCAL)) return module;
    // Must be fetched before the next dl call, which may replace or clear the message.
    const char* why = dlerror();
    *error = why ? why : "no reason given";
    // A null name gives the handle of the program itself, whose search path is then listed.
    void* program = dlopen(nullptr, RTLD_NOW);
    Dl_serinfo size{};
    if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return nullptr;
    // The size is known only at run time, and whole Dl_serinfo elements give the buffer the right
    // alignment. The division rounds up: if the struct took 32 bytes, a need of 100 would give 4
    // elements.
    std::vector<Dl_serinfo> room((size.dls_size + sizeof(Dl_serinfo) - 1) / sizeof(Dl_serinfo));
    Dl_serinfo* paths = room.data();
    // The size request is repeated on the real buffer, because RTLD_DI_SERINFO expects dls_size
    // and dls_cnt to be filled in there already.
    if (dlinfo(program, RTLD_DI_SERINFOSIZE, paths) != 0 || dlinfo(program, RTLD_DI_SERINFO, paths) != 0) return nullptr;
    for (unsigned i = 0; i < paths->dls_cnt; ++i) {
        const std::string path = std::string(paths->dls_serpath[i].dls_name) + "/" + file;
        if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    }
    return nullptr;
}

// The HLSL compiler module, opened once and kept: the program's run path
// finds it (the build's lib/orven4, or lib/orven4 beside the installed
// program's bin). Null with the reason in `errors` when it cannot be opened.
HlslToGlslPart HlslTranslator(std::string* errors) {
    // The outcome is decided once for the process, even with several threads calling. A failure is
    // kept as well: later calls get the same message and do not try again.
    static std::once_flag once;
    static HlslToGlslPart entry = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        std::string why;
        void* module = OpenModule(kHlslModuleFile, &why);
        if (!module) {
            failure = std::string("error: the HLSL compiler ") + kHlslModuleFile + " cannot be loaded (" + why +
                      "); the effect's text cannot be compiled";
            return;
        }
        // The module is not closed, since the returned function lives in it.
        entry = reinterpret_cast<HlslToGlslPart>(dlsym(module, kHlslModuleEntry));
        if (!entry) failure = std::string("error: ") + kHlslModuleFile + " has no " + kHlslModuleEntry;
    });
    if (!entry) *errors = failure;
    return entry;
}

}  // namespace

// Turns effect text into a Description in three steps: Reader separates the effect layer from the
// HLSL, the translator turns each shader function into GLSL, and the passes are put together from
// both. `out` is assigned only at the end, so a failure returns false with the reason in `errors`
// and leaves it as it was.
bool CompileEffectText(const std::string& text, const std::string& name, Description* out, std::string* errors) {
    FxFile fx;
    Reader reader(text, name);
    if (!reader.Read(&fx, errors)) return false;
    if (fx.techniques.empty()) {
        *errors = name + ": error: the effect has no technique";
        return false;
    }
    // Each shader function once per stage.
    const HlslToGlslPart translate = HlslTranslator(errors);
    if (!translate) {
        *errors = name + ": " + *errors;
        return false;
    }
    // Keyed by stage and function, since the same function could be named for both stages. The
    // pointers handed out stay valid while more parts are added, because a std::map does not move
    // its elements.
    std::map<std::pair<bool, std::string>, HlslPart> parts;
    auto part = [&](bool vertex, const std::string& entry) -> const HlslPart* {
        auto key = std::make_pair(vertex, entry);
        if (auto it = parts.find(key); it != parts.end()) return &it->second;
        const std::string where = name + ": " + (vertex ? "vertex shader " : "pixel shader ") + entry;
        HlslPart p;
        // A failed translation is not stored; the null result ends the whole compilation.
        if (!translate(fx.hlsl, vertex, entry, where, kUniformBlockGlsl, &p, errors)) return nullptr;
        return &(parts[key] = std::move(p));
    };
    Description d;
    // Gathers the record names of the parts used; the set removes repeats and gives a sorted list.
    std::set<std::string> records;
    for (const FxTechnique& t : fx.techniques) {
        Technique technique{t.name, {}};
        for (const FxPass& p : t.passes) {
            Pass pass;
            pass.name = p.name;
            std::vector<std::string> samplers;
            // The vertex stage goes first, and that order fixes the sampler numbers.
            for (const auto& [vertex, entry] : {std::make_pair(true, p.vs_entry), std::make_pair(false, p.ps_entry)}) {
                if (entry.empty()) continue;
                const HlslPart* made = part(vertex, entry);
                if (!made) return false;
                (vertex ? pass.vertex_glsl : pass.fragment_glsl) = made->glsl;
                // Both stages share one numbering, so a sampler they both use gets one unit:
                // vertex {A} and pixel {B, A} give A unit 0 and B unit 1.
                for (const std::string& s : made->samplers)
                    if (std::find(samplers.begin(), samplers.end(), s) == samplers.end()) samplers.push_back(s);
                records.insert(made->records.begin(), made->records.end());
            }
            // Sampler i reads stage i: the texture its state names, else the
            // texture set on the sampler itself.
            std::vector<std::pair<DWORD, std::pair<D3DSAMPLERSTATETYPE, DWORD>>> sampler_states;
            for (size_t unit = 0; unit < samplers.size(); ++unit) {
                const auto it = fx.samplers.find(samplers[unit]);
                const std::string texture =
                    it != fx.samplers.end() && !it->second.texture.empty() ? it->second.texture : samplers[unit];
                // Filled in step with sampler_uniforms below, so index i means the same unit in
                // both. A sampler S whose state names texture T puts T here and S there.
                pass.samplers.push_back(texture);
                pass.sampler_uniforms.push_back(samplers[unit]);
                if (it != fx.samplers.end())
                    for (const auto& st : it->second.states) sampler_states.emplace_back(DWORD(unit), st);
            }
            // Captures copies, because `p` and `sampler_states` are gone by the time the pass is
            // applied. The values were fixed while reading, so the parameters are not needed.
            pass.apply = [states = p.states, sampler_states](StateBlock& s, const Parameters&) {
                for (const auto& [type, value] : states) s.RenderState(type, value);
                for (const auto& [unit, st] : sampler_states) s.SamplerState(unit, st.first, st.second);
            };
            technique.passes.push_back(std::move(pass));
        }
        d.techniques.push_back(std::move(technique));
    }
    d.parameters = fx.parameters;
    d.defaults = fx.defaults;
    d.uniform_records.assign(records.begin(), records.end());
    for (const std::string& what : reader.unapplied_) d.unapplied.push_back(what);
    *out = std::move(d);
    return true;
}

}  // namespace win::dxeffect
