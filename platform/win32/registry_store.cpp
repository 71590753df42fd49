/*
 * Keeps a tree of typed settings in memory and turns it into REGEDIT4 text and back. Each Store
 * method that takes a path first normalizes and folds it, so that different spellings of one key
 * meet at the same entry of keys_. Serialize walks that map and gives each value to FormatValue;
 * Parse reads the same forms back, fills a separate Store through CreateKey and Set, and hands it
 * over only when the whole text was good. Names and texts are CP932 in memory and UTF-8 in the
 * file, so the conversions sit at that border. A Store has no lock of its own.
 */
#include "platform/win32/registry_store.h"

#include <cstdio>

#include "platform/win32/registry.h"
#include "platform/win32/results.h"
#include "platform/win32/text.h"

namespace win::registry {
namespace {

// A full line of hex bytes is 72 characters long, as each byte takes two digits and a comma.
constexpr size_t kBytesPerLine = 24;

// Splits CP932 text at single-byte '\' characters.
std::vector<std::string> SplitPath(std::string_view path) {
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < path.size();) {
        auto c = static_cast<unsigned char>(path[i]);
        // The second byte of a CP932 character can be 0x5C, the code of '\' (0x83 0x5C is one
        // katakana letter), so both bytes are copied together and never tested as a separator. A
        // lead byte at the very end is taken as a single byte.
        if (text::IsLeadByte(c) && i + 1 < path.size()) {
            cur.append(path.substr(i, 2));
            i += 2;
            continue;
        }
        if (c == '\\') {
            // Empty parts are dropped, which is what removes leading, trailing and doubled
            // separators.
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += char(c);
        }
        ++i;
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// True when CP932 text survives the trip through UTF-8 and holds no control character.
bool RoundTrips(std::string_view cp932, std::string* utf8_out = nullptr) {
    std::string utf8 = text::Cp932ToUtf8(cp932);
    bool exact = false;
    std::string back = text::Utf8ToCp932(utf8, &exact);
    // The comparison is needed besides `exact`: CP932 has more than one code for some characters,
    // and such a text would come back with other bytes.
    if (!exact || back != cp932) return false;
    // Bytes of multi-byte UTF-8 characters are all 0x80 or above, so only real control characters
    // match. A line feed let through here would split a line of the settings file.
    for (unsigned char c : utf8) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    if (utf8_out) *utf8_out = std::move(utf8);
    return true;
}

// Escapes just the two characters that ParseQuoted unescapes: a\b becomes "a\\b".
std::string Quote(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Writes two lower-case digits per byte. With 25 bytes the line breaks after the comma behind the
// 24th, and the backslash there tells Parse to join the next line.
void AppendHex(std::string& line, std::string_view data) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        auto b = static_cast<unsigned char>(data[i]);
        if (i > 0) {
            line += ',';
            if (i % kBytesPerLine == 0) line += "\\\n  ";
        }
        line += kDigits[b >> 4];
        line += kDigits[b & 15];
    }
}

// Uses the readable text and dword forms only when Parse can rebuild exactly the same bytes from
// them. Everything else falls through to hex, which carries the type: three bytes stored as
// REG_DWORD become "hex(4):" and a list.
std::string FormatValue(const Value& v) {
    std::string line;
    // The unnamed value is written as @, because Parse refuses an empty quoted name.
    if (v.name.empty()) {
        line = "@=";
    } else {
        line = Quote(text::Cp932ToUtf8(v.name)) + "=";
    }
    // The quoted form leaves out the one closing zero byte and Parse adds it again. A text without
    // that byte, or with another zero inside, would come back changed, so it goes to hex(1).
    if (v.type == REG_SZ && !v.data.empty() && v.data.back() == '\0') {
        std::string_view body(v.data.data(), v.data.size() - 1);
        std::string utf8;
        if (body.find('\0') == std::string_view::npos && RoundTrips(body, &utf8)) return line + Quote(utf8);
    }
    if (v.type == REG_DWORD && v.data.size() == 4) {
        auto d = reinterpret_cast<const unsigned char*>(v.data.data());
        // The stored bytes are little-endian whatever the host is: 00 04 00 00 gives 0x400,
        // written as dword:00000400.
        DWORD x = DWORD(d[0]) | (DWORD(d[1]) << 8) | (DWORD(d[2]) << 16) | (DWORD(d[3]) << 24);
        char buf[24];
        std::snprintf(buf, sizeof buf, "dword:%08x", x);
        return line + buf;
    }
    if (v.type == REG_BINARY) {
        line += "hex:";
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        line += buf;
    }
    AppendHex(line, v.data);
    return line;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The '\r' is stripped as well, so a file with CR LF line ends reads the same as one with LF.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Up to eight digits fit a DWORD, so the shifts lose nothing. Fewer are accepted ("400" is 0x400),
// and *out is written only on success.
bool ParseHexNumber(std::string_view s, DWORD* out) {
    s = Trim(s);
    if (s.empty() || s.size() > 8) return false;
    DWORD v = 0;
    for (char c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        v = (v << 4) | DWORD(d);
    }
    *out = v;
    return true;
}

// Whether every byte of a hex list has its two digits (a list ParseHexList took).
bool EveryHexByteWhole(std::string_view s) {
    s = Trim(s);
    // ParseHexList reads a lone digit as a whole byte, so the end of "a1,4" might be the first
    // half of "40". This check tells the two apart by the length of each item.
    for (size_t start = 0; !s.empty();) {
        const size_t comma = s.find(',', start);
        if (Trim(s.substr(start, comma == std::string_view::npos ? s.npos : comma - start)).size() != 2) return false;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return true;
}

// Reads "01, a,ff" as the bytes 01 0A FF. An empty list is a valid value of no bytes, while an
// empty item, such as the one behind a trailing comma, fails. After a failure *out may hold the
// bytes read so far.
bool ParseHexList(std::string_view s, std::string* out) {
    s = Trim(s);
    out->clear();
    if (s.empty()) return true;
    size_t start = 0;
    while (true) {
        size_t comma = s.find(',', start);
        std::string_view tok = Trim(s.substr(start, comma == std::string_view::npos ? s.npos : comma - start));
        if (tok.empty() || tok.size() > 2) return false;
        int v = 0;
        for (char c : tok) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = v * 16 + d;
        }
        *out += char(v);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return true;
}

// Reads a quoted text at s[*pos] ('"' expected); only \\ and \" are escapes.
bool ParseQuoted(std::string_view s, size_t* pos, std::string* out) {
    // *pos moves only on success, to just behind the closing quote, so the caller can check what
    // follows.
    if (*pos >= s.size() || s[*pos] != '"') return false;
    out->clear();
    for (size_t i = *pos + 1; i < s.size(); ++i) {
        char c = s[i];
        // A backslash before any other character, or at the end of the text, makes the whole text
        // invalid instead of being kept as it is.
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"')) return false;
            *out += s[++i];
        } else if (c == '"') {
            *pos = i + 1;
            return true;
        } else {
            *out += c;
        }
    }
    return false;
}

// *out is written even when the answer is false, so callers must test the result before using it.
bool ToCp932Exact(std::string_view utf8, std::string* out) {
    bool exact = false;
    *out = text::Utf8ToCp932(utf8, &exact);
    return exact;
}

}  // namespace

// Joins the parts again with single separators. A path of nothing but backslashes becomes the
// empty string, which the Store methods treat as the root.
std::string NormalizePath(std::string_view path) {
    std::string out;
    for (const std::string& p : SplitPath(path)) {
        if (!out.empty()) out += '\\';
        out += p;
    }
    return out;
}

std::string Fold(std::string_view s) { return text::FoldAscii(s); }

bool IsStorableValueName(std::string_view name) {
    if (!RoundTrips(name)) return false;
    // The search runs on the UTF-8 form, because the codes of '\' and '[' can also be second bytes
    // of a CP932 character.
    std::string utf8 = text::Cp932ToUtf8(name);
    return utf8.find_first_of("\"\\[]=") == std::string::npos;
}

bool IsStorableKeyPath(std::string_view path) {
    // "[-...]" would read as the removal of a key.
    if (NormalizePath(path).rfind('-', 0) == 0) return false;
    for (const std::string& p : SplitPath(path)) {
        std::string utf8;
        if (!RoundTrips(p, &utf8)) return false;
        if (utf8.find_first_of("[]") != std::string::npos) return false;
    }
    return true;
}

// A key exists when it has an entry of its own or when some entry lies below it; parents that were
// never created themselves have no entry.
bool Store::KeyExists(std::string_view path) const {
    std::string f = Fold(NormalizePath(path));
    if (f.empty()) return true;
    if (keys_.count(f)) return true;
    // With the separator at the end, "soft" does not match "software". The map is sorted, so the
    // first entry not below the prefix decides whether there is a sub-key.
    std::string prefix = f + "\\";
    auto it = keys_.lower_bound(prefix);
    return it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

bool Store::CreateKey(std::string_view path) {
    std::string n = NormalizePath(path);
    std::string f = Fold(n);
    if (f.empty() || keys_.count(f)) return false;
    // This has to be asked before the insertion, which would make the answer true each time. After
    // "A\B" was created, creating "A" adds an entry but returns false, since "A" already existed
    // as its parent.
    bool existed = KeyExists(n);
    keys_[f] = Key{n, {}, {}};
    return !existed;
}

// The pointer leads into the key's vector, so it must not be kept across a Set or DeleteValue on
// that key, or the removal of the key.
const Value* Store::Find(std::string_view path, std::string_view name) const {
    auto it = keys_.find(Fold(NormalizePath(path)));
    if (it == keys_.end()) return nullptr;
    auto found = it->second.index.find(Fold(name));
    return found == it->second.index.end() ? nullptr : &it->second.values[found->second];
}

size_t Store::ValueCount(std::string_view path) const {
    auto it = keys_.find(Fold(NormalizePath(path)));
    return it == keys_.end() ? 0 : it->second.values.size();
}

// Creates a missing key on the way. An existing value keeps its position and its first spelling;
// only type and bytes are replaced.
DWORD Store::Set(std::string_view path, std::string_view name, DWORD type, std::string_view data) {
    std::string n = NormalizePath(path);
    std::string f = Fold(n);
    if (f.empty()) return ERROR_ACCESS_DENIED;  // no values at the root
    auto it = keys_.find(f);
    if (it == keys_.end()) it = keys_.emplace(f, Key{n, {}, {}}).first;
    Key& key = it->second;
    // The index takes the current size as position, which is the slot the push_back below fills.
    // Both must change together.
    auto [slot, added] = key.index.emplace(Fold(name), key.values.size());
    if (!added) {
        Value& v = key.values[slot->second];
        v.type = type;
        v.data.assign(data);
        return ERROR_SUCCESS;
    }
    key.values.push_back(Value{std::string(name), type, std::string(data)});
    return ERROR_SUCCESS;
}

DWORD Store::DeleteValue(std::string_view path, std::string_view name) {
    auto it = keys_.find(Fold(NormalizePath(path)));
    if (it == keys_.end()) return ERROR_FILE_NOT_FOUND;
    Key& key = it->second;
    auto found = key.index.find(Fold(name));
    if (found == key.index.end()) return ERROR_FILE_NOT_FOUND;
    // The position is copied because erasing `found` below ends the iterator's life.
    size_t at = found->second;
    key.values.erase(key.values.begin() + long(at));
    key.index.erase(found);
    // Values behind the gap moved up by one: after position 1 of four is removed, 2 and 3 become 1
    // and 2.
    for (auto& [folded, position] : key.index)
        if (position > at) --position;
    return ERROR_SUCCESS;
}

// The root and keys with sub-keys are refused. A parent without an entry of its own disappears
// together with its last sub-key.
DWORD Store::DeleteKey(std::string_view path) {
    std::string f = Fold(NormalizePath(path));
    if (f.empty()) return ERROR_ACCESS_DENIED;
    std::string prefix = f + "\\";
    auto sub = keys_.lower_bound(prefix);
    if (sub != keys_.end() && sub->first.compare(0, prefix.size(), prefix) == 0) return ERROR_ACCESS_DENIED;
    return keys_.erase(f) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

// Keys come out in folded order and values in the order of their first write. A key without values
// still gets its line, so it survives a reload. Names are not checked here, so they need to have
// passed IsStorableKeyPath and IsStorableValueName.
std::string Store::Serialize() const {
    std::string out = "REGEDIT4\n";
    for (const auto& [folded, key] : keys_) {
        out += "\n[" + text::Cp932ToUtf8(key.path) + "]\n";
        for (const Value& v : key.values) out += FormatValue(v) + "\n";
    }
    return out;
}

bool Store::Parse(std::string_view input, Store* out, std::string* error) {
    // Lines count from 1; 0 stands for a fault of the text as a whole.
    auto fail = [&](size_t line, const char* what) {
        if (error) *error = "line " + std::to_string(line) + ": " + what;
        return false;
    };
    std::string_view text = input;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!text::IsValidUtf8(text)) return fail(0, "not UTF-8 text");
    if (text.find('\0') != std::string_view::npos) return fail(0, "zero byte in the text");

    std::vector<std::string_view> lines;
    // A text that ends in a line feed gives one more, empty line, since start may equal the size:
    // "a\n" yields "a" and "".
    for (size_t start = 0; start <= text.size();) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }

    // The program writes every line with its line end: a text whose last
    // line has none was cut short, and a value on that line is taken only
    // when it is whole in the form the program writes it (a dword of eight
    // digits, hex bytes of two digits each; a text needs its closing quote
    // anyway). A file cut in the middle of "dword:00000400" would otherwise
    // give 4.
    const bool last_line_open = !text.empty() && text.back() != '\n';
    auto cut_short = [&](size_t line_index) { return last_line_open && line_index + 1 == lines.size(); };

    Store store;
    bool header = false;
    std::string current;  // normal-form path of the open key, CP932
    bool have_key = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t line_no = i + 1;
        std::string_view line = Trim(lines[i]);
        if (line.empty() || line[0] == ';') continue;
        if (!header) {
            if (line != "REGEDIT4") return fail(line_no, "missing REGEDIT4 header");
            header = true;
            continue;
        }
        if (line[0] == '[') {
            if (line.back() != ']' || line.size() < 3) return fail(line_no, "bad key line");
            std::string_view p = line.substr(1, line.size() - 2);
            if (p.find_first_of("[]") != std::string_view::npos) return fail(line_no, "bad key name");
            std::string cp;
            if (!ToCp932Exact(p, &cp)) return fail(line_no, "key name outside the code page");
            // A name of separators only, such as "[\]", is empty after this and is refused below.
            current = NormalizePath(cp);
            if (current.empty()) return fail(line_no, "empty key name");
            if (current[0] == '-') return fail(line_no, "bad key name");
            // A key line that occurs twice is no error; its values join those already read.
            store.CreateKey(current);
            have_key = true;
            continue;
        }
        if (!have_key) return fail(line_no, "value outside a key");
        std::string name;
        size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else {
            std::string utf8;
            if (!ParseQuoted(line, &pos, &utf8)) return fail(line_no, "bad value name");
            if (utf8.empty()) return fail(line_no, "empty value name");
            if (!ToCp932Exact(utf8, &name)) return fail(line_no, "value name outside the code page");
        }
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        if (pos >= line.size() || line[pos] != '=') return fail(line_no, "missing '='");
        ++pos;
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        std::string_view rest = line.substr(pos);
        DWORD type = REG_SZ;
        std::string data;
        if (!rest.empty() && rest[0] == '"') {
            std::string utf8;
            size_t q = 0;
            if (!ParseQuoted(rest, &q, &utf8) || !Trim(rest.substr(q)).empty()) return fail(line_no, "bad text value");
            data = text::Utf8ToCp932(utf8);
            data += '\0';
        } else if (rest.substr(0, 6) == "dword:") {
            DWORD v = 0;
            if (!ParseHexNumber(rest.substr(6), &v)) return fail(line_no, "bad dword value");
            if (cut_short(i) && Trim(rest.substr(6)).size() != 8) return fail(line_no, "a value cut short");
            type = REG_DWORD;
            // The reverse of FormatValue: 0x00000400 is stored as 00 04 00 00.
            for (int b = 0; b < 4; ++b) data += char((v >> (8 * b)) & 0xFF);
        } else if (rest.substr(0, 3) == "hex") {
            std::string_view list;
            if (rest.substr(0, 4) == "hex:") {
                type = REG_BINARY;
                list = rest.substr(4);
            } else if (rest.substr(0, 4) == "hex(") {
                size_t close = rest.find("):");
                if (close == std::string_view::npos || !ParseHexNumber(rest.substr(4, close - 4), &type))
                    return fail(line_no, "bad hex type");
                list = rest.substr(close + 2);
            } else {
                return fail(line_no, "bad value");
            }
            // A long list spans several lines, so it needs a buffer of its own. The loop advances
            // the outer `i`, so reading goes on behind the last joined line, while line_no keeps
            // naming the first.
            std::string joined(list);
            while (!joined.empty() && joined.back() == '\\') {
                joined.pop_back();
                if (++i >= lines.size()) return fail(line_no, "continuation at the end");
                joined += Trim(lines[i]);
            }
            if (!ParseHexList(joined, &data)) return fail(line_no, "bad hex list");
            // `i` now stands at the last joined line, the one that may have been cut.
            if (cut_short(i) && !EveryHexByteWhole(joined)) return fail(line_no, "a value cut short");
        } else {
            return fail(line_no, "bad value");
        }
        // When a name occurs twice in a key, the later line wins but keeps the earlier position.
        store.Set(current, name, type, data);
    }
    // An empty or blank file is a valid empty store. Text made of comments alone also gets here
    // and is refused.
    if (!header) {
        for (char c : text) {
            if (!IsBlank(c) && c != '\r' && c != '\n') return fail(0, "missing REGEDIT4 header");
        }
    }
    *out = std::move(store);
    return true;
}

}  // namespace win::registry
