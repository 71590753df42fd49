// fldtool: builds and dumps fixed-record tables ("FLD0"/"FLD1").
//   fldtool build SCHEMA IN.json OUT.dat
//   fldtool dump SCHEMA IN.dat
//
// SCHEMA is a schema file, or the bare name of a table whose schema ships in
// the schemas folder beside the tool (build/tools/schemas, or
// share/orven4/schemas of the install prefix: btRace, btUnit,
// btSkill and the other battle tables, and the plain record files titleItem,
// titleAnim, titleName, titleBalloon, titlePage, titleCode, dunUnit, dunEdit,
// credits, mainName, mainCursor and mainFrame).
// A schema has one field per line ('#' starts a comment):
//   format FLD1        (or FLD0, or RAW; FLD1 when absent)
//   i32 id             the first field, the record's id
//   u8 kind            i8 i16 i32 i64 u8 u16 u32 u64 f32 f64
//   char32 name        a CP932 text in 32 bytes, zero-padded (JSON: UTF-8 string)
//   pad3               3 zero bytes
// IN.json is an array of objects keyed by field name; missing fields are 0 or
// empty. Records of an FLD table are sorted by id (when the first field is
// i32) as the engine's binary search needs. A RAW file is the records alone,
// in the order given, with no header (the title's item and animation files,
// the dungeon units, the staff roll, the name plates). A value the schema
// cannot take is reported with its line and column in IN.json.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/values/fld_table.h"
#include "foundation/values/logstream.h"
#include "foundation/values/numeric.h"
#include "platform/win32/text.h"
#include "tools/common/cli.h"
#include "tools/common/files.h"
#include "tools/common/json.h"
#include "tools/common/json_file.h"

namespace {

// One line of the schema. The offset is not stored: build and dump get it by adding the sizes of
// the fields before it, so the order of the fields is the layout of the record. The size is in
// bytes, and a pad has an empty name.
struct field_t {
    enum kind_t { i8, i16, i32, i64, u8, u16, u32, u64, f32, f64, text, pad } kind;
    size_t size;
    std::string name;
};

// What parse_schema fills in. After it succeeds there is at least one field and record_size, the
// sum of the field sizes, is above zero; sorted_by_id and the divisions in dump rely on that. v1
// has a meaning only when raw is false.
struct schema_t {
    bool v1 = true;
    bool raw = false;  // no header, records in the given order
    std::vector<field_t> fields;
    size_t record_size = 0;
};

// Adds to `s`, which should therefore be a fresh schema. The line number in a message counts blank
// and comment lines too.
bool parse_schema(const std::string& text, schema_t& s, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        auto hash = line.find('#');
        // The comment is cut off before the words are split, so it may follow a field on the same
        // line; a line left without words is skipped.
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string type, name, extra;
        if (!(words >> type)) continue;
        words >> name;
        auto bad = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (words >> extra) return bad("too many words");
        if (type == "format") {
            // Assigned on each format line, so the last one decides both flags. The line may stand
            // anywhere and adds no field.
            s.raw = name == "RAW";
            if (name == "FLD0") s.v1 = false;
            else if (name == "FLD1" || name == "RAW") s.v1 = true;
            else return bad("format is FLD0, FLD1 or RAW");
            continue;
        }
        static const struct {
            const char* name;
            field_t::kind_t kind;
            size_t size;
        } scalars[] = {{"i8", field_t::i8, 1},   {"i16", field_t::i16, 2}, {"i32", field_t::i32, 4},
                       {"i64", field_t::i64, 8}, {"u8", field_t::u8, 1},   {"u16", field_t::u16, 2},
                       {"u32", field_t::u32, 4}, {"u64", field_t::u64, 8}, {"f32", field_t::f32, 4},
                       {"f64", field_t::f64, 8}};
        field_t f{field_t::pad, 0, name};
        bool known = false;
        for (const auto& sc : scalars) {
            if (type == sc.name) {
                f.kind = sc.kind;
                f.size = sc.size;
                known = true;
            }
        }
        // Tried only when no scalar type matched. The rest of the word must be digits: "pad3"
        // gives three bytes, while "pad" alone or "char3x" stays unknown.
        for (const char* prefix : {"char", "pad"}) {
            size_t n = std::strlen(prefix);
            if (!known && type.compare(0, n, prefix) == 0 && type.size() > n &&
                type.find_first_not_of("0123456789", n) == std::string::npos) {
                f.kind = prefix[0] == 'c' ? field_t::text : field_t::pad;
                f.size = std::strtoul(type.c_str() + n, nullptr, 10);
                // Zero is refused, and so is a number too large for strtoul, which returns its
                // maximum and so fails the upper limit.
                known = f.size > 0 && f.size <= 65536;
            }
        }
        if (!known) return bad("unknown field type " + type);
        // A pad must have no name and every other field must have one; the check below skips empty
        // names, so a schema can hold several pads.
        if (f.kind == field_t::pad ? !name.empty() : name.empty())
            return bad(f.kind == field_t::pad ? "a pad has no name" : "a field needs a name");
        for (const field_t& g : s.fields)
            if (!name.empty() && g.name == name) return bad("field listed twice: " + name);
        s.fields.push_back(f);
        s.record_size += f.size;
    }
    if (s.fields.empty() || s.record_size == 0) {
        error = "the schema has no fields";
        return false;
    }
    return true;
}

