// The data files of fixed records without a table header, written from the
// JSON texts in tables/ that name their "format" (texts in UTF-8, written as
// the game's CP932), each becoming data/NAME.dat from tables/NAME.json:
//   "title items", "title animations"  the title's items and animations
//   "title names"                      the gallery's entries
//   "title numbers"                    4-byte numbers (the gallery's scramble
//                                      code, the title modes' page counts)
//   "credits"                          the closing credits
//   "dungeon units", "dungeon presets" the dungeon's unit models and the
//                                      presets of its maps' units
//   "name plates"                      the speakers' name plates
//   "cursors"                          the mouse cursors
// and the dungeon maps of maps/ (UTF-8 text, written as CP932 with Windows
// line ends). The other tables/*.json are fldtool's and vtree's.
#include <cstring>
#include <functional>
#include <map>

#include "menus/title_items.h"
#include "platform/win32/text.h"
#include "tools/sampleassets/art.h"

namespace sampleart {

namespace {

// A little-endian record under construction.
class Record {
public:
    explicit Record(size_t size) : bytes_(size, '\0') {}
    void I32(size_t at, int32_t v) { std::memcpy(&bytes_[at], &v, 4); }
    void U32(size_t at, uint32_t v) { std::memcpy(&bytes_[at], &v, 4); }
    void F32(size_t at, float v) { std::memcpy(&bytes_[at], &v, 4); }
    void F64(size_t at, double v) { std::memcpy(&bytes_[at], &v, 8); }
    // A text as CP932 in a field of `size` bytes (zero-padded); too long a
    // text or one CP932 cannot hold throws.
    void Text(size_t at, size_t size, const std::string& utf8) {
        bool exact = false;
        const std::string text = win::text::Utf8ToCp932(utf8, &exact);
        if (!exact) throw std::runtime_error("\"" + utf8 + "\" has characters CP932 cannot hold");
        if (text.size() > size) throw std::runtime_error("\"" + utf8 + "\" is longer than " + std::to_string(size) + " bytes");
        std::memcpy(&bytes_[at], text.data(), text.size());
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

void CopyText(char* field, size_t size, const std::string& utf8) {
    Record r(size);
    r.Text(0, size, utf8);
    std::memcpy(field, r.bytes().data(), size);
}

template <class T>
std::string RawBytes(const std::vector<T>& records) {
    return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(T));
}

// The title's items: "images" (up to three bare names under bmp/title),
// "layer", "flags", "grid" [columns, rows, cells, layout], "size" [w, h],
// "step" [x, y], "at" [x, y], "sources" (up to three [x, y]), "script",
// "label", "values" [left, right], "flag_mode", "page".
std::string TitleItems(const json& doc) {
    std::vector<menus::STitleItemRecord> out;
    for (const json& d : doc) {
        menus::STitleItemRecord r{};
        r.id = d.at("id").get<int32_t>();
        if (d.contains("images"))
            for (size_t i = 0; i < d.at("images").size() && i < 3; ++i) CopyText(r.image[i], 32, d.at("images")[i].get<std::string>());
        r.layer = IntOf(d, "layer", 0);
        r.flags = IntOf(d, "flags", 0);
        const json grid = d.value("grid", json::array({1, 1, 1, 1}));
        r.columns = grid.at(0), r.rows = grid.at(1), r.maxCells = grid.at(2), r.layout = grid.at(3);
        r.width = d.at("size").at(0), r.height = d.at("size").at(1);
        if (d.contains("step")) r.stepX = d.at("step").at(0), r.stepY = d.at("step").at(1);
        r.x = d.at("at").at(0), r.y = d.at("at").at(1);
        if (d.contains("sources"))
            for (size_t i = 0; i < d.at("sources").size() && i < 3; ++i)
                r.source[i][0] = d.at("sources")[i].at(0), r.source[i][1] = d.at("sources")[i].at(1);
        CopyText(r.script, 32, TextOf(d, "script", "*"));
        CopyText(r.label, 32, TextOf(d, "label"));
        const json values = d.value("values", json::array({-1, -1}));
        r.leftBase = values.at(0), r.rightBase = values.at(1);
        r.flagMode = IntOf(d, "flag_mode", -1);
        r.page = IntOf(d, "page", 0);
        out.push_back(r);
    }
    return RawBytes(out);
}

// The title's animations: "id" (the item), "states" (bit 0 normal and
// hovered, bit 1 pressed), "start", "duration", "time", "kind" (1 move, 2
// scale, 3 rotate, 4 colour), "curve", "reverse", "values" (four numbers).
std::string TitleAnimations(const json& doc) {
    std::vector<menus::STitleAnimRecord> out;
    for (const json& d : doc) {
        menus::STitleAnimRecord r{};
        r.id = d.at("id").get<int32_t>();
        r.states = IntOf(d, "states", 3);
        r.start = float(RealOf(d, "start", 0));
        r.duration = float(RealOf(d, "duration", 0));
        r.time = float(RealOf(d, "time", 0));
        r.kind = IntOf(d, "kind", 5);
        r.curve = IntOf(d, "curve", 0);
        r.reverse = IntOf(d, "reverse", 0);
        for (size_t i = 0; i < 4 && d.contains("values") && i < d.at("values").size(); ++i)
            r.values[i] = d.at("values")[i].get<float>();
        out.push_back(r);
    }
    return RawBytes(out);
}

// The closing credits: 265-byte records [type, value, text] (the alignment
// byte is always "C", centred).
std::string Credits(const json& doc) {
    std::string bytes;
    for (const json& d : doc) {
        Record r(265);
        r.I32(0, d.at(0).get<int32_t>());
        r.I32(4, d.at(1).get<int32_t>());
        Record align(1);
        align.Text(0, 1, "C");
        std::string b = r.bytes();
        b[8] = align.bytes()[0];
        Record text(256);
        text.Text(0, 255, d.size() > 2 ? d.at(2).get<std::string>() : "");
        std::memcpy(&b[9], text.bytes().data(), 256);
        bytes += b;
    }
    return bytes;
}

// The dungeon's unit models (180 bytes): id, name, model kind 3 (a mesh),
// model name, walking speed (units a second) and model scale.
std::string DungeonUnits(const json& doc) {
    std::string bytes;
    for (const json& d : doc) {
        Record r(180);
        r.I32(0, d.at("id").get<int32_t>());
        r.Text(4, 32, d.at("name").get<std::string>());
        r.I32(36, 3);
        r.Text(40, 100, d.at("model").get<std::string>());
        r.F64(140, RealOf(d, "walk", 0));
        r.F32(148, float(RealOf(d, "scale", 1)));
        bytes += r.bytes();
    }
    return bytes;
}

// Presets of the maps' units (64 bytes): id, name, width, depth and five
// switches (passing, pushable, diagonal push, visible, on the mini-map).
std::string DungeonPresets(const json& doc) {
    std::string bytes;
    for (const json& d : doc) {
        Record r(64);
        r.I32(0, d.at("id").get<int32_t>());
        r.Text(4, 32, d.at("name").get<std::string>());
        r.I32(36, IntOf(d, "width", 1));
        r.I32(40, IntOf(d, "depth", 1));
        size_t at = 44;
        for (const char* key : {"passing", "pushable", "diagonal_push", "visible", "mini_map"})
            r.I32(at, d.value(key, std::string(key) == "visible") ? 1 : 0), at += 4;
        bytes += r.bytes();
    }
    return bytes;
}

// The speakers' name plates (72 bytes): the name, the plate's template (its
// "%s" takes the name), a line offset and the name's colour.
std::string NamePlates(const json& doc, const Output& o) {
    std::string bytes;
    for (const json& d : doc) {
        Record r(72);
        r.Text(0, 32, d.at("name").get<std::string>());
        r.Text(32, 32, TextOf(d, "format", "%s"));
        r.I32(64, IntOf(d, "offset", 0));
        r.U32(68, ColourOf(d, "colour", o, 0xFFFFFFFFu));
        bytes += r.bytes();
    }
    return bytes;
}

// The mouse cursors (360 bytes): a display name, an image ("*" in front:
// the system's arrow), the cell size, and per shape a hot spot and an
// animation (frames, milliseconds a frame).
std::string Cursors(const json& doc) {
    std::string bytes;
    for (const json& d : doc) {
        Record r(360);
        r.Text(0, 64, d.at("name").get<std::string>());
        r.Text(64, 32, d.at("image").get<std::string>());
        r.I32(96, IntOf(d, "cell_width", 32));
        r.I32(100, IntOf(d, "cell_height", 32));
        const json hot = d.value("hot_spot", json::array({0, 0}));
        for (int s = 0; s < 16; ++s) {
            r.I32(104 + 8 * s, hot.at(0).get<int32_t>());
            r.I32(108 + 8 * s, hot.at(1).get<int32_t>());
            r.I32(232 + 8 * s, 1);
            r.U32(236 + 8 * s, 0);
        }
        bytes += r.bytes();
    }
    return bytes;
}

// The gallery's entries (64 bytes): up to eight "+"-separated names.
std::string TitleNames(const json& doc) {
    std::string bytes;
    for (const json& d : doc) {
        Record r(64);
        r.Text(0, 63, d.get<std::string>());
        bytes += r.bytes();
    }
    return bytes;
}

std::string Numbers(const json& doc) {
    std::string bytes;
    for (const json& d : doc) {
        Record r(4);
        r.U32(0, d.get<uint32_t>());
        bytes += r.bytes();
    }
    return bytes;
}

// A map: UTF-8 text turned into CP932 with Windows line ends.
bool WriteMap(Output& o, const std::string& name) {
    std::string text;
    if (!o.ReadSource("maps/" + name + ".txt", &text)) return false;
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    bool exact = false;
    const std::string map = win::text::Utf8ToCp932(crlf, &exact);
    if (!exact) return Fault("maps/" + name + ".txt", "it has characters CP932 cannot hold");
    return o.Write("data/" + name + ".dat", map);
}

}  // namespace

bool WriteRecords(Output& o) {
    bool ok = true;
    using Writer = std::function<std::string(const json&)>;
    const std::map<std::string, Writer> formats = {
        {"title items", TitleItems},
        {"title animations", TitleAnimations},
        {"title names", TitleNames},
        {"title numbers", Numbers},
        {"credits", Credits},
        {"dungeon units", DungeonUnits},
        {"dungeon presets", DungeonPresets},
        {"name plates", [&o](const json& d) { return NamePlates(d, o); }},
        {"cursors", Cursors},
    };
    for (const std::string& name : o.SourceNames("tables", ".json")) {
        const std::string file = "tables/" + name + ".json";
        json doc;
        if (!o.ReadJson(file, &doc)) {
            ok = false;
            continue;
        }
        if (!doc.is_object() || !doc.contains("format")) continue;
        try {
            const std::string format = doc.at("format").get<std::string>();
            auto writer = formats.find(format);
            if (writer == formats.end()) {
                ok = Fault(file, "unknown format \"" + format + "\"");
                continue;
            }
            ok = o.Write("data/" + name + ".dat", writer->second(doc.at("records"))) && ok;
        } catch (const std::exception& e) {
            ok = Fault(file, e.what());
        }
    }
    for (const std::string& map : o.SourceNames("maps", ".txt")) ok = WriteMap(o, map) && ok;
    return ok;
}

}  // namespace sampleart
