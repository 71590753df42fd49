/*
 * Reads X files, text or binary, into a tree of objects whose data is packed into byte records
 * laid out by templates. ReadHeader checks the 16-byte header, the Lexer turns the body into one
 * token stream for both encodings, and the Parser reads each object's bytes by walking its
 * template's members. Templates declared in the file are looked up before those of the Registry,
 * which starts with the standard set parsed by this same code. A template has to be known before
 * an object that uses it, otherwise the object's whole block is skipped and its type name noted.
 * RecordReader then walks the packed bytes in member order.
 */
#include "platform/d3dx/xfile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace win::xfile {

// This is itself a text X file, so it must begin with a valid 16-character header. Member order
// here fixes the byte layout of the records, and a member that gives an array's size must stand
// before that array in the same template.
const char kStandardTemplates[] =
    "xof 0303txt 0032\n"
    "template Header { <3D82AB43-62DA-11cf-AB39-0020AF71E433> WORD major; WORD minor; DWORD flags; }\n"
    "template Vector { <3D82AB5E-62DA-11cf-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }\n"
    "template Coords2d { <F6F23F44-7686-11cf-8F52-0040333594A3> FLOAT u; FLOAT v; }\n"
    "template Matrix4x4 { <F6F23F45-7686-11cf-8F52-0040333594A3> array FLOAT matrix[16]; }\n"
    "template ColorRGBA { <35FF44E0-6C7C-11cf-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }\n"
    "template ColorRGB { <D3E16E81-7835-11cf-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; }\n"
    "template IndexedColor { <1630B820-7842-11cf-8F52-0040333594A3> DWORD index; ColorRGBA indexColor; }\n"
    "template Boolean { <4885AE61-78E8-11cf-8F52-0040333594A3> WORD truefalse; }\n"
    "template Boolean2d { <4885AE63-78E8-11cf-8F52-0040333594A3> Boolean u; Boolean v; }\n"
    "template MaterialWrap { <4885AE60-78E8-11cf-8F52-0040333594A3> Boolean u; Boolean v; }\n"
    "template TextureFilename { <A42790E1-7810-11cf-8F52-0040333594A3> STRING filename; }\n"
    // Exporters write the texture file name's template in either spelling.
    "template TextureFileName { <A42790E1-7810-11cf-8F52-0040333594A3> STRING filename; }\n"
    "template Material { <3D82AB4D-62DA-11cf-AB39-0020AF71E433> ColorRGBA faceColor; FLOAT power;"
    " ColorRGB specularColor; ColorRGB emissiveColor; [...] }\n"
    "template MeshFace { <3D82AB5F-62DA-11cf-AB39-0020AF71E433> DWORD nFaceVertexIndices;"
    " array DWORD faceVertexIndices[nFaceVertexIndices]; }\n"
    "template MeshFaceWraps { <4885AE62-78E8-11cf-8F52-0040333594A3> DWORD nFaceWrapValues;"
    " array Boolean2d faceWrapValues[nFaceWrapValues]; }\n"
    "template MeshTextureCoords { <F6F23F40-7686-11cf-8F52-0040333594A3> DWORD nTextureCoords;"
    " array Coords2d textureCoords[nTextureCoords]; }\n"
    "template MeshMaterialList { <F6F23F42-7686-11cf-8F52-0040333594A3> DWORD nMaterials; DWORD nFaceIndexes;"
    " array DWORD faceIndexes[nFaceIndexes]; [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>] }\n"
    "template MeshNormals { <F6F23F43-7686-11cf-8F52-0040333594A3> DWORD nNormals; array Vector normals[nNormals];"
    " DWORD nFaceNormals; array MeshFace faceNormals[nFaceNormals]; }\n"
    "template MeshVertexColors { <1630B821-7842-11cf-8F52-0040333594A3> DWORD nVertexColors;"
    " array IndexedColor vertexColors[nVertexColors]; }\n"
    "template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; array Vector vertices[nVertices];"
    " DWORD nFaces; array MeshFace faces[nFaces]; [...] }\n"
    "template FrameTransformMatrix { <F6F23F41-7686-11cf-8F52-0040333594A3> Matrix4x4 frameMatrix; }\n"
    "template Frame { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...] }\n"
    "template FloatKeys { <10DD46A9-775B-11cf-8F52-0040333594A3> DWORD nValues; array FLOAT values[nValues]; }\n"
    "template TimedFloatKeys { <F406B180-7B3B-11cf-8F52-0040333594A3> DWORD time; FloatKeys tfkeys; }\n"
    "template AnimationKey { <10DD46A8-775B-11cf-8F52-0040333594A3> DWORD keyType; DWORD nKeys;"
    " array TimedFloatKeys keys[nKeys]; }\n"
    "template AnimationOptions { <E2BF56C0-840F-11cf-8F52-0040333594A3> DWORD openclosed; DWORD positionquality; }\n"
    "template Animation { <3D82AB4F-62DA-11cf-AB39-0020AF71E433> [...] }\n"
    "template AnimationSet { <3D82AB50-62DA-11cf-AB39-0020AF71E433> [Animation <3D82AB4F-62DA-11cf-AB39-0020AF71E433>] }\n"
    "template AnimTicksPerSecond { <9E415A43-7BA6-4a73-8743-B73D47E88476> DWORD AnimTicksPerSecond; }\n"
    "template XSkinMeshHeader { <3CF169CE-FF7C-44ab-93C0-F78F62D172E2> WORD nMaxSkinWeightsPerVertex;"
    " WORD nMaxSkinWeightsPerFace; WORD nBones; }\n"
    "template VertexDuplicationIndices { <B8D65549-D7C9-4995-89CF-53A9A8B031E3> DWORD nIndices;"
    " DWORD nOriginalVertices; array DWORD indices[nIndices]; }\n"
    "template SkinWeights { <6F0D123B-BAD2-4167-A0D0-80224F25FABB> STRING transformNodeName; DWORD nWeights;"
    " array DWORD vertexIndices[nWeights]; array FLOAT weights[nWeights]; Matrix4x4 matrixOffset; }\n"
    "template FVFData { <B6E70A0E-8EF9-4e83-94AD-ECC8B0C04897> DWORD dwFVF; DWORD nDWords; array DWORD data[nDWords]; }\n"
    "template VertexElement { <F752461C-1E23-48f6-B9F8-8350850F336F> DWORD Type; DWORD Method; DWORD Usage;"
    " DWORD UsageIndex; }\n"
    "template DeclData { <BF22E553-292C-4781-9FEA-62BD554BDD93> DWORD nElements;"
    " array VertexElement Elements[nElements]; DWORD nDWords; array DWORD data[nDWords]; }\n"
    "template MeshMaterialName { <DC475F64-B932-4f21-95D2-9254B8D0157D> DWORD nMaterials;"
    " array STRING names[nMaterials]; }\n"
    "template ModelTransform { <DC2BED6E-02A4-41C5-98E9-A38269DE0459> Vector scale; Vector rotation;"
    " Vector translation; }\n"
    "template AnimationCues { <46787183-A277-4CCB-B4FB-FA4ECA5676F6> STRING animationSet; DWORD playback;"
    " DWORD nCues; array DWORD cues[nCues][3]; }\n";

