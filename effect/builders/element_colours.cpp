/*
 * Turns an element number into the colours of its hit effects by table lookup. The three four-slot
 * tables go through Look, while the single-colour functions read two one-column tables through
 * ElementRow. Both ways fall back to row 0, and the tables are constant, so calls may come in any
 * order.
 */
#include "effect/builders/element_colours.h"

namespace {

// Row 0 is "other"; rows 1 to 6 the element types.
using Table = D3DCOLOR[7][4];

// The columns follow the argument order of the function that passes the table to Look; swapped
// columns would still compile. Values are 0xAARRGGBB, so 0x78C83232 has alpha 120.
constexpr Table kHit = {
    {0x8CC86432u, 0x506464C8u, 0xDCC85032u, 0xF0C85032u}, {0xB4C83232u, 0x78C83232u, 0xDCC85032u, 0xF0C83232u},
    {0xB43232C8u, 0x783232C8u, 0xC86464C8u, 0xF03232C8u}, {0x7864F064u, 0x5A64F064u, 0xC832C832u, 0xF064F064u},
    {0x64969632u, 0x5A969632u, 0xC8C86432u, 0xF0969632u}, {0xA0643296u, 0x6E643296u, 0xDCC86496u, 0xF0643296u},
    {0x6EC86432u, 0x64C86432u, 0xDC502814u, 0xF0502814u},
};

// Differs from kHit in the ring column and in the flash alpha of row 6. In row 0 the ring changes
// hue as well, from 0x6464C8 to 0xC86432.
constexpr Table kHitBright = {
    {0x8CC86432u, 0xC8C86432u, 0xDCC85032u, 0xF0C85032u}, {0xB4C83232u, 0xFFC83232u, 0xDCC85032u, 0xF0C83232u},
    {0xB43232C8u, 0xFF3232C8u, 0xC86464C8u, 0xF03232C8u}, {0x7864F064u, 0xC864F064u, 0xC832C832u, 0xF064F064u},
    {0x64969632u, 0xC8969632u, 0xC8C86432u, 0xF0969632u}, {0xA0643296u, 0xDC643296u, 0xDCC86496u, 0xF0643296u},
    {0x6EC86432u, 0xDCC86432u, 0x8C502814u, 0xF0502814u},
};

// Rows 1 to 6 have the red, green and blue of kHitBright slot for slot and differ only in some
// alphas; row 0 has blues of its own.
constexpr Table kSlash = {
    {0x8C6464C8u, 0xC86464C8u, 0xB43232C8u, 0xC86464C8u}, {0xB4C83232u, 0xFFC83232u, 0xA0C85032u, 0xF0C83232u},
    {0xB43232C8u, 0xFF3232C8u, 0xA06464C8u, 0xF03232C8u}, {0x7864F064u, 0xC864F064u, 0x8C32C832u, 0xF064F064u},
    {0x64969632u, 0xC8969632u, 0x8CC86432u, 0xF0969632u}, {0xA0643296u, 0xF0643296u, 0x8CC86496u, 0xF0643296u},
    {0x6EC86432u, 0xDCC86432u, 0x8C502814u, 0xF0502814u},
};

void Look(const Table& table, uint32_t element, D3DCOLOR* a, D3DCOLOR* b, D3DCOLOR* c, D3DCOLOR* d) {
    // The range test keeps the index inside the seven rows.
    const D3DCOLOR* row = table[element >= 1 && element <= 6 ? element : 0];
    D3DCOLOR* out[4] = {a, b, c, d};
    for (int i = 0; i < 4; ++i)
        if (out[i]) *out[i] = row[i];
}

// The ball and ring colours of an element's ball hit (row 0 "other").
constexpr D3DCOLOR kBall[7] = {0xC8C86432u, 0xC8C85032u, 0xC86464C8u, 0xC864FA14u,
                               0xC8969632u, 0xC8643296u, 0xC8C86432u};
constexpr D3DCOLOR kBallRing[7] = {0xF0C83232u, 0xF0C83232u, 0xF03232C8u, 0xF0145014u,
                                   0xF03C3C14u, 0xF050283Cu, 0xF0C85032u};

// Must keep the same rule as Look, or one element would take different rows in the two sets of
// tables.
constexpr uint32_t ElementRow(uint32_t element) { return element >= 1 && element <= 6 ? element : 0; }

}  // namespace

void ElementHitColours(uint32_t element, D3DCOLOR* spray, D3DCOLOR* ring, D3DCOLOR* flash, D3DCOLOR* streak) {
    Look(kHit, element, spray, ring, flash, streak);
}

void ElementHitColoursBright(uint32_t element, D3DCOLOR* spray, D3DCOLOR* ring, D3DCOLOR* flash, D3DCOLOR* streak) {
    Look(kHitBright, element, spray, ring, flash, streak);
}

void ElementSlashColours(uint32_t element, D3DCOLOR* glow, D3DCOLOR* core, D3DCOLOR* spray, D3DCOLOR* streak) {
    Look(kSlash, element, glow, core, spray, streak);
}

D3DCOLOR ElementColour(uint32_t element) { return kBall[ElementRow(element)]; }
// The mask clears the alpha byte: element 1 gives 0x00C85032 from 0xC8C85032.
D3DCOLOR ElementGlowColour(uint32_t element) { return kBall[ElementRow(element)] & 0x00FFFFFFu; }
D3DCOLOR ElementDeepColour(uint32_t element) { return kBallRing[ElementRow(element)] & 0x00FFFFFFu; }
D3DCOLOR ElementRingColour(uint32_t element) { return kBallRing[ElementRow(element)]; }
