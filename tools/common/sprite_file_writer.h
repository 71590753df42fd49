// Writes sprite animation files ("SPA"/"SPX") from a description: the sample
// game's generator draws its sprites with it, and the tests make every magic
// and break any field on purpose.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace spritefile {

struct TextureRecord {
    std::string name;
    int32_t blend = 0;
};
struct CellRecord {
    uint16_t texture = 0, frame = 0;
    int16_t x = 0, y = 0, width = 0, height = 0, offset_x = 0, offset_y = 0;
};
struct ExtraRecord {
    uint16_t frame = 0, index = 0;
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
};
struct AnimationRecord {
    std::string name;
    std::string script;
};

struct SpriteFileDesc {
    std::string magic = "SPA2";
    std::vector<TextureRecord> textures;
    // One list per frame; version 3 writes exactly two values per frame
    // (missing ones as 0x7FFF7FFF).
    std::vector<std::vector<uint32_t>> points;
    std::optional<int16_t> frame_count;  // default: points.size()
    std::vector<CellRecord> cells;
    bool extras_block = false;  // version 5: write the cell-extras block
    std::vector<ExtraRecord> extras;
    std::vector<AnimationRecord> animations;
};

// Where the writer put each block (file offsets), for tests that break them.
struct SpriteFileLayout {
    size_t table = 0, textures = 0, points = 0, cells = 0, extras = 0, animations = 0, scripts = 0;
};

std::string WriteSpriteFile(const SpriteFileDesc& desc, SpriteFileLayout* layout = nullptr);

// Little-endian patches of a written file.
void Put16(std::string& file, size_t at, uint16_t value);
void Put32(std::string& file, size_t at, uint32_t value);

// A point value: x in the low 16 bits, y in the high 16 bits.
inline uint32_t Point(int16_t x, int16_t y) { return uint16_t(x) | (uint32_t(uint16_t(y)) << 16); }

}  // namespace spritefile