namespace {

// Limits three separate nestings: records within templates, objects within objects, and braces
// inside a skipped block. Reading is recursive for the first two, so this also bounds the stack
// they use.
constexpr int kMaxDepth = 64;
// Elements (values and template records) one data object may produce in
// total: far above any real mesh, low enough to read in well under a second.
constexpr uint64_t kMaxElements = uint64_t(1) << 22;

// Float comes from text bodies alone, and IntList and FloatList from binary bodies alone. The
// parser therefore has to accept a number either as its own token or as part of a list.
enum class Tok { End, Error, Name, String, Integer, Float, Guid, IntList, FloatList, Punct };

// Which fields hold a value depends on kind. An Integer token fills both integer and real, so it
// can serve a float member too; a list token carries just a count and a position, and its values
// stay in the input.
struct Token {
    Tok kind = Tok::End;
    char punct = 0;
    std::string text;
    uint32_t integer = 0;
    double real = 0;
    GUID guid;
    uint32_t list_count = 0;
    size_t list_pos = 0;  // binary lists: where the values start
};

// Checks the length and the four dashes first, so the fixed offsets used below are in range. The
// GUID is written after all five groups have parsed, so a bad text leaves it untouched.
bool ParseGuidText(const std::string& s, GUID* g) {
    // 8-4-4-4-12 hex digits
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    // Accumulates n hex digits from offset `at`; the longest group has 12 digits, 48 bits, which
    // fits the 64-bit value.
    auto hex = [&](size_t at, size_t n, uint64_t* v) {
        *v = 0;
        for (size_t i = at; i < at + n; ++i) {
            char c = s[i];
            int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            *v = *v * 16 + uint64_t(d);
        }
        return true;
    };
    uint64_t a, b, c, d, e;
    if (!hex(0, 8, &a) || !hex(9, 4, &b) || !hex(14, 4, &c) || !hex(19, 4, &d) || !hex(24, 12, &e)) return false;
    g->Data1 = DWORD(a);
    g->Data2 = WORD(b);
    g->Data3 = WORD(c);
    // The last two groups are stored byte by byte, highest first: 8F52 gives 8F then 52, and
    // 0040333594A3 gives 00, 40, 33, 35, 94, A3 with shifts of 40 down to 0.
    g->Data4[0] = BYTE(d >> 8);
    g->Data4[1] = BYTE(d);
    for (int i = 0; i < 6; ++i) g->Data4[2 + i] = BYTE(e >> (40 - 8 * i));
    return true;
}

// Bytes from 0x80 up count as letters, so names in a non-ASCII encoding stay whole. The unsigned
// parameter matters, because isalpha must not be given a negative char.
bool NameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
// Digits, '-' and '.' are allowed after the first character, so Bone.01-L is one name rather than
// a name, a dot and a number.
bool NameChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80; }

// One token stream over a text or binary body.
class Lexer {
public:
    // The lexer keeps the pointer and copies nothing, so the buffer must outlive it. float_bits is
    // 32 or 64 and becomes a stride of 4 or 8 bytes for binary float lists.
    Lexer(const uint8_t* p, size_t n, bool binary, int float_bits)
        : p_(p), n_(n), binary_(binary), float_bytes_(float_bits / 8) {}

    // Counted from the read position, which a Peek has already moved past the peeked token and a
    // list token past all of its values.
    size_t remaining() const { return n_ - pos_; }
    const std::string& error() const { return error_; }
    bool binary() const { return binary_; }

    Token Next() {
        if (have_peek_) {
            have_peek_ = false;
            return peek_;
        }
        return binary_ ? NextBinary() : NextText();
    }
    // Holds one token of lookahead. The reference points at the stored token, which a later Peek
    // may overwrite, so copy what must be kept.
    const Token& Peek() {
        if (!have_peek_) {
            peek_ = binary_ ? NextBinary() : NextText();
            have_peek_ = true;
        }
        return peek_;
    }
    // Keeps the first message, which lies closest to the cause, and gives back an Error token for
    // the caller to act on.
    Token Fail(const std::string& why) {
        if (error_.empty()) error_ = why;
        Token t;
        t.kind = Tok::Error;
        return t;
    }
    // Binary lists: the values sit in the input right after the list header.
    uint32_t ListInt(size_t at) const {
        // Copied with memcpy because a list may start at any byte offset. The position must come
        // from a list token, whose extent was checked against the input when it was read.
        uint32_t v;
        std::memcpy(&v, p_ + at, 4);
        return v;
    }
    double ListFloat(size_t at) const {
        if (float_bytes_ == 8) {
            double d;
            std::memcpy(&d, p_ + at, 8);
            return d;
        }
        float f;
        std::memcpy(&f, p_ + at, 4);
        return f;
    }
    int float_bytes() const { return float_bytes_; }

private:
    // Written as a subtraction so that a large request cannot overflow; it relies on pos_ staying
    // at or below n_.
    bool Need(size_t bytes) { return n_ - pos_ >= bytes; }
    // Does no check of its own: call Need(4) first.
    uint32_t U32() {
        uint32_t v;
        std::memcpy(&v, p_ + pos_, 4);
        pos_ += 4;
        return v;
    }

