// The heal spirals: a double helix of twinkling particles that winds upwards
// around a character while closing in, a burst thrown up from its top, and
// afterwards sparkle cycles around the character. Both are invisible
// controllers (kind 16, pause group 1, draw mask 1, in the effect table)
// that end by themselves, or on the next update once their alpha is set to 0.
#pragma once
#include <cstdint>

#include "effect/effect_resources.h"
#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

// A helix of 0.7 s in one of two looks: crosses (then the burst and the
// sparkle cycles) or plain balls (the helix only).
class CHeal final : public CResourceEffect {
public:
    // Loads "cross_00", "cross_01" and "circle_01"; plays "ef071" when the sound flag is set.
    CHeal(const D3DXVECTOR3* position, float size, float particle_size, D3DCOLOR colour, uint8_t sound,
          int32_t cycles, uint8_t cross_look);
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }
    // Keeps the level (0..255); 0 hides the effect, which then ends.
    void SetAlpha(int32_t level) override;

    int32_t phase = 0;        // 0 helix, 1 sparkle cycles
    D3DXVECTOR3 position;     // foot of the helix
    float size;               // helix radius and height scale
    float particle_size;
    D3DCOLOR colour;
    D3DCOLOR rgb;             // the colour with alpha 0
    int32_t alpha;
    uint8_t sound;
    int32_t cycles;           // 0 = none
    int32_t cycles_done = 0;
    uint8_t cross_look;
    uint8_t hidden = 0;
};

// Crosses only: a faster helix of 7/15 s whose particles play at 1.5 times
// speed, a sparkle at the burst, and sparkle cycles on their own clock.
class CHealing final : public CResourceEffect {
public:
    // Particle size = particle base x (1 + max(radius - 3, 0) / 6). Loads
    // "cross_00", "cross_01" and "circle_01"; plays "ef071" when the sound flag is set.
    CHealing(const D3DXVECTOR3* position, float radius, float height, float particle_base, D3DCOLOR colour,
             uint8_t sound, int32_t cycles, float sparkle_size);
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }
    // Keeps the level (0..255); 0 ends the effect at its next update.
    void SetAlpha(int32_t level) override;

    D3DXVECTOR3 position;
    float radius;
    float height;
    float particle_size;
    D3DCOLOR rgb;             // alpha 0
    int32_t alpha;
    uint8_t sound;
    double cycle_clock = 0;
    int32_t cycles;
    int32_t cycles_done = 0;
    float sparkle_size;       // 0 or less: no sparkle at the burst
};

}  // namespace efEffect
