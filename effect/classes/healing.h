// The healing magic's area and cure effects: the area healing (a rain of
// rising, spinning, twinkling crosses over a circle, then waves of star
// sparkles), the single-target cure (wind swirls, then a burst of glitter and
// a cross-shaped flash) and the cure of a bad status (crosses and balls that
// rise and spin leaving trails). All three are invisible controllers (kind
// 16, pause group 1, draw mask 1, in the effect table) that emit billboards
// and end by themselves.
#pragma once
#include <cstdint>

#include "effect/effect_resources.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

class CAreaHealing final : public CResourceEffect {
public:
    // Size = (max(radius - 3, 0) / 6 + 1) x size factor. Loads "cross_00",
    // "cross_01" and "circle_01"; plays "ef071" when the sound flag is set.
    CAreaHealing(const D3DXVECTOR3* centre, float radius, float height, float size_factor, D3DCOLOR colour,
                 uint8_t sound, int32_t sparkle_waves, float big_sparkle_size);
    // Crosses until 7/15 s; then (with sparkle waves wanted) the big sparkle
    // and one wave of two sparkles every 0.05 s until the waves are made.
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& position) override { centre = position; }
    void SetAlpha(int32_t level) override;

    D3DXVECTOR3 centre;
    float radius;
    float height;
    float size;
    D3DCOLOR rgb;         // the colour with alpha 0
    int32_t alpha;        // 0..255
    uint8_t sound;
    double sparkle_clock = 0;
    int32_t waves_wanted;
    int32_t waves_made = 0;
    float big_sparkle_size;
};

class CCure final : public CEffect {
public:
    // Plays "ef70z". large: the second flash, the ring and the sound "ef014"
    // instead of "ef228". Registered unless a holder takes it (`held`).
    CCure(const D3DXVECTOR3* position, float size, D3DCOLOR colour, int32_t large, bool held = false);
    // Swirls every 0.03 s while t < 0.3 s; the burst when t reaches 0.4 s, then the end.
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }
    // Replaces the alpha byte of the colour.
    void SetAlpha(int32_t level) override;

    D3DXVECTOR3 position;
    float size;
    D3DCOLOR colour;
    int32_t large;
};

class CCureBadStatus final : public CResourceEffect {
public:
    // Keeps a quarter of the size. Loads "ball_03" and "cross_00"; plays "ef109".
    CCureBadStatus(const D3DXVECTOR3* centre, float size, D3DCOLOR colour, float spread);
    // Pieces every 2/85 s (three times as many with a spread above 1) until 7/17 s.
    bool Update(double dt) override;

    D3DXVECTOR3 centre;
    float size;           // a quarter of the given size
    float spread;
    D3DCOLOR colour;
    uint8_t coloured;     // red, green and blue are not all 0: trails in kind 5, else kind 2
};

}  // namespace efEffect