    Token NextText() {
        // Loops because a comment can be followed by more blanks or another comment. Both '#' and
        // '//' run to the end of the line; a lone '/' is an unexpected character.
        for (;;) {
            while (pos_ < n_ && std::isspace(p_[pos_])) ++pos_;
            if (pos_ >= n_) return Token{};
            if (p_[pos_] == '#' || (p_[pos_] == '/' && pos_ + 1 < n_ && p_[pos_ + 1] == '/')) {
                while (pos_ < n_ && p_[pos_] != '\n') ++pos_;
                continue;
            }
            break;
        }
        Token t;
        unsigned char c = p_[pos_];
        if (c == '"') {
            // Strings have no escapes: a backslash is kept as an ordinary character, which suits
            // Windows paths, and the text runs to the next quote even across lines.
            size_t start = ++pos_;
            while (pos_ < n_ && p_[pos_] != '"') ++pos_;
            if (pos_ >= n_) return Fail("unterminated string");
            t.kind = Tok::String;
            t.text.assign(reinterpret_cast<const char*>(p_ + start), pos_ - start);
            ++pos_;
            return t;
        }
        if (c == '<') {
            // The scan gives up after 64 characters, so a stray '<' does not swallow the rest of
            // the file. That leaves room for blanks inside the brackets, which are trimmed before
            // the 36-character check.
            size_t start = ++pos_;
            while (pos_ < n_ && p_[pos_] != '>' && pos_ - start < 64) ++pos_;
            if (pos_ >= n_ || p_[pos_] != '>') return Fail("bad GUID");
            std::string s(reinterpret_cast<const char*>(p_ + start), pos_ - start);
            ++pos_;
            while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
            size_t b = 0;
            while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
            if (!ParseGuidText(s.substr(b), &t.guid)) return Fail("bad GUID");
            t.kind = Tok::Guid;
            return t;
        }
        // A '.' starts a number when a digit follows; otherwise it falls through to punctuation. A
        // sign starts a number whatever follows, and strtod decides below whether it is one.
        if (std::isdigit(c) || c == '-' || c == '+' || (c == '.' && pos_ + 1 < n_ && std::isdigit(p_[pos_ + 1]))) {
            size_t start = pos_;
            ++pos_;
            bool real = c == '.';
            while (pos_ < n_) {
                unsigned char d = p_[pos_];
                if (std::isdigit(d)) {
                    ++pos_;
                } else if (d == '.' || d == 'e' || d == 'E') {
                    real = true;
                    ++pos_;
                    // A sign belongs to the number here just directly after the exponent letter,
                    // so 1e-5 is one token while 1-5 is read as 1 and then -5.
                    if ((d == 'e' || d == 'E') && pos_ < n_ && (p_[pos_] == '-' || p_[pos_] == '+')) ++pos_;
                } else {
                    break;
                }
            }
            std::string s(reinterpret_cast<const char*>(p_ + start), pos_ - start);
            char* endp = nullptr;
            t.real = std::strtod(s.c_str(), &endp);
            // The loop above gathers characters loosely, so the whole text must be used up by
            // strtod: 1.2.3 stops at the second dot and fails, as does a lone '-'.
            if (!endp || *endp) return Fail("bad number \"" + s.substr(0, 32) + "\"");
            // A value too large for a double, such as 1e999, becomes 0 so that no infinity gets
            // into the records.
            if (!std::isfinite(t.real)) t.real = 0;
            if (real) {
                t.kind = Tok::Float;
            } else {
                t.kind = Tok::Integer;
                long long v = std::strtoll(s.c_str(), nullptr, 10);
                // Keeps the low 32 bits, so -1 becomes 0xFFFFFFFF and a signed member gets the
                // right bit pattern.
                t.integer = uint32_t(v);
            }
            return t;
        }
        if (NameStart(c)) {
            size_t start = pos_;
            while (pos_ < n_ && NameChar(p_[pos_])) ++pos_;
            t.kind = Tok::Name;
            t.text.assign(reinterpret_cast<const char*>(p_ + start), pos_ - start);
            return t;
        }
        // strchr also matches the terminating zero of its string, so the test on c keeps a zero
        // byte from passing as punctuation.
        if (std::strchr("{}[]();,.", c) && c) {
            ++pos_;
            t.kind = Tok::Punct;
            t.punct = char(c);
            return t;
        }
        return Fail("unexpected character");
    }