// Reads fields[0], so it needs a schema that parse_schema has accepted. A table whose first field
// has another type keeps the order of the input.
bool sorted_by_id(const schema_t& s) { return !s.raw && s.fields[0].kind == field_t::i32; }

// Copies bytes because a field may lie at any offset, aligned or not. The caller makes sure that
// the value fits in the record at `at`.
template <class T>
void put(std::vector<uint8_t>& rec, size_t at, T v) {
    std::memcpy(rec.data() + at, &v, sizeof v);
}

// Fills only the output that is_signed selects. strtoull would accept a minus sign and wrap the
// value, so an unsigned field refuses it first; errno is cleared because the conversions only ever
// set it.
bool parse_integer(const toolsjson::value& v, bool is_signed, int64_t& i, uint64_t& u) {
    if (!v.is_integer_literal()) return false;
    errno = 0;
    char* end = nullptr;
    if (is_signed) i = std::strtoll(v.text.c_str(), &end, 10);
    else if (v.text[0] == '-') return false;
    else u = std::strtoull(v.text.c_str(), &end, 10);
    return errno != ERANGE && end && *end == '\0';
}

// Checks one JSON value against its field and writes it at offset `at`. The record must arrive
// filled with zeros, since a short text does not write its own padding.
bool encode_field(const field_t& f, const toolsjson::value& v, std::vector<uint8_t>& rec, size_t at,
                  std::string& error) {
    auto bad = [&](const char* why) {
        error = "field " + f.name + ": " + why;
        return false;
    };
    switch (f.kind) {
        case field_t::i8:
        case field_t::i16:
        case field_t::i32:
        case field_t::i64: {
            int64_t i = 0;
            uint64_t u = 0;
            if (!parse_integer(v, true, i, u)) return bad("needs an integer");
            int bits = int(f.size * 8);
            // For i8 this allows -128 to 127. With 64 bits the bound itself would overflow, and
            // parse_integer has already tested that range.
            if (bits < 64 && (i < -(int64_t(1) << (bits - 1)) || i >= (int64_t(1) << (bits - 1))))
                return bad("out of range");
            // The conversion keeps the two's complement pattern, so the low bytes are right for
            // any width: -2 as i16 is stored as FE FF.
            uint64_t raw = uint64_t(i);
            std::memcpy(rec.data() + at, &raw, f.size);  // little-endian low bytes
            return true;
        }
        case field_t::u8:
        case field_t::u16:
        case field_t::u32:
        case field_t::u64: {
            int64_t i = 0;
            uint64_t u = 0;
            if (!parse_integer(v, false, i, u)) return bad("needs an unsigned integer");
            int bits = int(f.size * 8);
            if (bits < 64 && u >= (uint64_t(1) << bits)) return bad("out of range");
            std::memcpy(rec.data() + at, &u, f.size);
            return true;
        }
        case field_t::f32:
        case field_t::f64: {
            double d = 0;
            // The three words are the ones that real_text prints, so the output of dump can be
            // built again.
            if (v.kind == toolsjson::value::number) d = std::strtod(v.text.c_str(), nullptr);
            else if (v.kind == toolsjson::value::string && v.text == "nan") d = std::nan("");
            else if (v.kind == toolsjson::value::string && v.text == "inf") d = INFINITY;
            else if (v.kind == toolsjson::value::string && v.text == "-inf") d = -INFINITY;
            else return bad("needs a number");
            if (f.kind == field_t::f32) put(rec, at, narrow_to_float(d));
            else put(rec, at, d);
            return true;
        }
        case field_t::text: {
            if (v.kind != toolsjson::value::string) return bad("needs a string");
            bool exact = false;
            std::string text = win::text::Utf8ToCp932(v.text, &exact);
            if (!exact) return bad("text cannot be written in CP932");
            // Both sizes are in CP932 bytes: a char32 field holds 32 single-byte characters but
            // only 16 double-byte ones.
            if (text.size() > f.size) return bad("text longer than the field");
            // dump ends a text at its first zero byte, so anything after one would be lost on the
            // way back.
            if (text.find('\0') != std::string::npos) return bad("text holds a zero character");
            // A text as long as the field leaves no terminating zero, which is allowed: dump
            // limits its search to the field size.
            std::memcpy(rec.data() + at, text.data(), text.size());
            return true;
        }
        case field_t::pad: return true;
    }
    return true;
}

