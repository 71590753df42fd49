// Protective and restoring magic: the standing magic barrier that pulses a
// glyph sprite every 0.3 s for as long as its holder keeps it, the magic
// square that spins a magic circle on the ground for a second, and the
// revival that lets sparkles and two columns of light fall onto a fallen
// unit, bursts into stars and ends with rings of wind.
//
// The barrier is a child effect: the dungeon unit that asks for it by name
// takes it at creation (held = true), keeps it out of the effect table and
// steps, draws and deletes it; without a holder it is registered like any
// other effect and ends once its alpha is set to 0.
#pragma once
#include <cstdint>

#include "effect/effect_table.h"
#include "platform/d3dx/d3dx9math.h"
#include "platform/win32/windows.h"

namespace efEffect {

class CMagicBarrier final : public CEffect {
public:
    // Kind 16, group 1, mask 1. A colour whose red, green and blue are all 0
    // becomes white at its alpha, drawn in billboard kind 6 (premultiplied).
    // Starts with 60 pulses aged 0, 0.3, ... 17.7 s, so that it looks as if
    // it had been pulsing a while (the six youngest are visible).
    CMagicBarrier(const D3DXVECTOR3* position, float size, D3DCOLOR colour, bool held);
    // One glyph "mag_deff" above the position, aged `elapsed` seconds: grows
    // to 1.7 times the size and fades in and out over 1.6 s.
    void AddPulse(double elapsed);
    // A pulse per 0.3-s boundary while the alpha is not 0 and the pause
    // group advances. Held, it never ends by itself; unheld, it ends at alpha 0.
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }
    void SetScale(float s) override { size = s; }
    void SetColor(D3DCOLOR argb) override;
    void SetAlpha(int32_t level) override;

    D3DXVECTOR3 position;
    float size;
    D3DCOLOR colour = 0;
    int32_t alpha = 255;
    int32_t billboard_kind = 5;
    bool held;
};

class CMagicSquare final : public CEffect {
public:
    // Kind 16, group 1, mask 1, registered; limited to a life of 1 s.
    CMagicSquare(const D3DXVECTOR3& position, float size, D3DCOLOR colour, float spin);
    // A ring "s_ring0" on the ground every 0.1 s, turned by time x spin;
    // false once the life is over.
    bool Update(double dt) override;
    void SetPosition(const D3DXVECTOR3& p) override { position = p; }
    // Replaces the alpha byte of the colour.
    void SetAlpha(int32_t level) override;

    uint8_t limited = 1;
    double life = 1.0;
    D3DXVECTOR3 position;
    float size;
    D3DCOLOR colour;
    float spin;  // radians per second
};

// The pair of squares a battle command shows: "ef805", a wide faint one
// turning backwards (1.3 x, 0x286464C8, spin -1) and one of size x
// (0x506464C8, spin +1).
void MakeMagicSquarePair(const D3DXVECTOR3& position, float size);

class CRevival final : public CEffect {
public:
    // Kind 16, group 1, mask 1, registered. Two scrolling columns of light
    // "effect01" reaching down from 9.6 x above the position; "ef107".
    // style set: violet, clear: blue.
    CRevival(const D3DXVECTOR3& position, float size, int32_t star_count, float flash_size, uint8_t style);
    // Falling sparkles every 0.02 s until 1 s; at 1.2 s the flash and the
    // stars; from 1.2 s a pair of wind rings every 0.1 s, false after the tenth.
    bool Update(double dt) override;

    D3DXVECTOR3 position;
    float size;
    int32_t rings_made = 0;
    int32_t star_count;
    float flash_size;
    uint8_t style;
};

}  // namespace efEffect