    // Each binary token is a 16-bit little-endian code followed by its payload. Input that ends
    // exactly between two tokens gives End; input that ends inside one is an error.
    Token NextBinary() {
        Token t;
        if (pos_ >= n_) return t;
        if (!Need(2)) return Fail("truncated token");
        uint16_t code = uint16_t(p_[pos_] | (p_[pos_ + 1] << 8));
        pos_ += 2;
        switch (code) {
            case 1:    // name
            case 2: {  // string
                if (!Need(4)) return Fail("truncated name");
                uint32_t count = U32();
                // Checked before the copy, so a false length can neither read past the input nor
                // cause a huge allocation.
                if (count > n_ - pos_) return Fail("name length exceeds the file");
                t.kind = code == 1 ? Tok::Name : Tok::String;
                t.text.assign(reinterpret_cast<const char*>(p_ + pos_), count);
                pos_ += count;
                // The terminator is swallowed here because SkipSeparators does nothing for binary
                // bodies, and the parser would otherwise meet it as an unexpected token.
                if (code == 2 && Need(2)) {  // the string's own terminator (';' or ',')
                    uint16_t term = uint16_t(p_[pos_] | (p_[pos_ + 1] << 8));
                    if (term == 19 || term == 20) pos_ += 2;
                }
                return t;
            }
            case 3:
                if (!Need(4)) return Fail("truncated integer");
                t.kind = Tok::Integer;
                t.integer = U32();
                t.real = t.integer;
                return t;
            case 5:
                if (!Need(16)) return Fail("truncated GUID");
                t.kind = Tok::Guid;
                t.guid.Data1 = U32();
                std::memcpy(&t.guid.Data2, p_ + pos_, 2);
                std::memcpy(&t.guid.Data3, p_ + pos_ + 2, 2);
                std::memcpy(t.guid.Data4, p_ + pos_ + 4, 8);
                pos_ += 12;
                return t;
            case 6:
            case 7: {
                if (!Need(4)) return Fail("truncated list");
                uint32_t count = U32();
                size_t each = code == 6 ? 4 : size_t(float_bytes_);
                // Dividing what is left by the element size avoids the overflow that multiplying
                // the count could cause. With 20 bytes left and 8-byte floats, at most 2 values
                // are accepted.
                if (count > (n_ - pos_) / each) return Fail("list count exceeds the file");
                t.kind = code == 6 ? Tok::IntList : Tok::FloatList;
                t.list_count = count;
                t.list_pos = pos_;
                // Steps over all the values at once, making the list a single token. The parser
                // fetches them later by position, and skipping a block needs no look at them.
                pos_ += count * each;
                return t;
            }
            case 10: case 11: case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20: {
                // The characters stand in code order from 10 to 20: code 10 gives '{', 19 gives
                // ',' and 20 gives ';'.
                static const char kPunct[] = "{}()[]<>.,;";
                t.kind = Tok::Punct;
                t.punct = kPunct[code - 10];
                return t;
            }
            case 31: case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47: case 48: case 49:
            case 50: case 51: case 52: {
                // Indexed by code minus 40, so 41 gives DWORD and 52 gives array. Keywords come
                // out as Name tokens, as they do from text, which lets one template parser serve
                // both encodings.
                static const char* const kWords[] = {"WORD", "DWORD", "FLOAT", "DOUBLE", "CHAR", "UCHAR", "SWORD",
                                                     "SDWORD", "void", "STRING", "UNICODE", "CSTRING", "array"};
                t.kind = Tok::Name;
                t.text = code == 31 ? "template" : kWords[code - 40];
                return t;
            }
            default:
                return Fail("unknown binary token " + std::to_string(code));
        }
    }

    const uint8_t* p_;
    size_t n_;
    // Stays between 0 and n_; the bounds checks subtract it from n_ and would wrap if it went
    // past.
    size_t pos_ = 0;
    bool binary_;
    int float_bytes_;
    std::string error_;
    Token peek_;
    bool have_peek_ = false;
};

bool IsPunct(const Token& t, char c) { return t.kind == Tok::Punct && t.punct == c; }

// Parses templates and data objects from one lexer.
class Parser {
public:
    // The parser holds references to all three, so they must outlive it. New templates go into the
    // local map, and the registry is just read.
    Parser(Lexer& lex, std::map<std::string, Template>& local, const Registry& registry)
        : lex_(lex), local_(local), registry_(registry) {}

    std::string error;

    // The file's own templates win over registered ones of the same name, so a file can redefine a
    // standard layout for its own objects.
    const Template* Find(const std::string& name) const {
        auto it = local_.find(name);
        if (it != local_.end()) return &it->second;
        return registry_.Find(name);
    }

    // Prefers the lexer's message, since a general complaint such as "bad token" often follows
    // from a more exact one there. It returns false so that callers can fail in one statement.
    bool Fail(const std::string& why) {
        if (error.empty()) error = lex_.error().empty() ? why : lex_.error();
        return false;
    }

    // template Name { <guid> members [restrictions] }
    bool ParseTemplate() {
        // The word "template" has already been consumed. The template is stored once its closing
        // brace is reached, replacing an earlier local one of the same name.
        Token name = lex_.Next();
        if (name.kind != Tok::Name) return Fail("template without a name");
        if (!IsPunct(lex_.Next(), '{')) return Fail("template " + name.text + ": '{' expected");
        Template t;
        t.name = name.text;
        if (lex_.Peek().kind == Tok::Guid) t.guid = lex_.Next().guid;
        for (;;) {
            Token tok = lex_.Next();
            if (IsPunct(tok, '}')) break;
            if (IsPunct(tok, '[')) {  // open or restricted: children are read whatever it says
                // Bounds the tokens inside one restriction to 4096. End and Error are tested as
                // well, since neither would ever match the closing bracket.
                int guard = 0;
                for (Token r = lex_.Next(); !IsPunct(r, ']'); r = lex_.Next()) {
                    if (r.kind == Tok::End || r.kind == Tok::Error || ++guard > 4096)
                        return Fail("template " + t.name + ": unterminated restriction");
                }
                continue;
            }
            if (tok.kind != Tok::Name) return Fail("template " + t.name + ": member expected");
            Member m;
            if (tok.text == "array") {
                m.array = true;
                tok = lex_.Next();
                if (tok.kind != Tok::Name) return Fail("template " + t.name + ": array type expected");
            }
            // A type that is not a built-in is taken as the name of another template and looked up
            // when data is read, so members may use templates declared later.
            if (!SetType(tok.text, &m)) return Fail("template " + t.name + ": unknown type " + tok.text);
            // The name is optional, but an unnamed member cannot give the size of a later array.
            if (lex_.Peek().kind == Tok::Name) m.name = lex_.Next().text;
            // Each bracket pair adds one dimension, and ReadMembers multiplies them:
            // cues[nCues][3] is kept as "nCues" and "3", and holds 12 values when nCues is 4.
            while (IsPunct(lex_.Peek(), '[')) {
                lex_.Next();
                Token d = lex_.Next();
                if (d.kind == Tok::Integer) {
                    // Sizes are kept as text whether fixed or named; ReadMembers tells them apart
                    // by a leading digit.
                    m.dims.push_back(std::to_string(d.integer));
                } else if (d.kind == Tok::IntList && d.list_count == 1) {
                    m.dims.push_back(std::to_string(lex_.ListInt(d.list_pos)));
                } else if (d.kind == Tok::Name) {
                    m.dims.push_back(d.text);
                } else {
                    return Fail("template " + t.name + ": bad array size");
                }
                if (!IsPunct(lex_.Next(), ']')) return Fail("template " + t.name + ": ']' expected");
            }
            if (m.array && m.dims.empty()) return Fail("template " + t.name + ": array without size");
            if (IsPunct(lex_.Peek(), ';')) lex_.Next();
            t.members.push_back(std::move(m));
        }
        local_[t.name] = std::move(t);
        return true;
    }

