// sprtool: writes sprite animation files (".spr") from a JSON description of
// their picture sheets, cells and animations.
//   sprtool build IN.json OUT.spr
//
// IN.json:
//   {
//     "textures": ["ilse.png"],            picture sheets, named as they lie
//                                          beside OUT.spr (or {"name": "x.png",
//                                          "blend": 1} for additive drawing)
//     "cells": [                           the frames' pictures
//       {"frame": 0, "texture": 0, "x": 0, "y": 0, "width": 64, "height": 96,
//        "offset_x": -32, "offset_y": -94}
//     ],
//     "animations": {"STAND": "p0", "DEAD": "p1"}
//   }
// A cell is a rectangle of a sheet (x, y, width, height in the sheet's pixels)
// drawn with its top left corner at (offset_x, offset_y) from the sprite's
// point; cells of one frame number are drawn together. An animation's script
// plays frames: "p0" shows frame 0, "s100 p0-3" shows frames 0 to 3 for 100 ms
// each (20 ms when no "s" comes first), "p0 1 2" lists them.
//
// Every sheet must lie beside OUT.spr and every cell inside its sheet (PNG
// sheets are measured); a mistake in IN.json is reported with its line and
// column.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/common/cli.h"
#include "tools/common/files.h"
#include "tools/common/json.h"
#include "tools/common/json_file.h"
#include "tools/common/sprite_file_writer.h"

