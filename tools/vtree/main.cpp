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
#include "tools/common/files.h"
#include "tools/common/json.h"
#include "tools/common/vtree_json.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vtree encode IN.json OUT.dat\n"
                 "       vtree dump [--json] IN.dat\n");
    return 2;
}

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

int encode(const std::string& in, const std::string& out) {
    std::string text;
    if (!toolsfiles::read_all(in, text)) {
        std::fprintf(stderr, "vtree: cannot read %s\n", in.c_str());
        return 1;
    }
    toolsjson::value doc;
    std::string error;
    if (!toolsjson::parser(text).parse(doc, error)) {
        std::fprintf(stderr, "vtree: %s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    vtreejson::bytes_t bytes;
    vtreejson::encoder enc;
    if (!enc.encode(doc, bytes, error)) {
        std::fprintf(stderr, "vtree: %s: %s\n", in.c_str(), error.c_str());
        return 1;
    }
    if (!toolsfiles::write_all(out, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "vtree: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

int dump(const std::string& in, bool json) {
    std::string data;
    if (!toolsfiles::read_all(in, data)) {
        std::fprintf(stderr, "vtree: cannot read %s\n", in.c_str());
        return 1;
    }
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(data.data());
    const uint8_t* cursor = begin;
    ronsel::deserialize_status_t status;
    ronsel::packed_value_t root = ronsel::deserialize(cursor, begin + data.size(), false, &status);
    int rc = 0;
    if (status != ronsel::deserialize_status_t::ok) {
        std::fprintf(stderr, "vtree: %s: %s (at byte %zu)\n", in.c_str(), status_text(status), size_t(cursor - begin));
        rc = root.is_empty() ? 1 : 0;
    } else if (cursor != begin + data.size()) {
        std::fprintf(stderr, "vtree: %s: %zu bytes after the root\n", in.c_str(), size_t(begin + data.size() - cursor));
    }
    if (json) {
        if (root.is_empty()) return 1;
        vtreejson::decoder dec;
        toolsjson::value doc = dec.document(root);
        std::string out;
        toolsjson::write(out, doc);
        std::printf("%s\n", out.c_str());
        if (dec.unexpressed()) {
            std::fprintf(stderr, "vtree: %d items have no JSON form and were written as null\n", dec.unexpressed());
            rc = 1;
        }
    } else {
        std::printf("%s\n", win::text::Cp932ToUtf8(root.dump_text()).c_str());
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    // The engine's diagnostics go to the terminal, not to the game's log.
    ronsel::logstream::instance().rdbuf(std::cerr.rdbuf());
    if (argc >= 2 && std::strcmp(argv[1], "encode") == 0 && argc == 4) return encode(argv[2], argv[3]);
    if (argc >= 2 && std::strcmp(argv[1], "dump") == 0) {
        if (argc == 3) return dump(argv[2], false);
        if (argc == 4 && std::strcmp(argv[2], "--json") == 0) return dump(argv[3], true);
    }
    return usage();
}