    static bool SetType(const std::string& s, Member* m) {
        // Matching is exact and case-sensitive. SWORD shares WORD's entry because both occupy two
        // bytes, and the three string types all become zero-terminated text.
        static const std::pair<const char*, Prim> kTypes[] = {
            {"WORD", Prim::Word},     {"DWORD", Prim::Dword},   {"SDWORD", Prim::Sdword}, {"SWORD", Prim::Word},
            {"FLOAT", Prim::Float},   {"DOUBLE", Prim::Double}, {"CHAR", Prim::Char},     {"UCHAR", Prim::Uchar},
            {"BYTE", Prim::Byte},     {"STRING", Prim::String}, {"CSTRING", Prim::String}, {"UNICODE", Prim::String},
            {"BINARY", Prim::Byte},   {"ULONGLONG", Prim::Double}};
        for (auto& [name, prim] : kTypes)
            if (s == name) {
                m->prim = prim;
                return true;
            }
        // These two are grammar words, so finding one where a type belongs means the template is
        // malformed.
        if (s == "template" || s == "array") return false;
        m->prim = Prim::Struct;
        m->type = s;
        return true;
    }

    // ---- values
    void SkipSeparators() {
        if (lex_.binary()) return;
        while (IsPunct(lex_.Peek(), ';') || IsPunct(lex_.Peek(), ',')) lex_.Next();
    }

    // Takes one number from the open binary list if it has values left, otherwise from the next
    // token. A list may span several members and records, which is why its cursor lives in the
    // parser. Integers are accepted where floats are wanted, but not the reverse.
    bool NextNumber(bool want_float, double* real, uint32_t* integer) {
        if (list_left_ > 0) {
            if (list_is_float_ && !want_float) return Fail("integer expected, float list found");
            if (list_is_float_) {
                *real = lex_.ListFloat(list_at_);
                // File floats may be 8 bytes wide, so the step follows the header's float size and
                // not the size of the member being filled.
                list_at_ += size_t(lex_.float_bytes());
            } else {
                *integer = lex_.ListInt(list_at_);
                *real = double(*integer);
                list_at_ += 4;
            }
            --list_left_;
            return true;
        }
        SkipSeparators();
        Token t = lex_.Next();
        // A list token gives no value itself: it sets up the cursor, and the repeated call takes
        // the first value from it.
        if (t.kind == Tok::IntList || t.kind == Tok::FloatList) {
            list_is_float_ = t.kind == Tok::FloatList;
            list_left_ = t.list_count;
            list_at_ = t.list_pos;
            if (list_left_ == 0) return NextNumber(want_float, real, integer);
            return NextNumber(want_float, real, integer);
        }
        if (t.kind == Tok::Integer) {
            *integer = t.integer;
            *real = lex_.binary() ? double(t.integer) : t.real;
            return true;
        }
        if (t.kind == Tok::Float) {
            if (!want_float) return Fail("integer expected");
            *real = t.real;
            return true;
        }
        return Fail("number expected");
    }

    template <class T>
    static void Put(std::vector<uint8_t>* out, T v) {
        // Appends the raw bytes with no padding, so records are packed and a field can land on any
        // offset; readers must copy fields out rather than cast a pointer.
        size_t at = out->size();
        out->resize(at + sizeof v);
        std::memcpy(out->data() + at, &v, sizeof v);
    }

    // Appends one value in the member's own width, whatever width the input used. as_int receives
    // the integer so that the caller can use it as an array size; for a string it is left alone.
    bool ReadPrim(Prim p, std::vector<uint8_t>* out, uint32_t* as_int) {
        if (p == Prim::String) {
            // Strings have their own token, so values still pending in a number list mean that the
            // data does not match the template.
            if (list_left_ > 0) return Fail("string expected, list found");
            SkipSeparators();
            Token t = lex_.Next();
            if (t.kind != Tok::String) return Fail("string expected");
            out->insert(out->end(), t.text.begin(), t.text.end());
            // The zero marks where the string ends in the packed record; RecordReader::String
            // searches for it.
            out->push_back(0);
            return true;
        }
        double real = 0;
        uint32_t integer = 0;
        bool want_float = p == Prim::Float || p == Prim::Double;
        if (!NextNumber(want_float, &real, &integer)) return false;
        switch (p) {
            case Prim::Word: Put(out, uint16_t(integer)); break;
            case Prim::Dword:
            case Prim::Sdword: Put(out, integer); break;
            case Prim::Float: Put(out, float(real)); break;
            case Prim::Double: Put(out, real); break;
            default: Put(out, uint8_t(integer)); break;
        }
        if (as_int) *as_int = integer;
        return true;
    }

