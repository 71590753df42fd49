/*
 * Turns a sprite description into one little-endian byte string, block after block: magic, four
 * 16-bit counts, textures, points, cells, animation records and last the scripts. The layout notes
 * where each block starts as the writing reaches it. The digit that ends the magic selects the
 * form of the points and whether an offset table and an extras block can appear. The table stands
 * ahead of the blocks it points at, so it is reserved as zeros and patched through Put32 once
 * their offsets are known.
 */
#include "tools/common/sprite_file_writer.h"

#include <cstring>

namespace spritefile {

void Put16(std::string& file, size_t at, uint16_t value) {
    file[at] = char(value & 0xFF);
    file[at + 1] = char(value >> 8);
}

void Put32(std::string& file, size_t at, uint32_t value) {
    Put16(file, at, uint16_t(value));
    Put16(file, at + 2, uint16_t(value >> 16));
}

namespace {

void Add16(std::string& out, uint16_t v) { out.append({char(v & 0xFF), char(v >> 8)}); }
void Add32(std::string& out, uint32_t v) {
    Add16(out, uint16_t(v));
    Add16(out, uint16_t(v >> 16));
}
void AddF(std::string& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Add32(out, u);
}
// Cuts or zero-pads the text to exactly `size` bytes; a text that fills the field has no
// terminating zero.
void AddField(std::string& out, const std::string& text, size_t size) {
    std::string field = text.substr(0, size);
    field.resize(size, '\0');
    out += field;
}

}  // namespace

std::string WriteSpriteFile(const SpriteFileDesc& d, SpriteFileLayout* layout) {
    SpriteFileLayout l;
    // A magic of another length than four is laid out like version 2, which writes no points
    // block.
    const char digit = d.magic.size() == 4 ? d.magic[3] : '2';
    const bool table = digit == '5';
    const int points_kind = (digit == '3') ? 3 : (digit == '4' || digit == '5') ? 4 : 0;
    std::string out = d.magic.substr(0, 4);
    out.resize(4, ' ');
    Add16(out, uint16_t(d.textures.size()));
    Add16(out, uint16_t(d.cells.size()));
    // An explicit frame_count changes this header value alone; the points block still follows
    // points.size().
    Add16(out, uint16_t(d.frame_count.value_or(int16_t(d.points.size()))));
    Add16(out, uint16_t(d.animations.size()));
    if (table) {
        l.table = out.size();
        out.append(24, '\0');
    }
    l.textures = out.size();
    for (const TextureRecord& t : d.textures) {
        AddField(out, t.name, 252);
        Add32(out, uint32_t(t.blend));
    }
    l.points = out.size();
    if (points_kind == 3) {
        for (const auto& frame : d.points)
            for (size_t i = 0; i < 2; ++i) Add32(out, i < frame.size() ? frame[i] : 0x7FFF7FFFu);
    } else if (points_kind == 4) {
        for (const auto& frame : d.points) {
            Add32(out, uint32_t(frame.size()));
            for (uint32_t p : frame) Add32(out, p);
        }
    }
    l.cells = out.size();
    for (const CellRecord& c : d.cells) {
        for (int16_t v : {int16_t(c.texture), int16_t(c.frame), c.x, c.y, c.width, c.height, c.offset_x, c.offset_y})
            Add16(out, uint16_t(v));
    }
    if (table && d.extras_block) {
        l.extras = out.size();
        Add32(out, uint32_t(d.extras.size()));
        for (const ExtraRecord& e : d.extras) {
            Add16(out, e.frame);
            Add16(out, e.index);
            for (float f : e.rotation) AddF(out, f);
            for (float f : e.scale) AddF(out, f);
        }
    }
    l.animations = out.size();
    // An animation record takes 32 + 2 + 2 = 36 bytes, so two records at 1000 put the scripts at
    // 1072.
    l.scripts = l.animations + d.animations.size() * 36;
    size_t script_at = l.scripts;
    for (const AnimationRecord& a : d.animations) {
        AddField(out, a.name, 32);
        // The offset counts from the start of the file, and script_at advances in the order in
        // which the scripts are appended below.
        Add16(out, uint16_t(script_at));
        Add16(out, uint16_t(a.script.size()));
        script_at += a.script.size();
    }
    for (const AnimationRecord& a : d.animations) out += a.script;
    if (table) {
        Put32(out, l.table, 24);
        Put32(out, l.table + 4, uint32_t(l.textures));
        Put32(out, l.table + 8, uint32_t(l.points));
        Put32(out, l.table + 12, uint32_t(l.cells));
        // Still 0 when no extras block was written.
        Put32(out, l.table + 16, uint32_t(l.extras));
        Put32(out, l.table + 20, uint32_t(l.animations));
    }
    if (layout) *layout = l;
    return out;
}

}  // namespace spritefile