namespace {

const char kUsage[] =
    "Usage: sprtool build IN.json OUT.spr\n"
    "\n"
    "build  writes a sprite animation file from a JSON description:\n"
    "       {\"textures\": [\"sheet.png\"],\n"
    "        \"cells\": [{\"frame\": 0, \"texture\": 0, \"x\": 0, \"y\": 0, \"width\": 64,\n"
    "                   \"height\": 96, \"offset_x\": -32, \"offset_y\": -94}],\n"
    "        \"animations\": {\"STAND\": \"p0\"}}\n"
    "       The sheets lie beside OUT.spr; each cell must fit its sheet.\n"
    "       A mistake in IN.json is reported with its line and column.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be read or written or the\n"
    "description is wrong, 2 for wrong arguments.\n";

struct Failure {
    size_t at;
    std::string why;
};

// The width and height of a PNG picture from its header; false for anything else.
bool PngSize(const std::string& bytes, uint32_t* width, uint32_t* height) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 24 || bytes.compare(0, 8, kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return false;
    auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

// A whole number in [low, high]; false otherwise.
bool Integer(const toolsjson::value& v, long long low, long long high, long long* out) {
    if (!v.is_integer_literal()) return false;
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(v.text.c_str(), &end, 10);
    if (errno == ERANGE || !end || *end || n < low || n > high) return false;
    *out = n;
    return true;
}

class Reader {
public:
    explicit Reader(std::string folder) : folder_(std::move(folder)) {}

    bool Read(const toolsjson::value& doc, spritefile::SpriteFileDesc* d, Failure* fail) {
        fail_ = fail;
        if (doc.kind != toolsjson::value::object) return Fail(doc, "the description must be a JSON object");
        const toolsjson::value *textures = nullptr, *cells = nullptr, *animations = nullptr;
        for (const auto& [name, v] : doc.members) {
            if (name == "textures") textures = &v;
            else if (name == "cells") cells = &v;
            else if (name == "animations") animations = &v;
            else return Fail(v, "no member named " + name + " (textures, cells, animations)");
        }
        if (!textures || textures->kind != toolsjson::value::array || textures->items.empty())
            return Fail(textures ? *textures : doc, "\"textures\" must list at least one picture sheet");
        for (const toolsjson::value& t : textures->items)
            if (!Texture(t, d)) return false;
        if (!cells || cells->kind != toolsjson::value::array || cells->items.empty())
            return Fail(cells ? *cells : doc, "\"cells\" must list at least one cell");
        for (const toolsjson::value& c : cells->items)
            if (!Cell(c, d)) return false;
        if (!animations || animations->kind != toolsjson::value::object || animations->members.empty())
            return Fail(animations ? *animations : doc, "\"animations\" must name at least one animation");
        for (const auto& [name, script] : animations->members) {
            if (name.empty() || name.size() > 31) return Fail(script, "an animation's name has 1 to 31 characters");
            if (script.kind != toolsjson::value::string || script.text.empty())
                return Fail(script, "the animation " + name + " needs its script as a text (\"p0\")");
            d->animations.push_back({name, script.text});
        }
        return true;
    }

private:
    bool Fail(const toolsjson::value& v, const std::string& why) {
        *fail_ = {v.at, why};
        return false;
    }

    bool Texture(const toolsjson::value& t, spritefile::SpriteFileDesc* d) {
        spritefile::TextureRecord record;
        const toolsjson::value* name = &t;
        if (t.kind == toolsjson::value::object) {
            name = nullptr;
            for (const auto& [key, v] : t.members) {
                long long blend = 0;
                if (key == "name") name = &v;
                else if (key == "blend" && Integer(v, 0, 1, &blend)) record.blend = int32_t(blend);
                else if (key == "blend") return Fail(v, "blend is 0 (normal) or 1 (additive)");
                else return Fail(v, "a texture has no member named " + key + " (name, blend)");
            }
            if (!name) return Fail(t, "a texture needs its name");
        }
        if (name->kind != toolsjson::value::string || name->text.empty() || name->text.size() > 251 ||
            name->text.find_first_of("/\\") != std::string::npos || name->text == "..")
            return Fail(*name, "a texture is the bare name of a picture beside the sprite file");
        record.name = name->text;
        // The sheet must be there; a PNG sheet's size bounds the cells.
        std::string bytes, error;
        if (!toolsfiles::read_file(folder_ + "/" + record.name, bytes, error))
            return Fail(*name, "the sheet " + record.name + " is not beside the sprite file (" + error + ")");
        uint32_t w = 0, h = 0;
        sizes_.push_back(PngSize(bytes, &w, &h) ? std::pair<long long, long long>(w, h)
                                                : std::pair<long long, long long>(-1, -1));
        d->textures.push_back(record);
        return true;
    }

    bool Cell(const toolsjson::value& c, spritefile::SpriteFileDesc* d) {
        if (c.kind != toolsjson::value::object) return Fail(c, "a cell is an object");
        static const char* const kFields[] = {"frame", "texture", "x", "y", "width", "height", "offset_x", "offset_y"};
        long long v[8] = {0, 0, 0, 0, -1, -1, 0, 0};
        for (const auto& [key, value] : c.members) {
            int k = 0;
            while (k < 8 && key != kFields[k]) ++k;
            if (k == 8)
                return Fail(value, "a cell has no member named " + key +
                                       " (frame, texture, x, y, width, height, offset_x, offset_y)");
            const long long low = k < 2 ? 0 : k < 4 ? 0 : k < 6 ? 1 : -32768;
            const long long high = k == 0 ? 0xFEFF : k == 1 ? 65535 : 32767;
            if (!Integer(value, low, high, &v[k]))
                return Fail(value, std::string(key) + " needs a whole number from " + std::to_string(low) + " to " +
                                       std::to_string(high));
        }
        if (v[4] < 0 || v[5] < 0) return Fail(c, "a cell needs its width and height");
        if (size_t(v[1]) >= d->textures.size())
            return Fail(c, "the cell's texture " + std::to_string(v[1]) + " is not listed (textures count from 0)");
        const auto [w, h] = sizes_[size_t(v[1])];
        if (w >= 0 && (v[2] + v[4] > w || v[3] + v[5] > h))
            return Fail(c, "the cell runs past its sheet " + d->textures[size_t(v[1])].name + " (" + std::to_string(w) +
                               " x " + std::to_string(h) + ")");
        d->cells.push_back({uint16_t(v[1]), uint16_t(v[0]), int16_t(v[2]), int16_t(v[3]), int16_t(v[4]),
                            int16_t(v[5]), int16_t(v[6]), int16_t(v[7])});
        return true;
    }

    std::string folder_;
    std::vector<std::pair<long long, long long>> sizes_;
    Failure* fail_ = nullptr;
};

int Build(const std::string& in, const std::string& out) {
    std::string text;
    toolsjson::value doc;
    if (!toolsjson::read_or_say("sprtool", in, text, doc)) return 1;
    std::string folder = std::filesystem::path(out).parent_path().string();
    if (folder.empty()) folder = ".";
    spritefile::SpriteFileDesc desc;
    Failure fail{0, {}};
    if (!Reader(folder).Read(doc, &desc, &fail)) {
        std::fprintf(stderr, "sprtool: %s: %s: %s\n", in.c_str(), toolsjson::position(text, fail.at).c_str(),
                     fail.why.c_str());
        return 1;
    }
    const std::string bytes = spritefile::WriteSpriteFile(desc);
    return toolsfiles::write_file_or_say("sprtool", out, bytes.data(), bytes.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    int rc = toolscli::standard_options(argc, argv, "sprtool", kUsage);
    if (rc >= 0) return rc;
    if (argc >= 2 && std::strcmp(argv[1], "build") != 0) return toolscli::unknown_command("sprtool", argv[1]);
    if (argc != 4) return toolscli::usage_error(kUsage);
    return Build(argv[2], argv[3]);
}