    // a * b, held at 2^62 instead of wrapping.
    static uint64_t Times(uint64_t a, uint64_t b) {
        // The cap lies far above kMaxElements, so a product held there is still rejected by the
        // checks in ReadMembers. For example 2^40 times 2^30 gives 2^62.
        constexpr uint64_t kTop = uint64_t(1) << 62;
        // Also keeps the division below from dividing by zero.
        if (a == 0 || b == 0) return 0;
        return a > kTop / b ? kTop : a * b;
    }

    // `outer` is the number of records of t still to be read, counting this
    // one (the product of the enclosing arrays' remaining counts): every array
    // is checked as that many copies, so nested arrays of records that take no
    // input cannot multiply into unbounded work.
    bool ReadMembers(const Template& t, std::vector<uint8_t>* out, int depth, uint64_t outer = 1) {
        // A template that contains itself, directly or through others, would recurse without end;
        // this check stops it.
        if (depth > kMaxDepth) return Fail("templates nested too deeply");
        // Made anew for each record, so a size name refers to an earlier member of the same
        // record. Each MeshFace therefore uses its own nFaceVertexIndices.
        std::unordered_map<std::string, uint32_t> counts;
        for (const Member& m : t.members) {
            uint64_t count = 1;
            if (m.array) {
                for (const std::string& d : m.dims) {
                    uint64_t n;
                    if (std::isdigit(static_cast<unsigned char>(d[0]))) {
                        n = std::strtoull(d.c_str(), nullptr, 10);
                    } else {
                        // An undeclared name, or one that comes later in the template, is not in
                        // the map yet and is an error rather than a size of zero.
                        auto it = counts.find(d);
                        if (it == counts.end()) return Fail("array size " + d + " of " + t.name + " is not known");
                        n = it->second;
                    }
                    count = Times(count, n);
                }
                // Every element takes at least one byte of input; all the
                // copies of this array still to come share what is left.
                uint64_t total = Times(count, outer);
                // Values of an open binary list lie behind the lexer's position, so they are added
                // to what remains. With 2 faces still to read and 3 indices in this one, 6
                // elements must fit.
                if (total > lex_.remaining() + list_left_)
                    return Fail("count of " + t.name + "." + m.name + " exceeds the file");
                if (total > kMaxElements)
                    return Fail("arrays of " + t.name + "." + m.name + " hold more than " +
                                std::to_string(kMaxElements) + " elements");
            }
            const Template* sub = nullptr;
            if (m.prim == Prim::Struct) {
                sub = Find(m.type);
                if (!sub) return Fail("unknown template " + m.type);
            }
            for (uint64_t i = 0; i < count; ++i) {
                // Counts records as well as plain values, and covers members that are not arrays:
                // templates that each hold several others multiply the work without ever raising
                // `outer`.
                if (++elements_ > kMaxElements)
                    return Fail("data object " + t.name + " holds more than " + std::to_string(kMaxElements) +
                                " elements");
                uint32_t value = 0;
                if (sub) {
                    // Passes on how many records are still due. On the first of 5 faces this is 5
                    // and on the last it is 1, times the outer count. The check above keeps the
                    // product within kMaxElements, so it cannot overflow.
                    if (!ReadMembers(*sub, out, depth + 1, outer * (count - i))) return false;
                } else if (!ReadPrim(m.prim, out, &value)) {
                    return false;
                }
                // Remembers single members so that a later array can use them as its size: an
                // nVertices of 8 makes vertices[nVertices] read 8 vectors.
                if (!m.array && !m.name.empty()) counts[m.name] = value;
            }
        }
        return true;
    }

    // ---- objects
    bool SkipBlock() {  // after '{': to the matching '}'
        // Works on tokens rather than raw bytes, so braces inside strings, comments or binary
        // lists do not upset the count.
        int level = 1;
        while (level > 0) {
            Token t = lex_.Next();
            if (t.kind == Tok::End || t.kind == Tok::Error) return Fail("unterminated object");
            if (IsPunct(t, '{')) {
                if (++level > kMaxDepth) return Fail("objects nested too deeply");
            }
            if (IsPunct(t, '}')) --level;
        }
        return true;
    }

    // A reference "{ name <guid> }" after its '{'.
    bool ParseReference(ObjectPtr* out) {
        std::string name;
        GUID id;
        bool has_id = false;
        // Name and id may come in either order, and both are optional. An empty reference finds
        // nothing and is dropped like one to an unknown object.
        for (Token t = lex_.Next(); !IsPunct(t, '}'); t = lex_.Next()) {
            if (t.kind == Tok::Name) name = t.text;
            else if (t.kind == Tok::Guid) id = t.guid, has_id = true;
            else return Fail("bad reference");
        }
        // The latest named object of that name, or, without a name, of that id.
        const ObjectPtr* found = nullptr;
        if (!name.empty()) {
            auto it = by_name_.find(name);
            if (it != by_name_.end()) found = &it->second;
        } else if (has_id) {
            auto it = by_id_.find(IdKey(id));
            if (it != by_id_.end()) found = &it->second;
        }
        if (!found) {
            *out = nullptr;  // a reference to nothing known is dropped
            return true;
        }
        const ObjectPtr& o = *found;
        // The reference names the object and shares it: no copy of its data
        // or children, however often it is referenced.
        auto ref = std::make_shared<Object>();
        ref->type = o->type;
        ref->type_guid = o->type_guid;
        ref->name = o->name;
        ref->id = o->id;
        ref->reference = true;
        // Links straight to the object that holds the data, so a reference does not lead to
        // another reference.
        ref->target = o->target ? o->target : o;
        *out = ref;
        return true;
    }

    // Packs the GUID's fields into a fixed 16-byte string to serve as a hash key. It may contain
    // zero bytes, so it must be handled by length and not as C text.
    static std::string IdKey(const GUID& id) {
        std::string key(16, '\0');
        std::memcpy(key.data(), &id.Data1, 4);
        std::memcpy(key.data() + 4, &id.Data2, 2);
        std::memcpy(key.data() + 6, &id.Data3, 2);
        std::memcpy(key.data() + 8, id.Data4, 8);
        return key;
    }