void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

// Reads, encodes and sorts everything in memory and writes the file last, so a refused value
// leaves the output path untouched. Returns the exit status.
int build(const schema_t& s, const std::string& in, const std::string& out) {
    std::string text, error;
    toolsjson::value doc;
    if (!toolsjson::read_or_say("fldtool", in, text, doc)) return 1;
    // A value the schema does not take, by its place in the text.
    auto refuse = [&](const toolsjson::value& v, const std::string& why) {
        std::fprintf(stderr, "fldtool: %s: %s: %s\n", in.c_str(), toolsjson::position(text, v.at).c_str(), why.c_str());
        return 1;
    };
    if (doc.kind != toolsjson::value::array) return refuse(doc, "the records must be a JSON array of objects");
    std::vector<std::vector<uint8_t>> records;
    for (size_t r = 0; r < doc.items.size(); ++r) {
        const toolsjson::value& obj = doc.items[r];
        if (obj.kind != toolsjson::value::object)
            return refuse(obj, "record " + std::to_string(r) + " is not an object");
        // The zeros give missing fields their default and fill the pads.
        std::vector<uint8_t> rec(s.record_size, 0);
        for (const auto& [name, v] : obj.members) {
            size_t at = 0;
            const field_t* field = nullptr;
            // Finds the field and its offset in one pass. Pads never match but still count: after
            // i32, u8 and pad3 the next field starts at 4 + 1 + 3 = 8.
            for (const field_t& f : s.fields) {
                if (f.kind != field_t::pad && f.name == name) {
                    field = &f;
                    break;
                }
                at += f.size;
            }
            if (!field) return refuse(v, "record " + std::to_string(r) + ": no field named " + name);
            if (!encode_field(*field, v, rec, at, error)) return refuse(v, "record " + std::to_string(r) + ": " + error);
        }
        records.push_back(std::move(rec));
    }
    if (sorted_by_id(s)) {
        // A stable sort, so records with the same id keep the order of the input.
        std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
            return ronsel::fld_table_t::id_of(a.data()) < ronsel::fld_table_t::id_of(b.data());
        });
    }
    std::vector<uint8_t> file;
    // The FLD1 header has the magic, the total size, the record size and the count, 16 bytes in
    // all; FLD0 stops after the total, at 8. Three records of 20 bytes make 76 bytes as FLD1. The
    // sum is done in 64 bits so that the limit below sees a value that has not wrapped.
    uint64_t total = (s.raw ? 0 : s.v1 ? 16 : 8) + uint64_t(records.size()) * s.record_size;
    if (total > 0xFFFFFFFFu) {
        std::fprintf(stderr, "fldtool: the table would exceed 4 GiB\n");
        return 1;
    }
    if (!s.raw) {
        file = {'F', 'L', 'D', uint8_t(s.v1 ? '1' : '0')};
        put32(file, uint32_t(total));
    }
    if (!s.raw && s.v1) {
        put32(file, uint32_t(s.record_size));
        put32(file, uint32_t(records.size()));
    }
    for (const auto& rec : records) file.insert(file.end(), rec.begin(), rec.end());
    return toolsfiles::write_file_or_say("fldtool", out, file.data(), file.size()) ? 0 : 1;
}

// Prints the shortest text that reads back as the same number, compared after narrowing when the
// field is an f32. A whole number may print as "3" without a point, because the schema and not the
// spelling gives the type when it is built again.
std::string real_text(double d, bool as_float) {
    if (std::isnan(d)) return "\"nan\"";
    if (std::isinf(d)) return d > 0 ? "\"inf\"" : "\"-inf\"";
    char buf[40];
    for (int p = 1; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, d);
        double back = std::strtod(buf, nullptr);
        if (as_float ? narrow_to_float(back) == float(d) : back == d) break;
    }
    return buf;
}

