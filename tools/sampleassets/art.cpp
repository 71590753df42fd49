/*
 * Reads JSON and other text from a source folder and writes files and PNG pictures below an output
 * folder. Output's methods report a failure on stderr and return false, while the value helpers at
 * the end throw on a value of the wrong type. ForEachEntry turns such exceptions into a report
 * naming the JSON file, so the helpers can be called freely inside its callback. Colour names
 * resolve through Output's `colours`, which must be filled before ColourOf meets a name.
 */
#include "tools/sampleassets/art.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tools/common/files.h"

namespace sampleart {

namespace {

// Makes each parent in turn: "a/b/c.png" gives "a", then "a/b". The search starts at 1 to pass
// over a leading slash. Results of mkdir are ignored because a folder that exists also fails; a
// real failure shows when the file is written.
void MakeFolders(const std::string& path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
}

// Only ever clears `*ok`, so the caller must set it to true first. Eight digits fill the result;
// more would push the first ones out.
uint32_t HexValue(const std::string& digits, bool* ok) {
    uint32_t v = 0;
    for (char c : digits) {
        v <<= 4;
        if (c >= '0' && c <= '9') v |= uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') v |= uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') v |= uint32_t(c - 'A' + 10);
        else *ok = false;
    }
    return v;
}

}  // namespace

bool Fault(const std::string& file, const std::string& what) {
    std::fprintf(stderr, "sampleassets: %s: %s\n", file.c_str(), what.c_str());
    return false;
}

bool Output::Write(const std::string& relative, const std::string& bytes) {
    const std::string path = out_ + "/" + relative;
    MakeFolders(path);
    std::string error;
    if (toolsfiles::write_file(path, bytes.data(), bytes.size(), error)) return true;
    std::fprintf(stderr, "sampleassets: %s\n", error.c_str());
    return false;
}

bool Output::WritePicture(const std::string& relative, const Picture& picture) {
    std::vector<uint8_t> png;
    if (picture.width <= 0 || picture.height <= 0 || !EncodePng(picture, &png))
        return Fault(relative, "the picture cannot be encoded");
    return Write(relative, std::string(png.begin(), png.end()));
}

bool Output::ReadSource(const std::string& relative, std::string* text) const {
    std::string error;
    if (toolsfiles::read_file(source_ + "/" + relative, *text, error)) return true;
    std::fprintf(stderr, "sampleassets: %s\n", error.c_str());
    return false;
}

bool Output::ReadJson(const std::string& relative, json* out) const {
    std::string text;
    if (!ReadSource(relative, &text)) return false;
    try {
        *out = json::parse(text);
    } catch (const json::parse_error& e) {
        return Fault(relative, e.what());
    }
    return true;
}

std::vector<std::string> Output::SourceNames(const std::string& folder, const std::string& ext) const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code given, a folder that cannot be opened yields an empty list instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(source_ + "/" + folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ext) names.push_back(entry.path().stem().string());
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Names are tried before hex. Alpha comes first and is opaque when left out: "#102030" gives
// 0xFF102030, "#80102030" gives 0x80102030. On failure `*out` is untouched.
bool ParseColour(const json& value, const std::map<std::string, uint32_t>& colours, uint32_t* out) {
    if (!value.is_string()) return false;
    const std::string text = value.get<std::string>();
    if (auto it = colours.find(text); it != colours.end()) {
        *out = it->second;
        return true;
    }
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    bool ok = true;
    uint32_t v = HexValue(text.substr(1), &ok);
    if (text.size() == 7) v |= 0xFF000000u;
    if (ok) *out = v;
    return ok;
}

bool ForEachEntry(Output& o, const std::string& file, const char* list, const std::function<bool(const json&)>& write,
                  bool optional) {
    json doc;
    if (!o.ReadJson(file, &doc)) return false;
    // `optional` excuses a missing list, not a missing or malformed file.
    if (optional && !doc.contains(list)) return true;
    bool ok = true;
    try {
        // `write` stands before `&&`, so later entries still run after one returns false; an
        // exception ends the loop.
        for (const json& entry : doc.at(list)) ok = write(entry) && ok;
    } catch (const std::exception& e) {
        return Fault(file, e.what());
    }
    return ok;
}

// The fallback serves only an absent key; a present but bad colour throws.
uint32_t ColourOf(const json& object, const char* key, const Output& o, uint32_t fallback) {
    if (!object.contains(key)) return fallback;
    uint32_t c = 0;
    if (!ParseColour(object.at(key), o.colours, &c))
        throw std::runtime_error(std::string("\"") + key + "\" is no colour: " + object.at(key).dump());
    return c;
}

int IntOf(const json& object, const char* key, int fallback) {
    return object.contains(key) ? object.at(key).get<int>() : fallback;
}

double RealOf(const json& object, const char* key, double fallback) {
    return object.contains(key) ? object.at(key).get<double>() : fallback;
}

std::string TextOf(const json& object, const char* key, const std::string& fallback) {
    return object.contains(key) ? object.at(key).get<std::string>() : fallback;
}

}  // namespace sampleart
