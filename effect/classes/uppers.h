// Rising blows: the upper (turning ring models standing up one after another
// and a spray of streak sparks shot up and out, in one colour or in the
// colours of the program-wide rainbow cycle), the knock-up hit with its
// ring, smoke, embers and a climbing chain of twinkle bursts, and the
// twinkle burst itself. All are invisible controllers (kind 16) registered
// at once.
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

// The seven colours (RGB) the rainbow uppers take in turn.
inline constexpr D3DCOLOR kUpperRainbow[7] = {0xC83232u, 0xC86432u, 0x969632u, 0x32C832u,
                                              0x5FBEFFu, 0x3232C8u, 0x643296u};

class CUpper final : public CEffect {
public:
    // A height factor of 0 is taken as 1. A colour whose RGB is 0 with part
    // kind 5 selects the rainbow. With the sound flag: "ef064", "ef109", "ef802".
    CUpper(const D3DXVECTOR3* position, float size, D3DCOLOR colour, float height_factor, uint8_t sound,
           int32_t kind);
    // A ring model every 0.05 s and a spark every 0.005 s; false on the sixtieth spark.
    bool Update(double dt) override;

    bool rainbow() const { return (colour & 0x00FFFFFFu) == 0 && kind_of_parts == 5; }

    // The program-wide cycle positions (rings, sparks): they go on from one
    // rainbow upper to the next and are never reset by the game.
    static int32_t ring_cycle;
    static int32_t spark_cycle;
    // Puts both cycles back to their start (tests).
    static void ResetRainbowCycles() { ring_cycle = spark_cycle = 0; }

    D3DXVECTOR3 position{0, 0, 0};
    float size = 0;
    D3DCOLOR colour = 0;
    int32_t sparks_made = 0;
    float height_factor = 1.0f;
    int32_t kind_of_parts = 5;
};

class CTwinkleBom final : public CEffect {
public:
    CTwinkleBom(double duration, const D3DXVECTOR3& position, float size, D3DCOLOR colour, float reach);
    // Two exploding sprites on the first update; from 60 % of the duration
    // twenty sparks per 15 % of it; true while t < 90 % of the duration.
    bool Update(double dt) override;

    double duration = 0;
    D3DXVECTOR3 position{0, 0, 0};
    float size = 0;
    D3DCOLOR colour = 0;
    float reach = 0;
    int32_t started_flag = 0;
};

class CUpperHitEx final : public CEffect {
public:
    // Ring, (upward) smoke, 24 embers and, with the sound flag, its sounds.
    CUpperHitEx(const D3DXVECTOR3* position, float side, float size, int32_t sound, uint8_t upward, uint8_t red);
    // A twinkle burst every 0.05 s along a climbing (or falling) curve until
    // its progress reaches 1; streak sparks during the first 0.25 s.
    bool Update(double dt) override;

    D3DXVECTOR3 position{0, 0, 0};
    float side = 1;      // g: direction and scale of the sideways drift
    float size = 0;
    int32_t bursts = 0;
    uint8_t upward = 0;
    uint8_t red = 0;
};

}  // namespace efEffect