// Whether the file is a table of the schema's format and record size; says why not.
bool table_matches(const schema_t& s, const std::string& in, const std::string& data) {
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "fldtool: %s: %s\n", in.c_str(), why.c_str());
        return false;
    };
    // Comes first because the checks below read the size at offset 4, which needs eight bytes.
    if (data.size() < 8 || (data.compare(0, 4, "FLD0") != 0 && data.compare(0, 4, "FLD1") != 0))
        return fail("not a record table (no \"FLD0\" or \"FLD1\" header)");
    const bool v1 = data.compare(0, 4, "FLD1") == 0;
    if (v1 != s.v1)
        return fail(std::string("the file is ") + (v1 ? "FLD1" : "FLD0") + " but the schema says " +
                    (s.v1 ? "FLD1" : "FLD0"));
    // Little-endian, put together from the highest byte down: 4C 00 00 00 gives 76. The caller has
    // to know that four bytes exist at `at`.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = (v << 8) | uint8_t(data[at + size_t(k)]);
        return v;
    };
    if (u32(4) != data.size())
        return fail("the header gives " + std::to_string(u32(4)) + " bytes, the file has " +
                    std::to_string(data.size()));
    const size_t header = v1 ? 16 : 8;
    // An FLD1 file of 8 to 15 bytes passes the checks above but has no complete header, so this
    // must come before the read at offset 8.
    if (data.size() < header) return fail("the header is cut short");
    if (v1 && u32(8) != s.record_size)
        return fail("records of " + std::to_string(u32(8)) + " bytes, the schema describes " +
                    std::to_string(s.record_size));
    // FLD0 stores no record size, so for it this division is the only check of the schema's size
    // made here.
    if ((data.size() - header) % s.record_size != 0)
        return fail(std::to_string(data.size() - header) + " bytes of records are not a whole number of " +
                    std::to_string(s.record_size) + "-byte records");
    return true;
}

// Prints the records as a JSON array that build accepts with the same schema. `name` is handed to
// the table along with its data and is not used to open anything.
int dump(const schema_t& s, const std::string& in, const std::string& name) {
    std::string data, error;
    if (!toolsfiles::read_file(in, data, error)) {
        std::fprintf(stderr, "fldtool: %s\n", error.c_str());
        return 1;
    }
    // The records: a plain file is records alone; an FLD table is read
    // through the engine's own header checks (their messages go to stderr).
    std::vector<const uint8_t*> records;
    // `records` holds bare pointers into `data` or into the table's buffer, so both have to live
    // until the printing is done.
    ronsel::fld_table_t table;
    if (s.raw) {
        if (data.size() % s.record_size != 0) {
            std::fprintf(stderr, "fldtool: %s: %zu bytes are not a whole number of %zu-byte records\n", in.c_str(),
                         data.size(), s.record_size);
            return 1;
        }
        for (size_t at = 0; at < data.size(); at += s.record_size)
            records.push_back(reinterpret_cast<const uint8_t*>(data.data()) + at);
    } else {
        if (!table_matches(s, in, data)) return 1;
        // Allocated with malloc because the buffer is handed to the table together with std::free.
        // The four zero bytes behind the data are not part of the size that attach is given.
        void* buffer = std::malloc(data.size() + 4);
        if (!buffer) return 1;
        std::memcpy(buffer, data.data(), data.size());
        std::memset(static_cast<char*>(buffer) + data.size(), 0, 4);
        table.attach(buffer, data.size(), std::free, name.c_str(), true, s.record_size);
        for (size_t r = 0; r < table.count(); ++r) records.push_back(table.record(r));
    }
    std::string out = "[";
    for (size_t r = 0; r < records.size(); ++r) {
        const uint8_t* rec = records[r];
        out += r ? ",\n  {" : "\n  {";
        size_t at = 0;
        // The comma cannot depend on the field's index, as a leading pad prints nothing.
        bool first = true;
        for (const field_t& f : s.fields) {
            const uint8_t* p = rec + at;
            at += f.size;
            if (f.kind == field_t::pad) continue;
            out += first ? "" : ", ";
            first = false;
            out += toolsjson::quote(f.name) + ": ";
            uint64_t raw = 0;
            // The low bytes of `raw` receive the field and the rest stay zero; the casts below
            // restore the sign. An i16 stored as FE FF gives 0xFFFE and prints as -2.
            if (f.size <= 8) std::memcpy(&raw, p, f.size);
            switch (f.kind) {
                case field_t::i8: out += std::to_string(int8_t(raw)); break;
                case field_t::i16: out += std::to_string(int16_t(raw)); break;
                case field_t::i32: out += std::to_string(int32_t(raw)); break;
                case field_t::i64: out += std::to_string(int64_t(raw)); break;
                case field_t::u8:
                case field_t::u16:
                case field_t::u32:
                case field_t::u64: out += std::to_string(raw); break;
                case field_t::f32: {
                    float fv;
                    std::memcpy(&fv, p, 4);
                    out += real_text(fv, true);
                    break;
                }
                case field_t::f64: {
                    double dv;
                    std::memcpy(&dv, p, 8);
                    out += real_text(dv, false);
                    break;
                }
                case field_t::text: {
                    // Stops at the first zero or at the end of the field, since a text that fills
                    // the field has no terminator.
                    size_t n = strnlen(reinterpret_cast<const char*>(p), f.size);
                    out += toolsjson::quote(win::text::Cp932ToUtf8(std::string_view(reinterpret_cast<const char*>(p), n)));
                    break;
                }
                case field_t::pad: break;
            }
        }
        out += "}";
    }
    // An empty table prints as "[]".
    out += records.empty() ? "]" : "\n]";
    std::printf("%s\n", out.c_str());
    return 0;
}