    // A data object whose type name has been read; out stays null for unknown templates.
    bool ParseObject(const std::string& type, ObjectPtr* out, int depth) {
        // Counts object nesting; ReadMembers starts its own depth at 0 for each object.
        if (depth > kMaxDepth) return Fail("objects nested too deeply");
        auto obj = std::make_shared<Object>();
        obj->type = type;
        if (lex_.Peek().kind == Tok::Name) obj->name = lex_.Next().text;
        // The object's id may stand before or after the opening brace, so both places are looked
        // at; if both hold one, the later wins.
        if (lex_.Peek().kind == Tok::Guid) obj->id = lex_.Next().guid;
        if (!IsPunct(lex_.Next(), '{')) return Fail("'{' expected after " + type);
        if (lex_.Peek().kind == Tok::Guid) obj->id = lex_.Next().guid;
        const Template* t = Find(type);
        if (!t) {
            *out = nullptr;
            // Each unknown type is noted once, however many blocks use it. Skipping passes over
            // the block's children too, even those whose types are known.
            if (std::find(unknown_.begin(), unknown_.end(), type) == unknown_.end()) unknown_.push_back(type);
            return SkipBlock();
        }
        obj->type_guid = t->guid;
        // The list cursor and element count are shared by all objects, so both start afresh here.
        // A child may reset them because its parent's own members are complete before any child is
        // read.
        list_left_ = 0;
        // The element limit thus applies to each object's own data, not to the object together
        // with its children.
        elements_ = 0;
        if (!ReadMembers(*t, &obj->data, 0)) return false;
        list_left_ = 0;  // values left in a binary list belong to nothing
        // What follows the members is a run of child objects and references until the closing
        // brace.
        for (;;) {
            SkipSeparators();
            Token tok = lex_.Next();
            if (IsPunct(tok, '}')) break;
            ObjectPtr child;
            if (IsPunct(tok, '{')) {
                if (!ParseReference(&child)) return false;
            } else if (tok.kind == Tok::Name) {
                if (!ParseObject(tok.text, &child, depth + 1)) return false;
            } else if (tok.kind == Tok::End || tok.kind == Tok::Error) {
                return Fail("object " + type + " is not closed");
            } else {
                return Fail("unexpected data in " + type);
            }
            // A child of unknown type or a reference that found nothing leaves the pointer null,
            // and is left out without failing the parent.
            if (child) obj->children.push_back(std::move(child));
        }
        // Named objects are indexed once, so that a reference is one lookup
        // (a later object of the same name or id takes the place).
        if (!obj->name.empty()) {
            // Done after the children are read, so a reference inside this block cannot find the
            // block itself. That keeps the shared pointers from forming a cycle.
            by_name_[obj->name] = obj;
            by_id_[IdKey(obj->id)] = obj;
        }
        *out = obj;
        return true;
    }

    // With a null doc, as when templates are registered, data objects are still parsed and can
    // still cause a failure, but are then dropped. Unknown types are handed over at a clean end of
    // input.
    bool ParseFile(Document* doc) {
        for (;;) {
            Token t = lex_.Next();
            if (t.kind == Tok::End) {
                if (doc) doc->unknown_types = unknown_;
                return true;
            }
            if (t.kind == Tok::Error) return Fail("bad token");
            // Stray separators between top-level objects are tolerated, for instance a ';' after a
            // closing brace.
            if (IsPunct(t, ';') || IsPunct(t, ',')) continue;
            if (t.kind != Tok::Name) return Fail("data object expected");
            if (t.text == "template") {
                if (!ParseTemplate()) return false;
                continue;
            }
            ObjectPtr obj;
            if (!ParseObject(t.text, &obj, 0)) return false;
            if (obj && doc) doc->objects.push_back(std::move(obj));
        }
    }

private:
    Lexer& lex_;
    std::map<std::string, Template>& local_;
    const Registry& registry_;
    std::unordered_map<std::string, ObjectPtr> by_name_;  // named objects by name
    std::unordered_map<std::string, ObjectPtr> by_id_;    // named objects by id (16 bytes)
    std::vector<std::string> unknown_;  // template names of the blocks skipped, each once
    // Compared with kMaxElements; counts the current object's records and values together.
    uint64_t elements_ = 0;  // elements read for the current data object
    // Values not yet taken from the open binary list; while it is above zero, numbers come from
    // list_at_ and not from the lexer.
    uint32_t list_left_ = 0;
    bool list_is_float_ = false;
    size_t list_at_ = 0;
};

// The header is four fields of 4 bytes: magic, version, format and float size. Success guarantees
// at least 16 bytes, which is why callers may subtract 16 from the size. Use the outputs after
// success alone, since binary is set before the float size is checked.
bool ReadHeader(const uint8_t* p, size_t n, bool* binary, int* float_bits, std::string* error) {
    if (n < 16 || std::memcmp(p, "xof ", 4) != 0) {
        *error = "not an X file (no \"xof \" header)";
        return false;
    }
    if (std::memcmp(p + 4, "0302", 4) != 0 && std::memcmp(p + 4, "0303", 4) != 0) {
        *error = "unsupported X file version " + std::string(reinterpret_cast<const char*>(p + 4), 4);
        return false;
    }
    std::string format(reinterpret_cast<const char*>(p + 8), 4);
    // Known compressed formats get their own message, so that a user can tell them from a damaged
    // header.
    if (format == "tzip" || format == "bzip") {
        *error = "compressed X files (" + format + ") are not supported";
        return false;
    }
    if (format != "txt " && format != "bin ") {
        *error = "unknown X file format \"" + format + "\"";
        return false;
    }
    *binary = format == "bin ";
    if (std::memcmp(p + 12, "0032", 4) == 0) {
        *float_bits = 32;
    } else if (std::memcmp(p + 12, "0064", 4) == 0) {
        *float_bits = 64;
    } else {
        *error = "unknown float size in the X file header";
        return false;
    }
    return true;
}

}  // namespace

