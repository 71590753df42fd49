// maptool: writes a dungeon map file from its UTF-8 text.
//   maptool build [--units dunUnit.dat] [--presets dunEdit.dat] IN.txt OUT.dat
//
// The game reads its maps as CP932 text with CR LF line ends (the "[map]"
// rows of two-byte symbols, the "[unit]" and "[data]" sections). The tool
// turns the UTF-8 text into that form and reads the result with the game's
// own map reader, so a map the game would refuse is refused here with the
// game's words. The unit names of the "[unit]" section are looked up in the
// dungeon-unit table (--units) and the preset table (--presets) when given;
// without them every name is taken.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dungeon/dungeon_map.h"
#include "platform/win32/debug.h"
#include "platform/win32/text.h"
#include "tools/common/cli.h"
#include "tools/common/files.h"

namespace {

const char kUsage[] =
    "Usage: maptool build [--units dunUnit.dat] [--presets dunEdit.dat] IN.txt OUT.dat\n"
    "\n"
    "build  writes a dungeon map (CP932 text with CR LF line ends) from a UTF-8\n"
    "       text and checks it with the game's map reader: the [map] rows, the\n"
    "       [unit] lines (names looked up in the given dungeon-unit and preset\n"
    "       tables) and the [data] section.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written or the\n"
    "map is refused, 2 for wrong arguments.\n";

// The game's log lines (CP932) on standard error.
void LogToStandardError(const char* line) {
    std::fputs(("maptool: " + win::LogTextForDisplay(line)).c_str(), stderr);
}

// Names of a table of fixed records: the id at byte 0, the name from byte 4
// (32 bytes, zero-terminated).
struct NamedRecords {
    std::vector<std::pair<std::string, int32_t>> names;
    int32_t Find(std::string_view name) const {
        for (const auto& [n, id] : names)
            if (n == name) return id;
        return -1;
    }
};

bool ReadNames(const std::string& path, size_t record, NamedRecords* out) {
    std::string bytes;
    if (!toolsfiles::read_file_or_say("maptool", path, bytes)) return false;
    if (bytes.size() % record != 0) {
        std::fprintf(stderr, "maptool: %s: %zu bytes are not a whole number of %zu-byte records\n", path.c_str(),
                     bytes.size(), record);
        return false;
    }
    for (size_t at = 0; at < bytes.size(); at += record) {
        int32_t id = 0;
        std::memcpy(&id, bytes.data() + at, 4);
        const char* name = bytes.data() + at + 4;
        out->names.emplace_back(std::string(name, strnlen(name, 32)), id);
    }
    return true;
}

int Build(const std::string& in, const std::string& out, const std::string& units, const std::string& presets) {
    std::string text;
    if (!toolsfiles::read_file_or_say("maptool", in, text)) return 1;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // CR LF line ends, whatever the text had.
    std::string crlf;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        if (text[i] == '\n') crlf += '\r';
        crlf += text[i];
    }
    size_t line = 1;
    for (size_t i = 0, start = 0; i <= crlf.size(); ++i) {
        if (i < crlf.size() && crlf[i] != '\n') continue;
        bool exact = false;
        win::text::Utf8ToCp932(crlf.substr(start, i - start), &exact);
        if (!exact) {
            std::fprintf(stderr, "maptool: %s: line %zu: the text is not UTF-8 that CP932 can hold\n", in.c_str(),
                         line);
            return 1;
        }
        start = i + 1;
        ++line;
    }
    const std::string map = win::text::Utf8ToCp932(crlf);
    NamedRecords unit_names, preset_names;
    if (!units.empty() && !ReadNames(units, 180, &unit_names)) return 1;
    if (!presets.empty() && !ReadNames(presets, 64, &preset_names)) return 1;
    // With the unit table given, a name it does not hold is a mistake the
    // game would not name: it would take the word as unit 0.
    std::vector<std::string> unknown;
    dungeon::DungeonMapNames names;
    names.unit = [&](std::string_view name) {
        if (units.empty()) return 0;
        const int32_t id = unit_names.Find(name);
        if (id == -1 && !name.empty() && name.find_first_not_of("+-0123456789") != std::string_view::npos &&
            preset_names.Find(name) == -1)
            unknown.emplace_back(name);
        return id;
    };
    names.preset = [&](std::string_view name) { return presets.empty() ? -1 : preset_names.Find(name); };
    win::SetLogSink(LogToStandardError);
    dungeon::DungeonMap parsed;
    if (!dungeon::ParseDungeonMap(map, in.c_str(), names, &parsed)) {
        std::fprintf(stderr, "maptool: %s: the game would refuse this map\n", in.c_str());
        return 1;
    }
    for (const std::string& name : unknown)
        std::fprintf(stderr, "maptool: %s: [unit]: %s is no unit of %s (the game would take it as unit 0)\n",
                     in.c_str(), win::text::Cp932ToUtf8(name).c_str(), units.c_str());
    if (!unknown.empty()) return 1;
    return toolsfiles::write_file_or_say("maptool", out, map.data(), map.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    win::SetDebugOutputEnabled(false);
    int rc = toolscli::standard_options(argc, argv, "maptool", kUsage);
    if (rc >= 0) return rc;
    if (argc >= 2 && std::strcmp(argv[1], "build") != 0) return toolscli::unknown_command("maptool", argv[1]);
    std::string units, presets;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--units") == 0 && i + 1 < argc) units = argv[++i];
        else if (std::strcmp(argv[i], "--presets") == 0 && i + 1 < argc) presets = argv[++i];
        else files.push_back(argv[i]);
    }
    if (argc < 2 || files.size() != 2) return toolscli::usage_error(kUsage);
    return Build(files[0], files[1], units, presets);
}
