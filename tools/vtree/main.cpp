// vtree: converts value trees between their binary form and a JSON text form.
//   vtree encode IN.json OUT.dat
//   vtree dump [--json] IN.dat
// See tools/common/vtree_json.h for the JSON form.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "foundation/values/logstream.h"
#include "foundation/values/value_tree.h"
#include "platform/win32/text.h"
#include "tools/common/cli.h"
#include "tools/common/files.h"
#include "tools/common/json.h"
#include "tools/common/json_file.h"
#include "tools/common/vtree_json.h"

namespace {

const char kUsage[] =
    "Usage: vtree encode IN.json OUT.dat\n"
    "       vtree dump [--json] IN.dat\n"
    "\n"
    "encode  writes the value tree described by a JSON text (tags such as\n"
    "        {\"$u32\": 7}, see docs/tools.md) as a data file; a mistake in the\n"
    "        text is reported with its line and column\n"
    "dump    prints a data file in the engine's diagnostic form, or with --json\n"
    "        as the JSON text that encode takes back\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read, decoded or\n"
    "written (nothing is printed on stdout then), 2 for wrong arguments.\n";

// The result goes into dump's error line. The switch has no default, so a value outside the listed
// enumerators reaches the "?" at the end and the caller still gets a printable string.
const char* status_text(ronsel::deserialize_status_t s) {
    switch (s) {
        case ronsel::deserialize_status_t::ok: return "ok";
        case ronsel::deserialize_status_t::truncated: return "the bytes end inside open containers";
        case ronsel::deserialize_status_t::no_root: return "no array or object at the start";
        case ronsel::deserialize_status_t::stopped: return "decoding stopped at a misplaced item";
        case ronsel::deserialize_status_t::overrun: return "a size or payload runs past the end of the file";
        case ronsel::deserialize_status_t::too_deep: return "containers nested too deeply";
    }
    return "?";
}

// Returns the process exit status. The raw text is kept beside the parsed doc because
// toolsjson::position needs it to turn the encoder's error place into the position shown to the
// user.
int encode(const std::string& in, const std::string& out) {
    std::string text, error;
    toolsjson::value doc;
    if (!toolsjson::read_or_say("vtree", in, text, doc)) return 1;
    vtreejson::bytes_t bytes;
    vtreejson::encoder enc;
    // The whole tree is encoded into memory before the output is opened, so a mistake in the JSON
    // leaves an existing OUT file as it was.
    if (!enc.encode(doc, bytes, error)) {
        std::fprintf(stderr, "vtree: %s: %s: %s\n", in.c_str(), toolsjson::position(text, enc.error_at()).c_str(),
                     error.c_str());
        return 1;
    }
    return toolsfiles::write_file_or_say("vtree", out, bytes.data(), bytes.size()) ? 0 : 1;
}

// Returns the process exit status. Errors and warnings go to stderr, so stdout can be piped as
// pure dump text.
int dump(const std::string& in, bool json) {
    std::string data, error;
    if (!toolsfiles::read_file(in, data, error)) {
        std::fprintf(stderr, "vtree: %s\n", error.c_str());
        return 1;
    }
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(data.data());
    const uint8_t* cursor = begin;
    ronsel::deserialize_status_t status;
    // deserialize moves cursor forward through the data, while begin stays put so that cursor -
    // begin gives the byte offset for the messages below.
    ronsel::packed_value_t root = ronsel::deserialize(cursor, begin + data.size(), false, &status);
    // An empty root is refused even when the status is ok, since there would be no tree to print.
    if (status != ronsel::deserialize_status_t::ok || root.is_empty()) {
        std::fprintf(stderr, "vtree: %s: %s (at byte %zu)\n", in.c_str(), status_text(status), size_t(cursor - begin));
        return 1;
    }
    // Trailing bytes are a warning and do not change the exit status: if the root ends at byte 96
    // of a 100-byte file, 4 bytes are reported and the dump goes on.
    if (cursor != begin + data.size())
        std::fprintf(stderr, "vtree: %s: warning: %zu bytes after the root\n", in.c_str(),
                     size_t(begin + data.size() - cursor));
    // Nothing reaches stdout unless the whole dump succeeds.
    std::string out;
    if (json) {
        vtreejson::decoder dec;
        toolsjson::value doc = dec.document(root);
        toolsjson::write(out, doc);
        // The count is known once document() has walked the tree. Returning here drops the
        // finished text in out, because JSON with items left out would not encode back to the same
        // tree.
        if (dec.unexpressed()) {
            std::fprintf(stderr, "vtree: %s: %d items have no JSON form\n", in.c_str(), dec.unexpressed());
            return 1;
        }
    } else {
        // dump_text yields code page 932 text, so it is converted to match the UTF-8 written to
        // stdout.
        out = win::text::Cp932ToUtf8(root.dump_text());
    }
    std::printf("%s\n", out.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The engine's diagnostics go to the terminal, not to the game's log.
    ronsel::logstream::instance().rdbuf(std::cerr.rdbuf());
    // A result of zero or more is a finished exit status; a negative one means the arguments are
    // left to the commands below.
    int rc = toolscli::standard_options(argc, argv, "vtree", kUsage);
    if (rc >= 0) return rc;
    // An unknown command is caught before the argument counts are looked at, so it gets its own
    // message. A known command with the wrong number of arguments falls through to the usage error
    // at the end.
    if (argc >= 2 && std::strcmp(argv[1], "encode") != 0 && std::strcmp(argv[1], "dump") != 0)
        return toolscli::unknown_command("vtree", argv[1]);
    // argc counts the program name too, so 4 means the command and its two paths.
    if (argc >= 2 && std::strcmp(argv[1], "encode") == 0 && argc == 4) return encode(argv[2], argv[3]);
    if (argc >= 2 && std::strcmp(argv[1], "dump") == 0) {
        if (argc == 3) return dump(argv[2], false);
        if (argc == 4 && std::strcmp(argv[2], "--json") == 0) return dump(argv[3], true);
    }
    return toolscli::usage_error(kUsage);
}
