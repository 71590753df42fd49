/*
 * Parses XML bytes and hands out element text as numbers, strings and lists. SsXmlFile owns the
 * parsed document, while SsXmlIArchiver holds a bare pointer to one element of it, so the file
 * object has to outlive the archives and elements taken from it. The reading methods differ in
 * what a missing child or attribute does to the output, so their bool result alone does not tell
 * whether a value was present.
 */
#include "foundation/files/resource_path.h"
#include "sprite/spritestudio/ss_archive.h"

#include <tinyxml2.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/system/log.h"
#include "platform/win32/text.h"

using tinyxml2::XMLElement;

namespace {

const char* TextOf(const XMLElement* e) {
    const char* t = e ? e->GetText() : nullptr;
    return t ? t : "";
}

// The number a text starts with, as the format's readers always took it
// ("42abc" is 42, "12.7" is 12, an empty text 0), except where that number
// is not the one written: past the range of int, or in exponent form ("1e40"
// is not 1). Such damaged data is logged and read as 0.
bool ParseWholeNumber(const char* name, const char* text, int& out) {
    out = 0;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an older ERANGE would reject a good
    // number.
    errno = 0;
    const long long v = std::strtoll(text, &end, 10);
    if (end == text) return true;
    // An 'e' after the digits counts as an exponent only with a digit behind it or behind its
    // sign: "1e40" and "1e+5" are refused, "3em" is still 3.
    const bool exponent = (*end == 'e' || *end == 'E') &&
                          (std::isdigit(static_cast<unsigned char>(end[1])) ||
                           ((end[1] == '+' || end[1] == '-') && std::isdigit(static_cast<unsigned char>(end[2]))));
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX || exponent) {
        log_printf("%s: error: <%s> \"%.40s\" is not a whole number; read as 0", "SsXmlIArchiver", name, text);
        return false;
    }
    out = int(v);
    return true;
}

}  // namespace

const XMLElement* SsXmlIArchiver::Child(const char* name) const {
    return element_ ? element_->FirstChildElement(name) : nullptr;
}

bool SsXmlIArchiver::ReadFloat4(const char* name, float out[4]) {
    const XMLElement* c = Child(name);
    if (!c) return false;
    std::vector<std::string> pieces = SplitText(TextOf(c), ' ');
    // Splitting at single spaces makes a doubled space an empty piece that reads as 0: "1  2 3"
    // gives 1, 0, 2, 3. With fewer than four pieces out is untouched.
    if (pieces.size() < 4) return false;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(std::atof(pieces[i].c_str()));
    return true;
}

bool SsXmlIArchiver::ReadFloat2(const char* name, SsFloat2& out) {
    const XMLElement* c = Child(name);
    if (!c) return false;
    std::vector<std::string> pieces = SplitText(TextOf(c), ' ');
    if (pieces.size() < 2) {
        // A text that is too short overwrites the old value with 0, 0, while a missing element
        // leaves it.
        out = SsFloat2{};
        return false;
    }
    out.x = static_cast<float>(std::atof(pieces[0].c_str()));
    out.y = static_cast<float>(std::atof(pieces[1].c_str()));
    return true;
}

bool SsXmlIArchiver::ReadString(const char* name, std::string& out) {
    const XMLElement* c = Child(name);
    if (!c) return false;
    out = Utf8ToShiftJis(c->GetText());
    return true;
}

bool SsXmlIArchiver::ReadStringList(const char* name, std::vector<std::string>& out) {
    if (!element_) return false;
    // Cleared before the lookup, so a missing list gives an empty vector and true.
    out.clear();
    const XMLElement* list = Child(name);
    if (!list) return true;
    for (const XMLElement* v = list->FirstChildElement("value"); v; v = v->NextSiblingElement())
        out.push_back(Utf8ToShiftJis(v->GetText()));
    return true;
}

bool SsXmlIArchiver::ReadBool(const char* name, bool& out) {
    if (!element_) return false;
    const XMLElement* c = Child(name);
    if (!c) {
        out = false;
        return false;
    }
    // Only the number 1 is true; "true" and "2" both read as false.
    out = std::atoi(TextOf(c)) == 1;
    return true;
}

bool SsXmlIArchiver::ReadFloat(const char* name, float& out) {
    if (!element_) return false;
    std::string text;
    // The result is ignored: a missing element leaves text empty, which becomes 0, and the call
    // still returns true.
    ReadString(name, text);
    out = static_cast<float>(std::atof(text.c_str()));
    return true;
}

bool SsXmlIArchiver::ReadInt(const char* name, int& out) {
    if (!element_) return false;
    return ParseWholeNumber(name, TextOf(Child(name)), out);
}

bool SsXmlIArchiver::ReadAttributeInt(const char* name, int& out) {
    if (!element_) return false;
    const char* a = element_->Attribute(name);
    return ParseWholeNumber(name, a ? a : "", out);
}

bool SsXmlIArchiver::ReadAttributeString(const char* name, std::string& out) {
    if (!element_) return false;
    // Copied without the code page conversion ReadString makes; a missing attribute keeps out and
    // still returns true.
    if (const char* a = element_->Attribute(name)) out = a;
    return true;
}

std::string Utf8ToShiftJis(const char* text) {
    if (!text) return std::string();
    std::string r = win::text::Utf8ToCp932(text);
    size_t zero = r.find('\0');
    if (zero != std::string::npos) r.resize(zero);
    return r;
}

std::vector<std::string> SplitText(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(delimiter, start);
        if (at == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

SsXmlFile::SsXmlFile() = default;
// Defined here because destroying doc_ needs the complete XMLDocument, which the header only
// declares.
SsXmlFile::~SsXmlFile() = default;

bool SsXmlFile::Load(const char* path) {
    // Paths here are made by the loaders' own joins, which refuse names that
    // would leave the program folder.
    owned_file_buffer_t file = load_file_owned(resource_path_t::program_built(path));
    if (!file) return false;
    return Parse(file.text(), file.size());
}

bool SsXmlFile::Parse(const char* bytes, size_t size) {
    // A new document frees the old one, so elements from an earlier Parse must no longer be used.
    // Being made before the check, it also lets Root return null after an empty input.
    doc_ = std::make_unique<tinyxml2::XMLDocument>(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!bytes || size == 0) return false;
    return doc_->Parse(bytes, size) == tinyxml2::XML_SUCCESS;
}

const XMLElement* SsXmlFile::Root(const char* name) const {
    return doc_ ? doc_->FirstChildElement(name) : nullptr;
}

namespace ss_detail {

const XMLElement* FirstListItem(ISsXmlArchiver& ar, const char* list_name, const char* item_name) {
    auto* reader = dynamic_cast<SsXmlIArchiver*>(&ar);
    if (!reader) return nullptr;
    const XMLElement* list = reader->Child(list_name);
    if (!list) return nullptr;
    if (item_name && *item_name) return list->FirstChildElement(item_name);
    // The element found doubles as the first item; SsAttribute reads its keys this way, since they
    // lie directly under it with no list element around them.
    return list;
}

const XMLElement* NextItem(const XMLElement* item) { return item->NextSiblingElement(); }

}  // namespace ss_detail
