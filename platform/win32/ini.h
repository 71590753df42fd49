// INI text read from memory, as the profile functions read a file: sections
// "[name]" (names compared case-insensitively, the first of equal names
// answers), "key=value" entries split at the first '=', ASCII blanks trimmed
// around lines, keys and values while full-width spaces (CP932 0x81 0x40)
// stay, ';' comment lines left out. Lines are stepped as CP932 text, so a
// trail byte 0x5B, 0x5C or 0x5D is never taken for a bracket. Nothing is cut:
// sections, lines and values are as long as the text has them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace win {

class IniDocument {
public:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        // Every line of the section in order (trimmed, comments and blank
        // lines left out), entries and lines without '=' alike.
        std::vector<std::string> lines;
        // The lines that hold '=' as key and value.
        std::vector<Entry> entries;
    };

    IniDocument() = default;
    explicit IniDocument(std::string_view text) { Parse(text); }
    void Parse(std::string_view text);

    // The section names in file order, as written (equal names repeat).
    std::vector<std::string> SectionNames() const;
    // The first section whose name equals `name` ignoring ASCII case, or null.
    const Section* FindSection(std::string_view name) const;
    // The key names of that section in file order (none without the section).
    std::vector<std::string> KeyNames(std::string_view section) const;
    // The value of the first entry of that key (ASCII case ignored); false
    // when the section or key is missing.
    bool Value(std::string_view section, std::string_view key, std::string* out) const;

    const std::vector<Section>& sections() const { return sections_; }

private:
    std::vector<Section> sections_;
};

}  // namespace win
