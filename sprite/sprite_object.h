// ISprite: one animated sprite bound to shared SpriteData. It plays one named
// animation at a time by walking its compiled command stream, moves by the
// stream's moves, fires event and sound cues, reports steps, ends and events
// through callbacks, and draws as 2-D cells, lit 3-D quads or a ground shadow.
// Every sprite lives in the global sprite list in creation order.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/win32/windows.h"
#include "sprite/sprite_data.h"
#include "sprite/sprite_list.h"

class ISprite;

// Callbacks answer non-zero to let the update go on. Step and end callbacks
// get seconds (scaled elapsed time; time left over in the last list).
struct SpriteCallback {
    using Function = int (*)(ISprite* sprite, double seconds, void* user);
    Function function = nullptr;
    void* user = nullptr;
};
// Event callbacks get the event index 0..25 (the letters a..z of the script).
struct SpriteEventCallback {
    using Function = int (*)(ISprite* sprite, uint8_t event, void* user);
    Function function = nullptr;
    void* user = nullptr;
};

// Sprite flags.
inline constexpr uint32_t kSpriteVisible = 0x1;
inline constexpr uint32_t kSpriteMirrorX = 0x2;
inline constexpr uint32_t kSpriteMirrorY = 0x4;
inline constexpr uint32_t kSpritePlaying = 0x8;
inline constexpr uint32_t kSpriteLoop = 0x10;
inline constexpr uint32_t kSpriteFeetDepth = 0x400;
inline constexpr uint32_t kSpriteLit = 0x800;
inline constexpr uint32_t kSpritePointMip = 0x1000;
inline constexpr uint32_t kSpriteNoClip = 0x10000;
inline constexpr uint32_t kSpriteOwnDepth = 0x20000;

// The copyable state of a sprite (everything ISprite::Assign copies).
struct SpriteFields {
    SpriteData* data = nullptr;
    uint32_t flags = 0;
    float world[3] = {0, 0, 0};
    float position[3] = {0, 0, 0};
    float move[3] = {0, 0, 0};
    float angle = 0;
    float pivot_y = 0;  // NaN: the middle of the first drawn cell
    double total_time = 0;
    double list_length = 0;
    double list_time = 0;
    uint32_t frame = 0xFFFFFFFFu;
    uint32_t frame_time = 20;
    double frame_clock = 0;
    uint32_t move_steps = 0;
    uint32_t moves_done = 0;
    int32_t in_list = 0;
    std::string name;
    const uint8_t* stream = nullptr;
    const uint8_t* list_cursor = nullptr;
    const uint8_t* command_cursor = nullptr;
    win::RECT rect{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};
    int32_t drawn = 0;
    int32_t blend_kind = 5;
    float scale[3] = {0, 0, 0};
    uint32_t color = 0;  // ARGB
    int32_t owner_word0 = 0;
    float brightness = 1.0f;
    float speed = 0;
    int32_t filter = 0;
    int32_t layer = 0;
    float unit_pixels = 64.0f;
    float depth_step = 1.0f;
    int32_t owner_word1 = 0;
    int32_t cue_count = 0;
    uint8_t owner_area[256] = {};
    SpriteCallback on_step, on_end;
    SpriteEventCallback on_event;
    int32_t serial = 0;
    int32_t owner_word2 = 0, owner_word3 = 0;
};

class ISprite : public SpriteFields {
public:
    ISprite();
    virtual ~ISprite();
    ISprite(const ISprite&) = delete;
    ISprite& operator=(const ISprite&) = delete;

    // A new sprite bound to the named sprite file, or null.
    static ISprite* Create(const char* name, unsigned mip_levels);
    // Deletes the sprite (null allowed); 0.
    static int Release(ISprite* sprite);

    bool Load(const char* name, unsigned mip_levels);
    bool SetAnimation(const char* name, uint32_t flags, double start);
    bool PlayAnimation(const SpriteAnimation* entry, uint32_t flags, double start);
    // 0 without data or when a callback stopped the update (after an event
    // callback's 0 the sprite no longer exists); else 1.
    int Update(double seconds);

    int FindAnimationIndex(const char* name, int length = -1) const;
    const SpriteAnimation* FindAnimation(const char* name, int length = -1) const;
    bool HasAnimation(const char* name, int length = -1) const;
    double GetAnimationLength(const char* name) const;
    int GetFramePointCount(int frame) const;
    bool GetFramePoint(int* x, int* y, int index, int frame) const;
    void GetRect(win::RECT* out) const;

    void Assign(const ISprite& other);
    ISprite* CopyTo(ISprite* target) const;
    ISprite* Clone() const;

    // Drawing (sprite_draw.cpp).
    void Draw(bool set_blend);
    void Draw3D(int pass);
    void DrawByBlend(int pass, float alpha, float ground);

    static std::list<ISprite*>::iterator GetListBegin();
    static std::list<ISprite*>::iterator GetListEnd();

    // Shared with the update walk: false once the sprite is destroyed.
    const std::shared_ptr<bool>& alive() const { return alive_; }

private:
    // Calls a callback; false when it answered 0 or destroyed the sprite,
    // and then `gone` tells whether the sprite no longer exists. An event
    // callback's 0 deletes the sprite.
    bool CallStep(const SpriteCallback& cb, double seconds, bool* gone);
    bool CallEvent(uint8_t event, bool* gone);
    void PlayCue(uint16_t index);
    void MoveStep(uint32_t steps);

    std::list<ISprite*>::iterator link_;
    std::shared_ptr<bool> alive_;
};

// The blend factors of an effective blend kind (source, destination).
void SpriteBlendFactors(int kind, uint32_t* source, uint32_t* destination);
// The effective blend kind of a cell: the texture's when the sprite's is 5
// or the texture's is 2 or 3, else the sprite's.
int SpriteEffectiveBlend(int sprite_kind, int texture_kind);
