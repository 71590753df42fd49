/*
 * Turns INI text into a list of sections and answers lookups from it. Parse makes one pass over
 * the lines, and each line goes to the section opened last; the lookups then walk that list from
 * the front, so the first match wins. Pointers from FindSection point into the list and hold only
 * until the next Parse.
 */
#include "platform/win32/ini.h"

#include "platform/win32/text.h"

namespace win {
namespace {

// '\n' is not listed because Parse has already split the text there; '\r' is, which removes the
// rest of a CRLF line end.
bool IsIniBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimIniBlanks(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && IsIniBlank(s[b])) ++b;
    size_t e = s.size();
    // A trailing byte that is the trail of a double-byte character is never a
    // blank: trail bytes start at 0x40.
    while (e > b && IsIniBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The offset of the first single-byte `c` in the CP932 text, or npos.
size_t FindSingleByte(std::string_view s, char c) {
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // Both bytes of a pair are stepped over, so a trail byte equal to `c` is not reported. A
        // lead byte at the very end has no partner and counts as a single byte.
        if (text::IsLeadByte(b) && i + 1 < s.size()) {
            i += 2;
            continue;
        }
        if (s[i] == c) return i;
        ++i;
    }
    return std::string_view::npos;
}

}  // namespace

void IniDocument::Parse(std::string_view text) {
    sections_.clear();
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\0') ++end;
        std::string_view line = TrimIniBlanks(text.substr(pos, end - pos));
        // Steps over the '\n' or '\0' that ended the line; at the end of the text this lands past
        // size() and ends the loop.
        pos = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t close = FindSingleByte(line.substr(1), ']');
            if (close != std::string_view::npos) {
                // `close` counts from after the '[': for "[ab] x" it is 2, which gives the name
                // "ab", and the rest of the line is dropped.
                sections_.push_back(Section{std::string(TrimIniBlanks(line.substr(1, close))), {}, {}});
                // push_back may move the sections, so the pointer is taken anew right after it. A
                // '[' line without ']' does not get here and is kept as an ordinary line.
                current = &sections_.back();
                continue;
            }
        }
        if (current == nullptr) continue;  // lines before the first section belong to none
        current->lines.emplace_back(line);
        // For "a = b=c" eq is 2: the key is "a" and the value "b=c".
        size_t eq = FindSingleByte(line, '=');
        if (eq != std::string_view::npos)
            current->entries.push_back(
                Entry{std::string(TrimIniBlanks(line.substr(0, eq))), std::string(TrimIniBlanks(line.substr(eq + 1)))});
    }
}

std::vector<std::string> IniDocument::SectionNames() const {
    std::vector<std::string> names;
    names.reserve(sections_.size());
    for (const Section& s : sections_) names.push_back(s.name);
    return names;
}

const IniDocument::Section* IniDocument::FindSection(std::string_view name) const {
    for (const Section& s : sections_)
        if (EqualsIgnoringAsciiCase(s.name, name)) return &s;
    return nullptr;
}

std::vector<std::string> IniDocument::KeyNames(std::string_view section) const {
    std::vector<std::string> keys;
    if (const Section* s = FindSection(section))
        for (const Entry& e : s->entries) keys.push_back(e.key);
    return keys;
}

// *out is written only on success, so a caller may put its default there beforehand; a null out
// just tests for the key.
bool IniDocument::Value(std::string_view section, std::string_view key, std::string* out) const {
    const Section* s = FindSection(section);
    if (s == nullptr) return false;
    for (const Entry& e : s->entries)
        if (EqualsIgnoringAsciiCase(e.key, key)) {
            if (out) *out = e.value;
            return true;
        }
    return false;
}

}  // namespace win