Registry::Registry() {
    std::string error;
    // The size leaves out the literal's final zero byte, which the lexer would reject as an
    // unexpected character, and then no template at all would be registered.
    Register(kStandardTemplates, sizeof kStandardTemplates - 1, &error);
}

// Takes a whole X file, header included, and is all or nothing: templates collect in a separate
// map and move into the registry after the entire input has parsed.
bool Registry::Register(const void* data, size_t size, std::string* error) {
    auto* p = static_cast<const uint8_t*>(data);
    bool binary = false;
    int float_bits = 32;
    if (!ReadHeader(p, size, &binary, &float_bits, error)) return false;
    Lexer lex(p + 16, size - 16, binary, float_bits);
    std::map<std::string, Template> found;
    Parser parser(lex, found, *this);
    if (!parser.ParseFile(nullptr)) {
        *error = parser.error;
        return false;
    }
    // A template with a name already registered replaces the earlier one.
    for (auto& [name, t] : found) templates_[name] = std::move(t);
    return true;
}

// Returns a pointer to the registry's own entry, not a copy, or null when the name is unknown.
// Names are case-sensitive.
const Template* Registry::Find(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : &it->second;
}

void Registry::Add(Template t) { templates_[t.name] = std::move(t); }

// The output is reset first, so nothing from an earlier parse survives a failure. The input buffer
// is needed just for the duration of the call, because objects hold their own copies of the data.
bool Parse(const void* data, size_t size, const Registry& registry, Document* out, std::string* error) {
    *out = Document{};
    auto* p = static_cast<const uint8_t*>(data);
    // A null pointer with size 0 passes here and is turned away by ReadHeader's length check
    // before anything is read.
    if (!p && size) {
        *error = "no data";
        return false;
    }
    if (!ReadHeader(p, size, &out->binary, &out->float_bits, error)) return false;
    Lexer lex(p + 16, size - 16, out->binary, out->float_bits);
    // The file's own templates last just for this call and are not added to the registry; each
    // object keeps its template's name and GUID.
    std::map<std::string, Template> local;
    Parser parser(lex, local, registry);
    if (!parser.ParseFile(out)) {
        *error = parser.error.empty() ? "malformed X file" : parser.error;
        // Objects completed before the error are discarded, so a caller does not mistake part of a
        // file for the whole. The header fields stay set.
        out->objects.clear();
        return false;
    }
    return true;
}

// ---- RecordReader

bool RecordReader::Skip(size_t bytes) {
    // Failure sticks: once a read runs past the end, ok_ stays false and later reads fail too.
    // Callers can make several reads and test the result at the end.
    if (!ok_ || bytes > n_ - pos_) return ok_ = false;
    pos_ += bytes;
    return true;
}

template <class T>
bool RecordReader::Get(T* v) {
    if (!ok_ || n_ - pos_ < sizeof(T)) return ok_ = false;
    // Records are packed without padding, so the field may be unaligned and is copied out. On
    // failure the target is left unchanged.
    std::memcpy(v, p_ + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
}

bool RecordReader::Dword(uint32_t* v) { return Get(v); }
bool RecordReader::Word(uint16_t* v) { return Get(v); }
bool RecordReader::Float(float* v) { return Get(v); }

bool RecordReader::Floats(float* v, size_t count) {
    // Divides the bytes left by 4 instead of multiplying the count, which could overflow.
    if (!ok_ || count > (n_ - pos_) / 4) return ok_ = false;
    if (count == 0) return true;  // v may be null for an empty array
    std::memcpy(v, p_ + pos_, count * 4);
    pos_ += count * 4;
    return true;
}

bool RecordReader::String(std::string* s) {
    if (!ok_) return false;
    const void* z = std::memchr(p_ + pos_, 0, n_ - pos_);
    if (!z) return ok_ = false;
    size_t len = static_cast<const uint8_t*>(z) - (p_ + pos_);
    s->assign(reinterpret_cast<const char*>(p_ + pos_), len);
    // Steps over the text and its zero byte: "Hip" moves the position by 4, to the start of the
    // next member.
    pos_ += len + 1;
    return true;
}

// Returns an empty string when the record is sound, otherwise a message describing the fault. It
// follows the SkinWeights template: bone name, count, indices, weights, matrix.
std::string SkinWeightsFault(const Object& weights, uint32_t vertex_count) {
    // A reference made by the parser carries no data of its own, so the record is read through
    // Resolved().
    const Object& r = weights.Resolved();
    RecordReader w(r.data);
    std::string bone;
    uint32_t count = 0;
    // Each weight takes 8 bytes, a 4-byte index and a 4-byte float. Checking the count against
    // that bounds the loop and means its index reads cannot run out of data.
    if (!w.String(&bone) || !w.Dword(&count) || count > w.left() / 8) return "short skin weights record";
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        w.Dword(&index);
        // Valid indices run from 0 to vertex_count - 1, so a mesh without vertices accepts no
        // weights at all.
        if (index >= vertex_count)
            return "the skin weights of bone \"" + bone + "\" name vertex " + std::to_string(index) + " past the " +
                   std::to_string(vertex_count) + " vertices";
    }
    // Passes over the weights and then the 64 bytes of the 4x4 matrix, 16 floats of 4 bytes. Two
    // weights need 8 + 8 + 64 = 80 bytes after the count. Bytes beyond that are not examined.
    if (!w.Skip(size_t(count) * 4) || !w.Skip(64)) return "short skin weights record";
    return std::string();
}

// An object's type keeps the spelling used in its file, so both registered spellings have to be
// compared.
bool IsTextureFilename(const Object& o) { return o.type == "TextureFilename" || o.type == "TextureFileName"; }

}  // namespace win::xfile