const char kUsage[] =
    "Usage: fldtool build SCHEMA IN.json OUT.dat\n"
    "       fldtool dump SCHEMA IN.dat\n"
    "\n"
    "build  writes the records of a JSON array as a fixed-record table\n"
    "dump   prints a table's records as JSON\n"
    "SCHEMA is a text of one \"TYPE NAME\" line per field (i8..i64, u8..u64, f32,\n"
    "f64, charN, padN) and an optional \"format FLD0\", \"format FLD1\" or\n"
    "\"format RAW\" (records without a header) line, or the name of a table whose\n"
    "schema ships beside the tool (btRace, btUnit, btExp, btGemExp, btSkill, btGem,\n"
    "btEquip, btCondition, btDifficulty, btField, btMonster, btImage, btSingly,\n"
    "titleItem, titleAnim, titleName, titleBalloon, titlePage, titleCode, dunUnit,\n"
    "dunEdit, credits, mainName, mainCursor, mainFrame).\n"
    "A value the schema cannot take is reported with its line and column.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written or does\n"
    "not fit the schema, 2 for wrong arguments.\n";

// A schema file as given, else a shipped schema of that table name.
std::string schema_path(const std::string& arg) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A name that exists, or that contains a slash, a backslash or a dot, is a path and used as
    // given. A bare "btUnit" goes on to the shipped schemas unless the working directory has a
    // file of that name.
    if (fs::exists(arg, ec) || arg.find_first_of("/\\.") != std::string::npos) return arg;
    // On Linux this link leads to the running program, so the folders are found whatever the
    // working directory is.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return arg;
    // Beside the tool in the build, in the data folder once installed.
    for (const fs::path& folder : {self.parent_path() / "schemas", self.parent_path() / "../share/orven4/schemas"}) {
        // Folds the "..": a tool in /usr/bin looks in /usr/share/orven4/schemas.
        fs::path shipped = (folder / (arg + ".schema")).lexically_normal();
        if (fs::exists(shipped, ec)) return shipped.string();
    }
    // With no shipped schema found the argument comes back unchanged, and reading it in main
    // reports the failure.
    return arg;
}

}  // namespace

int main(int argc, char** argv) {
    // Sends the engine's log messages to standard error, so that they do not mix with the JSON
    // that dump prints on standard output.
    ronsel::logstream::instance().rdbuf(std::cerr.rdbuf());
    int rc = toolscli::standard_options(argc, argv, "fldtool", kUsage);
    // A negative result means that the options handled nothing and the command is to run;
    // otherwise it is the exit status.
    if (rc >= 0) return rc;
    // Tested before the number of arguments, so a mistyped command is named even when arguments
    // are missing too.
    if (argc >= 2 && std::strcmp(argv[1], "build") != 0 && std::strcmp(argv[1], "dump") != 0)
        return toolscli::unknown_command("fldtool", argv[1]);
    if (argc < 4) return toolscli::usage_error(kUsage);
    std::string cmd = argv[1];
    if (!((cmd == "build" && argc == 5) || (cmd == "dump" && argc == 4))) return toolscli::usage_error(kUsage);
    std::string text, error;
    std::string schema_file = schema_path(argv[2]);
    if (!toolsfiles::read_file(schema_file, text, error)) {
        std::fprintf(stderr, "fldtool: %s\n", error.c_str());
        return 1;
    }
    schema_t schema;
    if (!parse_schema(text, schema, error)) {
        std::fprintf(stderr, "fldtool: %s: %s\n", schema_file.c_str(), error.c_str());
        return 1;
    }
    if (cmd == "build") return build(schema, argv[3], argv[4]);
    std::string name = argv[3];
    // Leaves the last part of the path: "data/btUnit.dat" is passed on as "btUnit.dat", while the
    // file is still opened by its full path.
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    return dump(schema, argv[3], name);
}
