// Sprite animation files ("SPA2"-"SPA5", "SPX0", "SPX3"-"SPX5"): textures,
// cells of numbered frames, frame points, and named animations whose text
// scripts are compiled at load time into streams of 16-bit command words.
// One SpriteData per loaded file, shared and reference-counted by the sprites.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

class D3DTexture;
class DSSound;

inline constexpr int kSpriteMaxTextures = 256;
inline constexpr int kSpriteMaxCues = 64;
inline constexpr size_t kSpriteStreamBytes = 65536;

// Command words of a compiled stream.
inline constexpr uint16_t kSpriteWordEnd = 0xFFFF;        // end of the animation
inline constexpr uint16_t kSpriteWordFrameTime = 0xFFFE;  // + 16-bit milliseconds
inline constexpr uint16_t kSpriteWordList = 0xFFFD;       // frame list items, then kSpriteWordListEnd
inline constexpr uint16_t kSpriteWordMove = 0xFFFC;       // + 2 x int16 (SPA) or 3 x float32 (SPX)
inline constexpr uint16_t kSpriteWordListEnd = 0xFF01;
inline constexpr uint16_t kSpriteWordEvent = 0xFF03;  // + event index 0..25
inline constexpr uint16_t kSpriteWordCue = 0xFF04;    // + sound-cue index
// Frame numbers lie below the marks.
inline constexpr uint32_t kSpriteFirstMark = 0xFF00;

struct SpriteFramePoints {
    int32_t count = 0;
    const uint32_t* points = nullptr;  // x in the low 16 bits, y in the high 16 bits
};

struct SpriteCell {
    uint16_t frame = 0;
    int32_t texture = 0;
    int32_t offset_x = 0, offset_y = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // source rectangle in image pixels
    float rotation[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
};

struct SpriteAnimation {
    const char* name = nullptr;      // inside the block
    const uint8_t* block = nullptr;  // starts with the 16-bit block size
    uint32_t total_ms = 0;
    uint32_t frame_count = 0;
};

class SpriteData {
public:
    // Reference count 1, linked into sprite_data_list, empty.
    SpriteData();
    SpriteData(const SpriteData&) = delete;
    SpriteData& operator=(const SpriteData&) = delete;

    int AddRef() { return ++refs; }
    // Drops one reference; at zero releases textures and cues, unlinks and
    // deletes itself. The count left.
    int Release();

    // Index of an animation by name (compared upper-cased), -1 when absent.
    int FindAnimation(const char* name, int length = -1) const;

    int refs = 1;
    std::string path;
    int texture_count = 0, cell_count = 0, frame_count = 0, animation_count = 0, cue_count = 0;
    bool is_float = false;  // "SPX": moves in three floats
    std::vector<SpriteFramePoints> frame_points;  // empty without a point block
    std::vector<uint32_t> point_storage;
    D3DTexture* textures[kSpriteMaxTextures] = {};
    int32_t blend_kinds[kSpriteMaxTextures] = {};
    DSSound* cues[kSpriteMaxCues] = {};
    std::vector<SpriteCell> cells;
    std::vector<uint8_t> streams;
    std::vector<SpriteAnimation> animations;
    std::unordered_map<std::string, int> name_index;

private:
    ~SpriteData();
    std::list<SpriteData*>::iterator link_;
};

// Every loaded SpriteData, in creation order.
const std::list<SpriteData*>& sprite_data_list();

// Reads the sprite file at `path` (already resolved) into a fresh `data`.
// 1 on success; 0 on failure (logged), after which the caller releases `data`.
// `mip_levels` is used for the textures while the "MipMap" setting is on.
int LoadSpriteFile(const char* path, SpriteData* data, unsigned mip_levels);

// Reads a number ("-12.5") at `cursor`, advancing it; `end` may be null (no bound).
float ParseSpriteNumber(const char*& cursor, const char* end);

// The name upper-cased one character at a time (double-byte characters kept).
std::string SpriteUpperName(const char* name, size_t length);
